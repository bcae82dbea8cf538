// The partial pass, written once and compiled once per instruction set:
// PartialKernelsBaseline.cpp, PartialKernelsAvx2.cpp and PartialKernelsAvx512.cpp
// each include this file inside a namespace that defines
//   D        a vector of doubles,
//   F        a vector of twice as many floats,
//   I        a vector of ints as wide as F,
//   lanes    the doubles in D,
//   widen    F → its lower and upper half as two D,
//   Half     the vector of floats a last, narrower group of the fast pass
//            uses (halfGroups: whether the build has one).
//   fusesMultiplyAdds  whether the build has fused multiply-adds.
// Arithmetic is written with the vector operators. The builds compile with
// contraction off (see cmake/Core.cmake): a product rounds once inside a sum
// only where it is written as multiplyAdd, so which products fuse is the
// code's choice and does not shift with the code around it. The float helpers
// take any vector of floats (F by default), so the fast pass can run its
// groups at either width.

/** The vector of ints as wide as the vector of floats V. */
template <typename V>
struct IntsOf
{
    typedef int Type __attribute__ ((vector_size (sizeof (V))));
};

// Loads and stores assume no more than 32-byte alignment: a pass over the upper
// partials alone starts its arrays at a multiple of eight partials.
template <typename V>
struct Loose
{
    typedef V Type __attribute__ ((aligned (sizeof (V) < 32 ? sizeof (V) : 32)));
};

[[gnu::always_inline]] inline D loadD (const double* p) noexcept { return *reinterpret_cast<const typename Loose<D>::Type*> (p); }
template <typename V = F>
[[gnu::always_inline]] inline V loadF (const float* p) noexcept { return *reinterpret_cast<const typename Loose<V>::Type*> (p); }
[[gnu::always_inline]] inline void storeD (double* p, D v) noexcept { *reinterpret_cast<typename Loose<D>::Type*> (p) = v; }
template <typename V>
[[gnu::always_inline]] inline void storeF (float* p, V v) noexcept { *reinterpret_cast<typename Loose<V>::Type*> (p) = v; }
[[gnu::always_inline]] inline D splatD (double x) noexcept { return D {} + x; }
template <typename V = F>
[[gnu::always_inline]] inline V splatF (float x) noexcept { return V {} + x; }

/** x in every lane of V (x − 0 keeps a −0), or x itself where it is a V already. */
template <typename V, typename X>
[[gnu::always_inline]] inline V lanesOf (X x) noexcept
{
    if constexpr (std::is_arithmetic_v<X>)
        return x - V {};
    else
        return x;
}

/**
    a·b + c (per lane where V is a vector), rounded once where the build has
    fused multiply-adds, else rounded after the product and the sum. b and c
    may be one value for every lane.
*/
template <typename V, typename B, typename C>
[[gnu::always_inline]] inline V multiplyAdd (V a, B b, C c) noexcept
{
    const V times = lanesOf<V> (b), plus = lanesOf<V> (c);
    if constexpr (! fusesMultiplyAdds)
        return a * times + plus;
    else if constexpr (std::is_same_v<V, float>)
        return __builtin_fmaf (a, times, plus);
    else if constexpr (std::is_same_v<V, double>)
        return __builtin_fma (a, times, plus);
    else if constexpr (sizeof (V) == 64 && sizeof (a[0]) == sizeof (float))
        return (V) _mm512_fmadd_ps ((__m512) a, (__m512) times, (__m512) plus);
    else if constexpr (sizeof (V) == 64)
        return (V) _mm512_fmadd_pd ((__m512d) a, (__m512d) times, (__m512d) plus);
    else if constexpr (sizeof (V) == 32 && sizeof (a[0]) == sizeof (float))
        return (V) _mm256_fmadd_ps ((__m256) a, (__m256) times, (__m256) plus);
    else
    {
        static_assert (sizeof (V) == 32, "a vector of a build with fused multiply-adds");
        return (V) _mm256_fmadd_pd ((__m256d) a, (__m256d) times, (__m256d) plus);
    }
}

/**
    An oscillator brought back to unit magnitude (one Newton step toward
    1/|z|), where it turns: one whose step is the identity keeps its value
    to the last bit.
*/
[[gnu::always_inline]] inline void storeRenormalised (double* sine, double* cosine, D s, D c, D stepSine) noexcept
{
    const D gain = multiplyAdd (multiplyAdd (s, s, c * c), -0.5, 1.5);
    const auto turns = stepSine != D {};
    storeD (sine, turns ? s * gain : s);
    storeD (cosine, turns ? c * gain : c);
}

/** The cubic ((k3·x + k2)·x + k1)·x + k0, a multiply-add a step. */
template <typename V>
[[gnu::always_inline]] inline V cubic (V x, V k3, V k2, V k1, V k0) noexcept
{
    return multiplyAdd (multiplyAdd (multiplyAdd (k3, x, k2), x, k1), x, k0);
}

