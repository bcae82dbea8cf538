#include "engine/Voice.h"

// The voice limit, voice choice and mono play are filled in with the voice
// allocation work; until then the synthesiser behaves as JUCE's own.

TessavinAudioProcessor::MonoSynth::MonoSynth (TessavinAudioProcessor& ownerProcessor)
    : owner (ownerProcessor)
{
    heldNotes.ensureStorageAllocated (128);
}

TessavinAudioProcessor::MonoSynth::~MonoSynth() = default;

void TessavinAudioProcessor::MonoSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);
    juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
}

void TessavinAudioProcessor::MonoSynth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
}

void TessavinAudioProcessor::MonoSynth::allNotesOff (int midiChannel, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    heldNotes.clearQuick();
    juce::Synthesiser::allNotesOff (midiChannel, allowTailOff);
}

void TessavinAudioProcessor::MonoSynth::setVoiceLimit (int n)
{
    const juce::ScopedLock sl (lock);
    voiceLimit = juce::jlimit (1, 16, n);
}

juce::SynthesiserVoice* TessavinAudioProcessor::MonoSynth::findFreeVoice (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                                          int midiNoteNumber, bool stealIfNoneAvailable) const
{
    const juce::ScopedLock sl (lock);
    return juce::Synthesiser::findFreeVoice (soundToPlay, midiChannel, midiNoteNumber, stealIfNoneAvailable);
}
