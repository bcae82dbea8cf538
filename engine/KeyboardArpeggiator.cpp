#include "engine/KeyboardArpeggiator.h"
#include "plugin/TessavinAudioProcessor.h"

#include <algorithm>
#include <cmath>

// The keyboard arpeggiator.
//
// It works on the block's MIDI as a whole: the block's note events update the
// held keys first, then the steps that fall inside the block are played at
// their sample positions. Every note it starts (pattern notes, and the latched
// keys it sounds as plain notes) goes out on channel 1 and is stopped on
// channel 1, whatever channel the keys came on: the synthesiser matches
// note-offs by channel, so a mixed pair would leave a note hanging.

namespace
{
    struct RateEntry { const char* name; double stepsPerQuarter; };

    constexpr std::array<RateEntry, ArpTables::numRates> rates { {
        { "1/1", 0.25 }, { "1/2", 0.5 }, { "1/4", 1.0 }, { "1/8", 2.0 },
        { "1/8 T", 3.0 }, { "1/16", 4.0 }, { "1/16 T", 6.0 }, { "1/32", 8.0 },
    } };

    constexpr std::array<const char*, ArpTables::numModes> modeNames {
        "Up", "Down", "Up Down", "Down Up", "Inward", "Outward", "Thumb", "Pinky", "As Played", "Random", "Chord"
    };

    struct ChordEntry { const char* name; int count; std::array<int, 5> offsets; };

    constexpr std::array<ChordEntry, ArpTables::numChords> chords { {
        { "Off",             1, { 0 } },
        { "Major",           3, { 0, 4, 7 } },
        { "Minor",           3, { 0, 3, 7 } },
        { "Major with Bass", 4, { -12, 0, 4, 7 } },
        { "Minor with Bass", 4, { -12, 0, 3, 7 } },
        { "Major 7",         4, { 0, 4, 7, 11 } },
        { "Minor 7",         4, { 0, 3, 7, 10 } },
        { "Dominant 7",      4, { 0, 4, 7, 10 } },
        { "Sus 4",           3, { 0, 5, 7 } },
        { "Fifth",           2, { 0, 7 } },
        { "Fifth with Bass", 3, { -12, 0, 7 } },
        { "Octave",          2, { 0, 12 } },
    } };

    /** The same tempo range as the tempo-synced LFOs and the delay. */
    constexpr double minBpm = 20.0, maxBpm = 999.0;

    /** The host's tempo for this block, 120 when it gives none or nonsense. */
    double readHostBpm (juce::AudioProcessor& processor)
    {
        double bpm = 120.0;

        if (auto* playHead = processor.getPlayHead())
            if (const auto position = playHead->getPosition())
                if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && std::isfinite (*hostBpm) && *hostBpm > 0.0)
                    bpm = *hostBpm;

        return juce::jlimit (minBpm, maxBpm, bpm);
    }

    void setWordBits (std::array<std::uint64_t, 2>& words, int note) noexcept
    {
        words[(size_t) (note >> 6)] |= std::uint64_t { 1 } << (note & 63);
    }

    /** Pattern index for the modes that play one note per step; j ≥ 1 notes, c the step counter. */
    int patternIndex (int mode, int c, int j, juce::Random& generator, const int* pool, int lastNote)
    {
        using namespace ArpTables;

        const int h = std::max (2 * j - 2, 1);
        const int m = c % h;
        const int bounce = m < j ? m : h - m;
        const int thumbIndex = (m % 2 == 1) ? m / 2 + 1 : 0;

        switch (mode)
        {
            case down:    return j - 1 - (c % j);
            case upDown:  return bounce;
            case downUp:  return j - 1 - bounce;

            case inward:
            {
                const int t = c % j;
                return t % 2 == 0 ? t / 2 : j - 1 - t / 2;
            }

            case outward:
            {
                const int u = j - 1 - (c % j);
                return u % 2 == 0 ? u / 2 : j - 1 - u / 2;
            }

            case thumb:   return thumbIndex;
            case pinky:   return j - 1 - thumbIndex;

            case ArpTables::random:
            {
                int index = generator.nextInt (j);

                if (j >= 2 && pool[index] == lastNote)
                    index = (index + 1) % j;

                return index;
            }

            case up:
            case asPlayed:
            default:      return c % j;
        }
    }
}

