// The batch forms of applySpectralEnvelope, computeFormantBoostScales,
// computeBandGains, computeBandBoosts and computeBulkGaussians, included once per instruction set
// into a namespace of its own (see SpectralShape.cpp). No build contracts to
// fused multiply-adds: one would round once instead of twice and so part from
// the scalar rule, which the batch forms must match exactly.

inline void applySpectralEnvelopeBatch (const SpectralShape& shape, const float* levels, int count,
                                        const SpectralEnvelopeAmounts& amounts, float* bandCounts,
                                        float* slopes, float* heights, float* positions, float* widths) noexcept
{
    // The same arithmetic as the scalar form, one value at a time per loop so
    // each loop runs on vectors.
    for (int k = 0; k < count; ++k)
        bandCounts[k] = clampTo (shape.bandCount + amounts.bands * levels[k], 0.0f, maxBands);
    for (int k = 0; k < count; ++k)
        slopes[k] = clampTo (shape.slope + amounts.slope * levels[k], 0.0f, maxSlope);
    for (int k = 0; k < count; ++k)
        positions[k] = clampTo (shape.bulkPosition + amounts.position * levels[k], 0.0f, maxBands);
    for (int k = 0; k < count; ++k)
        widths[k] = clampWidth (shape.bulkWidth + amounts.width * levels[k]);
    for (int k = 0; k < count; ++k)
        heights[k] = clampTo (shape.bulkHeight + amounts.height * levels[k], 0.0f, 1.0f);
}

inline void computeBandGainsBatch (const SpectralShape& shape, float baseBandCount, const float* depths,
                                   const float* gaussians, float boostScale, int from, int to, float* gains,
                                   float* boosts) noexcept
{
    const float slopeDivisor = std::max (1.0f, shape.slope);
    const float scale = shape.bulkHeight > 0.0f ? boostScale : 0.0f;
    const float count = shape.bandCount;
    const bool withBoost = shape.bulkHeight > 0.0f;

    // Same arithmetic as spectralBandGain; at depth 0 it gives {base, 0} exactly,
    // so the per-band branch falls away.
    for (int p = from; p < to; ++p)
    {
        const float i = (float) p;
        const float depth = depths[p];
        const float base = clampTo (baseBandCount - i, 0.0f, 1.0f);
        const float distance = count - i;
        const float hard = clampTo (distance, 0.0f, 1.0f);
        const float soft = smoothStep (clampTo (distance / slopeDivisor, 0.0f, 1.0f));
        const float shaped = hard < soft ? hard : soft;
        const float boost = withBoost ? scale * gaussians[p] : 0.0f;
        gains[p] = base + (shaped - base) * depth;
        boosts[p] = boost * depth;
    }
}

inline void computeBandBoostsBatch (const SpectralShape& shape, const float* depths, const float* gaussians,
                                    float boostScale, int from, int to, float* boosts) noexcept
{
    // computeBandGains's boosts alone, in the same arithmetic.
    const float scale = shape.bulkHeight > 0.0f ? boostScale : 0.0f;
    const bool withBoost = shape.bulkHeight > 0.0f;
    for (int p = from; p < to; ++p)
    {
        const float boost = withBoost ? scale * gaussians[p] : 0.0f;
        boosts[p] = boost * depths[p];
    }
}

inline void computeBulkGaussiansBatch (float position, float width, int from, int to, float* gaussians) noexcept
{
    const float centre = position - 1.0f;
    for (int p = from; p < to; ++p)
    {
        const float d = ((float) p - centre) / width;
        gaussians[p] = exponentialOfNonPositive (-(d * d));
    }
}

/**
    formantBoostScale of four heights as the batch works it out:
    2^(4·height) = e^(4·height·ln 2), with 4·height exact as in formantBoostScale:
    exponentialNearZero's series, e^(x/8) to degree 9 squared three times,
    the four heights at a time with the series in Estrin's order (pairs of
    terms, then pairs of pairs), whose chain of dependent operations is a
    third of Horner's (a few heights a call, so the chain sets the pace).
*/
inline FourHeights formantBoostScalesOfFour (FourHeights height) noexcept
{
    typedef double Four __attribute__ ((vector_size (4 * sizeof (double))));
    constexpr double ln2 = 0.693147180559945309;
    const FourHeights four = 4.0f * height;
    const Four z = __builtin_convertvector (four, Four) * (ln2 * 0.125);
    const Four z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const Four q0 = 1.0 + z, q1 = 0.5 + z * (1.0 / 6.0), q2 = 1.0 / 24.0 + z * (1.0 / 120.0),
               q3 = 1.0 / 720.0 + z * (1.0 / 5040.0), q4 = 1.0 / 40320.0 + z * (1.0 / 362880.0);
    Four p = (q0 + q1 * z2) + (q2 + q3 * z2) * z4 + q4 * z8;
    p = p * p;
    p = p * p;
    p = p * p;
    const FourHeights power = __builtin_convertvector (p, FourHeights);
    return height > 0.0f ? power - 1.0f : FourHeights {};
}

inline void computeFormantBoostScalesBatch (const float* heights, int count, float* scales) noexcept
{
    for (int k = 0; k < count; k += 4)
    {
        const int n = std::min (4, count - k);
        FourHeights height {};
        std::memcpy (&height, heights + k, (size_t) n * sizeof (float));
        const FourHeights scale = formantBoostScalesOfFour (height);
        std::memcpy (scales + k, &scale, (size_t) n * sizeof (float));
    }
}
