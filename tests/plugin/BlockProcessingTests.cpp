/*
 * Drives the processor block by block and inspects what a block leaves behind: audio, outgoing
 * MIDI, LFO phases, player state and allocation counts. A test sets parameters, atomics or a fake
 * play head, renders, and reads the result, since changes are picked up by the next block
 * rendered. The transport tests form a chain, because each block predicts where the host will be
 * next and the test places the play head relative to that prediction. Tests that need known levels
 * or voice states replace the real voices with scripted ones.
 */
#include "tests/AllocationCounter.h"
#include "tests/RenderFixture.h"

#include <algorithm>
#include <optional>

// One audio block as the host drives it: the MIDI sources, the host's tempo and
// position with the LFOs that follow it, the voice limit, the master volume,
// panic, and what must hold at any block size and sample rate.

namespace
{
    using Position = TessavinAudioProcessor::TransportPosition;

    int syncDivisionIndex (const char* name)
    {
        // indexOf gives -1 for an unknown name. The assertion stops a debug build there, before -1
        // is used as a parameter value.
        const int index = getSyncDivisionNames().indexOf (name);
        jassert (index >= 0);
        return index;
    }

    // Rounds down rather than towards zero, so the result stays from 0 up to 1 for negative phases
    // too: -0.25 gives 0.75.
    double fractionalPart (double x) { return x - std::floor (x); }

    /** Distance between two phases in cycles, ignoring whole cycles. */
    double phaseDistance (double a, double b) { return std::abs ((a - b) - std::round (a - b)); }

    // Copies the messages in buffer order and drops their sample positions. Tests that care about
    // the position use noteOffsAtStart instead.
    std::vector<juce::MidiMessage> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<juce::MidiMessage> events;
        for (const auto metadata : midi)
            events.push_back (metadata.getMessage());
        return events;
    }

    /** Note numbers of the note-offs at sample 0 of a block, sorted. */
    std::vector<int> noteOffsAtStart (const juce::MidiBuffer& midi)
    {
        std::vector<int> notes;
        for (const auto metadata : midi)
            if (metadata.samplePosition == 0 && metadata.getMessage().isNoteOff())
                notes.push_back (metadata.getMessage().getNoteNumber());
        // Sorted so a test can list the expected notes in ascending order, whatever order the
        // block sent them in.
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    /** Effects at settings that pass the voices' sum unchanged. */
    void neutralEffects (RenderFixture& fixture)
    {
        for (const auto* id : { "delayLevel", "reverbLevel", "driveAmount", "compAmount", "eqLowGain", "eqMidGain", "eqHighGain" })
            fixture.setParameter (id, 0.0f);
        // The high cut is a frequency, not an amount, so it is opened to 20 kHz rather than set to
        // 0.
        fixture.setParameter ("eqHighCut", 20000.0f);
    }
}

