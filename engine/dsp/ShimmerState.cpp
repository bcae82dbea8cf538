#include "engine/dsp/ShimmerState.h"

#include "engine/dsp/FastTanh.h"
#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/RingPrefetch.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace
{
    // The grains' soft ceiling as a vector loop compiled once per instruction
    // set. No build contracts to fused multiply-adds, so all round every step
    // alike and give the same samples.
    [[gnu::always_inline]] inline void addCeiledLoop (float* __restrict left, float* __restrict right,
                                                      const float* __restrict grainsLeft,
                                                      const float* __restrict grainsRight, float ceiling,
                                                      int n) noexcept
    {
        for (int j = 0; j < n; ++j)
        {
            left[j] += ceiling * branchFreeTanh (grainsLeft[j]);
            right[j] += ceiling * branchFreeTanh (grainsRight[j]);
        }
    }

    namespace baselineBuild
    {
        void addCeiled (float* left, float* right, const float* grainsLeft, const float* grainsRight, float ceiling,
                        int n) noexcept
        {
            addCeiledLoop (left, right, grainsLeft, grainsRight, ceiling, n);
        }
    }

#pragma GCC push_options
#pragma GCC target ("avx2")
    namespace avx2Build
    {
        void addCeiled (float* left, float* right, const float* grainsLeft, const float* grainsRight, float ceiling,
                        int n) noexcept
        {
            addCeiledLoop (left, right, grainsLeft, grainsRight, ceiling, n);
        }
    }
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4", "prefer-vector-width=512")
#pragma GCC optimize ("fp-contract=off")
    namespace avx512Build
    {
        void addCeiled (float* left, float* right, const float* grainsLeft, const float* grainsRight, float ceiling,
                        int n) noexcept
        {
            addCeiledLoop (left, right, grainsLeft, grainsRight, ceiling, n);
        }
    }
#pragma GCC pop_options

    using AddCeiledFunction = void (*) (float*, float*, const float*, const float*, float, int) noexcept;

    AddCeiledFunction chosenAddCeiled() noexcept
    {
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return avx512Build::addCeiled;
            case PartialKernels::InstructionSet::avx2: return avx2Build::addCeiled;
            case PartialKernels::InstructionSet::baseline: break;
        }
        return baselineBuild::addCeiled;
    }
}

void ShimmerState::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lowPassCoefficientFor.forget();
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
    // The taps read at twice the write speed and take every other sample:
    // whatever lies above a quarter of the rate folds back down, and a third of
    // the rate folds onto itself. Where that fold meets the reverb's comb
    // resonances (Freeverb's tunings put most of them on fs/3 at 44.1 kHz) the
    // loop gains more than it loses and rings on for ever at fs/3; everywhere
    // else the folds whistle through the tail. A second-order low-pass at a
    // fifth of the rate takes the loop's gain there far below one.
    antiAlias = BiquadCoefficients::lowPass (sampleRate, 0.2 * sampleRate, juce::MathConstants<double>::sqrt2 / 2.0);
    clear();
}

void ShimmerState::clear() noexcept
{
    silence();
    writePosition = 0;
    grainPosition = 0;
}

void ShimmerState::silence() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        highPassInput[c] = highPassOutput[c] = lowPass[c] = 0.0f;
        aliasInput1[c] = aliasInput2[c] = aliasOutput1[c] = aliasOutput2[c] = 0.0f;
    }
}

void ShimmerState::skip (int n, bool grainsPlay) noexcept
{
    if (length < 1 || n < 1)
        return;

    writePosition = (writePosition + n) % length;
    if (grainsPlay)
        grainPosition = ((grainPosition - n) % length + length) % length;
}

void ShimmerState::prefetch (int n, bool early) const noexcept
{
    if (length < 1 || n < 1)
        return;

    // The grains step their window positions down by one a sample and read
    // the buffers where (write index - position) lands, which moves up by
    // two, at that place and half a buffer on (see addShiftedFeedback).
    const int quarter = length / 4;
    const int half = length / 2;
    const int windowFirst[] = { grainPosition - n, quarter + grainPosition - n };
    for (const int first : windowFirst)
    {
        prefetchRing (fadeOut.data(), length, first, n, early);
        prefetchRing (fadeIn.data(), length, first, n, early);
    }
    const std::vector<float>* buffers[] = { &bufferLeft, &bufferRight };
    for (int side = 0; side < 2; ++side)
    {
        const float* data = buffers[side]->data();
        const int first = writePosition - windowFirst[side] - n + 1;
        prefetchRing (data, length, first, 2 * n, early);
        prefetchRing (data, length, first + half, 2 * n, early);
        prefetchRing (data, length, writePosition, n, early);
    }
}

