// Loads the built VST3 bundle through JUCE's own VST3 hosting, exactly as a
// third-party host would, and checks what that host sees.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/ParameterLayout.h"
#include "tests/TestSeeds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    class HostEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    // The parameter layout as the instrument builds it, for comparison with
    // what the host reads back through the VST3 interface.
    class LayoutOnly : public juce::AudioProcessor
    {
    public:
        LayoutOnly() : tree (*this, nullptr, "PARAMETERS", createParameterLayout()) {}
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState tree;
    };

    class LoadedPlugin : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, TESSAVIN_VST3_BUNDLE);
            ASSERT_EQ (found.size(), 1) << "bundle: " << TESSAVIN_VST3_BUNDLE;
            description = *found[0];

            juce::String error;
            instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
            ASSERT_NE (instance, nullptr) << error;
        }

        void TearDown() override { instance.reset(); }

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    bool isWrapperParameter (const juce::String& name)
    {
        // JUCE's VST3 wrapper adds hidden MIDI-controller parameters (how VST3
        // hosts deliver controllers) and may add a bypass parameter.
        return name.startsWith ("MIDI CC ") || name == "Bypass";
    }
}

TEST_F (LoadedPlugin, DescribesItselfAsAnInstrument)
{
    EXPECT_EQ (description.name, "Tessavin");
    EXPECT_EQ (description.manufacturerName, "Quennet Audio");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_EQ (instance->getName(), "Tessavin");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBusCount (true), 0);
}

TEST_F (LoadedPlugin, ShowsEveryParameterInOrderWithItsDefault)
{
    LayoutOnly expected;
    const auto& expectedParameters = expected.getParameters();
    ASSERT_EQ (expectedParameters.size(), TessavinIds::numParameters);

    const juce::StringArray playerSettings { "voiceCount", "quality", "masterOctave", "pitchBendRange", "modWheelTarget",
                                             "padGlide", "padReturn", "padMotion", "performX", "performY", "performZ" };

    juce::Array<juce::AudioProcessorParameter*> seen;
    for (auto* parameter : instance->getParameters())
        if (! isWrapperParameter (parameter->getName (128)))
            seen.add (parameter);

    ASSERT_EQ (seen.size(), TessavinIds::numParameters);

    for (int i = 0; i < seen.size(); ++i)
    {
        auto* hostSide = seen[i];
        auto* ours = dynamic_cast<juce::RangedAudioParameter*> (expectedParameters[i]);
        ASSERT_NE (ours, nullptr);
        SCOPED_TRACE ("position " + juce::String (i + 1).toStdString() + " " + ours->paramID.toStdString());
        EXPECT_EQ (hostSide->getName (128), ours->getName (128));
        EXPECT_NEAR (hostSide->getDefaultValue(), ours->getDefaultValue(), 1.0e-6);
        EXPECT_TRUE (hostSide->isAutomatable());

        // The start-up sound sets the sound's parameters; the player's settings
        // and the pad position keep their defaults.
        if (playerSettings.contains (ours->paramID))
            EXPECT_NEAR (hostSide->getValue(), ours->getDefaultValue(), 1.0e-6);
        else
            EXPECT_TRUE (hostSide->getValue() >= 0.0f && hostSide->getValue() <= 1.0f);
    }
}

TEST_F (LoadedPlugin, StaysSilentWithoutNotesAndRendersANoteFinitely)
{
    instance->setPlayConfigDetails (0, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    auto renderBlocks = [&] (int count, float& peak)
    {
        peak = 0.0f;
        for (int block = 0; block < count; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float sample = buffer.getSample (channel, i);
                    ASSERT_TRUE (std::isfinite (sample)) << "block " << block << ", channel " << channel << ", sample " << i;
                    peak = std::max (peak, std::abs (sample));
                }
        }
    };

    float silentPeak = 1.0f;
    renderBlocks (8, silentPeak);
    EXPECT_EQ (silentPeak, 0.0f) << "no notes, no sound";

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    float playedPeak = 0.0f;
    renderBlocks (24, playedPeak);
    EXPECT_GT (playedPeak, 0.01f) << "a held note is audible";
    EXPECT_LE (playedPeak, 1.0f) << "the output limiter keeps the note below full scale";

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    float releasedPeak = 0.0f;
    renderBlocks (8, releasedPeak);

    // Long after the release (and the effects' tails) it is silent again.
    float tailPeak = 1.0f;
    renderBlocks (500, tailPeak);
    renderBlocks (100, tailPeak);
    EXPECT_LT (tailPeak, 1.0e-4f) << "silence returns after the note";

    instance->releaseResources();
}

