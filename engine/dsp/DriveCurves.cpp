/*
 * Runs the drive curves over sample arrays by handing each call to one of three builds of the same
 * loops. The shared source is included once per namespace under different target settings, so the
 * loops have one text to edit. Each array function picks its build once, then feeds it consecutive
 * pieces, with the last input carried between them by reference. The single-step functions at the
 * end skip both and call the baseline build directly.
 */
#include "engine/dsp/DriveCurves.h"

#include "engine/dsp/FastExp.h"
#include "engine/dsp/PartialKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // The baseline: SSE2.
    namespace baselineBuild
    {
#include "engine/dsp/DriveCurvesBody.inl"
    }

    // AVX2 with FMA: the same source, compiled for the wider vectors.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
    namespace avx2Build
    {
#include "engine/dsp/DriveCurvesBody.inl"
    }
#pragma GCC pop_options

    // AVX-512: the same loops in vectors of 16 floats.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4", "prefer-vector-width=512")
    namespace avx512Build
    {
#include "engine/dsp/DriveCurvesBody.inl"
    }
#pragma GCC pop_options

    /** The build's version of a loop. */
    template <typename Function>
    Function chosen (Function baseline, Function avx2, Function avx512) noexcept
    {
        // The wider builds hold instructions that a lesser processor would fault on, so their
        // loops may only be reached through this choice.
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return avx512;
            case PartialKernels::InstructionSet::avx2: return avx2;
            case PartialKernels::InstructionSet::baseline: break;
        }
        // Reached by the baseline case and by any value outside the cases.
        return baseline;
    }

    /** Calls `run` (start, length) over n samples in pieces the loops' scratch holds. */
    template <typename Run>
    void inPieces (int n, Run&& run) noexcept
    {
        // For n = 150 and pieces of 64 the runs are (0, 64), (64, 64) and (128, 22); n of zero or
        // less makes no call.
        for (int start = 0; start < n; start += DriveCurves::maxSamples)
            run (start, std::min (DriveCurves::maxSamples, n - start));
    }
}

namespace DriveCurves
{
    void fold (float* x, const float* gain, int n, float& previous) noexcept
    {
        const auto channel = chosen (baselineBuild::foldChannel, avx2Build::foldChannel, avx512Build::foldChannel);
        // The pieces must run in order: x is overwritten, so the input before a later piece
        // survives only in previous.
        inPieces (n, [&] (int start, int length) { channel (x + start, gain + start, length, previous); });
    }

    void roar (float* x, const float* gain, int n, float& previous, float saturation) noexcept
    {
        const auto channel = chosen (baselineBuild::roarChannel, avx2Build::roarChannel, avx512Build::roarChannel);
        inPieces (n, [&] (int start, int length) { channel (x + start, gain + start, length, previous, saturation); });
    }

    void fuzz (float* x, const float* gain, int n, float& previous) noexcept
    {
        const auto channel = chosen (baselineBuild::fuzzChannel, avx2Build::fuzzChannel, avx512Build::fuzzChannel);
        inPieces (n, [&] (int start, int length) { channel (x + start, gain + start, length, previous); });
    }

    void growl (float* x, const float* lowPass, const float* gain, int n, float& previousHigh, float& previousLow,
                float normalise) noexcept
    {
        // Highs and lows each carry their own last input across pieces, and all three arrays
        // advance by the same start.
        const auto channel = chosen (baselineBuild::growlChannel, avx2Build::growlChannel, avx512Build::growlChannel);
        inPieces (n, [&] (int start, int length)
                  { channel (x + start, lowPass + start, gain + start, length, previousHigh, previousLow, normalise); });
    }

    // Both ends of the step are arguments, so these keep no state between calls.
    float foldMean (float x0, float x1, float g) noexcept { return baselineBuild::foldMeanLane (x0, x1, g); }
    float roarMean (float x0, float x1, float g, float saturation) noexcept
    {
        return baselineBuild::roarMeanLane<true> (x0, x1, g, saturation);
    }
    float fuzzMean (float x0, float x1, float g) noexcept { return baselineBuild::fuzzMeanLane (x0, x1, g); }
    float clipMean (float z0, float z1) noexcept { return baselineBuild::clipMeanLane (z0, z1); }
}
