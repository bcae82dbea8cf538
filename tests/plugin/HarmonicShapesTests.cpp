// The shape generator: values worked out by hand from the shapes' formulas, the
// per-view lists and neutral values, the texts that name a pick, and random
// picks and blends over many seeds.

#include "plugin/HarmonicShapes.h"
#include "tests/TestSeeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
    // Wide enough for expectations rounded by hand, such as 0.333333 for a third or 0.7925, yet
    // far smaller than the gap between neighbouring results in the table.
    constexpr float tolerance = 1.0e-4f;

    // One row of the table below. The rows carry no parameters of their own, so a case that needs
    // other than default ones has to be a separate test.
    struct ValueCase
    {
        int view;
        // Not limited to ids in the list: the row with id 40 checks that an unknown id gives the
        // flat 0.5 of Middle.
        int id;
        int bandNumber;   // 1-based, as a musician counts
        // Number of bands in use, which sets where a line ends. Falling in a level view divides by
        // count - 1, so band 50 of 50 reaches 0. The phase lines divide by count, because phase
        // 1.0 would be the same point of the cycle as 0: Rising at band 50 gives 49 / 50 = 0.98.
        int count;
        float expected;
    };

    // GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
    // namespace as ValueCase. Without it a failing row would be shown as raw bytes instead of a
    // view, shape and band.
    void PrintTo (const ValueCase& c, std::ostream* os)
    {
        *os << "view " << c.view << ", " << getShapeName (c.id) << ", band " << c.bandNumber << " of " << c.count;
    }

    // Holds no state. It exists because TEST_P needs a fixture class that fixes the parameter
    // type.
    class ShapeValueTest : public ::testing::TestWithParam<ValueCase> {};

    // Default parameters unless a case needs its own.
    const ValueCase valueCases[] = {
        // The harmonic series in a level view, and raised above "no movement" in the LFO Amount view.
        { viewSpectrumA, shapeSaw, 1, 50, 1.0f },
        { viewSpectrumA, shapeSaw, 2, 50, 0.5f },
        { viewSpectrumA, shapeSaw, 3, 50, 0.333333f },
        { viewLfoAmount, shapeSaw, 1, 50, 1.0f },
        { viewLfoAmount, shapeSaw, 2, 50, 0.75f },
        { viewLfoAmount, shapeSaw, 3, 50, 0.666667f },
        { viewSpectrumA, shapeSquare, 2, 50, 0.0f },
        { viewSpectrumA, shapeSquare, 3, 50, 0.333333f },
        { viewSpectrumB, shapeTriangle, 3, 50, 1.0f / 9.0f },
        { viewSpectrumB, shapeTriangle, 4, 50, 0.0f },
        { viewLfoRate, shapeTriangle, 2, 50, 0.5f },
        { viewSpectrumA, shapeSoftSaw, 4, 50, 0.125f },
        { viewSpectrumA, shapeSine, 1, 50, 1.0f },
        { viewSpectrumA, shapeSine, 2, 50, 0.0f },

        // Straight lines across the bands in use.
        { viewSpectrumA, shapeFalling, 1, 50, 1.0f },
        { viewSpectrumA, shapeFalling, 50, 50, 0.0f },
        { viewSpectrumA, shapeFalling, 1, 1, 1.0f },
        { viewLfoAmount, shapeTilt, 50, 50, 1.0f },
        { viewLfoAmount, shapeRampUp, 1, 50, 0.5f },
        { viewLfoAmount, shapeRampUp, 50, 50, 1.0f },
        { viewLfoAmount, shapeRampDown, 50, 50, 0.5f },
        { viewSpectralMix, shapeHalfRising, 1, 50, 0.5f },
        { viewSpectralMix, shapeHalfRising, 50, 50, 1.0f },
        { viewSpectralMix, shapeRising, 26, 51, 0.5f },
        { viewSpectralMix, shapeFull, 7, 50, 1.0f },
        { viewSpectralMix, shapeOff, 7, 50, 0.0f },
        { viewSpectralMix, shapeOdd, 1, 50, 1.0f },
        { viewSpectralMix, shapeOdd, 2, 50, 0.0f },
        { viewSpectralMix, shapeEven, 2, 50, 1.0f },

        // Phases spread over one cycle.
        { viewLfoPhase, shapeFalling, 1, 50, 0.98f },
        { viewLfoPhase, shapeFalling, 50, 50, 0.0f },
        { viewLfoPhase, shapeRising, 1, 50, 0.0f },
        { viewLfoPhase, shapeRising, 50, 50, 0.98f },
        { viewLfoPhase, shapeSync, 9, 50, 0.0f },
        { viewLfoPhase, shapeAlternating, 1, 50, 0.5f },
        { viewLfoPhase, shapeAlternating, 2, 50, 0.0f },

        // Rate offsets around "no offset".
        { viewLfoRate, shapeAlternating, 1, 50, 0.5f },
        { viewLfoRate, shapeAlternating, 2, 50, 1.0f },
        { viewLfoRate, shapeSame, 17, 50, 0.5f },
        { viewLfoRate, shapeSpeedUp, 50, 50, 1.0f },
        { viewLfoRate, shapeSlowDown, 50, 50, 0.0f },
        { viewLfoRate, shapeOctaves, 1, 50, 0.0f },
        { viewLfoRate, shapeOctaves, 2, 50, 0.5f },
        { viewLfoRate, shapeOctaves, 3, 50, 1.0f },
        { viewLfoRate, shapeOctaves, 4, 50, 0.0f },
        { viewLfoRate, shapeTriplets, 4, 50, 0.5f },
        { viewLfoRate, shapeTriplets, 5, 50, 0.7925f },
        { viewLfoRate, shapeTriplets, 6, 50, 1.0f },
        { viewLfoRate, shapeDrift, 1, 50, 0.5f },
        { viewLfoRate, shapeDrift, 2, 50, 0.5f + 0.06f * (0.019421733f - 0.5f) },

        // Outside the rate view the rate-only shapes are flat.
        { viewSpectrumA, shapeOctaves, 3, 50, 0.5f },
        { viewLfoAmount, shapeDrift, 3, 50, 0.5f },
        { viewLfoPhase, shapeMiddle, 3, 50, 0.25f },

        // Fixed spectra.
        { viewSpectrumA, shapeOrgan, 1, 50, 1.0f },
        { viewSpectrumA, shapeOrgan, 2, 50, 0.65f },
        { viewSpectrumA, shapeOrgan, 3, 50, 0.0288675f },
        { viewSpectrumA, shapeOrgan, 8, 50, 0.26f },
        { viewSpectrumA, shapeBell, 1, 50, 0.45f },
        { viewSpectrumA, shapeBell, 13, 50, 0.4f },
        { viewSpectrumA, shapeBell, 14, 50, 0.0f },
        { viewSpectrumA, shapeBell, 16, 50, 1.0f },
        { viewSpectrumA, shapeBell, 29, 50, 0.3f },
        { viewSpectrumA, shapeDrawbars, 2, 50, 0.65f },
        { viewSpectrumA, shapeDrawbars, 5, 50, 0.0f },
        { viewSpectrumA, shapeDrawbars, 16, 50, 0.15f },
        { viewSpectrumA, shapeFormant, 6, 50, 0.9f },
        { viewSpectrumA, shapeFormantStack, 4, 50, 0.9f },
        { viewSpectrumA, shapeFormantStack, 10, 50, 0.7f },
        { viewSpectrumA, shapeFormantStack, 28, 50, 1.0f / 28.0f }, // the fourth peak is not in use
        { viewSpectrumA, shapePulse, 1, 50, 1.0f },
        { viewSpectrumA, shapePulse, 2, 50, 0.707107f },
        { viewSpectrumA, shapePulse, 3, 50, 0.333333f },
        { viewSpectrumA, shapePulse, 4, 50, 0.0f },
        { viewSpectrumA, shapeMiddle, 9, 50, 0.5f },
        { viewSpectrumA, 40, 9, 50, 0.5f },
    };

    // Makes one test per row. The generated test names end in the row's index, so a row inserted
    // in the middle renumbers the ones after it, which matters when filtering for a single case.
    INSTANTIATE_TEST_SUITE_P (HandComputed, ShapeValueTest, ::testing::ValuesIn (valueCases));

    /** Splits "36% Saw, 24% Wave, 40% random" into its percentages and names. */
    void splitDescription (const juce::String& description, std::vector<int>& percent, juce::StringArray& names)
    {
        // Every comma separates two items, so this works only for blends that use bare shape
        // names. A text such as "Wave (1 cycle, 90 degrees)" would fall apart into two items.
        for (const auto& item : juce::StringArray::fromTokens (description, ",", ""))
        {
            // Items after the first start with the space that followed the comma.
            const auto trimmed = item.trim();
            // Text without a leading number reads as 0, so a malformed item shows up in the caller
            // as a sum other than 100.
            percent.push_back (trimmed.upToFirstOccurrenceOf ("%", false, false).getIntValue());
            // Searches for the percent sign together with its space, so "24% Wave" leaves "Wave"
            // with no leading blank that would break the name comparisons.
            names.add (trimmed.fromFirstOccurrenceOf ("% ", false, false));
        }
    }
}