//==============================================================================
TEST (BlockProcessing, ReadsTempoAndPositionFromTheHostOrElseTheDemoTour)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        // Two separate ways of having no host position: no play head at all, or one that is
        // present but reports nothing.
        bool hasPlayHead, reportsPosition;
        // An empty optional stands for a field the host leaves out, which is not the same as a
        // field holding 0 or NaN.
        std::optional<double> bpm, ppq;
        bool playing;
        Position demo;
        double expectedBpm;
        Position expected;
    };

    // Tempo and position are judged separately. A tempo must be finite and above zero, or 120 is
    // used; a tempo of zero still leaves the position 2.0 valid. A host position needs a playing
    // transport and a finite quarter note, and a valid one takes precedence over the demo tour.
    const Case cases[] = {
        { "stopped host at 90 bpm",            true,  true,  90.0,  4.0,  false, {},           90.0,  {} },
        { "playing host",                      true,  true,  140.0, 8.5,  true,  {},           140.0, { 8.5, true } },
        { "playing host wins over the demo",   true,  true,  140.0, 8.5,  true,  { 1.0, true }, 140.0, { 8.5, true } },
        { "no play head, demo tour playing",   false, false, {},    {},   false, { 3.5, true }, 120.0, { 3.5, true } },
        { "play head without a position",      true,  false, {},    {},   false, { 2.0, true }, 120.0, { 2.0, true } },
        { "playing without a quarter-note position", true, true, 100.0, {}, true, {},          100.0, {} },
        { "tempo and position not numbers",    true,  true,  nan,   inf,  true,  {},           120.0, {} },
        { "tempo of zero",                     true,  true,  0.0,   2.0,  true,  {},           120.0, { 2.0, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case, so no tempo or prediction from the case before can fill
        // in for a missing one.
        RenderFixture fixture;
        FakePlayHead head;
        head.reportsPosition = c.reportsPosition;
        head.bpm = c.bpm;
        head.ppq = c.ppq;
        head.playing = c.playing;

        auto& processor = fixture.processor;
        processor.setPlayHead (c.hasPlayHead ? &head : nullptr);
        processor.demoTransport = c.demo;
        fixture.render (fixture.blockSize);

        EXPECT_DOUBLE_EQ (processor.hostBpm, c.expectedBpm);
        EXPECT_EQ (processor.hostPosition.valid, c.expected.valid);
        EXPECT_EQ (processor.predictedPosition.valid, c.expected.valid);

        // Without a valid position the quarter-note numbers carry no meaning, so they are left
        // unchecked.
        if (c.expected.valid)
        {
            EXPECT_DOUBLE_EQ (processor.hostPosition.quarterNotes, c.expected.quarterNotes);
            // The prediction is the position plus the block's length in quarter notes. At 120 bpm
            // and 48 kHz, 512 samples would add 512 * 2 / 48000, about 0.0213.
            EXPECT_DOUBLE_EQ (processor.predictedPosition.quarterNotes,
                              c.expected.quarterNotes + fixture.blockSize * c.expectedBpm / 60.0 / fixture.sampleRate);
        }
    }
}

TEST (BlockProcessing, SyncedLfoSnapsToTheHostAtAJumpAndIsPulledGentlyOtherwise)
{
    RenderFixture fixture;
    FakePlayHead head;
    auto& processor = fixture.processor;
    processor.setPlayHead (&head);

    fixture.setParameter ("lfo2Sync", 1.0f);
    // At a division of 1/4 one LFO cycle lasts one quarter note, so the fraction of the host's
    // position is directly the phase to expect.
    fixture.setParameter ("lfo2Division", (float) syncDivisionIndex ("1/4"));
    // A ratio of 2 makes band 5 run at twice the LFO's phase, which tells a band phase apart from
    // the shared one.
    processor.bandLfoSpeedRatio[5].store (2.0f);

    // The shared LFO arrays leave out the master LFO, so index 0 is LFO 2.
    const auto& lfo2 = processor.lfoModStates[0];
    const int n = fixture.blockSize;
    // The share of the remaining error that one block removes, with a time constant of 0.3
    // seconds. For 512 samples at 48 kHz that is 1 - exp (-0.0356), about 3.5 percent.
    const double pull = 1.0 - std::exp (-n / (0.3 * fixture.sampleRate));

    // Transport starts at quarter note 7.25: the phase snaps to it.
    head.bpm = 120.0;
    head.ppq = 7.25;
    head.playing = true;
    fixture.render (n);
    // Holds the phase at the start of the block just rendered. Only the fraction is compared, as
    // whole cycles do not matter: 7.25 gives 0.25.
    EXPECT_NEAR (fractionalPart (lfo2.phase), 0.25, 1.0e-12);

    const double afterFirst = processor.sharedLfoPhases[0].load();
    // The published phase is already that of the block's end, which is where the next block
    // starts.
    EXPECT_NEAR (afterFirst, lfo2.phase + n * lfo2.phaseIncrement, 1.0e-12);
    EXPECT_NEAR (processor.bandSharedLfoPhases[0][5], 2.0 * afterFirst, 1.0e-12) << "bands restart from the snapped phase";

    // 0.005 quarter notes off the prediction is drift, not a jump.
    head.ppq = processor.predictedPosition.quarterNotes + 0.005;
    fixture.render (n);
    // The difference can contain whole cycles, because the host counts quarter notes from the
    // song's start. Subtracting the rounded value leaves the true error: 7.005 becomes 0.005.
    const double drift = *head.ppq - afterFirst;
    EXPECT_NEAR (lfo2.phase, afterFirst + (drift - std::round (drift)) * pull, 1.0e-12);
    // A snap would have left no distance at all. The pull removes just a small part of 0.005, so
    // most of it must still be there.
    EXPECT_GT (phaseDistance (lfo2.phase, *head.ppq), 1.0e-4);

    // 0.02 quarter notes off is a jump: the phase snaps again.
    head.ppq = processor.predictedPosition.quarterNotes + 0.02;
    fixture.render (n);
    EXPECT_LT (phaseDistance (lfo2.phase, *head.ppq), 1.0e-12);
}

TEST (BlockProcessing, StoppedTransportLeavesSyncedLfosRunningFree)
{
    RenderFixture fixture;
    FakePlayHead head;
    head.bpm = 90.0;
    head.ppq = 7.25;
    head.playing = false;
    fixture.processor.setPlayHead (&head);
    fixture.setParameter ("lfo2Sync", 1.0f);

    const int n = fixture.blockSize;
    fixture.render (2 * n);

    // Index 1 here and shared phase 0 below are the same LFO, since getLfoRateHz counts the master
    // LFO as 0.
    const double rate = fixture.processor.getLfoRateHz (1);
    EXPECT_DOUBLE_EQ (fixture.processor.hostBpm, 90.0);
    // The phase is elapsed time times rate, counted from 0. Had the stopped host's 7.25 been used,
    // a quarter cycle would be added.
    EXPECT_NEAR (fixture.processor.sharedLfoPhases[0].load(), 2 * n * rate / fixture.sampleRate, 1.0e-12);
}

TEST (BlockProcessing, MasterLfoFollowsTheHostWhenSyncedAndUnmodulated)
{
    RenderFixture fixture;
    FakePlayHead head;
    head.bpm = 120.0;
    head.ppq = 7.25;
    head.playing = true;

    auto& processor = fixture.processor;
    processor.setPlayHead (&head);
    processor.bandLfoSpeedRatio[5].store (2.0f);
    fixture.setParameter ("lfoSync", 1.0f);
    fixture.setParameter ("lfoDivision", (float) syncDivisionIndex ("1/4"));
    fixture.setParameter ("lfoSpeed", 0.05f); // the bottom of the free range, so nothing scales the rate

    fixture.render (fixture.blockSize);

    // The master phase has already moved to the end of the block, so the block's travel, length
    // times rate over sample rate, is taken off to get the phase that was aligned to 7.25.
    const double atBlockStart = processor.masterLfoPhase - fixture.blockSize * processor.masterLfoRate / fixture.sampleRate;
    EXPECT_NEAR (fractionalPart (atBlockStart), 0.25, 1.0e-9);
    // The band follows the aligned phase times its ratio, so it starts in step with the master and
    // does not keep an offset from before.
    EXPECT_NEAR (processor.bandLfoPhases[5].load(), 2.0 * processor.masterLfoPhase, 1.0e-9);
}

TEST (BlockProcessing, FreezeHoldsEveryLfoPhaseAndSuspendsSync)
{
    RenderFixture fixture;
    FakePlayHead head;
    head.bpm = 120.0;
    // The fraction 0.1 differs from the frozen phase 0.25, so sync that still acted would pull the
    // phases away visibly.
    head.ppq = 7.1;
    head.playing = true;

    auto& processor = fixture.processor;
    processor.setPlayHead (&head);
    fixture.setParameter ("lfo2Sync", 1.0f);
    processor.bandLfoSpeedRatio[5].store (2.0f);
    // A value from 0 up holds the phases there; a negative one, as set further down, lets them go.
    processor.lfoPhaseFreeze.store (0.25);

    for (int block = 0; block < 3; ++block)
    {
        fixture.render (fixture.blockSize);
        // Moves the host exactly as predicted, so the transport keeps running without a jump while
        // the LFOs stand still.
        head.ppq = processor.predictedPosition.quarterNotes;
    }

    EXPECT_DOUBLE_EQ (processor.masterLfoPhase, 0.25);
    // The published value is the LFO's shape read at the held phase, so a display agrees with what
    // is frozen.
    EXPECT_FLOAT_EQ (processor.masterLfoValue.load(), processor.getLfoValue (0, processor.masterLfoShape, 0.25, 0));

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_DOUBLE_EQ (processor.sharedLfoPhases[k].load(), 0.25);
        // Bands are held at the frozen phase times their own ratio, not at the frozen phase
        // itself: 2 times 0.25 is 0.5.
        EXPECT_DOUBLE_EQ (processor.bandSharedLfoPhases[k][5], 0.5);
    }

    EXPECT_DOUBLE_EQ (processor.bandLfoPhases[5].load(), 0.5);
    // Band 6 keeps the neutral ratio of 1, so it stands exactly at the frozen phase.
    EXPECT_DOUBLE_EQ (processor.bandLfoPhases[6].load(), 0.25);

    // Released, the phases run on from where they were held.
    processor.lfoPhaseFreeze.store (-1.0);
    fixture.render (fixture.blockSize);
    EXPECT_GT (processor.masterLfoPhase, 0.25);
}

