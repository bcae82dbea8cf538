#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/**
    Ends the instrument's whole sound without a click: the output fades to
    silence over 5 ms; at the bottom the owner clears whatever still holds the
    old sound (the voices, the effects' memory, the limiter), and the output
    fades back in over 5 ms, or stays silent while a hold lasts.

    MIDI "all sound off" starts a cut on the audio thread at the message's
    sample (startCut). A new sound put in place from another thread holds the
    output: Hold fades the old sound out and waits until it has (bounded)
    before the caller changes anything, and lets the output back in when it
    ends. Where nobody can be waited for (no blocks arrive, or the caller is
    the thread that processes them), the old sound ends at the next block
    instead, its last output sample ramping to zero over the same 5 ms.

    The gain moves by one step per sample either way, so a cut that starts
    while the output comes back turns round where it stands. While no cut
    runs the output passes untouched. Nothing here allocates or locks.
*/
class SoundCut
{
public:
    /** What the owner clears at the start of a block, before anything renders. */
    enum class Reset
    {
        none,
        effects,      ///< the effects' memory and the limiter; voices cut themselves where the cut began
        everything    ///< the voices as well, at once and without tails
    };

    /** Sets the fade for the rate and opens the output; a hold in force stays. */
    void prepare (double sampleRate) noexcept;

    //==============================================================================
    // Audio thread.

    /** At the start of a block: takes requests and says what to clear before rendering. */
    Reset beginBlock (int numSamples) noexcept;

    /** Starts a cut at a sample of the block begun last (the caller cuts its voices there). */
    void startCut (int samplePosition) noexcept;

    /** Applies the cut to the block's output, after everything else. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    //==============================================================================
    // Any other thread.

    /**
        While alive, the output is silent and the old sound gone: the
        constructor fades it out and waits until it has, the destructor lets the
        output back in. wasFaded() tells whether the fade could be waited for.
    */
    class Hold
    {
    public:
        explicit Hold (SoundCut& cutToHold);
        ~Hold();

        bool wasFaded() const noexcept { return faded; }

    private:
        SoundCut& cut;
        bool faded = false;

        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

    /** Fade length in samples at the prepared rate. */
    int getFadeLength() const noexcept { return fadeLength; }

private:
    static constexpr double fadeSeconds = 0.005;

    /** True while the output passes untouched. */
    bool isOpen() const noexcept { return level == fadeLength && opening && carryRemaining == 0; }

    /** True once the fade asked for by a request has reached silence; false when it cannot be waited for. */
    bool waitUntilSilent (std::uint32_t request) const;

    // Requests from other threads.
    std::atomic<int> holds { 0 };
    std::atomic<std::uint32_t> requests { 0 };      ///< counts cuts asked for by holds
    std::atomic<std::uint32_t> silentUpTo { 0 };    ///< the last of those whose fade has reached silence
    std::atomic<bool> cutAtOnceRequested { false };

    // What the audio thread publishes about itself.
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<double> lastBlockMs { -1.0e9 };     ///< when the last block began, on the high-resolution clock
    std::atomic<double> blockMs { 0.0 };            ///< how long the last block lasts in real time

    // Audio thread. The gain is level / fadeLength; until prepared, 5 ms at 44.1 kHz.
    int fadeLength = 221;
    int level = 221;
    bool opening = true;             ///< the way the level moves: up to fadeLength, or down to 0
    int cutFrom = 0;                 ///< the sample of this block where a cut starts
    std::uint32_t requestsTaken = 0;
    Reset atBottom = Reset::none;    ///< to clear once the gain reaches zero
    Reset pending = Reset::none;     ///< to clear at the next block
    double sampleRate = 44100.0;

    std::array<float, 2> lastOutput {};
    std::array<float, 2> carry {};
    int carryRemaining = 0;
};
