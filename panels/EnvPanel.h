#pragma once

#include "panels/TabbedPanel.h"

/** The envelope panel (amplitude, spectral and modulation envelopes). For now an empty titled panel. */
class EnvPanel : public TabbedPanel
{
public:
    explicit EnvPanel (TessavinAudioProcessor& processor);
    ~EnvPanel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvPanel)
};
