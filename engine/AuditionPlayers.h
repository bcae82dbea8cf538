#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// State of the four audition players (Arp, Chords, Bass, Drone) that play the
// instrument by themselves so a sound can be judged without a keyboard. All
// of them play in C minor. The per-block steps are TessavinAudioProcessor's
// runArpAudition, runChordsAudition, runBassAudition and runDroneAudition
// (engine/AuditionPlayers.cpp).

/** The players' notes for the editor: one word per player, up to eight notes as note + 1 per byte from the lowest byte, 0 ending the list. */
struct AuditionNotes
{
    enum Player { arp, chords, bass, drone, numPlayers };

    std::array<std::atomic<std::uint64_t>, numPlayers> words {};

    /** Packs up to eight notes (negative ones skipped) into a word. */
    static std::uint64_t pack (const int* notes, int count) noexcept;
};

/** Four chords of the scale (degrees 0..6) with their colours, as the Arp and Chords players play them. */
struct AuditionProgression
{
    std::array<int, 4> degree {};
    std::array<bool, 4> seventh {};
    std::array<bool, 4> suspended {};
    std::array<int, 4> length {};  ///< in units of two seconds (Chords player), 1 or 2
    bool bassNote = false;
    bool openVoicing = false;
};

namespace AuditionTables
{
    /** One chord of C minor: root pitch class and the third, fifth and seventh above it. */
    struct ScaleChord { int root, third, fifth, seventh, weight; };

    extern const std::array<ScaleChord, 7> chords;

    /** A chord's root note, between 55 and 65. */
    int chordRootNote (int degree) noexcept;

    /** Natural minor by scale step, and the pitch of any scale degree (seven per octave). */
    extern const std::array<int, 7> bassScale;
    int scalePitch (int degree) noexcept;
}

/**
    A new progression of four chords after one that ended on previousLast
    (−1 for none): it ends on degree 0 or 4, and no two neighbouring chords
    (nor its first and the previous last) are the same.
*/
AuditionProgression makeProgression (juce::Random& random, int previousLast);

/** A degree drawn by weight from the seven, never excluded1 or excluded2; degree 0 when all weigh nothing. */
int pickWeighted (juce::Random& random, const std::array<int, 7>& weights, int excluded1, int excluded2);

//==============================================================================
/** The Arp player: an eight-step arpeggio over each chord of a progression, a quarter second per step. */
struct ArpAuditionPlayer
{
    AuditionProgression progression;
    int step = 0;               ///< 0..7 within the chord
    int chordPosition = 4;      ///< 0..3; 4 makes a new progression before the next chord
    int lastDegree = -1;
    int patternIndex = -1;
    int lastToneIndex = 0;
    int soundingNote = -1;
    int samplesToNextStep = 0;
    bool wasOn = false;
};

/** The Chords player: a progression as held chords, two or four seconds each. */
struct ChordsAuditionPlayer
{
    enum Slot { bass, root, third, fifth, seventh, numSlots };

    AuditionProgression progression;
    int chordPosition = 4;
    int lastDegree = -1;
    std::array<int, numSlots> notes { -1, -1, -1, -1, -1 };
    int samplesToNextChord = 0;
};

/** One sixteenth of a bass bar. */
struct BassStep
{
    int degree = 0;        ///< scale steps above the bar's root
    float velocity = 0.8f;
    float gate = 0.6f;     ///< fraction of a step
    bool note = true;
    bool slide = false;
};

/** The Bass player: sixteenth-note bars at 120 bpm in four-bar phrases, one note at a time with slides. */
struct BassAuditionPlayer
{
    std::array<BassStep, 16> pattern {};
    int step = 0;
    int barCounter = 0;
    int barRoot = 0;

    // The current four-bar phrase.
    float energy = 0.5f;
    float slideProbability = 0.0f;
    bool busy = false;

    int soundingNote = -1;
    double nextStepTime = 0.0;     ///< samples from the block start
    double pendingNoteOff = -1.0;  ///< samples from the block start, −1 for none
    bool wasOn = false;
    juce::Random random;           ///< the bass patterns draw from their own generator
};

/** The Drone player: a low root, sometimes with its fifth or octave, changing every sixteen seconds. */
struct DroneAuditionPlayer
{
    int rootIndex = -1;
    std::array<int, 2> notes { -1, -1 };
    int samplesToNextChange = 0;
};

/** The slow sweep of the pad's X and Y while the Arp or Bass player plays; it gives up for good once the user moves the pad. */
struct PadSweep
{
    bool active = false;
    double cyclesX = 1.0, cyclesY = 1.0;
    float amplitudeX = 0.0f, amplitudeY = 0.0f;
    double elapsedSamples = 0.0;
    bool baselineRecorded = false;
    bool takenOver = false;
    float baselineX = 0.0f, baselineY = 0.0f;  ///< the values last written (normalised)
};
