/*
 * Drives TessavinAudioProcessor directly, without a host: what it reports when fresh, which
 * outputs it takes, what prepareToPlay derives from rate and block size, and whether rendered
 * samples stay finite. The SettingsFile tests put text into Tessavin.settings and read the theme
 * back through getStoredTheme or a new processor's constructor. They share that one file on disk,
 * so each begins by deleting or overwriting it and deletes it at the end; run at the same time,
 * they would disturb each other.
 */
#include <gtest/gtest.h>

#include "plugin/PresetLibrary.h"
#include "plugin/SettingsFile.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>
#include <clocale>

namespace
{
    juce::File settingsFile() { return PresetLibrary::getAppDataFolder().getChildFile ("Tessavin.settings"); }

    // The value goes into the XML attribute unescaped, so it must not contain quotes, ampersands
    // or angle brackets. A failed ASSERT_TRUE leaves only this helper; the calling test carries
    // on.
    void writeStoredTheme (const juce::String& value)
    {
        PresetLibrary::getAppDataFolder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                     "  <VALUE name=\"theme\" val=\"" + value + "\"/>\n</PROPERTIES>\n"));
    }

    // Counts the calls and keeps the arguments of the latest prepare, so a test can tell both
    // whether and with what the hook was prepared.
    struct RecordingHook : TessavinAudioProcessor::DemoHook
    {
        void prepare (double sampleRate, int blockSize) override { ++prepares; lastRate = sampleRate; lastBlock = blockSize; }
        void processMidi (juce::MidiBuffer&, int) override { ++midiCalls; }
        void processAudio (juce::AudioBuffer<float>&) override { ++audioCalls; }
        int prepares = 0, midiCalls = 0, audioCalls = 0, lastBlock = 0;
        double lastRate = 0.0;
    };
}

TEST (ProcessorLifecycle, ReportsWhatAHostAsksFor)
{
    TessavinAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tessavin");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 5.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getParameters().size(), 199);
    EXPECT_EQ (processor.synth.getNumVoices(), 16);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    // No prepareToPlay has run yet, so this is the rate the processor starts with.
    EXPECT_DOUBLE_EQ (processor.getCurrentSampleRate(), 44100.0);

    // Fatal on failure, because the next lines dereference the bus, and getBus gives null for an
    // index that does not exist.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBusCount (true), 0);
}

TEST (ProcessorLifecycle, AcceptsOnlyMonoOrStereoOutput)
{
    TessavinAudioProcessor processor;
    struct Case { juce::AudioChannelSet output; bool hasOutput; bool accepted; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(),               true,  true },
        { juce::AudioChannelSet::stereo(),             true,  true },
        { juce::AudioChannelSet::create5point1(),      true,  false },
        { juce::AudioChannelSet::quadraphonic(),       true,  false },
        { juce::AudioChannelSet(),                     false, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The last case leaves the list empty, which means no output bus at all rather than a
        // disabled one.
        if (c.hasOutput)
            layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.output.getDescription();
    }
}

