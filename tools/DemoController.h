#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "tools/DemoPlayer.h"
#include "tools/ToolSupport.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

class TessavinAudioProcessorEditor;

/** True when TESSAVIN_AUTORUN, trimmed, is "demo". */
bool isDemoAutorun();

/**
    The self-running demo tour of the standalone application.

    It plays the embedded "DemoNotes.mid" in four parts (drone, arp, chords,
    bass), each on its own factory preset, drives the performance pad and a few
    parameters along fixed time curves, switches the panels' tabs and the bands
    view as it goes, and hands each finished part to a layer processor so that a
    part change never cuts a sounding note. Environment variables choose where
    it starts, a single part or a loop, a start signal file and whether the
    application quits at the end; a small JSON status file tells an outside
    script how it is going.

    Everything here runs on the message thread; the audio side is DemoPlayer.
*/
class DemoController : public juce::Timer
{
public:
    explicit DemoController (TessavinAudioProcessorEditor& editor);
    ~DemoController() override;

    /** Reads the environment and arms the tour. */
    void start();

    /** The tour's state machine, at 60 Hz. */
    void timerCallback() override;

    //==============================================================================
    /** One part of the tour. Times in tour seconds. */
    struct DemoPart
    {
        const char* name;
        const char* presetId;
        double start, end, lead;
        int channel;
        bool layered;
        int exclusiveChannel;
        bool mirrorAutomation;
        int lfoTab, envTab, fxTab;
    };

    static constexpr int numParts = 4;
    static const std::array<DemoPart, numParts> parts;

    /** The part that plays at tour time x. */
    int partAtTime (double x) const;

    /** Writes one parameter in its own units, unless the user has taken it over. */
    void setParameter (const juce::String& id, double value);

    /** A parameter's value when the tour first touched it in the current part. */
    double baseValue (const juce::String& id);

    /** Writes the current part's curves for tour time x. */
    void automatePart (double x);

    /** The bass part's pad path at t seconds into the part: (X, Y). */
    static juce::Point<double> bassPadPath (double t);

    //==============================================================================
    // Seams for tests; none of them changes what the tour does.

    /** The high-resolution millisecond clock. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    /** True in the standalone application. */
    std::function<bool()> runsStandalone = [] { return juce::JUCEApplicationBase::isStandaloneApp(); };

    /** Sets the application's exit code and, when asked, ends it. */
    std::function<void (int, bool)> exitApplication = [] (int code, bool quit) { endApplication (code, quit); };

    /** How many times start has run in this process (lets tests see a start happen). */
    static std::atomic<int> startCount;

    //==============================================================================
    // What tests read. The layer processors outlive the player that plays them.
    std::array<std::unique_ptr<TessavinAudioProcessor>, 4> layerProcessors;
    DemoPlayer player;
    int state = -1;                 ///< -1 before start, then 0 waiting, 1 armed, 2 starting, 3 running, 4 tail
    int loopMode = 0;               ///< 0 none, 1 the whole tour, 2 one part
    int forcedPart = -1;
    bool automationOn = true;
    bool quitWhenDone = true;
    double from = 0.0;
    double partOffset = 0.0;
    double loopLength = 0.0;
    double tourLength = 0.0;
    juce::File statusFile, goFile;
    std::array<int, numParts> presetIndex {};

private:
    bool resolvePartPresets();
    bool loadNotes (juce::String& error);
    void selectPartPreset();
    void syncPartPreset (double x);
    void clearAutomationMemory();
    void automateDrone (double x);
    void automateArp (double x);
    void automateChords (double x);
    void automateBass (double x);
    void droneCurves (double x);
    void showPartViews (double x);
    void writeStatus (const juce::String& stateName, const juce::String& message = {});
    void fail (const juce::String& message);
    void finishTour();

    double now() const { return clock(); }

    TessavinAudioProcessorEditor& editor;
    TessavinAudioProcessor& processor;
    TessavinAudioProcessor* mirrorTarget = nullptr;
    double deadline = 0.0;
    double tailStart = 0.0;

    std::map<juce::String, float> lastWritten;
    std::set<juce::String> userMoved;
    std::map<juce::String, double> baseValues;

    int lastLfoTab = -1, lastEnvTab = -1, lastFxTab = -1, lastBankView = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoController)
};
