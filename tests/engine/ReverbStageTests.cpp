#include "tests/RenderFixture.h"

namespace
{
    ChainFixture reverbFixture (int mode, double rate = 48000.0, int block = 480)
    {
        return ChainFixture (rate, block, { { "reverbMode", (float) mode }, { "reverbLevel", 1.0f } });
    }

    /** The output minus the dry input: what the returns added. */
    juce::AudioBuffer<float> wetOf (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input)
    {
        auto wet = output;
        for (int c = 0; c < wet.getNumChannels(); ++c)
            wet.addFrom (c, 0, input, c, 0, input.getNumSamples(), -1.0f);
        return wet;
    }
}

TEST (Reverb, EveryModeRingsAndDecays)
{
    for (int mode = 0; mode < 7; ++mode)
    {
        auto fixture = reverbFixture (mode);
        fixture.setParameter ("reverbGate", 500.0f);
        auto input = TestSignal::noise (48000 * 4, 0.3f);
        input.clear (0, 9600, input.getNumSamples() - 9600);
        input.clear (1, 9600, input.getNumSamples() - 9600);
        const auto output = fixture.process (input, 480);

        const auto name = getReverbModeNames()[mode];
        ASSERT_TRUE (allFinite (output)) << name;
        EXPECT_GT (peak (output, 0, 9600, 4800), 0.01f) << name << " rings after the input stops";
        EXPECT_LT (peak (output, 0, 48000 * 3), peak (output, 0, 9600, 4800)) << name << " decays";
    }
}

TEST (Reverb, ShimmerWithoutShimmerIsHallAtFullWidth)
{
    const auto input = TestSignal::noise (48000, 0.3f, 11);

    auto shimmer = reverbFixture (4);
    shimmer.setParameter ("reverbShimmer", 0.0f);
    shimmer.setParameter ("reverbWidth", 0.2f);  // Shimmer always runs at width 1
    auto hall = reverbFixture (0);
    hall.setParameter ("reverbWidth", 1.0f);

    EXPECT_LT (maxDifference (shimmer.process (input, 480), hall.process (input, 480)), 1.0e-6f);
}

TEST (Reverb, ShimmerAddsOctaveUpEnergy)
{
    // A 500 Hz tone into Shimmer grows energy at 1 kHz, which Hall does not make.
    constexpr double rate = 48000.0;
    const auto tone = TestSignal::sine (2 * 48000, 500.0, rate, 0.3f);

    const auto octaveLevel = [&] (int mode)
    {
        auto fixture = reverbFixture (mode, rate);
        fixture.setParameter ("reverbShimmer", 1.0f);
        fixture.setParameter ("reverbDecay", 0.8f);
        const auto wet = wetOf (fixture.process (tone, 480), tone);
        return toneAmplitude (wet, 0, 1000.0, rate, 48000, 48000);
    };

    EXPECT_GT (octaveLevel (4), 5.0 * octaveLevel (0));
}

TEST (Reverb, DuckedReturnGivesWayToTheDrySignal)
{
    constexpr double rate = 48000.0;
    auto input = TestSignal::sine (2 * 48000, 300.0, rate, 0.5f);
    input.clear (0, 48000, 48000);
    input.clear (1, 48000, 48000);

    const auto wetFor = [&] (int mode)
    {
        auto fixture = reverbFixture (mode, rate);
        fixture.setParameter ("reverbDuck", 1.0f);
        fixture.setParameter ("reverbWidth", 1.0f);
        fixture.setParameter ("reverbSize", 0.9f);
        return wetOf (fixture.process (input, 480), input);
    };

    const auto ducked = wetFor (5);
    const auto hall = wetFor (0);

    // While the tone plays its follower stays above 0.25: the return is gone.
    EXPECT_GT (peak (hall, 0, 24000, 24000), 0.05f);
    EXPECT_LT (peak (ducked, 0, 24000, 24000), 0.02f * peak (hall, 0, 24000, 24000));

    // After the tone stops the return comes back within a few 150 ms releases.
    EXPECT_GT (peak (ducked, 0, 48000 + 24000, 4800), 0.5f * peak (hall, 0, 48000 + 24000, 4800));
}

TEST (Reverb, GatedClosesAfterItsHoldTime)
{
    constexpr double rate = 48000.0;
    auto input = TestSignal::sine (48000, 300.0, rate, 0.5f);
    input.clear (0, 24000, 24000);
    input.clear (1, 24000, 24000);

    auto gated = reverbFixture (6, rate);
    gated.setParameter ("reverbGate", 100.0f);
    gated.setParameter ("reverbSize", 0.9f);
    gated.setParameter ("reverbDecay", 1.0f);
    const auto wet = wetOf (gated.process (input, 480), input);

    // Open while the note sounds.
    EXPECT_GT (peak (wet, 0, 12000, 4800), 0.05f);

    // The gate follows the pre-delayed input: it falls below 0.01 at the note's
    // end (within one cycle), holds 100 ms (4800 samples), then closes with a
    // 15 ms time constant; 120 ms after the hold it is silent.
    EXPECT_GT (peak (wet, 0, 24000 + 4000, 500), 0.01f) << "still open during the hold";
    EXPECT_LT (peak (wet, 0, 24000 + 4800 + 160 + 5760), 1.0e-3f);
}

TEST (Reverb, PreDelayPostponesTheReverb)
{
    // The reverb's own first reflection comes after its shortest comb; a
    // pre-delay moves everything later by exactly that time.
    const auto firstSound = [] (float preDelayMs)
    {
        auto fixture = reverbFixture (0, 44100.0, 441);
        fixture.setParameter ("reverbPreDelay", preDelayMs);
        constexpr int click = 1000;  // after the sends' first-block fade-in
        const auto output = fixture.process (TestSignal::impulse (22050, click), 441);
        for (int i = click + 1; i < output.getNumSamples(); ++i)
            if (output.getSample (0, i) != 0.0f)
                return i;
        return -1;
    };

    const int direct = firstSound (0.0f);
    ASSERT_GT (direct, 0);
    EXPECT_EQ (firstSound (50.0f), direct + 2205);
    // 200 ms is held at 0.2 fs - 4 = 8816 samples, inside the line.
    EXPECT_EQ (firstSound (200.0f), direct + 8816);
}

TEST (Reverb, ShimmerTailsEndAtEveryRate)
{
    // The grains read at twice the write speed, so a third of the rate folds
    // onto itself. At 44.1 kHz most of the reverb's combs resonate there, and
    // at full decay the tail rang on for ever at 14.7 kHz (at 22.05 kHz from
    // decay 0.8 on). Every rate and room must let it die away.
    for (const double sampleRate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        for (const float decay : { 0.8f, 1.0f })
        {
            for (const float size : { 0.0f, 0.5f, 0.8f, 1.0f })
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, decay " + juce::String (decay) + ", size " + juce::String (size));
                ChainFixture fixture (sampleRate, 512, { { "reverbMode", 4.0f }, { "reverbLevel", 1.0f },
                                                         { "reverbShimmer", 1.0f }, { "reverbDecay", decay },
                                                         { "reverbSize", size } });
                fixture.process (TestSignal::noise ((int) sampleRate / 2, 0.5f, 3), 512);

                const int second = (int) sampleRate;
                int seconds = 0;
                for (; seconds < 40; ++seconds)
                    if (lastSoundingSample (fixture.process (TestSignal::silence (second), 512)) < 0)
                        break;
                EXPECT_LT (seconds, 40) << "still sounding at " << peak (fixture.process (TestSignal::silence (second), 512), 0);
            }
        }
    }
}
