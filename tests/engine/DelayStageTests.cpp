#include "tests/RenderFixture.h"

#include "engine/dsp/FxChainDelayLine.h"
#include "tests/engine/DelayReference.h"

namespace
{
    ChainFixture delayFixture (int mode, double rate = 48000.0, int block = 512)
    {
        return ChainFixture (rate, block, { { "delayMode", (float) mode }, { "delayLevel", 1.0f }, { "delayTone", 1.0f } });
    }

    /** Index of the first sample from `from` on whose magnitude exceeds the threshold, or -1. */
    int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, int from, float threshold)
    {
        for (int i = from; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (channel, i)) > threshold)
                return i;
        return -1;
    }
}

TEST (Delay, SyncedFirstEchoLandsOnTheTempoSample)
{
    struct Case { double rate; double bpm; int division; int expectedDelay; };
    const Case cases[] = {
        { 48000.0, 120.0, 6, 24000 },  // 1/4
        { 44100.0, 140.0, 3, 9450 },   // 1/8
        { 48000.0, 100.0, 4, 21600 },  // 1/8.
        { 96000.0, 150.0, 2, 6400 },   // 1/16T
        { 48000.0, 60.0, 11, 192000 - 8 },  // 1/1 = 4 s, held inside the 4-second line
    };

    for (const auto& c : cases)
    {
        auto fixture = delayFixture (0, c.rate, 512);
        fixture.setParameter ("delayTime", (float) c.division);
        fixture.setParameter ("delayFeedback", 0.0f);

        constexpr int click = 100;
        const auto output = fixture.process (TestSignal::impulse (click + c.expectedDelay + 2000, click), 512, c.bpm);

        EXPECT_EQ (firstAbove (output, 0, click + 1, 0.0f), click + c.expectedDelay) << c.bpm << " bpm, division " << c.division;
        EXPECT_EQ (firstAbove (output, 1, click + 1, 0.0f), click + c.expectedDelay);
    }
}

TEST (Delay, DivisionsAreTheDelayTimeItemsAtTheirSyncLengths)
{
    // The stage keeps its own division table; it must name the "Delay Time"
    // parameter's items in their order and give each the length the LFO sync
    // division of the same name has.
    TestProcessorStub stub;
    const auto* delayTime = dynamic_cast<juce::AudioParameterChoice*> (stub.parameters.getParameter ("delayTime"));
    ASSERT_NE (delayTime, nullptr);
    ASSERT_EQ (delayTime->choices.size(), DelayStage::numDivisions);

    const auto& syncNames = getSyncDivisionNames();
    for (int i = 0; i < DelayStage::numDivisions; ++i)
    {
        const auto& division = DelayStage::divisions[(size_t) i];
        EXPECT_EQ (juce::String (division.name), delayTime->choices[i]) << "item " << i;

        const int syncIndex = syncNames.indexOf (division.name);
        ASSERT_GE (syncIndex, 0) << division.name << " is no LFO sync division";
        EXPECT_EQ (division.quarterNotes, getSyncDivisionQuarterNotes (syncIndex)) << division.name;
    }
}

