#pragma once

#include "engine/dsp/Biquad.h"

#include <vector>

/**
    The Shimmer reverb's octave-up feedback as it was first built (its soft
    ceiling on the scalar tanh), with the anti-alias low-pass of its written
    material that the loop took on later: kept here as the reference it is
    measured against.
*/
class ReferenceShimmerState
{
public:
    /** Sizes the ring buffer to 120 ms (an even number of samples) and the window tables; allocates. */
    void prepare (double sampleRate);

    /** Silences the ring buffer and the filters. */
    void clear() noexcept;

    /** Silences the ring buffer and the filters but keeps the write and grain positions running where they are. */
    void silence() noexcept;

    /** Moves the positions on by n samples as a silent stretch would: the write position always, the grains while they play. */
    void skip (int n, bool grainsPlay) noexcept;

    /** The largest magnitude held in the filters (the buffer holds their filtered output). */
    float filterMagnitude() const noexcept;

    /** The longest run of samples for which every audible tap reads material already written. */
    int maxChunkLength() const noexcept { return maxChunk; }

    /**
        Adds the octave-up grains to n samples of the reverb input, at a level that
        runs linearly from levelStart to levelEnd, through the soft ceiling c * tanh (x / c).
    */
    void addShiftedFeedback (float* left, float* right, int n, float levelStart, float levelEnd, float ceiling) noexcept;

    /** Stores n samples of reverb output, filtered and scaled for the given decay (0..1). */
    void write (const float* left, const float* right, int n, float decay) noexcept;

private:
    float grain (const std::vector<float>& buffer, int grainPosition, int writeIndex) const noexcept;

    double sampleRate = 44100.0;
    int length = 0;      // L, even
    int maxChunk = 1;

    // Ring buffers and positions.
    std::vector<float> bufferLeft, bufferRight;
    int writePosition = 0;
    int grainPosition = 0;

    // The cross-fade window per grain position: cos and sin of v (d / L) * pi / 2.
    std::vector<float> fadeOut, fadeIn;

    // Filters of the written material, per side.
    float highPassInput[2] {}, highPassOutput[2] {}, lowPass[2] {};
    float highPassCoefficient = 1.0f;
    BiquadCoefficients antiAlias;
    BiquadState antiAliasState[2];
};

#include "engine/dsp/FastTanh.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

inline void ReferenceShimmerState::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    length = juce::jmax (0, ((int) (0.12 * sampleRate)) & ~1);
    maxChunk = juce::jmax (1, length / 8);

    bufferLeft.assign ((size_t) length, 0.0f);
    bufferRight.assign ((size_t) length, 0.0f);
    fadeOut.assign ((size_t) length, 0.0f);
    fadeIn.assign ((size_t) length, 0.0f);

    // Trapezoid window over the grain's phase: silent in the outer eighths, open
    // in the middle half, linear in between.
    for (int d = 0; d < length; ++d)
    {
        const float f = (float) d / (float) length;
        float v = 0.0f;
        if (f < 0.125f)       v = 0.0f;
        else if (f < 0.375f)  v = 4.0f * (f - 0.125f);
        else if (f <= 0.625f) v = 1.0f;
        else if (f < 0.875f)  v = 1.0f - 4.0f * (f - 0.625f);

        const float theta = v * juce::MathConstants<float>::halfPi;
        fadeOut[(size_t) d] = std::cos (theta);
        fadeIn[(size_t) d] = std::sin (theta);
    }

    highPassCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * 40.0 / sampleRate);
    antiAlias = BiquadCoefficients::lowPass (sampleRate, 0.2 * sampleRate, juce::MathConstants<double>::sqrt2 / 2.0);
    clear();
}

inline void ReferenceShimmerState::clear() noexcept
{
    silence();
    writePosition = 0;
    grainPosition = 0;
}

inline void ReferenceShimmerState::silence() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        highPassInput[c] = highPassOutput[c] = lowPass[c] = 0.0f;
        antiAliasState[c].clear();
    }
}

inline void ReferenceShimmerState::skip (int n, bool grainsPlay) noexcept
{
    if (length < 1 || n < 1)
        return;

    writePosition = (writePosition + n) % length;
    if (grainsPlay)
        grainPosition = ((grainPosition - n) % length + length) % length;
}

inline float ReferenceShimmerState::filterMagnitude() const noexcept
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (const float x : { highPassInput[c], highPassOutput[c], lowPass[c], antiAliasState[c].s1, antiAliasState[c].s2 })
            largest = std::max (largest, std::abs (x));
    return largest;
}

inline float ReferenceShimmerState::grain (const std::vector<float>& buffer, int d, int writeIndex) const noexcept
{
    // (write index - d) mod L and half a buffer on, without a division: both lie in 0..L-1.
    int e = writeIndex - d;
    if (e < 0)
        e += length;
    const int tapA = e;
    int tapB = e + length / 2;
    if (tapB >= length)
        tapB -= length;
    return fadeOut[(size_t) d] * buffer[(size_t) tapB] + fadeIn[(size_t) d] * buffer[(size_t) tapA];
}

inline void ReferenceShimmerState::addShiftedFeedback (float* left, float* right, int n, float levelStart, float levelEnd, float ceiling) noexcept
{
    if (length < 1 || ceiling <= 0.0f)
        return;

    const float levelStep = (levelEnd - levelStart) / (float) n;
    const float inverseCeiling = 1.0f / ceiling;
    const int quarter = length / 4;

    int writeIndex = writePosition;  // (write position + i) mod L

    for (int i = 0; i < n; ++i)
    {
        grainPosition = grainPosition > 0 ? grainPosition - 1 : length - 1;
        int rightPosition = quarter + grainPosition;
        if (rightPosition >= length)
            rightPosition -= length;
        const float level = levelStart + levelStep * (float) (i + 1);

        left[i] += ceiling * fastTanh (grain (bufferLeft, grainPosition, writeIndex) * level * inverseCeiling);
        right[i] += ceiling * fastTanh (grain (bufferRight, rightPosition, writeIndex) * level * inverseCeiling);
        if (++writeIndex == length)
            writeIndex = 0;
    }
}

inline void ReferenceShimmerState::write (const float* left, const float* right, int n, float decay) noexcept
{
    if (length < 1)
        return;

    // Longer decays keep more of the top end and feed back harder.
    const float cutoff = decay < 0.5f ? 2500.0f + 5000.0f * decay : 5000.0f + 4000.0f * (decay - 0.5f);
    const float gain = decay < 0.5f ? 0.4f + 1.2f * decay : 1.0f + 0.3f * (decay - 0.5f);
    const float lowPassCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * cutoff / sampleRate));

    const float* inputs[2] = { left, right };
    std::vector<float>* buffers[2] = { &bufferLeft, &bufferRight };

    for (int c = 0; c < 2; ++c)
    {
        float* out = buffers[c]->data();
        float xPrevious = highPassInput[c], h = highPassOutput[c], l = lowPass[c];
        int position = writePosition;

        for (int i = 0; i < n; ++i)
        {
            const float x = inputs[c][i];
            h = (x + h - xPrevious) * highPassCoefficient;
            xPrevious = x;
            l += (h - l) * lowPassCoefficient;
            out[position] = antiAliasState[c].process (antiAlias, l) * gain;
            if (++position == length)
                position = 0;
        }

        highPassInput[c] = xPrevious;
        highPassOutput[c] = h;
        lowPass[c] = l;
    }

    writePosition = (writePosition + n) % length;
}
