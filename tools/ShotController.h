#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>

class TessavinAudioProcessorEditor;

/** True when TESSAVIN_AUTORUN is exactly "screenshots" (not trimmed). */
bool isScreenshotAutorun();

/**
    The screenshot pass of the standalone application: renders a fixed list of
    sixteen pictures of the editor into "resources/Screenshots" of the source
    tree the application was built in.

    For each row it loads a factory preset, lets the test chord sound so the
    displays come alive, sets theme, keyboard mode, settings page, panel tabs
    and bands view, freezes the LFO phases at a chosen time and paints the
    canvas at three times its design size. Afterwards it restores the state,
    preset and theme from before and ends the application (exit code 0, or 1
    with the reason on standard error).
*/
class ShotController : public juce::Timer
{
public:
    explicit ShotController (TessavinAudioProcessorEditor& editor);
    ~ShotController() override;

    /** Begins the pass (only in the standalone application). */
    void start();

    /** The pass's sequence, at 30 Hz. */
    void timerCallback() override;

    struct ShotSpec
    {
        const char* presetId;
        int bankView;
        int theme;             // 0 Light, 1 Dark, 2 Cobalt, 3 Hardware
        const char* stem;
        double freezeSeconds;
        bool settingsPage;
        int lfoTab, envTab, fxTab;
        bool keyboardMode;
    };

    static constexpr int numShots = 16;
    static const std::array<ShotSpec, numShots> shots;

    /** The file a row writes, e.g. "Screenshot_Desktop_1_SpectrumA_Hardware.PNG". */
    static juce::String fileNameFor (const ShotSpec& shot);

    /**
        The "Screenshots" folder inside "resources" of the nearest folder, at most
        12 levels up from `start`, that holds "CMakeLists.txt" and "resources";
        none found gives an empty File.
    */
    static juce::File findOutputFolder (const juce::File& start);

    /** Index of a preset in the processor's list, or -1. */
    int findPresetIndex (const juce::String& id) const;

    /** Paints the canvas at 3x into an RGB PNG of the row's file name; false when it cannot be written. */
    bool captureShot (int row);

    //==============================================================================
    // Seams for tests; none of them changes what the pass does.

    /** The framework's 32-bit millisecond counter. */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    /** True in the standalone application. */
    std::function<bool()> runsStandalone = [] { return juce::JUCEApplicationBase::isStandaloneApp(); };

    /** Where the application runs from; the output folder is searched above it. */
    std::function<juce::File()> executableFolder = []
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    };

    /** Sets the application's exit code and ends it. */
    std::function<void (int)> exitApplication;

    /** How many times start has run in this process (lets tests see a start happen). */
    static std::atomic<int> startCount;

    // What tests read.
    juce::File outputFolder;
    int shotIndex = -1;
    bool waitingForPreset = false;
    bool waitingForCapture = false;
    juce::uint32 nextTime = 0;
    juce::String currentPresetId;

private:
    void loadPreset (const juce::String& id);
    void applyShot (int row);
    void holdShowcaseNotes();
    void releaseShowcaseNotes();
    void finish (bool success, const juce::String& reason);

    TessavinAudioProcessorEditor& editor;
    juce::MemoryBlock savedState;
    juce::String savedPresetId;
    int savedTheme = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShotController)
};
