// The voice drive alone, one voice's stereo output in sub-blocks of 32
// samples: the oversampled path against the plain static curve it replaced.
// items_per_second counts voice samples (both channels). TESSAVIN_INSTRUCTION_SET
// ("baseline", "avx2", "avx512") chooses the build of the loops (see the README).

#include <benchmark/benchmark.h>

#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/VoiceDrive.h"

#include <array>
#include <cmath>

namespace
{
    // Sizes the buffers as well as the calls, so each call works on full buffers.
    constexpr int length = VoiceDrive::maxSamples;

    // Both benchmarks build this same fixed data, so their times differ by the path taken and not
    // by the input.
    struct Inputs
    {
        Inputs()
        {
            for (int k = 0; k < length; ++k)
            {
                left[(size_t) k] = 2.0 * std::sin (0.05 * k) + 0.7 * std::sin (0.9 * k);
                right[(size_t) k] = 1.5 * std::sin (0.07 * k) + 0.5 * std::sin (1.3 * k);
                normaliser[(size_t) k] = 0.05f;
                gain[(size_t) k] = 12.0f * 0.3f * 0.3f;
                // Dividing by tanh (gain) makes scale * tanh (gain) come back to 0.22, the figure
                // both benchmarks also pass on. Here gain is 12 * 0.3 * 0.3 = 1.08, its tanh about
                // 0.793 and scale about 0.277.
                scale[(size_t) k] = 0.22f / std::tanh (gain[(size_t) k]);
            }
        }

        alignas (32) std::array<double, length> left {}, right {};
        alignas (32) std::array<float, length> normaliser {}, gain {}, scale {};
    };

    void voiceDrivePath (benchmark::State& state)
    {
        const Inputs in;
        // Made once, outside the timed loop, so whatever a call leaves in the channels is there
        // for the next call.
        std::array<VoiceDrive::Channel, 2> channels {};
        alignas (32) std::array<float, length> shapedLeft, shapedRight;
        // Benchmark arguments are integers, so the last value comes in hundredths: 0 gives 0.0 and
        // 100 gives 1.0.
        VoiceDrive::Shape shape { in.gain.data(), in.scale.data(), 0.22f, (float) state.range (0) / 100.0f };
        const VoiceDrive::Sums sums[2] = { { in.left.data() }, { in.right.data() } };
        float* const out[2] = { shapedLeft.data(), shapedRight.data() };

        for (auto _ : state)
        {
            VoiceDrive::processVoice (channels.data(), sums, 2, in.normaliser.data(), shape, out, length);
            // The outputs are not read afterwards; without these lines the compiler could drop the
            // stores, and the work behind them.
            benchmark::DoNotOptimize (shapedLeft.data());
            benchmark::DoNotOptimize (shapedRight.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * length);
    }
    BENCHMARK (voiceDrivePath)->Arg (0)->Arg (100);   // the plain curve (low notes); the mean over each step (high)

    void voiceDriveStaticCurve (benchmark::State& state)
    {
        const Inputs in;
        alignas (32) std::array<float, length> shapedLeft, shapedRight;
        for (auto _ : state)
        {
            // This kernel takes one channel a call and is handed no channel state, so stereo needs
            // two calls with the same normaliser, gain and scale.
            PartialKernels::shapeOutput (in.left.data(), in.normaliser.data(), in.gain.data(), in.scale.data(), 0.22f,
                                         shapedLeft.data(), length);
            PartialKernels::shapeOutput (in.right.data(), in.normaliser.data(), in.gain.data(), in.scale.data(), 0.22f,
                                         shapedRight.data(), length);
            benchmark::DoNotOptimize (shapedLeft.data());
            benchmark::DoNotOptimize (shapedRight.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * length);
    }
    BENCHMARK (voiceDriveStaticCurve);
}
