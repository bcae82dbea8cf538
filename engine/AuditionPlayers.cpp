/*
 * Composes endless practice music and turns it into MIDI events, block by block. Each run function
 * keeps the time to its next event, handles the events that fall inside the block and then
 * subtracts the block length, so the rhythm does not depend on block sizes. Arp and Chords take
 * four-chord phrases from makeProgression, Bass builds bars with makeBassBar, and Drone picks from
 * a fixed list of roots. Arp and Bass share the one padSweep state, which has to tell its own
 * writes from the user's. What a player currently plays is also published as a packed word in
 * auditionNotes.
 */
#include "engine/AuditionPlayers.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

// The audition players (Arp, Chords, Bass, Drone).
//
// Each player that is on writes its notes into the block's MIDI at their
// sample positions, all on channel 1, before anything else reads the block's
// MIDI, so they reach the synthesiser like played notes. A player keeps its
// state while on; in the first block after it goes off it lets go of exactly
// the notes it started, at sample 0, and starts afresh next time. The Arp and
// Bass players also sweep the pad slowly, one sweep per eight-second phrase.

namespace
{
    using Processor = TessavinAudioProcessor;

    constexpr float arpVelocity = 0.8f;
    constexpr float chordsVelocity = 0.7f;
    constexpr float droneVelocity = 0.7f;

    // Entries index the five tones that runArpAudition builds for a chord, from low to high.
    constexpr std::array<std::array<int, 8>, 4> arpPatterns { {
        { 0, 1, 2, 3, 0, 1, 2, 3 },
        { 3, 2, 1, 0, 3, 2, 1, 0 },
        { 0, 1, 2, 3, 4, 3, 2, 1 },
        { 4, 3, 2, 1, 0, 1, 2, 3 },
    } };
    // One past the last row of arpPatterns: this choice draws its tones at random and must not be
    // used to index the table.
    constexpr int randomArpPattern = 4;
    constexpr int numArpPatterns = 5;

    // MIDI note numbers. The step to the next root in runDroneAudition counts on five entries.
    constexpr std::array<int, 5> droneRoots { 36, 31, 32, 29, 39 };

    /** The sweep moves the pad over one phrase of this many seconds. */
    constexpr double sweepSeconds = 8.0;
    /** A pad further than this from where the sweep left it has been moved by the user. */
    constexpr float takeoverTolerance = 1.0e-4f;

    //==============================================================================
    // The progression's colour probabilities: a seventh or a suspension, by degree and by where the chord leads.
    float seventhProbability (int degree, int next) noexcept
    {
        // A next of -1 means the chord closes the phrase. Degree 4 is coloured most often when it
        // closes or leads to degree 0.
        switch (degree)
        {
            case 4:  return next < 0 || next == 0 ? 0.6f : 0.3f;
            case 6:  return next == 2 ? 0.5f : 0.2f;
            case 1:  return next == 4 ? 0.6f : 0.4f;
            case 3:
            case 5:  return 0.25f;
            case 0:
            case 2:  return 0.15f;
            default: return 0.0f;
        }
    }

    // For a degree with 0 here, makeProgression draws no random number at all.
    float suspensionProbability (int degree) noexcept
    {
        switch (degree)
        {
            case 4:  return 0.3f;
            case 3:  return 0.1f;
            case 0:  return 0.15f;
            default: return 0.0f;
        }
    }

    //==============================================================================
    // The pad sweep, written through the X and Y parameters so the host sees it.
    juce::RangedAudioParameter& padX (Processor& p) { return *p.bound.axisParameters[0]; }
    juce::RangedAudioParameter& padY (Processor& p) { return *p.bound.axisParameters[1]; }

    void writePad (juce::RangedAudioParameter& parameter, float normalised)
    {
        parameter.setValueNotifyingHost (normalised);
    }

    // Reads the values back from the parameters instead of remembering what was written, so a
    // value that a parameter stores slightly differently does not look like a move by the user.
    void recordSweepBaseline (Processor& p)
    {
        auto& sweep = p.padSweep;
        sweep.baselineX = padX (p).getValue();
        sweep.baselineY = padY (p).getValue();
        sweep.baselineRecorded = true;
    }

    void restoreSweepDefaults (Processor& p)
    {
        writePad (padX (p), padX (p).getDefaultValue());
        writePad (padY (p), padY (p).getDefaultValue());
    }

