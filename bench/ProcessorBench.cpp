// Speed of the processor as a host drives it. Run by hand; CI only builds it.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/TessavinAudioProcessor.h"

namespace
{
    void constructProcessor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        for (auto _ : state)
        {
            TessavinAudioProcessor processor;
            benchmark::DoNotOptimize (&processor);
        }
    }
    BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);

    void processSilentBlock (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const int blockSize = (int) state.range (0);
        TessavinAudioProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
    BENCHMARK (processSilentBlock)->Arg (64)->Arg (512);
}

BENCHMARK_MAIN();
