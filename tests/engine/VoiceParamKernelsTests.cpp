// The voice parameters' vector arithmetic against the library's functions, in
// every build this processor runs: sines and cosines across the quadrants and
// at large angles, every partial's rotation step, and the levels with their
// tilt gains against the scalar rules.

#include "engine/Voice.h"
#include "engine/dsp/VoiceParamKernels.h"
#include "tests/FloatUlps.h"
#include "tests/InstructionSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    using TestInstructionSets::nameOf;
    using TestInstructionSets::ScopedInstructionSet;
    using TestInstructionSets::supportedSets;

    // Each PartialArray holds `stride` entries. The partials fill the first `numPartials`, and the
    // entries from there to `stride` are padding that the kernels still process as part of whole
    // vectors. That is why the tests below check both ranges, each against its own expected
    // values.
    constexpr int stride = PartialLayout::stride;
    constexpr int numPartials = PartialLayout::numPartials;

    /** Partial n's angle per sample for a fundamental a: n·a, times the detune above or below for n > 1. */
    long double partialAngle (double a, int n, double detune)
    {
        // Partial 1 is left undetuned, even partials are divided by the detune and odd ones from 3
        // up are multiplied by it. With a detune of 1.0145, partial 2 turns by 2a / 1.0145 and
        // partial 3 by 3a · 1.0145. The product is taken in long double, so where that type is
        // wider than double the reference adds little rounding of its own.
        const double dt = n == 1 ? 1.0 : (n % 2 == 0 ? 1.0 / detune : detune);
        return (long double) a * n * dt;
    }
}

TEST (VoiceParamKernels, SineAndCosineFollowTheLibraryInEveryQuadrant)
{
    // Exact quarter turns and their neighbours (where the quadrant changes),
    // negative angles, and random angles up to a million radians; an odd count
    // exercises the partial vector at the end.
    std::vector<double> angles { 0.0, -0.0, 1e-300, 0.7853981633974483, 1.5707963267948966, 1.5707963267948968,
                                 3.141592653589793, -3.141592653589793, 4.71238898038469, 6.283185307179586,
                                 -1.5707963267948966, 2.0, -2.0, 1e3 + 0.5, -123456.789 };
    // The seed is fixed, so each run tests the same angles. The 15 fixed angles and four rounds of
    // 1001 random ones make 4019, which leaves a remainder for vectors of two, four or eight
    // doubles. Keep the total odd when adding angles.
    std::mt19937_64 random (7);
    for (const double range : { 1.0, 4.0, 100.0, 1e6 })
    {
        std::uniform_real_distribution<double> angle (-range, range);
        for (int k = 0; k < 1001; ++k)
            angles.push_back (angle (random));
    }

    for (const auto set : supportedSets())
    {
        // The kernel has to be called while `chosen` is alive, since that object selects the build
        // under test. The arrays are made anew for each set, so no result carries over from the
        // build before.
        const ScopedInstructionSet chosen (set);
        std::vector<double> sines (angles.size()), cosines (angles.size());
        VoiceParamKernels::sineCosine (angles.data(), sines.data(), cosines.data(), (int) angles.size());

        double worst = 0.0;
        for (size_t k = 0; k < angles.size(); ++k)
        {
            // The error is absolute, not relative: at the double nearest π the true sine is about
            // 1.2e-16, so a relative measure would blow up over a difference that means nothing in
            // a rotation.
            worst = std::max (worst, std::abs (sines[k] - std::sin (angles[k])));
            worst = std::max (worst, std::abs (cosines[k] - std::cos (angles[k])));
        }
        EXPECT_LE (worst, 4.5e-16) << nameOf (set);
        // A zero angle must give exactly 0 and 1, without the tolerance above, so that a partial
        // that does not turn keeps its amplitude and phase. This reads index 0, so 0.0 has to stay
        // first in the list of angles.
        EXPECT_EQ (sines[0], 0.0) << nameOf (set);
        EXPECT_EQ (cosines[0], 1.0) << nameOf (set);
    }
}