//==============================================================================
TEST (BlockProcessing, SameNotesGiveTheSameResultAtAnyBlockSizeAndRate)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    // Covers a single sample, the sizes on both sides of 32, and a block much longer than the
    // reference's 512, so an error tied to where blocks are split shows up.
    const int blockSizes[] = { 1, 31, 32, 33, 4096 };

    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 67, 0.6f), 0);

    for (const double rate : rates)
    {
        // A quarter of a second at each rate, for example 11025 samples at 44.1 kHz.
        const int length = (int) rate / 4;
        // Each rate has its own reference. Audio is compared between block sizes, not between
        // sample rates.
        RenderFixture reference (rate, 512);
        const auto expected = reference.render (length, notes);
        ASSERT_TRUE (allFinite (expected));

        for (const int blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            RenderFixture fixture (rate, blockSize);
            const auto rendered = fixture.render (length, notes);
            ASSERT_TRUE (allFinite (rendered));

            for (int c = 0; c < 2; ++c)
            {
                float largest = 0.0f;
                for (int i = 0; i < length; ++i)
                    largest = std::max (largest, std::abs (rendered.getSample (c, i) - expected.getSample (c, i)));
                // Splitting the work differently changes how floats round, so the outputs agree
                // closely but not bit for bit. The limit is 80 dB below full scale.
                EXPECT_LT (largest, 1.0e-4f) << "channel " << c;
            }

            auto& a = fixture.processor;
            auto& b = reference.processor;
            // The phases are sums of one step per block, and the number of steps depends on the
            // block size, hence a tiny tolerance.
            EXPECT_NEAR (a.masterLfoPhase, b.masterLfoPhase, 1.0e-9);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR (a.sharedLfoPhases[k].load(), b.sharedLfoPhases[k].load(), 1.0e-9);
            EXPECT_EQ (fixture.activeNotes(), reference.activeNotes());
        }
    }
}

