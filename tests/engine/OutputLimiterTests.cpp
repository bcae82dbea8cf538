#include "tests/RenderFixture.h"

namespace
{
    constexpr float minusOneDb = 0.89125094f;
}

TEST (OutputLimiter, PrepareSetsTheTimingForTheRate)
{
    struct Case { double rate; int hold; };
    const Case cases[] = { { 44100.0, 1323 }, { 48000.0, 1440 }, { 96000.0, 2880 }, { 44150.0, 1324 } };
    for (const auto& c : cases)
    {
        OutputLimiter limiter;
        limiter.targetGain = limiter.appliedGain = 0.5f;
        limiter.prepare (c.rate);
        EXPECT_EQ (limiter.holdSamples, c.hold) << c.rate;
        EXPECT_NEAR (limiter.smoothCoef, 1.0 - std::exp (-1.0 / (c.rate * 0.0002)), 1.0e-6);
        EXPECT_NEAR (limiter.recoveryCoef, 1.0 - std::exp (-1.0 / (c.rate * 0.15)), 1.0e-9);
        EXPECT_EQ (limiter.targetGain, 1.0f);
        EXPECT_EQ (limiter.appliedGain, 1.0f);
    }
}

TEST (OutputLimiter, SignalBelowTheCeilingPassesUntouched)
{
    OutputLimiter limiter;
    limiter.prepare (44100.0);
    const auto input = TestSignal::sine (4410, 440.0, 44100.0, 0.794f);
    auto output = input;
    limiter.process (output, 2, 4410);
    EXPECT_TRUE (bitIdentical (input, output));
    EXPECT_EQ (limiter.blockMinGain.load(), 1.0f);
}

TEST (OutputLimiter, SingleFullScaleSampleInSilence)
{
    OutputLimiter limiter;
    limiter.prepare (44100.0);
    auto buffer = TestSignal::impulse (44100, 100);
    limiter.process (buffer, 2, 101);

    // The target drops to 0.794 at once, the applied gain moves one 0.2 ms step
    // (to 0.9779) and the knee shapes the sample to about 0.8867.
    EXPECT_NEAR (buffer.getSample (0, 100), 0.8867f, 5.0e-4f);
    EXPECT_NEAR (limiter.appliedGain, 0.9779f, 5.0e-4f);
    EXPECT_FLOAT_EQ (limiter.targetGain, 0.794f);
    EXPECT_NEAR (limiter.blockMinGain.load(), 0.9779f, 5.0e-4f);

    // During the 30 ms hold the applied gain falls to the target, which stays.
    juce::AudioBuffer<float> silence (2, 1323);
    silence.clear();
    limiter.process (silence, 2, 1323);
    EXPECT_FLOAT_EQ (limiter.targetGain, 0.794f);
    EXPECT_NEAR (limiter.appliedGain, 0.794f, 1.0e-4f);
    EXPECT_NEAR (limiter.blockMinGain.load(), 0.794f, 1.0e-4f) << "the published value is the block's minimum";

    // Then it recovers towards 1 with the 150 ms coefficient: 63 % of the way after 150 ms.
    juce::AudioBuffer<float> more (2, 6615);
    more.clear();
    limiter.process (more, 2, 6615);
    EXPECT_NEAR (limiter.appliedGain, 1.0f - 0.206f * std::exp (-1.0f), 2.0e-3f);
    EXPECT_NEAR (limiter.blockMinGain.load(), 0.794f, 1.0e-3f);
}

TEST (OutputLimiter, ConstantOverloadSettlesAtTheCeiling)
{
    OutputLimiter limiter;
    limiter.prepare (44100.0);
    juce::AudioBuffer<float> buffer (2, 4410);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 2.0f, 4410);
    limiter.process (buffer, 2, 4410);

    EXPECT_NEAR (limiter.appliedGain, 0.397f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (0, 4409), 0.794f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (1, 4409), 0.794f, 1.0e-4f);
}

TEST (OutputLimiter, EmptyBlockPublishesOne)
{
    OutputLimiter limiter;
    limiter.prepare (44100.0);
    auto loud = TestSignal::impulse (64, 0, 4.0f);
    limiter.process (loud, 2, 64);
    ASSERT_LT (limiter.blockMinGain.load(), 1.0f);

    juce::AudioBuffer<float> empty (2, 0);
    limiter.process (empty, 2, 0);
    EXPECT_EQ (limiter.blockMinGain.load(), 1.0f);
}

TEST (OutputLimiter, EveryChannelSharesTheGainOfTheLoudest)
{
    OutputLimiter limiter;
    limiter.prepare (44100.0);
    auto buffer = TestSignal::sine (4410, 220.0, 44100.0, 0.3f, 4);
    buffer.applyGain (3, 0, 4410, 6.0f);  // only the fourth channel is loud
    const auto input = buffer;
    limiter.process (buffer, 4, 4410);

    // The quiet channels are turned down by the same gain as the loud one.
    EXPECT_LT (limiter.appliedGain, 0.5f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR (buffer.getSample (c, 4409), input.getSample (c, 4409) * limiter.appliedGain, 1.0e-6f) << c;
    EXPECT_LT (buffer.getMagnitude (3, 0, 4410), minusOneDb);
}

TEST (OutputLimiter, NeverReachesMinusOneDbWhateverComesIn)
{
    OutputLimiter limiter;
    limiter.prepare (48000.0);
    juce::Random random (42);

    for (int block = 0; block < 400; ++block)
    {
        const int n = 1 + random.nextInt (1024);
        const float level = std::pow (10.0f, random.nextFloat() * 8.0f - 2.0f);  // 0.01 .. 1e6
        auto buffer = TestSignal::noise (n, level, random.nextInt());
        if (random.nextInt (10) == 0)
            buffer.setSample (random.nextInt (2), random.nextInt (n), std::numeric_limits<float>::infinity());

        limiter.process (buffer, 2, n);
        ASSERT_TRUE (allFinite (buffer)) << block;
        ASSERT_LT (buffer.getMagnitude (0, n), minusOneDb) << block;
    }
}

TEST (OutputLimiter, RecoversAllTheWayToUnityAtCommonRates)
{
    // Near 1 the 150 ms recovery step falls below half a float step; the target
    // must still arrive at exactly 1 (and the light go out), not stall at 0.9998.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        OutputLimiter limiter;
        limiter.prepare (rate);
        auto buffer = TestSignal::impulse ((int) rate * 4, 100, 2.0f);
        limiter.process (buffer, 2, buffer.getNumSamples());
        EXPECT_EQ (limiter.targetGain, 1.0f) << rate;
        EXPECT_EQ (limiter.appliedGain, 1.0f) << rate;

        // At rest, a block below the ceiling passes bit for bit and publishes 1.
        const auto quiet = TestSignal::noise (1000, 0.79f);
        auto output = quiet;
        limiter.process (output, 2, 1000);
        EXPECT_TRUE (bitIdentical (quiet, output)) << rate;
        EXPECT_EQ (limiter.blockMinGain.load(), 1.0f) << rate;
        EXPECT_EQ (limiter.holdCounter, limiter.holdSamples) << rate;
    }
}