    /** True once the user has moved the pad away from where the sweep left it; a patch write is no such move. */
    bool checkSweepTakeover (Processor& p)
    {
        auto& sweep = p.padSweep;
        // Read and cleared in one step, so each replaced patch is handed back once.
        const bool handBack = p.bassPatchReplaced.exchange (false);

        if (sweep.baselineRecorded)
        {
            // While a patch is being written, or just after one was replaced, the baseline follows
            // the pad. The new position then counts as the sweep's own, but a takeover that
            // already happened stays in force.
            if (handBack || p.patchWriteInProgress.load())
                recordSweepBaseline (p);
            else if (! sweep.takenOver)
                sweep.takenOver = std::abs (padX (p).getValue() - sweep.baselineX) > takeoverTolerance
                               || std::abs (padY (p).getValue() - sweep.baselineY) > takeoverTolerance;
        }

        // Once inactive, the sweep writes nothing more, and stopSweep leaves the pad where the
        // user put it.
        if (sweep.takenOver)
            sweep.active = false;

        return sweep.takenOver;
    }

    // Called at the start of a phrase; a coin toss decides whether this phrase sweeps.
    void startSweep (Processor& p, int samplePosition)
    {
        auto& sweep = p.padSweep;
        auto& random = p.auditionRandom;

        if (checkSweepTakeover (p))
            return;

        // Recorded even if this phrase will not sweep, so that a move of the pad is noticed from
        // now on.
        if (! sweep.baselineRecorded)
            recordSweepBaseline (p);

        const bool wasActive = sweep.active;
        sweep.active = random.nextBool();
        // Starts below zero because advanceSweep adds the whole block afterwards: a phrase that
        // starts at sample 100 of a 512-sample block has 412 samples elapsed at its end.
        sweep.elapsedSamples = -(double) samplePosition;

        if (sweep.active)
        {
            // Multiples of a half, so the sine is back at zero when the phrase ends and the pad
            // finishes at its default.
            static constexpr std::array<double, 3> cycles { 0.5, 1.0, 2.0 };

            // From 0.2 up to just under 0.5 of the parameter's range, in either direction.
            auto amplitude = [&random]
            {
                const float a = 0.2f + 0.3f * random.nextFloat();
                return random.nextBool() ? a : -a;
            };

            sweep.cyclesX = cycles[(size_t) random.nextInt (3)];
            sweep.amplitudeX = amplitude();
            sweep.cyclesY = cycles[(size_t) random.nextInt (3)];
            sweep.amplitudeY = amplitude();
        }
        else if (wasActive)
        {
            // A still phrase after a sweeping one gives the pad back at its defaults. The new
            // baseline keeps this write from being taken for the user's.
            restoreSweepDefaults (p);
            recordSweepBaseline (p);
        }
    }

    // Runs once per block after the notes, so the pad moves in steps of one block.
    void advanceSweep (Processor& p, int numSamples)
    {
        auto& sweep = p.padSweep;

        if (checkSweepTakeover (p) || ! sweep.active)
            return;

        sweep.elapsedSamples += numSamples;
        // Stays at 1 if the phrase lasts slightly longer than the sweep, for example through
        // rounded step lengths, so the pad rests at its default instead of starting another cycle.
        const double t = juce::jlimit (0.0, 1.0, sweep.elapsedSamples / (sweepSeconds * p.currentSampleRate));

        auto sweepTo = [t] (juce::RangedAudioParameter& parameter, double cycles, float amplitude)
        {
            // The sweep swings around the default: with default 0.5, amplitude 0.4 and one cycle,
            // the pad is at 0.9 after a quarter of the phrase.
            const auto offset = amplitude * std::sin (juce::MathConstants<double>::twoPi * cycles * t);
            writePad (parameter, juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue() + (float) offset));
        };

