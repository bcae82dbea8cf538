// The LFO loops alone, as the voices and the block's master-LFO frame call
// them: the sine at every band's phase (50 bands, the sine and the cosine a
// quarter on, as a band LFO's chain starts), the turned sine frame of 56
// columns by a 512-sample block, and the same frame of a triangle and of the
// random shape (the master LFO's other shapes), and three sine LFOs turned
// onto the bands' levels (a voice's sub-block with LFOs 2 to 4 on "Band
// Levels"). Each case runs once per build
// this processor supports (the name ends in the build); the time is per call.

#include <benchmark/benchmark.h>

#include "bench/SupportedBuilds.h"
#include "engine/dsp/Lfo.h"
#include "engine/dsp/PartialKernels.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr int bands = 50;
    constexpr int columns = 56;
    constexpr int rows = 512;

    enum class LoopCase { sineAtBands, turnedSineFrame, triangleFrame, randomFrame, bandTurns };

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
        // Rows aligned as the processor's frame has them.
        struct alignas (32) FrameRow
        {
            std::array<float, columns> values;
        };
        std::vector<FrameRow> rowsOfFrame ((size_t) rows);
        float* const frame = rowsOfFrame[0].values.data();
        TurnedSineSteps steps;
        LfoCycleColumns memo;
        LfoShapeSource shape;
        shape.shapeCode = which == LoopCase::randomFrame ? LfoShapes::random : LfoShapes::triangle;
        shape.cycles = &memo;
        shape.seedStep = 1;

        // Each LFO's arrays on lines of their own, as a voice holds them.
        struct alignas (64) Row
        {
            std::array<float, columns> values;
        };
        std::array<Row, 4 * TurnedBandSines::most> turns {};
        alignas (64) std::array<float, columns> levels {}, bandDepth {};
        TurnedBandSines lfos;
        lfos.count = TurnedBandSines::most;
        lfos.turn = true;
        for (int k = 0; k < lfos.count; ++k)
        {
            const auto j = (size_t) k;
            for (int b = 0; b < columns; ++b)
            {
                const double angle = 6.283185307179586 * (p.start[(size_t) b] + 0.1 * k);
                const double turn = 6.283185307179586 * (double) (32 * (k + 1)) * p.step[(size_t) b];
                turns[4 * j].values[(size_t) b] = (float) std::sin (angle);
                turns[4 * j + 1].values[(size_t) b] = (float) std::cos (angle);
                turns[4 * j + 2].values[(size_t) b] = (float) std::sin (turn);
                turns[4 * j + 3].values[(size_t) b] = (float) std::cos (turn);
                bandDepth[(size_t) b] = b < bands ? 1.0f : 0.0f;
            }
            lfos.sine[j] = turns[4 * j].values.data();
            lfos.cosine[j] = turns[4 * j + 1].values.data();
            lfos.turnSine[j] = turns[4 * j + 2].values.data();
            lfos.turnCosine[j] = turns[4 * j + 3].values.data();
            lfos.depth[j] = 0.3f;
        }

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
                    fillTurnedSineFrame (p.start.data(), p.step.data(), 0, columns, rows, frame, columns, steps);
                    break;
                case LoopCase::bandTurns:
                    levels.fill (0.5f);
                    turnSinesOntoBands (lfos, bandDepth.data(), levels.data(), columns);
                    benchmark::DoNotOptimize (levels.data());
                    break;
                case LoopCase::triangleFrame:
                case LoopCase::randomFrame:
                    fillLfoFrame (shape, p.start.data(), p.step.data(), 0, columns, rows, frame, columns);
                    break;
            }
            benchmark::DoNotOptimize (frame);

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
        const std::pair<LoopCase, const char*> cases[] = {
            { LoopCase::sineAtBands, "lfoSineAtBands" }, { LoopCase::turnedSineFrame, "lfoTurnedSineFrame" },
            { LoopCase::triangleFrame, "lfoTriangleFrame" }, { LoopCase::randomFrame, "lfoRandomFrame" },
            { LoopCase::bandTurns, "lfoBandTurns" },
        };
        forEachSupportedBuild ([&cases] (PartialKernels::InstructionSet set, const char* name)
        {
            for (const auto& [which, caseName] : cases)
                benchmark::RegisterBenchmark ((std::string (caseName) + "/" + name).c_str(),
                                              [set, which = which] (benchmark::State& s) { lfoLoop (s, which, set); })
                    ->Unit (benchmark::kMicrosecond)->MinTime (0.5);
        });
        return true;
    }();
}
