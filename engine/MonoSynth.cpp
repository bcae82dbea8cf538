#include "engine/Voice.h"

#include <algorithm>

// Voice management on top of JUCE's synthesiser.
//
// Two things differ from the framework's own choices. A voice limit below the
// 16 owned voices makes the synthesiser steal before it runs out of voices, and
// a stolen (or surplus) voice is always cut without tail-off: the voice then
// hands its sound to its tail voice, which fades it out over a few
// milliseconds, so stealing never clicks and never waits for a release.
//
// In mono play a stack of held keys decides what sounds: the last key pressed,
// and on its release the most recent key still held. With glide the one
// sounding voice moves to the new pitch (legato); without glide the old note
// is released and the new one starts on a fresh voice.
//
// Every operation takes the synthesiser's lock, the same re-entrant lock the
// framework holds while it renders and dispatches MIDI.

namespace
{
    constexpr int maxVoiceLimit = 16;
    constexpr float shortestGlideSeconds = 0.0005f;

    bool isOlder (const juce::SynthesiserVoice* voice, const juce::SynthesiserVoice* than) noexcept
    {
        return than == nullptr || voice->wasStartedBefore (*than);
    }
}

TessavinAudioProcessor::MonoSynth::MonoSynth (TessavinAudioProcessor& ownerProcessor)
    : owner (ownerProcessor)
{
    stealCandidates.reserve (64);
}

TessavinAudioProcessor::MonoSynth::~MonoSynth() = default;

//==============================================================================
void TessavinAudioProcessor::MonoSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    if (! isMonoOn())
    {
        clearHeldNotes();
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        return;
    }

    auto* sounding = findSoundingVoice();
    const bool legato = numHeldNotes > 0 && sounding != nullptr;
    pushHeldNote ({ midiChannel, midiNoteNumber, velocity });

    if (! legato)
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
    else if (isGlideOff())
        retriggerVoice (sounding, midiChannel, midiNoteNumber, velocity);
    else
        glideToNote (sounding, midiChannel, midiNoteNumber, velocity);
}

void TessavinAudioProcessor::MonoSynth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    if (! isMonoOn())
    {
        clearHeldNotes();
        juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
        return;
    }

    const bool wasTop = numHeldNotes > 0 && heldNotes[(size_t) numHeldNotes - 1].note == midiNoteNumber;
    removeHeldNote (midiNoteNumber);

    if (wasTop && numHeldNotes > 0)
    {
        if (auto* sounding = findSoundingVoice())
        {
            const auto back = heldNotes[(size_t) numHeldNotes - 1];

            if (isGlideOff())
                retriggerVoice (sounding, back.channel, back.note, back.velocity);
            else
                glideToNote (sounding, back.channel, back.note, back.velocity);

            return;
        }
    }

    juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
}

void TessavinAudioProcessor::MonoSynth::allNotesOff (int midiChannel, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    clearHeldNotes();
    juce::Synthesiser::allNotesOff (midiChannel, allowTailOff);

    // Without tail-off the voices have just handed their sound to their tail
    // voices; silencing means those fades stop too.
    if (! allowTailOff)
        for (auto* voice : voices)
            if (auto* ours = dynamic_cast<Voice*> (voice))
                if (auto* tailVoice = ours->getTailVoice())
                    tailVoice->stopTailFade();
}

void TessavinAudioProcessor::MonoSynth::handleMidiEvent (const juce::MidiMessage& message)
{
    // The framework releases the notes on "all sound off" as on "all notes
    // off". Here the sound stops: every voice, whatever its channel (the
    // processor fades and clears the whole output with it), is cut and its
    // tail voice fades what it played.
    if (message.isAllSoundOff())
    {
        const juce::ScopedLock sl (lock);
        clearHeldNotes();
        juce::Synthesiser::allNotesOff (0, false);
        return;
    }

    juce::Synthesiser::handleMidiEvent (message);
}

void TessavinAudioProcessor::MonoSynth::pushHeldNote (const HeldNote& held) noexcept
{
    // The same key pressed again (on another channel, or without a release in
    // between) moves to the top with its new channel and velocity; one release
    // takes it off, as before.
    removeHeldNote (held.note);

    // Only keys outside the MIDI range could fill the stack; the oldest gives way.
    if (numHeldNotes == maxHeldNotes)
    {
        std::move (heldNotes.begin() + 1, heldNotes.end(), heldNotes.begin());
        --numHeldNotes;
    }

    heldNotes[(size_t) numHeldNotes++] = held;
}

bool TessavinAudioProcessor::MonoSynth::removeHeldNote (int midiNoteNumber) noexcept
{
    const auto end = heldNotes.begin() + numHeldNotes;
    const auto kept = std::remove_if (heldNotes.begin(), end,
                                      [midiNoteNumber] (const HeldNote& held) { return held.note == midiNoteNumber; });
    const bool removed = kept != end;
    numHeldNotes = (int) (kept - heldNotes.begin());
    return removed;
}