TEST (VoiceParamKernels, WholeTurnsFollowEveryPartialsAngleTimesTheLength)
{
    // The turns of a whole sub-block made with the steps: each partial's angle
    // times the length, the steps themselves as without them, the padding the
    // identity, and a bank without chorus arrays left alone in both.
    constexpr double sampleRate = 48000.0, length = 32.0;
    const double frequencies[] = { 20.0, 65.4, 440.0, 1760.0 };
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const double frequency : frequencies)
            for (const bool chorus : { true, false })
            {
                SCOPED_TRACE (testing::Message() << nameOf (set) << " " << frequency << (chorus ? " chorus" : ""));
                constexpr double detune = 1.0037, chorusRatio = 1.0069;
                // The fundamental's angle per sample in radians: 440 Hz at 48 kHz gives 2π · 440 /
                // 48000, about 0.0576. The kernel derives the other partials from this one number
                // and the ratios.
                const double a = juce::MathConstants<double>::twoPi * frequency / sampleRate;

                alignas (64) PartialArray<double> sine, cosine, chorusSine, chorusCosine;
                alignas (64) PartialArray<double> wholeSine, wholeCosine, wholeChorusSine, wholeChorusCosine;
                alignas (64) PartialArray<double> plainSine, plainCosine, plainChorusSine, plainChorusCosine;
                // No sine or cosine can be 9, so an entry still holding it was not written.
                // `plainSine` and `plainCosine` are left out because the second call writes them
                // in both chorus settings. The plain chorus arrays need the mark: with chorus off
                // neither call receives them, and the comparison further down then expects 9 on
                // both sides.
                for (auto* array : { &sine, &cosine, &chorusSine, &chorusCosine, &wholeSine, &wholeCosine,
                                     &wholeChorusSine, &wholeChorusCosine, &plainChorusSine, &plainChorusCosine })
                    array->fill (9.0);

                // Null chorus pointers switch the second bank off. The same choice is made here
                // and in the per-sample steps of the call below, so the two structures agree on
                // which banks exist.
                const VoiceParamKernels::RotationSteps whole { wholeSine.data(), wholeCosine.data(),
                                                               chorus ? wholeChorusSine.data() : nullptr,
                                                               chorus ? wholeChorusCosine.data() : nullptr };
                VoiceParamKernels::fillRotationSteps (a, detune, chorusRatio, 1.0 / chorusRatio,
                                                      { sine.data(), cosine.data(), chorus ? chorusSine.data() : nullptr,
                                                        chorus ? chorusCosine.data() : nullptr },
                                                      nullptr, &whole, length);
                // The same call without a mirror or whole turns. Asking for the whole turns must
                // not alter the per-sample steps, so the comparisons that follow are exact and
                // cover the padding as well.
                VoiceParamKernels::fillRotationSteps (a, detune, chorusRatio, 1.0 / chorusRatio,
                                                      { plainSine.data(), plainCosine.data(),
                                                        chorus ? plainChorusSine.data() : nullptr,
                                                        chorus ? plainChorusCosine.data() : nullptr });
                EXPECT_EQ (sine, plainSine);
                EXPECT_EQ (cosine, plainCosine);
                EXPECT_EQ (chorusSine, plainChorusSine);

                double worst = 0.0;
                for (int p = 0; p < numPartials; ++p)
                {
                    // The reference multiplies the angle by the length before taking the sine,
                    // which is the turn after 32 equal steps. At 1760 Hz partial 1 moves about
                    // 0.2304 radians a sample and so about 7.37 over the sub-block, already more
                    // than one full circle.
                    const long double angle = partialAngle (a, p + 1, detune) * length;
                    const auto i = (size_t) p;
                    // The main bank is scaled up by the chorus ratio and the chorus bank down by
                    // it. The main bank keeps that scaling when the chorus arrays are null, so its
                    // expected angle is the same in both passes.
                    worst = std::max (worst, std::abs (wholeSine[i] - (double) std::sin (angle * chorusRatio)));
                    worst = std::max (worst, std::abs (wholeCosine[i] - (double) std::cos (angle * chorusRatio)));
                    if (chorus)
                    {
                        worst = std::max (worst, std::abs (wholeChorusSine[i] - (double) std::sin (angle / chorusRatio)));
                        worst = std::max (worst, std::abs (wholeChorusCosine[i] - (double) std::cos (angle / chorusRatio)));
                    }
                }
                // The bound is looser than for single steps because the angles are 32 times as
                // large, and so is the rounding they carry. An error in an angle reaches its sine
                // or cosine at most one for one.
                EXPECT_LE (worst, 1.0e-13);

                for (int p = numPartials; p < stride; ++p)
                {
                    // A sine of 0 with a cosine of 1 is a turn by nothing, so a vector that
                    // reaches into the padding leaves the values there as they were.
                    EXPECT_EQ (wholeSine[(size_t) p], 0.0);
                    EXPECT_EQ (wholeCosine[(size_t) p], 1.0);
                }
                if (! chorus)
                {
                    for (const double value : wholeChorusSine)
                        EXPECT_EQ (value, 9.0);
                }
            }
    }
}