// The expectations can be retraced from the rows. Saw in the LFO Amount view is 0.5 + 0.5 / n, so
// band 2 gives 0.75. The Pulse rows follow |sin(pi n / 4)| / n, scaled to make band 1 equal 1:
// band 2 gives 0.5 / 0.7071 = 0.7071 and band 4 gives 0.
TEST_P (ShapeValueTest, MatchesTheHandComputedValue)
{
    const auto& c = GetParam();
    // The table counts bands from 1 while shapeValue takes an index from 0, hence the subtraction.
    EXPECT_NEAR (shapeValue (c.view, c.id, c.bandNumber - 1, c.count, ShapeParameters()), c.expected, tolerance);
}

TEST (HarmonicShapes, WaveFollowsItsCyclesAndPhase)
{
    // Three bands: the positions across the bands are 0, 0.5 and 1.
    ShapeParameters wave;
    // Counted in half cycles, so 2 is one full cosine across the bands: cos 0, cos 180 and cos 360
    // degrees are 1, -1 and 1, which map to 1, 0 and 1 in a level view.
    wave.cycles = 2;

    // The phase view gets the same curve at half the height, so its peaks are 0.5 rather than 1.
    const std::vector<std::pair<int, std::array<float, 3>>> cases {
        { viewSpectrumA, { 1.0f, 0.0f, 1.0f } },
        { viewLfoPhase,  { 0.5f, 0.0f, 0.5f } },
    };

    for (const auto& [view, expected] : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (shapeValue (view, shapeWave, i, 3, wave), expected[(size_t) i], tolerance) << "view " << view << " band " << i + 1;

    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeFallingWave, 0, 3, wave), 1.0f, tolerance);
    // The plain wave is back at 1 on this last band, so the 0 here can only come from the falling
    // part.
    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeFallingWave, 2, 3, wave), 0.0f, tolerance);

    // A quarter turn puts all three bands on zero crossings of the cosine, and a zero crossing
    // maps to the middle value 0.5.
    wave.phaseDegrees = 90;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (shapeValue (viewSpectrumA, shapeWave, i, 3, wave), 0.5f, tolerance);
}

