#include "engine/Voice.h"

#include "engine/FastExp.h"
#include "engine/FastTanh.h"
#include "engine/ModulationMatrix.h"
#include "engine/PartialKernels.h"
#include "engine/VoiceInternals.h"
#include "engine/VoiceParamKernels.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

    /** Set by the accuracy tests only (see setExactBandLevels and setExactMasterLfo). */
    std::atomic<bool> exactBandLevels { false }, exactMasterLfo { false };

    /** Set by the accuracy tests only (see setExactVoiceParams). */
    std::atomic<bool> exactVoiceParams { false };

    /** Set by the tests only (see setRecomputeVoiceParams). */
    std::atomic<bool> recomputeVoiceParams { false };

    /** The shapes the band-level turn serves: the sine, and the codes that give the sine. */
    bool isSineLfoShape (int shapeCode) noexcept
    {
        return isPlainLfoShape (shapeCode) && shapeCode != LfoShapes::triangle && shapeCode != LfoShapes::saw
            && shapeCode != LfoShapes::square;
    }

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

    /**
        std::round (half away from zero) without a branch, so the loops that use
        it run on vectors: the nearest whole number by the 2^52 shift (ties to
        even), a tie that went down raised by one. Exact: y − r is exact for
        whole r within ½ of y, and from 2^52 on every double is whole already.
    */
    inline double roundHalfAway (double x) noexcept
    {
        constexpr double shift = 4503599627370496.0;   // 2^52
        const double y = std::abs (x);
        double r = (y + shift) - shift;
        r += (y - r == 0.5) ? 1.0 : 0.0;
        r = y < shift ? r : y;
        return std::copysign (r, x);
    }

    /**
        One LFO's band phases advanced by `advance` (samples × increment) times
        each band's ratio, and pulled toward their whole-cycle relation to the
        LFO's phase. Marked restrict so the loop runs on vectors.
    */
    void pullBandPhases (double* __restrict phases, const float* __restrict ratios, double lfoPhase, double advance,
                         double pull, int count) noexcept
    {
        for (int band = 0; band < count; ++band)
        {
            const double ratio = ratios[band];
            const double q = phases[band] + advance * ratio;
            const double d = ratio * lfoPhase - q;
            phases[band] = q + (d - roundHalfAway (d)) * pull;
        }
    }
}

//==============================================================================
static_assert (TessavinAudioProcessor::bandLfoFrameStride == stride, "the frame's rows are read as partial arrays");

const float* TessavinAudioProcessor::getBandLfoFrame (int bandLimit) noexcept
{
    if (blockLength <= 0 || (size_t) blockLength > bandLfoFrame.size())
        return nullptr;

    // Each column is filled once per block (every block's preparation clears
    // the flags): the span of bands still missing is computed in one go, and
    // the voices after the first find their bands complete.
    float* frame = bandLfoFrame[0].bands.data();
    const int limit = std::min (bandLimit, (int) TessavinIds::numBands);
    if (limit <= bandLfoFrameLimit)
        return frame;

    int first = limit, last = 0;
    for (int band = bandLfoFrameLimit; band < limit; ++band)
    {
        const auto b = (size_t) band;
        if (blockBandLfoDepth[b] != 0.0f && ! bandLfoFrameFilled[b])
        {
            first = std::min (first, band);
            last = band + 1;
        }
    }

    if (first >= last)
    {
        bandLfoFrameLimit = limit;
        return frame;
    }

    const bool plain = isPlainLfoShape (masterLfoShape);

    // The plain shapes straight into the frame, sample by sample across the
    // bands, in whole vectors of eight: the columns this adds hold current
    // values, or the padding's values at phase 0. The sine is turned on from
    // sample to sample, within rounding of its value at every sample.
    if (plain)
    {
        constexpr int lanes = 8;
        static_assert (bandLfoFrameStride % lanes == 0, "whole vectors fill the padded rows");
        first -= first % lanes;
        const int paddedLast = std::min (last + (lanes - last % lanes) % lanes, (int) bandLfoFrameStride);

        alignas (64) std::array<double, bandLfoFrameStride> start {}, step {};
        std::copy (bandLfoStart.begin(), bandLfoStart.end(), start.begin());
        std::copy (bandLfoStep.begin(), bandLfoStep.end(), step.begin());

        if (isSineLfoShape (masterLfoShape) && ! exactMasterLfo.load (std::memory_order_relaxed))
            fillTurnedSineFrame (start.data(), step.data(), first, paddedLast, blockLength, frame, bandLfoFrameStride);
        else
            fillPlainLfoFrame (masterLfoShape, start.data(), step.data(), first, paddedLast, blockLength, frame,
                               bandLfoFrameStride);
        last = std::min (paddedLast, (int) TessavinIds::numBands);
    }

    // A band whose row this block already holds takes the row, so the frame
    // and the rows never disagree; the random and table shapes come through
    // the rows, which keep one cycle cache per band.
    for (int band = first; band < last; ++band)
    {
        const auto b = (size_t) band;
        const float* row = nullptr;

        if (! plain && blockBandLfoDepth[b] != 0.0f && ! bandLfoFrameFilled[b])
        {
            row = getBandLfoRow (band);
            if (row == nullptr)
                return nullptr;
        }
        else if (plain && bandLfoCached[b])
        {
            row = getBandLfoRow (band);
        }

        if (row != nullptr)
            for (int i = 0; i < blockLength; ++i)
                bandLfoFrame[(size_t) i].bands[b] = row[i];

        bandLfoFrameFilled[b] = bandLfoFrameFilled[b] || plain || row != nullptr;
    }

    bandLfoFrameLimit = limit;
    return frame;
}

//==============================================================================
TessavinAudioProcessor::Voice::Voice (TessavinAudioProcessor& ownerProcessor, bool isTailVoice)
    : owner (ownerProcessor), isTail (isTailVoice)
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
    tail->fadeLength = std::max (1, (int) std::lround (getSampleRate() * tailFadeSeconds));
    tail->fadeRemaining = tail->fadeLength;
}

//==============================================================================
void TessavinAudioProcessor::Voice::refreshEnvelopes (bool force) noexcept
{
    const auto& b = owner.bound;
    refreshEnvelope (note.envelopes[0], b.attack, b.decay, b.sustain, b.release, force);
    refreshEnvelope (note.envelopes[1], b.filterAttack, b.filterDecay, b.filterSustain, b.filterRelease, force);
    refreshEnvelope (note.envelopes[2], b.env[0].attack, b.env[0].decay, b.env[0].sustain, b.env[0].release, force);
    refreshEnvelope (note.envelopes[3], b.env[1].attack, b.env[1].decay, b.env[1].sustain, b.env[1].release, force);
}

void TessavinAudioProcessor::Voice::takeParameterSnapshot (VoiceParamSnapshot& q) const noexcept
{
    const auto& b = owner.bound;

    for (size_t p = 0; p < (size_t) numPartials; ++p)
    {
        q.levelsA[p] = load (b.harmonic[p]) * 0.01f;
        q.levelsB[p] = owner.levelsB[p].load();
    }

    q.morph = load (b.morph);
    q.octaveShift = (float) ((loadInt (b.masterOctave, 0, 4) - 2) + loadInt (b.octave, -2, 2));
    q.bandCount = load (b.bandCount);
    q.detune = load (b.detune);
    q.chorus = load (b.chorus);
    q.stereoSpread = load (b.stereoSpread);
    q.spectralSlope = load (b.spectralSlope);
    q.spectralBulk = load (b.spectralBulk);
    q.spectralBulkPosition = load (b.spectralBulkPosition);
    q.spectralBulkWidth = load (b.spectralBulkWidth);
    q.spectralBandsAmount = load (b.spectralBandsAmount);
    q.spectralSlopeAmount = load (b.spectralSlopeAmount);
    q.spectralBulkPositionAmount = load (b.spectralBulkPositionAmount);
    q.spectralBulkWidthAmount = load (b.spectralBulkWidthAmount);
    q.spectralBulkHeightAmount = load (b.spectralBulkHeightAmount);
    q.spectralEnvAmount = load (b.spectralEnvAmount);
    q.ampVelocity = load (b.ampVelocity);
    q.ampVolume = load (b.ampVolume);
    q.ampPan = load (b.ampPan);
    q.lfoDepthA = load (b.lfo[0].depthA);
    q.lfoDepthB = load (b.lfo[0].depthB);
    q.lfoMorph = load (b.lfo[0].morph);
    q.bulkModeFree = load (b.bulkMode) > 0.5f;
}

void TessavinAudioProcessor::Voice::evaluateModulation (ModulationVector& mod, int startSample, int samplesRendered,
                                                         float& gain)
{
    if (owner.padHeld)
    {
        // The same as the pass below for a pad at rest (the voice's gain starts at 1).
        mod = owner.padHeldMod;
        gain *= owner.padHeldGain;
    }
    else
    {
        mod.fill (0.0f);
        const float fraction = (float) startSample / (float) std::max (1, owner.padBlockLength);
        owner.applyPerformanceModulation (mod, gain, note.velocity, fraction);
    }

    if (owner.env3Routes.active)
        applyModRoutes (mod, gain, owner.env3Routes, note.env3Level, true);
    if (owner.env4Routes.active)
        applyModRoutes (mod, gain, owner.env4Routes, note.env4Level, true);

    float values[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        const auto& lfo = owner.lfoModStates[(size_t) k];
        if (! lfo.routes.active)
            continue;

        if (lfo.perNote)
            values[k] = owner.getLfoValue (k + 1, lfo.shapeCode,
                                           note.lfoPhases[(size_t) k] + lfo.phaseIncrement * samplesRendered,
                                           note.seed + k);
        else
            values[k] = owner.getLfoValue (k + 1, lfo.shapeCode, lfo.phase + lfo.phaseIncrement * startSample,
                                           1000 + k);
    }

    owner.applyPlannedLfoModulation (mod, gain, values);
}

