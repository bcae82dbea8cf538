// The partial pass against plain per-partial arithmetic, in every build this
// processor runs, and the builds against each other on whole rendered notes.

#include "engine/dsp/FastTanh.h"
#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/SpectralShape.h"
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    using PartialKernels::Character;
    using PartialKernels::InstructionSet;

    constexpr int stride = PartialLayout::stride;
    constexpr int samples = 24;

    using TestInstructionSets::nameOf;
    using TestInstructionSets::ScopedInstructionSet;
    using TestInstructionSets::supportedSets;

    /** A double's bits, so that a comparison tells apart what == would not (−0, a NaN). */
    std::uint64_t bitsOf (double x) noexcept
    {
        std::uint64_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    /** A sub-block's worth of inputs with random values, and the plain arithmetic they stand for. */
    struct Pass
    {
        alignas (64) PartialArray<double> sine {}, cosine {}, chorusSine {}, chorusCosine {};
        alignas (64) PartialArray<double> stepSine {}, stepCosine {}, chorusStepSine {}, chorusStepCosine {};
        alignas (64) PartialArray<double> w2 {}, w3 {};
        alignas (64) std::array<PartialArray<double>, 4> cubic {};
        alignas (64) PartialArray<float> amplitude {}, levelsA {}, levelsB {}, factor {}, gain {}, boost {}, depth {};
        alignas (64) PartialArray<float> active {}, activeLevel {}, activeAudible {}, heldA {}, heldB {};
        alignas (64) PartialArray<float> bandLevel {}, bandDepth {}, spreadLeft {}, spreadRight {};
        alignas (64) PartialArray<float> fromLeft {}, stepLeft {}, fromRight {}, stepRight {};
        alignas (64) std::array<PartialArray<float>, PartialKernels::maxSamples> lfo {};
        PartialKernels::Samples at;
        PartialKernels::Sums sums;
        std::array<SpectralShape, PartialKernels::maxSamples> shapes {};
        std::array<double, PartialKernels::maxSamples> w {};
        float morph = 0.35f, depthA = 0.8f, depthB = -0.6f, baseBandCount = 33.4f;
        bool bulkFree = false;
        int count = 52;   // 50 partials and two lanes of padding

        explicit Pass (unsigned seed)
        {
            std::mt19937 random (seed);
            std::uniform_real_distribution<double> angle (0.0, 6.2831853), step (0.001, 3.0), harmonic (0.0, 0.5);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f), signedUnit (-1.0f, 1.0f);

            for (size_t p = 0; p < 50; ++p)
            {
                const double a = angle (random), c = angle (random), s = step (random), t = step (random);
                sine[p] = std::sin (a);
                cosine[p] = std::cos (a);
                chorusSine[p] = std::sin (c);
                chorusCosine[p] = std::cos (c);
                stepSine[p] = std::sin (s);
                stepCosine[p] = std::cos (s);
                chorusStepSine[p] = std::sin (t);
                chorusStepCosine[p] = std::cos (t);
                w2[p] = harmonic (random);
                w3[p] = harmonic (random) * 0.6;

                amplitude[p] = p % 7 == 3 ? 5e-7f : unit (random);
                levelsA[p] = p % 5 == 2 ? 0.0f : unit (random);
                levelsB[p] = p % 5 == 2 ? 0.0f : unit (random);
                factor[p] = unit (random);
                gain[p] = unit (random);
                boost[p] = p % 3 == 0 ? 2.0f * unit (random) : 0.0f;
                depth[p] = p % 4 == 1 ? 0.0f : unit (random);
                active[p] = p % 9 == 4 ? 0.0f : 1.0f;
                activeLevel[p] = p % 6 == 5 ? 0.0f : 1.0f;
                activeAudible[p] = p < 46 ? 1.0f : 0.0f;
                heldA[p] = 2.0f * unit (random);
                heldB[p] = 2.0f * unit (random);
                bandLevel[p] = 0.3f * signedUnit (random);
                bandDepth[p] = signedUnit (random);
                spreadLeft[p] = 1.4f * unit (random);
                spreadRight[p] = 1.4f * unit (random);
                fromLeft[p] = 1.4f * unit (random);
                stepLeft[p] = 0.5f * signedUnit (random);
                fromRight[p] = 1.4f * unit (random);
                stepRight[p] = 0.5f * signedUnit (random);
                for (auto& row : lfo)
                    row[p] = signedUnit (random);
            }

            // Padding lanes: identity steps, nothing to sound.
            for (size_t p = 50; p < (size_t) stride; ++p)
            {
                stepCosine[p] = 1.0;
                chorusStepCosine[p] = 1.0;
            }

            for (int k = 0; k < PartialKernels::maxSamples; ++k)
            {
                const auto i = (size_t) k;
                const double mix = 0.2 + 0.02 * k;
                at.coefficient[i] = k == 0 ? 0.3f : 0.05f;
                at.fade[i] = (float) (k + 1) / (float) samples;
                at.wet[i] = std::sqrt (2.0) * 0.5 * mix;
                at.dry[i] = 1.0 - mix * (1.0 - 1.0 / std::sqrt (2.0));

                w[i] = 0.6 - 0.01 * k;
                const double norm = 1.0 / std::sqrt (1.0 + 0.34 * w[i] * w[i]);
                at.norm[i] = norm;
                at.normW[i] = norm * w[i];
                at.threeW[i] = 3.0 * w[i];
                at.minusTwoW[i] = -2.0 * w[i];
                at.minusFourW[i] = -4.0 * w[i];

                auto& shape = shapes[i];
                shape = { 30.0f - 0.7f * (float) k, 6.0f + 0.3f * (float) k, k % 5 == 4 ? 0.0f : 0.4f + 0.01f * (float) k,
                          12.0f + 0.5f * (float) k, 2.0f + 0.1f * (float) k };
                at.count[i] = shape.bandCount;
                at.inverseSlope[i] = 1.0f / std::max (1.0f, shape.slope);
                at.boostScale[i] = shape.bulkHeight > 0.0f ? formantBoostScale (shape.bulkHeight) : 0.0f;
                at.centre[i] = shape.bulkPosition - 1.0f;
                at.inverseWidth[i] = 1.0f / shape.bulkWidth;
                at.formantSounds[i] = bulkFree && shape.bulkHeight > 0.0f;
            }

            PartialKernels::computeCharacterCubic (w2.data(), w3.data(), w[0], at.norm[0], 1.0, stride,
                                                   cubic[0].data(), cubic[1].data(), cubic[2].data(), cubic[3].data());
        }

        void setBulkFree (bool free)
        {
            bulkFree = free;
            for (size_t i = 0; i < shapes.size(); ++i)
                at.formantSounds[i] = free && shapes[i].bulkHeight > 0.0f;
        }

        PartialKernels::Partials partials() const
        {
            PartialKernels::Partials in;
            in.stepSine = stepSine.data();
            in.stepCosine = stepCosine.data();
            in.chorusStepSine = chorusStepSine.data();
            in.chorusStepCosine = chorusStepCosine.data();
            in.cubic = { cubic[0].data(), cubic[1].data(), cubic[2].data(), cubic[3].data() };
            in.secondWeight = w2.data();
            in.thirdWeight = w3.data();
            in.levelsA = levelsA.data();
            in.levelsB = levelsB.data();
            in.factor = factor.data();
            in.gain = gain.data();
            in.boost = boost.data();
            in.depth = depth.data();
            in.active = active.data();
            in.activeLevel = activeLevel.data();
            in.activeAudible = activeAudible.data();
            in.heldA = heldA.data();
            in.heldB = heldB.data();
            in.bandLevel = bandLevel.data();
            in.bandDepth = bandDepth.data();
            in.lfoRows = lfo[0].data();
            in.lfoRowStride = stride;
            in.spreadLeft = spreadLeft.data();
            in.spreadRight = spreadRight.data();
            in.spreadFromLeft = fromLeft.data();
            in.spreadStepLeft = stepLeft.data();
            in.spreadFromRight = fromRight.data();
            in.spreadStepRight = stepRight.data();
            in.morph = morph;
            in.depthA = depthA;
            in.depthB = depthB;
            in.baseBandCount = baseBandCount;
            in.bulkFree = bulkFree;
            return in;
        }

        void run (const PartialKernels::Options& options, int from, int to, bool renormalise = true)
        {
            PartialKernels::Bank bank { sine.data(), cosine.data(), chorusSine.data(), chorusCosine.data(),
                                        amplitude.data(), renormalise };
            PartialKernels::renderPartials (bank, partials(), at, options, count, from, to, sums);
        }

        /** The same samples partial by partial, written from the rules themselves. */
        struct Reference
        {
            std::vector<double> left, right;
            PartialArray<double> sine {}, cosine {}, chorusSine {}, chorusCosine {};
            PartialArray<float> amplitude {};
        };

        Reference reference (const PartialKernels::Options& options, int from, int to) const
        {
            Reference r;
            r.sine = sine;
            r.cosine = cosine;
            r.chorusSine = chorusSine;
            r.chorusCosine = chorusCosine;
            r.amplitude = amplitude;

            for (int k = from; k < to; ++k)
            {
                const auto i = (size_t) k;
                double left = 0.0, right = 0.0;

                for (size_t p = 0; p < 50; ++p)
                {
                    float lfoA = heldA[p], lfoB = heldB[p];
                    if (options.lfoPerSample)
                    {
                        lfoA = std::max (0.0f, (lfo[i][p] * depthA + bandLevel[p]) * bandDepth[p] + 1.0f);
                        lfoB = std::max (0.0f, (lfo[i][p] * depthB + bandLevel[p]) * bandDepth[p] + 1.0f);
                    }

                    float g = gain[p], b = boost[p], on = active[p];
                    if (options.shapeMoves)
                    {
                        const auto band = spectralBandGain ((int) p + 1, baseBandCount, depth[p], shapes[i], -1.0f, -1.0f);
                        g = band.gain;
                        b = band.boost;
                        on = at.formantSounds[i] ? activeAudible[p] : activeLevel[p];
                    }

                    const float level = lfoA * levelsA[p] + (lfoB * levelsB[p] - lfoA * levelsA[p]) * morph;
                    float boostLevel = b * (bulkFree ? (lfoA + (lfoB - lfoA) * morph) * factor[p] : level);
                    if (level == 0.0f && boostLevel < 0.0001f)
                        boostLevel = 0.0f;
                    const float target = on != 0.0f ? level * g + boostLevel : 0.0f;

                    float a = r.amplitude[p] + (target - r.amplitude[p]) * at.coefficient[i];
                    if (target == 0.0f && std::abs (a) < 1.0e-6f)
                        a = 0.0f;
                    r.amplitude[p] = a;

                    const auto shape = [&] (double s)
                    {
                        if (options.character == Character::none)
                            return s;
                        const double amount = options.character == Character::moving ? w[i] : w[0];
                        const double norm = options.character == Character::moving ? at.norm[i] : at.norm[0];
                        return PartialKernels::shapeCharacter (s, w2[p], w3[p], amount, norm);
                    };

                    double x = shape (r.sine[p]);
                    if (options.chorus)
                    {
                        x = at.dry[i] * x + at.wet[i] * shape (r.chorusSine[p]);
                        const double cs = r.chorusSine[p], cc = r.chorusCosine[p];
                        r.chorusSine[p] = cc * chorusStepSine[p] + cs * chorusStepCosine[p];
                        r.chorusCosine[p] = cc * chorusStepCosine[p] - cs * chorusStepSine[p];
                    }

                    float spreadL = spreadLeft[p], spreadR = spreadRight[p];
                    if (options.crossfade)
                    {
                        spreadL = fromLeft[p] + stepLeft[p] * at.fade[i];
                        spreadR = fromRight[p] + stepRight[p] * at.fade[i];
                    }
                    left += (double) a * spreadL * x;
                    right += (double) a * spreadR * x;

                    const double s = r.sine[p], c = r.cosine[p];
                    r.sine[p] = c * stepSine[p] + s * stepCosine[p];
                    r.cosine[p] = c * stepCosine[p] - s * stepSine[p];
                }

                r.left.push_back (left);
                r.right.push_back (right);
            }
            return r;
        }
    };

    struct PassCase
    {
        const char* name;
        PartialKernels::Options options;
        bool bulkFree = false;
    };

    const PassCase passCases[] = {
        { "plain", { Character::none, false, false, false, false } },
        { "chorus", { Character::none, true, false, false, false } },
        { "steady character", { Character::steady, false, false, false, false } },
        { "steady character, chorus", { Character::steady, true, false, false, false } },
        { "moving character, chorus", { Character::moving, true, false, false, false } },
        { "master LFO per sample", { Character::steady, true, true, false, false } },
        { "moving shape", { Character::none, false, false, true, false } },
        { "moving shape, free formant", { Character::steady, true, false, true, false }, true },
        { "everything, spread crossfade", { Character::moving, true, true, true, true } },
        { "free formant, crossfade", { Character::steady, false, true, false, true }, true },
    };
}

