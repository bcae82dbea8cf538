/*
 * Drives a prepared processor with scripted key presses and switch changes, then judges the
 * arpeggiator by the MIDI recorded while rendering and by the key masks it publishes. A test sets
 * the switches through ArpRig, plays some samples with press or release events, and reads the
 * fixture's log. stepsOf turns that log into the chords heard at each start, while hangingAfter
 * tells which notes were left on. State carries over from one play call to the next on the same
 * rig, so the order of the calls is part of each scenario. The last two tests trade exact
 * expectations for long mixed runs that look for stuck notes and for memory allocation.
 */
#include "plugin/PatchRandomiser.h"
#include "tests/AllocationCounter.h"
#include "tests/RenderFixture.h"
#include "tests/TestSeeds.h"

#include <algorithm>
#include <set>

// The keyboard arpeggiator at MIDI level: the notes it generates, block by
// block, at several block sizes, with a fake host for the tempo.

namespace
{
    // At 120 bpm a quarter note lasts half a second, 24000 samples at 48 kHz, and a sixteenth is a
    // quarter of that.
    constexpr int sixteenthAt120 = 6000;  // samples at 48 kHz

    // Gives the position of a name in its table. A misspelt name trips the assertion in a debug
    // build; elsewhere -1 would go on into the settings, so names must match the tables exactly.
    int indexOf (const juce::StringArray& names, const char* name)
    {
        const int index = names.indexOf (name);
        jassert (index >= 0);
        return index;
    }

    // The settings are stored as table positions. Looking them up by name keeps the cases
    // readable, and NamesListTheTablesInIndexOrder pins the positions themselves.
    int mode (const char* name) { return indexOf (getArpModeNames(), name); }
    int chord (const char* name) { return indexOf (getChordTypeNames(), name); }
    int rate (const char* name) { return indexOf (getArpRateNames(), name); }

    /** A prepared processor with silent scripted voices and the arpeggiator's settings at hand. */
    struct ArpRig
    {
        // The arpeggiator's settings stay as the processor has them until set() is called.
        explicit ArpRig (int blockSize, double sampleRate = 48000.0)
            : fixture (sampleRate, blockSize)
        {
            fixture.useScriptedVoices();
        }

        // Each call stores all six settings, so an argument left out goes back to its default here
        // and does not keep its earlier value. The defaults are the first mode (Up), one octave,
        // no chord and rate 5, which is 1/16 and so gives steps of sixteenthAt120.
        void set (bool on, bool latch, int modeIndex = 0, int octaves = 1, int chordIndex = 0, int rateIndex = 5)
        {
            auto& p = fixture.processor;
            p.arpOn.store (on);
            p.arpLatch.store (latch);
            p.arpModeItem.store (modeIndex);
            p.arpOctaves.store (octaves);
            p.arpChordItem.store (chordIndex);
            p.arpRateItem.store (rateIndex);
        }

        // Event positions count from the start of this call, not from the start of the rig: an
        // event at 10 is expected in the log at now() + 10, with now() read before the call.
        void play (int numSamples, const juce::MidiBuffer& events = {})
        {
            fixture.render (numSamples, events);
        }

        // Read before a play call, this is the log position where that call's events begin, ready
        // for midiSince.
        juce::int64 now() const { return fixture.renderedSamples; }

        // Reads one 64-bit mask. Notes 0 to 63 are bits of the Low words, notes 64 to 127 of the
        // High words from bit 0 again: note 67 is bit 3 of a High word.
        std::uint64_t word (ArpKeyMasks::Word w) const { return fixture.processor.arpKeyMasks.words[(size_t) w].load(); }

        RenderFixture fixture;
    };