void TessavinAudioProcessor::Voice::computeVoiceParams (const VoiceParamSnapshot& q, const ModulationVector& mod,
                                                         float volumeGain, float morphOffset)
{
    const bool wasValid = paramsValid;
    const bool exact = exactVoiceParams.load (std::memory_order_relaxed);
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    auto& v = params;

    // Everything but the pitch, the tilt, the odd/even and the morph (which
    // LFOs and envelopes move most) holds while the snapshot, the gain and the
    // rest of the modulation do: those parts are then left as they are. (The
    // band levels are not read here.)
    ModulationVector restMod = mod;
    restMod[modPitch] = restMod[modTilt] = restMod[modOddEven] = restMod[modMorph] = restMod[modBandLevels] = 0.0f;
    const bool sameRest = wasValid && ! snapshotChanged && volumeGain == restVolumeGain
                          && ! recomputeVoiceParams.load (std::memory_order_relaxed)
                          && sameBits (restMod, restModulation);
    if (! sameRest)
    {
        restModulation = restMod;
        restVolumeGain = volumeGain;

        // Shape and envelope amounts.
        v.shape = applySpectralShapeModulation ({ q.bandCount, q.spectralSlope, q.spectralBulk,
                                                  q.spectralBulkPosition, q.spectralBulkWidth }, mod);
        v.bandCount = v.shape.bandCount;

        const float envAmount = clampTo (q.spectralEnvAmount + mod[modSpectralEnv], 0.0f, 1.0f);
        v.envelopeAmounts = { q.spectralBandsAmount * envAmount, q.spectralSlopeAmount * envAmount,
                              q.spectralBulkPositionAmount * envAmount, q.spectralBulkWidthAmount * envAmount,
                              q.spectralBulkHeightAmount * envAmount };
        const auto& e = v.envelopeAmounts;
        v.envelopeMovesShape = e.bands != 0.0f || e.slope != 0.0f || e.position != 0.0f || e.width != 0.0f
                               || e.height != 0.0f;

        // With a formant that can rise, every partial may sound; otherwise only those
        // the band count can reach with the envelope.
        if (std::max (v.envelopeAmounts.height, 0.0f) + v.shape.bulkHeight > 0.0f)
        {
            v.partialCount = numPartials;
        }
        else
        {
            const float reach = std::max (clampTo (v.bandCount + v.envelopeAmounts.bands, 0.0f, 50.0f), v.bandCount);
            v.partialCount = (int) clampTo (std::ceil (reach - 0.001f), 1.0f, 50.0f);
        }
        v.bulkFree = q.bulkModeFree;

        // Detune and chorus.
        const float detuneCents = clampTo (q.detune + 25.0f * mod[modDetune], 0.0f, 25.0f);
        const float chorusCents = clampTo (q.chorus + 25.0f * mod[modChorus], 0.0f, 25.0f);
        if (detuneCents != ratioDetuneCents)
        {
            ratioDetuneCents = detuneCents;
            detuneRatioValue = std::pow (2.0, (double) detuneCents / 1200.0);
        }
        if (chorusCents != ratioChorusCents)
        {
            ratioChorusCents = chorusCents;
            chorusRatioValue = std::pow (2.0, (double) chorusCents / 1200.0);
        }
        v.detuneRatio = detuneRatioValue;
        v.chorusOn = chorusCents > 0.01f;
        v.chorusRatio = chorusRatioValue;
    }

    // The morph moves with the master LFO's block value as well.
    v.morph = applyMorphModulation (q.morph, mod, morphOffset);

    // Pitch.
    const double octaves = (double) q.octaveShift + (double) mod[modPitch];
    v.pitch = (exact ? std::pow (2.0, octaves) : std::exp2 (octaves)) * note.bendRatio * note.glideFrequency;

    v.audibleCount = audiblePartialCount (sampleRate, v.detuneRatio * v.pitch * v.chorusRatio, v.partialCount);

    // Levels with the odd/even and tilt factors; the partials above the count stay silent.
    const float oddEven = mod[modOddEven];
    const float tilt = mod[modTilt];
    const bool sameSpectra = wasValid && ! spectraChanged;
    if (! sameSpectra)
    {
        // The spectra in padded arrays, so the level pass runs over whole vectors.
        std::copy (q.levelsA.begin(), q.levelsA.end(), paddedLevelsA.begin());
        std::copy (q.levelsB.begin(), q.levelsB.end(), paddedLevelsB.begin());
    }

    // The factors are kept while odd/even and tilt hold (a pitch that moves alone leaves them).
    VoiceParamKernels::LevelInputs levelIn;
    auto& factors = partialFactors;
    levelIn.factors = factors.data();
    if (! (factorsValid && factorsExact == exact && std::memcmp (&oddEven, &factorsOddEven, sizeof (float)) == 0
           && std::memcmp (&tilt, &factorsTilt, sizeof (float)) == 0))
    {
        if (oddEven == 0.0f && tilt == 0.0f)
        {
            std::fill (factors.begin(), factors.begin() + numPartials, 1.0f);
        }
        else if (exact)
        {
            computePartialFactors (oddEven, tilt, numPartials, factors.data());
        }
        else
        {
            // A tilt that moves alone leaves the odd/even factors; the level pass
            // multiplies them by the tilt gains (a few units in the last place).
            if (! (oddEvenFactorsValid && std::memcmp (&oddEven, &oddEvenFactorsInput, sizeof (float)) == 0))
            {
                computePartialFactors (oddEven, 0.0f, numPartials, oddEvenFactors.data());
                oddEvenFactorsInput = oddEven;
                oddEvenFactorsValid = true;
            }
            levelIn.factors = oddEvenFactors.data();
            levelIn.tilt = tilt;
            levelIn.tilted = tilt != 0.0f;
        }
        factorsOddEven = oddEven;
        factorsTilt = tilt;
        factorsValid = true;
        factorsExact = exact;
    }

    const int count = v.partialCount;
    const float morph = v.morph;
    levelIn.levelsA = paddedLevelsA.data();
    levelIn.levelsB = paddedLevelsB.data();
    levelIn.morph = morph;
    levelIn.count = count;
    levelIn.audible = v.audibleCount;
    VoiceParamKernels::computeLevels (levelIn, { factors.data(), v.partialFactor.data(), v.levelsA.data(),
                                                 v.levelsB.data(), v.levels.data(), scratch.activeAudible.data(),
                                                 scratch.activeLevel.data() });

    // Normaliser: the raw level under the band count, plus a free formant's boost.
    if (exact)
    {
        // Kept while the spectra, the morph and the count hold; added in partial order.
        if (! (sameSpectra && morph == levelSumMorph && v.bandCount == levelSumBandCount && count == levelSumCount))
        {
            alignas (64) PartialArray<float> weighted;
            for (int p = 0; p < numPartials; ++p)
            {
                const auto i = (size_t) p;
                weighted[i] = clampTo (v.bandCount - partialTables.index[i], 0.0f, 1.0f)
                            * (q.levelsA[i] + (q.levelsB[i] - q.levelsA[i]) * morph);
            }

            float rawSum = 0.0f;
            for (int p = 0; p < count; ++p)
                rawSum += weighted[(size_t) p];

            levelSum = rawSum;
            levelSumMorph = morph;
            levelSumBandCount = v.bandCount;
            levelSumCount = count;
        }
        levelSplitCount = -1;
    }
    else
    {
        // The sum is linear in the morph: Σw·A + morph·Σw·(B − A), the two sums
        // kept while the spectra, the band count and the count hold.
        if (! (sameSpectra && v.bandCount == levelSplitBandCount && count == levelSplitCount))
        {
            double sumA = 0.0, sumDifference = 0.0;
            for (int p = 0; p < count; ++p)
            {
                const auto i = (size_t) p;
                const double w = clampTo (v.bandCount - partialTables.index[i], 0.0f, 1.0f);
                sumA += w * q.levelsA[i];
                sumDifference += w * ((double) q.levelsB[i] - (double) q.levelsA[i]);
            }
            levelSplitA = sumA;
            levelSplitDifference = sumDifference;
            levelSplitBandCount = v.bandCount;
            levelSplitCount = count;
        }
        levelSum = (float) (levelSplitA + (double) morph * levelSplitDifference);
        levelSumCount = -1;
    }
    float sum = levelSum;

    const float freeHeight = clampTo (std::max (v.envelopeAmounts.height, 0.0f) + v.shape.bulkHeight, 0.0f, 1.0f);
    if (v.bulkFree && freeHeight > 0.0f)
    {
        const float scale = formantBoostScale (freeHeight);
        for (int p = 0; p < v.partialCount; ++p)
        {
            const float d = ((float) p - (v.shape.bulkPosition - 1.0f)) / v.shape.bulkWidth;
            sum += std::exp (-(d * d)) * scale * v.partialFactor[(size_t) p] * spectralDepths[(size_t) p];
        }
    }
    v.normaliser = outputHeadroom / std::max (sum, 1.0f);

    // Oscillator coefficients for all 50 partials, so a partial that keeps fading
    // after the count drops still turns at its own frequency.
    if (! wasValid || v.pitch != coefficientPitch || v.detuneRatio != coefficientDetuneRatio
        || v.chorusRatio != coefficientChorusRatio || v.chorusOn != coefficientChorusOn
        || sampleRate != coefficientSampleRate || exact != coefficientsExact)
    {
        rotationTurning = -1;
        coefficientPitch = v.pitch;
        coefficientDetuneRatio = v.detuneRatio;
        coefficientChorusRatio = v.chorusRatio;
        coefficientChorusOn = v.chorusOn;
        coefficientSampleRate = sampleRate;
        coefficientsExact = exact;

        // Partial n turns by a·n·dt per sample: dt = 1 for partial 1, 1/D for the
        // even partials (odd indices), D for the odd partials above it.
        const double a = v.pitch * twoPi / sampleRate;
        const double mainScale = v.chorusOn ? v.chorusRatio : 1.0;
        const double chorusScale = 1.0 / v.chorusRatio;
        const double D = v.detuneRatio;

        if (exact)
        {
            fillExactRotation (a, D, mainScale, chorusScale);
            stepsInTurns = chorusStepsInTurns = false;
        }
        else
        {
            // Straight into the turns of the partial pass: what prepareRotation
            // makes for all 50 partials. The params' steps are copied from
            // them only when a turning count below 50 needs them, which is
            // rare, instead of being written every time the pitch moves. The
            // chorus bank turns only with the chorus on (a change of that
            // makes them again), so without it its steps are not made.
            const bool chorus = v.chorusOn;
            VoiceParamKernels::fillRotationSteps (a, D, mainScale, chorusScale,
                                                  { scratch.turnSine.data(), scratch.turnCosine.data(),
                                                    chorus ? scratch.chorusTurnSine.data() : nullptr,
                                                    chorus ? scratch.chorusTurnCosine.data() : nullptr });
            stepsInTurns = true;
            chorusStepsInTurns = chorusStepsInTurns || chorus;
            rotationTurning = numPartials;
        }

        // The character's harmonic weights; the cubic made from them is kept
        // while they hold. Far below Nyquist both sit at their full value: a
        // partial n turns by at most n·a·max(D, 1/D)·ratio, and up to an angle
        // of 0.75 (the third harmonic's fade starts at 0.8·π/3) the limits
        // hold, so only the partials above are worked out.
        const double inverseD = 1.0 / D;
        const double chorusRatio = v.chorusRatio;
        const double stepBound = a * std::max (1.0, std::max (D, inverseD)) * chorusRatio;
        const double reach = 0.75 / stepBound;
        const int full = reach >= (double) numPartials ? numPartials : (reach > 0.0 ? (int) reach : 0);

        // While `full` holds only the partials above it can change, and the
        // cubics below the first that changed stay as they are.
        auto& second = v.secondWeight;
        auto& third = v.thirdWeight;
        int firstChanged = stride;
        if (! wasValid || full != weightsFull)
        {
            for (int p = 0; p < full; ++p)
            {
                second[(size_t) p] = 0.5;
                third[(size_t) p] = 0.3;
            }
            for (size_t i = (size_t) numPartials; i < (size_t) stride; ++i)
                second[i] = third[i] = 0.0;
            weightsFull = full;
            firstChanged = 0;
        }
        // Each fades from its full weight to 0 as its angle goes from 0.8 to
        // 1 times π/2 (second) or π/3 (third): (1 − k·angle/π)/0.2 for k = 2, 3.
        // Without a division or a branch per partial, so the loop runs on vectors.
        constexpr double secondSlope = 10.0 / pi, thirdSlope = 15.0 / pi;
        int differs = 0;
        for (int p = full; p < numPartials; ++p)
        {
            const auto i = (size_t) p;
            const double odd = partialTables.first[i] != 0.0 ? 1.0 : D;
            const double dt = partialTables.evenNumber[i] != 0.0 ? inverseD : odd;
            const double angle = a * partialTables.number[i] * dt * chorusRatio;
            const double secondValue = 0.5 * std::min (1.0, std::max (0.0, 5.0 - angle * secondSlope));
            const double thirdValue = 0.3 * std::min (1.0, std::max (0.0, 5.0 - angle * thirdSlope));
            differs |= (secondValue != second[i]) | (thirdValue != third[i]);
            second[i] = secondValue;
            third[i] = thirdValue;
        }
        // Those below `full` hold their weights, so the cubics below it stay.
        if (differs != 0)
            firstChanged = std::min (firstChanged, full);
        if (firstChanged < stride)
        {
            cubicsStaleFrom = cubicsValid ? firstChanged : std::min (cubicsStaleFrom, firstChanged);
            cubicsValid = false;
        }
    }

    // Stereo spread (crossfaded over this sub-block when it moved), pan, gain
    // and the master LFO's depths.
    scratch.spreadCrossfade = false;
    if (sameRest)
        return;

    const float spread = clampTo (q.stereoSpread + mod[modStereo], 0.0f, 1.0f);
    if (! wasValid || spread != spreadValue)
    {
        if (wasValid)
        {
            scratch.spreadFromLeft = v.spreadLeft;
            scratch.spreadFromRight = v.spreadRight;
        }

        for (int p = 0; p < numPartials; ++p)
        {
            const auto placement = computeSpreadGains (p, spread);
            v.spreadLeft[(size_t) p] = placement.left;
            v.spreadRight[(size_t) p] = placement.right;
        }

        if (wasValid)
        {
            for (size_t p = 0; p < (size_t) stride; ++p)
            {
                scratch.spreadStepLeft[p] = v.spreadLeft[p] - scratch.spreadFromLeft[p];
                scratch.spreadStepRight[p] = v.spreadRight[p] - scratch.spreadFromRight[p];
            }
            scratch.spreadCrossfade = true;
        }
        spreadValue = spread;
    }

    const float panInput = q.ampPan + mod[modPan];
    if (! (panInput == panGainsInput))
    {
        const auto pan = computePanGains (panInput);
        panGainsInput = panInput;
        v.panLeft = pan.left;
        v.panRight = pan.right;
    }
    v.gain = q.ampVolume * q.ampVolume * volumeGain;
    v.velocitySensitivity = q.ampVelocity;
    v.depthB = modulateSignedDepth (q.lfoDepthB, mod[modMasterLfoDepth]);
    v.depthA = modulateSignedDepth (q.lfoDepthA, mod[modMasterLfoDepth]);
}

