// The voice drive's loops, written once and compiled once per instruction set:
// VoiceDrive.cpp includes this file inside one namespace per build. Every loop
// runs over whole arrays with selects instead of branches, so GCC turns them
// into vector code; only the choice between a steady and a moving drive is a
// branch, once per call.

/** ln(1 + x) for x in 0..1: a degree-8 polynomial, within 4e-8. */
[[gnu::always_inline]] inline float logOnePlusLane (float x) noexcept
{
    float p = -6.151470964e-03f;
    p = p * x + 3.484971248e-02f;
    p = p * x - 9.325203899e-02f;
    p = p * x + 1.658227527e-01f;
    p = p * x - 2.398261605e-01f;
    p = p * x + 3.315486165e-01f;
    p = p * x - 4.998385618e-01f;
    p = p * x + 9.999942725e-01f;
    return p * x;
}

/**
    What the mean over a step needs at one input w of tanh: |w|, the rest of
    its antiderivative ln cosh w = |w| + ln(1 + e^(−2|w|)) − ln 2 (the two are
    kept apart, so that a difference of two of them keeps its precision), and
    tanh w itself.
*/
struct CurvePoints
{
    alignas (32) float magnitude[VoiceDrive::maxSamples];
    alignas (32) float rest[VoiceDrive::maxSamples];
    alignas (32) float tanh[VoiceDrive::maxSamples];
};

inline void evaluateCurve (const float* __restrict w, CurvePoints& points, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float magnitude = std::abs (w[j]);
        const float e = exponentialOfNonPositive (-2.0f * magnitude);
        points.magnitude[j] = magnitude;
        points.rest[j] = logOnePlusLane (e);
        points.tanh[j] = std::copysign ((1.0f - e) / (1.0f + e), w[j]);
    }
}

/**
    The mean of tanh between w0 and w1: the difference of ln cosh over w1 − w0.
    Below `closeStep` that quotient loses its precision; there the trapezoid of
    the two tanh values, corrected by its error term (dw²/12 times tanh''),
    agrees with the mean to far below anything audible.
*/
[[gnu::always_inline]] inline float meanLane (float w0, float magnitude0, float rest0, float tanh0,
                                               float w1, float magnitude1, float rest1, float tanh1) noexcept
{
    constexpr float closeStep = 0.05f;
    const float step = w1 - w0;
    const bool close = std::abs (step) < closeStep;
    const float quotient = ((magnitude1 - magnitude0) + (rest1 - rest0)) / (close ? 1.0f : step);

    const float average = 0.5f * (tanh0 + tanh1);
    const float trapezoid = average + step * step * (1.0f / 6.0f) * average * (1.0f - average * average);
    return close ? trapezoid : quotient;
}

/**
    tanh as a rational function of w (odd degree 13 over even degree 6, the
    minimax fit that Eigen uses), within 4e-7 in float: no exponential, one
    division. Past ±7.9 tanh is 1 to within that. Split in its numerator and
    denominator, so that two values can share one division.
*/
[[gnu::always_inline]] inline void tanhRatio (float w, float& numerator, float& denominator) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    const float x = w < -limit ? -limit : (w > limit ? limit : w);
    const float x2 = x * x;

    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;

    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    numerator = x * p;
    denominator = q;
}

/** tanh of two values with one division: a / b and c / d as (a·d, c·b) / (b·d). */
[[gnu::always_inline]] inline void tanhPair (float w0, float w1, float& tanh0, float& tanh1) noexcept
{
    float p0, q0, p1, q1;
    tanhRatio (w0, p0, q0);
    tanhRatio (w1, p1, q1);
    const float inverse = 1.0f / (q0 * q1);   // each q lies in 0.0049 .. 0.91
    tanh0 = p0 * q1 * inverse;
    tanh1 = p1 * q0 * inverse;
}

