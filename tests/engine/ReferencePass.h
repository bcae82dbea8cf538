#pragma once

// The partial pass written plainly, partial by partial and sample by sample,
// as the voice's rules state it: double-precision banks turned every sample,
// each partial's target worked out every sample, exact exponentials, the
// character in its nested form. It is slow and obviously right, which makes it
// the measure for the engine's pass (single precision, targets at the ends of
// each call): the accuracy tests render the same notes through both. With it
// the voices also take the plain way where they save work outside the pass.

#include "engine/dsp/PartialKernels.h"
#include "engine/Voice.h"

#include <algorithm>
#include <cmath>

namespace ReferencePass
{
    /** Renders a pass with PartialKernels::renderPartials' contract. Install with PartialKernels::setPassOverride. */
    inline void render (const PartialKernels::Bank& bank, const PartialKernels::Partials& in,
                        const PartialKernels::Samples& at, const PartialKernels::Options& options, int count,
                        int from, int to, PartialKernels::Sums& sums) noexcept
    {
        using PartialKernels::Character;
        const auto clamp01 = [] (float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); };

        for (int k = from; k < to; ++k)
        {
            double left = 0.0, right = 0.0;
            const double w = options.character == Character::none ? 0.0 : at.w[k];

            for (int p = 0; p < count; ++p)
            {
                // The partial's target: the morphed spectra moved by the master
                // LFO and "Band Levels", times its spectral gain, plus the formant.
                float lfoA = in.heldA != nullptr ? in.heldA[p] : 1.0f;
                float lfoB = in.heldB != nullptr ? in.heldB[p] : 1.0f;
                if (options.lfoPerSample)
                {
                    const float h = in.lfoRows[(size_t) k * (size_t) in.lfoRowStride + (size_t) p];
                    lfoA = std::max (0.0f, (h * in.depthA + in.bandLevel[p]) * in.bandDepth[p] + 1.0f);
                    lfoB = std::max (0.0f, (h * in.depthB + in.bandLevel[p]) * in.bandDepth[p] + 1.0f);
                }

                float gain = in.gain != nullptr ? in.gain[p] : 0.0f;
                float boost = options.formant && in.boost != nullptr ? in.boost[p] : 0.0f;
                float active = in.active != nullptr ? in.active[p] : 0.0f;
                if (options.shapeMoves)
                {
                    const float index = (float) (in.firstPartial + p);
                    const float depth = in.depth[p];
                    const float base = clamp01 (in.baseBandCount - index);
                    const float distance = at.count[k] - index;
                    const float x = clamp01 (distance * at.inverseSlope[k]);
                    const float shaped = std::min (clamp01 (distance), (3.0f - 2.0f * x) * x * x);
                    gain = base + (shaped - base) * depth;
                    const float d = (index - at.centre[k]) * at.inverseWidth[k];
                    boost = at.boostScale[k] != 0.0f ? at.boostScale[k] * std::exp (-(d * d)) * depth : 0.0f;
                    active = at.formantSounds[k] ? in.activeAudible[p] : in.activeLevel[p];
                }

                const float level = lfoA * in.levelsA[p] + (lfoB * in.levelsB[p] - lfoA * in.levelsA[p]) * in.morph;
                float boostLevel = boost * (in.bulkFree ? (lfoA + (lfoB - lfoA) * in.morph) * in.factor[p] : level);
                if (level == 0.0f && boostLevel < 0.0001f)
                    boostLevel = 0.0f;
                const float target = active != 0.0f ? level * gain + boostLevel : 0.0f;

                float amplitude = bank.amplitude[p] + (target - bank.amplitude[p]) * at.coefficient[k];
                if (target == 0.0f && std::abs (amplitude) < 1.0e-6f)
                    amplitude = 0.0f;
                bank.amplitude[p] = amplitude;

                // The oscillator, shaped by the character, mixed with the chorus bank.
                const auto shape = [&] (double x)
                {
                    if (w == 0.0)
                        return x;
                    return PartialKernels::shapeCharacter (x, in.secondWeight[p], in.thirdWeight[p], w, at.norm[k]);
                };

                double x = shape (bank.sine[p]);
                if (options.chorus)
                {
                    x = at.wet[k] * shape (bank.chorusSine[p]) + at.dry[k] * x;
                    const double s = bank.chorusSine[p], c = bank.chorusCosine[p];
                    bank.chorusSine[p] = c * in.chorusStepSine[p] + s * in.chorusStepCosine[p];
                    bank.chorusCosine[p] = c * in.chorusStepCosine[p] - s * in.chorusStepSine[p];
                }

                float spreadLeft = in.spreadLeft[p], spreadRight = in.spreadRight[p];
                if (options.crossfade)
                {
                    spreadLeft = in.spreadFromLeft[p] + in.spreadStepLeft[p] * at.fade[k];
                    spreadRight = in.spreadFromRight[p] + in.spreadStepRight[p] * at.fade[k];
                }

                const double contribution = (double) amplitude * x;
                left += (double) spreadLeft * contribution;
                right += (double) spreadRight * contribution;

                const double s = bank.sine[p], c = bank.cosine[p];
                bank.sine[p] = c * in.stepSine[p] + s * in.stepCosine[p];
                bank.cosine[p] = c * in.stepCosine[p] - s * in.stepSine[p];
            }

            sums.left[k] = left;
            sums.right[k] = right;
        }

        // Once per call the oscillators that turn come back to unit magnitude.
        const auto renormalise = [] (double& s, double& c)
        {
            const double gain = 1.5 - (s * s + c * c) * 0.5;
            s *= gain;
            c *= gain;
        };
        for (int p = 0; p < count; ++p)
        {
            if (in.stepSine[p] != 0.0)
                renormalise (bank.sine[p], bank.cosine[p]);
            if (options.chorus && in.chorusStepSine[p] != 0.0)
                renormalise (bank.chorusSine[p], bank.chorusCosine[p]);
        }
    }

    /**
        Renders every pass through the reference for the lifetime of the object,
        and has the voices work out LFOs 2 to 4 on the band levels from their
        phases at every sub-block (the engine turns a sine on from the one before),
        the master LFO from its phase at every sample (the engine turns a sine
        on from the sample before), and their parameters in the exact forms (the
        engine's tilt gains, sines and cosines are vector approximations).
    */
    struct ScopedReference
    {
        ScopedReference()
        {
            PartialKernels::setPassOverride (&render);
            TessavinAudioProcessor::Voice::setExactBandLevels (true);
            TessavinAudioProcessor::Voice::setExactMasterLfo (true);
            TessavinAudioProcessor::Voice::setExactVoiceParams (true);
        }
        ~ScopedReference()
        {
            PartialKernels::setPassOverride (nullptr);
            TessavinAudioProcessor::Voice::setExactBandLevels (false);
            TessavinAudioProcessor::Voice::setExactMasterLfo (false);
            TessavinAudioProcessor::Voice::setExactVoiceParams (false);
        }
        ScopedReference (const ScopedReference&) = delete;
        ScopedReference& operator= (const ScopedReference&) = delete;
    };
}
