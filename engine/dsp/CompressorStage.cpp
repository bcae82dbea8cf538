#include "engine/dsp/CompressorStage.h"

#include "engine/dsp/FastExp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

namespace
{
    constexpr int stretch = 64;

    /**
        20 log10 (x) for x > 0, within about 2e-6 dB: the exponent from the bits,
        the mantissa folded into 0.71..1.41 and its logarithm by the atanh series
        (to s^11, |s| <= 0.172). Branch-free, so a loop over it runs on vectors.
    */
    inline float decibelsOfPositive (float x) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        std::int32_t exponent = ((bits >> 23) & 0xff) - 127;
        const std::int32_t mantissaBits = (bits & 0x007fffff) | 0x3f800000;   // 1 .. 2
        float m;
        std::memcpy (&m, &mantissaBits, sizeof (m));
        const bool fold = m > 1.41421356f;
        m = fold ? m * 0.5f : m;
        exponent += fold ? 1 : 0;

        const float s = (m - 1.0f) / (m + 1.0f);
        const float s2 = s * s;
        const float series = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f
                                                    + s2 * (1.0f / 9.0f + s2 * (1.0f / 11.0f))))));
        // 20 log10 (2^e m) = 20 / ln 10 (e ln 2 + ln m)
        return 8.68588963806503655f * ((float) exponent * 0.693147180559945309f + series);
    }

    /** 10^(-g / 20), within about a float step, for any finite g (NaN stays NaN). */
    inline float gainOfReduction (float g) noexcept
    {
        const float x = -g * 0.115129254649702284f;   // ln 10 / 20
        const float e = exponentialOfNonPositive (-std::abs (x));
        return x <= 0.0f ? e : 1.0f / e;
    }

    /** 1 - 1 / ratio for the 4:1 ratio. */
    constexpr float slope = 0.75f;

    // The steady amount's steps over one stretch of at most `stretch` samples,
    // inlined where they are used: vector loops around the one recursion,
    // followReduction.

    /** The detector's level in dB per sample: the mid signal's, or the one channel's. */
    [[gnu::always_inline]] inline void detectLevels (const float* l, const float* r, int n, float* level) noexcept
    {
        if (r != nullptr)
            for (int i = 0; i < n; ++i)
                level[i] = std::abs ((l[i] + r[i]) * 0.5f);
        else
            for (int i = 0; i < n; ++i)
                level[i] = std::abs (l[i]);

        // Below -120 dB (silence and NaN included) the detector reads -120 dB.
        for (int i = 0; i < n; ++i)
        {
            const float magnitude = level[i];
            const float decibels = decibelsOfPositive (magnitude > 1.0e-6f ? magnitude : 1.0e-6f);
            level[i] = magnitude > 1.0e-6f ? decibels : -120.0f;
        }
    }

    /**
        The curve's reduction for each level, and both ways the recursion may
        take it, as vector loops: only the choice between attack and release
        and one multiply-add stay in the chain from sample to sample.
    */
    [[gnu::always_inline]] inline void reductionTargets (const float* level, int n, const CompressorCurve& curve,
                                                         float attack, float release, float* targets,
                                                         float* attackTargets, float* releaseTargets) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float into = level[i] - curve.kneeLow;
            const float kneeTarget = level[i] > curve.kneeLow ? slope * into * into / 12.0f : 0.0f;
            const float target = level[i] >= curve.kneeHigh ? slope * (level[i] - curve.threshold) : kneeTarget;
            targets[i] = target;
            attackTargets[i] = (1.0f - attack) * target;
            releaseTargets[i] = (1.0f - release) * target;
        }
    }

    /**
        The reduction from g through the stretch, into `reduction`; returns its
        last value. Branch-free: which way the reduction moves flips from sample
        to sample on real material, and a mispredicted branch costs more than
        both ways.
    */
    [[gnu::always_inline]] inline float followReduction (float g, const float* targets, const float* attackTargets,
                                                         const float* releaseTargets, int n, float attack,
                                                         float release, float* reduction) noexcept
    {
        __m128 reductionLane = _mm_set_ss (g);
        const __m128 attackLane = _mm_set_ss (attack), releaseLane = _mm_set_ss (release);
        for (int i = 0; i < n; ++i)
        {
            const __m128 rising = _mm_cmplt_ss (reductionLane, _mm_load_ss (targets + i));
            const __m128 attacked = _mm_add_ss (_mm_load_ss (attackTargets + i), _mm_mul_ss (attackLane, reductionLane));
            const __m128 released = _mm_add_ss (_mm_load_ss (releaseTargets + i), _mm_mul_ss (releaseLane, reductionLane));
            reductionLane = _mm_or_ps (_mm_and_ps (rising, attacked), _mm_andnot_ps (rising, released));
            _mm_store_ss (reduction + i, reductionLane);
        }
        return _mm_cvtss_f32 (reductionLane);
    }

    /** Each sample of one channel, or two, scaled by the wet gain (reduction, makeup, mix) plus the dry share. */
    [[gnu::always_inline]] inline void applyGains (float* l, float* r, int n, const float* reduction,
                                                   const float* mixes, float makeupGain) noexcept
    {
        float wet[stretch], dry[stretch];

        for (int i = 0; i < n; ++i)
        {
            wet[i] = gainOfReduction (reduction[i]) * makeupGain * mixes[i];
            dry[i] = 1.0f - mixes[i];
        }
        for (int i = 0; i < n; ++i)
            l[i] = l[i] * wet[i] + l[i] * dry[i];
        if (r != nullptr)
            for (int i = 0; i < n; ++i)
                r[i] = r[i] * wet[i] + r[i] * dry[i];
    }
}

