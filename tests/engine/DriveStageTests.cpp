#include "tests/DriveMeasurement.h"
#include "tests/RenderFixture.h"

#include "tests/InstructionSets.h"

#include "engine/dsp/DriveCurves.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/ScreamStage.h"

#include <functional>

namespace
{
    /** A fixture with only the drive on. */
    ChainFixture driveFixture (int character, float amount, double rate = 48000.0, int block = 512)
    {
        return ChainFixture (rate, block, { { "driveCharacter", (float) character }, { "driveAmount", amount },
                                            { "driveMix", 1.0f } });
    }

    /**
        The mean of f from a to b, in long double: Gauss-Legendre on many small
        pieces between the curve's corners, so it holds for steep knees too.
    */
    long double exactMean (const std::function<long double (long double)>& f, long double a, long double b,
                           std::vector<long double> corners)
    {
        if (a == b)
            return f (a);

        const long double lo = std::min (a, b), hi = std::max (a, b);
        std::vector<long double> points { lo };
        for (const auto corner : corners)
            if (corner > lo && corner < hi)
                points.push_back (corner);
        points.push_back (hi);
        std::sort (points.begin(), points.end());

        constexpr long double nodes[] = { 0.0L, -0.538469310105683091L, 0.538469310105683091L,
                                          -0.906179845938663993L, 0.906179845938663993L };
        constexpr long double weights[] = { 0.568888888888888889L, 0.478628670499366468L, 0.478628670499366468L,
                                            0.236926885056189088L, 0.236926885056189088L };
        long double integral = 0.0L;
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            constexpr int pieces = 256;
            const long double width = (points[i + 1] - points[i]) / pieces;
            for (int p = 0; p < pieces; ++p)
            {
                const long double centre = points[i] + width * (p + 0.5L);
                for (int q = 0; q < 5; ++q)
                    integral += weights[q] * f (centre + 0.5L * width * nodes[q]) * 0.5L * width;
            }
        }
        return integral / (hi - lo);
    }
}

TEST (Drive, EveryCharacterShapesALoudToneAndStaysBounded)
{
    const auto input = TestSignal::sine (9600, 220.0, 48000.0, 0.9f);

    for (int character = 0; character < 6; ++character)
    {
        for (float amount : { 0.3f, 1.0f })
        {
            auto fixture = driveFixture (character, amount);
            fixture.setParameter ("driveCrush", 0.5f);
            const auto output = fixture.process (input, 512);

            const auto name = getDriveCharacterNames()[character] + " at " + juce::String (amount);
            ASSERT_TRUE (allFinite (output)) << name;
            EXPECT_LT (peak (output, 0), 4.0f) << name;
            EXPECT_GT (maxDifference (input, output), 0.05f) << name << " leaves the tone unchanged";

            // Harmonics: a driven sine carries energy at 2 or 3 x 220 Hz (Roar's
            // full-wave curve makes mostly even ones).
            EXPECT_GT (std::max (toneAmplitude (output, 0, 440.0, 48000.0, 4800, 4800),
                                 toneAmplitude (output, 0, 660.0, 48000.0, 4800, 4800)), 0.005) << name;
        }
    }
}

TEST (Drive, RoarStartsWithoutADcStep)
{
    // Roar's curve turns silence into a DC offset of -A'; it is taken out right
    // after the curve, so switching Roar in (or moving its amount) on a quiet
    // signal does not send a decaying step through the output.
    auto fixture = driveFixture (0, 0.6f);
    fixture.process (TestSignal::silence (4096), 512);

    fixture.setParameter ("driveCharacter", 4.0f);
    const auto switched = fixture.process (TestSignal::silence (4800), 512);
    // A blocker left to remove the offset would still show most of A' (about
    // 0.74 here) after 5 ms.
    EXPECT_LT (peak (switched, 0, 96), 0.01f);

    fixture.setParameter ("driveAmount", 0.95f);
    const auto moved = fixture.process (TestSignal::silence (4800), 512);
    EXPECT_LT (peak (moved, 0, 96), 0.01f);
}

