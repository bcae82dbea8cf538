#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/**
    The last stage of every block: keeps the output below its ceiling and
    publishes the block's smallest gain for the editor's limiter light.

    For now it passes audio through; the gain computer arrives with the
    effects work. The coefficients are already derived by the processor.
*/
class OutputLimiter
{
public:
    /** Processes n samples of the first numChannels channels in place. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    float smoothingCoefficient = 1.0f;
    float recoveryCoefficient = 1.0f;
    int holdLength = 0;
    int holdCounter = 0;
    float targetGain = 1.0f;
    float appliedGain = 1.0f;

    /** Smallest gain applied in the last block, read by the editor. */
    std::atomic<float> blockMinimumGain { 1.0f };
};
