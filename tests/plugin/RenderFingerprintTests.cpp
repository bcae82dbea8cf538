#include "engine/Voice.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PatchRandomiser.h"
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"
#include "tests/TestSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// The instrument's output, bit for bit, for a table of renders: random
// patches and factory presets at several rates and block sizes, with a host
// tempo, controller events that split the synthesiser's render calls, and
// every vector build this processor has; further cases add to a patch what
// reaches the voice's rarer paths (glides, stolen notes and their tails, one
// output channel, the voice drive, "Save CPU", LFOs on the band levels, the
// accuracy tests' exact forms, host blocks longer than prepared). Each render
// is hashed and checked against tests/plugin/RenderFingerprints.txt.
//
// A change meant only to move code about must leave every hash as it is. When
// a change of sound is intended, write the list anew and say so in the commit:
//
//     TESSAVIN_WRITE_FINGERPRINTS=1 build/tessavin_tests --gtest_filter='*RenderFingerprint.*'
//
// (on a processor with AVX-512, so that every build's line is written).

namespace
{
    /** What a case changes on top of its patch, to reach paths of the voice a patch may not. */
    enum class Setup
    {
        patch,         ///< the patch as it is
        monoGlide,     ///< one voice gliding legato from note to note
        stealing,      ///< one voice for five notes: each cut note fades out in the tail, one cut mid-fade
        oneChannel,    ///< a one-channel output, two voices (so tails too)
        driveHigh,     ///< full voice drive from the start, the chord reaching C8
        driveRising,   ///< the voice drive rising from 0 under sounding notes
        saveCpu,       ///< quality "Save CPU"
        bandLfos,      ///< LFOs 2 to 4 on "Band Levels" (sines turned on, a plain shape), LFO 2 on tilt and odd/even
        reference,     ///< LFOs on "Band Levels", tilt and odd/even, a sine master LFO, all through the voices'
                       ///< exact forms (the accuracy tests' reference switches)
        recompute,     ///< every voice parameter worked out at every sub-block
        longBlocks,    ///< host blocks longer than the processor was prepared for
    };

    struct FingerprintCase
    {
        const char* name;
        double rate;
        int block;
        int seed;            ///< a random patch from this seed, or -1
        int factoryIndex;    ///< a factory preset, or -1
        bool hostTempo;
        Setup setup = Setup::patch;
    };

    const FingerprintCase cases[] = {
        { "random0-44k-512",       44100.0, 512,  0, -1, false },
        { "random1-48k-333",       48000.0, 333,  1, -1, true },
        { "random2-96k-64",        96000.0,  64,  2, -1, false },
        { "random3-48k-1",         48000.0,   1,  3, -1, false },
        { "random4-44k-1000",      44100.0, 1000, 4, -1, true },
        { "random5-48k-127",       48000.0, 127,  5, -1, true },
        { "factory7-48k-512",      48000.0, 512, -1,  7, false },
        { "factory31-44k-97",      44100.0,  97, -1, 31, true },
        { "factory58-96k-480",     96000.0, 480, -1, 58, false },
        { "factory84-48k-256",     48000.0, 256, -1, 84, true },
        { "factory102-48k-31",     48000.0,  31, -1, 102, false },
        { "mono6-48k-256",         48000.0, 256,  6, -1, false, Setup::monoGlide },
        { "steal7-44k-128",        44100.0, 128,  7, -1, true,  Setup::stealing },
        { "onechannel13-48k-96",   48000.0,  96, 13, -1, false, Setup::oneChannel },
        { "drive8-48k-512",        48000.0, 512,  8, -1, false, Setup::driveHigh },
        { "driverise9-96k-200",    96000.0, 200,  9, -1, true,  Setup::driveRising },
        { "savecpu10-48k-160",     48000.0, 160, 10, -1, false, Setup::saveCpu },
        { "bandlfos14-48k-333",    48000.0, 333, 14, -1, true,  Setup::bandLfos },
        { "reference11-44k-512",   44100.0, 512, 11, -1, true,  Setup::reference },
        { "recompute12-48k-77",    48000.0,  77, 12, -1, false, Setup::recompute },
        { "longblocks15-48k-700",  48000.0, 700, 15, -1, false, Setup::longBlocks },
    };

    /** The voices' test switches of a case, on for the lifetime of the object. */
    struct ScopedVoiceSwitches
    {
        explicit ScopedVoiceSwitches (Setup setup)
        {
            using Voice = TessavinAudioProcessor::Voice;
            const bool exact = setup == Setup::reference;
            Voice::setExactBandLevels (exact);
            Voice::setExactMasterLfo (exact);
            Voice::setExactVoiceParams (exact);
            Voice::setRecomputeVoiceParams (setup == Setup::recompute);
        }
        ~ScopedVoiceSwitches()
        {
            using Voice = TessavinAudioProcessor::Voice;
            Voice::setExactBandLevels (false);
            Voice::setExactMasterLfo (false);
            Voice::setExactVoiceParams (false);
            Voice::setRecomputeVoiceParams (false);
        }
        ScopedVoiceSwitches (const ScopedVoiceSwitches&) = delete;
        ScopedVoiceSwitches& operator= (const ScopedVoiceSwitches&) = delete;
    };

