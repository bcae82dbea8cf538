// The spectral-shape rules shared by the voice and the editor's live bank view.

#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/SpectralShape.h"
#include "tests/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Value-initialised, so each target's amount starts at zero and a shape passed through with it
    // shows only the clamping.
    ModulationVector noModulation() { return ModulationVector {}; }

    // Builds a vector that is zero except at the listed target codes. Amounts are assigned, not
    // added, so a code listed twice keeps its last value. The code is used directly as an index
    // with no range check here, so callers pass only the mod... constants.
    ModulationVector modulation (std::initializer_list<std::pair<int, float>> entries)
    {
        ModulationVector mod {};
        for (const auto& [code, value] : entries)
            mod[(size_t) code] = value;
        return mod;
    }

    // Compares field by field instead of with ==, so a failure names the value that went wrong.
    // EXPECT_FLOAT_EQ allows four units in the last place, and because it does not stop the test,
    // all five fields are reported together.
    void expectShape (const SpectralShape& actual, const SpectralShape& expected)
    {
        EXPECT_FLOAT_EQ (actual.bandCount, expected.bandCount);
        EXPECT_FLOAT_EQ (actual.slope, expected.slope);
        EXPECT_FLOAT_EQ (actual.bulkHeight, expected.bulkHeight);
        EXPECT_FLOAT_EQ (actual.bulkPosition, expected.bulkPosition);
        EXPECT_FLOAT_EQ (actual.bulkWidth, expected.bulkWidth);
    }
}

// In the first shape each value is already in range and must come back as it went in. In the
// second, the count 0.2 is raised to its floor of 1 and the width 0.1 to its floor of 0.5, while
// zero stays a legal slope, height and position.
TEST (SpectralShape, UnmodulatedShapeOnlyClampsCountAndWidth)
{
    expectShape (applySpectralShapeModulation ({ 20.5f, 7.0f, 0.3f, 12.0f, 3.0f }, noModulation()),
                 { 20.5f, 7.0f, 0.3f, 12.0f, 3.0f });
    expectShape (applySpectralShapeModulation ({ 0.2f, 0.0f, 0.0f, 0.0f, 0.1f }, noModulation()),
                 { 1.0f, 0.0f, 0.0f, 0.0f, 0.5f });
}

TEST (SpectralShape, TargetsMoveTheShapeWithinTheirRanges)
{
    // One row of the table: what labels the failure, and mod is applied to input to give expected.
    struct Case
    {
        const char* what;
        SpectralShape input;
        ModulationVector mod;
        SpectralShape expected;
    };

    // An amount of 1 travels a target's full range: 49 bands, 24 of slope, 50 of position, 1 of
    // height, 11.5 of width. Cutoff shifts count and position by one common distance, cut to the
    // room that both have: from count 30 and position 10, -1 asks for -49 but gets -10, giving 20
    // and 0. Resonance raises the height and narrows the width together: at +0.1, height 0.2
    // becomes 0.3 and width 6 becomes 6 - 1.15 = 4.85.
    const Case cases[] = {
        { "bands +0.5 travels 24.5", { 10, 0, 0, 10, 2 }, modulation ({ { modBands, 0.5f } }), { 34.5f, 0, 0, 10, 2 } },
        { "bands -1 stops at 1", { 10, 0, 0, 10, 2 }, modulation ({ { modBands, -1.0f } }), { 1, 0, 0, 10, 2 } },
        { "slope +1 stops at 24", { 10, 5, 0, 10, 2 }, modulation ({ { modSlope, 1.0f } }), { 10, 24, 0, 10, 2 } },
        { "position -0.1 moves 5", { 10, 0, 0, 10, 2 }, modulation ({ { modBulkPosition, -0.1f } }), { 10, 0, 0, 5, 2 } },
        { "cutoff +1 at 50 moves nothing up", { 50, 0, 0, 10, 2 }, modulation ({ { modCutoff, 1.0f } }), { 50, 0, 0, 10, 2 } },
        { "cutoff -1 stops where position hits 0", { 30, 0, 0, 10, 2 }, modulation ({ { modCutoff, -1.0f } }), { 20, 0, 0, 0, 2 } },
        { "cutoff +0.1 moves both by 4.9", { 20, 0, 0, 10, 2 }, modulation ({ { modCutoff, 0.1f } }), { 24.9f, 0, 0, 14.9f, 2 } },
        { "resonance +1 lifts and narrows", { 10, 0, 0.4f, 10, 12 }, modulation ({ { modResonance, 1.0f } }), { 10, 0, 1, 10, 0.5f } },
        { "resonance +0.1 on width 6", { 10, 0, 0.2f, 10, 6 }, modulation ({ { modResonance, 0.1f } }), { 10, 0, 0.3f, 10, 4.85f } },
        { "width +1 stops at 12", { 10, 0, 0, 10, 6 }, modulation ({ { modBulkWidth, 1.0f } }), { 10, 0, 0, 10, 12 } },
        { "height -1 stops at 0", { 10, 0, 0.5f, 10, 2 }, modulation ({ { modBulkHeight, -1.0f } }), { 10, 0, 0, 10, 2 } },
    };

    for (const auto& c : cases)
    {
        // expectShape fails at a line inside the helper, which is the same for each row, so the
        // trace is what tells the rows apart.
        SCOPED_TRACE (c.what);
        expectShape (applySpectralShapeModulation (c.input, c.mod), c.expected);
    }
}

