#include "engine/Voice.h"

// The voice's lifecycle: construction, note start and stop, the hand-over of
// a cut-off note to the tail voice, and the render call that cuts a host
// stretch into sub-blocks and ends with the per-note LFO phases and the
// displayed values.

#include "engine/dsp/BandPhases.h"
#include "engine/dsp/VoiceInternals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace PartialLayout;
using namespace VoiceInternals;

namespace
{
    constexpr double amplitudeSmoothingSeconds = 0.002;
    constexpr double smootherRampSeconds = 0.02;
    constexpr double tailFadeSeconds = 0.003;
    constexpr double lfoPullSeconds = 0.3;

    constexpr std::array<float, 8> pitchBendRanges { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f, 12.0f, 24.0f };

    /** The chorus bank's start angles, frac(n · 0.618034) · 2π: spread so no two partials beat in phase. */
    struct ChorusStartPhases
    {
        ChorusStartPhases()
        {
            for (int p = 0; p < numPartials; ++p)
            {
                const double x = (double) (p + 1) * 0.618034;
                const double angle = (x - std::floor (x)) * twoPi;
                sine[(size_t) p] = std::sin (angle);
                cosine[(size_t) p] = std::cos (angle);
            }
        }

        PartialArray<double> sine {}, cosine {};
    };

    const ChorusStartPhases chorusStartPhases;

    /** Sets an envelope's times when forced or when one of them changed. */
    void refreshEnvelope (VoiceEnvelope& envelope, const BoundParameters::Value attack, const BoundParameters::Value decay,
                          const BoundParameters::Value sustain, const BoundParameters::Value release, bool force) noexcept
    {
        const VoiceEnvelope::Parameters wanted (load (attack), load (decay), load (sustain), load (release));
        const auto& current = envelope.getParameters();

        if (force || wanted.attack != current.attack || wanted.decay != current.decay
            || wanted.sustain != current.sustain || wanted.release != current.release)
            envelope.setParameters (wanted);
    }
}

TessavinAudioProcessor::Voice::Voice (TessavinAudioProcessor& ownerProcessor, bool isTailVoice)
    : owner (ownerProcessor), work (*ownerProcessor.voiceWorkspace), isTail (isTailVoice),
      snapshot (ownerProcessor.blockVoiceSnapshot)
{
    if (! isTail)
        tail = std::make_unique<Voice> (owner, true);

    // A one-channel output takes every partial at full weight on its one side.
    scratch.monoLeft.fill (1.0f);
}

TessavinAudioProcessor::Voice::~Voice() = default;

bool TessavinAudioProcessor::Voice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<Sound*> (sound) != nullptr;
}

