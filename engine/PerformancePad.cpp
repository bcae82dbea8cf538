#include "plugin/TessavinAudioProcessor.h"

// The performance pad and the mod wheel. For now the pad routes add nothing
// and the master LFO rate range stays at its start values.

void TessavinAudioProcessor::updatePerformance (juce::MidiBuffer&, int) {}

// Neutral until the performance pad is built: the pad's routes add nothing.

void TessavinAudioProcessor::applyPerformanceModulation (ModulationVector&, float&, float, float) const noexcept
{
}