// Small amounts are tried beside full ones because the limit applies to the shared move, not to
// each value afterwards. With separate clamping, -0.3 would leave the count at 1 yet pull the
// position down by 14.7 to 35.3.
TEST (SpectralShape, CutoffCannotMoveWhenCountAndPositionSitAtOppositeLimits)
{
    // Count 1 has no room down and position 50 none up: both bounds are 0.
    for (float cutoff : { -1.0f, -0.3f, 0.3f, 1.0f })
        expectShape (applySpectralShapeModulation ({ 1, 0, 0, 50, 2 }, modulation ({ { modCutoff, cutoff } })),
                     { 1, 0, 0, 50, 2 });
}

// Each result is the shape's value plus level times amount, held to its range.
TEST (SpectralShape, EnvelopeMovesEveryValueWithinItsRange)
{
    // The amounts are not in the shape's order: they run bands, slope, position, width, height,
    // while the shape runs count, slope, height, position, width. In the first check, at level
    // 0.5, the -6 therefore takes position 10 to 7, the 2 takes width 3 to 4 and the 0.2 takes
    // height 0.5 to 0.6.
    const SpectralShape shape { 20, 6, 0.5f, 10, 3 };
    expectShape (applySpectralEnvelope (shape, 0.5f, { 10, 4, -6, 2, 0.2f }), { 25, 8, 0.6f, 7, 4 });
    expectShape (applySpectralEnvelope (shape, 1.0f, { 50, 24, 50, 12, 1 }), { 50, 24, 1, 50, 12 });
    // The count may fall to 0 here, whereas applySpectralShapeModulation stops it at 1. The width
    // keeps its floor of 0.5 in both, so it stays usable as a divisor.
    expectShape (applySpectralEnvelope (shape, 1.0f, { -50, -24, -50, -12, -1 }), { 0, 0, 0, 0, 0.5f });
    expectShape (applySpectralEnvelope (shape, 0.0f, { 50, 24, 50, 12, 1 }), shape);
}

// With depth 0 only the base count decides. A band's gain is the count minus the band below it,
// limited to 0 to 1.
TEST (SpectralShape, BandGainFollowsTheBaseCountAtDepthZero)
{
    const SpectralShape shape { 5, 12, 1, 19, 2 };   // envelope shape and full formant are ignored at depth 0
    // At a count of 19.25, band 19 gets 19.25 - 18 = 1.25, limited to 1. Band 20 gets the fraction
    // 0.25 and band 21 nothing, so a moving count fades the top band in instead of switching it.
    const struct { int band; float gain; } cases[] = { { 1, 1.0f }, { 19, 1.0f }, { 20, 0.25f }, { 21, 0.0f }, { 50, 0.0f } };

    for (const auto& c : cases)
    {
        // The two -1 arguments ask the function to derive the gaussian and the boost scale from
        // the shape itself.
        const auto result = spectralBandGain (c.band, 19.25f, 0.0f, shape, -1.0f, -1.0f);
        EXPECT_FLOAT_EQ (result.gain, c.gain) << "band " << c.band;
        // Compared exactly: at depth 0 the formant must vanish completely, not just shrink to a
        // rounding residue.
        EXPECT_EQ (result.boost, 0.0f) << "band " << c.band;
    }
}

