#include "plugin/TessavinAudioProcessor.h"

// The keyboard arpeggiator. For now the held keys pass through to the
// synthesiser unchanged.

void TessavinAudioProcessor::runArpeggiator (juce::MidiBuffer&, int) {}
