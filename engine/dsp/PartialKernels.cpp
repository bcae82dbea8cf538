#include "engine/dsp/PartialKernels.h"

#include "engine/dsp/FastExp.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/InstructionSetChoice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <utility>

#if ! (defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
 #error "The partial pass is written for GCC on x86 (SSE2, and AVX2 with FMA or AVX-512 chosen at run time)."
#endif

#include <immintrin.h>

namespace PartialKernels
{
    namespace
    {
        // The vector types are GCC's own rather than the intrinsics' (which may
        // alias anything): stores into the sums then cannot change the input
        // pointers, so the loop keeps them in registers.

        // The baseline: SSE2, which every x86-64 processor has.
        namespace baselineBuild
        {
            typedef double D __attribute__ ((vector_size (16)));
            typedef float F __attribute__ ((vector_size (16)));
            typedef int I __attribute__ ((vector_size (16)));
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
        }

        // AVX2 with FMA: the same source, compiled for the wider vectors.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
        namespace avx2Build
        {
            typedef double D __attribute__ ((vector_size (32)));
            typedef float F __attribute__ ((vector_size (32)));
            typedef int I __attribute__ ((vector_size (32)));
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

            /** The sums of eight rows of the fast pass's accumulators (one side), as doubles. */
            [[gnu::always_inline]] inline void sumEightSamples (const float* rows, double* out) noexcept
            {
                __m256 h[8];
                for (int r = 0; r < 8; ++r)
                    h[r] = _mm256_load_ps (rows + r * 2 * widestGroup);
                sumRows (h, out);
            }

#include "engine/dsp/PartialKernelsBody.inl"
        }
#pragma GCC pop_options

        // AVX-512: the fast pass in groups of 16 floats, 32 registers so that
        // a group's oscillators, cubic and line all stay in them. 50 partials
        // (56 padded) go as three groups of 16 and one of 8.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4")
        namespace avx512Build
        {
            typedef double D __attribute__ ((vector_size (64)));
            typedef float F __attribute__ ((vector_size (64)));
            typedef int I __attribute__ ((vector_size (64)));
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
        }
#pragma GCC pop_options

        using PassTable = std::array<baselineBuild::PassFunction, 24>;
        using FastPassTable = std::array<baselineBuild::FastPassFunction, 48>;

        bool processorHasAvx2() noexcept
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        }

        bool processorHasAvx512() noexcept
        {
            __builtin_cpu_init();
            return processorHasAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                   && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw")
                   && __builtin_cpu_supports ("avx512cd");
        }

        const PassTable& tableFor (InstructionSet set) noexcept
        {
            return set == InstructionSet::baseline ? baselineBuild::passTable<> : avx2Build::passTable<>;
        }

        const FastPassTable& fastTableFor (InstructionSet set) noexcept
        {
            switch (set)
            {
                case InstructionSet::avx512: return avx512Build::fastPassTable;
                case InstructionSet::avx2: return avx2Build::fastPassTable;
                case InstructionSet::baseline: break;
            }
            return baselineBuild::fastPassTable;
        }

