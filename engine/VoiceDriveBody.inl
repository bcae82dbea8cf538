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

/** tanh of each input, for the plain path. */
inline void evaluateTanh (const float* __restrict w, float* __restrict tanh, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float e = exponentialOfNonPositive (-2.0f * std::abs (w[j]));
        tanh[j] = std::copysign ((1.0f - e) / (1.0f + e), w[j]);
    }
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

/** The plain path alone: the two-point mean of the curve's values. */
inline void shapePointsPlain (const float* __restrict tanhBefore, const float* __restrict tanhEven,
                              const float* __restrict tanhOdd, const float* __restrict uBefore,
                              const float* __restrict uEven, const float* __restrict uOdd,
                              const float* __restrict scale, float* __restrict outEven, float* __restrict outOdd,
                              int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const bool off = scale[j] == 0.0f;
        outEven[j] = off ? 0.5f * (uBefore[j] + uEven[j]) : scale[j] * 0.5f * (tanhBefore[j] + tanhEven[j]);
        outOdd[j] = off ? 0.5f * (uEven[j] + uOdd[j]) : scale[j] * 0.5f * (tanhEven[j] + tanhOdd[j]);
    }
}

inline void processChannel (VoiceDrive::Channel& channel, const VoiceDrive::Input& input,
                            const VoiceDrive::Shape& shape, float* __restrict out, int n) noexcept
{
    using namespace VoiceDrive;
    using namespace VoiceDriveFilters;

    // The inputs behind the history. low[i] is sample i − 3, exact[i] and
    // highMidpoint[i] sample i − 2 of this call.
    alignas (32) float low[maxSamples + 3], exact[maxSamples + 2], highMid[maxSamples + 2];
    std::copy (channel.low, channel.low + 3, low);
    std::copy (channel.exact, channel.exact + 2, exact);
    std::copy (channel.highMidpoint, channel.highMidpoint + 2, highMid);
    std::copy (input.whole, input.whole + n, exact + 2);
    if (input.low != nullptr)
        std::copy (input.low, input.low + n, low + 3);
    else
        std::copy (input.whole, input.whole + n, low + 3);
    if (input.highMidpoint != nullptr)
        std::copy (input.highMidpoint, input.highMidpoint + n, highMid + 2);
    else
        std::fill (highMid + 2, highMid + 2 + n, 0.0f);

    // The 2x points of samples −2 .. n − 3: each sample, then its midpoint
    // (the partials below the split interpolated, those above exact). The
    // point before the first is the last midpoint of the previous call.
    alignas (32) float even[maxSamples], odd[maxSamples], before[maxSamples];
    for (int j = 0; j < n; ++j)
    {
        even[j] = exact[j];
        odd[j] = interpolatorNear * (low[j + 1] + low[j + 2]) + interpolatorFar * (low[j] + low[j + 3]) + highMid[j];
    }
    before[0] = channel.previousPoint;
    std::copy (odd, odd + std::max (n - 1, 0), before + 1);

    // Inputs of tanh: the sums times k / h, with the drive of the newest sample.
    alignas (32) float slope[maxSamples], wBefore[maxSamples], wEven[maxSamples], wOdd[maxSamples];
    bool steady = true;
    for (int j = 0; j < n; ++j)
    {
        slope[j] = shape.gain[j] / shape.headroom;
        steady = steady && shape.gain[j] == shape.gain[0];
    }
    for (int j = 0; j < n; ++j)
    {
        wBefore[j] = slope[j] * before[j];
        wEven[j] = slope[j] * even[j];
        wOdd[j] = slope[j] * odd[j];
    }

    // Shaped 2x points behind their history: index i is sample i − 14.
    alignas (32) float shapedEven[historyLength + maxSamples], shapedOdd[historyLength + maxSamples];
    std::copy (channel.evenOut, channel.evenOut + historyLength, shapedEven);
    std::copy (channel.oddOut, channel.oddOut + historyLength, shapedOdd);

    const float meanShare = std::clamp (shape.meanShare, 0.0f, 1.0f);
    const int carried = std::max (n - 1, 0);
    if (meanShare == 0.0f)
    {
        alignas (32) float tanhBefore[maxSamples], tanhEven[maxSamples], tanhOdd[maxSamples];
        evaluateTanh (wEven, tanhEven, n);
        evaluateTanh (wOdd, tanhOdd, n);
        if (steady)
        {
            // The same drive throughout: each step starts where the last one ended.
            evaluateTanh (wBefore, tanhBefore, 1);
            std::copy (tanhOdd, tanhOdd + carried, tanhBefore + 1);
        }
        else
        {
            evaluateTanh (wBefore, tanhBefore, n);
        }
        shapePointsPlain (tanhBefore, tanhEven, tanhOdd, before, even, odd, shape.scale,
                          shapedEven + historyLength, shapedOdd + historyLength, n);
    }
    else
    {
        CurvePoints atBefore, atEven, atOdd;
        evaluateCurve (wEven, atEven, n);
        evaluateCurve (wOdd, atOdd, n);
        if (steady)
        {
            evaluateCurve (wBefore, atBefore, 1);
            std::copy (atOdd.magnitude, atOdd.magnitude + carried, atBefore.magnitude + 1);
            std::copy (atOdd.rest, atOdd.rest + carried, atBefore.rest + 1);
            std::copy (atOdd.tanh, atOdd.tanh + carried, atBefore.tanh + 1);
        }
        else
        {
            evaluateCurve (wBefore, atBefore, n);
        }
        shapePoints (wBefore, atBefore, wEven, atEven, wOdd, atOdd, before, even, odd, shape.scale, meanShare,
                     shapedEven + historyLength, shapedOdd + historyLength, n);
    }

    // Back to the sample rate: output k is the decimator centred on sample k − latency.
    for (int k = 0; k < n; ++k)
        out[k] = 0.0f;
    for (int r = 0; r < historyLength; ++r)
    {
        const float evenTap = decimatorEven[r], oddTap = decimatorOdd[r];
        const float* evenAt = shapedEven + historyLength - r;
        const float* oddAt = shapedOdd + historyLength - 1 - r;
        for (int k = 0; k < n; ++k)
            out[k] += evenTap * evenAt[k] + oddTap * oddAt[k];
    }

    std::copy (low + n, low + n + 3, channel.low);
    std::copy (exact + n, exact + n + 2, channel.exact);
    std::copy (highMid + n, highMid + n + 2, channel.highMidpoint);
    channel.previousPoint = odd[n - 1];
    std::copy (shapedEven + n, shapedEven + n + historyLength, channel.evenOut);
    std::copy (shapedOdd + n, shapedOdd + n + historyLength, channel.oddOut);
}
