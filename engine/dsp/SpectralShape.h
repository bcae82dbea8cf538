#pragma once

// Spectral shaping: how the spectral controls turn into a gain per band.
//
// A note's bands get their levels from the two spectra; the shape on top of
// them is a smooth roll-off above the band count plus a movable formant (the
// "bulk"). The modulation targets move the shape, the spectral envelope moves
// it further, and each band follows the envelope by its own depth.
//
// The voice evaluates these rules while it renders and the editor's live bank
// view evaluates them from published values to draw what the voice plays, so
// every rule here is a pure function of its arguments: equal inputs give equal
// results on both sides.

#include "engine/dsp/FastExp.h"
#include "engine/dsp/ModulationVector.h"

#include <cmath>
#include <cstdint>
#include <cstring>


namespace SpectralShapeRange
{
    constexpr float maxBands = 50.0f;      ///< the highest band count and formant position
    constexpr float bandsTravel = 49.0f;   ///< bands the "Bands" and "Cutoff" targets move per unit of modulation
}

/** The five values of a spectral shape, in bands (height 0..1). */
struct SpectralShape
{
    float bandCount = 50.0f;    ///< bands that sound fully; fractional values fade the edge band
    float slope = 0.0f;         ///< width in bands of the roll-off below the edge, 0..24
    float bulkHeight = 0.0f;    ///< formant height, 0..1
    float bulkPosition = 0.0f;  ///< band number of the formant's centre, 0..50
    float bulkWidth = 0.5f;     ///< formant width in bands, 0.5..12

    bool operator== (const SpectralShape& other) const noexcept
    {
        return bandCount == other.bandCount && slope == other.slope && bulkHeight == other.bulkHeight
            && bulkPosition == other.bulkPosition && bulkWidth == other.bulkWidth;
    }
    bool operator!= (const SpectralShape& other) const noexcept { return ! operator== (other); }
};

/** The master LFO's depth on Spectrum A and B (−1..1) and its morph amount (0..1). */
struct MasterLfoDepths
{
    float depthA = 0.0f;
    float depthB = 0.0f;
    float morph = 0.0f;
};

/** One band under the shape: `gain` multiplies the band's level, `boost` is the formant's extra level. */
struct BandGain
{
    float gain = 0.0f;
    float boost = 0.0f;
};

/** The five spectral-envelope amounts, already scaled by the effective envelope amount. */
struct SpectralEnvelopeAmounts
{
    float bands = 0.0f;
    float slope = 0.0f;
    float position = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

/** The formant's boost scale 16^height − 1 (15 at full height), as 2^(4·height) − 1. */
inline float formantBoostScale (float height) noexcept { return std::exp2 (4.0f * height) - 1.0f; }

/** Cubic smooth step (3 − 2x)·x² for x in 0..1. */
inline float smoothStep (float x) noexcept { return (3.0f - 2.0f * x) * x * x; }

/** The formant's gaussian at a band (1..50) for a centre position and a width in bands. */
float bulkGaussian (int band, float position, float width) noexcept;

/** A fractional band count as whole bands: ceil(x − 0.001), 1..50. */
int roundBandCount (float x) noexcept;

/** Maps 0..1 onto a logarithmic domain of strength k (identity for k ≤ 0). */
float toCurvedDomain (float x, float k) noexcept;

/** The inverse of toCurvedDomain. */
float fromCurvedDomain (float y, float k) noexcept;

/** The shape moved by the "Bands", "Slope", "Bulk …", "Cutoff" and "Resonance" targets. */
SpectralShape applySpectralShapeModulation (const SpectralShape& shape, const ModulationVector& mod) noexcept;

/** The shape moved further by the spectral envelope at `level` (0..1). */
SpectralShape applySpectralEnvelope (const SpectralShape& shape, float level,
                                     const SpectralEnvelopeAmounts& amounts) noexcept;

/**
    Whether applySpectralEnvelope at `level` gives the shape it gives at level
    1 where every amount is ±0: a finite level with its sign bit clear, so
    each product is its amount's own zero.
*/
inline bool keepsZeroAmountsShape (float level) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &level, sizeof (bits));
    return bits < 0x7f800000u;
}

/**
    applySpectralEnvelope at each of `count` levels, one array per value of the
    shape: the same values, in loops that run on vectors.
*/
void applySpectralEnvelope (const SpectralShape& shape, const float* levels, int count,
                            const SpectralEnvelopeAmounts& amounts, float* bandCounts, float* slopes, float* heights,
                            float* positions, float* widths) noexcept;

/**
    formantBoostScale of `count` heights (0..1) into scales[], 0 where a height
    is not above 0: one loop over vectors, 16^height within one float ulp of the
    library's exp2f.
*/
void computeFormantBoostScales (const float* heights, int count, float* scales) noexcept;

/** Four heights in one vector. */
typedef float FourHeights __attribute__ ((vector_size (4 * sizeof (float))));

/**
    computeFormantBoostScales of four heights, the same values, handed over in
    a register both ways: for a caller with a few heights, whose trip through
    memory would wait on the stores.
*/
FourHeights computeFormantBoostScales (FourHeights heights) noexcept;

/**
    The gain of band `band` (1..50) under a shape. `baseBandCount` is the band
    count before the envelope, `depth` the band's spectral-envelope depth.
    A negative `gaussian` or `boostScale` is computed here; the voice passes
    cached values, the editor passes −1.
*/
BandGain spectralBandGain (int band, float baseBandCount, float depth, const SpectralShape& shape,
                           float gaussian, float boostScale) noexcept;

/** {gain + boost, boost} of a band, everything computed inside. */
BandGain spectralBandLevel (int band, float baseBandCount, float depth, const SpectralShape& shape) noexcept;

/**
    spectralBandGain for the bands with indices [from, to) (band number = index + 1),
    written into gains[] and boosts[]. `gaussians` holds each band's formant
    gaussian and is read only when the height is above 0; `boostScale` is
    16^height − 1. This is the form the voice runs per sample: the loop has no
    branches, so it vectorises, and its results equal spectralBandGain's.
*/
void computeBandGains (const SpectralShape& shape, float baseBandCount, const float* depths, const float* gaussians,
                       float boostScale, int from, int to, float* gains, float* boosts) noexcept;

/**
    computeBandGains's boosts alone, written into boosts[]: the same values,
    for a shape whose formant height alone moved (the gains do not depend on it).
*/
void computeBandBoosts (const SpectralShape& shape, const float* depths, const float* gaussians, float boostScale,
                        int from, int to, float* boosts) noexcept;

/**
    The formant gaussians of the band indices [from, to) for a centre position
    and width, without a library exponential per band (so the loop vectorises);
    within a few units in the last place of bulkGaussian.
*/
void computeBulkGaussians (float position, float width, int from, int to, float* gaussians) noexcept;

/** The morph after modulation and the master LFO's morph offset, 0..1. */
float applyMorphModulation (float morph, const ModulationVector& mod, float lfoOffset) noexcept;

/** The master LFO's three depths moved by the "Master LFO Depth" target. */
MasterLfoDepths applyMasterLfoDepthModulation (MasterLfoDepths depths, const ModulationVector& mod) noexcept;
