#pragma once

#include "engine/dsp/RingPrefetch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

/**
    A two-channel delay line with linear interpolation for the delay and the
    reverb's pre-delay, run once per sample per channel.

    It computes exactly what juce::dsp::DelayLine with linear interpolation
    computes (same ring layout, same clamping of the delay, same
    value1 + frac · (value2 − value1)), so swapping one for the other changes
    no sample; but it is inline, and it steps its positions without the
    integer divisions that the general class spends on every push and pop.
*/
class FxDelayLine
{
public:
    /** Allocates room for delays up to maxDelaySamples (and at least 3) on two channels; clears. */
    void setMaximumDelayInSamples (int maxDelaySamples)
    {
        totalSize = std::max (4, maxDelaySamples + 1);
        for (auto& channel : buffers)
            channel.assign ((size_t) totalSize, 0.0f);
        reset();
    }

    /** Silences both channels and returns the positions to the start. */
    void reset() noexcept
    {
        for (auto& channel : buffers)
            std::fill (channel.begin(), channel.end(), 0.0f);
        writePositions = { 0, 0 };
        readPositions = { 0, 0 };
        delayInt = 0;
        delayFrac = 0.0f;
    }

    /** Writes the next sample of a channel. */
    void pushSample (int channel, float sample) noexcept
    {
        auto& position = writePositions[(size_t) channel];
        buffers[(size_t) channel][(size_t) position] = sample;
        position = position > 0 ? position - 1 : totalSize - 1;
    }

    /**
        Reads a channel delaySamples back (at most totalSize − 1), interpolating
        linearly, and steps on. A negative (or NaN) delay keeps the previous one.
    */
    float popSample (int channel, float delaySamples) noexcept
    {
        if (delaySamples >= 0.0f)
            splitDelay (delaySamples, delayInt, delayFrac);

        auto& position = readPositions[(size_t) channel];
        const float value = readAt (buffers[(size_t) channel].data(), position);
        position = position > 0 ? position - 1 : totalSize - 1;
        return value;
    }

    /**
        Reads n samples of both channels at once, delays[i] back for sample i,
        exactly as n pairs of popSample (0, …), popSample (1, …) would, and
        steps both channels on by n. Before the n samples that pushStereo then
        writes, as a sample loop that pushes before it pops would read them,
        when every delay is at least n (and below the line's size less one).
    */
    void popStereo (const float* delays, float* left, float* right, int n) noexcept
    {
        const float* dataLeft = buffers[0].data();
        const float* dataRight = buffers[1].data();
        int positionLeft = readPositions[0], positionRight = readPositions[1];

        if (n > 0 && isSteady (delays, n) && popSteady (delays[0], left, right, n))
            return;

        // Every delay given (none negative, as the tape's wobbled times): no
        // sample keeps the one before's, so no branch on it. The two channels
        // step together, so they read at the same places.
        int negative = 0;
        for (int i = 0; i < n; ++i)
            negative |= delays[i] >= 0.0f ? 0 : 1;
        if (negative == 0 && n > 0 && positionLeft == positionRight)
        {
            int position = positionLeft;
            for (int i = 0; i < n; ++i)
            {
                int whole;
                float fraction;
                splitDelay (delays[i], whole, fraction);
                left[i] = readAt (dataLeft, position, whole, fraction);
                right[i] = readAt (dataRight, position, whole, fraction);
                position = position > 0 ? position - 1 : totalSize - 1;
            }
            splitDelay (delays[n - 1], delayInt, delayFrac);
            readPositions = { position, position };
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            if (delays[i] >= 0.0f)
                splitDelay (delays[i], delayInt, delayFrac);
            left[i] = readAt (dataLeft, positionLeft);
            right[i] = readAt (dataRight, positionRight);
            positionLeft = positionLeft > 0 ? positionLeft - 1 : totalSize - 1;
            positionRight = positionRight > 0 ? positionRight - 1 : totalSize - 1;
        }
        readPositions = { positionLeft, positionRight };
    }

    /**
        popStereo for a delay that holds still over the n samples: the same
        samples as popStereo given n copies of it, without the copies where
        the reads make one run of memory.
    */
    void popStereo (float delaySamples, float* left, float* right, int n) noexcept
    {
        if (n <= 0 || (delaySamples >= 0.0f && popSteady (delaySamples, left, right, n)))
            return;

        constexpr int stretch = 64;
        float delays[stretch];
        for (int start = 0; start < n; start += stretch)
        {
            const int length = std::min (stretch, n - start);
            std::fill (delays, delays + length, delaySamples);
            popStereo (delays, left + start, right + start, length);
        }
    }

