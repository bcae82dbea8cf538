#include "engine/Voice.h"

// The voice's parameters: the per-call snapshot of the processor's values,
// the per-sub-block modulation, and the parameters derived from both
// (computeVoiceParams), with the oscillators' rotation steps and the
// character cubic made from them.

#include "engine/ModulationMatrix.h"
#include "engine/dsp/VoiceInternals.h"
#include "engine/dsp/VoiceParamKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace PartialLayout;
using namespace VoiceInternals;

namespace
{
    /** Set by the accuracy tests only (see setExactVoiceParams). */
    std::atomic<bool> exactVoiceParams { false };

    /** Set by the tests only (see setRecomputeVoiceParams). */
    std::atomic<bool> recomputeVoiceParams { false };

    /** Cleared by the tests only (see setLfoCallRuns). */
    std::atomic<bool> lfoCallRunsOn { true };

    /**
        The modulation computeVoiceParams makes afresh every sub-block (it
        does not read the band levels), and a mask of the rest; and a mask of
        the rest without the pan and the shape (see applySpectralShapeModulation),
        which are made apart.
    */
    constexpr int restModulationLeftOut[] = { modPitch, modTilt, modOddEven, modMorph, modBandLevels };
    constexpr int panAndShapeModulation[] = { modPan,    modBands,      modSlope,     modBulkPosition,
                                              modCutoff, modBulkHeight, modResonance, modBulkWidth };
    using ModulationMask = std::array<std::uint32_t, std::tuple_size<ModulationVector>::value>;
    const auto restModulationMask = []
    {
        ModulationMask mask;
        mask.fill (~0u);
        for (const int target : restModulationLeftOut)
            mask[(size_t) target] = 0u;
        return mask;
    }();
    const auto otherModulationMask = []
    {
        auto mask = restModulationMask;
        for (const int target : panAndShapeModulation)
            mask[(size_t) target] = 0u;
        return mask;
    }();

    /** Puts a value read for this block into its block copy; true when it changed by a bit. */
    bool take (float value, float& held) noexcept
    {
        // Compared as whole words: a library call per value would cost more than the rest of the block's reading.
        std::uint32_t now, before;
        std::memcpy (&now, &value, sizeof (now));
        std::memcpy (&before, &held, sizeof (before));
        held = value;
        return now != before;
    }

    using BandValues = std::array<std::atomic<float>, TessavinIds::numBands>;
    using BandCopy = std::array<float, TessavinIds::numBands>;

    /**
        Takes two band arrays into their block copies (the bands first in
        copies that may be padded, the padding left alone), moving the serial
        when either changed by a bit.
    */
    template <size_t size>
    void takeBands (const BandValues& first, std::array<float, size>& firstHeld, const BandValues& second,
                    std::array<float, size>& secondHeld, std::uint64_t& serial) noexcept
    {
        static_assert (size >= (size_t) TessavinIds::numBands, "a copy holds every band");

        // Each value is read on its own (each is atomic alone); the copies
        // are compared and kept whole, which small host blocks do every call.
        BandCopy firstNow, secondNow;
        for (size_t band = 0; band < (size_t) TessavinIds::numBands; ++band)
        {
            firstNow[band] = first[band].load();
            secondNow[band] = second[band].load();
        }
        const bool moved = std::memcmp (firstNow.data(), firstHeld.data(), sizeof (BandCopy)) != 0
                           || std::memcmp (secondNow.data(), secondHeld.data(), sizeof (BandCopy)) != 0;
        std::copy (firstNow.begin(), firstNow.end(), firstHeld.begin());
        std::copy (secondNow.begin(), secondNow.end(), secondHeld.begin());
        if (moved)
            ++serial;
    }
}

void TessavinAudioProcessor::takeBandLfoLayout() noexcept
{
    takeBands (bandLfoPosition, blockBandLfoPosition, bandLfoSpeedRatio, blockBandLfoSpeedRatio,
               blockBandLfoLayoutSerial);
}

