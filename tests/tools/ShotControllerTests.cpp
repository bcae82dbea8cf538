// The screenshot pass, headless: its file names, where it writes, the timing
// of a whole pass under a fake clock, the keyboard-mode row, the pictures it
// writes, and that it leaves the instrument as it found it.

#include "tests/editor/EditorTestFixture.h"

#include "tools/ShotController.h"

namespace
{
    /** A source tree with the two markers, and an executable folder `depth` levels below it. */
    struct SourceTree
    {
        // Depth 2 puts the executable in root/level0/level1; depth 0 makes it the root itself.
        // Without resources, one of the two markers is missing and the search must fail.
        explicit SourceTree (int depth = 2, bool withResources = true)
        {
            root.createDirectory();
            root.getChildFile ("CMakeLists.txt").replaceWithText ("");
            if (withResources)
                root.getChildFile ("resources").createDirectory();

            executable = root;
            for (int i = 0; i < depth; ++i)
                executable = executable.getChildFile ("level" + juce::String (i));
            executable.createDirectory();
        }

        ~SourceTree() { root.deleteRecursively(); }

        // Declared before root, which is initialised from it. The object supplies a unique path,
        // and the constructor creates the directory there.
        const juce::TemporaryFile folder { "shots" };
        juce::File root = folder.getFile();
        juce::File executable;
    };

    // A controller on a real editor with its surroundings replaced: the clock, the standalone
    // check, the executable's folder and the exit. A test drives it through tick(), so a pass of
    // minutes needs no real waiting.
    struct Pass
    {
        Pass()
        {
            controller = std::make_unique<ShotController> (*test.editor);
            controller->clock = [this] { return now; };
            controller->runsStandalone = [this] { return standalone; };
            controller->executableFolder = [this] { return tree.executable; };
            // Records the exit code instead of ending the test program, so tests can check both
            // the code and that it came once.
            controller->exitApplication = [this] (int code) { exits.push_back (code); };
        }

        // Moves the fake clock first and then calls the timer by hand, so the controller sees
        // exactly the new time.
        void tick (juce::uint32 milliseconds)
        {
            now += milliseconds;
            controller->timerCallback();
        }

        SourceTree tree;
        EditorUnderTest test;
        // Declared after tree and test, so it is destroyed before the editor it refers to and the
        // folder it writes to.
        std::unique_ptr<ShotController> controller;
        // It starts 4096 ms below the wrap, which therefore falls inside the first test chord.
        // Deadlines compared as plain numbers rather than as differences would break there.
        juce::uint32 now = 0xfffff000u;   // the 32-bit counter wraps during the pass
        bool standalone = true;
        std::vector<int> exits;
    };
}

// Pins the order of the rows as well as their names, since later tests refer to rows by index: 3
// is the Light spectrum, 9 the iPad settings page and 13 the tabs "Master, Env 3, Drive".
TEST (ScreenshotPass, FileNames)
{
    const char* const expected[] {
        "Screenshot_Desktop_1_SpectrumA_Hardware.PNG", "Screenshot_Desktop_1_SpectrumA_Cobalt.PNG",
        "Screenshot_Desktop_1_SpectrumA_Dark.PNG", "Screenshot_Desktop_1_SpectrumA_Light.PNG",
        "Screenshot_Desktop_3_LfoAmount_Hardware.PNG", "Screenshot_Desktop_4_LfoPhase_Hardware.PNG",
        "Screenshot_Desktop_3_LfoAmount_Cobalt.PNG", "Screenshot_Desktop_4_LfoPhase_Cobalt.PNG",
        "Screenshot_Desktop_7_Settings_Hardware.PNG", "Screenshot_iPad_7_Settings_Hardware.PNG",
        "Screenshot_Desktop_5_LfoRate_Hardware.PNG", "Screenshot_Desktop_5_LfoRate_Cobalt.PNG",
        "Screenshot_Desktop_8_Tabs_Lfo2_Spectral_Reverb_Hardware.PNG", "Screenshot_Desktop_8_Tabs_Master_Env3_Drive_Hardware.PNG",
        "Screenshot_Desktop_8_Tabs_Master_Amp_Comp_Hardware.PNG", "Screenshot_Desktop_8_Tabs_Master_Spectral_EQ_Hardware.PNG",
    };

    for (int i = 0; i < ShotController::numShots; ++i)
        EXPECT_EQ (ShotController::fileNameFor (ShotController::shots[(size_t) i]), expected[i]) << "row " << i;
}