void TessavinAudioProcessor::Voice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                                               int currentPitchWheelPosition)
{
    const double target = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber, 440.0);

    // A legato start keeps everything sounding and only glides to the new pitch;
    // the sounding voice has followed the wheel all along.
    if (owner.legatoStart && note.envelopes[0].isActive())
    {
        note.glideTarget = target;
        note.velocity = velocity;
        owner.lastNoteVelocity.exchange (velocity);
        return;
    }

    // A fresh note starts where the wheel is now. The synthesiser sends wheel
    // messages only to voices that play, so an idle voice's last bend may be
    // long out of date (the wheel came back to centre while nothing sounded).
    note.bendRatio = bendRatioForWheel (currentPitchWheelPosition);
    note.glideFrequency = target;
    note.glideTarget = target;
    note.velocity = velocity;
    owner.lastNoteVelocity.exchange (velocity);
    hasRendered = false;

    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const int ramp = (int) std::floor (sampleRate * smootherRampSeconds);
    note.character.reset (ramp);
    note.character.setCurrentAndTargetValue (load (owner.bound.character));
    note.drive.reset (ramp);
    note.drive.setCurrentAndTargetValue (load (owner.bound.voiceDrive));

    // The note starts from silence on the drive's path when its drive is on.
    note.driveChannels = {};
    note.recentSums = {};
    note.driveEngaged = note.drive.getTargetValue() > driveThreshold;

    for (int p = 0; p < numPartials; ++p)
    {
        note.sine[(size_t) p] = 0.0;
        note.cosine[(size_t) p] = 1.0;
    }
    note.primed = false;
    note.lastActive = 0;
    note.passes = 0;   // each note renormalises on the same sub-blocks, whatever played before
    note.amplitude.fill (0.0f);
    note.coefficient = (float) (1.0 - std::exp (-1.0 / (sampleRate * amplitudeSmoothingSeconds)));
    note.chorusSine = chorusStartPhases.sine;
    note.chorusCosine = chorusStartPhases.cosine;

    for (auto& envelope : note.envelopes)
        envelope.setSampleRate (sampleRate);
    refreshEnvelopes (true);
    for (auto& envelope : note.envelopes)
        envelope.noteOn();
    note.env3Level = 0.0f;
    note.env4Level = 0.0f;

    // Wraps instead of overflowing after 2^31 notes.
    owner.latestNoteSerial = (int) ((unsigned int) owner.latestNoteSerial + 1u);
    noteSerial = owner.latestNoteSerial;

    note.lfoPhases = {};
    for (auto& phases : note.bandLfoPhases)
        phases.fill (0.0);
    note.bandLfoAdvance = {};
    note.bandLfoSamples = 0;
    note.bandLfoLayoutSerial = 0;
    for (auto& turn : bandLfoTurns)
        turn.heldIndex = -1;
    note.releaseClock = -1.0;
    note.noteClock = 0.0;
    note.seed = (noteSerial % 1048576) + 2000;
}

void TessavinAudioProcessor::Voice::stopNote (float, bool allowTailOff)
{
    // While the synthesiser moves this voice to a legato note, the old note goes on.
    if (owner.legatoStart)
        return;

    if (! allowTailOff)
    {
        handOverToTail();
        for (auto& envelope : note.envelopes)
            envelope.reset();

        if (isDisplayed())
            clearDisplayValues();

        clearCurrentNote();
        return;
    }

    if (note.releaseClock < 0.0)
    {
        for (auto& envelope : note.envelopes)
            envelope.noteOff();
        note.releaseClock = 0.0;
    }
}

void TessavinAudioProcessor::Voice::pitchWheelMoved (int newPitchWheelValue)
{
    note.bendRatio = bendRatioForWheel (newPitchWheelValue);
}

double TessavinAudioProcessor::Voice::bendRatioForWheel (int wheelPosition) const noexcept
{
    const float range = pitchBendRanges[(size_t) loadInt (owner.bound.pitchBendRange, 0, 7)];
    return std::pow (2.0, ((double) (wheelPosition - 8192) / 8192.0) * (double) range / 12.0);
}

void TessavinAudioProcessor::Voice::controllerMoved (int, int) {}

void TessavinAudioProcessor::Voice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (tail != nullptr)
        tail->setCurrentPlaybackSampleRate (newRate);

    fadeRemaining = 0;
    lastOutput = {};
    fadeCarry = {};
    paramsValid = false;
    shapeValid = false;
}

void TessavinAudioProcessor::Voice::stopTailFade() noexcept
{
    fadeRemaining = 0;
    lastOutput = {};
}

bool TessavinAudioProcessor::Voice::isDisplayed() const noexcept
{
    return noteSerial == owner.latestNoteSerial;
}

void TessavinAudioProcessor::Voice::handOverToTail() noexcept
{
    if (tail == nullptr || ! note.envelopes[0].isActive() || ! hasRendered)
        return;

    // A tail cut off mid-fade holds its last sample and fades it out with the new material.
    tail->fadeCarry = tail->fadeRemaining > 0 ? tail->lastOutput : std::array<float, 2> {};
    tail->note = note;
    tail->paramsValid = false;
    tail->envelopeSerial = 0;   // the note's envelopes, as last set: their times are looked at again
    for (auto& turn : tail->bandLfoTurns)
        turn.heldIndex = -1;
    tail->fadeLength = std::max (1, (int) std::lround (getSampleRate() * tailFadeSeconds));
    tail->fadeRemaining = tail->fadeLength;
    tailFading = true;
}

