// The voice's envelope against juce::ADSR, whose behaviour it copies: the same
// levels sample for sample, whatever the stages, events and run lengths.

#include "engine/dsp/VoiceEnvelope.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    using Parameters = juce::ADSR::Parameters;

    /** Both envelopes driven alike; every level compared bit for bit. */
    struct Pair
    {
        explicit Pair (double rate)
        {
            reference.setSampleRate (rate);
            envelope.setSampleRate (rate);
        }

        void setParameters (const Parameters& p)
        {
            reference.setParameters (p);
            envelope.setParameters (p);
        }

        void noteOn() { reference.noteOn(); envelope.noteOn(); }
        void noteOff() { reference.noteOff(); envelope.noteOff(); }
        void reset() { reference.reset(); envelope.reset(); }

        /** Renders a run; with stopWhenIdle it must stop exactly where the reference goes idle. */
        void run (int count, bool stopWhenIdle)
        {
            std::vector<float> levels ((size_t) count, -1.0f);
            const int written = envelope.render (levels.data(), count, stopWhenIdle);

            int expectedWritten = count;
            for (int k = 0; k < count; ++k)
            {
                const float expected = reference.getNextSample();
                ASSERT_EQ (levels[(size_t) k], expected) << "sample " << k << " of " << count;
                if (stopWhenIdle && ! reference.isActive())
                {
                    expectedWritten = k + 1;
                    break;
                }
            }
            ASSERT_EQ (written, expectedWritten);
            ASSERT_EQ (envelope.isActive(), reference.isActive());
        }

        /** Advances a run for its last level only, as the envelopes nothing reads per sample do. */
        void runLast (int count)
        {
            float expected = 0.0f;
            for (int k = 0; k < count; ++k)
                expected = reference.getNextSample();
            ASSERT_EQ (envelope.renderLast (count), expected) << "after " << count;
            ASSERT_EQ (envelope.isActive(), reference.isActive());
        }

        juce::ADSR reference;
        VoiceEnvelope envelope;
    };
}

TEST (VoiceEnvelope, FollowsJuceAdsrThroughEveryStage)
{
    const Parameters cases[] = {
        { 0.005f, 0.2f, 0.8f, 0.4f },
        { 0.0f, 0.01f, 0.5f, 0.02f },      // no attack
        { 0.003f, 0.0f, 0.6f, 0.01f },     // no decay
        { 0.0f, 0.0f, 0.3f, 0.0f },        // straight to sustain, no release
        { 0.002f, 0.004f, 1.0f, 0.003f },  // full sustain
        { 0.002f, 0.004f, 0.0f, 0.003f },  // silent sustain
        { 100.0f, 100.0f, 0.5f, 100.0f },  // steps too small to matter
    };

    for (const auto& p : cases)
    {
        for (bool stop : { false, true })
        {
            SCOPED_TRACE (testing::Message() << p.attack << " " << p.decay << " " << p.sustain << " " << p.release << " " << stop);
            Pair pair (48000.0);
            pair.setParameters (p);
            pair.run (7, stop);     // idle
            pair.noteOn();
            for (int k = 0; k < 40; ++k)
                pair.run (1 + k % 32, stop);
            pair.noteOff();
            for (int k = 0; k < 20; ++k)
                pair.run (32, stop);
            pair.noteOn();          // again from where the release left it
            pair.run (500, stop);
        }
    }
}

TEST (VoiceEnvelope, FollowsJuceAdsrThroughRandomEventsAndParameterChanges)
{
    std::mt19937 random (20261216);
    std::uniform_real_distribution<float> time (0.0f, 0.02f), level (0.0f, 1.0f);
    std::uniform_int_distribution<int> action (0, 5), length (1, 64);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Pair pair (rate);
        pair.setParameters ({ time (random), time (random), level (random), time (random) });

        for (int step = 0; step < 3000; ++step)
        {
            SCOPED_TRACE (testing::Message() << rate << " step " << step);
            switch (action (random))
            {
                case 0: pair.noteOn(); break;
                case 1: pair.noteOff(); break;
                case 2: pair.setParameters ({ time (random), time (random), level (random), time (random) }); break;
                case 3: if (step % 7 == 0) pair.reset(); break;
                default: break;
            }
            if (step % 3 == 2)
                pair.runLast (length (random));
            else
                pair.run (length (random), step % 2 == 0);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST (VoiceEnvelope, FollowsJuceAdsrThroughSlowStagesAcrossBinades)
{
    // Stages of seconds, as a voice's sub-blocks step them: a sub-block's run
    // stays within one binade of the level for most of the way, and crosses
    // into the next now and then. The last case's decay rate is 2^-25, which
    // falls exactly halfway between two floats of every level in [0.5, 1).
    struct Case
    {
        double rate;
        Parameters parameters;
    };
    const Case cases[] = {
        { 48000.0, { 4.0f, 5.0f, 0.2f, 3.0f } },
        { 44100.0, { 0.7f, 9.0f, 0.6f, 8.0f } },
        { 96000.0, { 1.3f, 2.9f, 0.05f, 5.1f } },
        { 65536.0, { 0.0f, 256.0f, 0.5f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " " << c.parameters.attack << " " << c.parameters.decay);
        Pair pair (c.rate);
        pair.setParameters (c.parameters);
        pair.noteOn();
        const int runs = (int) (c.rate * 6.0 / 32.0);
        for (int k = 0; k < runs; ++k)
        {
            if (k == runs * 2 / 3)
                pair.noteOff();
            if (k % 3 == 1)
                pair.runLast (32);
            else
                pair.run (k % 5 == 0 ? 31 : 32, false);
            if (HasFatalFailure())
                return;
        }
    }
}
