#include "engine/dsp/ReverbTank.h"
#include "engine/dsp/ShimmerState.h"
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"
#include "tests/engine/ShimmerReference.h"

TEST (Shimmer, FeedbackLoopMatchesTheFirstBuildWithinTheBound)
{
    // The grains' soft ceiling now runs the branch-free tanh as a vector loop
    // over a stretch of grains; the scalar tanh ran it before. Closed round the
    // reverb as the Shimmer mode runs it (grains into the reverb's input, its
    // output back into the ring), over bursts, a long ringing tail and moving
    // level and decay at the largest room, the output stays within -100 dB RMS
    // and -80 dB peak of the loop as first built.
    constexpr double rate = 48000.0;
    const int length = 8 * (int) rate;
    auto input = TestSignal::noise (length, 0.5f, 17);
    for (int c = 0; c < 2; ++c)
        for (int start = 24000; start < length; start += 120000)
            input.clear (c, start, juce::jmin (96000, length - start));

    ShimmerState shimmer;
    ReferenceShimmerState reference;
    ReverbTank ourReverb, theirReverb;
    shimmer.prepare (rate);
    reference.prepare (rate);
    for (auto* reverb : { &ourReverb, &theirReverb })
    {
        reverb->setSampleRate (rate);
        juce::Reverb::Parameters p;
        p.roomSize = 1.0f;
        p.damping = 0.1f;
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        p.width = 1.0f;
        reverb->setParameters (p);
    }

    // The levels as the reverb stage sets them for the largest room.
    const float reverbGain = 0.36f / (1.0f - 0.99f);
    const float levelScale = 0.85f / (reverbGain * 1.15f * 1.2f), ceiling = 0.4f / reverbGain;

    juce::AudioBuffer<float> ours (input), theirs (input);
    juce::Random random (3);
    float level = 1.0f, decay = 1.0f;
    const int chunk = shimmer.maxChunkLength();
    for (int start = 0, step = 0; start < length; ++step)
    {
        const int n = juce::jmin (chunk, length - start);
        const float nextLevel = step % 50 == 0 ? 0.5f + 0.5f * random.nextFloat() : level;
        if (step % 70 == 0)
            decay = random.nextFloat();

        float* l = ours.getWritePointer (0, start);
        float* r = ours.getWritePointer (1, start);
        shimmer.addShiftedFeedback (l, r, n, levelScale * level, levelScale * nextLevel, ceiling);
        ourReverb.processStereo (l, r, n);
        shimmer.write (l, r, n, decay);

        l = theirs.getWritePointer (0, start);
        r = theirs.getWritePointer (1, start);
        reference.addShiftedFeedback (l, r, n, levelScale * level, levelScale * nextLevel, ceiling);
        theirReverb.processStereo (l, r, n);
        reference.write (l, r, n, decay);

        level = nextLevel;
        start += n;
    }

    ASSERT_TRUE (allFinite (ours));
    const auto [rmsDb, peakDb, peakOfReference] = differenceLevels (ours, theirs);
    std::cout << "  Shimmer loop against the first build: " << rmsDb << " dB RMS, " << peakDb << " dB peak\n";
    EXPECT_LT (rmsDb, -100.0);
    EXPECT_LT (peakDb, -80.0);
    EXPECT_GT (peakOfReference, 0.01f);
}

TEST (Shimmer, GrainsAreTheSameInStretchesOfAnyLength)
{
    // The grains are read four samples at a time between the wraps of the
    // window positions and the taps, and sample by sample at the wraps. Over a
    // buffer filled once (writing moves on without changing it), stretches of
    // every length up to the longest, crossing every wrap at every alignment
    // over several trips round the buffer, give the samples that single
    // samples give, bit for bit, at rates whose buffer quarters are odd and even.
    for (const auto set : TestInstructionSets::supportedSets())
    {
        const TestInstructionSets::ScopedInstructionSet scoped (set);
        for (const double rate : { 44100.0, 48000.0 })
        {
            ShimmerState stretches, singles;
            const int ring = ((int) (0.12 * rate)) & ~1;   // the buffer's length
            const auto fill = TestSignal::noise (ring, 0.5f, 5);
            for (auto* shimmer : { &stretches, &singles })
            {
                shimmer->prepare (rate);
                shimmer->write (fill.getReadPointer (0), fill.getReadPointer (1), ring, 0.7f);
            }

            const int length = 4 * ring;
            auto input = TestSignal::noise (length, 0.5f, 9);
            juce::AudioBuffer<float> ours (input), theirs (input);
            const float level = 0.8f, ceiling = 0.3f;

            juce::Random random (11);
            for (int start = 0; start < length;)
            {
                const int n = juce::jmin (1 + random.nextInt (stretches.maxChunkLength()), length - start);
                stretches.addShiftedFeedback (ours.getWritePointer (0, start), ours.getWritePointer (1, start), n, level,
                                              level, ceiling);
                stretches.skip (n, false);
                for (int i = start; i < start + n; ++i)
                {
                    singles.addShiftedFeedback (theirs.getWritePointer (0, i), theirs.getWritePointer (1, i), 1, level,
                                                level, ceiling);
                    singles.skip (1, false);
                }
                start += n;
            }

            int differing = 0, shifted = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    differing += ours.getSample (c, i) != theirs.getSample (c, i) ? 1 : 0;
                    shifted += ours.getSample (c, i) != input.getSample (c, i) ? 1 : 0;
                }
            EXPECT_EQ (differing, 0) << TestInstructionSets::nameOf (set) << " build at " << rate << " Hz";
            EXPECT_GT (shifted, length) << "the grains must sound for most of the run";
        }
    }
}