    /** FNV-1a over the bit patterns of every sample, channel by channel. */
    std::uint64_t hashOf (const juce::AudioBuffer<float>& buffer)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                std::uint32_t bits;
                const float value = buffer.getSample (c, i);
                std::memcpy (&bits, &value, sizeof bits);
                for (int byte = 0; byte < 4; ++byte)
                {
                    hash ^= (bits >> (8 * byte)) & 0xffu;
                    hash *= 0x100000001b3ull;
                }
            }
        return hash;
    }

    /** RenderFixture::render into one output channel. */
    juce::AudioBuffer<float> renderOneChannel (RenderFixture& fixture, int numSamples, const juce::MidiBuffer& events)
    {
        juce::AudioBuffer<float> out (1, numSamples);
        out.clear();
        for (int start = 0; start < numSamples; start += fixture.blockSize)
        {
            const int n = std::min (fixture.blockSize, numSamples - start);
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 1, start, n);
            juce::MidiBuffer midi;
            midi.addEvents (events, start, n, -start);
            fixture.processor.processBlock (block, midi);
        }
        return out;
    }

    /**
        A phrase of about two seconds: a chord that reaches high, a held low
        note under a moving mod wheel and pitch bend (events at odd offsets, so
        the synthesiser splits its render calls), releases, and a tail.
    */
    juce::AudioBuffer<float> renderCase (const FingerprintCase& c)
    {
        RenderFixture fixture (c.rate, c.block);
        FakePlayHead head;
        head.bpm = 123.0;
        head.ppq = 3.25;
        head.playing = true;
        if (c.hostTempo)
            fixture.processor.setPlayHead (&head);

        if (c.seed >= 0)
        {
            auto random = makeTestRandom (1000 + c.seed);
            randomizeProcessorPatch (fixture.processor, random);
        }
        else
        {
            fixture.processor.presetLibrary.applyByIndex (c.factoryIndex);
        }

        const auto routeLfo = [&fixture] (int lfo, int waveform, bool perNote, float speed,
                                          std::initializer_list<std::pair<int, float>> routes)
        {
            fixture.setParameter (makeLfoParamId (lfo, "Waveform"), (float) waveform);
            fixture.setParameter (makeLfoParamId (lfo, "Mode"), perNote ? 1.0f : 0.0f);
            fixture.setParameter (makeLfoParamId (lfo, "Sync"), 0.0f);
            fixture.setParameter (makeLfoParamId (lfo, "Speed"), speed);
            int route = 1;
            for (const auto& [target, depth] : routes)
            {
                fixture.setParameter (makeLfoParamId (lfo, "Target" + juce::String (route)), (float) target);
                fixture.setParameter (makeLfoParamId (lfo, "Depth" + juce::String (route)), depth);
                ++route;
            }
        };

        switch (c.setup)
        {
            case Setup::monoGlide:   fixture.setParameter ("mono", 1.0f); fixture.setParameter ("glide", 0.15f); break;
            case Setup::stealing:    fixture.setParameter ("mono", 0.0f); fixture.setParameter ("voiceCount", 0.0f); break;
            case Setup::oneChannel:  fixture.setParameter ("mono", 0.0f); fixture.setParameter ("voiceCount", 1.0f); break;
            case Setup::driveHigh:   fixture.setParameter ("voiceDrive", 1.0f); fixture.setParameter ("character", 0.6f); break;
            case Setup::driveRising: fixture.setParameter ("voiceDrive", 0.0f); break;
            case Setup::saveCpu:     fixture.setParameter ("quality", 1.0f); break;
            case Setup::bandLfos:
                routeLfo (1, 0, false, 3.7f, { { modBandLevels, 0.6f }, { modTilt, 0.5f }, { modOddEven, -0.4f } });
                routeLfo (2, 0, true, 1.3f, { { modBandLevels, 0.5f } });
                routeLfo (3, 1, true, 5.1f, { { modBandLevels, -0.4f } });
                break;
            case Setup::reference:
                fixture.setParameter ("lfoWaveform", 0.0f);
                fixture.setParameter ("lfoDepthA", 0.7f);
                fixture.setParameter ("lfoDepthB", -0.5f);
                routeLfo (1, 0, true, 2.9f, { { modBandLevels, 0.6f }, { modTilt, -0.6f }, { modOddEven, 0.5f } });
                routeLfo (2, 5, false, 4.3f, { { modBandLevels, 0.5f } });
                break;
            case Setup::longBlocks:  fixture.processor.prepareToPlay (c.rate, 256); break;
            case Setup::patch:
            case Setup::recompute:   break;
        }
        const ScopedVoiceSwitches switches (c.setup);

        const auto at = [&c] (double seconds) { return (int) (seconds * c.rate); };
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (1, 36, 0.9f), 0);
        for (const auto& [note, time] : { std::pair { 60, 0.05 }, { 67, 0.051 }, { 76, 0.0513 }, { 108, 0.3 } })
            events.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), at (time));

        for (int step = 0; step < 24; ++step)
        {
            const double t = 0.1 + 0.037 * step;
            events.addEvent (juce::MidiMessage::controllerEvent (1, 1, (step * 11) % 128), at (t) + 3);
            events.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + ((step % 5) - 2) * 1500), at (t + 0.011) + 1);
        }

        for (const auto& [note, time] : { std::pair { 60, 0.9 }, { 67, 0.95 }, { 76, 1.0 }, { 108, 1.1 }, { 36, 1.4 } })
            events.addEvent (juce::MidiMessage::noteOff (1, note), at (time));

        // The rising drive comes in under the held chord and the high note.
        int renderedSamples = 0;
        const auto raiseDrive = [&]
        {
            const bool crosses = renderedSamples < at (0.35) && renderedSamples + c.block >= at (0.35);
            renderedSamples += c.block;
            if (c.setup == Setup::driveRising && crosses)
                fixture.setParameter ("voiceDrive", 0.8f);
        };

        const auto out = c.setup == Setup::oneChannel ? renderOneChannel (fixture, at (2.0), events)
                                                      : fixture.render (at (2.0), events, raiseDrive);
        fixture.processor.setPlayHead (nullptr);
        return out;
    }

    std::string keyOf (const FingerprintCase& c, PartialKernels::InstructionSet set)
    {
        return std::string (c.name) + " " + TestInstructionSets::nameOf (set);
    }

    const char* const fingerprintFile = TESSAVIN_TESTS_FOLDER "/plugin/RenderFingerprints.txt";

    std::map<std::string, std::string> storedFingerprints()
    {
        std::map<std::string, std::string> stored;
        std::ifstream file (fingerprintFile);
        std::string line;
        while (std::getline (file, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words (line);
            std::string name, build, hash;
            if (words >> name >> build >> hash)
                stored[name + " " + build] = hash;
        }
        return stored;
    }

    std::string hexOf (std::uint64_t hash)
    {
        char text[17];
        std::snprintf (text, sizeof text, "%016llx", (unsigned long long) hash);
        return text;
    }

    class RenderFingerprint : public testing::TestWithParam<PartialKernels::InstructionSet> {};
}

