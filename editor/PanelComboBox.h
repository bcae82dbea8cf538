#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    A combo box whose popup can be replaced by the program's own drop-down
    list: when a replacement is set, opening the box calls it instead of the
    framework's popup menu.
*/
class PanelComboBox : public juce::ComboBox
{
public:
    PanelComboBox() : juce::ComboBox (juce::String()) {}

    /** Opens the replacement list; empty means the framework's popup. */
    std::function<void()> showPopupReplacement;

    void showPopup() override
    {
        if (showPopupReplacement)
        {
            showPopupReplacement();
            hidePopup();   // the box must not stay in its open-popup state
            return;
        }

        juce::ComboBox::showPopup();
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelComboBox)
};
