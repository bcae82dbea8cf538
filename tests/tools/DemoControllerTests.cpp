// The demo tour's controller, headless: the environment it reads, its checks
// and their messages, the parts over time, the curves it writes, the status
// file, and the state machine driven by a fake clock.

#include "tests/ScopedEnvironment.h"
#include "tests/editor/EditorTestFixture.h"

#include "tools/DemoController.h"

#include <list>

namespace
{
    // Every Tour clears these first, so settings in the shell that runs the tests cannot steer the
    // controller.
    const char* const tourVariables[] { "TESSAVIN_AUTORUN_STATUS", "TESSAVIN_AUTORUN_GO", "TESSAVIN_AUTORUN_QUIT",
                                        "TESSAVIN_AUTORUN_FROM", "TESSAVIN_AUTORUN_LOOP", "TESSAVIN_AUTORUN_PART" };

    /** An editor with a tour controller whose clock, standalone test and exit are the test's. */
    struct Tour
    {
        // The variables are in place before the controller is made. Tests that pass their own
        // TESSAVIN_AUTORUN_STATUS set withStatusFile to false, so that the default path is not set
        // as well.
        explicit Tour (std::initializer_list<std::pair<const char*, const char*>> variables = {},
                       bool withStatusFile = true)
        {
            for (const auto* name : tourVariables)
                unsetenv (name);

            if (withStatusFile)
                environment.emplace_back ("TESSAVIN_AUTORUN_STATUS", statusFile().getFullPathName().toRawUTF8());

            for (const auto& [name, value] : variables)
                environment.emplace_back (name, value);

            controller = std::make_unique<DemoController> (*test.editor);
            // The three hooks capture this, so a Tour must stay where it was built. The exit hook
            // only records its arguments, which lets a test check the exit code and the quit flag
            // while the process goes on.
            controller->clock = [this] { return now; };
            controller->runsStandalone = [this] { return standalone; };
            controller->exitApplication = [this] (int code, bool quit) { exits.push_back ({ code, quit }); };
        }

        ~Tour()
        {
            // The controller goes before the folder is removed. The folder needs a recursive
            // delete because it holds files such as the status file.
            controller.reset();
            folder.getFile().deleteRecursively();
        }

        juce::File statusFile() const { return folder.getFile().getChildFile ("status.json"); }

        // A missing or unreadable file parses to a void value, so state() then gives an empty
        // string and the comparison fails without a crash.
        juce::var status() const { return juce::JSON::parse (statusFile().loadFileAsString()); }
        juce::String state() const { return status()["state"].toString(); }

        /** Moves the clock on and runs one timer tick. */
        void tick (double milliseconds = 1000.0 / 60.0)
        {
            // The clock moves first, so the callback already sees the new time. The default step
            // is one frame at 60 Hz, about 16.7 ms.
            now += milliseconds;
            controller->timerCallback();
        }

        /** From start to running: waiting, armed, starting. */
        void startAndRun()
        {
            // Each wait is crossed with one jump of the clock instead of many frames. This works
            // only without TESSAVIN_AUTORUN_GO, since otherwise the tour stays armed until the go
            // file exists.
            controller->start();
            tick (1500.0);   // notes loaded: armed
            tick();          // no go file: starting
            tick (200.0);    // running
        }

        float value (const char* id) const
        {
            return test.processor->parameters.getRawParameterValue (id)->load();
        }

        // Takes the value in the parameter's own units and notifies listeners, as a move by the
        // user would.
        void setValue (const char* id, float plain)
        {
            auto* p = test.processor->parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        }

        // The member order matters: the folder comes first because created and statusFile() use
        // it, and the editor comes before the controller, which is built on it. TemporaryFile only
        // picks a name, so the initialiser of created makes the directory before the constructor
        // body runs.
        const juce::TemporaryFile folder { "tour" };
        bool created = folder.getFile().createDirectory();
        // A list never moves its elements as it grows, so each scoped variable stays in place
        // until the Tour ends.
        std::list<ScopedEnvironment> environment;
        EditorUnderTest test;
        std::unique_ptr<DemoController> controller;
        double now = 1.0e6;
        bool standalone = true;
        std::vector<std::pair<int, bool>> exits;
    };
}

