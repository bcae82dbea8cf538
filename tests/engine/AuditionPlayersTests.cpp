/*
 * Drives the audition players through a prepared processor at 48 kHz and compares the MIDI they
 * log, the note words they publish and the pad values they write with fixed expectations. A test
 * builds a rig, which seeds the random generators, then flips a player's atomic flag and renders;
 * the player acts on the flag in the next rendered block. Where exact notes matter, a test writes
 * the player's own state before switching it on, since the first block already plays from it. The
 * progression and weighted-draw tests need no rig and call those functions directly. Sample
 * positions count from the rig's first render, so a player switched on before it starts at sample
 * 0.
 */
#include "plugin/PatchRandomiser.h"
#include "tests/RenderFixture.h"
#include "tests/TestSeeds.h"

#include <algorithm>
#include <functional>
#include <set>

// The four audition players at MIDI level: what they play, where and when,
// and that they let go of everything they started. The pad sweep of the Arp
// and Bass players is followed through the pad's parameters.

namespace
{
    using Player = AuditionNotes::Player;

    // Unpacks up to eight notes, lowest byte first. Each byte holds the note number plus one, so a
    // zero byte can mark the end while note 0 stays representable. For example 0x413D gives 61 - 1
    // = 60, then 65 - 1 = 64, and stops at the third byte.
    std::vector<int> decode (std::uint64_t word)
    {
        std::vector<int> notes;
        for (int shift = 0; shift < 64; shift += 8)
        {
            const auto byte = (int) ((word >> shift) & 0xff);
            if (byte == 0)
                break;
            notes.push_back (byte - 1);
        }
        return notes;
    }

    // Returns a reference into the processor, so a store through it is what the next block sees.
    // Values that are no real player fall through to the drone's flag.
    std::atomic<bool>& flagOf (TessavinAudioProcessor& p, Player player)
    {
        switch (player)
        {
            case AuditionNotes::arp:    return p.arpAuditionOn;
            case AuditionNotes::chords: return p.chordsAuditionOn;
            case AuditionNotes::bass:   return p.bassAuditionOn;
            case AuditionNotes::drone:
            case AuditionNotes::numPlayers:
            default:                    return p.droneAuditionOn;
        }
    }

    const char* nameOf (Player player)
    {
        // Indexed by the enumerator's value, so the order here must follow the enum; numPlayers is
        // not a valid argument.
        static const char* names[] = { "Arp", "Chords", "Bass", "Drone" };
        return names[(size_t) player];
    }

    /** A prepared processor with silent scripted voices and seeded players. */
    struct PlayerRig
    {
        explicit PlayerRig (int blockSize, int seed = 0)
            : fixture (48000.0, blockSize)
        {
            fixture.useScriptedVoices();
            // Both generators are replaced before anything is rendered, so a run depends only on
            // the seed.
            fixture.processor.auditionRandom = makeTestRandom (seed);
            // The bass has a generator of its own. The offset keeps the two from sharing a seed:
            // rig seed 3 gives 3 and 1003.
            fixture.processor.bassAudition.random = makeTestRandom (seed + 1000);
        }

        void switchOn (Player player, bool on) { flagOf (fixture.processor, player).store (on); }
        std::uint64_t word (Player player) const { return fixture.processor.auditionNotes.words[(size_t) player].load(); }

        // getValue returns the normalised position, 0 to 1, which can be compared directly with
        // getDefaultValue.
        float padX() const { return fixture.processor.bound.axisParameters[0]->getValue(); }
        float padY() const { return fixture.processor.bound.axisParameters[1]->getValue(); }

        RenderFixture fixture;
    };

    // Keeps the log's order, so notes started at the same sample stay in the order they were sent.
    std::vector<TimedMidi> noteOns (const std::vector<TimedMidi>& log)
    {
        std::vector<TimedMidi> ons;
        for (const auto& m : log)
            if (m.message.isNoteOn())
                ons.push_back (m);
        return ons;
    }

