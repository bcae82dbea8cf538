// The body of VoiceParamKernels, included once per instruction set into a
// namespace of its own (see VoiceParamKernels.cpp); a build uses only some of
// its functions, hence [[maybe_unused]]. GCC's vector types of four
// doubles run as two SSE2 registers in the baseline build and as one AVX2
// register in the other; everything else is plain code the compiler vectorises.

typedef double D4 __attribute__ ((vector_size (32)));
typedef long long L4 __attribute__ ((vector_size (32)));
typedef float F8 __attribute__ ((vector_size (32)));
typedef int I8 __attribute__ ((vector_size (32)));

/**
    The sines and cosines of every lane (Cody–Waite reduction to a quarter
    turn, Cephes' minimax polynomials): V a vector of doubles, M of 64-bit
    integers with as many lanes. Lane for lane the same operations at every
    width, so the same values.
*/
template <typename V, typename M, bool withinQuarter = false>
[[gnu::always_inline]] inline void sineCosineOf (const V& x, V& s, V& c) noexcept
{
    // Adding 1.5 · 2^52 rounds x · 2/π to the nearest whole number j, whose low
    // bits then stand in the low bits of the sum (for negative j too).
    constexpr double twoOverPi = 0.636619772367581343076;
    constexpr double shifter = 6755399441055744.0;
    V shifted {}, r = x;

    // π/2 in three parts, the first two short enough that j times them is exact.
    // Angles known to lie within a quarter turn either way (withinQuarter) have
    // j = 0, so r = x and the quadrant is the first: the same values without the reduction.
    if constexpr (! withinQuarter)
    {
        shifted = x * twoOverPi + shifter;
        const V j = shifted - shifter;
        r = ((x - j * 1.57079625129699707031) - j * 7.54978941586159635335e-8) - j * 5.39030285815811905290e-15;
    }
    const V z = r * r;

    V ps = z * 1.58962301576546568060e-10 - 2.50507477628578072866e-8;
    ps = ps * z + 2.75573136213857245213e-6;
    ps = ps * z - 1.98412698295895385996e-4;
    ps = ps * z + 8.33333333332211858878e-3;
    ps = ps * z - 1.66666666666666307295e-1;
    const V sineOfR = r + r * z * ps;

    V pc = z * -1.13585365213876817300e-11 + 2.08757008419747316778e-9;
    pc = pc * z - 2.75573141792967388112e-7;
    pc = pc * z + 2.48015872888517045348e-5;
    pc = pc * z - 1.38888888888730564116e-3;
    pc = pc * z + 4.16666666666665929218e-2;
    const V cosineOfR = 1.0 - 0.5 * z + z * z * pc;

    if constexpr (withinQuarter)
    {
        s = sineOfR;
        c = cosineOfR;
        return;
    }

    // The quadrant j mod 4, its two bits moved to the sign: odd ones (bit 0)
    // swap sine and cosine; the sine is negative in quadrants 2 and 3 (bit 1),
    // the cosine in 1 and 2 (bit 1 differs from bit 0).
    const M swapSign = (M) shifted << 63;
    const M sineSign = ((M) shifted << 62) & (M {} + std::numeric_limits<long long>::min());
    const M cosineSign = sineSign ^ swapSign;
    const M sineBits = (M) sineOfR, cosineBits = (M) cosineOfR;
    if constexpr (sizeof (V) == 32 && blendsByTheSign)
    {
        // One blend per value, by the sign of swapSign, where the masks below take three operations.
        s = (V) ((M) _mm256_blendv_pd ((__m256d) sineOfR, (__m256d) cosineOfR, (__m256d) swapSign) ^ sineSign);
        c = (V) ((M) _mm256_blendv_pd ((__m256d) cosineOfR, (__m256d) sineOfR, (__m256d) swapSign) ^ cosineSign);
        return;
    }
    const M swap = -((M) shifted & 1);
    s = (V) (((sineBits & ~swap) | (cosineBits & swap)) ^ sineSign);
    c = (V) (((cosineBits & ~swap) | (sineBits & swap)) ^ cosineSign);
}

