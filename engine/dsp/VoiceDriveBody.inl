// The voice drive's loops, written once and compiled once per instruction set:
// VoiceDrive.cpp includes this file inside one namespace per build, after
// defining `vectorLanes`, the floats in that build's widest vector. Every loop
// runs over whole arrays with selects instead of branches, so GCC turns them
// into vector code; only the choice between a steady and a moving drive is a
// branch, once per call. The plain curve over a whole sub-block, the common
// case, holds its sequences in vectors instead (shapePlain, at the end).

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
constexpr float tanhLimit = 7.90531110763549805f;

template <typename Value>
[[gnu::always_inline]] constexpr void tanhRatioTerms (Value x, Value& numerator, Value& denominator) noexcept
{
    const Value x2 = x * x;

    Value p = Value {} + -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;

    Value q = Value {} + 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    numerator = x * p;
    denominator = q;
}

template <typename Value>
[[gnu::always_inline]] inline void tanhRatio (Value w, Value& numerator, Value& denominator) noexcept
{
    // Written once for a float and for a vector of them (a constant added to
    // a zero Value is that constant in every lane). Past the limit the ratio
    // is 1 to float precision: w clipped there, in a minimum and a maximum,
    // keeps a huge w from overflowing the polynomials and costs two
    // operations where selects of the ratio at the limit would take ten.
    const Value limit = Value {} + tanhLimit;
    Value clipped;
    if constexpr (std::is_same_v<Value, float>)
    {
        const Value below = w < limit ? w : limit;
        clipped = below > -limit ? below : -limit;
    }
    else if constexpr (vectorLanes == 16)
    {
        // The same as the selects above, which GCC would write as compares and blends for a generic vector.
        clipped = (Value) _mm512_max_ps (_mm512_min_ps ((__m512) w, (__m512) limit), (__m512) -limit);
    }
    else if constexpr (vectorLanes == 8)
    {
        clipped = (Value) _mm256_max_ps (_mm256_min_ps ((__m256) w, (__m256) limit), (__m256) -limit);
    }
    else
    {
        clipped = (Value) _mm_max_ps (_mm_min_ps ((__m128) w, (__m128) limit), (__m128) -limit);
    }
    tanhRatioTerms (clipped, numerator, denominator);
}