TEST (VoiceParamKernels, RotationStepsFollowEveryPartialsOwnAngle)
{
    struct Case
    {
        // `detune` spreads the odd and even partials apart, while `chorus` is the ratio that
        // multiplies each angle of the main bank and divides each angle of the chorus bank. A
        // value of 1 turns the respective effect off.
        double frequency, detune, chorus;
    };
    // From a low bass to partial 1 near Nyquist (the upper partials far past
    // it), detune up and down, chorus off and at its widest.
    const Case cases[] = { { 20.0, 1.0, 1.0 },           { 65.4, 1.0017, 1.0069 }, { 440.0, 1.0145, 1.0145 },
                           { 1760.0, 1.0 / 1.0145, 1.0 }, { 5000.0, 1.003, 1.0145 }, { 23000.0, 1.0145, 1.0145 } };
    constexpr double sampleRate = 48000.0;

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const auto& c : cases)
        {
            alignas (64) PartialArray<double> sine, cosine, chorusSine, chorusCosine;
            sine.fill (9.0);
            cosine.fill (9.0);
            chorusSine.fill (9.0);
            chorusCosine.fill (9.0);

            alignas (64) PartialArray<double> mirrorSine, mirrorCosine, mirrorChorusSine, mirrorChorusCosine;
            mirrorSine.fill (9.0);
            mirrorCosine.fill (9.0);
            mirrorChorusSine.fill (9.0);
            mirrorChorusCosine.fill (9.0);
            // The mirror is a second destination for the same steps. It has arrays and marks of
            // its own, so the comparisons after the call show that each of its entries was
            // written, padding included.
            const VoiceParamKernels::RotationSteps mirror { mirrorSine.data(), mirrorCosine.data(),
                                                            mirrorChorusSine.data(), mirrorChorusCosine.data() };

            // For the 23000 Hz case this is about 3.011 radians. Times the chorus ratio of 1.0145
            // it becomes 3.054, just short of the half turn at Nyquist, and partial 2 of the main
            // bank is already near 6.02.
            const double a = juce::MathConstants<double>::twoPi * c.frequency / sampleRate;
            VoiceParamKernels::fillRotationSteps (a, c.detune, c.chorus, 1.0 / c.chorus,
                                                  { sine.data(), cosine.data(), chorusSine.data(),
                                                    chorusCosine.data() },
                                                  &mirror);
            EXPECT_EQ (mirrorSine, sine);
            EXPECT_EQ (mirrorCosine, cosine);
            EXPECT_EQ (mirrorChorusSine, chorusSine);
            EXPECT_EQ (mirrorChorusCosine, chorusCosine);

            double worst = 0.0;
            for (int p = 0; p < numPartials; ++p)
            {
                const long double angle = partialAngle (a, p + 1, c.detune);
                const long double mainAngle = angle * c.chorus, chorusAngle = angle / c.chorus;
                const auto i = (size_t) p;
                worst = std::max (worst, std::abs (sine[i] - (double) std::sin (mainAngle)));
                worst = std::max (worst, std::abs (cosine[i] - (double) std::cos (mainAngle)));
                worst = std::max (worst, std::abs (chorusSine[i] - (double) std::sin (chorusAngle)));
                worst = std::max (worst, std::abs (chorusCosine[i] - (double) std::cos (chorusAngle)));
            }
            // Below Nyquist the error stays near 1e-15; the angles far past it
            // (tens of radians) carry their own rounding.
            EXPECT_LE (worst, c.frequency * numPartials < sampleRate / 2.0 ? 4e-15 : 5e-14)
                << nameOf (set) << " " << c.frequency;

            // The padding neither turns nor keeps old values.
            for (int p = numPartials; p < stride; ++p)
            {
                const auto i = (size_t) p;
                EXPECT_EQ (sine[i], 0.0);
                EXPECT_EQ (cosine[i], 1.0);
                EXPECT_EQ (chorusSine[i], 0.0);
                EXPECT_EQ (chorusCosine[i], 1.0);
            }

            // Without the chorus arrays the main bank comes out the same and
            // the chorus bank's steps are not touched.
            alignas (64) PartialArray<double> mainOnlySine {}, mainOnlyCosine {};
            alignas (64) PartialArray<double> untouchedSine, untouchedCosine;
            untouchedSine.fill (0.25);
            untouchedCosine.fill (0.75);
            // The mirror still offers chorus arrays here although the first structure has none.
            // The null pointers in the first structure must decide for both, which is why these
            // arrays carry the values 0.25 and 0.75 that are checked over the whole stride
            // afterwards.
            const VoiceParamKernels::RotationSteps mainOnlyMirror { mirrorSine.data(), mirrorCosine.data(),
                                                                    untouchedSine.data(), untouchedCosine.data() };
            VoiceParamKernels::fillRotationSteps (a, c.detune, c.chorus, 1.0 / c.chorus,
                                                  { mainOnlySine.data(), mainOnlyCosine.data(), nullptr, nullptr },
                                                  &mainOnlyMirror);
            EXPECT_EQ (mainOnlySine, sine);
            EXPECT_EQ (mainOnlyCosine, cosine);
            for (int p = 0; p < stride; ++p)
            {
                EXPECT_EQ (untouchedSine[(size_t) p], 0.25);
                EXPECT_EQ (untouchedCosine[(size_t) p], 0.75);
            }
        }
    }
}

