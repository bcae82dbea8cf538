#include "tests/AllocationCounter.h"
#include "tests/RenderFixture.h"

#include <map>

namespace
{
    using Settings = ChainFixture::Settings;

    void apply (ChainFixture& fixture, const Settings& settings)
    {
        fixture.apply (settings);
    }

    /** Every ID the chain reads. */
    const juce::StringArray& effectParameterIds()
    {
        static const juce::StringArray ids {
            "delayMode", "delayTime", "delayFree", "delayFeedback", "delayTone", "delayLevel",
            "reverbMode", "reverbSize", "reverbDecay", "reverbPreDelay", "reverbWidth", "reverbShimmer",
            "reverbDuck", "reverbGate", "reverbLevel",
            "driveCharacter", "driveAmount", "driveCrush", "driveTone", "driveMix",
            "compAmount", "compAttack", "compRelease", "compMix",
            "eqLowGain", "eqMidFreq", "eqMidGain", "eqHighFreq", "eqHighGain", "eqHighCut"
        };
        return ids;
    }

    /** Every effect on and strong. */
    const Settings everythingOn {
        { "driveCharacter", 3.0f }, { "driveAmount", 0.8f }, { "driveCrush", 0.3f }, { "driveTone", 0.6f },
        { "driveMix", 1.0f }, { "delayMode", 3.0f }, { "delayLevel", 0.7f }, { "delayFeedback", 0.8f },
        { "reverbMode", 4.0f }, { "reverbLevel", 0.7f }, { "reverbSize", 0.9f }, { "reverbPreDelay", 30.0f },
        { "compAmount", 0.8f }, { "eqLowGain", 6.0f }, { "eqMidGain", -4.0f }, { "eqHighGain", 5.0f },
        { "eqHighCut", 12000.0f }
    };

    constexpr float minusOneDb = 0.89125094f;
}

//==============================================================================
TEST (FxChain, EffectsAtZeroLevelOrMixPassTheSignalUnchanged)
{
    struct Case { const char* name; Settings settings; };
    const std::vector<Case> cases {
        { "defaults", {} },
        { "drive mix 0, Fuzz", { { "driveCharacter", 3.0f }, { "driveAmount", 1.0f }, { "driveCrush", 1.0f }, { "driveTone", 0.2f }, { "driveMix", 0.0f } } },
        { "drive mix 0, Scream", { { "driveCharacter", 5.0f }, { "driveAmount", 1.0f }, { "driveMix", 0.0f } } },
        { "drive amount 0, every other drive control up", { { "driveCharacter", 4.0f }, { "driveCrush", 1.0f }, { "driveTone", 0.0f }, { "driveMix", 1.0f } } },
        { "delay level 0", { { "delayMode", 3.0f }, { "delayFeedback", 1.0f }, { "delayTone", 0.0f } } },
        { "reverb level 0", { { "reverbMode", 4.0f }, { "reverbSize", 1.0f }, { "reverbShimmer", 1.0f } } },
        { "compressor mix 0", { { "compAmount", 1.0f }, { "compAttack", 0.5f }, { "compMix", 0.0f } } },
        { "EQ flat with the cut at 19990 Hz", { { "eqHighCut", 19990.0f }, { "eqMidFreq", 300.0f } } },
    };

    const auto input = TestSignal::noise (8192, 0.5f);

    for (const auto& c : cases)
    {
        ChainFixture fixture;
        apply (fixture, c.settings);
        const auto output = fixture.process (input, 512);
        EXPECT_TRUE (bitIdentical (input, output)) << c.name << ": differs by " << maxDifference (input, output);
    }
}

