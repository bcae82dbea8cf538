#include "engine/dsp/BandPhases.h"
#include "engine/dsp/Lfo.h"
#include "engine/dsp/PartialKernels.h"
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"
#include "tests/engine/FastLfoPatch.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The LFO shapes, the random generator behind them, the drawn and stepped
// tables, the rates (free and tempo-synced) and the phase accessors.

namespace
{
    /**
        The generator's published formula, written out again here: (seed + 1)
        and the step through two odd constants, then the SplitMix64 mixing steps
        without the last shift; the top 24 bits scaled to [−1, 1).
    */
    std::uint32_t expectedWord (std::int64_t step, int seed)
    {
        std::uint64_t h = (std::uint64_t) ((std::int64_t) seed + 1) * 0xD1B54A32D192ED03ull
                          + (std::uint64_t) step * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return (std::uint32_t) (h >> 40);
    }

    float wordToValue (std::uint32_t word) { return (float) ((double) word / 8388608.0 - 1.0); }

    float cubicStep (double x) { return (float) ((3.0 - 2.0 * x) * x * x); }

    int shapeCode (const char* name) { return getLfoShapeNames().indexOf (name) + 1; }

    int divisionIndex (const char* name) { return getSyncDivisionNames().indexOf (name); }

    using PartialKernels::InstructionSet;

    using TestInstructionSets::nameOf;
    using TestInstructionSets::ScopedInstructionSet;
    using TestInstructionSets::supportedSets;

    /**
        How far a turned sine frame may lie from the shape: the float series
        the shape evaluates is itself about one float step of 1 (1.2e-7) from
        the true sine, and the turned rows are the true sine rounded once.
    */
    constexpr float turnedSineTolerance = 2.5e-7f;

    /** Equal to the bit: tells −0 from +0, which a float comparison does not. */
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    /**
        Phases where a shape or the cycle split could go wrong: both zeros, tiny
        negatives that round up to the next cycle, each side of every edge (0.47,
        0.5, 0.97), negatives, the end of the representable fraction, huge,
        infinite and NaN phases; then ordinary and large ones.
    */
    std::vector<double> awkwardPhases()
    {
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<double> phases { 0.0, -0.0, 1.0e-300, -1.0e-300, -1.0e-17, 1.0 - 1.0e-16, 0.25, -0.25, -3.7,
                                     0.03, 12345.678, 1.0e14 + 0.3, 9.99e14, 1.0e15, -1.0e15, 1.2e15 + 0.25,
                                     -1.2e15 - 0.25, 2251799813685247.5, -2251799813685247.5, 4503599627370496.0, 1.0e300, -1.0e300, inf, -inf,
                                     std::numeric_limits<double>::quiet_NaN(), -2.5, 7.999999999 };

        for (const double edge : { 0.5 - 0.03, 0.5, 1.0 - 0.03, 1.0 })
            for (const double cycle : { 0.0, 5.0, -4.0 })
            {
                const double at = cycle + edge;
                phases.insert (phases.end(), { at, std::nextafter (at, -inf), std::nextafter (at, inf) });
            }

        phases.push_back (std::nextafter (1.0e15, 0.0));
        phases.push_back (-std::nextafter (1.0e15, 0.0));

        juce::Random random (11);
        for (int i = 0; i < 600; ++i)
            phases.push_back ((random.nextDouble() - 0.5) * (i < 400 ? 2000.0 : 2.0e12));
        return phases;
    }

    /**
        Checks a frame of `length` rows of `stride` floats that started out all 7:
        the columns first ≤ b < last hold expected (row, column) to the bit, the
        others are untouched.
    */
    void expectFrame (const std::vector<float>& frame, int stride, int length, int first, int last,
                      const std::function<float (int, int)>& expected, const std::string& context)
    {
        for (int i = 0; i < length; ++i)
            for (int b = 0; b < stride; ++b)
            {
                const float value = frame[(size_t) (i * stride + b)];
                if (b < first || b >= last)
                    ASSERT_EQ (value, 7.0f) << "column " << b << " is not the frame's to fill";
                else
                    ASSERT_TRUE (sameBits (value, expected (i, b))) << context << ", row " << i << ", column " << b;
            }
    }

    /**
        The bands of the band-level pass tests: 50 bands at their own ratios
        (some 0), positions and starts, every sixth without depth.
    */
    struct BandLevelsCase
    {
        static constexpr int bands = 50;
        std::array<float, bands> ratio {}, position {}, bandDepth {};
        std::array<double, bands> start {};

        explicit BandLevelsCase (const std::function<double (int)>& startOf)
        {
            for (int b = 0; b < bands; ++b)
            {
                const auto i = (size_t) b;
                ratio[i] = b % 7 == 0 ? 0.0f : 0.2f * (float) b - 3.0f;
                position[i] = 0.0137f * (float) b - 0.2f;
                bandDepth[i] = b % 6 == 1 ? 0.0f : 1.0f;
                start[i] = startOf (b);
            }
        }

        /**
            Runs a pass at depth 0.4 on levels of a fixed pattern, then checks
            every band against one call per band below count (value at the
            band's phase) added the plain way, and the others untouched.
        */
        void check (double advance, int count, const std::function<float (int, double)>& value,
                    const std::function<void (float*)>& pass, const std::string& context) const
        {
            std::array<float, bands> levels {}, expected {};
            for (int b = 0; b < bands; ++b)
                levels[(size_t) b] = expected[(size_t) b] = 0.1f * (float) (b % 4) - 0.15f;

            for (int b = 0; b < count; ++b)
            {
                const auto i = (size_t) b;
                const double phase = (double) ratio[i] * advance + start[i] + (double) position[i];
                if (bandDepth[i] != 0.0f)
                    expected[i] = expected[i] + value (b, phase) * 0.4f;
            }

            pass (levels.data());
            for (int b = 0; b < bands; ++b)
                ASSERT_TRUE (sameBits (levels[(size_t) b], expected[(size_t) b]))
                    << context << ", advance " << advance << ", count " << count << ", band " << b << ": "
                    << levels[(size_t) b] << " against " << expected[(size_t) b];
        }
    };

    /**
        A drawn shape and steps with their per-block copies as the voices read
        them, and the value one plain call gives for any code: the drawn points
        jagged, a −0 among them, and five steps, so the copies' wrap points
        matter and the count is no power of two.
    */
    struct ShapeTables
    {
        static constexpr int stepCount = 5;
        DrawnLfoShape drawn;
        SteppedLfoShape steps;
        LfoShapeTable drawnCopy, stepsCopy;

        ShapeTables()
        {
            for (int i = 0; i < LfoShapes::numDrawnPoints; ++i)
                drawn[(size_t) i] = i == 64 ? -0.0f : std::sin ((float) i * 0.37f) * (i % 3 == 0 ? -1.0f : 0.8f);
            for (int i = 0; i < LfoShapes::numSteps; ++i)
                steps[(size_t) i] = i == 2 ? -0.0f : (float) i / 8.0f - 0.9f;
            drawnCopy.copyDrawn (drawn);
            stepsCopy.copySteps (steps, stepCount);
        }

        const LfoShapeTable* tableFor (int code) const
        {
            if (code == LfoShapes::drawn)
                return &drawnCopy;
            return code == LfoShapes::stepped || code == LfoShapes::ramped ? &stepsCopy : nullptr;
        }

        float value (int code, double phase, int seed) const
        {
            if (code == LfoShapes::drawn)
                return getDrawnLfoValue (drawn, phase);
            if (code == LfoShapes::stepped || code == LfoShapes::ramped)
                return getSteppedLfoValue (steps, stepCount, phase, code == LfoShapes::ramped);
            return getLfoShapeValue (code, phase, seed);
        }
    };
}