//==============================================================================
juce::StringArray getArpRateNames()
{
    juce::StringArray names;
    for (const auto& rate : rates)
        names.add (rate.name);
    return names;
}

juce::StringArray getArpModeNames()
{
    juce::StringArray names;
    for (const auto* name : modeNames)
        names.add (name);
    return names;
}

juce::StringArray getChordTypeNames()
{
    juce::StringArray names;
    for (const auto& chord : chords)
        names.add (chord.name);
    return names;
}

double ArpTables::getStepsPerQuarter (int rate) noexcept
{
    return rates[(size_t) juce::jlimit (0, numRates - 1, rate)].stepsPerQuarter;
}

//==============================================================================
void ArpRunningState::releaseSounding (juce::MidiBuffer& midi, int samplePosition)
{
    for (int i = 0; i < soundingCount; ++i)
        midi.addEvent (juce::MidiMessage::noteOff (1, soundingNotes[(size_t) i]), samplePosition);

    soundingCount = 0;
}

void ArpRunningState::restartPattern() noexcept
{
    lastNote = -1;
    samplesToNextStep = 0;
    stepCounter = 0;
}

void ArpRunningState::finishStop (juce::MidiBuffer& midi)
{
    scratch.addEvents (midi, 0, -1, 0);
    midi.swapWith (scratch);

    held.fill (false);
    keySet.fill (false);
    heldCount = 0;
    restartPattern();
    arpRunning = false;
    latchedHold = false;
}

void ArpRunningState::playNextStep (juce::MidiBuffer& midi, int samplePosition, int octaves, int mode, int chord)
{
    // The keys in ascending order, or in the order they were pressed.
    std::array<int, 128> keys {};
    int numKeys = 0;

    for (int k = 0; k < 128; ++k)
        if (keySet[(size_t) k])
            keys[(size_t) numKeys++] = k;

    if (numKeys == 0)
        return;

    if (mode == ArpTables::asPlayed)
        std::sort (keys.begin(), keys.begin() + numKeys, [this] (int a, int b)
        {
            const auto sa = pressStamp[(size_t) a], sb = pressStamp[(size_t) b];
            return sa != sb ? sa < sb : a < b;
        });

    // The pool: every key in every octave with every chord tone. A note keeps
    // the velocity of the first key that produced it.
    const auto& chordEntry = chords[(size_t) chord];
    int poolSize = 0;
    inPool.fill (false);

    for (int o = 0; o < octaves; ++o)
    {
        for (int i = 0; i < numKeys; ++i)
        {
            const int key = keys[(size_t) i];

            for (int c = 0; c < chordEntry.count; ++c)
            {
                const int note = key + 12 * o + chordEntry.offsets[(size_t) c];

                if (note < 0 || note > 127 || poolSize >= maxNotes)
                    continue;

                pool[(size_t) poolSize++] = note;

                if (! inPool[(size_t) note])
                {
                    inPool[(size_t) note] = true;
                    poolVelocity[(size_t) note] = keyVelocity[(size_t) key];
                }
            }
        }
    }

    if (poolSize == 0)
        return;

    // As played keeps its order and its repeats; every other mode plays each note once, low to high.
    if (mode != ArpTables::asPlayed)
    {
        std::sort (pool.begin(), pool.begin() + poolSize);
        poolSize = (int) (std::unique (pool.begin(), pool.begin() + poolSize) - pool.begin());
    }

    auto start = [&] (int note)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, poolVelocity[(size_t) note]), samplePosition);
        soundingNotes[(size_t) soundingCount++] = note;
    };

    if (mode == ArpTables::chord)
    {
        for (int i = 0; i < poolSize; ++i)
            start (pool[(size_t) i]);

        lastNote = -1;
        return;
    }

    const int c = stepCounter++;
    const int index = juce::jlimit (0, poolSize - 1, patternIndex (mode, c, poolSize, random, pool.data(), lastNote));
    start (pool[(size_t) index]);
    lastNote = pool[(size_t) index];
}