TEST (FxChain, OneLongBlockEqualsManyShortBlocksInEveryDelayAndReverbMode)
{
    // A long block must sound exactly like the same audio cut into small host
    // blocks; the shimmer's grain taps in particular must not read material
    // the long block has not yet written.
    constexpr int length = 48000;
    auto input = TestSignal::noise (length, 0.5f, 7);
    for (int c = 0; c < 2; ++c)
        input.clear (c, length / 4, length - length / 4);  // a burst, then the tail

    struct Case { std::string name; Settings settings; };
    std::vector<Case> cases;
    for (int mode = 0; mode < 4; ++mode)
        cases.push_back ({ "delay " + getDelayModeNames()[mode].toStdString(),
                           { { "delayMode", (float) mode }, { "delayLevel", 0.8f }, { "delayFeedback", 0.7f },
                             { "delayTime", 3.0f }, { "delayFree", 180.0f }, { "delayTone", 0.5f } } });
    for (int mode = 0; mode < 7; ++mode)
        cases.push_back ({ "reverb " + getReverbModeNames()[mode].toStdString(),
                           { { "reverbMode", (float) mode }, { "reverbLevel", 0.8f }, { "reverbSize", 0.8f },
                             { "reverbShimmer", 1.0f }, { "reverbPreDelay", 20.0f }, { "reverbGate", 60.0f } } });
    for (int character = 0; character < 6; ++character)
        cases.push_back ({ "drive " + getDriveCharacterNames()[character].toStdString(),
                           { { "driveCharacter", (float) character }, { "driveAmount", 0.7f }, { "driveCrush", 0.4f },
                             { "driveTone", 0.5f }, { "delayLevel", 0.5f }, { "reverbLevel", 0.5f },
                             { "compAmount", 0.7f }, { "eqMidGain", 6.0f }, { "eqHighCut", 9000.0f } } });

    for (const auto& c : cases)
    {
        std::map<int, juce::AudioBuffer<float>> outputs;
        for (int blockSize : { 8192, 64, 37 })
        {
            ChainFixture fixture (48000.0, 8192);
            apply (fixture, c.settings);
            // The sends fade in over their first block: let that happen on silence.
            auto warmUp = TestSignal::silence (16);
            fixture.processBlock (warmUp);
            outputs[blockSize] = fixture.process (input, blockSize);
        }

        EXPECT_TRUE (allFinite (outputs[8192])) << c.name;
        EXPECT_LT (maxDifference (outputs[8192], outputs[64]), 1.0e-5f) << c.name;
        EXPECT_LT (maxDifference (outputs[8192], outputs[37]), 1.0e-5f) << c.name;
    }
}

TEST (FxChain, NothingNonFiniteOrAboveMinusOneDbLeavesForAnySettings)
{
    const auto& ids = effectParameterIds();
    juce::Random random (1234);
    constexpr double rate = 44100.0;
    ChainFixture fixture (rate, 512);
    fixture.withLimiter = true;

    // Loud input: noise, a low sine, DC and the odd huge spike.
    const auto loud = [&random] (int n)
    {
        auto buffer = TestSignal::noise (n, 4.0f, random.nextInt());
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.addSample (c, i, 8.0f * (float) std::sin (0.01 * i) + 1.5f
                                            + (random.nextInt (500) == 0 ? 200.0f : 0.0f));
        return buffer;
    };

    int blocks = 0;
    const auto check = [&] (const juce::String& what, int n, double bpm)
    {
        auto block = loud (n);
        fixture.processBlock (block, bpm);
        ++blocks;
        ASSERT_TRUE (allFinite (block)) << what << " block " << blocks;
        ASSERT_LT (block.getMagnitude (0, n), minusOneDb) << what;  // every channel
    };

    const auto randomise = [&]
    {
        for (const auto& id : ids)
            fixture.setNormalised (id, random.nextFloat());
    };

    // Each parameter to both ends of its range, the others at random values.
    for (const auto& id : ids)
    {
        for (float end : { 0.0f, 1.0f })
        {
            randomise();
            fixture.setNormalised (id, end);
            for (int b = 0; b < 4; ++b)
                check (id + " at " + juce::String (end), 256, 120.0);
        }
    }

    // Every parameter at an end at once, in random combinations.
    for (int round = 0; round < 40; ++round)
    {
        for (const auto& id : ids)
            fixture.setNormalised (id, random.nextBool() ? 1.0f : 0.0f);
        for (int b = 0; b < 3; ++b)
            check ("extremes", 512, 120.0);
    }

    // Random values, modulation offsets beyond their range, odd block sizes
    // (some longer than prepared) and odd tempos.
    const double tempos[] = { 120.0, 0.0, -50.0, 5000.0, std::numeric_limits<double>::quiet_NaN() };
    for (int round = 0; round < 200; ++round)
    {
        randomise();
        auto& offsets = fixture.chain.modOffsets;
        for (float* offset : { &offsets.driveAmount, &offsets.driveTone, &offsets.delayLevel, &offsets.reverbLevel,
                               &offsets.delayFeedback, &offsets.delayTone, &offsets.reverbDecay, &offsets.driveCrush,
                               &offsets.delayTime })
            *offset = random.nextFloat() * 4.0f - 2.0f;

        check ("random", 1 + random.nextInt (round % 10 == 0 ? 2000 : 700), tempos[random.nextInt (5)]);
        if (round % 25 == 0)
            fixture.chain.resetRequested.store (true);
    }
}