TEST (VoiceParamKernels, StepsWithinAQuarterTurnKeepTheKernelsBits)
{
    // Below about 1.4 kHz every angle the steps start from lies within a
    // quarter turn, where the steps skip the reduction: partials 1 to 4 of
    // both banks must still hold the bits of the sine-cosine kernel itself,
    // just below and above that reach, detuned either way.
    constexpr double sampleRate = 48000.0, ratio = 1.0069;
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        // The frequencies lie close together around 1.4 kHz to catch a mismatch on either side of
        // the switch. At 3000 Hz without detune, partial 4 has a nominal angle of π/2: times
        // 1.0069 it is about 1.5816 and past the quarter turn, divided by 1.0069 it is about
        // 1.5600 and within it.
        for (const double frequency : { 440.0, 1300.0, 1400.0, 1420.0, 1440.0, 1460.0, 1500.0, 3000.0 })
            for (const double detune : { 1.0, 1.0145, 1.0 / 1.0145 })
            {
                SCOPED_TRACE (testing::Message() << nameOf (set) << " " << frequency << " Hz, detune " << detune);
                const double a = juce::MathConstants<double>::twoPi * frequency / sampleRate;
                alignas (64) PartialArray<double> sine, cosine, chorusSine, chorusCosine;
                VoiceParamKernels::fillRotationSteps (a, detune, ratio, 1.0 / ratio,
                                                      { sine.data(), cosine.data(), chorusSine.data(),
                                                        chorusCosine.data() });

                const double up = a * detune, down = a / detune;
                for (const double scale : { ratio, 1.0 / ratio })
                {
                    // The order of the multiplications matters because the results are compared
                    // exactly: the detuned fundamental first, then the partial's number, then the
                    // bank's ratio. Another grouping could round the last bit differently and
                    // change the sine. Partial 1 takes `a` itself, without detune.
                    const double angles[4] = { a * scale, 2.0 * down * scale, 3.0 * up * scale, 4.0 * down * scale };
                    double expectedSines[4], expectedCosines[4];
                    VoiceParamKernels::sineCosine (angles, expectedSines, expectedCosines, 4);
                    // Comparing doubles for equality works here because `scale` is a copy of
                    // `ratio` in the first pass. The ratio must differ from 1: otherwise both
                    // passes would pick the main bank and the chorus bank would go unchecked.
                    const bool main = scale == ratio;
                    for (int p = 0; p < 4; ++p)
                    {
                        const auto i = (size_t) p;
                        EXPECT_EQ (main ? sine[i] : chorusSine[i], expectedSines[p]) << "partial " << p + 1;
                        EXPECT_EQ (main ? cosine[i] : chorusCosine[i], expectedCosines[p]) << "partial " << p + 1;
                    }
                }
            }
    }
}

