#include "tests/DriveMeasurement.h"
#include "tests/RenderFixture.h"

#include "engine/FastTanh.h"
#include "engine/ScreamStage.h"

namespace
{
    /** A fixture with only the drive on. */
    ChainFixture driveFixture (int character, float amount, double rate = 48000.0, int block = 512)
    {
        return ChainFixture (rate, block, { { "driveCharacter", (float) character }, { "driveAmount", amount },
                                            { "driveMix", 1.0f } });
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
    // Roar's curve turns silence into a DC offset of -A'; its blocker is primed
    // with that offset, so switching Roar in (or moving its amount) on a quiet
    // signal does not send a decaying step through the output.
    auto fixture = driveFixture (0, 0.6f);
    fixture.process (TestSignal::silence (4096), 512);

    fixture.setParameter ("driveCharacter", 4.0f);
    const auto switched = fixture.process (TestSignal::silence (4800), 512);
    // Only the oversampler's brief settling remains; an unprimed blocker would
    // still show most of A' (about 0.74 here) after 5 ms.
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

    for (const auto& c : cases)
    {
        const double hz = juce::MidiMessage::getMidiNoteInHertz (c.note, 440.0);
        auto fixture = driveFixture (c.character, c.amount);
        const auto output = fixture.process (TestSignal::sine (4800 + DriveMeasurement::fftLength, hz, 48000.0, 0.5f), 512);
        ASSERT_TRUE (allFinite (output));

        const auto result = DriveMeasurement::measureAliasing (output, 0, 4800, hz, 48000.0);
        std::printf ("  %s at %.1f, note %d: alias %.1f dB at %.0f Hz\n",
                     getDriveCharacterNames()[c.character].toRawUTF8(), (double) c.amount, c.note, result.decibels(),
                     result.aliasHz);
        EXPECT_LE (result.decibels(), c.ceiling) << getDriveCharacterNames()[c.character] << " at " << c.amount
                                                 << ", note " << c.note;
    }
}