TEST (FxChain, LimiterHoldsBelowMinusOneDbWithSixDbMasterGainAllBandsAndFullDrive)
{
    // A dense 50-partial tone, every EQ band at +15 dB, full drive, then the
    // master volume's +6 dB before the limiter, as block processing runs them.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int length = 47 * blockSize;   // whole blocks: the last one must not read past the tone
    juce::AudioBuffer<float> allBands (2, length);
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        for (int band = 1; band <= 50; ++band)
            x += std::sin (juce::MathConstants<double>::twoPi * 110.0 * band * i / rate);
        for (int c = 0; c < 2; ++c)
            allBands.setSample (c, i, (float) x);
    }

    for (int character = 0; character < 6; ++character)
    {
        ChainFixture fixture (rate, blockSize);
        apply (fixture, { { "driveCharacter", (float) character }, { "driveAmount", 1.0f }, { "driveMix", 1.0f },
                          { "eqLowGain", 15.0f }, { "eqMidGain", 15.0f }, { "eqHighGain", 15.0f },
                          { "delayLevel", 1.0f }, { "delayFeedback", 1.0f }, { "reverbLevel", 1.0f },
                          { "compAmount", 1.0f } });

        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, allBands, c, start, blockSize);
            fixture.processBlock (block);
            block.applyGain (juce::Decibels::decibelsToGain (6.0f));
            fixture.limiter.process (block, 2, blockSize);

            ASSERT_TRUE (allFinite (block));
            ASSERT_LT (block.getMagnitude (0, blockSize), minusOneDb) << getDriveCharacterNames()[character];
        }
    }
}

//==============================================================================
TEST (FxChain, ResetRequestFadesARingingReturnBeforeClearing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    ChainFixture fixture (rate, block);
    apply (fixture, { { "reverbLevel", 1.0f }, { "reverbSize", 0.9f }, { "delayLevel", 1.0f }, { "delayFeedback", 0.9f } });

    fixture.process (TestSignal::impulse (4800, 1000), block);
    const auto ringing = fixture.process (TestSignal::silence (block), block);
    ASSERT_GT (peak (ringing, 0), 1.0e-3f);

    fixture.chain.resetRequested.store (true);
    const int fadeSamples = (int) (0.01 * rate);  // 480
    const auto after = fixture.process (TestSignal::silence (fadeSamples + 4 * block), block);

    // Faded, not cut: the first samples still sound, the last of the fade is near silent.
    EXPECT_GT (peak (after, 0, 0, 16), 1.0e-4f);
    EXPECT_LT (peak (after, 0, fadeSamples - 8, 8), peak (after, 0, 0, 8) * 0.05f);

    // Once the fade is done, delay and reverb are cleared: silence in, silence out.
    const int clearedFrom = (fadeSamples / block + 1) * block;
    EXPECT_EQ (peak (after, 0, clearedFrom), 0.0f);
    EXPECT_EQ (peak (after, 1, clearedFrom), 0.0f);

    // The returns are back at full level for new material.
    const auto fresh = fixture.process (TestSignal::impulse (9600, 0), block);
    EXPECT_GT (peak (fresh, 0, 1), 1.0e-3f);
}

TEST (FxChain, ResetRequestWithoutTailClearsAtOnce)
{
    ChainFixture fixture (48000.0, 256);
    // Nothing has rung yet: the request clears at once, and the first block plays normally.
    apply (fixture, { { "delayLevel", 1.0f }, { "delayFeedback", 0.5f } });
    fixture.chain.resetRequested.store (true);
    const auto output = fixture.process (TestSignal::impulse (48000, 1000), 256);
    // The first echo (1/8. at 120 bpm) is at full level: no fade was applied.
    EXPECT_GT (output.getSample (0, 1000 + 18000), 0.4f);
}