//==============================================================================
TEST (HashedRandom, MatchesThePublishedMixingFunction)
{
    // Words computed offline from the formula, then the same formula in the test for a wide sweep.
    struct Known { std::int64_t step; int seed; std::uint32_t word; };
    const Known known[] = {
        { 0, 0, 8522164u }, { 1, 0, 2953000u }, { -1, 0, 13976259u }, { 5, 1000, 6474439u },
        { 123456789, 2047, 2959585u }, { -7, -3, 1968631u }, { 1099511627776LL, 7, 11685692u },
    };

    for (const auto& k : known)
    {
        EXPECT_EQ (expectedWord (k.step, k.seed), k.word) << "the test's own formula";
        EXPECT_EQ (hashedRandom (k.step, k.seed), wordToValue (k.word)) << "step " << k.step << ", seed " << k.seed;
    }

    for (int seed : { 0, 1, 999, 1000, 2047, -5, 1048575 + 2000, std::numeric_limits<int>::max() })
        for (std::int64_t step = -300; step <= 300; step += 7)
            ASSERT_EQ (hashedRandom (step, seed), wordToValue (expectedWord (step, seed))) << step << ", " << seed;
}

TEST (HashedRandom, IsPureInRangeAndSpreadsOverIt)
{
    float lowest = 1.0f, highest = -1.0f;
    double sum = 0.0;
    std::set<float> distinct;

    for (std::int64_t step = 0; step < 20000; ++step)
    {
        const float v = hashedRandom (step, 1001);
        ASSERT_EQ (v, hashedRandom (step, 1001));
        ASSERT_GE (v, -1.0f);
        ASSERT_LT (v, 1.0f);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
        sum += v;
        distinct.insert (v);
    }

    EXPECT_LT (lowest, -0.999f);
    EXPECT_GT (highest, 0.999f);
    EXPECT_NEAR (sum / 20000.0, 0.0, 0.02);
    EXPECT_GT (distinct.size(), 19900u);
    EXPECT_NE (hashedRandom (3, 1000), hashedRandom (3, 1001)) << "seeds give independent sequences";
}