    /**
        Asks for the memory the next n samples' pushes and pops touch, at the
        present delay and a few samples either side of it (see prefetchRing).
    */
    void prefetch (int n, bool early = false) const noexcept
    {
        constexpr int margin = 4;
        for (size_t c = 0; c < 2; ++c)
        {
            const float* data = buffers[c].data();
            prefetchRing (data, totalSize, readPositions[c] - n + 1 + delayInt - margin, n + 1 + 2 * margin, early);
            prefetchRing (data, totalSize, writePositions[c] - n + 1, n, early);
        }
    }

    /** Writes n samples of both channels, as n pairs of pushSample (0, …), pushSample (1, …) would. */
    void pushStereo (const float* left, const float* right, int n) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            const float* source = c == 0 ? left : right;
            float* data = buffers[(size_t) c].data();
            int position = writePositions[(size_t) c];
            for (int i = 0; i < n;)
            {
                // Backwards from the position down to the ring's start, then on from its end.
                const int run = std::min (n - i, position + 1);
                for (int k = 0; k < run; ++k)
                    data[position - k] = source[i + k];
                i += run;
                position -= run;
                if (position < 0)
                    position = totalSize - 1;
            }
            writePositions[(size_t) c] = position;
        }
    }

private:
    /**
        True when the first of n delays is not negative and the others equal it.
    */
    static bool isSteady (const float* delays, int n) noexcept
    {
        const float first = delays[0];
        int differs = first >= 0.0f ? 0 : 1;
        for (int i = 1; i < n; ++i)
            differs |= delays[i] == first ? 0 : 1;
        return differs == 0;
    }

    /**
        popStereo for a delay (not negative) that holds still over the n
        samples (the common case: no time change in progress) and reads that
        neither wrap around the ring nor step past its start: then each
        channel's reads are one run of memory, backwards, and a vector loop.
        The same interpolation as readAt, so the same samples. Returns false,
        having done nothing, otherwise.
    */
    bool popSteady (float first, float* left, float* right, int n) noexcept
    {
        int whole;
        float fraction;
        splitDelay (first, whole, fraction);

        const int positionLeft = readPositions[0], positionRight = readPositions[1];
        if (std::max (positionLeft, positionRight) + whole + 1 >= totalSize
            || std::min (positionLeft, positionRight) - (n - 1) < 0)
            return false;

        delayInt = whole;
        delayFrac = fraction;
        for (int c = 0; c < 2; ++c)
        {
            const float* __restrict from = buffers[(size_t) c].data() + (c == 0 ? positionLeft : positionRight) + whole;
            float* __restrict to = c == 0 ? left : right;
            for (int i = 0; i < n; ++i)
            {
                const float value1 = from[-i];
                const float value2 = from[1 - i];
                to[i] = value1 + fraction * (value2 - value1);
            }
        }

        // Stepping back n from at least n − 1 lands on the ring's end only from exactly n − 1.
        const auto stepBack = [this, n] (int position) { return position - n >= 0 ? position - n : totalSize - 1; };
        readPositions = { stepBack (positionLeft), stepBack (positionRight) };
        return true;
    }

    /**
        A delay (not negative) limited to the ring's size less one, as its
        whole samples and the fraction between them. Truncation is the floor
        there, without a library call.
    */
    void splitDelay (float delaySamples, int& whole, float& fraction) const noexcept
    {
        const float upperLimit = (float) (totalSize - 1);
        const float delay = upperLimit < delaySamples ? upperLimit : delaySamples;
        whole = static_cast<int> (delay);
        fraction = delay - (float) whole;
    }

    float readAt (const float* data, int position) const noexcept
    {
        return readAt (data, position, delayInt, delayFrac);
    }

    /**
        The interpolated read whole + fraction behind position. Both are below
        the ring's size, so an index is at most twice that less one, and one
        subtraction wraps it as the remainder would.
    */
    float readAt (const float* data, int position, int whole, float fraction) const noexcept
    {
        int index1 = position + whole;
        int index2 = index1 + 1;
        index1 -= index1 >= totalSize ? totalSize : 0;
        index2 -= index2 >= totalSize ? totalSize : 0;
        const float value1 = data[index1];
        const float value2 = data[index2];
        return value1 + fraction * (value2 - value1);
    }

    int totalSize = 4;
    int delayInt = 0;
    float delayFrac = 0.0f;
    std::array<std::vector<float>, 2> buffers { std::vector<float> (4, 0.0f), std::vector<float> (4, 0.0f) };
    std::array<int, 2> writePositions {}, readPositions {};
};