TEST (FxChain, TailKeepsTheDelayCirculatingUnheardUntilItRunsOut)
{
    constexpr double rate = 48000.0;
    ChainFixture fixture (rate, 480);
    // 1/8 at 120 bpm = 0.25 s; high feedback keeps echoes going for seconds.
    apply (fixture, { { "delayLevel", 1.0f }, { "delayFeedback", 0.95f }, { "delayTime", 3.0f }, { "delayTone", 1.0f } });
    fixture.process (TestSignal::impulse (4800, 1000), 480);

    fixture.setParameter ("delayLevel", 0.0f);
    const auto muted = fixture.process (TestSignal::silence (24000), 480);
    EXPECT_EQ (peak (muted, 0, 4800), 0.0f) << "the return fades out in 20 ms";

    fixture.setParameter ("delayLevel", 1.0f);
    const auto back = fixture.process (TestSignal::silence (24000), 480);
    EXPECT_GT (peak (back, 0), 0.01f) << "raising the level within the tail brings the echoes back";

    // Low feedback, level off: the echoes die away, the tail runs out, and from
    // then on the chain passes input untouched.
    fixture.setParameter ("delayFeedback", 0.0f);
    fixture.setParameter ("delayLevel", 0.0f);
    fixture.process (TestSignal::silence (3 * 48000), 480);
    const auto input = TestSignal::noise (4800, 0.5f);
    EXPECT_TRUE (bitIdentical (input, fixture.process (input, 480)));
}

//==============================================================================
TEST (FxChain, AllocatesNothingWhileProcessingPreparedBlockSizes)
{
    {
        // The counter sees both C++ and JUCE allocations.
        AllocationScope probe;
        std::vector<int> vector (100);
        juce::AudioBuffer<float> buffer (2, 100);
        ASSERT_GE (probe.getCount(), 2);
    }

    for (int character = 0; character < 6; ++character)
    {
        for (int reverbMode = 0; reverbMode < 7; ++reverbMode)
        {
            ChainFixture fixture (48000.0, 512);
            for (const auto& [id, value] : everythingOn)
                fixture.setParameter (id, value);
            fixture.setParameter ("driveCharacter", (float) character);
            fixture.setParameter ("reverbMode", (float) reverbMode);
            fixture.withLimiter = true;

            auto input = TestSignal::noise (512, 0.5f);
            long allocations = 0;
            for (int b = 0; b < 12; ++b)
            {
                auto block = input;
                const int n = b % 3 == 0 ? 512 : 100 + b;  // hosts vary the block size
                block.setSize (2, n, true);
                if (b == 6)
                {
                    fixture.setParameter ("driveAmount", 0.3f);  // ramps while processing
                    fixture.setParameter ("eqMidFreq", 5000.0f);
                    fixture.chain.resetRequested.store (true);
                }

                AllocationScope counter;
                fixture.processBlock (block);
                allocations += counter.getCount();
            }
            EXPECT_EQ (allocations, 0) << getDriveCharacterNames()[character] << " / "
                                       << getReverbModeNames()[reverbMode];
        }
    }
}

TEST (FxChain, BlockLongerThanPreparedIsProcessedInFull)
{
    const auto input = TestSignal::noise (2048, 0.5f);
    for (int character : { 3, 5 })
    {
        ChainFixture small (48000.0, 256), large (48000.0, 2048);
        for (auto* fixture : { &small, &large })
        {
            for (const auto& [id, value] : everythingOn)
                fixture->setParameter (id, value);
            fixture->setParameter ("driveCharacter", (float) character);
        }

        const auto grown = small.process (input, 2048);
        const auto expected = large.process (input, 2048);
        EXPECT_LT (maxDifference (grown, expected), 1.0e-6f) << getDriveCharacterNames()[character];
        EXPECT_GT (peak (grown, 0, 1900), 0.01f);
    }
}

TEST (FxChain, OneChannelIsProcessedLikeIdenticalStereoSides)
{
    const auto single = TestSignal::noise (9600, 0.5f, 3, 1);

    for (int delayMode : { 0, 2 })
    {
        ChainFixture monoFixture, stereoFixture;
        for (auto* fixture : { &monoFixture, &stereoFixture })
        {
            for (const auto& [id, value] : everythingOn)
                fixture->setParameter (id, value);
            fixture->setParameter ("delayMode", (float) delayMode);
            fixture->setParameter ("reverbMode", 0.0f);
            // The reverb's sides differ, so a stereo compressor detects on a
            // different mix than a mono one: leave it out.
            fixture->setParameter ("compAmount", 0.0f);
        }
        // Ping Pong needs two outputs; with one it repeats like Normal.
        stereoFixture.setParameter ("delayMode", 0.0f);

        juce::AudioBuffer<float> identicalSides (2, single.getNumSamples());
        identicalSides.copyFrom (0, 0, single, 0, 0, single.getNumSamples());
        identicalSides.copyFrom (1, 0, single, 0, 0, single.getNumSamples());

        const auto mono = monoFixture.process (single, 480);
        const auto both = stereoFixture.process (identicalSides, 480);

        float difference = 0.0f;
        for (int i = 0; i < mono.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (mono.getSample (0, i) - both.getSample (0, i)));
        EXPECT_LT (difference, 1.0e-6f) << getDelayModeNames()[delayMode];
    }
}