//==============================================================================
void TessavinAudioProcessor::MonoSynth::setVoiceLimit (int n)
{
    // Nearly every block asks for the limit it has, with no voice owned over
    // it: nothing to set or stop, and no lock to take for it.
    const int limit = juce::jlimit (1, maxVoiceLimit, n);
    if (limit == voiceLimit && limit >= voices.size())
        return;

    const juce::ScopedLock sl (lock);
    voiceLimit = limit;

    // A limit no lower than the voices owned leaves none over it.
    if (voiceLimit >= voices.size())
        return;

    // One voice per pass; bounded by the voice count in case a voice ignored
    // the request to stop at once.
    for (int pass = 0; pass < voices.size(); ++pass)
    {
        int numActive = 0;
        juce::SynthesiserVoice* victim = nullptr;
        bool victimReleased = false;

        for (auto* voice : voices)
        {
            if (! voice->isVoiceActive())
                continue;

            ++numActive;
            const bool released = voice->isPlayingButReleased();

            if (victim == nullptr
                || (released && ! victimReleased)
                || (released == victimReleased && voice->wasStartedBefore (*victim)))
            {
                victim = voice;
                victimReleased = released;
            }
        }

        if (numActive <= voiceLimit || victim == nullptr)
            return;

        stopVoice (victim, 1.0f, false);
    }
}

juce::SynthesiserVoice* TessavinAudioProcessor::MonoSynth::findSoundingVoice() const
{
    const juce::ScopedLock sl (lock);
    juce::SynthesiserVoice* newest = nullptr;

    for (auto* voice : voices)
        if (voice->isVoiceActive() && (newest == nullptr || newest->wasStartedBefore (*voice)))
            newest = voice;

    return newest;
}

bool TessavinAudioProcessor::MonoSynth::isAnyVoiceActive() const
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (voice->isVoiceActive())
            return true;

    return false;
}

void TessavinAudioProcessor::MonoSynth::glideToNote (juce::SynthesiserVoice* voice, int midiChannel,
                                                     int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    for (auto* sound : sounds)
    {
        if (sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel))
        {
            // While the flag is up the voice ignores the stop that startVoice
            // sends first and only takes the new pitch and velocity.
            owner.legatoStart = true;
            startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
            owner.legatoStart = false;
            return;
        }
    }
}

void TessavinAudioProcessor::MonoSynth::retriggerVoice (juce::SynthesiserVoice* voice, int midiChannel,
                                                        int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    if (! voice->isPlayingButReleased())
        stopVoice (voice, 1.0f, true);

    juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
}

bool TessavinAudioProcessor::MonoSynth::isGlideOff() const noexcept
{
    return load (owner.bound.glide) < shortestGlideSeconds;
}

bool TessavinAudioProcessor::MonoSynth::isMonoOn() const noexcept
{
    return loadBool (owner.bound.mono);
}

//==============================================================================
juce::SynthesiserVoice* TessavinAudioProcessor::MonoSynth::findFreeVoice (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                                          int midiNoteNumber, bool stealIfNoneAvailable) const
{
    const juce::ScopedLock sl (lock);

    juce::SynthesiserVoice* freeVoice = nullptr;
    juce::SynthesiserVoice* oldest = nullptr;
    juce::SynthesiserVoice* oldestReleased = nullptr;
    juce::SynthesiserVoice* oldestSameNote = nullptr;
    int numActive = 0;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        if (! voice->isVoiceActive())
        {
            if (freeVoice == nullptr)
                freeVoice = voice;

            continue;
        }

        ++numActive;

        if (isOlder (voice, oldest))
            oldest = voice;

        if (voice->isPlayingButReleased() && isOlder (voice, oldestReleased))
            oldestReleased = voice;

        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && isOlder (voice, oldestSameNote))
            oldestSameNote = voice;
    }

    if (numActive < voiceLimit && freeVoice != nullptr)
        return freeVoice;

    if (! stealIfNoneAvailable || numActive == 0)
        return nullptr;

    // With every voice busy the framework's choice protects the lowest and
    // highest held notes; below the limit our own order applies.
    if (freeVoice == nullptr)
        return findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

    if (oldestSameNote != nullptr)
        return oldestSameNote;

    return oldestReleased != nullptr ? oldestReleased : oldest;
}

juce::SynthesiserVoice* TessavinAudioProcessor::MonoSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                                                             int, int midiNoteNumber) const
{
    // The same heuristics as juce::Synthesiser::findVoiceToSteal: re-use the
    // oldest notes first, and protect the lowest and highest held notes unless
    // they are already released. JUCE's version rebuilds its list with a fresh
    // allocation on every call; this one keeps its storage.
    const juce::ScopedLock sl (lock);

    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    stealCandidates.clear();

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        if (stealCandidates.size() < stealCandidates.capacity())
            stealCandidates.push_back (voice);

        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (stealCandidates.empty())
        return nullptr;

    std::sort (stealCandidates.begin(), stealCandidates.end(),
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // With a single held note there is nothing to choose between: keep the low one.
    if (top == low)
        top = nullptr;

    for (auto* voice : stealCandidates)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            return voice;

    for (auto* voice : stealCandidates)
        if (voice != low && voice != top && voice->isPlayingButReleased())
            return voice;

    for (auto* voice : stealCandidates)
        if (voice != low && voice != top && ! voice->isKeyDown())
            return voice;

    for (auto* voice : stealCandidates)
        if (voice != low && voice != top)
            return voice;

    if (top != nullptr)
        return top;

    return low != nullptr ? low : stealCandidates.front();
}
