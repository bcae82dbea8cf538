#pragma once

// What the dispatch (PartialKernels.cpp) takes of each build of the partial
// pass. Every build compiles the one body (PartialKernelsBody.inl) in a
// translation unit of its own, so the three compile side by side:
// PartialKernelsBaseline.cpp (SSE2), PartialKernelsAvx2.cpp (AVX2 with FMA)
// and PartialKernelsAvx512.cpp. A build's code stays inside its own namespace
// and is local to its file; only its entries below are seen from outside, so
// the linker never takes one build's copy of an inline function or template
// for another's.

#include "engine/dsp/PartialKernels.h"

#if ! (defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
 #error "The partial pass is written for GCC on x86 (SSE2, and AVX2 with FMA or AVX-512 chosen at run time)."
#endif

namespace PartialKernels
{
    /** The exact pass at character × 8 + chorus × 4 + lfoPerSample × 2 + shapeMoves. */
    using ExactPassEntry = void (*) (const Bank&, const Partials&, const Samples&, bool, bool, int, int, int,
                                     Sums&) noexcept;

    /** The fast pass at character × 16 + chorus × 8 + lfoPerSample × 4 + shapeMoves × 2 + crossfade. */
    using FastPassEntry = void (*) (const Bank&, const Partials&, const Samples&, bool, int, int, int, int,
                                    Sums&) noexcept;

    /**
        computeShapeLine or continueShapeLine: both ways of finding a sub-block's
        shape line take the same arguments, and tell 0 (no line), 1 (a line) or
        2 (a line, curved somewhere).
    */
    using ShapeLineEntry = int (*) (const Partials&, const Samples&, bool, int, int, const ShapeLine&,
                                     bool) noexcept;

    /** One build's tables and loops, named as in the body. */
    struct BuildEntries
    {
        const ExactPassEntry* passTable;   ///< nullptr where the build takes the AVX2 build's exact pass
        const FastPassEntry* fastPassTable;
        void (*renormaliseBank) (double*, double*, int) noexcept;   ///< nullptr where the AVX2 build's serves
        void (*shapeOutputSamples) (const double*, const float*, const float*, const float*, float, float*,
                                    int) noexcept;
        ShapeLineEntry shapeLineAt;
        ShapeLineEntry shapeLineOnFrom;
        /** The fast pass's turn of partials [first, count)'s banks alone (see PartialTurnsBody.inl). */
        void (*turnSilentPartials) (const Bank&, const Partials&, bool, int, int, int, int) noexcept;
        /** The whole groups of partials a fast pass may stop after (see PartialTurnsBody.inl and soundingCount). */
        int soundingStep;
    };

    namespace baselineBuild { extern const BuildEntries entries; }
    namespace avx2Build { extern const BuildEntries entries; }
    namespace avx512Build { extern const BuildEntries entries; }
}
