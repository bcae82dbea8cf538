// The oscillators' rotation steps alone, as a voice makes them in every
// sub-block while an LFO moves its pitch: the main and chorus banks' steps and
// their whole-sub-block turns for all 50 partials, sixteen calls a round.
// "rotationSteps" makes them for sixteen voices of a held chord with pitch
// LFOs, whose calls do not wait on each other; "rotationStepsChained" for one
// voice whose next pitch waits on its last steps, so the chain of dependent
// operations inside a call shows. Each case runs once per build this
// processor supports (the name ends in the build); the time is per round of
// sixteen calls.

#include <benchmark/benchmark.h>

#include "bench/SupportedBuilds.h"
#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/VoiceMaths.h"
#include "engine/dsp/VoiceParamKernels.h"

#include <array>
#include <string>

namespace
{
    using PartialLayout::stride;

    constexpr int voices = 16;

    struct VoiceSteps
    {
        alignas (64) std::array<double, stride> sine {}, cosine {}, chorusSine {}, chorusCosine {};
        alignas (64) std::array<double, stride> wholeSine {}, wholeCosine {}, wholeChorusSine {}, wholeChorusCosine {};
    };

    void rotationSteps (benchmark::State& state, PartialKernels::InstructionSet set, bool chained)
    {
        const auto previous = PartialKernels::getInstructionSet();
        PartialKernels::setInstructionSet (set);

        std::array<VoiceSteps, voices> steps;
        std::array<double, voices> angles {};
        for (int v = 0; v < voices; ++v)
            angles[(size_t) v] = 0.0085 * (1.0 + 0.06 * v);   // 65 Hz up by semitones, at 48 kHz

        constexpr double detune = 1.0017, chorusRatio = 1.0069;
        for (auto _ : state)
        {
            for (int v = 0; v < voices; ++v)
            {
                const auto voice = (size_t) (chained ? 0 : v);
                auto& s = steps[voice];
                const VoiceParamKernels::RotationSteps whole { s.wholeSine.data(), s.wholeCosine.data(),
                                                               s.wholeChorusSine.data(), s.wholeChorusCosine.data() };
                VoiceParamKernels::fillRotationSteps (angles[voice], detune, chorusRatio, 1.0 / chorusRatio,
                                                      { s.sine.data(), s.cosine.data(), s.chorusSine.data(),
                                                        s.chorusCosine.data() },
                                                      nullptr, &whole, 32.0);
                // The pitch moves a little each sub-block: chained, by an amount read from the last steps.
                angles[voice] *= chained ? 1.0 + 1e-6 * s.wholeChorusCosine[49] : 1.000001;
            }
            benchmark::DoNotOptimize (steps);
        }
        state.SetItemsProcessed (state.iterations() * voices);

        PartialKernels::setInstructionSet (previous);
    }

    [[maybe_unused]] const auto registered = []
    {
        forEachSupportedBuild ([] (PartialKernels::InstructionSet set, const char* name)
        {
            for (const bool chained : { false, true })
                benchmark::RegisterBenchmark ((std::string (chained ? "rotationStepsChained/" : "rotationSteps/") + name)
                                                  .c_str(),
                                              [set, chained] (benchmark::State& s) { rotationSteps (s, set, chained); })
                    ->Unit (benchmark::kNanosecond)->MinTime (0.5);
        });
        return true;
    }();
}