TEST (VoiceParamKernels, WideStepsMatchTheAvx2BuildBitForBit)
{
    // The AVX-512 build turns eight partials a vector where AVX2 turns four:
    // lane for lane the same operations, so every step, whole turn and the
    // padding come out to the same bits, with and without chorus and whole turns.
    using PartialKernels::InstructionSet;
    const auto sets = supportedSets();
    // AVX2 needs no search of its own, as a processor with AVX-512 also has it. The skip returns
    // from the test, so nothing below runs without both builds.
    if (std::find (sets.begin(), sets.end(), InstructionSet::avx512) == sets.end())
        GTEST_SKIP() << "this processor lacks the avx512 build";

    struct Steps
    {
        // Arrays 0 to 3 hold the per-sample steps and 4 to 7 the whole turns, each group in the
        // order sine, cosine, chorus sine, chorus cosine. The index printed on a failure follows
        // this order.
        alignas (64) PartialArray<double> arrays[8];
    };
    const auto fill = [] (InstructionSet set, double a, double detune, double ratio, bool chorus, bool whole)
    {
        // `chosen` lives until the lambda returns, so the two calls below can run different builds
        // one after the other.
        const ScopedInstructionSet chosen (set);
        Steps out;
        for (auto& array : out.arrays)
            array.fill (9.0);
        const VoiceParamKernels::RotationSteps steps { out.arrays[0].data(), out.arrays[1].data(),
                                                       chorus ? out.arrays[2].data() : nullptr,
                                                       chorus ? out.arrays[3].data() : nullptr };
        const VoiceParamKernels::RotationSteps wholeSteps { out.arrays[4].data(), out.arrays[5].data(),
                                                            chorus ? out.arrays[6].data() : nullptr,
                                                            chorus ? out.arrays[7].data() : nullptr };
        // Whatever is switched off is passed as null, and its arrays keep the 9 they were filled
        // with. All eight arrays can therefore be compared in each combination, and a stray write
        // in one build shows up as a difference.
        VoiceParamKernels::fillRotationSteps (a, detune, ratio, 1.0 / ratio, steps, nullptr,
                                              whole ? &wholeSteps : nullptr, 32.0);
        return out;
    };

    for (const double frequency : { 20.0, 65.4, 440.0, 5000.0, 23000.0 })
        for (const double detune : { 1.0, 1.0145, 1.0 / 1.003 })
            for (const bool chorus : { false, true })
                for (const bool whole : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << frequency << " " << detune << (chorus ? " chorus" : "")
                                                     << (whole ? " whole" : ""));
                    const double a = juce::MathConstants<double>::twoPi * frequency / 48000.0;
                    const auto wide = fill (InstructionSet::avx512, a, detune, 1.0069, chorus, whole);
                    const auto narrow = fill (InstructionSet::avx2, a, detune, 1.0069, chorus, whole);
                    for (size_t k = 0; k < 8; ++k)
                        EXPECT_EQ (std::memcmp (wide.arrays[k].data(), narrow.arrays[k].data(),
                                                sizeof (wide.arrays[k])),
                                   0)
                            << "array " << k;
                }
}