TEST (PartialKernels, PassFollowsThePlainArithmeticInEveryBuild)
{
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);

        for (const auto& c : passCases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (set) << ": " << c.name);
            Pass pass (11);
            pass.setBulkFree (c.bulkFree);
            const auto expected = pass.reference (c.options, 0, samples);
            pass.run (c.options, 0, samples);

            for (int k = 0; k < samples; ++k)
            {
                const auto i = (size_t) k;
                // Within float rounding: the builds fuse multiply-adds, the
                // moving shape's formant uses the vector exponential.
                const double tolerance = 2.0e-6;
                EXPECT_NEAR (pass.sums.left[i], expected.left[i], tolerance * std::max (1.0, std::abs (expected.left[i]))) << k;
                EXPECT_NEAR (pass.sums.right[i], expected.right[i], tolerance * std::max (1.0, std::abs (expected.right[i]))) << k;
            }

            for (size_t p = 0; p < 50; ++p)
            {
                EXPECT_NEAR (pass.amplitude[p], expected.amplitude[p], 2.0e-6f * std::max (1.0f, expected.amplitude[p])) << p;
                EXPECT_NEAR (pass.sine[p], expected.sine[p], 1.0e-13) << p;
                EXPECT_NEAR (pass.cosine[p], expected.cosine[p], 1.0e-13) << p;
                EXPECT_NEAR (pass.chorusSine[p], expected.chorusSine[p], 1.0e-13) << p;
            }
        }
    }
}

TEST (PartialKernels, FastPassStaysWithinFloatRoundingOfThePlainArithmetic)
{
    // With one smoothing coefficient over the call the engine takes its fast
    // pass: single-precision oscillators, the double banks turned on at the
    // end in one rotation, targets on a line between the call's ends unless
    // they bend (these targets do: per-sample noise on the master LFO, a shape
    // sliding through band edges). Within float rounding of the rules, on
    // every build; the banks exactly where the rules turn them.
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);

        for (const auto& c : passCases)
            for (const auto& [from, to] : { std::pair { 0, samples }, std::pair { 5, 6 }, std::pair { 3, 20 } })
            {
                SCOPED_TRACE (testing::Message() << nameOf (set) << ": " << c.name << ", samples " << from << " to " << to);
                Pass pass (17);
                pass.setBulkFree (c.bulkFree);
                std::fill (std::begin (pass.at.coefficient), std::end (pass.at.coefficient), 0.05f);
                const auto expected = pass.reference (c.options, from, to);
                pass.run (c.options, from, to);

                double scale = 1.0;
                for (double v : expected.left)
                    scale = std::max (scale, std::abs (v));
                for (int k = from; k < to; ++k)
                {
                    const auto i = (size_t) k, j = (size_t) (k - from);
                    EXPECT_NEAR (pass.sums.left[i], expected.left[j], 2.0e-6 * scale) << k;
                    EXPECT_NEAR (pass.sums.right[i], expected.right[j], 2.0e-6 * scale) << k;
                }

                for (size_t p = 0; p < 50; ++p)
                {
                    EXPECT_NEAR (pass.amplitude[p], expected.amplitude[p], 2.0e-6f * std::max (1.0f, expected.amplitude[p])) << p;
                    EXPECT_NEAR (pass.sine[p], expected.sine[p], 1.0e-13) << p;
                    EXPECT_NEAR (pass.cosine[p], expected.cosine[p], 1.0e-13) << p;
                    EXPECT_NEAR (pass.chorusSine[p], expected.chorusSine[p], 1.0e-13) << p;
                }
            }
    }
}