void TessavinAudioProcessor::prepareVoiceBlockData() noexcept
{
    // The band depths, and a serial that moves whenever one changes by a bit,
    // so that a voice takes them (and compares them with its own) only then.
    takeBands (bandLfoDepth, blockBandLfoDepth, bandSpectralDepth, blockBandSpectralDepth, blockBandDepthSerial);

    // The envelopes' times: a voice sets its envelopes afresh only when they moved.
    const auto& b = bound;
    const BoundParameters::Value times[] = {
        b.attack, b.decay, b.sustain, b.release,
        b.filterAttack, b.filterDecay, b.filterSustain, b.filterRelease,
        b.env[0].attack, b.env[0].decay, b.env[0].sustain, b.env[0].release,
        b.env[1].attack, b.env[1].decay, b.env[1].sustain, b.env[1].release,
    };
    static_assert (std::size (times) == std::tuple_size<decltype (blockEnvelopeTimes)>::value);
    bool timesMoved = false;
    for (size_t i = 0; i < blockEnvelopeTimes.size(); ++i)
        timesMoved |= take (load (times[i]), blockEnvelopeTimes[i]);
    if (timesMoved)
        ++blockEnvelopeSerial;

    // The voices' snapshot, whose serial moves whenever a voice's comparison
    // would find it changed: equal to the last block's, it is equal to every
    // earlier one back to the serial's last move.
    VoiceParamSnapshot next;
    Voice::takeParameterSnapshot (*this, next);
    if (! Voice::sameSpectra (next, blockVoiceSnapshot) || ! Voice::sameVoiceSnapshot (next, blockVoiceSnapshot))
        ++blockVoiceSnapshotSerial;
    blockVoiceSnapshot = next;
    std::copy (next.levelsA.begin(), next.levelsA.end(), blockLevelsA.begin());
    std::copy (next.levelsB.begin(), next.levelsB.end(), blockLevelsB.begin());

    // The band-level turns of LFOs 2 to 4 for this block's rates and layout:
    // a voice's chain that goes on from the block before turns at these
    // (a chain at another rate or layout starts afresh, and makes them then).
    for (int k = 0; k < 3; ++k)
        getBandLfoTurnSteps (k, lfoModStates[(size_t) k].phaseIncrement);
}