TEST (ProcessorLifecycle, PrepareDerivesEverySampleRateValue)
{
    TessavinAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // At 48 kHz, 1440 samples are 30 ms. The two coefficients below are one-pole steps, 1 - exp(-1
    // / samples), with time constants of 9.6 samples (0.2 ms) and 7200 samples (150 ms).
    EXPECT_EQ (processor.limiter.holdSamples, 1440);
    EXPECT_NEAR (processor.limiter.smoothCoef, 1.0 - std::exp (-1.0 / 9.6), 1.0e-6);
    EXPECT_NEAR (processor.limiter.recoveryCoef, 1.0 - std::exp (-1.0 / 7200.0), 1.0e-9);
    EXPECT_FLOAT_EQ (processor.limiter.blockMinGain.load(), 1.0f);
    EXPECT_DOUBLE_EQ (processor.getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (processor.bandLfoCache.getNumChannels(), 50);
    EXPECT_EQ (processor.bandLfoCache.getNumSamples(), 256);

    // Pad smoothing ramps last 20 ms: 960 samples at 48 kHz, and start at the axis values.
    auto& x = processor.pad.smoothedAxes[0];
    x.setTargetValue (1.0f);
    for (int i = 0; i < 959; ++i)
        x.getNextValue();
    // Checking on both sides of the 960th step pins the ramp to its exact length.
    EXPECT_TRUE (x.isSmoothing());
    x.getNextValue();
    EXPECT_FALSE (x.isSmoothing());
    // The smoother was stepped by hand and no block has run, so the live position is still the
    // centre.
    EXPECT_FLOAT_EQ (processor.pad.liveX.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor.pad.liveY.load(), 0.5f);
}

TEST (ProcessorLifecycle, TinyBlockSizesStillGetACacheOfOneSample)
{
    // Size 1 would give one sample anyway; size 0 is the case that needs the lower bound.
    for (int blockSize : { 0, 1 })
    {
        TessavinAudioProcessor processor;
        processor.prepareToPlay (44100.0, blockSize);
        EXPECT_EQ (processor.bandLfoCache.getNumSamples(), 1) << blockSize;
    }
}

TEST (ProcessorLifecycle, MasterGainStartsAtTheCurrentVolume)
{
    TessavinAudioProcessor processor;
    // setValueNotifyingHost takes a value from 0 to 1, so the decibels are converted through the
    // parameter's range first. Setting it before prepareToPlay lets the gain below, 10^(-6/20) =
    // 0.501187, be there from the start.
    processor.parameters.getParameter ("masterVolume")->setValueNotifyingHost (
        processor.parameters.getParameterRange ("masterVolume").convertTo0to1 (-6.0f));
    processor.prepareToPlay (44100.0, 512);
    EXPECT_NEAR (processor.masterGain, 0.501187f, 1.0e-5f);
}

TEST (ProcessorLifecycle, SilentBlocksStayFiniteAtOddSizesAndRates)
{
    TessavinAudioProcessor processor;
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        processor.prepareToPlay (rate, 512);
        // The sizes run from an empty block to 1000 samples, more than the 512 prepared for. The
        // empty block gets no note, as it has no sample 0 to place it on. One processor serves all
        // the rates, so preparing again after use is covered too.
        for (int n : { 0, 1, 7, 33, 512, 1000 })
        {
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            juce::MidiBuffer midi;
            if (n > 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }
    }
}

TEST (ProcessorLifecycle, DemoHookIsPreparedOnlyOnceTheRateIsKnown)
{
    TessavinAudioProcessor processor;
    RecordingHook hook;

    processor.setDemoHook (&hook);
    EXPECT_EQ (hook.prepares, 0);
    EXPECT_EQ (processor.demoHook, &hook);

    // Called directly, prepareToPlay does not set the rate that JUCE's AudioProcessor itself
    // keeps; setRateAndBufferSizeDetails does that further down.
    processor.prepareToPlay (48000.0, 128);
    EXPECT_EQ (hook.prepares, 1);
    EXPECT_DOUBLE_EQ (hook.lastRate, 48000.0);
    EXPECT_EQ (hook.lastBlock, 128);

    processor.setDemoHook (nullptr);
    EXPECT_EQ (processor.demoHook, nullptr);

    // Installed while the host's rate is known: prepared at once.
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    RecordingHook second;
    processor.setDemoHook (&second);
    EXPECT_EQ (second.prepares, 1);
    // The second hook is declared after the processor and so destroyed before it; taking it off
    // first leaves no pointer to a dead object.
    processor.setDemoHook (nullptr);
}

TEST (SettingsFile, ThemeFallsBackAndClamps)
{
    settingsFile().deleteFile();
    {
        TessavinAudioProcessor processor;
        EXPECT_EQ (processor.theme, 3);
        EXPECT_TRUE (PresetLibrary::getAppDataFolder().isDirectory());
    }

    struct Case { const char* stored; int expected; };
    // Themes run from 0 to 3, and 3 is also the fallback, so the negative rows are what tell
    // clamping from falling back: -99999999999 gives 0, not 3. Text that is not a whole number
    // falls back, so "1.5" gives 3 rather than 1.
    const Case cases[] = { { "9", 3 }, { "-1", 0 }, { "2", 2 }, { "0", 0 }, { "dark", 3 }, { "", 3 }, { "-", 3 }, { "1.5", 3 },
                           { "99999999999", 3 }, { "-99999999999", 0 } };
    for (const auto& c : cases)
    {
        writeStoredTheme (c.stored);
        EXPECT_EQ (getStoredTheme(), c.expected) << "stored \"" << c.stored << "\"";
    }

    ASSERT_TRUE (settingsFile().replaceWithText ("this is not xml"));
    EXPECT_EQ (getStoredTheme(), 3);
    settingsFile().deleteFile();
}

TEST (SettingsFile, ADamagedFileIsSetAsideUnparsed)
{
    // Each of these ran the XML reader's stack out or kept it busy: the
    // instrument reads the theme in its constructor, so every start crashed.
    const auto nested = [] (int levels) { return juce::String::repeatedString ("<VALUE>", levels); };
    // The third text is well formed and flat, but 40,000 elements of 25 characters make a million.
    // The last is short; reading 3 from it rather than 1 shows that its entity was not expanded
    // into a theme.
    const std::pair<const char*, juce::String> files[] = {
        { "200,000 nested elements", "<?xml version=\"1.0\"?>\n<PROPERTIES>" + nested (200000) },
        { "10,000 nested elements",  "<PROPERTIES>" + nested (10000) + "</PROPERTIES>" },
        { "a megabyte of values",    "<PROPERTIES>" + juce::String::repeatedString ("<VALUE name=\"x\" val=\"1\"/>", 40000) + "</PROPERTIES>" },
        { "a document type",         "<!DOCTYPE PROPERTIES [<!ENTITY t \"<VALUE name='theme' val='1'/>\">]><PROPERTIES>&t;</PROPERTIES>" },
    };

    for (const auto& [what, text] : files)
    {
        SCOPED_TRACE (what);
        PresetLibrary::getAppDataFolder().createDirectory();
        // The null line ending writes the text unchanged. JUCE's default would turn \n into \r\n,
        // and the comparison with the backup would fail.
        ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));

        // This read is what sets the file aside, so it has to come before the check of the backup.
        // Each round expects its own text there, so a new backup must replace the one before.
        EXPECT_EQ (getStoredTheme(), 3);
        EXPECT_EQ (settingsFile().getSiblingFile ("Tessavin.settings.bak").loadFileAsString(), text) << "kept aside, not lost";

        TessavinAudioProcessor processor;
        EXPECT_EQ (processor.theme, 3);
        processor.setTheme (1);
        EXPECT_EQ (getStoredTheme(), 1) << "the next change writes a good file";
    }

    settingsFile().deleteFile();
    settingsFile().getSiblingFile ("Tessavin.settings.bak").deleteFile();
}

TEST (SettingsFile, SetThemeClampsStoresAndReachesTheNextInstance)
{
    settingsFile().deleteFile();
    TessavinAudioProcessor processor;

    // The value in range comes last on purpose: the next instance must then start with 1, which
    // can be neither the fallback nor a clamped value.
    const std::pair<int, int> cases[] = { { 7, 3 }, { -2, 0 }, { 1, 1 } };
    for (auto [requested, stored] : cases)
    {
        processor.setTheme (requested);
        EXPECT_EQ (processor.theme, stored);
        EXPECT_EQ (getStoredTheme(), stored);
    }

    // Built while the first processor is still alive, so the stored theme must be on disk already,
    // not written when that one is destroyed.
    TessavinAudioProcessor second;
    EXPECT_EQ (second.theme, 1);
    settingsFile().deleteFile();
}