void TessavinAudioProcessor::Voice::fillExactRotation (double a, double detune, double mainScale,
                                                        double chorusScale) noexcept
{
    // Every partial's own angle through the library's sine and cosine.
    auto& v = params;
    for (int p = 0; p < stride; ++p)
    {
        const auto i = (size_t) p;
        if (p >= numPartials)
        {
            v.stepSine[i] = v.chorusStepSine[i] = 0.0;
            v.stepCosine[i] = v.chorusStepCosine[i] = 1.0;
            continue;
        }

        const int n = p + 1;
        const double dt = n == 1 ? 1.0 : (n % 2 == 0 ? 1.0 / detune : detune);
        const double angle = a * (double) n * dt;
        v.stepSine[i] = std::sin (angle * mainScale);
        v.stepCosine[i] = std::cos (angle * mainScale);
        v.chorusStepSine[i] = std::sin (angle * chorusScale);
        v.chorusStepCosine[i] = std::cos (angle * chorusScale);
    }
}

void TessavinAudioProcessor::Voice::setExactVoiceParams (bool exact) noexcept
{
    exactVoiceParams.store (exact, std::memory_order_relaxed);
}

void TessavinAudioProcessor::Voice::setRecomputeVoiceParams (bool always) noexcept
{
    recomputeVoiceParams.store (always, std::memory_order_relaxed);
}

void TessavinAudioProcessor::Voice::prepareRotation (int turning) noexcept
{
    // Steps made straight into the turns go to the params first, whole.
    if (stepsInTurns)
    {
        params.stepSine = scratch.turnSine;
        params.stepCosine = scratch.turnCosine;
        stepsInTurns = false;
    }
    if (chorusStepsInTurns)
    {
        params.chorusStepSine = scratch.chorusTurnSine;
        params.chorusStepCosine = scratch.chorusTurnCosine;
        chorusStepsInTurns = false;
    }

    // The steps below the turning count, identity above it: two plain loops.
    const int turns = std::min (turning, (int) stride);
    for (int p = 0; p < turns; ++p)
    {
        const auto i = (size_t) p;
        scratch.turnSine[i] = params.stepSine[i];
        scratch.turnCosine[i] = params.stepCosine[i];
        scratch.chorusTurnSine[i] = params.chorusStepSine[i];
        scratch.chorusTurnCosine[i] = params.chorusStepCosine[i];
    }
    for (int p = std::max (turns, 0); p < stride; ++p)
    {
        const auto i = (size_t) p;
        scratch.turnSine[i] = 0.0;
        scratch.turnCosine[i] = 1.0;
        scratch.chorusTurnSine[i] = 0.0;
        scratch.chorusTurnCosine[i] = 1.0;
    }
}

void TessavinAudioProcessor::Voice::updateCharacterCubics (double w, double norm, int count) noexcept
{
    const bool sameCharacter = w == cubicW && norm == cubicNorm && count <= cubicCount;
    if (cubicsValid && sameCharacter)
        return;

    // Weights that moved near Nyquist (a moving pitch) leave the cubics below the first that changed.
    const int from = sameCharacter ? std::min (cubicsStaleFrom, count) : 0;
    auto& m = scratch.mainCubic;
    PartialKernels::computeCharacterCubic (params.secondWeight.data() + from, params.thirdWeight.data() + from, w, norm,
                                           1.0, count - from, m[0].data() + from, m[1].data() + from,
                                           m[2].data() + from, m[3].data() + from);
    cubicW = w;
    cubicNorm = norm;
    cubicCount = count;
    cubicsStaleFrom = stride;
    cubicsValid = true;
}