//==============================================================================
TEST (LfoShapes, AnalyticShapesAtTheirLandmarks)
{
    struct Case { const char* shape; double phase; float expected; };
    const Case cases[] = {
        { "Sine", 0.25, 1.0f },       { "Sine", 0.75, -1.0f },       { "Sine", 3.5, 0.0f },
        { "Triangle", 0.0, -1.0f },   { "Triangle", 0.5, 1.0f },     { "Triangle", 0.25, 0.0f },
        { "Saw", 0.0, 1.0f },         { "Saw", 0.5, 0.0f },          { "Saw", 0.97, -0.94f },
        { "Saw", 0.985, 0.03f },      { "Saw", 1.0 - 1.0e-12, 1.0f },
        { "Square", 0.2, 1.0f },      { "Square", 0.485, 0.0f },     { "Square", 0.5, -1.0f },
        { "Square", 0.9, -1.0f },     { "Square", 0.985, 0.0f },
        // Negative phases take the floor: −0.75 is a quarter into its cycle.
        { "Sine", -0.75, 1.0f },      { "Triangle", -0.5, 1.0f },    { "Saw", -1.0, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (getLfoShapeValue (shapeCode (c.shape), c.phase, 0), c.expected, 2.0e-6f) << c.shape << " at " << c.phase;

    EXPECT_EQ (getLfoShapeValue (0, 0.3, 0), getLfoShapeValue (1, 0.3, 0)) << "unknown codes give the sine";
    EXPECT_EQ (getLfoShapeValue (42, 0.3, 0), getLfoShapeValue (1, 0.3, 0));
}

TEST (LfoShapes, TheSineIsSineOfTheCycleToFloatPrecision)
{
    double worst = 0.0;
    for (int i = -20000; i <= 20000; ++i)
    {
        const double phase = i / 10007.0;
        worst = std::max (worst, std::abs ((double) getLfoShapeValue (1, phase, 0) - std::sin (juce::MathConstants<double>::twoPi * phase)));
    }
    EXPECT_LT (worst, 2.5e-7);
}

TEST (LfoShapes, SampleAndHoldGlidesFromThePreviousValueOverThreePercent)
{
    const int sh = shapeCode ("S&H");

    for (const std::int64_t k : { 0LL, 5LL, -3LL })
    {
        const float previous = hashedRandom (k - 1, 17);
        const float value = hashedRandom (k, 17);
        const auto at = [&] (double c) { return getLfoShapeValue (sh, (double) k + c, 17); };

        EXPECT_FLOAT_EQ (at (0.0), previous);
        EXPECT_NEAR (at (0.015), previous + (value - previous) * cubicStep (0.5), 1.0e-6f);
        EXPECT_FLOAT_EQ (at (0.03), value);
        EXPECT_FLOAT_EQ (at (0.6), value);
    }
}

TEST (LfoShapes, RandomIsASmoothSplineThroughOneValuePerCycle)
{
    const int random = shapeCode ("Random");

    for (std::int64_t k = -4; k < 40; ++k)
    {
        const auto p = [&] (std::int64_t i) { return hashedRandom (i, 1002); };
        ASSERT_FLOAT_EQ (getLfoShapeValue (random, (double) k, 1002), p (k));

        // Half-way, the Catmull-Rom weights are −1/16, 9/16, 9/16, −1/16 (clamped to −1..1).
        const float mid = juce::jlimit (-1.0f, 1.0f, (-p (k - 1) + 9.0f * p (k) + 9.0f * p (k + 1) - p (k + 2)) / 16.0f);
        ASSERT_NEAR (getLfoShapeValue (random, (double) k + 0.5, 1002), mid, 1.0e-6f);

        // Continuous across the cycle boundary.
        ASSERT_NEAR (getLfoShapeValue (random, (double) k + 1.0 - 1.0e-9, 1002), p (k + 1), 1.0e-5f);
    }

    for (double phase = -3.0; phase < 30.0; phase += 0.0137)
    {
        const float v = getLfoShapeValue (random, phase, 3);
        ASSERT_TRUE (v >= -1.0f && v <= 1.0f) << phase;
    }
}

TEST (LfoShapes, NonFiniteOrHugePhasesGiveAFiniteValue)
{
    for (int code = 1; code <= 6; ++code)
        for (const double phase : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e300, -1.0e18 })
            EXPECT_TRUE (std::isfinite (getLfoShapeValue (code, phase, 0))) << code;
}

//==============================================================================
TEST (LfoTables, DrawnSteppedAndRampedShapesReadTheLfosOwnTables)
{
    RenderFixture fixture;
    auto& p = fixture.processor;

    for (int i = 0; i < LfoShapes::numDrawnPoints; ++i)
        p.setDrawnShapePoint (2, i, (float) i / 128.0f);
    p.setDrawnShapePoint (2, 0, -0.5f);

    const int drawn = shapeCode ("Drawn"), stepped = shapeCode ("Stepped"), ramped = shapeCode ("Ramped");

    EXPECT_FLOAT_EQ (p.getLfoValue (2, drawn, 127.5 / 128.0, 0), 0.5f * (127.0f / 128.0f - 0.5f)) << "the last point blends into the first";
    EXPECT_FLOAT_EQ (p.getLfoValue (2, drawn, 10.25 / 128.0, 0), 10.25f / 128.0f);
    EXPECT_FLOAT_EQ (p.getLfoValue (2, drawn, 0.0, 0), -0.5f);
    EXPECT_FLOAT_EQ (p.getLfoValue (1, drawn, 0.25, 0), 1.0f) << "every other LFO keeps its sine cycle";

    // Five steps: 0.99 falls on step 4; the ramp blends step 4 toward step 0.
    fixture.setParameter ("lfo3Steps", 5.0f);
    const float steps[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.9f, -1.0f };
    for (int i = 0; i < 6; ++i)
        p.setSteppedShapeStep (2, i, steps[i]);

    EXPECT_FLOAT_EQ (p.getLfoValue (2, stepped, 0.99, 0), 0.9f);
    EXPECT_FLOAT_EQ (p.getLfoValue (2, stepped, 0.0, 0), 0.1f);
    EXPECT_NEAR (p.getLfoValue (2, ramped, 0.99, 0), 0.9f + (0.1f - 0.9f) * 0.95f, 1.0e-5f);
    EXPECT_NEAR (p.getLfoValue (2, ramped, 0.3, 0), 0.2f + (0.3f - 0.2f) * 0.5f, 1.0e-5f);
    EXPECT_FLOAT_EQ (p.getLfoValue (2, stepped, -0.01, 0), 0.9f) << "a negative phase counts from the cycle's end";
}

TEST (LfoTables, StepCountIsClampedAndSettersIgnoreWhatIsOutOfRange)
{
    RenderFixture fixture;
    auto& p = fixture.processor;

    // The parameter itself cannot leave 2..16; a raw value outside still reads inside.
    auto* steps = p.parameters.getRawParameterValue ("lfo2Steps");
    steps->store (1.0f);
    EXPECT_EQ (p.getLfoStepCount (1), 2);
    steps->store (20.0f);
    EXPECT_EQ (p.getLfoStepCount (1), 16);
    steps->store (7.4f);
    EXPECT_EQ (p.getLfoStepCount (1), 7);

    const auto drawnBefore = p.drawnShapeToText (3);
    const auto steppedBefore = p.steppedShapeToText (0);
    p.setDrawnShapePoint (3, 128, 0.5f);
    p.setDrawnShapePoint (3, -1, 0.5f);
    p.setDrawnShapePoint (4, 5, 0.5f);
    p.setSteppedShapeStep (0, 16, 0.5f);
    p.setSteppedShapeStep (-1, 0, 0.5f);
    EXPECT_EQ (p.drawnShapeToText (3), drawnBefore);
    EXPECT_EQ (p.steppedShapeToText (0), steppedBefore);

    p.setDrawnShapePoint (3, 5, 3.0f);
    p.setSteppedShapeStep (1, 15, -7.0f);
    p.setSteppedShapeStep (1, 14, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ ((float) p.lfoShapes.drawn[3][5], 1.0f);
    EXPECT_EQ ((float) p.lfoShapes.stepped[1][15], -1.0f);
    EXPECT_EQ ((float) p.lfoShapes.stepped[1][14], 0.0f);

    fixture.setParameter ("lfo4Waveform", 8.0f);
    fixture.setParameter ("lfoWaveform", 0.0f);
    EXPECT_EQ (p.getLfoShapeCode (3), 9);
    EXPECT_EQ (p.getLfoShapeCode (0), 1);
}

//==============================================================================
TEST (LfoRate, FreeInHertzOrSyncedToTheClampedHostTempo)
{
    struct Case { const char* division; double bpm; double expectedHz; };
    const Case cases[] = {
        { "1/4", 120.0, 2.0 },   { "4 bars", 120.0, 0.125 }, { "1/8T", 10.0, 1.0 },   // 10 bpm counts as 20
        { "1/32", 2000.0, 999.0 / 60.0 * 8.0 },  { "1/4.", 90.0, 1.0 },  { "1/1", 60.0, 0.25 },
    };

    for (const auto& c : cases)
    {
        RenderFixture fixture;
        FakePlayHead head;
        head.bpm = c.bpm;
        fixture.processor.setPlayHead (&head);
        fixture.setParameter ("lfo3Sync", 1.0f);
        fixture.setParameter ("lfo3Division", (float) divisionIndex (c.division));
        fixture.render (fixture.blockSize);
        EXPECT_NEAR (fixture.processor.getLfoRateHz (2), c.expectedHz, 1.0e-9) << c.division << " at " << c.bpm;
        fixture.processor.setPlayHead (nullptr);
    }

    RenderFixture fixture;
    fixture.setParameter ("lfo3Speed", 3.5f);
    EXPECT_NEAR (fixture.processor.getLfoRateHz (2), 3.5, 1.0e-6);
    fixture.setParameter ("lfo3Sync", 1.0f);
    fixture.setParameter ("lfo3Division", (float) divisionIndex ("1/16"));
    EXPECT_NEAR (fixture.processor.getLfoRateHz (2), 8.0, 1.0e-9) << "120 bpm without a host";
}

TEST (LfoPhases, AccessorsReportTheBandAndSharedPhases)
{
    RenderFixture fixture;
    auto& p = fixture.processor;

    EXPECT_EQ (p.getLfoPhase (0), 0.0);
    p.setBandLfoPosition (0, 0.25f);
    p.bandLfoPhases[0].store (3.5);
    p.bandLfoPhases[49].store (1.25);
    p.sharedLfoPhases[2].store (7.75);

    EXPECT_DOUBLE_EQ (p.getLfoPhase (0), 3.75);
    EXPECT_DOUBLE_EQ (p.getLfoPhase (3), 7.75);
    EXPECT_EQ (p.getLfoPhase (4), 0.0);
    EXPECT_EQ (p.getLfoPhase (-1), 0.0);
    EXPECT_DOUBLE_EQ (p.getBandLfoPhase (0), 3.5);
    EXPECT_DOUBLE_EQ (p.getBandLfoPhase (49), 1.25);
    EXPECT_EQ (p.getBandLfoPhase (50), 0.0);

    p.initBandLfoPhases();
    EXPECT_EQ (p.getBandLfoPhase (0), 0.0);
    EXPECT_EQ (p.getBandLfoPhase (49), 0.0);
}

TEST (LfoPhases, EveryBandRunsAtItsRatioAndGlidesBackAfterARatioChange)
{
    RenderFixture fixture (48000.0, 480);
    auto& p = fixture.processor;
    fixture.usePlainPatch();
    fixture.setParameter ("lfoSync", 0.0f);
    fixture.setParameter ("lfoSpeed", 2.0f);
    p.setBandLfoSpeed (3, 1.0f);   // twice the master rate

    fixture.render (48000);   // one second: the master LFO has turned twice
    EXPECT_NEAR (p.masterLfoPhase, 2.0, 1.0e-6);
    EXPECT_NEAR (p.getBandLfoPhase (3), 4.0, 1.0e-6);
    EXPECT_NEAR (p.getBandLfoPhase (0), 2.0, 1.0e-6);

    // Back to ratio 1: the band keeps running at 1× and is pulled toward its
    // whole-cycle relation to the master (0.3 s time constant), not snapped.
    p.setBandLfoSpeed (3, 0.0f);
    p.bandLfoPhases[3].store (p.getBandLfoPhase (3) + 0.2);
    fixture.render (480);
    const double offset = p.getBandLfoPhase (3) - p.masterLfoPhase;
    EXPECT_NEAR (offset - std::round (offset), 0.2 * std::exp (-0.01 / 0.3), 1.0e-6);
    fixture.render (48000);
    const double later = p.getBandLfoPhase (3) - p.masterLfoPhase;
    EXPECT_NEAR (later - std::round (later), 0.2 * std::exp (-48480.0 / (48000.0 * 0.3)), 1.0e-6);
}

TEST (LfoPhases, ThePullIsTheWrittenRuleToTheBitInEveryBuild)
{
    // Every product and sum rounded on its own, as written here (this file
    // fuses no multiply-add): a build whose compiler fused one would drift
    // from the others in the last bits. Ratios up to 32, phases near 0 (where
    // a fused product shows) and far from it,
    // ties of the rounding (d = ±0.5) and an odd count that ends mid-vector.
    constexpr int count = 53;
    alignas (64) std::array<double, 56> start {};
    alignas (64) std::array<float, 56> ratios {};
    for (int b = 0; b < count; ++b)
    {
        ratios[(size_t) b] = b % 7 == 0 ? 1.0f : 0.25f + 0.61f * (float) b;
        start[(size_t) b] = b % 2 == 0 ? 0.0371 * (double) b - 0.9 : 1234.5678 * (double) (b + 1) / 3.0;
    }
    start[7] = 3.0;   // with ratio 1, advance 0 and lfoPhase 2.5: d = −0.5, a tie
    ratios[7] = 1.0f;

    const double lfoPhase = 2.5, advance = 0.0, pull = 0.0137;
    auto expected = start;
    for (size_t b = 0; b < (size_t) count; ++b)
    {
        const double ratio = ratios[b];
        const double q = expected[b] + advance * ratio;
        const double d = ratio * lfoPhase - q;
        expected[b] = q + (d - std::round (d)) * pull;
    }
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        auto phases = start;
        BandPhases::pull (phases.data(), ratios.data(), lfoPhase, advance, pull, count);
        EXPECT_EQ (std::memcmp (phases.data(), expected.data(), sizeof (double) * count), 0) << nameOf (set);
        EXPECT_EQ (phases[count], 0.0) << nameOf (set) << ": a band past the count moved";

        // And with the phases moving on by a stretch.
        phases = start;
        auto moved = start;
        for (size_t b = 0; b < (size_t) count; ++b)
        {
            const double ratio = ratios[b];
            const double q = moved[b] + 0.0123 * ratio;
            const double d = ratio * 0.731 - q;
            moved[b] = q + (d - std::round (d)) * pull;
        }
        BandPhases::pull (phases.data(), ratios.data(), 0.731, 0.0123, pull, count);
        EXPECT_EQ (std::memcmp (phases.data(), moved.data(), sizeof (double) * count), 0) << nameOf (set);
    }
}

TEST (LfoShapes, ACycleCacheNeverChangesAValue)
{
    // Runs forward through cycles, jumps back, switches seeds: the memo must
    // give exactly what a fresh evaluation gives.
    juce::Random random (5);
    for (const int code : { (int) LfoShapes::random, (int) LfoShapes::sampleAndHold })
    {
        LfoCycleCache cache;
        double phase = -2.3;

        for (int i = 0; i < 5000; ++i)
        {
            const int seed = i % 700 < 600 ? 1001 : 1002 + i % 3;
            phase = i % 997 == 0 ? phase - 7.1 : phase + 0.013 * random.nextDouble();
            ASSERT_EQ (getLfoShapeValue (code, phase, seed, cache), getLfoShapeValue (code, phase, seed))
                << code << " at " << phase << ", seed " << seed;
        }
    }
}

TEST (LfoShapes, TheSharedBandRowsEqualDirectEvaluation)
{
    RenderFixture fixture (48000.0, 256);
    auto& p = fixture.processor;

    for (const int code : { 1, 5, 6, 7, 9 })
    {
        fixture.setParameter ("lfoWaveform", (float) (code - 1));
        fixture.setParameter ("lfoSpeed", 7.0f);
        p.setBandLfoSpeed (9, 0.7f);
        p.setBandLfoPosition (9, 0.3f);
        fixture.render (256 * 5);
        p.prepareMasterLfoBlockData (256);

        const float* row = p.getBandLfoRow (9);
        ASSERT_NE (row, nullptr);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (row[i], p.getBandLfoValue (9, i)) << "shape " << code << ", sample " << i;
    }

    p.prepareMasterLfoBlockData (257);
    EXPECT_EQ (p.getBandLfoRow (9), nullptr) << "a block longer than the cache is computed directly";
    EXPECT_EQ (p.getBandLfoRow (50), nullptr);
}

//==============================================================================
TEST (LfoBatch, EveryShapeGivesTheScalarValuesBitForBitOnEveryBuild)
{
    // Every code (the table codes and unknown ones give the sine here), every
    // count from 1 (the loops' tails) and every build: the same bits as one call per phase.
    const auto phases = awkwardPhases();
    const int total = (int) phases.size();
    std::vector<float> out ((size_t) total);

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (int code = -1; code <= 10; ++code)
        {
            for (int count = 1; count <= 19; ++count)
            {
                getLfoShapeValues (code, phases.data() + 7, 900, 3, nullptr, out.data(), count);
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE (sameBits (out[(size_t) i], getLfoShapeValue (code, phases[(size_t) (7 + i)], 900 + 3 * i)))
                        << nameOf (set) << ", shape " << code << ", count " << count << ", element " << i;
            }

            getLfoShapeValues (code, phases.data(), 900, 3, nullptr, out.data(), total);
            for (int i = 0; i < total; ++i)
            {
                const float expected = getLfoShapeValue (code, phases[(size_t) i], 900 + 3 * i);
                ASSERT_TRUE (sameBits (out[(size_t) i], expected))
                    << nameOf (set) << ", shape " << code << " at " << phases[(size_t) i] << ": " << out[(size_t) i]
                    << " against " << expected;
                ASSERT_TRUE (std::isfinite (out[(size_t) i]));
            }
        }
    }
}

