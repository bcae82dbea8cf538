#include "panels/FxPanel.h"

FxPanel::FxPanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "FX", "action.fxTab", 0)
{
}

FxPanel::~FxPanel() = default;