TEST (DemoTour, TheEnvironmentChoosesPartLoopAndStart)
{
    struct Case
    {
        const char* loop;
        const char* part;
        const char* from;
        // A forcedPart of -1 means no single part; arp is 1, chords 2 and bass 3. A loopMode of 0
        // is no loop, 1 the whole tour and 2 one part.
        int forcedPart, loopMode;
        bool automation;
        double start;
        // Null when the tour should start; otherwise the exact message expected in the status file
        // and on stderr.
        const char* error;
    };

    // Empty variables act as unset ones. A forced part ignores FROM, so bass with 60 still starts
    // at 0, and a negative, non-finite or unreadable FROM also gives 0. In the "all" with "chords"
    // row both values are still stored, as 1 and 2, although the combination is refused.
    const Case cases[] {
        { "", "", "", -1, 0, true, 0.0, nullptr },
        { "arp", "", "", 1, 2, true, 0.0, nullptr },
        { "arp-notes", "", "", 1, 2, false, 0.0, nullptr },
        { "all", "", "", -1, 1, true, 0.0, nullptr },
        { "", "chords", "", 2, 0, true, 0.0, nullptr },
        { "", "bass", "60", 3, 0, true, 0.0, nullptr },
        { "", "", "60", -1, 0, true, 60.0, nullptr },
        { "", "", " 12.5 ", -1, 0, true, 12.5, nullptr },
        { "", "", "-4", -1, 0, true, 0.0, nullptr },
        { "", "", "inf", -1, 0, true, 0.0, nullptr },
        { "", "", "nan", -1, 0, true, 0.0, nullptr },
        { "", "", "soon", -1, 0, true, 0.0, nullptr },
        { "foo", "", "", -1, 0, true, 0.0, "Demo: TESSAVIN_AUTORUN_LOOP names no part: foo" },
        { "all", "chords", "", 2, 1, true, 0.0, "Demo: TESSAVIN_AUTORUN_PART names no part, or comes with a loop: chords" },
        { "", "solo", "", -1, 0, true, 0.0, "Demo: TESSAVIN_AUTORUN_PART names no part, or comes with a loop: solo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("loop '") + c.loop + "' part '" + c.part + "' from '" + c.from + "'");
        Tour tour ({ { "TESSAVIN_AUTORUN_LOOP", c.loop }, { "TESSAVIN_AUTORUN_PART", c.part },
                     { "TESSAVIN_AUTORUN_FROM", c.from } });

        // Only start() runs under the capture, so the text compared below is just what the
        // controller printed.
        testing::internal::CaptureStderr();
        tour.controller->start();
        const auto errorOutput = testing::internal::GetCapturedStderr();

        EXPECT_EQ (tour.controller->forcedPart, c.forcedPart);
        EXPECT_EQ (tour.controller->loopMode, c.loopMode);
        EXPECT_EQ (tour.controller->automationOn, c.automation);
        EXPECT_EQ (tour.controller->from, c.start);

        if (c.error != nullptr)
        {
            EXPECT_EQ (tour.state(), "error");
            EXPECT_EQ (tour.status()["message"].toString(), c.error);
            EXPECT_EQ (errorOutput, std::string (c.error) + "\n");
            // Exit code 1 with the quit flag set, asked for exactly once.
            EXPECT_EQ (tour.exits, (std::vector<std::pair<int, bool>> { { 1, true } }));
            EXPECT_FALSE (tour.controller->isTimerRunning());
        }
        else
        {
            EXPECT_TRUE (errorOutput.empty()) << errorOutput;
            EXPECT_TRUE (tour.exits.empty());
            EXPECT_TRUE (tour.controller->isTimerRunning());
        }
    }
}

// Here the controller writes its status file but prints nothing, asks for no exit and leaves the
// timer stopped, since the application around it is not its own to close.
TEST (DemoTour, OutsideTheStandaloneAppItOnlySaysSo)
{
    Tour tour;
    tour.standalone = false;

    testing::internal::CaptureStderr();
    tour.controller->start();
    EXPECT_TRUE (testing::internal::GetCapturedStderr().empty());

    // Comparing the whole text pins the key order, the CRLF line ends and the absence of a final
    // newline, not just the values.
    EXPECT_EQ (tour.statusFile().loadFileAsString(),
               "{\r\n  \"state\": \"error\",\r\n  \"tool\": \"demo\",\r\n  \"message\": \"the demo runs in the standalone app only\"\r\n}");
    EXPECT_TRUE (tour.exits.empty());
    EXPECT_FALSE (tour.controller->isTimerRunning());
}

TEST (DemoTour, PartsFollowTheHandOverPoints)
{
    Tour tour;
    // Each hand-over lies 0.25 s before the part's own time zero: the arp takes over at 51.75 and
    // its curves count from 52, and likewise 85.75 with 86 and 119.75 with 120. The boundary
    // itself belongs to the new part.
    const std::pair<double, int> cases[] { { 0.0, 0 }, { 51.74, 0 }, { 51.75, 1 }, { 85.74, 1 },
                                           { 85.75, 2 }, { 119.74, 2 }, { 119.75, 3 }, { 152.0, 3 } };

    for (const auto& [x, part] : cases)
        EXPECT_EQ (tour.controller->partAtTime (x), part) << x;
}

TEST (DemoTour, TheStatusFileSaysWhereTheTourIs)
{
    Tour tour ({ { "TESSAVIN_AUTORUN_FROM", "60" } });
    tour.controller->start();
    EXPECT_FALSE (tour.statusFile().exists());

    // One millisecond short of the 1500 ms wait; the next tick lands exactly on it and must be
    // enough.
    tour.tick (1499.0);
    EXPECT_FALSE (tour.statusFile().exists());

    tour.tick (1.0);
    const auto bytes = tour.statusFile().loadFileAsString();
    // The seconds are what is left to play: 152 for the whole tour minus the 60 skipped by FROM.
    EXPECT_EQ (bytes, "{\r\n  \"state\": \"armed\",\r\n  \"tool\": \"demo\",\r\n  \"seconds\": 92.0,\r\n  \"width\": "
                      + juce::String (tour.test.editor->getWidth()) + ",\r\n  \"height\": "
                      + juce::String (tour.test.editor->getHeight()) + "\r\n}");
    EXPECT_FALSE (bytes.startsWithChar ((juce::juce_wchar) 0xfeff));

    tour.tick();
    tour.tick (200.0);
    EXPECT_EQ (tour.state(), "running");
    EXPECT_EQ (tour.test.processor->currentPresetId, "baa062ab");   // FROM 60 starts in the arp part
}

TEST (DemoTour, AWholeTourLoopGoesBackToTheDronePresetBeforeTheWrap)
{
    Tour tour ({ { "TESSAVIN_AUTORUN_LOOP", "all" } });
    tour.startAndRun();
    // The loop adds 4 s after the 152 s of the tour before it wraps.
    EXPECT_EQ (tour.controller->loopLength, 156.0);
    EXPECT_EQ (tour.controller->tourLength, 152.0);

    tour.controller->player.playheadSeconds = 130.0;
    tour.tick();
    EXPECT_EQ (tour.test.processor->currentPresetId, "9779f157");

    // Past the end of the tour at 152 but just before the wrap at 156, so the first preset has to
    // be back before the playhead returns to zero.
    tour.controller->player.playheadSeconds = 155.9;
    tour.tick();
    EXPECT_EQ (tour.test.processor->currentPresetId, "7d37f710");
    EXPECT_TRUE (tour.exits.empty());
}

TEST (DemoTour, OnePartPlaysFromZeroWithItsCurvesAndEndsEightSecondsLater)
{
    Tour tour ({ { "TESSAVIN_AUTORUN_PART", "chords" } });
    tour.startAndRun();
    EXPECT_EQ (tour.test.processor->currentPresetId, "d3f09838");
    // The part counts from its own zero, so its length is 31.875 s, not a position in the tour.
    EXPECT_NEAR (tour.controller->tourLength, 117.875 - 86.0, 1e-9);

    // The curves run at 86 s + the part's position.
    tour.controller->player.playheadSeconds = 12.0;
    // At position 12 the curves see 98 s: performZ is 12 / 24 = 0.5 and performY about 0.714.
    tour.tick();
    EXPECT_NEAR (tour.value ("performZ"), 12.0 / 24.0, 1e-4);
    EXPECT_NEAR (tour.value ("performY"), 0.5 + 0.5 * 12.0 / 28.0, 1e-4);

    tour.controller->player.playheadSeconds = tour.controller->tourLength;
    tour.tick();
    // The player stops at the end of the notes, but the tour stays in the running state for
    // another 8 s.
    EXPECT_FALSE (tour.controller->player.playing.load());
    EXPECT_EQ (tour.state(), "running");

    // 7990 ms leaves the wait 10 ms short, and the tick after it reaches 8000 exactly.
    tour.tick (7990.0);
    EXPECT_EQ (tour.state(), "running");
    tour.tick (10.0);
    EXPECT_EQ (tour.state(), "done");
    EXPECT_EQ (tour.exits, (std::vector<std::pair<int, bool>> { { 0, true } }));
    EXPECT_FALSE (tour.controller->isTimerRunning());
}

TEST (DemoTour, ANotesOnlyLoopPlaysWithoutCurvesAndNeverQuits)
{
    Tour tour ({ { "TESSAVIN_AUTORUN_LOOP", "arp-notes" }, { "TESSAVIN_AUTORUN_QUIT", "1" } });
    tour.controller->start();
    // Read after start() and before any tick, to be compared once the notes are playing.
    const float presetZ = tour.value ("performZ");

    tour.tick (1500.0);
    tour.tick();
    tour.tick (200.0);
    EXPECT_EQ (tour.state(), "running");
    EXPECT_TRUE (tour.controller->player.playing.load());
    // With no curves to write and no end to wait for, the timer stops once playback has begun, so
    // the quit variable has nothing to act on.
    EXPECT_FALSE (tour.controller->isTimerRunning());
    // The notes span 31.5 s, which rounds up to a multiple of 2, giving 32; the added 4 makes 36.
    EXPECT_EQ (tour.controller->loopLength, std::ceil ((83.5 - 52.0) / 2.0) * 2.0 + 4.0);
    EXPECT_FLOAT_EQ (tour.value ("performZ"), presetZ);   // the preset's own value: no curve ran
    EXPECT_TRUE (tour.exits.empty());
}

TEST (DemoTour, CurvesOverTime)
{
    struct Case { double x; const char* id; double value; };
    // Times are tour positions, so a part's start has to be taken off to follow a value: 98 s is
    // 12 s into the chords and gives 12 / 24 = 0.5, and 144 s is 24 s into the bass, the knot at
    // 0.8 and 0.7.
    const Case cases[] {
        { 8.0,   "performZ", 0.5 },
        { 16.0,  "performX", 0.5 },
        { 24.0,  "performX", 0.5 + 0.5 * 0.75 * 0.5 },   // a quarter turn a second: whole turns at 24 s
        { 24.0,  "performY", 0.5 },
        { 60.0,  "performZ", 0.5 },
        { 60.0,  "performX", 0.75 },
        { 60.0,  "performY", 0.6875 },
        { 98.0,  "performZ", 0.5 },
        { 98.0,  "voiceDrive", 0.25 },
        { 120.0, "performX", 0.5 },
        { 120.0, "performY", 0.0 },
        { 144.0, "performX", 0.8 },
        { 144.0, "performY", 0.7 },
        { 144.0, "glide", 0.3 },
        { 135.0, "glide", 0.0 },
        { 136.0, "spectralBandsAmount", 33.0 },
        { 152.0, "performX", 0.0 },
        { 152.0, "performY", 0.0 },
    };

    Tour tour;

    for (const auto& c : cases)
    {
        // Called directly, without start() or a player. The times are not in order (144 comes
        // before 135), so a value must depend on the time given and not on the call before.
        tour.controller->automatePart (c.x);
        EXPECT_NEAR (tour.value (c.id), c.value, 1e-4) << c.id << " at " << c.x << " s";
    }
}

TEST (DemoTour, TheBassPadPathPassesItsKnots)
{
    // Here t counts from the start of the bass part, so 0 to 32 covers 120 to 152 s of the tour.
    const struct { double t, x, y; } knots[] { { 0, 0.5, 0 }, { 18, 0.4, 0.5 }, { 24, 0.8, 0.7 }, { 25, 0.7, 0.6 }, { 32, 0, 0 } };

    for (const auto& k : knots)
    {
        const auto p = DemoController::bassPadPath (k.t);
        EXPECT_NEAR (p.x, k.x, 1e-12) << k.t;
        EXPECT_NEAR (p.y, k.y, 1e-12) << k.t;
    }

    // Flat at the knots with zero tangents, moving through the others.
    EXPECT_NEAR (DemoController::bassPadPath (23.999).y, 0.7, 1e-5);
    // A straight line from 0.5 at 18 to 0.7 at 24 would miss the check above by about 3.3e-5, over
    // its 1e-5 limit, so the path has to flatten there. Here it must already be climbing half a
    // second after the knot at 18.
    EXPECT_GT (DemoController::bassPadPath (18.5).y, 0.5);
}

TEST (DemoTour, AParameterTheUserMovesIsLeftAloneUntilTheNextPart)
{
    Tour tour;
    tour.startAndRun();

    tour.controller->player.playheadSeconds = 20.0;
    tour.tick();
    const float toured = tour.value ("performX");

    // Stands for the user's hand on the control between two ticks of the tour.
    tour.setValue ("performX", 0.9f);
    tour.controller->player.playheadSeconds = 21.0;
    tour.tick();
    EXPECT_FLOAT_EQ (tour.value ("performX"), 0.9f);
    EXPECT_NE (tour.value ("performY"), 0.5f);   // the rest still moves
    // Shows that 0.9 is not simply what the tour had written itself.
    EXPECT_NE (toured, 0.9f);

    // The arp's preset clears the memory: the tour writes it again.
    tour.controller->player.playheadSeconds = 60.0;
    tour.tick();
    // The same value the curve gives at 60 s when no one has touched the parameter.
    EXPECT_NEAR (tour.value ("performX"), 0.75, 1e-4);
}

TEST (DemoTour, PathsFromTheEnvironmentAndFailures)
{
    // A relative status path is taken from the working directory.
    {
        const juce::TemporaryFile work;
        ASSERT_TRUE (work.getFile().createDirectory());
        // The working directory belongs to the whole process, so it is put back right after
        // start(), before the checks.
        const auto previous = juce::File::getCurrentWorkingDirectory();
        work.getFile().setAsCurrentWorkingDirectory();

        Tour tour ({ { "TESSAVIN_AUTORUN_STATUS", "relative-status.json" } }, false);
        // Outside the standalone app start() writes its status at once, so the path can be tested
        // without any ticks.
        tour.standalone = false;
        tour.controller->start();
        previous.setAsCurrentWorkingDirectory();

        EXPECT_TRUE (work.getFile().getChildFile ("relative-status.json").existsAsFile());
        work.getFile().deleteRecursively();
    }

    // A folder where the status file should be: the tour stops at once, as a failure.
    {
        Tour tour;
        // A directory already holds the name, so the status file cannot be written and stderr is
        // left to carry the message.
        ASSERT_TRUE (tour.statusFile().createDirectory());

        testing::internal::CaptureStderr();
        tour.controller->start();
        const auto errorOutput = testing::internal::GetCapturedStderr();

        EXPECT_NE (errorOutput.find ("TESSAVIN_AUTORUN_STATUS"), std::string::npos) << errorOutput;
        EXPECT_EQ (tour.exits, (std::vector<std::pair<int, bool>> { { 1, true } }));
        EXPECT_FALSE (tour.controller->isTimerRunning());
    }

    // A folder at the go path is no signal; a file is.
    {
        Tour tour;
        const auto go = tour.folder.getFile().getChildFile ("go");
        ASSERT_TRUE (go.createDirectory());
        // Set after the Tour is built, because its constructor clears the variable, and before
        // start().
        const ScopedEnvironment goPath ("TESSAVIN_AUTORUN_GO", go.getFullPathName().toRawUTF8());

        tour.controller->start();
        tour.tick (1500.0);
        tour.tick();
        tour.tick (200.0);
        // The same three ticks lead to running when no go path is set; here the tour must keep
        // waiting.
        EXPECT_EQ (tour.state(), "armed");
        EXPECT_FALSE (tour.controller->player.playing.load());

        // The folder has to go first, since the file takes the same path.
        go.deleteRecursively();
        ASSERT_TRUE (go.replaceWithText ("go"));
        tour.tick();
        tour.tick (200.0);
        EXPECT_EQ (tour.state(), "running");
    }

    // No go signal within two minutes of arming, and FROM past the end: both fail with exit code 1.
    {
        Tour tour ({ { "TESSAVIN_AUTORUN_GO", "/nonexistent/go" }, { "TESSAVIN_AUTORUN_QUIT", "0" } });
        tour.controller->start();
        tour.tick (1500.0);
        // 119 s after arming the tour still waits; one more second makes the full 120. With
        // TESSAVIN_AUTORUN_QUIT at 0 the exit still reports code 1, but with the quit flag off.
        tour.tick (119000.0);
        EXPECT_EQ (tour.state(), "armed");
        tour.tick (1000.0);
        EXPECT_EQ (tour.status()["message"].toString(), "Demo: timed out waiting for the go signal");
        EXPECT_EQ (tour.exits, (std::vector<std::pair<int, bool>> { { 1, false } }));
    }
    {
        // 152 is the length of the tour, so nothing would be left to play. This shows only at the
        // 1500 ms tick, and the editor's caption repeats the message.
        Tour tour ({ { "TESSAVIN_AUTORUN_FROM", "152" } });
        tour.controller->start();
        tour.tick (1500.0);
        EXPECT_EQ (tour.status()["message"].toString(), "Demo: TESSAVIN_AUTORUN_FROM is past the end of the tour");
        EXPECT_EQ (tour.exits, (std::vector<std::pair<int, bool>> { { 1, true } }));
        EXPECT_EQ (tour.test.editor->demoCaption, "Demo: TESSAVIN_AUTORUN_FROM is past the end of the tour");
    }
}

TEST (DemoTour, TheWholeTourPlaysItsPartsOnLayers)
{
    Tour tour;
    tour.startAndRun();

    ASSERT_NE (tour.controller->layerProcessors[0], nullptr);
    ASSERT_NE (tour.controller->layerProcessors[1], nullptr);
    ASSERT_NE (tour.controller->layerProcessors[2], nullptr);
    // The first three parts have a processor of their own, while the last index stays empty.
    EXPECT_EQ (tour.controller->layerProcessors[3], nullptr);

    // The drone's layer waits with the pad at rest; the arp's mirrors the tour's writes.
    auto raw = [] (TessavinAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (raw (*tour.controller->layerProcessors[0], "performX"), 0.5f);
    EXPECT_FLOAT_EQ (raw (*tour.controller->layerProcessors[0], "eqHighCut"), 12000.0f);

    tour.controller->player.playheadSeconds = 60.0;
    tour.tick();
    // The arp's layer gets the value the curve gives at 60 s, as the main processor does.
    EXPECT_NEAR (raw (*tour.controller->layerProcessors[1], "performX"), 0.75, 1e-4);

    // A single pass that stalls fails once its time and 10 s have gone.
    tour.tick (152000.0 + 10000.0);
    EXPECT_EQ (tour.status()["message"].toString(), "Demo: the notes did not play through");
}

TEST (DemoTour, EachPartShowsItsTabsAndBandsView)
{
    // Tabs are counted from 0, while view is the ID of the chosen item in the box, where 0 would
    // mean no choice.
    struct Case { double x; int lfoTab, envTab, fxTab, view; };
    const Case cases[] {
        { 10.0, 0, 1, 0, 1 }, { 20.0, 0, 1, 0, 3 }, { 30.0, 0, 1, 0, 4 }, { 40.0, 0, 1, 0, 5 }, { 45.0, 0, 1, 0, 1 },
        { 62.0, 2, 0, 1, 3 }, { 100.0, 0, 1, 2, 3 }, { 110.0, 0, 1, 2, 5 }, { 114.0, 0, 1, 2, 1 }, { 130.0, 0, 0, 0, 1 },
    };

    Tour tour;
    tour.startAndRun();
    auto& editor = *tour.test.editor;

    for (const auto& c : cases)
    {
        // One editor serves all rows, so each one also checks the change from the view and tabs
        // before it.
        tour.controller->player.playheadSeconds = c.x;
        tour.tick();
        EXPECT_EQ (editor.lfoPanel.currentTab, c.lfoTab) << c.x;
        EXPECT_EQ (editor.envPanel.currentTab, c.envTab) << c.x;
        EXPECT_EQ (editor.fxPanel.currentTab, c.fxTab) << c.x;
        EXPECT_EQ (editor.bankViewBox.getSelectedId(), c.view) << c.x;
    }
}
