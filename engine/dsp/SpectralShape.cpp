/*
 * Works out a spectral shape and turns it into a gain and a formant boost per band. A shape passes
 * first through the modulation targets, then through the envelope at a level, and the result is
 * weighed against each band's number. The scalar functions spell out the rule; the array functions
 * hand the same work to one loop source, included three times under different compiler targets and
 * picked per call by batchBuild. The array gain functions take gaussians and a boost scale as
 * inputs, so a caller with a raised formant computes those first. The functions keep no state
 * between calls.
 */
#include "engine/dsp/SpectralShape.h"

#include "engine/dsp/PartialKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

namespace
{
    using SpectralShapeRange::bandsTravel;
    using SpectralShapeRange::maxBands;

    // Travel of the other targets per unit of modulation, in bands.
    constexpr float slopeTravel = 24.0f;
    constexpr float positionTravel = 50.0f;
    constexpr float widthTravel = 11.5f;

    constexpr float maxSlope = 24.0f;
    // The lower bound sits above zero because bulkGaussian divides by the width.
    constexpr float minWidth = 0.5f;
    constexpr float maxWidth = 12.0f;

    // A NaN fails both comparisons and comes back as it is, so this bounds numbers but does not
    // filter bad ones.
    float clampTo (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    float clampWidth (float width) noexcept
    {
        return std::min (width < minWidth ? minWidth : width, maxWidth);
    }

    // The baseline: SSE2, which every x86-64 processor has.
    namespace baselineBuild
    {
#include "engine/dsp/SpectralShapeBatchBody.inl"
    }

    // AVX2 for the wider vectors and blend selects; no FMA, so the results stay
    // those of the scalar rule.
#pragma GCC push_options
#pragma GCC target ("avx2")
    namespace avx2Build
    {
#include "engine/dsp/SpectralShapeBatchBody.inl"
    }
#pragma GCC pop_options

    // AVX-512 for vectors of sixteen; it brings fused multiply-add with it,
    // so contraction stays off and the results those of the scalar rule.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4", "prefer-vector-width=512")
#pragma GCC optimize ("fp-contract=off")
    namespace avx512Build
    {
#include "engine/dsp/SpectralShapeBatchBody.inl"
    }
#pragma GCC pop_options

    /** The batch forms' build for the instruction set the kernels run. */
    int batchBuild() noexcept
    {
        // Follows the partial kernels' choice instead of testing the processor again. The switches
        // below rely on these numbers: 2 and 1 name the wide builds, and their default branch
        // takes 0.
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return 2;
            case PartialKernels::InstructionSet::avx2: return 1;
            case PartialKernels::InstructionSet::baseline: break;
        }
        return 0;
    }
}

float bulkGaussian (int band, float position, float width) noexcept
{
    // The width is the distance at which the bell has fallen to 1/e: band 12 with position 10 and
    // width 2 gives d = (11 − 9) / 2 = 1, so about 0.368.
    const float d = ((float) (band - 1) - (position - 1.0f)) / width;
    return std::exp (-(d * d));
}

int roundBandCount (float x) noexcept
{
    // Clamp before converting: a huge or non-finite count must not overflow the int.
    const float whole = std::ceil (x - 0.001f);
    // The 0.001 taken off keeps a count a hair above a whole number from opening another band:
    // 12.0005 gives 12, while 12.01 gives 13. A NaN fails both tests and ends as 1.
    return whole >= maxBands ? 50 : (whole >= 1.0f ? (int) whole : 1);
}

float toCurvedDomain (float x, float k) noexcept
{
    // Both ends stay fixed, 0 at 0 and 1 at 1, and the middle is lifted: with k = 3, x = 1/3 gives
    // ln 2 / ln 4 = 0.5. At k = 0 the quotient would be 0 / 0, hence the plain return.
    return k > 0.0f ? std::log1p (x * k) / std::log1p (k) : x;
}

float fromCurvedDomain (float y, float k) noexcept
{
    // Undoes the example above: k = 3 and y = 0.5 give (2 − 1) / 3 = 1/3.
    return k > 0.0f ? std::expm1 (std::log1p (k) * y) / k : y;
}

