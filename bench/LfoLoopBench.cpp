// The LFO loops alone, as the voices and the block's master-LFO frame call
// them: the sine at every band's phase (50 bands, the sine and the cosine a
// quarter on, as a band LFO's chain starts), the turned sine frame of 56
// columns by a 512-sample block, and the same frame of a triangle and of the
// random shape (the master LFO's other shapes). Each case runs once per build
// this processor supports (the name ends in the build); the time is per call.

#include <benchmark/benchmark.h>

#include "engine/dsp/Lfo.h"
#include "engine/dsp/PartialKernels.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr int bands = 50;
    constexpr int columns = 56;
    constexpr int rows = 512;

    enum class LoopCase { sineAtBands, turnedSineFrame, triangleFrame, randomFrame };

    /** Plausible band phases and per-sample steps (0.1 to 5 Hz at 48 kHz). */
    struct Phases
    {
        alignas (64) std::array<double, columns> start {}, step {}, quarterOn {};

        Phases()
        {
            for (int b = 0; b < columns; ++b)
            {
                const auto i = (size_t) b;
                start[i] = 0.37 * b + 0.013 * b * b;
                step[i] = (0.1 + 0.09 * b) / 48000.0;
                quarterOn[i] = start[i] + 0.25;
            }
        }
    };

    void lfoLoop (benchmark::State& state, LoopCase which, PartialKernels::InstructionSet set)
    {
        const auto previous = PartialKernels::getInstructionSet();
        PartialKernels::setInstructionSet (set);

        Phases p;
        alignas (64) std::array<float, columns> sine {}, cosine {};
        std::vector<float> frame ((size_t) (rows * columns));
        TurnedSineSteps steps;
        LfoCycleColumns memo;
        LfoShapeSource shape;
        shape.shapeCode = which == LoopCase::randomFrame ? LfoShapes::random : LfoShapes::triangle;
        shape.cycles = &memo;
        shape.seedStep = 1;

        for (auto _ : state)
        {
            switch (which)
            {
                case LoopCase::sineAtBands:
                    getLfoShapeValues (LfoShapes::sine, p.start.data(), 0, 0, nullptr, sine.data(), bands);
                    getLfoShapeValues (LfoShapes::sine, p.quarterOn.data(), 0, 0, nullptr, cosine.data(), bands);
                    benchmark::DoNotOptimize (sine.data());
                    benchmark::DoNotOptimize (cosine.data());
                    break;
                case LoopCase::turnedSineFrame:
                    fillTurnedSineFrame (p.start.data(), p.step.data(), 0, columns, rows, frame.data(), columns, steps);
                    break;
                case LoopCase::triangleFrame:
                case LoopCase::randomFrame:
                    fillLfoFrame (shape, p.start.data(), p.step.data(), 0, columns, rows, frame.data(), columns);
                    break;
            }
            benchmark::DoNotOptimize (frame.data());

            // The next block's phases, as the processor moves them.
            for (int b = 0; b < columns; ++b)
            {
                const auto i = (size_t) b;
                p.start[i] += (double) rows * p.step[i];
                p.quarterOn[i] = p.start[i] + 0.25;
            }
        }

        PartialKernels::setInstructionSet (previous);
    }

    [[maybe_unused]] const auto registered = []
    {
        using PartialKernels::InstructionSet;
        const std::pair<InstructionSet, const char*> sets[] = {
            { InstructionSet::baseline, "baseline" }, { InstructionSet::avx2, "avx2" }, { InstructionSet::avx512, "avx512" },
        };
        const std::pair<LoopCase, const char*> cases[] = {
            { LoopCase::sineAtBands, "lfoSineAtBands" }, { LoopCase::turnedSineFrame, "lfoTurnedSineFrame" },
            { LoopCase::triangleFrame, "lfoTriangleFrame" }, { LoopCase::randomFrame, "lfoRandomFrame" },
        };
        for (const auto& [set, name] : sets)
        {
            if (! PartialKernels::isSupported (set))
                continue;
            for (const auto& [which, caseName] : cases)
                benchmark::RegisterBenchmark ((std::string (caseName) + "/" + name).c_str(),
                                              [set = set, which = which] (benchmark::State& s) { lfoLoop (s, which, set); })
                    ->Unit (benchmark::kMicrosecond)->MinTime (0.5);
        }
        return true;
    }();
}
