// The partial pass alone, as the full load calls it: sixteen voices of 50
// partials (52 padded), sub-blocks of 32 samples, 48 kHz, with the chorus bank
// turning and the character cubic held. Variants as the voices choose them:
// the master LFO (1 Hz) moving every band's target per sample (the full load's
// steady spectrum), additionally the spectral shape moving every sample, and
// (partialPassLfoPlain) the master LFO case without the character, as some
// of the costliest factory presets (Particle Garden) run it.
//
// "realTimeFactor" is render time over audio time on one thread; the figure
// leaves out everything around the pass (parameters, LFOs, effects), so it is
// the floor the voices stand on. Each case runs once per build of the pass
// this processor supports (the name ends in the build).

#include <benchmark/benchmark.h>

#include "bench/SupportedBuilds.h"
#include "engine/dsp/PartialKernels.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr int voices = 16;
    constexpr int partials = 50;
    constexpr int count = PartialKernels::padded (partials);
    constexpr int stride = 56;
    constexpr int subBlock = PartialKernels::maxSamples;
    constexpr double sampleRate = 48000.0;

    template <typename T>
    using Row = std::array<T, stride>;

    /** One voice's arrays, filled with plausible values. */
    struct VoiceArrays
    {
        alignas (64) Row<double> sine {}, cosine {}, chorusSine {}, chorusCosine {};
        alignas (64) Row<float> amplitude {};
        alignas (64) Row<double> stepSine {}, stepCosine {}, chorusStepSine {}, chorusStepCosine {};
        alignas (64) Row<double> wholeSine {}, wholeCosine {}, chorusWholeSine {}, chorusWholeCosine {};
        alignas (64) Row<double> c0 {}, c1 {}, c2 {}, c3 {}, w2 {}, w3 {};
        alignas (64) Row<float> levelsA {}, levelsB {}, factor {}, gain {}, boost {}, depth {}, active {};
        alignas (64) Row<float> heldA {}, heldB {}, bandLevel {}, bandDepth {}, spreadLeft {}, spreadRight {};
        alignas (64) std::array<Row<float>, subBlock> lfoRows {};

        PartialKernels::Bank bank;
        PartialKernels::Partials in;

        explicit VoiceArrays (int note)
        {
            const double pitch = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            for (int p = 0; p < stride; ++p)
            {
                const auto i = (size_t) p;
                const bool turns = p < partials;
                const double angle = 2.0 * M_PI * pitch * (p + 1) / sampleRate;
                cosine[i] = chorusCosine[i] = 1.0;
                stepSine[i] = turns ? std::sin (angle * 1.003) : 0.0;
                stepCosine[i] = turns ? std::cos (angle * 1.003) : 1.0;
                chorusStepSine[i] = turns ? std::sin (angle / 1.003) : 0.0;
                chorusStepCosine[i] = turns ? std::cos (angle / 1.003) : 1.0;
                // A whole sub-block's turn, made with the steps as the voice makes it.
                wholeSine[i] = turns ? std::sin (angle * 1.003 * subBlock) : 0.0;
                wholeCosine[i] = turns ? std::cos (angle * 1.003 * subBlock) : 1.0;
                chorusWholeSine[i] = turns ? std::sin (angle / 1.003 * subBlock) : 0.0;
                chorusWholeCosine[i] = turns ? std::cos (angle / 1.003 * subBlock) : 1.0;
                w2[i] = turns ? 0.5 : 0.0;
                w3[i] = turns ? 0.3 : 0.0;
                const double w = 0.4, norm = 0.9;
                c0[i] = norm * w * w2[i];
                c1[i] = norm * (1.0 + 3.0 * w * w3[i]);
                c2[i] = norm * -2.0 * w * w2[i];
                c3[i] = norm * -4.0 * w * w3[i];
                levelsA[i] = turns ? 1.0f / (float) (p + 1) : 0.0f;
                levelsB[i] = turns ? 0.5f : 0.0f;
                factor[i] = gain[i] = depth[i] = turns ? 1.0f : 0.0f;
                active[i] = turns ? 1.0f : 0.0f;
                heldA[i] = heldB[i] = 1.0f;
                bandDepth[i] = turns ? 0.5f : 0.0f;
                spreadLeft[i] = turns ? 0.6f : 0.0f;
                spreadRight[i] = turns ? 0.8f : 0.0f;
                // The master LFO at 1 Hz, each band at its own phase: within a
                // sub-block the targets lie on a line, as in the full load.
                for (int k = 0; k < subBlock; ++k)
                    lfoRows[(size_t) k][i] = turns ? (float) std::sin (2.0 * M_PI * k / sampleRate + p) : 0.0f;
            }

            bank = { sine.data(), cosine.data(), chorusSine.data(), chorusCosine.data(), amplitude.data() };
            in.stepSine = stepSine.data();
            in.stepCosine = stepCosine.data();
            in.chorusStepSine = chorusStepSine.data();
            in.chorusStepCosine = chorusStepCosine.data();
            in.wholeStepSine = wholeSine.data();
            in.wholeStepCosine = wholeCosine.data();
            in.chorusWholeStepSine = chorusWholeSine.data();
            in.chorusWholeStepCosine = chorusWholeCosine.data();
            in.cubic = { c0.data(), c1.data(), c2.data(), c3.data() };
            in.secondWeight = w2.data();
            in.thirdWeight = w3.data();
            in.levelsA = levelsA.data();
            in.levelsB = levelsB.data();
            in.factor = factor.data();
            in.gain = gain.data();
            in.boost = boost.data();
            in.depth = depth.data();
            in.active = in.activeLevel = in.activeAudible = active.data();
            in.heldA = heldA.data();
            in.heldB = heldB.data();
            in.bandLevel = bandLevel.data();
            in.bandDepth = bandDepth.data();
            in.lfoRows = lfoRows[0].data();
            in.lfoRowStride = stride;
            in.spreadLeft = spreadLeft.data();
            in.spreadRight = spreadRight.data();
            in.morph = 0.4f;
            in.depthA = in.depthB = 1.0f;
            in.baseBandCount = 50.0f;
        }
    };

    void partialPass (benchmark::State& state, bool shapeMoves, PartialKernels::Character character,
                      PartialKernels::InstructionSet set)
    {
        const auto previous = PartialKernels::getInstructionSet();
        PartialKernels::setInstructionSet (set);
        std::vector<std::unique_ptr<VoiceArrays>> voiceArrays;
        for (int v = 0; v < voices; ++v)
            voiceArrays.push_back (std::make_unique<VoiceArrays> (36 + v));

        PartialKernels::Samples samples;
        for (int k = 0; k < subBlock; ++k)
        {
            samples.coefficient[k] = 0.01f;
            samples.dry[k] = 1.0 - 0.5 * (1.0 - 1.0 / std::sqrt (2.0));
            samples.wet[k] = std::sqrt (2.0) * 0.25;
            samples.norm[k] = 0.9;
            samples.count[k] = 40.0f + 0.1f * (float) k;
            samples.inverseSlope[k] = 0.2f;
            samples.centre[k] = 12.0f;
            samples.inverseWidth[k] = 0.3f;
        }

        PartialKernels::Options options;
        options.character = character;
        options.chorus = true;
        options.lfoPerSample = true;
        options.shapeMoves = shapeMoves;
        options.formant = false;

        PartialKernels::Sums sums;
        std::int64_t subBlocks = 0;
        double seconds = 0.0, fastest = 1.0e9;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (auto& v : voiceArrays)
            {
                // As a voice asks for it: every sixteenth sub-block.
                v->bank.renormalise = subBlocks % 16 == 0;
                PartialKernels::renormalise (v->sine.data(), v->cosine.data(), count);
                PartialKernels::renormalise (v->chorusSine.data(), v->chorusCosine.data(), count);
                PartialKernels::renderPartials (v->bank, v->in, samples, options, count, 0, subBlock, sums);
                benchmark::DoNotOptimize (sums.left[0]);
            }
            const auto end = std::chrono::steady_clock::now();
            seconds += std::chrono::duration<double> (end - start).count();
            fastest = std::min (fastest, std::chrono::duration<double> (end - start).count());
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
            ++subBlocks;
        }

        state.counters["realTimeFactor"] = seconds / ((double) subBlocks * subBlock / sampleRate);
        // The fastest call: on a shared machine, the figure least disturbed by others.
        state.counters["fastestRealTimeFactor"] = fastest / (subBlock / sampleRate);
        PartialKernels::setInstructionSet (previous);
    }

    [[maybe_unused]] const auto registered = []
    {
        forEachSupportedBuild ([] (PartialKernels::InstructionSet set, const char* name)
        {
            const std::string suffix = std::string ("/") + name;
            using PartialKernels::Character;
            const auto add = [&] (const char* caseName, bool shapeMoves, Character character)
            {
                benchmark::RegisterBenchmark ((caseName + suffix).c_str(),
                                              [set, shapeMoves, character] (benchmark::State& s)
                                              { partialPass (s, shapeMoves, character, set); })
                    ->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (1.0);
            };
            add ("partialPassLfo", false, Character::steady);
            add ("partialPassLfoShape", true, Character::steady);
            add ("partialPassLfoPlain", false, Character::none);
        });
        return true;
    }();
}