/** Four sines and cosines (see sineCosineOf); withinQuarter where every |x| < quarterTurnBound. */
template <bool withinQuarter = false>
[[gnu::always_inline]] inline void sineCosine4 (const D4& x, D4& s, D4& c) noexcept
{
    sineCosineOf<D4, L4, withinQuarter> (x, s, c);
}

/**
    Below this every angle rounds to j = 0 in sineCosineOf (up to π/4 ≈ 0.785),
    with room to spare for the rounding of the angles made from a, up and down.
*/
constexpr double quarterTurnBound = 0.75;

/**
    Whether every angle of a call's main, chorus and other (four-partial and
    partial 1) rotations lies within a quarter turn: the steps of a voice
    below about 1.4 kHz.
*/
[[gnu::always_inline]] inline bool stepsWithinQuarter (double a, double up, double down, double mainScale,
                                                       double chorusScale) noexcept
{
    const double scale = std::max (std::abs (mainScale), std::abs (chorusScale));
    const double widest = std::max (4.0 * std::max (std::abs (up), std::abs (down)), std::abs (a)) * scale;
    return widest < quarterTurnBound;
}

[[gnu::always_inline]] inline void load4 (const double* p, D4& v) noexcept
{
    std::memcpy (&v, p, sizeof (v));
}

[[gnu::always_inline]] inline void store4 (double* p, const D4& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** (s, c) turned by (stepSine, stepCosine): one complex multiplication per lane. */
template <typename V>
[[gnu::always_inline]] inline void turn (V& s, V& c, const V& stepSine, const V& stepCosine) noexcept
{
    const V next = s * stepCosine + c * stepSine;
    c = c * stepCosine - s * stepSine;
    s = next;
}

[[maybe_unused]] void sineCosine (const double* angles, double* sines, double* cosines, int count) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        D4 x, s, c;
        load4 (angles + k, x);
        sineCosine4 (x, s, c);
        store4 (sines + k, s);
        store4 (cosines + k, c);
    }

    if (k < count)
    {
        D4 x {}, s, c;
        for (int i = 0; k + i < count; ++i)
            x[i] = angles[k + i];
        sineCosine4 (x, s, c);
        for (int i = 0; k + i < count; ++i)
        {
            sines[k + i] = s[i];
            cosines[k + i] = c[i];
        }
    }
}

typedef double D2 __attribute__ ((vector_size (16)));
typedef long long L2 __attribute__ ((vector_size (16)));

// Without fused multiply-adds, so that every build gives the weights of the plain scalar form.
#pragma GCC push_options
#pragma GCC optimize ("fp-contract=off")
/** computeCharacterWeights on vectors of V (doubles) with masks M: the weights of partials [from, 50). */
template <typename V, typename M>
[[gnu::always_inline]] inline bool characterWeightsOf (double a, double detune, double inverseDetune,
                                                       double chorusRatio, int from, double* second,
                                                       double* third) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    static_assert (numPartials + 2 <= stride && (numPartials + 2) % lanes == 0, "whole vectors reach partial 50");

    constexpr double pi = 3.14159265358979323846;
    constexpr double secondSlope = 10.0 / pi, thirdSlope = 15.0 / pi;
    const double first = (double) from, count = (double) numPartials;
    const V zero {}, one = zero + 1.0;
    M differs {};

    // Whole vectors from the one that holds `from`; lanes outside [from, 50) keep their weights.
    for (int p = from / lanes * lanes; p < numPartials; p += lanes)
    {
        V number, index, oldSecond, oldThird;
        M isFirst, isEven;
        std::memcpy (&number, weightTables.number.data() + p, sizeof (number));
        std::memcpy (&index, weightTables.index.data() + p, sizeof (index));
        std::memcpy (&isFirst, weightTables.firstMask.data() + p, sizeof (isFirst));
        std::memcpy (&isEven, weightTables.evenMask.data() + p, sizeof (isEven));
        std::memcpy (&oldSecond, second + p, sizeof (oldSecond));
        std::memcpy (&oldThird, third + p, sizeof (oldThird));

        const V odd = isFirst != 0 ? one : zero + detune;
        const V dt = isEven != 0 ? zero + inverseDetune : odd;
        const V angle = a * number * dt * chorusRatio;
        const V secondFade = 5.0 - angle * secondSlope;
        const V thirdFade = 5.0 - angle * thirdSlope;
        const V secondClamped = zero < secondFade ? secondFade : zero;
        const V thirdClamped = zero < thirdFade ? thirdFade : zero;
        const V secondValue = 0.5 * (secondClamped < one ? secondClamped : one);
        const V thirdValue = 0.3 * (thirdClamped < one ? thirdClamped : one);

        const M inRange = (index >= first) & (index < count);
        const V newSecond = inRange ? secondValue : oldSecond;
        const V newThird = inRange ? thirdValue : oldThird;
        differs |= (newSecond != oldSecond) | (newThird != oldThird);
        std::memcpy (second + p, &newSecond, sizeof (newSecond));
        std::memcpy (third + p, &newThird, sizeof (newThird));
    }

    long long any = 0;
    for (int j = 0; j < lanes; ++j)
        any |= differs[j];
    return any != 0;
}