/**
    s·tanh of two values with one division: s·a / b and s·c / d as (a·d, c·b)
    · s / (b·d), the scale s taken into the division.
*/
template <typename Value>
[[gnu::always_inline]] inline void scaledTanhPair (Value w0, Value w1, Value scale, Value& tanh0, Value& tanh1) noexcept
{
    Value p0, q0, p1, q1;
    tanhRatio (w0, p0, q0);
    tanhRatio (w1, p1, q1);
    const Value inverse = scale / (q0 * q1);   // each q lies in 0.0049 .. 0.91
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

        // A drive that is off passes the sum: the same two-point mean of the
        // input itself. Both kept twice over, as the decimator takes them.
        const bool off = scale[j] == 0.0f;
        const float twiceScale = 2.0f * scale[j];
        outEven[j] = off ? uBefore[j] + uEven[j] : twiceScale * shapedEven;
        outOdd[j] = off ? uEven[j] + uOdd[j] : twiceScale * shapedOdd;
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
    constexpr int newest = tailLength;
    for (int i = 0; i < 3; ++i)
        low[i] = channel.low[newest - 3 + i];
    for (int i = 0; i < 2; ++i)
        exact[i] = channel.exact[newest - 2 + i];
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
    odd[0] = channel.points[newest - 1];
    for (int j = 0; j < length; ++j)
        odd[j + 1] = interpolatorNear * (low[j + 1] + low[j + 2]) + interpolatorFar * (low[j] + low[j + 3]);

    // The upper partials' midpoints: those of this call where they come, else
    // only the two the last call left (the split moved down to none).
    highMid[0] = channel.highMidpoint[newest - 2];
    highMid[1] = channel.highMidpoint[newest - 1];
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
    copyHistory (shapedEven, channel.evenOut + newest - historyLength);
    copyHistory (shapedOdd, channel.oddOut + newest - historyLength);

    const float perHeadroom = 1.0f / shape.headroom;
    const float meanShare = std::clamp (shape.meanShare, 0.0f, 1.0f);
    float lastShaped;

    if (meanShare == 0.0f)
    {
        // The plain curve at every point (the input itself where the drive is
        // off), then the two-point means (twice over, see halfTap): a fixed
        // filter on the curve's values.
        alignas (32) float curveEven[length], curveOdd[length + 1];
        curveOdd[0] = channel.shaped[newest - 1];
        for (int j = 0; j < length; ++j)
        {
            const float slope = gain[j] * perHeadroom;
            const bool off = scale[j] == 0.0f;
            float onEven, onOdd;
            scaledTanhPair (slope * even[j], slope * odd[j + 1], scale[j], onEven, onOdd);
            curveEven[j] = off ? even[j] : onEven;
            curveOdd[j + 1] = off ? odd[j + 1] : onOdd;
        }
        for (int j = 0; j < length; ++j)
        {
            shapedEven[historyLength + j] = curveOdd[j] + curveEven[j];
            shapedOdd[historyLength + j] = curveEven[j] + curveOdd[j + 1];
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
    // Taps outer, samples inner, the sums in registers of eight lanes. The
    // decimator is symmetric (see decimatorTap): each tap takes the point on
    // a sample r back and the one between, 12 − r back, in one product, the
    // even taps into one sum and the odd ones into another.
    alignas (32) float decimated[length];
    {
        constexpr int lanes = 8, groups = length / lanes;
        Lanes sumEvenTaps[groups], sumOddTaps[groups];
        for (int g = 0; g < groups; ++g)
            sumEvenTaps[g] = sumOddTaps[g] = Lanes {};
#pragma GCC unroll 12
        for (int r = 0; r < historyLength; ++r)
            for (int g = 0; g < groups; ++g)
            {
                Lanes onSamples, between;
                std::memcpy (&onSamples, shapedEven + g * lanes + historyLength - r, sizeof (onSamples));
                std::memcpy (&between, shapedOdd + g * lanes + r, sizeof (between));
                (r % 2 == 0 ? sumEvenTaps[g] : sumOddTaps[g]) += halfTap[r] * (onSamples + between);
            }
        for (int g = 0; g < groups; ++g)
        {
            const Lanes sum = sumEvenTaps[g] + sumOddTaps[g];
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
        std::copy (low + k, low + k + 3, channel.low + newest - 3);
        std::copy (exact + k, exact + k + 2, channel.exact + newest - 2);
        const bool upper = input.highMidpoint != nullptr || k < 2;
        channel.highMidpoint[newest - 2] = upper ? highMid[k] : 0.0f;
        channel.highMidpoint[newest - 1] = upper ? highMid[k + 1] : 0.0f;
        channel.points[newest - 1] = odd[k];
        copyHistory (channel.evenOut + newest - historyLength, shapedEven + k);
        copyHistory (channel.oddOut + newest - historyLength, shapedOdd + k);
    };
    if (n == length)
        keep (length);
    else
        keep (n);
    channel.shaped[newest - 1] = lastShaped;
}

/**
    The path's inputs from a voice's double sums: each rounded to float, then
    times the normaliser. The fast pass sums in float, so its sums (and the
    difference of two of them) round to themselves, and the float product
    rounds as the double one would: the same value, at half the conversions.
*/
inline void normaliseSums (const double* __restrict sums, const double* __restrict highSums,
                           const double* __restrict midpointSums, const float* __restrict normaliser,
                           float* __restrict whole, float* __restrict low, float* __restrict highMidpoint,
                           int n) noexcept
{
    for (int k = 0; k < n; ++k)
        whole[k] = (float) sums[k] * normaliser[k];
    if (highSums == nullptr)
        return;
    for (int k = 0; k < n; ++k)
    {
        low[k] = (float) (sums[k] - highSums[k]) * normaliser[k];
        highMidpoint[k] = (float) midpointSums[k] * normaliser[k];
    }
}

/** A whole sub-block's worth of this build's widest vectors, as the plain path holds them. */
typedef float Vector __attribute__ ((vector_size (vectorLanes * sizeof (float))));
typedef double DoubleVector __attribute__ ((vector_size (vectorLanes * sizeof (double))));
typedef int Mask __attribute__ ((vector_size (vectorLanes * sizeof (int))));
constexpr int groups = VoiceDrive::maxSamples / vectorLanes;
constexpr int tailGroups = VoiceDrive::tailLength / vectorLanes;

[[gnu::always_inline]] inline Vector loadVector (const float* source) noexcept
{
    Vector v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void loadDoubles (DoubleVector& v, const double* source) noexcept
{
    std::memcpy (&v, source, sizeof (v));
}

[[gnu::always_inline]] inline void storeVector (float* destination, Vector v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

template <int shift, int... lane>
[[gnu::always_inline]] inline Vector shiftedIn (Vector before, Vector now, std::integer_sequence<int, lane...>) noexcept
{
    // AVX-512 shifts a pair of registers in one instruction that keeps both
    // (GCC would use a two-register permute, which overwrites one of them and
    // needs an index vector); the other builds shuffle as GCC sees fit.
    if constexpr (vectorLanes == 16)
        return (Vector) _mm512_alignr_epi32 ((__m512i) now, (__m512i) before, vectorLanes - shift);
    else
        return __builtin_shufflevector (before, now, (vectorLanes - shift + lane)...);
}

/**
    A sequence `shift` samples late, at group g of `groups` vectors: `v[g]`
    holds samples g·lanes.., and the vectors below index 0 hold the samples
    before the call. A shuffle of two registers, where a store and a reload at
    an offset would wait for the store to reach the cache.
*/
template <int shift>
[[gnu::always_inline]] inline Vector delayed (const Vector* v, int g) noexcept
{
    constexpr int whole = shift / vectorLanes, part = shift % vectorLanes;
    if constexpr (part == 0)
        return v[g - whole];
    else
        return shiftedIn<part> (v[g - whole - 1], v[g - whole], std::make_integer_sequence<int, vectorLanes> {});
}

/** The decimator's output at group g: its taps in order, as processChannel sums them. */
template <int... tap>
[[gnu::always_inline]] inline Vector decimate (const Vector* even, const Vector* odd, int g,
                                               std::integer_sequence<int, tap...>) noexcept
{
    using namespace VoiceDriveFilters;
    Vector sumEvenTaps {}, sumOddTaps {};
    (((tap % 2 == 0 ? sumEvenTaps : sumOddTaps)
          += halfTap[tap] * (delayed<tap> (even, g) + delayed<VoiceDrive::historyLength - tap> (odd, g))),
     ...);
    return sumEvenTaps + sumOddTaps;
}

/** One channel's inputs of a call, a group of samples at a time. */
struct FloatSource
{
    const float* whole;
    const float* low;            // null: the whole sum
    const float* highMidpoint;   // null: none

    template <bool upper>
    [[gnu::always_inline]] void load (int g, Vector& wholeOut, Vector& lowOut, Vector& highOut) const noexcept
    {
        wholeOut = loadVector (whole + g * vectorLanes);
        lowOut = low != nullptr ? loadVector (low + g * vectorLanes) : wholeOut;
        highOut = upper ? loadVector (highMidpoint + g * vectorLanes) : Vector {};
    }
};

/** The same from a voice's double sums and its normaliser, rounded as normaliseSums rounds them. */
struct SumSource
{
    VoiceDrive::Sums sums;
    const float* normaliser;

    template <bool upper>
    [[gnu::always_inline]] void load (int g, Vector& wholeOut, Vector& lowOut, Vector& highOut) const noexcept
    {
        const Vector scale = loadVector (normaliser + g * vectorLanes);
        DoubleVector whole, high, midpoint;
        loadDoubles (whole, sums.whole + g * vectorLanes);
        wholeOut = __builtin_convertvector (whole, Vector) * scale;
        if constexpr (! upper)
        {
            lowOut = wholeOut;
            highOut = Vector {};
            return;
        }
        loadDoubles (high, sums.high + g * vectorLanes);
        loadDoubles (midpoint, sums.midpoint + g * vectorLanes);
        lowOut = __builtin_convertvector (whole - high, Vector) * scale;
        highOut = __builtin_convertvector (midpoint, Vector) * scale;
    }
};

/** Whether the drive is on at every sample of a whole sub-block (the path then takes no select of the input). */
[[gnu::always_inline]] inline bool driveOnThroughout (const float* __restrict scale) noexcept
{
    Mask off {};
    for (int g = 0; g < groups; ++g)
        off |= loadVector (scale + g * vectorLanes) == 0.0f;
    int any = 0;
    for (int i = 0; i < vectorLanes; ++i)
        any |= off[i];
    return any == 0;
}

/**
    The plain curve over a whole sub-block, in registers: the same points,
    values and sums as processChannel's plain path, each sequence a few
    vectors and its delays shuffles of neighbouring ones. `on`: the drive is
    on at every sample (driveOnThroughout), so no sample passes unshaped.
*/
template <bool upper, bool on, typename Source>
[[gnu::always_inline]] inline void shapePlain (VoiceDrive::Channel& channel, const Source& source,
                                               const float* __restrict gain, const float* __restrict scale,
                                               float perHeadroom, float* __restrict out) noexcept
{
    using namespace VoiceDrive;
    using namespace VoiceDriveFilters;
    constexpr int newest = tailLength - vectorLanes;   // the vector of a tail that holds its newest samples

    // Index 0 the vector before the call, from the tails.
    Vector whole[1 + groups], low[1 + groups], highMid[1 + groups];
    whole[0] = loadVector (channel.exact + newest);
    low[0] = loadVector (channel.low + newest);
    highMid[0] = loadVector (channel.highMidpoint + newest);
    for (int g = 0; g < groups; ++g)
        source.template load<upper> (g, whole[1 + g], low[1 + g], highMid[1 + g]);

    // Each sample's 2x point (even) and the point after it (odd): sample
    // j − 2 and its midpoint, at lane j; then the curve there.
    Vector curveEven[groups], curveOdd[1 + groups];
    Vector lastPoint {};
    curveOdd[0] = loadVector (channel.shaped + newest);
    for (int g = 0; g < groups; ++g)
    {
        const Vector even = delayed<2> (whole + 1, g);
        Vector odd = interpolatorNear * (delayed<2> (low + 1, g) + delayed<1> (low + 1, g))
                     + interpolatorFar * (delayed<3> (low + 1, g) + low[1 + g]);
        // Without upper partials in this call only the two the last call
        // left come in (none where it had none either).
        if (upper || g == 0)
            odd += delayed<2> (highMid + 1, g);
        lastPoint = odd;

        const Vector drive = loadVector (scale + g * vectorLanes);
        const Vector slope = loadVector (gain + g * vectorLanes) * perHeadroom;
        Vector onEven, onOdd;
        scaledTanhPair (slope * even, slope * odd, drive, onEven, onOdd);
        if constexpr (on)
        {
            // Kept as they are (no multiply-add with the sums after), as the
            // select would keep them: the same bits as processChannel's.
            asm ("" : "+v" (onEven), "+v" (onOdd));
            curveEven[g] = onEven;
            curveOdd[1 + g] = onOdd;
        }
        else
        {
            const Mask off = drive == 0.0f;
            curveEven[g] = off ? even : onEven;
            curveOdd[1 + g] = off ? odd : onOdd;
        }
    }

    // The two-point means (twice over, see halfTap), behind the history the decimator reaches back to.
    Vector shapedEven[tailGroups + groups], shapedOdd[tailGroups + groups];
    for (int m = 0; m < tailGroups; ++m)
    {
        shapedEven[m] = loadVector (channel.evenOut + m * vectorLanes);
        shapedOdd[m] = loadVector (channel.oddOut + m * vectorLanes);
    }
    for (int g = 0; g < groups; ++g)
    {
        shapedEven[tailGroups + g] = delayed<1> (curveOdd + 1, g) + curveEven[g];
        shapedOdd[tailGroups + g] = curveEven[g] + curveOdd[1 + g];
    }

    // Back to the sample rate: output k is the decimator centred on sample k − latency.
    for (int g = 0; g < groups; ++g)
        storeVector (out + g * vectorLanes, decimate (shapedEven + tailGroups, shapedOdd + tailGroups, g,
                                                std::make_integer_sequence<int, historyLength> {}));

    storeVector (channel.exact + newest, whole[groups]);
    storeVector (channel.low + newest, low[groups]);
    storeVector (channel.highMidpoint + newest, highMid[groups]);
    storeVector (channel.points + newest, lastPoint);
    storeVector (channel.shaped + newest, curveOdd[groups]);
    for (int m = 0; m < tailGroups; ++m)
    {
        storeVector (channel.evenOut + m * vectorLanes, shapedEven[groups + m]);
        storeVector (channel.oddOut + m * vectorLanes, shapedOdd[groups + m]);
    }
}

/** The plain path of a whole sub-block with the drive given per sample runs in registers. */
[[gnu::always_inline]] inline bool takesPlainPath (const VoiceDrive::Shape& shape, int n) noexcept
{
    return n == VoiceDrive::maxSamples && shape.gain != nullptr && shape.scale != nullptr
           && std::clamp (shape.meanShare, 0.0f, 1.0f) == 0.0f;
}

/** shapePlain for a channel with (upper) or without a split, the drive on throughout or not. */
template <typename Source>
[[gnu::always_inline]] inline void shapePlainAs (bool upper, bool on, VoiceDrive::Channel& channel, const Source& source,
                                                 const VoiceDrive::Shape& shape, float perHeadroom,
                                                 float* __restrict out) noexcept
{
    if (upper)
        on ? shapePlain<true, true> (channel, source, shape.gain, shape.scale, perHeadroom, out)
           : shapePlain<true, false> (channel, source, shape.gain, shape.scale, perHeadroom, out);
    else
        on ? shapePlain<false, true> (channel, source, shape.gain, shape.scale, perHeadroom, out)
           : shapePlain<false, false> (channel, source, shape.gain, shape.scale, perHeadroom, out);
}

inline void processFloats (VoiceDrive::Channel& channel, const VoiceDrive::Input& input,
                           const VoiceDrive::Shape& shape, float* __restrict out, int n) noexcept
{
    if (takesPlainPath (shape, n))
    {
        const FloatSource source { input.whole, input.low, input.highMidpoint };
        const float perHeadroom = 1.0f / shape.headroom;
        return shapePlainAs (input.highMidpoint != nullptr, driveOnThroughout (shape.scale), channel, source, shape,
                             perHeadroom, out);
    }
    processChannel (channel, input, shape, out, n);
}

inline void processVoice (VoiceDrive::Channel* channels, const VoiceDrive::Sums* sums, int channelCount,
                          const float* normaliser, const VoiceDrive::Shape& shape, float* const* out, int n) noexcept
{
    if (takesPlainPath (shape, n))
    {
        const float perHeadroom = 1.0f / shape.headroom;
        const bool on = driveOnThroughout (shape.scale);
        for (int c = 0; c < channelCount; ++c)
        {
            const SumSource source { sums[c], normaliser };
            shapePlainAs (sums[c].high != nullptr, on, channels[c], source, shape, perHeadroom, out[c]);
        }
        return;
    }

    for (int c = 0; c < channelCount; ++c)
    {
        alignas (32) float whole[VoiceDrive::maxSamples], low[VoiceDrive::maxSamples],
            highMidpoint[VoiceDrive::maxSamples];
        const bool split = sums[c].high != nullptr;
        normaliseSums (sums[c].whole, sums[c].high, sums[c].midpoint, normaliser, whole, low, highMidpoint, n);
        const VoiceDrive::Input input { whole, split ? low : nullptr, split ? highMidpoint : nullptr };
        processChannel (channels[c], input, shape, out[c], n);
    }
}
