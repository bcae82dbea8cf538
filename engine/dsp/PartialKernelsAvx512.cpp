// The partial pass for AVX-512: the fast pass in groups of 16 floats, 32
// registers so that a group's oscillators, cubic and line all stay in them. 50
// partials (56 padded) go as three groups of 16 and one of 8. The same body as
// the baseline's (see PartialKernelsBaseline.cpp).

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

// Only this build's own code runs AVX-512: the headers above are compiled
// before the target changes, so any copy of theirs the linker keeps runs anywhere.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4")
namespace PartialKernels::avx512Build
{
    namespace
    {
        typedef double D __attribute__ ((vector_size (64)));
        typedef float F __attribute__ ((vector_size (64)));
        typedef int I __attribute__ ((vector_size (64)));
        constexpr bool fusesMultiplyAdds = true;
        constexpr int lanes = 8;
        typedef float Half __attribute__ ((vector_size (32)));
        constexpr bool halfGroups = true;

        /** The sum of a vector's lanes. */
        [[gnu::always_inline]] inline float sumLanes (F f) noexcept
        {
            Half low, high;
            __builtin_memcpy (&low, &f, sizeof low);
            __builtin_memcpy (&high, reinterpret_cast<const char*> (&f) + sizeof low, sizeof high);
            const __m256 halves = low + high;
            const __m128 quarters = _mm_add_ps (_mm256_castps256_ps128 (halves), _mm256_extractf128_ps (halves, 1));
            const __m128 pairs = _mm_add_ps (quarters, _mm_movehl_ps (quarters, quarters));
            return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
        }

        // The exact pass's conversions, for its source to compile; the build takes the AVX2 exact pass.
        [[gnu::always_inline]] inline void widen (F f, D& low, D& high) noexcept
        {
            Half lower, upper;
            __builtin_memcpy (&lower, &f, sizeof lower);
            __builtin_memcpy (&upper, reinterpret_cast<const char*> (&f) + sizeof lower, sizeof upper);
            low = __builtin_convertvector (lower, D);
            high = __builtin_convertvector (upper, D);
        }

        [[gnu::always_inline]] inline D widenLoad (const float* p) noexcept
        {
            Half h;
            __builtin_memcpy (&h, p, sizeof h);
            return __builtin_convertvector (h, D);
        }

        /** The sums of eight rows of the fast pass's accumulators (one side), as doubles: halves first. */
        [[gnu::always_inline]] inline void sumEightSamples (const float* rows, double* out) noexcept
        {
            __m256 h[8];
            for (int r = 0; r < 8; ++r)
                h[r] = _mm256_add_ps (_mm256_load_ps (rows + r * 2 * widestGroup),
                                      _mm256_load_ps (rows + r * 2 * widestGroup + 8));
            avx2Build::sumRows (h, out);
        }

#include "engine/dsp/PartialKernelsBody.inl"
#include "engine/dsp/PartialTurnsBody.inl"
    }

    // The exact pass and the renormalising are the AVX2 build's.
    const BuildEntries entries { nullptr, fastPassTable.data(), nullptr, shapeOutputSamples, shapeLineAt,
                                 shapeLineOnFrom,
                                 turnSilentPartials, soundingStep };
}
#pragma GCC pop_options
