// The voice's small rules (partial factors, audible count, stereo laws, drive)
// and its vector loops against plain reference arithmetic.

#include "engine/PartialKernels.h"
#include "engine/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    constexpr float sqrt2 = 1.41421356f;
}

TEST (VoiceRules, OddEvenFactor)
{
    for (int n = 1; n <= 50; ++n)
    {
        const bool even = n % 2 == 0;
        EXPECT_FLOAT_EQ (computePartialFactor (n, 1.0f, 0.0f), even ? 0.0f : 1.0f) << n;
        EXPECT_FLOAT_EQ (computePartialFactor (n, -1.0f, 0.0f), (even || n == 1) ? 1.0f : 0.0f) << n;
        EXPECT_FLOAT_EQ (computePartialFactor (n, 0.25f, 0.0f), even ? 0.75f : 1.0f) << n;
        EXPECT_FLOAT_EQ (computePartialFactor (n, 0.0f, 0.0f), 1.0f) << n;
    }
    // Sums of routes beyond ±1 are clamped.
    EXPECT_FLOAT_EQ (computePartialFactor (2, 3.0f, 0.0f), 0.0f);
}

TEST (VoiceRules, TiltIsTwelveDecibelsAtTheTopPartial)
{
    EXPECT_FLOAT_EQ (computePartialFactor (1, 0.0f, 1.0f), 1.0f);
    EXPECT_NEAR (20.0f * std::log10 (computePartialFactor (50, 0.0f, 1.0f)), 12.0f, 1e-4f);
    EXPECT_NEAR (20.0f * std::log10 (computePartialFactor (50, 0.0f, -1.0f)), -12.0f, 1e-4f);
    EXPECT_NEAR (20.0f * std::log10 (computePartialFactor (50, 0.0f, 5.0f)), 12.0f, 1e-4f);
    // Tilt and odd/even multiply.
    EXPECT_NEAR (computePartialFactor (5, -0.5f, 0.5f), 0.5f * std::pow (10.0f, 6.0f * std::log2 (5.0f) / std::log2 (50.0f) / 20.0f), 1e-6f);
}

TEST (VoiceRules, AudiblePartialCount)
{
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
            continue;
        }

        // Partials 2 | 3 4 | 5 6 | ...: index 1 left, 2 and 3 right, 4 and 5 left, ...
        const bool right = (p & 2) != 0;
        EXPECT_EQ (full.right > full.left, right) << p;
    }

    // Partial 2 at full spread: angle −(0.35 + 0.65/49).
    const float x = (1.0f - (0.35f + 0.65f / 49.0f)) * juce::MathConstants<float>::pi * 0.25f;
    EXPECT_NEAR (computeSpreadGains (1, 1.0f).left, sqrt2 * std::cos (x), 1e-6f);
    EXPECT_NEAR (computeSpreadGains (1, 1.0f).right, sqrt2 * std::sin (x), 1e-6f);
}

TEST (VoiceRules, VoiceDrive)
{
    for (float x : { -1.0f, -0.1f, 0.0f, 0.05f, 0.22f, 3.0f })
    {
        EXPECT_EQ (shapeVoiceDrive (x, 0.0f), x);
        EXPECT_EQ (shapeVoiceDrive (x, 0.001f), x);
    }
    EXPECT_NEAR (shapeVoiceDrive (0.22f, 1.0f), 0.22f, 1e-6f);
    EXPECT_NEAR (shapeVoiceDrive (-0.22f, 1.0f), -0.22f, 1e-6f);
    EXPECT_NEAR (shapeVoiceDrive (0.22f, 0.3f), 0.22f, 1e-6f);

    // Soft clip: never above the headroom's scale, and louder below it.
    EXPECT_LT (std::abs (shapeVoiceDrive (10.0f, 1.0f)), 0.221f);
    EXPECT_GT (shapeVoiceDrive (0.05f, 1.0f), 0.05f);
}

//==============================================================================
namespace
{
    /** Aligned, padded arrays for one bank test. */
    struct alignas (64) BankArrays
    {
        alignas (64) PartialArray<double> sine {}, cosine {}, stepSine {}, stepCosine {};
        alignas (64) PartialArray<double> chorusSine {}, chorusCosine {}, chorusStepSine {}, chorusStepCosine {};
        alignas (64) PartialArray<double> w2 {}, w3 {}, weightLeft {}, weightRight {};
        alignas (64) std::array<PartialArray<double>, 4> mainCubic {};
    };

    void fillRandom (BankArrays& b, int count, std::mt19937& random)
    {
        std::uniform_real_distribution<double> angle (0.0, 6.2831853), step (0.001, 3.0), weight (-0.5, 0.5),
            harmonic (0.0, 0.5);
        for (int p = 0; p < count; ++p)
        {
            const auto i = (size_t) p;
            const double a = angle (random), c = angle (random), s = step (random), t = step (random);
            b.sine[i] = std::sin (a);
            b.cosine[i] = std::cos (a);
            b.chorusSine[i] = std::sin (c);
            b.chorusCosine[i] = std::cos (c);
            b.stepSine[i] = std::sin (s);
            b.stepCosine[i] = std::cos (s);
            b.chorusStepSine[i] = std::sin (t);
            b.chorusStepCosine[i] = std::cos (t);
            b.w2[i] = harmonic (random);
            b.w3[i] = harmonic (random) * 0.6;
            b.weightLeft[i] = weight (random);
            b.weightRight[i] = weight (random);
        }
    }
}