//==============================================================================
void TessavinAudioProcessor::Voice::prepareBandLevels (const ModulationVector& mod, int hostStart, int samplesRendered)
{
    // The pad's and envelopes' "Band Levels" value is the same for every band;
    // LFOs 2 to 4 add their own per band, each at the band's phase and rate.
    auto& bandLevel = scratch.bandLevelMod;
    const float common = mod[modBandLevels];
    std::array<float, 3> depths {};
    bool perBand = false;
    for (size_t k = 0; k < 3; ++k)
    {
        depths[k] = owner.lfoModStates[k].getPlannedBandLevelsDepth (mod[modLfo2Depth + k]);
        perBand = perBand || depths[k] != 0.0f;
    }

    // Without LFOs 2 to 4 every band takes the common value: unchanged, it stays.
    if (! perBand && bandLevelsCommon && std::memcmp (&common, &bandLevelsCommonValue, sizeof (float)) == 0)
        return;

    std::fill (bandLevel.begin(), bandLevel.begin() + numPartials, common);
    std::fill (bandLevel.begin() + numPartials, bandLevel.end(), 0.0f);
    bandLevelsCommon = ! perBand;
    bandLevelsCommonValue = common;
    lfoFactorsStale = true;

    // All bands at once: the plain shapes in one vector pass from the phases
    // to the levels, the others through a batch of phases. A band without
    // master-LFO depth keeps its level.
    alignas (64) std::array<double, numPartials> phases;
    alignas (64) std::array<float, numPartials> values;
    const auto& ratio = owner.blockBandLfoSpeedRatio;
    const auto& position = owner.blockBandLfoPosition;

    // Sine LFOs next to each other in the order are turned onto the levels in
    // one pass; any other shape adds its values after those before it.
    TurnedBandSines turned;
    const auto addTurned = [&]
    {
        if (turned.count > 0)
            turnSinesOntoBands (turned, scratch.bandLfoDepth.data(), bandLevel.data(), stride);
        turned.count = 0;
    };

    for (int k = 0; k < 3; ++k)
    {
        const auto& lfo = owner.lfoModStates[(size_t) k];
        const float depth = depths[(size_t) k];
        if (depth == 0.0f)
            continue;

        const double advance = (double) (lfo.perNote ? samplesRendered : hostStart) * lfo.phaseIncrement;
        const auto& start = lfo.perNote ? note.bandLfoPhases[(size_t) k] : owner.bandSharedLfoPhases[(size_t) k];

        if (isSineLfoShape (lfo.shapeCode) && ! exactBandLevels.load (std::memory_order_relaxed))
        {
            const bool turn = turnBandLfo ((size_t) k, lfo.phaseIncrement, start.data(),
                                           lfo.perNote ? samplesRendered : hostStart);
            // One pass takes LFOs that all turn or all start afresh.
            if (turned.count > 0 && turn != turned.turn)
                addTurned();
            auto& t = bandLfoTurns[(size_t) k];
            const auto j = (size_t) turned.count++;
            turned.turn = turn;
            turned.sine[j] = t.sine.data();
            turned.cosine[j] = t.cosine.data();
            turned.turnSine[j] = t.turnSine.data();
            turned.turnCosine[j] = t.turnCosine.data();
            turned.depth[j] = depth;
            continue;
        }

        addTurned();

        if (isPlainLfoShape (lfo.shapeCode))
        {
            addPlainLfoToBands (lfo.shapeCode, advance, ratio.data(), start.data(), position.data(),
                                scratch.bandLfoDepth.data(), depth, bandLevel.data(), numPartials);
            continue;
        }

        for (size_t b = 0; b < (size_t) numPartials; ++b)
            phases[b] = (double) ratio[b] * advance + start[b] + (double) position[b];

        const int firstSeed = (lfo.perNote ? note.seed : 1000) + k;
        owner.getLfoValues (k + 1, lfo.shapeCode, phases.data(), firstSeed, 3, bandLfoCycles[(size_t) k].data(),
                            values.data(), numPartials);

        for (size_t b = 0; b < (size_t) numPartials; ++b)
        {
            const float held = bandLevel[b];
            const float moved = held + values[b] * depth;
            bandLevel[b] = scratch.bandLfoDepth[b] == 0.0f ? held : moved;
        }
    }
    addTurned();
}

void TessavinAudioProcessor::Voice::setExactBandLevels (bool exact) noexcept
{
    exactBandLevels.store (exact, std::memory_order_relaxed);
}

void TessavinAudioProcessor::Voice::setExactMasterLfo (bool exact) noexcept
{
    exactMasterLfo.store (exact, std::memory_order_relaxed);
}

bool TessavinAudioProcessor::Voice::turnBandLfo (size_t lfo, double increment, const double* start, int index) noexcept
{
    auto& t = bandLfoTurns[lfo];
    const auto& ratio = owner.blockBandLfoSpeedRatio;

    // One sub-block on, every band turns by its own step: sixteen turns in
    // single precision stay within about 1e-6 of the shape.
    const bool turn = t.heldIndex >= 0 && index == t.heldIndex + subBlockLength;
    if (! turn)
    {
        // A call's first sub-block: the shape's values at the bands' phases
        // (the cosine a quarter cycle on), and the turns when the rate or the
        // ratios changed.
        // Bitwise: a ratio that only looks different (−0, NaN) just works the turns out again.
        if (increment != t.turnIncrement || std::memcmp (ratio.data(), t.turnRatio.data(), sizeof (ratio)) != 0)
        {
            t.turnIncrement = increment;
            t.turnRatio = ratio;
            for (size_t b = 0; b < (size_t) numPartials; ++b)
            {
                const double angle = twoPi * (double) ratio[b] * (double) subBlockLength * increment;
                t.turnSine[b] = (float) std::sin (angle);
                t.turnCosine[b] = (float) std::cos (angle);
            }
        }

        const double advance = (double) index * increment;
        alignas (64) std::array<double, numPartials> phases;
        alignas (64) std::array<double, numPartials> quarterOn;
        const auto& position = owner.blockBandLfoPosition;
        for (size_t b = 0; b < (size_t) numPartials; ++b)
        {
            phases[b] = (double) ratio[b] * advance + start[b] + (double) position[b];
            quarterOn[b] = phases[b] + 0.25;
        }
        getLfoShapeValues (LfoShapes::sine, phases.data(), 0, 0, nullptr, t.sine.data(), numPartials);
        getLfoShapeValues (LfoShapes::sine, quarterOn.data(), 0, 0, nullptr, t.cosine.data(), numPartials);
    }
    t.heldIndex = index;

    return turn;
}

void TessavinAudioProcessor::Voice::prepareMasterLfo (int hostStart, int length, int partialLimit)
{
    // The master LFO moves a band only when the band has a depth and A or B has one.
    // The depths hold for the whole call, so the first band with one was found once.
    const bool movedBands = firstLfoDepthBand < partialLimit;
    scratch.lfoPerSample = movedBands && (params.depthA != 0.0f || params.depthB != 0.0f);

    if (! scratch.lfoPerSample)
    {
        // Without a master LFO the factors hold for the whole sub-block, and
        // from one sub-block to the next while the band levels and depths do.
        if (! lfoFactorsStale)
            return;
        lfoFactorsStale = false;

        for (int p = 0; p < stride; ++p)
        {
            const auto i = (size_t) p;
            const float moved = scratch.bandLevelMod[i] * scratch.bandLfoDepth[i] + 1.0f;
            scratch.lfoA[i] = moved > 0.0f ? moved : 0.0f;
            scratch.lfoB[i] = scratch.lfoA[i];
        }
        return;
    }

    // This sub-block's values per sample and band: rows of the block's frame,
    // shared by every voice, when the stretch lies inside the block.
    const bool inBlock = hostStart >= 0 && hostStart + length <= owner.blockLength;
    if (const float* frame = inBlock ? owner.getBandLfoFrame (partialLimit) : nullptr)
    {
        scratch.lfoRows = frame + (size_t) hostStart * (size_t) stride;
        return;
    }

    // Otherwise computed here; a band the master LFO does not move reads 0.
    scratch.lfoRows = scratch.lfoTile[0].data();
    for (int p = 0; p < numPartials; ++p)
    {
        const auto i = (size_t) p;
        const bool moved = p < partialLimit && scratch.bandLfoDepth[i] != 0.0f;

        if (! moved)
        {
            if (! scratch.lfoColumnZero[i])
                for (auto& row : scratch.lfoTile)
                    row[i] = 0.0f;
            scratch.lfoColumnZero[i] = true;
            continue;
        }

        scratch.lfoColumnZero[i] = false;
        for (int k = 0; k < length; ++k)
            scratch.lfoTile[(size_t) k][i] = owner.getBandLfoValue (p, hostStart + k);
    }
}

void TessavinAudioProcessor::Voice::updateSpectralShape (const SpectralShape& shape, int partialLimit)
{
    currentShape = shape;

    if (shape.bulkPosition != gaussianPosition || shape.bulkWidth != gaussianWidth)
    {
        gaussianPosition = shape.bulkPosition;
        gaussianWidth = shape.bulkWidth;
        gaussiansComputed = 0;
    }

    if (! shapeValid || shape != cachedShape || params.bandCount != cachedBaseBandCount)
    {
        cachedShape = shape;
        cachedBaseBandCount = params.bandCount;
        boostScale = shape.bulkHeight > 0.0f ? formantBoostScale (shape.bulkHeight) : 0.0f;
        gainsComputed = 0;
        shapeValid = true;
    }

    if (gainsComputed < partialLimit)
    {
        if (shape.bulkHeight > 0.0f && gaussiansComputed < partialLimit)
        {
            computeBulkGaussians (shape.bulkPosition, shape.bulkWidth, gaussiansComputed, partialLimit, gaussians.data());
            gaussiansComputed = partialLimit;
        }

        computeBandGains (shape, cachedBaseBandCount, spectralDepths.data(), gaussians.data(), boostScale,
                          gainsComputed, partialLimit, gains.data(), boosts.data());
        gainsComputed = partialLimit;
    }
}

//==============================================================================
void TessavinAudioProcessor::Voice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (tail != nullptr)
        tail->renderNextBlock (outputBuffer, startSample, numSamples);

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
    takeParameterSnapshot (snapshot);

    // The parameters hold for the whole call: they are compared with those
    // the cached params were made from once here, not in every sub-block.
    snapshotChanged = ! (snapshot == cachedSnapshot);
    spectraChanged = snapshotChanged
        && (std::memcmp (snapshot.levelsA.data(), cachedSnapshot.levelsA.data(), sizeof (snapshot.levelsA)) != 0
            || std::memcmp (snapshot.levelsB.data(), cachedSnapshot.levelsB.data(), sizeof (snapshot.levelsB)) != 0);

    bool depthsChanged = false;
    int firstDepth = numPartials;
    for (size_t p = 0; p < (size_t) numPartials; ++p)
    {
        const float depth = owner.blockBandSpectralDepth[p];
        depthsChanged = depthsChanged || depth != spectralDepths[p];
        spectralDepths[p] = depth;
        const float lfoDepth = owner.blockBandLfoDepth[p];
        lfoFactorsStale = lfoFactorsStale || std::memcmp (&lfoDepth, &scratch.bandLfoDepth[p], sizeof (float)) != 0;
        scratch.bandLfoDepth[p] = lfoDepth;
        if (lfoDepth != 0.0f && firstDepth == numPartials)
            firstDepth = (int) p;
    }
    firstLfoDepthBand = firstDepth;
    if (depthsChanged)
    {
        paramsValid = false;
        shapeValid = false;
    }

    const bool saveCpu = load (owner.bound.quality) > 0.5f;

    // The band-level turns start afresh in every call: the phases they start from move between calls.
    for (auto& turn : bandLfoTurns)
        turn.heldIndex = -1;

    int rendered = 0;
    bool ended = false;
    while (rendered < toRender && ! ended)
    {
        const int length = std::min (subBlockLength, toRender - rendered);
        rendered += renderSubBlock (outputBuffer, startSample + rendered, rendered, length, saveCpu, ended);
    }

    finishCall (rendered, ended);
}