TEST (PartialKernels, SilentPartialsOnlyTurnedGiveTheWholePassToTheBit)
{
    // Partials whose amplitudes and targets are 0 over a call (no level, no
    // factor for a free formant) add nothing: a fast pass told so sounds only
    // the groups below them and turns the rest. Sums, oscillators and
    // amplitudes equal the whole pass's to the bit, in every variant and
    // build, for whole sub-blocks and short calls, with the first silent
    // partial inside a group (the groups below it still sound whole) and
    // inside a block of the widest group (a build with narrower groups may
    // stop within it).
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const auto& c : passCases)
            for (const int silentFrom : { 0, 13, 20, 32, 40, 50 })
                for (const auto& [from, to] : { std::pair { 0, (int) PartialKernels::maxSamples }, std::pair { 3, 20 } })
                {
                    SCOPED_TRACE (testing::Message() << nameOf (set) << ": " << c.name << ", silent from "
                                                     << silentFrom << ", samples " << from << " to " << to);
                    const auto makePass = [&, silent = silentFrom]
                    {
                        auto pass = std::make_unique<Pass> (23);
                        pass->setBulkFree (c.bulkFree);
                        std::fill (std::begin (pass->at.coefficient), std::end (pass->at.coefficient), 0.05f);
                        // Partials 32 to 47 all sound (none snaps to silence) and
                        // turn by steps the direct oscillators take but one, silent
                        // from 40 on: a pass that stops at 40 still judges their
                        // block by it, as the whole pass does.
                        for (size_t p = 32; p < 48; ++p)
                        {
                            pass->levelsA[p] = pass->levelsB[p] = 0.5f;
                            const double step = p == 44 ? 0.05 : 0.5 + 0.1 * (double) (p - 32);
                            pass->stepSine[p] = std::sin (step);
                            pass->stepCosine[p] = std::cos (step);
                            pass->chorusStepSine[p] = std::sin (1.01 * step);
                            pass->chorusStepCosine[p] = std::cos (1.01 * step);
                        }
                        for (size_t p = (size_t) silent; p < (size_t) stride; ++p)
                            pass->amplitude[p] = pass->levelsA[p] = pass->levelsB[p] = pass->factor[p] = 0.0f;
                        return pass;
                    };
                    auto whole = makePass(), cut = makePass();
                    // The whole sub-block's turns, as the voice gives them.
                    alignas (64) PartialArray<double> wholeSine {}, wholeCosine {}, chorusWholeSine {}, chorusWholeCosine {};
                    for (size_t p = 0; p < (size_t) stride; ++p)
                    {
                        const double a = std::atan2 (whole->stepSine[p], whole->stepCosine[p]) * PartialKernels::maxSamples;
                        const double b = std::atan2 (whole->chorusStepSine[p], whole->chorusStepCosine[p])
                                         * PartialKernels::maxSamples;
                        wholeSine[p] = std::sin (a);
                        wholeCosine[p] = std::cos (a);
                        chorusWholeSine[p] = std::sin (b);
                        chorusWholeCosine[p] = std::cos (b);
                    }
                    for (auto* pass : { whole.get(), cut.get() })
                    {
                        auto options = c.options;
                        if (pass == cut.get())
                            options.silentFrom = silentFrom;
                        auto in = pass->partials();
                        in.wholeStepSine = wholeSine.data();
                        in.wholeStepCosine = wholeCosine.data();
                        in.chorusWholeStepSine = chorusWholeSine.data();
                        in.chorusWholeStepCosine = chorusWholeCosine.data();
                        // Renormalised, and not: the turn takes both forms.
                        for (const bool renormalise : { true, false })
                        {
                            PartialKernels::Bank bank { pass->sine.data(), pass->cosine.data(), pass->chorusSine.data(),
                                                        pass->chorusCosine.data(), pass->amplitude.data(), renormalise };
                            PartialKernels::renderPartials (bank, in, pass->at, options, pass->count, from, to,
                                                            pass->sums);
                        }
                    }

                    for (int k = from; k < to; ++k)
                    {
                        const auto i = (size_t) k;
                        EXPECT_EQ (bitsOf (cut->sums.left[i]), bitsOf (whole->sums.left[i])) << k;
                        EXPECT_EQ (bitsOf (cut->sums.right[i]), bitsOf (whole->sums.right[i])) << k;
                    }
                    // A silent amplitude may keep the sign of its zero, which nothing it multiplies shows.
                    for (size_t p = 0; p < (size_t) stride; ++p)
                    {
                        EXPECT_EQ (cut->amplitude[p], whole->amplitude[p]) << p;
                        EXPECT_EQ (bitsOf (cut->sine[p]), bitsOf (whole->sine[p])) << p;
                        EXPECT_EQ (bitsOf (cut->cosine[p]), bitsOf (whole->cosine[p])) << p;
                        EXPECT_EQ (bitsOf (cut->chorusSine[p]), bitsOf (whole->chorusSine[p])) << p;
                        EXPECT_EQ (bitsOf (cut->chorusCosine[p]), bitsOf (whole->chorusCosine[p])) << p;
                    }
                }
    }
}

TEST (PartialKernels, AmplitudesSettledOnTheirTargetsSoundAsTheRulesSay)
{
    // Once an amplitude has settled on its target the fast pass leaves out the
    // smoothing's transient and, where nothing moves the targets, weighs each
    // partial once per call. The first sample lands every amplitude on its
    // target (a coefficient of 1), the rest of the sub-block holds it: within
    // float rounding of the rules, the amplitudes exactly on their targets,
    // with and without silent partials among them.
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const auto& c : passCases)
        {
            if (c.options.lfoPerSample || c.options.shapeMoves)
                continue;
            SCOPED_TRACE (testing::Message() << nameOf (set) << ": " << c.name);
            Pass pass (31);
            pass.setBulkFree (c.bulkFree);
            pass.at.coefficient[0] = 1.0f;
            std::fill (std::begin (pass.at.coefficient) + 1, std::end (pass.at.coefficient), 0.05f);
            const auto expected = pass.reference (c.options, 0, samples);
            pass.run (c.options, 0, 1);
            const double first[2] = { pass.sums.left[0], pass.sums.right[0] };
            const auto landed = pass.amplitude;
            pass.run (c.options, 1, samples);

            double scale = 1.0;
            for (double v : expected.left)
                scale = std::max (scale, std::abs (v));
            EXPECT_NEAR (first[0], expected.left[0], 2.0e-6 * scale);
            EXPECT_NEAR (first[1], expected.right[0], 2.0e-6 * scale);
            for (int k = 1; k < samples; ++k)
            {
                const auto i = (size_t) k;
                EXPECT_NEAR (pass.sums.left[i], expected.left[i], 2.0e-6 * scale) << k;
                EXPECT_NEAR (pass.sums.right[i], expected.right[i], 2.0e-6 * scale) << k;
            }
            for (size_t p = 0; p < (size_t) stride; ++p)
            {
                EXPECT_EQ (pass.amplitude[p], landed[p]) << p;
                EXPECT_NEAR (pass.sine[p], expected.sine[p], 1.0e-13) << p;
            }
        }
    }
}

