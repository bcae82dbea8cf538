#include "panels/PresetBar.h"

PresetBar::PresetBar (TessavinAudioProcessor& owner)
    : processor (owner)
{
}

PresetBar::~PresetBar() = default;

void PresetBar::dismissPresetList()
{
}

void PresetBar::registerControls (ControlRegistrar)
{
}
