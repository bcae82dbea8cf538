// The bus compressor alone, one 512-sample stereo block at 48 kHz per
// iteration: with the amount steady (its vector loops), with the amount moving
// (the curve followed sample by sample) and on silence (the release alone).
// The input is a held chord of bright tones whose level swells and falls, so
// the reduction keeps turning between attack and release. The compressor has
// one build for every processor (no per-instruction-set variant).

#include <benchmark/benchmark.h>

#include "bench/HeldChord.h"
#include "engine/dsp/CompressorStage.h"

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksInInput = 64;

    /** The held chord under a 3 Hz swell, from 0.1 to 1. */
    juce::AudioBuffer<float> swellingChord (int length)
    {
        auto input = heldChord (length, sampleRate);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                input.setSample (c, i, input.getSample (c, i)
                                           * (float) (0.55 + 0.45 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * i / sampleRate)));
        return input;
    }

    enum class Feed { steady, moving, silence };

    void compressorStage (benchmark::State& state, Feed feed)
    {
        CompressorStage compressor;
        compressor.prepare (sampleRate);
        compressor.setIdleDetection (false);

        const auto input = swellingChord (blockSize * blocksInInput);
        juce::AudioBuffer<float> buffer (2, blockSize);

        // A moving amount turns every block, so its 20 ms ramp never settles.
        const auto runBlock = [&] (int block)
        {
            for (int c = 0; c < 2; ++c)
                if (feed == Feed::silence)
                    buffer.clear (c, 0, blockSize);
                else
                    buffer.copyFrom (c, 0, input, c, (block % blocksInInput) * blockSize, blockSize);

            const float amount = feed == Feed::moving && block % 2 == 1 ? 0.5f : 0.7f;
            compressor.process (buffer, 2, blockSize, amount, 10.0f, 150.0f, 0.9f);
        };

        // Past the smoothers' first ramp; on silence, a reduction is left to release.
        const juce::ScopedNoDenormals noDenormals;
        int block = 0;
        for (; block < 8; ++block)
            runBlock (block);

        if (feed == Feed::silence)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, 0, blockSize);
            compressor.process (buffer, 2, blockSize, 0.7f, 10.0f, 150.0f, 0.9f);
        }

        for (auto _ : state)
        {
            runBlock (block++);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    BENCHMARK_CAPTURE (compressorStage, steadyAmount, Feed::steady)->Unit (benchmark::kMicrosecond);
    BENCHMARK_CAPTURE (compressorStage, movingAmount, Feed::moving)->Unit (benchmark::kMicrosecond);
    BENCHMARK_CAPTURE (compressorStage, silence, Feed::silence)->Unit (benchmark::kMicrosecond);
}
