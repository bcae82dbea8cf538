// The effect drive's curve means, written once and compiled once per
// instruction set: DriveCurves.cpp includes this file inside one namespace per
// build. Every loop runs over whole arrays with selects instead of branches,
// so GCC turns them into vector code.

/** The nearest whole number (ties to even) for |y| < 2^22, without a library call. */
[[gnu::always_inline]] inline float nearestWhole (float y) noexcept
{
    return (y + 12582912.0f) - 12582912.0f;
}

[[gnu::always_inline]] inline float largestWholeBelow (float y) noexcept
{
    const float nearest = nearestWhole (y);
    return nearest > y ? nearest - 1.0f : nearest;
}

/**
    u (positive, normal) as 2^e · m with m in [√½, √2), and the series of
    ln m = 2 atanh(s), s = (m − 1) / (m + 1), |s| ≤ 0.172: five terms give
    float precision, and relative precision near m = 1.
*/
struct LogParts
{
    float exponent, m, s, series;   ///< ln m = s · series
};

[[gnu::always_inline]] inline LogParts logParts (float u, float& inverse) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &u, sizeof (bits));
    const std::int32_t exponent = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy (&m, &bits, sizeof (m));

    const bool high = m > 1.41421356f;
    LogParts parts;
    parts.m = high ? 0.5f * m : m;
    parts.exponent = (float) exponent + (high ? 1.0f : 0.0f);
    inverse = 1.0f / (parts.m + 1.0f);
    parts.s = (parts.m - 1.0f) * inverse;
    const float s2 = parts.s * parts.s;
    parts.series = 2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f))));
    return parts;
}

[[gnu::always_inline]] inline float exponentTimesLn2 (float exponent) noexcept
{
    // ln 2 in two parts: the first times any exponent is exact.
    return exponent * 0.693359375f - exponent * 2.12194440e-4f;
}

/** ln u for u > 0 (normal). */
[[gnu::always_inline]] inline float logarithm (float u) noexcept
{
    float inverse;
    const auto parts = logParts (u, inverse);
    return exponentTimesLn2 (parts.exponent) + parts.s * parts.series;
}

/** ln(u) / (u − 1), 1 at u = 1, for u > 0 (normal): relative precision right through u = 1. */
[[gnu::always_inline]] inline float logOverStep (float u) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &u, sizeof (bits));
    const std::int32_t exponentBits = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy (&m, &bits, sizeof (m));
    const bool high = m > 1.41421356f;
    m = high ? 0.5f * m : m;
    const float exponent = (float) exponentBits + (high ? 1.0f : 0.0f);

    // Within [√½, √2) u is m and ln(u) / (u − 1) = series / (m + 1); outside,
    // |u − 1| > 0.29 and the quotient is plain. One division serves both.
    const bool near = exponent == 0.0f;
    const float step = near ? 1.0f : u - 1.0f;
    const float reciprocal = 1.0f / ((m + 1.0f) * step);
    const float s = (m - 1.0f) * step * reciprocal;   // (m − 1) / (m + 1)
    const float s2 = s * s;
    const float series = 2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f))));
    return near ? series * step * reciprocal
                : (exponentTimesLn2 (exponent) + s * series) * (m + 1.0f) * reciprocal;
}

/** (e^y − 1) / y for y ≤ 0, 1 at 0, to float precision (e^y − 1 keeps its precision near 0). */
[[gnu::always_inline]] inline float exponentialStepOfNonPositive (float y) noexcept
{
    // As exponentialOfNonPositive: e^y = 2^n e^r, |r| ≤ ln 2 / 2, and e^r − 1 = r + r² p(r).
    const float clamped = y < -87.0f ? -87.0f : (y > 0.0f ? 0.0f : y);
    const float n = nearestWhole (clamped * 1.44269504088896341f);
    float r = clamped - n * 0.693359375f;
    r = r + n * 2.12194440e-4f;

    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float rMinusOne = p * r * r + r;   // e^r − 1

    const std::int32_t exponentBits = ((std::int32_t) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof (scale));
    const float minusOne = scale * rMinusOne + (scale - 1.0f);   // exact rMinusOne where n is 0
    return y == 0.0f ? 1.0f : minusOne / y;
}

//==============================================================================
/** The hard clip's mean between z0 and z1: the part inside ±1 and the flat parts beyond. */
[[gnu::always_inline]] inline float clipMeanLane (float z0, float z1) noexcept
{
    const float c0 = std::min (1.0f, std::max (-1.0f, z0));
    const float c1 = std::min (1.0f, std::max (-1.0f, z1));
    const float span = z1 - z0;
    const float integral = (c1 - c0) * (0.5f * (c0 + c1)) + (std::abs (z1 - c1) - std::abs (z0 - c0));
    return span != 0.0f ? integral / span : c0;
}

/** Fold's triangle at u: 0 -> -1, ±0.5 -> 1, period 1 (u = ((g + 1) x + 1) / 4). */
[[gnu::always_inline]] inline float triangleLane (float u) noexcept
{
    return 4.0f * std::abs (u - nearestWhole (u)) - 1.0f;
}