/** The character's weights on vectors of four (AVX2 and AVX-512). */
[[maybe_unused]] bool computeCharacterWeights (double a, double detune, double inverseDetune, double chorusRatio,
                                               int from, double* second, double* third) noexcept
{
    return characterWeightsOf<D4, L4> (a, detune, inverseDetune, chorusRatio, from, second, third);
}

/**
    The character's weights on vectors of two (for the baseline): SSE2 makes
    the selects of wider vectors lane by lane; two lanes take them in registers.
*/
[[maybe_unused]] bool computeCharacterWeightsTwo (double a, double detune, double inverseDetune, double chorusRatio,
                                                  int from, double* second, double* third) noexcept
{
    return characterWeightsOf<D2, L2> (a, detune, inverseDetune, chorusRatio, from, second, third);
}
#pragma GCC pop_options

typedef float F16 __attribute__ ((vector_size (64)));
typedef int I16 __attribute__ ((vector_size (64)));

/** e^x on every lane for |x| ≤ 80, within about one unit in the last place. */
template <typename F, typename I>
[[gnu::always_inline]] inline void exponentialOf (const F& x, F& y) noexcept
{
    F n, p;
    exponentialOfReduced (x, n, p);
    const I exponentBits = (__builtin_convertvector (n, I) + 127) << 23;
    y = p * (F) exponentBits;
}

template <typename V>
[[gnu::always_inline]] inline void loadVector (const float* p, V& v) noexcept
{
    std::memcpy (&v, p, sizeof (v));
}