TEST (Delay, TimeFromTempoDivisionAndFreeControl)
{
    constexpr double rate = 44100.0;
    DelayStage delay;
    delay.prepare (rate, 512);
    constexpr int free = DelayStage::free, normal = DelayStage::normal;
    const float maximum = (float) (4.0 * rate - 8.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { const char* name; int mode; int division; float freeMs; float offset; double bpm; float expected; };
    const Case cases[] = {
        { "1/8. at 120 bpm",              normal, 4, 350.0f, 0.0f, 120.0, (float) (0.375 * rate) },
        { "tempo below 20 counts as 20",  normal, 4, 350.0f, 0.0f, 10.0, (float) (2.25 * rate) },
        { "1/1 at 20 bpm is held at 4 s", normal, 11, 350.0f, 0.0f, 20.0, maximum },
        { "division beyond the list",     normal, 40, 350.0f, 0.0f, 120.0, (float) (2.0 * rate) },
        { "no tempo reads as 120 bpm",    normal, 6, 350.0f, 0.0f, nan, (float) (0.5 * rate) },
        { "free time",                    free, 4, 350.0f, 0.0f, 120.0, (float) (0.35 * rate) },
        { "free at the top, pushed up",   free, 4, 2000.0f, 0.7f, 120.0, (float) (2.0 * rate) },
        { "free pushed to the bottom",    free, 4, 2000.0f, -1.0f, 120.0, (float) (0.005 * rate) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (delay.computeDelaySamples (c.mode, c.division, c.freeMs, c.offset, c.bpm), c.expected, 0.05f) << c.name;

    // The offset moves along the control's skewed scale: +0.1 from 350 ms.
    const double position = std::pow ((350.0 - 5.0) / 1995.0, 0.35) + 0.1;
    EXPECT_NEAR (delay.computeDelaySamples (free, 0, 350.0f, 0.1f, 120.0),
                 (std::pow (position, 1.0 / 0.35) * 1995.0 + 5.0) * 0.001 * rate, 0.5);
}

TEST (Delay, PingPongAlternatesSidesAndFadesEachRepeat)
{
    auto fixture = delayFixture (2);
    fixture.setParameter ("delayTime", 0.0f);       // 1/16 at 120 bpm = 6000 samples
    fixture.setParameter ("delayFeedback", 0.5f);   // 0.45 per repeat
    // The sends fade in over their first block: the click comes later.
    constexpr int click = 1000;
    const auto output = fixture.process (TestSignal::impulse (26000, click), 512);

    const auto echo = [&] (int channel, int repeat) { return peak (output, channel, click + repeat * 6000, 200); };

    EXPECT_GT (echo (0, 1), 0.5f);
    EXPECT_LT (echo (1, 1), 1.0e-6f);
    EXPECT_GT (echo (1, 2), 0.1f);
    EXPECT_LT (echo (0, 2), 1.0e-6f);
    EXPECT_GT (echo (0, 3), 0.02f);
    EXPECT_LT (echo (1, 3), 1.0e-6f);

    // Each repeat is scaled by the feedback (0.45) and low-passed once more.
    EXPECT_LT (echo (1, 2), 0.45f * echo (0, 1) + 1.0e-6f);
    EXPECT_LT (echo (0, 3), 0.45f * echo (1, 2) + 1.0e-6f);
}

TEST (Delay, TapeSaturatesHighFeedbackAndWobbles)
{
    const auto input = TestSignal::sine (4 * 48000, 200.0, 48000.0, 0.9f);

    const auto wetPeak = [&] (int mode)
    {
        auto fixture = delayFixture (mode);
        fixture.setParameter ("delayFeedback", 1.0f);
        fixture.setParameter ("delayTime", 0.0f);
        auto output = fixture.process (input, 512);
        for (int c = 0; c < 2; ++c)
            output.addFrom (c, 0, input, c, 0, input.getNumSamples(), -1.0f);
        EXPECT_TRUE (allFinite (output));
        return peak (output, 0, 3 * 48000);
    };

    const float tape = wetPeak (3);
    const float normal = wetPeak (0);
    EXPECT_LT (tape, 0.8f * normal) << "tape's saturated loop stays well below the clean one";

    // The wobble: the read time swings +-0.2 % at 0.5 Hz. A click whose echo
    // arrives at the cycle's zero crossing (3 s) comes after exactly the delay
    // time, one arriving at its trough (3.5 s) 0.2 % early.
    auto fixture = delayFixture (3);
    fixture.setParameter ("delayFeedback", 0.0f);
    fixture.setParameter ("delayTime", 11.0f);  // 1/1 at 120 bpm = 2 s = 96000 samples
    auto clicks = TestSignal::silence (200000);
    clicks.setSample (0, 48000, 1.0f);
    clicks.setSample (0, 72000, 1.0f);
    const auto output = fixture.process (clicks, 512);

    const auto arrival = [&] (int from)
    {
        int best = from;
        for (int i = from; i < from + 600; ++i)
            if (output.getSample (0, i) > output.getSample (0, best))
                best = i;
        return best;
    };

    EXPECT_NEAR (arrival (48000 + 96000 - 300) - 48000, 96000, 2);
    EXPECT_NEAR (arrival (72000 + 96000 - 300) - 72000, 96000 - 192, 2);
}

TEST (Delay, TimeChangeGlidesInsteadOfJumping)
{
    // A steady tone through the delay: when the time changes, the read position
    // glides over 80 ms, so the echo never jumps from one sample to the next.
    auto fixture = delayFixture (0);
    fixture.setParameter ("delayFeedback", 0.0f);
    fixture.setParameter ("delayTime", 6.0f);
    const auto tone = TestSignal::sine (48000, 100.0, 48000.0, 0.5f);
    fixture.process (tone, 480);

    fixture.setParameter ("delayTime", 3.0f);
    auto output = fixture.process (tone, 480);
    for (int c = 0; c < 2; ++c)
        output.addFrom (c, 0, tone, c, 0, tone.getNumSamples(), -1.0f);  // the echo alone

    float largestStep = 0.0f;
    for (int i = 1; i < 3840; ++i)
        largestStep = std::max (largestStep, std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));

    // A 100 Hz sine of 0.5 moves at most 0.0065 per sample; the glide's Doppler
    // shift (about 4x here) raises that to 0.027, a jump would add a step of up to 1.
    EXPECT_LT (largestStep, 0.05f);
}

TEST (Delay, OwnDelayLineReadsExactlyLikeJucesLinearOne)
{
    // The inline line must return the very samples juce::dsp::DelayLine returns
    // for any delay in its range, fractional, at the maximum and beyond it.
    for (const int capacity : { 0, 5, 1000 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference;
        reference.setMaximumDelayInSamples (capacity);
        reference.prepare ({ 48000.0, 64, 2 });
        FxDelayLine line;
        line.setMaximumDelayInSamples (capacity);

        juce::Random random (capacity + 1);
        const float limit = (float) reference.getMaximumDelayInSamples();
        for (int i = 0; i < 20000; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                reference.pushSample (c, x);
                line.pushSample (c, x);
                const float delay = i % 7 == 0 ? limit + 3.0f : random.nextFloat() * limit;
                ASSERT_EQ (line.popSample (c, delay), reference.popSample (c, delay)) << capacity << " " << i;
            }
            if (i == 10000)
            {
                reference.reset();
                line.reset();
            }
        }
    }
}

TEST (Delay, MatchesTheFirstBuildNormalFreeAndPingPongExactlyAndTapeWithinTheBound)
{
    // The delay works a stretch of samples at a time where its reads reach back
    // beyond the stretch (sample by sample where they do not); Tape's wobble
    // comes from a series sine and its feedback saturates through the
    // branch-free tanh;
    // both agree with what they replaced to about a float step. Measured
    // against the delay as first built over ten seconds of bursts, glides of
    // time, feedback and tone (the loop's gain up to its 0.9 ceiling): Tape
    // stays within -100 dB RMS and -80 dB peak of it, the other modes are
    // unchanged sample for sample.
    constexpr double rate = 48000.0;
    const int length = 10 * (int) rate;
    auto input = TestSignal::noise (length, 0.8f, 11);
    for (int c = 0; c < 2; ++c)
        for (int start = 30000; start < length; start += 96000)
            input.clear (c, start, juce::jmin (40000, length - start));

    for (int mode = 0; mode < 4; ++mode)
    {
        DelayStage stage;
        ReferenceDelayStage reference;
        stage.prepare (rate, 512);
        reference.prepare (rate, 512);

        juce::AudioBuffer<float> ours (input), theirs (input);
        juce::Random random (mode + 1);
        float time = 12000.0f, feedbackTarget = 0.9f, toneTarget = 0.7f;
        for (int start = 0, block = 0; start < length; ++block)
        {
            const int n = juce::jmin (1 + random.nextInt (512), length - start);
            if (block % 40 == 0)
            {
                // Now and then a delay shorter than the stretches the delay works in.
                time = block % 80 == 40 ? 1.0f + 80.0f * random.nextFloat() : 200.0f + 40000.0f * random.nextFloat();
                feedbackTarget = 0.9f * (0.5f + 0.5f * random.nextFloat());
                toneTarget = random.nextFloat();
            }
            juce::AudioBuffer<float> a (ours.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> b (theirs.getArrayOfWritePointers(), 2, start, n);
            stage.process (a, n, mode, true, time, feedbackTarget, toneTarget);
            reference.process (b, n, mode, true, time, feedbackTarget, toneTarget);
            start += n;
        }

        ASSERT_TRUE (allFinite (ours)) << mode;
        if (mode != DelayStage::tape)
        {
            EXPECT_TRUE (bitIdentical (ours, theirs)) << "mode " << mode << " differs by " << maxDifference (ours, theirs);
            continue;
        }

        const auto [rmsDb, peakDb, peakOfReference] = differenceLevels (ours, theirs);
        std::cout << "  Tape against the first build: " << rmsDb << " dB RMS, " << peakDb << " dB peak\n";
        EXPECT_LT (rmsDb, -100.0);
        EXPECT_LT (peakDb, -80.0);
    }
}
