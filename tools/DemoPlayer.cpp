#include "tools/DemoPlayer.h"

#include <cmath>

namespace
{
    double ramp01 (double x) { return juce::jlimit (0.0, 1.0, x); }

    double finiteOr (double value, double fallback) { return std::isfinite (value) ? value : fallback; }

    // Room for a busy block's events, so that filling a layer's buffer on the
    // audio thread does not allocate.
    constexpr int midiBytesPerBuffer = 4096;
}

DemoPlayer::DemoPlayer (TessavinAudioProcessor& ownerProcessor)
    : owner (ownerProcessor)
{
    for (auto& layer : layers)
    {
        layer.midi.ensureSize (midiBytesPerBuffer);
        layer.run.ensureSize (midiBytesPerBuffer);
    }

    scratch.clear();
    owner.setDemoHook (this);
}

DemoPlayer::~DemoPlayer()
{
    owner.setDemoHook (nullptr);
}

void DemoPlayer::configure (TessavinAudioProcessor& layer, double rate, int blockSize)
{
    layer.setPlayConfigDetails (0, 2, rate, blockSize);
    layer.prepareToPlay (rate, blockSize);
}

void DemoPlayer::setLayer (int index, TessavinAudioProcessor* processor, double fadePoint, int channel, int exclusiveChannel)
{
    if (! juce::isPositiveAndBelow (index, numLayers))
        return;

    // Preparing allocates: do it before the audio thread can see the layer.
    if (processor != nullptr && owner.getSampleRate() > 0.0)
        configure (*processor, owner.getSampleRate(), owner.getBlockSize());

    const juce::ScopedLock sl (owner.getCallbackLock());
    auto& layer = layers[(size_t) index];
    layer.processor = processor;
    layer.fadePoint = fadePoint;
    layer.channel = channel;
    layer.exclusiveChannel = exclusiveChannel;
}

void DemoPlayer::setSequence (const juce::MidiMessageSequence& events)
{
    jassert (! playing.load());
    sequence = events;
    sequence.sort();
}

void DemoPlayer::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;

    for (auto& layer : layers)
        if (layer.processor != nullptr)
            configure (*layer.processor, sampleRate, maximumBlockSize);
}

double DemoPlayer::mainGain (double t, double d)
{
    // Out over the quarter second before the hand-over, silent while the main
    // voices are cut, back in over 50 ms for the next part's notes.
    return 1.0 - ramp01 ((t - (d - 0.25)) / 0.25) + ramp01 ((t - (d + 0.2)) / 0.05);
}

double DemoPlayer::layerGain (double t, double d)
{
    return ramp01 ((t - (d - 0.25)) / 0.25);
}

void DemoPlayer::processMidi (juce::MidiBuffer& midi, int numSamples)
{
    blockStart = playheadSeconds.load();
    const bool isPlaying = playing.load();

    // The tour runs at a fixed 120 bpm: two quarter notes a second.
    owner.demoTransport = isPlaying ? TessavinAudioProcessor::TransportPosition { blockStart * 2.0, true }
                                    : TessavinAudioProcessor::TransportPosition {};

    for (auto& layer : layers)
        layer.midi.clear();

    if (! isPlaying)
    {
        if (started)
        {
            const auto off = juce::MidiMessage::allNotesOff (1);
            midi.addEvent (off, 0);

            for (auto& layer : layers)
                layer.midi.addEvent (off, 0);

            started = false;
        }

        return;
    }

    if (! started)
    {
        const double from = juce::jmax (0.0, finiteOr (startSeconds.load(), 0.0));
        position = (juce::int64) (from * sampleRate);
        nextEvent = sequence.getNextIndexAtTime (from);
        started = true;
    }

    const double loop = finiteOr (loopSeconds.load(), 0.0);
    const auto loopSamples = loop > 0.0 ? (juce::int64) (loop * sampleRate) : juce::int64 { 0 };
    const int numEvents = sequence.getNumEvents();

    int f = 0;
    juce::int64 e = position;

    // Passes through the block; a loop point inside it starts another pass at 0.
    while (f < numSamples)
    {
        if (loopSamples > 0 && e >= loopSamples)
        {
            position = 0;
            nextEvent = 0;
            e = 0;
        }

        e += numSamples - f;

        if (loopSamples > 0)
            e = juce::jmin (e, loopSamples);

        for (; nextEvent < numEvents; ++nextEvent)
        {
            const auto& message = sequence.getEventPointer (nextEvent)->message;
            const double time = message.getTimeStamp();
            const auto sample = (juce::int64) (time * sampleRate);

            if (sample >= e)
                break;

            const auto ahead = sample - position;
            handleEvent (message, f + (ahead > 0 ? (int) ahead : 0), time, midi);
        }

        f += (int) (e - position);
        position = e;
    }

    playheadSeconds.exchange ((double) position / sampleRate);
}

