#pragma once

// Offline rendering for tests: a prepared processor, MIDI in, audio out,
// block by block, plus small analysis helpers.

#include <gtest/gtest.h>

#include "engine/dsp/FxChain.h"
#include "engine/dsp/OutputLimiter.h"
#include "engine/Voice.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/TestProcessorStub.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>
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

/** A host's transport, as the processor reads it through its play head. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};

        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        if (ppq.has_value())
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        return info;
    }

    bool reportsPosition = true;
    std::optional<double> bpm, ppq;
    bool playing = false;
};

/** A MIDI message with its sample position counted from the first rendered sample. */
struct TimedMidi
{
    juce::MidiMessage message;
    juce::int64 sample = 0;
};

/**
    Follows a MIDI stream as the synthesiser would see it: which notes are on,
    per channel. A note-off for a note that is not on is ignored; a second
    note-on of a sounding note must be answered by a second note-off.
*/
struct NoteLedger
{
    void add (const juce::MidiMessage& message)
    {
        const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());

        if (message.isNoteOn())
            ++counts[key];
        else if (message.isNoteOff())
            if (auto it = counts.find (key); it != counts.end() && --(it->second) == 0)
                counts.erase (it);
    }

    void add (const std::vector<TimedMidi>& messages)
    {
        for (const auto& m : messages)
            add (m.message);
    }

    /** "channel/note" of every note still on, for failure messages. */
    std::vector<juce::String> hanging() const
    {
        std::vector<juce::String> notes;
        for (const auto& [key, count] : counts)
            notes.push_back (juce::String (key.first) + "/" + juce::String (key.second) + (count > 1 ? " x" + juce::String (count) : ""));
        return notes;
    }

    bool empty() const { return counts.empty(); }

    std::map<std::pair<int, int>, int> counts;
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

    /**
        A patch in which nothing moves or colours the sound, whatever the start
        preset holds: every band silent (set the ones a test needs afterwards),
        instant full envelopes, no velocity response, no master LFO, no routes,
        no effects; the LFOs are free-running 1 Hz sines in shared mode and the
        pad rests at its defaults without motion. A band at level 1 alone then
        sounds as a sine of amplitude 0.22 on both channels.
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

        for (int lfo = 0; lfo <= 3; ++lfo)
            for (const auto& [suffix, value] : { std::pair<const char*, float> { "Waveform", 0.0f }, { "Sync", 0.0f },
                                                 { "Speed", 1.0f }, { "Steps", 8.0f } })
                setParameter (makeLfoParamId (lfo, suffix), value);

        for (int source = 1; source <= 3; ++source)
        {
            setParameter (makeLfoParamId (source, "Mode"), 0.0f);
            for (int route = 1; route <= 3; ++route)
                setParameter (makeLfoParamId (source, "Target" + juce::String (route)), 0.0f);
        }

        for (const auto& [id, value] : { std::pair<const char*, float> { "padMotion", 0.0f }, { "performZVelocity", 0.0f },
                                         { "performX", 0.5f }, { "performY", 0.5f }, { "performZ", 0.0f } })
            setParameter (id, value);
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

    /**
        Renders numSamples in blocks of blockSize; events are given by sample offset
        from now. afterBlock, where given, runs after each block is processed (to
        watch what the processor publishes per block).
    */
    juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& events = {},
                                     const std::function<void()>& afterBlock = {})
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
            if (afterBlock)
                afterBlock();

            for (const auto metadata : midi)
                midiLog.push_back ({ metadata.getMessage(), renderedSamples + metadata.samplePosition });

            renderedSamples += n;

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

    /** The MIDI logged since the given sample (inclusive). */
    std::vector<TimedMidi> midiSince (juce::int64 sample) const
    {
        std::vector<TimedMidi> result;
        for (const auto& m : midiLog)
            if (m.sample >= sample)
                result.push_back (m);
        return result;
    }

    double sampleRate;
    int blockSize;
    TessavinAudioProcessor processor;
    juce::MidiBuffer lastBlockMidi;

    /** Every block's MIDI after processing (incoming and generated), at absolute sample positions. */
    std::vector<TimedMidi> midiLog;
    juce::int64 renderedSamples = 0;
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

/**
    Peak magnitude over a range of one channel.

    Use this rather than AudioBuffer::getMagnitude (a, b) for one channel: that
    two-argument form is (startSample, numSamples) over every channel, so with a
    channel number for `a` it reads `a` samples past the end of each channel (the
    next channel's first samples, then memory nothing has written), and a test
    fails at random with whatever that memory held.
*/
inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    return buffer.getMagnitude (channel, start, length);
}

/**
    The click measure: the largest step between neighbouring samples of either
    channel within [from, to). A sound's own steps come from its highest
    partials; a jump of the waveform adds a step of about the level it jumps by.
*/
inline float largestSampleStep (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    float largest = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = std::max (1, from); i < std::min (to, buffer.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (buffer.getSample (c, i) - buffer.getSample (c, i - 1)));
    return largest;
}

/** The last sample at which either channel is not exactly zero, or -1 when none is. */
inline int lastSoundingSample (const juce::AudioBuffer<float>& buffer)
{
    for (int i = buffer.getNumSamples(); --i >= 0;)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (buffer.getSample (c, i) != 0.0f)
                return i;
    return -1;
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
    The frequency of a steady tone over a range of one channel, from its rising
    zero crossings (each placed between its two samples by linear
    interpolation): exact to a small fraction of a hertz over a few thousand
    samples. 0 when fewer than two crossings lie in the range.
*/
inline double measuredFrequency (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, int start,
                                 int length)
{
    const float* data = buffer.getReadPointer (channel);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = start + 1; i < start + length; ++i)
    {
        const float before = data[i - 1], now = data[i];
        if (before < 0.0f && now >= 0.0f)
        {
            const double at = (double) (i - 1) + (double) before / (double) (before - now);
            if (crossings == 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (double) (crossings - 1) * sampleRate / (last - first);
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

/** How far a render lies from a reference render: the RMS of the difference
    relative to the reference's RMS, and the difference's largest sample
    relative to the reference's peak, both in dB. */
struct DifferenceLevels
{
    double rmsDb = 0.0;
    double peakDb = 0.0;
    float referencePeak = 0.0f;
};

inline DifferenceLevels differenceLevels (const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& reference)
{
    double difference = 0.0, energy = 0.0;
    float largest = 0.0f, referencePeak = 0.0f;
    const int channels = std::min (ours.getNumChannels(), reference.getNumChannels());
    const int length = std::min (ours.getNumSamples(), reference.getNumSamples());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double d = (double) ours.getSample (c, i) - reference.getSample (c, i);
            difference += d * d;
            energy += (double) reference.getSample (c, i) * reference.getSample (c, i);
            largest = std::max (largest, (float) std::abs (d));
            referencePeak = std::max (referencePeak, std::abs (reference.getSample (c, i)));
        }
    return { 10.0 * std::log10 (difference / energy + 1.0e-300),
             20.0 * std::log10 (largest / referencePeak + 1.0e-300), referencePeak };
}
