#include "engine/dsp/Lfo.h"

#include "engine/dsp/PartialKernels.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

// The LFO shapes and their loops over many phases. The processor's four LFOs
// (their rates, phases, drawn points and per-block rows) are in
// engine/ProcessorLfos.cpp.

namespace
{
    /** Element e's cycle (a whole number) noted in the memo, with its terms for the random shapes. */
    void holdCycle (LfoCycleColumns& memo, int element, double cycle) noexcept;

    /** What the loops of the random and table shapes read of an LFO shape source besides the phases. */
    struct ShapedInputs
    {
        const float* points = nullptr;       ///< the table's points
        double count = 0.0;                  ///< and how many make a cycle
        LfoCycleColumns* cycles = nullptr;   ///< the memo
    };

    /** One build's loops over many phases (see LfoShapesBody.inl), and the phases one pass takes. */
    struct Loops
    {
        void (*plainAtPhases) (int, const double*, float*, int) noexcept;
        void (*plainOntoBands) (int, double, const float*, const double*, const float*, const float*, float, float*,
                                int) noexcept;
        void (*turnOntoBands) (const TurnedBandSines&, const float*, float*, int) noexcept;
        void (*plainIntoFrame) (int, const double*, const double*, int, int, int, float*, int) noexcept;
        void (*sinesAndCosinesAtPhases) (const double*, double*, double*, int) noexcept;
        void (*turnedSineIntoFrame) (const double*, const double*, const double*, const double*, int, int, int, float*,
                                     int) noexcept;
        void (*plainAlongRow) (int, double, double, float*, int) noexcept;
        int (*shapedFrame) (int, const ShapedInputs&, const double*, const double*, int, int, int, float*, int) noexcept;
        void (*shapedBands) (int, const ShapedInputs&, double, const float*, const double*, const float*, const float*,
                             float, float*, int) noexcept;
        void (*plainBandValues) (int, double, const float*, const double*, const float*, float*, int) noexcept;
        void (*shapedBandValues) (int, const ShapedInputs&, double, const float*, const double*, const float*, float*,
                                  int) noexcept;
        void (*valuesOntoBands) (const float*, const float*, float, float*, int) noexcept;
        int width;
    };

    // The plain shapes and their loops, once per instruction set. The vector
    // types are GCC's own, as in the partial pass.

    // The baseline: SSE2, which every x86-64 processor has.
    namespace baselineBuild
    {
        typedef double D __attribute__ ((vector_size (16)));
        typedef float F __attribute__ ((vector_size (16)));
        typedef long long DM __attribute__ ((vector_size (16)));
        typedef int FM __attribute__ ((vector_size (16)));
        typedef F NarrowF;
        typedef FM NarrowFM;
        constexpr int lanes = 2;

        /** The floor as floorOf takes it: round to the nearest whole number through 1.5 · 2^52, then step down. */
        [[gnu::always_inline]] inline D floorD (D x) noexcept
        {
            const D magic = D {} + 6755399441055744.0;
            const D nearest = (x + magic) - magic;
            return nearest - (D) ((DM) (nearest > x) & (DM) (D {} + 1.0));
        }

        [[gnu::always_inline]] inline F toFloats (D low, D high) noexcept
        {
            return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
        }

        [[gnu::always_inline]] inline FM narrow (DM low, DM high) noexcept
        {
            return (FM) _mm_shuffle_ps ((__m128) low, (__m128) high, _MM_SHUFFLE (2, 0, 2, 0));
        }

        [[gnu::always_inline]] inline D loadWide (const float* p) noexcept
        {
            return (D) _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
        }

        [[gnu::always_inline]] inline bool anyLane (DM m) noexcept { return _mm_movemask_pd ((__m128d) m) != 0; }
        [[gnu::always_inline]] inline bool allLanes (DM m) noexcept { return _mm_movemask_pd ((__m128d) m) == 3; }

        // Masks combined by intrinsics: GCC lowers & | ~ on comparison
        // results for SSE2 through general registers, lane by lane.
        [[gnu::always_inline]] inline DM both (DM a, DM b) noexcept { return (DM) _mm_and_pd ((__m128d) a, (__m128d) b); }
        [[gnu::always_inline]] inline DM either (DM a, DM b) noexcept { return (DM) _mm_or_pd ((__m128d) a, (__m128d) b); }
        [[gnu::always_inline]] inline DM firstOnly (DM a, DM b) noexcept { return (DM) _mm_andnot_pd ((__m128d) b, (__m128d) a); }

