#pragma once

// Hot loops over partials are built twice on x86-64 with GCC: for the baseline
// (SSE2) and for AVX2 with FMA, chosen when the library loads by what the
// processor supports. The two builds differ only in rounding (fused
// multiply-adds). Elsewhere the macro is empty and the baseline build is used.

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 #define TESSAVIN_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define TESSAVIN_VECTOR_CLONES
#endif
