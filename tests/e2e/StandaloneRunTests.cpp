// The standalone application run as a script runs it: the screenshot pass and
// the demo tour, each from a copy of the built program in a sandbox tree (so
// nothing is written into the checkout), with a fresh HOME, a time limit and a
// virtual display of its own.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#ifdef TESSAVIN_STANDALONE_APP

namespace
{
    struct Run
    {
        int exitCode = -1;
        juce::String output;   // standard output and standard error together
    };

    /** A copy of the application in S/bin, beside S/CMakeLists.txt and S/resources. */
    struct Sandbox
    {
        explicit Sandbox (bool withMarkers = true)
        {
            root.createDirectory();
            if (withMarkers)
            {
                root.getChildFile ("CMakeLists.txt").replaceWithText ("");
                root.getChildFile ("resources").createDirectory();
            }

            app = root.getChildFile ("bin").getChildFile ("Tessavin");
            app.getParentDirectory().createDirectory();
            juce::File (TESSAVIN_STANDALONE_APP).copyFileTo (app);
            app.setExecutePermission (true);
            home.createDirectory();
        }

        ~Sandbox() { root.deleteRecursively(); }

        juce::File screenshots() const { return root.getChildFile ("resources").getChildFile ("Screenshots"); }

        /** Starts the application (or a command that starts it) with the environment given; returns the running process. */
        std::unique_ptr<juce::ChildProcess> launch (const juce::StringPairArray& environment, int timeLimitSeconds,
                                                    juce::StringArray program = {})
        {
            if (program.isEmpty())
                program.add (app.getFullPathName());

            juce::StringArray command { "env", "-u", "TESSAVIN_LAYOUT", "-u", "TESSAVIN_SCREEN", "-u", "TESSAVIN_AUTORUN",
                                        "-u", "TESSAVIN_AUTORUN_STATUS", "-u", "TESSAVIN_AUTORUN_GO",
                                        "-u", "TESSAVIN_AUTORUN_QUIT", "-u", "TESSAVIN_AUTORUN_FROM",
                                        "-u", "TESSAVIN_AUTORUN_LOOP", "-u", "TESSAVIN_AUTORUN_PART",
                                        "HOME=" + home.getFullPathName() };

            for (const auto& key : environment.getAllKeys())
                command.add (key + "=" + environment[key]);

            // Under the test run's own virtual display the runs share it: several
            // "xvfb-run -a" starting at once can race for the same display number.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                command.addArray ({ "xvfb-run", "-a", "-s", "-screen 0 1920x1080x24" });

            command.addArray ({ "timeout", juce::String (timeLimitSeconds) });
            command.addArray (program);

            auto process = std::make_unique<juce::ChildProcess>();
            if (! process->start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
                return nullptr;
            return process;
        }

        Run run (const juce::StringPairArray& environment, int timeLimitSeconds, const juce::StringArray& program = {})
        {
            auto process = launch (environment, timeLimitSeconds, program);
            if (process == nullptr)
                return {};

            Run result;
            result.output = process->readAllProcessOutput();
            process->waitForProcessToFinish (10000);
            result.exitCode = (int) process->getExitCode();
            return result;
        }

        /**
            Starts the application without a tool and, once its instrument has
            made the per-user folder (so the application has read its settings
            and built its window), quits it as Ctrl+C does. A clean end gives 0;
            a crash gives its signal's status.
        */
        Run startAndQuit (int timeLimitSeconds)
        {
            const auto made = home.getChildFile (".config").getChildFile ("Quennet Audio").getChildFile ("Tessavin");
            const juce::String script = "\"$1\" & pid=$!; "
                                        "while kill -0 $pid 2>/dev/null && [ ! -d \"$2\" ]; do sleep 0.1; done; "
                                        "kill -INT $pid 2>/dev/null; wait $pid";
            return run ({}, timeLimitSeconds, { "sh", "-c", script, "sh", app.getFullPathName(), made.getFullPathName() });
        }

        const juce::TemporaryFile folder { "sandbox" };
        juce::File root = folder.getFile();
        juce::File home = root.getChildFile ("home");
        juce::File app;
    };

    juce::StringPairArray env (std::initializer_list<std::pair<const char*, juce::String>> values)
    {
        juce::StringPairArray e;
        for (const auto& [key, value] : values)
            e.set (key, value);
        return e;
    }