        sweepTo (padX (p), sweep.cyclesX, sweep.amplitudeX);
        sweepTo (padY (p), sweep.cyclesY, sweep.amplitudeY);
        // Without this the next check would see the sweep's own write as a takeover.
        recordSweepBaseline (p);
    }

    void stopSweep (Processor& p)
    {
        // A move of the pad since the last block still counts, so it is not undone here.
        if (p.padSweep.active && ! checkSweepTakeover (p))
            restoreSweepDefaults (p);

        // Also forgets a takeover, so the pad may be swept again the next time a player starts.
        p.padSweep = PadSweep();
    }

    //==============================================================================
    int bassRootNote (int barRoot) noexcept
    {
        // Roots above degree 3 drop an octave to stay near the others: degree 3 gives 41, but
        // degree 4 gives 36 + 7 - 12 = 31. The noteOf lambda in runBassAudition applies the same
        // drop; change both together.
        return 36 + AuditionTables::scalePitch (barRoot) - (barRoot > 3 ? 12 : 0);
    }

    /** Moves a degree up a third (or down a fourth from the upper octave), so a slide goes somewhere. */
    int nudgeDegree (int degree) noexcept
    {
        return degree >= 7 ? degree - 3 : degree + 2;
    }

    int jumpOctave (int degree) noexcept
    {
        // Seven scale degrees are one octave, so a second jump undoes the first: 0 becomes 7, then
        // 0 again.
        return degree >= 7 ? degree - 7 : degree + 7;
    }

    // Draws one sixteenth step from the phrase's energy and slide probability, which must
    // therefore be set first.
    void makeBassStep (BassAuditionPlayer& bass, int s)
    {
        // The octave, 7, is listed twice and so comes up twice as often as the others.
        static constexpr std::array<int, 6> degreeChoices { 0, 2, 4, 6, 7, 7 };

        auto& random = bass.random;
        auto& step = bass.pattern[(size_t) s];
        const float e = bass.energy;

        // The plain pattern: the octave on the third sixteenth of each beat, the root elsewhere.
        // The more energy, the more often another degree replaces it.
        step.degree = s % 4 == 2 ? 7 : 0;

        if (random.nextFloat() < 0.55f * e)
            step.degree = degreeChoices[(size_t) random.nextInt ((int) degreeChoices.size())];

        // Even steps nearly always play. Odd steps fill up with the energy, from 12 % at 0 to 84 %
        // at 1.
        step.note = random.nextFloat() < (s % 2 == 0 ? 0.94f : 0.12f + 0.72f * e);

        // The first step of each beat is accented; others are accented by chance or get a softer
        // velocity between 0.58 and 0.76.
        if (s % 4 == 0 || random.nextFloat() < 0.35f * e)
            step.velocity = 0.92f;
        else
            step.velocity = 0.58f + 0.18f * random.nextFloat();

        // A fraction of the step, always below 0.9, so an untied note ends before the next step
        // begins.
        step.gate = 0.35f + 0.55f * random.nextFloat();
        // A slide is marked on the step it arrives at, not the one it leaves, and never on a beat.
        step.slide = step.note && s % 4 != 0 && random.nextFloat() < bass.slideProbability;
    }

    /** The next bar's root and pattern: a new phrase every four bars, variations in between. */
    void makeBassBar (BassAuditionPlayer& bass)
    {
        auto& random = bass.random;
        auto& pattern = bass.pattern;

        if (bass.barCounter == 0)
        {
            bass.barRoot = 0;

            bass.energy = random.nextFloat();
            // One draw sets the character of the phrase: 15 % are busy with many slides, 50 %
            // slide now and then, 35 % do not slide.
            const float r = random.nextFloat();
            bass.busy = r < 0.15f;

            if (bass.busy)
            {
                bass.slideProbability = 0.6f;
                // Lifts the energy of a busy phrase into the range 0.6 to 1.
                bass.energy = 0.6f + 0.4f * bass.energy;
            }
            else
            {
                bass.slideProbability = r >= 0.65f ? 0.0f : 0.3f;
            }

            for (int s = 0; s < 16; ++s)
                makeBassStep (bass, s);

            // A phrase that may slide slides at least once.
            bool slides = false;
            // A slide takes effect only if the step before it plays, the same condition
            // runBassAudition uses for a tie. Step 0 has no step before it in the bar.
            for (int s = 1; s < 16; ++s)
                slides = slides || (pattern[(size_t) s].slide && pattern[(size_t) s - 1].note);

            if (bass.slideProbability > 0.0f && ! slides)
            {
                // An odd step from 3 to 15: off the beat and with a step before it.
                const auto s = (size_t) (3 + 2 * random.nextInt (7));
                pattern[s - 1].note = true;
                pattern[s].note = true;
                pattern[s].slide = true;

                // Both steps would otherwise have the same pitch, and the note would just be held.
                if (pattern[s].degree == pattern[s - 1].degree)
                    pattern[s].degree = nudgeDegree (pattern[s].degree);
            }
        }
        else
        {
            // The root changes with every bar, and the last bar of a phrase avoids 0 because the
            // next phrase opens there. Of the five roots at most two are ruled out, so nextInt
            // always gets at least 3.
            static constexpr std::array<int, 5> roots { 0, 3, 4, 5, 6 };
            std::array<int, 5> candidates {};
            int numCandidates = 0;

            for (const int root : roots)
                if (root != bass.barRoot && ! (root == 0 && bass.barCounter == 3))
                    candidates[(size_t) numCandidates++] = root;

            bass.barRoot = candidates[(size_t) random.nextInt (numCandidates)];

            // Redraws two steps between 1 and 15, possibly the same one twice, with the energy of
            // the current phrase; the rest carries over from the last bar.
            for (int i = 0; i < 2; ++i)
                makeBassStep (bass, 1 + random.nextInt (15));

            // An even step from 2 to 14 always plays and moves by an octave.
            auto& jump = pattern[(size_t) (2 + 2 * random.nextInt (7))];
            jump.note = true;
            jump.degree = jumpOctave (jump.degree);
        }

        // Written after all the random changes, so each bar starts on its root with an accent. The
        // check of step 1 below relies on degree 0 here.
        pattern[0] = { 0, 0.92f, 0.7f, true, false };

        // A busy phrase never slides onto the note it is already on.
        if (bass.busy)
        {
            if (pattern[1].slide && pattern[1].degree == 0)
                pattern[1].degree = 2;

            // Goes from left to right so that each step is compared with its corrected neighbour:
            // sliding degrees 4, 4, 6 become 4, 6, 8.
            for (size_t s = 2; s < 16; ++s)
                if (pattern[s].slide && pattern[s - 1].note && pattern[s].degree == pattern[s - 1].degree)
                    pattern[s].degree = nudgeDegree (pattern[s].degree);
        }

        // Moves on only after the bar is made, so until then 0 means that a new phrase is due.
        bass.barCounter = (bass.barCounter + 1) % 4;
    }

    // Replaces the player's whole word in one exchange, so the notes of an old and a new chord do
    // not mix.
    void publish (Processor& p, AuditionNotes::Player player, const int* notes, int count)
    {
        p.auditionNotes.words[(size_t) player].exchange (AuditionNotes::pack (notes, count));
    }

    template <size_t numSlots>
    void releaseSlots (std::array<int, numSlots>& slots, juce::MidiBuffer& midi, int samplePosition)
    {
        // A negative slot is silent. Since every slot ends at -1, calling this again sends
        // nothing, and a player that is off can do so in each block.
        for (auto& note : slots)
        {
            if (note >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), samplePosition);

            note = -1;
        }
    }
}