/** x clamped to lo..hi as the scalar rules write it: lo below, hi above. */
template <typename V>
[[gnu::always_inline]] inline V clampF (V x, V lo, V hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

template <typename V>
[[gnu::always_inline]] inline V absF (V x) noexcept { return (V) ((typename IntsOf<V>::Type) x & 0x7fffffff); }

/** True when any lane of a comparison's result is set: its quarters folded together into one SSE register. */
template <typename M>
[[gnu::always_inline]] inline bool anyLane (M mask) noexcept
{
    typedef int Quarter __attribute__ ((vector_size (16)));
    Quarter any {};
    for (size_t offset = 0; offset < sizeof (M); offset += sizeof (Quarter))
    {
        Quarter part;
        __builtin_memcpy (&part, reinterpret_cast<const char*> (&mask) + offset, sizeof part);
        any |= part;
    }
    return _mm_movemask_ps ((__m128) any) != 0;
}

/**
    exponentialOfNonPositive (FastExp.h) per lane, its reduction and
    polynomial (exponentialOfReduced's) with their multiply-adds written out:
    the header's steps would round as the including code contracts, and these
    builds contract none. The formant's exponential lies on the shape line's
    chain, where a multiply and an addition each wait longer than one FMA.
*/
template <typename V>
[[gnu::always_inline]] inline V exponentialOfNonPositiveF (V x) noexcept
{
    const V lowest = splatF<V> (-87.0f), zero {};
    const V clamped = x < lowest ? lowest : (x > zero ? zero : x);
    using namespace FastExpSteps;
    const V n = multiplyAdd (clamped, log2e, roundingShift) - roundingShift;
    const V r = multiplyAdd (n, ln2Low, multiplyAdd (n, -ln2High, clamped));
    V p = multiplyAdd (r, polynomial[0], polynomial[1]);
    for (int i = 2; i < 6; ++i)
        p = multiplyAdd (p, r, polynomial[i]);
    p = multiplyAdd (p * r, r, r) + 1.0f;

    using Ints = typename IntsOf<V>::Type;
    const Ints exponentBits = (__builtin_convertvector (n, Ints) + 127) << 23;
    return x < lowest ? zero : p * (V) exponentBits;
}

/**
    The amplitudes of a group of partials (one vector of floats) over samples
    [from, to): each partial's target and its smoothed amplitude, handed to the
    group's vectors through the sums' working space: the amplitudes, which
    each vector multiplies by its own spread gains, or while the spread gains
    crossfade, the whole weights per vector and side.
*/
template <int groups, bool lfoPerSample, bool shapeMoves, bool crossfade>
[[gnu::always_inline]] inline void weighGroups (const PartialKernels::Bank& bank, const PartialKernels::Partials& in,
                                                const PartialKernels::Samples& at, bool formant, int first,
                                                int from, int to, PartialKernels::Sums& sums) noexcept
{
    static_assert (groups == 1 || (groups == 2 && ! crossfade), "two groups side by side hand over amplitudes only");
    constexpr bool targetsPerSample = lfoPerSample || shapeMoves;
    constexpr int groupWidth = 2 * lanes;

    // Each sample's amplitude waits for the one before, and that chain (not the
    // arithmetic) sets the pace of one group; two groups side by side give the
    // processor two chains to overlap. Everything per group is an array of
    // `groups`, which the compiler unrolls.
    F amplitude[groups];
    for (int n = 0; n < groups; ++n)
        amplitude[n] = loadF (bank.amplitude + first + n * groupWidth);

    // Target amplitude: the morph of both spectra, each moved by the master LFO
    // and the "Band Levels" modulation, times the spectral gain, plus the
    // formant boost; 0 where the partial may not sound.
    const F zero {}, one = splatF (1.0f);
    const F morph = splatF (in.morph);
    const bool bulkFree = in.bulkFree;
    const int lfoRowStride = in.lfoRowStride;

    F levelsA[groups], levelsB[groups];
    for (int n = 0; n < groups; ++n)
    {
        levelsA[n] = loadF (in.levelsA + first + n * groupWidth);
        levelsB[n] = loadF (in.levelsB + first + n * groupWidth);
    }

    // The band's share under the count without the envelope and its index,
    // for the shape that moves every sample.
    F index[groups] {}, base[groups] {}, depth[groups] {};
    if constexpr (shapeMoves)
    {
        for (int n = 0; n < groups; ++n)
        {
            const int g = first + n * groupWidth;
            for (int lane = 0; lane < 2 * lanes; ++lane)
                index[n][lane] = (float) (in.firstPartial + g + lane);
            base[n] = clampF (splatF (in.baseBandCount) - index[n], zero, one);
            depth[n] = loadF (in.depth + g);
        }
    }

    const auto targetAt = [&] (int k, int n) __attribute__ ((always_inline))
    {
        const int g = first + n * groupWidth;
        F lfoA, lfoB;
        if constexpr (lfoPerSample)
        {
            const F lfo = loadF (in.lfoRows + g + k * lfoRowStride);
            const F bandLevel = loadF (in.bandLevel + g), bandDepth = loadF (in.bandDepth + g);
            const F a = multiplyAdd (multiplyAdd (lfo, in.depthA, bandLevel), bandDepth, 1.0f);
            const F b = multiplyAdd (multiplyAdd (lfo, in.depthB, bandLevel), bandDepth, 1.0f);
            lfoA = a > zero ? a : zero;
            lfoB = b > zero ? b : zero;
        }
        else
        {
            lfoA = loadF (in.heldA + g);
            lfoB = loadF (in.heldB + g);
        }

        F gain, boost {}, active;
        if constexpr (shapeMoves)
        {
            // spectralBandGain of each band under this sample's shape.
            const F distance = splatF (at.count[k]) - index[n];
            const F hard = clampF (distance, zero, one);
            const F x = clampF (distance * at.inverseSlope[k], zero, one);
            const F soft = multiplyAdd (x, -2.0f, 3.0f) * x * x;
            const F shaped = hard < soft ? hard : soft;

            gain = multiplyAdd (shaped - base[n], depth[n], base[n]);
            boost = zero;
            if (formant && at.boostScale[k] != 0.0f)
            {
                const F d = (index[n] - at.centre[k]) * at.inverseWidth[k];
                boost = at.boostScale[k] * exponentialOfNonPositiveF (-(d * d)) * depth[n];
            }
            active = loadF (at.formantSounds[k] ? in.activeAudible + g : in.activeLevel + g);
        }
        else
        {
            gain = loadF (in.gain + g);
            if (formant)
                boost = loadF (in.boost + g);
            active = loadF (in.active + g);
        }

        const F level = multiplyAdd (lfoA, levelsA[n], multiplyAdd (-lfoA, levelsA[n], lfoB * levelsB[n]) * morph);
        F value = level * gain;
        if (formant)
        {
            F boostLevel = bulkFree ? boost * (multiplyAdd (lfoB - lfoA, morph, lfoA) * loadF (in.factor + g))
                                    : boost * level;
            boostLevel = ((level == zero) & (boostLevel < 0.0001f)) ? zero : boostLevel;
            value = level * gain + boostLevel;
        }
        return active != zero ? value : zero;
    };

    F target[groups] {};
    if constexpr (! targetsPerSample)
        for (int n = 0; n < groups; ++n)
            target[n] = targetAt (from, n);

    for (int k = from; k < to; ++k)
    {
        for (int n = 0; n < groups; ++n)
        {
            if constexpr (targetsPerSample)
                target[n] = targetAt (k, n);

            // Smoothed toward the target; one heading for silence snaps to 0 below 1e-6.
            const F next = multiplyAdd (target[n] - amplitude[n], at.coefficient[k], amplitude[n]);
            const auto silent = (target[n] == zero) & (absF (next) < 1.0e-6f);
            amplitude[n] = silent ? zero : next;

            if constexpr (crossfade)
            {
                // Amplitude × spread gain: the product of two floats, exact in double.
                const int g = first;
                D amplitude0, amplitude1;
                widen (amplitude[n], amplitude0, amplitude1);

                const float fade = at.fade[k];
                D left0, left1, right0, right1;
                widen (multiplyAdd (loadF (in.spreadStepLeft + g), fade, loadF (in.spreadFromLeft + g)), left0, left1);
                widen (multiplyAdd (loadF (in.spreadStepRight + g), fade, loadF (in.spreadFromRight + g)), right0,
                       right1);
                storeD (sums.weightsLeft[k][0], amplitude0 * left0);
                storeD (sums.weightsLeft[k][1], amplitude1 * left1);
                storeD (sums.weightsRight[k][0], amplitude0 * right0);
                storeD (sums.weightsRight[k][1], amplitude1 * right1);
            }
            else
            {
                // The vectors widen it and apply their spread gains themselves: that
                // keeps the widening off this loop, whose samples wait on each other.
                storeF (sums.amplitudes[n][k], amplitude[n]);
            }
        }
    }

    for (int n = 0; n < groups; ++n)
        storeF (bank.amplitude + first + n * groupWidth, amplitude[n]);
}

/**
    One vector of partials (at `offset`, the `vector`th of its group) over
    samples [from, to): the character shaping of both banks, the chorus mix,
    the weighted share added into the vector's sums, then one turn of the
    oscillators.
*/
template <PartialKernels::Character character, bool chorus, bool crossfade>
[[gnu::always_inline]] inline void soundVector (const PartialKernels::Bank& bank, const PartialKernels::Partials& in,
                                                const PartialKernels::Samples& at,
                                                int offset, int vector, int slot, int from, int to,
                                                PartialKernels::Sums& sums) noexcept
{
    using PartialKernels::Character;

    // The oscillators stay in registers for the whole call.
    D sine = loadD (bank.sine + offset), cosine = loadD (bank.cosine + offset);
    D chorusSine {}, chorusCosine {};
    if constexpr (chorus)
    {
        chorusSine = loadD (bank.chorusSine + offset);
        chorusCosine = loadD (bank.chorusCosine + offset);
    }

    const D stepSine = loadD (in.stepSine + offset), stepCosine = loadD (in.stepCosine + offset);
    D chorusStepSine {}, chorusStepCosine {};
    if constexpr (chorus)
    {
        chorusStepSine = loadD (in.chorusStepSine + offset);
        chorusStepCosine = loadD (in.chorusStepCosine + offset);
    }

    // Spread gains of this vector, widened once; the weights of a sample are
    // amplitude × gain, the product of two floats and so exact in double.
    D spreadLeft {}, spreadRight {};
    if constexpr (! crossfade)
    {
        spreadLeft = widenLoad (in.spreadLeft + offset);
        spreadRight = widenLoad (in.spreadRight + offset);
    }

    D k0 {}, k1 {}, k2 {}, k3 {}, w2 {}, w3 {};
    if constexpr (character == Character::steady)
    {
        k0 = loadD (in.cubic.c0 + offset);
        k1 = loadD (in.cubic.c1 + offset);
        k2 = loadD (in.cubic.c2 + offset);
        k3 = loadD (in.cubic.c3 + offset);
    }
    else if constexpr (character == Character::moving)
    {
        w2 = loadD (in.secondWeight + offset);
        w3 = loadD (in.thirdWeight + offset);
    }

    for (int k = from; k < to; ++k)
    {
        if constexpr (character == Character::moving)
        {
            const D norm = splatD (at.norm[k]);
            k0 = at.normW[k] * w2;
            k1 = norm * multiplyAdd (w3, at.threeW[k], 1.0);
            k2 = norm * (at.minusTwoW[k] * w2);
            k3 = norm * (at.minusFourW[k] * w3);
        }

        // Both banks through the cubic side by side.
        D x = sine, y = chorusSine;
        if constexpr (character != Character::none)
        {
            x = multiplyAdd (k3, x, k2);
            if constexpr (chorus)
                y = multiplyAdd (k3, y, k2);
            x = multiplyAdd (x, sine, k1);
            if constexpr (chorus)
                y = multiplyAdd (y, chorusSine, k1);
            x = multiplyAdd (x, sine, k0);
            if constexpr (chorus)
                y = multiplyAdd (y, chorusSine, k0);
        }

        if constexpr (chorus)
        {
            x = multiplyAdd (x, at.dry[k], y * at.wet[k]);

            const D turned = multiplyAdd (chorusCosine, chorusStepSine, chorusSine * chorusStepCosine);
            chorusCosine = multiplyAdd (chorusCosine, chorusStepCosine, -(chorusSine * chorusStepSine));
            chorusSine = turned;
        }

        double* left = sums.lanes[k][vector];
        double* right = sums.lanes[k][2 + vector];
        if constexpr (crossfade)
        {
            storeD (left, multiplyAdd (loadD (sums.weightsLeft[k][vector]), x, loadD (left)));
            storeD (right, multiplyAdd (loadD (sums.weightsRight[k][vector]), x, loadD (right)));
        }
        else
        {
            const D amplitude = widenLoad (sums.amplitudes[slot][k] + vector * lanes);
            storeD (left, multiplyAdd (amplitude * spreadLeft, x, loadD (left)));
            storeD (right, multiplyAdd (amplitude * spreadRight, x, loadD (right)));
        }

        const D turned = multiplyAdd (cosine, stepSine, sine * stepCosine);
        cosine = multiplyAdd (cosine, stepCosine, -(sine * stepSine));
        sine = turned;
    }

    storeRenormalised (bank.sine + offset, bank.cosine + offset, sine, cosine, stepSine);
    if constexpr (chorus)
        storeRenormalised (bank.chorusSine + offset, bank.chorusCosine + offset, chorusSine, chorusCosine,
                           chorusStepSine);
}

/** The whole pass for one variant: every group, then the per-sample sums. */
template <PartialKernels::Character character, bool chorus, bool lfoPerSample, bool shapeMoves>
void renderPass (const PartialKernels::Bank& bank, const PartialKernels::Partials& in,
                 const PartialKernels::Samples& at, bool crossfade, bool formant, int count, int from, int to,
                 PartialKernels::Sums& sums) noexcept
{
    for (int k = from; k < to; ++k)
        for (auto& slot : sums.lanes[k])
            storeD (slot, D {});

    // Groups of two vectors; with four-lane vectors a count may end half-way
    // through one, and that last half group has one vector only.
    // A group is one vector of floats: its amplitudes first, then its two
    // vectors of doubles, the second only where the count reaches it.
    constexpr int groupWidth = 2 * lanes;
    const auto sound = [&] (auto fading, int g, int slot) __attribute__ ((always_inline))
    {
        soundVector<character, chorus, decltype (fading)::value> (bank, in, at, g, 0, slot, from, to, sums);
        if (g + lanes < count)
            soundVector<character, chorus, decltype (fading)::value> (bank, in, at, g + lanes, 1, slot, from, to, sums);
    };

    // The spread crossfade is rare: it gets its own loop, one group at a time,
    // so the common case tests nothing per sample for it. Otherwise the groups
    // go two at a time while two remain (see weighGroups). Either way the vectors add into the
    // sums in the order of the partials.
    int g = 0;
    if (crossfade)
    {
        for (; g < count; g += groupWidth)
        {
            weighGroups<1, lfoPerSample, shapeMoves, true> (bank, in, at, formant, g, from, to, sums);
            sound (std::true_type {}, g, 0);
        }
    }
    else
    {
        // With the shape moving, each group's target takes so many registers that
        // two groups side by side would spill: those go one at a time.
        for (; ! shapeMoves && g + groupWidth < count; g += 2 * groupWidth)
        {
            weighGroups<2, lfoPerSample, shapeMoves, false> (bank, in, at, formant, g, from, to, sums);
            sound (std::false_type {}, g, 0);
            sound (std::false_type {}, g + groupWidth, 1);
        }
        for (; g < count; g += groupWidth)
        {
            weighGroups<1, lfoPerSample, shapeMoves, false> (bank, in, at, formant, g, from, to, sums);
            sound (std::false_type {}, g, 0);
        }
    }

    // Each side's two partial sums, then their lanes in order.
    for (int k = from; k < to; ++k)
    {
        const D left = loadD (sums.lanes[k][0]) + loadD (sums.lanes[k][1]);
        const D right = loadD (sums.lanes[k][2]) + loadD (sums.lanes[k][3]);
        double sumLeft = 0.0, sumRight = 0.0;
        for (int lane = 0; lane < lanes; ++lane)
        {
            sumLeft += left[lane];
            sumRight += right[lane];
        }
        sums.left[k] = sumLeft;
        sums.right[k] = sumRight;
    }
}

using PassFunction = void (*) (const PartialKernels::Bank&, const PartialKernels::Partials&,
                               const PartialKernels::Samples&, bool, bool, int, int, int,
                               PartialKernels::Sums&) noexcept;

/** The variant at a table index: character × 8 + chorus × 4 + lfoPerSample × 2 + shapeMoves. */
template <int index>
constexpr PassFunction passAt() noexcept
{
    return renderPass<(PartialKernels::Character) (index / 8), ((index / 4) & 1) != 0, ((index / 2) & 1) != 0,
                      (index & 1) != 0>;
}

template <std::size_t... index>
constexpr std::array<PassFunction, sizeof... (index)> makePassTable (std::index_sequence<index...>) noexcept
{
    return { passAt<(int) index>()... };
}

// A variable template, made only where a build takes it: the widest build
// leaves the exact pass (the first sub-block of a note) to the AVX2 one.
template <int = 0>
constexpr auto passTable = makePassTable (std::make_index_sequence<24>());

/** renormalise, vectorised by the compiler for this instruction set. */
inline void renormaliseBank (double* __restrict sine, double* __restrict cosine, int count) noexcept
{
    for (int p = 0; p < count; ++p)
    {
        const double s = sine[p], c = cosine[p];
        const double g = multiplyAdd (multiplyAdd (s, s, c * c), -0.5, 1.5);
        sine[p] = s * g;
        cosine[p] = c * g;
    }
}

/** shapeOutput, vectorised by the compiler for this instruction set. */
inline void shapeOutputSamples (const double* __restrict sums, const float* __restrict normaliser,
                                const float* __restrict driveGain, const float* __restrict driveScale,
                                float headroom, float* __restrict shaped, int length) noexcept
{
    int drivenSamples = 0;
    for (int k = 0; k < length; ++k)
    {
        shaped[k] = (float) ((double) normaliser[k] * sums[k]);
        drivenSamples += driveScale[k] != 0.0f ? 1 : 0;
    }

    // The drive off throughout (no drive on the voice): the sum as it is.
    if (drivenSamples == 0)
        return;

    for (int k = 0; k < length; ++k)
    {
        const float x = shaped[k];
        const float driven = branchFreeTanh (driveGain[k] * x / headroom) * driveScale[k];
        shaped[k] = driveScale[k] != 0.0f ? driven : x;
    }
}

//==============================================================================
// The fast pass: single-precision oscillators and targets at the ends of the call.
//
// Over one call (at most a sub-block of 32 samples) a group of partials runs in
// floats: twice the partials a vector, half the work of each step. The banks
// stay in double between calls: at the start of a call each group's oscillators
// are started in float from them (as a sine and its difference to the next
// sample, see FloatOscillator), and at its end the double oscillators are
// turned on by the call's whole length in one double-precision rotation (the
// step raised to that power). So the float rounding never accumulates beyond
// one call, and the oscillators do not drift however long a note holds.
//
// The target amplitude is worked out at the call's first and last sample and
// taken as a straight line between them. The one-pole smoothing of a straight
// line has a closed form: with c the coefficient, s the line's slope per sample,
// e* = −(1 − c)·s / c its steady lag and g_j = (1 − c)^(j + 1),
//     a_j = T0 + e* + s·j + g_j·(a_before − T0 + s − e*)
// two multiply-adds a sample with no sample waiting on the one before. Where
// nothing moves the targets within a call (no master LFO, the shape holding)
// the line is flat and this is the smoothing itself, to rounding.

/** The doubles at p, as many as V has floats, narrowed into one vector of floats. */
template <typename V>
[[gnu::always_inline]] inline V narrowGroup (const double* p) noexcept
{
    typedef double Doubles __attribute__ ((vector_size (2 * sizeof (V))));
    Doubles wide;
    __builtin_memcpy (&wide, p, sizeof wide);
    return __builtin_convertvector (wide, V);
}

/** The indices of the partials of a group (a vector V of floats) at g, as floats. */
template <typename V>
[[gnu::always_inline]] inline V partialIndices (int first) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (float));
    using Ints = typename IntsOf<V>::Type;
    Ints lane {};
    for (int n = 0; n < width; ++n)
        lane[n] = n;
    return __builtin_convertvector (lane + first, V);
}