        [[gnu::always_inline]] inline FM indexes (D low, D high) noexcept
        {
            return (FM) _mm_unpacklo_epi64 (_mm_cvttpd_epi32 ((__m128d) low), _mm_cvttpd_epi32 ((__m128d) high));
        }

        /** One load per lane: SSE2 has no gather. */
        [[gnu::always_inline]] inline F lookUpSixteen (const float* table, FM index) noexcept
        {
            return F { table[index[0]], table[index[1]], table[index[2]], table[index[3]] };
        }

        [[gnu::always_inline]] inline void lookUpPairs (const float* table, D low, D high, F& at, F& next) noexcept
        {
            const FM index = indexes (low, high);
            at = lookUpSixteen (table, index);
            next = lookUpSixteen (table + 1, index);
        }

#include "engine/dsp/LfoShapesBody.inl"
    }

    // AVX2, chosen at run time like the partial pass; without FMA, so every
    // product is rounded on its own as in the baseline.
#pragma GCC push_options
#pragma GCC target ("avx2")
    namespace avx2Build
    {
        typedef double D __attribute__ ((vector_size (32)));
        typedef float F __attribute__ ((vector_size (32)));
        typedef long long DM __attribute__ ((vector_size (32)));
        typedef int FM __attribute__ ((vector_size (32)));
        typedef F NarrowF;
        typedef FM NarrowFM;
        constexpr int lanes = 4;

        /** The exact floor in one instruction; adding +0 turns a −0 into the +0 that floorOf gives. */
        [[gnu::always_inline]] inline D floorD (D x) noexcept
        {
            return (D) _mm256_round_pd ((__m256d) x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) + 0.0;
        }

        [[gnu::always_inline]] inline F toFloats (D low, D high) noexcept
        {
            return (F) _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps ((__m256d) low)),
                                             _mm256_cvtpd_ps ((__m256d) high), 1);
        }

        [[gnu::always_inline]] inline FM narrow (DM low, DM high) noexcept
        {
            // Lanes (low 0 1, high 0 1 | low 2 3, high 2 3), then the four pairs in order.
            const __m256 pairs = _mm256_shuffle_ps ((__m256) low, (__m256) high, _MM_SHUFFLE (2, 0, 2, 0));
            return (FM) _mm256_permute4x64_pd ((__m256d) pairs, _MM_SHUFFLE (3, 1, 2, 0));
        }

        [[gnu::always_inline]] inline D loadWide (const float* p) noexcept
        {
            return (D) _mm256_cvtps_pd (_mm_loadu_ps (p));
        }

        [[gnu::always_inline]] inline bool anyLane (DM m) noexcept { return _mm256_movemask_pd ((__m256d) m) != 0; }
        [[gnu::always_inline]] inline bool allLanes (DM m) noexcept { return _mm256_movemask_pd ((__m256d) m) == 15; }

        [[gnu::always_inline]] inline DM both (DM a, DM b) noexcept { return (DM) _mm256_and_pd ((__m256d) a, (__m256d) b); }
        [[gnu::always_inline]] inline DM either (DM a, DM b) noexcept { return (DM) _mm256_or_pd ((__m256d) a, (__m256d) b); }
        [[gnu::always_inline]] inline DM firstOnly (DM a, DM b) noexcept
        {
            return (DM) _mm256_andnot_pd ((__m256d) b, (__m256d) a);
        }

        [[gnu::always_inline]] inline FM indexes (D low, D high) noexcept
        {
            return (FM) _mm256_set_m128i (_mm256_cvttpd_epi32 ((__m256d) high), _mm256_cvttpd_epi32 ((__m256d) low));
        }

        /** Two permutes of eight, one chosen by the index's bit 3: cheaper than a gather. */
        [[gnu::always_inline]] inline F lookUpSixteen (const float* table, FM index) noexcept
        {
            const __m256 first = _mm256_permutevar8x32_ps (_mm256_loadu_ps (table), (__m256i) index);
            const __m256 second = _mm256_permutevar8x32_ps (_mm256_loadu_ps (table + 8), (__m256i) index);
            return (F) _mm256_blendv_ps (first, second, _mm256_castsi256_ps (_mm256_slli_epi32 ((__m256i) index, 28)));
        }

        /** The 64 bits at table + index per lane: a point and the next. */
        [[gnu::always_inline]] inline __m256 gatherPairs (const float* table, D index) noexcept
        {
            // The masked form with a defined start: the plain one starts from an undefined register.
            const __m256d none = _mm256_setzero_pd(), all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
            return _mm256_castpd_ps (_mm256_mask_i32gather_pd (none, reinterpret_cast<const double*> (table),
                                                               _mm256_cvttpd_epi32 ((__m256d) index), all, 4));
        }

        /**
            Each point with the next as one 64-bit element, four lanes per
            gather: half the elements of gathering the points and the next
            ones apart, which is what a gather's cost follows.
        */
        [[gnu::always_inline]] inline void lookUpPairs (const float* table, D low, D high, F& at, F& next) noexcept
        {
            const __m256 lowPairs = gatherPairs (table, low), highPairs = gatherPairs (table, high);
            // (a0 a1 a4 a5 | a2 a3 a6 a7), then the four pairs of lanes in order; the same for the next points.
            const __m256 points = _mm256_shuffle_ps (lowPairs, highPairs, _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 following = _mm256_shuffle_ps (lowPairs, highPairs, _MM_SHUFFLE (3, 1, 3, 1));
            at = (F) _mm256_permute4x64_pd (_mm256_castps_pd (points), _MM_SHUFFLE (3, 1, 2, 0));
            next = (F) _mm256_permute4x64_pd (_mm256_castps_pd (following), _MM_SHUFFLE (3, 1, 2, 0));
        }

#include "engine/dsp/LfoShapesBody.inl"
    }