//==============================================================================
std::uint64_t AuditionNotes::pack (const int* notes, int count) noexcept
{
    // One byte per note, holding the note plus one, so that a zero byte means no note. Numbers
    // outside 0 to 127 are skipped without leaving a gap: 60, -1, 67 gives the bytes 61 and 68,
    // the first in the lowest byte. After eight notes the word is full.
    std::uint64_t word = 0;
    int shift = 0;

    for (int i = 0; i < count && shift < 64; ++i)
    {
        if (notes[i] < 0 || notes[i] > 127)
            continue;

        word |= (std::uint64_t) (notes[i] + 1) << shift;
        shift += 8;
    }

    return word;
}

// One row per scale degree: the root, then third, fifth and seventh in semitones above it, and
// last the weight for random picks. The roots repeat bassScale, so the two must stay alike.
const std::array<AuditionTables::ScaleChord, 7> AuditionTables::chords { {
    { 0,  3, 7, 10, 6 },
    { 2,  3, 6, 10, 1 },
    { 3,  4, 7, 11, 2 },
    { 5,  3, 7, 10, 4 },
    { 7,  4, 7, 10, 4 },
    { 8,  4, 7, 11, 3 },
    { 10, 4, 7, 10, 2 },
} };

const std::array<int, 7> AuditionTables::bassScale { 0, 2, 3, 5, 7, 8, 10 };

