// The batch form of applySpectralEnvelope, included once per instruction set into
// a namespace of its own (see SpectralShape.cpp). The wide build is AVX2 without
// FMA: a fused multiply-add would round once instead of twice and so part from
// the scalar rule, which the batch form must match exactly.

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