#pragma GCC pop_options

    // AVX-512 on vectors of eight doubles and sixteen floats; without fused
    // multiply-adds (which AVX-512 would otherwise allow), so every loop gives
    // the values of the other builds bit for bit.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4", "prefer-vector-width=512")
#pragma GCC optimize ("fp-contract=off")
    namespace avx512Build
    {
        typedef double D __attribute__ ((vector_size (64)));
        typedef float F __attribute__ ((vector_size (64)));
        typedef long long DM __attribute__ ((vector_size (64)));
        typedef int FM __attribute__ ((vector_size (64)));
        constexpr int lanes = 8;

        // The band turns take the bands past the last sixteen on eight.
        typedef float NarrowF __attribute__ ((vector_size (32)));
        typedef int NarrowFM __attribute__ ((vector_size (32)));

        // Narrowing and joining halves by GCC's own vector operations: the
        // intrinsics start from undefined registers, which GCC 12 warns about.
        [[gnu::always_inline]] inline F joined (NarrowF low, NarrowF high) noexcept
        {
            return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        }

        [[gnu::always_inline]] inline FM joined (NarrowFM low, NarrowFM high) noexcept
        {
            return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        }

        /** The exact floor in one instruction; adding +0 turns a −0 into the +0 that floorOf gives. */
        [[gnu::always_inline]] inline D floorD (D x) noexcept
        {
            return (D) _mm512_mask_roundscale_pd ((__m512d) x, 0xff, (__m512d) x,
                                                  _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) + 0.0;
        }

        [[gnu::always_inline]] inline F toFloats (D low, D high) noexcept
        {
            return joined (__builtin_convertvector (low, NarrowF), __builtin_convertvector (high, NarrowF));
        }

        [[gnu::always_inline]] inline FM narrow (DM low, DM high) noexcept
        {
            return joined (__builtin_convertvector (low, NarrowFM), __builtin_convertvector (high, NarrowFM));
        }

        [[gnu::always_inline]] inline D loadWide (const float* p) noexcept
        {
            NarrowF narrowed;
            __builtin_memcpy (&narrowed, p, sizeof (narrowed));
            return __builtin_convertvector (narrowed, D);
        }

        [[gnu::always_inline]] inline bool anyLane (DM m) noexcept { return _mm512_movepi64_mask ((__m512i) m) != 0; }
        [[gnu::always_inline]] inline bool allLanes (DM m) noexcept { return _mm512_movepi64_mask ((__m512i) m) == 0xff; }

        [[gnu::always_inline]] inline DM both (DM a, DM b) noexcept { return a & b; }
        [[gnu::always_inline]] inline DM either (DM a, DM b) noexcept { return a | b; }
        [[gnu::always_inline]] inline DM firstOnly (DM a, DM b) noexcept { return a & ~b; }

        [[gnu::always_inline]] inline FM indexes (D low, D high) noexcept
        {
            return joined (__builtin_convertvector (low, NarrowFM), __builtin_convertvector (high, NarrowFM));
        }

        /** One permute of sixteen. */
        [[gnu::always_inline]] inline F lookUpSixteen (const float* table, FM index) noexcept
        {
            F points;
            __builtin_memcpy (&points, table, sizeof (points));
            return __builtin_shuffle (points, index);
        }

        /** The 64 bits at table + index per lane: a point and the next. */
        [[gnu::always_inline]] inline __m512 gatherPairs (const float* table, D index) noexcept
        {
            // The masked form with a defined start: the plain one starts from an undefined register.
            return _mm512_castpd_ps (_mm512_mask_i32gather_pd (_mm512_setzero_pd(), 0xff,
                                                               (__m256i) __builtin_convertvector (index, NarrowFM),
                                                               reinterpret_cast<const double*> (table), 4));
        }

        /** Each point with the next as one 64-bit element, eight lanes per gather (as in the AVX2 build). */
        [[gnu::always_inline]] inline void lookUpPairs (const float* table, D low, D high, F& at, F& next) noexcept
        {
            const __m512 lowPairs = gatherPairs (table, low), highPairs = gatherPairs (table, high);
            const __m512i evens = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            const __m512i odds = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
            at = (F) _mm512_permutex2var_ps (lowPairs, evens, highPairs);
            next = (F) _mm512_permutex2var_ps (lowPairs, odds, highPairs);
        }

#include "engine/dsp/LfoShapesBody.inl"
    }
