// The harmonic bank's timer work: one refresh of the live values over all 50
// bands, which the editor runs 30 times a second. Run by hand; CI only builds it.
//
// Cases: nothing moves (the common tick: every bar unchanged, none repainted),
// and a playing note with the master LFO on every band (every bar's live value
// moves between ticks).

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/HarmonicBank.h"
#include "plugin/TessavinAudioProcessor.h"

namespace
{
    void refreshStillBank (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TessavinAudioProcessor processor;
        HarmonicBank bank (processor);
        bank.setBounds (0, 0, 330, 442);
        bank.refreshLiveValues();

        for (auto _ : state)
            bank.refreshLiveValues();

        state.counters["repaints"] = (double) bank.liveRepaints;
    }
    BENCHMARK (refreshStillBank)->Unit (benchmark::kMicrosecond);

    void refreshMovingBank (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TessavinAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        HarmonicBank bank (processor);
        bank.setBounds (0, 0, 330, 442);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        processor.processBlock (buffer, midi);
        midi.clear();

        // One block between refreshes moves the master LFO and the published values.
        for (auto _ : state)
        {
            state.PauseTiming();
            processor.processBlock (buffer, midi);
            state.ResumeTiming();
            bank.refreshLiveValues();
        }
    }
    BENCHMARK (refreshMovingBank)->Unit (benchmark::kMicrosecond);
}