TEST (FxChain, ChannelsBeyondTheSecondPassUntouched)
{
    ChainFixture fixture;
    for (const auto& [id, value] : everythingOn)
        fixture.setParameter (id, value);

    const auto input = TestSignal::noise (4096, 0.5f, 5, 4);
    const auto output = fixture.process (input, 512);

    for (int c = 2; c < 4; ++c)
        EXPECT_EQ (std::memcmp (input.getReadPointer (c), output.getReadPointer (c), sizeof (float) * 4096), 0) << c;
    EXPECT_GT (maxDifference (input, output), 0.01f);
}

TEST (FxChain, ProcessorRunsTheChainInItsBlock)
{
    // The processor must run every stage at any settings without producing
    // anything non-finite; the limiter may act, but never beyond its range.
    RenderFixture fixture (44100.0, 256);
    juce::Random random (99);
    for (int round = 0; round < 30; ++round)
    {
        for (const auto& id : effectParameterIds())
            fixture.processor.parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
        const auto output = fixture.render (1024, RenderFixture::noteOn (60));
        ASSERT_TRUE (allFinite (output));
    }
    const float minGain = fixture.processor.limiter.blockMinGain.load();
    EXPECT_GT (minGain, 0.0f);
    EXPECT_LE (minGain, 1.0f);
}

