/*
 * Limits a block in place, one sample at a time. The loudest channel sets a wanted gain;
 * targetGain drops to it at once, holds, then recovers, while appliedGain follows and scales every
 * channel alike. prepare must run first, because it derives the coefficients and the hold from the
 * sample rate. The gain state carries over between blocks.
 */
#include "engine/OutputLimiter.h"

#include <cmath>

void OutputLimiter::prepare (double sampleRate) noexcept
{
    // One-pole coefficients for 0.2 ms and 150 ms. At 48 kHz the first spans 9.6 samples, giving
    // about 0.099 per sample.
    smoothCoef = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.0002)));
    recoveryCoef = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.15)));
    holdSamples = (int) std::nearbyint (sampleRate * 0.03); // halves to even
    holdCounter = 0;
    targetGain = 1.0f;
    appliedGain = 1.0f;
    blockMinGain.exchange (1.0f);
}

void OutputLimiter::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0)
    {
        blockMinGain.exchange (1.0f);
        return;
    }

    float* const* channels = buffer.getArrayOfWritePointers();
    float blockMinimum = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            peak = std::max (peak, std::abs (channels[c][i]));

        const float wanted = peak > ceiling ? ceiling / peak : 1.0f;

        if (wanted <= targetGain)
        {
            targetGain = wanted;
            holdCounter = holdSamples;
        }
        else if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            float recovered = targetGain + (1.0f - targetGain) * recoveryCoef;
            if (recovered > 0.9999f)
                recovered = 1.0f;
            // Recovery stops at what the current peak allows.
            targetGain = std::min (wanted, recovered);
        }

        if (targetGain < appliedGain)
            appliedGain += (targetGain - appliedGain) * smoothCoef;
        else
            appliedGain = targetGain;

        blockMinimum = std::min (blockMinimum, appliedGain);

        for (int c = 0; c < numChannels; ++c)
        {
            float y = appliedGain * channels[c][i];
            const float magnitude = std::abs (y);
            // While appliedGain is still falling a peak can overshoot; tanh bends the excess so it
            // adds at most kneeWidth.
            if (magnitude > ceiling)
                y = std::copysign (ceiling + kneeWidth * std::tanh ((magnitude - ceiling) / kneeWidth), y);
            channels[c][i] = y;
        }
    }

    blockMinGain.exchange (blockMinimum);
}