int AuditionTables::chordRootNote (int degree) noexcept
{
    // Roots above 5 semitones go an octave down, which keeps all of them between 55 and 65: 5
    // gives 65, 7 gives 55.
    const int root = chords[(size_t) juce::jlimit (0, 6, degree)].root;
    return root > 5 ? 48 + root : 60 + root;
}

int AuditionTables::scalePitch (int degree) noexcept
{
    // Integer division truncates toward zero, so negative degrees need their own rounding down:
    // degree -1 is in octave -1 at index 6, giving 10 - 12 = -2.
    const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    return bassScale[(size_t) (degree - 7 * octave)] + 12 * octave;
}

// Picks a degree with a chance in proportion to its weight. Callers with only one degree to
// exclude pass it twice.
int pickWeighted (juce::Random& random, const std::array<int, 7>& weights, int excluded1, int excluded2)
{
    auto allowed = [&] (int degree) { return degree != excluded1 && degree != excluded2; };

    int total = 0;
    for (int d = 0; d < 7; ++d)
        if (allowed (d))
            total += weights[(size_t) d];

    // nextInt needs a positive range, even if no weight is left.
    int draw = random.nextInt (std::max (total, 1));

    for (int d = 0; d < 7; ++d)
    {
        if (! allowed (d))
            continue;

        // With the chord weights and degree 0 excluded the total is 16. A draw of 3 falls to 2, 0
        // and then -4, which picks degree 3.
        draw -= weights[(size_t) d];

        if (draw < 0)
            return d;
    }

    // Reached only when the allowed weights add up to 0.
    return 0;
}

AuditionProgression makeProgression (juce::Random& random, int previousLast)
{
    std::array<int, 7> tableWeights {};
    for (size_t d = 0; d < 7; ++d)
        tableWeights[d] = AuditionTables::chords[d].weight;

    // Home (degree 0) four times in five, otherwise the dominant (degree 4).
    const bool endsHome = random.nextFloat() < 0.8f;

    AuditionProgression progression;
    auto& degree = progression.degree;
    // The ending is fixed first because the third chord is chosen to lead into it.
    degree[3] = endsHome ? 0 : 4;
    // A negative previousLast marks the first phrase, which opens on degree 0. Later phrases do
    // not open on the chord just heard.
    degree[0] = previousLast < 0 ? 0 : pickWeighted (random, tableWeights, previousLast, previousLast);
    degree[1] = pickWeighted (random, tableWeights, degree[0], degree[0]);

    static constexpr std::array<int, 7> towardHome { 0, 1, 1, 4, 6, 2, 2 };
    static constexpr std::array<int, 7> towardDominant { 1, 3, 1, 4, 0, 4, 1 };
    // Excluding both neighbours means that no chord is directly repeated around this place. Each
    // table also has weight 0 for its own ending.
    degree[2] = pickWeighted (random, endsHome ? towardHome : towardDominant, degree[1], degree[3]);

    for (size_t i = 0; i < 4; ++i)
    {
        const int d = degree[i];
        const bool last = i == 3;

        // The closing chord: only the dominant is coloured.
        if (last && d == 0)
            continue;

        const int next = last ? -1 : degree[i + 1];
        progression.seventh[i] = random.nextFloat() < seventhProbability (d, next);

        if (const float suspension = suspensionProbability (d); suspension > 0.0f)
            progression.suspended[i] = random.nextFloat() < suspension;
    }

    // The bass note, the voicing and the lengths matter to the Chords player; the Arp ignores
    // them.
    progression.bassNote = random.nextBool();
    progression.openVoicing = random.nextBool();

    // Lengths are in units of two seconds. The mixed case ends on a long chord and lasts 10 to 16
    // seconds in all.
    switch (random.nextInt (3))
    {
        case 0:  progression.length = { 1, 1, 1, 1 }; break;
        case 1:  progression.length = { 2, 2, 2, 2 }; break;
        default:
            for (size_t i = 0; i < 3; ++i)
                progression.length[i] = random.nextBool() ? 2 : 1;
            progression.length[3] = 2;
            break;
    }

    return progression;
}