TEST (LfoBatch, RandomShapesKeepOneCycleCachePerElement)
{
    // Fifty bands moving at their own rates through many cycles, a batch per
    // step with each band's cache: the values of fresh single calls throughout.
    constexpr int bands = 50;
    std::array<LfoCycleCache, bands> caches {};
    std::array<double, bands> phases {};
    std::array<float, bands> out {};

    for (const int code : { (int) LfoShapes::random, (int) LfoShapes::sampleAndHold })
        for (int step = 0; step < 400; ++step)
        {
            for (int b = 0; b < bands; ++b)
                phases[(size_t) b] = -3.0 + step * (0.01 + 0.007 * b) + (step % 97 == 0 ? -5.0 : 0.0);

            getLfoShapeValues (code, phases.data(), 1000 + 1, 3, caches.data(), out.data(), bands);
            for (int b = 0; b < bands; ++b)
                ASSERT_TRUE (sameBits (out[(size_t) b], getLfoShapeValue (code, phases[(size_t) b], 1001 + 3 * b)))
                    << "shape " << code << ", step " << step << ", band " << b;
        }
}

TEST (LfoBatch, TheProcessorsBatchReadsTheSameTablesAsOneCall)
{
    RenderFixture fixture;
    auto& p = fixture.processor;
    fixture.setParameter ("lfo3Steps", 5.0f);
    for (int i = 0; i < LfoShapes::numDrawnPoints; ++i)
        p.setDrawnShapePoint (2, i, std::sin ((float) i * 0.37f));
    for (int i = 0; i < LfoShapes::numSteps; ++i)
        p.setSteppedShapeStep (2, i, (float) i / 8.0f - 1.0f);

    const auto phases = awkwardPhases();
    const int total = (int) phases.size();
    std::vector<float> out ((size_t) total);
    std::vector<LfoCycleCache> caches ((size_t) total);

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (int code = 1; code <= 9; ++code)
            for (const int lfo : { 0, 2 })
            {
                p.getLfoValues (lfo, code, phases.data(), 5, 3, code % 2 == 0 ? caches.data() : nullptr, out.data(), total);
                for (int i = 0; i < total; ++i)
                    ASSERT_TRUE (sameBits (out[(size_t) i], p.getLfoValue (lfo, code, phases[(size_t) i], 5 + 3 * i)))
                        << nameOf (set) << ", shape " << code << ", LFO " << lfo << " at " << phases[(size_t) i];
            }
    }
}

