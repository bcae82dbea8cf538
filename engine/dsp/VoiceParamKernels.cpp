#include "engine/dsp/VoiceParamKernels.h"

#include "engine/dsp/FastExp.h"
#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/VoiceMaths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <limits>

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
                {
                    log2Number[(size_t) p] = std::log2 ((float) (p + 1));
                    index[(size_t) p] = (float) p;
                }
            }

            alignas (64) std::array<float, stride> log2Number {};
            alignas (64) std::array<float, stride> index {};   ///< p, for the counts' selects
        };

        /** Each partial's number and its detune's side, as the character's weights take them. */
        struct WeightTables
        {
            WeightTables()
            {
                for (int p = 0; p < stride; ++p)
                {
                    const int n = p + 1;
                    number[(size_t) p] = (double) n;
                    index[(size_t) p] = (double) p;
                    firstMask[(size_t) p] = n == 1 ? -1 : 0;
                    evenMask[(size_t) p] = n % 2 == 0 ? -1 : 0;
                }
            }

            alignas (64) std::array<double, stride> number {};
            alignas (64) std::array<double, stride> index {};          ///< p, for the range's selects
            alignas (64) std::array<long long, stride> firstMask {};   ///< all ones for partial 1
            alignas (64) std::array<long long, stride> evenMask {};    ///< all ones for the even partials
        };

        const WeightTables weightTables;

        const TiltTables tiltTables;

        /** ln of the tilt gain per octave of partial number at tilt 1: 12 dB over log2 50 octaves. */
        const float tiltLogScale = (float) (12.0 / 20.0 * 2.302585092994045684 / std::log2 (50.0));

        // The baseline: SSE2, which every x86-64 processor has.
        namespace baselineBuild
        {
            constexpr bool blendsByTheSign = false;   // SSE2 has no blend
#include "engine/dsp/VoiceParamKernelsBody.inl"
        }

        // AVX2 with FMA: the same source, compiled for the wider vectors.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
        namespace avx2Build
        {
            constexpr bool blendsByTheSign = true;
#include "engine/dsp/VoiceParamKernelsBody.inl"
        }
#pragma GCC pop_options

        // AVX-512: the same source again; the levels and the rotation steps use its wider vectors.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4")
        namespace avx512Build
        {
            constexpr bool blendsByTheSign = true;
#include "engine/dsp/VoiceParamKernelsBody.inl"
        }
#pragma GCC pop_options

        bool wide() noexcept
        {
            return PartialKernels::getInstructionSet() != PartialKernels::InstructionSet::baseline;
        }
    }

    void computeLevels (const LevelInputs& in, const LevelOutputs& out) noexcept
    {
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return avx512Build::computeLevelsSixteen (in, out);
            case PartialKernels::InstructionSet::avx2: return avx2Build::computeLevels (in, out);
            case PartialKernels::InstructionSet::baseline: break;
        }
        baselineBuild::computeLevelsFour (in, out);
    }

    void sineCosine (const double* angles, double* sines, double* cosines, int count) noexcept
    {
        if (wide())
            avx2Build::sineCosine (angles, sines, cosines, count);
        else
            baselineBuild::sineCosine (angles, sines, cosines, count);
    }

    bool computeCharacterWeights (double a, double detune, double inverseDetune, double chorusRatio, int from,
                                  double* second, double* third) noexcept
    {
        if (wide())
            return avx2Build::computeCharacterWeights (a, detune, inverseDetune, chorusRatio, from, second, third);
        return baselineBuild::computeCharacterWeightsTwo (a, detune, inverseDetune, chorusRatio, from, second, third);
    }

    void fillRotationSteps (double a, double detune, double mainScale, double chorusScale,
                            const RotationSteps& steps, const RotationSteps* mirror, const RotationSteps* whole,
                            double wholeLength) noexcept
    {
        static_assert (numPartials == 50 && stride == 56,
                       "the steps are made four partials at a time up to partial 52, then the padding");

        // The voices pass no mirror: the wider vectors serve them; a mirror takes the narrower ones.
        if (mirror == nullptr && PartialKernels::getInstructionSet() == PartialKernels::InstructionSet::avx512)
            avx512Build::fillRotationStepsEight (a, detune, mainScale, chorusScale, steps, whole, wholeLength);
        else if (wide())
            avx2Build::fillRotationSteps (a, detune, mainScale, chorusScale, steps, mirror, whole, wholeLength);
        else
            baselineBuild::fillRotationSteps (a, detune, mainScale, chorusScale, steps, mirror, whole, wholeLength);
    }
}
