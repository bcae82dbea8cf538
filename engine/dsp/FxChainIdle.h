#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

/**
    Lets an effect stage stop working once its tail has died away.

    A stage whose input has been exactly silent and whose output has stayed
    below −140 dBFS (1e-7) for longer than its longest memory (a delay line, a
    reverb's combs, a filter's decay) holds nothing that could still be heard.
    It then clears its state to exact zeros and sleeps: blocks of silent input
    cost next to nothing and leave the buffer silent. The first block with any
    input, or with a control that starts a ramp, wakes it; since its state is
    zero, it then sounds exactly like a stage that starts fresh.

    The decision is taken at block ends, after a block processed as usual, so
    where a sub-threshold tail is cut to zero can move by a block with the
    host's block size; audible output never does.
*/
class FxIdleTracker
{
public:
    /** Below this (−140 dBFS) a stage's output and state count as silence. */
    static constexpr float threshold = 1.0e-7f;

    /** Sets how long (samples) the stage must stay quiet before it may sleep; wakes it. */
    void prepare (int memorySamples) noexcept
    {
        memory = std::max (1, memorySamples);
        wake();
    }

    /** Forgets the quiet stretch; the stage processes from the next block on. */
    void wake() noexcept
    {
        asleep = false;
        quietSamples = 0;
    }

    /** Sends the stage to sleep at once; for a stage whose state has just been cleared. */
    void sleep() noexcept
    {
        asleep = enabled;
        quietSamples = enabled ? memory : 0;
    }

    bool isEnabled() const noexcept { return enabled; }

    /** Sleeping: the stage's state is all zeros and its last output was silence. */
    bool isAsleep() const noexcept { return asleep; }

    /**
        After a processed block: counts the quiet stretch and returns true once
        the stage has been quiet long enough, in which case it is now asleep and
        the caller clears its state to zeros. quiet means the block's input was
        exactly silent, no control ramped and the output and state stayed below
        the threshold.
    */
    bool update (bool quiet, int numSamples) noexcept
    {
        if (! enabled || ! quiet)
        {
            quietSamples = 0;
            return false;
        }

        quietSamples = std::min (quietSamples + numSamples, memory);
        asleep = quietSamples >= memory;
        return asleep;
    }

    /** Switches sleeping off (tests compare a stage that never sleeps); wakes the stage. */
    void setEnabled (bool shouldSleep) noexcept
    {
        enabled = shouldSleep;
        wake();
    }

private:
    int memory = 1;
    int quietSamples = 0;
    bool asleep = false;
    bool enabled = true;
};

namespace FxIdle
{
    /** The magnitude bits of a float: ordered like |x|, with NaN above infinity. */
    inline std::uint32_t magnitudeBits (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits & 0x7fffffffu;
    }
}

/** True when the first n samples of every given channel are exactly zero (either sign). */
inline bool isExactlySilent (const float* const* channels, int numChannels, int n) noexcept
{
    std::uint32_t any = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        for (int i = 0; i < n; ++i)
            any |= FxIdle::magnitudeBits (x[i]);
    }
    return any == 0;
}

/** True when any of the first n samples of the given channels exceeds limit in magnitude (NaN does). */
inline bool anyMagnitudeAbove (const float* const* channels, int numChannels, int n, float limit) noexcept
{
    // Magnitude bits fit in 31 bits, so a signed compare orders them: one
    // compare and an OR per vector, where SSE2 has no 32-bit maximum at all.
    const auto limitBits = (std::int32_t) FxIdle::magnitudeBits (limit);
    std::int32_t above = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        for (int i = 0; i < n; ++i)
            above |= (std::int32_t) FxIdle::magnitudeBits (x[i]) > limitBits ? 1 : 0;
    }
    return above != 0;
}

/** The largest magnitude over the first n samples of the given channels; NaN if any sample is NaN. */
inline float peakMagnitude (const float* const* channels, int numChannels, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channels[c];
        for (int i = 0; i < n; ++i)
            largest = std::max (largest, FxIdle::magnitudeBits (x[i]));
    }
    float peak;
    std::memcpy (&peak, &largest, sizeof (peak));
    return peak;
}
