#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's own drop-down list, opened in place of a combo box's popup.
    For now only the component the editor owns while a list is open.
*/
class DropdownPanel : public juce::Component
{
public:
    DropdownPanel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownPanel)
};
