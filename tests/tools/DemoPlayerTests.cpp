// The demo player: where each tour note goes (main synth or a layer), loop
// wraps inside a block, the stop message, the tour's transport, the hand-over
// gains, and blocks longer than its render buffer.

#include <gtest/gtest.h>

#include "tests/RenderFixture.h"
#include "tools/DemoPlayer.h"

namespace
{
    constexpr double rate = 48000.0;

    juce::MidiMessage noteOn (int channel, int key, double seconds)
    {
        auto m = juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100);
        m.setTimeStamp (seconds);
        return m;
    }

    juce::MidiMessage noteOff (int channel, int key, double seconds)
    {
        auto m = juce::MidiMessage::noteOff (channel, key);
        m.setTimeStamp (seconds);
        return m;
    }

    juce::MidiMessageSequence sequenceOf (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiMessageSequence s;
        for (const auto& m : messages)
            s.addEvent (m);
        s.updateMatchedPairs();
        return s;
    }

    struct Seen
    {
        int channel, key, offset;
        bool on;
        bool operator== (const Seen& o) const { return channel == o.channel && key == o.key && offset == o.offset && on == o.on; }
    };

    std::vector<Seen> notesIn (const juce::MidiBuffer& buffer)
    {
        std::vector<Seen> seen;
        for (const auto metadata : buffer)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOnOrOff())
                seen.push_back ({ m.getChannel(), m.getNoteNumber(), metadata.samplePosition, m.isNoteOn() });
        }
        return seen;
    }

    /** A player on a prepared processor, with one attached layer processor. */
    struct PlayerFixture
    {
        RenderFixture main { rate, 512 };
        RenderFixture layer { rate, 512 };
        DemoPlayer player { main.processor };

        /** Runs the player's MIDI step alone over numSamples; returns the main buffer's events. */
        juce::MidiBuffer step (int numSamples)
        {
            juce::MidiBuffer midi;
            player.processMidi (midi, numSamples);
            return midi;
        }

        void play (const juce::MidiMessageSequence& s, double from = 0.0)
        {
            player.setSequence (s);
            player.startSeconds = from;
            player.playheadSeconds = from;
            player.playing = true;
        }
    };
}

TEST (DemoPlayer, RoutesEachNoteByItsTourChannel)
{
    PlayerFixture f;
    f.player.setLayer (0, &f.layer.processor, 0.5, 2, 3);
    f.play (sequenceOf ({ noteOn (3, 24, 0.1),      // the layer's exclusive channel
                          noteOn (2, 36, 0.25),     // the layer's part, before the hand-over
                          noteOn (2, 43, 0.75),     // the layer's part, after it
                          noteOn (5, 60, 0.3) }));  // another part: main only

    const auto main = notesIn (f.step (48000));
    const auto layer = notesIn (f.player.getLayerMidi (0));

    const std::vector<Seen> expectedMain { { 1, 36, 12000, true }, { 1, 60, 14400, true } };
    const std::vector<Seen> expectedLayer { { 1, 24, 4800, true }, { 1, 36, 12000, true }, { 1, 43, 36000, true } };
    EXPECT_EQ (main, expectedMain);
    EXPECT_EQ (layer, expectedLayer);
}

TEST (DemoPlayer, WithoutALayerProcessorAPartStaysOnTheMainSynth)
{
    PlayerFixture f;
    f.player.setLayer (0, nullptr, 0.5, 2, 0);
    f.play (sequenceOf ({ noteOn (2, 43, 0.75) }));

    EXPECT_EQ (notesIn (f.step (48000)), (std::vector<Seen> { { 1, 43, 36000, true } }));
}

TEST (DemoPlayer, ALoopInsideABlockWrapsItsEventsIntoTheSameBlock)
{
    PlayerFixture f;
    f.player.loopSeconds = 10.0;

    // Times with exact binary forms: 9 + 63/64 s is sample 479250, so the loop
    // point (480000) falls 750 samples into the block.
    f.play (sequenceOf ({ noteOn (1, 60, 1.0 / 256.0), noteOn (1, 62, 9.0 + 127.0 / 128.0) }), 9.0 + 63.0 / 64.0);

    const auto seen = notesIn (f.step (1024));
    EXPECT_EQ (seen, (std::vector<Seen> { { 1, 62, 375, true }, { 1, 60, 750 + 187, true } }));
    EXPECT_DOUBLE_EQ (f.player.playheadSeconds.load(), 274.0 / rate);
}

