#include "plugin/TessavinAudioProcessor.h"

#include "editor/TessavinAudioProcessorEditor.h"
#include "engine/Voice.h"
#include "plugin/SettingsFile.h"

#include <cmath>

namespace
{
    constexpr const char* startPresetId = "7d37f710";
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
    for (auto& word : arpKeyMasks.keySet)   word.store (0);
    for (auto& word : arpKeyMasks.sounding) word.store (0);
    for (auto& word : auditionNotes.words)  word.store (0);

    bindParameters (bound, parameters);

    resetDrawnShapes();
    for (auto& shape : lfoShapes.stepped)
        shape.fill (0.0f);
    for (auto& value : modValues)
        value.store (0.0f);

    resetBands();
    for (auto& phase : bandLfoPhases)
        phase.store (0.0);
    for (auto& phase : sharedLfoPhases)
        phase.store (0.0);
    for (auto& value : bandLfoMod)
        value.store (0.0f);

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new Voice (*this, false));

    synth.addSound (new Sound());

    if (presetLibrary.applyById (startPresetId))
        currentPresetId = startPresetId;
}

TessavinAudioProcessor::~TessavinAudioProcessor() = default;

//==============================================================================
const juce::String TessavinAudioProcessor::getName() const { return "Tessavin"; }

void TessavinAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    fxChain.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    const int n = juce::jmax (1, maximumExpectedSamplesPerBlock);

    limiter.smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.0002)));
    limiter.recoveryCoefficient  = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.15)));
    limiter.holdLength = (int) std::lround (sampleRate * 0.03);
    limiter.appliedGain = 1.0f;
    limiter.targetGain = 1.0f;
    limiter.holdCounter = 0;
    limiter.blockMinimumGain.store (1.0f);

    bandLfoCache.setSize (TessavinIds::numBands, n);
    bandLfoCached.fill (false);

    // Pad axes start where their parameters are, so nothing jumps on the first block.
    const int padRamp = (int) std::floor (sampleRate * 0.02);
    for (int axis = 0; axis < 3; ++axis)
    {
        auto& smoother = pad.smoothedAxes[(size_t) axis];
        smoother.reset (padRamp);
        smoother.setCurrentAndTargetValue (load (bound.axis[(size_t) axis].position));
    }
    pad.blockStart = {};
    pad.blockEnd = {};
    pad.glideFrom = {};
    pad.glideTo = {};
    pad.glideElapsed = 0.0;
    pad.motionPhase = 0.0;
    pad.publishedX.store (load (bound.axis[0].position));
    pad.publishedY.store (load (bound.axis[1].position));

    // The master-volume ramp starts at the current setting instead of rising from silence.
    masterGain = std::pow (10.0f, 0.05f * load (bound.masterVolume));

    zVelocitySource.store (0.0f);
    zVelocitySmoother.reset (padRamp);
    zVelocitySmoother.setCurrentAndTargetValue (0.0f);

    currentSampleRate = sampleRate;

    if (demoHook != nullptr)
        demoHook->prepare (sampleRate, maximumExpectedSamplesPerBlock);

    arpAudition.step = 0;
    arpAudition.soundingNote = -1;
    arpAudition.timer = 0.0;

    {
        const juce::ScopedLock sl (synth.getLock());
        synth.clearHeldNotes();
        synth.juce::Synthesiser::allNotesOff (0, false);

        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<Voice*> (synth.getVoice (i)))
                if (auto* tailVoice = voice->getTailVoice())
                    tailVoice->stopTailFade();
    }

    arpState.held.fill (false);
    arpState.heldCount = 0;
    arpState.stepIndex = -1;
    arpState.samplesToNextStep = 0.0;
    arpState.soundingNote = -1;
    if (! arpLatch)
        arpState.latched.fill (false);
    arpState.events.ensureStorageAllocated (2048);

    chordsAudition = ChordsAuditionPlayer();
    chordsWasOn = false;
    bassAudition.step = 0;
    bassAudition.soundingNote = -1;
    bassAudition.countdown = -1.0;
    droneAudition = DroneAuditionPlayer();
    droneWasOn = false;

    synth.setCurrentPlaybackSampleRate (sampleRate);
}

void TessavinAudioProcessor::releaseResources() {}

void TessavinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    if (! buffer.hasBeenCleared())
        buffer.clear();

    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
    prepareMasterLfoBlockData (numSamples);
    synth.renderNextBlock (buffer, midi, 0, numSamples);

    if (demoHook != nullptr)
        demoHook->processAudio (buffer);

    limiter.process (buffer, buffer.getNumChannels(), numSamples);
}

double TessavinAudioProcessor::getTailLengthSeconds() const { return 5.0; }
bool TessavinAudioProcessor::acceptsMidi() const { return true; }
bool TessavinAudioProcessor::producesMidi() const { return false; }
bool TessavinAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TessavinAudioProcessor::createEditor()
{
    return new TessavinAudioProcessorEditor (*this);
}

bool TessavinAudioProcessor::hasEditor() const { return true; }
int TessavinAudioProcessor::getNumPrograms() { return 1; }
int TessavinAudioProcessor::getCurrentProgram() { return 0; }
void TessavinAudioProcessor::setCurrentProgram (int) {}
const juce::String TessavinAudioProcessor::getProgramName (int) { return {}; }
void TessavinAudioProcessor::changeProgramName (int, const juce::String&) {}

void TessavinAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void TessavinAudioProcessor::setStateInformation (const void*, int)
{
}

bool TessavinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void TessavinAudioProcessor::setDemoHook (DemoHook* hook)
{
    // Prepare outside the lock: the hook may allocate, and the audio thread must
    // never wait on that.
    if (hook != nullptr && getSampleRate() > 0.0)
        hook->prepare (getSampleRate(), getBlockSize());

    const juce::ScopedLock sl (getCallbackLock());
    demoHook = hook;
}

void TessavinAudioProcessor::setTheme (int index)
{
    theme = juce::jlimit (0, 3, index);
    storeTheme (theme);
}

void TessavinAudioProcessor::resetBands()
{
    for (int band = 0; band < TessavinIds::numBands; ++band)
    {
        const auto b = (size_t) band;
        bandLfoDepth[b].store (0.0f);
        bandLfoPosition[b].store (0.0f);
        bandLfoSpeed[b].store (0.0f);
        bandLfoSpeedRatio[b].store (1.0f);
        levelsB[b].store (0.0f);
        bandSpectralDepth[b].store (0.0f);
    }
}

void TessavinAudioProcessor::resetDrawnShapes()
{
    for (auto& shape : lfoShapes.drawn)
        for (size_t i = 0; i < shape.size(); ++i)
            shape[i] = (float) std::sin (juce::MathConstants<double>::twoPi * (double) i / (double) shape.size());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessavinAudioProcessor();
}