#pragma GCC pop_options

    using baselineBuild::cyclePosition;
    using baselineBuild::edge;
    using baselineBuild::floorOf;
    using baselineBuild::largestPhase;
    using baselineBuild::smoothStep;

    double clampTo (double x, double lo, double hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    /** The loops of the build the partial pass uses (tests switch it to compare them). */
    const Loops& loops() noexcept
    {
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return avx512Build::loops;
            case PartialKernels::InstructionSet::avx2: return avx2Build::loops;
            case PartialKernels::InstructionSet::baseline: break;
        }
        return baselineBuild::loops;
    }

    /**
        Whether a column of a frame reaches past where the shape reads its
        phases exactly: |start| + |step| · length not below largestPhase / 1000
        (or not a number). Two columns a step: small host blocks ask this for
        every band in every call.
    */
    bool anyColumnOutside (const double* start, const double* step, int first, int last, int length) noexcept
    {
        typedef double Pair __attribute__ ((vector_size (16)));
        typedef long long PairMask __attribute__ ((vector_size (16)));
        constexpr double bound = largestPhase * 1.0e-3;
        const double n = (double) length;
        const auto magnitude = [] (Pair x) { return (Pair) ((PairMask) x & 0x7fffffffffffffffLL); };

        PairMask outside {};
        int b = first;
        for (; b + 2 <= last; b += 2)
        {
            Pair s, t;
            std::memcpy (&s, start + b, sizeof (s));
            std::memcpy (&t, step + b, sizeof (t));
            const Pair reach = magnitude (s) + magnitude (t) * n;
            outside |= ~(reach < bound);
        }
        bool any = (outside[0] | outside[1]) != 0;
        for (; b < last; ++b)
            any = any || ! (std::abs (start[b]) + std::abs (step[b]) * n < bound);
        return any;
    }

    /** The cycle number and the position 0 ≤ c < 1 in it. */
    struct CyclePoint
    {
        std::int64_t cycle = 0;
        double c = 0.0;
    };

    CyclePoint splitPhase (double phase) noexcept
    {
        if (! (std::abs (phase) < largestPhase))
            return {};

        const double k = floorOf (phase);
        const double c = phase - k;

        // A tiny negative phase gives c = 1 after rounding: that is the next cycle's start.
        if (c >= 1.0)
            return { (std::int64_t) k + 1, 0.0 };

        return { (std::int64_t) k, c };
    }
}