/**
    The fast pass's oscillators: a sine y and its difference to the next
    sample u, turned by u −= k·y, y += u with k = 2 − 2·cos(step). That is one
    multiply-add and one addition a step where a rotation takes four
    multiplications, and it rounds no worse: y is never worked out from a
    product of two values near 1. Near half the sample rate (a step past a
    quarter turn) the difference grows as large as y and its rounding would
    grow with it, so those lanes run mirrored: as the oscillator a half turn
    slower, whose every other sample has the opposite sign (`mirror` holds the
    sign bit of those lanes, to flip them with).
*/
template <typename V>
struct FloatOscillator
{
    V y, u, k, mirror;

    [[gnu::always_inline]] void turn() noexcept
    {
        u = multiplyAdd (-k, y, u);
        y += u;
    }

    /** The value at an odd step: the mirrored lanes' sign flipped. */
    [[gnu::always_inline]] V flipped() const noexcept
    {
        using Ints = typename IntsOf<V>::Type;
        return (V) ((Ints) y ^ (Ints) mirror);
    }
};

/**
    The oscillators of a group (a vector V of floats) from the double bank:
    starting at the bank's value and turning by its step, or with `twoSteps`
    by two steps at a time, `odd` then getting the chain that starts a step on.
    Worked out in floats but for the chain's 1 − cos, which sets its pace: that
    from the doubles, where the subtraction loses nothing.
*/
template <typename V>
[[gnu::always_inline]] inline void startOscillators (const double* sine, const double* cosine, const double* stepSine,
                                                     const double* stepCosine, bool twoSteps,
                                                     FloatOscillator<V>& even, FloatOscillator<V>& odd) noexcept
{
    typedef double Wide __attribute__ ((vector_size (2 * sizeof (V))));
    typedef long long WideInts __attribute__ ((vector_size (2 * sizeof (V))));
    using Ints = typename IntsOf<V>::Type;
    const V s = narrowGroup<V> (sine), c = narrowGroup<V> (cosine);
    const V ss = narrowGroup<V> (stepSine), sc = narrowGroup<V> (stepCosine);
    const Ints signBit = Ints {} + (int) 0x80000000;

    // A chain turning by a past a quarter turn (cos a < 0) runs mirrored: by
    // the step a − π, 1 − cos taken as 1 + cos a and the sine as −sin a.
    Ints mirrored;
    V oneMinusCosine, chainSine;
    if (twoSteps)
    {
        // cos 2a = cos²a − sin²a, sin 2a = 2 sin a cos a; 1 ∓ cos 2a is 2 sin²a or 2 cos²a.
        Wide ssd, scd;
        __builtin_memcpy (&ssd, stepSine, sizeof ssd);
        __builtin_memcpy (&scd, stepCosine, sizeof scd);
        const V twiceSinSquared = __builtin_convertvector ((ssd + ssd) * ssd, V);
        const V twiceCosSquared = __builtin_convertvector ((scd + scd) * scd, V);
        mirrored = twiceSinSquared > twiceCosSquared;
        oneMinusCosine = mirrored ? twiceCosSquared : twiceSinSquared;
        chainSine = 2.0f * ss * sc;
    }
    else
    {
        Wide scd;
        __builtin_memcpy (&scd, stepCosine, sizeof scd);
        const Wide magnitude = (Wide) ((WideInts) scd & (WideInts {} + 0x7fffffffffffffffLL));
        mirrored = (Ints) sc < Ints {};
        oneMinusCosine = __builtin_convertvector (1.0 - magnitude, V);
        chainSine = ss;
    }
    const V mirror = (V) (mirrored & signBit);
    chainSine = (V) ((Ints) chainSine ^ (Ints) mirror);
    const V k = oneMinusCosine + oneMinusCosine;

    // u = y(1) − y(0) + k·y(0) for the chain's (mirrored) step.
    even = { s, multiplyAdd (s, oneMinusCosine, c * chainSine), k, mirror };
    if (twoSteps)
    {
        const V s1 = multiplyAdd (s, sc, c * ss), c1 = multiplyAdd (c, sc, -(s * ss));
        odd = { s1, multiplyAdd (s1, oneMinusCosine, c1 * chainSine), k, mirror };
    }
}

/**
    A group's oscillators by the second-order recurrence
    y(n + 1) = c·y(n) − y(n − 1), c = 2 cos a: one multiply-add a turn, and
    each turn waits on the one before for that one operation only (the
    chain of FloatOscillator takes a multiply-add and an addition). Its c is
    the float nearest 2 cos a, which moves the pitch by up to half a unit in
    the last place of c over 2 sin a: so only steps whose sine is at least
    directFloor take it (see directBlock in renderFastPass), and a sub-block then drifts by a
    few parts in 10⁶ of each partial's amplitude at most.
*/
template <typename V>
struct DirectOscillator
{
    V y, previous, c;

    [[gnu::always_inline]] void turn() noexcept
    {
        const V next = multiplyAdd (c, y, -previous);
        previous = y;
        y = next;
    }

    /** The recurrence runs at the step itself, mirrored or not: nothing to flip. */
    [[gnu::always_inline]] V flipped() const noexcept { return y; }
};

/** The least sine of a step that a DirectOscillator turns by (a step of 7.2° or more, and 7.2° or more short of a half turn). */
constexpr double directFloor = 0.125;

/** A DirectOscillator of a group (a vector V of floats) from the double bank, at the bank's value and the sample before it. */
template <typename V>
[[gnu::always_inline]] inline DirectOscillator<V> startDirect (const double* sine, const double* cosine,
                                                              const double* stepSine,
                                                              const double* stepCosine) noexcept
{
    const V s = narrowGroup<V> (sine), c = narrowGroup<V> (cosine);
    const V ss = narrowGroup<V> (stepSine), sc = narrowGroup<V> (stepCosine);
    return { s, multiplyAdd (s, sc, -(c * ss)), sc + sc };
}

/** The shape's inputs of one sample (see PartialKernels::Samples), read once for every group. */
struct ShapeInputs
{
    float count, inverseSlope, boostScale, centre, inverseWidth;
};

[[gnu::always_inline]] inline ShapeInputs shapeInputsAt (const PartialKernels::Samples& at, int k) noexcept
{
    return { at.count[k], at.inverseSlope[k], at.boostScale[k], at.centre[k], at.inverseWidth[k] };
}

