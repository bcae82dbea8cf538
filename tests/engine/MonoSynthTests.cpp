/*
 * Plays short key sequences into the synth and checks which voice ends up with each note. Most
 * tests share a fixture whose scripted voices count starts, glides and cuts; the two plain tests
 * at the end of the mono and all-notes-off groups run the real voices. Presses and releases go
 * straight to the synth, while mono and glide are set as processor parameters. The checks then
 * read the voices' own state and the size of the held-key stack. Pointers to voices are usually
 * taken before the step that changes their note, because a voice can only be looked up by the note
 * it plays now.
 */
#include "tests/AllocationCounter.h"
#include "tests/RenderFixture.h"

#include <algorithm>

// Voice management: which voice a note takes, which voices a lower limit stops,
// and what sounds in mono play. Scripted voices stand in for the real ones so
// that releases, cuts and glides can be told apart.

namespace
{
    /** One key event of a scenario: a positive note presses it, a negative one (-note) releases it. */
    using KeyScript = std::vector<int>;

    class MonoSynthTest : public ::testing::Test
    {
    protected:
        // Each test starts from the same state that a table loop restores between its rows.
        void SetUp() override { reset(); }

        /** A fresh start for the next case of a table: new voices, empty stack, no limit. */
        void reset()
        {
            // The old voices are silenced and the stack emptied before the voices are replaced.
            // The mono and glide parameters are not touched here, so a table row that needs them
            // sets them after its reset.
            synth().allNotesOff (0, false);
            synth().setVoiceLimit (16);
            // The list is fetched again on every reset, so a voice pointer taken before a reset
            // must not be used after it.
            voices = fixture.useScriptedVoices();
        }

        void press (int note, float velocity = 0.8f, int channel = 1) { synth().noteOn (channel, note, velocity); }
        void release (int note, int channel = 1) { synth().noteOff (channel, note, 0.0f, true); }

        // Keys are handled strictly in order, and the sign picks the action: { 60, 64, -60 }
        // presses 60 and 64, then releases 60. Note 0 cannot be pressed this way, since it fails
        // the test for a positive key and counts as a release.
        void play (const KeyScript& script)
        {
            for (const int key : script)
                key > 0 ? press (key) : release (-key);
        }

        void setMono (bool on, float glideSeconds)
        {
            fixture.setParameter ("mono", on ? 1.0f : 0.0f);
            fixture.setParameter ("glide", glideSeconds);
        }

        TessavinAudioProcessor::MonoSynth& synth() { return fixture.processor.synth; }

        // Releasing voices count too, and the first match in voice order wins. When a note sounds
        // on one voice while it fades on another, this may return either, so such cases use
        // heldNotes instead.
        ScriptedVoice* voicePlaying (int note) const
        {
            for (auto* voice : voices)
                if (voice->isVoiceActive() && voice->getCurrentlyPlayingNote() == note)
                    return voice;
            return nullptr;
        }

        /** Active notes whose key is down (not released), sorted. */
        std::vector<int> heldNotes() const
        {
            // A note held by two voices would appear twice, so comparing with an exact list also
            // catches doubled voices.
            std::vector<int> notes;
            for (auto* voice : voices)
                if (voice->isVoiceActive() && ! voice->isReleasing())
                    notes.push_back (voice->getCurrentlyPlayingNote());
            std::sort (notes.begin(), notes.end());
            return notes;
        }

        int countActive() const { return (int) fixture.activeNotes().size(); }

        RenderFixture fixture;
        std::vector<ScriptedVoice*> voices;
    };
}

