// Loads the built VST3 bundle through JUCE's own VST3 hosting, exactly as a
// third-party host would, and checks what that host sees.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
        EXPECT_NEAR (hostSide->getValue(), ours->getDefaultValue(), 1.0e-6);
        EXPECT_TRUE (hostSide->isAutomatable());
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
    EXPECT_LE (playedPeak, 1.0f) << "the output limiter keeps the note below full scale";

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    float releasedPeak = 0.0f;
    renderBlocks (8, releasedPeak);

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
