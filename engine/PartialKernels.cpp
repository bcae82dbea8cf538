/*
 * Renders a bank of sine partials and prepares the numbers that rendering needs. Each partial is a
 * sine and cosine pair that is rotated by a fixed step per sample, so no sine function is called
 * in the loop. The kernels can be chained: computeTargets writes target levels, smoothAmplitudes
 * moves the amplitudes toward them and writes channel weights, and renderSample sums the weighted
 * partials and turns them. Rotation lets rounding errors build up in the pair's length, which
 * renormalise pulls back to 1. The kernels keep no state of their own; it all lives in the
 * caller's arrays.
 */
#include "engine/PartialKernels.h"

#include <cmath>

namespace PartialKernels
{
    namespace
    {
        // The summing loop needs explicit vectors: without reordering permission
        // the compiler will not split a floating-point sum into lanes itself.
#if defined(__GNUC__)
        typedef double Double2 __attribute__ ((vector_size (16), aligned (16), may_alias));
        // may_alias makes it legal to read plain double arrays through the vector type. The
        // alignment is a promise to the compiler, so with this type each array given to renderBody
        // must start on a 32-byte boundary, or a load may fault.
        typedef double Double4 __attribute__ ((vector_size (32), aligned (32), may_alias));
        using BaselineVector = Double2;
#else
        using BaselineVector = double;
#endif

        // Loads and stores as plain casts (no helper functions taking vectors, whose
        // calling convention would differ between the baseline and AVX builds).
#define TESSAVIN_VLOAD(pointer) (*reinterpret_cast<const V*> (pointer))
#define TESSAVIN_VREF(pointer) (*reinterpret_cast<V*> (pointer))

        template <typename V>
        constexpr int lanesOf = (int) (sizeof (V) / sizeof (double));

        template <typename V>
        [[gnu::always_inline]] inline double sumLanes (const V& v) noexcept
        {
            // A plain double has no subscript operator, so the loop below must not even be
            // compiled for the one-lane case.
            if constexpr (lanesOf<V> == 1)
            {
                return v;
            }
            else
            {
                double sum = 0.0;
                for (int i = 0; i < lanesOf<V>; ++i)
                    sum += v[i];
                return sum;
            }
        }

        // Sums count partials for one sample and advances them. The flags are template parameters,
        // so the inner loop holds no branches. Work is done in whole vectors: with four lanes and
        // count 6, partials 0 to 7 are read, summed and turned. The arrays must therefore reach up
        // to the next multiple of the lane count, and the surplus weights must be zero to stay
        // silent.
        template <typename V, bool shaped, bool chorus, bool stereo>
        [[gnu::always_inline]] inline Sum renderBody (const Frame& f, int count) noexcept
        {
            constexpr int lanes = lanesOf<V>;

            // Local copies of the pointers: stores through them cannot alias the frame,
            // so everything stays in registers.
            double* __restrict sine = f.sine;
            double* __restrict cosine = f.cosine;
            const double* __restrict stepSine = f.stepSine;
            const double* __restrict stepCosine = f.stepCosine;
            double* __restrict chorusSine = f.chorusSine;
            double* __restrict chorusCosine = f.chorusCosine;
            const double* __restrict chorusStepSine = f.chorusStepSine;
            const double* __restrict chorusStepCosine = f.chorusStepCosine;
            const double* __restrict weightLeft = f.weightLeft;
            const double* __restrict weightRight = f.weightRight;
            const double* __restrict m0 = f.mainShape.c0;
            const double* __restrict m1 = f.mainShape.c1;
            const double* __restrict m2 = f.mainShape.c2;
            const double* __restrict m3 = f.mainShape.c3;

            // Two sums per channel hide the addition latency.
            V left0 {}, left1 {}, right0 {}, right1 {};
            // Adding a scalar to a zero vector copies it into every lane, and the same expression
            // also works when V is a plain double.
            const V dry = V {} + f.dry;
            const V wet = V {} + f.wet;

            // One vector of partials: its share of the sample, then one turn.
            const auto step = [&] (int p, V& left, V& right) __attribute__ ((always_inline))
            {
                // The sample uses the phase from before the turn, so the first sample after a
                // reset sounds at the starting phase itself.
                const V s = TESSAVIN_VLOAD (sine + p);
                const V c = TESSAVIN_VLOAD (cosine + p);
                V x;

                // Both banks share one cubic per partial.
                V c0, c1, c2, c3;
                if constexpr (shaped)
                {
                    c0 = TESSAVIN_VLOAD (m0 + p);
                    c1 = TESSAVIN_VLOAD (m1 + p);
                    c2 = TESSAVIN_VLOAD (m2 + p);
                    c3 = TESSAVIN_VLOAD (m3 + p);
                    // Horner's form of c0 + c1·s + c2·s² + c3·s³, which takes three
                    // multiplications and no separate powers.
                    x = ((c3 * s + c2) * s + c1) * s + c0;
                }
                else
                {
                    x = s;
                }

                // The chorus bank has its own phases and steps but shares the weights, so it is
                // mixed into x before weighting. It turns only here: while chorus is off its
                // phases stand still.
                if constexpr (chorus)
                {
                    const V cs = TESSAVIN_VLOAD (chorusSine + p);
                    const V cc = TESSAVIN_VLOAD (chorusCosine + p);

                    if constexpr (shaped)
                        x = x * dry + (((c3 * cs + c2) * cs + c1) * cs + c0) * wet;
                    else
                        x = x * dry + cs * wet;

                    const V css = TESSAVIN_VLOAD (chorusStepSine + p);
                    const V csc = TESSAVIN_VLOAD (chorusStepCosine + p);
                    TESSAVIN_VREF (chorusSine + p) = cc * css + cs * csc;
                    TESSAVIN_VREF (chorusCosine + p) = cc * csc - cs * css;
                }

                left = left + TESSAVIN_VLOAD (weightLeft + p) * x;
                if constexpr (stereo)
                    right = right + TESSAVIN_VLOAD (weightRight + p) * x;

                const V ss = TESSAVIN_VLOAD (stepSine + p);
                const V sc = TESSAVIN_VLOAD (stepCosine + p);
                // Angle addition: sin(a + b) = cos a · sin b + sin a · cos b, and likewise for the
                // cosine. Both results use the s and c loaded at the top, so storing the new sine
                // first does not disturb the cosine.
                TESSAVIN_VREF (sine + p) = c * ss + s * sc;
                TESSAVIN_VREF (cosine + p) = c * sc - s * ss;
            };

            int p = 0;
            // Two vectors per pass feed separate sums. With four lanes and count 12, this loop
            // takes partials 0 to 7 and the next one takes 8 to 11.
            for (; p + 2 * lanes <= count; p += 2 * lanes)
            {
                step (p, left0, right0);
                step (p + lanes, left1, right1);
            }
            for (; p < count; p += lanes)
                step (p, left0, right0);

            const V left = left0 + left1;
            const V right = right0 + right1;
            // Without stereo the right result is 0.0, not a copy of the left.
            return { sumLanes (left), stereo ? sumLanes (right) : 0.0 };
        }

#undef TESSAVIN_VLOAD
#undef TESSAVIN_VREF

