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
    Roar's rising part v / (1 + kv) (the curve is 2(k + 1) times it), its mean
    from v = c0 to c1 within [0, 1]: (1 − mean of 1 / (1 + kv)) / k, where that
    mean is ln(u) / ((u − 1)(1 + k c0)) with u = (1 + k c1) / (1 + k c0). For
    small k that loses to the division by k; there (`small`) the series in k
    serves. With c0 = 0 (`fromZero`) the start is 1.
*/
template <bool small, bool fromZero>
[[gnu::always_inline]] inline float roarRisingMean (float c0, float c1, float k, float inverseK) noexcept
{
    if constexpr (small)
    {
        const float c00 = c0 * c0, c11 = c1 * c1, c01 = c0 * c1;
        const float m1 = 0.5f * (c0 + c1);
        const float m2 = (c00 + c01 + c11) * (1.0f / 3.0f);
        const float m3 = (c0 + c1) * (c00 + c11) * 0.25f;
        const float m4 = (c00 * c00 + c00 * c01 + c00 * c11 + c01 * c11 + c11 * c11) * 0.2f;
        const float series = m1 - k * (m2 - k * (m3 - k * m4));
        if (k < 0.01f)
            return series;
    }

    if constexpr (fromZero)
    {
        return (1.0f - logOverStep (1.0f + k * c1)) * inverseK;
    }
    else
    {
        const float perStart = 1.0f / (1.0f + k * c0);
        return (1.0f - logOverStep ((1.0f + k * c1) * perStart) * perStart) * inverseK;
    }
}

/**
    The integral of Roar's full-wave term r(min(v, 1)) from a to b (both ≥ 0;
    r(1) = 2), and in `inside` the mean of r over the part within [0, 1].
*/
template <bool small, bool fromZero>
[[gnu::always_inline]] inline float roarMagnitudeIntegral (float a, float b, float k, float inverseK,
                                                          float& inside) noexcept
{
    const float c0 = std::min (a, 1.0f), c1 = std::min (b, 1.0f);
    inside = 2.0f * (k + 1.0f) * roarRisingMean<small, fromZero> (c0, c1, k, inverseK);
    return inside * (c1 - c0) + 2.0f * ((b - c1) - (a - c0));
}

template <bool small>
[[gnu::always_inline]] inline float roarMeanLane (float x0, float x1, float g, float saturation) noexcept
{
    const float k = g * g * 0.5f;
    const float inverseK = 1.0f / k;
    const float v0 = std::abs (x0), v1 = std::abs (x1);
    const bool across = x0 * x1 < 0.0f;

    // One sign: the integral from |x0| to |x1|. Across zero: the integrals
    // from zero to each end add up. Either way over the length of the step.
    float inside, unused;
    const float first = roarMagnitudeIntegral<small, false> (across ? 0.0f : v0, across ? v0 : v1, k, inverseK, inside);
    const float second = roarMagnitudeIntegral<small, true> (0.0f, v1, k, inverseK, unused);
    const float length = across ? v0 + v1 : v1 - v0;
    const float even = length != 0.0f ? (across ? first + second : first) / length : inside;
    return saturation * (even - 1.0f) + (1.0f - saturation) * (0.5f * (x0 + x1));
}

/**
    Fuzz's magnitude 1 − (1 − v)^(n − 1), its mean from c0 to c1 within [0, 1]:
    1 − p^(n − 1) · E(nL) · ln(u)/(u − 1), with p and q = p(1 + z) the larger and
    smaller of 1 − c0 and 1 − c1, u = 1 + z, L = ln u and E(y) = (e^y − 1) / y.
*/
[[gnu::always_inline]] inline float fuzzRisingMean (float c0, float c1, float n) noexcept
{
    const float p = std::max (1.0f - std::min (c0, c1), 1.0e-30f);
    const float z = -std::abs (c1 - c0) / p;
    const float u = std::max (1.0f + z, 1.0e-30f);
    const float ratio = logOverStep (u);
    const float power = exponentialOfNonPositive ((n - 1.0f) * logarithm (p));
    return 1.0f - power * exponentialStepOfNonPositive (n * ratio * z) * ratio;
}

/** The mean of Fuzz's magnitude at min(v, 1) from a to b (both ≥ 0); it is 1 from v = 1 up. */
[[gnu::always_inline]] inline float fuzzMagnitudeMean (float a, float b, float n) noexcept
{
    const float c0 = std::min (a, 1.0f), c1 = std::min (b, 1.0f);
    const float inside = fuzzRisingMean (c0, c1, n);
    const float span = b - a;
    const float share = span != 0.0f ? (c1 - c0) / span : 1.0f;
    return inside * share + (1.0f - share);
}

[[gnu::always_inline]] inline float fuzzMeanLane (float x0, float x1, float g) noexcept
{
    const float n = g + 2.0f;
    const float v0 = std::abs (x0), v1 = std::abs (x1);
    const bool across = x0 * x1 < 0.0f;

    // The curve is odd: one sign takes the magnitude's mean with that sign;
    // across zero the integrals from zero to each end (v times their means) differ.
    const float first = fuzzMagnitudeMean (across ? 0.0f : v0, across ? v0 : v1, n);
    const float second = fuzzMagnitudeMean (0.0f, v1, n);
    const float oneSign = x0 + x1 < 0.0f ? -first : first;
    return across ? (v1 * second - v0 * first) / (x1 - x0) : oneSign;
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