SpectralShape applySpectralShapeModulation (const SpectralShape& shape, const ModulationVector& mod) noexcept
{
    // Count and position must be in range before the cutoff step, which measures the room each has
    // left from these values.
    float count = clampTo (shape.bandCount + bandsTravel * mod[modBands], 1.0f, maxBands);
    const float slope = clampTo (shape.slope + slopeTravel * mod[modSlope], 0.0f, maxSlope);
    float position = clampTo (shape.bulkPosition + positionTravel * mod[modBulkPosition], 0.0f, maxBands);

    // "Cutoff" moves the edge and the formant together, as far as both can go;
    // when the bounds cross, the lower one wins.
    const float shift = bandsTravel * mod[modCutoff];
    // One shared shift keeps the distance between edge and formant. With count 40, position 20 and
    // a shift of 24.5, the bounds are −20 and 10, so both move by 10, to 50 and 30; clamping each
    // alone would have changed their spacing.
    const float low = std::max (-position, 1.0f - count);
    const float high = std::min (maxBands - position, maxBands - count);
    const float applied = shift < low ? low : std::min (shift, high);
    count += applied;
    position += applied;

    // "Resonance" raises the formant and narrows it.
    const float height = clampTo (shape.bulkHeight + mod[modBulkHeight] + mod[modResonance], 0.0f, 1.0f);
    // Resonance counts against the width target: 0.5 of it takes 5.75 bands off, so a width of 8
    // becomes 2.25.
    const float width = clampWidth (shape.bulkWidth + widthTravel * (mod[modBulkWidth] - mod[modResonance]));

    return { count, slope, height, position, width };
}

SpectralShape applySpectralEnvelope (const SpectralShape& shape, float level,
                                     const SpectralEnvelopeAmounts& amounts) noexcept
{
    // The count, slope, position and width in one vector, without a branch
    // per clamp (a moving shape takes a few of these every sub-block).
    // max (low, x) and min (high, x) keep x wherever the scalar clamps do,
    // a NaN and the sign of a zero included: the same values.
    static_assert (offsetof (SpectralEnvelopeAmounts, width) == 3 * sizeof (float), "bands, slope, position, width");
    __m128 by;
    // Copies the first four amounts only; the height comes after them and is handled on its own
    // below.
    std::memcpy (&by, &amounts, sizeof (by));
    const __m128 from = _mm_setr_ps (shape.bandCount, shape.slope, shape.bulkPosition, shape.bulkWidth);
    // The count may fall to 0 here, not just to 1 as under modulation, so the envelope can close
    // even the first band.
    const __m128 low = _mm_setr_ps (0.0f, 0.0f, 0.0f, minWidth);
    const __m128 high = _mm_setr_ps (maxBands, maxSlope, maxBands, maxWidth);
    const __m128 moved = _mm_add_ps (from, _mm_mul_ps (by, _mm_set1_ps (level)));
    alignas (16) float clamped[4];
    // The operand order matters: these instructions return their second operand for a NaN or for
    // two zeros, so swapping them would put a bound in its place.
    _mm_store_ps (clamped, _mm_min_ps (high, _mm_max_ps (low, moved)));

    SpectralShape result;
    result.bandCount = clamped[0];
    result.slope = clamped[1];
    result.bulkPosition = clamped[2];
    result.bulkWidth = clamped[3];
    result.bulkHeight = clampTo (shape.bulkHeight + amounts.height * level, 0.0f, 1.0f);
    return result;
}

void applySpectralEnvelope (const SpectralShape& shape, const float* levels, int count,
                            const SpectralEnvelopeAmounts& amounts, float* bandCounts, float* slopes, float* heights,
                            float* positions, float* widths) noexcept
{
    switch (batchBuild())
    {
        case 2: return avx512Build::applySpectralEnvelopeBatch (shape, levels, count, amounts, bandCounts, slopes,
                                                                heights, positions, widths);
        case 1: return avx2Build::applySpectralEnvelopeBatch (shape, levels, count, amounts, bandCounts, slopes, heights,
                                                              positions, widths);
        default: return baselineBuild::applySpectralEnvelopeBatch (shape, levels, count, amounts, bandCounts, slopes,
                                                                   heights, positions, widths);
    }
}

void computeFormantBoostScales (const float* heights, int count, float* scales) noexcept
{
    // Without a formant (most shapes), every scale is 0: no exponentials.
    int above = 0;
    // Looks at every height without leaving early. A NaN does not count as above 0, and a count of
    // 0 falls through to an empty fill.
    for (int k = 0; k < count; ++k)
        above |= heights[k] > 0.0f ? 1 : 0;
    if (above == 0)
    {
        std::fill (scales, scales + count, 0.0f);
        return;
    }

    switch (batchBuild())
    {
        case 2: return avx512Build::computeFormantBoostScalesBatch (heights, count, scales);
        case 1: return avx2Build::computeFormantBoostScalesBatch (heights, count, scales);
        default: return baselineBuild::computeFormantBoostScalesBatch (heights, count, scales);
    }
}

FourHeights computeFormantBoostScales (FourHeights heights) noexcept
{
    // Without a formant, four scales of 0 (as the series gives where no height is above 0).
    const auto above = heights > 0.0f;
    // The comparison sets a lane to all ones or to 0, so the four joined by OR are 0 only if no
    // height is above 0.
    if ((above[0] | above[1] | above[2] | above[3]) == 0)
        return FourHeights {};

    switch (batchBuild())
    {
        case 2: return avx512Build::formantBoostScalesOfFour (heights);
        case 1: return avx2Build::formantBoostScalesOfFour (heights);
        default: return baselineBuild::formantBoostScalesOfFour (heights);
    }
}