//==============================================================================
float hashedRandom (std::int64_t step, int seed) noexcept
{
    // Unsigned arithmetic wraps by definition, as the mixing needs.
    std::uint64_t h = ((std::uint64_t) (std::int64_t) seed + 1u) * 0xD1B54A32D192ED03ull
                      + (std::uint64_t) step * 0x9E3779B97F4A7C15ull;
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;

    // 24 bits fit a float's mantissa exactly, so every step of 2^-23 is reachable.
    return (float) (h >> 40) * (1.0f / 8388608.0f) - 1.0f;
}

namespace
{
    void holdCycle (LfoCycleColumns& memo, int element, double cycle) noexcept
    {
        const auto e = (size_t) element;
        memo.cycle[e] = cycle;
        if (! lfoShapeReadsSeed (memo.shapeCode))
            return;

        const auto k = (std::int64_t) cycle;
        // Unsigned arithmetic wraps by definition; for any seed in range it is the plain sum.
        const auto seed = (int) ((unsigned) memo.firstSeed + (unsigned) element * (unsigned) memo.seedStep);
        const float p0 = hashedRandom (k - 1, seed), p1 = hashedRandom (k, seed);
        const float p2 = hashedRandom (k + 1, seed), p3 = hashedRandom (k + 2, seed);
        auto& t = memo.terms;

        if (memo.shapeCode == LfoShapes::random)
        {
            // The cubic's coefficients as getLfoShapeValue's expression forms them.
            t[0][e] = 2.0f * p1;
            t[1][e] = p2 - p0;
            t[2][e] = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
            t[3][e] = 3.0f * p1 - p0 - 3.0f * p2 + p3;
        }
        else
        {
            t[0][e] = p0;
            t[1][e] = p1;
            t[2][e] = p1 - p0;
            t[3][e] = 0.0f;
        }
    }

    /** Moves the cache to cycle k, hashing only what it does not hold yet. */
    void refillCycle (std::int64_t k, int seed, LfoCycleCache& cache) noexcept
    {
        auto& p = cache.values;

        if (cache.seed == seed && cache.cycle + 1 == k)
        {
            // The next cycle: three values move down, one is new.
            p = { p[1], p[2], p[3], hashedRandom (k + 2, seed) };
        }
        else
        {
            p = { hashedRandom (k - 1, seed), hashedRandom (k, seed), hashedRandom (k + 1, seed), hashedRandom (k + 2, seed) };
        }

        cache.cycle = k;
        cache.seed = seed;
    }

    /** The cache's four values for cycle k; a hit (the common case) costs two comparisons. */
    inline const std::array<float, 4>& cycleValues (std::int64_t k, int seed, LfoCycleCache& cache) noexcept
    {
        if (cache.cycle != k || cache.seed != seed)
            refillCycle (k, seed, cache);
        return cache.values;
    }

    /**
        A table of n points at 0 ≤ c < 1: the point c falls on, held, or
        straight toward the next, the last point toward the first, so the cycle
        loops seamlessly. A drawn shape is 128 points; a stepped shape holds its
        steps, a ramped one goes straight between them.
    */
    template <typename Points>
    inline float tableValue (const Points& p, int n, double c, bool straight) noexcept
    {
        const double d = c * n;
        const int i = juce::jlimit (0, n - 1, (int) d);   // d ≥ 0: truncation is the floor
        const float a = p[(size_t) i];

        if (! straight)
            return a;

        const float b = p[(size_t) (i + 1 < n ? i + 1 : 0)];
        return a + (b - a) * (float) clampTo (d - i, 0.0, 1.0);
    }

    inline float drawnValue (const DrawnLfoShape& p, double c) noexcept
    {
        return tableValue (p, LfoShapes::numDrawnPoints, c, true);
    }

    inline float steppedValue (const SteppedLfoShape& q, int n, double c, bool ramped) noexcept
    {
        return tableValue (q, n, c, ramped);
    }
}

float getLfoShapeValue (int shapeCode, double phase, int seed) noexcept
{
    LfoCycleCache cache;
    return getLfoShapeValue (shapeCode, phase, seed, cache);
}