/**
    The 2x outputs of a call: from the point before to each sample (even), and
    from each sample to its midpoint (odd). The plain path takes the two-point
    mean of the curve's values, a fixed filter the decimator undoes; a share
    of the mean over the step (`meanShare`, 0..1) replaces it.
*/
inline void shapePoints (const float* __restrict wBefore, const CurvePoints& before, const float* __restrict wEven,
                         const CurvePoints& even, const float* __restrict wOdd, const CurvePoints& odd,
                         const float* __restrict uBefore, const float* __restrict uEven,
                         const float* __restrict uOdd, const float* __restrict scale, float meanShare,
                         float* __restrict outEven, float* __restrict outOdd, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float plainEven = 0.5f * (before.tanh[j] + even.tanh[j]);
        const float plainOdd = 0.5f * (even.tanh[j] + odd.tanh[j]);
        const float meanEven = meanLane (wBefore[j], before.magnitude[j], before.rest[j], before.tanh[j],
                                         wEven[j], even.magnitude[j], even.rest[j], even.tanh[j]);
        const float meanOdd = meanLane (wEven[j], even.magnitude[j], even.rest[j], even.tanh[j],
                                        wOdd[j], odd.magnitude[j], odd.rest[j], odd.tanh[j]);
        const float shapedEven = plainEven + (meanEven - plainEven) * meanShare;
        const float shapedOdd = plainOdd + (meanOdd - plainOdd) * meanShare;

        // A drive that is off passes the sum: the same two-point mean of the input itself.
        const bool off = scale[j] == 0.0f;
        outEven[j] = off ? 0.5f * (uBefore[j] + uEven[j]) : scale[j] * shapedEven;
        outOdd[j] = off ? 0.5f * (uEven[j] + uOdd[j]) : scale[j] * shapedOdd;
    }
}

/** Eight floats as one value: GCC's generic vectors, on whatever registers a build has. */
typedef float Lanes __attribute__ ((vector_size (32)));

/**
    A decimator's history of shaped points, in two fixed pieces: GCC calls the
    library for one copy of this size, which costs more than the copy itself.
*/
[[gnu::always_inline]] inline void copyHistory (float* __restrict destination, const float* __restrict source) noexcept
{
    static_assert (VoiceDrive::historyLength == 12);
    std::memcpy (destination, source, 8 * sizeof (float));
    std::memcpy (destination + 8, source + 8, 4 * sizeof (float));
}

/** n samples of a source (zeros for a null one) into a whole sub-block, zeros past n. */
inline void takeSamples (float* __restrict destination, const float* __restrict source, int n) noexcept
{
    // Copies from a block of zeros rather than fills: GCC makes a fill of a
    // fixed size into `rep stos`, which costs more than the whole shaping.
    constexpr int length = VoiceDrive::maxSamples;
    alignas (32) static const float zeros[length] {};
    if (source == nullptr)
        source = zeros;
    if (n == length)
    {
        std::copy (source, source + length, destination);
        return;
    }
    std::copy (source, source + n, destination);
    std::copy (zeros, zeros + (length - n), destination + n);
}