TEST (ScreenshotPass, TheOutputFolderIsFoundAtMostTwelveLevelsUp)
{
    // The executable's own folder counts as the first of twelve places searched, so a root 11
    // levels up is found and one 12 levels up is not.
    const struct { int depth; bool resources, found; } cases[] {
        { 0, true, true }, { 11, true, true }, { 12, true, false }, { 2, false, false },
    };

    for (const auto& c : cases)
    {
        SourceTree tree (c.depth, c.resources);
        const auto folder = ShotController::findOutputFolder (tree.executable);

        if (c.found)
            EXPECT_EQ (folder, tree.root.getChildFile ("resources").getChildFile ("Screenshots")) << c.depth;
        else
            EXPECT_EQ (folder, juce::File()) << c.depth << (c.resources ? "" : " without resources");
    }
}

TEST (ScreenshotPass, CapturesAnRgbPictureAtThreeTimesTheDesignSizeAndReplacesTheFile)
{
    Pass pass;
    pass.controller->outputFolder = pass.tree.root;
    const auto file = pass.tree.root.getChildFile (ShotController::fileNameFor (ShotController::shots[0]));
    // The old file holds a million bytes of text. JUCE's file output stream appends to an existing
    // file, so a capture that did not clear it first would leave text at the start and the
    // decoding below would fail.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old bytes ", 100000)));

    ASSERT_TRUE (pass.controller->captureShot (0));

    juce::FileInputStream in (file);
    juce::PNGImageFormat png;
    const auto image = png.decodeImage (in);
    // Three times a design size of 1355 by 854.
    EXPECT_EQ (image.getWidth(), 4065);
    EXPECT_EQ (image.getHeight(), 2562);

    // The PNG header's colour type: 2 is RGB without alpha.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Guards the read of byte 25. The colour type follows 8 bytes of signature, 8 of chunk length
    // and type, 8 of width and height and 1 of bit depth.
    ASSERT_GT (bytes.getSize(), 26u);
    EXPECT_EQ ((int) static_cast<const juce::uint8*> (bytes.getData())[25], 2);

    // A directory where the picture should go cannot be written.
    const auto blocked = pass.tree.root.getChildFile (ShotController::fileNameFor (ShotController::shots[1]));
    // Creating the inner folder also creates its parent, so the picture's own path becomes a
    // folder with something in it.
    ASSERT_TRUE (blocked.getChildFile ("inside").createDirectory());
    EXPECT_FALSE (pass.controller->captureShot (1));
}

TEST (ScreenshotPass, InThePlugInNothingHappens)
{
    Pass pass;
    pass.standalone = false;
    pass.controller->start();

    EXPECT_FALSE (pass.controller->isTimerRunning());
    EXPECT_TRUE (pass.exits.empty());
    EXPECT_FALSE (pass.tree.root.getChildFile ("resources").getChildFile ("Screenshots").exists());
}

TEST (ScreenshotPass, WithoutASourceTreeItFailsWithExitCodeOne)
{
    Pass pass;
    // Points the search at the system's temporary folder, where no source tree is expected above
    // it.
    pass.controller->executableFolder = [] { return juce::File::getSpecialLocation (juce::File::tempDirectory); };

    // Captures around start() alone, so the comparison sees just the one line the failure prints.
    testing::internal::CaptureStderr();
    pass.controller->start();
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "Screenshot pass failed: no source tree with resources/ above the app\n");
    EXPECT_EQ (pass.exits, std::vector<int> { 1 });
}

