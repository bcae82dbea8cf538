#include "engine/ModulationMatrix.h"

#include "plugin/TessavinAudioProcessor.h"

// Neutral until the modulation matrix is built: no route moves anything.

void applyModRoutes (ModulationVector&, float&, const ModRoutes&, float, bool) noexcept
{
}

float LfoModState::getBandLevelsDepth (float) const noexcept
{
    return 0.0f;
}

void TessavinAudioProcessor::applyLfoModulation (ModulationVector&, float&, const float[3]) const noexcept
{
}