void TessavinAudioProcessor::Voice::refreshEnvelopes (bool force) noexcept
{
    // Unless forced, only when the times moved since this voice last looked.
    if (! force && envelopeSerial == owner.blockEnvelopeSerial)
        return;
    envelopeSerial = owner.blockEnvelopeSerial;

    const auto& b = owner.bound;
    refreshEnvelope (note.envelopes[0], b.attack, b.decay, b.sustain, b.release, force);
    refreshEnvelope (note.envelopes[1], b.filterAttack, b.filterDecay, b.filterSustain, b.filterRelease, force);
    refreshEnvelope (note.envelopes[2], b.env[0].attack, b.env[0].decay, b.env[0].sustain, b.env[0].release, force);
    refreshEnvelope (note.envelopes[3], b.env[1].attack, b.env[1].decay, b.env[1].sustain, b.env[1].release, force);
}

void TessavinAudioProcessor::Voice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // The tail is looked at only while it fades: an idle one is not touched.
    if (tail != nullptr && tailFading)
    {
        tail->renderNextBlock (outputBuffer, startSample, numSamples);
        tailFading = tail->fadeRemaining > 0;
    }

    int toRender = numSamples;
    if (isTail)
    {
        if (fadeRemaining < 1)
            return;
        toRender = std::min (numSamples, fadeRemaining);
    }
    else if (! isVoiceActive())
    {
        return;
    }

    if (toRender <= 0 || outputBuffer.getNumChannels() < 1)
        return;

    refreshEnvelopes (false);
    callSamples = toRender;
    lfoValueRun.from = -1;
    noteLfoGroups = {};

    // The parameters hold for the whole call: they are compared with those
    // the cached params were made from once here, not in every sub-block, and
    // only when the processor's snapshot changed since they were known to agree.
    snapshotChanged = spectraChanged = false;
    if (owner.blockVoiceSnapshotSerial != cachedSnapshotSerial)
    {
        spectraChanged = ! sameSpectra (snapshot, cachedSnapshot);
        snapshotChanged = spectraChanged || ! sameVoiceSnapshot (snapshot, cachedSnapshot);
        if (! snapshotChanged)
            cachedSnapshotSerial = owner.blockVoiceSnapshotSerial;
    }

    // The band depths likewise: taken and compared only when the processor's
    // changed. The master LFO's are read from the processor (the same for
    // every voice); the factors held from them are made again.
    if (owner.blockBandDepthSerial != bandDepthSerial)
    {
        bandDepthSerial = owner.blockBandDepthSerial;
        bool depthsChanged = false;
        int firstDepth = numPartials;
        for (size_t p = 0; p < (size_t) numPartials; ++p)
        {
            const float depth = owner.blockBandSpectralDepth[p];
            depthsChanged = depthsChanged || depth != spectralDepths[p];
            spectralDepths[p] = depth;
            if (owner.blockBandLfoDepth[p] != 0.0f && firstDepth == numPartials)
                firstDepth = (int) p;
        }
        firstLfoDepthBand = firstDepth;
        lfoFactorsStale = true;
        if (depthsChanged)
        {
            paramsValid = false;
            shapeValid = false;
        }
    }

    const bool saveCpu = load (owner.bound.quality) > 0.5f;

    // A shared LFO's band-level turns start afresh in every call: the phases
    // they start from move between calls. A per-note LFO's go on from the call
    // before while its band phases wait for their pull; should the bands'
    // ratios have changed meanwhile, they are pulled now, with the ratios they
    // moved at.
    for (auto& turn : bandLfoTurns)
        if (! turn.perNote)
            turn.heldIndex = -1;

    if (note.bandLfoLayoutSerial != owner.blockBandLfoLayoutSerial)
    {
        if (note.bandLfoSamples > 0)
            pullBandLfoPhases();
        note.bandLfoRatios = owner.blockBandLfoSpeedRatio;
        note.bandLfoLayoutSerial = owner.blockBandLfoLayoutSerial;
    }

    int rendered = 0;
    bool ended = false;
    while (rendered < toRender && ! ended)
    {
        const int length = std::min (subBlockLength, toRender - rendered);
        rendered += renderSubBlock (outputBuffer, startSample + rendered, rendered, length, saveCpu, ended);
    }

    finishCall (rendered, ended);
}