// Base count 50 and depth 1 leave the envelope shape alone in charge of the gain for the bands
// tested here.
TEST (SpectralShape, SlopeRollsOffBelowTheEnvelopeCount)
{
    // Slope 0 or 1: one band of roll-off at the edge.
    for (float slope : { 0.0f, 1.0f })
    {
        // At count 10.5 the distances for bands 10, 11 and 12 are 1.5, 0.5 and -0.5, so only band
        // 11 lies on the roll-off. Slopes 0 and 1 must agree, which also keeps a slope of 0 from
        // dividing by zero.
        const SpectralShape shape { 10.5f, slope, 0, 0, 2 };
        EXPECT_FLOAT_EQ (spectralBandGain (10, 50, 1, shape, -1, -1).gain, 1.0f);
        EXPECT_FLOAT_EQ (spectralBandGain (11, 50, 1, shape, -1, -1).gain, smoothStep (0.5f));
        EXPECT_FLOAT_EQ (spectralBandGain (12, 50, 1, shape, -1, -1).gain, 0.0f);
    }

    // Slope 12: the top twelve bands below the count fade along the smooth step.
    const SpectralShape shape { 30, 12, 0, 0, 2 };
    for (int band = 15; band <= 31; ++band)
    {
        // The distance runs from the count down to the band's lower edge: 16 for band 15, 1 for
        // band 30, 0 for band 31. The expected gain is the smaller of the one-band edge and the
        // twelve-band fade, so a slope can only add attenuation to the plain edge.
        const float distance = 30.0f - (float) (band - 1);
        const float expected = std::min (juce::jlimit (0.0f, 1.0f, distance), smoothStep (juce::jlimit (0.0f, 1.0f, distance / 12.0f)));
        // 1 + (shaped − 1)·1 rounds near 0, hence the absolute tolerance.
        EXPECT_NEAR (spectralBandGain (band, 50, 1, shape, -1, -1).gain, expected, 1.0e-6f) << band;
    }
    // Band 18 is 13 below the count and so outside the twelve-band fade. Band 25 is at 6 / 12, the
    // middle of the smooth step, where the gain is one half, and the next band up must already be
    // lower.
    EXPECT_FLOAT_EQ (spectralBandGain (18, 50, 1, shape, -1, -1).gain, 1.0f);
    EXPECT_FLOAT_EQ (spectralBandGain (25, 50, 1, shape, -1, -1).gain, 0.5f);
    EXPECT_LT (spectralBandGain (26, 50, 1, shape, -1, -1).gain, 0.5f);
}

// Depth interpolates linearly between the two gains: 1 + (0 - 1) * 0.25 = 0.75.
TEST (SpectralShape, DepthBlendsBetweenBaseCountAndEnvelopeShape)
{
    const SpectralShape shape { 10, 0, 0, 0, 2 };
    // Band 15: base count 20 gives 1, the envelope shape (count 10) gives 0.
    EXPECT_FLOAT_EQ (spectralBandGain (15, 20, 0.25f, shape, -1, -1).gain, 0.75f);
    EXPECT_FLOAT_EQ (spectralBandGain (15, 20, 1.0f, shape, -1, -1).gain, 0.0f);
}