TEST (HarmonicShapes, FormantReachesBothPeaksOnTopOfTheSaw)
{
    ShapeParameters formant;
    formant.formantPeak = 5;
    formant.formantPeak2 = 15;

    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeFormant, 4, 50, formant), 0.9f, tolerance);
    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeFormant, 14, 50, formant), 0.7f, tolerance);

    // Far above both peaks only the saw is left.
    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeFormant, 49, 50, formant), 1.0f / 50.0f, 0.002f);
}

// Changes parameters away from their defaults and looks at bands where the table above has a
// different result, so a shape that ignored its parameters would fail.
TEST (HarmonicShapes, ParametersChangeTheirShapes)
{
    ShapeParameters params;
    // The count decides how many entries of the clang arrays are used. The zeros in the remaining
    // slots are only filler.
    params.clangCount = 1;
    params.clangBand = { 11, 0, 0, 0 };
    params.clangGain = { 0.3f, 0.0f, 0.0f, 0.0f };
    // Switches on the fourth peak at band 28. With the default of three, the table expects only
    // the saw's 1 / 28 there.
    params.stackCount = 4;
    params.driftSeed = 12345;

    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeBell, 10, 50, params), 0.3f, tolerance);
    // With default parameters this band holds a clang partial of 0.4, so 0 shows that the new list
    // replaces the default one instead of adding to it.
    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeBell, 12, 50, params), 0.0f, tolerance);  // 13 is no clang now
    EXPECT_NEAR (shapeValue (viewSpectrumA, shapeFormantStack, 27, 50, params), 0.4f, tolerance);
    // The long number is the hash for seed 12345 and band index 7. A hash of 0.5 would mean no
    // offset; this one gives 0.5 + 0.06 * -0.0979, about 0.4941.
    EXPECT_NEAR (shapeValue (viewLfoRate, shapeDrift, 7, 50, params), 0.5f + 0.06f * (0.40214158f - 0.5f), tolerance);
}

// Pins the hash itself, since a changed hash would give a stored seed a different drift. The value
// for (0, 1) is the one used by the table's Drift row for band 2. The one for (0, 0) does not
// appear there, because the first band stays at exactly 0.5.
TEST (HarmonicShapes, DriftHashMatchesItsIntegerMix)
{
    // The tolerance is about one rounding step of a float of this size, so the results have to
    // match practically bit for bit.
    EXPECT_NEAR (driftHash (0, 0), 0.0077651334f, 1.0e-7f);
    EXPECT_NEAR (driftHash (0, 1), 0.0194217335f, 1.0e-7f);
    EXPECT_NEAR (driftHash (1, 0), 0.6223195912f, 1.0e-7f);
    // The largest seed together with the last of 50 bands exercises the wrap-around of the
    // unsigned arithmetic.
    EXPECT_NEAR (driftHash (0xffffffffu, 49), 0.2933857816f, 1.0e-7f);
}

