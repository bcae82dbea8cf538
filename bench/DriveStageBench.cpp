// The effect drive alone, one 512-sample stereo block at 48 kHz per
// iteration, at full drive and full mix (tone open, no crush), for each
// character: what a character costs on top of the full-load block. The input
// is a held chord of bright tones, like the voices' sum it sees in use.
//
// For a stable figure on a shared machine, count instructions instead:
//   TESSAVIN_BENCH_BLOCKS=200 valgrind --tool=callgrind --collect-atstart=no
//       build/tessavin_bench --benchmark_filter='^driveStageAtFullDrive/4$'
// counts only the drive's process calls (200 of them, after the warm-up).
// TESSAVIN_INSTRUCTION_SET ("baseline", "avx2", "avx512") chooses the build of
// the vector loops, as in the full-load cases.

#include <benchmark/benchmark.h>

#include "bench/HeldChord.h"
#include "engine/dsp/DriveStage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define TESSAVIN_DRIVE_COUNT_TOGGLE CALLGRIND_TOGGLE_COLLECT
#else
 #define TESSAVIN_DRIVE_COUNT_TOGGLE
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    void driveStageAtFullDrive (benchmark::State& state)
    {
        const int character = (int) state.range (0);
        DriveStage drive;
        drive.prepare (sampleRate, blockSize);
        drive.setIdleDetection (false);

        constexpr int blocksInInput = 64;
        const auto input = heldChord (blockSize * blocksInInput, sampleRate);
        juce::AudioBuffer<float> buffer (2, blockSize);

        const auto runBlock = [&] (int block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, (block % blocksInInput) * blockSize, blockSize);
            drive.beginBlock (character, 0.0f);
            drive.process (buffer, 2, blockSize, 1.0f, 1.0f, 1.0f);
        };

        // Past the smoothers' first ramp: every measured block is one steady segment.
        const juce::ScopedNoDenormals noDenormals;
        int block = 0;
        for (; block < 8; ++block)
            runBlock (block);

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, (block % blocksInInput) * blockSize, blockSize);
            drive.beginBlock (character, 0.0f);
            TESSAVIN_DRIVE_COUNT_TOGGLE;
            drive.process (buffer, 2, blockSize, 1.0f, 1.0f, 1.0f);
            TESSAVIN_DRIVE_COUNT_TOGGLE;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
            ++block;
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    [[maybe_unused]] const auto registered = []
    {
        auto* b = benchmark::RegisterBenchmark ("driveStageAtFullDrive", driveStageAtFullDrive)
                      ->DenseRange (0, 5)->Unit (benchmark::kMicrosecond);
        if (const char* blocks = std::getenv ("TESSAVIN_BENCH_BLOCKS"); blocks != nullptr && std::atoi (blocks) > 0)
            b->Iterations (std::atoi (blocks));
        return true;
    }();
}