//==============================================================================
void TessavinAudioProcessor::runArpAudition (juce::MidiBuffer& midi, int numSamples, bool on)
{
    auto& player = arpAudition;

    if (! on)
    {
        // The release must happen only once: stopSweep resets the state shared with the Bass
        // player, so calling it in each block would disturb a sweep running there.
        if (! player.wasOn)
            return;

        // Comes before the reset, which forgets the note.
        if (player.soundingNote >= 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, player.soundingNote), 0);

        player = ArpAuditionPlayer();
        stopSweep (*this);
        auditionNotes.words[AuditionNotes::arp].exchange (0);
        return;
    }

    player.wasOn = true;
    // A quarter of a second per step, so four chords of eight steps fill the eight seconds of a
    // sweep. At least 1, or the loop below would never end.
    const int stepLength = std::max (1, (int) std::lround (0.25 * currentSampleRate));

    while (player.samplesToNextStep < numSamples)
    {
        const int position = player.samplesToNextStep;

        // Added before the new note at the same position; the buffer keeps that order, so a
        // repeated pitch is struck again and not cut off.
        if (player.soundingNote >= 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, player.soundingNote), position);

        player.soundingNote = -1;

        // The chord moves on only at step 0, once every eight steps; after the fourth chord a new
        // phrase is due.
        if (player.step == 0 && ++player.chordPosition > 3)
        {
            player.progression = makeProgression (auditionRandom, player.lastDegree);
            startSweep (*this, position);
            player.chordPosition = 0;
            // Adding 1 to 4 modulo 5 reaches any pattern but the current one: from 3 it goes to 4,
            // 0, 1 or 2.
            player.patternIndex = player.patternIndex < 0
                                      ? 0
                                      : (player.patternIndex + 1 + auditionRandom.nextInt (4)) % numArpPatterns;
        }

        const auto& progression = player.progression;
        const auto slot = (size_t) player.chordPosition;
        const int degree = progression.degree[slot];
        player.lastDegree = degree;

        const auto& chord = AuditionTables::chords[(size_t) degree];
        const bool seventh = progression.seventh[slot];
        // Five rising tones in semitones above the root. A minor chord gives 0, 3, 7, 12, 15, or
        // 0, 3, 7, 10, 12 with its seventh; a suspension puts 5 in place of the third.
        const std::array<int, 5> tones {
            0,
            progression.suspended[slot] ? 5 : chord.third,
            chord.fifth,
            seventh ? chord.seventh : 12,
            seventh ? 12 : chord.third + 12,
        };

        const int rootNote = AuditionTables::chordRootNote (degree);

        if (player.step == 0)
        {
            // Published once per chord with all five tones, not just the one sounding.
            std::array<int, 5> notes {};
            for (size_t i = 0; i < tones.size(); ++i)
                notes[i] = rootNote + tones[i];

            publish (*this, AuditionNotes::arp, notes.data(), (int) notes.size());
        }

        int toneIndex = 0;

        // The random pattern starts each chord on the root and then never plays the same tone
        // index twice running.
        if (player.patternIndex == randomArpPattern)
            toneIndex = player.step == 0 ? 0 : (player.lastToneIndex + 1 + auditionRandom.nextInt (4)) % 5;
        else
            toneIndex = arpPatterns[(size_t) player.patternIndex][(size_t) player.step];

        player.lastToneIndex = toneIndex;
        player.soundingNote = rootNote + tones[(size_t) toneIndex];
        midi.addEvent (juce::MidiMessage::noteOn (1, player.soundingNote, arpVelocity), position);

        player.step = (player.step + 1) % 8;
        player.samplesToNextStep += stepLength;
    }

    // Carries the rest into the next block: with steps of 12000 and blocks of 512 samples, 224
    // remain after 23 blocks, and the step falls at sample 224.
    player.samplesToNextStep -= numSamples;
    advanceSweep (*this, numSamples);
}