TEST (PartialKernels, AHeldChorusMixSoundsAsTheRulesSay)
{
    // A chorus mix that holds over the call goes into the cubics (a moving
    // character's chorus bank joins times wet / dry), or into the
    // oscillators without a character; a mix without a dry part keeps the
    // mix per sample. Each within float rounding of the rules, on every build.
    const std::pair<double, double> mixes[] = { { 0.8, 0.45 }, { 0.0, 0.7 }, { 0.6, 0.0 } };
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const auto character : { Character::none, Character::steady, Character::moving })
            for (const bool lfoPerSample : { false, true })
                for (const auto& [dry, wet] : mixes)
                {
                    SCOPED_TRACE (testing::Message() << nameOf (set) << ": character " << (int) character
                                                     << ", LFO per sample " << lfoPerSample << ", dry " << dry
                                                     << ", wet " << wet);
                    const PartialKernels::Options options { character, true, lfoPerSample, false, false };
                    Pass pass (23);
                    std::fill (std::begin (pass.at.dry), std::end (pass.at.dry), dry);
                    std::fill (std::begin (pass.at.wet), std::end (pass.at.wet), wet);
                    std::fill (std::begin (pass.at.coefficient), std::end (pass.at.coefficient), 0.05f);
                    const auto expected = pass.reference (options, 0, samples);
                    pass.run (options, 0, samples);

                    double scale = 1.0;
                    for (double v : expected.left)
                        scale = std::max (scale, std::abs (v));
                    for (int k = 0; k < samples; ++k)
                    {
                        const auto i = (size_t) k;
                        EXPECT_NEAR (pass.sums.left[i], expected.left[i], 2.0e-6 * scale) << k;
                        EXPECT_NEAR (pass.sums.right[i], expected.right[i], 2.0e-6 * scale) << k;
                    }
                    for (size_t p = 0; p < 50; ++p)
                        EXPECT_NEAR (pass.amplitude[p], expected.amplitude[p],
                                     2.0e-6f * std::max (1.0f, expected.amplitude[p])) << p;
                }
    }
}

TEST (PartialKernels, APassSplitAtAnyGroupAddsUpToTheWholePass)
{
    // The voice drive sums the partials from a split on apart: a pass over the
    // upper partials alone starts its arrays at a multiple of eight partials,
    // and its count decides how a build cuts it into groups (AVX-512: 16 wide,
    // the last one 8 wide where no more remain). Lower and upper pass add up to
    // the whole one, and leave the same oscillators and amplitudes (to rounding).
    // From C7 on the split falls below partial 8 and rounds down to 0: the
    // lower pass then has no partials at all, and must neither sound nor turn any.
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const int split : { 0, 8, 16, 24, 32, 40, 48 })
            for (const bool exact : { false, true })
            {
                SCOPED_TRACE (testing::Message() << nameOf (set) << ", split at " << split << (exact ? ", exact" : ""));
                const PartialKernels::Options options { Character::steady, true, true, false, false };
                Pass whole (29), parts (29);
                for (auto* pass : { &whole, &parts })
                    if (! exact)
                        std::fill (std::begin (pass->at.coefficient), std::end (pass->at.coefficient), 0.05f);
                whole.run (options, 0, samples);

                PartialKernels::Bank bank { parts.sine.data(), parts.cosine.data(), parts.chorusSine.data(),
                                            parts.chorusCosine.data(), parts.amplitude.data() };
                const auto in = parts.partials();
                PartialKernels::Sums upper;
                PartialKernels::renderPartials (bank, in, parts.at, options, split, 0, samples, parts.sums);
                PartialKernels::renderPartials (PartialKernels::bankFrom (bank, split), PartialKernels::partialsFrom (in, split),
                                                parts.at, options, parts.count - split, 0, samples, upper);

                for (size_t k = 0; k < (size_t) samples; ++k)
                {
                    EXPECT_NEAR (parts.sums.left[k] + upper.left[k], whole.sums.left[k], 1.0e-6 * std::max (1.0, std::abs (whole.sums.left[k]))) << k;
                    EXPECT_NEAR (parts.sums.right[k] + upper.right[k], whole.sums.right[k], 1.0e-6 * std::max (1.0, std::abs (whole.sums.right[k]))) << k;
                }
                for (size_t p = 0; p < (size_t) stride; ++p)
                {
                    // A group's width may change how the compiler fuses its multiply-adds.
                    EXPECT_NEAR (parts.amplitude[p], whole.amplitude[p], 2.0e-6f * std::max (1.0f, whole.amplitude[p])) << p;
                    EXPECT_NEAR (parts.sine[p], whole.sine[p], 1.0e-13) << p;
                    EXPECT_NEAR (parts.chorusCosine[p], whole.chorusCosine[p], 1.0e-13) << p;
                }
            }
    }
}

TEST (PartialKernels, PaddingAndUnturnedPartialsStayAsTheyAre)
{
    for (const auto set : supportedSets())
    {
        SCOPED_TRACE (nameOf (set));
        const ScopedInstructionSet chosen (set);

        // Partials from 20 on do not turn and may not sound; their amplitudes are 0.
        Pass pass (5);
        for (size_t p = 20; p < (size_t) stride; ++p)
        {
            pass.stepSine[p] = pass.chorusStepSine[p] = 0.0;
            pass.stepCosine[p] = pass.chorusStepCosine[p] = 1.0;
            pass.amplitude[p] = 0.0f;
            pass.active[p] = 0.0f;
        }
        const auto before = pass.sine;
        const auto chorusBefore = pass.chorusSine;

        pass.run ({ Character::steady, true, false, false, false }, 0, samples);

        for (size_t p = 20; p < 50; ++p)
        {
            EXPECT_EQ (pass.sine[p], before[p]) << p;
            EXPECT_EQ (pass.chorusSine[p], chorusBefore[p]) << p;
            EXPECT_EQ (pass.amplitude[p], 0.0f) << p;
        }
        EXPECT_NE (pass.sine[3], before[3]);

        // Without the chorus its bank stands still.
        Pass still (5);
        const auto stillChorus = still.chorusSine;
        still.run ({ Character::none, false, false, false, false }, 0, samples);
        EXPECT_EQ (still.chorusSine, stillChorus);
    }
}

TEST (PartialKernels, AmplitudesSmoothJumpWhenNotPrimedAndSnapToSilence)
{
    Pass pass (9);
    pass.active.fill (1.0f);
    pass.levelsA.fill (0.0f);
    pass.levelsB.fill (0.0f);
    pass.levelsA[0] = pass.levelsB[0] = 1.0f;    // target 0.5 (gain 0.5, held factors 1)
    pass.levelsA[1] = pass.levelsB[1] = 0.25f;   // target 0.125
    pass.gain.fill (0.5f);
    pass.boost.fill (0.0f);
    pass.heldA.fill (1.0f);
    pass.heldB.fill (1.0f);
    pass.amplitude.fill (0.0f);
    pass.amplitude[1] = 0.5f;
    pass.amplitude[2] = 5.0e-7f;   // heading for silence below 1e-6: snaps to 0
    pass.amplitude[3] = 2.0e-6f;   // still above: decays
    const PartialKernels::Options plain { Character::none, false, false, false, false };

    Pass smoothed = pass;
    smoothed.at.coefficient[0] = 0.1f;
    smoothed.run (plain, 0, 1);
    EXPECT_FLOAT_EQ (smoothed.amplitude[0], 0.05f);
    EXPECT_FLOAT_EQ (smoothed.amplitude[1], 0.5f + (0.125f - 0.5f) * 0.1f);
    EXPECT_EQ (smoothed.amplitude[2], 0.0f);
    EXPECT_FLOAT_EQ (smoothed.amplitude[3], 1.8e-6f);

    // Not primed: a coefficient of 1 lands exactly on the target from 0...
    Pass jumped = pass;
    jumped.at.coefficient[0] = 1.0f;
    jumped.run (plain, 0, 1);
    EXPECT_EQ (jumped.amplitude[0], 0.5f);

    // ...and an amplitude on its target stays there.
    jumped.at.coefficient[1] = 0.1f;
    jumped.run (plain, 1, 2);
    EXPECT_EQ (jumped.amplitude[0], 0.5f);
}