float getLfoShapeValue (int shapeCode, double phase, int seed, LfoCycleCache& cache) noexcept
{
    const auto [k, c] = splitPhase (phase);

    switch (shapeCode)
    {
        case LfoShapes::triangle: return baselineBuild::triangleOfCycle (c);
        case LfoShapes::saw:      return baselineBuild::sawOfCycle (c);
        case LfoShapes::square:   return baselineBuild::squareOfCycle (c);

        case LfoShapes::random:
        {
            // A Catmull-Rom spline through one random value per cycle: smooth,
            // and it passes through the cycle's own value at its start.
            const auto& p = cycleValues (k, seed, cache);
            const float p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
            const auto t = (float) c;
            const float value = 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                                         + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
            return juce::jlimit (-1.0f, 1.0f, value);
        }

        case LfoShapes::sampleAndHold:
        {
            // Holds one random value per cycle, gliding to it over the first 3%.
            const auto& p = cycleValues (k, seed, cache);
            const float previous = p[0], value = p[1];
            if (c >= edge)
                return value;
            return previous + (value - previous) * smoothStep (c / edge);
        }

        default:
            return baselineBuild::sineOfCycle (c);
    }
}

void getLfoShapeValues (int shapeCode, const double* phases, int firstSeed, int seedStep, LfoCycleCache* caches,
                        float* out, int count) noexcept
{
    if (lfoShapeReadsSeed (shapeCode))
    {
        // Each element keeps its own cycle: the hashing stays once per cycle and element.
        for (int i = 0; i < count; ++i)
        {
            // Unsigned arithmetic wraps by definition; for any seed in range it is the plain sum.
            const auto seed = (int) ((unsigned) firstSeed + (unsigned) i * (unsigned) seedStep);
            out[i] = caches != nullptr ? getLfoShapeValue (shapeCode, phases[i], seed, caches[i])
                                       : getLfoShapeValue (shapeCode, phases[i], seed);
        }
        return;
    }

    // Every other code is a plain shape (the table codes give the sine here, as one call does).
    loops().plainAtPhases (shapeCode, phases, out, count);
}

void addPlainLfoToBands (int shapeCode, double advance, const float* ratio, const double* start, const float* position,
                         const float* bandDepth, float depth, float* levels, int count) noexcept
{
    loops().plainOntoBands (shapeCode, advance, ratio, start, position, bandDepth, depth, levels, count);
}

void turnSineOntoBands (float* sine, float* cosine, const float* turnSine, const float* turnCosine,
                        const float* bandDepth, float depth, float* levels, int count, bool turn) noexcept
{
    TurnedBandSines lfo;
    lfo.count = 1;
    lfo.turn = turn;
    lfo.sine[0] = sine;
    lfo.cosine[0] = cosine;
    lfo.turnSine[0] = turnSine;
    lfo.turnCosine[0] = turnCosine;
    lfo.depth[0] = depth;
    turnSinesOntoBands (lfo, bandDepth, levels, count);
}

void turnSinesOntoBands (const TurnedBandSines& lfos, const float* bandDepth, float* levels, int count) noexcept
{
    loops().turnOntoBands (lfos, bandDepth, levels, count);
}

void fillPlainLfoFrame (int shapeCode, const double* start, const double* step, int first, int last, int length,
                        float* frame, int rowStride) noexcept
{
    loops().plainIntoFrame (shapeCode, start, step, first, last, length, frame, rowStride);
}

void fillTurnedSineFrame (const double* start, const double* step, int first, int last, int length, float* frame,
                          int rowStride) noexcept
{
    TurnedSineSteps steps;
    fillTurnedSineFrame (start, step, first, last, length, frame, rowStride, steps);
}