CompressorCurve makeCompressorCurve (float amount, float slope)
{
    CompressorCurve curve;
    curve.threshold = -20.0f * std::pow (juce::jmax (0.0f, amount), 0.6f);
    curve.kneeLow = curve.threshold - 3.0f;
    curve.kneeHigh = curve.threshold + 3.0f;

    // Makeup: the reduction a 5.5 dB-over-threshold peak gets, with the knee's
    // quadratic blend near zero, plus a little extra as the amount rises.
    const float over = -curve.threshold - 5.5f;
    float m = 0.0f;
    if (over >= 4.0f)
        m = over;
    else if (over > -4.0f)
        m = (over + 4.0f) * (over + 4.0f) * 0.0625f;

    const float makeupDb = slope * m + amount;
    curve.makeupGain = makeupDb <= -100.0f ? 0.0f : std::pow (10.0f, makeupDb / 20.0f);
    return curve;
}

void CompressorStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    gainReduction = 0.0f;
    attackCoefficient.forget();
    releaseCoefficient.forget();
    amount.prepare (sampleRate, 0.02);
    mix.prepare (sampleRate, 0.02);
}

void CompressorStage::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                               float amountTarget, float attackMs, float releaseMs, float mixTarget) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numChannels <= 0 || numSamples <= 0)
        return;

    amount.setTarget (amountTarget);
    mix.setTarget (mixTarget);

    if (amount.getTargetValue() <= 0.0001f && ! amount.isRamping())
    {
        gainReduction = 0.0f;
        mix.snapTo (mix.getTargetValue());
        return;
    }

    // The time constants' coefficients, kept while the times rest.
    const float release = releaseCoefficient.get (releaseMs, [this] (float ms) { return timeCoefficient (ms); });

    const float* inputs[2] = { buffer.getReadPointer (0), buffer.getReadPointer (numChannels >= 2 ? 1 : 0) };
    if (! amount.isRamping() && ! mix.isRamping() && isExactlySilent (inputs, numChannels >= 2 ? 2 : 1, numSamples))
    {
        releaseOverSilence (numSamples, attackMs, release);
        return;
    }

    const float attack = attackCoefficient.get (attackMs, [this] (float ms) { return timeCoefficient (ms); });
    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    if (! amount.isRamping())
        compressSteadyAmount (left, right, numSamples, attack, release);
    else
        compressMovingAmount (left, right, numSamples, attack, release);
}

[[gnu::always_inline]] inline void CompressorStage::releaseOverSilence (int numSamples, float attackMs, float release) noexcept
{
    // Silence stays silence whatever the gain; the detector reads -120 dB, so
    // the reduction only releases, exactly as the full loop would move it. Once
    // it is below 1e-7 dB its gain rounds to 1 and it is cleared.
    float g = gainReduction;
    if (g != 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float c = g < 0.0f ? attackCoefficient.get (attackMs, [this] (float ms) { return timeCoefficient (ms); }) : release;
            g = (1.0f - c) * 0.0f + c * g;
        }
        if (clearsQuietTails && std::abs (g) < FxIdleTracker::threshold)
            g = 0.0f;
    }
    gainReduction = g;
}

[[gnu::always_inline]] inline void CompressorStage::compressSteadyAmount (float* left, float* right, int numSamples, float attack, float release) noexcept
{
    // Steady amount: the detector's levels and the gains are vector loops
    // around the one recursion, the reduction's attack and release.
    float level[stretch], mixes[stretch], reduction[stretch];
    float targets[stretch], attackTargets[stretch], releaseTargets[stretch];
    const CompressorCurve curve = steadyCurve.get (amount.getCurrentValue(), [] (float a) { return makeCompressorCurve (a, slope); });
    float g = gainReduction;

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = juce::jmin (stretch, numSamples - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;

        for (int i = 0; i < n; ++i)
            mixes[i] = mix.getNextValue();

        detectLevels (l, r, n, level);
        reductionTargets (level, n, curve, attack, release, targets, attackTargets, releaseTargets);
        g = followReduction (g, targets, attackTargets, releaseTargets, n, attack, release, reduction);
        applyGains (l, r, n, reduction, mixes, curve.makeupGain);
    }

    gainReduction = g;
}

[[gnu::always_inline]] inline void CompressorStage::compressMovingAmount (float* left, float* right, int numSamples, float attack, float release) noexcept
{
    // The amount moves: the curve follows it sample by sample.
    float g = gainReduction;

    for (int i = 0; i < numSamples; ++i)
    {
        const CompressorCurve curve = makeCompressorCurve (amount.getNextValue(), slope);

        const float m = mix.getNextValue();
        const float detector = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        const float magnitude = std::abs (detector);
        float level = magnitude > 0.0f ? 20.0f * std::log10 (magnitude) : -120.0f;
        if (level < -120.0f)
            level = -120.0f;

        float target = 0.0f;
        if (level >= curve.kneeHigh)
            target = slope * (level - curve.threshold);
        else if (level > curve.kneeLow)
        {
            const float into = level - curve.kneeLow;
            target = slope * into * into / 12.0f;
        }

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
