#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/**
    The last stage of every block: keeps the output below about -1 dBFS and
    publishes the block's smallest gain for the editor's limiter light.

    A sample-exact peak limiter (the wanted gain drops at once, holds for
    30 ms, then recovers over 150 ms) drives a gain that falls with a 0.2 ms
    one-pole and rises with the target. The 0.2 ms smoothing lets the first
    samples of a sudden peak through, so a tanh knee above the -2 dBFS ceiling
    catches them: nothing leaves above ceiling + knee (0.891). No look-ahead,
    so no latency.
*/
class OutputLimiter
{
public:
    /** Sets the coefficients and the hold for the rate and returns every gain to 1. */
    void prepare (double sampleRate) noexcept;

    /** Returns every gain to 1 at once, as prepare does. */
    void reset() noexcept;

    /** Limits n samples of the first numChannels channels in place, all with one gain. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    static constexpr float ceiling = 0.794f;
    static constexpr float kneeWidth = 0.891f - 0.794f;

    // Coefficients for the sample rate (prepare).
    float smoothCoef = 1.0f;    ///< one-pole coefficient of the applied gain when it falls (0.2 ms)
    float recoveryCoef = 1.0f;  ///< coefficient of the target's recovery towards 1 (150 ms)
    int holdSamples = 0;        ///< samples the target holds after it last dropped (30 ms)

    // Running state (audio thread).
    int holdCounter = 0;
    float targetGain = 1.0f;
    float appliedGain = 1.0f;

    /** Smallest gain applied in the last block, read by the editor. */
    std::atomic<float> blockMinGain { 1.0f };
};
