#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorCallbacks.h"

class TessavinAudioProcessor;

/**
    The preset strip at the top of the editor. For now it keeps the operations
    the editor calls, without controls.
*/
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (TessavinAudioProcessor& processor);
    ~PresetBar() override;

    /** Closes the preset list without a choice. */
    void dismissPresetList();
    /** Declares the strip's controls to the editor's help registry. */
    void registerControls (ControlRegistrar registrar);

    StatusCallback onStatus;
    int listBottomLimit = 0;   // lowest y of the preset list, from the layout

private:
    TessavinAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