TEST (LfoBatch, BandLevelsGainEachBandsValueTimesTheDepth)
{
    // The voices' "Band Levels" pass: every count (vector tails included),
    // bands without depth left alone, every phase kind through the starts;
    // the levels must equal one call per band added the plain way.
    const auto phases = awkwardPhases();
    const BandLevelsCase bands ([&] (int b) { return phases[(size_t) (b * 5) % phases.size()]; });

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const int code : { 0, 1, 2, 3, 4 })
            for (const double advance : { 0.0, 0.37, -12.5 })
                for (int count = 1; count <= BandLevelsCase::bands; ++count)
                    ASSERT_NO_FATAL_FAILURE (bands.check (advance, count, [&] (int, double phase)
                    {
                        return getLfoShapeValue (code, phase, 0);
                    }, [&] (float* levels)
                    {
                        addPlainLfoToBands (code, advance, bands.ratio.data(), bands.start.data(), bands.position.data(),
                                            bands.bandDepth.data(), 0.4f, levels, count);
                    }, std::string (nameOf (set)) + ", shape " + std::to_string (code)));
    }
}

TEST (LfoBatch, AnyShapeOnTheBandsEqualsOneCallPerBand)
{
    // addLfoToBands with every code: the random ones with a memo carried from
    // call to call (bands staying in their cycle, crossing into the next,
    // jumping back, the seeds changing) and without one, the table codes from
    // the copied points; every count (the vector tails), every phase kind
    // through the starts, bands without depth and past the count left alone,
    // every build: the levels of one plain call per band added the plain way.
    // The same for the values made once (getLfoBandValues) and added
    // (addLfoValuesToBands), as voices take a shared LFO's bands; added at a
    // second depth, as a second voice would, they give addLfoToBands's levels.
    const ShapeTables tables;
    const auto phases = awkwardPhases();
    const BandLevelsCase bands ([&] (int b) { return b % 2 == 0 ? phases[(size_t) (b * 5) % phases.size()] : 0.07 * b - 1.3; });
    constexpr int most = BandLevelsCase::bands;

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (int code = -1; code <= 10; ++code)
        {
            LfoCycleColumns memo;
            for (int call = 0; call < 120; ++call)
            {
                const double advance = call < 100 ? 0.013 * call : 9.0 - 3.7 * call;
                const int count = call < 20 ? call + 1 : (call < 40 ? most - (call - 20) : most);
                LfoShapeSource shape;
                shape.shapeCode = code;
                shape.table = tables.tableFor (code);
                shape.cycles = call % 17 == 16 ? nullptr : &memo;
                shape.firstSeed = call < 60 ? 1001 : 2002;
                shape.seedStep = call < 80 ? 3 : 1;

                const auto context = std::string (nameOf (set)) + ", shape " + std::to_string (code) + ", call "
                                     + std::to_string (call);
                const auto plainValue = [&] (int b, double phase)
                {
                    return tables.value (code, phase, shape.firstSeed + shape.seedStep * b);
                };
                ASSERT_NO_FATAL_FAILURE (bands.check (advance, count, plainValue, [&] (float* levels)
                {
                    addLfoToBands (shape, advance, bands.ratio.data(), bands.start.data(), bands.position.data(),
                                   bands.bandDepth.data(), 0.4f, levels, count);
                }, context));

                std::array<float, most> values {};
                getLfoBandValues (shape, advance, bands.ratio.data(), bands.start.data(), bands.position.data(),
                                  values.data(), count);
                ASSERT_NO_FATAL_FAILURE (bands.check (advance, count, plainValue, [&] (float* levels)
                {
                    addLfoValuesToBands (values.data(), bands.bandDepth.data(), 0.4f, levels, count);
                }, context + ", values made once"));

                std::array<float, most> levels {}, direct {};
                for (int b = 0; b < most; ++b)
                    levels[(size_t) b] = direct[(size_t) b] = 0.3f - 0.05f * (float) (b % 5);
                addLfoValuesToBands (values.data(), bands.bandDepth.data(), -0.7f, levels.data(), count);
                addLfoToBands (shape, advance, bands.ratio.data(), bands.start.data(), bands.position.data(),
                               bands.bandDepth.data(), -0.7f, direct.data(), count);
                for (int b = 0; b < most; ++b)
                    ASSERT_TRUE (sameBits (levels[(size_t) b], direct[(size_t) b])) << context << ", band " << b;
            }
        }
    }
}

TEST (LfoBatch, TurnedSinesFollowTheShapeAndLeaveBandsWithoutDepth)
{
    // Sixteen turns (a block of sub-blocks) from the shape's values at each
    // band's phase: the sines stay within 2e-6 of the shape at the advanced
    // phases, on every build, fast and slow bands alike, and only bands with
    // depth move. The padding lanes stay 0.
    constexpr int bands = 50, padded = 56, turns = 16;
    alignas (64) std::array<float, padded> sine {}, cosine {}, turnSine {}, turnCosine {}, bandDepth {}, levels {};
    std::array<double, bands> start {}, step {};

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (int b = 0; b < bands; ++b)
        {
            const auto i = (size_t) b;
            start[i] = 0.0731 * b - 1.3;
            step[i] = 1.0e-4 * (b % 9) * (b % 2 == 0 ? 1.0 : -1.0) + (b == 3 ? 0.05 : 0.0);
            sine[i] = getLfoShapeValue (LfoShapes::sine, start[i], 0);
            cosine[i] = getLfoShapeValue (LfoShapes::sine, start[i] + 0.25, 0);
            const double angle = juce::MathConstants<double>::twoPi * step[i];
            turnSine[i] = (float) std::sin (angle);
            turnCosine[i] = (float) std::cos (angle);
            bandDepth[i] = b % 6 == 1 ? 0.0f : 0.5f;
        }

        for (int k = 0; k <= turns; ++k)
        {
            levels.fill (0.25f);
            turnSineOntoBands (sine.data(), cosine.data(), turnSine.data(), turnCosine.data(), bandDepth.data(), 2.0f,
                               levels.data(), padded, k > 0);
            for (int b = 0; b < bands; ++b)
            {
                const auto i = (size_t) b;
                const float shape = getLfoShapeValue (LfoShapes::sine, start[i] + k * step[i], 0);
                ASSERT_NEAR (sine[i], shape, 2.0e-6) << nameOf (set) << ", band " << b << ", turn " << k;
                const float expected = bandDepth[i] == 0.0f ? 0.25f : 0.25f + sine[i] * 2.0f;
                ASSERT_TRUE (sameBits (levels[i], expected)) << nameOf (set) << ", band " << b;
            }
            for (int b = bands; b < padded; ++b)
                ASSERT_EQ (sine[(size_t) b], 0.0f);
        }
    }
}

