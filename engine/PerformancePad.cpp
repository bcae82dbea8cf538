#include "plugin/TessavinAudioProcessor.h"

// Neutral until the performance pad is built: the pad's routes add nothing.

void TessavinAudioProcessor::applyPerformanceModulation (ModulationVector&, float&, float, float) const noexcept
{
}
