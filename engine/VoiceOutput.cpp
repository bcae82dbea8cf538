#include "engine/Voice.h"

// The voice's partial pass over its oscillator banks and the output stage:
// the sums through the voice drive (and its oversampled path near Nyquist),
// scaled and panned onto the host buffer, or faded out in a tail voice.

#include "engine/dsp/VoiceInternals.h"

#include <algorithm>
#include <cmath>

using namespace PartialLayout;
using namespace VoiceInternals;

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
    // One sub-block's turn moves the banks' magnitudes by a few units in the
    // last place: bringing them back to 1 in every sixteenth is as good as in
    // every one, and the fast pass spares the work in the others.
    bank.renormalise = note.passes++ % 16 == 0;

    // The pass's inputs are kept in the scratch and every field is set here:
    // a fresh record would first be zeroed by a `rep stos`, whose start-up
    // costs more than setting the fields.
    PartialKernels::Partials& in = scratch.partials;
    in.stepSine = scratch.turnSine.data();
    in.stepCosine = scratch.turnCosine.data();
    in.chorusStepSine = scratch.chorusTurnSine.data();
    in.chorusStepCosine = scratch.chorusTurnCosine.data();
    in.wholeStepSine = wholeTurnsValid ? scratch.wholeTurnSine.data() : nullptr;
    in.wholeStepCosine = wholeTurnsValid ? scratch.wholeTurnCosine.data() : nullptr;
    in.chorusWholeStepSine = chorusWholeTurnsValid ? scratch.chorusWholeTurnSine.data() : nullptr;
    in.chorusWholeStepCosine = chorusWholeTurnsValid ? scratch.chorusWholeTurnCosine.data() : nullptr;
    in.cubic = { scratch.mainCubic[0].data(), scratch.mainCubic[1].data(), scratch.mainCubic[2].data(),
                 scratch.mainCubic[3].data() };
    in.secondWeight = v.secondWeight.data();
    in.thirdWeight = v.thirdWeight.data();

    in.levelsA = v.levelsA.data();
    in.levelsB = v.levelsB.data();
    in.factor = v.partialFactor.data();
    in.gain = gains.data();
    in.boost = boosts.data();
    in.depth = owner.blockBandSpectralDepth.data();   // the voice's spectralDepths, shared
    in.active = v.bulkFree && currentShape.bulkHeight > 0.0f ? scratch.activeAudible.data() : scratch.activeLevel.data();
    in.activeLevel = scratch.activeLevel.data();
    in.activeAudible = scratch.activeAudible.data();
    in.heldA = scratch.lfoA.data();
    in.heldB = scratch.lfoB.data();
    in.bandLevel = scratch.bandLevelMod.data();
    in.bandDepth = owner.blockBandLfoDepth.data();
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
    in.firstPartial = 0;

    PartialKernels::Options options;
    options.character = plan.character;
    options.lfoPerSample = scratch.lfoPerSample;
    options.shapeMoves = plan.shapeMoves;
    options.crossfade = crossfade;
    options.formant = formant;

    // The chorus bank sounds and turns for a leading stretch of the sub-block
    // (all of it while the chorus is on; until its fade-out ends otherwise).
    const int chorusLength = std::min (plan.chorusLength, plan.length);
    const int silentFrom = silentPartialsFrom (plan, turningPadded, formant);

    // A moving shape's line, where it takes one (takeShapeLine), else none:
    // made for the partials the passes below sound (one pass over them all:
    // the drive's split passes take it whole).
    in.gainFirst = in.gainStep = in.boostFirst = in.boostStep = in.gainCurve = in.boostCurve = nullptr;
    int lineReach = turningPadded;
    if (plan.shapeMoves && silentFrom < turningPadded && scratch.driveSplit >= turningPadded)
    {
        options.silentFrom = silentFrom;
        lineReach = PartialKernels::soundingCount (options, turningPadded);
    }
    takeShapeLine (plan, in, turningPadded, lineReach, formant);

    // A spread crossfade runs over the whole sub-block as it was asked for.
    if (crossfade)
        for (int k = 0; k < plan.length; ++k)
            scratch.samples.fade[(size_t) k] = (float) (k + 1) / (float) plan.requested;

    auto pass = [&] (const PartialKernels::Bank& b, const PartialKernels::Partials& p, int count,
                     PartialKernels::Sums& sums)
    {
        options.silentFrom = silentFrom - p.firstPartial;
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
        pass (bank, in, turningPadded, work.sums);

        // The drive still reads the upper sums: nothing turns up there.
        if (split < stride)
            for (auto* sums : { &scratch.highSums, &scratch.highMidpointSums })
            {
                std::fill (sums->left, sums->left + plan.length, 0.0);
                std::fill (sums->right, sums->right + plan.length, 0.0);
            }
        return;
    }

    prepareMidpointBank (split, turningPadded);
    const auto upper = PartialKernels::partialsFrom (in, split);
    PartialKernels::Bank midpointBank { scratch.midSine.data(), scratch.midCosine.data(), scratch.midChorusSine.data(),
                                        scratch.midChorusCosine.data(), scratch.midAmplitude.data() };

    pass (bank, in, split, work.sums);
    pass (PartialKernels::bankFrom (bank, split), upper, turningPadded - split, scratch.highSums);
    pass (PartialKernels::bankFrom (midpointBank, split), upper, turningPadded - split, scratch.highMidpointSums);

    for (int k = 0; k < plan.length; ++k)
    {
        work.sums.left[k] += scratch.highSums.left[k];
        work.sums.right[k] += scratch.highSums.right[k];
    }
}