TEST (BlockProcessing, ZeroSampleBlocksRunEveryStepWithoutMovingPhases)
{
    RenderFixture fixture;
    auto& processor = fixture.processor;
    // One ordinary block first, so the phase compared below is one that has already moved.
    fixture.render (fixture.blockSize);
    const double phase = processor.masterLfoPhase;

    fixture.setParameter ("masterVolume", -6.0f);
    // Passed straight to processBlock, because the point is a buffer with two channels and no
    // samples.
    juce::AudioBuffer<float> empty (2, 0);
    auto midi = RenderFixture::noteOn (60);
    processor.processBlock (empty, midi);

    EXPECT_DOUBLE_EQ (processor.masterLfoPhase, phase);
    EXPECT_EQ (processor.blockLength, 0);
    EXPECT_EQ (fixture.activeNotes(), std::vector<int> { 60 }) << "the block's notes still reach the synthesiser";
    // There are no samples to ramp over, yet the gain must still end at its target. Otherwise the
    // next block would start from the old volume.
    EXPECT_FLOAT_EQ (processor.masterGain, std::pow (10.0f, 0.05f * fixture.getParameter ("masterVolume")));

    // The opposite case: samples to count but no channel to write to. Phases must stay finite.
    juce::AudioBuffer<float> noChannels (0, 64);
    juce::MidiBuffer none;
    processor.processBlock (noChannels, none);
    EXPECT_TRUE (std::isfinite (processor.masterLfoPhase));
}

TEST (BlockProcessing, RunsWithFlushToZeroAndRestoresTheThreadAfterwards)
{
    struct DenormalProbe : TessavinAudioProcessor::DemoHook
    {
        void prepare (double, int) override {}
        // The hook is called from within processBlock, so it sees the floating-point mode in force
        // there, once before the audio is made and once after.
        void processMidi (juce::MidiBuffer&, int) override { duringMidi = juce::FloatVectorOperations::areDenormalsDisabled(); }
        void processAudio (juce::AudioBuffer<float>&) override { duringAudio = juce::FloatVectorOperations::areDenormalsDisabled(); }
        bool duringMidi = false, duringAudio = false;
    };

    RenderFixture fixture;
    DenormalProbe probe;
    fixture.processor.setDemoHook (&probe);
    // The thread may already run with denormals off, so the mode is compared with what it was, not
    // with false.
    const bool before = juce::FloatVectorOperations::areDenormalsDisabled();

    fixture.render (fixture.blockSize);
    // The processor was given a pointer, and the probe is destroyed before the fixture, so it is
    // detached first.
    fixture.processor.setDemoHook (nullptr);

    EXPECT_TRUE (probe.duringMidi);
    EXPECT_TRUE (probe.duringAudio);
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);
}