TEST (PartialKernels, SampleSumsAndTurnsLikeThePlainArithmetic)
{
    std::mt19937 random (7);
    const double w = 0.8, norm = 0.9, mix = 0.6;
    const double wet = std::sqrt (2.0) * 0.5 * mix, dry = 1.0 - mix * (1.0 - 1.0 / std::sqrt (2.0));

    for (bool shaped : { false, true })
        for (bool chorus : { false, true })
            for (bool stereo : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "shaped " << shaped << " chorus " << chorus << " stereo " << stereo);
                BankArrays b;
                constexpr int count = 52;
                fillRandom (b, 50, random);   // partials 50 and 51 are padding: zero weights and steps
                const BankArrays before = b;

                PartialKernels::computeCharacterCubic (b.w2.data(), b.w3.data(), w, norm, 1.0, count,
                                                       b.mainCubic[0].data(), b.mainCubic[1].data(),
                                                       b.mainCubic[2].data(), b.mainCubic[3].data());

                PartialKernels::Frame frame;
                frame.sine = b.sine.data();
                frame.cosine = b.cosine.data();
                frame.stepSine = b.stepSine.data();
                frame.stepCosine = b.stepCosine.data();
                frame.chorusSine = b.chorusSine.data();
                frame.chorusCosine = b.chorusCosine.data();
                frame.chorusStepSine = b.chorusStepSine.data();
                frame.chorusStepCosine = b.chorusStepCosine.data();
                frame.mainShape = { b.mainCubic[0].data(), b.mainCubic[1].data(), b.mainCubic[2].data(), b.mainCubic[3].data() };
                frame.dry = dry;
                frame.wet = wet;
                frame.weightLeft = b.weightLeft.data();
                frame.weightRight = b.weightRight.data();
                frame.shaped = shaped;
                frame.chorus = chorus;
                frame.stereo = stereo;

                const auto sum = PartialKernels::renderSample (frame, count);

                double left = 0.0, right = 0.0;
                for (size_t p = 0; p < 50; ++p)
                {
                    double x = before.sine[p];
                    if (shaped)
                        x = PartialKernels::shapeCharacter (x, before.w2[p], before.w3[p], w, norm);
                    if (chorus)
                    {
                        double y = before.chorusSine[p];
                        if (shaped)
                            y = PartialKernels::shapeCharacter (y, before.w2[p], before.w3[p], w, norm);
                        x = wet * y + x * dry;
                    }
                    left += before.weightLeft[p] * x;
                    right += before.weightRight[p] * x;

                    const double s = before.sine[p], c = before.cosine[p];
                    EXPECT_NEAR (b.sine[p], c * before.stepSine[p] + s * before.stepCosine[p], 1e-15);
                    EXPECT_NEAR (b.cosine[p], c * before.stepCosine[p] - s * before.stepSine[p], 1e-15);

                    const double cs = before.chorusSine[p];
                    EXPECT_NEAR (b.chorusSine[p], chorus ? before.chorusCosine[p] * before.chorusStepSine[p] + cs * before.chorusStepCosine[p] : cs, 1e-15);
                }

                EXPECT_NEAR (sum.left, left, 1e-13);
                EXPECT_NEAR (sum.right, stereo ? right : 0.0, 1e-13);
            }
}

TEST (PartialKernels, IdentityStepsLeaveAPartialAlone)
{
    BankArrays b;
    std::mt19937 random (3);
    fillRandom (b, 50, random);
    for (size_t p = 20; p < 56; ++p)
    {
        b.stepSine[p] = 0.0;
        b.stepCosine[p] = 1.0;
    }
    const BankArrays before = b;

    PartialKernels::turn (b.sine.data(), b.cosine.data(), b.stepSine.data(), b.stepCosine.data(), 0, 52);
    for (size_t p = 20; p < 50; ++p)
    {
        EXPECT_EQ (b.sine[p], before.sine[p]);
        EXPECT_EQ (b.cosine[p], before.cosine[p]);
    }
    EXPECT_NE (b.sine[3], before.sine[3]);
}

TEST (PartialKernels, RenormaliseRestoresUnitMagnitudeOfExactlyTheCount)
{
    BankArrays b;
    for (size_t p = 0; p < 50; ++p)
    {
        b.sine[p] = 0.6 * 1.001;
        b.cosine[p] = 0.8 * 1.001;
    }
    PartialKernels::renormalise (b.sine.data(), b.cosine.data(), 23);

    for (size_t p = 0; p < 23; ++p)
        EXPECT_NEAR (b.sine[p] * b.sine[p] + b.cosine[p] * b.cosine[p], 1.0, 1e-5) << p;
    EXPECT_EQ (b.sine[23], 0.6 * 1.001);
}