int TessavinAudioProcessor::Voice::silentPartialsFrom (const SubBlockPlan& plan, int turningPadded,
                                                       bool formant) const noexcept
{
    // A partial is silent over the sub-block where its amplitude is 0 and
    // its target is 0 at every sample: where the shape's gain and formant
    // boost are (a formant reaches a dozen widths or so; a band count often
    // far less than the 50 partials a formant makes turn), or where it may
    // not sound at all. Counted down from the top, to the first that sounds.
    int from = turningPadded;
    // Most often the top partial that turns (below the padding) still
    // sounds: then nothing more to look at.
    const int top = std::min (turningPadded, std::max (params.partialCount, note.lastActive));
    if (top <= 0 || note.amplitude[(size_t) top - 1] != 0.0f)
        return from;
    if (plan.shapeMoves)
    {
        // Above the shape's reach, up to the last amplitude still sounding.
        from = std::min (from, std::max (scratch.shapeSilentFrom, 0));
        for (int p = from; p < turningPadded; ++p)
            if (note.amplitude[(size_t) p] != 0.0f)
                from = p + 1;
        return from;
    }

    const float* active = params.bulkFree && currentShape.bulkHeight > 0.0f ? scratch.activeAudible.data()
                                                                             : scratch.activeLevel.data();
    const float* amplitude = note.amplitude.data();
    const float* gain = gains.data();
    const float* boost = boosts.data();
    const int withFormant = formant ? 1 : 0;
    const auto sounds = [&] (int i)
    {
        return ((active[i] != 0.0f) & ((gain[i] != 0.0f) | (withFormant & (boost[i] != 0.0f))))
               | (amplitude[i] != 0.0f);
    };
    // The top block one partial at a time from the top, where one near the
    // top most often sounds; any that sounds there leaves nothing to cut.
    const int topBlock = (from - 1) / PartialKernels::widestGroup * PartialKernels::widestGroup;
    for (int i = from - 1; i >= topBlock; --i)
        if (sounds (i))
            return turningPadded;
    // Below, a whole block of the widest group at a time (the pass sounds
    // whole ones), each looked at all through so that the look runs on vectors.
    from = topBlock;
    while (from > 0)
    {
        const int start = (from - 1) / PartialKernels::widestGroup * PartialKernels::widestGroup;
        int anySounds = 0;
        for (int i = start; i < from; ++i)
            anySounds |= sounds (i);
        if (anySounds != 0)
            break;
        from = start;
    }
    return from;
}

