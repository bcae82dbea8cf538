#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

class TessavinAudioProcessorEditor;

/** True when TESSAVIN_AUTORUN is exactly "screenshots" (not trimmed). */
bool isScreenshotAutorun();

/**
    The screenshot pass that renders the editor's screenshots (standalone only). For now it only exists: the editor creates it when the
    environment asks for it and starts it after construction.
*/
class ShotController : public juce::Timer
{
public:
    explicit ShotController (TessavinAudioProcessorEditor& editor);
    ~ShotController() override;

    /** Begins the run. */
    void start();

    void timerCallback() override {}

    /** How many times start has run in this process (lets tests see a start happen). */
    static std::atomic<int> startCount;

private:
    TessavinAudioProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShotController)
};