// Index 20 with a count of 10 lies outside the bands in use. The shapes are chosen so that the
// shape's own value could not pass for the neutral one: Off would give 0 in the mix view, where 1
// is expected.
TEST (HarmonicShapes, ClampedValuesUseTheNeutralValueBeyondTheBandCount)
{
    const ShapeParameters defaults;

    // View, neutral value: the level views have none and keep computing.
    EXPECT_FLOAT_EQ (shapeValueClamped (viewLfoAmount, shapeSaw, 20, 10, defaults), 0.5f);
    EXPECT_FLOAT_EQ (shapeValueClamped (viewLfoPhase, shapeWave, 20, 10, defaults), 0.0f);
    EXPECT_FLOAT_EQ (shapeValueClamped (viewLfoRate, shapeOctaves, 20, 10, defaults), 0.5f);
    EXPECT_FLOAT_EQ (shapeValueClamped (viewSpectralMix, shapeOff, 20, 10, defaults), 1.0f);
    // View 0 is not one of the six real views and gets 0 as its neutral value.
    EXPECT_FLOAT_EQ (shapeValueClamped (0, shapeSame, 20, 10, defaults), 0.0f);
    // A level view goes on with the shape: index 20 is band 21, so the saw gives 1 / 21.
    EXPECT_NEAR (shapeValueClamped (viewSpectrumA, shapeSaw, 20, 10, defaults), 1.0f / 21.0f, tolerance);
    EXPECT_NEAR (shapeValueClamped (viewSpectrumB, shapeSaw, 20, 10, defaults), 1.0f / 21.0f, tolerance);

    // Beyond the band count a falling line runs below 0: the clamp holds it there.
    EXPECT_LT (shapeValue (viewSpectrumA, shapeFalling, 20, 10, defaults), 0.0f);
    // With ten bands the line reaches 0 at index 9, so index 20 works out as 1 - 20 / 9, about
    // -1.22, before the clamp.
    EXPECT_FLOAT_EQ (shapeValueClamped (viewSpectrumA, shapeFalling, 20, 10, defaults), 0.0f);
}

// Combines the inputs that could lead to a division by zero or a lookup outside a list: counts of
// 1 and below, a peak at band 0, a pulse without width, and views and ids just outside their valid
// ranges.
TEST (HarmonicShapes, DegenerateInputsStayFinite)
{
    ShapeParameters odd;
    odd.formantPeak = 0;
    odd.pulseWidth = 0.0f;

    for (int view = 0; view <= 7; ++view)
        for (int id = -1; id <= numShapes; ++id)
            for (int count : { -3, 0, 1, 2, 50 })
                for (int band : { 0, 1, 49 })
                {
                    EXPECT_TRUE (std::isfinite (shapeValue (view, id, band, count, odd)));
                    // The unclamped value only has to be finite, while this one must also lie in 0
                    // to 1. A NaN would fail both range checks too, as each comparison with it is
                    // false.
                    const float clamped = shapeValueClamped (view, id, band, count, odd);
                    EXPECT_GE (clamped, 0.0f);
                    EXPECT_LE (clamped, 1.0f);
                }
}

TEST (HarmonicShapes, ViewsHaveTheirNeutralValuesAndShapeLists)
{
    // Level views report 0 here, although shapeValueClamped does not use it for them. Views 0 and
    // 7, on either side of the valid range, report 0 as well.
    const std::vector<std::pair<int, float>> neutral { { 1, 0.0f }, { 2, 0.0f }, { 3, 0.5f }, { 4, 0.0f },
                                                       { 5, 0.5f }, { 6, 1.0f }, { 0, 0.0f }, { 7, 0.0f } };
    // Exact comparison is fine because 0, 0.5 and 1 have exact float representations.
    for (const auto& [view, value] : neutral)
        EXPECT_EQ (getViewNeutralValue (view), value) << "view " << view;

    EXPECT_TRUE (isLevelView (1));
    EXPECT_TRUE (isLevelView (2));
    for (int view : { 0, 3, 4, 5, 6, 7 })
        EXPECT_FALSE (isLevelView (view)) << "view " << view;

    // Written as plain numbers, so renumbering the shapes fails here even if every use of the
    // constants still agrees. The comparison also covers the order within each list, not just its
    // contents.
    const juce::Array<int> levels { 0, 1, 2, 3, 8, 5, 6, 25, 9, 7, 19, 21, 20, 22, 23, 24 };
    const juce::Array<int> rate { 26, 4, 3, 27, 28, 5, 29, 30, 6, 31 };

    EXPECT_EQ (getShapesForView (1), levels);
    EXPECT_EQ (getShapesForView (2), levels);
    EXPECT_EQ (getShapesForView (3), (juce::Array<int> { 0, 1, 10, 11, 12, 5, 6, 13, 7 }));
    EXPECT_EQ (getShapesForView (4), (juce::Array<int> { 3, 4, 5, 6, 14 }));
    EXPECT_EQ (getShapesForView (5), rate);
    EXPECT_EQ (getShapesForView (6), (juce::Array<int> { 13, 17, 7, 4, 18, 15, 16 }));
    // Views outside 1 to 6 fall back to the rate list, so a caller always gets a list that is not
    // empty.
    EXPECT_EQ (getShapesForView (0), rate);
    EXPECT_EQ (getShapesForView (9), rate);

    // One list per view for the life of the module: the editor may keep a reference.
    EXPECT_EQ (&getShapesForView (1), &getShapesForView (2));
    // Compares addresses, not contents: a list rebuilt on each call would leave an earlier
    // reference pointing at something else.
    EXPECT_EQ (&getShapesForView (3), &getShapesForView (3));
}