    /** Tries seeds until the player's first phrase sweeps the pad; returns with the player on and sweeping. */
    void startSweepingPlayer (PlayerRig& rig, Player player)
    {
        auto& processor = rig.fixture.processor;

        // Whether a phrase sweeps is a matter of chance, so seeds are tried in turn. The search is
        // deterministic and ends on the same seed each run.
        for (int seed = 0; seed < 64; ++seed)
        {
            // Reseeded while the player is off, so that its first phrase draws from the fresh
            // seed.
            processor.auditionRandom = makeTestRandom (seed);
            rig.switchOn (player, true);
            // One block is enough: the player starts its phrase in it, and a sweep is marked
            // active by its end.
            rig.fixture.render (rig.fixture.blockSize);

            if (processor.padSweep.active)
                return;

            // The off state has to be rendered too. Without a block in between, the player would
            // never see the flag go down and would carry on with its phrase instead of starting a
            // new one.
            rig.switchOn (player, false);
            rig.fixture.render (rig.fixture.blockSize);
        }

        // FAIL returns from the function without a value, which is why this helper is void and
        // works on a rig passed in.
        FAIL() << "no seed started a sweep";
    }

    // Pitch classes with C as 0, matched against note % 12.
    const std::set<int> naturalMinor { 0, 2, 3, 5, 7, 8, 10 };
    // The natural minor scale plus 11, the raised seventh, which the major third of the dominant
    // needs: G7 holds 59, and 59 % 12 = 11.
    const std::set<int> harmonicMinor { 0, 2, 3, 5, 7, 8, 10, 11 };
}

//==============================================================================
TEST (AuditionPlayers, EachPlayerStaysInItsRangesForAMinuteAndLeavesNothingOn)
{
    struct Case
    {
        Player player;
        int lowest, highest;       // every note the player can produce
        std::set<int> pitchClasses;
        int grid;                  // its notes start on multiples of this (48 kHz)
        size_t maxSounding;
    };

    // The grids are a quarter second for the arp, two seconds for the chords, an eighth for the
    // bass and sixteen seconds for the drone. Five chord notes are bass, root, third, fifth and
    // seventh. The drone's range runs from its lowest root, 29, to an octave above its highest, 39
    // + 12 = 51.
    const Case cases[] = {
        { AuditionNotes::arp,    55, 80, harmonicMinor, 12000,  1 },
        { AuditionNotes::chords, 43, 87, harmonicMinor, 96000,  5 },
        { AuditionNotes::bass,   31, 63, naturalMinor,  6000,   1 },
        { AuditionNotes::drone,  29, 51, naturalMinor,  768000, 2 },
    };

    constexpr int blockSize = 1000;
    constexpr int minute = 60 * 48000;

    for (const auto& c : cases)
    {
        for (int seed = 0; seed < 2; ++seed)
        {
            SCOPED_TRACE (juce::String (nameOf (c.player)) + ", seed " + juce::String (seed));
            PlayerRig rig (blockSize, seed);
            auto& processor = rig.fixture.processor;
            rig.switchOn (c.player, true);

            NoteLedger ledger;
            // Carries over from block to block, so each logged message enters the ledger exactly
            // once.
            size_t logged = 0;

            for (int start = 0; start < minute; start += blockSize)
            {
                // Half-way, a patch is replaced under the running player.
                if (start == minute / 2)
                {
                    auto patchRandom = makeTestRandom (seed + 50);
                    randomizeProcessorPatch (processor, patchRandom);
                }

                rig.fixture.render (blockSize);

                for (; logged < rig.fixture.midiLog.size(); ++logged)
                    ledger.add (rig.fixture.midiLog[logged].message);

                // Counted after whole blocks only. A bass slide overlaps two notes, but both its
                // messages fall on one sample and so in one block, which keeps the limit of 1
                // valid.
                ASSERT_LE (ledger.counts.size(), c.maxSounding) << "at sample " << start;

                // The word must name notes after each block while the player is on, not only at
                // the moment a note starts.
                const auto published = decode (rig.word (c.player));
                ASSERT_FALSE (published.empty()) << "at sample " << start;
                for (const int note : published)
                    ASSERT_TRUE (note >= c.lowest && note <= c.highest) << note;
            }

            const auto ons = noteOns (rig.fixture.midiLog);
            ASSERT_FALSE (ons.empty());
            EXPECT_EQ (ons.front().sample, 0) << "a player starts at once";

            for (const auto& m : rig.fixture.midiLog)
            {
                ASSERT_EQ (m.message.getChannel(), 1);
                ASSERT_TRUE (m.message.isNoteOnOrOff());
            }

            for (const auto& m : ons)
            {
                const int note = m.message.getNoteNumber();
                ASSERT_TRUE (note >= c.lowest && note <= c.highest) << note << " at " << m.sample;
                ASSERT_EQ (c.pitchClasses.count (note % 12), 1u) << note << " at " << m.sample;
                // The plain remainder works because the player started at sample 0, as checked
                // above; a later start would need its offset subtracted.
                ASSERT_EQ (m.sample % c.grid, 0) << "a note-on off the player's grid at " << m.sample;
            }

            // Switched off: in the next block it lets go of everything, at its start, once.
            rig.switchOn (c.player, false);
            // Taken before rendering, so it is the first sample of the block in which the player
            // sees the switch.
            const auto offAt = rig.fixture.renderedSamples;
            rig.fixture.render (blockSize);
            // The ledger already holds the whole minute, so adding the releases must bring it back
            // to empty; one missing note-off would leave a note in it.
            ledger.add (rig.fixture.midiSince (offAt));

            EXPECT_TRUE (ledger.empty()) << "hanging: " << ledger.hanging().size();
            for (const auto& m : rig.fixture.midiSince (offAt))
            {
                EXPECT_TRUE (m.message.isNoteOff());
                EXPECT_EQ (m.sample, offAt);
            }
            EXPECT_EQ (rig.word (c.player), 0u);

            // Ten more blocks show that nothing is released twice and that no note starts late.
            const auto quietFrom = rig.fixture.renderedSamples;
            rig.fixture.render (10 * blockSize);
            EXPECT_TRUE (rig.fixture.midiSince (quietFrom).empty());
        }
    }
}