void TessavinAudioProcessor::Voice::takeShapeLine (const SubBlockPlan& plan, PartialKernels::Partials& in,
                                                   int turningPadded, int reach, bool formant) noexcept
{
    const auto& v = params;

    // A moving shape's gains at the sub-block's ends, once for every pass of
    // the partials, where they lie on a line between them. Where they do not, each
    // group of the pass follows its own (every sample's inputs needed then).
    if (plan.shapeMoves)
    {
        const int last = plan.length - 1;
        auto& at = scratch.samples;
        const PartialKernels::ShapeLine line { scratch.shapeGainFirst.data(), scratch.shapeGainStep.data(),
                                               scratch.shapeBoostFirst.data(), scratch.shapeBoostStep.data(),
                                               scratch.shapeGainLast.data(), scratch.shapeBoostLast.data(),
                                               scratch.shapeGainBefore.data(), scratch.shapeBoostBefore.data(),
                                               scratch.shapeGainCurve.data(), scratch.shapeBoostCurve.data() };

        // Where only the level moved since the last sub-block's line, this one
        // goes on from its end (the gains there are those of the shape's rule
        // at that sample), which spares working them out at the first sample;
        // after a curved line, judged afresh (see lineCurved).
        const auto& amounts = v.envelopeAmounts;
        const auto& before = scratch.lineAmounts;
        const bool goesOn = scratch.shapeAtProbesOnly && scratch.lineTaken && scratch.lineShape == v.shape
                            && before.bands == amounts.bands && before.slope == amounts.slope
                            && before.position == amounts.position && before.width == amounts.width
                            && before.height == amounts.height && scratch.lineBaseCount == v.bandCount
                            && scratch.lineCount == turningPadded && scratch.lineFormant == formant
                            && scratch.lineBulkFree == v.bulkFree && ! scratch.lineCurved;
        // Where that line went on too, this one may be judged through both (see prepareMovingShape).
        const bool wentOn = goesOn && PartialKernels::continueShapeLine (in, at, formant, last, reach, line,
                                                                         scratch.throughBefore);
        bool onLine = wentOn, curved = false;
        // Judged afresh, the line may bend: the shape's inputs at a quarter
        // and three quarters of the way tell (see computeShapeLine).
        const bool curves = ! wentOn && scratch.shapeAtProbesOnly && last >= 4;
        const auto readyQuarters = [&]
        {
            const int quarters[] = { last / 4, (3 * last) / 4 };
            SpectralShape shapes[2];
            for (int j = 0; j < 2; ++j)
                shapes[j] = applySpectralEnvelope (v.shape, scratch.spectralLevels[(size_t) quarters[j]], amounts);
            const FourHeights scales = computeFormantBoostScales (
                FourHeights { shapes[0].bulkHeight, shapes[1].bulkHeight, 0.0f, 0.0f });
            for (int j = 0; j < 2; ++j)
                setShapeInputs (quarters[j], shapes[j], scales[j]);
        };
        if (! onLine && scratch.shapeAtProbesOnly)
        {
            // The quarters are read only where a group lies off the straight
            // line: after a line that went straight, most often none does, so
            // it is looked at first without them, and with them only where it
            // failed (the same line either way: the second look makes every
            // group's again). After a curve, a curve is likely: with them at once.
            const bool curvesFirst = curves && (scratch.lineCurved || recomputesEveryPart());
            auto judged = line;
            if (curvesFirst)
                readyQuarters();
            else
                judged.gainCurve = judged.boostCurve = nullptr;
            onLine = PartialKernels::computeShapeLine (in, at, formant, last, reach, judged, &curved);
            if (! onLine && curves && ! curvesFirst)
            {
                readyQuarters();
                onLine = PartialKernels::computeShapeLine (in, at, formant, last, reach, line, &curved);
            }
        }

        // The partials from the reach on are silent (see silentPartialsFrom):
        // past the shape's reach, their gains and boosts are 0 at every
        // sample, the line's end and start among them, which a line going on
        // from this one reads. (A reach below the count is a whole number of
        // the line's groups: nothing past it was written.)
        if (scratch.shapeAtProbesOnly && reach < turningPadded)
            for (float* kept : { line.gainLast, line.boostLast, line.gainBefore, line.boostBefore })
                std::fill (kept + reach, kept + stride, 0.0f);

        scratch.lineTaken = onLine;
        scratch.lineWentOn = wentOn;
        scratch.lineCurved = curved;
        scratch.lineLength = plan.length;
        if (onLine)
        {
            scratch.lineLevel = scratch.spectralLevels[(size_t) last];
            scratch.lineShape = v.shape;
            scratch.lineAmounts = amounts;
            scratch.lineBaseCount = v.bandCount;
            scratch.lineCount = turningPadded;
            scratch.lineFormant = formant;
            scratch.lineBulkFree = v.bulkFree;
            in.gainFirst = line.gainFirst;
            in.gainStep = line.gainStep;
            in.boostFirst = line.boostFirst;
            in.boostStep = line.boostStep;
            if (curved)
            {
                in.gainCurve = line.gainCurve;
                in.boostCurve = line.boostCurve;
            }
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
        // A whole sub-block (nearly every call) as a loop of known length,
        // which unrolls: the loop's own counting was a third of its work.
        if (pan != nullptr && length == subBlockLength)
#pragma GCC unroll 32
            for (int k = 0; k < subBlockLength; ++k)
                out[k] += from[k] * amp[k] * pan[k];
        else if (pan != nullptr)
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
        PartialKernels::shapeOutput (work.sums.left, scratch.normaliser.data(), scratch.driveK.data(),
                                     scratch.driveScale.data(), outputHeadroom, shapedLeft.data(), length);
        if (stereo)
            PartialKernels::shapeOutput (work.sums.right, scratch.normaliser.data(), scratch.driveK.data(),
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
        { work.sums.left, split ? scratch.highSums.left : nullptr, split ? scratch.highMidpointSums.left : nullptr },
        { work.sums.right, split ? scratch.highSums.right : nullptr, split ? scratch.highMidpointSums.right : nullptr },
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
