#include "tools/DemoController.h"

bool isDemoAutorun()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSAVIN_AUTORUN", {}).trim() == "demo";
}

std::atomic<int> DemoController::startCount { 0 };

DemoController::DemoController (TessavinAudioProcessorEditor& owner)
    : editor (owner)
{
}

DemoController::~DemoController()
{
    stopTimer();
}

void DemoController::start()
{
    ++startCount;
}