TEST (AuditionPlayers, PlayTheSameNotesAtEveryBlockSize)
{
    for (const auto player : { AuditionNotes::arp, AuditionNotes::chords, AuditionNotes::bass, AuditionNotes::drone })
    {
        SCOPED_TRACE (nameOf (player));
        std::vector<std::vector<std::pair<juce::int64, juce::String>>> logs;
        std::vector<float> finalX;

        for (const int blockSize : { 64, 1000, 4096 })
        {
            PlayerRig rig (blockSize, 3);
            rig.switchOn (player, true);
            // Twenty seconds are 960000 samples, which takes even the drone past its first change
            // at 768000.
            rig.fixture.render (20 * 48000);

            std::vector<std::pair<juce::int64, juce::String>> log;
            // The description text covers note, velocity and channel, so comparing sample and text
            // compares the whole event.
            for (const auto& m : rig.fixture.midiLog)
                log.emplace_back (m.sample, m.message.getDescription());
            logs.push_back (log);
            // The pad position is compared as well, because a sweep advanced per block instead of
            // per sample could leave the MIDI equal and still end elsewhere.
            finalX.push_back (rig.padX());
        }

        ASSERT_FALSE (logs[0].empty());
        EXPECT_EQ (logs[1], logs[0]);
        EXPECT_EQ (logs[2], logs[0]);
        EXPECT_NEAR (finalX[1], finalX[0], 1.0e-6f);
        EXPECT_NEAR (finalX[2], finalX[0], 1.0e-6f);
    }
}