//==============================================================================
void ArpRunningState::press (const juce::MidiMessage& message)
{
    const auto key = (size_t) message.getNoteNumber();

    if (! held[key])
        ++heldCount;

    held[key] = true;
    heldChannel[key] = message.getChannel();
}

void ArpRunningState::recordPress (const juce::MidiMessage& message)
{
    const auto key = (size_t) message.getNoteNumber();
    pressStamp[key] = ++orderCounter;
    keyVelocity[key] = message.getFloatVelocity();
}

bool ArpRunningState::releaseHeld (const juce::MidiMessage& message)
{
    // A note-off on another channel than the key's note-on belongs to some
    // other note (the same key played earlier elsewhere) and passes on to it.
    const auto key = (size_t) message.getNoteNumber();

    if (! held[key] || heldChannel[key] != message.getChannel())
        return false;

    held[key] = false;
    --heldCount;
    return true;
}

bool ArpRunningState::hasKeys() const noexcept
{
    return std::find (keySet.begin(), keySet.end(), true) != keySet.end();
}

void ArpRunningState::takeKeysForPattern (juce::MidiBuffer& midi, bool latch)
{
    scratch.clear();

    // The latched keys that sounded as plain notes stop before the pattern takes over.
    if (latchedHold)
    {
        for (int k = 0; k < 128; ++k)
            if (keySet[(size_t) k])
                scratch.addEvent (juce::MidiMessage::noteOff (1, k), 0);

        latchedHold = false;
    }

    arpRunning = true;

    // The keys' own notes are taken out of the block; everything else passes.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            const auto key = (size_t) message.getNoteNumber();
            press (message);
            keySet[key] = ! (latch && keySet[key]);
            recordPress (message);
        }
        else if (! (message.isNoteOff() && releaseHeld (message)))
        {
            scratch.addEvent (message, metadata.samplePosition);
        }
    }

    midi.swapWith (scratch);

    if (! latch)
        keySet = held;
}

void ArpRunningState::playSteps (juce::MidiBuffer& midi, int numSamples, int stepLength, int octaves, int mode, int chord)
{
    while (samplesToNextStep < numSamples)
    {
        const int position = samplesToNextStep;
        releaseSounding (midi, position);
        playNextStep (midi, position, octaves, mode, chord);
        samplesToNextStep += stepLength;
    }

    samplesToNextStep -= numSamples;
}

void ArpRunningState::holdLatchedKeys (juce::MidiBuffer& midi)
{
    // A hold function: each press toggles its key, releases are ignored.
    scratch.clear();

    if (arpRunning)
    {
        releaseSounding (scratch, 0);

        for (int k = 0; k < 128; ++k)
            if (keySet[(size_t) k])
                scratch.addEvent (juce::MidiMessage::noteOn (1, k, keyVelocity[(size_t) k]), 0);

        arpRunning = false;
        restartPattern();
    }

    latchedHold = true;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            const int key = message.getNoteNumber();
            press (message);

            if (keySet[(size_t) key])
            {
                keySet[(size_t) key] = false;
                scratch.addEvent (juce::MidiMessage::noteOff (1, key), metadata.samplePosition);
            }
            else
            {
                keySet[(size_t) key] = true;
                recordPress (message);
                scratch.addEvent (juce::MidiMessage::noteOn (1, key, message.getVelocity()), metadata.samplePosition);
            }
        }
        else if (! (message.isNoteOff() && releaseHeld (message)))
        {
            scratch.addEvent (message, metadata.samplePosition);
        }
    }

    midi.swapWith (scratch);
}

void ArpRunningState::stopSwitchedOff (juce::MidiBuffer& midi)
{
    // Switched off: what it sounds stops, ahead of anything else at sample 0.
    scratch.clear();
    releaseSounding (scratch, 0);

    if (latchedHold)
    {
        // A key still held on channel 1 keeps its note: its own note-off will end it.
        // Held on another channel, that note-off would miss the channel-1 note.
        for (int k = 0; k < 128; ++k)
        {
            const auto key = (size_t) k;

            if (keySet[key] && ! (held[key] && heldChannel[key] == 1))
                scratch.addEvent (juce::MidiMessage::noteOff (1, k), 0);
        }
    }

    finishStop (midi);
}

