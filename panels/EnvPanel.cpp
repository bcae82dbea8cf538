#include "panels/EnvPanel.h"

EnvPanel::EnvPanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "Envelope", "action.envTab", 0)
{
}

EnvPanel::~EnvPanel() = default;

