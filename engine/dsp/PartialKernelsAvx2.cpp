// The partial pass for AVX2 with FMA: the same body as the baseline's (see
// PartialKernelsBaseline.cpp), compiled for the wider vectors.

#include "engine/dsp/PartialKernelsBuilds.h"
#include "engine/dsp/PartialKernelsSumRows.h"

#include "engine/dsp/FastExp.h"
#include "engine/dsp/FastTanh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

#include <immintrin.h>

// Only this build's own code runs AVX2: the headers above are compiled before
// the target changes, so any copy of theirs the linker keeps runs anywhere.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
namespace PartialKernels::avx2Build
{
    namespace
    {
        typedef double D __attribute__ ((vector_size (32)));
        typedef float F __attribute__ ((vector_size (32)));
        typedef int I __attribute__ ((vector_size (32)));
        constexpr bool fusesMultiplyAdds = true;
        constexpr int lanes = 4;
        using Half = F;
        constexpr bool halfGroups = false;

        [[gnu::always_inline]] inline F narrow (D low, D high) noexcept
        {
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)), _mm256_cvtpd_ps (high), 1);
        }

        /** The sum of a vector's lanes. */
        [[gnu::always_inline]] inline float sumLanes (F f) noexcept
        {
            const __m128 halves = _mm_add_ps (_mm256_castps256_ps128 (f), _mm256_extractf128_ps (f, 1));
            const __m128 pairs = _mm_add_ps (halves, _mm_movehl_ps (halves, halves));
            return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
        }

        [[gnu::always_inline]] inline void widen (F f, D& low, D& high) noexcept
        {
            low = _mm256_cvtps_pd (_mm256_castps256_ps128 (f));
            high = _mm256_cvtps_pd (_mm256_extractf128_ps (f, 1));
        }

        /** The `lanes` floats at p (aligned to 16 bytes), widened. */
        [[gnu::always_inline]] inline D widenLoad (const float* p) noexcept
        {
            return _mm256_cvtps_pd (_mm_load_ps (p));
        }

        /** The sums of eight rows of the fast pass's accumulators (one side), as doubles. */
        [[gnu::always_inline]] inline void sumEightSamples (const float* rows, double* out) noexcept
        {
            __m256 h[8];
            for (int r = 0; r < 8; ++r)
                h[r] = _mm256_load_ps (rows + r * 2 * widestGroup);
            sumRows (h, out);
        }

#include "engine/dsp/PartialKernelsBody.inl"
#include "engine/dsp/PartialTurnsBody.inl"
    }

    const BuildEntries entries { passTable<>.data(), fastPassTable.data(), renormaliseBank, shapeOutputSamples,
                                 shapeLineAt, shapeLineOnFrom,
                                 turnSilentPartials, soundingStep };
}
#pragma GCC pop_options