TEST (VoiceParamKernels, LevelsFollowTheScalarRules)
{
    // Spectra with silent bands, so the active flags have something to find.
    alignas (64) PartialArray<float> levelsA {}, levelsB {};
    for (int p = 0; p < numPartials; ++p)
    {
        // Indices 3, 10, 17 and so on are silent in both spectra, so no morph brings them back.
        // Index 5 has 1/6 in A and 0 in B: it sounds until the morph reaches 1 and then falls
        // silent, which tests that the flags follow the morphed level and not either spectrum
        // alone.
        levelsA[(size_t) p] = p % 7 == 3 ? 0.0f : 1.0f / (float) (p + 1);
        levelsB[(size_t) p] = p % 7 == 3 ? 0.0f : (float) (p % 5) * 0.2f;
    }

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        int worst = 0;
        for (float oddEven : { -0.37f, 0.0f, 0.25f })
        {
            // Beyond ±1 the tilt is clamped, as the scalar rule does.
            for (int step = -1200; step <= 1200; step += 3)
            {
                const float tilt = (float) step * 0.001f;
                // Adding 1200 keeps the left side of each remainder from going negative, so
                // `count` runs from 1 to `numPartials` and `audible` from 0 to `numPartials`. The
                // two move at different speeds, so either can be the larger. The first step,
                // -1200, gives a count of 1, nothing audible and a morph of 0.
                const int count = 1 + (step + 1200) % numPartials;
                const int audible = (step + 1200) / 7 % (numPartials + 1);
                const float morph = (float) ((step + 1200) % 11) * 0.1f;

                alignas (64) PartialArray<float> base {}, factors, partialFactor, a, b, levels, audibleFlags, levelFlags;
                // The base factors are made with a tilt of 0, so they hold the odd-even balance
                // alone and the kernel has to apply the tilt itself. The expected factor further
                // down takes both at once from the scalar rule.
                computePartialFactors (oddEven, 0.0f, numPartials, base.data());
                VoiceParamKernels::LevelInputs in;
                in.factors = base.data();
                in.levelsA = levelsA.data();
                in.levelsB = levelsB.data();
                in.tilt = tilt;
                // The loop passes through exactly 0, since 1200 is a multiple of 3, so the
                // untilted case is covered too. There the kernel must still deliver the factors,
                // which are checked like the others.
                in.tilted = tilt != 0.0f;
                in.morph = morph;
                in.count = count;
                in.audible = audible;
                VoiceParamKernels::computeLevels (in, { factors.data(), partialFactor.data(), a.data(), b.data(),
                                                        levels.data(), audibleFlags.data(), levelFlags.data() });

                // Without the morphed levels (which the voice does not read) the rest is the same.
                alignas (64) PartialArray<float> unmorphed[6];
                // Only the fifth output is null. The level flags depend on the morphed levels, so
                // the kernel must still work these out even when it has nowhere to store them.
                VoiceParamKernels::computeLevels (in, { unmorphed[0].data(), unmorphed[1].data(), unmorphed[2].data(),
                                                        unmorphed[3].data(), nullptr, unmorphed[4].data(),
                                                        unmorphed[5].data() });
                // This list leaves out `levels` and must keep the order of the call above, because
                // the two sets are matched by index.
                const PartialArray<float>* withMorphed[] = { &factors, &partialFactor, &a, &b, &audibleFlags,
                                                             &levelFlags };
                for (size_t k = 0; k < 6; ++k)
                    ASSERT_EQ (std::memcmp (unmorphed[k].data(), withMorphed[k]->data(), sizeof (unmorphed[k])), 0)
                        << nameOf (set) << ", output " << k;

                for (int p = 0; p < stride; ++p)
                {
                    const auto i = (size_t) p;
                    const bool below = p < count;
                    if (p < numPartials)
                    {
                        const float expected = computePartialFactor (p + 1, oddEven, tilt);
                        // The factors are checked for every partial, also those at or past
                        // `count`: the cut applies to the outputs derived from them, not to the
                        // factors themselves.
                        worst = std::max (worst, ulpsBetween (factors[i], expected));
                    }
                    ASSERT_EQ (partialFactor[i], below ? factors[i] : 0.0f);
                    // Exact comparison is fair here, as each value is one product of the same two
                    // floats and so is rounded once in any build. Past `count` the result must be
                    // zero, padding included.
                    ASSERT_EQ (a[i], below ? factors[i] * levelsA[i] : 0.0f);
                    ASSERT_EQ (b[i], below ? factors[i] * levelsB[i] : 0.0f);
                    // A fused multiply-add rounds once where the plain form rounds twice.
                    ASSERT_NEAR (levels[i], a[i] + (b[i] - a[i]) * morph, 4e-7f);
                    ASSERT_EQ (audibleFlags[i], p < audible ? 1.0f : 0.0f) << p;
                    // Audible and sounding are separate. With a count of 4 and 6 audible partials,
                    // indices 4 and 5 have an audible flag of 1 but a level of 0, so their level
                    // flag is 0.
                    ASSERT_EQ (levelFlags[i], p < audible && levels[i] != 0.0f ? 1.0f : 0.0f) << p;
                }
            }
        }
        // A few units from the single-precision exponential and its argument.
        EXPECT_LE (worst, 6) << nameOf (set);
    }
}

