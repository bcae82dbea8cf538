#pragma once

#include "panels/TabbedPanel.h"

/** The LFO panel (master LFO and LFOs 2 to 4). For now an empty titled panel. */
class LfoPanel : public TabbedPanel
{
public:
    explicit LfoPanel (TessavinAudioProcessor& processor);
    ~LfoPanel() override;

    void timerCallback() override {}

protected:
    void updateVisibility() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPanel)
};