// The full boost is 16^height - 1, which is 15 at height 1, times the gaussian, which is 1 on the
// band at the formant's position.
TEST (SpectralShape, FormantBoostPeaksAtFifteenAndNeedsDepth)
{
    const SpectralShape shape { 50, 0, 1, 8, 2 };
    const auto full = spectralBandGain (8, 50, 1, shape, -1, -1);
    EXPECT_FLOAT_EQ (full.boost, 15.0f);
    // spectralBandLevel folds the boost into its gain, 1 + 15 = 16, while spectralBandGain returns
    // the two apart. Callers must not add the boost a second time to the level's gain.
    EXPECT_FLOAT_EQ (spectralBandLevel (8, 50, 1, shape).gain, 16.0f);
    EXPECT_FLOAT_EQ (spectralBandLevel (8, 50, 1, shape).boost, 15.0f);

    EXPECT_EQ (spectralBandGain (8, 50, 0, shape, -1, -1).boost, 0.0f);
    // Depth scales the finished boost, 15 * 0.5 = 7.5, and not the exponent, which would give
    // 16^0.5 - 1 = 3.
    EXPECT_FLOAT_EQ (spectralBandGain (8, 50, 0.5f, shape, -1, -1).boost, 7.5f);

    // One width away the gaussian is 1/e.
    EXPECT_NEAR (spectralBandGain (10, 50, 1, shape, -1, -1).boost, 15.0f * std::exp (-1.0f), 1e-5f);
}

// A negative gaussian or scale means "not given". Zero is a real value and must be used: the
// second check gets a boost of 0, not the one derived from the shape. In the last check the
// missing scale is derived as 16^0.5 - 1 = 3.
TEST (SpectralShape, GivenGaussianAndScaleAreUsedOnlyWhenNotNegative)
{
    const SpectralShape shape { 50, 0, 0.5f, 8, 2 };
    EXPECT_FLOAT_EQ (spectralBandGain (8, 50, 1, shape, 0.5f, 2.0f).boost, 1.0f);
    EXPECT_FLOAT_EQ (spectralBandGain (8, 50, 1, shape, 0.0f, 2.0f).boost, 0.0f);
    EXPECT_FLOAT_EQ (spectralBandGain (8, 50, 1, shape, -1.0f, 2.0f).boost, 2.0f);
    EXPECT_FLOAT_EQ (spectralBandGain (8, 50, 1, shape, 1.0f, -1.0f).boost, std::pow (16.0f, 0.5f) - 1.0f);
}

// Checks the array kernels against the one-band function for shapes that include count 0, both
// width limits and a height of 0.
TEST (SpectralShape, BatchGainsEqualTheSingleBandRule)
{
    const SpectralShape shapes[] = {
        { 50, 0, 0, 10, 2 }, { 19.25f, 12, 0, 10, 2 }, { 7.5f, 3, 0.8f, 12.3f, 1.7f },
        { 0, 24, 1, 50, 12 }, { 33.3f, 0.5f, 0.05f, 0, 0.5f },
    };
    std::vector<float> depths (56), gaussians (56), gains (56), boosts (56);
    // The depths run 0, 0.5, 1, 0.25, 0.75 and repeat, so neighbouring bands differ and a kernel
    // that mixed up its elements would show.
    for (int p = 0; p < 50; ++p)
        depths[(size_t) p] = (float) ((p * 7) % 5) / 4.0f;   // 0, 0.25, ... including 0 and 1

    for (const auto& shape : shapes)
    {
        // The scale depends only on the height, so it is worked out once per shape and handed to
        // both forms. The comparison then covers the band arithmetic and not two ways of computing
        // a power.
        const float scale = shape.bulkHeight > 0 ? std::pow (16.0f, shape.bulkHeight) - 1.0f : 0.0f;
        // The gaussians must be filled before computeBandGains reads them. The range 0 to 50
        // counts array positions, so position p holds band p + 1.
        computeBulkGaussians (shape.bulkPosition, shape.bulkWidth, 0, 50, gaussians.data());
        computeBandGains (shape, 23.7f, depths.data(), gaussians.data(), scale, 0, 50, gains.data(), boosts.data());

        for (int band = 1; band <= 50; ++band)
        {
            const auto p = (size_t) band - 1;
            EXPECT_NEAR (gaussians[p], bulkGaussian (band, shape.bulkPosition, shape.bulkWidth),
                         2.0e-7f * std::max (1.0f, gaussians[p]) + 1e-37f);
            // Equal up to the rounding of a fused multiply-add in the vector build.
            const auto expected = spectralBandGain (band, 23.7f, depths[p], shape, gaussians[p], scale);
            // The tolerance is absolute up to 1 and relative above it, so a boost of 15 may differ
            // by 1.5e-5.
            EXPECT_NEAR (gains[p], expected.gain, 1.0e-6f * std::max (1.0f, std::abs (expected.gain))) << band;
            EXPECT_NEAR (boosts[p], expected.boost, 1.0e-6f * std::max (1.0f, std::abs (expected.boost))) << band;
        }
    }
}