TEST (PartialKernels, AmplitudesSmoothSnapAndSettle)
{
    alignas (64) PartialArray<float> amplitude {}, target {}, spreadLeft {}, spreadRight {};
    alignas (64) PartialArray<double> weightLeft {}, weightRight {};
    amplitude[0] = 0.5f;  target[0] = 1.0f;      // moves toward the target
    amplitude[1] = 5e-7f; target[1] = 0.0f;      // heading for silence below 1e-6: snaps to 0
    amplitude[2] = 2e-6f; target[2] = 0.0f;      // still above: decays
    amplitude[3] = 0.25f; target[3] = 0.25f;     // settled
    spreadLeft.fill (2.0f);
    spreadRight.fill (0.5f);

    EXPECT_TRUE (PartialKernels::smoothAmplitudes (amplitude.data(), target.data(), spreadLeft.data(), spreadRight.data(),
                                                   nullptr, nullptr, nullptr, nullptr, 0.0f, weightLeft.data(),
                                                   weightRight.data(), 4, 0.1f, true, true));
    EXPECT_FLOAT_EQ (amplitude[0], 0.55f);
    EXPECT_EQ (amplitude[1], 0.0f);
    EXPECT_FLOAT_EQ (amplitude[2], 1.8e-6f);
    EXPECT_EQ (amplitude[3], 0.25f);
    EXPECT_DOUBLE_EQ (weightLeft[0], (double) amplitude[0] * 2.0);
    EXPECT_DOUBLE_EQ (weightRight[3], 0.125);

    // Not primed: jumps to the targets.
    EXPECT_TRUE (PartialKernels::smoothAmplitudes (amplitude.data(), target.data(), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, 0.0f, weightLeft.data(), nullptr, 4, 0.1f, false,
                                                   false));
    EXPECT_EQ (amplitude[0], 1.0f);
    EXPECT_EQ (amplitude[2], 0.0f);
    EXPECT_DOUBLE_EQ (weightLeft[0], 1.0);

    // At the targets nothing moves any more.
    EXPECT_FALSE (PartialKernels::smoothAmplitudes (amplitude.data(), target.data(), nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, 0.0f, weightLeft.data(), nullptr, 4, 0.1f, true,
                                                    false));
}

TEST (PartialKernels, TargetsFollowMorphLfoAndFormant)
{
    alignas (64) PartialArray<float> levelsA {}, levelsB {}, factor {}, gain {}, boost {}, active {}, lfo {}, bandLevel {},
        bandDepth {}, heldA {}, heldB {}, target {};
    levelsA[0] = 1.0f;  levelsB[0] = 0.5f;  gain[0] = 1.0f;  active[0] = 1.0f; factor[0] = 1.0f;
    levelsA[1] = 0.4f;  levelsB[1] = 0.4f;  gain[1] = 0.5f;  active[1] = 0.0f; factor[1] = 1.0f;   // may not sound
    levelsA[2] = 0.0f;  levelsB[2] = 0.0f;  gain[2] = 1.0f;  active[2] = 1.0f; boost[2] = 2.0f; factor[2] = 0.5f;
    levelsA[3] = 0.2f;  levelsB[3] = 0.2f;  gain[3] = 1.0f;  active[3] = 1.0f; boost[3] = 3.0f; factor[3] = 1.0f;
    lfo[0] = 0.5f; bandDepth[0] = 1.0f; bandLevel[0] = 0.0f;
    heldA.fill (1.0f);
    heldB.fill (1.0f);

    PartialKernels::TargetInputs in;
    in.levelsA = levelsA.data();  in.levelsB = levelsB.data();  in.factor = factor.data();
    in.gain = gain.data();  in.boost = boost.data();  in.active = active.data();
    in.lfo = lfo.data();  in.bandLevel = bandLevel.data();  in.bandDepth = bandDepth.data();
    in.heldA = heldA.data();  in.heldB = heldB.data();
    in.morph = 0.5f;

    PartialKernels::computeTargets (in, target.data(), 4);
    EXPECT_FLOAT_EQ (target[0], 0.75f);
    EXPECT_EQ (target[1], 0.0f);
    EXPECT_EQ (target[2], 0.0f);             // no level and a formant tied to the level
    EXPECT_FLOAT_EQ (target[3], 0.2f + 0.6f);

    // The master LFO at +0.5 with depth A 1 and depth B −1 on band 1.
    in.lfoPerSample = true;
    in.depthA = 1.0f;
    in.depthB = -1.0f;
    PartialKernels::computeTargets (in, target.data(), 4);
    EXPECT_FLOAT_EQ (target[0], 1.5f * 1.0f + (0.5f * 0.5f - 1.5f) * 0.5f);

    // A free formant sounds without a level.
    in.lfoPerSample = false;
    in.bulkFree = true;
    PartialKernels::computeTargets (in, target.data(), 4);
    EXPECT_FLOAT_EQ (target[2], 2.0f * 0.5f);
}