/**
    spectralBandGain of the group of `depths` at partial indices `index`,
    the band count before the envelope `baseCount`, under a shape's inputs:
    its gain and its formant boost (0 without `formant`, or where the
    formant's scale is 0).
*/
template <typename V>
[[gnu::always_inline]] inline void shapeGainOf (V index, V depth, float baseCount, const ShapeInputs& shape,
                                                bool formant, V& gain, V& boost) noexcept
{
    const V zero {}, one = splatF<V> (1.0f);
    const V base = clampF (splatF<V> (baseCount) - index, zero, one);
    const V distance = splatF<V> (shape.count) - index;
    const V hard = clampF (distance, zero, one);
    const V x = clampF (distance * shape.inverseSlope, zero, one);
    const V soft = multiplyAdd (x, -2.0f, 3.0f) * x * x;
    const V shaped = hard < soft ? hard : soft;

    gain = multiplyAdd (shaped - base, depth, base);
    boost = zero;
    if (formant && shape.boostScale != 0.0f)
    {
        // A group wholly below e^−87 of the formant (the exponential's 0) skips it.
        const V d = (index - shape.centre) * shape.inverseWidth;
        const V exponent = -(d * d);
        if (anyLane (~(exponent < -87.0f)))
            boost = shape.boostScale * exponentialOfNonPositiveF (exponent) * depth;
    }
}

/** spectralBandGain of the group at g under the shape of sample k: its gain and its formant boost (0 without `formant`). */
template <typename V>
[[gnu::always_inline]] inline void shapeGain (const PartialKernels::Partials& in, const PartialKernels::Samples& at,
                                              bool formant, int g, int k, V& gain, V& boost) noexcept
{
    shapeGainOf<V> (partialIndices<V> (in.firstPartial + g), loadF<V> (in.depth + g), in.baseBandCount,
                    shapeInputsAt (at, k), formant, gain, boost);
}

/**
    The shape line of PartialKernels::computeShapeLine (`goOn` false) or
    PartialKernels::continueShapeLine (true) for this build: the gains at the
    line's ends (the start worked out at the first sample, or kept from the
    sub-block before, a sample earlier), the line stored for the pass, and the
    gains halfway compared with it, everything of a group in one go so the
    exponentials overlap. Going on `throughBefore`, the line's start is first
    compared with the line from the gains a span earlier to its end, and only
    a group off that one looks halfway.
*/
template <bool goOn>
inline int shapeLineFrom (const PartialKernels::Partials& in, const PartialKernels::Samples& at, bool formant,
                           int last, int count, const PartialKernels::ShapeLine& line, bool throughBefore) noexcept
{
    constexpr int groupWidth = (int) (sizeof (F) / sizeof (float));
    constexpr int halfWidth = (int) (sizeof (Half) / sizeof (float));
    constexpr float tolerance = 1.0e-5f;   // of a unit gain: about −100 dB
    constexpr int start = goOn ? -1 : 0;   // the sample the line starts at
    const bool probes = goOn || last >= 2;
    const int middle = last / 2;
    const float inverseSpan = last > start ? 1.0f / (float) (last - start) : 0.0f;
    const float t = (float) (middle - start) * inverseSpan;
    // The pass takes the gain and the boost as one where the formant follows
    // the level (its boost multiplies the level as the gain does), and the
    // line then holds 0 where the partial may not sound: by its level, as
    // such a formant makes none sound that would not.
    const bool sum = ! in.bulkFree;
    const bool before = goOn && throughBefore;
    bool off = false, bent = false;

    // A curve (computeShapeLine with line.gainCurve): the parabola through
    // the line's ends and its middle, g0 + (b + c·k)·k, looked at a quarter
    // and three quarters of the way. Its terms per lane from the three:
    // c = ((gm − g0) / m − (gl − g0) / l) / (m − l), b = (gl − g0) / l − c·l.
    const bool curves = ! goOn && line.gainCurve != nullptr;
    const int quarters[] = { last / 4, (3 * last) / 4 };
    const float inverseMiddle = middle > 0 ? 1.0f / (float) middle : 0.0f;
    const float inverseBend = middle != last ? 1.0f / (float) (middle - last) : 0.0f;

    // Everything the groups share read once (the stores below might otherwise be taken to change it).
    const ShapeInputs atFirst = shapeInputsAt (at, 0), atMiddle = shapeInputsAt (at, middle),
                      atLast = shapeInputsAt (at, last);
    const ShapeInputs atQuarter = shapeInputsAt (at, curves ? quarters[0] : 0),
                      atThreeQuarters = shapeInputsAt (at, curves ? quarters[1] : 0);
    const float baseCount = in.baseBandCount;
    const float* const depths = in.depth;
    const float* const activeLevel = in.activeLevel;
    const int firstPartial = in.firstPartial;

    const auto one = [&] (auto vector, int g) __attribute__ ((always_inline))
    {
        using V = decltype (vector);
        using Ints = typename IntsOf<V>::Type;
        const V unit = splatF<V> (1.0f);
        const V index = partialIndices<V> (firstPartial + g), depth = loadF<V> (depths + g);
        V gain0, boost0, gain1, boost1, gainBefore {}, boostBefore {};
        shapeGainOf<V> (index, depth, baseCount, atLast, formant, gain1, boost1);
        if constexpr (goOn)
        {
            gain0 = loadF<V> (line.gainLast + g);
            boost0 = sum ? V {} : loadF<V> (line.boostLast + g);
            if (before)
            {
                gainBefore = loadF<V> (line.gainBefore + g);
                boostBefore = sum ? V {} : loadF<V> (line.boostBefore + g);
            }
            storeF (line.gainBefore + g, gain0);
            if (! sum)
                storeF (line.boostBefore + g, boost0);
        }
        else
        {
            shapeGainOf<V> (index, depth, baseCount, atFirst, formant, gain0, boost0);
            if (sum)
                gain0 += boost0;
        }
        if (sum)
            gain1 += boost1;

        const V gainStep = (gain1 - gain0) * inverseSpan;
        const V gainFirst = goOn ? gain0 + gainStep : gain0;
        if (sum)
        {
            const Ints sounds = (Ints) (loadF<V> (activeLevel + g) != V {});
            storeF (line.gainFirst + g, (V) ((Ints) gainFirst & sounds));
            storeF (line.gainStep + g, (V) ((Ints) gainStep & sounds));
        }
        else
        {
            const V boostStep = (boost1 - boost0) * inverseSpan;
            storeF (line.gainFirst + g, gainFirst);
            storeF (line.gainStep + g, gainStep);
            storeF (line.boostFirst + g, goOn ? boost0 + boostStep : boost0);
            storeF (line.boostStep + g, boostStep);
            storeF (line.boostLast + g, boost1);
        }
        storeF (line.gainLast + g, gain1);
        if (curves)
        {
            storeF (line.gainCurve + g, V {});
            if (! sum)
                storeF (line.boostCurve + g, V {});
        }
        if (! probes)
            return;

        // Within the tolerance of the larger end or of a unit gain.
        V gainSize = absF (gain0) > absF (gain1) ? absF (gain0) : absF (gain1);
        gainSize = (gainSize > unit ? gainSize : unit) * tolerance;
        V boostSize {};
        if (! sum)
        {
            boostSize = absF (boost0) > absF (boost1) ? absF (boost0) : absF (boost1);
            boostSize = (boostSize > unit ? boostSize : unit) * tolerance;
        }
        // The lanes where the gains (and the boosts) at a sample `along` of the
        // way from `from` to `to` lie off the line between them.
        const auto outside = [&] (V gain, V boost, V gainFrom, V boostFrom, V gainTo, V boostTo, float along)
            __attribute__ ((always_inline))
        {
            auto apart = absF (gain - multiplyAdd (gainTo - gainFrom, along, gainFrom)) > gainSize;
            if (! sum)
                apart |= absF (boost - multiplyAdd (boostTo - boostFrom, along, boostFrom)) > boostSize;
            return apart;
        };

        // The line's start lies halfway from the gains a span earlier to its
        // end: where it lies on that line, so do the gains between.
        decltype (outside (V {}, V {}, V {}, V {}, V {}, V {}, 0.0f)) offLine {};
        if (before)
        {
            offLine = outside (gain0, boost0, gainBefore, boostBefore, gain1, boost1, 0.5f);
            if (! anyLane (offLine))
                return;
        }

        V gain, boost;
        shapeGainOf<V> (index, depth, baseCount, atMiddle, formant, gain, boost);
        if (sum)
            gain += boost;
        const auto halfway = outside (gain, boost, gain0, boost0, gain1, boost1, t);
        off = anyLane (before ? offLine & halfway : halfway);
        if (! curves || ! off)
            return;

        // Off the line: the parabola, where the gains a quarter and three
        // quarters of the way lie on it.
        const V gainCurve = multiplyAdd (gain - gain0, inverseMiddle, -gainStep) * inverseBend;
        const V gainSlope = multiplyAdd (-gainCurve, (float) last, gainStep);
        V boostCurve {}, boostSlope {};
        if (! sum)
        {
            const V boostStep = (boost1 - boost0) * inverseSpan;
            boostCurve = multiplyAdd (boost - boost0, inverseMiddle, -boostStep) * inverseBend;
            boostSlope = multiplyAdd (-boostCurve, (float) last, boostStep);
        }
        decltype (outside (V {}, V {}, V {}, V {}, V {}, V {}, 0.0f)) offCurve {};
        for (int n = 0; n < 2; ++n)
        {
            const float k = (float) quarters[n];
            V gainThere, boostThere;
            shapeGainOf<V> (index, depth, baseCount, n == 0 ? atQuarter : atThreeQuarters, formant, gainThere,
                            boostThere);
            if (sum)
                gainThere += boostThere;
            // outside() from the curve's value at k, as a line from it to itself.
            const V gainOnCurve = multiplyAdd (multiplyAdd (gainCurve, k, gainSlope), k, gain0);
            const V boostOnCurve = multiplyAdd (multiplyAdd (boostCurve, k, boostSlope), k, boost0);
            offCurve |= outside (gainThere, boostThere, gainOnCurve, boostOnCurve, gainOnCurve, boostOnCurve, 0.0f);
        }
        off = anyLane (offCurve);
        if (off)
            return;
        bent = true;
        if (sum)
        {
            const Ints sounds = (Ints) (loadF<V> (activeLevel + g) != V {});
            storeF (line.gainStep + g, (V) ((Ints) gainSlope & sounds));
            storeF (line.gainCurve + g, (V) ((Ints) gainCurve & sounds));
        }
        else
        {
            storeF (line.gainStep + g, gainSlope);
            storeF (line.gainCurve + g, gainCurve);
            storeF (line.boostStep + g, boostSlope);
            storeF (line.boostCurve + g, boostCurve);
        }
    };
    // A group off the line settles it: the gains stored are then not read.
    for (int g = 0; g < count && ! off;)
    {
        if (halfGroups && count - g <= halfWidth)
        {
            one (Half {}, g);
            g += halfWidth;
        }
        else
        {
            one (F {}, g);
            g += groupWidth;
        }
    }
    return off ? 0 : (bent ? 2 : 1);
}