    // All the notes land on the same sample, and a MidiBuffer keeps events of equal time in the
    // order they were added, so the list order is the order of pressing.
    juce::MidiBuffer press (std::initializer_list<int> notes, int channel = 1, float velocity = 0.8f, int sample = 0)
    {
        juce::MidiBuffer midi;
        for (const int note : notes)
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), sample);
        return midi;
    }

    // The channel has to be the one the keys were pressed on, since a note-off ends a note of its
    // own channel.
    juce::MidiBuffer release (std::initializer_list<int> notes, int channel = 1, int sample = 0)
    {
        juce::MidiBuffer midi;
        for (const int note : notes)
            midi.addEvent (juce::MidiMessage::noteOff (channel, note), sample);
        return midi;
    }

    /** One step as the synthesiser hears it: where notes started, and what then sounds. */
    struct Step
    {
        // Counted from the start of the rig's rendering, like the log it comes from.
        juce::int64 sample;
        // A note started twice without a stop in between appears twice, so a doubled note fails a
        // comparison with the plain list.
        std::vector<int> sounding;  ///< ascending
    };

    /** Follows the log and, at every sample where notes start, records what sounds after that sample's events. */
    std::vector<Step> stepsOf (const std::vector<TimedMidi>& log)
    {
        // The ledger runs through the whole log while steps are added only at some samples. Notes
        // that began before the log passed in are unknown to it, which matters when only a slice
        // is given.
        std::vector<Step> steps;
        NoteLedger ledger;

        for (size_t i = 0; i < log.size(); ++i)
        {
            ledger.add (log[i].message);
            // Stops and starts often share a sample. Only after the last of them is the picture
            // true: with 60 off and 64 on at sample 6000, looking between the events could show
            // both notes or neither.
            const bool lastAtSample = i + 1 == log.size() || log[i + 1].sample != log[i].sample;

            if (! lastAtSample)
                continue;

            bool started = false;
            // Walks back over the events of this one sample. The condition tests k before lowering
            // it, so the unsigned index ends at 0 without wrapping round.
            for (size_t k = i + 1; k-- > 0 && log[k].sample == log[i].sample;)
                started = started || log[k].message.isNoteOn();

            // A sample that only stops notes is no step, even though what sounds has changed.
            if (! started)
                continue;

            Step step { log[i].sample, {} };
            // The second half of the ledger's key is the note number; the channel is dropped here,
            // so tests that care about it look at the log itself.
            for (const auto& [key, count] : ledger.counts)
                for (int c = 0; c < count; ++c)
                    step.sounding.push_back (key.second);
            std::sort (step.sounding.begin(), step.sounding.end());
            steps.push_back (step);
        }

        return steps;
    }

    // Needs the log from its very beginning, or the note-on of a long note would be missed. Each
    // entry reads channel/note: "1/64" is note 64 left on in channel 1.
    std::vector<juce::String> hangingAfter (const std::vector<TimedMidi>& log)
    {
        NoteLedger ledger;
        ledger.add (log);
        return ledger.hanging();
    }

    // None of these divides the usual step of 6000 samples, so steps fall inside blocks as well as
    // on their edges. With 37 a step spans many blocks; with 4096 a fast rate, such as a step of
    // 721 samples, puts several steps into one block.
    const int blockSizes[] = { 37, 512, 4096 };
}

namespace
{
    /** True when no note starts after the last note-off in the log: the pattern has stopped for good. */
    bool nothingStartsAfterTheLastNoteOff (const ArpRig& rig)
    {
        // Searches from the end: everything between rbegin and the last note-off came after it. A
        // log without a note-off is checked whole, so a single note-on in it gives false, and an
        // empty log gives true.
        const auto& log = rig.fixture.midiLog;
        const auto lastOff = std::find_if (log.rbegin(), log.rend(), [] (const TimedMidi& m) { return m.message.isNoteOff(); });
        return std::none_of (log.rbegin(), lastOff, [] (const TimedMidi& m) { return m.message.isNoteOn(); });
    }
}

//==============================================================================
TEST (KeyboardArpeggiator, NamesListTheTablesInIndexOrder)
{
    // The order matters as much as the words, because the settings hold positions in these lists.
    // Inserting a name in the middle would change what a stored number selects.
    EXPECT_EQ (getArpRateNames(), juce::StringArray ({ "1/1", "1/2", "1/4", "1/8", "1/8 T", "1/16", "1/16 T", "1/32" }));
    EXPECT_EQ (getArpModeNames(), juce::StringArray ({ "Up", "Down", "Up Down", "Down Up", "Inward", "Outward",
                                                       "Thumb", "Pinky", "As Played", "Random", "Chord" }));
    EXPECT_EQ (getChordTypeNames(), juce::StringArray ({ "Off", "Major", "Minor", "Major with Bass", "Minor with Bass",
                                                         "Major 7", "Minor 7", "Dominant 7", "Sus 4", "Fifth",
                                                         "Fifth with Bass", "Octave" }));

    // A processor fresh from its constructor, never prepared, shows the starting values; the item
    // numbers are turned back into names so that the check reads as the user would see it.
    TessavinAudioProcessor processor;
    EXPECT_FALSE (processor.arpOn.load());
    EXPECT_FALSE (processor.arpLatch.load());
    EXPECT_EQ (getArpRateNames()[processor.arpRateItem.load()], "1/16");
    EXPECT_EQ (processor.arpOctaves.load(), 1);
    EXPECT_EQ (getArpModeNames()[processor.arpModeItem.load()], "Up");
    EXPECT_EQ (getChordTypeNames()[processor.arpChordItem.load()], "Off");
}