TEST (LfoBatch, SeveralTurnedSinesInOnePassEqualOnePassEach)
{
    // One, two and three LFOs, turning or not, with bands without depth:
    // the fused pass gives the levels and the turned sines of
    // the single passes one after another, bit for bit, on every build.
    constexpr int padded = 56, most = 3;
    using Row = std::array<float, padded>;
    std::array<Row, most> sine {}, cosine {}, turnSine {}, turnCosine {};
    alignas (64) Row bandDepth {}, start {};
    for (int b = 0; b < 50; ++b)
    {
        const auto i = (size_t) b;
        bandDepth[i] = b % 7 == 2 ? 0.0f : 0.5f;
        start[i] = 0.1f - 0.013f * (float) b;
        for (size_t k = 0; k < (size_t) most; ++k)
        {
            const double phase = 0.021 * b + 0.37 * (double) k, angle = 0.0043 * (b + 1) * (k + 1);
            sine[k][i] = getLfoShapeValue (LfoShapes::sine, phase, 0);
            cosine[k][i] = getLfoShapeValue (LfoShapes::sine, phase + 0.25, 0);
            turnSine[k][i] = (float) std::sin (angle);
            turnCosine[k][i] = (float) std::cos (angle);
        }
    }
    const float depths[most] = { 0.4f, -0.27f, 0.9f };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (int n = 1; n <= most; ++n)
            for (const bool turn : { false, true })
            {
                auto oneSine = sine, oneCosine = cosine, fusedSine = sine, fusedCosine = cosine;
                alignas (64) Row one = start, fused = start;
                TurnedBandSines lfos;
                lfos.count = n;
                lfos.turn = turn;
                for (int k = 0; k < n; ++k)
                {
                    const auto j = (size_t) k;
                    turnSineOntoBands (oneSine[j].data(), oneCosine[j].data(), turnSine[j].data(), turnCosine[j].data(),
                                       bandDepth.data(), depths[j], one.data(), padded, turn);
                    lfos.sine[j] = fusedSine[j].data();
                    lfos.cosine[j] = fusedCosine[j].data();
                    lfos.turnSine[j] = turnSine[j].data();
                    lfos.turnCosine[j] = turnCosine[j].data();
                    lfos.depth[j] = depths[j];
                }
                turnSinesOntoBands (lfos, bandDepth.data(), fused.data(), padded);

                for (size_t i = 0; i < (size_t) padded; ++i)
                {
                    ASSERT_TRUE (sameBits (fused[i], one[i])) << nameOf (set) << ", " << n << " LFOs, band " << i;
                    for (size_t k = 0; k < (size_t) n; ++k)
                        ASSERT_TRUE (sameBits (fusedSine[k][i], oneSine[k][i]) && sameBits (fusedCosine[k][i], oneCosine[k][i]))
                            << nameOf (set) << ", LFO " << k << ", band " << i;
                }
            }
    }
}

TEST (LfoBatch, TurnedSinesAreTheSameBitsInEveryBuild)
{
    // AVX-512 turns sixteen bands a vector and AVX2 eight, the baseline four:
    // none fuses a multiply-add, so the levels and the turned sines agree to
    // the bit across builds (three LFOs, turning, bands without depth).
    constexpr int padded = 56, most = 3;
    using Row = std::array<float, padded>;
    struct Result
    {
        std::array<Row, most> sine, cosine;
        Row levels;
    };
    const auto run = [] (InstructionSet set)
    {
        const ScopedInstructionSet chosen (set);
        Result r {};
        std::array<Row, most> turnSine {}, turnCosine {};
        alignas (64) Row bandDepth {};
        TurnedBandSines lfos;
        lfos.count = most;
        lfos.turn = true;
        for (int b = 0; b < 50; ++b)
        {
            const auto i = (size_t) b;
            bandDepth[i] = b % 5 == 3 ? 0.0f : 0.3f;
            r.levels[i] = 0.01f * (float) b - 0.2f;
            for (size_t k = 0; k < (size_t) most; ++k)
            {
                const double phase = 0.017 * b + 0.29 * (double) k, angle = 0.0061 * (b + 1) * (k + 1);
                r.sine[k][i] = getLfoShapeValue (LfoShapes::sine, phase, 0);
                r.cosine[k][i] = getLfoShapeValue (LfoShapes::sine, phase + 0.25, 0);
                turnSine[k][i] = (float) std::sin (angle);
                turnCosine[k][i] = (float) std::cos (angle);
            }
        }
        for (size_t k = 0; k < (size_t) most; ++k)
        {
            lfos.sine[k] = r.sine[k].data();
            lfos.cosine[k] = r.cosine[k].data();
            lfos.turnSine[k] = turnSine[k].data();
            lfos.turnCosine[k] = turnCosine[k].data();
            lfos.depth[k] = 0.5f - 0.3f * (float) k;
        }
        for (int turn = 0; turn < 4; ++turn)
            turnSinesOntoBands (lfos, bandDepth.data(), r.levels.data(), padded);
        return r;
    };

    const auto sets = supportedSets();
    const auto first = run (sets[0]);
    for (size_t s = 1; s < sets.size(); ++s)
    {
        const auto other = run (sets[s]);
        EXPECT_EQ (std::memcmp (&first, &other, sizeof (Result)), 0) << nameOf (sets[s]) << " against " << nameOf (sets[0]);
    }
}

TEST (LfoBatch, AFrameHoldsOneCallPerColumnAndRowAndNothingElse)
{
    // Columns 3 to 44 of 48, rows of 52: whole vectors, tails on both sides,
    // and every phase kind through the starts; columns outside stay untouched.
    constexpr int stride = 52, length = 37, first = 3, last = 45;
    const auto phases = awkwardPhases();
    std::array<double, stride> start {}, step {};
    for (int b = 0; b < stride; ++b)
    {
        start[(size_t) b] = phases[(size_t) (b * 3) % phases.size()];
        step[(size_t) b] = b % 5 == 0 ? 0.0 : 1.0e-3 * (b + 1) * (b % 2 == 0 ? 1.0 : -1.0);
    }

    std::vector<float> frame ((size_t) (stride * length));
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const int code : { 0, 1, 2, 3, 4 })
        {
            std::fill (frame.begin(), frame.end(), 7.0f);
            fillPlainLfoFrame (code, start.data(), step.data(), first, last, length, frame.data(), stride);

            ASSERT_NO_FATAL_FAILURE (expectFrame (frame, stride, length, first, last, [&] (int i, int b)
            {
                return getLfoShapeValue (code, start[(size_t) b] + (double) i * step[(size_t) b], 0);
            }, std::string (nameOf (set)) + ", shape " + std::to_string (code)));
        }
    }
}

TEST (LfoBatch, AnyShapesFrameHoldsOneCallPerColumnAndRow)
{
    // fillLfoFrame with every code: columns 3 to 44 of 52 (tails on both
    // sides), every phase kind through the starts, slow columns and columns
    // crossing a cycle every few rows, a column running from a cycle just
    // inside -largestPhase onto it, one through tiny negatives that round to
    // the next cycle's start; three frames in a row, the memo carried over
    // (each from where the last ended), then once without a memo.
    // Column b has seed 17 + 2b. Columns outside stay untouched; every build.
    constexpr int stride = 52, length = 37, first = 3, last = 45;
    const ShapeTables tables;
    const auto phases = awkwardPhases();
    std::array<double, stride> start {}, step {};
    for (int b = 0; b < stride; ++b)
    {
        start[(size_t) b] = b % 3 == 0 ? phases[(size_t) (b * 3) % phases.size()] : 0.1 * b - 2.0;
        step[(size_t) b] = b % 5 == 0 ? 0.0 : (b % 4 == 1 ? 0.29 : 1.0e-3 * (b + 1)) * (b % 2 == 0 ? 1.0 : -1.0);
    }
    start[7] = -1.0e15 + 0.5;
    step[7] = -0.125;
    start[8] = -3.0e-17;
    step[8] = 1.0e-17;

    std::vector<float> frame ((size_t) (stride * length));
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (int code = -1; code <= 10; ++code)
        {
            LfoCycleColumns memo;
            auto from = start;
            for (int pass = 0; pass < 4; ++pass)
            {
                LfoShapeSource shape;
                shape.shapeCode = code;
                shape.table = tables.tableFor (code);
                shape.cycles = pass < 3 ? &memo : nullptr;
                shape.firstSeed = 17;
                shape.seedStep = 2;

                std::fill (frame.begin(), frame.end(), 7.0f);
                fillLfoFrame (shape, from.data(), step.data(), first, last, length, frame.data(), stride);

                ASSERT_NO_FATAL_FAILURE (expectFrame (frame, stride, length, first, last, [&] (int i, int b)
                {
                    return tables.value (code, from[(size_t) b] + (double) i * step[(size_t) b], 17 + 2 * b);
                }, std::string (nameOf (set)) + ", shape " + std::to_string (code) + ", pass " + std::to_string (pass)));

                for (int b = 0; b < stride; ++b)
                    from[(size_t) b] += (double) length * step[(size_t) b];
            }
        }
    }
}