BandGain spectralBandGain (int band, float baseBandCount, float depth, const SpectralShape& shape,
                           float gaussian, float boostScale) noexcept
{
    const float i = (float) (band - 1);
    // The edge band fades by the fraction: a count of 10.4 gives band 10 full level, band 11 0.4
    // and band 12 nothing.
    const float base = clampTo (baseBandCount - i, 0.0f, 1.0f);

    // A band with no depth ignores the moved shape altogether, formant included.
    if (depth == 0.0f)
        return { base, 0.0f };

    const float distance = shape.bandCount - i;
    const float hard = clampTo (distance, 0.0f, 1.0f);
    // Dividing by at least 1 keeps a slope of 0 finite. With count 10 and slope 4, band 8 lies 3
    // bands inside the edge, so 0.75 goes in and 0.84375 comes out.
    const float soft = smoothStep (clampTo (distance / std::max (1.0f, shape.slope), 0.0f, 1.0f));
    // The hard edge matters for slopes near 1 or below, where the smooth step rises above it: a
    // distance of 0.75 gives 0.844 soft but 0.75 hard.
    const float shaped = std::min (hard, soft);

    float boost = 0.0f;
    if (shape.bulkHeight > 0.0f)
    {
        // A gaussian or a scale of a positive height is not negative, which leaves the sign free
        // to mean "not supplied".
        const float g = gaussian >= 0.0f ? gaussian : bulkGaussian (band, shape.bulkPosition, shape.bulkWidth);
        const float scale = boostScale >= 0.0f ? boostScale : formantBoostScale (shape.bulkHeight);
        boost = scale * g;
    }

    // Depth blends from the unmoved level to the shaped one: base 1, shaped 0.84375 and depth 0.5
    // give 0.921875. It is not clamped here.
    return { base + (shaped - base) * depth, boost * depth };
}

BandGain spectralBandLevel (int band, float baseBandCount, float depth, const SpectralShape& shape) noexcept
{
    const auto result = spectralBandGain (band, baseBandCount, depth, shape, -1.0f, -1.0f);
    // Here the gain field already contains the boost, unlike in spectralBandGain's result, so
    // adding the two again would count the formant twice.
    return { result.gain + result.boost, result.boost };
}

void computeBandGains (const SpectralShape& shape, float baseBandCount, const float* depths, const float* gaussians,
                       float boostScale, int from, int to, float* gains, float* boosts) noexcept
{
    // The choice is made once per call, outside the loop over bands.
    switch (batchBuild())
    {
        case 2: return avx512Build::computeBandGainsBatch (shape, baseBandCount, depths, gaussians, boostScale, from,
                                                           to, gains, boosts);
        case 1: return avx2Build::computeBandGainsBatch (shape, baseBandCount, depths, gaussians, boostScale, from, to,
                                                         gains, boosts);
        default: return baselineBuild::computeBandGainsBatch (shape, baseBandCount, depths, gaussians, boostScale, from,
                                                              to, gains, boosts);
    }
}

void computeBandBoosts (const SpectralShape& shape, const float* depths, const float* gaussians, float boostScale,
                        int from, int to, float* boosts) noexcept
{
    switch (batchBuild())
    {
        case 2: return avx512Build::computeBandBoostsBatch (shape, depths, gaussians, boostScale, from, to, boosts);
        case 1: return avx2Build::computeBandBoostsBatch (shape, depths, gaussians, boostScale, from, to, boosts);
        default: return baselineBuild::computeBandBoostsBatch (shape, depths, gaussians, boostScale, from, to, boosts);
    }
}

void computeBulkGaussians (float position, float width, int from, int to, float* gaussians) noexcept
{
    switch (batchBuild())
    {
        case 2: return avx512Build::computeBulkGaussiansBatch (position, width, from, to, gaussians);
        case 1: return avx2Build::computeBulkGaussiansBatch (position, width, from, to, gaussians);
        default: return baselineBuild::computeBulkGaussiansBatch (position, width, from, to, gaussians);
    }
}

float applyMorphModulation (float morph, const ModulationVector& mod, float lfoOffset) noexcept
{
    // The three are summed before the one clamp, so an offset can pull back an overshoot: 0.8 +
    // 0.5 − 0.4 gives 0.9, where clamping after the modulation would give 0.6.
    return clampTo (morph + mod[modMorph] + lfoOffset, 0.0f, 1.0f);
}

MasterLfoDepths applyMasterLfoDepthModulation (MasterLfoDepths depths, const ModulationVector& mod) noexcept
{
    // One target value moves all three depths, each from its own starting point.
    const float m = mod[modMasterLfoDepth];
    return { modulateSignedDepth (depths.depthA, m), modulateSignedDepth (depths.depthB, m),
             modulateSignedDepth (depths.morph, m) };
}
