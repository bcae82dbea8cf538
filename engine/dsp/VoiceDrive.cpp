#include "engine/dsp/VoiceDrive.h"

#include "engine/dsp/FastExp.h"
#include "engine/dsp/PartialKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <utility>

namespace VoiceDriveFilters
{
    // The midpoint of the partials below the split: the four-point Lagrange
    // interpolator. Its images of those partials lie at 36 kHz and above (at
    // 2x), where the decimator removes them; its droop (0.5 dB at 12 kHz) the
    // decimator undoes.
    constexpr float interpolatorNear = 9.0f / 16.0f;
    constexpr float interpolatorFar = -1.0f / 16.0f;

    // A 24-tap linear-phase low-pass at 2x, least-squares to flat once the
    // droop of the two-point mean and of the interpolator are taken into
    // account: within 0.0001 up to 5 kHz, 0.002 up to 12 kHz and 0.004 up to
    // 18 kHz, and 48 dB down from 32 kHz, which would fold below 16 kHz.
    // Unit gain at 0 Hz. Linear phase makes it symmetric, so one half of the
    // taps serves both phases: tap r weighs the 2x point on the sample r back
    // and, in reverse order, the point between samples 12 − r back (and the
    // sample after), the two added first, half the multiplications.
    constexpr float decimatorTap[VoiceDrive::historyLength] {
        2.180734868e-03f, -2.836398207e-03f, 1.713508157e-03f, 5.061602272e-03f, -1.592555280e-02f,
        4.568984588e-02f, 6.160107984e-01f, -2.341319963e-01f, 1.250687150e-01f, -6.059340716e-02f,
        2.477084937e-02f, -7.008699412e-03f
    };

    // The path keeps its two-point means twice over (the sums of the two
    // points, a multiplication fewer each): the taps take the half back, to
    // the same bit, since halving is exact.
    constexpr auto halfTap = []
    {
        std::array<float, VoiceDrive::historyLength> half {};
        for (int r = 0; r < VoiceDrive::historyLength; ++r)
            half[(size_t) r] = 0.5f * decimatorTap[r];
        return half;
    }();
}

namespace
{
    // The baseline: SSE2.
    namespace baselineBuild
    {
        constexpr int vectorLanes = 4;
#include "engine/dsp/VoiceDriveBody.inl"
    }

    // AVX2 with FMA: the same source, compiled for the wider vectors.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v3")
    namespace avx2Build
    {
        constexpr int vectorLanes = 8;
#include "engine/dsp/VoiceDriveBody.inl"
    }
#pragma GCC pop_options

    // AVX-512: the same loops in vectors of 16 floats, a sub-block in two.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4", "prefer-vector-width=512")
    // GCC's own valignd intrinsic passes an undefined vector as its unused
    // merge source, and then warns that it may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    namespace avx512Build
    {
        constexpr int vectorLanes = 16;
#include "engine/dsp/VoiceDriveBody.inl"
    }
#pragma GCC diagnostic pop
#pragma GCC pop_options
}

namespace VoiceDrive
{
    void process (Channel& channel, const Input& input, const Shape& shape, float* out, int n) noexcept
    {
        if (n < 1)
            return;

        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return avx512Build::processFloats (channel, input, shape, out, n);
            case PartialKernels::InstructionSet::avx2: return avx2Build::processFloats (channel, input, shape, out, n);
            case PartialKernels::InstructionSet::baseline: break;
        }
        baselineBuild::processFloats (channel, input, shape, out, n);
    }

    void processVoice (Channel* channels, const Sums* sums, int channelCount, const float* normaliser,
                       const Shape& shape, float* const* out, int n) noexcept
    {
        if (n < 1)
            return;

        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512:
                return avx512Build::processVoice (channels, sums, channelCount, normaliser, shape, out, n);
            case PartialKernels::InstructionSet::avx2:
                return avx2Build::processVoice (channels, sums, channelCount, normaliser, shape, out, n);
            case PartialKernels::InstructionSet::baseline: break;
        }
        baselineBuild::processVoice (channels, sums, channelCount, normaliser, shape, out, n);
    }

    void normalise (const double* sums, const double* highSums, const double* midpointSums, const float* normaliser,
                    float* whole, float* low, float* highMidpoint, int n) noexcept
    {
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512:
            case PartialKernels::InstructionSet::avx2:
                return avx2Build::normaliseSums (sums, highSums, midpointSums, normaliser, whole, low, highMidpoint, n);
            case PartialKernels::InstructionSet::baseline: break;
        }
        baselineBuild::normaliseSums (sums, highSums, midpointSums, normaliser, whole, low, highMidpoint, n);
    }

    float meanShareForPitch (double pitch) noexcept
    {
        constexpr double lowest = 261.6255653005986;   // C4: none of the mean
        if (! (pitch > lowest))
            return 0.0f;
        return (float) std::min (1.0, 0.5 * std::log2 (pitch / lowest));
    }

    void prime (Channel& channel, const float* recent) noexcept
    {
        using namespace VoiceDriveFilters;

        // x(m) for m = −16 .. −1, and the midpoints the interpolator would make from them.
        const auto x = [recent] (int m) { return recent[m + primeLength]; };
        const auto mid = [&x] (int m) { return interpolatorNear * (x (m) + x (m + 1)) + interpolatorFar * (x (m - 1) + x (m + 2)); };

        channel = Channel {};
        constexpr int newest = tailLength;
        channel.low[newest - 3] = x (-3);
        channel.low[newest - 2] = x (-2);
        channel.low[newest - 1] = x (-1);
        channel.exact[newest - 2] = x (-2);
        channel.exact[newest - 1] = x (-1);
        channel.points[newest - 1] = mid (-3);
        channel.shaped[newest - 1] = channel.points[newest - 1];

        // The unshaped path's 2x outputs: the two-point means of its points (twice over, as the path keeps them).
        for (int i = 0; i < historyLength; ++i)
        {
            const int m = i - historyLength - 2;
            channel.evenOut[newest - historyLength + i] = mid (m - 1) + x (m);
            channel.oddOut[newest - historyLength + i] = x (m) + mid (m);
        }
    }

    float meanOfTanh (float w0, float w1) noexcept
    {
        baselineBuild::CurvePoints points;
        const float w[2] = { w0, w1 };
        baselineBuild::evaluateCurve (w, points, 2);
        return baselineBuild::meanLane (w0, points.magnitude[0], points.rest[0], points.tanh[0],
                                        w1, points.magnitude[1], points.rest[1], points.tanh[1]);
    }

    float logOnePlus (float x) noexcept
    {
        return baselineBuild::logOnePlusLane (x);
    }
}