//==============================================================================
void TessavinAudioProcessor::runArpeggiator (juce::MidiBuffer& midi, int numSamples)
{
    auto& arp = arpState;

    const bool on = arpOn.load();
    const bool latch = arpLatch.load();
    const int rate = juce::jlimit (0, ArpTables::numRates - 1, arpRateItem.load (std::memory_order_relaxed));
    const int octaves = juce::jlimit (ArpTables::minOctaves, ArpTables::maxOctaves, arpOctaves.load (std::memory_order_relaxed));
    const int mode = juce::jlimit (0, ArpTables::numModes - 1, arpModeItem.load (std::memory_order_relaxed));
    const int chord = juce::jlimit (0, ArpTables::numChords - 1, arpChordItem.load (std::memory_order_relaxed));

    if (on)
    {
        arp.takeKeysForPattern (midi, latch);

        if (! arp.hasKeys())
        {
            arp.releaseSounding (midi, 0);
            arp.restartPattern();
        }
        else
        {
            const double bpm = readHostBpm (*this);
            const int stepLength = std::max (1, (int) std::lround (currentSampleRate * 60.0
                                                                   / (bpm * ArpTables::getStepsPerQuarter (rate))));
            arp.playSteps (midi, numSamples, stepLength, octaves, mode, chord);
        }

        publishArpKeys();
        return;
    }

    if (latch)
    {
        arp.holdLatchedKeys (midi);
        publishArpKeys();
        return;
    }

    if (! arp.arpRunning && ! arp.latchedHold)
        return;

    arp.stopSwitchedOff (midi);
    publishArpKeys();
}

void TessavinAudioProcessor::publishArpKeys()
{
    const auto& arp = arpState;
    std::array<std::uint64_t, 2> keySet {}, sounding {};

    for (int k = 0; k < 128; ++k)
        if (arp.keySet[(size_t) k])
            setWordBits (keySet, k);

    if (arp.latchedHold)
        sounding = keySet;
    else
        for (int i = 0; i < arp.soundingCount; ++i)
            setWordBits (sounding, arp.soundingNotes[(size_t) i]);

    arpKeyMasks.words[ArpKeyMasks::soundingLow].exchange (sounding[0]);
    arpKeyMasks.words[ArpKeyMasks::soundingHigh].exchange (sounding[1]);
    arpKeyMasks.words[ArpKeyMasks::keySetLow].exchange (keySet[0]);
    arpKeyMasks.words[ArpKeyMasks::keySetHigh].exchange (keySet[1]);
}

void TessavinAudioProcessor::prepareKeyboardArpeggiator()
{
    auto& arp = arpState;

    // prepareToPlay has just silenced the voices: nothing sounds any more, but
    // latched keys stay latched, and if they were sounding as plain notes the
    // next block strikes them again.
    arp.held.fill (false);
    arp.heldCount = 0;
    arp.soundingCount = 0;
    arp.restartPattern();

    if (! arpLatch.load())
        arp.keySet.fill (false);

    if (arp.latchedHold)
    {
        arp.latchedHold = false;
        arp.arpRunning = true;
    }

    arp.scratch.ensureSize (2048);
}

void TessavinAudioProcessor::clearKeyboardArpeggiator (juce::MidiBuffer& midi)
{
    auto& arp = arpState;

    // The note-offs go ahead of the block's own events, so a key struck at
    // sample 0 of this block is not stopped by them.
    arp.scratch.clear();
    arp.releaseSounding (arp.scratch, 0);

    if (arp.latchedHold)
        for (int k = 0; k < 128; ++k)
            if (arp.keySet[(size_t) k])
                arp.scratch.addEvent (juce::MidiMessage::noteOff (1, k), 0);

    arp.finishStop (midi);
    publishArpKeys();
}
