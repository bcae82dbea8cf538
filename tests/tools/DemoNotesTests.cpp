// The demo tour's notes: the file's form and layout, that the generator
// reproduces the committed file, and that each part, played through the demo
// player on its preset, sounds from its first bar to its last and ends clean.

#include <gtest/gtest.h>

#include "tests/RenderFixture.h"
#include "tools/DemoPlayer.h"

#include <BinaryData.h>

namespace
{
    // At 480 ticks per quarter note and 0.5 s per quarter, a second holds 960 ticks, so tick
    // 145920 is second 152. The first test pins both figures; if the file's tempo or resolution
    // changes, this constant must change too.
    constexpr double ticksPerSecond = 960.0;

    // One row per part played on its own preset, with from and to in tour seconds. Channel 3 has
    // no row, because its single note plays through the drone's layer and is checked separately.
    struct Part
    {
        const char* name;
        int channel;
        double from, to;
        const char* presetId;
        int fewestNotes;
    };

    const Part parts[] {
        { "drone",  2, 0.0,   48.0,  "7d37f710", 8 },
        { "arp",    4, 52.0,  84.0,  "baa062ab", 128 },
        { "chords", 5, 86.0,  118.0, "d3f09838", 48 },
        { "bass",   1, 120.0, 152.0, "9779f157", 64 },
    };

    // Reads the committed file out of the binary resources. Passing true to readFrom makes JUCE
    // pair note-ons with their note-offs, which notesOf() relies on.
    struct DemoFile
    {
        juce::MidiFile file;
        int type = -1;
        bool read = false;

        DemoFile()
        {
            juce::MemoryInputStream in (BinaryData::DemoNotes_mid, (size_t) BinaryData::DemoNotes_midSize, false);
            read = file.readFrom (in, true, &type);
        }

        // Dereferences track 0 without a check, so a test must first assert that read is true.
        const juce::MidiMessageSequence& track() const { return *file.getTrack (0); }
    };

    struct Note
    {
        int channel, key;
        double on, off;   // seconds
    };

    // Turns the paired events into notes with start and end in seconds; note-offs are reached
    // through their note-on and get no entry of their own.
    std::vector<Note> notesOf (const juce::MidiMessageSequence& track)
    {
        std::vector<Note> notes;
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto* e = track.getEventPointer (i);
            if (! e->message.isNoteOn())
                continue;

            // A note-on without a partner gets an end just below zero, which is earlier than any
            // start, so the ASSERT_GE in the release test catches it.
            const double off = e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0;
            notes.push_back ({ e->message.getChannel(), e->message.getNoteNumber(),
                               e->message.getTimeStamp() / ticksPerSecond, off / ticksPerSecond });
        }
        return notes;
    }
}

TEST (DemoNotes, IsOneTrackAt120BpmEndingAt152Seconds)
{
    const DemoFile demo;
    ASSERT_TRUE (demo.read);
    EXPECT_EQ (demo.type, 0);
    ASSERT_EQ (demo.file.getNumTracks(), 1);
    EXPECT_EQ (demo.file.getTimeFormat(), 480);

    int tempos = 0, ends = 0;
    for (const auto* e : demo.track())
    {
        const auto& m = e->message;
        if (m.isTempoMetaEvent())
        {
            ++tempos;
            EXPECT_DOUBLE_EQ (m.getTempoSecondsPerQuarterNote(), 0.5);
        }
        else if (m.isEndOfTrackMetaEvent())
        {
            ++ends;
            // 152 s times 960 ticks. The end marker must also be the latest event, which the
            // getEndTime() check below confirms.
            EXPECT_EQ (m.getTimeStamp(), 145920.0);
        }
        else
        {
            // Controllers, program changes and other events are refused here, so the file can
            // carry nothing but notes, names, tempo and time signature.
            EXPECT_TRUE (m.isNoteOnOrOff() || m.isTimeSignatureMetaEvent() || m.isTrackNameEvent())
                << m.getDescription();
        }
    }
    EXPECT_EQ (tempos, 1);
    EXPECT_EQ (ends, 1);
    EXPECT_EQ (demo.track().getEndTime(), 145920.0);
}

TEST (DemoNotes, EveryNoteIsReleasedInsideItsPartWithoutOverlappingItself)
{
    const DemoFile demo;
    ASSERT_TRUE (demo.read);
    const auto notes = notesOf (demo.track());

    std::map<int, int> counts;
    for (const auto& n : notes)
    {
        ++counts[n.channel];
        ASSERT_GE (n.off, n.on) << "note " << n.key << " on channel " << n.channel << " has no note-off";

        // Handled before the table lookup, which would fail for channel 3.
        if (n.channel == 3)
        {
            // The low C under the arp, through the drone's layer.
            EXPECT_EQ (n.key, 24);
            EXPECT_DOUBLE_EQ (n.on, 52.0);
            EXPECT_DOUBLE_EQ (n.off, 68.0);
            continue;
        }

        const auto* part = std::find_if (std::begin (parts), std::end (parts),
                                         [&] (const Part& p) { return p.channel == n.channel; });
        // Must be an ASSERT: the lines below dereference part, which would be the end of the array
        // for an unknown channel.
        ASSERT_NE (part, std::end (parts)) << "a note on channel " << n.channel;
        EXPECT_GE (n.on, part->from) << part->name;
        EXPECT_LE (n.off, part->to) << part->name;
    }

    // Compares each pair once. The comparisons are strict, so a key struck again at the moment it
    // is released passes: 1.0 to 1.5 s and 1.5 to 2.0 s do not overlap, 1.0 to 1.6 s and 1.5 to
    // 2.0 s do.
    for (size_t i = 0; i < notes.size(); ++i)
        for (size_t j = i + 1; j < notes.size(); ++j)
            EXPECT_FALSE (notes[i].channel == notes[j].channel && notes[i].key == notes[j].key
                          && notes[i].on < notes[j].off && notes[j].on < notes[i].off)
                << "key " << notes[i].key << " on channel " << notes[i].channel << " at " << notes[j].on << " s";

    EXPECT_EQ (counts[3], 1);
    for (const auto& p : parts)
        EXPECT_GE (counts[p.channel], p.fewestNotes) << p.name;
}