// Each case lists the keys as pressed and the note expected at each step. Most lists run past the
// end of the cycle to show how it turns: Up Down goes 60, 64, 67, 64, 60, 64, so neither end
// sounds twice.
TEST (KeyboardArpeggiator, EachModePlaysThePoolInItsOrder)
{
    struct Case
    {
        const char* mode;
        int octaves;
        const char* chord;
        std::vector<int> keys;  // in the order pressed
        std::vector<int> notes; // one per step
    };

    // Pressed out of order on purpose: with rising keys, As Played and Up would give the same
    // notes.
    const std::vector<int> triad { 64, 60, 67 };

    // Inward takes the lowest, the highest, the next lowest and so on: from 60, 64, 67, 72, 76, 79
    // come 60, 79, 64, 76, 67, 72. Outward is that list backwards. Thumb returns to the lowest
    // note between the others, Pinky to the highest. In the As Played case with octaves, each key
    // brings its chord along before the next key, and the whole round then repeats 12 higher.
    const Case cases[] = {
        { "Up",        1, "Off", triad, { 60, 64, 67, 60, 64, 67 } },
        { "Up",        2, "Off", triad, { 60, 64, 67, 72, 76, 79, 60 } },
        { "Down",      1, "Off", triad, { 67, 64, 60, 67 } },
        { "Down",      2, "Off", triad, { 79, 76, 72, 67, 64, 60, 79 } },
        { "Up Down",   1, "Off", triad, { 60, 64, 67, 64, 60, 64, 67 } },
        { "Up Down",   2, "Off", triad, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        { "Down Up",   1, "Off", triad, { 67, 64, 60, 64, 67, 64, 60 } },
        { "Inward",    1, "Off", triad, { 60, 67, 64, 60, 67, 64 } },
        { "Inward",    2, "Off", triad, { 60, 79, 64, 76, 67, 72, 60 } },
        { "Outward",   1, "Off", triad, { 64, 67, 60, 64, 67, 60 } },
        { "Outward",   2, "Off", triad, { 72, 67, 76, 64, 79, 60, 72 } },
        { "Thumb",     1, "Off", triad, { 60, 64, 60, 67, 60, 64, 60, 67 } },
        { "Thumb",     2, "Off", triad, { 60, 64, 60, 67, 60, 72, 60, 76, 60, 79, 60, 64 } },
        { "Pinky",     1, "Off", triad, { 67, 64, 67, 60, 67, 64, 67, 60 } },
        { "As Played", 1, "Off", triad, { 64, 60, 67, 64 } },
        { "As Played", 2, "Off", triad, { 64, 60, 67, 76, 72, 79, 64 } },
        // Chords and octaves merge into one pool, each note once.
        { "Up",        2, "Major", { 60, 64 }, { 60, 64, 67, 68, 71, 72, 76, 79, 80, 83, 60 } },
        // As played keeps the repeats that chords produce.
        { "As Played", 2, "Octave", { 64, 60 }, { 64, 76, 60, 72, 76, 88, 72, 84, 64 } },
        { "Up Down",   1, "Off", { 60 }, { 60, 60, 60 } },
    };

    for (const int blockSize : blockSizes)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.mode) + ", " + juce::String (c.octaves) + " octave(s), chord " + c.chord
                          + ", blocks of " + juce::String (blockSize));
            // A new rig for each case, so no key, step position or sounding note is left from the
            // case before.
            ArpRig rig (blockSize);
            rig.set (true, false, mode (c.mode), c.octaves, chord (c.chord));

            juce::MidiBuffer keys;
            for (const int key : c.keys)
                keys.addEvent (juce::MidiMessage::noteOn (1, key, 0.8f), 0);

            // Step n starts at sample n * 6000, so this length holds one step for each listed note
            // and no more: six notes give 35999 samples, with the last step at 30000.
            rig.play ((int) c.notes.size() * sixteenthAt120 - 1, keys);

            const auto steps = stepsOf (rig.fixture.midiLog);
            ASSERT_EQ (steps.size(), c.notes.size());

            for (size_t k = 0; k < steps.size(); ++k)
            {
                EXPECT_EQ (steps[k].sample, (juce::int64) k * sixteenthAt120) << "step " << k;
                // One note in the list also proves that the note before was stopped by this
                // sample; an overlap would show two.
                EXPECT_EQ (steps[k].sounding, std::vector<int> { c.notes[k] }) << "step " << k;
            }

            for (const auto& m : rig.fixture.midiLog)
                EXPECT_EQ (m.message.getChannel(), 1);
        }
    }
}

TEST (KeyboardArpeggiator, ChordModeSoundsThePoolTogetherWithTheFirstProducersVelocity)
{
    ArpRig rig (512);
    // The pool is 60 and 72 from the first key, 72 and 84 from the second, with 72 kept once.
    rig.set (true, false, mode ("Chord"), 1, chord ("Octave"));

    juce::MidiBuffer keys;
    // The cast picks the noteOn overload that takes a MIDI velocity of 0 to 127; the other one
    // takes a float from 0 to 1.
    keys.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 50), 0);
    keys.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 110), 0);
    rig.play (3 * sixteenthAt120 - 1, keys);

    const auto steps = stepsOf (rig.fixture.midiLog);
    ASSERT_EQ (steps.size(), 3u);
    for (const auto& step : steps)
        EXPECT_EQ (step.sounding, (std::vector<int> { 60, 72, 84 }));

    // A later note-on overwrites the earlier entry, so the map holds the velocity each note had on
    // the last step.
    std::map<int, int> velocities;
    for (const auto& m : rig.fixture.midiLog)
        if (m.message.isNoteOn())
            velocities[m.message.getNoteNumber()] = m.message.getVelocity();

    // 72 comes first from key 60 an octave up, before key 72 itself.
    EXPECT_EQ (velocities, (std::map<int, int> { { 60, 50 }, { 72, 50 }, { 84, 110 } }));
}

