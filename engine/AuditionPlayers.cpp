#include "plugin/TessavinAudioProcessor.h"

// The audition players (Arp, Chords, Bass, Drone) that let the instrument play
// by itself. For now they play nothing; letting go of sounding notes already
// works, so switching a player off or a panic releases exactly what it holds.

namespace
{
    template <size_t numSlots>
    void releaseSlots (std::array<int, numSlots>& slots, juce::MidiBuffer& midi, int samplePosition)
    {
        for (auto& note : slots)
        {
            if (note >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), samplePosition);

            note = -1;
        }
    }
}

void TessavinAudioProcessor::runArpAudition (juce::MidiBuffer&, int, bool) {}
void TessavinAudioProcessor::runChordsAudition (juce::MidiBuffer&, int, bool) {}
void TessavinAudioProcessor::runBassAudition (juce::MidiBuffer&, int, bool) {}
void TessavinAudioProcessor::runDroneAudition (juce::MidiBuffer&, int, bool) {}

void TessavinAudioProcessor::releaseChordsAudition (juce::MidiBuffer& midi, int samplePosition)
{
    releaseSlots (chordsAudition.notes, midi, samplePosition);
}

void TessavinAudioProcessor::releaseDroneNotes (juce::MidiBuffer& midi, int samplePosition)
{
    releaseSlots (droneAudition.notes, midi, samplePosition);
}