TEST (AuditionPlayers, ProgressionsEndHomeOrOnTheDominantAndNeverRepeatAChord)
{
    auto random = makeTestRandom (11);
    // The last degree of the progression before, or -1 when there is none. It is fed back in so
    // that the no-repeat rule also holds across the seam between two progressions.
    int previousLast = -1;
    std::array<int, 7> firstChords {};
    int endsOnDominant = 0;

    for (int i = 0; i < 2000; ++i)
    {
        const auto p = makeProgression (random, previousLast);
        const auto& d = p.degree;

        // Degrees count from 0, so 0 is the tonic and 4 the dominant.
        ASSERT_TRUE (d[3] == 0 || d[3] == 4);
        ASSERT_NE (d[0], d[1]);
        ASSERT_NE (d[1], d[2]);
        ASSERT_NE (d[2], d[3]);

        if (previousLast < 0)
            ASSERT_EQ (d[0], 0) << "with nothing before, the first chord is the tonic";
        else
            ASSERT_NE (d[0], previousLast);

        for (size_t k = 0; k < 4; ++k)
        {
            ASSERT_TRUE (d[k] >= 0 && d[k] <= 6);
            ASSERT_TRUE (p.length[k] == 1 || p.length[k] == 2);

            // Only degrees 0, 3 and 4 are ever suspended; the closing tonic is plain.
            if (p.suspended[k])
            {
                ASSERT_TRUE (d[k] == 0 || d[k] == 3 || d[k] == 4);
            }
        }

        if (d[3] == 0)
        {
            ASSERT_FALSE (p.seventh[3] || p.suspended[3]);
        }

        const bool allOne = p.length == std::array<int, 4> { 1, 1, 1, 1 };
        const bool allTwo = p.length == std::array<int, 4> { 2, 2, 2, 2 };
        // Mixed lengths must end on a long chord: { 1, 1, 1, 2 } passes, { 2, 1, 1, 1 } does not.
        ASSERT_TRUE (allOne || allTwo || p.length[3] == 2);

        endsOnDominant += d[3] == 4 ? 1 : 0;
        ++firstChords[(size_t) d[0]];
        previousLast = d[3];

        // Now and then the chain starts over, as when a player is switched on again.
        if (i % 100 == 99)
            previousLast = -1;
    }

    // Accepts 320 to 480 dominant endings out of 2000.
    EXPECT_NEAR (endsOnDominant / 2000.0, 0.2, 0.04);
}

TEST (AuditionPlayers, PickWeightedDrawsByWeightAndNeverAnExcludedDegree)
{
    auto random = makeTestRandom (5);
    const std::array<int, 7> weights { 6, 1, 2, 4, 4, 3, 2 };
    std::array<int, 7> counts {};
    constexpr int draws = 24000;

    // The last two arguments are the excluded degrees, here 0 and 4, which carry 10 of the 22
    // units of weight.
    for (int i = 0; i < draws; ++i)
        ++counts[(size_t) pickWeighted (random, weights, 0, 4)];

    EXPECT_EQ (counts[0], 0);
    EXPECT_EQ (counts[4], 0);

    // The weights left after the exclusion add up to 12, so degree 3 with weight 4 is expected in
    // a third of the draws, about 8000 of 24000. The tolerance of 0.015 allows 360 draws either
    // way.
    const double total = 1 + 2 + 4 + 3 + 2;
    for (const size_t d : { 1u, 2u, 3u, 5u, 6u })
        EXPECT_NEAR (counts[d] / (double) draws, weights[d] / total, 0.015) << "degree " << d;

    EXPECT_EQ (pickWeighted (random, {}, 2, 3), 0) << "nothing weighs anything: degree 0";
}

