#include "engine/dsp/ScreamStage.h"
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"
#include "tests/engine/ScreamReference.h"

namespace
{
    /** Noise with loud bursts, a sine and stretches of silence long enough for the filters' states to flush to zero. */
    juce::AudioBuffer<float> screamInput (int length, int seed)
    {
        auto buffer = TestSignal::noise (length, 0.3f, seed);
        for (int i = 0; i < length; ++i)
        {
            const auto stretch = (i / 4000) % 5;
            for (int c = 0; c < 2; ++c)
            {
                if (stretch == 1)
                    buffer.setSample (c, i, 0.0f);
                else if (stretch == 2)
                    buffer.setSample (c, i, (float) (0.8 * std::sin (0.05 * i + c)));
                else if (stretch == 3)
                    buffer.setSample (c, i, 4.0f * buffer.getSample (c, i));
            }
        }
        return buffer;
    }
}

TEST (ScreamStage, MatchesTheJuceOversampledBuildSampleForSample)
{
    // The stage computes its 4x oversampling with both channels and both
    // all-pass paths in one vector, and redesigns its filters only when the
    // amount or the tone moves. None of that may change a sample: it is held
    // bit for bit against the stage as first built on JUCE's oversampler,
    // through moving and steady controls, odd block lengths, resets and
    // silences at several rates, in every build of the saturators.
    struct Case { double rate; int prepared; int seed; };
    const Case cases[] = { { 48000.0, 512, 1 }, { 44100.0, 64, 2 }, { 96000.0, 1024, 3 }, { 11025.0, 256, 4 } };

    for (const auto set : TestInstructionSets::supportedSets())
    for (const auto& c : cases)
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        SCOPED_TRACE (TestInstructionSets::nameOf (set));
        ScreamStage stage;
        ReferenceScreamStage reference;
        stage.prepare (c.rate, c.prepared);
        reference.prepare (c.rate, c.prepared);

        const int length = 48000;
        const auto input = screamInput (length, c.seed);
        juce::Random random (c.seed);
        float amount = 0.5f, tone = 0.0f;
        int start = 0, block = 0;

        while (start < length)
        {
            const int n = juce::jmin (1 + random.nextInt (c.prepared), length - start);
            if (block % 3 == 0)
            {
                // Steady for a few blocks, then new values, the ends included.
                const float ends[] = { 0.0f, 1.0f, random.nextFloat() };
                amount = ends[random.nextInt (3)];
                tone = -ends[random.nextInt (3)];
            }
            if (block % 37 == 36)
            {
                stage.reset();
                reference.reset();
            }

            juce::AudioBuffer<float> ours (2, n), theirs (2, n);
            for (int ch = 0; ch < 2; ++ch)
            {
                ours.copyFrom (ch, 0, input, ch, start, n);
                theirs.copyFrom (ch, 0, input, ch, start, n);
            }
            stage.process (ours, n, amount, tone);
            reference.process (theirs, n, amount, tone);

            float change = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    change = std::max (change, std::abs (ours.getSample (ch, i) - input.getSample (ch, start + i)));
            ASSERT_TRUE (input.getMagnitude (start, n) == 0.0f || change > 0.0f) << "the stage did nothing";
            ASSERT_TRUE (bitIdentical (ours, theirs))
                << c.rate << " Hz, block " << block << " at " << start << ": differs by " << maxDifference (ours, theirs);
            ASSERT_EQ (stage.stateMagnitude(), reference.stateMagnitude()) << c.rate << " Hz, block " << block;
            start += n;
            ++block;
        }
    }
}

TEST (ScreamStage, ABlockLongerThanPreparedIsProcessedInPieces)
{
    // DriveStage grows the stage before a long block; should one arrive anyway
    // it is processed in pieces, which changes nothing but where the
    // oversampler's tiny states flush to zero.
    ScreamStage stage, pieces;
    stage.prepare (48000.0, 2048);
    pieces.prepare (48000.0, 256);

    auto whole = TestSignal::noise (2048, 0.5f, 9);
    auto cut = whole;
    stage.process (whole, 2048, 0.7f, -0.3f);
    pieces.process (cut, 2048, 0.7f, -0.3f);
    ASSERT_TRUE (allFinite (cut));
    EXPECT_LT (maxDifference (whole, cut), 1.0e-6f);
}