        using RenderFunction = Sum (*) (const Frame&, int);

        template <bool shaped, bool chorus, bool stereo>
        Sum renderBaseline (const Frame& f, int count) noexcept
        {
            return renderBody<BaselineVector, shaped, chorus, stereo> (f, count);
        }

        struct RenderTable
        {
            RenderFunction functions[8];
        };

        // The order is a contract with renderSample's index: shaped counts 4, chorus 2 and stereo
        // 1. Both tables must list their variants in this same order.
        constexpr RenderTable baselineTable { {
            renderBaseline<false, false, false>, renderBaseline<false, false, true>,
            renderBaseline<false, true, false>,  renderBaseline<false, true, true>,
            renderBaseline<true, false, false>,  renderBaseline<true, false, true>,
            renderBaseline<true, true, false>,   renderBaseline<true, true, true>,
        } };

#if defined(__GNUC__) && defined(__x86_64__)
        // Only this wrapper carries the wider instruction set; renderBody is forced inline so that
        // its code is compiled for it too. Calling it on a CPU without those instructions would
        // crash, so it is reached only through the table chosen below.
        template <bool shaped, bool chorus, bool stereo>
        [[gnu::target ("arch=x86-64-v3")]] Sum renderAvx2 (const Frame& f, int count) noexcept
        {
            return renderBody<Double4, shaped, chorus, stereo> (f, count);
        }

        constexpr RenderTable avx2Table { {
            renderAvx2<false, false, false>, renderAvx2<false, false, true>,
            renderAvx2<false, true, false>,  renderAvx2<false, true, true>,
            renderAvx2<true, false, false>,  renderAvx2<true, false, true>,
            renderAvx2<true, true, false>,   renderAvx2<true, true, true>,
        } };

        const RenderTable& chooseRenderTable() noexcept
        {
            // This runs during static initialisation, possibly before the runtime has gathered the
            // CPU data that the feature tests read.
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") ? avx2Table : baselineTable;
        }
#else
        const RenderTable& chooseRenderTable() noexcept { return baselineTable; }
#endif

        // Chosen once while the library loads, before any audio runs.
        const RenderTable& renderTable = chooseRenderTable();
    }

    Sum renderSample (const Frame& frame, int count) noexcept
    {
        // Shaped and stereo without chorus gives 4 + 0 + 1 = 5, the <true, false, true> entry.
        const int index = (frame.shaped ? 4 : 0) + (frame.chorus ? 2 : 0) + (frame.stereo ? 1 : 0);
        return renderTable.functions[index] (frame, count);
    }