int TessavinAudioProcessor::Voice::renderSubBlock (juce::AudioBuffer<float>& buffer, int hostStart,
                                                   int samplesRendered, int length, bool saveCpu, bool& ended)
{
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    // Glide: exponential in pitch, snapping once within a cent.
    if (note.glideFrequency != note.glideTarget)
    {
        const double tau = (double) load (owner.bound.glide) * 0.25 * sampleRate;
        if (tau >= 1.0)
        {
            note.glideFrequency *= std::pow (note.glideTarget / note.glideFrequency,
                                             1.0 - std::exp (-(double) length / tau));
            if (std::abs (std::log2 (note.glideTarget / note.glideFrequency)) < 1.0 / 1200.0)
                note.glideFrequency = note.glideTarget;
        }
        else
        {
            note.glideFrequency = note.glideTarget;
        }
    }

    ModulationVector mod;
    float volumeGain = 1.0f;
    evaluateModulation (mod, hostStart, samplesRendered, volumeGain);
    lastMod = mod;

    const float characterTarget = clampTo (load (owner.bound.character) + mod[modCharacter], 0.0f, 1.0f);
    if (! approximatelyEqual (characterTarget, note.character.getTargetValue()))
        note.character.setTargetValue (characterTarget);

    const float driveTarget = clampTo (load (owner.bound.voiceDrive) + mod[modVoiceDrive], 0.0f, 1.0f);
    if (! approximatelyEqual (driveTarget, note.drive.getTargetValue()))
        note.drive.setTargetValue (driveTarget);

    const float morphAmount = modulateSignedDepth (snapshot.lfoMorph, mod[modMasterLfoDepth]);
    const float morphOffset = morphAmount != 0.0f ? morphAmount * owner.getMasterLfoBlockValue (hostStart) : 0.0f;

    // The modulation moves most often: it is compared first.
    if (! (paramsValid && sameBits (mod, cachedMod) && volumeGain == cachedVolumeGain && morphOffset == cachedMorphOffset
           && note.glideFrequency == cachedGlideFrequency && note.bendRatio == cachedBendRatio
           && ! snapshotChanged))
    {
        computeVoiceParams (snapshot, mod, volumeGain, morphOffset);
        if (snapshotChanged)
        {
            cachedSnapshot = snapshot;
            snapshotChanged = false;
            spectraChanged = false;
        }
        cachedMod = mod;
        cachedVolumeGain = volumeGain;
        cachedMorphOffset = morphOffset;
        cachedGlideFrequency = note.glideFrequency;
        cachedBendRatio = note.bendRatio;
    }
    else
    {
        scratch.spreadCrossfade = false;
    }
    paramsValid = true;

    // Every partial that turns: those the count allows and those still fading out.
    const int turning = std::max (params.partialCount, note.lastActive);
    const int turningPadded = paddedCount (turning);
    // The partial pass renormalises the oscillators it turns.
    if (turning != rotationTurning)
    {
        prepareRotation (turning);
        rotationTurning = turning;
    }

    prepareBandLevels (mod, hostStart, samplesRendered);

    const int firstLimit = std::max (params.audibleCount, note.lastActive);
    prepareMasterLfo (hostStart, length, firstLimit);

    // Everything per sample that does not depend on a partial, then the
    // spectral gains and the character cubic for the partial pass.
    const auto plan = prepareSamples (length, saveCpu);

    bool formant;
    if (plan.shapeMoves)
    {
        formant = prepareMovingShape (plan.length);
    }
    else
    {
        updateSpectralShape (scratch.firstShape, paddedCount (firstLimit));
        formant = currentShape.bulkHeight > 0.0f;
    }

    if (plan.character == PartialKernels::Character::steady)
        updateCharacterCubics (plan.w, scratch.samples.norm[0], turningPadded);

    const bool stereo = buffer.getNumChannels() > 1;
    scratch.driveSplit = drivesThisSubBlock() ? driveSplitPartial() : stride;
    renderPartials (plan, turningPadded, stereo, formant);

    // One past the last partial still sounding.
    int lastActive = turningPadded;
    while (lastActive > 0 && note.amplitude[(size_t) lastActive - 1] == 0.0f)
        --lastActive;
    note.lastActive = lastActive;

    writeOutput (buffer, hostStart, plan.length);

    if (plan.ended)
    {
        clearCurrentNote();
        ended = true;
    }
    return plan.length;
}

TessavinAudioProcessor::Voice::SubBlockPlan TessavinAudioProcessor::Voice::prepareSamples (int length,
                                                                                          bool saveCpu) noexcept
{
    // Each quantity runs over the sub-block in a loop of its own; one that has
    // settled (an envelope holding, a smoother at its target) takes its value
    // for the whole sub-block, and an array that already holds that value from
    // the sub-block before is left as it is. The values are those of stepping
    // every sample.
    auto& at = scratch.samples;
    auto& held = heldArrays;
    SubBlockPlan plan;
    plan.length = length;
    plan.requested = length;

    const auto& v = params;
    const float coefficient = note.coefficient;
    const bool primedBefore = note.primed;

    // Envelopes. The note ends with its amplitude envelope: its last sample is
    // the one where the envelope stops. A sustaining one holds its level.
    alignas (32) std::array<float, subBlockLength> ampLevels;
    auto& spectralLevels = scratch.spectralLevels;
    float ampHeld = 0.0f;
    const bool ampHolds = note.envelopes[0].renderSustain (ampHeld);
    if (! ampHolds)
    {
        plan.length = note.envelopes[0].render (ampLevels.data(), length, ! isTail);
        plan.ended = ! isTail && ! note.envelopes[0].isActive();
    }
    const int n = plan.length;
    const auto last = (size_t) n - 1;

    // The spectral envelope's levels are read per sample only by a shape that follows them.
    const bool shapeFollowsLevel = ! saveCpu && v.envelopeMovesShape;
    float spectralHeld = 0.0f;
    const bool spectralHolds = note.envelopes[1].renderSustain (spectralHeld);
    if (spectralHolds)
    {
        spectralLevel = spectralHeld;
    }
    else
    {
        note.envelopes[1].render (spectralLevels.data(), n, false);
        spectralLevel = spectralLevels[last];
        spectralHeld = spectralLevels[0];
    }
    note.env3Level = note.envelopes[2].renderLast (n);
    note.env4Level = note.envelopes[3].renderLast (n);

    // Character: w weights the added harmonics, norm keeps the level.
    auto characterAt = [this] (float c)
    {
        const double w = (0.65 * (double) c + 0.35) * (double) c;
        if ((double) c != characterValue)
        {
            characterValue = (double) c;
            characterNorm = 1.0 / std::sqrt (1.0 + 0.34 * w * w);
        }
        return w;
    };

    double firstW = 0.0;
    bool characterMoves = false;
    if (! note.character.isSmoothing())
    {
        firstW = characterAt (note.character.getNextValue());
        held.norm.fill (at.norm, n, characterNorm);
        held.w.fill (at.w, n, firstW);
        held.characterW.fill (scratch.characterW.data(), n, firstW);
    }
    else
    {
        held.norm.forget();
        held.w.forget();
        held.characterW.forget();
        for (int k = 0; k < n; ++k)
        {
            const double w = characterAt (note.character.getNextValue());
            if (k == 0)
                firstW = w;
            characterMoves = characterMoves || w != firstW;
            at.norm[k] = characterNorm;
            scratch.characterW[(size_t) k] = w;
            at.w[k] = w;
        }
    }

    // The shape follows the spectral envelope every sample ("Best") or at the
    // sub-block's first sample ("Save CPU"); within a sub-block nothing else
    // moves it, so an unchanged level leaves it as it is. Only a shape that
    // follows the level is read past the first sample.
    scratch.firstShape = applySpectralEnvelope (v.shape, spectralHeld, v.envelopeAmounts);
    if (shapeFollowsLevel && ! spectralHolds)
        scratch.lastShape = applySpectralEnvelope (v.shape, spectralLevel, v.envelopeAmounts);
    if (shapeFollowsLevel && ! spectralHolds && scratch.firstShape != scratch.lastShape)
    {
        // Moving: its inputs per sample wait until the partial pass is known
        // to need them (see prepareMovingShape).
        plan.shapeMoves = true;
    }
    else if (shapeFollowsLevel && ! spectralHolds)
    {
        // Equal at both ends, which a level that turns around within the
        // sub-block can give: the samples between tell.
        float* counts = at.count;
        float* slopes = scratch.shapeSlope.data();
        float* heights = scratch.shapeHeight.data();
        float* positions = scratch.shapePosition.data();
        float* widths = scratch.shapeWidth.data();
        applySpectralEnvelope (v.shape, spectralLevels.data(), n, v.envelopeAmounts, counts, slopes, heights, positions,
                               widths);

        // Counted rather than tested sample by sample, so the loop runs on vectors.
        int moved = 0;
        for (int k = 1; k < n; ++k)
            moved += (counts[k] != counts[0]) | (slopes[k] != slopes[0]) | (heights[k] != heights[0])
                     | (positions[k] != positions[0]) | (widths[k] != widths[0]);
        plan.shapeMoves = moved != 0;
    }

    // Chorus mix; the chorus bank sounds while the chorus is on or still fading out.
    {
        const float mixTarget = v.chorusOn ? 1.0f : 0.0f;
        const auto wetOf = [] (double m) { return std::sqrt (2.0) * 0.5 * m; };
        const auto dryOf = [] (double m) { return 1.0 - m * (1.0 - 1.0 / std::sqrt (2.0)); };
        float mix = note.chorusMix;

        // A step that leaves a primed mix where it is: it holds for the sub-block.
        float firstStep = mix + (mixTarget - mix) * coefficient;
        if (mixTarget == 0.0f && firstStep < 0.0001f)
            firstStep = 0.0f;

        if (primedBefore && firstStep == mix)
        {
            const bool sounds = v.chorusOn || mix > 0.0f;
            plan.chorusLength = sounds ? n : 0;
            held.wet.fill (at.wet, n, wetOf ((double) mix));
            held.dry.fill (at.dry, n, dryOf ((double) mix));
        }
        else
        {
            held.wet.forget();
            held.dry.forget();
            bool primed = primedBefore;
            for (int k = 0; k < n; ++k)
            {
                const float previous = mix;
                mix = primed ? mix + (mixTarget - mix) * coefficient : mixTarget;
                if (mixTarget == 0.0f && mix < 0.0001f)
                    mix = 0.0f;
                const bool sounds = v.chorusOn || mix > 0.0f;
                if (sounds)
                    plan.chorusLength = k + 1;

                const double m = (double) mix;
                at.wet[k] = wetOf (m);
                at.dry[k] = dryOf (m);

                if (primed && mix == previous)
                {
                    std::fill (at.wet + k + 1, at.wet + n, at.wet[k]);
                    std::fill (at.dry + k + 1, at.dry + n, at.dry[k]);
                    if (sounds)
                        plan.chorusLength = n;
                    break;
                }
                primed = true;
            }
        }
        note.chorusMix = mix;
    }

    // Partial amplitudes jump to their targets until primed (from 0, where a
    // coefficient of 1 lands exactly on the target).
    if (primedBefore)
    {
        held.coefficient.fill (at.coefficient, n, coefficient);
        at.coefficientHeldTo = n;
    }
    else
    {
        held.coefficient.forget();
        std::fill (at.coefficient, at.coefficient + n, coefficient);
        at.coefficient[0] = 1.0f;
        at.coefficientHeldTo = 0;
    }

    // Voice drive: tanh(k) only when the drive moves.
    auto driveAt = [this] (float drive)
    {
        if (drive != driveValue)
        {
            driveValue = drive;
            driveK = 12.0f * drive * drive;
            driveScale = drive > driveThreshold ? outputHeadroom / std::tanh (driveK) : 0.0f;
        }
    };

    if (! note.drive.isSmoothing())
    {
        driveAt (note.drive.getNextValue());
        held.driveK.fill (scratch.driveK.data(), n, driveK);
        held.driveScale.fill (scratch.driveScale.data(), n, driveScale);
        scratch.driveRises = driveScale != 0.0f;
    }
    else
    {
        held.driveK.forget();
        held.driveScale.forget();
        bool rises = false;
        for (int k = 0; k < n; ++k)
        {
            driveAt (note.drive.getNextValue());
            scratch.driveK[(size_t) k] = driveK;
            scratch.driveScale[(size_t) k] = driveScale;
            rises = rises || driveScale != 0.0f;
        }
        scratch.driveRises = rises;
    }

    // Output stage: six one-pole smoothers, each stepped on its own. A step
    // that leaves a smoother where it was leaves it there for the rest of the
    // sub-block (the same inputs give the same step), so one that has settled
    // takes its value for the whole sub-block, and one still moving runs only
    // until it settles: a moving normaliser (the morph moves the level sum)
    // does not keep the five others stepping.
    {
        const auto step = [coefficient] (float value, float target) { return value + (target - value) * coefficient; };

        // Steps value toward target into out[0, n); false when it held (out left alone).
        const auto smooth = [&] (float& value, float target, float* out) noexcept
        {
            int k = 0;
            if (! primedBefore)
            {
                value = target;
                out[0] = value;
                k = 1;
            }
            else if (step (value, target) == value)
            {
                return false;
            }

            for (; k < n; ++k)
            {
                const float next = step (value, target);
                if (next == value)
                {
                    std::fill (out + k, out + n, value);
                    break;
                }
                value = next;
                out[k] = value;
            }
            return true;
        };

        const auto smoothHeld = [&] (float& value, float target, float* out, HeldValue<float>& heldValue) noexcept
        {
            if (smooth (value, target, out))
                heldValue.forget();
            else
                heldValue.fill (out, n, value);
        };

        smoothHeld (note.normaliser, v.normaliser, scratch.normaliser.data(), held.normaliser);
        smoothHeld (note.panLeft, v.panLeft, scratch.panLeft.data(), held.panLeft);
        smoothHeld (note.panRight, v.panRight, scratch.panRight.data(), held.panRight);

        alignas (32) std::array<float, subBlockLength> velocities, volumes, sensitivities;
        const bool velocityMoves = smooth (note.smoothedVelocity, note.velocity, velocities.data());
        const bool volumeMoves = smooth (note.volumeGain, v.gain, volumes.data());
        const bool sensitivityMoves = smooth (note.velocitySensitivity, v.velocitySensitivity, sensitivities.data());

        if (! (velocityMoves || volumeMoves || sensitivityMoves))
        {
            // The gain holds: so does the amplitude where the envelope does.
            const float velocityGain = 1.0f + (note.smoothedVelocity - 1.0f) * note.velocitySensitivity;
            const float volume = note.volumeGain;
            if (ampHolds)
            {
                held.amp.fill (scratch.amp.data(), n, velocityGain * ampHeld * volume);
            }
            else
            {
                held.amp.forget();
                for (int k = 0; k < n; ++k)
                    scratch.amp[(size_t) k] = velocityGain * ampLevels[(size_t) k] * volume;
            }
        }
        else
        {
            held.amp.forget();
            if (! velocityMoves)
                std::fill (velocities.begin(), velocities.begin() + n, note.smoothedVelocity);
            if (! volumeMoves)
                std::fill (volumes.begin(), volumes.begin() + n, note.volumeGain);
            if (! sensitivityMoves)
                std::fill (sensitivities.begin(), sensitivities.begin() + n, note.velocitySensitivity);
            if (ampHolds)
                std::fill (ampLevels.begin(), ampLevels.begin() + n, ampHeld);

            for (int j = 0; j < n; ++j)
            {
                const auto i = (size_t) j;
                scratch.amp[i] = (1.0f + (velocities[i] - 1.0f) * sensitivities[i]) * ampLevels[i] * volumes[i];
            }
        }
        note.primed = true;
    }

    if (characterMoves)
    {
        // The cubic's terms per sample, as computeCharacterCubic makes them.
        plan.character = PartialKernels::Character::moving;
        for (int k = 0; k < plan.length; ++k)
        {
            const auto i = (size_t) k;
            const double w = scratch.characterW[i];
            at.normW[i] = at.norm[i] * 1.0 * w;
            at.threeW[i] = 3.0 * w;
            at.minusTwoW[i] = -2.0 * w;
            at.minusFourW[i] = -4.0 * w;
        }
    }
    else if (firstW != 0.0)
    {
        plan.character = PartialKernels::Character::steady;
    }

    plan.w = firstW;
    return plan;
}