TEST (HarmonicShapes, NamesAndRandomParameterShapes)
{
    juce::StringArray names;
    for (int id = 0; id < numShapes; ++id)
        names.add (getShapeName (id));

    // Joining the names checks the order and the number of shapes at once. A shape inserted in the
    // middle would shift the ids of all that follow.
    EXPECT_EQ (names.joinIntoString ("|"),
               "Saw|Square|Triangle|Falling|Rising|Alternating|Wave|Middle|Formant|Organ|Tilt|Ramp Up|Ramp Down|"
               "Full|Sync|Odd|Even|Off|Half Rising|Sine|Pulse|Soft Saw|Bell|Drawbars|Formant Stack|Falling Wave|"
               "Same|Speed Up|Slow Down|Octaves|Triplets|Drift");
    // Ids beyond either end take the name Middle, in line with the flat value that id 40 has in
    // the table.
    EXPECT_EQ (getShapeName (40), "Middle");
    EXPECT_EQ (getShapeName (-1), "Middle");

    // In order: Wave, Formant, Pulse, Bell, Drawbars, Formant Stack, Falling Wave and Drift. The
    // loop runs past both ends of the id range, where the answer must be false.
    const std::set<int> randomised { 6, 8, 20, 22, 23, 24, 25, 31 };
    for (int id = -1; id <= 40; ++id)
        EXPECT_EQ (shapeHasRandomParameters (id), randomised.count (id) == 1) << "id " << id;
}

TEST (HarmonicShapes, DescriptionsNameTheParametersOfAPick)
{
    // Builds a default parameter set with a few fields changed, so each row below shows only what
    // matters to its text. The parameters are local to each call, so rows cannot affect one
    // another.
    const auto with = [] (auto change)
    {
        ShapeParameters params;
        change (params);
        return params;
    };

    // The cycles field counts halves, so 3 reads as 1.5 cycles, and 2 as "1 cycle" in the
    // singular. A second formant peak of 0 means there is none. A width of 0.125 is 12.5%, which
    // rounds up to 13. Drawbars and Drift have random parameters but their text leaves them out.
    const std::vector<std::tuple<int, ShapeParameters, const char*>> cases {
        { shapeWave,         with ([] (auto& p) { p.cycles = 3; p.phaseDegrees = 180; }), "Wave (1.5 cycles, 180 degrees)" },
        { shapeWave,         with ([] (auto& p) { p.cycles = 2; p.phaseDegrees = 90; }),  "Wave (1 cycle, 90 degrees)" },
        { shapeFallingWave,  with ([] (auto& p) { p.cycles = 6; }),                       "Falling Wave (3 cycles, 0 degrees)" },
        { shapeFormant,      ShapeParameters(),                                           "Formant (band 6)" },
        { shapeFormant,      with ([] (auto& p) { p.formantPeak = 5; p.formantPeak2 = 17; }), "Formant (bands 5, 17)" },
        { shapePulse,        with ([] (auto& p) { p.pulseWidth = 0.3f; }),                "Pulse (width 30%)" },
        { shapePulse,        with ([] (auto& p) { p.pulseWidth = 0.125f; }),              "Pulse (width 13%)" },
        { shapeBell,         ShapeParameters(),                                           "Bell (clang 13, 29)" },
        { shapeBell,         with ([] (auto& p) { p.clangCount = 0; }),                   "Bell" },
        { shapeFormantStack, ShapeParameters(),                                           "Formant Stack (bands 4, 10, 18)" },
        { shapeFormantStack, with ([] (auto& p) { p.stackCount = 4; }),                   "Formant Stack (bands 4, 10, 18, 28)" },
        { shapeDrawbars,     ShapeParameters(),                                           "Drawbars" },
        { shapeDrift,        ShapeParameters(),                                           "Drift" },
        { shapeSaw,          ShapeParameters(),                                           "Saw" },
        { 40,                ShapeParameters(),                                           "Middle" },
    };

    for (const auto& [id, params, expected] : cases)
        EXPECT_EQ (describeShape (id, params), juce::String (expected));
}