//==============================================================================
TEST (BlockProcessing, MasterVolumeRampsLinearlyAcrossTheBlockAfterAChange)
{
    RenderFixture fixture;
    // The scripted voice gives a constant 0.25. With neutral effects the output is then 0.25 times
    // the master gain, and the gain can be read from single samples.
    fixture.useScriptedVoices (16, 0.25f);
    neutralEffects (fixture);

    const int n = fixture.blockSize;
    // Two blocks at the old volume, so the ramp below starts from a settled gain of 1.
    fixture.render (2 * n, RenderFixture::noteOn (60));

    fixture.setParameter ("masterVolume", -6.0f);
    // Decibels to gain: 10 to the power of dB / 20. The parameter is read back in case it was
    // stored slightly off -6, and the result is about 0.501.
    const float g = std::pow (10.0f, 0.05f * fixture.getParameter ("masterVolume"));
    ASSERT_NEAR (g, 0.501f, 0.001f);

    const auto ramp = fixture.render (n);
    const auto steady = fixture.render (n);

    for (int c = 0; c < 2; ++c)
    {
        // The gain at sample i is 1 + i / n * (g - 1), so the first sample still has the old
        // volume.
        EXPECT_NEAR (ramp.getSample (c, 0), 0.25f, 1.0e-6f);
        EXPECT_NEAR (ramp.getSample (c, n / 2), 0.25f * (1.0f + 0.5f * (g - 1.0f)), 1.0e-6f);
        // The last sample is one step short of the target. With 512 samples and a gain of 0.501
        // the factor here is about 0.502; the next block begins exactly at the target.
        EXPECT_NEAR (ramp.getSample (c, n - 1), 0.25f * (1.0f - (float) (n - 1) / (float) n * (1.0f - g)), 1.0e-6f);
        EXPECT_NEAR (steady.getSample (c, 0), 0.25f * g, 1.0e-6f);
        EXPECT_NEAR (steady.getSample (c, n - 1), 0.25f * g, 1.0e-6f);
    }
}

TEST (BlockProcessing, VoiceCountLimitsTheVoicesFromTheNextBlockOn)
{
    RenderFixture fixture;
    juce::MidiBuffer chord;
    for (int note = 60; note < 68; ++note)
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    fixture.render (fixture.blockSize, chord);
    ASSERT_EQ (fixture.activeNotes().size(), 8u);

    // The parameter holds the position in a list of choices, not the number of voices.
    fixture.setParameter ("voiceCount", 0.0f); // "1"
    fixture.render (fixture.blockSize);

    EXPECT_EQ (fixture.processor.synth.getVoiceLimit(), 1);
    // The limit also acts on notes that already sound: seven of eight voices go. The notes were
    // added in rising order, so 67 is the newest.
    EXPECT_EQ (fixture.activeNotes(), std::vector<int> { 67 }) << "the newest held note stays";

    fixture.setParameter ("voiceCount", 5.0f); // "16"
    fixture.render (fixture.blockSize);
    EXPECT_EQ (fixture.processor.synth.getVoiceLimit(), 16);
}