bool TessavinAudioProcessor::Voice::prepareMovingShape (int length) noexcept
{
    // Where the shape's gains lie on a line over the sub-block, the partial
    // pass takes them on that line, and that is judged from the gains at three
    // samples (computeShapeLine): then the shape's inputs are needed at those
    // three only. Every input is a clamped line of the spectral envelope's
    // level, so each stays between its values at the sub-block's lowest and
    // highest level; that tells, without the samples between, whether a free
    // formant sounds all along, whether any formant sounds, and how far the
    // edge and the formant travel. Elsewhere the inputs are made for every
    // sample.
    auto& at = scratch.samples;
    const auto& v = params;
    const float* levels = scratch.spectralLevels.data();
    const int last = length - 1;
    const SpectralShape& first = scratch.firstShape;
    currentShape = scratch.lastShape;

    // The extremes four levels at a time: the samples past the sub-block
    // repeat the first level, which changes neither.
    typedef float Four __attribute__ ((vector_size (16)));
    auto& padded = scratch.spectralLevels;
    std::fill (padded.begin() + length, padded.end(), levels[0]);
    Four low, high;
    std::memcpy (&low, levels, sizeof low);
    high = low;
    for (size_t k = 4; k < padded.size(); k += 4)
    {
        Four x;
        std::memcpy (&x, levels + k, sizeof x);
        low = x < low ? x : low;
        high = x > high ? x : high;
    }
    float lowest = std::min (std::min (low[0], low[1]), std::min (low[2], low[3]));
    float highest = std::max (std::max (high[0], high[1]), std::max (high[2], high[3]));
    // A line that goes on from the sub-block before spans its last sample too.
    if (scratch.lineTaken)
    {
        lowest = std::min (lowest, scratch.lineLevel);
        highest = std::max (highest, scratch.lineLevel);
    }
    // Within an envelope's stage the ends are the extremes.
    const auto shapeAt = [&] (float level)
    {
        return level == levels[0] ? first
                                  : (level == levels[last] ? currentShape
                                                           : applySpectralEnvelope (v.shape, level, v.envelopeAmounts));
    };
    const auto atLowest = shapeAt (lowest), atHighest = shapeAt (highest);
    const float lowHeight = std::min (atLowest.bulkHeight, atHighest.bulkHeight);
    const float highHeight = std::max (atLowest.bulkHeight, atHighest.bulkHeight);

    // The three samples computeShapeLine reads (the ends and halfway), and
    // the formant's scale at the highest height.
    const int probes[] = { 0, last / 2, last };
    const SpectralShape shapes[] = { first, applySpectralEnvelope (v.shape, levels[probes[1]], v.envelopeAmounts),
                                     currentShape };
    const float heights[] = { shapes[0].bulkHeight, shapes[1].bulkHeight, shapes[2].bulkHeight, highHeight };
    float scales[4];
    computeFormantBoostScales (heights, 4, scales);
    const float highScale = scales[3];

    // One look halfway finds gains that bend one way, not an S within the
    // sub-block: each band's place on the edge, x = (count − band) / slope,
    // and on the formant, u = (band − centre) / width (bands within five
    // widths; further out the gaussian is below 1e-10), must move so little
    // that the S part stays below the line's tolerance. That part is at most
    // 0.016 × travel³ × the curve's third derivative (12 for the edge's smooth
    // step, 3.5 × a formant scale of at most 15): below 1e-5 up to a travel of
    // 0.02. The travels come from the inputs at the lowest and highest level.
    const auto inverseSlope = [] (const SpectralShape& shape) { return 1.0f / std::max (shape.slope, 1.0f); };
    const float steepest = std::max (inverseSlope (atLowest), inverseSlope (atHighest));
    const float flattest = std::min (inverseSlope (atLowest), inverseSlope (atHighest));
    const float edgeTravel = std::abs (atHighest.bandCount - atLowest.bandCount) * steepest
                             + std::abs (inverseSlope (atHighest) - inverseSlope (atLowest)) / flattest;
    const float narrowest = std::min (atLowest.bulkWidth, atHighest.bulkWidth);
    const float widest = std::max (atLowest.bulkWidth, atHighest.bulkWidth);
    const float formantTravel = highScale == 0.0f
                                    ? 0.0f
                                    : (std::abs (atHighest.bulkPosition - atLowest.bulkPosition)
                                       + 5.0f * (widest - narrowest)) / narrowest;
    constexpr float travel = 0.02f;
    const bool crawls = edgeTravel <= travel && formantTravel <= travel;
    const bool soundsAlike = ! v.bulkFree || (lowHeight > 0.0f) == (highHeight > 0.0f);

    // The pass's exact form (a smoothing coefficient changing within the
    // sub-block) and a reference pass read every sample.
    const float coefficient = at.coefficient[0];
    int differing = 0;
    if (length > at.coefficientHeldTo)
        for (int k = 1; k < length; ++k)
            differing += at.coefficient[k] != coefficient ? 1 : 0;
    const bool fastPass = coefficient > 0.0f && differing == 0 && ! PartialKernels::hasPassOverride();

    scratch.shapeAtProbesOnly = fastPass && soundsAlike && crawls && length > 1;
    if (! scratch.shapeAtProbesOnly)
    {
        fillMovingShape (length);
        int formants = 0;
        for (int k = 0; k < length; ++k)
            formants += at.boostScale[k] != 0.0f ? 1 : 0;
        return formants != 0;
    }

    for (int j = 0; j < 3; ++j)
    {
        const int k = probes[j];
        at.count[k] = shapes[j].bandCount;
        at.inverseSlope[k] = 1.0f / (shapes[j].slope > 1.0f ? shapes[j].slope : 1.0f);
        at.boostScale[k] = scales[j];
        at.centre[k] = shapes[j].bulkPosition - 1.0f;
        at.inverseWidth[k] = 1.0f / shapes[j].bulkWidth;
    }
    std::fill (at.formantSounds, at.formantSounds + length, v.bulkFree && lowHeight > 0.0f);
    return highScale != 0.0f;
}