void DemoPlayer::handleEvent (const juce::MidiMessage& event, int offset, double time, juce::MidiBuffer& mainMidi)
{
    if (! event.isNoteOnOrOff())
        return;

    const int channel = event.getChannel();
    auto message = event;
    message.setChannel (1);

    bool claimed = false;

    for (auto& layer : layers)
    {
        if (channel == layer.exclusiveChannel)
        {
            layer.midi.addEvent (message, offset);
            claimed = true;
        }
        else if (channel == layer.channel)
        {
            layer.midi.addEvent (message, offset);

            // Past the hand-over the part's notes belong to the layer alone.
            if (layer.processor != nullptr && time >= layer.fadePoint)
                claimed = true;
        }
    }

    if (! claimed)
        mainMidi.addEvent (message, offset);
}

void DemoPlayer::processAudio (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);

    if (n <= 0)
        return;

    const double t0 = blockStart;
    const double t1 = playheadSeconds.load();

    for (auto& layer : layers)
    {
        if (layer.processor == nullptr)
            continue;

        const double d = layer.fadePoint;
        const auto m0 = (float) mainGain (t0, d);
        const auto m1 = (float) mainGain (t1, d);

        for (int ch = 0; ch < channels; ++ch)
            buffer.applyGainRamp (ch, 0, n, m0, m1);

        // The hand-over falls in this block: cut the main voices while the
        // main output is silent, so the next part starts from a clean synth.
        if (d > t0 && d <= t1)
            owner.synth.allNotesOff (0, false);
    }

    // A block longer than the scratch buffer is rendered in runs, so that no
    // layer event is dropped however long the host's block is.
    for (int start = 0; start < n; start += scratchSamples)
        renderLayers (buffer, start, juce::jmin (scratchSamples, n - start), n, t0, t1, channels);
}

void DemoPlayer::renderLayers (juce::AudioBuffer<float>& buffer, int start, int length, int numSamples,
                               double t0, double t1, int channels)
{
    const bool wholeBlock = start == 0 && length == numSamples;

    for (auto& layer : layers)
    {
        if (layer.processor == nullptr)
            continue;

        layer.processor->demoTransport = owner.demoTransport;

        auto* events = &layer.midi;

        if (! wholeBlock)
        {
            layer.run.clear();
            layer.run.addEvents (layer.midi, start, length, -start);
            events = &layer.run;
        }

        juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), 2, length);
        layer.processor->processBlock (view, *events);

        // The layer's gain runs linearly across the whole block, as the main gain does.
        const double g0 = layerGain (t0, layer.fadePoint);
        const double g1 = layerGain (t1, layer.fadePoint);
        const auto gainAt = [&] (int sample) { return (float) (g0 + (g1 - g0) * sample / numSamples); };

        for (int ch = 0; ch < channels; ++ch)
            buffer.addFromWithRamp (ch, start, view.getReadPointer (ch), length, gainAt (start), gainAt (start + length));
    }
}
