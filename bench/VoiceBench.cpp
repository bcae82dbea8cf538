// Full voice load: 16 voices of 50 partials at 48 kHz in blocks of 512, with
// chorus, character, detune and spread on. The "realTimeFactor" counter is
// render time over audio time (0.05 is five per cent of one core).
//
// Steady: nothing moves the spectrum, so each sample costs the oscillators and
// their sum. Moving: "Best" quality with the spectral envelope moving the band
// count, slope and formant every sample, and the master LFO on every band.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/TessavinAudioProcessor.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numNotes = 16;
    constexpr int firstNote = 36;   // 65 Hz: all 50 partials lie below Nyquist up to the top note

    void setParameter (TessavinAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Every band sounding from both spectra, with chorus, character, detune and spread. */
    void setFullLoad (TessavinAudioProcessor& processor, bool moving)
    {
        for (int band = 1; band <= 50; ++band)
        {
            setParameter (processor, makeHarmonicParamId (band), 100.0f / (float) band);
            processor.levelsB[(size_t) band - 1].store (0.5f);
            processor.bandSpectralDepth[(size_t) band - 1].store (1.0f);
            processor.bandLfoDepth[(size_t) band - 1].store (moving ? 0.5f : 0.0f);
        }

        const std::pair<const char*, float> values[] = {
            { "morph", 0.3f }, { "bandCount", 50.0f }, { "character", 0.6f }, { "chorus", 12.0f },
            { "detune", 4.0f }, { "stereoSpread", 0.7f }, { "voiceCount", 5.0f }, { "mono", 0.0f },
            { "attack", 0.01f }, { "decay", 0.2f }, { "sustain", 0.8f }, { "release", 0.3f },
            { "spectralSlope", 8.0f }, { "spectralBulk", 0.0f }, { "spectralBulkPosition", 12.0f },
            { "spectralBulkWidth", 3.0f }, { "lfoDepthA", moving ? 1.0f : 0.0f }, { "lfoDepthB", moving ? 1.0f : 0.0f },
            { "quality", 0.0f },
            // A steady spectrum has no envelope on the shape; a moving one runs the
            // spectral envelope over seconds, so the shape changes every sample.
            { "spectralEnvAmount", moving ? 1.0f : 0.0f },
            { "filterAttack", 5.0f }, { "filterDecay", 5.0f }, { "filterSustain", 0.2f },
            { "spectralBandsAmount", -30.0f }, { "spectralSlopeAmount", 10.0f },
            { "spectralBulkPositionAmount", 20.0f }, { "spectralBulkWidthAmount", 4.0f },
            { "spectralBulkHeightAmount", 0.6f },
        };
        for (const auto& [id, value] : values)
            setParameter (processor, id, value);
    }

    void renderFullLoad (benchmark::State& state, bool moving)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        TessavinAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        setFullLoad (processor, moving);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer notesOn;
        for (int i = 0; i < numNotes; ++i)
            notesOn.addEvent (juce::MidiMessage::noteOn (1, firstNote + i, 0.8f), 0);

        auto midi = notesOn;
        processor.processBlock (buffer, midi);

        // The spectral envelope moves for its 10 s of attack and decay; restart the
        // notes before it settles so every measured block is a moving one.
        constexpr int restartBlocks = 800;
        int block = 0;

        for (auto _ : state)
        {
            ++block;
            midi.clear();
            if (block % restartBlocks == 0)
            {
                processor.synth.allNotesOff (0, false);
                midi = notesOn;
            }

            buffer.clear();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realTimeFactor"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                               benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
    }

    void renderSteadySpectrum (benchmark::State& state) { renderFullLoad (state, false); }
    void renderMovingSpectrum (benchmark::State& state) { renderFullLoad (state, true); }

    BENCHMARK (renderSteadySpectrum)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
    BENCHMARK (renderMovingSpectrum)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
}
