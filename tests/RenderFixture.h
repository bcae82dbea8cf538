#pragma once

// Offline rendering for tests: a prepared processor, MIDI in, audio out,
// block by block, plus small analysis helpers.

#include <gtest/gtest.h>

#include "engine/FxChain.h"
#include "engine/OutputLimiter.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/TestProcessorStub.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

/**
    A stand-in voice for tests of voice management and block processing.

    It keeps the contract the synthesiser relies on: a stop with tail-off leaves
    it active and released until finishRelease(); a stop without tail-off ends it
    at once (a cut, where a real voice hands its sound to its tail); while the
    processor's legato flag is up it ignores the stop and takes the new note as a
    glide. While active it adds a constant level to every channel.
*/
class ScriptedVoice : public juce::SynthesiserVoice
{
public:
    ScriptedVoice (TessavinAudioProcessor& ownerProcessor, float levelToRender)
        : owner (ownerProcessor), level (levelToRender) {}

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override
    {
        if (owner.legatoStart && sounding)
            ++glides;
        else
            ++starts;

        sounding = true;
        releasing = false;
        lastVelocity = velocity;
    }

    void stopNote (float, bool allowTailOff) override
    {
        if (owner.legatoStart)
            return;

        if (allowTailOff && sounding)
        {
            releasing = true;
            return;
        }

        if (sounding)
        {
            ++cuts;
            cutStamp = ++clock();
        }

        sounding = false;
        releasing = false;
        clearCurrentNote();
    }

    /** Ends a release as a real voice does when its envelope reaches silence. */
    void finishRelease()
    {
        if (releasing)
        {
            sounding = false;
            releasing = false;
            clearCurrentNote();
        }
    }

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override
    {
        if (! isVoiceActive() || level == 0.0f)
            return;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* samples = buffer.getWritePointer (c, startSample);
            for (int i = 0; i < numSamples; ++i)
                samples[i] += level;
        }
    }

    bool isReleasing() const noexcept { return releasing; }

    int starts = 0, glides = 0, cuts = 0;
    int cutStamp = 0;          ///< orders cuts across voices: a later cut has a larger stamp
    float lastVelocity = 0.0f;

private:
    static int& clock() { static int ticks = 0; return ticks; }

    TessavinAudioProcessor& owner;
    const float level;
    bool sounding = false, releasing = false;
};

/**
    A processor prepared for offline rendering at a fixed rate and block size.
    It starts from the parameter defaults rather than the start-up sound, so a
    test sets only what it is about.
*/
struct RenderFixture
{
    explicit RenderFixture (double rate = 48000.0, int block = 512)
        : sampleRate (rate), blockSize (block)
    {
        processor.resetPatchParameters();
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

    /** Replaces the synthesiser's voices by scripted ones; returns them in voice order. */
    std::vector<ScriptedVoice*> useScriptedVoices (int count = 16, float level = 0.0f)
    {
        auto& synth = processor.synth;
        synth.clearVoices();
        std::vector<ScriptedVoice*> voices;

        for (int i = 0; i < count; ++i)
            voices.push_back (static_cast<ScriptedVoice*> (synth.addVoice (new ScriptedVoice (processor, level))));

        return voices;
    }

    /** Notes of the voices that are active (sounding or releasing), in voice order. */
    std::vector<int> activeNotes() const
    {
        std::vector<int> notes;
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            if (auto* voice = processor.synth.getVoice (i); voice->isVoiceActive())
                notes.push_back (voice->getCurrentlyPlayingNote());
        return notes;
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

/**
    The effects chain alone, on a parameter tree of its own, fed buffers directly
    in block processing's stage order; optionally followed by the output limiter.
*/
struct ChainFixture
{
    /** Parameter settings in the parameters' own units (a choice by item index). */
    using Settings = std::vector<std::pair<juce::String, float>>;

    explicit ChainFixture (double rate = 48000.0, int maxBlock = 512, const Settings& settings = {})
        : sampleRate (rate), maxBlockSize (maxBlock), chain (stub.parameters)
    {
        chain.prepare (sampleRate, maxBlockSize);
        limiter.prepare (sampleRate);
        apply (settings);
    }

    void apply (const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            setParameter (id, value);
    }

    /** Sets a parameter in its own units (a choice by item index). */
    void setParameter (const juce::String& id, float value)
    {
        auto* parameter = stub.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float getParameter (const juce::String& id) const
    {
        return stub.parameters.getRawParameterValue (id)->load();
    }

    /** Sets a parameter to a position 0..1 of its range. */
    void setNormalised (const juce::String& id, float value)
    {
        stub.parameters.getParameter (id)->setValueNotifyingHost (value);
    }

    /** Runs one block through every stage, in place. */
    void processBlock (juce::AudioBuffer<float>& block, double bpm = 120.0)
    {
        const juce::ScopedNoDenormals noDenormals;
        const int channels = block.getNumChannels();
        const int n = block.getNumSamples();
        chain.beginBlock (n);
        chain.processDrive (block, channels, n);
        chain.processSends (block, channels, n);
        chain.processDelayReverb (block, channels, n, bpm);
        chain.processCompressor (block, channels, n);
        chain.processEq (block, channels, n);
        if (withLimiter)
            limiter.process (block, channels, n);
    }

    /** Processes a whole signal in blocks of blockSize (the last one shorter) and returns the result. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, int blockSize, double bpm = 120.0)
    {
        juce::AudioBuffer<float> output (input);
        juce::AudioBuffer<float> block;
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, input.getNumSamples() - start);
            block.setDataToReferTo (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
            processBlock (block, bpm);
        }
        return output;
    }

    double sampleRate;
    int maxBlockSize;
    TestProcessorStub stub;
    FxChain chain;
    OutputLimiter limiter;
    bool withLimiter = false;
};

/** Test signals: numChannels identical channels of numSamples. */
namespace TestSignal
{
    inline juce::AudioBuffer<float> silence (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        return buffer;
    }

    inline juce::AudioBuffer<float> impulse (int numSamples, int at, float height = 1.0f, int numChannels = 2)
    {
        auto buffer = silence (numSamples, numChannels);
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, at, height);
        return buffer;
    }

    inline juce::AudioBuffer<float> sine (int numSamples, double frequency, double sampleRate,
                                          float amplitude = 0.5f, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, i, x);
        }
        return buffer;
    }

    /** A square wave of the given amplitude: its level is the same at every sample. */
    inline juce::AudioBuffer<float> square (int numSamples, int period, float amplitude, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, i, (i % period) < period / 2 ? amplitude : -amplitude);
        return buffer;
    }

    /** Independent white noise per channel, uniform in -amplitude..amplitude. */
    inline juce::AudioBuffer<float> noise (int numSamples, float amplitude, int seed = 1, int numChannels = 2)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }
}

/** Largest difference between two buffers over all channels and samples (infinity when their shapes differ). */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float difference = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return difference;
}

/** True when both buffers hold exactly the same samples. */
inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