//==============================================================================
TEST (BlockProcessing, PanicSilencesEverythingWithinTheBlock)
{
    RenderFixture fixture;
    auto& processor = fixture.processor;

    juce::MidiBuffer chord;
    for (const int note : { 50, 57, 62 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    fixture.render (fixture.blockSize, chord);
    ASSERT_EQ (fixture.activeNotes().size(), 3u);

    // The Chords player is on and holds a chord; the arpeggiator holds keys.
    processor.chordsAuditionOn.store (true);
    // Player state is written by hand, so the block that panics finds a player in the middle of a
    // chord without several blocks having to lead up to it.
    processor.chordsWasOn = true;
    // -1 marks an unused slot, for which no note-off may be sent. The other four must all be
    // released.
    processor.chordsAudition.notes = { 48, 60, 63, 67, -1 };
    processor.auditionNotes.words[1].store (0x44'40'3d'31);
    processor.arpAuditionOn.store (true);
    processor.bassAuditionOn.store (true);
    processor.droneAuditionOn.store (true);
    processor.arpLatch.store (true);
    // Key 60 is held down, while key 64 is only in the set the arpeggiator plays, as a latched key
    // is after its release. Panic has to clear both arrays.
    processor.arpState.held[60] = true;
    processor.arpState.keySet[64] = true;
    processor.arpState.heldCount = 1;

    processor.panicRequested.store (true);
    fixture.render (fixture.blockSize);

    // The request is used up by the block that serves it, so the following blocks play normally.
    EXPECT_FALSE (processor.panicRequested.load());
    EXPECT_TRUE (fixture.activeNotes().empty());
    EXPECT_FALSE (processor.arpAuditionOn.load());
    EXPECT_FALSE (processor.chordsAuditionOn.load());
    EXPECT_FALSE (processor.bassAuditionOn.load());
    EXPECT_FALSE (processor.droneAuditionOn.load());

    // The offs must be at sample 0, so no note lasts into the rest of the block.
    EXPECT_EQ (noteOffsAtStart (fixture.lastBlockMidi), (std::vector<int> { 48, 60, 63, 67 }))
        << "the Chords player lets go of its notes in the same block";
    EXPECT_FALSE (processor.chordsWasOn);
    // The slots are emptied too, otherwise the same notes could be released a second time later.
    EXPECT_EQ (processor.chordsAudition.notes, (std::array<int, 5> { -1, -1, -1, -1, -1 }));
    EXPECT_EQ (processor.chordsAudition.chordPosition, 4);
    EXPECT_EQ (processor.auditionNotes.words[1].load(), 0u);

    EXPECT_EQ (std::count (processor.arpState.held.begin(), processor.arpState.held.end(), true), 0);
    EXPECT_EQ (std::count (processor.arpState.keySet.begin(), processor.arpState.keySet.end(), true), 0)
        << "latched keys go too, whatever the latch";
    EXPECT_EQ (processor.arpState.heldCount, 0);
}

TEST (BlockProcessing, ChordsAndDronePlayersLetGoOfTheirNotesOnceWhenSwitchedOff)
{
    for (const bool chords : { true, false })
    {
        SCOPED_TRACE (chords ? "Chords" : "Drone");
        RenderFixture fixture;
        auto& processor = fixture.processor;
        // Each player has its own word in auditionNotes: 1 for Chords, 3 for Drone.
        const size_t word = chords ? 1 : 3;

        if (chords)
        {
            // The player counts as on in the last block while its switch is off, which is just
            // what the first block after switching off sees. That difference triggers the release.
            processor.chordsWasOn = true;
            // The first slot is empty and must be skipped, so four note-offs are expected from
            // five slots.
            processor.chordsAudition.notes = { -1, 55, 59, 62, 65 };
            processor.chordsAudition.lastDegree = 4;
            processor.chordsAudition.chordPosition = 2;
        }
        else
        {
            processor.droneWasOn = true;
            processor.droneAudition.notes = { 36, 43 };
            processor.droneAudition.rootIndex = 2;
        }
        processor.auditionNotes.words[word].store (0x2c'25);

        fixture.render (fixture.blockSize);

        const auto expected = chords ? std::vector<int> { 55, 59, 62, 65 } : std::vector<int> { 36, 43 };
        EXPECT_EQ (noteOffsAtStart (fixture.lastBlockMidi), expected);
        // The word must return to 0, so the released notes are no longer shown as playing.
        EXPECT_EQ (processor.auditionNotes.words[word].load(), 0u);

        if (chords)
        {
            EXPECT_FALSE (processor.chordsWasOn);
            EXPECT_EQ (processor.chordsAudition.lastDegree, -1);
            EXPECT_EQ (processor.chordsAudition.chordPosition, 4);
        }
        else
        {
            EXPECT_FALSE (processor.droneWasOn);
            EXPECT_EQ (processor.droneAudition.rootIndex, -1);
        }

        // The first block has cleared the "was on" flag, so the second finds no change and must
        // send nothing.
        fixture.render (fixture.blockSize);
        EXPECT_TRUE (eventsOf (fixture.lastBlockMidi).empty()) << "only once";
    }
}

TEST (BlockProcessing, TestChordPlaysFiveNotesWhileRequested)
{
    RenderFixture fixture;
    // Scripted voices make it possible to ask each voice afterwards whether it is in its release.
    const auto voices = fixture.useScriptedVoices();
    auto& processor = fixture.processor;
    const std::vector<int> chord { 48, 55, 60, 63, 67 };

    processor.chordHoldRequested.store (true);
    fixture.render (fixture.blockSize);

    const auto on = eventsOf (fixture.lastBlockMidi);
    ASSERT_EQ (on.size(), chord.size());
    for (size_t i = 0; i < chord.size(); ++i)
    {
        EXPECT_TRUE (on[i].isNoteOn());
        EXPECT_EQ (on[i].getChannel(), 1);
        EXPECT_EQ (on[i].getNoteNumber(), chord[i]);
        // Velocity 0.8 becomes a MIDI byte: 0.8 * 127 is 101.6, rounded to 102.
        EXPECT_EQ (on[i].getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.8f));
    }

    auto sounding = fixture.activeNotes();
    // Which voice took which note is not the point here, so the notes are sorted before they are
    // compared.
    std::sort (sounding.begin(), sounding.end());
    EXPECT_EQ (sounding, chord);

    fixture.render (fixture.blockSize);
    EXPECT_TRUE (eventsOf (fixture.lastBlockMidi).empty()) << "the chord is sent once, then held";

    processor.chordHoldRequested.store (false);
    fixture.render (fixture.blockSize);
    EXPECT_EQ (noteOffsAtStart (fixture.lastBlockMidi), chord);
    // A released voice may stay active while it fades, so the check is that none is active without
    // releasing.
    for (auto* voice : voices)
        EXPECT_FALSE (voice->isVoiceActive() && ! voice->isReleasing());
}

TEST (BlockProcessing, PublishesDisplayValuesOnlyWhileNoVoiceDoes)
{
    RenderFixture fixture;
    const auto voices = fixture.useScriptedVoices();  // voices that publish nothing themselves
    auto& processor = fixture.processor;

    // A sounding (and displayed) voice publishes its own values: the block leaves them alone.
    fixture.render (fixture.blockSize, RenderFixture::noteOn (60));
    // Marker values that nothing else in this test writes. If they are still there after the
    // block, the block has published nothing over them.
    processor.modValues[modMorph].store (0.7f);
    processor.noteSeconds.store (0.5);
    processor.bandLfoMod[3].store (0.5f);
    fixture.render (fixture.blockSize);
    EXPECT_FLOAT_EQ (processor.modValues[modMorph].load(), 0.7f);
    EXPECT_FLOAT_EQ (processor.bandLfoMod[3].load(), 0.5f);

    // With no voice the block publishes the global pass's values instead.
    fixture.render (fixture.blockSize, RenderFixture::noteOff (60));
    // The note-off alone leaves the scripted voices in their release, still active. Ending it by
    // hand gives the block the state without any voice.
    for (auto* voice : voices)
        voice->finishRelease();
    processor.noteSeconds.store (-1.0);
    fixture.render (fixture.blockSize);
    // The markers 0.7 and 0.5 from above must be gone, replaced by the unmodulated 0.
    EXPECT_FLOAT_EQ (processor.modValues[modMorph].load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.bandLfoMod[3].load(), 0.0f);
}

//==============================================================================
TEST (BlockProcessing, AllocatesNothingOncePlaying)
{
    {
        // The counter sees what happens inside a block: a hook that allocates is caught.
        struct AllocatingHook : TessavinAudioProcessor::DemoHook
        {
            void prepare (double, int) override {}
            void processMidi (juce::MidiBuffer&, int) override { kept.push_back (std::vector<float> (64)); }
            void processAudio (juce::AudioBuffer<float>&) override {}
            std::vector<std::vector<float>> kept;
        };

        RenderFixture fixture;
        AllocatingHook hook;
        fixture.processor.setDemoHook (&hook);
        juce::AudioBuffer<float> buffer (2, fixture.blockSize);
        juce::MidiBuffer midi;

        // The count starts here, after the buffer and the hook have been set up, so their own
        // memory is not included.
        AllocationScope allocations;
        fixture.processor.processBlock (buffer, midi);
        // Without this check, a counter that missed allocations inside a block would let every
        // zero further down pass.
        EXPECT_GT (allocations.getCount(), 0);
        fixture.processor.setDemoHook (nullptr);
    }

    const int blockSizes[] = { 1, 33, 512, 4096 };

    for (const int blockSize : blockSizes)
    {
        for (const bool mono : { false, true })
        {
            SCOPED_TRACE ("blocks of " + juce::String (blockSize) + (mono ? ", mono with glide" : ", poly"));
            RenderFixture fixture (48000.0, blockSize);
            auto& processor = fixture.processor;
            fixture.setParameter ("mono", mono ? 1.0f : 0.0f);
            fixture.setParameter ("glide", mono ? 0.1f : 0.0f);
            // At most four pattern notes are held at once, as each one ends three blocks after it
            // starts. With the five notes of the test chord that makes nine, one more than the
            // limit.
            fixture.setParameter ("voiceCount", 3.0f); // "8": the limit steals too

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // Room for the events is reserved up front, so filling the buffer inside the measured
            // part does not allocate.
            midi.ensureSize (4096);

            // Keys pressed and released in a pattern that keeps voices starting,
            // stealing and gliding, with the test chord switching on and off.
            auto playBlocks = [&] (int firstBlock, int count)
            {
                for (int block = firstBlock; block < firstBlock + count; ++block)
                {
                    midi.clear();
                    // 7 and 36 have no common factor, so the notes go through all 36 keys from 40
                    // to 75 before repeating: block 3 plays 61, block 4 plays 68.
                    const int note = 40 + (block * 7) % 36;
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), 0);
                    // Ends the note begun three blocks earlier. Blocks are numbered from 3 so that
                    // block - 3 is not negative, since a negative remainder would give a key below
                    // 40. With one-sample blocks the position is 0, still inside the block.
                    midi.addEvent (juce::MidiMessage::noteOff (1, 40 + ((block - 3) * 7) % 36), blockSize / 2);
                    processor.chordHoldRequested.store (block % 16 < 8);

                    buffer.clear();
                    processor.processBlock (buffer, midi);
                }
            };

            // A warm-up outside the count: whatever grows once when playing starts may do so here.
            // The measured run goes on at block 67 without a break in the pattern.
            playBlocks (3, 64);

            AllocationScope allocations;
            playBlocks (67, 64);
            EXPECT_EQ (allocations.getCount(), 0);
        }
    }
}

TEST (BlockProcessing, EffectTailsEndInExactSilenceAfterTheLastNote)
{
    // Every effect on, a note held and released: within seconds of the last
    // sound the instrument's output is exactly zero, block after block (the
    // effects sleep), and the next note sounds again at once.
    RenderFixture fixture (48000.0, 512);
    const std::pair<const char*, float> effects[] = {
        { "driveCharacter", 5.0f }, { "driveAmount", 0.5f }, { "driveMix", 0.7f },
        { "delayMode", 3.0f }, { "delayLevel", 0.4f }, { "delayFeedback", 0.5f },
        { "reverbMode", 4.0f }, { "reverbLevel", 0.4f }, { "reverbPreDelay", 30.0f },
        { "compAmount", 0.6f }, { "eqLowGain", 3.0f }, { "eqHighCut", 12000.0f },
    };
    for (const auto& [id, value] : effects)
        fixture.setParameter (id, value);

    // Half a second of the held note fills the delay and the reverb, then a tenth of a second
    // follows the release.
    fixture.render (24000, RenderFixture::noteOn (48));
    fixture.render (4800, RenderFixture::noteOff (48));

    int seconds = 0;
    for (; seconds < 40; ++seconds)
    {
        const auto second = fixture.render (48000);
        // Looks at the last 1000 samples of each second and asks for exact zero, not a small
        // level, because a tail that just keeps fading would never let the effects sleep.
        if (second.getMagnitude (0, 47000, 1000) == 0.0f && second.getMagnitude (1, 47000, 1000) == 0.0f)
            break;
    }
    ASSERT_LT (seconds, 40) << "the tail never ended";
    // Silent output alone could be a gap between echoes. The chain must also report that it has
    // gone idle.
    EXPECT_TRUE (fixture.processor.fxChain.isIdle());

    const auto silence = fixture.render (48000);
    EXPECT_EQ (peak (silence, 0), 0.0f);
    EXPECT_EQ (peak (silence, 1), 0.0f);

    // A tenth of a second is enough for the new note to be heard, so waking the sleeping effects
    // must not swallow its start.
    const auto again = fixture.render (4800, RenderFixture::noteOn (48));
    EXPECT_GT (again.getMagnitude (0, 4800), 0.01f);
    EXPECT_FALSE (fixture.processor.fxChain.isIdle());
}