// Pins the exact sequence of draws, not just the ranges. An added, removed or reordered draw would
// give every later value for the same seed a different result.
TEST (HarmonicShapes, ParametersOfANonLevelViewDrawOnlyCyclesSeedPhaseAndFormant)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        // Two generators with the same seed: one goes through the code under test, the other is
        // drawn from by hand in step with it.
        auto random = makeTestRandom (seed), replay = makeTestRandom (seed);
        const auto params = makeShapeParameters (viewLfoAmount, random, 50);

        // The same draws, in the same order, by hand.
        const int cycles[] = { 2, 3, 4, 6 };
        const int phases[] = { 0, 90, 180 };
        // Drawing inside the macro is fine because GoogleTest evaluates each argument once. The
        // checks have to stay in this order, though, since each one advances the replay.
        EXPECT_EQ (params.cycles, cycles[replay.nextInt (4)]);
        EXPECT_EQ (params.driftSeed, (juce::uint32) replay.nextInt());
        EXPECT_EQ (params.phaseDegrees, phases[replay.nextInt (3)]);

        // A false draw means two peaks, a true one a single peak.
        if (! replay.nextBool())
        {
            // One offset moves both peaks, which keeps them apart: the first lies at d + 4 and the
            // second between d + 10 and d + 18. With d = 2 that is 6, and 12 to 20.
            const int d = replay.nextInt (5);
            EXPECT_EQ (params.formantPeak, d + 4);
            EXPECT_EQ (params.formantPeak2, d + replay.nextInt (9) + 10);
        }
        else
        {
            const bool low = replay.nextFloat() < 0.7f;
            // A single peak falls on bands 4 to 12 in about 70% of cases and on 13 to 20
            // otherwise.
            EXPECT_EQ (params.formantPeak, low ? replay.nextInt (9) + 4 : replay.nextInt (8) + 13);
            EXPECT_EQ (params.formantPeak2, 0);
        }

        // Both generators must now be at the same position. Had the code drawn once more or once
        // less, their next numbers would differ.
        EXPECT_EQ (random.nextInt(), replay.nextInt()) << "no further draws";

        const ShapeParameters defaults;
        // The fields that belong to level-only shapes must stay untouched, so they are compared
        // exactly with a fresh default set.
        EXPECT_EQ (params.pulseWidth, defaults.pulseWidth);
        EXPECT_EQ (params.stackCentre, defaults.stackCentre);
        EXPECT_EQ (params.drawbar, defaults.drawbar);
        EXPECT_EQ (params.clangCount, defaults.clangCount);
    }
}

