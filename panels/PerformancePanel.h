#pragma once

#include "panels/TabbedPanel.h"

/** The performance panel (XY pad, Z bar and their routes). For now an empty titled panel. */
class PerformancePanel : public TabbedPanel
{
public:
    explicit PerformancePanel (TessavinAudioProcessor& processor);
    ~PerformancePanel() override;

    /** Compact mode: the panel on the settings page in keyboard mode. */
    void setCompact (bool shouldBeCompact);

    bool compact = false;

    void timerCallback() override {}

protected:
    void updateVisibility() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformancePanel)
};
