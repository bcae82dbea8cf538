#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

/** Modulation offsets that block processing hands to the effects each block. */
struct FxModOffsets
{
    float driveAmount = 0.0f, driveTone = 0.0f, delayLevel = 0.0f, reverbLevel = 0.0f,
          delayFeedback = 0.0f, delayTone = 0.0f, reverbDecay = 0.0f, driveCrush = 0.0f,
          delayTime = 0.0f;
};

/**
    The effects after the voices: drive, delay, reverb, compressor and EQ.

    For now the chain passes audio through unchanged; its stages arrive with
    the effects work.
*/
class FxChain
{
public:
    explicit FxChain (juce::AudioProcessorValueTreeState& parameterTree);

    /** Allocates for the sample rate and the largest block the host announced. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Starts a block of n samples; takes a pending reset request. */
    void beginBlock (int numSamples);

    void processDrive (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void processSends (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void processDelayReverb (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, double bpm);
    void processCompressor (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void processEq (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    /** Set from any thread to clear every delay line and envelope at the next block. */
    std::atomic<bool> resetRequested { false };

    /** Written by block processing before beginBlock. */
    FxModOffsets modOffsets;

private:
    juce::AudioProcessorValueTreeState& parameters;
    double sampleRate = 44100.0;
    int maxBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxChain)
};