TEST (HarmonicShapes, LevelViewParametersStayInsideTheirRanges)
{
    // The candidate bands a clang partial may take. The band counts below leave 6, 4, 1 and 0 of
    // them in range, so the case with too few candidates is covered as well.
    const std::set<int> clangBands { 11, 13, 23, 29, 37, 43 };

    for (int bandCount : { 50, 30, 12, 10 })
        for (int seed = 1; seed <= 300; ++seed)
        {
            auto random = makeTestRandom (seed);
            const auto p = makeShapeParameters (viewSpectrumA, random, bandCount);
            SCOPED_TRACE ("seed " + std::to_string (seed) + ", band count " + std::to_string (bandCount));

            // Level views keep the phase at 0, unlike the other views, which draw it from 0, 90
            // and 180 degrees.
            EXPECT_EQ (p.phaseDegrees, 0);
            EXPECT_GE (p.pulseWidth, 0.1f);
            EXPECT_LT (p.pulseWidth, 0.45f);
            EXPECT_TRUE (p.stackCount == 3 || p.stackCount == 4);

            for (int k = 0; k < 4; ++k)
            {
                // The ranges are 3 to 8, 11 to 16, 19 to 24 and 27 to 32. They do not overlap, so
                // the centres always rise. All four are filled even when stackCount is 3, and they
                // do not shrink with the band count.
                EXPECT_GE (p.stackCentre[(size_t) k], 8 * k + 3);
                EXPECT_LE (p.stackCentre[(size_t) k], 8 * k + 8);
                EXPECT_GE (p.stackGain[(size_t) k], 0.45f);
                EXPECT_LT (p.stackGain[(size_t) k], 0.95f);
            }

            // The first drawbar is fixed at full level, and the second and fourth always sound.
            // The loop below covers the rest, each of which may also be off.
            EXPECT_EQ (p.drawbar[0], 1.0f);
            EXPECT_GE (p.drawbar[1], 0.45f);
            EXPECT_LT (p.drawbar[1], 0.85f);
            EXPECT_GE (p.drawbar[3], 0.3f);
            EXPECT_LT (p.drawbar[3], 0.7f);
            // A drawbar that is on lies between 0.25 and 0.9, divided by a factor that grows with
            // its index. For k = 4 the factor is the root of 2, giving about 0.177 to 0.636. The
            // small slack at the lower end absorbs float rounding.
            for (int k : { 2, 4, 5, 6, 7 })
                EXPECT_TRUE (p.drawbar[(size_t) k] == 0.0f
                             || (p.drawbar[(size_t) k] >= 0.25f / std::sqrt (1.0f + 0.25f * k) - 1.0e-6f
                                 && p.drawbar[(size_t) k] < 0.9f / std::sqrt (1.0f + 0.25f * k)));

            // Clang partials: distinct candidates inside the band count, rising, softer each.
            int candidates = 0;
            for (int band : clangBands)
                candidates += band <= bandCount ? 1 : 0;
            // At least two partials, unless fewer candidates fit: with 12 bands only band 11 is
            // left, so exactly one is expected, and with 10 bands none.
            EXPECT_GE (p.clangCount, std::min (2, candidates));
            EXPECT_LE (p.clangCount, std::min (4, candidates));

            for (int k = 0; k < p.clangCount; ++k)
            {
                const auto band = p.clangBand[(size_t) k];
                EXPECT_EQ (clangBands.count (band), 1u);
                EXPECT_LE (band, bandCount);
                if (k > 0)
                {
                    // Strictly greater, so this one check covers both the rising order and the
                    // absence of duplicates.
                    EXPECT_GT (band, p.clangBand[(size_t) k - 1]);
                }

                // The gain range shrinks by a fifth per partial: the third one, k = 2, lies
                // between 0.16 and 0.288. Neighbouring ranges overlap, so only the range of each
                // gain is checked, not the order of the gains.
                const float scale = std::pow (0.8f, (float) k);
                EXPECT_GE (p.clangGain[(size_t) k], 0.25f * scale - 1.0e-6f);
                EXPECT_LT (p.clangGain[(size_t) k], 0.45f * scale);
            }
        }
}

TEST (HarmonicShapes, RandomCurvePassesThroughItsPointsAndIsClamped)
{
    RandomCurvePoints points {};
    // A repeating ramp of 0, 0.25, 0.5, 0.75 and 1, so that neighbouring points always differ and
    // reading the wrong one is noticed.
    for (size_t k = 0; k < points.size(); ++k)
        points[k] = (float) (k % 5) / 4.0f;

    // Each segment starts on its second control point.
    for (int band = 0; band < 50; ++band)
        EXPECT_NEAR (randomCurveValue (points, band, 1), points[(size_t) band + 1], 1.0e-6f);
    // The last argument is the number of bands per segment. Band 8 with 4 bands each starts
    // segment 2, whose second control point is points[3].
    EXPECT_NEAR (randomCurveValue (points, 8, 4), points[3], 1.0e-6f);

    // Evenly spaced points give a straight line between them.
    points[0] = 0.0f;
    points[1] = 0.25f;
    points[2] = 0.5f;
    points[3] = 0.75f;
    // Band 1 of a two-band segment is half way between points[1] and points[2], and the mean of
    // 0.25 and 0.5 is 0.375.
    EXPECT_NEAR (randomCurveValue (points, 1, 2), 0.375f, 1.0e-6f);

    // A plateau 0, 1, 1, 0 overshoots to 1.125 half way: the curve stays at 1.
    points[2] = 1.0f;
    points[3] = 0.0f;
    points[1] = 1.0f;
    // The unclamped 1.125 is (9 + 9) / 16, from the half-way weights -1, 9, 9, -1 over 16 of a
    // Catmull-Rom curve, with both outer points at 0.
    EXPECT_FLOAT_EQ (randomCurveValue (points, 1, 2), 1.0f);
}