TEST (PartialKernels, TargetsFollowMorphLfoAndFormant)
{
    Pass pass (4);
    pass.morph = 0.5f;
    pass.levelsA.fill (0.0f);
    pass.levelsB.fill (0.0f);
    pass.boost.fill (0.0f);
    pass.gain.fill (1.0f);
    pass.active.fill (1.0f);
    pass.heldA.fill (1.0f);
    pass.heldB.fill (1.0f);
    pass.amplitude.fill (0.0f);
    pass.at.coefficient[0] = 1.0f;   // the amplitudes land on their targets

    pass.levelsA[0] = 1.0f;  pass.levelsB[0] = 0.5f;
    pass.levelsA[1] = 0.4f;  pass.levelsB[1] = 0.4f;  pass.active[1] = 0.0f;   // may not sound
    pass.boost[2] = 2.0f;    pass.factor[2] = 0.5f;                            // a formant without a level
    pass.levelsA[3] = 0.2f;  pass.levelsB[3] = 0.2f;  pass.boost[3] = 3.0f;

    Pass held = pass;
    held.run ({ Character::none, false, false, false, false }, 0, 1);
    EXPECT_FLOAT_EQ (held.amplitude[0], 0.75f);
    EXPECT_EQ (held.amplitude[1], 0.0f);
    EXPECT_EQ (held.amplitude[2], 0.0f);            // tied to a level of 0
    EXPECT_FLOAT_EQ (held.amplitude[3], 0.2f + 0.6f);

    // The master LFO at +0.5 with depth A 1 and depth B −1 on band 1.
    Pass moved = pass;
    moved.depthA = 1.0f;
    moved.depthB = -1.0f;
    moved.lfo[0][0] = 0.5f;
    moved.bandDepth[0] = 1.0f;
    moved.bandLevel[0] = 0.0f;
    moved.run ({ Character::none, false, true, false, false }, 0, 1);
    EXPECT_FLOAT_EQ (moved.amplitude[0], 1.5f * 1.0f + (0.5f * 0.5f - 1.5f) * 0.5f);

    // A free formant sounds without a level.
    Pass free = pass;
    free.bulkFree = true;
    free.run ({ Character::none, false, false, false, false }, 0, 1);
    EXPECT_FLOAT_EQ (free.amplitude[2], 2.0f * 0.5f);
}

TEST (PartialKernels, BuildsAgreeWithinRounding)
{
    const auto sets = supportedSets();
    if (sets.size() < 2)
        GTEST_SKIP() << "this processor runs the baseline build only";

    // Every wider build against the baseline, on both the exact pass (the
    // first sample's coefficient differs) and the fast one (one coefficient).
    for (const bool exact : { true, false })
        for (size_t s = 1; s < sets.size(); ++s)
            for (const auto& c : passCases)
            {
                SCOPED_TRACE (testing::Message() << nameOf (sets[s]) << (exact ? ", exact: " : ", fast: ") << c.name);
                Pass baseline (23), wide (23);
                for (auto* pass : { &baseline, &wide })
                {
                    pass->setBulkFree (c.bulkFree);
                    if (! exact)
                        std::fill (std::begin (pass->at.coefficient), std::end (pass->at.coefficient), 0.05f);
                }
                {
                    const ScopedInstructionSet chosen (sets[0]);
                    baseline.run (c.options, 0, samples);
                }
                {
                    const ScopedInstructionSet chosen (sets[s]);
                    wide.run (c.options, 0, samples);
                }

                for (size_t k = 0; k < (size_t) samples; ++k)
                {
                    EXPECT_NEAR (baseline.sums.left[k], wide.sums.left[k], 1.0e-6 * std::max (1.0, std::abs (baseline.sums.left[k])));
                    EXPECT_NEAR (baseline.sums.right[k], wide.sums.right[k], 1.0e-6 * std::max (1.0, std::abs (baseline.sums.right[k])));
                }
                for (size_t p = 0; p < 50; ++p)
                {
                    EXPECT_NEAR (baseline.amplitude[p], wide.amplitude[p], 1.0e-6f) << p;
                    EXPECT_NEAR (baseline.sine[p], wide.sine[p], 1.0e-13) << p;
                    EXPECT_NEAR (baseline.chorusSine[p], wide.chorusSine[p], 1.0e-13) << p;
                }
            }
}

TEST (PartialKernels, APassBringsTheOscillatorsItTurnsBackToUnitMagnitude)
{
    // The voice leaves the renormalising to the pass: after every call that
    // asks for it (every exact one), with the chorus or without, an
    // oscillator that turned has unit magnitude again, and one that did not
    // (the chorus bank without the chorus) is left as it was.
    for (const auto set : supportedSets())
        for (const bool chorus : { false, true })
            for (const bool exact : { false, true })
            {
                SCOPED_TRACE (testing::Message() << nameOf (set) << (chorus ? ", chorus" : "") << (exact ? ", exact" : ""));
                const ScopedInstructionSet chosen (set);
                Pass pass (37);
                for (size_t p = 0; p < 50; ++p)
                    for (auto* bank : { &pass.sine, &pass.cosine, &pass.chorusSine, &pass.chorusCosine })
                        (*bank)[p] *= 1.0 + 1.0e-4 * (double) (p % 5);   // |z|² up to 8e-4 off
                if (! exact)
                    std::fill (std::begin (pass.at.coefficient), std::end (pass.at.coefficient), 0.05f);
                const auto chorusBefore = pass.chorusSine;
                pass.run ({ Character::steady, chorus, false, false, false }, 0, samples);

                for (size_t p = 0; p < 50; ++p)
                {
                    EXPECT_NEAR (pass.sine[p] * pass.sine[p] + pass.cosine[p] * pass.cosine[p], 1.0, 1.0e-6) << p;
                    if (chorus)
                        EXPECT_NEAR (pass.chorusSine[p] * pass.chorusSine[p] + pass.chorusCosine[p] * pass.chorusCosine[p], 1.0, 1.0e-6) << p;
                    else
                        EXPECT_EQ (pass.chorusSine[p], chorusBefore[p]) << p;
                }
            }
}

TEST (PartialKernels, AFastPassNotAskedToRenormaliseOnlyTurnsTheBanks)
{
    // Between the calls that renormalise, a fast pass turns the banks and
    // leaves their magnitudes as they were, to rounding: each oscillator
    // keeps its own |z|², however far off 1, over a whole sub-block or part
    // of one.
    for (const auto set : supportedSets())
        for (const bool chorus : { false, true })
            for (const int length : { samples, PartialKernels::maxSamples })
            {
                SCOPED_TRACE (testing::Message() << nameOf (set) << (chorus ? ", chorus" : "") << ", " << length);
                const ScopedInstructionSet chosen (set);
                Pass pass (43);
                for (size_t p = 0; p < 50; ++p)
                    for (auto* bank : { &pass.sine, &pass.cosine, &pass.chorusSine, &pass.chorusCosine })
                        (*bank)[p] *= 1.0 + 1.0e-4 * (double) (p % 5);
                std::fill (std::begin (pass.at.coefficient), std::end (pass.at.coefficient), 0.05f);
                const auto magnitude = [] (const PartialArray<double>& s, const PartialArray<double>& c, size_t p)
                { return s[p] * s[p] + c[p] * c[p]; };
                PartialArray<double> before {}, chorusBefore {};
                for (size_t p = 0; p < 50; ++p)
                {
                    before[p] = magnitude (pass.sine, pass.cosine, p);
                    chorusBefore[p] = magnitude (pass.chorusSine, pass.chorusCosine, p);
                }
                const auto sineBefore = pass.sine;
                pass.run ({ Character::steady, chorus, false, false, false }, 0, length, false);

                for (size_t p = 0; p < 50; ++p)
                {
                    EXPECT_NE (pass.sine[p], sineBefore[p]) << p;
                    EXPECT_NEAR (magnitude (pass.sine, pass.cosine, p), before[p], 1.0e-13) << p;
                    EXPECT_NEAR (magnitude (pass.chorusSine, pass.chorusCosine, p), chorusBefore[p], 1.0e-13) << p;
                }
            }
}

