#include "engine/Voice.h"

// One sub-block of the voice: glide, modulation and cached parameters, then
// everything per sample that does not depend on a partial (envelopes,
// character, spectral shape, chorus mix, smoothers, voice drive) and the
// spectral gains.

#include "engine/dsp/VoiceInternals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

using namespace PartialLayout;
using namespace VoiceInternals;

namespace
{
    /** A partial count rounded up to whole vectors of eight, within the arrays. */
    constexpr int wholeVectorsOfEight (int count) noexcept
    {
        return std::min (stride, (count + 7) / 8 * 8);
    }
    static_assert (stride % 8 == 0, "whole vectors of eight end at the arrays' end");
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
    // Published after the call's last sub-block (see finishCall).
    if (samplesRendered + length >= callSamples)
        lastMod = mod;

    const float characterTarget = clampTo (load (owner.bound.character) + mod[modCharacter], 0.0f, 1.0f);
    if (! approximatelyEqual (characterTarget, note.character.getTargetValue()))
        note.character.setTargetValue (characterTarget);

    const float driveTarget = clampTo (load (owner.bound.voiceDrive) + mod[modVoiceDrive], 0.0f, 1.0f);
    if (! approximatelyEqual (driveTarget, note.drive.getTargetValue()))
        note.drive.setTargetValue (driveTarget);

    const float morphAmount = modulateSignedDepth (snapshot.lfoMorph, mod[modMasterLfoDepth]);
    const float morphOffset = morphAmount != 0.0f ? morphAmount * owner.getMasterLfoBlockValue (hostStart) : 0.0f;

