#include "engine/ModulationMatrix.h"
#include "plugin/TessavinAudioProcessor.h"

// The modulation matrix. For now no route adds anything.

void applyModRoutes (ModulationVector&, float&, const ModRoutes&, float, bool) {}

void TessavinAudioProcessor::applyLfoModulation (ModulationVector&, float&, const float[3]) const {}

float LfoModState::getBandLevelsDepth (float) const
{
    return 0.0f;
}