// The length of a step is rounded to whole samples and then repeated, so the rounding adds up.
// Triplet eighths at 90 bpm last 32000 / 3 = 10666.67 samples, taken as 10667, which puts the
// sixth step 53335 samples after the first.
TEST (KeyboardArpeggiator, StepsFallOnTheSampleAtTheHostTempo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        std::optional<double> bpm;
        const char* rate;
        double sampleRate;
        int stepLength;
    };

    // A few by hand: 999 bpm gives 48000 * 60 / 999 / 4 = 720.72, hence 721. Thirty-seconds at 140
    // bpm and 44.1 kHz give exactly 2362.5 and round up to 2363. A tempo that is not a number
    // counts as 120 bpm, where 5512.5 becomes 5513.
    const Case cases[] = {
        { "no tempo from the host: 120 bpm", std::nullopt, "1/16",  48000.0, 6000 },
        { "90 bpm in triplet eighths",       90.0,         "1/8 T", 48000.0, 10667 },
        { "whole notes at 150 bpm",          150.0,        "1/1",   48000.0, 76800 },
        { "10 bpm counts as 20",             10.0,         "1/16",  48000.0, 36000 },
        { "2000 bpm counts as 999",          2000.0,       "1/16",  48000.0, 721 },
        { "thirty-seconds at 44.1 kHz",      140.0,        "1/32",  44100.0, 2363 },
        { "a tempo that is not a number",    nan,          "1/16",  44100.0, 5513 },
    };

    for (const int blockSize : blockSizes)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", blocks of " + juce::String (blockSize));
            ArpRig rig (blockSize, c.sampleRate);
            FakePlayHead head;
            head.bpm = c.bpm;
            rig.fixture.processor.setPlayHead (&head);
            rig.set (true, false, mode ("Up"), 1, chord ("Off"), rate (c.rate));

            // Pressed inside a block: the first step sounds at that block's start.
            rig.play (1000);
            // The next play call begins a new block here, whatever the block size, so this is
            // where the first step must fall.
            const auto blockStart = rig.now();
            // The keys go down at sample 20, inside the first block at each of the sizes, so a
            // step placed on the key's own sample would be seen as 20 samples late.
            rig.play (6 * c.stepLength, press ({ 48, 55 }, 1, 0.8f, std::min (blockSize - 1, 20)));

            const auto steps = stepsOf (rig.fixture.midiLog);
            ASSERT_GE (steps.size(), 6u);

            for (size_t k = 0; k < 6; ++k)
                EXPECT_EQ (steps[k].sample, blockStart + (juce::int64) k * c.stepLength) << "step " << k;
        }
    }
}

TEST (KeyboardArpeggiator, LatchKeepsReleasedKeysUntilTheyArePressedAgain)
{
    for (const int blockSize : blockSizes)
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        ArpRig rig (blockSize);
        rig.set (true, true, mode ("Up"));

        // Two steps with the keys down, 60 then 64, and four more after the release below. The
        // pattern runs on without a restart, so the sixth step is 64 again.
        rig.play (2 * sixteenthAt120, press ({ 60, 64 }));
        rig.play (4 * sixteenthAt120, release ({ 60, 64 }));

        auto steps = stepsOf (rig.fixture.midiLog);
        ASSERT_EQ (steps.size(), 6u);
        EXPECT_EQ (steps[5].sounding, std::vector<int> { 64 }) << "released keys go on playing";
        EXPECT_EQ (rig.word (ArpKeyMasks::keySetLow), (std::uint64_t { 1 } << 60));
        EXPECT_EQ (rig.word (ArpKeyMasks::keySetHigh), std::uint64_t { 1 });

        // Pressing a latched key again takes it out.
        auto from = rig.now();
        // With latch on, a press toggles the key: it adds a key that is out of the set and removes
        // one that is in it.
        rig.play (3 * sixteenthAt120, press ({ 60 }));
        for (const auto& step : stepsOf (rig.fixture.midiSince (from)))
            EXPECT_EQ (step.sounding, std::vector<int> { 64 });

        // Its release changes nothing; pressing the last key empties the set and stops the pattern.
        rig.play (sixteenthAt120, release ({ 60 }));
        // Taken after the release has been played, so the slice shows only what the press of 64
        // brings about.
        from = rig.now();
        rig.play (3 * sixteenthAt120, press ({ 64 }));
        EXPECT_TRUE (stepsOf (rig.fixture.midiSince (from)).empty());
        EXPECT_TRUE (hangingAfter (rig.fixture.midiLog).empty());
        EXPECT_EQ (rig.word (ArpKeyMasks::keySetHigh), 0u);
        EXPECT_EQ (rig.word (ArpKeyMasks::soundingHigh), 0u);
    }
}

