#include "panels/LfoPanel.h"

LfoPanel::LfoPanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "LFO", "action.lfoTab", 0)
{
}

LfoPanel::~LfoPanel() = default;

