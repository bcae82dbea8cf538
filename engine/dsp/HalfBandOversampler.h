#pragma once

#include <juce_dsp/juce_dsp.h>

#include <xmmintrin.h>

/**
    One 2x half-band stage of JUCE's polyphase IIR oversampler: its all-pass
    coefficients, a direct path and a delayed path of first-order sections (in
    the half-rate domain), and their states. Step k holds section k of both
    paths for both channels, lanes {left direct, right direct, left delayed,
    right delayed}; with an odd number of sections the direct path has the last
    step to itself.
*/
struct HalfBandStage
{
    static constexpr int maxSteps = 4;
    alignas (16) float alpha[maxSteps][4] {};
    alignas (16) float state[maxSteps][4] {};
    int sections = 0;   ///< direct plus delayed

    /** The coefficients JUCE's oversampler designs for this transition width and stop-band level; clears the states. */
    void design (float transitionWidth, float stopbandDb);

    /** Clears the states. */
    void clear() noexcept;
};

/**
    A stage's states in registers while a block runs. With a count known at
    compile time the loops unroll and the states never leave registers; 0
    reads the count from the stage.
*/
template <int knownSections>
struct HalfBandChain
{
    static constexpr int maxSteps = HalfBandStage::maxSteps;

    explicit HalfBandChain (HalfBandStage& s) noexcept
        : stage (s), sections (knownSections > 0 ? knownSections : s.sections), steps ((sections + 1) / 2)
    {
        for (int k = 0; k < steps; ++k)
        {
            alpha[k] = _mm_load_ps (s.alpha[k]);
            state[k] = _mm_load_ps (s.state[k]);
        }
    }

    /**
        One sample through both paths: output = a x + s, s = x − a output per
        section, as the scalar oversampler computes them. A step the direct
        path has to itself keeps the delayed lanes as they were.
    */
    [[gnu::always_inline]] __m128 run (__m128 x) noexcept
    {
        for (int k = 0; k < steps; ++k)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (alpha[k], x), state[k]);
            state[k] = _mm_sub_ps (x, _mm_mul_ps (alpha[k], y));
            x = (sections & 1) != 0 && k == steps - 1 ? _mm_shuffle_ps (y, x, _MM_SHUFFLE (3, 2, 1, 0)) : y;
        }
        return x;
    }

    /** Stores the states back, each flushed to 0 when within ±1e-8 (as the oversampler does after each block). */
    void finish() noexcept
    {
        const __m128 above = _mm_set1_ps (1.0e-8f), below = _mm_set1_ps (-1.0e-8f);
        for (int k = 0; k < steps; ++k)
        {
            const __m128 keep = _mm_or_ps (_mm_cmplt_ps (state[k], below), _mm_cmpgt_ps (state[k], above));
            _mm_store_ps (stage.state[k], _mm_and_ps (state[k], keep));
        }
    }

    HalfBandStage& stage;
    const int sections, steps;
    __m128 alpha[maxSteps], state[maxSteps];
};

/**
    The stereo 2x or 4x oversampler of juce::dsp::Oversampling<float> with
    half-band polyphase IIR stages (not the maximum-quality filters, no integer
    latency): the same arithmetic in the same order, so the same samples, with
    both channels and both all-pass paths of a stage in one SSE register
    instead of one scalar chain after another. Blocks go up, may be changed at
    the high rate, and come down, as with JUCE's class.
*/
class HalfBandOversampler
{
public:
    /** One stage (2x) or two (4x), for blocks of up to maxBlockSize samples; allocates, then clears. */
    void prepare (int stages, int maxBlockSize);

    /** Clears every filter, as a new oversampler starts. */
    void reset() noexcept;

    /** n samples of each channel up to the high rate: the returned block (two channels, n times the factor) may be changed in place. */
    juce::dsp::AudioBlock<float> processSamplesUp (const float* left, const float* right, int n) noexcept;

    /** The high-rate block of the last processSamplesUp back down into n samples of each channel. */
    void processSamplesDown (float* left, float* right, int n) noexcept;

private:
    template <int up1, int up2, int down2, int down1>
    void up (const float* left, const float* right, int n) noexcept;
    template <int up1, int up2, int down2, int down1>
    void down (float* left, float* right, int n) noexcept;
    bool designedShape() const noexcept;

    int stages = 1;
    HalfBandStage upFirst, upSecond, downSecond, downFirst;
    alignas (16) float downSecondDelay[4] {}, downFirstDelay[4] {};
    juce::AudioBuffer<float> twice, fourTimes;   ///< the first stage's samples, and the second's
};