TEST (FxChain, ProcessesSafelyBeforeTheHostPrepares)
{
    TestProcessorStub stub;
    FxChain chain (stub.parameters);
    for (const auto& [id, value] : everythingOn)
    {
        auto* parameter = stub.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    auto block = TestSignal::noise (1024, 0.5f);
    chain.beginBlock (1024);
    chain.processDrive (block, 2, 1024);
    chain.processSends (block, 2, 1024);
    chain.processDelayReverb (block, 2, 1024, 120.0);
    chain.processCompressor (block, 2, 1024);
    chain.processEq (block, 2, 1024);
    EXPECT_TRUE (allFinite (block));
}

//==============================================================================
namespace
{
    /** Settings whose tails ring longest or hold the most state while they sleep. */
    std::vector<std::pair<std::string, Settings>> longTailCases()
    {
        std::vector<std::pair<std::string, Settings>> cases;
        cases.push_back ({ "everything on", everythingOn });
        for (int mode = 0; mode < 7; ++mode)
            cases.push_back ({ "reverb " + getReverbModeNames()[mode].toStdString() + " at full size and decay",
                               { { "reverbMode", (float) mode }, { "reverbLevel", 1.0f }, { "reverbSize", 1.0f },
                                 { "reverbDecay", 1.0f }, { "reverbShimmer", 1.0f }, { "reverbGate", 500.0f } } });
        for (int mode = 0; mode < 4; ++mode)
            cases.push_back ({ "delay " + getDelayModeNames()[mode].toStdString(),
                               { { "delayMode", (float) mode }, { "delayLevel", 1.0f }, { "delayFeedback", 0.6f },
                                 { "delayTone", 1.0f }, { "delayTime", 6.0f }, { "delayFree", 500.0f } } });
        cases.push_back ({ "Scream into a compressor and EQ",
                           { { "driveCharacter", 5.0f }, { "driveAmount", 1.0f }, { "compAmount", 1.0f },
                             { "eqLowGain", 12.0f }, { "eqHighCut", 2000.0f } } });
        return cases;
    }

    /** Seconds of silence after which the chain's output is exactly zero, or -1 if it never is within limit. */
    double secondsToExactSilence (ChainFixture& fixture, double limitSeconds)
    {
        const int second = (int) fixture.sampleRate;
        for (int s = 0; s < (int) limitSeconds; ++s)
        {
            const auto output = fixture.process (TestSignal::silence (second), 512);
            if (output.getMagnitude (0, second - 512, 512) == 0.0f && fixture.chain.isIdle())
                return s + 1;
        }
        return -1.0;
    }
}

TEST (FxChainIdle, EveryTailEndsInExactZerosAndStaysThere)
{
    // Sub-threshold tails (and the reverb's own rounding residue) end in zeros;
    // a tail never stops above that.
    for (const auto& [name, settings] : longTailCases())
    {
        SCOPED_TRACE (name);
        ChainFixture fixture (48000.0, 512, settings);
        fixture.process (TestSignal::noise (24000, 0.8f, 3), 512);

        const double seconds = secondsToExactSilence (fixture, 40.0);
        ASSERT_GT (seconds, 0.0) << "still sounding after 40 s: " << name;

        // Asleep, silence stays exactly silent.
        const auto after = fixture.process (TestSignal::silence (48000), 512);
        EXPECT_EQ (after.getMagnitude (0, 0, 48000), 0.0f);
        EXPECT_EQ (after.getMagnitude (1, 0, 48000), 0.0f);
        EXPECT_TRUE (fixture.chain.isIdle());
    }
}

TEST (FxChainIdle, ASleepingChainWakesExactlyLikeAFreshOne)
{
    // The second note after the tail has ended must sound sample for sample like
    // the same note into a chain that never played before, fed as many samples of
    // silence: sleeping leaves no trace (the crush clock, the tape wobble, the
    // shimmer's grains and every ramp run on as if it had processed).
    const auto note = TestSignal::noise (9600, 0.6f, 9);

    for (const auto& [name, settings] : longTailCases())
    {
        for (const int blockSize : { 512, 37 })
        {
            SCOPED_TRACE (name + ", blocks of " + std::to_string (blockSize));
            ChainFixture played (48000.0, 512, settings);
            played.process (note, blockSize);
            int silentSamples = 0;
            while (! played.chain.isIdle() && silentSamples < 48000 * 40)
            {
                played.process (TestSignal::silence (4800), blockSize);
                silentSamples += 4800;
            }
            ASSERT_TRUE (played.chain.isIdle());

            // The compressor's gain reduction releases on its own time (it does not sleep).
            constexpr int release = 48000 * 5;
            played.process (TestSignal::silence (release), blockSize);

            ChainFixture fresh (48000.0, 512, settings);
            fresh.process (TestSignal::silence (note.getNumSamples() + silentSamples + release), blockSize);

            const auto again = played.process (note, blockSize);
            const auto first = fresh.process (note, blockSize);
            EXPECT_TRUE (bitIdentical (again, first)) << "differs by " << maxDifference (again, first);
        }
    }
}

TEST (FxChainIdle, SleepingChangesNothingButTheEndOfTheTail)
{
    // Against the same chain that never sleeps: the two differ only by what was
    // cut: tails below -140 dBFS, and the reverb's rounding residue (below
    // -80 dBFS at the reverb, lifted by compressor makeup and EQ boost here).
    const auto note = TestSignal::noise (9600, 0.6f, 4);

    for (const auto& [name, settings] : longTailCases())
    {
        SCOPED_TRACE (name);
        ChainFixture sleeping (48000.0, 512, settings);
        ChainFixture awake (48000.0, 512, settings);
        awake.chain.setIdleDetection (false);

        float largest = 0.0f;
        const auto both = [&] (const juce::AudioBuffer<float>& input)
        {
            largest = std::max (largest, maxDifference (sleeping.process (input, 512), awake.process (input, 512)));
        };

        both (note);
        for (int s = 0; s < 30; ++s)
            both (TestSignal::silence (48000));
        EXPECT_TRUE (sleeping.chain.isIdle());
        EXPECT_FALSE (awake.chain.isIdle());
        both (note);
        EXPECT_LT (largest, 3.0e-4f) << name;
    }
}

TEST (FxChainIdle, FallingAsleepAndWakingAllocateNothing)
{
    ChainFixture fixture (48000.0, 512, everythingOn);
    auto block = TestSignal::noise (512, 0.5f);
    fixture.processBlock (block);

    long allocations = 0;
    for (int b = 0; b < 48000 * 30 / 512 && ! fixture.chain.isIdle(); ++b)
    {
        auto silent = TestSignal::silence (512);
        AllocationScope counter;
        fixture.processBlock (silent);
        allocations += counter.getCount();
    }
    ASSERT_TRUE (fixture.chain.isIdle());

    auto note = TestSignal::noise (512, 0.5f, 2);
    {
        AllocationScope counter;
        fixture.processBlock (note);
        allocations += counter.getCount();
    }
    EXPECT_FALSE (fixture.chain.isIdle());
    EXPECT_EQ (allocations, 0);
}
