#include "engine/dsp/VoiceMaths.h"

#include "engine/dsp/FastExp.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/VoiceInternals.h"

#include <algorithm>
#include <cmath>

using namespace PartialLayout;
using namespace VoiceInternals;

namespace
{
    constexpr float sqrt2 = juce::MathConstants<float>::sqrt2;
}

const VoiceInternals::PartialTables VoiceInternals::partialTables;

float computePartialFactor (int partialNumber, float oddEven, float tilt) noexcept
{
    const float oe = clampTo (oddEven, -1.0f, 1.0f);
    const float t = clampTo (tilt, -1.0f, 1.0f);
    const bool even = (partialNumber % 2) == 0;

    float factor = 1.0f;
    if (oe > 0.0f && even)
        factor = 1.0f - oe;
    else if (oe < 0.0f && ! even && partialNumber > 1)
        factor = 1.0f + oe;

    if (t != 0.0f)
    {
        const float dB = t * 12.0f * std::log2 ((float) partialNumber) / std::log2 (50.0f);
        factor *= dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
    }
    return factor;
}

void computePartialFactors (float oddEven, float tilt, int count, float* factors) noexcept
{
    const float oe = clampTo (oddEven, -1.0f, 1.0f);
    const float t = clampTo (tilt, -1.0f, 1.0f);
    const float evenFactor = oe > 0.0f ? 1.0f - oe : 1.0f;
    const float oddFactor = oe < 0.0f ? 1.0f + oe : 1.0f;
    const auto& tables = partialTables;

    if (t == 0.0f)
    {
        for (int p = 0; p < count; ++p)
        {
            const auto i = (size_t) p;
            const float odd = tables.oddAboveOne[i] != 0 ? oddFactor : 1.0f;
            factors[p] = tables.even[i] != 0 ? evenFactor : odd;
        }
        return;
    }

    // The same decibels as computePartialFactor, bit for bit; 10^(dB/20) by a
    // double-precision series instead of powf, so the loop runs on vectors.
    const float tiltDecibels = t * 12.0f;
    const float log2Fifty = std::log2 (50.0f);
    constexpr double ln10 = 2.302585092994045684;
    for (int p = 0; p < count; ++p)
    {
        const auto i = (size_t) p;
        const float odd = tables.oddAboveOne[i] != 0 ? oddFactor : 1.0f;
        const float factor = tables.even[i] != 0 ? evenFactor : odd;
        const float dB = tiltDecibels * tables.log2Number[i] / log2Fifty;
        const float gain = (float) exponentialNearZero ((double) (dB / 20.0f) * ln10);
        factors[p] = factor * (dB <= -100.0f ? 0.0f : gain);
    }
}

int audiblePartialCount (double sampleRate, double topFrequency, int partialCount) noexcept
{
    if (! (topFrequency > 0.0))
        return partialCount;

    // Where the partial above the count would still lie below Nyquist, every
    // one counted does: then no division is needed (the product rounds below
    // half the rate only when it lies below it).
    const double nyquist = sampleRate * 0.5;
    if (topFrequency * ((double) partialCount + 1.0) < nyquist)
        return partialCount;

    // Clamp before converting: a very low pitch gives a count far beyond any int.
    const double count = std::ceil (nyquist / topFrequency) - 1.0;
    const double clamped = count < 0.0 ? 0.0 : std::min (count, (double) partialCount);
    return (int) clamped;
}

StereoGains computeSpreadGains (int partialIndex, float spread) noexcept
{
    float angle = 0.0f;
    if (partialIndex > 0)
    {
        // Partials 2 | 3 4 | 5 6 | ... alternate sides, partial 2 on the left, wider as they rise.
        const float side = (partialIndex & 2) != 0 ? 1.0f : -1.0f;
        angle = (0.35f + 0.65f * (float) partialIndex / 49.0f) * side;
    }
    const float x = (angle * spread + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    return { sqrt2 * std::cos (x), sqrt2 * std::sin (x) };
}

StereoGains computePanGains (float pan) noexcept
{
    const float x = (clampTo (pan, -1.0f, 1.0f) + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    return { sqrt2 * std::cos (x), sqrt2 * std::sin (x) };
}

float shapeVoiceDrive (float x, float drive) noexcept
{
    if (drive <= driveThreshold)
        return x;
    const float k = 12.0f * drive * drive;
    return branchFreeTanh (k * x / outputHeadroom) * (outputHeadroom / std::tanh (k));
}