    // Advances partials from up to, but not including, to by one step without producing sound. It
    // is the same rotation as in renderBody, and an empty range changes nothing.
    TESSAVIN_VECTOR_CLONES
    void turn (double* __restrict sine, double* __restrict cosine, const double* __restrict stepSine,
               const double* __restrict stepCosine, int from, int to) noexcept
    {
        for (int p = from; p < to; ++p)
        {
            const double s = sine[p], c = cosine[p];
            sine[p] = c * stepSine[p] + s * stepCosine[p];
            cosine[p] = c * stepCosine[p] - s * stepSine[p];
        }
    }

    // Brings each pair back toward length 1 with one Newton step for the inverse square root,
    // avoiding a root and a division. A squared length of 1.02 gives g = 0.99 and ends near
    // 0.9997. This only works close to 1: from a squared length of 3 upward g is zero or negative.
    // A pair of zeros stays zero.
    TESSAVIN_VECTOR_CLONES
    void renormalise (double* __restrict sine, double* __restrict cosine, int count) noexcept
    {
        for (int p = 0; p < count; ++p)
        {
            const double s = sine[p], c = cosine[p];
            const double g = 1.5 - (s * s + c * c) * 0.5;
            sine[p] = s * g;
            cosine[p] = c * g;
        }
    }

    namespace
    {
        // Moves a toward t by the given fraction, or jumps straight to t when not primed.
        [[gnu::always_inline]] inline float smoothAmplitude (float a, float t, float coefficient, bool primed) noexcept
        {
            // Everything is computed unconditionally and then selected: the compiler
            // may not speculate floating-point work itself, and a branch would keep
            // the loop from vectorising.
            const float smoothed = a + (t - a) * coefficient;
            const float next = primed ? smoothed : t;
            // An exponential fade would otherwise linger at tiny values. Falling from 1 toward 0
            // with coefficient 0.5, the twentieth step reaches about 9.5e-7 and becomes exactly 0.
            const bool silent = (t == 0.0f) & (std::abs (next) < 1.0e-6f);
            return silent ? 0.0f : next;
        }
    }

    // Steps each amplitude toward its target and writes the weights derived from it. The result
    // says whether an amplitude changed, not whether a weight did: a moving fade alters the
    // weights even when this returns false.
    TESSAVIN_VECTOR_CLONES
    bool smoothAmplitudes (float* __restrict amplitude, const float* __restrict target,
                           const float* __restrict spreadLeft, const float* __restrict spreadRight,
                           const float* __restrict fromLeft, const float* __restrict stepLeft,
                           const float* __restrict fromRight, const float* __restrict stepRight,
                           float fade, double* __restrict weightLeft, double* __restrict weightRight,
                           int count, float coefficient, bool primed, bool stereo) noexcept
    {
        // One loop per case, so each runs without a branch and vectorises.
        // The product of two floats is exact in double.
        int changed = 0;

        // Mono writes the left weights only; weightRight keeps its old contents and the spread
        // arrays are not read.
        if (! stereo)
        {
            for (int p = 0; p < count; ++p)
            {
                const float before = amplitude[p];
                const float a = smoothAmplitude (before, target[p], coefficient, primed);
                // Changes are gathered with a bitwise or, since leaving the loop early would skip
                // the remaining partials.
                changed |= (int) (a != before);
                amplitude[p] = a;
                weightLeft[p] = (double) a;
            }
        }
        else if (fromLeft != nullptr)
        {
            // A non-null fromLeft selects this case, and then stepLeft, fromRight and stepRight
            // must be valid as well. Each spread is a straight line in fade: from 0.2 with step
            // 0.6, a fade of 0.5 gives 0.5.
            for (int p = 0; p < count; ++p)
            {
                const float before = amplitude[p];
                const float a = smoothAmplitude (before, target[p], coefficient, primed);
                changed |= (int) (a != before);
                amplitude[p] = a;
                weightLeft[p] = (double) a * (double) (fromLeft[p] + stepLeft[p] * fade);
                weightRight[p] = (double) a * (double) (fromRight[p] + stepRight[p] * fade);
            }
        }
        else
        {
            for (int p = 0; p < count; ++p)
            {
                const float before = amplitude[p];
                const float a = smoothAmplitude (before, target[p], coefficient, primed);
                changed |= (int) (a != before);
                amplitude[p] = a;
                weightLeft[p] = (double) a * (double) spreadLeft[p];
                weightRight[p] = (double) a * (double) spreadRight[p];
            }
        }

        return changed != 0;
    }

