#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

class TessavinAudioProcessorEditor;

/** True when TESSAVIN_AUTORUN, trimmed, is "demo". */
bool isDemoAutorun();

/**
    The self-running demo tour (standalone only). For now it only exists: the editor creates it when the
    environment asks for it and starts it after construction.
*/
class DemoController : public juce::Timer
{
public:
    explicit DemoController (TessavinAudioProcessorEditor& editor);
    ~DemoController() override;

    /** Begins the run. */
    void start();

    void timerCallback() override {}

    /** How many times start has run in this process (lets tests see a start happen). */
    static std::atomic<int> startCount;

private:
    TessavinAudioProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoController)
};
