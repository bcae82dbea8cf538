#pragma once

#include "panels/TabbedPanel.h"

/** The effects panel (delay, reverb, drive, compressor, EQ). For now an empty titled panel. */
class FxPanel : public TabbedPanel
{
public:
    explicit FxPanel (TessavinAudioProcessor& processor);
    ~FxPanel() override;

    void timerCallback() override {}

protected:
    void updateVisibility() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPanel)
};