TEST (PartialKernels, AWholeSubBlockTurnsTheBanksByTheGivenWholeTurns)
{
    // A call over a whole sub-block turns the double banks by the whole turns
    // the voice made with the steps, where it gives them: the same turn as
    // raising each step to that power, to the last few bits, and the same
    // samples; turns that differ from the steps' own show in the banks only.
    constexpr int whole = PartialKernels::maxSamples;
    for (const auto set : supportedSets())
        for (const bool chorus : { false, true })
        {
            SCOPED_TRACE (testing::Message() << nameOf (set) << (chorus ? ", chorus" : ""));
            const ScopedInstructionSet chosen (set);
            const PartialKernels::Options options { Character::steady, chorus, false, false, false };

            const auto makePass = []
            {
                Pass pass (41);
                std::fill (std::begin (pass.at.coefficient), std::end (pass.at.coefficient), 0.05f);
                return pass;
            };
            const auto run = [&] (Pass& pass, const PartialArray<double>* turns)
            {
                PartialKernels::Bank bank { pass.sine.data(), pass.cosine.data(), pass.chorusSine.data(),
                                            pass.chorusCosine.data(), pass.amplitude.data() };
                auto in = pass.partials();
                if (turns != nullptr)
                {
                    in.wholeStepSine = turns[0].data();
                    in.wholeStepCosine = turns[1].data();
                    in.chorusWholeStepSine = turns[2].data();
                    in.chorusWholeStepCosine = turns[3].data();
                }
                PartialKernels::renderPartials (bank, in, pass.at, options, pass.count, 0, whole, pass.sums);
            };

            Pass raised = makePass(), given = makePass(), held = makePass();
            PartialArray<double> turns[4] {}, identity[4] {};
            for (size_t p = 0; p < (size_t) stride; ++p)
            {
                const double a = std::atan2 (given.stepSine[p], given.stepCosine[p]) * whole;
                const double c = std::atan2 (given.chorusStepSine[p], given.chorusStepCosine[p]) * whole;
                turns[0][p] = std::sin (a);
                turns[1][p] = std::cos (a);
                turns[2][p] = std::sin (c);
                turns[3][p] = std::cos (c);
                identity[1][p] = identity[3][p] = 1.0;
            }
            const auto before = held.sine;
            const auto chorusBefore = held.chorusSine;
            run (raised, nullptr);
            run (given, turns);
            run (held, identity);

            for (size_t p = 0; p < 50; ++p)
            {
                EXPECT_NEAR (given.sine[p], raised.sine[p], 1.0e-13) << p;
                EXPECT_NEAR (given.cosine[p], raised.cosine[p], 1.0e-13) << p;
                EXPECT_NEAR (given.chorusSine[p], raised.chorusSine[p], 1.0e-13) << p;
                // Identity turns leave the banks where they were, but for the renormalising.
                EXPECT_NEAR (held.sine[p], before[p], 1.0e-15) << p;
                EXPECT_NEAR (held.chorusSine[p], chorusBefore[p], 1.0e-15) << p;
            }
            for (int k = 0; k < whole; ++k)
            {
                EXPECT_EQ (given.sums.left[k], raised.sums.left[k]) << k;
                EXPECT_EQ (given.sums.right[k], raised.sums.right[k]) << k;
            }
        }
}

TEST (PartialKernels, RenormaliseRestoresUnitMagnitudeOfExactlyTheCount)
{
    for (const auto set : supportedSets())
    {
        SCOPED_TRACE (nameOf (set));
        const ScopedInstructionSet chosen (set);

        alignas (64) PartialArray<double> sine {}, cosine {};
        sine.fill (0.6 * 1.001);
        cosine.fill (0.8 * 1.001);
        PartialKernels::renormalise (sine.data(), cosine.data(), 23);

        for (size_t p = 0; p < 23; ++p)
            EXPECT_NEAR (sine[p] * sine[p] + cosine[p] * cosine[p], 1.0, 1e-5) << p;
        EXPECT_EQ (sine[23], 0.6 * 1.001);
    }
}

//==============================================================================
namespace
{
    /** A busy sound: every part of the partial pass at work, no effects after it. */
    juce::AudioBuffer<float> renderBusyNotes (InstructionSet set)
    {
        const ScopedInstructionSet chosen (set);
        RenderFixture fixture (48000.0, 256);
        fixture.usePlainPatch();

        for (int band = 1; band <= 50; ++band)
        {
            fixture.setParameter (makeHarmonicParamId (band), 100.0f / (float) band);
            fixture.processor.levelsB[(size_t) band - 1].store (0.3f);
            fixture.processor.bandSpectralDepth[(size_t) band - 1].store (1.0f);
            fixture.processor.bandLfoDepth[(size_t) band - 1].store (0.5f);
        }

        const std::pair<const char*, float> values[] = {
            { "morph", 0.4f }, { "character", 0.7f }, { "chorus", 12.0f }, { "detune", 4.0f },
            { "stereoSpread", 0.8f }, { "voiceDrive", 0.4f }, { "bulkMode", 1.0f }, { "spectralBulk", 0.3f },
            { "spectralEnvAmount", 1.0f }, { "filterAttack", 0.2f }, { "filterDecay", 0.3f }, { "filterSustain", 0.3f },
            { "spectralBandsAmount", -20.0f }, { "spectralSlopeAmount", 8.0f }, { "spectralBulkPositionAmount", 15.0f },
            { "spectralBulkWidthAmount", 3.0f }, { "spectralBulkHeightAmount", 0.5f },
            { "lfoDepthA", 1.0f }, { "lfoDepthB", -0.5f }, { "release", 0.05f },
        };
        for (const auto& [id, value] : values)
            fixture.setParameter (id, value);

        juce::MidiBuffer events;
        for (int i = 0; i < 6; ++i)
            events.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, 0.9f), 37 * i);
        events.addEvent (juce::MidiMessage::noteOff (1, 45), 9000);

        auto out = fixture.render (6000, events);
        fixture.setParameter ("character", 0.1f);    // the character moves
        fixture.setParameter ("stereoSpread", 0.2f); // the spread crossfades
        fixture.setParameter ("chorus", 0.0f);       // the chorus fades out
        const auto later = fixture.render (8000, events);

        juce::AudioBuffer<float> all (2, out.getNumSamples() + later.getNumSamples());
        for (int c = 0; c < 2; ++c)
        {
            all.copyFrom (c, 0, out, c, 0, out.getNumSamples());
            all.copyFrom (c, out.getNumSamples(), later, c, 0, later.getNumSamples());
        }
        return all;
    }
}

TEST (PartialKernels, EveryBuildRendersTheSameNotes)
{
    const auto sets = supportedSets();
    if (sets.size() < 2)
        GTEST_SKIP() << "this processor runs the baseline build only";

    const auto baseline = renderBusyNotes (sets[0]);
    ASSERT_GT (baseline.getMagnitude (0, baseline.getNumSamples()), 0.05f);
    for (size_t s = 1; s < sets.size(); ++s)
    {
        SCOPED_TRACE (nameOf (sets[s]));
        const auto wide = renderBusyNotes (sets[s]);
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < baseline.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (baseline.getSample (c, i) - wide.getSample (c, i)));
        EXPECT_LT (largest, 2.0e-6f);
    }
}

TEST (PartialKernels, OutputFollowsTheVoiceDriveInEveryBuild)
{
    constexpr int length = 29;
    std::mt19937 random (17);
    std::uniform_real_distribution<double> sum (-3.0, 3.0);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    alignas (32) std::array<double, PartialKernels::maxSamples> sums {};
    alignas (32) std::array<float, PartialKernels::maxSamples> normaliser {}, gain {}, scale {}, drive {};
    for (size_t k = 0; k < (size_t) length; ++k)
    {
        sums[k] = sum (random);
        normaliser[k] = 0.05f + 0.1f * unit (random);
        drive[k] = k % 4 == 0 ? 0.0005f : unit (random);   // every fourth sample below the drive's threshold
        gain[k] = 12.0f * drive[k] * drive[k];
        scale[k] = drive[k] > 0.001f ? 0.22f / std::tanh (gain[k]) : 0.0f;
    }

    for (const auto set : supportedSets())
    {
        SCOPED_TRACE (nameOf (set));
        const ScopedInstructionSet chosen (set);
        alignas (32) std::array<float, PartialKernels::maxSamples> shaped {};
        PartialKernels::shapeOutput (sums.data(), normaliser.data(), gain.data(), scale.data(), 0.22f, shaped.data(), length);

        for (size_t k = 0; k < (size_t) length; ++k)
        {
            const float x = (float) ((double) normaliser[k] * sums[k]);
            if (drive[k] <= 0.001f)
                EXPECT_EQ (shaped[k], x) << k;
            else
                EXPECT_NEAR (shaped[k], std::tanh (gain[k] * x / 0.22f) * scale[k], 2.0e-7f * std::max (1.0f, scale[k])) << k;
        }

        // The drive off throughout: the sums exactly, whatever the gains say.
        alignas (32) std::array<float, PartialKernels::maxSamples> off {}, plain {};
        PartialKernels::shapeOutput (sums.data(), normaliser.data(), gain.data(), off.data(), 0.22f, plain.data(), length);
        for (size_t k = 0; k < (size_t) length; ++k)
            EXPECT_EQ (plain[k], (float) ((double) normaliser[k] * sums[k])) << k;
    }
}

