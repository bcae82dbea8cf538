#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/Biquad.h"
#include "engine/dsp/FastTanh.h"

#include <array>
#include <memory>

/**
    The Scream drive character as it was built first, on JUCE's 4x polyphase
    IIR oversampler: kept here as the reference that ScreamStage must match
    sample for sample.
*/
class ReferenceScreamStage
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

#include <algorithm>
#include <cmath>

inline void ReferenceScreamStage::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;

    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> (2, 2, Oversampling::filterHalfBandPolyphaseIIR, false, false);
    oversampler->initProcessing ((size_t) juce::jmax (1, blockSize));

    const double fourTimesRate = 4.0 * sampleRate;
    lowPassCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 6500.0 / fourTimesRate));
    dcCoefficient = (float) (1.0 - juce::MathConstants<double>::twoPi * 10.0 / fourTimesRate);

    clearFilters();
    oversampler->reset();
    isReset = true;
}

inline void ReferenceScreamStage::reset() noexcept
{
    if (isReset)
        return;

    clearFilters();
    if (oversampler != nullptr)
        oversampler->reset();
    isReset = true;
}

inline void ReferenceScreamStage::clearFilters() noexcept
{
    channels.fill (ChannelState {});
}

inline float ReferenceScreamStage::stateMagnitude() const noexcept
{
    float largest = 0.0f;
    const auto include = [&largest] (float x) { largest = std::max (largest, std::abs (x)); };

    for (const auto& state : channels)
    {
        for (const auto* biquad : { &state.preHighPass, &state.prePeak, &state.postHighPass, &state.lowMidPeak,
                                    &state.presencePeak, &state.lowPass1, &state.lowPass2, &state.lowShelf,
                                    &state.highShelf })
        {
            include (biquad->s1);
            include (biquad->s2);
        }
        include (state.dcInput);
        include (state.dcOutput);
        include (state.lowPass);
    }
    return largest;
}

inline void ReferenceScreamStage::process (juce::AudioBuffer<float>& buffer, int n, float amount, float toneOffset) noexcept
{
    if (n < 1 || oversampler == nullptr || buffer.getNumChannels() < 2 || buffer.getNumSamples() < n)
        return;

    isReset = false;
    const float a = juce::jlimit (0.0f, 1.0f, amount);
    const float t = juce::jlimit (-1.0f, 1.0f, toneOffset);
    const double fs = sampleRate;
    const auto dB = [] (double decibels) { return std::pow (10.0, decibels / 20.0); };
    constexpr double shelfQ = 0.7071067811865476; // a shelf slope of 1

    // Every fixed frequency is limited to 0.45 fs inside the design functions,
    // so low sample rates cannot push a section past Nyquist.
    const auto preHighPass  = BiquadCoefficients::highPass (fs, 80.0 + 40.0 * a, 0.7071068);
    const auto prePeak      = BiquadCoefficients::peak (fs, 950.0, 0.8, dB (3.0 + 5.0 * a));
    const auto postHighPass = BiquadCoefficients::highPass (fs, 90.0, shelfQ);
    const auto lowMidPeak   = BiquadCoefficients::peak (fs, 450.0, 1.0, dB (-2.5));
    const auto presence     = BiquadCoefficients::peak (fs, 2400.0, 1.1, dB (4.0));
    const auto lowPass1     = BiquadCoefficients::lowPass (fs, 5200.0, 0.5411961);
    const auto lowPass2     = BiquadCoefficients::lowPass (fs, 5200.0, 1.306563);
    const auto lowShelf     = BiquadCoefficients::lowShelf (fs, 350.0, shelfQ, dB (-3.0 * t));
    const auto highShelf    = BiquadCoefficients::highShelf (fs, 2500.0, shelfQ, dB (3.0 * t));

    const float preGainDb = 30.0f * a + 8.0f;
    const float preGain = std::pow (10.0f, preGainDb / 20.0f);
    const float bias = 0.25f * a;
    const float biasOffset = branchFreeTanh (bias);
    const float drive2 = 4.5f * a + 1.5f;
    const float postGain = std::pow (10.0f, (2.0f - 0.55f * preGainDb) / 20.0f);

    for (int c = 0; c < 2; ++c)
    {
        // Filter states in locals, so they stay in registers (x might alias the members).
        auto& state = channels[(size_t) c];
        auto highPassState = state.preHighPass, peakState = state.prePeak;
        float* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            x[i] = peakState.process (prePeak, highPassState.process (preHighPass, x[i]));
        state.preHighPass = highPassState;
        state.prePeak = peakState;
    }

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, 0, (size_t) n);
    auto up = oversampler->processSamplesUp (block);
    const int upLength = (int) up.getNumSamples();

    // The two saturators have no memory and run as vector loops; only the DC
    // blocker and low-pass between them carry state from sample to sample.
    for (int c = 0; c < 2; ++c)
    {
        auto& state = channels[(size_t) c];
        float* x = up.getChannelPointer ((size_t) c);

        for (int k = 0; k < upLength; ++k)
            x[k] = branchFreeTanh (preGain * x[k] + bias) - biasOffset;

        float dcIn = state.dcInput, dcOut = state.dcOutput, lp = state.lowPass;
        for (int k = 0; k < upLength; ++k)
        {
            const float s = x[k];
            dcOut = (s + dcOut - dcIn) * dcCoefficient;
            dcIn = s;
            lp += (dcOut - lp) * lowPassCoefficient;
            x[k] = lp;
        }
        state.dcInput = dcIn;
        state.dcOutput = dcOut;
        state.lowPass = lp;

        for (int k = 0; k < upLength; ++k)
            x[k] = branchFreeTanh (x[k] * drive2);
    }

    oversampler->processSamplesDown (block);

    for (int c = 0; c < 2; ++c)
    {
        auto& state = channels[(size_t) c];
        auto s0 = state.postHighPass, s1 = state.lowMidPeak, s2 = state.presencePeak, s3 = state.lowPass1,
             s4 = state.lowPass2, s5 = state.lowShelf, s6 = state.highShelf;
        float* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            float y = x[i] * postGain;
            y = s0.process (postHighPass, y);
            y = s1.process (lowMidPeak, y);
            y = s2.process (presence, y);
            y = s3.process (lowPass1, y);
            y = s4.process (lowPass2, y);
            y = s5.process (lowShelf, y);
            y = s6.process (highShelf, y);
            x[i] = y * 0.57f;
        }
        state.postHighPass = s0;
        state.lowMidPeak = s1;
        state.presencePeak = s2;
        state.lowPass1 = s3;
        state.lowPass2 = s4;
        state.lowShelf = s5;
        state.highShelf = s6;
    }
}