        // Chosen once while the library loads, before any audio runs (the
        // widest, or the one TESSAVIN_INSTRUCTION_SET names); tests may switch it.
        std::atomic<InstructionSet> chosen { InstructionSetChoice::atStartUp() };
        std::atomic<PassFunction> passOverride { nullptr };
    }

    void renderPartials (const Bank& bank, const Partials& partials, const Samples& samples, const Options& options,
                         int count, int from, int to, Sums& sums) noexcept
    {
        if (from >= to)
            return;

        if (const auto pass = passOverride.load (std::memory_order_relaxed))
            return pass (bank, partials, samples, options, count, from, to, sums);

        // No partials (the voice drive's lower pass where its split falls to
        // partial 0): silence, and no oscillator turns. The fast pass always
        // sounds its first group, so it never sees such a call.
        if (count <= 0)
        {
            std::fill (sums.left + from, sums.left + to, 0.0);
            std::fill (sums.right + from, sums.right + to, 0.0);
            return;
        }

        // The closed form of the smoothing needs one coefficient for the whole
        // call (counted, not tested sample by sample, so the loop vectorises).
        const float coefficient = samples.coefficient[from];
        int differing = 0;
        if (to > samples.coefficientHeldTo)
            for (int k = from + 1; k < to; ++k)
                differing += samples.coefficient[k] != coefficient ? 1 : 0;
        if (! (coefficient > 0.0f) || differing != 0)
            return renderPartialsExact (bank, partials, samples, options, count, from, to, sums);

        const int index = (int) options.character * 16 + (options.chorus ? 8 : 0) + (options.lfoPerSample ? 4 : 0)
                          + (options.shapeMoves ? 2 : 0) + (options.crossfade ? 1 : 0);
        fastTableFor (chosen.load (std::memory_order_relaxed))[(size_t) index] (bank, partials, samples,
                                                                               options.formant, count, from, to, sums);
    }

    void setPassOverride (PassFunction pass) noexcept
    {
        passOverride.store (pass);
    }

    bool hasPassOverride() noexcept
    {
        return passOverride.load (std::memory_order_relaxed) != nullptr;
    }

    void renderPartialsExact (const Bank& bank, const Partials& partials, const Samples& samples,
                              const Options& options, int count, int from, int to, Sums& sums) noexcept
    {
        if (from >= to)
            return;

        const int index = (int) options.character * 8 + (options.chorus ? 4 : 0) + (options.lfoPerSample ? 2 : 0)
                          + (options.shapeMoves ? 1 : 0);
        tableFor (chosen.load (std::memory_order_relaxed))[(size_t) index] (bank, partials, samples, options.crossfade,
                                                                           options.formant, count, from, to, sums);
    }

    InstructionSet getInstructionSet() noexcept
    {
        return chosen.load();
    }

    bool isSupported (InstructionSet set) noexcept
    {
        switch (set)
        {
            case InstructionSet::avx512: return processorHasAvx512();
            case InstructionSet::avx2: return processorHasAvx2();
            case InstructionSet::baseline: break;
        }
        return true;
    }

    void setInstructionSet (InstructionSet set) noexcept
    {
        if (isSupported (set))
            chosen.store (set);
    }

    Partials partialsFrom (const Partials& partials, int first) noexcept
    {
        const auto from = [first] (auto* pointer) { return pointer != nullptr ? pointer + first : pointer; };

        Partials p = partials;
        p.stepSine = from (p.stepSine);
        p.stepCosine = from (p.stepCosine);
        p.chorusStepSine = from (p.chorusStepSine);
        p.chorusStepCosine = from (p.chorusStepCosine);
        p.wholeStepSine = from (p.wholeStepSine);
        p.wholeStepCosine = from (p.wholeStepCosine);
        p.chorusWholeStepSine = from (p.chorusWholeStepSine);
        p.chorusWholeStepCosine = from (p.chorusWholeStepCosine);
        p.cubic = { from (p.cubic.c0), from (p.cubic.c1), from (p.cubic.c2), from (p.cubic.c3) };
        p.secondWeight = from (p.secondWeight);
        p.thirdWeight = from (p.thirdWeight);
        p.levelsA = from (p.levelsA);
        p.levelsB = from (p.levelsB);
        p.factor = from (p.factor);
        p.gain = from (p.gain);
        p.boost = from (p.boost);
        p.depth = from (p.depth);
        p.active = from (p.active);
        p.activeLevel = from (p.activeLevel);
        p.activeAudible = from (p.activeAudible);
        p.heldA = from (p.heldA);
        p.heldB = from (p.heldB);
        p.bandLevel = from (p.bandLevel);
        p.bandDepth = from (p.bandDepth);
        p.lfoRows = from (p.lfoRows);
        p.gainFirst = from (p.gainFirst);
        p.gainStep = from (p.gainStep);
        p.boostFirst = from (p.boostFirst);
        p.boostStep = from (p.boostStep);
        p.gainCurve = from (p.gainCurve);
        p.boostCurve = from (p.boostCurve);
        p.spreadLeft = from (p.spreadLeft);
        p.spreadRight = from (p.spreadRight);
        p.spreadFromLeft = from (p.spreadFromLeft);
        p.spreadStepLeft = from (p.spreadStepLeft);
        p.spreadFromRight = from (p.spreadFromRight);
        p.spreadStepRight = from (p.spreadStepRight);
        p.firstPartial += first;
        return p;
    }

    Bank bankFrom (const Bank& bank, int first) noexcept
    {
        return { bank.sine + first, bank.cosine + first, bank.chorusSine + first, bank.chorusCosine + first,
                 bank.amplitude + first, bank.renormalise };
    }

    void renormalise (double* sine, double* cosine, int count) noexcept
    {
        if (chosen.load (std::memory_order_relaxed) != InstructionSet::baseline)
            avx2Build::renormaliseBank (sine, cosine, count);
        else
            baselineBuild::renormaliseBank (sine, cosine, count);
    }

    void shapeOutput (const double* sums, const float* normaliser, const float* driveGain, const float* driveScale,
                      float headroom, float* shaped, int length) noexcept
    {
        switch (chosen.load (std::memory_order_relaxed))
        {
            case InstructionSet::avx512:
                return avx512Build::shapeOutputSamples (sums, normaliser, driveGain, driveScale, headroom, shaped,
                                                        length);
            case InstructionSet::avx2:
                return avx2Build::shapeOutputSamples (sums, normaliser, driveGain, driveScale, headroom, shaped, length);
            case InstructionSet::baseline: break;
        }
        baselineBuild::shapeOutputSamples (sums, normaliser, driveGain, driveScale, headroom, shaped, length);
    }

    namespace
    {
    // Both ways of finding a sub-block's shape line take the same arguments:
    // one chooser serves them, per build.
    // They tell 0 (no line), 1 (a line) or 2 (a line, curved somewhere).
    using ShapeLineFunction = int (*) (const Partials&, const Samples&, bool, int, int, const ShapeLine&,
                                       bool) noexcept;

    ShapeLineFunction chosenShapeLine (bool goOn) noexcept
    {
        switch (chosen.load (std::memory_order_relaxed))
        {
            case InstructionSet::avx512: return goOn ? avx512Build::shapeLineOnFrom : avx512Build::shapeLineAt;
            case InstructionSet::avx2: return goOn ? avx2Build::shapeLineOnFrom : avx2Build::shapeLineAt;
            case InstructionSet::baseline: break;
        }
        return goOn ? baselineBuild::shapeLineOnFrom : baselineBuild::shapeLineAt;
    }
    }

    bool computeShapeLine (const Partials& partials, const Samples& samples, bool formant, int last, int count,
                           const ShapeLine& line, bool* curved) noexcept
    {
        const int found = chosenShapeLine (false) (partials, samples, formant, last, count, line, false);
        if (curved != nullptr)
            *curved = found == 2;
        return found != 0;
    }

    bool continueShapeLine (const Partials& partials, const Samples& samples, bool formant, int last, int count,
                            const ShapeLine& line, bool throughBefore) noexcept
    {
        return chosenShapeLine (true) (partials, samples, formant, last, count, line, throughBefore) != 0;
    }

    void computeCharacterCubic (const double* w2, const double* w3, double w, double norm, double gain, int count,
                                double* c0, double* c1, double* c2, double* c3) noexcept
    {
        const double scale = norm * gain;
        for (int p = 0; p < count; ++p)
        {
            c0[p] = scale * w * w2[p];
            c1[p] = scale * (1.0 + 3.0 * w * w3[p]);
            c2[p] = scale * (-2.0 * w * w2[p]);
            c3[p] = scale * (-4.0 * w * w3[p]);
        }
    }
}
