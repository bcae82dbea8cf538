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

    /** The whole block at full load: 16 held notes with all 50 partials, 48 kHz, 512 samples. */
    void processFullLoadBlock (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        constexpr int blockSize = 512;
        TessavinAudioProcessor processor;

        auto set = [&processor] (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        set ("bandCount", 50.0f);
        set ("voiceCount", 5.0f); // "16"
        set ("mono", 0.0f);
        set ("sustain", 1.0f);

        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // Low notes, so every partial stays below the Nyquist frequency.
        for (int i = 0; i < 16; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 28 + i, 0.8f), 0);
        processor.processBlock (buffer, midi);
        midi.clear();

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["activeVoices"] = [&processor]
        {
            int active = 0;
            for (int i = 0; i < processor.synth.getNumVoices(); ++i)
                active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
            return (double) active;
        }();
    }
    BENCHMARK (processFullLoadBlock);

    /** The keyboard arpeggiator alone at a busy setting: ten latched keys, a seventh chord over four octaves, thirty-seconds. */
    void runArpeggiatorBlock (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const int blockSize = (int) state.range (0);
        TessavinAudioProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        processor.arpOn.store (true);
        processor.arpLatch.store (true);
        processor.arpModeItem.store ((int) state.range (1));
        processor.arpOctaves.store (4);
        processor.arpChordItem.store (getChordTypeNames().indexOf ("Major 7"));
        processor.arpRateItem.store (getArpRateNames().indexOf ("1/32"));

        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        for (int i = 0; i < 10; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * i, 0.8f), 0);
        processor.runArpeggiator (midi, blockSize);

        for (auto _ : state)
        {
            midi.clear();
            processor.runArpeggiator (midi, blockSize);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
    BENCHMARK (runArpeggiatorBlock)->Args ({ 64, 0 })->Args ({ 64, 10 })->Args ({ 512, 10 });

    /** The four audition players together, including the Arp player's pad sweep. */
    void runAuditionPlayersBlock (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const int blockSize = (int) state.range (0);
        TessavinAudioProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (auto _ : state)
        {
            midi.clear();
            processor.runArpAudition (midi, blockSize, true);
            processor.runChordsAudition (midi, blockSize, true);
            processor.runBassAudition (midi, blockSize, true);
            processor.runDroneAudition (midi, blockSize, true);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
    BENCHMARK (runAuditionPlayersBlock)->Arg (64)->Arg (512);
}

BENCHMARK_MAIN();