    bool isUniform (const juce::Image& image)
    {
        const auto first = image.getPixelAt (0, 0);
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                if (image.getPixelAt (x, y) != first)
                    return false;
        return true;
    }
}

TEST (StandaloneApp, TheScreenshotPassWritesItsSixteenPictures)
{
    Sandbox sandbox;
    const auto run = sandbox.run (env ({ { "TESSAVIN_AUTORUN", "screenshots" } }), 240);

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("Screenshot pass failed")) << run.output;

    const char* const expected[] {
        "Screenshot_Desktop_1_SpectrumA_Hardware.PNG", "Screenshot_Desktop_1_SpectrumA_Cobalt.PNG",
        "Screenshot_Desktop_1_SpectrumA_Dark.PNG", "Screenshot_Desktop_1_SpectrumA_Light.PNG",
        "Screenshot_Desktop_3_LfoAmount_Hardware.PNG", "Screenshot_Desktop_3_LfoAmount_Cobalt.PNG",
        "Screenshot_Desktop_4_LfoPhase_Hardware.PNG", "Screenshot_Desktop_4_LfoPhase_Cobalt.PNG",
        "Screenshot_Desktop_7_Settings_Hardware.PNG", "Screenshot_iPad_7_Settings_Hardware.PNG",
        "Screenshot_Desktop_5_LfoRate_Hardware.PNG", "Screenshot_Desktop_5_LfoRate_Cobalt.PNG",
        "Screenshot_Desktop_8_Tabs_Lfo2_Spectral_Reverb_Hardware.PNG",
        "Screenshot_Desktop_8_Tabs_Master_Env3_Drive_Hardware.PNG",
        "Screenshot_Desktop_8_Tabs_Master_Amp_Comp_Hardware.PNG",
        "Screenshot_Desktop_8_Tabs_Master_Spectral_EQ_Hardware.PNG",
    };

    EXPECT_EQ (sandbox.screenshots().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 16);

    const std::map<juce::String, juce::uint32> cornerColours {
        { "Screenshot_Desktop_1_SpectrumA_Light.PNG", 0xffffffffu },
        { "Screenshot_Desktop_1_SpectrumA_Dark.PNG", 0xff323e44u },
        { "Screenshot_Desktop_1_SpectrumA_Cobalt.PNG", 0xff171a21u },
        { "Screenshot_Desktop_7_Settings_Hardware.PNG", 0xff4b608bu },
    };

    for (const auto* name : expected)
    {
        SCOPED_TRACE (name);
        const auto file = sandbox.screenshots().getChildFile (name);
        ASSERT_TRUE (file.existsAsFile());

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        ASSERT_GT (bytes.getSize(), 26u);
        EXPECT_EQ ((int) static_cast<const juce::uint8*> (bytes.getData())[25], 2);   // RGB, no alpha

        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), 4065);
        EXPECT_EQ (image.getHeight(), 2562);
        EXPECT_FALSE (isUniform (image));

        if (const auto corner = cornerColours.find (name); corner != cornerColours.end())
        {
            EXPECT_EQ (image.getPixelAt (15, 15).getARGB(), corner->second)
                << juce::String::toHexString ((int) image.getPixelAt (15, 15).getARGB());
        }
    }
}

TEST (StandaloneApp, AScreenshotPassThatCannotWriteFailsWithItsReason)
{
    {
        Sandbox noMarkers (false);
        const auto run = noMarkers.run (env ({ { "TESSAVIN_AUTORUN", "screenshots" } }), 60);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains ("Screenshot pass failed: no source tree with resources/ above the app")) << run.output;
    }
    {
        Sandbox blockedFolder;
        ASSERT_TRUE (blockedFolder.screenshots().replaceWithText ("not a folder"));
        const auto run = blockedFolder.run (env ({ { "TESSAVIN_AUTORUN", "screenshots" } }), 60);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains ("Screenshot pass failed: no source tree with resources/ above the app")) << run.output;
    }
    {
        Sandbox blockedFile;
        const auto picture = blockedFile.screenshots().getChildFile ("Screenshot_Desktop_1_SpectrumA_Hardware.PNG");
        ASSERT_TRUE (picture.createDirectory());
        ASSERT_TRUE (picture.getChildFile ("keep").replaceWithText ("a folder in the way"));
        const auto run = blockedFile.run (env ({ { "TESSAVIN_AUTORUN", "screenshots" } }), 60);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains ("Screenshot pass failed: could not write into "
                                          + blockedFile.screenshots().getFullPathName())) << run.output;
    }
}