//==============================================================================
TEST_F (MonoSynthTest, AtTheLimitANoteTakesTheSameNoteThenTheOldestReleasedThenTheOldestVoice)
{
    struct Case
    {
        const char* name;
        KeyScript before;
        int newNote;
        // The note sounding on the voice that should be taken, as it is before the new key
        // arrives.
        int expectedVictim;
    };

    // Every row fills the limit of four. In the third row 64 is released before 62, yet 62 is
    // taken: age counts from the press, not from the release. In the last row the held 60 is taken
    // although 62 is both older and already released.
    const Case cases[] = {
        { "all held: the oldest",                       { 60, 62, 64, 65 },            67, 60 },
        { "one released: that one, though not oldest", { 60, 62, 64, 65, -64 },       67, 64 },
        { "two released: the older of them",            { 60, 62, 64, 65, -64, -62 },  67, 62 },
        { "same note beats an older released voice",    { 62, 60, 64, 65, -62 },       60, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reset();
        synth().setVoiceLimit (4);
        play (c.before);

        // The victim is looked up before the press, since afterwards its voice already plays the
        // new note.
        auto* victim = voicePlaying (c.expectedVictim);
        ASSERT_NE (victim, nullptr);

        press (c.newNote);

        EXPECT_EQ (countActive(), 4);
        EXPECT_EQ (victim->cuts, 1) << "the taken voice is cut, not released, so its tail fades it";
        EXPECT_EQ (victim->getCurrentlyPlayingNote(), c.newNote);

        // Exactly one voice may pay for the new note, so the others must show no cut.
        for (auto* voice : voices)
        {
            if (voice != victim)
            {
                EXPECT_EQ (voice->cuts, 0);
            }
        }
    }
}

TEST_F (MonoSynthTest, WithEveryVoiceBusyTheLowestAndHighestHeldNotesAreSpared)
{
    // Notes 40 to 55 fill all sixteen voices. The oldest, 40, is also the lowest and 55 is the
    // highest, so the next oldest, 41, has to go. With the limit at four in the table above, the
    // oldest note was taken even though it was the lowest.
    for (int note = 40; note < 56; ++note)
        press (note);

    press (70);

    EXPECT_EQ (countActive(), 16);
    EXPECT_NE (voicePlaying (40), nullptr);
    EXPECT_NE (voicePlaying (55), nullptr);
    EXPECT_EQ (voicePlaying (41), nullptr);
    EXPECT_NE (voicePlaying (70), nullptr);
}

TEST_F (MonoSynthTest, StealingWithEveryVoiceBusyAllocatesNothing)
{
    for (int note = 40; note < 56; ++note)
        press (note);

    int allocations = 0;
    for (int note = 60; note < 90; ++note)
    {
        // The scope lives for one press only, so the count covers the stealing and nothing the
        // test does around it.
        AllocationScope scope;
        press (note);
        allocations += scope.getCount();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (countActive(), 16);
    // The lowest note outlasts all thirty steals, while 55 loses its protection as soon as 60
    // sounds above it.
    EXPECT_NE (voicePlaying (40), nullptr);
    EXPECT_NE (voicePlaying (89), nullptr);
}

TEST_F (MonoSynthTest, LoweringTheLimitCutsReleasedVoicesFirstThenHeldOnesOldestFirst)
{
    // Eight voices are active, three of them releasing. 65 is released first, but the expected
    // cuts run 62, 63, 65, again in order of the presses.
    play ({ 60, 61, 62, 63, 64, 65, 66, 67, -65, -62, -63 });

    synth().setVoiceLimit (1);

    std::vector<std::pair<int, int>> cuts; // (stamp, note before the cut)
    // A cut voice may no longer report its note, so the note comes from its position: on fresh
    // voices the i-th press is taken to have gone to voice i.
    const int notes[] = { 60, 61, 62, 63, 64, 65, 66, 67 };
    for (int i = 0; i < 8; ++i)
        if (voices[(size_t) i]->cuts == 1)
            cuts.push_back ({ voices[(size_t) i]->cutStamp, notes[i] });

    // Pairs compare by stamp first, which turns voice order into the order of the cuts.
    std::sort (cuts.begin(), cuts.end());
    std::vector<int> order;
    for (const auto& cut : cuts)
        order.push_back (cut.second);

    // Seven cuts bring eight voices down to one: the released three, then the held ones from the
    // oldest up. The newest key, 67, survives.
    EXPECT_EQ (order, (std::vector<int> { 62, 63, 65, 60, 61, 64, 66 }));
    EXPECT_EQ (fixture.activeNotes(), std::vector<int> { 67 });
}

TEST_F (MonoSynthTest, VoiceLimitIsClampedToOneToSixteen)
{
    const std::pair<int, int> cases[] = { { -3, 1 }, { 0, 1 }, { 1, 1 }, { 12, 12 }, { 16, 16 }, { 99, 16 } };

    for (const auto& [asked, expected] : cases)
    {
        synth().setVoiceLimit (asked);
        EXPECT_EQ (synth().getVoiceLimit(), expected) << "asked " << asked;
    }
}

//==============================================================================
TEST_F (MonoSynthTest, MonoWithoutGlideReleasesTheOldNoteAndStartsTheNewOneFresh)
{
    setMono (true, 0.0f);

    press (60);
    auto* first = voicePlaying (60);
    press (64);
    auto* second = voicePlaying (64);

    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);
    EXPECT_TRUE (first->isReleasing()) << "C fades with its own release envelope";
    EXPECT_EQ (first->cuts, 0);
    EXPECT_EQ (heldNotes(), std::vector<int> { 64 });

    release (64);

    EXPECT_TRUE (second->isReleasing());
    // The first voice may still be fading on 60, but heldNotes skips releasing voices, so this 60
    // has to be a voice that sounds anew.
    EXPECT_EQ (heldNotes(), std::vector<int> { 60 }) << "releasing E returns to the held C";
    EXPECT_EQ (synth().getNumHeldNotes(), 1);
}

TEST_F (MonoSynthTest, MonoWithGlideKeepsOneVoiceAndGlidesBetweenKeys)
{
    setMono (true, 0.2f);

    // The two keys get different velocities so that the checks can tell whose velocity the voice
    // carries.
    press (60, 0.5f);
    auto* voice = voicePlaying (60);
    ASSERT_NE (voice, nullptr);

    press (64, 0.9f);
    EXPECT_EQ (voicePlaying (64), voice);
    EXPECT_EQ (countActive(), 1);
    // One start and one glide mean that the voice changed pitch without being started again.
    EXPECT_EQ (voice->starts, 1);
    EXPECT_EQ (voice->glides, 1);
    EXPECT_EQ (voice->cuts, 0);
    EXPECT_FLOAT_EQ (voice->lastVelocity, 0.9f) << "the new key's velocity replaces the old one";
    EXPECT_FALSE (fixture.processor.legatoStart) << "the legato flag is raised only while the voice moves";

    release (64);
    EXPECT_EQ (voicePlaying (60), voice);
    EXPECT_EQ (voice->glides, 2);
    // Gliding back restores the 0.5 that 60 was pressed with, so the stack has to keep a velocity
    // for each key.
    EXPECT_FLOAT_EQ (voice->lastVelocity, 0.5f);

    release (60);
    EXPECT_TRUE (voice->isReleasing());
    EXPECT_EQ (synth().getNumHeldNotes(), 0);
}

TEST_F (MonoSynthTest, MonoFollowsTheMostRecentHeldKeyWhateverTheReleaseOrder)
{
    struct Case
    {
        const char* name;
        float glide;
        KeyScript keys;
        std::vector<int> sounding;
    };

    // In the row with 60 pressed twice, the second press moves 60 above 64 and one release removes
    // it entirely, leaving 64. A stack that kept both presses would leave a stale 60 behind.
    const Case cases[] = {
        { "middle key released: top still sounds",       0.0f, { 60, 64, 67, -64 },           { 67 } },
        { "then top released: back to the first key",    0.0f, { 60, 64, 67, -64, -67 },      { 60 } },
        { "with glide, the same",                        0.2f, { 60, 64, 67, -64, -67 },      { 60 } },
        { "top released first: back to the middle key",  0.0f, { 60, 64, 67, -67 },           { 64 } },
        { "a key pressed twice goes with one release",   0.2f, { 60, 64, 60, -60 },           { 64 } },
        { "releasing a key never pressed changes nothing", 0.0f, { 60, 64, -50 },             { 64 } },
        { "everything released: nothing held",           0.0f, { 60, 64, -60, -64 },          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reset();
        setMono (true, c.glide);
        play (c.keys);
        EXPECT_EQ (heldNotes(), c.sounding);
    }
}

TEST_F (MonoSynthTest, MonoKeyAfterAllKeysWereUpStartsANewVoiceBesideTheReleasingOne)
{
    setMono (true, 0.2f);

    press (60);
    auto* first = voicePlaying (60);
    ASSERT_NE (first, nullptr);
    release (60);
    ASSERT_TRUE (first->isReleasing());

    // Glide is on, but the stack is empty after the release, so there is no held key to glide
    // from.
    press (64);
    auto* second = voicePlaying (64);

    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (second->glides, 0);
    EXPECT_TRUE (first->isReleasing()) << "the previous note finishes its release";
}

TEST_F (MonoSynthTest, MonoAtOneVoiceRetriggersOnTheSameVoiceThroughItsTail)
{
    setMono (true, 0.0f);
    // With a single voice there is no room for the old note to release beside the new one, so the
    // voice is cut and reused, unlike in the mono test without glide above.
    synth().setVoiceLimit (1);

    press (60);
    auto* voice = voicePlaying (60);
    press (64);

    EXPECT_EQ (fixture.activeNotes(), std::vector<int> { 64 });
    EXPECT_EQ (voicePlaying (64), voice);
    EXPECT_EQ (voice->cuts, 1);
}

TEST_F (MonoSynthTest, SwitchingMonoOffEmptiesTheStackAtTheNextNote)
{
    setMono (true, 0.0f);
    play ({ 60, 64 });
    ASSERT_EQ (synth().getNumHeldNotes(), 2);

    setMono (false, 0.0f);
    // 64 was the sounding mono key and keeps sounding beside 67, as in polyphonic play. 60 had
    // been released when 64 was pressed, so it is not among the held notes.
    press (67);

    EXPECT_EQ (synth().getNumHeldNotes(), 0);
    EXPECT_EQ (heldNotes(), (std::vector<int> { 64, 67 }));
}

TEST_F (MonoSynthTest, KeysPressedAgainWithoutAReleaseMoveUpInsteadOfPilingUp)
{
    setMono (true, 0.2f);

    // Three rounds over the hundred keys 20 to 119. The last press is 119, and releasing it falls
    // back to 118.
    for (int i = 0; i < 300; ++i)
        press (20 + i % 100);

    EXPECT_EQ (synth().getNumHeldNotes(), 100) << "each key is held once, however often it was pressed";
    EXPECT_EQ (heldNotes(), std::vector<int> { 20 + 299 % 100 });

    release (20 + 299 % 100);
    EXPECT_EQ (heldNotes(), std::vector<int> { 20 + 298 % 100 });

    // A key pressed again is the most recent one: releasing the top returns to it.
    reset();
    setMono (true, 0.0f);
    // Pressing 64 again reorders the stack to 60, 67, 64, so the releases step back to 67 and then
    // to 60.
    play ({ 60, 64, 67, 64, -64 });
    EXPECT_EQ (heldNotes(), std::vector<int> { 67 });
    release (67);
    EXPECT_EQ (heldNotes(), std::vector<int> { 60 });
}

TEST_F (MonoSynthTest, TheHeldKeysNeverOutgrowTheirStorage)
{
    // Notes outside the MIDI range, never released: beyond the storage the
    // oldest key gives way, and nothing is allocated.
    setMono (true, 0.2f);

    int allocations = 0;
    // Every note is different, so repeated keys cannot keep the stack small and it really has to
    // drop its oldest entries.
    for (int note = 200; note < 200 + 3 * TessavinAudioProcessor::MonoSynth::maxHeldNotes; ++note)
    {
        AllocationScope scope;
        press (note);
        allocations += scope.getCount();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (synth().getNumHeldNotes(), TessavinAudioProcessor::MonoSynth::maxHeldNotes);

    const int last = 200 + 3 * TessavinAudioProcessor::MonoSynth::maxHeldNotes - 1;
    release (last);
    EXPECT_EQ (heldNotes(), std::vector<int> { last - 1 }) << "the most recent key still held sounds";
}

TEST (MonoSynth, NoteOnsWithoutNoteOffsOnEveryChannelAllocateNothingInABlock)
{
    // 320 note-ons on 16 channels once grew the held-key list past its
    // reserved room inside processBlock.
    RenderFixture fixture (48000.0, 512);
    fixture.setParameter ("mono", 1.0f);
    fixture.setParameter ("glide", 0.05f);

    juce::AudioBuffer<float> buffer (2, fixture.blockSize);
    juce::MidiBuffer midi;
    // Room is reserved up front so that adding the test's own events is not counted as an
    // allocation.
    midi.ensureSize (16384);
    const auto playBlock = [&] (int firstNote)
    {
        midi.clear();
        // Steps of 7 visit all 128 notes before one repeats. All 320 events fall on different
        // samples of the 512-sample block, so they arrive in the order of i.
        for (int i = 0; i < 320; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, (firstNote + i * 7) % 128, 0.8f), i % fixture.blockSize);
        buffer.clear();
        fixture.processor.processBlock (buffer, midi);
    };

    playBlock (0);   // the first notes and blocks set up what they keep

    AllocationScope allocations;
    for (int block = 1; block <= 4; ++block)
        playBlock (block * 11);
    EXPECT_EQ (allocations.getCount(), 0);

    // Five blocks send 1600 note-ons, but there are only 128 note numbers to hold.
    EXPECT_LE (fixture.processor.synth.getNumHeldNotes(), 128);
    ASSERT_NE (fixture.processor.synth.findSoundingVoice(), nullptr);
    // For the last block this is (44 + 2233) % 128 = 101.
    EXPECT_EQ (fixture.processor.synth.findSoundingVoice()->getCurrentlyPlayingNote(), (4 * 11 + 319 * 7) % 128)
        << "the last key pressed sounds";
}

//==============================================================================
TEST_F (MonoSynthTest, AllNotesOffEmptiesTheStackAndReleasesOrCutsEveryVoice)
{
    for (const bool tailOff : { true, false })
    {
        SCOPED_TRACE (tailOff ? "with tail-off" : "without tail-off");
        reset();
        setMono (true, 0.0f);
        play ({ 60, 64, 67 });

        synth().allNotesOff (0, tailOff);

        EXPECT_EQ (synth().getNumHeldNotes(), 0);
        EXPECT_TRUE (heldNotes().empty());

        for (auto* voice : voices)
        {
            if (voice->isVoiceActive())
            {
                // Without tail-off this fails for any voice still active; with it, an active voice
                // has to be releasing.
                EXPECT_TRUE (tailOff && voice->isReleasing());
            }
        }

        if (! tailOff)
        {
            EXPECT_EQ (countActive(), 0);
        }
    }
}

TEST (MonoSynth, RealVoicesFollowTheLimitAndAllNotesOff)
{
    RenderFixture fixture;
    auto& synth = fixture.processor.synth;

    synth.setVoiceLimit (4);
    // Five keys against a limit of four: 67 takes the voice of 60, the oldest.
    for (const int note : { 60, 62, 64, 65, 67 })
        synth.noteOn (1, note, 0.8f);

    auto notes = fixture.activeNotes();
    // The notes come in voice order, and 67 sits on a reused voice, so they are sorted before the
    // comparison.
    std::sort (notes.begin(), notes.end());
    EXPECT_EQ (notes, (std::vector<int> { 62, 64, 65, 67 }));
    EXPECT_NE (synth.findSoundingVoice(), nullptr);
    EXPECT_EQ (synth.findSoundingVoice()->getCurrentlyPlayingNote(), 67);

    synth.allNotesOff (0, false);
    EXPECT_TRUE (fixture.activeNotes().empty());
    EXPECT_FALSE (synth.isAnyVoiceActive());
    EXPECT_EQ (synth.findSoundingVoice(), nullptr);
}