/** PartialKernels::computeShapeLine for this build. */
inline int shapeLineAt (const PartialKernels::Partials& in, const PartialKernels::Samples& at, bool formant,
                         int last, int count, const PartialKernels::ShapeLine& line, bool) noexcept
{
    return shapeLineFrom<false> (in, at, formant, last, count, line, false);
}

/** PartialKernels::continueShapeLine for this build. */
inline int shapeLineOnFrom (const PartialKernels::Partials& in, const PartialKernels::Samples& at, bool formant,
                             int last, int count, const PartialKernels::ShapeLine& line, bool throughBefore) noexcept
{
    return shapeLineFrom<true> (in, at, formant, last, count, line, throughBefore);
}

/** A group's level between its two spectra, each under its LFO factor, at the morph. */
template <typename V>
[[gnu::always_inline]] inline V morphedLevel (const PartialKernels::Partials& in, int g, V lfoA, V lfoB) noexcept
{
    const V levelsA = loadF<V> (in.levelsA + g), levelsB = loadF<V> (in.levelsB + g);
    return multiplyAdd (lfoA, levelsA, multiplyAdd (-lfoA, levelsA, lfoB * levelsB) * in.morph);
}

/** A free formant's scale of its boost for a group: the LFO factors at the morph, times the group's factor. */
template <typename V>
[[gnu::always_inline]] inline V freeBoostMix (const PartialKernels::Partials& in, int g, V lfoA, V lfoB) noexcept
{
    return multiplyAdd (lfoB - lfoA, in.morph, lfoA) * loadF<V> (in.factor + g);
}

/**
    The target amplitude of the group (a vector V of floats) at g for sample k
    of the sub-block (see weighGroups). A moving shape's gains come from its
    line over the sub-block where `shapeOnLine` (see PartialKernels::ShapeLine),
    a curve with `curved`, else from the shape of the sample.
*/
template <typename V, bool lfoPerSample, bool shapeMoves, bool curved = false>
[[gnu::always_inline]] inline V groupTarget (const PartialKernels::Partials& in, const PartialKernels::Samples& at,
                                             bool formant, int g, int k, bool shapeOnLine = false) noexcept
{
    const V zero {};
    V lfoA, lfoB;
    if constexpr (lfoPerSample)
    {
        const V lfo = loadF<V> (in.lfoRows + g + k * in.lfoRowStride);
        const V bandLevel = loadF<V> (in.bandLevel + g), bandDepth = loadF<V> (in.bandDepth + g);
        const V a = multiplyAdd (multiplyAdd (lfo, in.depthA, bandLevel), bandDepth, 1.0f);
        const V b = multiplyAdd (multiplyAdd (lfo, in.depthB, bandLevel), bandDepth, 1.0f);
        lfoA = a > zero ? a : zero;
        lfoB = b > zero ? b : zero;
    }
    else
    {
        lfoA = loadF<V> (in.heldA + g);
        lfoB = loadF<V> (in.heldB + g);
    }

    const auto levelOf = [&]() __attribute__ ((always_inline)) { return morphedLevel (in, g, lfoA, lfoB); };

    // A formant that follows the level: the line holds gain + boost, and 0
    // where the partial may not sound.
    // On a curve, the step at sample k is step + curve·k.
    const auto stepAt = [&] (const float* step, const float* curve) __attribute__ ((always_inline))
    {
        if constexpr (curved)
            return multiplyAdd (loadF<V> (curve + g), (float) k, loadF<V> (step + g));
        else
            return loadF<V> (step + g);
    };
    if constexpr (shapeMoves)
        if (shapeOnLine && ! in.bulkFree)
            return levelOf() * multiplyAdd (stepAt (in.gainStep, in.gainCurve), (float) k, loadF<V> (in.gainFirst + g));

    V gain, boost {}, active;
    if constexpr (shapeMoves)
    {
        if (shapeOnLine)
        {
            const V along = splatF<V> ((float) k);
            gain = multiplyAdd (stepAt (in.gainStep, in.gainCurve), along, loadF<V> (in.gainFirst + g));
            if (formant)
                boost = multiplyAdd (stepAt (in.boostStep, in.boostCurve), along, loadF<V> (in.boostFirst + g));
        }
        else
        {
            shapeGain<V> (in, at, formant, g, k, gain, boost);
        }
        active = loadF<V> (at.formantSounds[k] ? in.activeAudible + g : in.activeLevel + g);
    }
    else
    {
        gain = loadF<V> (in.gain + g);
        if (formant)
            boost = loadF<V> (in.boost + g);
        active = loadF<V> (in.active + g);
    }

    const V level = levelOf();
    V value = level * gain;
    if (formant)
    {
        V boostLevel = in.bulkFree ? boost * freeBoostMix (in, g, lfoA, lfoB)
                                   : boost * level;
        boostLevel = ((level == zero) & (boostLevel < 0.0001f)) ? zero : boostLevel;
        value = level * gain + boostLevel;
    }
    return active != zero ? value : zero;
}

/**
    groupTarget's targets of the group (a vector V of floats) at g on a moving
    shape's line (`shapeOnLine`, a curve with `curved`, the LFO factors held
    over the sub-block), with what holds over the sub-block taken once: a
    group that follows its targets sample by sample then works out per sample
    only the line's gains and what multiplies them. The same arithmetic as
    groupTarget, to the bit.
*/
template <typename V, bool curved>
struct LineTargets
{
    V level {}, boostMix {}, levelZero {}, gainFirst {}, gainStep {}, gainCurve {}, boostFirst {}, boostStep {},
        boostCurve {}, activeLevel {}, activeAudible {};
    bool bulkFree = false, formant = false;

    [[gnu::always_inline]] LineTargets (const PartialKernels::Partials& in, bool hasFormant, int g) noexcept
        : bulkFree (in.bulkFree), formant (hasFormant)
    {
        const V lfoA = loadF<V> (in.heldA + g), lfoB = loadF<V> (in.heldB + g);
        level = morphedLevel (in, g, lfoA, lfoB);
        gainFirst = loadF<V> (in.gainFirst + g);
        gainStep = loadF<V> (in.gainStep + g);
        gainCurve = curved ? loadF<V> (in.gainCurve + g) : V {};
        if (bulkFree)
        {
            boostMix = freeBoostMix (in, g, lfoA, lfoB);
            levelZero = (V) (level == V {});
            if (formant)
            {
                boostFirst = loadF<V> (in.boostFirst + g);
                boostStep = loadF<V> (in.boostStep + g);
                boostCurve = curved ? loadF<V> (in.boostCurve + g) : V {};
            }
            activeLevel = loadF<V> (in.activeLevel + g);
            activeAudible = loadF<V> (in.activeAudible + g);
        }
    }

    /** The target at sample k (see groupTarget). */
    [[gnu::always_inline]] V at (const PartialKernels::Samples& samples, int k) const noexcept
    {
        using Ints = typename IntsOf<V>::Type;
        const V zero {};
        const auto stepAt = [k] (V step, V curve) __attribute__ ((always_inline))
        {
            if constexpr (curved)
                return multiplyAdd (curve, (float) k, step);
            else
                return step;
        };
        if (! bulkFree)
            return level * multiplyAdd (stepAt (gainStep, gainCurve), (float) k, gainFirst);

        const V along = splatF<V> ((float) k);
        const V gain = multiplyAdd (stepAt (gainStep, gainCurve), along, gainFirst);
        const V active = samples.formantSounds[k] ? activeAudible : activeLevel;
        V value = level * gain;
        if (formant)
        {
            const V boost = multiplyAdd (stepAt (boostStep, boostCurve), along, boostFirst);
            V boostLevel = boost * boostMix;
            boostLevel = (V) ((Ints) boostLevel & ~((Ints) levelZero & (Ints) (boostLevel < 0.0001f)));
            value = level * gain + boostLevel;
        }
        return active != zero ? value : zero;
    }
};

/**
    True when values [from, to) of a sub-block's per-sample array lie on the
    line between the first and the last, within `tolerance` of their size.
*/
inline bool onLine (const float* __restrict values, int from, int to, float tolerance) noexcept
{
    using Ints = typename IntsOf<F>::Type;
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    static_assert (PartialKernels::maxSamples % width == 0, "whole vectors cover the sub-block");

    const float first = values[from], last = values[to - 1];
    const float span = to - from > 1 ? (last - first) / (float) (to - 1 - from) : 0.0f;
    const float allowed = tolerance * std::max (1.0f, std::max (std::abs (first), std::abs (last)));

    // Whole vectors over the array, the samples outside (from, to − 1) masked
    // off: no test that stops at the first sample off the line, no scalar tail.
    Ints lane {};
    for (int n = 0; n < width; ++n)
        lane[n] = n;
    Ints off {};
    for (int k = 0; k < PartialKernels::maxSamples; k += width)
    {
        const Ints index = lane + k;
        const F line = multiplyAdd (__builtin_convertvector (index - from, F), span, first);
        const auto inside = (index > from) & (index < to - 1);
        off |= inside & (Ints) (absF (loadF (values + k) - line) > allowed);
    }
    return ! anyLane (off);
}

/** Whether a call's shape inputs lie on a line, so its gains may follow one. */
inline bool shapeInputsOnLine (const PartialKernels::Samples& at, int from, int to) noexcept
{
    constexpr float inputTolerance = 1.0e-5f;
    bool switches = false;
    for (int k = from + 1; k < to; ++k)
        switches |= at.formantSounds[k] != at.formantSounds[from];
    return ! switches && onLine (at.count, from, to, inputTolerance)
           && onLine (at.inverseSlope, from, to, inputTolerance) && onLine (at.boostScale, from, to, inputTolerance)
           && onLine (at.centre, from, to, inputTolerance) && onLine (at.inverseWidth, from, to, inputTolerance);
}

/** The double oscillators at p (one vector) turned by (powerSine, powerCosine), renormalised where asked. */
[[gnu::always_inline]] inline void turnBankBy (double* sine, double* cosine, D powerSine, D powerCosine,
                                               const double* stepSine, bool renormalise) noexcept
{
    const D s = loadD (sine), c = loadD (cosine);
    const D turnedSine = multiplyAdd (c, powerSine, s * powerCosine),
            turnedCosine = multiplyAdd (c, powerCosine, -(s * powerSine));
    if (renormalise)
    {
        storeRenormalised (sine, cosine, turnedSine, turnedCosine, loadD (stepSine));
    }
    else
    {
        storeD (sine, turnedSine);
        storeD (cosine, turnedCosine);
    }
}