TEST (PartialKernels, BranchFreeTanhIsFloatAccurate)
{
    for (float x = -12.0f; x <= 12.0f; x += 0.00731f)
        EXPECT_NEAR (branchFreeTanh (x), std::tanh (x), 1.5e-7f) << x;
    for (const float x : { 0.0f, 1.0e-30f, -1.0e-8f, 0.0624f, 0.0625f, 40.0f, -1.0e30f })
        EXPECT_NEAR (branchFreeTanh (x), std::tanh (x), 1.5e-7f) << x;
    EXPECT_EQ (branchFreeTanh (0.0f), 0.0f);
}

TEST (PartialKernels, AShapeLineHoldsTheRulesGainsAtItsEndsAndRefusesABend)
{
    // Sixteen bands under a shape whose inputs move on lines over a sub-block
    // (sample k of the sub-block starting at `start`); band 6 may not sound.
    constexpr int count = 16, last = PartialKernels::maxSamples - 1;
    alignas (64) PartialArray<float> depth {}, activeLevel {}, activeAudible {};
    alignas (64) std::array<PartialArray<float>, 10> arrays {};
    for (int p = 0; p < count; ++p)
    {
        depth[(size_t) p] = p == 3 ? 0.5f : 1.0f;
        activeLevel[(size_t) p] = p == 5 ? 0.0f : 1.0f;
        activeAudible[(size_t) p] = 1.0f;
    }
    const PartialKernels::ShapeLine line { arrays[0].data(), arrays[1].data(), arrays[2].data(), arrays[3].data(),
                                           arrays[4].data(), arrays[5].data(), arrays[6].data(), arrays[7].data() };
    auto at = std::make_unique<PartialKernels::Samples>();

    struct Motion
    {
        float count, countStep, centre, centreStep, width;
    };
    const auto shapeAt = [] (const Motion& m, int k)
    {
        return SpectralShape { m.count + m.countStep * (float) k, 4.0f, 0.5f, m.centre + m.centreStep * (float) k + 1.0f,
                               m.width };
    };
    const auto fill = [&] (const Motion& m, int start)
    {
        for (int k = 0; k < PartialKernels::maxSamples; ++k)
        {
            const auto shape = shapeAt (m, start + k);
            at->count[k] = shape.bandCount;
            at->inverseSlope[k] = 1.0f / shape.slope;
            at->boostScale[k] = 3.0f + 0.001f * (float) (start + k);
            at->centre[k] = shape.bulkPosition - 1.0f;
            at->inverseWidth[k] = 1.0f / shape.bulkWidth;
            at->formantSounds[k] = false;
        }
    };

    for (const auto set : supportedSets())
        for (const bool bulkFree : { false, true })
        {
            SCOPED_TRACE (testing::Message() << nameOf (set) << (bulkFree ? ", free formant" : ", formant on the level"));
            ScopedInstructionSet scoped (set);
            PartialKernels::Partials in;
            in.depth = depth.data();
            in.activeLevel = activeLevel.data();
            in.activeAudible = activeAudible.data();
            in.baseBandCount = 20.0f;
            in.bulkFree = bulkFree;

            // The rule's gain and boost of band p at sample k of the sub-block from `start`.
            const Motion slow { 9.0f, 0.0001f, 6.0f, 0.0001f, 3.0f };
            const auto rule = [&] (const Motion& m, int p, int start, int k)
            {
                return spectralBandGain (p + 1, 20.0f, depth[(size_t) p], shapeAt (m, start + k), -1.0f,
                                         3.0f + 0.001f * (float) (start + k));
            };
            const auto expectLine = [&] (int start, const Motion& m)
            {
                for (int p = 0; p < count; ++p)
                {
                    SCOPED_TRACE (testing::Message() << "band " << p + 1 << ", sub-block from " << start);
                    const auto first = rule (m, p, start, 0), end = rule (m, p, start, last);
                    const auto onLine = [&] (const float* from, const float* step, int k)
                    { return from[p] + step[p] * (float) k; };
                    if (bulkFree)
                    {
                        EXPECT_NEAR (onLine (line.gainFirst, line.gainStep, 0), first.gain, 1.0e-5f);
                        EXPECT_NEAR (onLine (line.gainFirst, line.gainStep, last), end.gain, 1.0e-5f);
                        EXPECT_NEAR (onLine (line.boostFirst, line.boostStep, 0), first.boost, 1.0e-5f);
                        EXPECT_NEAR (onLine (line.boostFirst, line.boostStep, last), end.boost, 1.0e-5f);
                    }
                    else
                    {
                        // Gain and boost as one, 0 where the band may not sound.
                        const float sounds = activeLevel[(size_t) p];
                        EXPECT_NEAR (onLine (line.gainFirst, line.gainStep, 0), sounds * (first.gain + first.boost),
                                     1.0e-5f);
                        EXPECT_NEAR (onLine (line.gainFirst, line.gainStep, last), sounds * (end.gain + end.boost),
                                     1.0e-5f);
                        if (sounds == 0.0f)
                        {
                            EXPECT_EQ (line.gainFirst[p], 0.0f);
                        }
                    }
                }
            };

            fill (slow, 0);
            ASSERT_TRUE (PartialKernels::computeShapeLine (in, *at, true, last, count, line));
            expectLine (0, slow);
            // The next sub-block goes on from this one's end.
            fill (slow, PartialKernels::maxSamples);
            ASSERT_TRUE (PartialKernels::continueShapeLine (in, *at, true, last, count, line));
            expectLine (PartialKernels::maxSamples, slow);
            // And the one after through both lines.
            fill (slow, 2 * PartialKernels::maxSamples);
            ASSERT_TRUE (PartialKernels::continueShapeLine (in, *at, true, last, count, line, true));
            expectLine (2 * PartialKernels::maxSamples, slow);

            // The shape still over two lines, then moving on from the second's
            // end: a corner at the third's start, which lies off the line
            // through both but not the third's halfway gains: still a line.
            const Motion still { 9.0f, 0.0f, 6.0f, 0.0f, 3.0f };
            constexpr int corner = 2 * PartialKernels::maxSamples - 1;
            const Motion moves { 9.0f - 0.00005f * (float) corner, 0.00005f, 6.0f - 0.00005f * (float) corner, 0.00005f,
                                 3.0f };
            fill (still, 0);
            ASSERT_TRUE (PartialKernels::computeShapeLine (in, *at, true, last, count, line));
            fill (still, PartialKernels::maxSamples);
            ASSERT_TRUE (PartialKernels::continueShapeLine (in, *at, true, last, count, line));
            fill (moves, 2 * PartialKernels::maxSamples);
            ASSERT_TRUE (PartialKernels::continueShapeLine (in, *at, true, last, count, line, true));
            expectLine (2 * PartialKernels::maxSamples, moves);

            // A narrow formant sweeping across bands within the sub-block bends
            // the gains: no line, from either start.
            const Motion sweep { 9.0f, 0.0001f, 4.0f, 0.1f, 0.6f };
            fill (sweep, 0);
            EXPECT_FALSE (PartialKernels::computeShapeLine (in, *at, true, last, count, line));
            fill (sweep, PartialKernels::maxSamples);
            EXPECT_FALSE (PartialKernels::continueShapeLine (in, *at, true, last, count, line));
            // Nor through the line before: the slow one's, which the sweep's start leaves.
            fill (slow, 0);
            ASSERT_TRUE (PartialKernels::computeShapeLine (in, *at, true, last, count, line));
            fill (slow, PartialKernels::maxSamples);
            ASSERT_TRUE (PartialKernels::continueShapeLine (in, *at, true, last, count, line));
            const Motion sweepOn { 9.0f, 0.0001f, 6.0f + 0.0001f * (float) corner - 0.1f * (float) corner, 0.1f, 3.0f };
            fill (sweepOn, 2 * PartialKernels::maxSamples);
            EXPECT_FALSE (PartialKernels::continueShapeLine (in, *at, true, last, count, line, true));

            // A narrow formant gliding steadily bends the gains a little, one
            // way: off the line, but on a curve, which then holds the rule's
            // gains at every sample.
            auto curved = line;
            curved.gainCurve = arrays[8].data();
            curved.boostCurve = arrays[9].data();
            const Motion glide { 9.0f, 0.0f, 6.0f, 0.0005f, 1.5f };
            fill (glide, 0);
            EXPECT_FALSE (PartialKernels::computeShapeLine (in, *at, true, last, count, line));
            ASSERT_TRUE (PartialKernels::computeShapeLine (in, *at, true, last, count, curved));
            bool bends = false;
            for (int p = 0; p < count; ++p)
                for (int k = 0; k <= last; ++k)
                {
                    SCOPED_TRACE (testing::Message() << "band " << p + 1 << ", sample " << k);
                    const auto onCurve = [&] (const float* from, const float* step, const float* curve)
                    { return from[p] + (step[p] + curve[p] * (float) k) * (float) k; };
                    const auto expected = rule (glide, p, 0, k);
                    bends |= curved.gainCurve[p] != 0.0f || curved.boostCurve[p] != 0.0f;
                    if (bulkFree)
                    {
                        EXPECT_NEAR (onCurve (line.gainFirst, line.gainStep, curved.gainCurve), expected.gain, 1.0e-5f);
                        EXPECT_NEAR (onCurve (line.boostFirst, line.boostStep, curved.boostCurve), expected.boost,
                                     1.0e-5f);
                    }
                    else
                    {
                        const float sounds = activeLevel[(size_t) p];
                        EXPECT_NEAR (onCurve (line.gainFirst, line.gainStep, curved.gainCurve),
                                     sounds * (expected.gain + expected.boost), 1.0e-5f);
                    }
                }
            EXPECT_TRUE (bends);
            // The sweep's bend is no curve either.
            fill (sweep, 0);
            EXPECT_FALSE (PartialKernels::computeShapeLine (in, *at, true, last, count, curved));
        }
}

