// Writes the demo tour's notes, resources/DemoNotes.mid, from the score below.
//
//     tessavin_demo_notes <resources folder>
//
// One piece in C minor at 120 bpm (a 4/4 bar lasts 2 s), in four sections that
// the tour plays on four presets, each on its own MIDI channel:
//
//     channel 2  drone    bars  1-24   (0-48 s)     "(Start) - Deep and Brooding"
//     channel 3  low C    bars 27-34   (52-68 s)    the drone's sound, under the arp
//     channel 4  arp      bars 27-42   (52-84 s)    "(Pluck) - Crystal"
//     channel 5  chords   bars 44-59   (86-118 s)   "(Pad) - Dawn"
//     channel 1  bass     bars 61-76   (120-152 s)  "(Bass) - Spark"
//
// The output is deterministic: the same score always gives the same bytes. A
// test runs this program and compares its output with the committed file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    constexpr int ticksPerQuarter = 480;
    constexpr int ticksPerBar = 4 * ticksPerQuarter;
    constexpr int ticksPerSecond = 2 * ticksPerQuarter;   // 120 bpm
    constexpr int endOfTrack = 152 * ticksPerSecond;      // the tour's length

    struct Note
    {
        int channel, key, velocity, on, off;   // ticks
    };

    struct Window
    {
        int channel;
        double from, to;   // seconds
    };

    const Window windows[] {
        { 2, 0.0, 48.0 }, { 3, 52.0, 68.0 }, { 4, 52.0, 84.0 }, { 5, 86.0, 118.0 }, { 1, 120.0, 152.0 },
    };

    /** A position in bars and beats, both counted from 1 ("bar 3, beat 2.5"). */
    int at (int bar, double beat) { return (bar - 1) * ticksPerBar + (int) ((beat - 1.0) * ticksPerQuarter + 0.5); }

    int beats (double count) { return (int) (count * ticksPerQuarter + 0.5); }

    /** "C4" = 60, with flats ("Eb3", "Bb1") as the key of C minor spells them. */
    int keyOf (const std::string& name)
    {
        static const std::map<char, int> steps { { 'C', 0 }, { 'D', 2 }, { 'E', 4 }, { 'F', 5 }, { 'G', 7 }, { 'A', 9 }, { 'B', 11 } };
        size_t i = 0;
        int key = steps.at (name[i++]);

        while (i < name.size() && (name[i] == 'b' || name[i] == '#'))
            key += name[i++] == 'b' ? -1 : 1;

        return key + 12 * (std::stoi (name.substr (i)) + 1);
    }

    std::vector<int> keysOf (const std::string& names)
    {
        std::istringstream in (names);
        std::vector<int> keys;

        for (std::string name; in >> name;)
            keys.push_back (keyOf (name));

        return keys;
    }

    std::vector<Note> notes;

    void play (int channel, const std::string& names, int on, int length, int velocity)
    {
        for (int key : keysOf (names))
            notes.push_back ({ channel, key, velocity, on, on + length });
    }

    //==============================================================================
    // Drone, channel 2. The pad sound of the opening. An open fifth on C alone
    // while the Z axis rises (0-16 s); then, as the pad starts to circle, the
    // ground shifts under it: Ab and Eb, then Bb and F, each voicing entering
    // before the last has gone, so the sound never breaks. C minor returns with
    // an Ab leaning on the G, and everything has ended by 44 s, leaving the
    // lengthening release (40-48 s) to ring out alone.
    void writeDrone()
    {
        struct Held { const char* notes; int bar; double beat, length; int velocity; };

        const Held score[] {
            // bars 1-8: the open fifth, the minor third creeping in
            { "C2",  1, 1,   34, 74 },
            { "G2",  1, 3,   30, 62 },
            { "Eb3", 3, 1,   24, 50 },
            // bars 8-12: Ab under C, as the pad begins to circle
            { "C3",  8, 3,   20, 54 },
            { "Ab1", 9, 1,   18, 76 },
            { "Eb2", 9, 1,   16, 60 },
            // bars 13-16: Bb and F lift it before the return
            { "Bb1", 13, 1,  18, 76 },
            { "F2",  13, 1,  16, 58 },
            { "D3",  13, 3,  14, 48 },
            // bars 17-22: home to C minor; Ab leans on the fifth, G resolves it
            { "C2",  17, 1,  24, 78 },
            { "G2",  17, 1,  24, 64 },
            { "Eb3", 17, 3,  14, 52 },
            { "Ab2", 19, 1,   8, 46 },
            { "G3",  21, 1,   8, 44 },
            { "C3",  21, 1,   8, 50 },
        };

        for (const auto& h : score)
            play (2, h.notes, at (h.bar, h.beat), beats (h.length), h.velocity);
    }

    //==============================================================================
    // The low C of channel 3: the drone's sound holding the floor under the
    // first half of the arp (52-68 s), heard through the drone's layer.
    void writeLowC()
    {
        notes.push_back ({ 3, 24, 70, 52 * ticksPerSecond, 68 * ticksPerSecond });
    }

    //==============================================================================
    // Arp, channel 4. A four-chord round (Cm, Ab, Eb, Bb), two bars a chord,
    // played twice. The first round (52-68 s) walks in eighths in the middle of
    // the keyboard while the pad spirals out; the second (68-84 s) doubles into
    // sixteenths and climbs an octave per chord as the LFO speeds up. Beats are
    // accented. The last bar thins to a few notes so that the delay's rising
    // feedback (80-84 s) carries the ending.
    void writeArp()
    {
        struct Chord { const char* tones; };   // lowest first; the pattern indexes them

        const Chord round[] { { "C4 Eb4 G4 Bb4 C5 D5" },     // Cm9
                              { "Ab3 C4 Eb4 G4 Ab4 Bb4" },   // Abmaj9
                              { "Eb4 G4 Bb4 D5 Eb5 F5" },    // Ebmaj9
                              { "Bb3 D4 F4 A4 Bb4 C5" } };   // Bb add9

        // One bar of tone indices; -1 rests.
        const int walkingEighths[] { 0, 1, 2, 3, 4, 3, 2, 1 };
        const int risingSixteenths[] { 0, 1, 2, 4, 3, 2, 4, 5, 2, 3, 4, 5, 4, 2, 3, 1 };
        const int lastBar[] { 0, -1, -1, 2, -1, -1, 4, -1, -1, -1, 5, -1, -1, -1, -1, -1 };

        for (int bar = 27; bar <= 42; ++bar)
        {
            const int chordIndex = ((bar - 27) / 2) % 4;
            auto tones = keysOf (round[chordIndex].tones);
            const bool secondRound = bar >= 35;

            if (secondRound)
            {
                // Each chord of the second round sits higher: 0, +12, +12, +24 semitones.
                const int lift[] { 0, 12, 12, 24 };
                for (auto& k : tones)
                    k += lift[chordIndex];
            }

            if (! secondRound)
            {
                for (int i = 0; i < 8; ++i)
                {
                    const int velocity = i % 2 == 0 ? (i % 4 == 0 ? 96 : 80) : 64;
                    notes.push_back ({ 4, tones[(size_t) walkingEighths[i]], velocity,
                                       at (bar, 1 + i * 0.5), at (bar, 1 + i * 0.5) + beats (0.42) });
                }

                continue;
            }

            const int* pattern = bar == 42 ? lastBar : risingSixteenths;

            for (int i = 0; i < 16; ++i)
            {
                if (pattern[i] < 0)
                    continue;

                const int velocity = i % 4 == 0 ? 104 : (i % 2 == 0 ? 84 : 70);
                const double length = bar == 42 ? 0.5 : 0.2;
                notes.push_back ({ 4, tones[(size_t) pattern[i]], velocity,
                                   at (bar, 1 + i * 0.25), at (bar, 1 + i * 0.25) + beats (length) });
            }
        }
    }

    //==============================================================================
    // Chords, channel 5. Voice-led harmony over the same colours, growing from
    // held chords into pushed and stabbed rhythms as the Z axis rises (86-110 s),
    // widest and loudest at the peak (110-114 s), where the drive comes in, and
    // resolving to C minor with an added ninth, held through the fade to 118 s.
    void writeChords()
    {
        // Each rhythm: onsets and lengths in beats from the chord's first beat.
        using Rhythm = std::vector<std::pair<double, double>>;
        const Rhythm held2 { { 0, 7.5 } };
        const Rhythm halves { { 0, 3.5 }, { 4, 3.5 } };
        const Rhythm charleston { { 0, 1.25 }, { 1.5, 2.25 }, { 4, 1.25 }, { 5.5, 2.25 } };
        const Rhythm push { { 0, 0.75 }, { 1.5, 0.75 }, { 2.5, 1.25 }, { 4, 0.75 }, { 5.5, 0.75 }, { 6.5, 1.25 } };
        const Rhythm stabs { { 0, 0.4 }, { 0.75, 0.4 }, { 1.5, 0.4 }, { 2, 0.4 }, { 3, 0.75 } };
        const Rhythm hold { { 0, 7.75 } };

        struct Step { int bar; const char* voicing; const Rhythm* rhythm; int velocity; };

        const Step score[] {
            // bars 44-47: held, quiet, the chords just speak
            { 44, "C3 Bb3 Eb4 G4 D5",  &held2, 58 },    // Cm9
            { 46, "Ab2 G3 C4 Eb4 Bb4", &held2, 62 },    // Abmaj9
            // bars 48-51: the rhythm starts to move
            { 48, "F2 Ab3 C4 Eb4 G4",  &halves, 68 },   // Fm9
            { 50, "G2 F3 C4 D4 G4",    &charleston, 74 },   // Gsus4
            // bars 52-55: the same round, pushed, with a brighter top
            { 52, "C3 Bb3 D4 Eb4 G4 C5", &push, 80 },   // Cm9, wider
            { 54, "Ab2 G3 C4 D4 Eb4 G4", &push, 86 },   // Abmaj7#11
            // bars 56-57: the peak, one bar each
            { 56, "Db3 Ab3 C4 F4 Ab4 Eb5", &stabs, 104 },   // Dbmaj9
            { 57, "G2 F3 B3 Eb4 Ab4 D5",   &stabs, 110 },   // G7 altered
            // bars 58-59: home, held into the fade
            { 58, "C2 G3 C4 D4 Eb4 G4", &hold, 92 },        // Cm add9
        };

        for (const auto& s : score)
            for (const auto& [onset, length] : *s.rhythm)
                play (5, s.voicing, at (s.bar, 1 + onset), beats (length), s.velocity);
    }

    //==============================================================================
    // Bass, channel 1. A two-bar syncopated riff with octave jumps, one riff per
    // chord (C, Ab, F, G), twice through. From 136 s (bar 69) the notes overlap,
    // so the mono glide joins them; from 143 s to 148 s they turn short while the
    // release drops; it ends on a low C held to the end.
    //
    // A riff is 32 sixteenth steps: a number is semitones above the chord's root
    // starting a note, "_" holds the note on, "." is a rest. The riffs are
    // written for minor chords; over Ab (major) the third and seventh move up a
    // semitone, to C and G, the notes of the key.
    void writeBass()
    {
        const char* riffA = "0 _ _ 12 . . 0 _ . . 7 _ . 12 10 . "
                            "0 _ _ 12 . . 0 _ . . 3 _ 5 _ 7 . ";
        const char* riffB = "0 _ . 0 12 . 0 _ . 7 _ . 10 _ 12 . "
                            "0 _ _ 7 . . 12 . 0 _ . 3 . 5 7 _ ";
        const char* shortRiff = "0 . 0 12 . 0 . 7 . 0 12 . 10 . 7 . "
                                "0 . 0 12 . 0 . 7 . 0 12 . 5 . 3 . ";

        struct Phrase { int bar; const char* root; bool major; const char* riff; bool legato; bool shortNotes; int velocity; };

        const Phrase score[] {
            { 61, "C2",  false, riffA, false, false, 96 },
            { 63, "Ab1", true,  riffA, false, false, 96 },
            { 65, "F1",  false, riffB, false, false, 100 },
            { 67, "G1",  false, riffB, false, false, 104 },
            { 69, "C2",  false, riffA, true, false, 100 },       // the glide comes in
            { 71, "Ab1", true,  riffB, true, false, 104 },
            { 73, "F1",  false, shortRiff, false, true, 108 },   // the release drops
        };

        for (const auto& p : score)
        {
            const int root = keyOf (p.root);
            std::istringstream in (p.riff);
            std::vector<std::string> steps;

            for (std::string token; in >> token;)
                steps.push_back (token);

            if (steps.size() != 32)
            {
                std::fprintf (stderr, "a riff must have 32 steps, this one has %zu\n", steps.size());
                std::exit (1);
            }

            const size_t first = notes.size();

            for (size_t i = 0; i < steps.size(); ++i)
            {
                if (steps[i] == "_" || steps[i] == ".")
                    continue;

                size_t length = 1;
                while (i + length < steps.size() && steps[i + length] == "_")
                    ++length;

                const int on = at (p.bar, 1 + (double) i * 0.25);
                const int accent = i % 4 == 0 ? 0 : -14;
                const double sounding = p.shortNotes ? 0.12 : (double) length * 0.25 - 0.05;
                int interval = std::stoi (steps[i]);

                if (p.major && (interval == 3 || interval == 10))
                    ++interval;

                notes.push_back ({ 1, root + interval, p.velocity + accent, on, on + beats (sounding) });
            }

            // Legato: each note holds until just after the next one starts, so the
            // mono voice glides instead of restarting (never onto its own key).
            if (p.legato)
                for (size_t n = first; n + 1 < notes.size(); ++n)
                    if (notes[n + 1].key != notes[n].key)
                        notes[n].off = std::max (notes[n].off, notes[n + 1].on + beats (0.125));
        }

        // The ending: a fall to the low C, held to the end of the tour.
        play (1, "G1", at (75, 1), beats (1.5), 100);
        play (1, "Eb2", at (75, 2.5), beats (0.5), 88);
        play (1, "C1", at (75, 3), endOfTrack - 120 - at (75, 3), 110);
    }

    //==============================================================================
    bool check()
    {
        bool ok = true;

        for (const auto& n : notes)
        {
            const auto* w = std::find_if (std::begin (windows), std::end (windows),
                                          [&] (const Window& x) { return x.channel == n.channel; });
            if (n.off <= n.on || n.on < w->from * ticksPerSecond || n.off > w->to * ticksPerSecond
                || n.key < 0 || n.key > 127 || n.velocity < 1 || n.velocity > 127)
            {
                std::fprintf (stderr, "note %d on channel %d at tick %d lies outside its part\n", n.key, n.channel, n.on);
                ok = false;
            }
        }

        for (size_t i = 0; i < notes.size(); ++i)
            for (size_t j = i + 1; j < notes.size(); ++j)
                if (notes[i].channel == notes[j].channel && notes[i].key == notes[j].key
                    && notes[i].on < notes[j].off && notes[j].on < notes[i].off)
                {
                    std::fprintf (stderr, "note %d on channel %d overlaps itself at tick %d\n",
                                  notes[i].key, notes[i].channel, std::max (notes[i].on, notes[j].on));
                    ok = false;
                }

        return ok;
    }

    //==============================================================================
    struct Writer
    {
        std::vector<uint8_t> bytes;
        int lastTick = 0;

        void varLength (uint32_t value)
        {
            uint8_t groups[5];
            int count = 0;

            do { groups[count++] = (uint8_t) (value & 0x7f); value >>= 7; } while (value != 0);

            while (count > 1)
                bytes.push_back ((uint8_t) (groups[--count] | 0x80));

            bytes.push_back (groups[0]);
        }

        void event (int tick, std::initializer_list<uint8_t> data)
        {
            varLength ((uint32_t) (tick - lastTick));
            lastTick = tick;
            bytes.insert (bytes.end(), data);
        }

        void meta (int tick, uint8_t type, const std::vector<uint8_t>& data)
        {
            varLength ((uint32_t) (tick - lastTick));
            lastTick = tick;
            bytes.push_back (0xff);
            bytes.push_back (type);
            varLength ((uint32_t) data.size());
            bytes.insert (bytes.end(), data.begin(), data.end());
        }
    };

    void put32 (std::vector<uint8_t>& out, uint32_t v) { for (int s = 24; s >= 0; s -= 8) out.push_back ((uint8_t) (v >> s)); }
    void put16 (std::vector<uint8_t>& out, uint16_t v) { out.push_back ((uint8_t) (v >> 8)); out.push_back ((uint8_t) v); }

    std::vector<uint8_t> smf()
    {
        struct Event { int tick; int order; uint8_t status, key, velocity; };
        std::vector<Event> events;

        // At one tick, note-offs go first, so a key struck again right after its
        // release is never read as overlapping itself.
        for (const auto& n : notes)
        {
            events.push_back ({ n.on, 1, (uint8_t) (0x90 | (n.channel - 1)), (uint8_t) n.key, (uint8_t) n.velocity });
            events.push_back ({ n.off, 0, (uint8_t) (0x80 | (n.channel - 1)), (uint8_t) n.key, 64 });
        }

        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
        {
            if (a.tick != b.tick) return a.tick < b.tick;
            if (a.order != b.order) return a.order < b.order;
            if (a.status != b.status) return a.status < b.status;
            return a.key < b.key;
        });

        Writer track;
        const std::string name = "Tessavin demo";
        track.meta (0, 0x03, std::vector<uint8_t> (name.begin(), name.end()));
        track.meta (0, 0x51, { 0x07, 0xa1, 0x20 });        // 500000 us a quarter: 120 bpm
        track.meta (0, 0x58, { 4, 2, 24, 8 });              // 4/4

        for (const auto& e : events)
            track.event (e.tick, { e.status, e.key, e.velocity });

        track.meta (endOfTrack, 0x2f, {});

        std::vector<uint8_t> file { 'M', 'T', 'h', 'd' };
        put32 (file, 6);
        put16 (file, 0);               // format 0
        put16 (file, 1);               // one track
        put16 (file, ticksPerQuarter);
        file.insert (file.end(), { 'M', 'T', 'r', 'k' });
        put32 (file, (uint32_t) track.bytes.size());
        file.insert (file.end(), track.bytes.begin(), track.bytes.end());
        return file;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }

    writeDrone();
    writeLowC();
    writeArp();
    writeChords();
    writeBass();

    if (! check())
        return 1;

    const auto bytes = smf();
    const std::string path = std::string (argv[1]) + "/DemoNotes.mid";
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());

    if (! out)
    {
        std::fprintf (stderr, "could not write %s\n", path.c_str());
        return 1;
    }

    return 0;
}
