/*
 * Builds the instrument, brings it to rest before audio starts and answers the host's fixed
 * questions. Construction binds the parameters, puts the shared arrays at their defaults, fills
 * the synthesiser and only then applies the start preset. prepareToPlay sizes the per-block
 * buffers and takes the pad from the current parameter values. Two locks matter: the synthesiser's
 * guards voices and held notes, the callback lock guards the demo hook pointer.
 */
#include "plugin/TessavinAudioProcessor.h"

#include "editor/TessavinAudioProcessorEditor.h"
#include "engine/Voice.h"
#include "plugin/SettingsFile.h"

#include <cmath>

namespace
{
    constexpr const char* startPresetId = "7d37f710";
    // Matches the top of the 1..16 range setVoiceLimit clamps to; a higher limit would find no
    // voices to use.
    constexpr int numVoices = 16;
}

//==============================================================================
TessavinAudioProcessor::TessavinAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      fxChain (parameters),
      presetLibrary (*this),
      theme (getStoredTheme()),
      synth (*this)
{
    for (auto& word : arpKeyMasks.words)   word.store (0);
    for (auto& word : auditionNotes.words) word.store (0);

    // Comes before any load from `bound`, which prepareToPlay relies on for the pad and the master
    // volume.
    bindParameters (bound, parameters);

    resetDrawnShapes();
    for (auto& shape : lfoShapes.stepped)
        shape.fill (0.0f);
    for (auto& value : modValues)
        value.store (0.0f);

    // Defaults must be in place before the start preset is applied; resetting later would wipe the
    // bands it set.
    resetBands();
    initBandLfoPhases();
    for (auto& phase : sharedLfoPhases)
        phase.store (0.0);
    for (auto& value : bandLfoMod)
        value.store (0.0f);

    voiceWorkspace = std::make_unique<VoiceWorkspace>();
    // The synthesiser takes ownership of the voices. They share voiceWorkspace, so it is made
    // first.
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new Voice (*this, false));

    synth.addSound (new Sound());

    // The id stays empty when the preset cannot be applied, so it never names a sound that is not
    // loaded.
    if (presetLibrary.applyById (startPresetId))
        currentPresetId = startPresetId;
}

// Defined here because the header only forward-declares VoiceWorkspace, and its unique_ptr needs
// the complete type to delete it.
TessavinAudioProcessor::~TessavinAudioProcessor() = default;

//==============================================================================
const juce::String TessavinAudioProcessor::getName() const { return "Tessavin"; }

void TessavinAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    fxChain.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    // A host announcing a block size of 0 still gets buffers of one sample.
    const int n = juce::jmax (1, maximumExpectedSamplesPerBlock);

    limiter.prepare (sampleRate);
    soundCut.prepare (sampleRate);

    bandLfoCache.setSize (TessavinIds::numBands, n);
    // Resizing does not keep the rows, so each band must be computed again before it is read.
    bandLfoCached.fill (false);
    bandLfoFrame.assign ((size_t) n, {});
    prepareSharedLfos (n);
    bandLfoFrameFilled.fill (false);

    // Pad axes start where their parameters are, so nothing jumps on the first block.
    const int padRamp = (int) std::floor (sampleRate * 0.02);
    for (int axis = 0; axis < 3; ++axis)
    {
        auto& smoother = pad.smoothedAxes[(size_t) axis];
        // The int overload counts steps, not seconds: 20 ms at 48 kHz is 960 steps.
        smoother.reset (padRamp);
        smoother.setCurrentAndTargetValue (load (bound.axis[(size_t) axis].position));
    }
    pad.axisStart = {};
    pad.axisEnd = {};
    padHeld = padResting = false;
    pad.glideSamples = 0.0;
    pad.motionMode = 0;
    pad.motionX = pad.motionY = pad.velocityX = pad.velocityY = 0.0f;
    pad.orbitAngle = pad.orbitRadius = pad.orbitSpeed = 0.0f;
    pad.originX = pad.originY = 0.0f;
    pad.liveX.store (load (bound.axis[0].position));
    pad.liveY.store (load (bound.axis[1].position));

    // The master-volume ramp starts at the current setting instead of rising from silence.
    masterGain = std::pow (10.0f, 0.05f * load (bound.masterVolume));

    lastNoteVelocity.store (0.0f);
    zVelocitySmoother.reset (padRamp);
    zVelocitySmoother.setCurrentAndTargetValue (0.0f);

    currentSampleRate = sampleRate;

    if (demoHook != nullptr)
        demoHook->prepare (sampleRate, maximumExpectedSamplesPerBlock);

    arpAudition.step = 0;
    arpAudition.soundingNote = -1;
    arpAudition.samplesToNextStep = 0;

    {
        const juce::ScopedLock sl (synth.getLock());
        synth.clearHeldNotes();
        // The qualified call bypasses MonoSynth's override. Channel 0 means all channels, and
        // false stops notes without a release.
        synth.juce::Synthesiser::allNotesOff (0, false);

        // Runs after the notes are stopped, so that a fade begun by stopping them ends here too.
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<Voice*> (synth.getVoice (i)))
                if (auto* tailVoice = voice->getTailVoice())
                    tailVoice->stopTailFade();
    }

    // Neither call takes a MIDI buffer, so no note-offs can be sent: the voices must already be
    // silent.
    prepareKeyboardArpeggiator();
    prepareAuditionPlayers();

    synth.setCurrentPlaybackSampleRate (sampleRate);
}

void TessavinAudioProcessor::releaseResources() {}

double TessavinAudioProcessor::getTailLengthSeconds() const { return 5.0; }
bool TessavinAudioProcessor::acceptsMidi() const { return true; }
bool TessavinAudioProcessor::producesMidi() const { return false; }
bool TessavinAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TessavinAudioProcessor::createEditor()
{
    return new TessavinAudioProcessorEditor (*this);
}

bool TessavinAudioProcessor::hasEditor() const { return true; }
// JUCE asks for at least one program, as some hosts cope badly with none.
int TessavinAudioProcessor::getNumPrograms() { return 1; }
int TessavinAudioProcessor::getCurrentProgram() { return 0; }
void TessavinAudioProcessor::setCurrentProgram (int) {}
const juce::String TessavinAudioProcessor::getProgramName (int) { return {}; }
void TessavinAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TessavinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Without an output bus the set is empty, matches neither layout and is refused.
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void TessavinAudioProcessor::setDemoHook (DemoHook* hook)
{
    // Prepare outside the lock: the hook may allocate, and the audio thread must
    // never wait on that.
    if (hook != nullptr && getSampleRate() > 0.0)
        hook->prepare (getSampleRate(), getBlockSize());

    // JUCE's wrappers render under this lock, so the pointer changes between blocks. The hook is
    // not owned here.
    const juce::ScopedLock sl (getCallbackLock());
    demoHook = hook;
}

// Writes the settings file on the calling thread, so keep it off the audio thread. An index of 7
// is stored as 3.
void TessavinAudioProcessor::setTheme (int index)
{
    theme = juce::jlimit (0, 3, index);
    storeTheme (theme);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessavinAudioProcessor();
}
