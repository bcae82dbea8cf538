/*
 * Compresses a block in place with one gain shared by both channels. For each sample the detector
 * level in decibels goes through a soft-knee curve to a target reduction, a one-pole filter moves
 * the running reduction towards it, and the result becomes a linear gain blended with the dry
 * signal. The reduction and the two parameter ramps carry over from block to block, so blocks must
 * arrive in order, after prepare has set the rate.
 */
#pragma once

#include "engine/dsp/CompressorStage.h"

#include <cmath>

/**
    The compressor as it was first built (the library's log10 and pow for every
    sample): kept here as the reference the compressor is measured against.
*/
class ReferenceCompressorStage
{
public:
    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                  float amountTarget, float attackMs, float releaseMs, float mixTarget) noexcept;

private:
    double sampleRate = 44100.0;
    // Decibels of reduction as a positive number: 12 means the wet signal is turned down by 12 dB
    // before makeup.
    float gainReduction = 0.0f;
    LinearSmoother amount, mix;
    bool clearsQuietTails = true;
};

inline void ReferenceCompressorStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    gainReduction = 0.0f;
    amount.prepare (sampleRate, 0.02);
    mix.prepare (sampleRate, 0.02);
}

inline void ReferenceCompressorStage::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                               float amountTarget, float attackMs, float releaseMs, float mixTarget) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numChannels <= 0 || numSamples <= 0)
        return;

    amount.setTarget (amountTarget);
    mix.setTarget (mixTarget);

    // With the amount settled at zero the buffer passes through untouched, whatever the mix.
    if (amount.getTargetValue() <= 0.0001f && ! amount.isRamping())
    {
        gainReduction = 0.0f;
        mix.snapTo (mix.getTargetValue());
        return;
    }

    // The share of the old reduction kept per sample: 100 ms at 48 kHz is 4800 samples, so
    // exp(-1/4800), and a gap shrinks to 37 % in that time.
    const float release = (float) std::exp (-1.0 / (releaseMs * 0.001 * sampleRate));

    const float* inputs[2] = { buffer.getReadPointer (0), buffer.getReadPointer (numChannels >= 2 ? 1 : 0) };
    // This path does not advance the ramps, so both must have settled or they would stall during
    // silence.
    if (! amount.isRamping() && ! mix.isRamping() && isExactlySilent (inputs, numChannels >= 2 ? 2 : 1, numSamples))
    {
        // Silence stays silence whatever the gain; the detector reads -120 dB, so
        // the reduction only releases, exactly as the full loop would move it. Once
        // it is below 1e-7 dB its gain rounds to 1 and it is cleared.
        float g = gainReduction;
        if (g != 0.0f)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float c = g < 0.0f ? (float) std::exp (-1.0 / (attackMs * 0.001 * sampleRate)) : release;
                g = (1.0f - c) * 0.0f + c * g;
            }
            if (clearsQuietTails && std::abs (g) < FxIdleTracker::threshold)
                g = 0.0f;
        }
        gainReduction = g;
        return;
    }

    const float attack = (float) std::exp (-1.0 / (attackMs * 0.001 * sampleRate));
    constexpr float slope = 0.75f;

    const bool amountRamps = amount.isRamping();
    CompressorCurve curve = makeCompressorCurve (amount.getCurrentValue(), slope);

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    float g = gainReduction;

    for (int i = 0; i < numSamples; ++i)
    {
        if (amountRamps)
            curve = makeCompressorCurve (amount.getNextValue(), slope);

        const float m = mix.getNextValue();
        const float detector = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        const float magnitude = std::abs (detector);
        // The logarithm of zero is minus infinity, which would spoil the arithmetic, so zero is
        // given the floor directly.
        float level = magnitude > 0.0f ? 20.0f * std::log10 (magnitude) : -120.0f;
        if (level < -120.0f)
            level = -120.0f;

        float target = 0.0f;
        if (level >= curve.kneeHigh)
            target = slope * (level - curve.threshold);
        else if (level > curve.kneeLow)
        {
            // The quadratic meets the straight line at the knee's top: 6 dB in gives 0.75 * 36 /
            // 12 = 2.25 dB, the same as 0.75 * 3 dB above the threshold.
            const float into = level - curve.kneeLow;
            target = slope * into * into / 12.0f;
        }

        // Rising reduction uses the attack, falling or steady reduction the release.
        const float c = g < target ? attack : release;
        g = (1.0f - c) * target + c * g;

        const float wetGain = std::pow (10.0f, -g / 20.0f) * curve.makeupGain * m;
        const float dryGain = 1.0f - m;
        left[i] = left[i] * wetGain + left[i] * dryGain;
        if (right != nullptr)
            right[i] = right[i] * wetGain + right[i] * dryGain;
    }

    gainReduction = g;
}