// The sweep ends at -87 because just below it, near -87.3, the library's result drops under the
// smallest normal float. There the fast form returns exactly 0 instead of a subnormal, so a
// relative bound could not hold.
TEST (SpectralShape, FastExponentialMatchesTheLibrary)
{
    for (float x = -87.0f; x <= 0.0f; x += 0.0137f)
    {
        const float expected = std::exp (x);
        EXPECT_NEAR (exponentialOfNonPositive (x), expected, expected * 3.0e-7f) << x;
    }
    EXPECT_EQ (exponentialOfNonPositive (0.0f), 1.0f);
    EXPECT_EQ (exponentialOfNonPositive (-88.0f), 0.0f);
    EXPECT_EQ (exponentialOfNonPositive (-1.0e30f), 0.0f);
    // Far-off and infinite inputs must reach 0 too, without the exponent arithmetic wrapping
    // round.
    EXPECT_EQ (exponentialOfNonPositive (-std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (SpectralShape, DoubleExponentialRoundsLikeTheLibrary)
{
    // Rounded to float, within one unit in the last place of expf over its range.
    for (float x = -2.8f; x <= 2.8f; x += 0.000731f)
    {
        const float expected = std::exp (x);
        // The float is widened without loss, so both functions see the same input and only the
        // result is rounded. The factor 1.2e-7 is about 2^-23, the spacing of floats just above 1.
        EXPECT_NEAR ((float) exponentialNearZero ((double) x), expected, expected * 1.2e-7f) << x;
    }
    EXPECT_EQ (exponentialNearZero (0.0), 1.0);
}

TEST (SpectralShape, BatchFormsFollowTheScalarRules)
{
    // Boost scales: 16^height within one float ulp of exp2f (scaled to the sum
    // with −1), and exactly 0 where the height is not above 0.
    std::vector<float> heights;
    // Starts below zero so that some heights take the branch that yields 0. Stepping need not land
    // on 0 or 1 exactly, so both are appended afterwards.
    for (float h = -0.01f; h <= 1.0f; h += 0.0001237f)
        heights.push_back (std::min (h, 1.0f));
    heights.push_back (0.0f);
    heights.push_back (1.0f);
    std::vector<float> scales (heights.size());
    computeFormantBoostScales (heights.data(), (int) heights.size(), scales.data());
    for (size_t k = 0; k < heights.size(); ++k)
    {
        if (heights[k] <= 0.0f)
        {
            EXPECT_EQ (scales[k], 0.0f) << heights[k];
            continue;
        }
        // 2^(4h) is 16^h. The bound scales with this power because subtracting 1 keeps its
        // rounding error while the result shrinks: at h = 0.01 the power is 1.028 but the scale
        // only 0.028, and a bound relative to the scale would be some 37 times tighter.
        const float power = std::exp2 (4.0f * heights[k]);
        EXPECT_NEAR (scales[k], formantBoostScale (heights[k]), power * 1.2e-7f) << heights[k];
    }

    // Envelope shapes: the scalar rule's values exactly, in every build the
    // processor runs (a fused multiply-add in one of them would part from it).
    const SpectralShape shape { 20, 4, 0.3f, 5, 3 };
    // The band amount of -30 takes the count from 20 to its limit of 0 at level 2/3, so the batch
    // form's clamping is covered as well as its sums.
    const SpectralEnvelopeAmounts amounts { -30, 10, 20, 4, 0.6f };
    std::vector<float> levels;
    for (float level = 0.0f; level <= 1.0f; level += 0.0173f)
        levels.push_back (level);
    // The steps give 58 levels, which leaves a remainder for vectors of 4, 8 or 16 floats, so the
    // tail of the array is tested too.
    const size_t n = levels.size();
    // The instruction set is shared state, so the current choice is kept and put back after the
    // loop. The checks in between are EXPECTs, which do not return early and skip that.
    const auto chosen = PartialKernels::getInstructionSet();
    for (const auto set : { PartialKernels::InstructionSet::baseline, PartialKernels::InstructionSet::avx2,
                            PartialKernels::InstructionSet::avx512 })
    {
        if (! PartialKernels::isSupported (set))
            continue;
        PartialKernels::setInstructionSet (set);
        std::vector<float> counts (n), slopes (n), heights2 (n), positions (n), widths (n);
        applySpectralEnvelope (shape, levels.data(), (int) n, amounts, counts.data(), slopes.data(),
                               heights2.data(), positions.data(), widths.data());
        for (size_t k = 0; k < n; ++k)
        {
            const SpectralShape batch { counts[k], slopes[k], heights2[k], positions[k], widths[k] };
            EXPECT_TRUE (batch == applySpectralEnvelope (shape, levels[k], amounts))
                << "build " << (int) set << ", level " << levels[k];
        }
    }
    PartialKernels::setInstructionSet (chosen);
}

// Rounds up, but forgives a small excess: 12.0005 stays 12 while 12.002 needs a 13th band. The
// result is held to 1 to 50, and that limit has to come before the conversion, since turning 1e30
// or infinity into an int is undefined.
TEST (SpectralShape, RoundBandCount)
{
    const struct { float x; int expected; } cases[] = {
        { 12.0005f, 12 }, { 12.002f, 13 }, { 0.3f, 1 }, { 70.0f, 50 }, { 1.0e30f, 50 }, { -1.0e30f, 1 },
        { std::numeric_limits<float>::infinity(), 50 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (roundBandCount (c.x), c.expected) << c.x;
}

// The curve keeps 0 and 1 fixed for a curvature of 49 and is the identity at curvature 0, a case
// that has to work without dividing by it. The inverse must return the input for each curvature
// listed.
TEST (SpectralShape, CurvedDomainRoundTrips)
{
    EXPECT_FLOAT_EQ (toCurvedDomain (0.0f, 49.0f), 0.0f);
    EXPECT_FLOAT_EQ (toCurvedDomain (1.0f, 49.0f), 1.0f);
    EXPECT_FLOAT_EQ (toCurvedDomain (0.3f, 0.0f), 0.3f);
    for (float x : { 0.0f, 0.01f, 0.2f, 0.5f, 0.9f, 1.0f })
        for (float k : { 0.0f, 1.0f, 49.0f, 50.0f })
            EXPECT_NEAR (fromCurvedDomain (toCurvedDomain (x, k), k), x, 1e-6f) << x << " " << k;
}

TEST (SpectralShape, SignedDepthKeepsItsSignAndZeroMovesUp)
{
    const struct { float depth, amount, expected; } cases[] = {
        { -0.0005f, 0.5f, 0.5005f }, { -0.5f, 0.2f, -0.7f }, { 0.0f, 0.3f, 0.3f }, { 0.8f, 0.5f, 1.0f },
        { -0.8f, 0.5f, -1.0f }, { 0.4f, -0.6f, 0.0f }, { -0.4f, -0.1f, -0.3f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (modulateSignedDepth (c.depth, c.amount), c.expected) << c.depth << " " << c.amount;
}

// The morph is the sum of the base, the routed amount and the last argument, held to 0 to 1.
TEST (SpectralShape, MorphAndMasterDepthModulation)
{
    EXPECT_FLOAT_EQ (applyMorphModulation (0.3f, modulation ({ { modMorph, 0.2f } }), 0.1f), 0.6f);
    EXPECT_FLOAT_EQ (applyMorphModulation (0.9f, modulation ({ { modMorph, 0.2f } }), 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (applyMorphModulation (0.1f, noModulation(), -0.5f), 0.0f);

    // One amount moves all three values. The depths follow the signed rule, so -0.5 grows to -0.75
    // and 0 moves up to 0.25, while the morph simply adds: 0.2 + 0.25.
    const auto depths = applyMasterLfoDepthModulation ({ -0.5f, 0.0f, 0.2f }, modulation ({ { modMasterLfoDepth, 0.25f } }));
    EXPECT_FLOAT_EQ (depths.depthA, -0.75f);
    EXPECT_FLOAT_EQ (depths.depthB, 0.25f);
    EXPECT_FLOAT_EQ (depths.morph, 0.45f);
}

// The effective count is the highest the settings can reach, not the value at one moment, so
// influences that only lower it are left out. No note is played here.
TEST (SpectralShape, EffectiveBandCountFromRoutesAndEnvelope)
{
    RenderFixture fixture;
    fixture.usePlainPatch();
    auto& processor = fixture.processor;

    fixture.setParameter ("bandCount", 20.0f);
    fixture.setParameter ("spectralEnvAmount", 0.5f);
    fixture.setParameter ("spectralBandsAmount", 10.0f);
    // 20 + 0.5 * 10 = 25. The negative amount that follows leaves 20, and the later sum of 40 + 25
    // is held to 50.
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 25.0f);

    fixture.setParameter ("spectralBandsAmount", -10.0f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 20.0f);

    fixture.setParameter ("spectralBandsAmount", 50.0f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 45.0f);
    fixture.setParameter ("bandCount", 40.0f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 50.0f);

    // LFO 2 to "Cutoff" at depth -0.5 adds 24.5 bands.
    fixture.setParameter ("spectralBandsAmount", 0.0f);
    fixture.setParameter ("bandCount", 10.0f);
    fixture.setParameter ("lfo2Target1", (float) modCutoff);
    // The depth is negative yet raises the reach, because an LFO swings to both sides: 10 + 0.5 *
    // 49 = 34.5.
    fixture.setParameter ("lfo2Depth1", -0.5f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 34.5f);

    // An envelope counts only its positive depth.
    fixture.setParameter ("env3Target2", (float) modBands);
    fixture.setParameter ("env3Depth2", -0.5f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 34.5f);
    // Adds 0.1 * 49 = 4.9 to the LFO's 34.5, so the reaches of separate routes are summed.
    fixture.setParameter ("env3Depth2", 0.1f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 39.4f);

    // A route to "Spectral Env" opens the envelope fully.
    fixture.setParameter ("lfo2Target1", 0.0f);
    fixture.setParameter ("env3Target2", 0.0f);
    fixture.setParameter ("spectralBandsAmount", 8.0f);
    fixture.setParameter ("spectralEnvAmount", 0.0f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 10.0f);
    // The envelope amount is still 0, so the eight bands can only come from the route: 10 + 1 * 8
    // = 18.
    fixture.setParameter ("lfo4Target3", (float) modSpectralEnv);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 18.0f);
}

TEST (SpectralShape, EffectiveBandCountFromPadRoutes)
{
    RenderFixture fixture;
    fixture.usePlainPatch();
    auto& processor = fixture.processor;
    fixture.setParameter ("bandCount", 10.0f);

    // Y at full depth to "Bands": the reach is the whole room to the top.
    fixture.setParameter ("performYTarget", (float) modBands);
    // The negative sign does not matter for Y, unlike for Z below. The result passes through the
    // curved domain and back, hence the tolerance.
    fixture.setParameter ("performYDepth", -1.0f);
    EXPECT_NEAR (processor.getEffectiveBandCount(), 50.0f, 1e-4f);

    // Z counts only a positive depth; at a small depth the reach follows the curved domain.
    fixture.setParameter ("performYTarget", 0.0f);
    fixture.setParameter ("performZTarget", (float) modCutoff);
    fixture.setParameter ("performZDepth", -0.5f);
    EXPECT_FLOAT_EQ (processor.getEffectiveBandCount(), 10.0f);

    fixture.setParameter ("performZDepth", 0.1f);
    // The count 10 is placed in 0 to 1 as (10 - 1) / 49 and curved. The depth scales the larger of
    // the room below and above, and the move is cut to the room above, which is why full depth
    // reaches 50. Mapping back and subtracting the start gives the added bands.
    const float b = 9.0f / 49.0f;
    const float e = toCurvedDomain (b, 49.0f);
    const float up = 1.0f - e;
    const float expected = 10.0f + 49.0f * (fromCurvedDomain (e + std::min (std::max (e, up) * 0.1f, up), 49.0f) - b);
    EXPECT_NEAR (processor.getEffectiveBandCount(), expected, 1e-4f);
}