TEST_F (LoadedPlugin, OpensItsEditorThroughItsView)
{
    // The size depends on the screen: run on a 1920 x 1080 display (the
    // Host.EditorOnFullHdScreen test gives it one).
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr || display->userArea != juce::Rectangle<int> (0, 0, 1920, 1080))
        GTEST_SKIP() << "needs a 1920 x 1080 display";

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1355);
    EXPECT_EQ (editor->getHeight(), 854);

    instance->editorBeingDeleted (editor.get());
    editor.reset();
    instance.reset();
}

namespace
{
    /** The instrument's own parameters as the host sees them, without the wrapper's. */
    juce::Array<juce::AudioProcessorParameter*> instrumentParameters (juce::AudioPluginInstance& plugin)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* parameter : plugin.getParameters())
            if (! isWrapperParameter (parameter->getName (128)))
                result.add (parameter);
        return result;
    }

    /**
        Gives every parameter a value other than its default, on the parameter's
        own step grid so that what the host set is exactly what the instrument
        keeps, and hands the changes over with a block as a host does. The
        values set, in the order of instrumentParameters.
    */
    std::vector<float> setEveryParameterAwayFromItsDefault (juce::AudioPluginInstance& plugin, int seed)
    {
        LayoutOnly layout;
        const auto& layoutParameters = layout.getParameters();
        const auto parameters = instrumentParameters (plugin);

        juce::Random random (seed);
        std::vector<float> values;
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* ours = dynamic_cast<juce::RangedAudioParameter*> (layoutParameters[i]);
            float value = ours->getDefaultValue();
            for (int tries = 0; tries < 8 && std::abs (value - ours->getDefaultValue()) < 1.0e-6f; ++tries)
                value = ours->convertTo0to1 (ours->convertFrom0to1 (random.nextFloat()));
            values.push_back (value);
            parameters[i]->setValueNotifyingHost (value);
        }

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer noMidi;
        buffer.clear();
        plugin.processBlock (buffer, noMidi);
        return values;
    }

    /** Renders a few blocks with one held chord; the same MIDI for every instance. */
    juce::AudioBuffer<float> renderChord (juce::AudioPluginInstance& plugin)
    {
        constexpr int blockSize = 512, numBlocks = 16;
        juce::AudioBuffer<float> out (2, blockSize * numBlocks);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (int note : { 48, 55, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

            block.clear();
            plugin.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    }
}

TEST_F (LoadedPlugin, StateSavedThroughTheHostRestoresIntoASecondInstance)
{
    instance->setPlayConfigDetails (0, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    auto sourceParameters = instrumentParameters (*instance);
    ASSERT_EQ (sourceParameters.size(), TessavinIds::numParameters);

    const auto expected = setEveryParameterAwayFromItsDefault (*instance, 4242);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer noMidi;

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 1000u);

    juce::String error;
    auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setPlayConfigDetails (0, 2, 48000.0, 512);
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto restoredParameters = instrumentParameters (*second);
    ASSERT_EQ (restoredParameters.size(), sourceParameters.size());
    for (int i = 0; i < restoredParameters.size(); ++i)
    {
        SCOPED_TRACE (restoredParameters[i]->getName (128).toStdString());
        EXPECT_NEAR (restoredParameters[i]->getValue(), expected[(size_t) i], 1.0e-5f);
    }

    // Saving and restoring again is stable: a third instance restored from the
    // second saves the same bytes. (The first save may differ from the second
    // in the preset id alone, which a restore fills in when it is empty.)
    juce::MemoryBlock resaved;
    second->getStateInformation (resaved);
    auto third = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (third, nullptr) << error;
    third->setStateInformation (resaved.getData(), (int) resaved.getSize());
    juce::MemoryBlock thirdSaved;
    third->getStateInformation (thirdSaved);
    EXPECT_EQ (thirdSaved, resaved);

    // Both instances sound alike. Engine parts that draw random numbers may
    // differ sample by sample, so the comparison is by level per channel.
    buffer.clear();
    second->processBlock (buffer, noMidi);
    const auto first = renderChord (*instance);
    const auto other = renderChord (*second);
    for (int c = 0; c < 2; ++c)
    {
        const auto a = first.getRMSLevel (c, 0, first.getNumSamples());
        const auto b = other.getRMSLevel (c, 0, other.getNumSamples());
        EXPECT_TRUE (std::isfinite (a) && std::isfinite (b));
        EXPECT_NEAR (a, b, 0.05f * juce::jmax (a, b) + 1.0e-6f) << "channel " << c;
    }

    second->releaseResources();
    instance->releaseResources();
}

TEST_F (LoadedPlugin, ARestoredDrawnLfoPatchSoundsTheSameSampleForSample)
{
    // The drawn LFO shapes start as a sine held at full float precision. Saved
    // with five decimals, they came back a little different, and a drive with
    // crush made the difference audible: the same saved bytes, another sound.
    LayoutOnly layout;
    const auto setPlainValue = [&layout] (juce::AudioPluginInstance& plugin, const juce::String& id, float plain)
    {
        const auto& ours = layout.getParameters();
        const auto theirs = instrumentParameters (plugin);
        for (int i = 0; i < ours.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (ours[i]); ranged != nullptr && ranged->paramID == id)
                theirs[i]->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    };

    instance->setPlayConfigDetails (0, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    // LFO 2 on its drawn shape moves the drive, whose crush makes the smallest
    // difference in the shape audible; the master LFO runs on its drawn shape too.
    const auto driveAmountTarget = (float) getModTargetNames().indexOf ("Drive Amount");
    ASSERT_GT (driveAmountTarget, 0.0f);
    const std::pair<const char*, float> patch[] = {
        { "lfoWaveform", 6.0f },  { "lfoSpeed", 7.0f },
        { "lfo2Waveform", 6.0f }, { "lfo2Speed", 3.0f },  { "lfo2Target1", driveAmountTarget }, { "lfo2Depth1", 1.0f },
        { "driveAmount", 0.5f },  { "driveCrush", 1.0f }, { "driveMix", 1.0f },
    };
    for (const auto& [id, value] : patch)
        setPlainValue (*instance, id, value);

    // The host hands parameter changes over with the next block.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer noMidi;
    buffer.clear();
    instance->processBlock (buffer, noMidi);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    juce::String error;
    auto restored = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setPlayConfigDetails (0, 2, 48000.0, 512);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    buffer.clear();
    restored->processBlock (buffer, noMidi);

    // Both start from the same point: one block played since the patch was set, then prepared afresh.
    for (auto* plugin : { instance.get(), restored.get() })
        plugin->prepareToPlay (48000.0, 512);

    const auto original = renderChord (*instance);
    const auto again = renderChord (*restored);
    ASSERT_GT (original.getMagnitude (0, original.getNumSamples()), 0.01f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (c, i), original.getSample (c, i)) << "channel " << c << ", sample " << i;

    restored->releaseResources();
    instance->releaseResources();
}

namespace
{
    /** The component's own stream in a state of JUCE's VST3 host, which keeps it as base64 in its XML. */
    juce::MemoryBlock componentStreamOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock stream;
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                stream.fromBase64Encoding (component->getAllSubText());
        return stream;
    }

    /** The host state with another component stream in it. */
    juce::MemoryBlock withComponentStream (const juce::MemoryBlock& hostState, const juce::MemoryBlock& stream)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (stream.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    std::vector<float> valuesOf (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (auto* parameter : instrumentParameters (plugin))
            values.push_back (parameter->getValue());
        return values;
    }
}

TEST_F (LoadedPlugin, NoDamagedStateCrashesTheHostAndEachLoadsItsDefaultsOrItsReadablePart)
{
    // The framework's VST3 wrapper writes its own data after the instrument's
    // state: a zero, a small block, its size in 8 bytes and "JUCEPrivateData".
    // A damaged size sent its reader far outside the data, and the host died.
    instance->setPlayConfigDetails (0, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    const auto defaults = valuesOf (*instance);

    // Bypassed, so that the framework's block holds something of its own to restore.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    const auto saved = setEveryParameterAwayFromItsDefault (*instance, 31);

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    const auto stream = componentStreamOf (hostState);
    ASSERT_GT (stream.getSize(), 1000u);

    const juce::String magic ("JUCEPrivateData");
    ASSERT_EQ (juce::String::fromUTF8 (static_cast<const char*> (stream.getData()) + stream.getSize() - 15, 15), magic);
    const auto sizeField = stream.getSize() - 23;   // bytes 16 to 23 from the end

    struct Case
    {
        juce::String name;
        juce::MemoryBlock stream;
        const std::vector<float>* expected;
        bool bypassed = false;   // only a whole block of the framework's restores its bypass
    };
    std::vector<Case> cases { { "the saved state", stream, &saved, true } };

    for (int bit = 0; bit < 64; ++bit)
    {
        auto flipped = stream;
        static_cast<juce::uint8*> (flipped.getData())[sizeField + (size_t) bit / 8] ^= (juce::uint8) (1u << (bit % 8));
        cases.push_back ({ "size field, bit " + juce::String (bit) + " flipped", flipped, &saved });
    }

    for (int sixteenths = 0; sixteenths < 16; ++sixteenths)
    {
        const auto length = stream.getSize() * (size_t) sixteenths / 16;
        cases.push_back ({ "cut to " + juce::String (sixteenths) + "/16", juce::MemoryBlock (stream.getData(), length), &defaults });
    }

    // Random bytes: alone, and before a size field and the framework's own mark,
    // so that its reader takes them for its data.
    for (int i = 0; i < 48; ++i)
    {
        auto random = makeTestRandom (i);
        juce::MemoryBlock bytes ((size_t) random.nextInt (i % 3 == 0 ? 64 : 40000));
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());

        if (i % 2 == 1)
        {
            const juce::uint64 sizes[] = { (juce::uint64) random.nextInt64(), (juce::uint64) random.nextInt ((int) bytes.getSize() + 1), 29 };
            const auto size = juce::ByteOrder::swapIfBigEndian (sizes[random.nextInt (3)]);
            bytes.append (&size, sizeof (size));
            bytes.append (magic.toRawUTF8(), (size_t) magic.length());
        }

        cases.push_back ({ "random bytes " + juce::String (i) + " (" + juce::String ((int) bytes.getSize()) + ")", bytes, &defaults });
    }

    // The framework's block itself in random bytes: the instrument's state before it is whole.
    for (int i = 0; i < 16; ++i)
    {
        auto random = makeTestRandom (100 + i);
        auto damaged = stream;
        random.fillBitsRandomly (static_cast<char*> (damaged.getData()) + sizeField - 37, 37);
        cases.push_back ({ "the framework's block random " + juce::String (i), damaged, &saved });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());

        juce::String error;
        auto loaded = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (loaded, nullptr) << error;
        const auto damagedState = withComponentStream (hostState, c.stream);
        loaded->setStateInformation (damagedState.getData(), (int) damagedState.getSize());

        const auto values = valuesOf (*loaded);
        ASSERT_EQ (values.size(), c.expected->size());
        int differing = 0;
        for (size_t i = 0; i < values.size(); ++i)
            if (std::abs (values[i] - (*c.expected)[i]) > 1.0e-5f)
                ++differing;
        EXPECT_EQ (differing, 0) << (c.expected == &saved ? "the saved state" : "the defaults") << " expected";
        ASSERT_NE (loaded->getBypassParameter(), nullptr);
        EXPECT_EQ (loaded->getBypassParameter()->getValue(), c.bypassed ? 1.0f : 0.0f);
    }
}

TEST (PluginModule, DISABLED_SaysOnceWhenTheInstructionSetNamesNoBuild)
{
    // Run in a process of its own (cmake/Tests.cmake): the module reads the
    // variable once, as it loads. What it writes to standard error goes to a
    // file while it loads and plays in two instances.
    setenv ("TESSAVIN_INSTRUCTION_SET", "sse4", 1);
    const juce::TemporaryFile captured;
    std::fflush (stderr);
    const int savedError = dup (STDERR_FILENO);
    const int file = open (captured.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (file, 0);
    dup2 (file, STDERR_FILENO);
    close (file);

    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, TESSAVIN_VST3_BUNDLE);
        for (int i = 0; i < 2 && found.size() == 1; ++i)
        {
            juce::String error;
            auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
            if (plugin == nullptr)
                break;
            plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 108, (juce::uint8) 100), 0);
            plugin->processBlock (buffer, midi);
            plugin->releaseResources();
        }
    }

    std::fflush (stderr);
    dup2 (savedError, STDERR_FILENO);
    close (savedError);
    unsetenv ("TESSAVIN_INSTRUCTION_SET");

    const auto output = captured.getFile().loadFileAsString();
    const juce::String notice = "TESSAVIN_INSTRUCTION_SET=\"sse4\" names no build (baseline, avx2 or avx512); using ";
    int count = 0;
    for (int at = output.indexOf (notice); at >= 0; at = output.indexOf (at + 1, notice))
        ++count;
    EXPECT_EQ (count, 1) << output;
}

int main (int argc, char** argv)
{
    // Keep the plug-in's per-user files out of the real home folder.
    char pattern[] = "/tmp/tessavin-host-home-XXXXXX";
    if (const char* home = mkdtemp (pattern))
        setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new HostEnvironment());
    const int result = RUN_ALL_TESTS();
    juce::File (pattern).deleteRecursively();
    return result;
}
