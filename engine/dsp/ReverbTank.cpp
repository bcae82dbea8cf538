#include "engine/dsp/ReverbTank.h"

#include "engine/dsp/RingPrefetch.h"

#include <algorithm>
#include <cstring>

#include <xmmintrin.h>

namespace
{
    /** JUCE's guard against denormals, as its reverb applies it: x + 0.1 − 0.1. */
    inline __m128 undenormalise (__m128 x) noexcept
    {
        const __m128 tenth = _mm_set1_ps (0.1f);
        return _mm_sub_ps (_mm_add_ps (x, tenth), tenth);
    }

    inline float undenormalise (float x) noexcept
    {
        x += 0.1f;
        x -= 0.1f;
        return x;
    }
}

//==============================================================================
void ReverbTank::Line::setSize (int newSize)
{
    // A line of one sample where the rate is too low for the tuning (JUCE's would divide by zero).
    newSize = std::max (1, newSize);
    if (newSize != size())
    {
        index = 0;
        buffer.assign ((size_t) newSize, 0.0f);
    }
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

ReverbTank::ReverbTank()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void ReverbTank::setParameters (const Parameters& newParameters) noexcept
{
    // JUCE's scaling, expression for expression.
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;
    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    const bool frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;

    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;
    damping.setTargetValue (frozen ? 0.0f : parameters.damping * dampScaleFactor);
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * roomScaleFactor + roomOffset);
}

void ReverbTank::setSampleRate (double sampleRate)
{
    static const short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44.1 kHz
    static const short allPassTunings[] = { 556, 441, 341, 225 };
    const int stereoSpread = 23;
    const int intSampleRate = (int) sampleRate;

    longestStretch = maxStretch;
    for (int i = 0; i < numCombs; ++i)
    {
        combs[(size_t) i].setSize ((intSampleRate * combTunings[i]) / 44100);
        combs[(size_t) (numCombs + i)].setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
        longestStretch = std::min ({ longestStretch, combs[(size_t) i].size(), combs[(size_t) (numCombs + i)].size() });
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[(size_t) i].setSize ((intSampleRate * allPassTunings[i]) / 44100);
        allPasses[(size_t) (numAllPasses + i)].setSize ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    last.fill (0.0f);

    const double smoothTime = 0.01;
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

void ReverbTank::reset() noexcept
{
    for (auto& line : combs)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    for (auto& line : allPasses)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    last.fill (0.0f);
}

void ReverbTank::fillFrom (juce::SmoothedValue<float>& value, float* destination, int n) noexcept
{
    if (! value.isSmoothing())
    {
        std::fill (destination, destination + n, value.getTargetValue());
        return;
    }
    for (int i = 0; i < n; ++i)
        destination[i] = value.getNextValue();
}

void ReverbTank::prefetch (int numSamples, bool early) const noexcept
{
    for (const auto& line : combs)
        prefetchRing (line.buffer.data(), line.size(), line.index, numSamples, early);
    for (const auto& line : allPasses)
        prefetchRing (line.buffer.data(), line.size(), line.index, numSamples, early);
}

void ReverbTank::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += longestStretch)
        processStretch (left + start, right + start, std::min (longestStretch, numSamples - start));
}