TEST (Drive, ToneLowPassIsOffAtOneAndFollowsItsCurveBelow)
{
    // A near-linear drive (tiny amount) isolates the tone filter.
    constexpr double rate = 48000.0;
    constexpr double frequency = 5000.0;
    const auto input = TestSignal::sine (9600, frequency, rate, 0.01f);

    const auto measure = [&] (float tone)
    {
        auto fixture = driveFixture (0, 0.01f);
        fixture.setParameter ("driveTone", tone);
        return toneAmplitude (fixture.process (input, 512), 0, frequency, rate, 4800, 4800);
    };

    const double open = measure (1.0f);
    EXPECT_NEAR (open, measure (0.995f), open * 1.0e-4) << "tone at 0.99 or above bypasses the low-pass";

    // One-pole y += (x - y) c: |H| = c / |1 - (1 - c) e^-jw|.
    for (float tone : { 0.0f, 0.5f, 0.98f })
    {
        const double c = 1.0 - std::exp (-juce::MathConstants<double>::twoPi * 800.0 * std::pow (25.0, tone) / rate);
        const double w = juce::MathConstants<double>::twoPi * frequency / rate;
        const double expected = c / std::abs (std::complex<double> (1.0, 0.0) - (1.0 - c) * std::polar (1.0, -w));
        EXPECT_NEAR (measure (tone) / open, expected, 0.01) << "tone " << tone;
    }
}

TEST (Drive, CrushQuantisesAndHoldsSamples)
{
    auto fixture = driveFixture (0, 1.0f);
    fixture.setParameter ("driveCrush", 1.0f);  // 4 levels per unit, a new sample every 24
    fixture.setParameter ("driveMix", 1.0f);
    const auto output = fixture.process (TestSignal::sine (4800, 100.0, 48000.0, 0.8f), 512);

    int changes = 0;
    for (int i = 1; i < 4800; ++i)
    {
        const float y = output.getSample (0, i);
        EXPECT_FLOAT_EQ (y * 4.0f, std::round (y * 4.0f)) << i;
        if (y != output.getSample (0, i - 1))
            ++changes;
    }
    EXPECT_LE (changes, 4800 / 24 + 1);
    EXPECT_GT (changes, 10);
}

TEST (Drive, ScreamStaysStableAtLowSampleRates)
{
    // Scream's fixed filters sit up to 5.2 kHz: at low rates they must be held
    // below Nyquist or they blow up.
    for (double rate : { 8000.0, 11025.0, 16000.0, 44100.0 })
    {
        auto fixture = driveFixture (5, 1.0f, rate, 256);
        fixture.setParameter ("driveTone", 0.0f);
        const auto output = fixture.process (TestSignal::noise ((int) rate, 1.0f), 256);
        ASSERT_TRUE (allFinite (output)) << rate;
        EXPECT_LT (peak (output, 0), 2.0f) << rate;
        EXPECT_GT (peak (output, 0), 0.05f) << rate;
    }
}

TEST (Drive, ScreamStageIgnoresABufferTooSmall)
{
    ScreamStage stage;
    stage.prepare (48000.0, 64);
    auto one = TestSignal::noise (64, 0.5f, 1, 1);
    const auto before = one;
    stage.process (one, 64, 1.0f, 0.0f);
    EXPECT_TRUE (bitIdentical (before, one));

    auto stereo = TestSignal::noise (32, 0.5f);
    const auto stereoBefore = stereo;
    stage.process (stereo, 64, 1.0f, 0.0f);
    EXPECT_TRUE (bitIdentical (stereoBefore, stereo));
}

TEST (Drive, SwitchingBetweenScreamAndOtherCharactersStaysClean)
{
    // Each path resets the other's filters and oversampler when it takes over;
    // the output stays finite and bounded across every switch.
    auto fixture = driveFixture (5, 0.8f);
    const auto input = TestSignal::sine (512, 330.0, 48000.0, 0.7f);
    for (int b = 0; b < 40; ++b)
    {
        fixture.setParameter ("driveCharacter", b % 8 < 4 ? 5.0f : (float) (b % 5));
        auto block = input;
        fixture.processBlock (block);
        ASSERT_TRUE (allFinite (block));
        ASSERT_LT (block.getMagnitude (0, 512), 4.0f);
    }
}