    namespace
    {
        // Computes each partial's target from two level sets, A and B, blended by morph, plus a
        // boost part. Both flags are fixed at compile time to keep branches out of the loop.
        template <bool lfoPerSample, bool bulkFree>
        [[gnu::always_inline]] inline void targetsBody (const float* __restrict levelsA, const float* __restrict levelsB,
                                                         const float* __restrict factor, const float* __restrict gain,
                                                         const float* __restrict boost, const float* __restrict active,
                                                         const float* __restrict lfo, const float* __restrict bandLevel,
                                                         const float* __restrict bandDepth, const float* __restrict heldA,
                                                         const float* __restrict heldB, float* __restrict target,
                                                         int count, float morph, float depthA, float depthB) noexcept
        {
            for (int p = 0; p < count; ++p)
            {
                float lfoA, lfoB;
                if constexpr (lfoPerSample)
                {
                    // The modulation is an offset around a factor of 1. Clamping at zero matters
                    // because a negative factor would flip the partial's sign: lfo −1, depth 1,
                    // bandLevel −0.5 and bandDepth 1 give −0.5, which becomes 0.
                    const float a = (lfo[p] * depthA + bandLevel[p]) * bandDepth[p] + 1.0f;
                    const float b = (lfo[p] * depthB + bandLevel[p]) * bandDepth[p] + 1.0f;
                    lfoA = a > 0.0f ? a : 0.0f;
                    lfoB = b > 0.0f ? b : 0.0f;
                }
                else
                {
                    // The held factors are used as they come, without the clamp above.
                    lfoA = heldA[p];
                    lfoB = heldB[p];
                }

                const float partA = lfoA * levelsA[p];
                // Morph 0 gives the A part and 1 the B part. With parts 0.4 and 0.8, a morph of
                // 0.25 gives 0.5.
                const float level = partA + (lfoB * levelsB[p] - partA) * morph;
                float boostLevel;
                // Here the boost follows factor and the blended modulation instead of the levels,
                // so a partial whose level is zero can still sound through its boost.
                if constexpr (bulkFree)
                    boostLevel = boost[p] * ((lfoA + (lfoB - lfoA) * morph) * factor[p]);
                else
                    boostLevel = boost[p] * level;
                // Drops a faint boost on a partial with no level of its own, so that its target
                // can be exactly zero. smoothAmplitude needs that exact zero to finish a fade.
                boostLevel = ((level == 0.0f) & (boostLevel < 0.0001f)) ? 0.0f : boostLevel;
                const float amplitude = level * gain[p] + boostLevel;
                // An inactive partial gets a zero target, so primed smoothing fades it out instead
                // of cutting it.
                target[p] = active[p] != 0.0f ? amplitude : 0.0f;
            }
        }
    }

    TESSAVIN_VECTOR_CLONES
    void computeTargets (const TargetInputs& in, float* target, int count) noexcept
    {
// One shared argument list keeps the four calls below identical apart from their flags.
#define TESSAVIN_TARGET_ARGUMENTS in.levelsA, in.levelsB, in.factor, in.gain, in.boost, in.active, in.lfo, in.bandLevel, \
                                  in.bandDepth, in.heldA, in.heldB, target, count, in.morph, in.depthA, in.depthB
        if (in.lfoPerSample)
        {
            if (in.bulkFree)
                targetsBody<true, true> (TESSAVIN_TARGET_ARGUMENTS);
            else
                targetsBody<true, false> (TESSAVIN_TARGET_ARGUMENTS);
        }
        else
        {
            if (in.bulkFree)
                targetsBody<false, true> (TESSAVIN_TARGET_ARGUMENTS);
            else
                targetsBody<false, false> (TESSAVIN_TARGET_ARGUMENTS);
        }
#undef TESSAVIN_TARGET_ARGUMENTS
    }

    // Builds the cubic that renderBody evaluates on each sine. With s = sin θ, 1 − 2s² is cos 2θ
    // and 3s − 4s³ is sin 3θ, so the result is scale · (s + w·w2·cos 2θ + w·w3·sin 3θ): second and
    // third harmonics without further oscillators. These identities assume unit-length pairs. With
    // w = 0 only c1 = scale remains, a plain sine.
    void computeCharacterCubic (const double* w2, const double* w3, double w, double norm, double gain, int count,
                                double* c0, double* c1, double* c2, double* c3) noexcept
    {
        const double scale = norm * gain;
        for (int p = 0; p < count; ++p)
        {
            // Check with scale 1, w 1, w2 0.5 and w3 0.25: the coefficients are 0.5, 1.75, −1 and
            // −1. At s = 1 they sum to 0.25, which matches 1 − 0.5 − 0.25.
            c0[p] = scale * w * w2[p];
            c1[p] = scale * (1.0 + 3.0 * w * w3[p]);
            c2[p] = scale * (-2.0 * w * w2[p]);
            c3[p] = scale * (-4.0 * w * w3[p]);
        }
    }
}