void TessavinAudioProcessor::Voice::takeParameterSnapshot (const TessavinAudioProcessor& processor,
                                                           VoiceParamSnapshot& q) noexcept
{
    const auto& b = processor.bound;

    for (size_t p = 0; p < (size_t) numPartials; ++p)
    {
        q.levelsA[p] = load (b.harmonic[p]) * 0.01f;
        q.levelsB[p] = processor.levelsB[p].load();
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

bool TessavinAudioProcessor::Voice::sameSpectra (const VoiceParamSnapshot& a, const VoiceParamSnapshot& b) noexcept
{
    return std::memcmp (a.levelsA.data(), b.levelsA.data(), sizeof (a.levelsA)) == 0
        && std::memcmp (a.levelsB.data(), b.levelsB.data(), sizeof (a.levelsB)) == 0;
}

bool TessavinAudioProcessor::Voice::sameVoiceSnapshot (const VoiceParamSnapshot& a, const VoiceParamSnapshot& b) noexcept
{
    return a.morph == b.morph && a.octaveShift == b.octaveShift && a.bandCount == b.bandCount
        && a.detune == b.detune && a.chorus == b.chorus && a.stereoSpread == b.stereoSpread
        && a.spectralSlope == b.spectralSlope && a.spectralBulk == b.spectralBulk
        && a.spectralBulkPosition == b.spectralBulkPosition && a.spectralBulkWidth == b.spectralBulkWidth
        && a.spectralBandsAmount == b.spectralBandsAmount && a.spectralSlopeAmount == b.spectralSlopeAmount
        && a.spectralBulkPositionAmount == b.spectralBulkPositionAmount
        && a.spectralBulkWidthAmount == b.spectralBulkWidthAmount
        && a.spectralBulkHeightAmount == b.spectralBulkHeightAmount
        && a.spectralEnvAmount == b.spectralEnvAmount && a.ampVelocity == b.ampVelocity
        && a.ampVolume == b.ampVolume && a.ampPan == b.ampPan && a.lfoDepthA == b.lfoDepthA
        && a.lfoDepthB == b.lfoDepthB && a.lfoMorph == b.lfoMorph && a.bulkModeFree == b.bulkModeFree;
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
    else if (owner.padResting)
    {
        // Likewise, for this voice's velocity.
        const auto& offsets = owner.restingPadOffsets (note.velocity);
        mod = offsets.mod;
        gain *= offsets.gain;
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

        // A plain shape from the run made for the sub-blocks from here on, or
        // from one made now where more than this sub-block is left of the call
        // (one value alone costs less on its own).
        if (isPlainLfoShape (lfo.shapeCode))
        {
            auto& run = lfoValueRun;
            const auto offset = (unsigned) (samplesRendered - run.from);
            auto index = offset / (unsigned) subBlockLength;
            const bool inRun = run.from >= 0 && offset % (unsigned) subBlockLength == 0 && index < (unsigned) run.count;
            if (inRun || callSamples - samplesRendered > subBlockLength)
            {
                if (! inRun)
                {
                    makeLfoValueRun (startSample, samplesRendered);
                    index = 0;
                }
                values[k] = run.values[(size_t) k][index];
                continue;
            }

            // The call's last sub-block, as every call of a small host block
            // is: from the run made for the calls to come, where this call's
            // phase (formed as the scalar evaluation forms it) is the one foreseen.
            if (lfoCallRunsOn.load (std::memory_order_relaxed))
            {
                const double base = lfo.perNote ? note.lfoPhases[(size_t) k] : lfo.phase;
                const int callOffset = lfo.perNote ? samplesRendered : startSample;
                const double phase = base + lfo.phaseIncrement * callOffset;
                auto& callRun = lfoCallRuns[(size_t) k];
                const auto next = (size_t) callRun.next;
                if (callRun.shapeCode == lfo.shapeCode && callRun.next < callRun.count
                    && std::memcmp (&callRun.phases[next], &phase, sizeof (double)) == 0)
                {
                    values[k] = callRun.values[next];
                    callRun.next = (int) next + 1;
                }
                else
                {
                    values[k] = makeLfoCallRun (k, base, callOffset);
                }
                continue;
            }
        }

        auto& cycle = lfoValueCycles[(size_t) k];
        if (lfo.perNote)
            values[k] = owner.getBlockLfoValue (k + 1, lfo.shapeCode,
                                                note.lfoPhases[(size_t) k] + lfo.phaseIncrement * samplesRendered,
                                                note.seed + k, cycle);
        else
            values[k] = owner.getBlockLfoValue (k + 1, lfo.shapeCode, lfo.phase + lfo.phaseIncrement * startSample,
                                                1000 + k, cycle);
    }

    owner.applyPlannedLfoModulation (mod, gain, values);
}

void TessavinAudioProcessor::Voice::setLfoCallRuns (bool runs) noexcept
{
    lfoCallRunsOn.store (runs, std::memory_order_relaxed);
}

void TessavinAudioProcessor::Voice::makeLfoValueRun (int startSample, int samplesRendered) noexcept
{
    // The sub-blocks from this one to the call's end (at most a run's
    // length), each LFO's phases as the scalar evaluation forms them.
    const int remaining = (std::max (callSamples - samplesRendered, 1) + subBlockLength - 1) / subBlockLength;
    const int count = std::min (remaining, (int) LfoValueRun::length);
    alignas (64) std::array<double, LfoValueRun::length> phases;
    auto& run = lfoValueRun;
    for (int k = 0; k < 3; ++k)
    {
        const auto& lfo = owner.lfoModStates[(size_t) k];
        if (! lfo.routes.active || ! isPlainLfoShape (lfo.shapeCode))
            continue;

        for (int j = 0; j < count; ++j)
        {
            const int at = j * subBlockLength;
            phases[(size_t) j] = lfo.perNote ? note.lfoPhases[(size_t) k] + lfo.phaseIncrement * (samplesRendered + at)
                                             : lfo.phase + lfo.phaseIncrement * (startSample + at);
        }
        getLfoShapeValues (lfo.shapeCode, phases.data(), 0, 0, nullptr, run.values[(size_t) k].data(), count);
    }
    run.from = samplesRendered;
    run.count = count;
}

float TessavinAudioProcessor::Voice::makeLfoCallRun (int k, double base, int offset) noexcept
{
    const auto& lfo = owner.lfoModStates[(size_t) k];
    const double increment = lfo.phaseIncrement;
    const double phase = base + increment * offset;
    auto& run = lfoCallRuns[(size_t) k];

    // After every call the phase moves by the call's length times the
    // increment (finishCall for a per-note LFO, the processor's advance for a
    // shared one). The calls to come are made in one pass once a call took
    // the phase foreseen for it; until then one value at a time.
    const bool foreseen = run.shapeCode == lfo.shapeCode && run.next == run.count && run.count > 0
                          && std::memcmp (&run.following, &phase, sizeof (double)) == 0;
    const int count = foreseen ? LfoCallRun::length : 1;
    const double advance = (double) callSamples * increment;
    double start = base;
    for (int j = 0; j < count; ++j)
    {
        run.phases[(size_t) j] = start + increment * offset;
        start += advance;
    }
    run.following = start + increment * offset;

    if (count == 1)
        run.values[0] = getLfoShapeValue (lfo.shapeCode, phase, 0);
    else
        getLfoShapeValues (lfo.shapeCode, run.phases.data(), 0, 0, nullptr, run.values.data(), count);
    run.shapeCode = lfo.shapeCode;
    run.count = count;
    run.next = 1;
    return run.values[0];
}

void TessavinAudioProcessor::Voice::computeVoiceParams (const VoiceParamSnapshot& q, const ModulationVector& mod,
                                                         float volumeGain, float morphOffset)
{
    const bool wasValid = paramsValid;
    const bool exact = exactVoiceParams.load (std::memory_order_relaxed);
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const auto& v = params;

    // Everything but the pitch, the tilt, the odd/even, the morph, the pan and
    // the shape (which LFOs and envelopes move most) holds while the snapshot,
    // the gain and the rest of the modulation do: those parts are then left as
    // they are. (The band levels are not read here.)
    // Compared through a mask rather than a copy with those entries cleared:
    // the copy's single stores, read back at once as vectors, would wait
    // for the stores to land.
    const bool inputsHeld = wasValid && ! snapshotChanged && volumeGain == restVolumeGain
                            && ! recomputeVoiceParams.load (std::memory_order_relaxed);
    const bool sameRest = inputsHeld && sameBitsWhere (mod, restModulation, restModulationMask.data());
    // Where the rest moved, the pan and the shape (which an LFO on the pan or
    // the formant moves every sub-block) may have moved alone: they are then
    // made alone.
    const bool sameOther = sameRest
                           || (inputsHeld && sameBitsWhere (mod, restModulation, otherModulationMask.data()));
    if (! sameRest)
    {
        restModulation = mod;
        for (const int target : restModulationLeftOut)
            restModulation[(size_t) target] = 0.0f;
        restVolumeGain = volumeGain;
        if (! sameOther)
            computeRestOfParams (q, mod);
        computeShapeParams (q, mod);
    }

    computeMorphAndPitch (q, mod, morphOffset, exact, sampleRate);

    // Oscillator coefficients for all 50 partials, so a partial that keeps fading
    // after the count drops still turns at its own frequency. Made straight
    // after the pitch: their chain of dependent steps then runs alongside the
    // levels and the normaliser, which do not wait on it.
    if (! wasValid || v.pitch != coefficientPitch || v.detuneRatio != coefficientDetuneRatio
        || v.chorusRatio != coefficientChorusRatio || v.chorusOn != coefficientChorusOn
        || sampleRate != coefficientSampleRate || exact != coefficientsExact)
        computeOscillatorCoefficients (exact, sampleRate, wasValid);

    const bool sameSpectra = wasValid && ! spectraChanged;
    computeLevelsAndFactors (mod, exact);
    computeNormaliser (q, exact, sameSpectra);

    // The spread crosses over only in the sub-block it moved in.
    scratch.spreadCrossfade = false;
    if (! sameOther)
        computeStereoAndGain (q, mod, volumeGain, wasValid);
    if (! sameRest)
        computePan (q, mod);
}

inline void TessavinAudioProcessor::Voice::computeRestOfParams (const VoiceParamSnapshot& q,
                                                                const ModulationVector& mod) noexcept
{
    // Everything of the first part that neither the pitch, the tilt, the
    // odd/even, the morph, the pan, the shape nor the band levels reach.
    auto& v = params;

    // Envelope amounts.
    const float envAmount = clampTo (q.spectralEnvAmount + mod[modSpectralEnv], 0.0f, 1.0f);
    v.envelopeAmounts = { q.spectralBandsAmount * envAmount, q.spectralSlopeAmount * envAmount,
                          q.spectralBulkPositionAmount * envAmount, q.spectralBulkWidthAmount * envAmount,
                          q.spectralBulkHeightAmount * envAmount };
    const auto& e = v.envelopeAmounts;
    v.envelopeMovesShape = e.bands != 0.0f || e.slope != 0.0f || e.position != 0.0f || e.width != 0.0f
                           || e.height != 0.0f;
    v.bulkFree = q.bulkModeFree;

    // Detune and chorus.
    const float detuneCents = clampTo (q.detune + 25.0f * mod[modDetune], 0.0f, 25.0f);
    const float chorusCents = clampTo (q.chorus + 25.0f * mod[modChorus], 0.0f, 25.0f);
    if (detuneCents != ratioDetuneCents)
    {
        ratioDetuneCents = detuneCents;
        detuneRatioValue = std::pow (2.0, (double) detuneCents / 1200.0);
        v.inverseDetuneRatio = 1.0 / detuneRatioValue;
    }
    if (chorusCents != ratioChorusCents)
    {
        ratioChorusCents = chorusCents;
        chorusRatioValue = std::pow (2.0, (double) chorusCents / 1200.0);
        v.inverseChorusRatio = 1.0 / chorusRatioValue;
    }
    v.detuneRatio = detuneRatioValue;
    v.chorusOn = chorusCents > 0.01f;
    v.chorusRatio = chorusRatioValue;
}

inline void TessavinAudioProcessor::Voice::computeShapeParams (const VoiceParamSnapshot& q,
                                                               const ModulationVector& mod) noexcept
{
    auto& v = params;

    v.shape = applySpectralShapeModulation ({ q.bandCount, q.spectralSlope, q.spectralBulk,
                                              q.spectralBulkPosition, q.spectralBulkWidth }, mod);
    v.bandCount = v.shape.bandCount;
    // With every amount ±0 the envelope leaves the shape where it is at any
    // level a sub-block starts from: made here, once while the rest holds,
    // not every sub-block. (The tests' full recompute makes it every time.)
    v.shapeHeld = ! v.envelopeMovesShape && ! recomputeVoiceParams.load (std::memory_order_relaxed);
    if (v.shapeHeld)
        v.heldShape = applySpectralEnvelope (v.shape, 1.0f, v.envelopeAmounts);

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
}

inline void TessavinAudioProcessor::Voice::computeMorphAndPitch (const VoiceParamSnapshot& q, const ModulationVector& mod,
                                                                 float morphOffset, bool exact, double sampleRate) noexcept
{
    auto& v = params;

    // The morph moves with the master LFO's block value as well.
    v.morph = applyMorphModulation (q.morph, mod, morphOffset);

    // Pitch.
    const double octaves = (double) q.octaveShift + (double) mod[modPitch];
    v.pitch = (exact ? std::pow (2.0, octaves) : std::exp2 (octaves)) * note.bendRatio * note.glideFrequency;

    v.audibleCount = audiblePartialCount (sampleRate, v.detuneRatio * v.pitch * v.chorusRatio, v.partialCount);
}

inline void TessavinAudioProcessor::Voice::computeLevelsAndFactors (const ModulationVector& mod, bool exact) noexcept
{
    auto& v = params;

    // Levels with the odd/even and tilt factors; the partials above the count stay silent.
    const float oddEven = mod[modOddEven];
    const float tilt = mod[modTilt];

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
    // The spectra in padded arrays, so the level pass runs over whole vectors:
    // the processor's, of the snapshot q is (every voice reads the same).
    levelIn.levelsA = owner.blockLevelsA.data();
    levelIn.levelsB = owner.blockLevelsB.data();
    levelIn.morph = morph;
    levelIn.count = count;
    levelIn.audible = v.audibleCount;
    VoiceParamKernels::computeLevels (levelIn, { factors.data(), v.partialFactor.data(), v.levelsA.data(),
                                                 v.levelsB.data(), nullptr, scratch.activeAudible.data(),
                                                 scratch.activeLevel.data() });
}

inline void TessavinAudioProcessor::Voice::computeNormaliser (const VoiceParamSnapshot& q, bool exact,
                                                              bool sameSpectra) noexcept
{
    auto& v = params;
    const int count = v.partialCount;
    const float morph = v.morph;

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
        if (exact)
        {
            for (int p = 0; p < v.partialCount; ++p)
            {
                const float d = ((float) p - (v.shape.bulkPosition - 1.0f)) / v.shape.bulkWidth;
                sum += std::exp (-(d * d)) * scale * v.partialFactor[(size_t) p] * spectralDepths[(size_t) p];
            }
        }
        else
        {
            // The formant's gaussians as the spectral gains take them (a
            // modulated formant moves every sub-block, and a library
            // exponential per partial cost more than the rest of the
            // parameters); with no envelope on the formant the gains then
            // find them made.
            const float* gaussian = bulkGaussiansFor (v.shape.bulkPosition, v.shape.bulkWidth, v.partialCount);
            for (int p = 0; p < v.partialCount; ++p)
                sum += gaussian[p] * scale * v.partialFactor[(size_t) p] * spectralDepths[(size_t) p];
        }
    }
    v.normaliser = outputHeadroom / std::max (sum, 1.0f);
}

inline void TessavinAudioProcessor::Voice::computeOscillatorCoefficients (bool exact, double sampleRate,
                                                                          bool wasValid) noexcept
{
    auto& v = params;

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
    const double chorusScale = v.inverseChorusRatio;
    const double D = v.detuneRatio;

    if (exact)
    {
        fillExactRotation (a, D, mainScale, chorusScale);
        stepsInTurns = chorusStepsInTurns = false;
        wholeTurnsValid = chorusWholeTurnsValid = false;
        wholeTurnsKnown = chorusWholeTurnsKnown = 0;
    }
    else
    {
        // Straight into the turns of the partial pass: what prepareRotation
        // makes for all 50 partials. The params' steps are copied from
        // them only when a turning count below 50 needs them, which is
        // rare, instead of being written every time the pitch moves. The
        // chorus bank turns only with the chorus on (a change of that
        // makes them again), so without it its steps are not made.
        // The turns of a whole sub-block with them, each angle that many
        // times larger: the partial pass's double banks turn by them once a
        // call, where raising every step to that power cost more.
        const bool chorus = v.chorusOn;
        const VoiceParamKernels::RotationSteps wholeTurns { scratch.wholeTurnSine.data(), scratch.wholeTurnCosine.data(),
                                                            chorus ? scratch.chorusWholeTurnSine.data() : nullptr,
                                                            chorus ? scratch.chorusWholeTurnCosine.data() : nullptr };
        VoiceParamKernels::fillRotationSteps (a, D, mainScale, chorusScale,
                                              { scratch.turnSine.data(), scratch.turnCosine.data(),
                                                chorus ? scratch.chorusTurnSine.data() : nullptr,
                                                chorus ? scratch.chorusTurnCosine.data() : nullptr },
                                              nullptr, &wholeTurns, (double) PartialKernels::maxSamples);
        stepsInTurns = true;
        chorusStepsInTurns = chorusStepsInTurns || chorus;
        rotationTurning = numPartials;
        wholeTurnsValid = true;
        wholeTurnsKnown = stride;
        if (chorus)
        {
            chorusWholeTurnsValid = true;
            chorusWholeTurnsKnown = stride;
        }
    }

    // The character's weights wait for a sub-block that shapes with them: a
    // voice without character (most, and every one whose pitch an LFO moves
    // would otherwise make them each sub-block) never does.
    weightsAngle = a;
    weightsDetune = D;
    weightsStale = true;
    weightsReset = weightsReset || ! wasValid;
    if (recomputeVoiceParams.load (std::memory_order_relaxed))
        updateCharacterWeights();
}

void TessavinAudioProcessor::Voice::updateCharacterWeights() noexcept
{
    if (! weightsStale)
        return;
    computeCharacterWeights (weightsAngle, weightsDetune, ! weightsReset);
    weightsStale = weightsReset = false;
}

inline void TessavinAudioProcessor::Voice::computeCharacterWeights (double a, double D, bool wasValid) noexcept
{
    auto& v = params;

    // The character's harmonic weights; the cubic made from them is kept
    // while they hold. Far below Nyquist both sit at their full value: a
    // partial n turns by at most n·a·max(D, 1/D)·ratio, and up to an angle
    // of 0.83 (the third harmonic's fade starts at 0.8·π/3 = 0.8378, far
    // beyond the products' rounding) the limits hold, so only the partials
    // above are worked out.
    // The coefficients' detune is the voice's own, whose reciprocal is kept.
    const double inverseD = D == v.detuneRatio ? v.inverseDetuneRatio : 1.0 / D;
    const double chorusRatio = v.chorusRatio;
    const double stepBound = a * std::max (1.0, std::max (D, inverseD)) * chorusRatio;
    const double reach = 0.83 / stepBound;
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
    // With every partial below `full` there is nothing to work out (most
    // voices, however their pitch moves).
    const bool differs = full < numPartials
                         && VoiceParamKernels::computeCharacterWeights (a, D, inverseD, chorusRatio, full,
                                                                        second.data(), third.data());
    // Those below `full` hold their weights, so the cubics below it stay.
    if (differs)
        firstChanged = std::min (firstChanged, full);
    if (firstChanged < stride)
    {
        cubicsStaleFrom = cubicsValid ? firstChanged : std::min (cubicsStaleFrom, firstChanged);
        cubicsValid = false;
    }
}

inline void TessavinAudioProcessor::Voice::computeStereoAndGain (const VoiceParamSnapshot& q, const ModulationVector& mod,
                                                                 float volumeGain, bool wasValid) noexcept
{
    auto& v = params;

    // Stereo spread (crossfaded over this sub-block when it moved), pan, gain
    // and the master LFO's depths.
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

    v.gain = q.ampVolume * q.ampVolume * volumeGain;
    v.velocitySensitivity = q.ampVelocity;
    v.depthB = modulateSignedDepth (q.lfoDepthB, mod[modMasterLfoDepth]);
    v.depthA = modulateSignedDepth (q.lfoDepthA, mod[modMasterLfoDepth]);
}

inline void TessavinAudioProcessor::Voice::computePan (const VoiceParamSnapshot& q, const ModulationVector& mod) noexcept
{
    auto& v = params;
    const float panInput = q.ampPan + mod[modPan];
    if (! (panInput == panGainsInput))
    {
        const auto pan = computePanGains (panInput);
        panGainsInput = panInput;
        v.panLeft = pan.left;
        v.panRight = pan.right;
    }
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

bool TessavinAudioProcessor::Voice::recomputesEveryPart() noexcept
{
    return recomputeVoiceParams.load (std::memory_order_relaxed);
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

    // The whole-sub-block turns likewise, where they are known that far: the
    // identity above the turning count.
    const auto limitWholeTurns = [turns] (double* sine, double* cosine, bool& valid, int& known)
    {
        valid = turns <= known;
        if (! valid)
            return;
        for (int p = std::max (turns, 0); p < stride; ++p)
        {
            sine[p] = 0.0;
            cosine[p] = 1.0;
        }
        known = std::max (turns, 0);
    };
    limitWholeTurns (scratch.wholeTurnSine.data(), scratch.wholeTurnCosine.data(), wholeTurnsValid, wholeTurnsKnown);
    limitWholeTurns (scratch.chorusWholeTurnSine.data(), scratch.chorusWholeTurnCosine.data(), chorusWholeTurnsValid,
                     chorusWholeTurnsKnown);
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