TEST (Drive, ScreamsVectorTanhAgreesWithTheScalarOne)
{
    // Scream's saturators run the branch-free tanh in vector loops; across the
    // range they see (bias and drive included) it must match the scalar tanh the
    // stage used before to a couple of float steps, and map 0 to exactly 0 so
    // that silence stays silent.
    EXPECT_EQ (branchFreeTanh (0.0f), 0.0f);
    for (float bias : { 0.0f, 0.1f, 0.25f })
        EXPECT_EQ (branchFreeTanh (bias) - branchFreeTanh (bias), 0.0f);

    for (int i = -40000; i <= 40000; ++i)
    {
        const float x = (float) i * 0.0005f;   // -20 .. 20 in small steps, through the series cut-over
        const float scalar = fastTanh (x);
        const float vector = branchFreeTanh (x);
        ASSERT_NEAR (vector, scalar, 2.5e-7f) << x;
        ASSERT_NEAR (vector, std::tanh (x), 1.5e-7f) << x;
    }
}

TEST (Drive, CharactersAtFullDriveKeepTheirAliasesUnderTheCeiling)
{
    // Character × note × amount → the strongest component below 16 kHz that
    // is not a harmonic of the tone, against the strongest harmonic (a sine of
    // amplitude 0.5, the drive alone at full mix). The plain curves at 2x gave
    // at C8 and full drive -15 (Roar), -24 (Fold), -41 (Fuzz) and -33 dB (Growl).
    const struct { int character; int note; float amount; double ceiling; } cases[] = {
        { 4, 108, 1.0f, -50.0 }, { 2, 108, 1.0f, -50.0 }, { 3, 108, 1.0f, -50.0 }, { 1, 108, 1.0f, -50.0 },
        { 4, 96, 1.0f, -50.0 },  { 2, 96, 0.6f, -50.0 },  { 3, 84, 0.6f, -50.0 },  { 1, 96, 0.6f, -50.0 },
    };

    for (const auto set : TestInstructionSets::supportedSets())
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        const char* build = TestInstructionSets::nameOf (set);
        for (const auto& c : cases)
        {
            const double hz = juce::MidiMessage::getMidiNoteInHertz (c.note, 440.0);
            auto fixture = driveFixture (c.character, c.amount);
            const auto output = fixture.process (TestSignal::sine (4800 + DriveMeasurement::fftLength, hz, 48000.0, 0.5f), 512);
            ASSERT_TRUE (allFinite (output)) << build;

            const auto result = DriveMeasurement::measureAliasing (output, 0, 4800, hz, 48000.0);
            std::printf ("  %s: %s at %.1f, note %d: alias %.1f dB at %.0f Hz\n", build,
                         getDriveCharacterNames()[c.character].toRawUTF8(), (double) c.amount, c.note,
                         result.decibels(), result.aliasHz);
            EXPECT_LE (result.decibels(), c.ceiling) << build << ": " << getDriveCharacterNames()[c.character]
                                                     << " at " << c.amount << ", note " << c.note;
        }
    }
}