void fillTurnedSineFrame (const double* start, const double* step, int first, int last, int length, float* frame,
                          int rowStride, TurnedSineSteps& steps) noexcept
{
    if (first >= last || length <= 0)
        return;

    // Turning follows the phases only while they stay where the shape reads
    // them exactly; anything else (not finite, or past largestPhase within
    // the frame) takes the shape's own values. One pass over every column.
    if (anyColumnOutside (start, step, first, last, length))
    {
        fillPlainLfoFrame (LfoShapes::sine, start, step, first, last, length, frame, rowStride);
        return;
    }

    // Each column's first row and its turn per row in double precision, the
    // first rows by one vector pass, the turns from the library's sine: a
    // double turn drifts by about 1e-16 a row, so the rows stay the true sine,
    // rounded once to float, for any frame length.
    constexpr int most = 64;
    alignas (64) double phases[most], sine[most], cosine[most], turnSine[most], turnCosine[most];
    const auto& chosen = loops();
    for (int at = first; at < last; at += most)
    {
        const int count = std::min (most, last - at);
        const int padded = (count + 7) / 8 * 8;   // whole vectors in every build
        std::copy (start + at, start + at + count, phases);
        std::fill (phases + count, phases + padded, 0.0);
        chosen.sinesAndCosinesAtPhases (phases, sine, cosine, padded);

        // Every column's step as the frame before had it: the kept turns at once.
        const bool allKept = at + count <= TurnedSineSteps::columns
                             && std::all_of (steps.valid.begin() + at, steps.valid.begin() + at + count, [] (bool v) { return v; })
                             && std::memcmp (step + at, steps.step.data() + at, sizeof (double) * (size_t) count) == 0;
        if (allKept)
        {
            std::copy (steps.sine.begin() + at, steps.sine.begin() + at + count, turnSine);
            std::copy (steps.cosine.begin() + at, steps.cosine.begin() + at + count, turnCosine);
        }

        for (int j = 0; j < (allKept ? 0 : count); ++j)
        {
            // The steps hold while the rate and the ratios do: their turns are kept.
            const int column = at + j;
            const double s = step[column];
            const bool kept = column < TurnedSineSteps::columns;
            if (kept && steps.valid[(size_t) column] && std::memcmp (&s, &steps.step[(size_t) column], sizeof (s)) == 0)
            {
                turnSine[j] = steps.sine[(size_t) column];
                turnCosine[j] = steps.cosine[(size_t) column];
                continue;
            }

            const double turn = juce::MathConstants<double>::twoPi * (s - floorOf (s));
            turnSine[j] = std::sin (turn);
            turnCosine[j] = std::cos (turn);
            if (kept)
            {
                steps.step[(size_t) column] = s;
                steps.sine[(size_t) column] = turnSine[j];
                steps.cosine[(size_t) column] = turnCosine[j];
                steps.valid[(size_t) column] = true;
            }
        }

        chosen.turnedSineIntoFrame (sine, cosine, turnSine, turnCosine, 0, count, length, frame + at, rowStride);
    }
}

float getDrawnLfoValue (const DrawnLfoShape& points, double phase) noexcept
{
    return drawnValue (points, cyclePosition (phase));
}

void getDrawnLfoValues (const DrawnLfoShape& points, const double* phases, float* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = drawnValue (points, cyclePosition (phases[i]));
}

float getSteppedLfoValue (const SteppedLfoShape& steps, int stepCount, double phase, bool ramped) noexcept
{
    return steppedValue (steps, stepCount, cyclePosition (phase), ramped);
}

void getSteppedLfoValues (const SteppedLfoShape& steps, int stepCount, bool ramped, const double* phases, float* out,
                          int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = steppedValue (steps, stepCount, cyclePosition (phases[i]), ramped);
}

void fillPlainLfoRow (int shapeCode, double start, double step, float* row, int count) noexcept
{
    loops().plainAlongRow (shapeCode, start, step, row, count);
}

//==============================================================================
void LfoShapeTable::copyDrawn (const DrawnLfoShape& shape) noexcept
{
    count = LfoShapes::numDrawnPoints;
    for (int i = 0; i < count; ++i)
        points[(size_t) i] = shape[(size_t) i];
    points[(size_t) count] = points[0];
}

void LfoShapeTable::copySteps (const SteppedLfoShape& steps, int stepCount) noexcept
{
    count = juce::jlimit (LfoShapes::minSteps, LfoShapes::numSteps, stepCount);
    for (int i = 0; i < count; ++i)
        points[(size_t) i] = steps[(size_t) i];
    points[(size_t) count] = points[0];
}

float LfoShapeTable::valueAt (double phase, bool straight) const noexcept
{
    return tableValue (points, count, cyclePosition (phase), straight);
}

void LfoCycleColumns::forget (int newShapeCode, int newFirstSeed, int newSeedStep) noexcept
{
    cycle.fill (std::numeric_limits<double>::quiet_NaN());
    shapeCode = newShapeCode;
    firstSeed = newFirstSeed;
    seedStep = newSeedStep;
}

namespace
{
    const LfoShapeTable silentTable {};

    /** The table a source reads: a silent one where it names none. */
    const LfoShapeTable& tableOf (const LfoShapeSource& shape) noexcept
    {
        return shape.table != nullptr ? *shape.table : silentTable;
    }