    // The modulation moves most often: it is compared first, the pitch (which
    // LFOs move most) on its own before the whole vector, whose loads would
    // wait for the single stores that just made it.
    const auto pitchBits = [] (const ModulationVector& m)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &m[modPitch], sizeof (bits));
        return bits;
    };
    if (! (paramsValid && pitchBits (mod) == pitchBits (cachedMod) && sameBits (mod, cachedMod)
           && volumeGain == cachedVolumeGain && morphOffset == cachedMorphOffset
           && note.glideFrequency == cachedGlideFrequency && note.bendRatio == cachedBendRatio && ! snapshotChanged))
    {
        computeVoiceParams (snapshot, mod, volumeGain, morphOffset);
        if (snapshotChanged)
        {
            cachedSnapshot = snapshot;
            cachedSnapshotSerial = owner.blockVoiceSnapshotSerial;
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

    if (plan.character != PartialKernels::Character::none)
        updateCharacterWeights();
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

TessavinAudioProcessor::Voice::SubBlockPlan TessavinAudioProcessor::Voice::prepareSamples (int length,
                                                                                          bool saveCpu) noexcept
{
    // Each quantity runs over the sub-block in a loop of its own; one that has
    // settled (an envelope holding, a smoother at its target) takes its value
    // for the whole sub-block, and an array that already holds that value from
    // the sub-block before is left as it is. The values are those of stepping
    // every sample.
    SubBlockPlan plan;
    plan.length = length;
    plan.requested = length;
    const bool primedBefore = note.primed;

    SubBlockEnvelopes envelopes;
    prepareEnvelopes (plan, envelopes, ! saveCpu && params.envelopeMovesShape);
    prepareCharacter (plan);
    prepareShape (plan, envelopes, saveCpu);
    prepareChorusMix (plan, primedBefore);
    preparePartialAmplitudes (plan.length, primedBefore);
    prepareVoiceDrive (plan.length);
    prepareOutputSmoothers (plan.length, primedBefore, envelopes);
    return plan;
}

inline void TessavinAudioProcessor::Voice::prepareEnvelopes (SubBlockPlan& plan, SubBlockEnvelopes& envelopes,
                                                              bool spectralPerSample) noexcept
{
    const int length = plan.length;

    // Envelopes. The note ends with its amplitude envelope: its last sample is
    // the one where the envelope stops. A sustaining one holds its level.
    auto& ampLevels = envelopes.ampLevels;
    auto& spectralLevels = scratch.spectralLevels;
    float& ampHeld = envelopes.ampHeld;
    const bool ampHolds = note.envelopes[0].renderSustain (ampHeld);
    envelopes.ampHolds = ampHolds;
    if (! ampHolds)
    {
        plan.length = note.envelopes[0].render (ampLevels.data(), length, ! isTail);
        plan.ended = ! isTail && ! note.envelopes[0].isActive();
    }
    const int n = plan.length;
    const auto last = (size_t) n - 1;

    float& spectralHeld = envelopes.spectralHeld;
    const bool spectralHolds = note.envelopes[1].renderSustain (spectralHeld);
    envelopes.spectralHolds = spectralHolds;
    if (spectralHolds)
    {
        spectralLevel = spectralHeld;
    }
    else if (! spectralPerSample)
    {
        // A shape that does not follow the level reads it at the ends only:
        // the same steps, without writing the samples between.
        spectralHeld = note.envelopes[1].renderLast (1);
        spectralLevel = n > 1 ? note.envelopes[1].renderLast (n - 1) : spectralHeld;
    }
    else
    {
        note.envelopes[1].render (spectralLevels.data(), n, false);
        spectralLevel = spectralLevels[last];
        spectralHeld = spectralLevels[0];
    }
    note.env3Level = note.envelopes[2].renderLast (n);
    note.env4Level = note.envelopes[3].renderLast (n);
}

inline void TessavinAudioProcessor::Voice::prepareCharacter (SubBlockPlan& plan) noexcept
{
    auto& at = scratch.samples;
    auto& held = heldArrays;
    const int n = plan.length;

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
}

inline void TessavinAudioProcessor::Voice::prepareShape (SubBlockPlan& plan, const SubBlockEnvelopes& envelopes,
                                                   bool saveCpu) noexcept
{
    auto& at = scratch.samples;
    const auto& v = params;
    const int n = plan.length;
    const auto& spectralLevels = scratch.spectralLevels;
    const float spectralHeld = envelopes.spectralHeld;
    const bool spectralHolds = envelopes.spectralHolds;

    // The spectral envelope's levels are read per sample only by a shape that follows them.
    const bool shapeFollowsLevel = ! saveCpu && v.envelopeMovesShape;
    // The shape follows the spectral envelope every sample ("Best") or at the
    // sub-block's first sample ("Save CPU"); within a sub-block nothing else
    // moves it, so an unchanged level leaves it as it is. Only a shape that
    // follows the level is read past the first sample.
    scratch.firstShape = v.shapeHeld && keepsZeroAmountsShape (spectralHeld)
                             ? v.heldShape
                             : applySpectralEnvelope (v.shape, spectralHeld, v.envelopeAmounts);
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
}

inline void TessavinAudioProcessor::Voice::prepareChorusMix (SubBlockPlan& plan, bool primedBefore) noexcept
{
    auto& at = scratch.samples;
    auto& held = heldArrays;
    const auto& v = params;
    const float coefficient = note.coefficient;
    const int n = plan.length;

    // Chorus mix; the chorus bank sounds while the chorus is on or still fading out.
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

inline void TessavinAudioProcessor::Voice::preparePartialAmplitudes (int n, bool primedBefore) noexcept
{
    auto& at = scratch.samples;
    auto& held = heldArrays;
    const float coefficient = note.coefficient;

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
}

inline void TessavinAudioProcessor::Voice::prepareVoiceDrive (int n) noexcept
{
    auto& held = heldArrays;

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
}

inline void TessavinAudioProcessor::Voice::prepareOutputSmoothers (int n, bool primedBefore,
                                                            SubBlockEnvelopes& envelopes) noexcept
{
    auto& held = heldArrays;
    const auto& v = params;
    const float coefficient = note.coefficient;
    auto& ampLevels = envelopes.ampLevels;
    const float ampHeld = envelopes.ampHeld;
    const bool ampHolds = envelopes.ampHolds;

    // Output stage: six one-pole smoothers. Each moves as the closed form of
    // its steps, target + (value − target)·(1 − c)^(k+1) at sample k, so a
    // smoother that moves costs no chain of steps each waiting on the one
    // before (a free formant or the morph moves the normaliser every
    // sub-block, and it never settles). One that a step would leave where it
    // is holds its value.
    if (coefficient != smootherDecayCoefficient)
    {
        double decay = 1.0;
        for (auto& power : smootherDecay)
        {
            decay *= 1.0 - (double) coefficient;
            power = (float) decay;
        }
        smootherDecayCoefficient = coefficient;
    }
    const float* decay = smootherDecay.data();

    // Moves value toward target into out[0, n); false when it held (out left alone).
    const auto smooth = [&] (float& value, float target, float* out) noexcept
    {
        if (! primedBefore)
            value = target;
        else if (value + (target - value) * coefficient == value)
            return false;

        const float offset = value - target;
        for (int k = 0; k < n; ++k)
            out[k] = target + offset * decay[k];
        value = out[n - 1];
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

    // The partials no sample's shape reaches: at or above every band count
    // (the one before the envelope too), the gain is 0; ten formant widths
    // above every centre, the gaussian is below e^−87, the exponential's 0.
    const float edge = std::max (v.bandCount, std::max (atLowest.bandCount, atHighest.bandCount));
    const float formantEdge = std::max (atLowest.bulkPosition, atHighest.bulkPosition)
                              + 10.0f * std::max (atLowest.bulkWidth, atHighest.bulkWidth);
    const float reach = highHeight > 0.0f ? std::max (edge, formantEdge) : edge;
    scratch.shapeSilentFrom = reach < (float) stride ? (int) std::ceil (reach) : stride;

    // The three samples computeShapeLine reads (the ends and halfway), and
    // the formant's scale at the highest height.
    const int probes[] = { 0, last / 2, last };
    const SpectralShape shapes[] = { first, applySpectralEnvelope (v.shape, levels[probes[1]], v.envelopeAmounts),
                                     currentShape };
    const FourHeights scales = computeFormantBoostScales (
        FourHeights { shapes[0].bulkHeight, shapes[1].bulkHeight, shapes[2].bulkHeight, highHeight });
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
    constexpr float travel = 0.02f;
    const auto crawlsBetween = [&] (const SpectralShape& lower, const SpectralShape& higher, bool scaled)
    {
        const float lowInverseSlope = inverseSlope (lower), highInverseSlope = inverseSlope (higher);
        const float steepest = std::max (lowInverseSlope, highInverseSlope);
        const float flattest = std::min (lowInverseSlope, highInverseSlope);
        const float edgeTravel = std::abs (higher.bandCount - lower.bandCount) * steepest
                                 + std::abs (highInverseSlope - lowInverseSlope) / flattest;
        const float narrowest = std::min (lower.bulkWidth, higher.bulkWidth);
        const float widest = std::max (lower.bulkWidth, higher.bulkWidth);
        const float formantTravel = scaled ? (std::abs (higher.bulkPosition - lower.bulkPosition)
                                              + 5.0f * (widest - narrowest)) / narrowest
                                           : 0.0f;
        return edgeTravel <= travel && formantTravel <= travel;
    };
    const bool crawls = crawlsBetween (atLowest, atHighest, highScale != 0.0f);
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
    scratch.throughBefore = false;
    if (! scratch.shapeAtProbesOnly)
    {
        fillMovingShape (length);
        int formants = 0;
        for (int k = 0; k < length; ++k)
            formants += at.boostScale[k] != 0.0f ? 1 : 0;
        return formants != 0;
    }

    for (int j = 0; j < 3; ++j)
        setShapeInputs (probes[j], shapes[j], scales[j]);
    std::fill (at.formantSounds, at.formantSounds + length, v.bulkFree && lowHeight > 0.0f);

    // A line going on from one that went on itself, over as many samples, may
    // be judged through both where the shape crawls over both: the travels as
    // above, between the extremes of both.
    if (scratch.lineTaken && scratch.lineWentOn && scratch.lineLength == length)
    {
        const bool lowerBefore = scratch.lineLowest < lowest, higherBefore = scratch.lineHighest > highest;
        scratch.throughBefore = crawlsBetween (lowerBefore ? scratch.lineLowestShape : atLowest,
                                               higherBefore ? scratch.lineHighestShape : atHighest,
                                               highScale != 0.0f || scratch.lineFormantScaled);
    }
    scratch.lineLowest = lowest;
    scratch.lineHighest = highest;
    scratch.lineLowestShape = atLowest;
    scratch.lineHighestShape = atHighest;
    scratch.lineFormantScaled = highScale != 0.0f;
    return highScale != 0.0f;
}

void TessavinAudioProcessor::Voice::setShapeInputs (int k, const SpectralShape& shape, float scale) noexcept
{
    auto& at = scratch.samples;
    at.count[k] = shape.bandCount;
    at.inverseSlope[k] = 1.0f / (shape.slope > 1.0f ? shape.slope : 1.0f);
    at.boostScale[k] = scale;
    at.centre[k] = shape.bulkPosition - 1.0f;
    at.inverseWidth[k] = 1.0f / shape.bulkWidth;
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

void TessavinAudioProcessor::Voice::updateSpectralShape (const SpectralShape& shape, int partialLimit)
{
    currentShape = shape;

    if (! shapeValid || shape != cachedShape || params.bandCount != cachedBaseBandCount)
    {
        // The gains do not depend on the formant: where it alone moved (an
        // LFO on its height, place or width), the boosts made so far are made
        // again, alone, from its gaussians there. (The tests' full recompute
        // makes the gains too.)
        const bool formantAlone = shapeValid && params.bandCount == cachedBaseBandCount
                                  && shape.bandCount == cachedShape.bandCount && shape.slope == cachedShape.slope
                                  && ! recomputesEveryPart();
        cachedShape = shape;
        cachedBaseBandCount = params.bandCount;
        boostScale = shape.bulkHeight > 0.0f ? formantBoostScale (shape.bulkHeight) : 0.0f;
        if (formantAlone && gainsComputed > 0)
        {
            if (shape.bulkHeight > 0.0f)
                bulkGaussiansFor (shape.bulkPosition, shape.bulkWidth, gainsComputed);
            computeBandBoosts (shape, spectralDepths.data(), gaussians.data(), boostScale, 0, gainsComputed,
                               boosts.data());
        }
        else
        {
            gainsComputed = 0;
        }
        shapeValid = true;
    }

    if (gainsComputed < partialLimit)
    {
        // Whole vectors of eight: a moving shape makes them every sub-block,
        // and a count short of a vector would take the rest one at a time.
        const int limit = wholeVectorsOfEight (partialLimit);
        if (shape.bulkHeight > 0.0f)
            bulkGaussiansFor (shape.bulkPosition, shape.bulkWidth, limit);

        computeBandGains (shape, cachedBaseBandCount, spectralDepths.data(), gaussians.data(), boostScale,
                          gainsComputed, limit, gains.data(), boosts.data());
        gainsComputed = limit;
    }
}

const float* TessavinAudioProcessor::Voice::bulkGaussiansFor (float position, float width, int partialLimit) noexcept
{
    if (position != gaussianPosition || width != gaussianWidth)
    {
        gaussianPosition = position;
        gaussianWidth = width;
        gaussiansComputed = 0;
    }
    if (gaussiansComputed < partialLimit)
    {
        // Whole vectors of eight, as the gains take them (see updateSpectralShape).
        const int limit = wholeVectorsOfEight (partialLimit);
        computeBulkGaussians (position, width, gaussiansComputed, limit, gaussians.data());
        gaussiansComputed = limit;
    }
    return gaussians.data();
}
