#pragma once

// The float floor of the full-load benchmark: the least sixteen voices of
// fifty partials can cost. Each oscillator is a (sine, cosine) pair in single
// precision, turned by one complex multiplication per sample; the sines are
// summed to stereo with fixed weights. Every `renormaliseEvery` samples each
// pair is brought back to unit magnitude by one Newton step, (3 − |z|²) / 2,
// so rounding can neither grow nor starve it. Nothing else runs: no
// amplitudes, no modulation, no double precision.
//
// The loop runs partial-major, as the engine's pass does: a group of vectors
// of oscillators stays in registers for up to `renormaliseEvery` samples and
// adds its share into per-sample vector sums, which are folded to one value
// per sample once all banks have played. The oscillators are never loaded or
// stored inside that loop.
//
// Like the engine's loops it exists once per build (SSE2, AVX2 with FMA,
// AVX-512), the one source (FloatKernelBody.inl) compiled for each, and plays
// the build PartialKernels::getInstructionSet() names. Header only, so that
// the benchmark and its test compile the same code.
//
// The bank it plays, shared with the double-precision reference kernel of
// bench/FullLoadBench.cpp: voice v plays MIDI note lowestNote + v, partial p
// (from 0) turns by 2π·f·(p + 1) / rate per sample and is weighted
// 0.02 / (p + 1) left and 0.015 / (p + 1) right.

#include "engine/dsp/PartialKernels.h"

#include <cmath>
#include <cstring>
#include <vector>

#if ! (defined(__GNUC__) && defined(__x86_64__))
 #error "The float kernel is written for GCC on x86-64 (SSE2, and AVX2 with FMA or AVX-512 chosen at run time)."
#endif

/** The bank both benchmark kernels play. */
namespace KernelBank
{
    constexpr int voices = 16;
    constexpr int partials = 50;

    /** The turn per sample, in radians, of a partial (from 0) of a note. */
    inline double angle (double sampleRate, int note, int partial) noexcept
    {
        const double pitch = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        return 2.0 * M_PI * pitch * (partial + 1) / sampleRate;
    }

    inline double weightLeft (int partial) noexcept { return 0.02 / (partial + 1); }
    inline double weightRight (int partial) noexcept { return 0.015 / (partial + 1); }
}

/** One voice's oscillators, structure-of-arrays, padded with still, silent lanes. */
struct FloatKernelBank
{
    /** 50 partials padded to whole vectors of every build (AVX-512: three of 16 and one of 8). */
    static constexpr int stride = 56;

    alignas (64) float sine[stride] {};
    alignas (64) float cosine[stride] {};
    alignas (64) float stepSine[stride] {};
    alignas (64) float stepCosine[stride] {};
    alignas (64) float weightLeft[stride] {};
    alignas (64) float weightRight[stride] {};
};

namespace FloatKernelBuilds
{
    /** Samples between renormalisations, and the most one pass of the loop covers. */
    constexpr int renormaliseEvery = 64;

    /** The widest vector of any build, in floats: the per-sample sums leave room for it. */
    constexpr int widestLanes = 16;

    // The baseline: SSE2, groups of three vectors of four.
    namespace baselineBuild
    {
        typedef float V __attribute__ ((vector_size (16)));
        typedef V Tail;
        constexpr int group = 3;
#include "bench/FloatKernelBody.inl"
    }

    // AVX2 with FMA: groups of three vectors of eight.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
    namespace avx2Build
    {
        typedef float V __attribute__ ((vector_size (32)));
        typedef V Tail;
        constexpr int group = 3;
#include "bench/FloatKernelBody.inl"
    }
#pragma GCC pop_options

    // AVX-512: three vectors of sixteen and a last one of eight.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4")
    namespace avx512Build
    {
        typedef float V __attribute__ ((vector_size (64)));
        typedef float Tail __attribute__ ((vector_size (32)));
        constexpr int group = 3;
#include "bench/FloatKernelBody.inl"
    }
#pragma GCC pop_options
}

/**
    The float floor: sixteen voices of fifty single-precision oscillators,
    rendered in the build the engine runs.
*/
class FloatKernel
{
public:
    static constexpr int renormaliseEvery = FloatKernelBuilds::renormaliseEvery;

    /** Every oscillator at phase 0 (sine 0, cosine 1). */
    FloatKernel (double sampleRate, int lowestNote)
    {
        for (int v = 0; v < KernelBank::voices; ++v)
        {
            auto& bank = banks[(size_t) v];
            for (int p = 0; p < KernelBank::partials; ++p)
            {
                const double turn = KernelBank::angle (sampleRate, lowestNote + v, p);
                angles[(size_t) (v * KernelBank::partials + p)] = turn;
                bank.stepSine[p] = (float) std::sin (turn);
                bank.stepCosine[p] = (float) std::cos (turn);
                bank.weightLeft[p] = (float) KernelBank::weightLeft (p);
                bank.weightRight[p] = (float) KernelBank::weightRight (p);
            }
            for (int p = 0; p < FloatKernelBank::stride; ++p)
            {
                bank.cosine[p] = 1.0f;
                if (p >= KernelBank::partials)
                    bank.stepCosine[p] = 1.0f;
            }
        }
    }

    /** Adds the next numSamples samples of the bank's stereo sum to left and right. */
    void render (float* left, float* right, int numSamples) noexcept
    {
        using namespace FloatKernelBuilds;
        const auto set = PartialKernels::getInstructionSet();
        for (int done = 0; done < numSamples;)
        {
            const int length = numSamples - done < renormaliseEvery ? numSamples - done : renormaliseEvery;
            switch (set)
            {
                case PartialKernels::InstructionSet::avx512:
                    avx512Build::renderBanks (banks.data(), KernelBank::voices, sums, left + done, right + done, length);
                    break;
                case PartialKernels::InstructionSet::avx2:
                    avx2Build::renderBanks (banks.data(), KernelBank::voices, sums, left + done, right + done, length);
                    break;
                case PartialKernels::InstructionSet::baseline:
                    baselineBuild::renderBanks (banks.data(), KernelBank::voices, sums, left + done, right + done,
                                                length);
                    break;
            }
            done += length;
        }
    }

    /** The turn per sample of an oscillator, in radians, as asked for (before rounding to float). */
    double angle (int voice, int partial) const noexcept
    {
        return angles[(size_t) (voice * KernelBank::partials + partial)];
    }

    /** An oscillator's sine now: sin (n · angle) after n samples, to within rounding. */
    float sine (int voice, int partial) const noexcept { return banks[(size_t) voice].sine[partial]; }

    /** An oscillator's cosine now. */
    float cosine (int voice, int partial) const noexcept { return banks[(size_t) voice].cosine[partial]; }

private:
    std::vector<FloatKernelBank> banks = std::vector<FloatKernelBank> ((size_t) KernelBank::voices);
    std::vector<double> angles = std::vector<double> ((size_t) (KernelBank::voices * KernelBank::partials));

    // The per-sample sums of one pass, two sides, as wide as the widest build.
    alignas (64) float sums[2 * FloatKernelBuilds::renormaliseEvery * FloatKernelBuilds::widestLanes] {};
};