void ReverbTank::processStretch (float* left, float* right, int n) noexcept
{
    fillFrom (damping, damp, n);
    fillFrom (feedback, room, n);
    fillFrom (dryGain, dry, n);
    fillFrom (wetGain1, wet1, n);
    fillFrom (wetGain2, wet2, n);

    for (int i = 0; i < n; ++i)
    {
        input[i] = (left[i] + right[i]) * gain;
        undamped[i] = 1.0f - damp[i];
    }

    // Each comb's outputs for the stretch: what it wrote one delay ago. A run
    // that does not cross the ring's end is read and written back where it
    // lies; one that does is gathered into combRuns and put back after.
    float* runs[2 * numCombs];
    for (size_t j = 0; j < combs.size(); ++j)
    {
        auto& comb = combs[j];
        const int first = std::min (n, comb.size() - comb.index);
        if (first == n)
        {
            runs[j] = comb.buffer.data() + comb.index;
            continue;
        }
        runs[j] = combRuns[j];
        std::memcpy (combRuns[j], comb.buffer.data() + comb.index, sizeof (float) * (size_t) first);
        std::memcpy (combRuns[j] + first, comb.buffer.data(), sizeof (float) * (size_t) (n - first));
    }

    // The sums, comb by comb in order, as the sample loop adds them.
    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int j = 0; j < numCombs; ++j)
        {
            l += runs[j][i];
            r += runs[numCombs + j][i];
        }
        sumLeft[i] = l;
        sumRight[i] = r;
    }

    // The damping recursions, which turn each run into what the comb writes back.
    runCombs (runs, n);

    for (size_t j = 0; j < combs.size(); ++j)
    {
        auto& comb = combs[j];
        const int first = std::min (n, comb.size() - comb.index);
        if (first < n)
        {
            std::memcpy (comb.buffer.data() + comb.index, combRuns[j], sizeof (float) * (size_t) first);
            std::memcpy (comb.buffer.data(), combRuns[j] + first, sizeof (float) * (size_t) (n - first));
        }
        comb.index = (comb.index + n) % comb.size();
    }

    for (int j = 0; j < numAllPasses; ++j)
    {
        runAllPass (allPasses[(size_t) j], sumLeft, n);
        runAllPass (allPasses[(size_t) (numAllPasses + j)], sumRight, n);
    }

    for (int i = 0; i < n; ++i)
    {
        const float outL = sumLeft[i], outR = sumRight[i];
        left[i]  = outL * wet1[i] + outR * wet2[i] + left[i]  * dry[i];
        right[i] = outR * wet1[i] + outL * wet2[i] + right[i] * dry[i];
    }
}

void ReverbTank::runCombs (float* const* runs, int n) noexcept
{
    // Four combs in the lanes of each register: last = output (1 − damp) + last damp,
    // then what goes back in is input + last feedback, each through the guard.
    // All sixteen combs (four registers) go through one loop: each register's
    // damping recursion waits on its previous sample, so four independent ones
    // side by side keep the arithmetic units busy where one alone would stall.
    constexpr int groups = 2 * numCombs / 4;
    __m128 state[groups];
    for (int g = 0; g < groups; ++g)
        state[g] = _mm_load_ps (last.data() + 4 * g);

    const auto step = [&] (__m128& lanes, __m128 output, int i) noexcept
    {
        lanes = _mm_add_ps (_mm_mul_ps (output, _mm_set1_ps (undamped[i])), _mm_mul_ps (lanes, _mm_set1_ps (damp[i])));
        lanes = undenormalise (lanes);
        return undenormalise (_mm_add_ps (_mm_set1_ps (input[i]), _mm_mul_ps (lanes, _mm_set1_ps (room[i]))));
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        for (int g = 0; g < groups; ++g)
        {
            // Four samples of four combs, turned so that each register holds one sample of all four.
            float* const* four = runs + 4 * g;
            __m128 a = _mm_loadu_ps (four[0] + i), b = _mm_loadu_ps (four[1] + i);
            __m128 c = _mm_loadu_ps (four[2] + i), d = _mm_loadu_ps (four[3] + i);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            a = step (state[g], a, i);
            b = step (state[g], b, i + 1);
            c = step (state[g], c, i + 2);
            d = step (state[g], d, i + 3);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_storeu_ps (four[0] + i, a);
            _mm_storeu_ps (four[1] + i, b);
            _mm_storeu_ps (four[2] + i, c);
            _mm_storeu_ps (four[3] + i, d);
        }
    }

    for (; i < n; ++i)
    {
        for (int g = 0; g < groups; ++g)
        {
            float* const* four = runs + 4 * g;
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, step (state[g], _mm_setr_ps (four[0][i], four[1][i], four[2][i], four[3][i]), i));
            for (int k = 0; k < 4; ++k)
                four[k][i] = lanes[k];
        }
    }

    for (int g = 0; g < groups; ++g)
        _mm_store_ps (last.data() + 4 * g, state[g]);
}

void ReverbTank::runAllPass (Line& line, float* samples, int n) noexcept
{
    // Within a run no longer than the delay (and not across the ring's end)
    // every value read was written before the run: a plain vector loop.
    const int size = line.size();
    for (int start = 0; start < n;)
    {
        const int run = std::min (n - start, size - line.index);
        float* __restrict held = line.buffer.data() + line.index;
        float* __restrict x = samples + start;
        for (int i = 0; i < run; ++i)
        {
            const float buffered = held[i];
            held[i] = undenormalise (x[i] + buffered * 0.5f);
            x[i] = buffered - x[i];
        }
        start += run;
        line.index += run;
        if (line.index == size)
            line.index = 0;
    }
}
