// Speed of the effects chain alone, fed like block processing feeds it.
// Run by hand; CI only builds it. items_per_second counts stereo samples: at
// 48 kHz, one core's share of real time is 48000 / items_per_second.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/dsp/FxChain.h"
#include "tests/TestProcessorStub.h"

namespace
{
    /** Every effect on; the drive character and reverb mode are chosen per run. */
    void setEverythingOn (juce::AudioProcessorValueTreeState& parameters, int driveCharacter, int reverbMode)
    {
        const std::pair<const char*, float> settings[] = {
            { "driveCharacter", (float) driveCharacter }, { "driveAmount", 0.8f }, { "driveCrush", 0.3f },
            { "driveTone", 0.6f }, { "driveMix", 0.9f },
            { "delayMode", 3.0f }, { "delayLevel", 0.6f }, { "delayFeedback", 0.7f }, { "delayTone", 0.6f },
            { "reverbMode", (float) reverbMode }, { "reverbLevel", 0.6f }, { "reverbSize", 0.8f },
            { "reverbPreDelay", 40.0f }, { "reverbShimmer", 0.8f }, { "reverbDuck", 0.5f },
            { "compAmount", 0.7f }, { "compMix", 0.9f },
            { "eqLowGain", 4.0f }, { "eqMidGain", -3.0f }, { "eqHighGain", 5.0f }, { "eqHighCut", 12000.0f },
        };

        for (const auto& [id, value] : settings)
        {
            auto* parameter = parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    void runChain (benchmark::State& state, int driveCharacter, int reverbMode, int blockSize)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TestProcessorStub stub;
        setEverythingOn (stub.parameters, driveCharacter, reverbMode);

        constexpr double sampleRate = 48000.0;
        FxChain chain (stub.parameters);
        chain.prepare (sampleRate, blockSize);

        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        const juce::ScopedNoDenormals noDenormals;
        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, 0, blockSize);

            chain.beginBlock (blockSize);
            chain.processDrive (buffer, 2, blockSize);
            chain.processSends (buffer, 2, blockSize);
            chain.processDelayReverb (buffer, 2, blockSize, 120.0);
            chain.processCompressor (buffer, 2, blockSize);
            chain.processEq (buffer, 2, blockSize);
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    /** The heaviest settings: Scream (4x oversampled) into Tape delay and Shimmer reverb, compressor and EQ. */
    void fxChainHeaviest (benchmark::State& state)
    {
        runChain (state, 5, 4, (int) state.range (0));
    }
    BENCHMARK (fxChainHeaviest)->Arg (64)->Arg (512);

    /** Every drive character (0 Soft .. 5 Scream), everything else on, Shimmer reverb. */
    void fxChainByDriveCharacter (benchmark::State& state)
    {
        runChain (state, (int) state.range (0), 4, 512);
    }
    BENCHMARK (fxChainByDriveCharacter)->DenseRange (0, 5);

    /** Every reverb mode (0 Hall .. 6 Gated), everything else on, Scream drive. */
    void fxChainByReverbMode (benchmark::State& state)
    {
        runChain (state, 5, (int) state.range (0), 512);
    }
    BENCHMARK (fxChainByReverbMode)->DenseRange (0, 6);
}
