#include "tests/engine/CompressorReference.h"
#include "tests/RenderFixture.h"

TEST (Compressor, SettledGainOnASteadySquareFollowsTheCurve)
{
    // At full amount: threshold -20 dB, 4:1 above a 6 dB knee, makeup 11.875 dB.
    // A square wave's level is the same at every sample, so the gain settles exactly.
    struct Case { float inputDb; float expectedDb; };
    const Case cases[] = {
        { -30.0f, -30.0f + 11.875f },                                 // below the knee: makeup only
        { -20.0f, -20.0f - 0.75f * 9.0f / 12.0f + 11.875f },          // in the knee, 3 dB into it
        { -10.0f, -10.0f - 7.5f + 11.875f },                          // about -5.6 dBFS
        { -4.0f,  -4.0f - 12.0f + 11.875f },
    };

    for (const auto& c : cases)
    {
        ChainFixture fixture;
        fixture.setParameter ("compAmount", 1.0f);
        fixture.setParameter ("compMix", 1.0f);
        const float amplitude = juce::Decibels::decibelsToGain (c.inputDb);
        const auto output = fixture.process (TestSignal::square (96000, 96, amplitude), 512);

        const float settledDb = juce::Decibels::gainToDecibels (peak (output, 0, 90000));
        EXPECT_NEAR (settledDb, c.expectedDb, 0.02f) << c.inputDb << " dBFS in";
        EXPECT_NEAR (peak (output, 1, 90000), peak (output, 0, 90000), 1.0e-6f) << "both sides share one gain";
    }
}

TEST (Compressor, MixBlendsDryAndCompressed)
{
    ChainFixture fixture;
    fixture.setParameter ("compAmount", 1.0f);
    fixture.setParameter ("compMix", 0.5f);
    const float amplitude = juce::Decibels::decibelsToGain (-10.0f);
    const auto output = fixture.process (TestSignal::square (96000, 96, amplitude), 512);

    const float wet = juce::Decibels::decibelsToGain (-5.625f);
    EXPECT_NEAR (peak (output, 0, 90000), 0.5f * wet + 0.5f * amplitude, 1.0e-3f);
}

TEST (Compressor, AttackSetsTheTimeConstant)
{
    // A step from silence to -4 dBFS: the 12 dB of reduction build up with the
    // attack time constant (63 % after one attack time).
    constexpr double rate = 48000.0;
    ChainFixture fixture (rate, 480);
    fixture.setParameter ("compAmount", 1.0f);
    fixture.setParameter ("compAttack", 20.0f);

    const float amplitude = juce::Decibels::decibelsToGain (-4.0f);
    const auto output = fixture.process (TestSignal::square (48000, 96, amplitude), 480);
    const auto reductionAt = [&] (int i)
    {
        return -4.0f + 11.875f - juce::Decibels::gainToDecibels (std::abs (output.getSample (0, i)));
    };

    EXPECT_NEAR (reductionAt (960), 12.0f * (1.0f - std::exp (-1.0f)), 0.1f);  // 20 ms
    EXPECT_NEAR (reductionAt (40000), 12.0f, 0.01f);
}

TEST (Compressor, SilenceReleasesTheGainReduction)
{
    constexpr double rate = 48000.0;
    CompressorStage compressor;
    compressor.prepare (rate);
    auto loud = TestSignal::square (4800, 96, 0.9f);
    compressor.process (loud, 2, 4800, 1.0f, 10.0f, 100.0f, 1.0f);
    const float reduced = compressor.getGainReduction();
    EXPECT_GT (reduced, 10.0f);

    // 100 ms of silence: the detector reads -120 dB, the reduction falls by e.
    auto quiet = TestSignal::silence (4800);
    compressor.process (quiet, 2, 4800, 1.0f, 10.0f, 100.0f, 1.0f);
    EXPECT_NEAR (compressor.getGainReduction(), reduced * std::exp (-1.0f), 0.05f);
}

TEST (Compressor, OneChannelDetectsOnItsOwnSignal)
{
    ChainFixture fixture;
    fixture.setParameter ("compAmount", 1.0f);
    const auto output = fixture.process (TestSignal::square (48000, 96, juce::Decibels::decibelsToGain (-10.0f), 1), 512);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peak (output, 0, 40000)), -5.625f, 0.02f);
}

TEST (Compressor, CurveAtItsEnds)
{
    const auto full = makeCompressorCurve (1.0f);
    EXPECT_FLOAT_EQ (full.threshold, -20.0f);
    EXPECT_FLOAT_EQ (full.kneeLow, -23.0f);
    EXPECT_FLOAT_EQ (full.kneeHigh, -17.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (full.makeupGain), 11.875f, 1.0e-4f);

    const auto none = makeCompressorCurve (0.0f);
    EXPECT_FLOAT_EQ (none.threshold, 0.0f);
    EXPECT_FLOAT_EQ (none.makeupGain, 1.0f);
}

TEST (Compressor, MatchesTheFirstBuildWithinTheBound)
{
    // The detector's decibels and the gain now come from vector loops (a series
    // logarithm and the polynomial exponential) around the one recursion; the
    // library's log10 and pow did it before. Over ten seconds of bursts and a
    // swelling tone through every corner of the curve, with attack, release,
    // mix and amount moving, the output stays within -100 dB RMS and -80 dB
    // peak of the compressor as first built.
    constexpr double rate = 48000.0;
    const int length = 10 * (int) rate;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (21);
    for (int i = 0; i < length; ++i)
    {
        const float swell = (float) std::pow (10.0, -3.0 + 3.2 * ((i % 96000) / 96000.0));   // -60 .. +4 dB
        const bool burst = (i / 12000) % 3 == 1;
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, burst ? 1.5f * (2.0f * random.nextFloat() - 1.0f)
                                         : swell * (float) std::sin (0.031 * i + c));
    }
    input.clear (0, 200000, 30000);
    input.clear (1, 200000, 30000);

    CompressorStage stage;
    ReferenceCompressorStage reference;
    stage.prepare (rate);
    reference.prepare (rate);
    juce::AudioBuffer<float> ours (input), theirs (input);

    float amount = 1.0f, attack = 10.0f, release = 150.0f, mixTarget = 1.0f;
    for (int start = 0, block = 0; start < length; ++block)
    {
        const int n = juce::jmin (1 + random.nextInt (700), length - start);
        if (block % 30 == 0)
        {
            amount = random.nextFloat();
            attack = 0.1f + 100.0f * random.nextFloat();
            release = 10.0f + 1000.0f * random.nextFloat();
            mixTarget = random.nextBool() ? 1.0f : random.nextFloat();
        }
        juce::AudioBuffer<float> a (ours.getArrayOfWritePointers(), 2, start, n);
        juce::AudioBuffer<float> b (theirs.getArrayOfWritePointers(), 2, start, n);
        stage.process (a, 2, n, amount, attack, release, mixTarget);
        reference.process (b, 2, n, amount, attack, release, mixTarget);
        start += n;
    }

    ASSERT_TRUE (allFinite (ours));
    const auto [rmsDb, peakDb, peakOfReference] = differenceLevels (ours, theirs);
    std::cout << "  Compressor against the first build: " << rmsDb << " dB RMS, " << peakDb << " dB peak\n";
    EXPECT_LT (rmsDb, -100.0);
    EXPECT_LT (peakDb, -80.0);
    EXPECT_GT (maxDifference (ours, input), 0.1f) << "the compressor did nothing";
}
