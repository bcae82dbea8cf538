/*
 * Runs a stereo buffer through three stages in place: base-rate filters that shape what reaches
 * the clipper, two saturators at four times the rate, and a base-rate chain that voices the
 * result. prepare has to come first, because it builds the oversampler and the rate-dependent
 * coefficients; until then process returns without touching the buffer. Filter memory lives in
 * channels and in the oversampler and carries over from call to call, while gains and base-rate
 * coefficients are worked out anew from amount and toneOffset in each call. isReset links process
 * and reset, so clearing costs nothing while the stage is idle.
 */
#include "engine/ScreamStage.h"

#include "engine/FastTanh.h"

#include <algorithm>
#include <cmath>

void ScreamStage::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;

    using Oversampling = juce::dsp::Oversampling<float>;
    // Two channels and two doubling stages, hence 2 x 2 = 4 times the rate, which the factor of 4
    // below has to match.
    oversampler = std::make_unique<Oversampling> (2, 2, Oversampling::filterHalfBandPolyphaseIIR, false, false);
    // Sizes the oversampler's buffers, so blockSize must cover the largest n later given to
    // process.
    oversampler->initProcessing ((size_t) juce::jmax (1, blockSize));

    const double fourTimesRate = 4.0 * sampleRate;
    // One-pole coefficients for the 4x rate: at 48 kHz that rate is 192 kHz, giving about 0.192
    // here and 0.99967 for the DC blocker.
    lowPassCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 6500.0 / fourTimesRate));
    dcCoefficient = (float) (1.0 - juce::MathConstants<double>::twoPi * 10.0 / fourTimesRate);

    clearFilters();
    oversampler->reset();
    isReset = true;
}

void ScreamStage::reset() noexcept
{
    if (isReset)
        return;

    clearFilters();
    // Before the first prepare there is no oversampler, only the channel states to clear.
    if (oversampler != nullptr)
        oversampler->reset();
    isReset = true;
}

void ScreamStage::clearFilters() noexcept
{
    channels.fill (ChannelState {});
}

// Scans the biquad, DC blocker and low-pass memories of both channels; the oversampler's own
// filter memory is not part of the result.
float ScreamStage::stateMagnitude() const noexcept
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

void ScreamStage::process (juce::AudioBuffer<float>& buffer, int n, float amount, float toneOffset) noexcept
{
    if (n < 1 || oversampler == nullptr || buffer.getNumChannels() < 2 || buffer.getNumSamples() < n)
        return;

    // Set only once samples will really run, so a call that returned above leaves a pending reset
    // a no-op.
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
    // These two Q values are the pair that makes two second-order sections a fourth-order
    // Butterworth low-pass.
    const auto lowPass1     = BiquadCoefficients::lowPass (fs, 5200.0, 0.5411961);
    const auto lowPass2     = BiquadCoefficients::lowPass (fs, 5200.0, 1.306563);
    const auto lowShelf     = BiquadCoefficients::lowShelf (fs, 350.0, shelfQ, dB (-3.0 * t));
    const auto highShelf    = BiquadCoefficients::highShelf (fs, 2500.0, shelfQ, dB (3.0 * t));

    const float preGainDb = 30.0f * a + 8.0f;
    const float preGain = std::pow (10.0f, preGainDb / 20.0f);
    const float bias = 0.25f * a;
    // What the first saturator gives for zero input; subtracting it keeps silence at zero despite
    // the bias.
    const float biasOffset = branchFreeTanh (bias);
    const float drive2 = 4.5f * a + 1.5f;
    // Takes back 0.55 dB per dB of pre-gain: amount 0 gives +8 dB in and -2.4 dB out, amount 1
    // gives +38 dB and -18.9 dB.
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

    // A view of the buffer, not a copy, so processSamplesDown later writes its result straight
    // back for the voicing loop.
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
            // dcIn and dcOut still hold the previous sample here, so dcIn may only be updated
            // afterwards; a constant input decays to zero.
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
