#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorCallbacks.h"

class TessavinAudioProcessor;

/**
    Base of the editor's four modulation and effect panels. For now it holds
    what the editor wires (status callback, menu limit, registration) and
    draws an empty titled frame; the tabs, dials and menus come later.
*/
class TabbedPanel : public juce::Component,
                    public juce::Timer
{
public:
    TabbedPanel (TessavinAudioProcessor& processor, const juce::String& title,
                 const juce::String& key, int accent);
    ~TabbedPanel() override;

    /** Declares the panel's controls to the editor's help registry. */
    void registerControls (ControlRegistrar registrar, LabelLinker linker);

    void paint (juce::Graphics&) override;
    void timerCallback() override {}

    StatusCallback onStatus;
    TessavinAudioProcessor& processor;
    int currentTab = 0;
    juce::String title;
    int menuBottomLimit = 0;   // lowest y of an open target list in the parent; 0: parent height − 48
    juce::String key;
    int accent = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedPanel)
};
