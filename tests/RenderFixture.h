#pragma once

// Offline rendering for tests: a prepared processor, MIDI in, audio out,
// block by block, plus small analysis helpers.

#include <gtest/gtest.h>

#include "engine/Voice.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>
#include <vector>

/** A processor prepared for offline rendering at a fixed rate and block size. */
struct RenderFixture
{
    explicit RenderFixture (double rate = 48000.0, int block = 512)
        : sampleRate (rate), blockSize (block)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Sets a parameter in its own units, as a host would (notifying listeners). */
    void setParameter (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float getParameter (const juce::String& id) const
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    /**
        A patch in which nothing moves or colours the sound, whatever the start
        preset holds: every band silent (set the ones a test needs afterwards),
        instant full envelopes, no velocity response, no master LFO, no routes,
        no effects. A band at level 1 alone then sounds as a sine of amplitude
        0.22 on both channels.
    */
    void usePlainPatch()
    {
        for (int band = 1; band <= TessavinIds::numBands; ++band)
            setParameter (makeHarmonicParamId (band), 0.0f);

        for (size_t band = 0; band < (size_t) TessavinIds::numBands; ++band)
        {
            processor.levelsB[band].store (0.0f);
            processor.bandLfoDepth[band].store (0.0f);
            processor.bandLfoPosition[band].store (0.0f);
            processor.bandLfoSpeed[band].store (0.0f);
            processor.bandLfoSpeedRatio[band].store (1.0f);
            processor.bandSpectralDepth[band].store (0.0f);
        }

        const std::pair<const char*, float> values[] = {
            { "morph", 0.0f }, { "bandCount", 50.0f }, { "character", 0.0f }, { "voiceDrive", 0.0f },
            { "octave", 0.0f }, { "masterOctave", 2.0f }, { "detune", 0.0f }, { "chorus", 0.0f },
            { "stereoSpread", 0.0f }, { "mono", 0.0f }, { "glide", 0.0f }, { "voiceCount", 5.0f },
            { "quality", 0.0f }, { "bulkMode", 0.0f }, { "pitchBendRange", 1.0f },
            { "attack", 0.001f }, { "decay", 0.001f }, { "sustain", 1.0f }, { "release", 0.001f },
            { "filterAttack", 0.001f }, { "filterDecay", 0.001f }, { "filterSustain", 1.0f }, { "filterRelease", 0.001f },
            { "spectralSlope", 0.0f }, { "spectralBulk", 0.0f }, { "spectralBulkPosition", 10.0f },
            { "spectralBulkWidth", 2.0f }, { "spectralBandsAmount", 0.0f }, { "spectralSlopeAmount", 0.0f },
            { "spectralBulkPositionAmount", 0.0f }, { "spectralBulkWidthAmount", 0.0f },
            { "spectralBulkHeightAmount", 0.0f }, { "spectralEnvAmount", 0.0f },
            { "ampVelocity", 0.0f }, { "ampVolume", 1.0f }, { "ampPan", 0.0f },
            { "lfoDepthA", 0.0f }, { "lfoDepthB", 0.0f }, { "lfoMorph", 0.0f },
            { "performXTarget", 0.0f }, { "performXTarget2", 0.0f }, { "performYTarget", 0.0f },
            { "performYTarget2", 0.0f }, { "performZTarget", 0.0f }, { "modWheelTarget", 0.0f },
            { "delayLevel", 0.0f }, { "reverbLevel", 0.0f }, { "driveAmount", 0.0f }, { "driveMix", 0.0f },
            { "compAmount", 0.0f }, { "compMix", 0.0f }, { "eqLowGain", 0.0f }, { "eqMidGain", 0.0f },
            { "eqHighGain", 0.0f }, { "eqHighCut", 20000.0f }, { "masterVolume", 0.0f },
        };
        for (const auto& [id, value] : values)
            setParameter (id, value);

        for (int source = 1; source <= 3; ++source)
            for (int route = 1; route <= 3; ++route)
                setParameter (makeLfoParamId (source, "Target" + juce::String (route)), 0.0f);
        for (int source = 0; source < 2; ++source)
            for (int route = 1; route <= 3; ++route)
                setParameter (makeEnvParamId (source, "Target" + juce::String (route)), 0.0f);
    }

    /** The synthesiser's voice i. */
    TessavinAudioProcessor::Voice& voice (int i)
    {
        // Every voice the processor adds is one of its own.
        return static_cast<TessavinAudioProcessor::Voice&> (*processor.synth.getVoice (i));
    }

    /** The voice playing a note, or null. */
    TessavinAudioProcessor::Voice* voicePlaying (int note)
    {
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            if (processor.synth.getVoice (i)->getCurrentlyPlayingNote() == note)
                return &voice (i);
        return nullptr;
    }

    /** Renders numSamples in blocks of blockSize; events are given by sample offset from now. */
    juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numSamples - start);
            block.setSize (2, n, false, false, true);
            block.clear();

            juce::MidiBuffer midi;
            for (const auto metadata : events)
                if (metadata.samplePosition >= start && metadata.samplePosition < start + n)
                    midi.addEvent (metadata.getMessage(), metadata.samplePosition - start);

            processor.processBlock (block, midi);
            lastBlockMidi = midi;

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }
        return out;
    }

    static juce::MidiBuffer noteOn (int note, float velocity = 0.8f, int sample = 0, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), sample);
        return midi;
    }

    static juce::MidiBuffer noteOff (int note, int sample = 0, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (channel, note), sample);
        return midi;
    }

    double sampleRate;
    int blockSize;
    TessavinAudioProcessor processor;
    juce::MidiBuffer lastBlockMidi;
};

/** True when every sample of every channel is finite. */
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

/** Peak magnitude over a range of one channel. */
inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    return buffer.getMagnitude (channel, start, length);
}

/** Amplitude of the component at `frequency` (Goertzel over a Hann window), 1.0 for a full-scale sine. */
inline double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, double frequency,
                             double sampleRate, int start, int length)
{
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const float* data = buffer.getReadPointer (channel, start);

    for (int i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
        re += data[i] * window * std::cos (w * i);
        im -= data[i] * window * std::sin (w * i);
        windowSum += window;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}