float ShimmerState::filterMagnitude() const noexcept
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (const float x : { highPassInput[c], highPassOutput[c], lowPass[c], aliasInput1[c], aliasInput2[c],
                               aliasOutput1[c], aliasOutput2[c] })
            largest = std::max (largest, std::abs (x));
    return largest;
}

std::pair<int, int> ShimmerState::taps (int position, int writeIndex) const noexcept
{
    // (write index - position) mod L and half a buffer on, without a division: both lie in 0..L-1.
    int tapA = writeIndex - position;
    if (tapA < 0)
        tapA += length;
    int tapB = tapA + length / 2;
    if (tapB >= length)
        tapB -= length;
    return { tapA, tapB };
}

float ShimmerState::grain (const std::vector<float>& buffer, int d, int writeIndex) const noexcept
{
    const auto [tapA, tapB] = taps (d, writeIndex);
    return fadeOut[(size_t) d] * buffer[(size_t) tapB] + fadeIn[(size_t) d] * buffer[(size_t) tapA];
}

void ShimmerState::addShiftedFeedback (float* left, float* right, int n, float levelStart, float levelEnd, float ceiling) noexcept
{
    if (length < 1 || ceiling <= 0.0f)
        return;

    const float levelStep = (levelEnd - levelStart) / (float) n;
    const float inverseCeiling = 1.0f / ceiling;
    const int quarter = length / 4;

    int writeIndex = writePosition;  // (write position + i) mod L

    // The grains of a stretch first (positions and table reads), then their
    // soft ceiling as a vector loop. Between the wraps of the positions and the
    // taps, a grain's window steps down its table and its taps up the buffer
    // two samples a sample: such runs are read four samples at a time, each
    // value with the same arithmetic as the sample-by-sample step that takes
    // the samples at the wraps.
    constexpr int stretch = 64;
    alignas (16) float grainsLeft[stretch], grainsRight[stretch];

    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min (stretch, n - start);
        for (int j = 0; j < m;)
        {
            const int leftPosition = grainPosition > 0 ? grainPosition - 1 : length - 1;
            int rightPosition = quarter + leftPosition;
            if (rightPosition >= length)
                rightPosition -= length;

            const int run = std::min ({ m - j, leftPosition + 1, rightPosition + 1, length - writeIndex,
                                        tapRun (leftPosition, writeIndex), tapRun (rightPosition, writeIndex) });
            if (run >= 4)
            {
                const int count = run & ~3;
                const GrainRun leftRun { bufferLeft.data(), leftPosition, writeIndex },
                               rightRun { bufferRight.data(), rightPosition, writeIndex };
                grainRun (leftRun, grainsLeft + j, count, levelStart, levelStep, inverseCeiling, start + j + 1);
                grainRun (rightRun, grainsRight + j, count, levelStart, levelStep, inverseCeiling, start + j + 1);
                grainPosition = leftPosition - (count - 1);
                writeIndex += count;
                if (writeIndex == length)
                    writeIndex = 0;
                j += count;
                continue;
            }

            grainPosition = leftPosition;
            const float level = levelStart + levelStep * (float) (start + j + 1);
            grainsLeft[j] = grain (bufferLeft, leftPosition, writeIndex) * level * inverseCeiling;
            grainsRight[j] = grain (bufferRight, rightPosition, writeIndex) * level * inverseCeiling;
            if (++writeIndex == length)
                writeIndex = 0;
            ++j;
        }

        chosenAddCeiled() (left + start, right + start, grainsLeft, grainsRight, ceiling, m);
    }
}

int ShimmerState::tapRun (int position, int writeIndex) const noexcept
{
    // Both taps move up by two a sample: the samples before the first of them reaches the buffer's end.
    const auto [tapA, tapB] = taps (position, writeIndex);
    return (length - std::max (tapA, tapB) + 1) / 2;
}