TEST (KeyboardArpeggiator, HoldModeSoundsLatchedKeysAsPlainNotes)
{
    for (const int inputChannel : { 1, 3 })
    {
        SCOPED_TRACE ("keys on channel " + juce::String (inputChannel));
        ArpRig rig (480);
        // Latch without the arpeggiator is the hold mode: no pattern, just sustained notes.
        rig.set (false, true);

        // Pressed: the note passes (on channel 1); released: it keeps sounding.
        rig.play (480, press ({ 60, 67 }, inputChannel, 0.6f, 100));
        rig.play (480, release ({ 60, 67 }, inputChannel, 50));

        auto log = rig.fixture.midiLog;
        // Two note-ons and nothing else: the releases must not come through, as they would end the
        // notes that are being held.
        ASSERT_EQ (log.size(), 2u);
        for (const auto& m : log)
        {
            EXPECT_TRUE (m.message.isNoteOn());
            EXPECT_EQ (m.message.getChannel(), 1);
            EXPECT_EQ (m.sample, 100);
            // 0.6 * 127 is 76.2, so the velocity expected is 76.
            EXPECT_EQ (m.message.getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.6f));
        }
        EXPECT_EQ (rig.word (ArpKeyMasks::soundingLow), std::uint64_t { 1 } << 60);
        EXPECT_EQ (rig.word (ArpKeyMasks::soundingHigh), std::uint64_t { 1 } << 3)
            << "held notes show as sounding";

        // Pressing a held key again stops it, on the channel it sounds on.
        auto from = rig.now();
        // The key may arrive on channel 3 while its note sounds on channel 1. A stop sent on the
        // key's channel would leave the note hanging.
        rig.play (480, press ({ 67 }, inputChannel, 0.6f, 10));
        log = rig.fixture.midiSince (from);
        ASSERT_EQ (log.size(), 1u);
        EXPECT_TRUE (log[0].message.isNoteOff());
        EXPECT_EQ (log[0].message.getChannel(), 1);
        EXPECT_EQ (log[0].message.getNoteNumber(), 67);
        EXPECT_EQ (log[0].sample, from + 10);
        rig.play (480, release ({ 67 }, inputChannel));

        // The arpeggiator takes over the latched keys: their plain notes stop first.
        rig.set (true, true);
        // Key 60 is still latched and 64 is new. The plain 60 has to end before the pattern
        // strikes 60 itself, otherwise it would sound twice.
        from = rig.now();
        rig.play (480, press ({ 64 }, inputChannel));
        log = rig.fixture.midiSince (from);
        ASSERT_GE (log.size(), 2u);
        EXPECT_TRUE (log[0].message.isNoteOff());
        EXPECT_EQ (log[0].message.getNoteNumber(), 60);
        EXPECT_EQ (stepsOf (log).front().sounding, std::vector<int> { 60 });

        // Off again with latch on: the pattern stops and the latched keys sound on.
        rig.play (2 * sixteenthAt120);
        rig.set (false, true);
        from = rig.now();
        rig.play (480);
        auto steps = stepsOf (rig.fixture.midiSince (from));
        // One step with both notes: the latched keys are struck together on a single sample, and
        // the pattern adds nothing after them.
        ASSERT_EQ (steps.size(), 1u);
        EXPECT_EQ (steps[0].sounding, (std::vector<int> { 60, 64 }));

        // Latch off: the keys not held any more stop; 64 is still down.
        rig.set (false, false);
        from = rig.now();
        rig.play (480);
        NoteLedger ledger;
        ledger.add (rig.fixture.midiLog);
        // On channel 1 the key's own release will stop the note, so it may go on sounding. On
        // channel 3 that release would not match the note on channel 1, so the note must be gone
        // by now.
        if (inputChannel == 1)
        {
            EXPECT_EQ (ledger.hanging(), std::vector<juce::String> { "1/64" }) << "the held key keeps sounding";
            rig.play (480, release ({ 64 }, inputChannel));
        }

        EXPECT_TRUE (hangingAfter (rig.fixture.midiLog).empty())
            << "a key held on another channel cannot end the channel-1 note itself, so it stops with the latch";
        EXPECT_EQ (rig.word (ArpKeyMasks::keySetLow), 0u);
        EXPECT_EQ (rig.word (ArpKeyMasks::soundingLow), 0u);
    }
}

TEST (KeyboardArpeggiator, OtherMessagesPassThroughUnchanged)
{
    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "arpeggiator on" : "hold mode");
        ArpRig rig (512);
        rig.set (on, true);

        const juce::MidiMessage others[] = {
            juce::MidiMessage::controllerEvent (2, 1, 90),
            juce::MidiMessage::pitchWheel (1, 12000),
            juce::MidiMessage::programChange (5, 7),
            juce::MidiMessage::channelPressureChange (1, 40),
            juce::MidiMessage::noteOff (4, 90),  // a key that is not held
        };

        juce::MidiBuffer midi;
        // Raised by 50 before each event is placed, so the five messages sit at 53, 103, 153, 203
        // and 253, within a single block.
        int position = 3;
        for (const auto& m : others)
            midi.addEvent (m, position += 50);
        rig.play (512, midi);

        std::vector<TimedMidi> passed;
        // Leaves out notes the arpeggiator may have made itself. The note-off for 90 stays, since
        // it belongs to the messages sent.
        for (const auto& m : rig.fixture.midiLog)
            if (! m.message.isNoteOn() && ! (m.message.isNoteOff() && m.message.getNoteNumber() != 90))
                passed.push_back (m);

        ASSERT_EQ (passed.size(), std::size (others));
        for (size_t i = 0; i < passed.size(); ++i)
        {
            EXPECT_EQ (passed[i].sample, 3 + 50 * ((juce::int64) i + 1));
            // The description names the kind of message, its channel and its values, so a change
            // in one of them shows up.
            EXPECT_EQ (passed[i].message.getDescription(), others[i].getDescription());
        }
    }
}

