/*
 * Renders named patches twice and reduces each pair of buffers to an RMS and a peak difference in
 * decibels. A case's setup function fills a fresh RenderFixture, and scoped objects choose the
 * plain or the engine pass and the instruction set, so they have to stay alive for the whole
 * render. The same list of cases serves two comparisons: engine against plain pass in each
 * supported build, and the other builds against the first. A last test changes the band count
 * while a note is held, which the list cannot express.
 */
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"
#include "tests/engine/FastLfoPatch.h"
#include "tests/engine/ReferencePass.h"

#include <cstdio>
#include <functional>

// The engine's partial pass against the plain one (tests/engine/ReferencePass.h):
// the same notes rendered through both, with the effects off (the effect chain
// would amplify last-bit differences, and the bound is on the voices). Per case
// the difference must stay 100 dB below the reference's RMS and its largest
// sample 80 dB below the reference's peak; a 10 s note must not drift.

using namespace TestInstructionSets;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int noteA1 = 33, noteA4 = 69, noteA6 = 93;

    /** Effects off, whatever a patch holds: the dry voice sum reaches the output. */
    void effectsOff (RenderFixture& f)
    {
        // These values overwrite what the patch has set, so this must run after the patch is
        // loaded: fullLoad calls it at its end and the preset cases after applyByIndex.
        const std::pair<const char*, float> values[] = {
            { "delayLevel", 0.0f }, { "reverbLevel", 0.0f }, { "driveAmount", 0.0f }, { "driveMix", 0.0f },
            { "compAmount", 0.0f }, { "compMix", 0.0f }, { "eqLowGain", 0.0f }, { "eqMidGain", 0.0f },
            { "eqHighGain", 0.0f }, { "eqHighCut", 20000.0f }, { "masterVolume", -12.0f },
        };
        for (const auto& [id, value] : values)
            f.setParameter (id, value);
    }

    // Sets each band, so nothing of an earlier spectrum remains. The function receives the band
    // number counted from 1, so 100 / band gives 100, 50, 33.3 and so on and never divides by
    // zero.
    void setBands (RenderFixture& f, const std::function<float (int)>& level)
    {
        for (int band = 1; band <= TessavinIds::numBands; ++band)
            f.setParameter (makeHarmonicParamId (band), level (band));
    }

    // A target parameter holds the name's position in this list. Looking it up keeps the patches
    // right if the list is reordered, but the spelling must match exactly.
    int targetCode (const char* name) { return getModTargetNames().indexOf (name); }

    /** The benchmark's full load (see bench/FullLoadBench.cpp) without its effects. */
    void fullLoad (RenderFixture& f, bool moving)
    {
        // Starts from the defaults, so the result depends only on what is set below.
        f.processor.resetPatchParameters();
        // With moving false, the spectral envelope's amounts are all 0 and the shape stands still;
        // with true, the same patch sweeps count, slope and formant. Both variants set the same
        // parameters, so they differ in nothing else.
        const std::pair<const char*, float> voice[] = {
            { "quality", 0.0f }, { "voiceCount", 5.0f }, { "mono", 0.0f }, { "bandCount", 50.0f },
            { "chorus", 12.0f }, { "character", 0.5f }, { "voiceDrive", 0.3f }, { "stereoSpread", 1.0f },
            { "detune", 3.0f }, { "morph", 0.4f },
            { "attack", 0.005f }, { "decay", 0.2f }, { "sustain", 0.8f }, { "release", 0.4f },
            { "env3Depth1", 0.5f }, { "env3Sustain", 0.6f },
            { "spectralEnvAmount", moving ? 1.0f : 0.0f }, { "filterAttack", 4.0f }, { "filterDecay", 5.0f },
            { "filterSustain", 0.2f }, { "spectralBandsAmount", moving ? -30.0f : 0.0f },
            { "spectralSlopeAmount", moving ? 10.0f : 0.0f }, { "spectralBulkPositionAmount", moving ? 20.0f : 0.0f },
            { "spectralBulkWidthAmount", moving ? 4.0f : 0.0f }, { "spectralBulkHeightAmount", moving ? 0.6f : 0.0f },
        };
        for (const auto& [id, value] : voice)
            f.setParameter (id, value);
        // Set apart from the table because its code has to be looked up. The matching depth of 0.5
        // is already in the table.
        f.setParameter ("env3Target1", (float) targetCode ("Morph"));

        const float speeds[] = { 1.3f, 2.9f, 5.1f };
        // k runs from 0 to 2 for LFOs 2 to 4. Their unequal speeds keep the three from repeating
        // in step, and each drives band levels, pitch and tilt at once.
        for (int k = 0; k < 3; ++k)
        {
            const auto prefix = "lfo" + juce::String (k + 2);
            f.setParameter (prefix + "Mode", 1.0f);
            f.setParameter (prefix + "Speed", speeds[k]);
            f.setParameter (prefix + "Target1", (float) targetCode ("Band Levels"));
            f.setParameter (prefix + "Depth1", 0.4f);
            f.setParameter (prefix + "Target2", (float) targetCode ("Pitch"));
            f.setParameter (prefix + "Depth2", 0.1f);
            f.setParameter (prefix + "Target3", (float) targetCode ("Tilt"));
            f.setParameter (prefix + "Depth3", 0.3f);
        }
        effectsOff (f);
    }

    /** The steady full load with LFOs 2 to 4 fast and at full depth on the band levels, shared or per note. */
    void fastBandLfos (RenderFixture& f, bool perNote)
    {
        // Supplies the routes: only mode, speed and the first depth are changed below, and that
        // depth acts on the band levels because fullLoad made them target 1. The pitch and tilt
        // routes stay on.
        fullLoad (f, false);
        const float speeds[] = { 4.7f, 7.3f, 10.0f };
        for (int k = 0; k < 3; ++k)
        {
            const auto prefix = "lfo" + juce::String (k + 2);
            f.setParameter (prefix + "Mode", perNote ? 1.0f : 0.0f);
            f.setParameter (prefix + "Speed", speeds[k]);
            f.setParameter (prefix + "Depth1", 1.0f);
        }
    }

    // A patch and the notes to play on it. setUp runs once per render on a new fixture, so it must
    // set everything it relies on. The notes start together at sample 0 and are released after
    // three quarters of the time.
    struct AccuracyCase
    {
        std::string name;
        std::function<void (RenderFixture&)> setUp;
        std::vector<int> notes;
        // The length also selects checks: from 10 s on a case is tested for drift, and above 2 s
        // it is left out of the comparison between builds.
        double seconds = 2.0;
        int block = 512;   ///< the host's block size
    };

    std::vector<AccuracyCase> accuracyCases()
    {
        std::vector<AccuracyCase> cases;
        // Falls with the square root of the band, so band 50 still has a level of 14.1 where 1/n
        // would leave 2. Errors in the high partials then weigh more in the result.
        const auto fiftyPartials = [] (RenderFixture& f)
        {
            f.usePlainPatch();
            setBands (f, [] (int band) { return 100.0f / std::sqrt ((float) band); });
            f.setParameter ("character", 0.2f);
        };

        cases.push_back ({ "50 partials, A1", fiftyPartials, { noteA1 } });
        cases.push_back ({ "50 partials, A6", fiftyPartials, { noteA6 } });
        cases.push_back ({ "single partial, A4", [] (RenderFixture& f)
                           {
                               f.usePlainPatch();
                               f.setParameter ("harmonic1", 100.0f);
                           }, { noteA4 } });
        cases.push_back ({ "1/n, character, chorus, detune, spread", [] (RenderFixture& f)
                           {
                               f.usePlainPatch();
                               setBands (f, [] (int band) { return 100.0f / (float) band; });
                               f.setParameter ("character", 0.7f);
                               f.setParameter ("chorus", 14.0f);
                               f.setParameter ("detune", 6.0f);
                               f.setParameter ("stereoSpread", 1.0f);
                           }, { 45 } });

        // Sixteen neighbouring semitones, 36 to 51, all held at once.
        std::vector<int> chord;
        for (int i = 0; i < 16; ++i)
            chord.push_back (36 + i);
        cases.push_back ({ "full-load chord, steady", [] (RenderFixture& f) { fullLoad (f, false); }, chord });
        cases.push_back ({ "full-load chord, moving", [] (RenderFixture& f) { fullLoad (f, true); }, chord });
        // Small host blocks: the per-note LFOs' band sines turn on from one
        // render call to the next.
        cases.push_back ({ "full-load chord, steady, blocks of 32", [] (RenderFixture& f) { fullLoad (f, false); }, chord,
                           2.0, 32 });
        // The shape swept fast: the spectral envelope's corners fall inside
        // sub-blocks, and between them a narrow formant crosses more than a band
        // per sub-block while the edge and the slope move. Gains taken on a line
        // between a sub-block's ends where they bend would show here.
        cases.push_back ({ "formant swept within sub-blocks", [] (RenderFixture& f)
                           {
                               f.usePlainPatch();
                               setBands (f, [] (int band) { return 100.0f / (float) band; });
                               const std::pair<const char*, float> values[] = {
                                   { "quality", 0.0f }, { "spectralBulk", 0.7f }, { "spectralBulkPosition", 4.0f },
                                   { "spectralBulkWidth", 0.6f }, { "spectralSlope", 0.0f },
                                   { "spectralEnvAmount", 1.0f }, { "filterAttack", 0.015f },
                                   { "filterDecay", 0.025f }, { "filterSustain", 0.4f }, { "filterRelease", 0.03f },
                                   { "spectralBandsAmount", -20.0f }, { "spectralBulkPositionAmount", 30.0f },
                               };
                               for (const auto& [id, value] : values)
                                   f.setParameter (id, value);
                               // The depth per band is written straight to the processor's
                               // atomics. A band at depth 0 ignores the envelope's shape, so
                               // without this the sweep set up above could not be heard in it.
                               for (auto& depth : f.processor.bandSpectralDepth)
                                   depth.store (1.0f);
                           }, { 40, 52 } });
        // The same patch and notes as the next case, apart from the LFO mode and the block size.
        cases.push_back ({ "LFOs 2 to 4 shared and fast on the band levels",
                           [] (RenderFixture& f) { fastBandLfos (f, false); }, { 40, 47, 52 } });
        cases.push_back ({ "LFOs 2 to 4 per note and fast on the band levels, blocks of 96",
                           [] (RenderFixture& f) { fastBandLfos (f, true); }, { 40, 47, 52 }, 2.0, 96 });

        // Each shape computed per band (and per sample on the master LFO), fast.
        for (const char* shape : { "Random", "S&H", "Drawn", "Stepped", "Ramped" })
            cases.push_back ({ std::string (shape) + " at 10 Hz as the master LFO and on the band levels",
                               [shape] (RenderFixture& f) { useFastLfoPatch (f, shape); }, { 40, 47, 52 } });

        // The voice drive from G6 up, where a voice sums every partial above
        // the drive's split apart and its lower pass has none.
        cases.push_back ({ "voice drive, G6 to C8", [] (RenderFixture& f)
                           {
                               f.usePlainPatch();
                               setBands (f, [] (int band) { return 100.0f / (float) band; });
                               f.setParameter ("voiceDrive", 0.6f);
                               f.setParameter ("character", 0.3f);
                           }, { 91, 96, 108 }, 1.0 });

        // Ten factory sounds spread over the bank, which is ordered by category.
        for (int i = 0; i < 10; ++i)
        {
            // Integer division gives 3, 13, 23, 33, 44, 54, 64, 75, 85 and 95. The index is
            // captured by value because the setup runs long after this loop has ended.
            const int index = i * 103 / 10 + 3;
            cases.push_back ({ "preset " + std::to_string (index), [index] (RenderFixture& f)
                               {
                                   f.processor.presetLibrary.applyByIndex (index);
                                   effectsOff (f);
                               }, { 48, 55, 64 } });
        }

        // Long enough for a small error per sample in a partial's phase to add up, which a 2 s
        // case could hide.
        cases.push_back ({ "10 s sustained note, A6, chorus and character", [] (RenderFixture& f)
                           {
                               f.usePlainPatch();
                               setBands (f, [] (int band) { return 100.0f / (float) band; });
                               f.setParameter ("character", 0.4f);
                               f.setParameter ("chorus", 8.0f);
                               f.setParameter ("detune", 2.0f);
                           }, { noteA6 }, 10.0 });
        return cases;
    }

    // Plays one case and returns the whole output, release included. Both passes go through here,
    // so they get the same patch, events and block size.
    juce::AudioBuffer<float> renderCase (const AccuracyCase& c, bool reference)
    {
        // The optional turns the plain pass on only when asked. It is declared before the fixture,
        // so the choice already holds while the fixture is built and is undone only after the
        // fixture is gone.
        std::optional<ReferencePass::ScopedReference> scoped;
        if (reference)
            scoped.emplace();

        // A new fixture for each render keeps voices, phases and parameters of one pass out of the
        // next.
        RenderFixture f (rate, c.block);
        c.setUp (f);

        // A 2 s case has 96000 samples with the note-offs at 72000, so the last quarter compares
        // the release.
        const int total = (int) (c.seconds * rate);
        juce::MidiBuffer events;
        for (int note : c.notes)
        {
            events.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            events.addEvent (juce::MidiMessage::noteOff (1, note), (int) (0.75 * total));
        }
        return f.render (total, events);
    }

    struct Difference
    {
        double rmsDb = 0.0, peakDb = 0.0;   ///< relative to the reference's RMS and peak
        // Linear, not in decibels: the tests use it to reject a case that made no sound.
        double referenceRms = 0.0;
    };

    // Measures the samples from start up to start + length over all channels of the reference.
    // Both buffers must hold that range and the engine's must have at least as many channels,
    // because nothing is checked here.
    Difference differenceOf (const juce::AudioBuffer<float>& engine, const juce::AudioBuffer<float>& reference,
                             int start, int length)
    {
        double error = 0.0, power = 0.0, errorPeak = 0.0, peakLevel = 0.0;
        for (int ch = 0; ch < reference.getNumChannels(); ++ch)
            for (int i = start; i < start + length; ++i)
            {
                // The sums are kept in double, since the squares of differences 100 dB down would
                // be lost in float beside larger terms.
                const double r = reference.getSample (ch, i), d = engine.getSample (ch, i) - r;
                error += d * d;
                power += r * r;
                errorPeak = std::max (errorPeak, std::abs (d));
                peakLevel = std::max (peakLevel, std::abs (r));
            }

        // The floor turns a ratio of 0 into -600 dB, so identical buffers give a finite number
        // that prints and compares normally.
        const auto db = [] (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-30)); };
        Difference result;
        result.referenceRms = std::sqrt (power / length / reference.getNumChannels());
        // The number of samples cancels in this ratio, so only the sums are needed. -100 dB means
        // a ratio of 1e-5. The tiny lower limit avoids dividing by zero when the reference is
        // silent.
        result.rmsDb = db (std::sqrt (error / std::max (power, 1.0e-300)));
        result.peakDb = db (errorPeak / std::max (peakLevel, 1.0e-300));
        return result;
    }
}