TEST (HarmonicShapes, RandomShapesComeFromTheViewsList)
{
    for (int view = 0; view <= 7; ++view)
        for (int bandCount : { 50, 17, 1, 0 })
            for (int seed = 1; seed <= 100; ++seed)
            {
                auto random = makeTestRandom (seed), again = makeTestRandom (seed);
                const auto shape = makeRandomShape (view, bandCount, random);
                SCOPED_TRACE ("view " + std::to_string (view) + ", seed " + std::to_string (seed));

                // Accepts the bare name or the name followed by its parameters. The opening
                // bracket is part of the prefix so that "Formant Stack" does not pass as
                // "Formant".
                bool named = false;
                for (int id : getShapesForView (view))
                    named = named || shape.description == getShapeName (id)
                                  || shape.description.startsWith (getShapeName (id) + " (");
                EXPECT_TRUE (named) << shape.description;

                // All 50 values are checked whatever the band count, as the result always has the
                // full length. With a count of 0, a view that is not a level view must be neutral
                // throughout.
                for (int i = 0; i < 50; ++i)
                {
                    const float value = shape.values[(size_t) i];
                    EXPECT_GE (value, 0.0f);
                    EXPECT_LE (value, 1.0f);
                    if (i >= bandCount && ! isLevelView (view))
                    {
                        EXPECT_EQ (value, getViewNeutralValue (view));
                    }
                }

                // The same seed must give the identical pick, down to the last bit of each value,
                // so the result may depend on nothing but the arguments.
                const auto replay = makeRandomShape (view, bandCount, again);
                EXPECT_EQ (replay.values, shape.values);
                EXPECT_EQ (replay.description, shape.description);
            }
}

TEST (HarmonicShapes, RandomBlendsStayInRangeAndAddUpTo100Percent)
{
    for (int view = 0; view <= 7; ++view)
        for (int bandCount : { 50, 23, 1 })
            for (int seed = 1; seed <= 300; ++seed)
            {
                auto random = makeTestRandom (seed), again = makeTestRandom (seed);
                const auto blend = makeRandomBlend (view, bandCount, random);
                SCOPED_TRACE ("view " + std::to_string (view) + ", seed " + std::to_string (seed) + ": "
                              + blend.description.toStdString());

                for (int i = 0; i < 50; ++i)
                {
                    const float value = blend.values[(size_t) i];
                    EXPECT_GE (value, 0.0f);
                    EXPECT_LE (value, 1.0f);
                    if (i >= bandCount && ! isLevelView (view))
                    {
                        // Exactly neutral, not merely close: the parts of a blend must not leave a
                        // rounding remainder on bands that are not in use.
                        EXPECT_EQ (value, getViewNeutralValue (view));
                    }
                }

                std::vector<int> percent;
                juce::StringArray names;
                splitDescription (blend.description, percent, names);

                int sum = 0;
                for (int p : percent)
                {
                    EXPECT_GE (p, 0);
                    sum += p;
                }
                // The parts are printed as whole numbers, and rounding each on its own could add
                // up to 99 or 101. The text must still come to exactly 100.
                EXPECT_EQ (sum, 100);

                // primary, [second], random, [fixed third shape]
                const int curveAt = names.indexOf ("random");
                // Stops the test here, because the code below indexes the names by this position
                // and a missing "random" would give -1.
                ASSERT_TRUE (curveAt == 1 || curveAt == 2);
                ASSERT_LE (names.size(), curveAt + 2);

                const auto& shapes = getShapesForView (view);
                const auto inList = [&] (const juce::String& name)
                {
                    for (int id : shapes)
                        if (getShapeName (id) == name)
                            return true;
                    return false;
                };

                EXPECT_TRUE (inList (names[0]));
                if (curveAt == 2)
                {
                    EXPECT_TRUE (inList (names[1]));
                    EXPECT_NE (names[1], names[0]) << "the second shape is never the primary";
                }

                // A name after "random" is the fixed third shape, which the phase and rate views
                // never have. It is Rising for the mix view, and Saw or Falling for the others.
                if (names.size() == curveAt + 2)
                {
                    EXPECT_TRUE (view != viewLfoPhase && view != viewLfoRate);
                    if (view == viewSpectralMix)
                        EXPECT_EQ (names[curveAt + 1], "Rising");
                    else
                        EXPECT_TRUE (names[curveAt + 1] == "Saw" || names[curveAt + 1] == "Falling");
                }

                const auto replay = makeRandomBlend (view, bandCount, again);
                EXPECT_EQ (replay.values, blend.values);
                EXPECT_EQ (replay.description, blend.description);
            }
}

// Guards against a blend that ignores its generator, which the replay checks above would not
// notice. The seeds are fixed, so the outcome is the same on every run.
TEST (HarmonicShapes, BlendsOfDifferentSeedsDiffer)
{
    auto first = makeTestRandom (1), second = makeTestRandom (2);
    EXPECT_NE (makeRandomBlend (viewSpectrumA, 50, first).values, makeRandomBlend (viewSpectrumA, 50, second).values);
}