TEST_P (RenderFingerprint, EveryRenderIsBitIdenticalToTheStoredOne)
{
    const auto set = GetParam();
    if (! PartialKernels::isSupported (set))
        GTEST_SKIP() << "this processor lacks the " << TestInstructionSets::nameOf (set) << " build";

    auto stored = storedFingerprints();
    const bool rewrite = std::getenv ("TESSAVIN_WRITE_FINGERPRINTS") != nullptr;
    const TestInstructionSets::ScopedInstructionSet chosen (set);

    for (const auto& c : cases)
    {
        const auto key = keyOf (c, set);
        const auto out = renderCase (c);
        ASSERT_TRUE (allFinite (out)) << key;
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 1.0e-3f) << key << " sounds";

        const auto hash = hexOf (hashOf (out));
        if (rewrite)
        {
            stored[key] = hash;
            continue;
        }

        const auto found = stored.find (key);
        ASSERT_NE (found, stored.end()) << "no stored fingerprint for " << key;
        EXPECT_EQ (found->second, hash) << key << ": the sound changed";
    }

    if (rewrite)
    {
        // Other builds' lines stay as they were, so a processor without
        // AVX-512 keeps that build's stored hashes.
        std::ofstream file (fingerprintFile);
        file << "# case build hash (see tests/plugin/RenderFingerprintTests.cpp before changing a line)\n";
        for (const auto& [key, hash] : stored)
            file << key << " " << hash << "\n";
        GTEST_SKIP() << "wrote the " << TestInstructionSets::nameOf (set) << " fingerprints to " << fingerprintFile;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryBuild, RenderFingerprint,
                          testing::Values (PartialKernels::InstructionSet::baseline,
                                           PartialKernels::InstructionSet::avx2,
                                           PartialKernels::InstructionSet::avx512),
                          [] (const testing::TestParamInfo<PartialKernels::InstructionSet>& p)
                          { return std::string (TestInstructionSets::nameOf (p.param)); });