void TessavinAudioProcessor::Voice::pullBandLfoPhases() noexcept
{
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double n = (double) note.bandLfoSamples;
    const double pull = 1.0 - std::exp (-n / (sampleRate * lfoPullSeconds));

    // Each band runs at its own ratio and is pulled back toward its
    // whole-cycle relation to the note's phase.
    for (size_t k = 0; k < 3; ++k)
        BandPhases::pull (note.bandLfoPhases[k].data(), note.bandLfoRatios.data(), note.lfoPhases[k],
                          note.bandLfoAdvance[k], pull, numPartials);

    note.bandLfoAdvance = {};
    note.bandLfoSamples = 0;

    // The per-note turns' phases start anew.
    for (auto& turn : bandLfoTurns)
        turn.heldIndex = -1;
}

void TessavinAudioProcessor::Voice::finishCall (int samplesRendered, bool ended)
{
    const double n = (double) samplesRendered;

    // Per-note LFO phases; their bands' phases are pulled once enough samples passed.
    for (size_t k = 0; k < 3; ++k)
    {
        const double increment = owner.lfoModStates[k].phaseIncrement;
        note.lfoPhases[k] += n * increment;
        note.bandLfoAdvance[k] += n * increment;
    }
    note.bandLfoSamples += samplesRendered;
    if (note.bandLfoSamples >= bandLfoPullPeriod)
        pullBandLfoPhases();

    note.noteClock += n;
    if (note.releaseClock >= 0.0)
        note.releaseClock += n;

    if (isTail || ! isDisplayed())
        return;

    if (ended)
        clearDisplayValues();
    else
        publishDisplayValues();
}

// The displayed values are read one by one (the editor draws each on its
// own), so each is stored on its own, without a fence: after every call, with
// small host blocks, a hundred fenced stores would cost more than the call.
void TessavinAudioProcessor::Voice::publishDisplayValues()
{
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    constexpr auto order = std::memory_order_relaxed;

    owner.env3Level = note.env3Level;
    owner.env4Level = note.env4Level;
    owner.releaseSeconds.store (note.releaseClock >= 0.0 ? note.releaseClock / sampleRate : -1.0, order);
    owner.noteSeconds.store (note.noteClock / sampleRate, order);
    owner.spectralEnvLevel.store (spectralLevel, order);

    for (size_t i = 0; i < (size_t) TessavinIds::numModTargets; ++i)
        owner.modValues[i].store (lastMod[i], order);
    for (size_t band = 0; band < (size_t) numPartials; ++band)
        owner.bandLfoMod[band].store (scratch.bandLevelMod[band], order);
}

void TessavinAudioProcessor::Voice::clearDisplayValues()
{
    constexpr auto order = std::memory_order_relaxed;
    owner.env3Level = 0.0f;
    owner.env4Level = 0.0f;
    owner.noteSeconds.store (-1.0, order);
    owner.spectralEnvLevel.store (0.0f, order);

    for (auto& value : owner.modValues)
        value.store (0.0f, order);
    for (auto& value : owner.bandLfoMod)
        value.store (0.0f, order);
}