TEST (KeyboardArpeggiator, RandomNeverRepeatsThePreviousNote)
{
    for (int run = 0; run < 4; ++run)
    {
        ArpRig rig (1024);
        // A seeded generator makes each run repeatable, and the four runs try different sequences.
        rig.fixture.processor.arpState.random = makeTestRandom (run);
        rig.set (true, false, mode ("Random"));
        rig.play (200 * sixteenthAt120, press ({ 60, 64, 67 }));

        const auto steps = stepsOf (rig.fixture.midiLog);
        ASSERT_EQ (steps.size(), 200u);
        std::set<int> played;

        for (size_t k = 0; k < steps.size(); ++k)
        {
            ASSERT_EQ (steps[k].sounding.size(), 1u);
            played.insert (steps[k].sounding[0]);
            if (k > 0)
            {
                EXPECT_NE (steps[k].sounding, steps[k - 1].sounding) << "step " << k;
            }
        }

        // Avoiding repeats alone could be met by swapping between two notes, so the third must
        // turn up as well.
        EXPECT_EQ (played, (std::set<int> { 60, 64, 67 }));
    }
}

TEST (KeyboardArpeggiator, SkipsNotesBeyondTheMidiRange)
{
    struct Case { int key; const char* chord; int octaves; std::vector<int> pool; };
    // A key of 120 gives 120, 124 and 127 in the first octave; the second would be 132, 136 and
    // 139, above 127, and drops out whole. Key 5 keeps 5, 9 and 12, without a bass note below 0.
    const Case cases[] = {
        { 5,   "Major with Bass", 1, { 5, 9, 12 } },
        { 120, "Major",           2, { 120, 124, 127 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chord);
        ArpRig rig (512);
        rig.set (true, false, mode ("Up"), c.octaves, chord (c.chord));
        // Twice through the pool: a skipped note must not leave a silent step behind, which would
        // lower the count or shift the second round.
        rig.play (2 * (int) c.pool.size() * sixteenthAt120 - 1, press ({ c.key }));

        const auto steps = stepsOf (rig.fixture.midiLog);
        ASSERT_EQ (steps.size(), 2 * c.pool.size());
        for (size_t k = 0; k < steps.size(); ++k)
            EXPECT_EQ (steps[k].sounding, std::vector<int> { c.pool[k % c.pool.size()] });
    }
}

TEST (KeyboardArpeggiator, PublishesItsKeysAndSoundingNotes)
{
    ArpRig rig (512);
    rig.set (true, false, mode ("Up"));
    rig.play (sixteenthAt120, press ({ 60, 64, 70 }));

    EXPECT_EQ (rig.word (ArpKeyMasks::keySetLow), std::uint64_t { 1 } << 60);
    // 64 is bit 0 and 70 is bit 6 of the High word.
    EXPECT_EQ (rig.word (ArpKeyMasks::keySetHigh), (std::uint64_t { 1 } << 0) | (std::uint64_t { 1 } << 6));
    EXPECT_EQ (rig.word (ArpKeyMasks::soundingLow), std::uint64_t { 1 } << 60);
    EXPECT_EQ (rig.word (ArpKeyMasks::soundingHigh), 0u);

    // One step further the note moves from 60 to 64, across the border between the two words, so
    // the Low word has to be cleared as the High one is set.
    rig.play (sixteenthAt120);
    EXPECT_EQ (rig.word (ArpKeyMasks::soundingLow), 0u);
    EXPECT_EQ (rig.word (ArpKeyMasks::soundingHigh), std::uint64_t { 1 } << 0);

    // Switched off while the keys are down: everything stops and the keyboard is told.
    rig.set (false, false);
    rig.play (512);
    // Goes through the whole set of words, as one left standing would keep a key lit on the
    // keyboard.
    for (int w = 0; w < ArpKeyMasks::numWords; ++w)
        EXPECT_EQ (rig.word ((ArpKeyMasks::Word) w), 0u) << "word " << w;
    EXPECT_TRUE (hangingAfter (rig.fixture.midiLog).empty());
}

TEST (KeyboardArpeggiator, PrepareStrikesLatchedKeysAgain)
{
    ArpRig rig (512);
    rig.set (false, true);
    rig.play (512, press ({ 62 }));
    rig.play (512, release ({ 62 }));

    // The host re-prepares (the voices fall silent); the latched key sounds again at once.
    rig.fixture.processor.prepareToPlay (48000.0, 512);
    // No key is pressed after this point, so the note that starts can only come from the latched
    // set.
    const auto from = rig.now();
    rig.play (512);
    const auto steps = stepsOf (rig.fixture.midiSince (from));
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].sample, from);

    // Without latch, prepare forgets the keys.
    rig.set (true, false);
    rig.play (512, press ({ 50 }));
    rig.fixture.processor.prepareToPlay (48000.0, 512);
    // Key 50 was never released. Its entry and the count of held keys must both go, or they would
    // disagree about what is down.
    EXPECT_EQ (std::count (rig.fixture.processor.arpState.keySet.begin(), rig.fixture.processor.arpState.keySet.end(), true), 0);
    EXPECT_EQ (rig.fixture.processor.arpState.heldCount, 0);
}

