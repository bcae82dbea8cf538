#include "engine/VoiceParamKernels.h"

#include "engine/PartialKernels.h"
#include "engine/Voice.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if ! (defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
 #error "The voice parameter kernels are written for GCC on x86 (SSE2, and AVX2 with FMA chosen at run time)."
#endif

namespace VoiceParamKernels
{
    namespace
    {
        using PartialLayout::numPartials;
        using PartialLayout::stride;

        /** log2 n of every partial, as the tilt's decibels use it. */
        struct TiltTables
        {
            TiltTables()
            {
                for (int p = 0; p < stride; ++p)
                    log2Number[(size_t) p] = std::log2 ((float) (p + 1));
            }

            alignas (64) std::array<float, stride> log2Number {};
        };

        const TiltTables tiltTables;

        /** ln of the tilt gain per octave of partial number at tilt 1: 12 dB over log2 50 octaves. */
        const float tiltLogScale = (float) (12.0 / 20.0 * 2.302585092994045684 / std::log2 (50.0));

        /**
            e^x for |x| up to about 80 within about one unit in the last place:
            2^n · e^r with n the nearest whole number to x / ln 2, so |r| ≤ ln 2 / 2,
            where a degree-6 polynomial is accurate to single precision.
        */
        inline float exponentialSmall (float x) noexcept
        {
            const float clamped = x < -80.0f ? -80.0f : (x > 80.0f ? 80.0f : x);
            const float n = (clamped * 1.44269504088896341f + 12582912.0f) - 12582912.0f;
            float r = clamped - n * 0.693359375f;
            r = r + n * 2.12194440e-4f;

            float p = 1.9875691500e-4f;
            p = p * r + 1.3981999507e-3f;
            p = p * r + 8.3334519073e-3f;
            p = p * r + 4.1665795894e-2f;
            p = p * r + 1.6666665459e-1f;
            p = p * r + 5.0000001201e-1f;
            p = p * r * r + r + 1.0f;

            const std::int32_t exponentBits = ((std::int32_t) n + 127) << 23;
            float scale;
            std::memcpy (&scale, &exponentBits, sizeof (scale));
            return p * scale;
        }

        // The baseline: SSE2, which every x86-64 processor has.
        namespace baselineBuild
        {
#include "engine/VoiceParamKernelsBody.inl"
        }

        // AVX2 with FMA: the same source, compiled for the wider vectors.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
        namespace avx2Build
        {
#include "engine/VoiceParamKernelsBody.inl"
        }
#pragma GCC pop_options

        bool wide() noexcept
        {
            return PartialKernels::getInstructionSet() != PartialKernels::InstructionSet::baseline;
        }
    }

    void applyTilt (float tilt, int count, float* factors) noexcept
    {
        if (wide())
            avx2Build::applyTilt (tilt, count, factors);
        else
            baselineBuild::applyTilt (tilt, count, factors);
    }

    void sineCosine (const double* angles, double* sines, double* cosines, int count) noexcept
    {
        if (wide())
            avx2Build::sineCosine (angles, sines, cosines, count);
        else
            baselineBuild::sineCosine (angles, sines, cosines, count);
    }

    void fillRotationSteps (double a, double detune, double mainScale, double chorusScale,
                            const RotationSteps& steps) noexcept
    {
        static_assert (stride >= 52, "the steps are made four partials at a time up to partial 52");

        if (wide())
            avx2Build::fillRotationSteps (a, detune, mainScale, chorusScale, steps);
        else
            baselineBuild::fillRotationSteps (a, detune, mainScale, chorusScale, steps);

        for (int p = numPartials; p < stride; ++p)
        {
            steps.sine[p] = steps.chorusSine[p] = 0.0;
            steps.cosine[p] = steps.chorusCosine[p] = 1.0;
        }
    }
}