inline void processChannel (VoiceDrive::Channel& channel, const VoiceDrive::Input& input,
                            const VoiceDrive::Shape& shape, float* __restrict out, int n) noexcept
{
    using namespace VoiceDrive;
    using namespace VoiceDriveFilters;

    // Every loop runs over a whole sub-block (samples past n are zeros and
    // their results unused), so none needs a remainder.
    constexpr int length = maxSamples;

    // The inputs behind the history. low[i] is sample i − 3, exact[i] and
    // highMidpoint[i] sample i − 2 of this call.
    alignas (32) float low[length + 3], exact[length + 2], highMid[length + 2];
    for (int i = 0; i < 3; ++i)
        low[i] = channel.low[i];
    for (int i = 0; i < 2; ++i)
        exact[i] = channel.exact[i];
    takeSamples (exact + 2, input.whole, n);
    takeSamples (low + 3, input.low != nullptr ? input.low : input.whole, n);

    // The drive per sample, read in place for a whole sub-block.
    alignas (32) float gainSamples[length], scaleSamples[length];
    const bool whole = n == length && shape.gain != nullptr && shape.scale != nullptr;
    if (! whole)
    {
        takeSamples (gainSamples, shape.gain, n);
        takeSamples (scaleSamples, shape.scale, n);
    }
    const float* __restrict gain = whole ? shape.gain : gainSamples;
    const float* __restrict scale = whole ? shape.scale : scaleSamples;

    // The 2x points of samples −2 .. n − 3: each sample (even), then its
    // midpoint (odd: the partials below the split interpolated, those above
    // exact). Index 0 of the odd points holds the last midpoint of the
    // previous call, the point before the first sample.
    const float* even = exact;
    alignas (32) float odd[length + 1];
    odd[0] = channel.previousPoint;
    for (int j = 0; j < length; ++j)
        odd[j + 1] = interpolatorNear * (low[j + 1] + low[j + 2]) + interpolatorFar * (low[j] + low[j + 3]);

    // The upper partials' midpoints: those of this call where they come, else
    // only the two the last call left (the split moved down to none).
    highMid[0] = channel.highMidpoint[0];
    highMid[1] = channel.highMidpoint[1];
    if (input.highMidpoint != nullptr)
    {
        takeSamples (highMid + 2, input.highMidpoint, n);
        for (int j = 0; j < length; ++j)
            odd[j + 1] += highMid[j];
    }
    else
    {
        odd[1] += highMid[0];
        odd[2] += highMid[1];
        highMid[2] = highMid[3] = 0.0f;
    }

    // Shaped 2x outputs behind their history: index i is sample i − 14.
    alignas (32) float shapedEven[historyLength + length], shapedOdd[historyLength + length];
    copyHistory (shapedEven, channel.evenOut);
    copyHistory (shapedOdd, channel.oddOut);

    const float perHeadroom = 1.0f / shape.headroom;
    const float meanShare = std::clamp (shape.meanShare, 0.0f, 1.0f);
    float lastShaped;

    if (meanShare == 0.0f)
    {
        // The plain curve at every point (the input itself where the drive is
        // off), then the two-point means: a fixed filter on the curve's values.
        alignas (32) float curveEven[length], curveOdd[length + 1];
        curveOdd[0] = channel.previousShaped;
        for (int j = 0; j < length; ++j)
        {
            const float slope = gain[j] * perHeadroom;
            const bool off = scale[j] == 0.0f;
            float tanhEven, tanhOdd;
            tanhPair (slope * even[j], slope * odd[j + 1], tanhEven, tanhOdd);
            const float onEven = scale[j] * tanhEven;
            const float onOdd = scale[j] * tanhOdd;
            curveEven[j] = off ? even[j] : onEven;
            curveOdd[j + 1] = off ? odd[j + 1] : onOdd;
        }
        for (int j = 0; j < length; ++j)
        {
            shapedEven[historyLength + j] = 0.5f * (curveOdd[j] + curveEven[j]);
            shapedOdd[historyLength + j] = 0.5f * (curveEven[j] + curveOdd[j + 1]);
        }
        lastShaped = curveOdd[n];
    }
    else
    {
        // The mean over each step needs both ends at one drive: the point
        // before is taken at each sample's drive too.
        alignas (32) float wBefore[length], wEven[length], wOdd[length];
        int moving = 0;
        for (int j = 0; j < length; ++j)
        {
            const float slope = gain[j] * perHeadroom;
            wBefore[j] = slope * odd[j];
            wEven[j] = slope * even[j];
            wOdd[j] = slope * odd[j + 1];
            moving |= j < n && gain[j] != gain[0] ? 1 : 0;
        }

        CurvePoints atBefore, atEven, atOdd;
        evaluateCurve (wEven, atEven, length);
        evaluateCurve (wOdd, atOdd, length);
        if (moving == 0)
        {
            // The same drive throughout: each step starts where the last one ended.
            evaluateCurve (wBefore, atBefore, 1);
            std::copy (atOdd.magnitude, atOdd.magnitude + length - 1, atBefore.magnitude + 1);
            std::copy (atOdd.rest, atOdd.rest + length - 1, atBefore.rest + 1);
            std::copy (atOdd.tanh, atOdd.tanh + length - 1, atBefore.tanh + 1);
        }
        else
        {
            evaluateCurve (wBefore, atBefore, length);
        }
        shapePoints (wBefore, atBefore, wEven, atEven, wOdd, atOdd, odd, even, odd + 1, scale, meanShare,
                     shapedEven + historyLength, shapedOdd + historyLength, length);
        lastShaped = scale[n - 1] == 0.0f ? odd[n] : scale[n - 1] * atOdd.tanh[n - 1];
    }

    // Back to the sample rate: output k is the decimator centred on sample k − latency.
    // Taps outer, samples inner, each phase's sums in registers of eight lanes.
    alignas (32) float decimated[length];
    {
        constexpr int lanes = 8, groups = length / lanes;
        Lanes sumEven[groups], sumOdd[groups];
        for (int g = 0; g < groups; ++g)
            sumEven[g] = sumOdd[g] = Lanes {};
#pragma GCC unroll 12
        for (int r = 0; r < historyLength; ++r)
            for (int g = 0; g < groups; ++g)
            {
                Lanes onSamples, between;
                std::memcpy (&onSamples, shapedEven + g * lanes + historyLength - r, sizeof (onSamples));
                std::memcpy (&between, shapedOdd + g * lanes + historyLength - 1 - r, sizeof (between));
                sumEven[g] += decimatorEven[r] * onSamples;
                sumOdd[g] += decimatorOdd[r] * between;
            }
        for (int g = 0; g < groups; ++g)
        {
            const Lanes sum = sumEven[g] + sumOdd[g];
            std::memcpy (decimated + g * lanes, &sum, sizeof (sum));
        }
    }
    if (n == length)
        std::copy (decimated, decimated + length, out);
    else
        std::copy (decimated, decimated + n, out);

    // What the next call needs. A whole sub-block takes it from fixed places,
    // so the copies become moves in registers rather than library calls.
    const auto keep = [&] (int k) __attribute__ ((always_inline))
    {
        std::copy (low + k, low + k + 3, channel.low);
        std::copy (exact + k, exact + k + 2, channel.exact);
        const bool upper = input.highMidpoint != nullptr || k < 2;
        channel.highMidpoint[0] = upper ? highMid[k] : 0.0f;
        channel.highMidpoint[1] = upper ? highMid[k + 1] : 0.0f;
        channel.previousPoint = odd[k];
        copyHistory (channel.evenOut, shapedEven + k);
        copyHistory (channel.oddOut, shapedOdd + k);
    };
    if (n == length)
        keep (length);
    else
        keep (n);
    channel.previousShaped = lastShaped;
}

/** The path's inputs from a voice's double sums: each times the normaliser, rounded to float. */
inline void normaliseSums (const double* __restrict sums, const double* __restrict highSums,
                           const double* __restrict midpointSums, const float* __restrict normaliser,
                           float* __restrict whole, float* __restrict low, float* __restrict highMidpoint,
                           int n) noexcept
{
    for (int k = 0; k < n; ++k)
        whole[k] = (float) ((double) normaliser[k] * sums[k]);
    if (highSums == nullptr)
        return;
    for (int k = 0; k < n; ++k)
    {
        const double scale = (double) normaliser[k];
        low[k] = (float) (scale * (sums[k] - highSums[k]));
        highMidpoint[k] = (float) (scale * midpointSums[k]);
    }
}
