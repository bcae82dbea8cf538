#include "engine/dsp/HalfBandOversampler.h"
#include "tests/RenderFixture.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (HalfBandOversampler, MatchesJucesOversamplerSampleForSample)
{
    // The drive's oversampler runs both channels and both all-pass paths of a
    // stage in one vector. It must give JUCE's samples bit for bit, at 2x and
    // 4x: on the way up, and on the way down after the high-rate samples were
    // changed in place (as a curve does), through blocks of every length,
    // resets, and silences long enough for the states to flush to zero.
    for (const int stages : { 1, 2 })
    for (const int prepared : { 32, 512 })
    {
        SCOPED_TRACE ("stages " + std::to_string (stages) + ", blocks up to " + std::to_string (prepared));
        HalfBandOversampler ours;
        ours.prepare (stages, prepared);
        juce::dsp::Oversampling<float> theirs (2, (size_t) stages,
                                               juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
        theirs.initProcessing ((size_t) prepared);
        theirs.reset();

        const int length = 30000;
        auto input = TestSignal::noise (length, 0.5f, 7 + stages);
        for (int i = 0; i < length; ++i)
            if ((i / 5000) % 3 == 1)
                for (int c = 0; c < 2; ++c)
                    input.setSample (c, i, 0.0f);

        juce::Random random (prepared + stages);
        int start = 0, block = 0, mismatches = 0;
        while (start < length && mismatches == 0)
        {
            const int n = juce::jmin (1 + random.nextInt (prepared), length - start);
            if (block++ % 41 == 40)
            {
                ours.reset();
                theirs.reset();
            }

            juce::AudioBuffer<float> a (2, n), b (2, n);
            for (int c = 0; c < 2; ++c)
            {
                a.copyFrom (c, 0, input, c, start, n);
                b.copyFrom (c, 0, input, c, start, n);
            }

            auto upOurs = ours.processSamplesUp (a.getReadPointer (0), a.getReadPointer (1), n);
            juce::dsp::AudioBlock<float> blockTheirs (b);
            auto upTheirs = theirs.processSamplesUp (blockTheirs);
            ASSERT_EQ (upOurs.getNumSamples(), upTheirs.getNumSamples());
            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < upOurs.getNumSamples(); ++i)
                {
                    mismatches += std::memcmp (upOurs.getChannelPointer ((size_t) c) + i,
                                               upTheirs.getChannelPointer ((size_t) c) + i, sizeof (float)) != 0;
                    // A curve between the two ways.
                    for (auto* up : { &upOurs, &upTheirs })
                    {
                        float& x = up->getChannelPointer ((size_t) c)[i];
                        x = x / (1.0f + std::abs (x));
                    }
                }

            ours.processSamplesDown (a.getWritePointer (0), a.getWritePointer (1), n);
            theirs.processSamplesDown (blockTheirs);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    mismatches += std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0;
            EXPECT_EQ (mismatches, 0) << "block at " << start << " of " << n << " samples";
            start += n;
        }
    }
}