TEST (VoiceParamKernels, CharacterWeightsFollowTheScalarRuleBitForBit)
{
    // Fundamentals from far below the fade (nothing changes) to where the
    // upper partials sit past both fades, with detune below, at and above 1,
    // a chorus ratio, and every start of the range (also one within a vector).
    constexpr double pi = 3.14159265358979323846;
    const double angles[] = { 0.001, 0.012, 0.0203, 0.031, 0.05, 0.2 };
    const double detunes[] = { 1.0, 1.0017, 1.0145, 0.99 };
    const int froms[] = { 0, 1, 3, 13, 36, 37, 49, 50 };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        for (const double a : angles)
            for (const double detune : detunes)
                for (const int from : froms)
                {
                    const double inverse = 1.0 / detune, chorusRatio = 1.007;
                    // Marked weights outside the range: they must stay.
                    std::vector<double> second (stride, -7.0), third (stride, -9.0);
                    // The expected arrays start as copies with the marks in them. Comparing the
                    // full stride later therefore also proves that nothing before `from` or in the
                    // padding was written.
                    std::vector<double> expectedSecond = second, expectedThird = third;
                    // The weights lie between 0 and 0.5 or 0.3, so none can equal the marks -7 and
                    // -9, and one partial in the range is enough for a change. If `from` is not
                    // below `numPartials` the range is empty, this stays false and the kernel must
                    // report no change.
                    bool expectedDiffers = false;
                    for (int p = from; p < numPartials; ++p)
                    {
                        const int n = p + 1;
                        const double dt = n == 1 ? 1.0 : (n % 2 == 0 ? inverse : detune);
                        const double angle = a * (double) n * dt * chorusRatio;
                        // `volatile` forces the product to be rounded to a double before the
                        // subtraction. Without it the compiler might fuse the two into one
                        // operation with a single rounding, and the last bit could differ from the
                        // kernel's.
                        const volatile double secondProduct = angle * (10.0 / pi);
                        const volatile double thirdProduct = angle * (15.0 / pi);
                        // The weight is full up to an angle of 0.4π and reaches zero at 0.5π,
                        // where twice the angle meets Nyquist. The third weight does the same
                        // between 4π/15 and π/3, where three times the angle meets it. For a =
                        // 0.2, no detune and n = 7 the angle is 1.4098 and the product 4.4875, so
                        // the second weight is 0.5 · 0.5125, about 0.256, and the third is 0.
                        expectedSecond[(size_t) p] = 0.5 * std::min (1.0, std::max (0.0, 5.0 - secondProduct));
                        expectedThird[(size_t) p] = 0.3 * std::min (1.0, std::max (0.0, 5.0 - thirdProduct));
                        expectedDiffers = true;   // every marked weight changes
                    }

                    const bool differs = VoiceParamKernels::computeCharacterWeights (a, detune, inverse, chorusRatio,
                                                                                     from, second.data(), third.data());
                    EXPECT_EQ (differs, expectedDiffers) << nameOf (set) << " a " << a << " from " << from;
                    // Comparing bytes also tells 0.0 from -0.0, which `==` would not. The scalar
                    // clamp yields a positive zero for a faded weight, so the kernel must as well.
                    EXPECT_EQ (0, std::memcmp (second.data(), expectedSecond.data(), sizeof (double) * stride))
                        << nameOf (set) << " a " << a << " detune " << detune << " from " << from;
                    EXPECT_EQ (0, std::memcmp (third.data(), expectedThird.data(), sizeof (double) * stride))
                        << nameOf (set) << " a " << a << " detune " << detune << " from " << from;

                    // Made again from the same inputs, nothing changes.
                    EXPECT_FALSE (VoiceParamKernels::computeCharacterWeights (a, detune, inverse, chorusRatio, from,
                                                                              second.data(), third.data()))
                        << nameOf (set);
                }
    }
}
