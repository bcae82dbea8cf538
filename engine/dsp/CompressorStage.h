#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#include "engine/dsp/FxChainIdle.h"
#include "engine/dsp/KeptValue.h"
#include "engine/dsp/ParameterSmoother.h"

/** Threshold, soft-knee edges (dB) and makeup gain (linear) for one amount setting. */
struct CompressorCurve
{
    float threshold = 0.0f;
    float kneeLow = -3.0f;
    float kneeHigh = 3.0f;
    float makeupGain = 1.0f;
};

/**
    The curve for amount x (0..1): the threshold falls to -20 dB as x rises and
    the makeup gain restores the level that a typical full-scale signal loses.
    slope is 1 - 1 / ratio (0.75 for 4:1).
*/
CompressorCurve makeCompressorCurve (float amount, float slope = 0.75f);

/**
    A one-knob bus compressor: 4:1 with a 6 dB soft knee, the amount setting
    threshold and makeup together, plus attack, release and a dry/wet mix.

    The detector reads the instantaneous level of the mid signal (no RMS), and
    the gain reduction in dB follows it with separate attack and release time
    constants. Both channels get the same gain so the stereo image stays put.
    Amount 0 bypasses it entirely.
*/
class CompressorStage
{
public:
    /** Sets the ramps for the rate and clears the gain reduction. */
    void prepare (double sampleRate);

    /** Compresses channel 0 and, with two or more channels, channel 1 in place. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                  float amountTarget, float attackMs, float releaseMs, float mixTarget) noexcept;

    /** Lets go of the gain reduction at once. */
    void reset() noexcept { gainReduction = 0.0f; }

    /** Current gain reduction in dB (0 or more). */
    float getGainReduction() const noexcept { return gainReduction; }

    /** Tests only: with false a released gain reduction below 1e-7 dB is kept rather than cleared. */
    void setIdleDetection (bool enabled) noexcept { clearsQuietTails = enabled; }

private:
    // process's steps: inline, and defined only where process is, so that it
    // runs as one function.

    /** The reduction released over a silent block, as the full loop would move it; no sample changes. */
    inline void releaseOverSilence (int numSamples, float attackMs, float release) noexcept;
    /** Compresses with the amount steady: the curve is fixed, the loops run on vectors. */
    inline void compressSteadyAmount (float* left, float* right, int numSamples, float attack, float release) noexcept;
    /** Compresses while the amount ramps: the curve is made anew for every sample. */
    inline void compressMovingAmount (float* left, float* right, int numSamples, float attack, float release) noexcept;
    /** The one-pole coefficient of a time constant in milliseconds, at this sample rate. */
    float timeCoefficient (float ms) const noexcept { return (float) std::exp (-1.0 / (ms * 0.001 * sampleRate)); }

    double sampleRate = 44100.0;
    float gainReduction = 0.0f;
    // The coefficients of the attack and release times (at this sample rate) and the amount's curve.
    KeptValue<float, float> attackCoefficient, releaseCoefficient;
    KeptValue<float, CompressorCurve> steadyCurve;
    LinearSmoother amount, mix;
    bool clearsQuietTails = true;
};
