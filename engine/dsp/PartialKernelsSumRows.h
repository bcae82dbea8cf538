#pragma once

// The AVX2 build's sums across rows, which the AVX-512 build takes too (on
// rows whose halves it has added first). Compiled for AVX2 with FMA wherever
// it is included, so both builds' copies are the same code; include it before
// any target pragma of the including file.

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
namespace PartialKernels::avx2Build
{
    /**
        The sums of eight rows of eight floats, 2 × widestGroup floats
        apart, as doubles: three rounds of pairwise sums across the rows
        instead of eight sums within one.
    */
    [[gnu::always_inline]] inline void sumRows (const __m256 (&h)[8], double* out) noexcept
    {
        const __m256 t0 = _mm256_hadd_ps (h[0], h[1]), t1 = _mm256_hadd_ps (h[2], h[3]);
        const __m256 t2 = _mm256_hadd_ps (h[4], h[5]), t3 = _mm256_hadd_ps (h[6], h[7]);
        const __m256 u0 = _mm256_hadd_ps (t0, t1), u1 = _mm256_hadd_ps (t2, t3);
        const __m256 sums = _mm256_add_ps (_mm256_permute2f128_ps (u0, u1, 0x20),
                                           _mm256_permute2f128_ps (u0, u1, 0x31));
        _mm256_storeu_pd (out, _mm256_cvtps_pd (_mm256_castps256_ps128 (sums)));
        _mm256_storeu_pd (out + 4, _mm256_cvtps_pd (_mm256_extractf128_ps (sums, 1)));
    }
}
#pragma GCC pop_options