void TessavinAudioProcessor::Voice::fillMovingShape (int length) noexcept
{
    // The per-sample inputs of spectralBandGain, each in a loop of its own so
    // that it runs on vectors.
    auto& at = scratch.samples;
    float* slopes = scratch.shapeSlope.data();
    float* heights = scratch.shapeHeight.data();
    float* positions = scratch.shapePosition.data();
    float* widths = scratch.shapeWidth.data();
    applySpectralEnvelope (params.shape, scratch.spectralLevels.data(), length, params.envelopeAmounts, at.count, slopes,
                           heights, positions, widths);

    computeFormantBoostScales (heights, length, at.boostScale);
    for (int k = 0; k < length; ++k)
        at.inverseSlope[k] = 1.0f / (slopes[k] > 1.0f ? slopes[k] : 1.0f);
    for (int k = 0; k < length; ++k)
        at.centre[k] = positions[k] - 1.0f;
    for (int k = 0; k < length; ++k)
        at.inverseWidth[k] = 1.0f / widths[k];

    const bool bulkFree = params.bulkFree;
    for (int k = 0; k < length; ++k)
        at.formantSounds[k] = bulkFree && heights[k] > 0.0f;
    scratch.shapeAtProbesOnly = false;
}

void TessavinAudioProcessor::Voice::renderPartials (const SubBlockPlan& plan, int turningPadded, bool stereo,
                                                    bool formant) noexcept
{
    const auto& v = params;

    PartialKernels::Bank bank;
    bank.sine = note.sine.data();
    bank.cosine = note.cosine.data();
    bank.chorusSine = note.chorusSine.data();
    bank.chorusCosine = note.chorusCosine.data();
    bank.amplitude = note.amplitude.data();

    PartialKernels::Partials in;
    in.stepSine = scratch.turnSine.data();
    in.stepCosine = scratch.turnCosine.data();
    in.chorusStepSine = scratch.chorusTurnSine.data();
    in.chorusStepCosine = scratch.chorusTurnCosine.data();
    in.cubic = { scratch.mainCubic[0].data(), scratch.mainCubic[1].data(), scratch.mainCubic[2].data(),
                 scratch.mainCubic[3].data() };
    in.secondWeight = v.secondWeight.data();
    in.thirdWeight = v.thirdWeight.data();

    in.levelsA = v.levelsA.data();
    in.levelsB = v.levelsB.data();
    in.factor = v.partialFactor.data();
    in.gain = gains.data();
    in.boost = boosts.data();
    in.depth = spectralDepths.data();
    in.active = v.bulkFree && currentShape.bulkHeight > 0.0f ? scratch.activeAudible.data() : scratch.activeLevel.data();
    in.activeLevel = scratch.activeLevel.data();
    in.activeAudible = scratch.activeAudible.data();
    in.heldA = scratch.lfoA.data();
    in.heldB = scratch.lfoB.data();
    in.bandLevel = scratch.bandLevelMod.data();
    in.bandDepth = scratch.bandLfoDepth.data();
    in.lfoRows = scratch.lfoRows;
    in.lfoRowStride = stride;

    const bool crossfade = stereo && scratch.spreadCrossfade;
    in.spreadLeft = stereo ? v.spreadLeft.data() : scratch.monoLeft.data();
    in.spreadRight = stereo ? v.spreadRight.data() : scratch.monoRight.data();
    in.spreadFromLeft = scratch.spreadFromLeft.data();
    in.spreadStepLeft = scratch.spreadStepLeft.data();
    in.spreadFromRight = scratch.spreadFromRight.data();
    in.spreadStepRight = scratch.spreadStepRight.data();

    in.morph = v.morph;
    in.depthA = v.depthA;
    in.depthB = v.depthB;
    in.baseBandCount = v.bandCount;
    in.bulkFree = v.bulkFree;

    // A moving shape's gains at the sub-block's ends, once for every pass
    // below, where they lie on a line between them. Where they do not, each
    // group of the pass follows its own (every sample's inputs needed then).
    if (plan.shapeMoves)
    {
        in.shapeLast = plan.length - 1;
        auto& at = scratch.samples;
        float* gainFirst = scratch.shapeGainFirst.data();
        float* boostFirst = scratch.shapeBoostFirst.data();
        float* gainLast = scratch.shapeGainLast.data();
        float* boostLast = scratch.shapeBoostLast.data();

        // Where only the level moved since the last sub-block's line, this one
        // goes on from its end (the gains there are those of the shape's rule
        // at that sample), which spares working them out at the first sample.
        const auto& amounts = v.envelopeAmounts;
        const auto& before = scratch.lineAmounts;
        const bool goesOn = scratch.shapeAtProbesOnly && scratch.lineTaken && scratch.lineShape == v.shape
                            && before.bands == amounts.bands && before.slope == amounts.slope
                            && before.position == amounts.position && before.width == amounts.width
                            && before.height == amounts.height && scratch.lineBaseCount == v.bandCount
                            && scratch.lineCount == turningPadded && scratch.lineFormant == formant
                            && scratch.lineBulkFree == v.bulkFree;
        bool onLine = goesOn
                      && PartialKernels::continueShapeLine (in, at, formant, in.shapeLast, turningPadded, gainFirst,
                                                            boostFirst, gainLast, boostLast);
        if (! onLine && scratch.shapeAtProbesOnly)
            onLine = PartialKernels::computeShapeLine (in, at, formant, in.shapeLast, turningPadded, gainFirst,
                                                       boostFirst, gainLast, boostLast);

        scratch.lineTaken = onLine;
        if (onLine)
        {
            scratch.lineLevel = scratch.spectralLevels[(size_t) in.shapeLast];
            scratch.lineShape = v.shape;
            scratch.lineAmounts = amounts;
            scratch.lineBaseCount = v.bandCount;
            scratch.lineCount = turningPadded;
            scratch.lineFormant = formant;
            scratch.lineBulkFree = v.bulkFree;
            in.gainFirst = scratch.shapeGainFirst.data();
            in.gainLast = scratch.shapeGainLast.data();
            in.boostFirst = scratch.shapeBoostFirst.data();
            in.boostLast = scratch.shapeBoostLast.data();
            at.shapeOnLineTo = plan.length;
        }
        else
        {
            if (scratch.shapeAtProbesOnly)
                fillMovingShape (plan.length);
            at.shapeOnLineTo = 0;
        }
    }
    else
    {
        scratch.lineTaken = false;
    }

    // A spread crossfade runs over the whole sub-block as it was asked for.
    if (crossfade)
        for (int k = 0; k < plan.length; ++k)
            scratch.samples.fade[(size_t) k] = (float) (k + 1) / (float) plan.requested;

    PartialKernels::Options options;
    options.character = plan.character;
    options.lfoPerSample = scratch.lfoPerSample;
    options.shapeMoves = plan.shapeMoves;
    options.crossfade = crossfade;
    options.formant = formant;

    // The chorus bank sounds and turns for a leading stretch of the sub-block
    // (all of it while the chorus is on; until its fade-out ends otherwise).
    const int chorusLength = std::min (plan.chorusLength, plan.length);
    auto pass = [&] (const PartialKernels::Bank& b, const PartialKernels::Partials& p, int count,
                     PartialKernels::Sums& sums)
    {
        options.chorus = true;
        PartialKernels::renderPartials (b, p, scratch.samples, options, count, 0, chorusLength, sums);
        options.chorus = false;
        PartialKernels::renderPartials (b, p, scratch.samples, options, count, chorusLength, plan.length, sums);
    };

    // On the drive's path the partials near Nyquist are summed apart, and
    // again half a sample later from a copy of their oscillators: the drive's
    // 2x points between samples, which no short interpolator could make.
    const int split = scratch.driveSplit;
    if (split >= turningPadded)
    {
        pass (bank, in, turningPadded, scratch.sums);
        return;
    }

    prepareMidpointBank (split, turningPadded);
    const auto upper = PartialKernels::partialsFrom (in, split);
    PartialKernels::Bank midpointBank { scratch.midSine.data(), scratch.midCosine.data(), scratch.midChorusSine.data(),
                                        scratch.midChorusCosine.data(), scratch.midAmplitude.data() };

    pass (bank, in, split, scratch.sums);
    pass (PartialKernels::bankFrom (bank, split), upper, turningPadded - split, scratch.highSums);
    pass (PartialKernels::bankFrom (midpointBank, split), upper, turningPadded - split, scratch.highMidpointSums);

    for (int k = 0; k < plan.length; ++k)
    {
        scratch.sums.left[k] += scratch.highSums.left[k];
        scratch.sums.right[k] += scratch.highSums.right[k];
    }
}

