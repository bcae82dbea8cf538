#include "panels/PerformancePanel.h"

PerformancePanel::PerformancePanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "XY", "performancePad", 0)
{
}

PerformancePanel::~PerformancePanel() = default;

void PerformancePanel::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    resized();
}