template <typename V>
[[gnu::always_inline]] inline void storeVector (float* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** Stores v where the mask is set and 0 elsewhere. */
template <typename F, typename I>
[[gnu::always_inline]] inline void storeWhere (float* p, const I& mask, const F& v) noexcept
{
    const F masked = (F) ((I) v & mask);
    storeVector (p, masked);
}

/** The levels of partials [from, to) (whole vectors of F) as computeLevels makes them; the morphed ones where stored. */
template <bool tilted, bool stored, typename F, typename I>
[[gnu::always_inline]] inline void computeLevelsOf (const LevelInputs& in, const LevelOutputs& out, int from,
                                                    int to) noexcept
{
    constexpr int lanes = (int) (sizeof (F) / sizeof (float));

    const float t = in.tilt < -1.0f ? -1.0f : (in.tilt > 1.0f ? 1.0f : in.tilt);
    const float perOctave = t * tiltLogScale;
    const float count = (float) in.count, audible = (float) in.audible, morph = in.morph;
    const F one = F {} + 1.0f;

    // The pointers in locals: the stores (by memcpy) could otherwise change the
    // structures they come from, and the loop would load them again each time.
    const float* const factors = in.factors;
    const float* const inA = in.levelsA;
    const float* const inB = in.levelsB;
    float* const outFactors = out.factors;
    float* const partialFactor = out.partialFactor;
    float* const outA = out.levelsA;
    float* const outB = out.levelsB;
    float* const levels = out.levels;
    float* const activeAudible = out.activeAudible;
    float* const activeLevel = out.activeLevel;

    for (int p = from; p < to; p += lanes)
    {
        F factor, levelA, levelB, index;
        loadVector (factors + p, factor);
        loadVector (inA + p, levelA);
        loadVector (inB + p, levelB);
        loadVector (tiltTables.index.data() + p, index);

        if (tilted)
        {
            F log2Number, gain;
            loadVector (tiltTables.log2Number.data() + p, log2Number);
            exponentialOf<F, I> (log2Number * perOctave, gain);
            factor = factor * gain;
        }

        const I below = index < count;
        const I heard = index < audible;
        const F a = factor * levelA;
        const F b = factor * levelB;
        const F level = a + (b - a) * morph;
        const I sounds = below & (level != 0.0f);

        storeVector (outFactors + p, factor);
        storeWhere (partialFactor + p, below, factor);
        storeWhere (outA + p, below, a);
        storeWhere (outB + p, below, b);
        if constexpr (stored)
            storeWhere (levels + p, below, level);
        storeWhere (activeAudible + p, heard, one);
        storeWhere (activeLevel + p, heard & sounds, one);
    }
}

/**
    computeLevelsOf for every partial: vectors of F below `whole`, of G from
    there to the stride, in the form the inputs and the outputs ask for.
*/
template <typename F, typename I, typename G, typename J>
[[gnu::always_inline]] inline void levelsOver (const LevelInputs& in, const LevelOutputs& out, int whole) noexcept
{
    const auto over = [&] (auto tilted, auto stored)
    {
        computeLevelsOf<decltype (tilted)::value, decltype (stored)::value, F, I> (in, out, 0, whole);
        if (whole < stride)
            computeLevelsOf<decltype (tilted)::value, decltype (stored)::value, G, J> (in, out, whole, stride);
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (in.tilted)
        out.levels != nullptr ? over (Yes {}, Yes {}) : over (Yes {}, No {});
    else
        out.levels != nullptr ? over (No {}, Yes {}) : over (No {}, No {});
}

[[maybe_unused]] void computeLevels (const LevelInputs& in, const LevelOutputs& out) noexcept
{
    static_assert (stride % 8 == 0, "whole vectors of eight cover the padded arrays");

    levelsOver<F8, I8, F8, I8> (in, out, stride);
}

/**
    computeLevels on vectors of sixteen (for AVX-512): the same arithmetic lane
    for lane, so the same values, in fewer instructions.
*/
[[maybe_unused]] void computeLevelsSixteen (const LevelInputs& in, const LevelOutputs& out) noexcept
{
    levelsOver<F16, I16, F8, I8> (in, out, stride / 16 * 16);
}

typedef float F4 __attribute__ ((vector_size (16)));
typedef int I4 __attribute__ ((vector_size (16)));

/**
    computeLevels on vectors of four (for the baseline): SSE2 has no masked
    form of the eight-lane selects, which the compiler then makes lane by lane
    through the stack; four lanes take them in registers. The same values.
*/
[[maybe_unused]] void computeLevelsFour (const LevelInputs& in, const LevelOutputs& out) noexcept
{
    static_assert (stride % 4 == 0, "whole vectors of four cover the padded arrays");

    levelsOver<F4, I4, F4, I4> (in, out, stride);
}

/** One bank: partials 1..4 and the turn of four partials on, and partial 1's own rotation. */
[[gnu::always_inline]] inline void fillBank (const D4& firstSine, const D4& firstCosine, double fourStepOddSine,
                                             double fourStepOddCosine, double partialOneSine,
                                             double partialOneCosine, double* sine, double* cosine,
                                             double* mirrorSine, double* mirrorCosine) noexcept
{
    const auto put = [&] (int p, const D4& s, const D4& c)
    {
        store4 (sine + p, s);
        store4 (cosine + p, c);
        if (mirrorSine != nullptr)
        {
            store4 (mirrorSine + p, s);
            store4 (mirrorCosine + p, c);
        }
    };

    // Four partials on, the odd lanes (partials 1, 3) turn by 4·a·detune and
    // the even ones by 4·a/detune, which is partial 4's own angle (lane 3).
    const D4 fourSine { fourStepOddSine, firstSine[3], fourStepOddSine, firstSine[3] };
    const D4 fourCosine { fourStepOddCosine, firstCosine[3], fourStepOddCosine, firstCosine[3] };

    // Two chains, eight partials apart, so neither waits on the other.
    D4 eightSine = fourSine, eightCosine = fourCosine;
    turn (eightSine, eightCosine, fourSine, fourCosine);

    D4 s0 = firstSine, c0 = firstCosine;
    D4 s1 = firstSine, c1 = firstCosine;
    turn (s1, c1, fourSine, fourCosine);

    put (0, s0, c0);
    put (4, s1, c1);

    // Partials up to 52 (index 51): the arrays' padding takes the identity after.
    for (int p = 8; p < 52; p += 8)
    {
        turn (s0, c0, eightSine, eightCosine);
        put (p, s0, c0);

        if (p + 4 < 52)
        {
            turn (s1, c1, eightSine, eightCosine);
            put (p + 4, s1, c1);
        }
    }

    // Partial 1 turns by a on its own rule; lane 0 took a·detune for the
    // recursion. The padding above partial 50 takes the identity, so whole
    // vectors leave it alone (52 on as one vector, 50 and 51 over the
    // recursion's values).
    const D4 zero {}, one = zero + 1.0;
    const auto finish = [&] (double* s, double* c)
    {
        s[0] = partialOneSine;
        c[0] = partialOneCosine;
        s[50] = s[51] = 0.0;
        c[50] = c[51] = 1.0;
        store4 (s + 52, zero);
        store4 (c + 52, one);
    };
    finish (sine, cosine);
    if (mirrorSine != nullptr)
        finish (mirrorSine, mirrorCosine);
}

typedef double D8 __attribute__ ((vector_size (64)));
typedef long long L8 __attribute__ ((vector_size (64)));

// Halves and pairs by reference: a vector returned by value would change the
// baseline build's calling convention (GCC warns of it).
[[gnu::always_inline]] inline void join (const D4& low, const D4& high, D8& v) noexcept
{
    v = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline void split (const D8& v, D4& low, D4& high) noexcept
{
    low = __builtin_shufflevector (v, v, 0, 1, 2, 3);
    high = __builtin_shufflevector (v, v, 4, 5, 6, 7);
}

/**
    fillBank on vectors of eight (for AVX-512): its two chains side by side in
    one vector, each lane turned by the same operations, so the same values.
*/
[[gnu::always_inline]] inline void fillBankEight (const D4& firstSine, const D4& firstCosine, double fourStepOddSine,
                                                  double fourStepOddCosine, double partialOneSine,
                                                  double partialOneCosine, double* sine, double* cosine) noexcept
{
    const D4 fourSine { fourStepOddSine, firstSine[3], fourStepOddSine, firstSine[3] };
    const D4 fourCosine { fourStepOddCosine, firstCosine[3], fourStepOddCosine, firstCosine[3] };

    D4 eightSine = fourSine, eightCosine = fourCosine;
    turn (eightSine, eightCosine, fourSine, fourCosine);

    D4 s1 = firstSine, c1 = firstCosine;
    turn (s1, c1, fourSine, fourCosine);

    D8 s, c, stepSine, stepCosine;
    join (firstSine, s1, s);
    join (firstCosine, c1, c);
    join (eightSine, eightSine, stepSine);
    join (eightCosine, eightCosine, stepCosine);
    std::memcpy (sine, &s, sizeof (s));
    std::memcpy (cosine, &c, sizeof (c));

    // Partials 9 to 48 (indices 8..47); the last vector keeps only 49 and 50.
    for (int p = 8; p < 48; p += 8)
    {
        turn (s, c, stepSine, stepCosine);
        std::memcpy (sine + p, &s, sizeof (s));
        std::memcpy (cosine + p, &c, sizeof (c));
    }
    turn (s, c, stepSine, stepCosine);
    const D8 zero {}, one = zero + 1.0;
    const L8 kept { -1, -1, 0, 0, 0, 0, 0, 0 };
    const D8 lastSine = (D8) (((L8) s & kept) | ((L8) zero & ~kept));
    const D8 lastCosine = (D8) (((L8) c & kept) | ((L8) one & ~kept));
    std::memcpy (sine + 48, &lastSine, sizeof (lastSine));
    std::memcpy (cosine + 48, &lastCosine, sizeof (lastCosine));

    sine[0] = partialOneSine;
    cosine[0] = partialOneCosine;
}

/**
    fillRotationSteps on vectors of eight (for AVX-512): the same values for
    every partial in about half the instructions. Takes no mirror.
*/
[[maybe_unused]] void fillRotationStepsEight (double a, double detune, double mainScale, double chorusScale,
                                              const RotationSteps& steps, const RotationSteps* whole,
                                              double wholeLength) noexcept
{
    const double up = a * detune, down = a / detune;
    const D4 mainAngles { up * mainScale, 2.0 * down * mainScale, 3.0 * up * mainScale, 4.0 * down * mainScale };
    const D4 chorusAngles { up * chorusScale, 2.0 * down * chorusScale, 3.0 * up * chorusScale,
                            4.0 * down * chorusScale };
    const D4 otherAngles { 4.0 * up * mainScale, a * mainScale, 4.0 * up * chorusScale, a * chorusScale };
    const bool chorus = steps.chorusSine != nullptr;

    // Every sine and cosine in three vectors of eight: the main and other
    // angles, the chorus bank's (with the whole turns' other angles), and the
    // whole turns' main and chorus angles.
    const D4 length = D4 {} + wholeLength;
    D8 angles, mainSine, mainCosine, chorusSine {}, chorusCosine {}, wholeSine {}, wholeCosine {};
    join (mainAngles, otherAngles, angles);
    if (stepsWithinQuarter (a, up, down, mainScale, chorusScale))
        sineCosineOf<D8, L8, true> (angles, mainSine, mainCosine);
    else
        sineCosineOf<D8, L8> (angles, mainSine, mainCosine);
    if (chorus || whole != nullptr)
    {
        join (chorusAngles, otherAngles * length, angles);
        sineCosineOf<D8, L8> (angles, chorusSine, chorusCosine);
    }
    if (whole != nullptr)
    {
        join (mainAngles * length, chorusAngles * length, angles);
        sineCosineOf<D8, L8> (angles, wholeSine, wholeCosine);
    }

    D4 firstSine, firstCosine, otherSine, otherCosine;
    split (mainSine, firstSine, otherSine);
    split (mainCosine, firstCosine, otherCosine);
    fillBankEight (firstSine, firstCosine, otherSine[0], otherCosine[0], otherSine[1], otherCosine[1], steps.sine,
                   steps.cosine);

    D4 chorusFirstSine, chorusFirstCosine, wholeOtherSine, wholeOtherCosine;
    split (chorusSine, chorusFirstSine, wholeOtherSine);
    split (chorusCosine, chorusFirstCosine, wholeOtherCosine);
    D4 wholeFirstSine, wholeFirstCosine, wholeChorusFirstSine, wholeChorusFirstCosine;
    if (whole != nullptr)
    {
        split (wholeSine, wholeFirstSine, wholeChorusFirstSine);
        split (wholeCosine, wholeFirstCosine, wholeChorusFirstCosine);
        fillBankEight (wholeFirstSine, wholeFirstCosine, wholeOtherSine[0], wholeOtherCosine[0], wholeOtherSine[1],
                       wholeOtherCosine[1], whole->sine, whole->cosine);
    }

    if (! chorus)
        return;

    fillBankEight (chorusFirstSine, chorusFirstCosine, otherSine[2], otherCosine[2], otherSine[3], otherCosine[3],
                   steps.chorusSine, steps.chorusCosine);
    if (whole != nullptr)
        fillBankEight (wholeChorusFirstSine, wholeChorusFirstCosine, wholeOtherSine[2], wholeOtherCosine[2],
                       wholeOtherSine[3], wholeOtherCosine[3], whole->chorusSine, whole->chorusCosine);
}

[[maybe_unused]] void fillRotationSteps (double a, double detune, double mainScale, double chorusScale,
                                         const RotationSteps& steps, const RotationSteps* mirror,
                                         const RotationSteps* whole, double wholeLength) noexcept
{
    // Partials 1..4 of each bank on the odd/even rules (lane 0 as an odd
    // partial), and the odd four-partial turn and partial 1 of both; the whole
    // turns likewise from angles wholeLength times larger. Every sine and
    // cosine first, then the banks: the chains of each overlap the others'.
    const double up = a * detune, down = a / detune;
    const D4 mainAngles { up * mainScale, 2.0 * down * mainScale, 3.0 * up * mainScale, 4.0 * down * mainScale };
    const D4 chorusAngles { up * chorusScale, 2.0 * down * chorusScale, 3.0 * up * chorusScale,
                            4.0 * down * chorusScale };
    const D4 otherAngles { 4.0 * up * mainScale, a * mainScale, 4.0 * up * chorusScale, a * chorusScale };
    const bool chorus = steps.chorusSine != nullptr;

    D4 mainSine, mainCosine, chorusSine, chorusCosine, otherSine, otherCosine;
    D4 wholeMainSine, wholeMainCosine, wholeChorusSine, wholeChorusCosine, wholeOtherSine, wholeOtherCosine;
    if (stepsWithinQuarter (a, up, down, mainScale, chorusScale))
    {
        sineCosine4<true> (mainAngles, mainSine, mainCosine);
        sineCosine4<true> (otherAngles, otherSine, otherCosine);
        if (chorus)
            sineCosine4<true> (chorusAngles, chorusSine, chorusCosine);
    }
    else
    {
        sineCosine4 (mainAngles, mainSine, mainCosine);
        sineCosine4 (otherAngles, otherSine, otherCosine);
        if (chorus)
            sineCosine4 (chorusAngles, chorusSine, chorusCosine);
    }
    if (whole != nullptr)
    {
        sineCosine4 (mainAngles * wholeLength, wholeMainSine, wholeMainCosine);
        sineCosine4 (otherAngles * wholeLength, wholeOtherSine, wholeOtherCosine);
        if (chorus)
            sineCosine4 (chorusAngles * wholeLength, wholeChorusSine, wholeChorusCosine);
    }

    fillBank (mainSine, mainCosine, otherSine[0], otherCosine[0], otherSine[1], otherCosine[1], steps.sine,
              steps.cosine, mirror != nullptr ? mirror->sine : nullptr, mirror != nullptr ? mirror->cosine : nullptr);
    if (whole != nullptr)
        fillBank (wholeMainSine, wholeMainCosine, wholeOtherSine[0], wholeOtherCosine[0], wholeOtherSine[1],
                  wholeOtherCosine[1], whole->sine, whole->cosine, nullptr, nullptr);

    // Without a chorus the chorus bank does not turn: its steps are left as they are.
    if (! chorus)
        return;

    fillBank (chorusSine, chorusCosine, otherSine[2], otherCosine[2], otherSine[3], otherCosine[3],
              steps.chorusSine, steps.chorusCosine, mirror != nullptr ? mirror->chorusSine : nullptr,
              mirror != nullptr ? mirror->chorusCosine : nullptr);
    if (whole != nullptr)
        fillBank (wholeChorusSine, wholeChorusCosine, wholeOtherSine[2], wholeOtherCosine[2], wholeOtherSine[3],
                  wholeOtherCosine[3], whole->chorusSine, whole->chorusCosine, nullptr, nullptr);
}