TEST (DemoPlayer, StoppingSendsAllNotesOffToTheMainSynthAndEveryLayer)
{
    PlayerFixture f;
    f.player.setLayer (1, &f.layer.processor, 5.0, 4, 0);
    f.play (sequenceOf ({ noteOn (1, 60, 0.0) }));
    f.step (512);

    f.player.playing = false;
    const auto main = f.step (512);

    const auto isAllNotesOffAtZero = [] (const juce::MidiBuffer& b)
    {
        for (const auto metadata : b)
        {
            const auto m = metadata.getMessage();
            if (metadata.samplePosition == 0 && m.isController() && m.getControllerNumber() == 123
                && m.getControllerValue() == 0 && m.getChannel() == 1)
                return true;
        }
        return false;
    };

    EXPECT_TRUE (isAllNotesOffAtZero (main));
    for (int i = 0; i < DemoPlayer::numLayers; ++i)
        EXPECT_TRUE (isAllNotesOffAtZero (f.player.getLayerMidi (i))) << "layer " << i;

    // Only once.
    EXPECT_TRUE (f.step (512).isEmpty());
}

TEST (DemoPlayer, TheTourTransportRunsAtTwoQuarterNotesASecond)
{
    PlayerFixture f;
    f.play (sequenceOf ({ noteOn (1, 60, 0.0) }));

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 93; ++i)   // 47616 samples
    {
        midi.clear();
        f.main.processor.processBlock (block, midi);
    }

    block.setSize (2, 384);
    midi.clear();
    f.main.processor.processBlock (block, midi);   // ends at exactly 1 s

    midi.clear();
    f.player.processMidi (midi, 0);
    EXPECT_TRUE (f.main.processor.demoTransport.valid);
    EXPECT_DOUBLE_EQ (f.main.processor.demoTransport.quarterNotes, 2.0);

    f.player.playing = false;
    f.player.processMidi (midi, 0);
    EXPECT_FALSE (f.main.processor.demoTransport.valid);
}

TEST (DemoPlayer, HandOverGains)
{
    const double d = 51.75;
    const struct { double t, main, layer; } cases[] {
        { d - 0.5,   1.0, 0.0 },
        { d - 0.125, 0.5, 0.5 },
        { d,         0.0, 1.0 },
        { d + 0.1,   0.0, 1.0 },
        { d + 0.225, 0.5, 1.0 },
        { d + 0.3,   1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (DemoPlayer::mainGain (c.t, d), c.main, 1e-9) << c.t;
        EXPECT_NEAR (DemoPlayer::layerGain (c.t, d), c.layer, 1e-9) << c.t;
    }
}

TEST (DemoPlayer, ABlockLongerThanTheRenderBufferPlaysTheLayersAndTheHandOver)
{
    PlayerFixture f;
    f.main.usePlainPatch();
    f.main.setParameter (makeHarmonicParamId (1), 100.0f);
    f.layer.usePlainPatch();
    f.layer.setParameter (makeHarmonicParamId (3), 100.0f);

    // The main synth holds a note from the start; the layer takes over at 0.2 s
    // and plays its own note from 0.25 to 0.38 s, all inside one long block.
    f.player.setLayer (0, &f.layer.processor, 0.2, 2, 0);
    f.play (sequenceOf ({ noteOn (1, 57, 0.0), noteOn (2, 69, 0.25), noteOff (2, 69, 0.38) }));

    juce::AudioBuffer<float> first (2, 512);
    juce::MidiBuffer midi;
    f.main.processor.processBlock (first, midi);
    ASSERT_TRUE (f.main.processor.synth.isAnyVoiceActive());

    const int longBlock = 20000;   // 0.0107 .. 0.4273 s
    ASSERT_GT (longBlock, DemoPlayer::scratchSamples);
    juce::AudioBuffer<float> block (2, longBlock);
    midi.clear();
    f.main.processor.processBlock (block, midi);

    EXPECT_TRUE (allFinite (block));

    // The hand-over cut the main voice.
    EXPECT_FALSE (f.main.processor.synth.isAnyVoiceActive());

    // The layer's note (band 3 of A4) sounded from 0.25 s, which lies in the
    // first run, and stopped at 0.38 s, in the second.
    const auto inBlock = [] (double seconds) { return (int) (seconds * rate) - 512; };
    const double layerTone = 3.0 * 440.0;
    EXPECT_GT (toneAmplitude (block, 0, layerTone, rate, inBlock (0.26), 2048), 0.05);
    EXPECT_LT (toneAmplitude (block, 0, layerTone, rate, inBlock (0.385), 1024), 1.0e-3);
    ASSERT_LT (inBlock (0.25), DemoPlayer::scratchSamples);
    ASSERT_GT (inBlock (0.38), DemoPlayer::scratchSamples);

    // Nothing hangs on in the layer: its note-off arrived.
    EXPECT_FALSE (f.layer.processor.synth.isAnyVoiceActive());
}