// Steps through the first shot at exact millisecond limits, then runs the rest coarsely while
// watching the controller's state, and finally compares the instrument with what it was before.
TEST (ScreenshotPass, AWholePassKeepsItsTimingAndRestoresTheInstrument)
{
    Pass pass;
    auto& processor = *pass.test.processor;
    // Theme and preset id are set to values the pass itself has to change, so a missing restore
    // shows up at the end.
    processor.theme = 1;
    processor.currentPresetId = "12345678";
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    pass.controller->start();
    ASSERT_TRUE (pass.controller->isTimerRunning());
    EXPECT_EQ (pass.controller->currentPresetId, "7244dd8c");
    EXPECT_FALSE (processor.chordHoldRequested.load());

    // A new preset: 300 ms to settle, 7 s of test chord, 1 s after the shot is set up.
    pass.tick (299);
    EXPECT_FALSE (processor.chordHoldRequested.load());
    pass.tick (1);
    EXPECT_TRUE (processor.chordHoldRequested.load());
    pass.tick (6999);
    EXPECT_EQ (pass.controller->shotIndex, -1);
    pass.tick (1);
    EXPECT_EQ (pass.controller->shotIndex, 0);
    EXPECT_TRUE (pass.controller->waitingForCapture);
    // The LFO phase is held while the shot waits, so the picture does not depend on when it is
    // taken.
    EXPECT_EQ (processor.lfoPhaseFreeze.load(), 0.25);
    pass.tick (1000);
    EXPECT_FALSE (pass.controller->waitingForCapture);

    const auto screenshots = pass.tree.root.getChildFile ("resources").getChildFile ("Screenshots");
    EXPECT_TRUE (screenshots.getChildFile ("Screenshot_Desktop_1_SpectrumA_Hardware.PNG").existsAsFile());

    // The rest in steps of 100 ms: rows 0 to 3 share one preset load, and the
    // keyboard-mode row holds its notes and toggles only until its capture.
    int presetLoads = 1;
    juce::String lastPreset = pass.controller->currentPresetId;
    bool sawKeyboardRow = false;

    // At most 200 s of fake time, so a pass that hangs ends the loop and fails on the exit code
    // instead of running forever.
    for (int i = 0; i < 2000 && pass.exits.empty(); ++i)
    {
        pass.tick (100);
        const auto& c = *pass.controller;

        if (c.currentPresetId != lastPreset)
        {
            lastPreset = c.currentPresetId;
            ++presetLoads;

            // This preset is loaded once the keyboard row has been captured, so its arrival is the
            // moment to check that the held notes and both toggles were undone.
            if (lastPreset == "984e7d9e")
            {
                for (int note : { 36, 43, 48, 51 })
                    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, note)) << note;
                EXPECT_FALSE (pass.test.editor->keyArpButton.getToggleState());
                EXPECT_FALSE (pass.test.editor->keyArpLatchButton.getToggleState());
            }
        }

        if (c.shotIndex == 3 && c.waitingForCapture)
        {
            // Still one load at row 3 shows that a change of theme alone does not load the preset
            // again or replay the chord.
            EXPECT_EQ (presetLoads, 1);
            EXPECT_EQ (processor.theme, 0);   // Light
        }

        if (c.shotIndex == 13 && c.waitingForCapture)
        {
            // "Master, Env 3, Drive"
            EXPECT_EQ (pass.test.editor->lfoPanel.currentTab, 0);
            // Tab indices count from 0, so "Env 3" is tab 2.
            EXPECT_EQ (pass.test.editor->envPanel.currentTab, 2);
            EXPECT_EQ (pass.test.editor->fxPanel.currentTab, 2);
        }

        // The flag makes the check run once, on the first tick that finds row 9 waiting, and
        // proves afterwards that the row was reached at all.
        if (c.shotIndex == 9 && c.waitingForCapture && ! sawKeyboardRow)
        {
            sawKeyboardRow = true;
            for (int note : { 36, 43, 48, 51 })
                EXPECT_TRUE (processor.keyboardState.isNoteOn (1, note)) << note;
            EXPECT_TRUE (pass.test.editor->keyArpButton.getToggleState());
            EXPECT_TRUE (pass.test.editor->keyArpLatchButton.getToggleState());
        }
    }

    EXPECT_TRUE (sawKeyboardRow);
    EXPECT_EQ (pass.exits, std::vector<int> { 0 });
    EXPECT_EQ (presetLoads, 6);
    // One picture for each of the 16 rows; two rows with the same name would overwrite each other
    // and lower the count.
    EXPECT_EQ (screenshots.findChildFiles (juce::File::findFiles, false, "*.PNG").size(), 16);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    // Compares the complete saved state byte for byte, so a parameter left changed by any row
    // fails here. The values below are checked on their own as well.
    EXPECT_TRUE (after == before);
    EXPECT_EQ (processor.currentPresetId, "12345678");
    EXPECT_EQ (processor.theme, 1);
    EXPECT_EQ (processor.lfoPhaseFreeze.load(), -1.0);
    EXPECT_FALSE (processor.chordHoldRequested.load());
    EXPECT_FALSE (pass.controller->isTimerRunning());
}