#ifdef TESSAVIN_DEMO_NOTES_GENERATOR
TEST (DemoNotes, TheGeneratorReproducesTheCommittedFile)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray { TESSAVIN_DEMO_NOTES_GENERATOR, folder.getFile().getFullPathName() }));
    // Reading to the end waits for the generator to finish and keeps its pipe from filling up; the
    // text then explains a bad exit code.
    const auto output = generator.readAllProcessOutput();
    ASSERT_EQ (generator.getExitCode(), 0u) << output;

    juce::MemoryBlock made;
    ASSERT_TRUE (folder.getFile().getChildFile ("DemoNotes.mid").loadFileAsData (made));
    // The comparison is byte for byte, so a change in event order or encoding fails even when the
    // music is the same.
    EXPECT_TRUE (made == juce::MemoryBlock (BinaryData::DemoNotes_mid, (size_t) BinaryData::DemoNotes_midSize))
        << "run the generator again: build/tessavin_demo_notes resources";
}
#endif

//==============================================================================
class DemoNotesSound : public ::testing::TestWithParam<Part> {};

// Renders one part offline through the whole processor and measures the level bar by bar, then
// lets the sound ring for 10 s and checks that no voice is left.
TEST_P (DemoNotesSound, EachPartSoundsInEveryBarAndEndsClean)
{
    const auto& part = GetParam();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    const DemoFile demo;
    ASSERT_TRUE (demo.read);

    RenderFixture fixture (rate, blockSize);
    auto& processor = fixture.processor;
    ASSERT_TRUE (processor.presetLibrary.applyById (part.presetId));

    // The part's notes in tour seconds, as the tour plays them.
    juce::MidiMessageSequence events;
    double lastOff = part.from;
    for (const auto* e : demo.track())
        if (e->message.isNoteOnOrOff() && e->message.getChannel() == part.channel)
        {
            auto m = e->message;
            // The player works in seconds, while the file was read in ticks.
            m.setTimeStamp (m.getTimeStamp() / ticksPerSecond);
            events.addEvent (m);
            if (m.isNoteOff())
                lastOff = juce::jmax (lastOff, m.getTimeStamp());
        }

    DemoPlayer player (processor);
    player.setSequence (events);
    player.startSeconds = part.from;
    player.playheadSeconds = part.from;
    // Set last, once the notes and the start position are in place.
    player.playing = true;

    // A bar of four quarters lasts 2 s at 120 BPM, so the 48 s drone has 24 bars and the 32 s arp
    // has 16.
    const int bars = (int) ((part.to - part.from) / 2.0);
    std::vector<double> barSquares ((size_t) bars, 0.0);
    std::vector<int> barSamples ((size_t) bars, 0);
    float loudest = 0.0f;
    bool finite = true;

    // Runs 10 s past the last note-off. If the arp's last release is at 84 s, that is (84 + 10 -
    // 52) * 48000 = 2016000 samples.
    const auto total = (juce::int64) ((lastOff + 10.0 - part.from) * rate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 done = 0; done < total; done += blockSize)
    {
        midi.clear();
        processor.processBlock (block, midi);
        finite = finite && allFinite (block);
        loudest = juce::jmax (loudest, peak (block, 0), peak (block, 1));

        // A block counts wholly towards the bar in which it starts. A bar is 96000 samples or
        // 187.5 blocks, so a block can straddle a bar line; the error is far too small to hide a
        // silent bar.
        const auto bar = (size_t) ((double) done / rate / 2.0);
        // Blocks of the ring-out lie past the last bar and are left out of the level check, but
        // still count for the peak and the finite check.
        if (bar < barSquares.size())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    barSquares[bar] += (double) block.getSample (c, i) * block.getSample (c, i);
            barSamples[bar] += 2 * blockSize;
        }
    }

    EXPECT_TRUE (finite);
    // The ceiling is -1 dB, a gain of about 0.891, plus a small allowance for rounding.
    EXPECT_LE (loudest, juce::Decibels::decibelsToGain (-1.0f) + 1.0e-4f);

    for (size_t bar = 0; bar < barSquares.size(); ++bar)
    {
        const auto rms = std::sqrt (barSquares[bar] / juce::jmax (1, barSamples[bar]));
        // The floor of -200 dB gives digital silence a finite value that still fails; the
        // threshold of -50 dB is an RMS of about 0.0032.
        EXPECT_GT (juce::Decibels::gainToDecibels (rms, -200.0), -50.0)
            << part.name << ": bar " << bar + 1 << " of the part is silent";
    }

    EXPECT_FALSE (processor.synth.isAnyVoiceActive()) << part.name << ": a voice still sounds 10 s after the last note";
}

// Names each instance after its part, so a failure reads ".../drone" rather than ".../0".
// GoogleTest allows no spaces or punctuation in these names.
INSTANTIATE_TEST_SUITE_P (Parts, DemoNotesSound, ::testing::ValuesIn (parts),
                          [] (const ::testing::TestParamInfo<Part>& p) { return std::string (p.param.name); });
