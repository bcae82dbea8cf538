#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The keyboard arpeggiator's tables and state. The per-block step itself is
// TessavinAudioProcessor::runArpeggiator (engine/KeyboardArpeggiator.cpp): it
// takes the held keys out of the block's MIDI and plays them back as a stepped
// pattern on channel 1, or, with the arpeggiator off and the latch on, holds
// them as plain notes.

/** Rate names ("1/1" .. "1/32") in index order, for the editor's list. */
juce::StringArray getArpRateNames();
/** Mode names ("Up" .. "Chord") in index order, for the editor's list. */
juce::StringArray getArpModeNames();
/** Chord names ("Off" .. "Octave") in index order, for the editor's list. */
juce::StringArray getChordTypeNames();

namespace ArpTables
{
    constexpr int numRates = 8;
    constexpr int numModes = 11;
    constexpr int numChords = 12;
    constexpr int minOctaves = 1, maxOctaves = 4;

    /** Settings at construction: "1/16", one octave, "Up", no chord. */
    constexpr int defaultRate = 5, defaultOctaves = 1, defaultMode = 0, defaultChord = 0;

    enum Mode
    {
        up, down, upDown, downUp, inward, outward, thumb, pinky, asPlayed, random, chord
    };

    /** Steps per quarter note of a rate. */
    double getStepsPerQuarter (int rate) noexcept;
}

/** The arpeggiator's keys, published for the on-screen keyboard: four words, bit k of word w is note 64·w + k. */
struct ArpKeyMasks
{
    enum Word { soundingLow, soundingHigh, keySetLow, keySetHigh, numWords };

    std::array<std::atomic<std::uint64_t>, numWords> words {};
};

/**
    The arpeggiator's running state (audio thread): which keys are held and
    which it plays, in what order they came, what it sounds now and when the
    next step falls. Fixed-size throughout so that a block never allocates.
*/
struct ArpRunningState
{
    static constexpr int maxNotes = 512;

    /** Note-offs on channel 1 at a sample position for every sounding note; nothing sounds afterwards. */
    void releaseSounding (juce::MidiBuffer& midi, int samplePosition);

    /** Picks the next step's notes from the key set and starts them at a sample position. */
    void playNextStep (juce::MidiBuffer& midi, int samplePosition, int octaves, int mode, int chord);

    /** Forgets the step timing and the pattern position; the next step sounds at once. */
    void restartPattern() noexcept;

    /**
        Ends a stop: the note-offs gathered in `scratch` go ahead of the block's
        own events, so a key struck at sample 0 of the block is not stopped by
        them; then every held and latched key is forgotten.
    */
    void finishStop (juce::MidiBuffer& midi);

    //==============================================================================
    // runArpeggiator's steps, one for each state the block finds it in.

    /** Arpeggiator on: the block's key events update the key set and leave the block; the rest passes. */
    void takeKeysForPattern (juce::MidiBuffer& midi, bool latch);

    /** Arpeggiator on: the steps that fall inside the block, each a step length after the last. */
    void playSteps (juce::MidiBuffer& midi, int numSamples, int stepLength, int octaves, int mode, int chord);

    /** Arpeggiator off with latch on: each press toggles its key, which sounds as a plain note on channel 1. */
    void holdLatchedKeys (juce::MidiBuffer& midi);

    /** Arpeggiator and latch just switched off: its notes stop ahead of the block and every key is forgotten. */
    void stopSwitchedOff (juce::MidiBuffer& midi);

    /** A key goes down: it counts as held, on the channel it came on. */
    void press (const juce::MidiMessage& message);

    /** A key joins the key set: its place in the playing order and its velocity. */
    void recordPress (const juce::MidiMessage& message);

    /** A note-off that matches a held key lets go of it (true); any other note-off passes on (false). */
    bool releaseHeld (const juce::MidiMessage& message);

    /** Whether the key set has any key. */
    bool hasKeys() const noexcept;

    //==============================================================================
    // Keys
    std::array<bool, 128> held {};          ///< note-on seen, note-off not yet
    std::array<int, 128> heldChannel {};     ///< the channel a held key came on
    std::array<bool, 128> keySet {};        ///< the keys the arpeggiator plays (held or latched)
    std::array<int, 128> pressStamp {};
    std::array<float, 128> keyVelocity {};
    int orderCounter = 0;
    int heldCount = 0;

    // Pattern
    int stepCounter = 0;
    int lastNote = -1;
    int samplesToNextStep = 0;
    juce::Random random;

    // What sounds now (all on channel 1)
    std::array<int, maxNotes> soundingNotes {};
    int soundingCount = 0;

    bool arpRunning = false;   ///< the arpeggiator played in an earlier block
    bool latchedHold = false;  ///< the latched keys sound as plain notes (latch without arpeggiator)

    /** Events that pass through, gathered here while the block's own buffer is read. */
    juce::MidiBuffer scratch;

    // Working space for choosing a step.
    std::array<int, maxNotes> pool {};
    std::array<float, 128> poolVelocity {};
    std::array<bool, 128> inPool {};
};
