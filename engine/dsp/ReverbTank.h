#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/**
    The reverb's core: JUCE's Freeverb-style juce::Reverb (eight parallel
    combs and four series all-passes per side, the same tunings, gains,
    smoothing and denormal guard), computing exactly the samples it computes,
    but a stretch of samples at a time instead of one sample through every
    filter.

    A comb's delay is longer than any stretch it is given, so everything it
    reads in a stretch was written before the stretch began: its outputs are
    read as one run, summed as vectors, and only the damping recursion runs
    sample by sample, all sixteen combs side by side in four SSE registers (two
    AVX ones where the processor has AVX2). An all-pass likewise runs as a
    vector loop over stretches no longer than its delay. While no gain or
    damping glides, the loops take them as numbers rather than per-sample
    arrays. No sample changes; the per-sample integer divisions and the scalar
    chains are gone.
*/
namespace ReverbTankKernels
{
    struct Functions;
}

class ReverbTank
{
public:
    using Parameters = juce::Reverb::Parameters;

    /** Set up for 44.1 kHz with the default parameters; allocates. */
    ReverbTank();

    const Parameters& getParameters() const noexcept { return parameters; }

    /** Takes new parameters; gains, damping and room size glide over 10 ms. */
    void setParameters (const Parameters& newParameters) noexcept;

    /** Sizes the lines for the rate and clears them; allocates. */
    void setSampleRate (double sampleRate);

    /** Clears every line. */
    void reset() noexcept;

    /** Asks for the memory the next numSamples samples touch in every comb and all-pass (see prefetchRing). */
    void prefetch (int numSamples, bool early = false) const noexcept;

    /** Runs the reverb in place on two channels. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4;
    static constexpr int maxStretch = 256;

    struct Line
    {
        std::vector<float> buffer;
        int index = 0;

        int size() const noexcept { return (int) buffer.size(); }
        void setSize (int newSize);
    };

    using Kernels = ReverbTankKernels::Functions;

    void processStretch (const Kernels& kernels, float* left, float* right, int n) noexcept;
    static void runAllPass (const Kernels& kernels, Line& line, float* samples, int n) noexcept;
    static void fillFrom (juce::SmoothedValue<float>& value, float* destination, int n) noexcept;

    Parameters parameters;
    float gain = 0.015f;

    // Combs 0-7 are the left side's, 8-15 the right's.
    std::array<Line, 2 * numCombs> combs;
    alignas (16) std::array<float, 2 * numCombs> last {};
    std::array<Line, 2 * numAllPasses> allPasses;
    int longestStretch = 1;

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // One stretch: the runs of the combs whose run crosses the ring's end (the
    // others are worked on in their lines), and the per-sample values.
    alignas (16) float combRuns[2 * numCombs][maxStretch];
    alignas (16) float input[maxStretch], sumLeft[maxStretch], sumRight[maxStretch];
    alignas (16) float damp[maxStretch], undamped[maxStretch], room[maxStretch];
    alignas (16) float dry[maxStretch], wet1[maxStretch], wet2[maxStretch];
};
