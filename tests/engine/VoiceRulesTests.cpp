// The voice's small rules: partial factors, audible count, stereo laws, drive.
// (The partial pass itself is tested in PartialKernelsTests.cpp.)

#include "engine/Voice.h"

#include "tests/FloatUlps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
    // Gain of one side when the other is silent, since the squares of both gains add up to 2 in
    // the pan and spread laws.
    constexpr float sqrt2 = 1.41421356f;
}

// Positive amounts fade the even partials and negative ones the odd partials, by one minus the
// amount's size: at 0.25, partial 2 keeps 0.75 and partial 3 stays at 1.
TEST (VoiceRules, OddEvenFactor)
{
    for (int n = 1; n <= 50; ++n)
    {
        const bool even = n % 2 == 0;
        EXPECT_FLOAT_EQ (computePartialFactor (n, 1.0f, 0.0f), even ? 0.0f : 1.0f) << n;
        // The fundamental is odd but exempt, so a full even setting still leaves partial 1 at 1.
        EXPECT_FLOAT_EQ (computePartialFactor (n, -1.0f, 0.0f), (even || n == 1) ? 1.0f : 0.0f) << n;
        EXPECT_FLOAT_EQ (computePartialFactor (n, 0.25f, 0.0f), even ? 0.75f : 1.0f) << n;
        EXPECT_FLOAT_EQ (computePartialFactor (n, 0.0f, 0.0f), 1.0f) << n;
    }
    // Sums of routes beyond ±1 are clamped.
    EXPECT_FLOAT_EQ (computePartialFactor (2, 3.0f, 0.0f), 0.0f);
}

// The tilt's decibels grow with log2(n) / log2(50), so partial 1 never moves. In the last case,
// partial 5 at tilt 0.5 gets 6 * 0.411 = 2.47 dB, a factor of 1.329, which the odd/even factor
// halves to 0.664.
TEST (VoiceRules, TiltIsTwelveDecibelsAtTheTopPartial)
{
    EXPECT_FLOAT_EQ (computePartialFactor (1, 0.0f, 1.0f), 1.0f);
    EXPECT_NEAR (20.0f * std::log10 (computePartialFactor (50, 0.0f, 1.0f)), 12.0f, 1e-4f);
    EXPECT_NEAR (20.0f * std::log10 (computePartialFactor (50, 0.0f, -1.0f)), -12.0f, 1e-4f);
    // A tilt beyond 1 is clamped and gives the same 12 dB.
    EXPECT_NEAR (20.0f * std::log10 (computePartialFactor (50, 0.0f, 5.0f)), 12.0f, 1e-4f);
    // Tilt and odd/even multiply.
    EXPECT_NEAR (computePartialFactor (5, -0.5f, 0.5f), 0.5f * std::pow (10.0f, 6.0f * std::log2 (5.0f) / std::log2 (50.0f) / 20.0f), 1e-6f);
}

TEST (VoiceRules, BatchPartialFactorsFollowTheScalarRule)
{
    // The batch call fills a whole stride, so the buffer must hold that many floats even though
    // only the first numPartials are compared.
    alignas (64) float factors[PartialLayout::stride];
    int worst = 0;
    for (float oddEven : { -1.5f, -1.0f, -0.37f, 0.0f, 0.25f, 1.0f })
    {
        // Counting in integers makes step 0 a tilt of exactly zero, which the exact comparison
        // relies on. The range runs to ±1.2 to take in the clamp as well.
        for (int step = -1200; step <= 1200; ++step)
        {
            const float tilt = (float) step * 0.001f;
            computePartialFactors (oddEven, tilt, PartialLayout::stride, factors);

            for (int n = 1; n <= PartialLayout::numPartials; ++n)
            {
                const float expected = computePartialFactor (n, oddEven, tilt);
                const float actual = factors[n - 1];
                // Without tilt there is no exponential: the same value exactly.
                if (tilt == 0.0f || expected == 0.0f)
                    ASSERT_EQ (actual, expected) << n << " " << oddEven << " " << tilt;
                else
                    worst = std::max (worst, ulpsBetween (actual, expected));
            }
        }
    }
    // One unit from the exponential, and one more where the odd/even factor's product rounds the other way.
    EXPECT_LE (worst, 2);
}

