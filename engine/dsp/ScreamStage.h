#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/dsp/Biquad.h"
#include "engine/dsp/HalfBandOversampler.h"

#include <array>
#include <vector>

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

    The oversampler is JUCE's polyphase all-pass design (two 2x stages, the
    non-maximum-quality filters), computed here with both channels and both
    all-pass paths of a stage in one SSE register: the same arithmetic in the
    same order, so the same samples, at a fraction of the cost.
*/
class ScreamStage
{
public:
    /** Designs the oversampler's filters and sizes the 4x buffer for blocks of up to blockSize samples; allocates. */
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

    /** Coefficients that follow the amount and the tone; redesigned only when those change. */
    struct Voicing
    {
        float amount = -1.0f, tone = -2.0f;
        BiquadCoefficients preHighPass, prePeak, lowShelf, highShelf;
        float preGain = 1.0f, bias = 0.0f, biasOffset = 0.0f, drive2 = 1.0f, postGain = 1.0f;
    };

    void clearFilters() noexcept;
    void updateVoicing (float amount, float toneOffset) noexcept;
    void processChunk (float* left, float* right, int n) noexcept;

    template <int up1, int up2, int down2, int down1>
    void resample (float* left, float* right, int n, StereoBiquad* preFilters, StereoBiquad* postFilters) noexcept;

    double sampleRate = 44100.0;
    std::array<ChannelState, 2> channels {};

    // The oversampler: two stages up, two down, and the down stages' delayed outputs.
    HalfBandStage upFirst, upSecond, downSecond, downFirst;
    alignas (16) float downSecondDelay[4] {}, downFirstDelay[4] {};

    // The 4x signal, both channels interleaved (8 floats per base-rate sample).
    std::vector<float> upsampled;
    int capacity = 0;

    // Fixed per sample rate: the voicing after the clipper, and the 4x filters between the saturators.
    BiquadCoefficients postHighPass, lowMidPeak, presence, lowPass1, lowPass2;
    float lowPassCoefficient = 1.0f;
    float dcCoefficient = 1.0f;

    Voicing voicing;
    bool isReset = false;
};
