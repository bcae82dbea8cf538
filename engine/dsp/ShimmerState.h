#pragma once

#include "engine/dsp/Biquad.h"
#include "engine/dsp/KeptValue.h"

#include <utility>
#include <vector>

/**
    The octave-up feedback of the Shimmer reverb.

    The reverb's output is band-limited (40 Hz high-pass, a low-pass that opens
    with the decay, and a low-pass at a fifth of the rate against the taps'
    fold-back) and written into a 120 ms ring buffer. Two taps read it
    back at twice the write speed, which transposes it up one octave; they sit
    half a buffer apart and cross-fade with a sine/cosine window, so the tap
    that is about to cross the write position is always silent. The right side
    reads a quarter buffer later than the left, which decorrelates the sides.
    The pitched grains are fed back into the reverb's input through a tanh
    ceiling, so the shimmer builds up but cannot run away.

    A tap is only heard while it is more than an eighth of the buffer behind
    the write position, so material must be written at most that often:
    maxChunkLength() is the longest stretch to process between writes.
*/
class ShimmerState
{
public:
    /** Sizes the ring buffer to 120 ms (an even number of samples) and the window tables; allocates. */
    void prepare (double sampleRate);

    /** Silences the ring buffer and the filters. */
    void clear() noexcept;

    /** Silences the ring buffer and the filters but keeps the write and grain positions running where they are. */
    void silence() noexcept;

    /** Asks for the memory the next n samples' grains and writes touch (see prefetchRing). */
    void prefetch (int n, bool early = false) const noexcept;

    /** Moves the positions on by n samples as a silent stretch would: the write position always, the grains while they play. */
    void skip (int n, bool grainsPlay) noexcept;

    /** The largest magnitude held in the filters (the buffer holds their filtered output). */
    float filterMagnitude() const noexcept;

    /** The longest run of samples for which every audible tap reads material already written. */
    int maxChunkLength() const noexcept { return maxChunk; }

    /**
        Adds the octave-up grains to n samples of the reverb input, at a level that
        runs linearly from levelStart to levelEnd, through the soft ceiling c * tanh (x / c).
    */
    void addShiftedFeedback (float* left, float* right, int n, float levelStart, float levelEnd, float ceiling) noexcept;

    /** Stores n samples of reverb output, filtered and scaled for the given decay (0..1). */
    void write (const float* left, const float* right, int n, float decay) noexcept;

private:
    /** One side's grains over a run of samples: its buffer, window position and write index at the run's first sample. */
    struct GrainRun
    {
        const float* buffer;
        int position, writeIndex;
    };

    /** A grain's two taps: the write index less its window position, mod L, and half a buffer on. */
    std::pair<int, int> taps (int position, int writeIndex) const noexcept;
    float grain (const std::vector<float>& buffer, int grainPosition, int writeIndex) const noexcept;
    int tapRun (int position, int writeIndex) const noexcept;
    void grainRun (const GrainRun& run, float* grains, int count, float levelStart, float levelStep,
                   float inverseCeiling, int levelIndex) const noexcept;

    double sampleRate = 44100.0;
    int length = 0;      // L, even
    int maxChunk = 1;

    // Ring buffers and positions.
    std::vector<float> bufferLeft, bufferRight;
    int writePosition = 0;
    int grainPosition = 0;

    // The cross-fade window per grain position: cos and sin of v (d / L) * pi / 2.
    std::vector<float> fadeOut, fadeIn;

    // Filters of the written material, per side.
    float highPassInput[2] {}, highPassOutput[2] {}, lowPass[2] {};
    float highPassCoefficient = 1.0f;
    /** The low-pass's coefficient for a cutoff, kept while the cutoff holds. */
    KeptValue<float, float> lowPassCoefficientFor;
    BiquadCoefficients antiAlias;
    // The anti-alias low-pass in direct form I: its last two inputs and outputs, per side.
    float aliasInput1[2] {}, aliasInput2[2] {}, aliasOutput1[2] {}, aliasOutput2[2] {};
};