/**
    Turns the double oscillators at p (one vector) on by `turns` steps at once:
    the step raised to that power, by squaring, then renormalised where asked. A square
    of (c, s) is ((c + s)(c − s), (s + s)·c): two multiplications, and no
    cancellation where c and s are close. (A whole sub-block whose turn the
    caller made with the steps takes that instead: see turnBankBy.)
*/
[[gnu::always_inline]] inline void advanceBank (double* sine, double* cosine, const double* stepSine,
                                                const double* stepCosine, int turns, bool renormalise) noexcept
{
    D baseSine = loadD (stepSine), baseCosine = loadD (stepCosine);
    D powerSine = baseSine, powerCosine = baseCosine;
    bool started = false;
    if (turns == PartialKernels::maxSamples)
    {
        // A whole sub-block, the usual call: five squares, no branches.
        static_assert (PartialKernels::maxSamples == 32, "five squares make a whole sub-block");
        for (int square = 0; square < 5; ++square)
        {
            const D s = (powerSine + powerSine) * powerCosine;
            powerCosine = (powerCosine + powerSine) * (powerCosine - powerSine);
            powerSine = s;
        }
        started = true;
        turns = 0;
    }
    for (int n = turns; n > 0; n >>= 1)
    {
        if ((n & 1) != 0)
        {
            if (started)
            {
                const D s = multiplyAdd (powerSine, baseCosine, powerCosine * baseSine);
                powerCosine = multiplyAdd (powerCosine, baseCosine, -(powerSine * baseSine));
                powerSine = s;
            }
            else
            {
                powerSine = baseSine;
                powerCosine = baseCosine;
                started = true;
            }
        }
        if (n > 1)
        {
            const D s = (baseSine + baseSine) * baseCosine;
            baseCosine = (baseCosine + baseSine) * (baseCosine - baseSine);
            baseSine = s;
        }
    }
    if (started)
        turnBankBy (sine, cosine, powerSine, powerCosine, stepSine, renormalise);
}