void TessavinAudioProcessor::Voice::prepareMidpointBank (int first, int count) noexcept
{
    // Each oscillator turned on by half its step: the half angle's cosine is
    // √((1 + cos)/2) and its sine sin / (2 cos(half)), for steps below π (the
    // partials under Nyquist; the others are silent). The amplitudes start
    // where the bank's do, so both passes smooth them alike.
    for (int p = first; p < count; ++p)
    {
        const auto i = (size_t) p;
        const double halfCosine = std::sqrt (std::max (0.0, 0.5 * (1.0 + scratch.turnCosine[i])));
        const double halfSine = scratch.turnSine[i] / (2.0 * std::max (halfCosine, 1.0e-9));
        const double chorusHalfCosine = std::sqrt (std::max (0.0, 0.5 * (1.0 + scratch.chorusTurnCosine[i])));
        const double chorusHalfSine = scratch.chorusTurnSine[i] / (2.0 * std::max (chorusHalfCosine, 1.0e-9));

        const double s = note.sine[i], c = note.cosine[i];
        scratch.midSine[i] = c * halfSine + s * halfCosine;
        scratch.midCosine[i] = c * halfCosine - s * halfSine;
        const double cs = note.chorusSine[i], cc = note.chorusCosine[i];
        scratch.midChorusSine[i] = cc * chorusHalfSine + cs * chorusHalfCosine;
        scratch.midChorusCosine[i] = cc * chorusHalfCosine - cs * chorusHalfSine;
        scratch.midAmplitude[i] = note.amplitude[i];
    }
}

bool TessavinAudioProcessor::Voice::drivesThisSubBlock() const noexcept
{
    return note.driveEngaged || scratch.driveRises;
}

int TessavinAudioProcessor::Voice::driveSplitPartial() const noexcept
{
    // The first partial that may reach the split frequency at its fastest
    // (detune and chorus both sharpening it), rounded down to a whole group
    // of the partial pass so every array stays aligned.
    const auto& v = params;
    const double fastest = v.pitch * std::max (v.detuneRatio, 1.0 / v.detuneRatio) * v.chorusRatio;
    if (! (fastest > 0.0))
        return stride;

    const double reach = VoiceDrive::splitFrequency / fastest - 1.0;
    if (reach >= (double) stride)
        return stride;

    constexpr int group = 2 * PartialKernels::maxLanes;
    const int first = std::max (0, (int) std::ceil (reach));
    return first / group * group;
}

namespace
{
    /**
        out += from · amp (· pan): a voice's sub-block onto the output. The
        pointers are parameters marked restrict, so the loop runs on vectors
        (GCC drops restrict on local pointers and would need more run-time
        overlap checks than it makes for seven arrays).
    */
    void addScaled (float* __restrict out, const float* __restrict from, const float* __restrict amp,
                    const float* __restrict pan, int length) noexcept
    {
        if (pan != nullptr)
            for (int k = 0; k < length; ++k)
                out[k] += from[k] * amp[k] * pan[k];
        else
            for (int k = 0; k < length; ++k)
                out[k] += from[k] * amp[k];
    }
}

void TessavinAudioProcessor::Voice::writeOutput (juce::AudioBuffer<float>& buffer, int hostStart, int length) noexcept
{
    const bool stereo = buffer.getNumChannels() > 1;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // normaliser × sum through the voice drive: unshaped until the drive first
    // rises in a note, then on the drive's path to the note's end.
    alignas (32) std::array<float, subBlockLength> shapedLeft, shapedRight;
    if (drivesThisSubBlock())
    {
        driveChannels (stereo ? 2 : 1, shapedLeft.data(), shapedRight.data(), length);
        note.driveEngaged = true;
    }
    else
    {
        PartialKernels::shapeOutput (scratch.sums.left, scratch.normaliser.data(), scratch.driveK.data(),
                                     scratch.driveScale.data(), outputHeadroom, shapedLeft.data(), length);
        if (stereo)
            PartialKernels::shapeOutput (scratch.sums.right, scratch.normaliser.data(), scratch.driveK.data(),
                                         scratch.driveScale.data(), outputHeadroom, shapedRight.data(), length);

        // The latest sums, to start the path from should the drive rise.
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            auto& recent = note.recentSums[(size_t) c];
            const float* shaped = c == 0 ? shapedLeft.data() : shapedRight.data();
            if (length >= VoiceDrive::primeLength)
            {
                // A fixed size, so the copy is a few moves rather than a library call.
                std::copy (shaped + length - VoiceDrive::primeLength, shaped + length, recent.begin());
                continue;
            }
            const int keep = VoiceDrive::primeLength - length;
            std::copy (recent.end() - keep, recent.end(), recent.begin());
            std::copy (shaped, shaped + length, recent.begin() + keep);
        }
    }

    if (! isTail && length > 0)
    {
        // The sounding voice: plain loops over the sub-block, one per channel layout.
        const float* amp = scratch.amp.data();
        const float* panLeft = scratch.panLeft.data();
        const float* panRight = scratch.panRight.data();
        const float* fromLeft = shapedLeft.data();
        const float* fromRight = shapedRight.data();
        float* outLeft = left + hostStart;
        const int last = length - 1;

        if (stereo)
        {
            addScaled (outLeft, fromLeft, amp, panLeft, length);
            addScaled (right + hostStart, fromRight, amp, panRight, length);
            lastOutput = { fromLeft[last] * amp[last] * panLeft[last], fromRight[last] * amp[last] * panRight[last] };
        }
        else
        {
            addScaled (outLeft, fromLeft, amp, nullptr, length);
            lastOutput = { fromLeft[last] * amp[last], 0.0f };
        }

        hasRendered = true;
        return;
    }

    for (int k = 0; k < length; ++k)
    {
        const auto i = (size_t) k;
        const float amp = scratch.amp[i];
        float outLeft, outRight = 0.0f;
        if (stereo)
        {
            outLeft = shapedLeft[i] * amp * scratch.panLeft[i];
            outRight = shapedRight[i] * amp * scratch.panRight[i];
        }
        else
        {
            outLeft = shapedLeft[i] * amp;
        }

        if (isTail)
        {
            const float fadeGain = (float) fadeRemaining / (float) fadeLength;
            outLeft = (fadeCarry[0] + outLeft) * fadeGain;
            outRight = (fadeCarry[1] + outRight) * fadeGain;
            --fadeRemaining;
        }

        left[hostStart + k] += outLeft;
        if (stereo)
            right[hostStart + k] += outRight;

        lastOutput = { outLeft, outRight };
    }

    if (length > 0)
        hasRendered = true;
}

void TessavinAudioProcessor::Voice::driveChannels (int channelCount, float* shapedLeft, float* shapedRight,
                                                   int length) noexcept
{
    // Both channels in one call: they share the drive per sample, and the
    // path turns the double sums into its inputs itself.
    const bool split = scratch.driveSplit < stride;
    const VoiceDrive::Sums sums[2] = {
        { scratch.sums.left, split ? scratch.highSums.left : nullptr, split ? scratch.highMidpointSums.left : nullptr },
        { scratch.sums.right, split ? scratch.highSums.right : nullptr, split ? scratch.highMidpointSums.right : nullptr },
    };
    float* const shaped[2] = { shapedLeft, shapedRight };

    const bool engaging = ! note.driveEngaged;
    if (engaging)
        for (int c = 0; c < channelCount; ++c)
            VoiceDrive::prime (note.driveChannels[(size_t) c], note.recentSums[(size_t) c].data());

    VoiceDrive::Shape shape;
    shape.gain = scratch.driveK.data();
    shape.scale = scratch.driveScale.data();
    shape.headroom = outputHeadroom;
    shape.meanShare = VoiceDrive::meanShareForPitch (params.pitch);
    VoiceDrive::processVoice (note.driveChannels.data(), sums, channelCount, scratch.normaliser.data(), shape, shaped,
                              length);

    // Onto the path mid-note: from the unshaped sum to the path's output over
    // this sub-block, so its delay comes in without a step.
    if (engaging)
        for (int c = 0; c < channelCount; ++c)
        {
            alignas (32) std::array<float, subBlockLength> whole, low, highMidpoint;
            VoiceDrive::normalise (sums[c].whole, nullptr, nullptr, scratch.normaliser.data(), whole.data(), low.data(),
                                   highMidpoint.data(), length);
            for (int k = 0; k < length; ++k)
            {
                const float fade = (float) (k + 1) / (float) length;
                shaped[c][k] = whole[(size_t) k] + (shaped[c][k] - whole[(size_t) k]) * fade;
            }
        }
}

void TessavinAudioProcessor::Voice::finishCall (int samplesRendered, bool ended)
{
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double n = (double) samplesRendered;
    const double pull = 1.0 - std::exp (-n / (sampleRate * lfoPullSeconds));

    // Per-note LFO phases: each band runs at its own ratio and is pulled back
    // toward its whole-cycle relation to the note's phase.
    for (size_t k = 0; k < 3; ++k)
    {
        const double increment = owner.lfoModStates[k].phaseIncrement;
        note.lfoPhases[k] += n * increment;
        pullBandPhases (note.bandLfoPhases[k].data(), owner.blockBandLfoSpeedRatio.data(), note.lfoPhases[k],
                        n * increment, pull, numPartials);
    }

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

void TessavinAudioProcessor::Voice::publishDisplayValues()
{
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    owner.env3Level = note.env3Level;
    owner.env4Level = note.env4Level;
    owner.releaseSeconds.exchange (note.releaseClock >= 0.0 ? note.releaseClock / sampleRate : -1.0);
    owner.noteSeconds.exchange (note.noteClock / sampleRate);
    owner.spectralEnvLevel.exchange (spectralLevel);

    for (size_t i = 0; i < (size_t) TessavinIds::numModTargets; ++i)
        owner.modValues[i].exchange (lastMod[i]);
    for (size_t band = 0; band < (size_t) numPartials; ++band)
        owner.bandLfoMod[band].exchange (scratch.bandLevelMod[band]);
}

void TessavinAudioProcessor::Voice::clearDisplayValues()
{
    owner.env3Level = 0.0f;
    owner.env4Level = 0.0f;
    owner.noteSeconds.exchange (-1.0);
    owner.spectralEnvLevel.exchange (0.0f);

    for (auto& value : owner.modValues)
        value.exchange (0.0f);
    for (auto& value : owner.bandLfoMod)
        value.exchange (0.0f);
}