void ShimmerState::grainRun (const GrainRun& run, float* grains, int count, float levelStart, float levelStep,
                             float inverseCeiling, int levelIndex) const noexcept
{
    const auto [tapA, tapB] = taps (run.position, run.writeIndex);

    // Four samples at a time: window positions d .. d - 3 (read upwards and
    // turned round), taps t, t + 2, t + 4, t + 6 (the even values of two
    // overlapping loads that end at t + 6, never past the run).
    const auto everyOther = [] (const float* at)
    {
        return _mm_shuffle_ps (_mm_loadu_ps (at), _mm_loadu_ps (at + 3), _MM_SHUFFLE (3, 1, 2, 0));
    };
    const auto reversed = [] (const float* at)
    {
        const __m128 x = _mm_loadu_ps (at);
        return _mm_shuffle_ps (x, x, _MM_SHUFFLE (0, 1, 2, 3));
    };
    const __m128 start = _mm_set1_ps (levelStart), step = _mm_set1_ps (levelStep), scale = _mm_set1_ps (inverseCeiling);
    const __m128i ramp = _mm_setr_epi32 (0, 1, 2, 3);
    for (int k = 0; k < count; k += 4)
    {
        const int d = run.position - k - 3;
        const __m128 sum = _mm_add_ps (_mm_mul_ps (reversed (fadeOut.data() + d), everyOther (run.buffer + tapB + 2 * k)),
                                       _mm_mul_ps (reversed (fadeIn.data() + d), everyOther (run.buffer + tapA + 2 * k)));
        const __m128 index = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (levelIndex + k), ramp));
        const __m128 level = _mm_add_ps (start, _mm_mul_ps (step, index));
        _mm_storeu_ps (grains + k, _mm_mul_ps (_mm_mul_ps (sum, level), scale));
    }
}

void ShimmerState::write (const float* left, const float* right, int n, float decay) noexcept
{
    if (length < 1)
        return;

    // Longer decays keep more of the top end and feed back harder.
    const float cutoff = decay < 0.5f ? 2500.0f + 5000.0f * decay : 5000.0f + 4000.0f * (decay - 0.5f);
    const float gain = decay < 0.5f ? 0.4f + 1.2f * decay : 1.0f + 0.3f * (decay - 0.5f);
    const float lowPassCoefficient = lowPassCoefficientFor.get (cutoff, [this] (float hertz)
    {
        return (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * hertz / sampleRate));
    });

    // Both channels side by side in the two low lanes of one register, every
    // step arranged so that each filter's feedback waits on one product and
    // one sum a sample (the filters' chains, not their arithmetic, set the
    // pace): the high-pass as (x − x₋₁ + h)·c, the low-pass as l·(1 − c) + h·c,
    // and the anti-alias low-pass in direct form I, whose feedforward sum and
    // older output wait on nothing. Every state in a register: the stores into
    // the buffers could otherwise change members.
    float* outLeft = bufferLeft.data();
    float* outRight = bufferRight.data();
    const auto pair = [] (const float* values) { return _mm_setr_ps (values[0], values[1], 0.0f, 0.0f); };
    const BiquadCoefficients k = antiAlias;
    const __m128 highPass = _mm_set1_ps (highPassCoefficient), lowPassKeep = _mm_set1_ps (1.0f - lowPassCoefficient),
                 lowPassTake = _mm_set1_ps (lowPassCoefficient), b0 = _mm_set1_ps (k.b0), b1 = _mm_set1_ps (k.b1),
                 b2 = _mm_set1_ps (k.b2), a1 = _mm_set1_ps (k.a1), a2 = _mm_set1_ps (k.a2),
                 scale = _mm_set1_ps (gain);
    __m128 x = pair (highPassInput), h = pair (highPassOutput), l = pair (lowPass);
    __m128 in1 = pair (aliasInput1), in2 = pair (aliasInput2), out1 = pair (aliasOutput1), out2 = pair (aliasOutput2);
    int position = writePosition;

    for (int i = 0; i < n; ++i)
    {
        const __m128 input = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
        h = _mm_mul_ps (_mm_add_ps (_mm_sub_ps (input, x), h), highPass);
        x = input;
        l = _mm_add_ps (_mm_mul_ps (l, lowPassKeep), _mm_mul_ps (h, lowPassTake));
        const __m128 feedforward = _mm_add_ps (_mm_add_ps (_mm_mul_ps (b0, l), _mm_mul_ps (b1, in1)),
                                               _mm_mul_ps (b2, in2));
        const __m128 y = _mm_sub_ps (_mm_sub_ps (feedforward, _mm_mul_ps (a2, out2)), _mm_mul_ps (a1, out1));
        in2 = in1;
        in1 = l;
        out2 = out1;
        out1 = y;

        const __m128 scaled = _mm_mul_ps (y, scale);
        _mm_store_ss (outLeft + position, scaled);
        _mm_store_ss (outRight + position, _mm_shuffle_ps (scaled, scaled, _MM_SHUFFLE (1, 1, 1, 1)));
        if (++position == length)
            position = 0;
    }

    const auto keep = [] (__m128 values, float* into)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, values);
        into[0] = lanes[0];
        into[1] = lanes[1];
    };
    keep (x, highPassInput);
    keep (h, highPassOutput);
    keep (l, lowPass);
    keep (in1, aliasInput1);
    keep (in2, aliasInput2);
    keep (out1, aliasOutput1);
    keep (out2, aliasOutput2);

    writePosition = position;
}