void TessavinAudioProcessor::runChordsAudition (juce::MidiBuffer& midi, int numSamples, bool on)
{
    auto& player = chordsAudition;

    if (! on)
    {
        // Runs in every block while off, which is harmless because emptied slots send nothing.
        releaseChordsAudition (midi, 0);
        player.lastDegree = -1;
        // Past the last chord, so the next start makes a new progression, and the degree of -1
        // above lets it open on degree 0.
        player.chordPosition = 4;
        player.samplesToNextChord = 0;
        auditionNotes.words[AuditionNotes::chords].exchange (0);
        chordsWasOn = false;
        return;
    }

    chordsWasOn = true;
    const int unit = std::max (1, (int) std::lround (2.0 * currentSampleRate));

    while (player.samplesToNextChord < numSamples)
    {
        const int position = player.samplesToNextChord;
        // The old chord must go first, since the slots are about to be overwritten and its notes
        // could no longer be released.
        releaseChordsAudition (midi, position);

        if (player.chordPosition > 3)
        {
            player.progression = makeProgression (auditionRandom, player.lastDegree);
            player.chordPosition = 0;
        }

        const auto& progression = player.progression;
        const auto index = (size_t) player.chordPosition;
        const int degree = progression.degree[index];
        player.lastDegree = degree;

        const auto& chord = AuditionTables::chords[(size_t) degree];
        const int third = progression.suspended[index] ? 5 : chord.third;
        // An open voicing lifts only the third and the seventh by an octave.
        const int base = progression.openVoicing ? 72 : 60;
        // The same drop as in chordRootNote. Degree 4 has root 7, so rr is -5: root 55, fifth 62,
        // and the third at 59, or 71 when open.
        const int rr = chord.root - (chord.root > 5 ? 12 : 0);

        auto& notes = player.notes;
        // A voice that is not used holds -1, which the publishing, the note loop and the release
        // all skip.
        notes[ChordsAuditionPlayer::bass] = progression.bassNote ? 48 + rr : -1;
        notes[ChordsAuditionPlayer::root] = 60 + rr;
        notes[ChordsAuditionPlayer::third] = base + rr + third;
        notes[ChordsAuditionPlayer::fifth] = 60 + rr + chord.fifth;
        notes[ChordsAuditionPlayer::seventh] = progression.seventh[index] ? base + rr + chord.seventh : -1;

        publish (*this, AuditionNotes::chords, notes.data(), (int) notes.size());

        for (const int note : notes)
            if (note >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, chordsVelocity), position);

        player.samplesToNextChord += unit * progression.length[index];
        ++player.chordPosition;
    }

    player.samplesToNextChord -= numSamples;
}

void TessavinAudioProcessor::releaseChordsAudition (juce::MidiBuffer& midi, int samplePosition)
{
    releaseSlots (chordsAudition.notes, midi, samplePosition);
}

void TessavinAudioProcessor::runBassAudition (juce::MidiBuffer& midi, int numSamples, bool on)
{
    auto& player = bassAudition;

    if (! on)
    {
        if (! player.wasOn)
            return;

        if (player.soundingNote >= 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, player.soundingNote), 0);

        // Fields are reset one by one, so the random generator runs on. The old pattern may stay,
        // because step 0 of bar 0 draws a new one before anything is read from it.
        player.soundingNote = -1;
        player.barCounter = 0;
        player.barRoot = 0;
        player.step = 0;
        player.nextStepTime = 0.0;
        player.pendingNoteOff = -1.0;
        player.wasOn = false;
        stopSweep (*this);
        auditionNotes.words[AuditionNotes::bass].exchange (0);
        return;
    }

    player.wasOn = true;
    // Kept as a fraction so that no drift builds up: at 44100 Hz a step is 5512.5 samples.
    const double stepLength = std::max (currentSampleRate * 0.125, 1.0);  // sixteenths at 120 bpm

    auto noteOf = [&player] (const BassStep& step)
    {
        // Adds scale degrees, not semitones, so the pattern stays in the scale on any root: root 4
        // and degree 4 make degree 8, note 36 + 14 - 12 = 38.
        const int d = step.degree + player.barRoot;
        return 36 + AuditionTables::scalePitch (d) - (player.barRoot > 3 ? 12 : 0);
    };

    for (;;)
    {
        // Takes the earlier of two events, the end of the current note or the next step. On a tie
        // the note ends first.
        const bool noteOffFirst = player.pendingNoteOff >= 0.0 && player.pendingNoteOff <= player.nextStepTime;
        const double time = noteOffFirst ? player.pendingNoteOff : player.nextStepTime;

        if (time >= numSamples)
            break;

        const int position = std::max (0, (int) time);

        if (noteOffFirst)
        {
            if (player.soundingNote >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, player.soundingNote), position);

            player.soundingNote = -1;
            player.pendingNoteOff = -1.0;
            continue;
        }

        const int s = player.step;

        if (s == 0)
        {
            // Must be tested before makeBassBar, which moves the counter on.
            if (player.barCounter == 0)
                startSweep (*this, position);

            makeBassBar (player);

            // Publishes the bar's root alone, whatever the single steps play.
            const int root = bassRootNote (player.barRoot);
            publish (*this, AuditionNotes::bass, &root, 1);
        }

        const auto& step = player.pattern[(size_t) s];

        if (step.note)
        {
            // If a slide arrives at the pitch already sounding, no event is written; the note goes
            // on and only gets a new end below.
            const int note = noteOf (step);

            // The new note starts before the old one stops, so a mono voice glides between them.
            if (note != player.soundingNote)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, note, step.velocity), position);

                if (player.soundingNote >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, player.soundingNote), position);

                player.soundingNote = note;
            }

            // A tied note gets no end of its own, because the next step is sure to play and to
            // take it over. The last step never ties: the next bar is not drawn yet.
            const bool tiesIntoNext = s + 1 < 16 && player.pattern[(size_t) s + 1].note && player.pattern[(size_t) s + 1].slide;
            // The gate is a share of the step: 0.7 of 6000 samples ends the note 4200 samples
            // after its start.
            player.pendingNoteOff = tiesIntoNext ? -1.0 : time + step.gate * stepLength;
        }

        player.step = (s + 1) % 16;
        player.nextStepTime += stepLength;
    }

    player.nextStepTime -= numSamples;

    // A negative value means that no end is pending, so it must not be shifted. A pending one lies
    // at or beyond the block's end here and cannot turn negative.
    if (player.pendingNoteOff >= 0.0)
        player.pendingNoteOff -= numSamples;

    advanceSweep (*this, numSamples);
}