TEST (VoiceAccuracy, EnginePassStaysWithinTheBoundOfThePlainPass)
{
    const auto cases = accuracyCases();
    for (const auto set : supportedSets())
    {
        // Lives for one turn of the loop, so both renders of each case below run with this
        // instruction set.
        const ScopedInstructionSet chosen (set);
        std::printf ("[%s] case | RMS difference dB | peak difference dB\n", nameOf (set));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (set) << ": " << c.name);
            const auto reference = renderCase (c, true);
            const auto engine = renderCase (c, false);
            // Must come before the measurement: std::max keeps its first argument when the second
            // is not a number, so a NaN sample would drop out of the peak difference unseen.
            ASSERT_TRUE (allFinite (engine));

            const auto whole = differenceOf (engine, reference, 0, reference.getNumSamples());
            // Two silent buffers would differ by -600 dB and pass both bounds without having
            // tested anything.
            ASSERT_GT (whole.referenceRms, 1.0e-4) << "the case must sound";
            // Printed for passing cases too, so the margin left to the bounds can be read from the
            // log.
            std::printf ("[%s] %s | %.1f | %.1f\n", nameOf (set), c.name.c_str(), whole.rmsDb, whole.peakDb);
            EXPECT_LE (whole.rmsDb, -100.0);
            EXPECT_LE (whole.peakDb, -80.0);

            // No drift: the last held second is as close as the note's start.
            if (c.seconds >= 10.0)
            {
                const int second = (int) rate;
                // For 10 s this is 360000 - 48000 = 312000, so the second ends exactly where the
                // note is released and contains no release.
                const int lastHeld = (int) (0.75 * reference.getNumSamples()) - second;
                const auto first = differenceOf (engine, reference, 0, second);
                const auto last = differenceOf (engine, reference, lastHeld, second);
                std::printf ("[%s]   first second %.1f dB, last held second %.1f dB\n", nameOf (set), first.rmsDb,
                             last.rmsDb);
                EXPECT_LE (last.rmsDb, -100.0);
                // 6 dB is a factor of two in amplitude. The bound above would still accept an
                // error that grows from far below it, and this one catches that growth.
                EXPECT_LE (last.rmsDb, first.rmsDb + 6.0);
            }
        }
    }
}