TEST (PartialKernels, TargetsOnAShapeLineSoundAlikeWithHeldAndPerSampleLfoFactorsOfOne)
{
    // A moving shape's gains on a line over the sub-block, straight or
    // curved, whose targets bend (the curve, a free formant that sounds only
    // at some samples), so groups follow them sample by sample. With the LFO
    // factors held at 1, the pass takes what holds over the call once; with a
    // master LFO per sample on bands of no depth (every factor exactly 1 too)
    // it works each target out whole. Both sound the same, to the bit, in
    // every build, variant and formant mode.
    struct Case
    {
        PartialKernels::Character character;
        bool chorus, bulkFree, formant, curved;
    };
    const Case cases[] = {
        { PartialKernels::Character::none, false, true, true, true },
        { PartialKernels::Character::none, false, true, true, false },
        { PartialKernels::Character::none, false, false, true, true },
        { PartialKernels::Character::steady, true, true, true, true },
        { PartialKernels::Character::moving, false, true, false, true },
        { PartialKernels::Character::none, true, false, true, true },
    };
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (set) << ": character " << (int) c.character << ", chorus "
                                             << c.chorus << ", free " << c.bulkFree << ", formant " << c.formant
                                             << ", curved " << c.curved);
            std::mt19937 random (41);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f), signedUnit (-1.0f, 1.0f);
            alignas (64) std::array<PartialArray<float>, 6> line {};
            for (size_t p = 0; p < 50; ++p)
            {
                line[0][p] = unit (random);
                line[1][p] = 0.01f * signedUnit (random);
                line[2][p] = unit (random);
                line[3][p] = 0.01f * signedUnit (random);
                line[4][p] = 0.002f * signedUnit (random);
                line[5][p] = 0.002f * signedUnit (random);
            }

            std::unique_ptr<Pass> passes[2];
            for (int perSample = 0; perSample < 2; ++perSample)
            {
                auto& pass = passes[perSample];
                pass = std::make_unique<Pass> (29);
                pass->setBulkFree (c.bulkFree);
                std::fill (std::begin (pass->at.coefficient), std::end (pass->at.coefficient), 0.05f);
                pass->at.coefficientHeldTo = PartialKernels::maxSamples;
                pass->at.shapeOnLineTo = PartialKernels::maxSamples;
                std::fill (pass->heldA.begin(), pass->heldA.end(), 1.0f);
                std::fill (pass->heldB.begin(), pass->heldB.end(), 1.0f);
                std::fill (pass->bandDepth.begin(), pass->bandDepth.end(), 0.0f);

                PartialKernels::Options options;
                options.character = c.character;
                options.chorus = c.chorus;
                options.formant = c.formant;
                options.shapeMoves = true;
                options.lfoPerSample = perSample == 1;
                auto in = pass->partials();
                in.gainFirst = line[0].data();
                in.gainStep = line[1].data();
                in.boostFirst = line[2].data();
                in.boostStep = line[3].data();
                in.gainCurve = c.curved ? line[4].data() : nullptr;
                in.boostCurve = c.curved ? line[5].data() : nullptr;
                PartialKernels::Bank bank { pass->sine.data(), pass->cosine.data(), pass->chorusSine.data(),
                                            pass->chorusCosine.data(), pass->amplitude.data(), true };
                PartialKernels::renderPartials (bank, in, pass->at, options, pass->count, 0,
                                                PartialKernels::maxSamples, pass->sums);
            }

            const auto& held = *passes[0];
            const auto& perSample = *passes[1];
            for (size_t k = 0; k < (size_t) PartialKernels::maxSamples; ++k)
            {
                EXPECT_EQ (bitsOf (held.sums.left[k]), bitsOf (perSample.sums.left[k])) << k;
                EXPECT_EQ (bitsOf (held.sums.right[k]), bitsOf (perSample.sums.right[k])) << k;
            }
            for (size_t p = 0; p < (size_t) stride; ++p)
                EXPECT_EQ (held.amplitude[p], perSample.amplitude[p]) << p;
        }
    }
}

TEST (PartialKernels, OscillatorsNearTheLeastStepOfTheShortChainKeepTheirPitch)
{
    // With the chorus and a character, blocks of partials whose steps all turn
    // far enough from 0 and from a half turn run on a shorter chain, whose
    // pitch rounds more coarsely the nearer a step comes to either. Steps just
    // past that edge (and just short of it, on the long chain), both ends of
    // the turn, over a whole sub-block: within float rounding of the rules.
    const double edge = std::asin (0.125);
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const double angle : { edge * 1.0001, edge * 0.9999, 3.14159265358979 - edge * 1.0001, edge * 1.0001 + 0.3 })
            for (const auto character : { Character::steady, Character::moving })
            {
                SCOPED_TRACE (testing::Message() << nameOf (set) << ": step " << angle << ", character " << (int) character);
                const PartialKernels::Options options { character, true, false, false, false };
                Pass pass (41);
                for (size_t p = 0; p < 50; ++p)
                {
                    // A few parts in 10⁴ apart, so that no two partials' roundings agree.
                    const double a = angle * (1.0 + 2.0e-4 * (double) p), b = a * 1.0003;
                    pass.stepSine[p] = std::sin (a);
                    pass.stepCosine[p] = std::cos (a);
                    pass.chorusStepSine[p] = std::sin (b);
                    pass.chorusStepCosine[p] = std::cos (b);
                }
                std::fill (std::begin (pass.at.coefficient), std::end (pass.at.coefficient), 0.05f);
                const int length = PartialKernels::maxSamples;
                const auto expected = pass.reference (options, 0, length);
                pass.run (options, 0, length);

                double scale = 1.0, worst = 0.0;
                for (double v : expected.left)
                    scale = std::max (scale, std::abs (v));
                for (int k = 0; k < length; ++k)
                {
                    const auto i = (size_t) k;
                    worst = std::max ({ worst, std::abs (pass.sums.left[i] - expected.left[i]),
                                        std::abs (pass.sums.right[i] - expected.right[i]) });
                }
                EXPECT_LE (worst, 2.0e-6 * scale);
            }
    }
}
