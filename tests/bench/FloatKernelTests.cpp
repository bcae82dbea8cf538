// The benchmark's float floor must be a true oscillator bank, not merely a
// fast loop: in every build this processor runs, each of its 800 oscillators
// follows sin (n · angle) for ten seconds at 48 kHz, and its output is their
// weighted sum.
//
// Tolerances. Single precision drifts in phase (the steps and every turn round
// to float) by a few parts in 10⁸ of the phase travelled: over ten seconds the
// highest partial (7.8 kHz) lands about 0.017 away from sin, growing evenly
// with time, so the bound is 2·10⁻⁵ + 0.025 · t / 10 s. Renormalisation keeps
// every magnitude within 1.4·10⁻⁷ of one (without it: 0.018 after ten
// seconds); the bound is 10⁻⁶. The stereo sum is checked sample by sample over
// the first and the last 0.1 s, within 2·10⁻⁵ and 10⁻³ of the sum of weighted
// sines in double precision (found: 3·10⁻⁶ and 3.3·10⁻⁴).

#include "bench/FloatKernel.h"
#include "tests/InstructionSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
    using TestInstructionSets::nameOf;
    using TestInstructionSets::ScopedInstructionSet;
    using TestInstructionSets::supportedSets;

    constexpr double rate = 48000.0;
    constexpr int lowestNote = 36;
    constexpr long totalSamples = 10 * 48000;
    constexpr long outputChecked = 4800;   // samples at each end whose sum is checked

    /** The bank's left and right outputs after n samples, from sin in double precision. */
    std::pair<double, double> expectedOutput (const FloatKernel& kernel, long n)
    {
        double left = 0.0, right = 0.0;
        for (int v = 0; v < KernelBank::voices; ++v)
            for (int p = 0; p < KernelBank::partials; ++p)
            {
                const double s = std::sin ((double) n * kernel.angle (v, p));
                left += KernelBank::weightLeft (p) * s;
                right += KernelBank::weightRight (p) * s;
            }
        return { left, right };
    }

    /** The largest error seen against its bound, and where. */
    struct Worst
    {
        double error = 0.0, bound = 1.0;
        long sample = 0;
        int voice = 0, partial = 0;

        void take (double e, double b, long n, int v = 0, int p = 0)
        {
            if (e / b > error / bound)
                *this = { e, b, n, v, p };
        }

        bool within() const { return error <= bound; }
    };

    std::ostream& operator<< (std::ostream& out, const Worst& w)
    {
        return out << w.error << " (bound " << w.bound << ") after " << w.sample << " samples, voice " << w.voice
                   << ", partial " << w.partial;
    }
}

TEST (FloatKernel, FollowsSinForTenSecondsInEveryBuild)
{
    // Calls of uneven lengths: renormalisation goes by the samples, not the calls.
    const int lengths[] = { 512, 1, 37, 64, 100, 511 };

    for (const auto set : supportedSets())
    {
        SCOPED_TRACE (nameOf (set));
        const ScopedInstructionSet chosen (set);
        FloatKernel kernel (rate, lowestNote);
        std::vector<float> left (512), right (512);
        Worst sine, magnitude, output;

        long done = 0;
        for (int call = 0; done < totalSamples; ++call)
        {
            const int length = (int) std::min<long> (lengths[call % 6], totalSamples - done);
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            kernel.render (left.data(), right.data(), length);

            for (int k = 0; k < length; ++k)
            {
                const long n = done + k;
                if (n >= outputChecked && n < totalSamples - outputChecked)
                    continue;
                const auto [l, r] = expectedOutput (kernel, n);
                const double e = std::max (std::abs (left[(size_t) k] - l), std::abs (right[(size_t) k] - r));
                output.take (e, n < outputChecked ? 2.0e-5 : 1.0e-3, n);
            }
            done += length;

            const double bound = 2.0e-5 + 0.025 * (double) done / (double) totalSamples;
            for (int v = 0; v < KernelBank::voices; ++v)
                for (int p = 0; p < KernelBank::partials; ++p)
                {
                    const double s = kernel.sine (v, p), c = kernel.cosine (v, p);
                    const double phase = (double) done * kernel.angle (v, p);
                    sine.take (std::max (std::abs (s - std::sin (phase)), std::abs (c - std::cos (phase))), bound,
                               done, v, p);
                    magnitude.take (std::abs (std::sqrt (s * s + c * c) - 1.0), 1.0e-6, done, v, p);
                }
        }

        EXPECT_TRUE (sine.within()) << nameOf (set) << ": an oscillator strays from sin by " << sine;
        EXPECT_TRUE (magnitude.within()) << nameOf (set) << ": an oscillator's magnitude strays from 1 by " << magnitude;
        EXPECT_TRUE (output.within()) << nameOf (set) << ": the stereo sum strays from the weighted sines by "
                                      << output.error << " (bound " << output.bound << ") at sample " << output.sample;
    }
}