template <PartialKernels::Character character, bool chorus, bool lfoPerSample, bool shapeMoves, bool crossfade>
void renderFastPass (const PartialKernels::Bank& bank, const PartialKernels::Partials& in,
                     const PartialKernels::Samples& at, bool formant, int count, int formCount, int from, int to,
                     PartialKernels::Sums& sums) noexcept
{
    using PartialKernels::Character;
    using PartialKernels::maxSamples;
    constexpr int groupWidth = (int) (sizeof (F) / sizeof (float));
    constexpr int halfWidth = (int) (sizeof (Half) / sizeof (float));
    constexpr bool targetsPerSample = lfoPerSample || shapeMoves;
    // Where a sample's work is short (no chorus, or the chorus without a
    // character), one chain of turns per bank (each waiting on the one before)
    // would set the pace: each bank then runs as two chains a step apart, each
    // turning two steps at a time, for the processor to overlap. With the
    // chorus and a character the arithmetic sets the pace, and the second
    // chains would only add to a group's setup (measured slower in every
    // build, the widest too, though its registers would hold all four chains).
    constexpr bool twoChains = ! chorus || character == Character::none;
    const int length = to - from;

    // With one chain per bank, the partials in a block of 16 whose every step
    // (main and chorus) turns far enough from 0 and from a half turn run as
    // DirectOscillators: a shorter chain. Steps of exactly 0 are the padding's
    // and the silent partials above the turning count. The blocks are the
    // widest build's groups, so every build takes the same form for a partial.
    static_assert (PartialKernels::widestGroup == 16, "a block is the widest group");
    constexpr int maxBlocks = 8;
    bool directBlock[maxBlocks] {};
    if constexpr (! twoChains)
    {
        typedef long long Longs __attribute__ ((vector_size (sizeof (D))));
        D index {};
        for (int lane = 0; lane < lanes; ++lane)
            index[lane] = (double) lane;
        const D floor = splatD (directFloor), zero {};
        // A pass that stops short of silent partials (formCount above count)
        // judges its blocks by every partial of them, as the whole pass does.
        for (int b = 0; b < maxBlocks && b * 16 < count; ++b)
        {
            const int end = std::min (formCount, b * 16 + 16);
            Longs narrow {};
            for (int p = b * 16; p < end; p += lanes)
            {
                const D s = loadD (in.stepSine + p), c = loadD (in.chorusStepSine + p);
                Longs off = ~(((s >= floor) | (s == zero)) & ((c >= floor) | (c == zero)));
                // A padded count is whole vectors of up to maxLanes: only a wider one reaches past it.
                if constexpr (lanes > PartialKernels::maxLanes)
                    off &= (index + (double) p) < splatD ((double) end);
                narrow |= off;
            }
            directBlock[b] = ! anyLane (narrow);
        }
    }
    static_assert (groupWidth <= PartialKernels::widestGroup, "the sums hold a whole group per sample");
    static_assert (maxSamples == 32, "the ramp holds a whole sub-block");

    // Per sample of the call: the line's position, the smoothing's decay, and
    // the character, chorus and crossfade values in single precision.
    alignas (64) static constexpr float ramp[maxSamples] = { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                             11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                             22, 23, 24, 25, 26, 27, 28, 29, 30, 31 };
    alignas (64) float norm[maxSamples], normW[maxSamples], normThreeW[maxSamples], normMinusTwoW[maxSamples],
        normMinusFourW[maxSamples], dry[maxSamples], wet[maxSamples], fade[maxSamples];
    const double coefficient = (double) at.coefficient[from];
    if (at.decay.coefficient != at.coefficient[from])
    {
        // keep^(j + 1), a vector of doubles at a time: the chain of products is `lanes` times shorter.
        const double keep = 1.0 - coefficient;
        D power;
        power[0] = keep;
        for (int lane = 1; lane < lanes; ++lane)
            power[lane] = power[lane - 1] * keep;
        const double stride = power[lanes - 1];
        typedef float Floats __attribute__ ((vector_size (lanes * sizeof (float))));
        for (int j = 0; j < maxSamples; j += lanes)
        {
            const Floats narrowed = __builtin_convertvector (power, Floats);
            __builtin_memcpy (at.decay.decay + j, &narrowed, sizeof narrowed);
            power *= stride;
        }
        at.decay.lineToLag = (float) (-keep / coefficient);
        at.decay.coefficient = at.coefficient[from];
    }
    const float* decay = at.decay.decay;

    // Where the chorus mix holds over the call (the chorus on and steady), the
    // dry and wet gains go into each bank's cubic (or, without a character,
    // into its oscillators): the two shaped banks then add up to the mix, two
    // multiplications a sample fewer. A moving character makes its cubic per
    // sample: the dry gain goes into the sample's values below, and the chorus
    // bank's shaped value joins the main bank's times wet / dry (so only
    // where the mix has a dry part).
    constexpr bool mixFolds = chorus;
    bool mixHeld = false;
    float wetOverDry = 0.0f;
    double dryScale = 1.0;
    if constexpr (chorus)
    {
        // Whole vectors over the arrays, the samples outside [from, to) masked off.
        typedef long long Longs __attribute__ ((vector_size (sizeof (D))));
        Longs sample {};
        for (int lane = 0; lane < lanes; ++lane)
            sample[lane] = lane;
        const D dryFirst = splatD (at.dry[from]), wetFirst = splatD (at.wet[from]);
        Longs differing {};
        for (int k = 0; k < maxSamples; k += lanes)
        {
            Longs changes = (loadD (at.dry + k) != dryFirst) | (loadD (at.wet + k) != wetFirst);
            if (length != maxSamples)
                changes &= (sample + k >= from) & (sample + k < to);
            differing |= changes;
        }
        mixHeld = ! anyLane (differing) && (character != Character::moving || at.dry[from] != 0.0);
        if (mixFolds && mixHeld)
        {
            dry[0] = (float) at.dry[from];
            wet[0] = (float) at.wet[from];
            if constexpr (character == Character::moving)
            {
                dryScale = at.dry[from];
                wetOverDry = (float) (at.wet[from] / at.dry[from]);
            }
        }
        else
        {
            for (int j = 0; j < length; ++j)
            {
                dry[j] = (float) at.dry[from + j];
                wet[j] = (float) at.wet[from + j];
            }
        }
    }

    // A moving character's cubic per sample is k0 = normW·w2,
    // k1 = norm + (norm·threeW)·w3, k2 = (norm·minusTwoW)·w2 and
    // k3 = (norm·minusFourW)·w3: the products of the sample's values are taken
    // here once per call, leaving a group four operations a sample. (Each its
    // own loop, so that the compiler narrows whole vectors.)
    if constexpr (character == Character::moving)
        for (int j = 0; j < length; ++j)
        {
            const double scaledNorm = at.norm[from + j] * dryScale;
            norm[j] = (float) scaledNorm;
            normW[j] = (float) (at.normW[from + j] * dryScale);
            normThreeW[j] = (float) (scaledNorm * at.threeW[from + j]);
            normMinusTwoW[j] = (float) (scaledNorm * at.minusTwoW[from + j]);
            normMinusFourW[j] = (float) (scaledNorm * at.minusFourW[from + j]);
        }
    if constexpr (crossfade)
        for (int j = 0; j < length; ++j)
            fade[j] = at.fade[from + j];

    // The first group writes the sums, the others add to them; where the
    // first is a narrow one, the sums start from zero. (count ≥ 1: see renderPartials.)
    auto* accumulated = sums.fastLanes;
    const bool firstIsWide = ! halfGroups || count > halfWidth;
    if (! firstIsWide)
        for (int j = 0; j < length; ++j)
        {
            storeF (accumulated[j][0], F {});
            storeF (accumulated[j][1], F {});
        }

    // The spectral shape is the same for every partial: where any of its
    // inputs bends within the call (an envelope's corner, a fast formant) every
    // group follows its targets sample by sample.
    bool shapeBends = false;
    if constexpr (shapeMoves)
        shapeBends = to > at.shapeOnLineTo && ! shapeInputsOnLine (at, from, to);

    // Where the caller found the gains on a line over the sub-block (see
    // computeShapeLine), they come from the line between its ends.
    const bool shapeOnLine = shapeMoves && ! shapeBends && in.gainFirst != nullptr;
    const bool shapeCurved = shapeOnLine && in.gainCurve != nullptr;

    const float lineToLag = at.decay.lineToLag;
    const bool mainWhole = length == maxSamples && in.wholeStepSine != nullptr;
    const bool chorusWhole = length == maxSamples && in.chorusWholeStepSine != nullptr;
    const float inverseSpan = length > 1 ? 1.0f / (float) (length - 1) : 0.0f;
    const bool renormalise = bank.renormalise;

    // One group of partials, a vector V of floats wide, at g.
    const auto soundGroup = [&] (auto vector, int g, auto firstGroup) __attribute__ ((always_inline))
    {
        using V = decltype (vector);
        constexpr bool writes = decltype (firstGroup)::value;   // the sums, rather than adding to them
        constexpr float bendTolerance = 1.0e-5f;   // of the group's largest target: about −100 dB
        const V zero {};

        // The group's target at sample k of the sub-block.
        const auto targetAt = [&] (int k, auto curve) __attribute__ ((always_inline))
        {
            return groupTarget<V, lfoPerSample, shapeMoves, decltype (curve)::value> (in, at, formant, g, k,
                                                                                     shapeOnLine);
        };
        const auto target = [&] (int k) __attribute__ ((always_inline))
        {
            if constexpr (shapeMoves)
                if (shapeCurved)
                    return targetAt (k, std::true_type {});
            return targetAt (k, std::false_type {});
        };

        // The smoothing's closed form for this group (see above).
        const V amplitudeBefore = loadF<V> (bank.amplitude + g);
        const V first = target (from);
        const V last = targetsPerSample && length > 1 ? target (to - 1) : first;
        const V slope = (last - first) * inverseSpan;
        const V line = multiplyAdd (slope, lineToLag, first);
        const V settle = amplitudeBefore - line + slope;
        const auto silent = (first == zero) & (last == zero);

        // Each bank as one chain, or two a step apart (see twoChains): the even samples and the odd ones.
        FloatOscillator<V> mainChain {}, oddChain {}, chorusChain {}, chorusOddChain {};
        DirectOscillator<V> mainDirect {}, chorusDirect {};

        V k0 {}, k1 {}, k2 {}, k3 {}, w2 {}, w3 {};
        V spreadLeft {}, spreadRight {}, spreadStepLeft {}, spreadStepRight {};

        // Where the targets bend within the call (an envelope's corner, a
        // stepped LFO, a fast one), the straight line would miss them. The
        // targets a third and two thirds of the way tell (a step or a corner
        // anywhere lies off the line at one of them at least), and such a
        // group follows its targets sample by sample instead.
        V targets[targetsPerSample ? maxSamples : 1];
        bool bends = shapeBends, inPairs = false;
        if constexpr (targetsPerSample)
        {
            if (! bends && length > 2)
            {
                V size = absF (first);
                size = absF (last) > size ? absF (last) : size;
                V offLine {};
                for (const int probe : { (length - 1) / 3, (2 * (length - 1) + 2) / 3 })
                {
                    const V there = target (from + probe);
                    const V off = absF (there - multiplyAdd (slope, (float) probe, first));
                    offLine = off > offLine ? off : offLine;
                    size = absF (there) > size ? absF (there) : size;
                }
                bends = anyLane (offLine > multiplyAdd (size, bendTolerance, 1.0e-9f));
            }
            if (bends)
            {
                using Ints = typename IntsOf<V>::Type;
                Ints zeroSeen {}, soundSeen {};
                const auto follow = [&] (auto curve) __attribute__ ((always_inline))
                {
                    for (int j = 0; j < length; ++j)
                    {
                        targets[j] = targetAt (from + j, curve);
                        zeroSeen |= targets[j] == zero;
                        soundSeen |= targets[j] != zero;
                    }
                };
                // On the shape's line with the LFO factors held, what holds over the call is taken once.
                const auto followLine = [&] (auto curve) __attribute__ ((always_inline))
                {
                    const LineTargets<V, decltype (curve)::value> shapeTargets (in, formant, g);
                    for (int j = 0; j < length; ++j)
                    {
                        targets[j] = shapeTargets.at (at, from + j);
                        zeroSeen |= targets[j] == zero;
                        soundSeen |= targets[j] != zero;
                    }
                };
                if (shapeMoves && ! lfoPerSample && shapeOnLine)
                {
                    if (shapeCurved)
                        followLine (std::true_type {});
                    else
                        followLine (std::false_type {});
                }
                else if (shapeMoves && shapeCurved)
                    follow (std::true_type {});
                else
                    follow (std::false_type {});
                // Only a lane with a target of 0 can snap to silence; one that
                // is silent and stays so (as padding lanes are) stays at 0 either way.
                const Ints mayStop = zeroSeen & (soundSeen | (amplitudeBefore != zero));
                inPairs = ! anyLane (mayStop);
            }
        }

        V amplitude = amplitudeBefore;
        // Only a lane whose targets are both 0 can snap to silence on the line,
        // and only one that is not silent already (as padding lanes are).
        const bool snaps = anyLane (silent & (amplitudeBefore != zero));

        // Once the smoothing has settled on the line (its transient below 1e-7
        // of each partial's amplitude, −140 dB), the transient is left out; where the line is also flat (no target moves within the call),
        // the amplitude times each side's spread gain is one weight per call.
        V size = absF (line);
        const V lineEnd = multiplyAdd (slope, ramp[length - 1], line);
        size = absF (lineEnd) > size ? absF (lineEnd) : size;
        const bool settled = ! anyLane (absF (settle) > size * 1.0e-7f);

        // The oscillators: direct ones where the group's block takes them and
        // the amplitude goes on a line or follows its targets two samples a
        // step (the other ways are rare).
        const bool direct = ! twoChains && g / 16 < maxBlocks && directBlock[g / 16] && ! (targetsPerSample && bends && ! inPairs)
                            && ! snaps;
        if (direct)
        {
            mainDirect = startDirect<V> (bank.sine + g, bank.cosine + g, in.stepSine + g, in.stepCosine + g);
            if constexpr (chorus)
                chorusDirect = startDirect<V> (bank.chorusSine + g, bank.chorusCosine + g, in.chorusStepSine + g,
                                               in.chorusStepCosine + g);
        }
        else
        {
            startOscillators<V> (bank.sine + g, bank.cosine + g, in.stepSine + g, in.stepCosine + g, twoChains,
                                 mainChain, oddChain);
            if constexpr (chorus)
                startOscillators<V> (bank.chorusSine + g, bank.chorusCosine + g, in.chorusStepSine + g,
                                     in.chorusStepCosine + g, twoChains, chorusChain, chorusOddChain);
        }

        // The cubic and the spread gains, read only now: taken before the
        // targets and the oscillators' start, they would wait on the stack.
        if constexpr (character == Character::steady)
        {
            k0 = narrowGroup<V> (in.cubic.c0 + g);
            k1 = narrowGroup<V> (in.cubic.c1 + g);
            k2 = narrowGroup<V> (in.cubic.c2 + g);
            k3 = narrowGroup<V> (in.cubic.c3 + g);
        }
        else if constexpr (character == Character::moving)
        {
            w2 = narrowGroup<V> (in.secondWeight + g);
            w3 = narrowGroup<V> (in.thirdWeight + g);
        }

        if constexpr (crossfade)
        {
            spreadLeft = loadF<V> (in.spreadFromLeft + g);
            spreadRight = loadF<V> (in.spreadFromRight + g);
            spreadStepLeft = loadF<V> (in.spreadStepLeft + g);
            spreadStepRight = loadF<V> (in.spreadStepRight + g);
        }
        else
        {
            spreadLeft = loadF<V> (in.spreadLeft + g);
            spreadRight = loadF<V> (in.spreadRight + g);
        }

        enum Amplitude { followTargets, followInPairs, snapToSilence, onLine, settledOnLine, flat };

        // Following the targets, each sample's amplitude waits on the one
        // before (a subtraction and a multiply-add, and the snap to silence
        // after them). Where nothing can snap, the smoothing a_j = k·a_(j−1) + c·T_j
        // runs two samples a step, a_j = k²·a_(j−2) + c·(T_j + k·T_(j−1)):
        // two chains of one multiply-add each, the rest off them. The first
        // sample takes the amplitude before as both a_(j−2) and T_(j−1)
        // (k² + c·k = k).
        const float smoothing = (float) coefficient, keep = (float) (1.0 - coefficient),
                    keepTwice = (float) ((1.0 - coefficient) * (1.0 - coefficient));
        V amplitudeBack = amplitudeBefore, targetBefore = amplitudeBefore;
        const auto sound = [&] (auto mode, auto foldsMix) __attribute__ ((always_inline))
        {
            constexpr Amplitude way = decltype (mode)::value;
            constexpr bool folded = decltype (foldsMix)::value;
            V flatLeft {}, flatRight {};
            if constexpr (way == flat)
            {
                amplitude = line;
                flatLeft = line * spreadLeft;
                flatRight = line * spreadRight;
            }

            // On the line (and the spread held), each side's amplitude is a
            // line of its own, the spread gain taken in: a sample adds its
            // step to it (the adders' work, not the multipliers') and adds
            // the shaped value times it to the sums, with no product of the
            // amplitude and the value between. Summing the steps over a
            // sub-block rounds within a few parts in 10⁷ of the amplitude.
            constexpr bool sided = (way == onLine || way == settledOnLine) && ! crossfade;
            V lineLeft {}, lineRight {}, stepLeft {}, stepRight {}, settleLeft {}, settleRight {};
            if constexpr (sided)
            {
                lineLeft = line * spreadLeft;
                lineRight = line * spreadRight;
                stepLeft = slope * spreadLeft;
                stepRight = slope * spreadRight;
                if constexpr (way == onLine)
                {
                    settleLeft = settle * spreadLeft;
                    settleRight = settle * spreadRight;
                }
            }

            // The held mix folded in: the main bank's cubic times dry with the
            // constant term of both, the chorus bank's times wet. (A moving
            // character's took dry with its sample's values.)
            V chorusK1 {}, chorusK2 {}, chorusK3 {};
            if constexpr (folded && character != Character::moving)
            {
                const float dryGain = dry[0], wetGain = wet[0];
                if constexpr (character == Character::steady)
                {
                    chorusK1 = k1 * wetGain;
                    chorusK2 = k2 * wetGain;
                    chorusK3 = k3 * wetGain;
                    k0 = k0 * (dryGain + wetGain);
                    k1 = k1 * dryGain;
                    k2 = k2 * dryGain;
                    k3 = k3 * dryGain;
                }
                else if constexpr (character == Character::none)
                {
                    mainChain.y *= dryGain;
                    mainChain.u *= dryGain;
                    oddChain.y *= dryGain;
                    oddChain.u *= dryGain;
                    chorusChain.y *= wetGain;
                    chorusChain.u *= wetGain;
                    chorusOddChain.y *= wetGain;
                    chorusOddChain.u *= wetGain;
                }
            }

            // A sample's value times each side's weight, into its sums (the first group writes them).
            const auto accumulate = [&] (int j, V value, V left, V right) __attribute__ ((always_inline))
            {
                storeF (accumulated[j][0], multiplyAdd (value, left, writes ? V {} : loadF<V> (accumulated[j][0])));
                storeF (accumulated[j][1], multiplyAdd (value, right, writes ? V {} : loadF<V> (accumulated[j][1])));
            };

            // One sample: its amplitude, the shaped oscillators (`main` of the
            // main bank, `chorusValue` of the chorus bank) mixed, and its share.
            const auto soundSample = [&] (int j, const V main, const V chorusValue) __attribute__ ((always_inline))
            {
                if constexpr (way == followInPairs)
                {
                    const V next = multiplyAdd (amplitudeBack, keepTwice,
                                                multiplyAdd (targetBefore, keep, targets[j]) * smoothing);
                    targetBefore = targets[j];
                    amplitudeBack = amplitude;
                    amplitude = next;
                }
                else if constexpr (way == followTargets)
                {
                    const V next = multiplyAdd (targets[j] - amplitude, (float) coefficient, amplitude);
                    amplitude = ((targets[j] == zero) & (absF (next) < 1.0e-6f)) ? zero : next;
                }
                else if constexpr (way == snapToSilence)
                {
                    const V next = multiplyAdd (settle, decay[j], multiplyAdd (slope, ramp[j], line));
                    amplitude = (silent & (absF (next) < 1.0e-6f)) ? zero : next;
                }
                else if constexpr (way == onLine && ! sided)
                {
                    amplitude = multiplyAdd (settle, decay[j], multiplyAdd (slope, ramp[j], line));
                }
                else if constexpr (way == settledOnLine && ! sided)
                {
                    amplitude = multiplyAdd (slope, ramp[j], line);
                }

                if constexpr (character == Character::moving)
                {
                    k0 = normW[j] * w2;
                    k1 = multiplyAdd (w3, normThreeW[j], norm[j]);
                    k2 = normMinusTwoW[j] * w2;
                    k3 = normMinusFourW[j] * w3;
                }

                V x = main, y = chorusValue;
                if constexpr (folded)
                {
                    if constexpr (character == Character::steady)
                    {
                        x = cubic (x, k3, k2, k1, k0);
                        x = cubic (y, chorusK3, chorusK2, chorusK1, x);
                    }
                    else if constexpr (character == Character::moving)
                    {
                        x = cubic (x, k3, k2, k1, k0);
                        y = cubic (y, k3, k2, k1, k0);
                        x = multiplyAdd (y, wetOverDry, x);
                    }
                    else
                    {
                        x = x + y;
                    }
                }
                else
                {
                    if constexpr (character != Character::none)
                    {
                        x = cubic (x, k3, k2, k1, k0);
                        if constexpr (chorus)
                            y = cubic (y, k3, k2, k1, k0);
                    }
                    if constexpr (chorus)
                        x = multiplyAdd (x, dry[j], y * wet[j]);
                }

                if constexpr (way == flat && ! crossfade)
                {
                    accumulate (j, x, flatLeft, flatRight);
                }
                else if constexpr (sided)
                {
                    V left = lineLeft, right = lineRight;
                    if constexpr (way == onLine)
                    {
                        left = multiplyAdd (settleLeft, decay[j], lineLeft);
                        right = multiplyAdd (settleRight, decay[j], lineRight);
                    }
                    accumulate (j, x, left, right);
                    lineLeft += stepLeft;
                    lineRight += stepRight;
                }
                else
                {
                    const V contribution = amplitude * x;
                    V left = spreadLeft, right = spreadRight;
                    if constexpr (crossfade)
                    {
                        left = multiplyAdd (spreadStepLeft, fade[j], spreadLeft);
                        right = multiplyAdd (spreadStepRight, fade[j], spreadRight);
                    }
                    accumulate (j, contribution, left, right);
                }

            };

            // The oscillators turn between samples; at every odd step of a
            // chain its mirrored lanes take the opposite sign.
            int j = 0;
            if constexpr (twoChains)
            {
                // Even samples from one chain of each bank, odd ones from the other.
                const auto turnEven = [&]() __attribute__ ((always_inline))
                {
                    mainChain.turn();
                    if constexpr (chorus)
                        chorusChain.turn();
                };
                const auto turnOdd = [&]() __attribute__ ((always_inline))
                {
                    oddChain.turn();
                    if constexpr (chorus)
                        chorusOddChain.turn();
                };
                for (; j + 3 < length; j += 4)
                {
                    soundSample (j, mainChain.y, chorusChain.y);
                    soundSample (j + 1, oddChain.y, chorusOddChain.y);
                    turnEven();
                    turnOdd();
                    soundSample (j + 2, mainChain.flipped(), chorusChain.flipped());
                    soundSample (j + 3, oddChain.flipped(), chorusOddChain.flipped());
                    turnEven();
                    turnOdd();
                }
                if (j + 1 < length)
                {
                    soundSample (j, mainChain.y, chorusChain.y);
                    soundSample (j + 1, oddChain.y, chorusOddChain.y);
                    turnEven();
                    j += 2;
                    if (j < length)
                        soundSample (j, mainChain.flipped(), chorusChain.flipped());
                }
                else if (j < length)
                {
                    soundSample (j, mainChain.y, chorusChain.y);
                }
            }
            else
            {
                const auto run = [&] (auto& main, auto& chorusBank) __attribute__ ((always_inline))
                {
                    for (; j + 1 < length; j += 2)
                    {
                        soundSample (j, main.y, chorusBank.y);
                        main.turn();
                        chorusBank.turn();
                        soundSample (j + 1, main.flipped(), chorusBank.flipped());
                        main.turn();
                        chorusBank.turn();
                    }
                    if (j < length)
                        soundSample (j, main.y, chorusBank.y);
                };
                if constexpr (way == onLine || way == settledOnLine || way == flat || way == followInPairs)
                {
                    if (direct)
                        run (mainDirect, chorusDirect);
                    else
                        run (mainChain, chorusChain);
                }
                else
                {
                    run (mainChain, chorusChain);
                }
            }

            // The amplitude the next call starts from, at the line's last sample.
            if constexpr (sided)
            {
                if (length > 0)
                {
                    const int lastSample = length - 1;
                    amplitude = multiplyAdd (slope, ramp[lastSample], line);
                    if constexpr (way == onLine)
                        amplitude = multiplyAdd (settle, decay[lastSample], amplitude);
                }
            }
        };

        const auto soundMixed = [&] (auto mode) __attribute__ ((always_inline))
        {
            if constexpr (mixFolds)
                if (mixHeld)
                    return sound (mode, std::true_type {});
            sound (mode, std::false_type {});
        };
        if (targetsPerSample && bends)
        {
            if (inPairs)
                soundMixed (std::integral_constant<Amplitude, targetsPerSample ? followInPairs : snapToSilence> {});
            else
                soundMixed (std::integral_constant<Amplitude, targetsPerSample ? followTargets : snapToSilence> {});
        }
        else if (snaps)
            soundMixed (std::integral_constant<Amplitude, snapToSilence> {});
        else if (! settled)
            soundMixed (std::integral_constant<Amplitude, onLine> {});
        else if constexpr (targetsPerSample)
            soundMixed (std::integral_constant<Amplitude, settledOnLine> {});
        else
            soundMixed (std::integral_constant<Amplitude, flat> {});
        storeF (bank.amplitude + g, amplitude);
    };

    // Whole groups; where the build has a narrower one, it takes a last group
    // that would reach past the padded count by more than its width (so 50
    // partials, 56 padded, take three wide groups and one narrow one).
    int g = 0;
    if (firstIsWide)
    {
        soundGroup (F {}, 0, std::true_type {});
        g = groupWidth;
    }
    while (g < count)
    {
        if (halfGroups && count - g <= halfWidth)
        {
            soundGroup (Half {}, g, std::false_type {});
            g += halfWidth;
        }
        else
        {
            soundGroup (F {}, g, std::false_type {});
            g += groupWidth;
        }
    }

    // The double oscillators of every group, turned on by the whole call at
    // once (a whole sub-block by the turn the caller made with the steps, where
    // it gave one): after the groups, whose registers they would crowd.
    const auto turnBank = [&] (double* sine, double* cosine, const double* wholeSine, const double* wholeCosine,
                               const double* stepSine, const double* stepCosine, bool whole)
                              __attribute__ ((always_inline))
    {
        if (whole)
            for (int p = 0; p < g; p += lanes)
                turnBankBy (sine + p, cosine + p, loadD (wholeSine + p), loadD (wholeCosine + p), stepSine + p,
                            renormalise);
        else
            for (int p = 0; p < g; p += lanes)
                advanceBank (sine + p, cosine + p, stepSine + p, stepCosine + p, length, renormalise);
    };
    turnBank (bank.sine, bank.cosine, in.wholeStepSine, in.wholeStepCosine, in.stepSine, in.stepCosine, mainWhole);
    if constexpr (chorus)
        turnBank (bank.chorusSine, bank.chorusCosine, in.chorusWholeStepSine, in.chorusWholeStepCosine,
                  in.chorusStepSine, in.chorusStepCosine, chorusWhole);

    // Eight samples' sums at a time where the build can take them across its
    // vectors, the rest one by one.
    int j = 0;
    for (; j + 8 <= length; j += 8)
    {
        sumEightSamples (accumulated[j][0], sums.left + from + j);
        sumEightSamples (accumulated[j][1], sums.right + from + j);
    }
    for (; j < length; ++j)
    {
        sums.left[from + j] = (double) sumLanes (loadF (accumulated[j][0]));
        sums.right[from + j] = (double) sumLanes (loadF (accumulated[j][1]));
    }
}

using FastPassFunction = void (*) (const PartialKernels::Bank&, const PartialKernels::Partials&,
                                   const PartialKernels::Samples&, bool, int, int, int, int,
                                   PartialKernels::Sums&) noexcept;

/** The fast variant at a table index: character × 16 + chorus × 8 + lfoPerSample × 4 + shapeMoves × 2 + crossfade. */
template <int index>
constexpr FastPassFunction fastPassAt() noexcept
{
    return renderFastPass<(PartialKernels::Character) (index / 16), ((index / 8) & 1) != 0, ((index / 4) & 1) != 0,
                          ((index / 2) & 1) != 0, (index & 1) != 0>;
}

template <std::size_t... index>
constexpr std::array<FastPassFunction, sizeof... (index)> makeFastPassTable (std::index_sequence<index...>) noexcept
{
    return { fastPassAt<(int) index>()... };
}

constexpr auto fastPassTable = makeFastPassTable (std::make_index_sequence<48>());