[[gnu::always_inline]] inline float foldMeanLane (float x0, float x1, float g) noexcept
{
    // u is kept where whole numbers are exact in float (a fold of 10^6 periods is noise anyway).
    constexpr float limit = 1.0e6f;
    const auto toU = [g, limit] (float x) { return std::min (limit, std::max (-limit, ((g + 1.0f) * x + 1.0f) * 0.25f)); };
    const float u0 = toU (x0), u1 = toU (x1);
    const float lo = std::min (u0, u1), hi = std::max (u0, u1);
    const float rLo = lo - nearestWhole (lo), rHi = hi - nearestWhole (hi);
    const float atLo = 4.0f * std::abs (rLo) - 1.0f, atHi = 4.0f * std::abs (rHi) - 1.0f;

    // Corners lie every half unit. With at most one inside the step, the mean
    // is two trapezoids split at it (at lo when there is none).
    const float cornersLo = largestWholeBelow (2.0f * lo), cornersHi = largestWholeBelow (2.0f * hi);
    const float corner = std::max (lo, 0.5f * cornersHi);
    const float atCorner = triangleLane (corner);
    const float span = hi - lo;
    const float trapezoids = ((corner - lo) * (atLo + atCorner) + (hi - corner) * (atCorner + atHi)) * 0.5f;

    // Across two corners or more the span is at least half a period: the
    // periodic antiderivative 2r|r| − r differs without cancelling.
    const float difference = (2.0f * rHi * std::abs (rHi) - rHi) - (2.0f * rLo * std::abs (rLo) - rLo);
    const bool manyCorners = cornersHi - cornersLo > 1.5f;
    return span != 0.0f ? (manyCorners ? difference : trapezoids) / span : atLo;
}

/**
    Roar's full-wave term is r(v) = 2(k + 1) v / (1 + kv) up to v = 1 and 2
    beyond. Its mean over a step takes one logarithm, of a quantity that is
    exact near 1:
     * one sign, from v0 to v1 (c = min(v, 1), s = 1 + kc): the rising part's
       mean is (1 − ln(u) / ((u − 1) s0)) / k with u = s1 / s0;
     * across zero, from 0 to v0 and from 0 to v1: the two integrals add up to
       ((c0 + c1) − ln(s0 s1) / k) / k times 2(k + 1), and s0 s1 = 1 + w with
       w = k (c0 + c1 + k c0 c1).
    For small k both lose to the division by k; there (`small`) the series in
    k serves.
*/
template <bool small>
[[gnu::always_inline]] inline float roarEvenMean (float v0, float v1, bool across, float k) noexcept
{
    const float c0 = std::min (v0, 1.0f), c1 = std::min (v1, 1.0f);
    const float perStart = 1.0f / (1.0f + k * c0);
    const float w = k * (c0 + c1 + k * c0 * c1);
    const float ratio = logOverStep (across ? 1.0f + w : (1.0f + k * c1) * perStart);   // ln(x) / (x − 1)
    const float inverseK = 1.0f / k;
    const float scale = 2.0f * (k + 1.0f);

    // One sign: r's mean within [0, 1], then the step's integral with the flat part.
    float inside = scale * (1.0f - ratio * perStart) * inverseK;
    // Across: both integrals within [0, 1], written so that nothing large cancels.
    float insideAcross = scale * ((c0 + c1) * (1.0f - ratio) - ratio * k * c0 * c1) * inverseK;

    if constexpr (small)
    {
        const float c00 = c0 * c0, c11 = c1 * c1, c01 = c0 * c1;
        const float m1 = 0.5f * (c0 + c1);
        const float m2 = (c00 + c01 + c11) * (1.0f / 3.0f);
        const float m3 = (c0 + c1) * (c00 + c11) * 0.25f;
        const float m4 = (c00 * c00 + c00 * c01 + c00 * c11 + c01 * c11 + c11 * c11) * 0.2f;
        // ∫ from 0 to c of v / (1 + kv): c²/2 − k c³/3 + k² c⁴/4 − k³ c⁵/5.
        const auto fromZero = [k] (float c)
        {
            return c * c * (0.5f - k * c * (1.0f / 3.0f - k * c * (0.25f - k * c * 0.2f)));
        };
        if (k < 0.01f)
        {
            inside = scale * (m1 - k * (m2 - k * (m3 - k * m4)));
            insideAcross = scale * (fromZero (c0) + fromZero (c1));
        }
    }

    const float flat = 2.0f * ((v1 - c1) - (v0 - c0));
    const float flatAcross = 2.0f * ((v0 - c0) + (v1 - c1));
    const float integral = across ? insideAcross + flatAcross : inside * (c1 - c0) + flat;
    const float length = across ? v0 + v1 : v1 - v0;
    return length != 0.0f ? integral / length : inside;
}

template <bool small>
[[gnu::always_inline]] inline float roarMeanLane (float x0, float x1, float g, float saturation) noexcept
{
    const float k = g * g * 0.5f;
    const float even = roarEvenMean<small> (std::abs (x0), std::abs (x1), x0 * x1 < 0.0f, k);
    return saturation * (even - 1.0f) + (1.0f - saturation) * (0.5f * (x0 + x1));
}