// Compares the engine with itself across instruction sets; the plain pass is not involved. The
// first supported set is the yardstick for the others.
TEST (VoiceAccuracy, BuildsAgreeWithinRounding)
{
    const auto sets = supportedSets();
    if (sets.size() < 2)
        GTEST_SKIP() << "one build only on this processor";

    for (const auto& c : accuracyCases())
    {
        // Finding "preset" at position 0 tests for a prefix. The presets and the 10 s note are
        // left out, which keeps the repeated renders short.
        if (c.name.rfind ("preset", 0) == 0 || c.seconds > 2.0)
            continue;
        juce::AudioBuffer<float> baseline;
        {
            // The inner block ends this choice before another set is selected, so the two scoped
            // choices never overlap.
            const ScopedInstructionSet chosen (sets[0]);
            baseline = renderCase (c, false);
        }
        for (size_t s = 1; s < sets.size(); ++s)
        {
            SCOPED_TRACE (testing::Message() << nameOf (sets[s]) << ": " << c.name);
            juce::AudioBuffer<float> wide;
            {
                const ScopedInstructionSet chosen (sets[s]);
                wide = renderCase (c, false);
            }
            const auto d = differenceOf (wide, baseline, 0, baseline.getNumSamples());
            // 10 dB stricter than against the plain pass: the builds run the same method and may
            // differ only in rounding, here by a ratio of about 3.2e-6.
            EXPECT_LE (d.rmsDb, -110.0);
            EXPECT_LE (d.peakDb, -90.0);
        }
    }
}

