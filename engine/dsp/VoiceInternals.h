#pragma once

// Constants and small helpers shared by the voice maths (VoiceMaths.cpp) and
// the voice's source files (engine/Voice*.cpp); nothing else includes this.

#include "engine/dsp/ModulationVector.h"
#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/VoiceMaths.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace VoiceInternals
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    constexpr float outputHeadroom = 0.22f;            // the partial sum's full level before drive
    constexpr float driveThreshold = 0.001f;           // at or below it the drive leaves the sum unshaped

    inline float clampTo (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    /** Equal within the smallest normal float, or within float epsilon relative to the larger one. */
    inline bool approximatelyEqual (float a, float b) noexcept
    {
        const float difference = std::abs (a - b);
        return difference <= FLT_MIN || difference <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
    }

    inline int paddedCount (int count) noexcept { return PartialKernels::padded (count); }

    //==============================================================================
    // The per-sample partial loops. Each runs over whole vectors of partials and
    // has no per-partial branch: conditions become selects, so GCC turns the
    // loops into vector code. Counts are rounded up to a multiple of four; the
    // padding lanes carry zero weights.

    /** Per-partial constants of the parameter loops, as tables so those loops have no per-partial branch. */
    struct PartialTables
    {
        PartialTables()
        {
            for (int p = 0; p < PartialLayout::stride; ++p)
            {
                const auto i = (size_t) p;
                const int n = p + 1;
                number[i] = (double) n;
                log2Number[i] = std::log2 ((float) n);
                even[i] = n % 2 == 0 ? 1 : 0;
                oddAboveOne[i] = n % 2 != 0 && n > 1 ? 1 : 0;
                evenNumber[i] = n % 2 == 0 ? 1 : 0;
                first[i] = n == 1 ? 1 : 0;
                index[i] = (float) p;
            }
        }

        // Each mask has the width of the values it selects, so the selects run
        // lane for lane on vectors.
        alignas (64) PartialArray<double> number {};                ///< n
        alignas (64) PartialArray<double> evenNumber {};            ///< 1 where n is even
        alignas (64) PartialArray<double> first {};                 ///< 1 for n = 1
        alignas (64) PartialArray<float> log2Number {};             ///< log2 n
        alignas (64) PartialArray<std::int32_t> even {};            ///< 1 where n is even
        alignas (64) PartialArray<std::int32_t> oddAboveOne {};     ///< 1 where n is odd and above 1
        alignas (64) PartialArray<float> index {};                  ///< n − 1
    };

    /** Defined in VoiceMaths.cpp. */
    extern const PartialTables partialTables;

    /**
        Whether two modulation vectors hold the same bits: all 35 values at
        once in a few vector instructions, instead of a compare and a branch
        per value up to the first that differs (the pitch, which LFOs move
        most, sits far into the vector). Sign-differing zeros count as
        different, which at worst recomputes what a cache would have kept.
    */
    template <bool masked>
    [[gnu::always_inline]] inline bool sameBitsOf (const ModulationVector& a, const ModulationVector& b,
                                                   const std::uint32_t* keep) noexcept
    {
        constexpr int count = (int) std::tuple_size<ModulationVector>::value;
        static_assert (count >= 4, "the last four values are read as one vector");
#if defined (__SSE2__)
        const auto differ = [&a, &b, keep] (int i)
        {
            const __m128i bits = _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (a.data() + i)),
                                                _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b.data() + i)));
            if constexpr (masked)
                return _mm_and_si128 (bits, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (keep + i)));
            return bits;
        };
        __m128i any = differ (count - 4);
        for (int i = 0; i + 4 <= count; i += 4)
            any = _mm_or_si128 (any, differ (i));
        return _mm_movemask_epi8 (_mm_cmpeq_epi32 (any, _mm_setzero_si128())) == 0xffff;
#else
        if constexpr (! masked)
            return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
        std::uint32_t any = 0;
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t x, y;
            std::memcpy (&x, a.data() + i, sizeof (x));
            std::memcpy (&y, b.data() + i, sizeof (y));
            any |= (x ^ y) & keep[i];
        }
        return any == 0;
#endif
    }

    inline bool sameBits (const ModulationVector& a, const ModulationVector& b) noexcept
    {
        return sameBitsOf<false> (a, b, nullptr);
    }

    /** sameBits over the entries whose `keep` word is all ones (the others 0). */
    inline bool sameBitsWhere (const ModulationVector& a, const ModulationVector& b, const std::uint32_t* keep) noexcept
    {
        return sameBitsOf<true> (a, b, keep);
    }
}