TEST (LfoBatch, ATurnedSineFrameStaysWithinRoundingOfTheShapeAtAnyLength)
{
    // Columns 3 to 44 of 48, rows of 52, 4000 rows (a long block): slow, fast,
    // still and backward steps from ordinary phases. Every row stays within
    // turnedSineTolerance of the shape at its phase however far the turns run;
    // every build writes the same bits; columns outside stay untouched.
    constexpr int stride = 52, length = 4000, first = 3, last = 45;
    std::array<double, stride> start {}, step {};
    juce::Random random (5);
    for (int b = 0; b < stride; ++b)
    {
        start[(size_t) b] = (random.nextDouble() - 0.5) * (b % 3 == 0 ? 2000.0 : 2.0);
        step[(size_t) b] = b % 7 == 0 ? 0.0 : 2.0e-5 * (b + 1) * (b % 2 == 0 ? 1.0 : -1.0);
    }
    step[10] = 0.49;   // nearly half a cycle a row
    step[11] = -0.26;
    start[12] = -1.0e-17;

    std::vector<float> frame ((size_t) (stride * length)), firstBuild;
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        std::fill (frame.begin(), frame.end(), 7.0f);
        fillTurnedSineFrame (start.data(), step.data(), first, last, length, frame.data(), stride);

        for (int i = 0; i < length; ++i)
            for (int b = 0; b < stride; ++b)
            {
                const float value = frame[(size_t) (i * stride + b)];
                if (b < first || b >= last)
                {
                    ASSERT_EQ (value, 7.0f) << "column " << b << " is not the frame's to fill";
                    continue;
                }
                const float shape = getLfoShapeValue (LfoShapes::sine, start[(size_t) b] + (double) i * step[(size_t) b], 0);
                ASSERT_NEAR (value, shape, turnedSineTolerance) << nameOf (set) << ", row " << i << ", column " << b;
            }

        if (firstBuild.empty())
            firstBuild = frame;
        else
            ASSERT_EQ (std::memcmp (frame.data(), firstBuild.data(), frame.size() * sizeof (float)), 0)
                << nameOf (set) << " turns differently from the first build";
    }
}

TEST (LfoBatch, ATurnedSineFramesFirstRowIsTheTrueSineRoundedOnce)
{
    // The first row of each column is the column's start sine, worked out in
    // double precision: rounded to float it must be the true sine at the
    // phase's place in its cycle rounded once, but where the double lies
    // within a few units of a float's rounding edge; never a float step away. Phases from all four quarters
    // of the cycle, their edges, and far from 0; in every build.
    constexpr int columns = 64, rounds = 64;
    std::vector<double> starts;
    juce::Random random (11);
    for (int i = 0; i < columns * rounds; ++i)
    {
        const double quarterEdge = 0.125 * (double) (i % 9);   // the quarters' middles and edges
        starts.push_back (i % 4 == 0 ? quarterEdge + (random.nextDouble() - 0.5) * 1.0e-9
                                     : (random.nextDouble() - 0.5) * (i % 3 == 0 ? 2000.0 : 4.0));
    }

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        int roundedOnce = 0;
        for (int r = 0; r < rounds; ++r)
        {
            const std::array<double, columns> step {};
            std::array<float, columns> row {};
            fillTurnedSineFrame (starts.data() + r * columns, step.data(), 0, columns, 1, row.data(), columns);

            for (int b = 0; b < columns; ++b)
            {
                // The phase's place in its cycle as the shape takes it, then the true sine there.
                const double phase = starts[(size_t) (r * columns + b)];
                const double c = phase - std::floor (phase) < 1.0 ? phase - std::floor (phase) : 0.0;
                const long double truth = std::sin (2.0L * 3.141592653589793238462643383279502884L * (long double) c);
                const float once = (float) truth;
                const float below = std::nextafter (once, -2.0f), above = std::nextafter (once, 2.0f);
                const float value = row[(size_t) b];
                ASSERT_TRUE (value == once || value == below || value == above)
                    << nameOf (set) << ", phase " << phase << ": " << value << " against " << (double) truth;
                roundedOnce += value == once ? 1 : 0;
            }
        }
        EXPECT_GE (roundedOnce, columns * rounds - 4) << nameOf (set);
    }
}

TEST (LfoBatch, ATurnedSineFrameTakesTheShapeWherePhasesAreNotOrdinary)
{
    // A column the turns would not follow (not finite, or so far out that the
    // shape reads the phase as 0) sends the whole frame through the shape.
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [badStart, badStep] : { std::pair { std::numeric_limits<double>::quiet_NaN(), 0.0 },
                                             std::pair { 0.25, inf }, std::pair { 1.0e15, 1.0e-3 },
                                             std::pair { -inf, 0.0 }, std::pair { 3.0e11, 3.0e10 } })
    {
        constexpr int stride = 8, length = 40;
        std::array<double, stride> start { 0.1, 0.2, badStart, 0.4, 0.5, 0.6, 0.7, 0.8 };
        std::array<double, stride> step { 1.0e-3, -2.0e-3, badStep, 0.0, 0.1, 0.2, 0.3, 0.4 };
        std::vector<float> turned ((size_t) (stride * length)), shaped ((size_t) (stride * length));
        fillTurnedSineFrame (start.data(), step.data(), 0, stride, length, turned.data(), stride);
        fillPlainLfoFrame (LfoShapes::sine, start.data(), step.data(), 0, stride, length, shaped.data(), stride);
        for (size_t i = 0; i < turned.size(); ++i)
            ASSERT_TRUE (sameBits (turned[i], shaped[i])) << badStart << ", " << badStep << ", value " << i;
    }
}

TEST (LfoBatch, TheBlocksFrameHoldsEveryMovedBandsValues)
{
    // Voices ask with growing band limits; the frame must hold the direct
    // value of every band with a depth, every shape, on every build: bit for
    // bit, except the sine, which the frame turns on from sample to sample
    // within turnedSineTolerance (bit for bit again when it is made exact).
    RenderFixture fixture (48000.0, 256);
    auto& p = fixture.processor;
    for (int b = 0; b < TessavinIds::numBands; ++b)
    {
        p.setBandLfoSpeed (b, -2.0f + 0.08f * (float) b);
        p.setBandLfoPosition (b, 0.017f * (float) b);
        p.bandLfoDepth[(size_t) b].store (b % 9 == 4 ? 0.0f : 1.0f);
    }

    struct ScopedExactMasterLfo
    {
        explicit ScopedExactMasterLfo (bool exact) { TessavinAudioProcessor::Voice::setExactMasterLfo (exact); }
        ~ScopedExactMasterLfo() { TessavinAudioProcessor::Voice::setExactMasterLfo (false); }
    };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (int run = 0; run < 2 * 9; ++run)
        {
            const bool exact = run >= 9;
            const int code = run % 9 + 1;
            const ScopedExactMasterLfo exactness (exact);
            fixture.setParameter ("lfoWaveform", (float) (code - 1));
            fixture.setParameter ("lfoSpeed", 7.0f);
            fixture.render (256 * 3 + 11);
            p.prepareMasterLfoBlockData (256);
            const bool turned = code == LfoShapes::sine && ! exact;

            for (const int limit : { 13, 50 })
            {
                const float* frame = p.getBandLfoFrame (limit);
                ASSERT_NE (frame, nullptr);
                constexpr int stride = TessavinAudioProcessor::bandLfoFrameStride;
                for (int i = 0; i < 256; ++i)
                    for (int b = 0; b < stride; ++b)
                    {
                        const float value = frame[(size_t) (i * stride + b)];
                        ASSERT_TRUE (std::isfinite (value));
                        if (b < limit && p.blockBandLfoDepth[(size_t) b] != 0.0f)
                        {
                            if (turned)
                                ASSERT_NEAR (value, p.getBandLfoValue (b, i), turnedSineTolerance)
                                    << nameOf (set) << ", limit " << limit << ", sample " << i << ", band " << b;
                            else
                                ASSERT_TRUE (sameBits (value, p.getBandLfoValue (b, i)))
                                    << nameOf (set) << ", shape " << code << ", exact " << exact << ", limit " << limit
                                    << ", sample " << i << ", band " << b;
                        }
                    }
            }
        }
    }
}