TEST (VoiceAccuracy, TheTurningCountMovingUnderAHeldPitchKeepsEveryPartialInTune)
{
    // The band count falls while a note holds, then rises again: the partials
    // that turn change with no new pitch, and each sub-block's turns (those of
    // a whole sub-block too) must follow. Against the plain pass, as above.
    const int counts[] = { 50, 30, 12, 6, 40, 50, 20, 50 };
    // Works like renderCase, but hands render a callback that changes a parameter between blocks.
    // Both passes get the changes at the same calls, so the difference shows only how each follows
    // them.
    const auto renderWith = [&] (bool reference)
    {
        std::optional<ReferencePass::ScopedReference> scoped;
        if (reference)
            scoped.emplace();
        RenderFixture f (rate, 512);
        f.usePlainPatch();
        setBands (f, [] (int band) { return 100.0f / (float) band; });
        f.setParameter ("character", 0.3f);
        f.setParameter ("chorus", 10.0f);
        f.setParameter ("detune", 4.0f);
        effectsOff (f);

        juce::MidiBuffer events;
        // There is no note-off, so the note holds through all the changes until the buffer ends.
        events.addEvent (juce::MidiMessage::noteOn (1, 45, 0.8f), 0);
        int block = 0;
        // The counter starts at 0 for each render. The eighth call picks counts[1], which is 30,
        // and the first entry comes round at the 64th. Two seconds are 188 blocks of 512, so the
        // list is run through nearly three times.
        return f.render ((int) rate * 2, events, [&]
        {
            // A new count every eight blocks (about 85 ms).
            if (++block % 8 == 0)
                f.setParameter ("bandCount", (float) counts[(size_t) (block / 8) % std::size (counts)]);
        });
    };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet chosen (set);
        SCOPED_TRACE (nameOf (set));
        const auto reference = renderWith (true);
        const auto engine = renderWith (false);
        ASSERT_TRUE (allFinite (engine));
        const auto d = differenceOf (engine, reference, 0, reference.getNumSamples());
        // Guards against a silent reference, for which the bounds below would hold trivially.
        ASSERT_GT (d.referenceRms, 1.0e-4);
        std::printf ("[%s] turning count moving | %.1f | %.1f\n", nameOf (set), d.rmsDb, d.peakDb);
        EXPECT_LE (d.rmsDb, -100.0);
        EXPECT_LE (d.peakDb, -80.0);
    }
}