TEST (VoiceRules, AudiblePartialCount)
{
    // Partial n lies at n * top and must stay below half the rate. At 999 Hz partial 24 is at
    // 23976 Hz, under 24000, so it counts; a top of zero limits nothing and returns the count
    // asked for.
    const struct { double rate, top; int count, expected; } cases[] = {
        { 48000.0, 1000.0, 50, 23 },     // partial 24 sits exactly on Nyquist: silent
        { 48000.0, 999.0, 50, 24 },
        { 48000.0, 1000.0, 10, 10 },
        { 44100.0, 30000.0, 50, 0 },
        { 48000.0, 1.0e-30, 50, 50 },    // a huge count is clamped before it becomes an int
        { 48000.0, 0.0, 37, 37 },
        { 48000.0, std::numeric_limits<double>::denorm_min(), 50, 50 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (audiblePartialCount (c.rate, c.top, c.count), c.expected) << c.rate << " " << c.top;
}

TEST (VoiceRules, PanLaw)
{
    // The angle is (pan + 1) * pi / 4. Pan 0.5 gives 0.375 pi, so about 0.541 left and 1.307
    // right; pan -3 is clamped to hard left.
    const struct { float pan, left, right; } cases[] = {
        { -1.0f, sqrt2, 0.0f }, { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, sqrt2 },
        { 0.5f, sqrt2 * std::cos (0.375f * juce::MathConstants<float>::pi), sqrt2 * std::sin (0.375f * juce::MathConstants<float>::pi) },
        { -3.0f, sqrt2, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto gains = computePanGains (c.pan);
        EXPECT_NEAR (gains.left, c.left, 1e-6f) << c.pan;
        EXPECT_NEAR (gains.right, c.right, 1e-6f) << c.pan;
        // Constant power: 0.541² + 1.307² is 2, the same as 1 and 1 at the centre.
        EXPECT_NEAR (gains.left * gains.left + gains.right * gains.right, 2.0f, 1e-5f) << c.pan;
    }
}

TEST (VoiceRules, SpreadAlternatesSidesAndKeepsTheFundamentalCentred)
{
    for (int p = 0; p < 50; ++p)
    {
        const auto none = computeSpreadGains (p, 0.0f);
        EXPECT_NEAR (none.left, 1.0f, 1e-6f);
        EXPECT_NEAR (none.right, 1.0f, 1e-6f);

        const auto full = computeSpreadGains (p, 1.0f);
        EXPECT_NEAR (full.left * full.left + full.right * full.right, 2.0f, 1e-5f) << p;

        if (p == 0)
        {
            EXPECT_NEAR (full.left, full.right, 1e-6f);
            // Both sides are equal here up to rounding, so the strict comparison of sides below
            // would mean nothing.
            continue;
        }

        // Partials 2 | 3 4 | 5 6 | ...: index 1 left, 2 and 3 right, 4 and 5 left, ...
        const bool right = (p & 2) != 0;
        EXPECT_EQ (full.right > full.left, right) << p;
    }

    // Partial 2 at full spread: angle −(0.35 + 0.65/49).
    const float x = (1.0f - (0.35f + 0.65f / 49.0f)) * juce::MathConstants<float>::pi * 0.25f;
    // The position is about -0.363, so x is about 0.500 and the gains come to about 1.241 left and
    // 0.678 right.
    EXPECT_NEAR (computeSpreadGains (1, 1.0f).left, sqrt2 * std::cos (x), 1e-6f);
    EXPECT_NEAR (computeSpreadGains (1, 1.0f).right, sqrt2 * std::sin (x), 1e-6f);
}

TEST (VoiceRules, VoiceDrive)
{
    for (float x : { -1.0f, -0.1f, 0.0f, 0.05f, 0.22f, 3.0f })
    {
        // Exact equality: with the drive off, even samples far above the headroom pass unchanged.
        // An amount as small as 0.001 still counts as off.
        EXPECT_EQ (shapeVoiceDrive (x, 0.0f), x);
        EXPECT_EQ (shapeVoiceDrive (x, 0.001f), x);
    }
    // A sample at ±0.22 comes out at its own level whatever the amount, here 1 and 0.3.
    EXPECT_NEAR (shapeVoiceDrive (0.22f, 1.0f), 0.22f, 1e-6f);
    EXPECT_NEAR (shapeVoiceDrive (-0.22f, 1.0f), -0.22f, 1e-6f);
    EXPECT_NEAR (shapeVoiceDrive (0.22f, 0.3f), 0.22f, 1e-6f);

    // Soft clip: never above the headroom's scale, and louder below it.
    EXPECT_LT (std::abs (shapeVoiceDrive (10.0f, 1.0f)), 0.221f);
    EXPECT_GT (shapeVoiceDrive (0.05f, 1.0f), 0.05f);
}