TEST (Drive, CurveMeansAgreeWithTheExactMeanAtEveryStep)
{
    // The oversampled curves give the mean of the curve over each step, in
    // single precision. A difference of antiderivatives would cancel on short
    // steps (errors of 1e-3 and more); these must agree with the exact mean to
    // the curves' own float precision for any step: none, tiny, across zero,
    // across full scale, across many of Fold's corners, at gains from 0 to
    // beyond Fuzz's top.
    const float gains[] = { 0.0f, 0.0008f, 0.02f, 0.1f, 0.3f, 1.0f, 2.0f, 8.0f, 27.2f, 32.0f };
    const float starts[] = { -1.7f, -1.0f, -0.999f, -0.5f, -0.1f, -1.0e-3f, -1.0e-6f, 0.0f, 1.0e-7f, 2.0e-4f,
                             0.01f, 0.123456f, 0.3f, 0.7f, 0.9999f, 1.0f, 1.3f };
    const float steps[] = { 0.0f, 1.0e-7f, -1.0e-7f, 1.0e-5f, -1.0e-5f, 3.0e-4f, -3.0e-4f, 1.0e-3f, -1.0e-3f,
                            0.02f, -0.02f, 0.05f, -0.05f, 0.3f, -0.3f, 1.5f, -1.5f };
    using Real = long double;

    double worst[4] {};
    for (const float g : gains)
    {
        const Real gain = g;
        std::vector<Real> foldCorners;
        for (int c = -200; c <= 200; ++c)
            foldCorners.push_back ((2.0L * c - 1.0L) / (gain + 1.0L));   // u = ((g + 1) x + 1) / 4 at halves

        const float saturation = g / (g + 1.0f);
        const Real k = gain * gain * 0.5L, a = saturation;
        const auto foldCurve = [gain] (Real x)
        {
            const Real u = ((gain + 1.0L) * x + 1.0L) * 0.25L;
            return 4.0L * std::abs (u - std::floor (u + 0.5L)) - 1.0L;
        };
        const auto fuzzCurve = [gain] (Real x)
        {
            const Real shaped = 1.0L - std::pow (1.0L - std::min (1.0L, std::abs (x)), gain + 1.0L);
            return x < 0.0L ? -shaped : shaped;
        };
        const auto roarCurve = [k, a] (Real x)
        {
            const Real v = std::min (1.0L, std::abs (x));
            return a * (2.0L * (k + 1.0L) * v / (k * v + 1.0L) - 1.0L) + (1.0L - a) * x;
        };
        const auto clip = [] (Real z) { return std::clamp (z, -1.0L, 1.0L); };

        for (const float x0 : starts)
        {
            for (int s = -1; s < (int) std::size (steps); ++s)
            {
                const float x1 = s < 0 ? -x0 : x0 + steps[s];
                const float z0 = (1.0f + 2.5f * g) * x0, z1 = (1.0f + 2.5f * g) * x1;
                const double errors[] = {
                    (double) std::abs (exactMean (foldCurve, x0, x1, foldCorners) - DriveCurves::foldMean (x0, x1, g)),
                    (double) std::abs (exactMean (fuzzCurve, x0, x1, { -1.0L, 0.0L, 1.0L }) - DriveCurves::fuzzMean (x0, x1, g)),
                    (double) std::abs (exactMean (roarCurve, x0, x1, { -1.0L, 0.0L, 1.0L })
                                       - DriveCurves::roarMean (x0, x1, g, saturation)),
                    (double) std::abs (exactMean (clip, z0, z1, { -1.0L, 1.0L }) - DriveCurves::clipMean (z0, z1)),
                };
                for (size_t curve = 0; curve < 4; ++curve)
                {
                    worst[curve] = std::max (worst[curve], errors[curve]);
                    ASSERT_LE (errors[curve], 1.0e-5) << "curve " << curve << " (fold, fuzz, roar, clip), gain " << g
                                                      << ", from " << x0 << " to " << x1;
                }
            }
        }
    }
    std::printf ("  largest error: fold %.2g, fuzz %.2g, roar %.2g, clip %.2g\n", worst[0], worst[1], worst[2], worst[3]);
}

TEST (Drive, CharactersAgreeAcrossBuildsWithinRounding)
{
    // The curves' loops exist once per instruction set; the builds differ only
    // in rounding (fused multiply-adds), far below anything heard.
    using namespace TestInstructionSets;
    const auto sets = supportedSets();
    if (sets.size() < 2)
        GTEST_SKIP() << "one build only on this processor";

    const auto input = TestSignal::sine (9600, 1760.0, 48000.0, 0.8f);
    const auto render = [&input] (InstructionSet set, int character, float amount)
    {
        const ScopedInstructionSet chosen (set);
        auto fixture = driveFixture (character, amount);
        fixture.setParameter ("driveAmount", amount * 0.5f);   // and a ramp on the way
        fixture.process (TestSignal::silence (512), 512);
        fixture.setParameter ("driveAmount", amount);
        return fixture.process (input, 512);
    };

    for (int character = 0; character < 5; ++character)
    {
        for (float amount : { 0.1f, 0.5f, 1.0f })
        {
            const auto baseline = render (sets[0], character, amount);
            for (size_t b = 1; b < sets.size(); ++b)
            {
                const auto wide = render (sets[b], character, amount);
                const auto name = getDriveCharacterNames()[character] + " at " + juce::String (amount) + ", "
                                  + nameOf (sets[b]);
                ASSERT_TRUE (allFinite (wide)) << name;
                EXPECT_LT (maxDifference (baseline, wide), 1.0e-5f * std::max (1.0f, peak (baseline, 0))) << name;
            }
        }
    }
}
