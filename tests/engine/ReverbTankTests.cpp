#include "engine/dsp/ReverbTank.h"
#include "tests/RenderFixture.h"

TEST (ReverbTank, MatchesJucesReverbSampleForSample)
{
    // The tank computes JUCE's reverb a stretch at a time, four combs to a
    // vector; it must give the very same samples: through parameter glides
    // (room, damping, width, wet and dry, freeze), runs longer and shorter than
    // the shortest comb, long silences (where the denormal guard rounds the
    // tail away) and resets, at rates down to where the lines are a few
    // dozen samples long.
    for (double rate : { 44100.0, 48000.0, 96000.0, 8000.0, 2000.0 })
    {
        ReverbTank tank;
        juce::Reverb reference;
        tank.setSampleRate (rate);
        reference.setSampleRate (rate);

        const int length = (int) (2.5 * rate) + 4000;
        auto input = TestSignal::noise (length, 0.7f, (int) rate);
        for (int c = 0; c < 2; ++c)
            input.clear (c, length / 3, length / 2);   // a long silence in the middle

        juce::AudioBuffer<float> ours (input), theirs (input);
        juce::Random random ((int) rate + 1);
        int start = 0, block = 0;
        while (start < length)
        {
            const int n = juce::jmin (1 + random.nextInt (block % 4 == 0 ? 3000 : 300), length - start);
            if (block % 5 == 0)
            {
                juce::Reverb::Parameters p;
                p.roomSize = random.nextFloat();
                p.damping = random.nextFloat();
                p.width = random.nextFloat();
                p.wetLevel = random.nextFloat();
                p.dryLevel = random.nextBool() ? 0.0f : random.nextFloat();
                p.freezeMode = block % 35 == 0 ? 1.0f : 0.0f;
                tank.setParameters (p);
                reference.setParameters (p);
            }
            if (block % 23 == 22)
            {
                tank.reset();
                reference.reset();
            }

            tank.processStereo (ours.getWritePointer (0, start), ours.getWritePointer (1, start), n);
            reference.processStereo (theirs.getWritePointer (0, start), theirs.getWritePointer (1, start), n);
            start += n;
            ++block;
        }

        ASSERT_TRUE (allFinite (ours)) << rate;
        ASSERT_GT (maxDifference (ours, input), 0.01f) << rate << " Hz: the reverb did nothing";
        EXPECT_TRUE (bitIdentical (ours, theirs)) << rate << " Hz: differs by " << maxDifference (ours, theirs);
    }
}