TEST (KeyboardArpeggiator, PanicStopsItsNotesAheadOfTheBlock)
{
    ArpRig rig (512);
    rig.set (false, true);
    rig.play (512, press ({ 60, 63 }));

    // A key struck at the very start of the panic block survives the panic's note-offs.
    rig.fixture.processor.panicRequested.store (true);
    const auto from = rig.now();
    // 60 was latched, and pressing a latched key takes it out. That it starts here instead shows
    // the panic emptied the set before this block's events were handled.
    rig.play (512, press ({ 60 }));

    const auto log = rig.fixture.midiSince (from);
    ASSERT_EQ (log.size(), 3u);
    // The order is what counts: a note-off for 60 that came after the new note-on would silence
    // the key just struck.
    EXPECT_TRUE (log[0].message.isNoteOff());
    EXPECT_TRUE (log[1].message.isNoteOff());
    EXPECT_TRUE (log[2].message.isNoteOn());
    EXPECT_EQ (log[2].message.getNoteNumber(), 60);
    EXPECT_EQ (hangingAfter (rig.fixture.midiLog), std::vector<juce::String> { "1/60" });
    EXPECT_EQ (rig.word (ArpKeyMasks::keySetLow), std::uint64_t { 1 } << 60);
}

TEST (KeyboardArpeggiator, PanicStopsThePatternAndForgetsLatchedKeys)
{
    for (const int blockSize : blockSizes)
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        ArpRig rig (blockSize);
        rig.set (true, true, mode ("Chord"), 2, chord ("Minor"));
        rig.play (sixteenthAt120 + 100, press ({ 50, 57 }));
        rig.play (sixteenthAt120, release ({ 50, 57 }));
        // Makes sure there is something to stop; if the latch had already let go, the checks after
        // the panic would prove nothing.
        ASSERT_FALSE (hangingAfter (rig.fixture.midiLog).empty());

        rig.fixture.processor.panicRequested.store (true);
        // Time for four more steps, enough for a pattern that only paused to show itself again.
        rig.play (4 * sixteenthAt120);

        EXPECT_TRUE (hangingAfter (rig.fixture.midiLog).empty());
        for (int w = 0; w < ArpKeyMasks::numWords; ++w)
            EXPECT_EQ (rig.word ((ArpKeyMasks::Word) w), 0u) << "word " << w;
        EXPECT_TRUE (nothingStartsAfterTheLastNoteOff (rig));
    }
}

