// Speed of the processor as a host drives it. Run by hand; CI only builds it.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/dsp/InstructionSetChoice.h"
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

    /**
        Full load with every modulation source at work: 16 held notes with all 50
        partials; the master LFO on a random shape moving every band at its own
        position and rate; LFOs 2 to 4 on random, sample-and-hold and ramped shapes,
        two of them per note, routed to "Band Levels", pitch, morph, pan, volume,
        an LFO depth and the master LFO's speed; envelopes 3 and 4 routed; all five
        pad routes with the pad orbiting; and a mod-wheel message in every block.
    */
    void processFullLoadBlockAllModulation (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const int blockSize = (int) state.range (0);
        TessavinAudioProcessor processor;

        auto set = [&processor] (const juce::String& id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        auto route = [&set] (const juce::String& source, const juce::String& suffix, int target, float depth)
        {
            set (source + "Target" + suffix, (float) target);
            set (source + "Depth" + suffix, depth);
        };

        set ("bandCount", 50.0f);
        set ("voiceCount", 5.0f); // "16"
        set ("mono", 0.0f);
        set ("sustain", 1.0f);
        set ("quality", 0.0f);    // "Best": the spectral envelope every sample

        set ("lfoWaveform", 4.0f); // "Random"
        set ("lfoSync", 0.0f);
        set ("lfoSpeed", 3.0f);
        set ("lfoDepthA", 0.8f);
        set ("lfoDepthB", -0.5f);
        set ("lfoMorph", 0.3f);
        for (int band = 0; band < TessavinIds::numBands; ++band)
        {
            processor.setBandLfoDepth (band, 0.5f);
            processor.setBandLfoPosition (band, (float) band / 50.0f);
            processor.setBandLfoSpeed (band, (float) (band % 5) * 0.4f - 0.8f);
        }

        set ("lfo2Waveform", 4.0f); // "Random", per note
        set ("lfo2Mode", 1.0f);
        set ("lfo2Speed", 4.0f);
        route ("lfo2", "1", modBandLevels, 0.6f);
        route ("lfo2", "2", modPitch, 0.05f);
        route ("lfo2", "3", modMorph, 0.3f);
        set ("lfo3Waveform", 5.0f); // "S&H", shared
        set ("lfo3Mode", 0.0f);
        set ("lfo3Speed", 6.0f);
        route ("lfo3", "1", modBandLevels, 0.4f);
        route ("lfo3", "2", modLfo2Depth, 0.3f);
        route ("lfo3", "3", modTilt, 0.4f);
        set ("lfo4Waveform", 8.0f); // "Ramped", per note
        set ("lfo4Mode", 1.0f);
        route ("lfo4", "1", modPan, 0.5f);
        route ("lfo4", "2", modVolume, 0.3f);
        route ("lfo4", "3", modMasterLfoSpeed, 0.2f);

        route ("env3", "1", modSlope, 0.4f);
        route ("env3", "2", modBandLevels, -0.3f);
        route ("env3", "3", modDetune, 0.3f);
        route ("env4", "1", modOddEven, -0.5f);
        route ("env4", "2", modVolume, 0.4f);
        route ("env4", "3", modDelayLevel, 0.2f);

        route ("performX", "", modBands, 0.5f);
        route ("performX", "2", modCharacter, 0.4f);
        route ("performY", "", modBulkPosition, 0.6f);
        route ("performY", "2", modStereo, 0.5f);
        route ("performZ", "", modMorph, 0.7f);
        set ("performZVelocity", 0.6f);
        set ("modWheelTarget", 3.0f); // "Z"
        set ("padMotion", 1.0f);      // "Orbit"

        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int i = 0; i < 16; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 28 + i, 0.5f + 0.03f * (float) i), 0);
        processor.processBlock (buffer, midi);
        processor.throwPad (1.0f, 0.6f);

        int wheel = 0;
        for (auto _ : state)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, wheel), 0);
            wheel = (wheel + 1) % 128;
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["padMotion"] = processor.pad.motionMode;
    }
    BENCHMARK (processFullLoadBlockAllModulation)->Arg (64)->Arg (512);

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

// Every figure names the build it ran: the widest the processor supports, or
// the one TESSAVIN_INSTRUCTION_SET names.
int main (int argc, char** argv)
{
    benchmark::AddCustomContext ("instruction set", InstructionSetChoice::nameOf (PartialKernels::getInstructionSet()));
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