/**
    Fuzz's curve is odd, its magnitude ρ(v) = 1 − (1 − v)^(n − 1) up to v = 1
    and 1 beyond, so its antiderivative is J(v) = v + ((1 − c)^n − 1) / n with
    c = min(v, 1). For any step, J(v1) − J(v0) = (v1 − v0) − (c1 − c0) T, where
    T = p^(n − 1) E(nL) ln(u)/(u − 1) is the mean of (1 − c)^(n − 1) between c0
    and c1: p and q = p(1 + z) the larger and smaller of 1 − c0 and 1 − c1,
    u = 1 + z, L = ln u and E(y) = (e^y − 1) / y. T keeps its precision for any
    distance of c0 and c1, and a step of one sign or across zero takes the same
    difference over its length.
*/
[[gnu::always_inline]] inline float fuzzShortfall (float c0, float c1, float n) noexcept
{
    const float p = std::max (1.0f - std::min (c0, c1), 1.0e-30f);
    const float z = -std::abs (c1 - c0) / p;
    const float u = std::max (1.0f + z, 1.0e-30f);
    const float ratio = logOverStep (u);
    const float power = exponentialOfNonPositive ((n - 1.0f) * logarithm (p));
    return power * exponentialStepOfNonPositive (n * ratio * z) * ratio;
}

[[gnu::always_inline]] inline float fuzzMeanLane (float x0, float x1, float g) noexcept
{
    const float v0 = std::abs (x0), v1 = std::abs (x1);
    const float c0 = std::min (v0, 1.0f), c1 = std::min (v1, 1.0f);
    const float shortfall = fuzzShortfall (c0, c1, g + 2.0f);
    const float step = x1 - x0;
    const float atPoint = 1.0f - shortfall;
    return step != 0.0f ? ((v1 - v0) - (c1 - c0) * shortfall) / step : (x0 < 0.0f ? -atPoint : atPoint);
}

//==============================================================================
/** The inputs before each of n samples: the previous one, then x shifted by one. */
[[gnu::always_inline]] inline void shiftedByOne (const float* __restrict x, float previous, float* __restrict before,
                                                 int n) noexcept
{
    before[0] = previous;
    for (int k = 1; k < n; ++k)
        before[k] = x[k - 1];
}

inline void foldChannel (float* __restrict x, const float* __restrict gain, int n, float& previous) noexcept
{
    alignas (32) float before[DriveCurves::maxSamples];
    shiftedByOne (x, previous, before, n);
    previous = x[n - 1];
    for (int k = 0; k < n; ++k)
        x[k] = foldMeanLane (before[k], x[k], gain[k]);
}

inline void roarChannel (float* __restrict x, const float* __restrict gain, int n, float& previous,
                         float saturation) noexcept
{
    alignas (32) float before[DriveCurves::maxSamples];
    shiftedByOne (x, previous, before, n);
    previous = x[n - 1];

    // The series for small k costs as much as the rest: only where a gain needs it.
    float smallestGain = gain[0];
    for (int k = 1; k < n; ++k)
        smallestGain = std::min (smallestGain, gain[k]);

    if (smallestGain * smallestGain * 0.5f < 0.01f)
        for (int k = 0; k < n; ++k)
            x[k] = roarMeanLane<true> (before[k], x[k], gain[k], saturation);
    else
        for (int k = 0; k < n; ++k)
            x[k] = roarMeanLane<false> (before[k], x[k], gain[k], saturation);
}

inline void fuzzChannel (float* __restrict x, const float* __restrict gain, int n, float& previous) noexcept
{
    alignas (32) float before[DriveCurves::maxSamples];
    shiftedByOne (x, previous, before, n);
    previous = x[n - 1];
    for (int k = 0; k < n; ++k)
        x[k] = fuzzMeanLane (before[k], x[k], gain[k]);
}

inline void growlChannel (float* __restrict x, const float* __restrict lowPass, const float* __restrict gain, int n,
                          float& previousHigh, float& previousLow, float normalise) noexcept
{
    alignas (32) float high[DriveCurves::maxSamples], highBefore[DriveCurves::maxSamples],
        lowBefore[DriveCurves::maxSamples];
    for (int k = 0; k < n; ++k)
        high[k] = x[k] - lowPass[k];
    shiftedByOne (high, previousHigh, highBefore, n);
    shiftedByOne (lowPass, previousLow, lowBefore, n);
    previousHigh = x[n - 1] - lowPass[n - 1];
    previousLow = lowPass[n - 1];

    for (int k = 0; k < n; ++k)
    {
        const float highGain = 1.0f + 2.5f * gain[k];
        const float lowGain = 1.0f + 0.45f * gain[k];
        x[k] = normalise * (clipMeanLane (highGain * highBefore[k], highGain * high[k])
                            + clipMeanLane (lowGain * lowBefore[k], lowGain * lowPass[k]));
    }
}