TEST (AuditionPlayers, ArpPlayerPlaysItsPatternsOverEachChord)
{
    constexpr int stepLength = 12000;  // a quarter second at 48 kHz
    // The block is exactly one step long, so each render call yields one note, on the block's
    // first sample.
    PlayerRig rig (stepLength, 9);
    auto& processor = rig.fixture.processor;
    rig.switchOn (AuditionNotes::arp, true);

    // Indices into the five published chord tones, lowest first. Pattern numbers from 4 up are not
    // in the table and are checked as the random pattern.
    const std::array<std::array<int, 8>, 4> patterns { {
        { 0, 1, 2, 3, 0, 1, 2, 3 },
        { 3, 2, 1, 0, 3, 2, 1, 0 },
        { 0, 1, 2, 3, 4, 3, 2, 1 },
        { 4, 3, 2, 1, 0, 1, 2, 3 },
    } };

    // Set in the very first step, before it is used as an index into the table.
    int previousPattern = -1;

    // Each chord takes eight steps, two seconds. Forty chords make ten progressions of four, and
    // with them nine changes of pattern.
    for (int chordIndex = 0; chordIndex < 40; ++chordIndex)
    {
        std::vector<int> toneIndices;
        std::vector<int> chord;

        for (int step = 0; step < 8; ++step)
        {
            const auto from = rig.fixture.renderedSamples;
            rig.fixture.render (stepLength);

            const auto ons = noteOns (rig.fixture.midiSince (from));
            ASSERT_EQ (ons.size(), 1u);
            EXPECT_EQ (ons[0].sample, from);
            EXPECT_EQ (ons[0].message.getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.8f));

            if (step == 0)
            {
                // Read after the chord's first step was rendered, since the player publishes the
                // new chord in that block. The later steps are looked up in the same chord.
                chord = decode (rig.word (AuditionNotes::arp));
                ASSERT_EQ (chord.size(), 5u);
                EXPECT_TRUE (chord[0] >= 55 && chord[0] <= 65) << "root " << chord[0];

                // The pattern may change only where a progression starts, on every fourth chord;
                // the three chords after it are held to the same pattern.
                if (chordIndex % 4 == 0)
                {
                    const int pattern = processor.arpAudition.patternIndex;
                    if (chordIndex == 0)
                        EXPECT_EQ (pattern, 0);
                    else
                        EXPECT_NE (pattern, previousPattern) << "progression " << chordIndex / 4;
                    previousPattern = pattern;
                }
            }

            const auto it = std::find (chord.begin(), chord.end(), ons[0].message.getNoteNumber());
            ASSERT_NE (it, chord.end()) << "a note outside the chord";
            toneIndices.push_back ((int) (it - chord.begin()));
        }

        if (previousPattern < 4)
        {
            EXPECT_EQ (toneIndices, std::vector<int> (patterns[(size_t) previousPattern].begin(), patterns[(size_t) previousPattern].end()))
                << "chord " << chordIndex;
        }
        else
        {
            EXPECT_EQ (toneIndices[0], 0);
            for (size_t k = 1; k < toneIndices.size(); ++k)
                EXPECT_NE (toneIndices[k], toneIndices[k - 1]) << "the random pattern always moves";
        }
    }
}