TEST (StandaloneApp, TheDemoTourRefusesBadSettingsAtOnce)
{
    const struct { const char* loop; const char* part; const char* from; const char* message; } cases[] {
        { "foo", "", "", "Demo: TESSAVIN_AUTORUN_LOOP names no part: foo" },
        { "all", "chords", "", "Demo: TESSAVIN_AUTORUN_PART names no part, or comes with a loop: chords" },
        { "", "", "152", "Demo: TESSAVIN_AUTORUN_FROM is past the end of the tour" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        Sandbox sandbox;
        const auto status = sandbox.root.getChildFile ("status.json");
        const auto run = sandbox.run (env ({ { "TESSAVIN_AUTORUN", "demo" }, { "TESSAVIN_AUTORUN_STATUS", status.getFullPathName() },
                                             { "TESSAVIN_AUTORUN_LOOP", c.loop }, { "TESSAVIN_AUTORUN_PART", c.part },
                                             { "TESSAVIN_AUTORUN_FROM", c.from } }),
                                      60);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;

        const auto json = juce::JSON::parse (status.loadFileAsString());
        EXPECT_EQ (json["state"].toString(), "error");
        EXPECT_EQ (json["message"].toString(), c.message);
    }
}

TEST (StandaloneApp, SaysOnceWhenTheInstructionSetNamesNoBuild)
{
    // The engine reads TESSAVIN_INSTRUCTION_SET as the program loads. A demo
    // setting it refuses at once gets the program in and out quickly.
    Sandbox sandbox;
    const auto run = sandbox.run (env ({ { "TESSAVIN_INSTRUCTION_SET", "sse4" }, { "TESSAVIN_AUTORUN", "demo" },
                                         { "TESSAVIN_AUTORUN_STATUS", sandbox.root.getChildFile ("status.json").getFullPathName() },
                                         { "TESSAVIN_AUTORUN_LOOP", "foo" } }),
                                  60);
    EXPECT_EQ (run.exitCode, 1) << run.output;

    const juce::String notice = "Tessavin: TESSAVIN_INSTRUCTION_SET=\"sse4\" names no build (baseline, avx2 or avx512); using ";
    int count = 0;
    for (int at = run.output.indexOf (notice); at >= 0; at = run.output.indexOf (at + 1, notice))
        ++count;
    EXPECT_EQ (count, 1) << run.output;
}

namespace
{
    /**
        Debian's JACK server with its dummy backend: audio callbacks without a
        sound card. It runs under a name of its own (clients find it through
        JACK_DEFAULT_SERVER), so test runs side by side never share a server.
    */
    struct DummyJackServer
    {
        DummyJackServer()
        {
            if (! server.start (juce::StringArray { "jackd", "-r", "-n", name, "-d", "dummy", "-r", "48000", "-p", "512" }, 0))
                return;

            // A loaded machine can take a while to bring the server up.
            for (int i = 0; i < 300 && ! ready; ++i)
            {
                juce::ChildProcess probe;
                ready = probe.start (juce::StringArray { "env", "JACK_DEFAULT_SERVER=" + name, "jack_lsp" })
                        && probe.readAllProcessOutput().contains ("system:playback_1");
                if (! ready)
                    juce::Thread::sleep (100);
            }
        }

        ~DummyJackServer()
        {
            // A server that is killed outright keeps its slot in JACK's shared
            // registry, and after a few of those no server starts: ask it to stop.
            juce::ChildProcess stop;
            if (stop.start (juce::StringArray { "pkill", "-TERM", "-f", "jackd -r -n " + name }))
                stop.waitForProcessToFinish (5000);

            if (! server.waitForProcessToFinish (10000))
                server.kill();
        }

        const juce::String name = "tessavin-test-" + juce::String (juce::Random::getSystemRandom().nextInt64() & 0xffffffffff);
        juce::ChildProcess server;
        bool ready = false;
    };
}

TEST (StandaloneApp, TheDemoTourPlaysOnePartThroughJack)
{
    DummyJackServer jack;
    ASSERT_TRUE (jack.ready) << "the JACK dummy server did not start";

    Sandbox sandbox;
    const auto status = sandbox.root.getChildFile ("status.json");
    const auto go = sandbox.root.getChildFile ("go");

    auto app = sandbox.launch (env ({ { "JACK_DEFAULT_SERVER", jack.name },
                                      { "TESSAVIN_AUTORUN", "demo" }, { "TESSAVIN_AUTORUN_PART", "bass" },
                                      { "TESSAVIN_AUTORUN_STATUS", status.getFullPathName() },
                                      { "TESSAVIN_AUTORUN_GO", go.getFullPathName() } }),
                               120);
    ASSERT_NE (app, nullptr);

    juce::StringArray states;
    juce::var armed;
    const auto started = juce::Time::getMillisecondCounter();

    while (app->isRunning() && juce::Time::getMillisecondCounter() - started < 110000)
    {
        const auto json = juce::JSON::parse (status.loadFileAsString());
        const auto state = json["state"].toString();

        if (state.isNotEmpty() && (states.isEmpty() || states[states.size() - 1] != state))
            states.add (state);

        if (state == "armed" && ! go.exists())
        {
            armed = json;
            go.replaceWithText ("go");
        }

        juce::Thread::sleep (50);
    }

    const auto output = app->readAllProcessOutput();
    app->waitForProcessToFinish (10000);
    EXPECT_EQ ((int) app->getExitCode(), 0) << output;

    // The bass part's length: from its start to its last note-off in the notes file.
    const double partLength = 151.875 - 120.0;

    EXPECT_EQ (states.joinIntoString (" "), "armed running done") << output;
    EXPECT_DOUBLE_EQ ((double) armed["seconds"], partLength);
    EXPECT_TRUE (armed.hasProperty ("width") && armed.hasProperty ("height"));

    const auto done = juce::JSON::parse (status.loadFileAsString());
    EXPECT_EQ (done["state"].toString(), "done");
    EXPECT_EQ (done["tool"].toString(), "demo");
    EXPECT_DOUBLE_EQ ((double) done["seconds"], partLength);
    EXPECT_EQ ((int) done["width"], 1355);
    EXPECT_EQ ((int) done["height"], 854);
}

TEST (StandaloneApp, StartsWhateverItsFrameworkSettingsFileHolds)
{
    // The framework's standalone application reads "~/.config/Tessavin.settings"
    // before anything of the instrument runs; a file nested this deep crashed
    // every start. An unreadable one is moved aside and the defaults apply.
    const auto deep = "<?xml version=\"1.0\"?>\n<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 50000)
                    + juce::String::repeatedString ("</VALUE>", 50000) + "</PROPERTIES>";

    juce::MemoryBlock junk (4096);
    juce::Random (31).fillBitsRandomly (junk.getData(), junk.getSize());

    // As the application writes it, with an entry of the test's own that a read file keeps.
    const juce::String valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                               "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"\">\n"
                               "      <MIDIINPUT name=\"Keys\" identifier=\"k\"/>\n    </DEVICESETUP>\n  </VALUE>\n"
                               "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n  <VALUE name=\"testEntry\" val=\"kept\"/>\n</PROPERTIES>\n";

    const struct { const char* name; juce::MemoryBlock bytes; bool folder; bool readable; } cases[] {
        { "nested 50,000 levels", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()), false, false },
        { "binary junk", junk, false, false },
        { "empty", {}, false, false },
        { "a folder", {}, true, false },
        { "a good file", juce::MemoryBlock (valid.toRawUTF8(), valid.getNumBytesAsUTF8()), false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox sandbox;
        const auto settings = sandbox.home.getChildFile (".config").getChildFile ("Tessavin.settings");
        const auto setAside = settings.getSiblingFile ("Tessavin.settings.bak");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        if (c.folder)
            ASSERT_TRUE (settings.createDirectory() && settings.getChildFile ("inside").replaceWithText ("kept"));
        else
            ASSERT_TRUE (c.bytes.isEmpty() ? settings.create().wasOk() : settings.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto run = sandbox.startAndQuit (120);
        EXPECT_EQ (run.exitCode, 0) << run.output;

        // The application writes its settings when it ends (a small file: the
        // deep one would run this test's own reader out of stack).
        ASSERT_TRUE (settings.existsAsFile());
        ASSERT_LT (settings.getSize(), 64 * 1024);
        const auto written = juce::parseXML (settings);
        ASSERT_NE (written, nullptr);
        EXPECT_TRUE (written->hasTagName ("PROPERTIES"));
        EXPECT_NE (written->getChildByAttribute ("name", "shouldMuteInput"), nullptr);

        if (c.readable)
        {
            EXPECT_FALSE (setAside.exists());
            EXPECT_NE (written->getChildByAttribute ("name", "testEntry"), nullptr) << "a good file is read";
            continue;
        }

        EXPECT_EQ (written->getChildByAttribute ("name", "testEntry"), nullptr);
        if (c.folder)
        {
            EXPECT_EQ (setAside.getChildFile ("inside").loadFileAsString(), "kept");
        }
        else
        {
            juce::MemoryBlock kept;
            EXPECT_TRUE (setAside.loadFileAsData (kept));
            EXPECT_EQ (kept, c.bytes) << "moved aside byte for byte";
        }
    }
}

#endif