TEST (LfoBatch, FastShapesSoundAsOnePlainCallPerBandAndSample)
{
    // The voices' vector loops against one plain call per band (LFOs 2 to 4
    // on "Band Levels") and per band and sample (the master LFO): every
    // random and table shape at about 10 Hz as the master LFO and on LFOs 2
    // to 4, per note and shared, bands at their own rates, positions and
    // depths (some without), blocks that split sub-blocks, on every build.
    // The renders must be the same to the bit.
    const auto render = [] (const char* name, bool plain)
    {
        TessavinAudioProcessor::Voice::setExactBandLevels (plain);
        TessavinAudioProcessor::Voice::setExactMasterLfo (plain);

        RenderFixture f (48000.0, 400);
        useFastLfoPatch (f, name);

        juce::MidiBuffer events;
        for (const int note : { 40, 47, 52 })
            events.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 59, 0.8f), 5000);
        auto out = f.render (24000, events);

        TessavinAudioProcessor::Voice::setExactBandLevels (false);
        TessavinAudioProcessor::Voice::setExactMasterLfo (false);
        return out;
    };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const char* name : { "Random", "S&H", "Drawn", "Stepped", "Ramped" })
        {
            const auto plain = render (name, true);
            const auto fast = render (name, false);
            ASSERT_NO_FATAL_FAILURE (expectSameRender (fast, plain, std::string (nameOf (set)) + ", " + name));
        }
    }
}

TEST (LfoModulationSharing, CallRunsKeepEveryVoicesSound)
{
    // With small host blocks a call's last sub-block takes LFOs 2 to 4's
    // plain-shaped values from a run made for the calls to come. For every
    // plain shape, the LFOs per note and shared, on "Pitch" and "Tilt", in
    // blocks of 32, 48 (a last sub-block of 16) and 40, with notes starting
    // inside blocks (calls the runs did not foresee) and one released into
    // its tail, the LFOs' rate moving halfway, on every build: the render must
    // be the one that evaluates every value on its own, to the bit.
    using Voice = TessavinAudioProcessor::Voice;
    const auto render = [] (const char* shape, bool perNote, int block, bool runs)
    {
        Voice::setLfoCallRuns (runs);
        RenderFixture f (48000.0, block);
        useFastLfoPatch (f, shape);
        routeFastLfosToPitchAndTilt (f, perNote);

        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 47, 0.7f), 77);
        events.addEvent (juce::MidiMessage::noteOn (1, 52, 0.9f), 3001);
        events.addEvent (juce::MidiMessage::noteOff (1, 47, 0.0f), 6150);
        auto out = f.render (6000, events);
        for (int k = 0; k < 3; ++k)
            f.setParameter ("lfo" + juce::String (k + 2) + "Speed", 3.3f + (float) k);
        juce::MidiBuffer later;
        later.addEvent (juce::MidiMessage::noteOn (1, 59, 0.6f), 1000);
        const auto rest = f.render (6000, later);
        Voice::setLfoCallRuns (true);

        juce::AudioBuffer<float> whole (2, out.getNumSamples() + rest.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
        {
            whole.copyFrom (ch, 0, out, ch, 0, out.getNumSamples());
            whole.copyFrom (ch, out.getNumSamples(), rest, ch, 0, rest.getNumSamples());
        }
        return whole;
    };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const char* shape : { "Sine", "Triangle", "Saw", "Square" })
            for (const bool perNote : { false, true })
                for (const int block : { 32, 48, 40 })
                {
                    const auto own = render (shape, perNote, block, false);
                    const auto runs = render (shape, perNote, block, true);
                    const auto context = std::string (nameOf (set)) + ", " + shape + (perNote ? ", per note" : ", shared")
                                         + ", blocks of " + std::to_string (block);
                    ASSERT_NO_FATAL_FAILURE (expectSameRender (runs, own, context));
                }
    }
}

TEST (LfoModulationSharing, SharedValuesKeepEveryVoicesSound)
{
    // Voices read a shared LFO's "Band Levels" values from the first voice
    // to make them in a render call, and a per-note LFO's from the first
    // voice whose note's band phases are the same (notes that began on one
    // sample, for the shapes that read no seed). For every shape, LFOs 2 to
    // 4 all shared or all per note, on "Band Levels", "Pitch" and "Tilt", in
    // blocks of 32 and 512 (and 400, whose calls end inside a sub-block),
    // with notes one by one starting inside blocks, or in chords on one
    // sample, and one released into its tail, on every build: the render
    // with sharing must be the one each voice makes alone, to the bit.
    using Voice = TessavinAudioProcessor::Voice;
    const auto render = [] (const char* shape, bool perNote, bool chords, int block, bool shared)
    {
        Voice::setSharedBandLfoValues (shared);
        RenderFixture f (48000.0, block);
        useFastLfoPatch (f, shape);
        routeFastLfosToPitchAndTilt (f, perNote);

        juce::MidiBuffer events;
        if (chords)
        {
            // A chord from the block's start, one note alone, then a chord
            // inside a block while the first still holds, one of whose notes
            // is released.
            for (const int key : { 40, 44, 47 })
                events.addEvent (juce::MidiMessage::noteOn (1, key, 0.8f), 0);
            events.addEvent (juce::MidiMessage::noteOn (1, 50, 0.7f), 77);
            for (const int key : { 52, 55, 59, 62 })
                events.addEvent (juce::MidiMessage::noteOn (1, key, 0.9f), 3001);
            events.addEvent (juce::MidiMessage::noteOff (1, 44, 0.0f), 6150);
        }
        else
        {
            events.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), 0);
            events.addEvent (juce::MidiMessage::noteOn (1, 47, 0.7f), 77);
            events.addEvent (juce::MidiMessage::noteOn (1, 52, 0.9f), 3001);
            events.addEvent (juce::MidiMessage::noteOff (1, 47, 0.0f), 6150);
            events.addEvent (juce::MidiMessage::noteOn (1, 59, 0.6f), 7000);
        }
        auto out = f.render (12000, events);
        Voice::setSharedBandLfoValues (true);
        return out;
    };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const char* shape : { "Sine", "Triangle", "Saw", "Square", "Random", "S&H", "Drawn", "Stepped", "Ramped" })
            for (const bool perNote : { false, true })
                for (const bool chords : { false, true })
                    for (const int block : { 32, 400, 512 })
                    {
                        const auto own = render (shape, perNote, chords, block, false);
                        const auto shared = render (shape, perNote, chords, block, true);
                        const auto context = std::string (nameOf (set)) + ", " + shape
                                             + (perNote ? ", per note" : ", shared")
                                             + (chords ? ", chords" : ", notes one by one") + ", blocks of "
                                             + std::to_string (block);
                        ASSERT_NO_FATAL_FAILURE (expectSameRender (shared, own, context));
                    }
    }
}
