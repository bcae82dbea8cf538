#include "tools/ShotController.h"

bool isScreenshotAutorun()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSAVIN_AUTORUN", {}) == "screenshots";
}

std::atomic<int> ShotController::startCount { 0 };

ShotController::ShotController (TessavinAudioProcessorEditor& owner)
    : editor (owner)
{
}

ShotController::~ShotController()
{
    stopTimer();
}

void ShotController::start()
{
    ++startCount;
}
