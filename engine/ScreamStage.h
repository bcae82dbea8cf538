#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/Biquad.h"

#include <array>
#include <memory>

/**
    The "Scream" drive character: a voiced high-gain distortion.

    The signal is tightened (a high-pass that rises with the amount) and pushed
    into the midrange (a 950 Hz peak) before a biased tanh clipper running at
    4x the sample rate, whose asymmetry adds even harmonics; a DC blocker and a
    6.5 kHz low-pass tame the clipped edges before a second tanh stage. After
    downsampling, a fixed voicing (90 Hz high-pass, 450 Hz dip, 2.4 kHz
    presence, 24 dB/oct low-pass at 5.2 kHz) plays the part of a guitar cab,
    and two shelves tilt the tone. The 4x half-band IIR oversampler keeps the
    aliasing of the two saturators low for a moderate cost; its phase shift is
    part of the sound.
*/
class ScreamStage
{
public:
    /** Builds the 4x oversampler for blocks of up to blockSize samples; allocates. */
    void prepare (double sampleRate, int blockSize);

    /** Clears filters and oversampler, once: repeated calls without processing in between do nothing. */
    void reset() noexcept;

    /**
        Distorts n samples of both channels of the buffer in place.
        amount is 0..1; toneOffset is -1 (dark: +3 dB lows, -3 dB highs) to 0 (flat).
        Does nothing when the buffer has fewer than two channels or n samples.
    */
    void process (juce::AudioBuffer<float>& buffer, int n, float amount, float toneOffset) noexcept;

    /** The largest magnitude held in any filter state (0 after a reset). */
    float stateMagnitude() const noexcept;

private:
    struct ChannelState
    {
        // Base rate, before the clipper.
        BiquadState preHighPass, prePeak;
        // 4x rate, between the two saturators.
        float dcInput = 0.0f, dcOutput = 0.0f, lowPass = 0.0f;
        // Base rate, the voicing after the clipper.
        BiquadState postHighPass, lowMidPeak, presencePeak, lowPass1, lowPass2, lowShelf, highShelf;
    };

    void clearFilters() noexcept;

    double sampleRate = 44100.0;
    std::array<ChannelState, 2> channels {};
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    // Fixed per sample rate, at the 4x rate.
    float lowPassCoefficient = 1.0f;
    float dcCoefficient = 1.0f;

    bool isReset = false;
};