    /** One element's value, as the loops give it, for the elements they leave. */
    float shapedValue (const LfoShapeSource& shape, int element, double phase) noexcept
    {
        switch (shape.shapeCode)
        {
            case LfoShapes::drawn:
            case LfoShapes::ramped:
            case LfoShapes::stepped: return tableOf (shape).valueAt (phase, shape.shapeCode != LfoShapes::stepped);
            default: break;
        }
        const auto seed = (int) ((unsigned) shape.firstSeed + (unsigned) element * (unsigned) shape.seedStep);
        return getLfoShapeValue (shape.shapeCode, phase, seed);
    }

    /** What the vector loops read of a source; its memo made ready for its shape and seeds. */
    ShapedInputs shapedInputs (const LfoShapeSource& shape) noexcept
    {
        ShapedInputs in;
        const auto& table = tableOf (shape);
        in.points = table.points.data();
        in.count = (double) table.count;
        in.cycles = shape.cycles;

        auto& memo = *shape.cycles;
        if (memo.shapeCode != shape.shapeCode || memo.firstSeed != shape.firstSeed || memo.seedStep != shape.seedStep)
            memo.forget (shape.shapeCode, shape.firstSeed, shape.seedStep);
        return in;
    }
}

void addLfoToBands (const LfoShapeSource& shape, double advance, const float* ratio, const double* start,
                    const float* position, const float* bandDepth, float depth, float* levels, int count) noexcept
{
    if (isPlainLfoShape (shape.shapeCode))
    {
        addPlainLfoToBands (shape.shapeCode, advance, ratio, start, position, bandDepth, depth, levels, count);
        return;
    }

    // The loops need whole vectors and a memo.
    count = std::min (count, LfoCycleColumns::capacity);
    const auto& chosen = loops();
    if (count < chosen.width || shape.cycles == nullptr)
    {
        for (int b = 0; b < count; ++b)
        {
            const float value = shapedValue (shape, b, (double) ratio[b] * advance + start[b] + (double) position[b]);
            levels[b] = bandDepth[b] == 0.0f ? levels[b] : levels[b] + value * depth;
        }
        return;
    }

    chosen.shapedBands (shape.shapeCode, shapedInputs (shape), advance, ratio, start, position, bandDepth, depth,
                        levels, count);
}

void getLfoBandValues (const LfoShapeSource& shape, double advance, const float* ratio, const double* start,
                       const float* position, float* values, int count) noexcept
{
    const auto& chosen = loops();
    if (isPlainLfoShape (shape.shapeCode))
    {
        chosen.plainBandValues (shape.shapeCode, advance, ratio, start, position, values, count);
        return;
    }

    count = std::min (count, LfoCycleColumns::capacity);
    if (count < chosen.width || shape.cycles == nullptr)
    {
        for (int b = 0; b < count; ++b)
            values[b] = shapedValue (shape, b, (double) ratio[b] * advance + start[b] + (double) position[b]);
        return;
    }

    chosen.shapedBandValues (shape.shapeCode, shapedInputs (shape), advance, ratio, start, position, values, count);
}

void addLfoValuesToBands (const float* values, const float* bandDepth, float depth, float* levels, int count) noexcept
{
    loops().valuesOntoBands (values, bandDepth, depth, levels, count);
}

void fillLfoFrame (const LfoShapeSource& shape, const double* start, const double* step, int first, int last,
                   int length, float* frame, int rowStride) noexcept
{
    if (isPlainLfoShape (shape.shapeCode))
    {
        fillPlainLfoFrame (shape.shapeCode, start, step, first, last, length, frame, rowStride);
        return;
    }

    last = std::min (last, LfoCycleColumns::capacity);
    if (first >= last || length <= 0)
        return;

    // The loops take the whole vectors of columns (with a memo only), then the rest one by one.
    int b = first;
    if (shape.cycles != nullptr)
        b = loops().shapedFrame (shape.shapeCode, shapedInputs (shape), start, step, first, last, length, frame,
                                 rowStride);

    for (; b < last; ++b)
        for (int i = 0; i < length; ++i)
            frame[(size_t) i * (size_t) rowStride + (size_t) b] = shapedValue (shape, b, start[b] + (double) i * step[b]);
}