TEST (AuditionPlayers, ChordsPlayerVoicesItsChords)
{
    struct Case
    {
        const char* name;
        int degree;
        bool seventh, suspended, bassNote, openVoicing;
        std::vector<int> notes;  // bass, root, third, fifth, seventh as present
    };

    // Degree 4 lies 7 semitones above 60 but is voiced at 55, an octave down, as 67 would exceed
    // the highest root, 65. Open voicing lifts third and seventh by an octave: 59 becomes 71 and
    // 65 becomes 77. A suspension replaces the tonic's third, 63, by the fourth, 65. The bass
    // doubles the root an octave below.
    const Case cases[] = {
        { "dominant seventh, closed",         4, true,  false, false, false, { 55, 59, 62, 65 } },
        { "dominant seventh, open, bass",     4, true,  false, true,  true,  { 43, 55, 71, 62, 77 } },
        { "suspended tonic",                  0, false, true,  false, false, { 60, 65, 67 } },
        { "submediant with bass",             5, false, false, true,  false, { 44, 56, 60, 63 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayerRig rig (512);
        auto& player = rig.fixture.processor.chordsAudition;

        // The progression is put in place before the player is switched on, so it plays this one
        // from position 0 and chance has no part in the first two chords.
        AuditionProgression progression;
        progression.degree = { c.degree, 3, 4, 0 };
        progression.seventh = { c.seventh, false, false, false };
        progression.suspended = { c.suspended, false, false, false };
        progression.length = { 2, 1, 1, 1 };
        progression.bassNote = c.bassNote;
        progression.openVoicing = c.openVoicing;
        player.progression = progression;
        player.chordPosition = 0;

        rig.switchOn (AuditionNotes::chords, true);
        // The first chord lasts 2 x 96000 = 192000 samples, exactly 375 blocks of 512. The extra
        // block holds its release and the start of the second chord.
        rig.fixture.render (2 * 96000 + 512);

        const auto ons = noteOns (rig.fixture.midiLog);
        std::vector<int> first;
        for (const auto& m : ons)
        {
            if (m.sample == 0)
            {
                first.push_back (m.message.getNoteNumber());
                EXPECT_EQ (m.message.getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.7f));
            }
        }
        EXPECT_EQ (first, c.notes);

        // A chord of length 2 lasts two units; then it is let go and the next begins.
        std::vector<int> releasedThen;
        for (const auto& m : rig.fixture.midiLog)
        {
            // Nothing may happen while the chord is held, neither an early release nor a repeated
            // note.
            ASSERT_TRUE (m.sample == 0 || m.sample == 2 * 96000) << m.sample;
            if (m.sample == 2 * 96000 && m.message.isNoteOff())
                releasedThen.push_back (m.message.getNoteNumber());
        }
        EXPECT_EQ (releasedThen, c.notes);
        // The lowest published note is the bass when there is one, 53, and otherwise the root, 65.
        EXPECT_EQ (decode (rig.word (AuditionNotes::chords)).front(), c.bassNote ? 48 + 5 : 60 + 5)
            << "now the second chord (degree 3)";
    }
}

TEST (AuditionPlayers, BassSlideStartsTheNewNoteBeforeStoppingTheOld)
{
    // No step of 6000 samples is a multiple of 700, so the expected events after the first fall
    // inside blocks and the player has to place them to the sample.
    PlayerRig rig (700);
    auto& bass = rig.fixture.processor.bassAudition;

    // Start inside a bar, past the step that makes the bar, with a pattern of our own.
    bass.step = 1;
    bass.barCounter = 1;
    bass.barRoot = 0;
    // The values are scale degree, velocity, gate as a fraction of the step, whether the step
    // plays, and whether it slides from the note before. Over the root 36, degree 2 gives 39 and
    // degree 4 gives 43. Step 3 is a rest.
    bass.pattern[1] = { 0, 0.9f, 0.5f, true, false };
    bass.pattern[2] = { 2, 0.6f, 0.5f, true, true };
    bass.pattern[3] = { 0, 0.9f, 0.5f, false, false };
    bass.pattern[4] = { 4, 0.9f, 0.25f, true, false };

    rig.switchOn (AuditionNotes::bass, true);
    // Four steps less one sample, so that step 5, which has no pattern set here, never starts.
    rig.fixture.render (4 * 6000 - 1);

    std::vector<std::pair<juce::int64, juce::String>> log;
    for (const auto& m : rig.fixture.midiLog)
        log.emplace_back (m.sample, m.message.getDescription());

    // The order at sample 6000 matters: the new note must come before the old one's release. The
    // gate of 36 would end at 3000, but the slide holds it to the next step. The last gate is a
    // quarter step: 18000 + 1500 = 19500.
    const std::vector<std::pair<juce::int64, juce::String>> expected {
        { 0,     juce::MidiMessage::noteOn (1, 36, 0.9f).getDescription() },
        { 6000,  juce::MidiMessage::noteOn (1, 39, 0.6f).getDescription() },  // slides from 36: no gap
        { 6000,  juce::MidiMessage::noteOff (1, 36).getDescription() },
        { 9000,  juce::MidiMessage::noteOff (1, 39).getDescription() },       // half a step of gate
        { 18000, juce::MidiMessage::noteOn (1, 43, 0.9f).getDescription() },
        { 19500, juce::MidiMessage::noteOff (1, 43).getDescription() },
    };
    EXPECT_EQ (log, expected);
}

TEST (AuditionPlayers, DroneChangesEverySixteenSecondsToAnotherRoot)
{
    PlayerRig rig (4096, 21);
    rig.switchOn (AuditionNotes::drone, true);
    rig.fixture.render (5 * 60 * 48000);

    // Groups the notes by start sample, in time order. Within a group the root comes first,
    // because it is sent first.
    std::map<juce::int64, std::vector<int>> changes;
    for (const auto& m : noteOns (rig.fixture.midiLog))
        changes[m.sample].push_back (m.message.getNoteNumber());

    // Five minutes are 14400000 samples, or 18.75 periods of 768000, so changes fall at periods 0
    // to 18.
    ASSERT_EQ (changes.size(), 19u);
    const std::array<int, 5> roots { 36, 31, 32, 29, 39 };
    int previousRoot = -1;
    juce::int64 expectedAt = 0;

    for (const auto& [sample, notes] : changes)
    {
        EXPECT_EQ (sample, expectedAt);
        expectedAt += 768000;

        ASSERT_FALSE (notes.empty());
        const int root = notes[0];
        EXPECT_NE (std::find (roots.begin(), roots.end(), root), roots.end()) << root;
        EXPECT_NE (root, previousRoot);
        if (previousRoot < 0)
        {
            EXPECT_EQ (root, 36) << "the first drone is on C";
        }
        previousRoot = root;

        ASSERT_LE (notes.size(), 2u);
        // The second note is optional; when present it is the fifth or the octave above the root.
        if (notes.size() == 2)
        {
            EXPECT_TRUE (notes[1] == root + 7 || notes[1] == root + 12) << notes[1];
        }
    }
}

//==============================================================================
TEST (AuditionPlayers, SweepMovesThePadThroughAPhraseAndGivesItBack)
{
    for (const auto player : { AuditionNotes::arp, AuditionNotes::bass })
    {
        SCOPED_TRACE (nameOf (player));
        PlayerRig rig (480);
        startSweepingPlayer (rig, player);
        // Switching off must return the pad to the parameters' defaults, so those serve as the
        // reference for both the movement and the return.
        const float defaultX = rig.fixture.processor.bound.axisParameters[0]->getDefaultValue();
        const float defaultY = rig.fixture.processor.bound.axisParameters[1]->getDefaultValue();

        float furthest = 0.0f;
        for (int block = 0; block < 400; ++block)  // four seconds
        {
            rig.fixture.render (480);
            // Takes the larger deviation of the two axes, so a sweep that moves mostly along one
            // of them still counts.
            furthest = std::max ({ furthest, std::abs (rig.padX() - defaultX), std::abs (rig.padY() - defaultY) });
            ASSERT_TRUE (rig.padX() >= 0.0f && rig.padX() <= 1.0f);
        }

        EXPECT_GT (furthest, 0.1f) << "the pad moved";
        EXPECT_FALSE (rig.fixture.processor.padSweep.takenOver) << "the sweep's own writes are no takeover";

        rig.switchOn (player, false);
        rig.fixture.render (480);
        EXPECT_FLOAT_EQ (rig.padX(), defaultX);
        EXPECT_FLOAT_EQ (rig.padY(), defaultY);
        EXPECT_FALSE (rig.fixture.processor.padSweep.active);
    }
}

TEST (AuditionPlayers, MovingThePadStopsTheSweepUntilThePlayerStops)
{
    for (const auto player : { AuditionNotes::arp, AuditionNotes::bass })
    {
        SCOPED_TRACE (nameOf (player));
        PlayerRig rig (480);
        startSweepingPlayer (rig, player);
        rig.fixture.render (48000);

        // Only X is moved, as a user would. The exact comparison of Y below shows that touching
        // one axis stops the sweep on both.
        rig.fixture.setParameter ("performX", 0.9f);
        const float y = rig.padY();
        // The arp's phrase is four chords of two seconds, so within twenty seconds a new one
        // begins and must not take the pad again.
        rig.fixture.render (20 * 48000);  // past the next phrase's start

        EXPECT_TRUE (rig.fixture.processor.padSweep.takenOver);
        EXPECT_NEAR (rig.padX(), 0.9f, 1.0e-6f);
        EXPECT_EQ (rig.padY(), y);

        // Switching off leaves the pad where the user put it.
        rig.switchOn (player, false);
        rig.fixture.render (480);
        EXPECT_NEAR (rig.padX(), 0.9f, 1.0e-6f);
        EXPECT_EQ (rig.padY(), y);
        EXPECT_FALSE (rig.fixture.processor.padSweep.takenOver) << "the next run may sweep again";
    }
}

TEST (AuditionPlayers, ReplacingThePatchDuringASweepIsNoTakeover)
{
    for (const auto player : { AuditionNotes::arp, AuditionNotes::bass })
    {
        SCOPED_TRACE (nameOf (player));
        PlayerRig rig (480);
        auto& processor = rig.fixture.processor;
        startSweepingPlayer (rig, player);
        rig.fixture.render (48000);

        auto patchRandom = makeTestRandom (4);
        randomizeProcessorPatch (processor, patchRandom);
        // The flag tells the sweep that the pad was changed by a new patch and not by hand. The
        // next block consumes it, for the arp as well as for the bass.
        EXPECT_TRUE (processor.bassPatchReplaced.load());

        rig.fixture.render (480);
        EXPECT_FALSE (processor.bassPatchReplaced.load()) << "taken back by the sweep";

        // A hundred blocks are one second. A stopped sweep would leave a single X position in the
        // set, a running one adds new positions block after block.
        std::set<float> positions;
        for (int block = 0; block < 100; ++block)
        {
            rig.fixture.render (480);
            positions.insert (rig.padX());
        }

        EXPECT_FALSE (processor.padSweep.takenOver);
        EXPECT_GT (positions.size(), 50u) << "the sweep goes on";
    }
}

TEST (AuditionPlayers, PrepareStartsEveryPlayerAfresh)
{
    PlayerRig rig (512, 2);
    auto& processor = rig.fixture.processor;
    startSweepingPlayer (rig, AuditionNotes::arp);
    for (const auto player : { AuditionNotes::chords, AuditionNotes::bass, AuditionNotes::drone })
        rig.switchOn (player, true);
    // The odd 100 samples stop the players off their grids, in the middle of what they play.
    rig.fixture.render (5 * 48000 + 100);

    processor.prepareToPlay (48000.0, 512);
    // Checked without rendering: prepare itself returns the pad and clears the words, and does not
    // leave this to the next block.
    EXPECT_FLOAT_EQ (rig.padX(), processor.bound.axisParameters[0]->getDefaultValue()) << "the sweep gave the pad back";
    for (int p = 0; p < AuditionNotes::numPlayers; ++p)
        EXPECT_EQ (rig.word ((Player) p), 0u);

    // The voices were silenced; every player starts again from its first note.
    const auto from = rig.fixture.renderedSamples;
    // The flags are still on, so the players start again in this block without being switched.
    rig.fixture.render (512);

    std::set<int> started;
    for (const auto& m : rig.fixture.midiSince (from))
    {
        EXPECT_TRUE (m.message.isNoteOn()) << "nothing is released that prepare already silenced";
        EXPECT_EQ (m.sample, from);
        started.insert (m.message.getNoteNumber());
    }

    // A set holds a note once however many players start it, so 60 from both Arp and Chords counts
    // as 1. The two words below tie the first notes to the arp and the drone.
    EXPECT_EQ (started.count (60), 1u) << "Arp and Chords begin on the tonic";
    EXPECT_EQ (started.count (36), 1u) << "Bass and Drone begin on C";
    EXPECT_EQ (decode (rig.word (AuditionNotes::arp)).front(), 60);
    EXPECT_EQ (decode (rig.word (AuditionNotes::drone)).front(), 36);
}
