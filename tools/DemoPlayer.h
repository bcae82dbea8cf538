#pragma once

#include "plugin/TessavinAudioProcessor.h"

#include <array>
#include <atomic>

/**
    The audio side of the demo tour: plays the tour's notes into the processor's
    block processing at their sample positions, optionally looping, and routes
    each note by the MIDI channel it carries in the tour either to the
    processor's own synthesiser or to one of three "layer" processors.

    A layer plays a finished part's notes with that part's sound while the main
    processor has already moved on to the next part's preset. Around each layer's
    fade point the main output fades out (and stays silent for a moment while its
    voices are cut) and the layer fades in, so part changes never cut a note.

    The tour controller fills the sequence, attaches the layers and starts and
    stops playback through the atomic fields below; everything else runs on the
    audio thread without allocating.
*/
class DemoPlayer : public TessavinAudioProcessor::DemoHook
{
public:
    /** Installs itself as the owner's demo hook. */
    explicit DemoPlayer (TessavinAudioProcessor& owner);

    /** Removes itself from the owner. The layer processors belong to the caller. */
    ~DemoPlayer() override;

    static constexpr int numLayers = 3;

    /** Largest run of samples a layer renders at once; longer blocks are rendered in runs. */
    static constexpr int scratchSamples = 16384;

    /**
        Attaches (or with null detaches) a layer processor. `channel` is the part's
        MIDI channel; notes on `exclusiveChannel` (0 = none) go to this layer only.
        The processor is prepared at the owner's rate outside the audio lock.
    */
    void setLayer (int index, TessavinAudioProcessor* processor, double fadePoint, int channel, int exclusiveChannel);

    /** Replaces the tour's events (time stamps in seconds). Only while not playing. */
    void setSequence (const juce::MidiMessageSequence& events);

    void prepare (double sampleRate, int maximumBlockSize) override;
    void processMidi (juce::MidiBuffer& midi, int numSamples) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;

    /** The main output's gain at tour time t around a layer's fade point d. */
    static double mainGain (double t, double fadePoint);

    /** A layer's gain at tour time t around its fade point d. */
    static double layerGain (double t, double fadePoint);

    /** The layer's events of the current block (for tests and the controller's checks). */
    const juce::MidiBuffer& getLayerMidi (int index) const { return layers[(size_t) index].midi; }

    std::atomic<bool> playing { false };
    std::atomic<double> playheadSeconds { 0.0 };
    std::atomic<double> startSeconds { 0.0 };
    std::atomic<double> loopSeconds { 0.0 };

private:
    struct DemoLayer
    {
        TessavinAudioProcessor* processor = nullptr;
        double fadePoint = 0.0;
        int channel = 0;
        int exclusiveChannel = 0;
        juce::MidiBuffer midi;
        juce::MidiBuffer run;   // the layer's events of one run of a long block
    };

    void handleEvent (const juce::MidiMessage& event, int offset, double time, juce::MidiBuffer& mainMidi);
    void renderLayers (juce::AudioBuffer<float>& buffer, int start, int length, int numSamples,
                       double t0, double t1, int channels);

    static void configure (TessavinAudioProcessor& layer, double sampleRate, int blockSize);

    TessavinAudioProcessor& owner;
    double sampleRate = 44100.0;
    juce::MidiMessageSequence sequence;

    bool started = false;
    juce::int64 position = 0;
    int nextEvent = 0;
    double blockStart = 0.0;

    std::array<DemoLayer, numLayers> layers;
    juce::AudioBuffer<float> scratch { 2, scratchSamples };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoPlayer)
};