void TessavinAudioProcessor::runDroneAudition (juce::MidiBuffer& midi, int numSamples, bool on)
{
    auto& player = droneAudition;

    if (! on)
    {
        releaseDroneNotes (midi, 0);
        player.rootIndex = -1;
        player.samplesToNextChange = 0;
        auditionNotes.words[AuditionNotes::drone].exchange (0);
        droneWasOn = false;
        return;
    }

    droneWasOn = true;
    // A new drone every sixteen seconds.
    const int changeLength = std::max (1, (int) std::lround (16.0 * currentSampleRate));

    while (player.samplesToNextChange < numSamples)
    {
        // Semitones above the root for the second note; -1 leaves the root alone.
        static constexpr std::array<int, 3> intervals { -1, 7, 12 };

        const int position = player.samplesToNextChange;
        releaseDroneNotes (midi, position);

        // Starts on the first root, then always moves to a different one.
        player.rootIndex = player.rootIndex < 0 ? 0 : (player.rootIndex + 1 + auditionRandom.nextInt (4)) % 5;
        const int root = droneRoots[(size_t) player.rootIndex];
        const int interval = intervals[(size_t) auditionRandom.nextInt (3)];

        player.notes = { root, interval < 0 ? -1 : root + interval };

        for (const int note : player.notes)
            if (note >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, droneVelocity), position);

        publish (*this, AuditionNotes::drone, player.notes.data(), (int) player.notes.size());
        player.samplesToNextChange += changeLength;
    }

    player.samplesToNextChange -= numSamples;
}

void TessavinAudioProcessor::releaseDroneNotes (juce::MidiBuffer& midi, int samplePosition)
{
    releaseSlots (droneAudition.notes, midi, samplePosition);
}

void TessavinAudioProcessor::prepareAuditionPlayers()
{
    // prepareToPlay has just silenced the voices, so nothing is released here;
    // a player that is still on starts afresh in the next block. A sweep in
    // progress gives the pad back at its defaults.
    stopSweep (*this);

    arpAudition = ArpAuditionPlayer();
    chordsAudition = ChordsAuditionPlayer();
    chordsWasOn = false;
    droneAudition = DroneAuditionPlayer();
    droneWasOn = false;

    // Unlike switching off, this also clears the pattern and the phrase settings; the random
    // generator is again left alone.
    auto& bass = bassAudition;
    bass.pattern.fill (BassStep());
    bass.step = 0;
    bass.barCounter = 0;
    bass.barRoot = 0;
    bass.energy = 0.5f;
    bass.slideProbability = 0.0f;
    bass.busy = false;
    bass.soundingNote = -1;
    bass.nextStepTime = 0.0;
    bass.pendingNoteOff = -1.0;
    bass.wasOn = false;

    // Nothing sounds any more, so no notes may stay published.
    for (auto& word : auditionNotes.words)
        word.exchange (0);
}
