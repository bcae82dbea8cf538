#include "engine/dsp/OutputLimiter.h"

#include "engine/dsp/FxChainIdle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void OutputLimiter::prepare (double sampleRate) noexcept
{
    smoothCoef = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.0002)));
    recoveryCoef = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.15)));
    holdSamples = (int) std::nearbyint (sampleRate * 0.03); // halves to even
    reset();
}

void OutputLimiter::reset() noexcept
{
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

    // At rest (both gains at 1) a block that never exceeds the ceiling passes
    // unchanged: every sample wants gain 1, which restarts the hold and keeps
    // both gains at 1, and no sample reaches the knee.
    if (targetGain == 1.0f && appliedGain == 1.0f && numChannels > 0)
    {
        // NaN reads as above the ceiling here and takes the sample loop.
        if (! anyMagnitudeAbove (channels, numChannels, numSamples, ceiling))
        {
            holdCounter = holdSamples;
            blockMinGain.exchange (1.0f);
            return;
        }
    }

    // A stretch at a time: the wanted gains as a vector loop, then the one
    // recursion (hold, recovery and the falling one-pole) sample by sample, then
    // the gains applied as a vector loop; the knee's tanh runs only for the
    // samples above the ceiling. Each sample gets the arithmetic of a plain
    // sample loop.
    constexpr int stretch = 64;
    float wantedGains[stretch], appliedGains[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);

        for (int i = 0; i < n; ++i)
            wantedGains[i] = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = channels[c] + start;
            for (int i = 0; i < n; ++i)
                wantedGains[i] = std::max (wantedGains[i], std::abs (x[i]));
        }
        for (int i = 0; i < n; ++i)
        {
            const float peak = wantedGains[i];
            wantedGains[i] = peak > ceiling ? ceiling / peak : 1.0f;
        }

        for (int i = 0; i < n; ++i)
        {
            const float wanted = wantedGains[i];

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
                // Close to 1 the recovery step falls below half a float step (at 44.1
                // and 48 kHz from about 0.9998 up) and the target would stall short of
                // 1 for good; a step that no longer moves it finishes the recovery.
                float recovered = targetGain + (1.0f - targetGain) * recoveryCoef;
                if (recovered > 0.9999f || recovered == targetGain)
                    recovered = 1.0f;
                targetGain = std::min (wanted, recovered);
            }

            if (targetGain < appliedGain)
                appliedGain += (targetGain - appliedGain) * smoothCoef;
            else
                appliedGain = targetGain;

            blockMinimum = std::min (blockMinimum, appliedGain);
            appliedGains[i] = appliedGain;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float* x = channels[c] + start;
            std::uint32_t loudest = 0;   // magnitude bits, which vectorise as a reduction
            for (int i = 0; i < n; ++i)
            {
                x[i] *= appliedGains[i];
                loudest = std::max (loudest, FxIdle::magnitudeBits (x[i]));
            }

            if (loudest > FxIdle::magnitudeBits (ceiling))
            {
                for (int i = 0; i < n; ++i)
                {
                    const float y = x[i];
                    const float magnitude = std::abs (y);
                    if (magnitude > ceiling)
                        x[i] = std::copysign (ceiling + kneeWidth * std::tanh ((magnitude - ceiling) / kneeWidth), y);
                }
            }
        }
    }

    blockMinGain.exchange (blockMinimum);
}
