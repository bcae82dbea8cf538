#include "engine/dsp/SoundCut.h"
#include "engine/dsp/TakeRequest.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** A block that does not arrive within this much more than two blocks' length means that nobody processes. */
    constexpr double stallMs = 100.0;

    /** However blocks arrive, a hold waits no longer than this. */
    constexpr double longestWaitMs = 1000.0;
}

void SoundCut::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));

    level = fadeLength;
    opening = true;
    cutFrom = 0;
    atBottom = pending = Reset::none;
    lastOutput = carry = {};
    carryRemaining = 0;
}

//==============================================================================
SoundCut::Reset SoundCut::beginBlock (int numSamples) noexcept
{
    // Read by a waiting thread as they stand: stored without a fence, which
    // would wait for every store of the block before.
    constexpr auto order = std::memory_order_release;
    audioThread.store (juce::Thread::getCurrentThreadId(), order);
    lastBlockMs.store (juce::Time::getMillisecondCounterHiRes(), order);
    blockMs.store (1000.0 * std::max (0, numSamples) / sampleRate, order);

    auto reset = std::exchange (pending, Reset::none);
    cutFrom = 0;

    const auto requested = requests.load();

    if (takeRequest (cutAtOnceRequested))
    {
        // Nobody waited for a fade: the sound changed under the output. It
        // ends here, and what the output last held ramps down instead.
        reset = Reset::everything;
        requestsTaken = requested;
        silentUpTo.store (requested);
        atBottom = Reset::none;
        carry = lastOutput;
        carryRemaining = fadeLength;
        level = 0;
    }
    else if (requested != requestsTaken)
    {
        requestsTaken = requested;
        opening = false;
        atBottom = Reset::everything;
    }

    // The bottom has been cleared: come back unless a hold keeps the output silent.
    if (holds.load() > 0)
        opening = false;
    else if (level == 0 && atBottom == Reset::none)
        opening = true;

    return reset;
}

void SoundCut::startCut (int samplePosition) noexcept
{
    if (opening)
        cutFrom = std::max (0, samplePosition);

    opening = false;
    if (atBottom == Reset::none)
        atBottom = Reset::effects;
}

void SoundCut::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels(), 2);
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numChannels < 1 || numSamples < 1)
        return;

    float* out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (numChannels - 1) };

    if (! isOpen())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (opening)
                level = std::min (fadeLength, level + 1);
            else if (i >= cutFrom)
                level = std::max (0, level - 1);

            const float gain = (float) level / (float) fadeLength;
            float added = 0.0f;
            for (int c = 0; c < numChannels; ++c)
            {
                if (carryRemaining > 0)
                    added = carry[(size_t) c] * (float) carryRemaining / (float) fadeLength;
                out[c][i] = out[c][i] * gain + added;
            }

            if (carryRemaining > 0)
                --carryRemaining;

            if (level == 0 && atBottom != Reset::none)
            {
                // Silent from here on: what held the old sound is cleared before the next block.
                pending = std::max (pending, std::exchange (atBottom, Reset::none));
                silentUpTo.store (requestsTaken);
            }
        }
    }

    for (int c = 0; c < numChannels; ++c)
        lastOutput[(size_t) c] = out[c][numSamples - 1];
    if (numChannels == 1)
        lastOutput[1] = lastOutput[0];
}

//==============================================================================
bool SoundCut::waitUntilSilent (std::uint32_t request) const
{
    // The thread that processes the blocks cannot wait for itself.
    if (juce::Thread::getCurrentThreadId() == audioThread.load())
        return false;

    const double start = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        if ((std::int32_t) (silentUpTo.load() - request) >= 0)
            return true;

        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - lastBlockMs.load() > 2.0 * blockMs.load() + stallMs || now - start > longestWaitMs)
            return false;

        juce::Thread::sleep (1);
    }
}

SoundCut::Hold::Hold (SoundCut& cutToHold)
    : cut (cutToHold)
{
    cut.holds.fetch_add (1);
    const auto request = cut.requests.fetch_add (1) + 1;
    faded = cut.waitUntilSilent (request);

    if (! faded)
        cut.cutAtOnceRequested.store (true);
}

SoundCut::Hold::~Hold()
{
    cut.holds.fetch_sub (1);
}