//==============================================================================
TEST (KeyboardArpeggiator, EveryNoteItStartsStopsOnTheSameChannelAndNote)
{
    // Keys on three channels, the switches, the settings, the audition players,
    // panics and patch changes in a seeded jumble. At each checkpoint every key
    // is up and everything is switched off: then nothing may be left on.
    for (const int blockSize : { 17, 256, 1024 })
    {
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE ("blocks of " + juce::String (blockSize) + ", run " + juce::String (run));
            ArpRig rig (blockSize);
            auto& processor = rig.fixture.processor;
            // Each source of chance gets a seed of its own, so a failing run can be repeated from
            // its block size and run number.
            auto random = makeTestRandom (run);
            processor.arpState.random = makeTestRandom (run + 100);
            processor.auditionRandom = makeTestRandom (run + 200);
            processor.bassAudition.random = makeTestRandom (run + 300);

            // Remembers the channel of each key that is down, as its note-off must go out on the
            // same one. A key is down on one channel at a time.
            std::map<int, int> down;  // key -> channel
            // About half a second of sound per round at 48 kHz: 1411 blocks of 17 samples, or 23
            // of 1024.
            const int blocksPerRound = std::max (8, 24000 / blockSize);

            for (int round = 0; round < 24; ++round)
            {
                for (int b = 0; b < blocksPerRound; ++b)
                {
                    juce::MidiBuffer midi;
                    const int position = random.nextInt (blockSize);

                    if (random.nextInt (4) == 0)
                    {
                        const int key = 48 + random.nextInt (24);
                        if (auto it = down.find (key); it != down.end())
                        {
                            midi.addEvent (juce::MidiMessage::noteOff (it->second, key), position);
                            down.erase (it);
                        }
                        else
                        {
                            const int channel = 1 + random.nextInt (3);
                            // Velocity starts at 0.2 because a note-on with velocity 0 counts as a
                            // note-off, and the map would then list a key that is not down.
                            midi.addEvent (juce::MidiMessage::noteOn (channel, key, 0.2f + 0.8f * random.nextFloat()), position);
                            down[key] = channel;
                        }
                    }

                    // Ten of the forty values change something, so about one block in four flips a
                    // switch or moves a setting, and the notes get time to sound in between.
                    const int choice = random.nextInt (40);
                    switch (choice)
                    {
                        case 0: processor.arpOn.store (! processor.arpOn.load()); break;
                        case 1: processor.arpLatch.store (! processor.arpLatch.load()); break;
                        case 2: processor.arpModeItem.store (random.nextInt (ArpTables::numModes)); break;
                        case 3: processor.arpChordItem.store (random.nextInt (ArpTables::numChords)); break;
                        case 4: processor.arpOctaves.store (1 + random.nextInt (4)); break;
                        case 5: processor.arpRateItem.store (random.nextInt (ArpTables::numRates)); break;
                        case 6: processor.arpAuditionOn.store (! processor.arpAuditionOn.load()); break;
                        case 7: processor.bassAuditionOn.store (! processor.bassAuditionOn.load()); break;
                        case 8: processor.chordsAuditionOn.store (! processor.chordsAuditionOn.load()); break;
                        case 9: processor.droneAuditionOn.store (! processor.droneAuditionOn.load()); break;
                        default: break;
                    }

                    rig.play (blockSize, midi);
                }

                // A patch is replaced now and then; every few rounds, the panic button.
                if (round % 5 == 2)
                {
                    // Seeded from the round, so the patches are the same in each run and the order
                    // of the other random choices is not disturbed.
                    auto patchRandom = makeTestRandom (round);
                    randomizeProcessorPatch (processor, patchRandom);
                }

                // Rounds 5, 11, 17 and 23, which are checkpoint rounds too. The checkpoints after
                // 2, 8, 14 and 20 have no panic to help them, so there the note-offs and switches
                // alone must clear everything.
                if (round % 6 == 5)
                    processor.panicRequested.store (true);

                if (round % 3 != 2)
                    continue;

                // Checkpoint: every key up, everything off.
                juce::MidiBuffer keysUp;
                for (const auto& [key, channel] : down)
                    keysUp.addEvent (juce::MidiMessage::noteOff (channel, key), 0);
                down.clear();

                processor.arpOn.store (false);
                processor.arpLatch.store (false);
                for (auto* flag : { &processor.arpAuditionOn, &processor.chordsAuditionOn,
                                    &processor.bassAuditionOn, &processor.droneAuditionOn })
                    flag->store (false);

                // The key-ups and the switches meet in one block; a second block without events
                // follows before the ledger is read.
                rig.play (blockSize, keysUp);
                rig.play (blockSize);

                // Replays the log from the start of the run, so a note lost in an early round
                // would still show at each later checkpoint.
                EXPECT_EQ (hangingAfter (rig.fixture.midiLog), std::vector<juce::String> {}) << "round " << round;
            }
        }
    }
}

TEST (KeyboardArpeggiator, AllocatesNothingOnceRunning)
{
    // Keys come and go on three channels while the switches flip, with the Arp
    // audition player and its pad sweep running through the arpeggiator too.
    // Released voices are let go at once so no note ever needs a stolen voice.
    RenderFixture fixture (48000.0, 256);
    auto voices = fixture.useScriptedVoices();
    auto& processor = fixture.processor;
    processor.auditionRandom = makeTestRandom (7);
    // Wide settings for much work per key: four octaves of a four-note chord, at the shortest step
    // in the table.
    processor.arpModeItem.store (mode ("Up Down"));
    processor.arpOctaves.store (4);
    processor.arpChordItem.store (chord ("Major 7"));
    processor.arpRateItem.store (rate ("1/32"));
    processor.arpAuditionOn.store (true);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Reserves room up front. The processor writes its notes into this same buffer, and growth
    // here would be counted against it.
    midi.ensureSize (8192);

    auto keyOf = [] (int block) { return 40 + (block * 5) % 40; };
    // Key and channel both repeat every eight blocks, so a key returns on the channel it had
    // before: blocks 2 and 10 both press key 50 on channel 3.
    auto channelOf = [] (int block) { return 1 + (block % 8) % 3; };

    auto playBlocks = [&] (int first, int count)
    {
        for (int block = first; block < first + count; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (channelOf (block), keyOf (block), 0.7f), block % 256);
            if (block % 2 == 1)
                midi.addEvent (juce::MidiMessage::noteOff (channelOf (block - 7), keyOf (block - 7)), 255);

            // Cycles of 50 and 70 blocks line up again after 350, and within that span each
            // pairing of the two switches occurs; both are off only in blocks 340 to 349.
            processor.arpLatch.store (block % 50 < 40);
            processor.arpOn.store (block % 70 < 60);
            buffer.clear();
            processor.processBlock (buffer, midi);

            for (auto* voice : voices)
                voice->finishRelease();
        }
    };

    // Lets containers reach their working size before counting starts. 700 blocks are two full
    // rounds of the switch pattern, so the counted part meets the same pairings again.
    playBlocks (0, 700);

    AllocationScope allocations;
    // Goes on from block 700 rather than starting over, so keys, pattern and audition player carry
    // on from the state they are in.
    playBlocks (700, 700);
    EXPECT_EQ (allocations.getCount(), 0);
}
