// The partial pass for the baseline: SSE2, which every x86-64 processor has.
// Each build compiles the body in its own file (see PartialKernelsBuilds.h).
//
// The vector types are GCC's own rather than the intrinsics' (which may alias
// anything): stores into the sums then cannot change the input pointers, so
// the loop keeps them in registers.

#include "engine/dsp/PartialKernelsBuilds.h"

#include "engine/dsp/FastExp.h"
#include "engine/dsp/FastTanh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

#include <immintrin.h>

namespace PartialKernels::baselineBuild
{
    namespace
    {
        typedef double D __attribute__ ((vector_size (16)));
        typedef float F __attribute__ ((vector_size (16)));
        typedef int I __attribute__ ((vector_size (16)));
        constexpr bool fusesMultiplyAdds = false;
        constexpr int lanes = 2;
        using Half = F;
        constexpr bool halfGroups = false;

        [[gnu::always_inline]] inline F narrow (D low, D high) noexcept
        {
            return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
        }

        /** The sum of a vector's lanes. */
        [[gnu::always_inline]] inline float sumLanes (F f) noexcept
        {
            const __m128 pairs = _mm_add_ps (f, _mm_movehl_ps (f, f));
            return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
        }

        [[gnu::always_inline]] inline void widen (F f, D& low, D& high) noexcept
        {
            low = _mm_cvtps_pd (f);
            high = _mm_cvtps_pd (_mm_movehl_ps (f, f));
        }

        /** The `lanes` floats at p (aligned to 8 bytes), widened. */
        [[gnu::always_inline]] inline D widenLoad (const float* p) noexcept
        {
            return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))));
        }

        /** The sums of eight rows of the fast pass's accumulators (one side), as doubles. */
        [[gnu::always_inline]] inline void sumEightSamples (const float* rows, double* out) noexcept
        {
            for (int r = 0; r < 8; ++r)
                out[r] = (double) sumLanes (*reinterpret_cast<const F*> (rows + r * 2 * widestGroup));
        }

#include "engine/dsp/PartialKernelsBody.inl"
#include "engine/dsp/PartialTurnsBody.inl"
    }

    const BuildEntries entries { passTable<>.data(), fastPassTable.data(), renormaliseBank, shapeOutputSamples,
                                 shapeLineAt, shapeLineOnFrom,
                                 turnSilentPartials, soundingStep };
}
