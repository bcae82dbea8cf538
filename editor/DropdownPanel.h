#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/**
    TEMPORARY interface of the program's own drop-down list (the real one is
    being built elsewhere); enough to code the panels against.
*/
class DropdownPanel : public juce::Component
{
public:
    struct Entry
    {
        juce::String name;
        int id = 0;
        bool separatorAbove = false;
    };

    DropdownPanel() = default;
    DropdownPanel (std::vector<Entry> system, std::vector<Entry> user, int current, bool showUser, bool tabs)
        : systemEntries (std::move (system)), userEntries (std::move (user)), currentId (current),
          showingUser (showUser), tabsShown (tabs)
    {
        setWantsKeyboardFocus (true);
    }

    void showAt (juce::Rectangle<int> anchorBounds, int top, int bottom)
    {
        anchor = anchorBounds;
        topMargin = top;
        bottomLimit = bottom;
        popupBounds = anchor;
    }

    void parentHierarchyChanged() override
    {
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());
    }

    std::function<void (int)> onSelect;
    std::function<void (int)> onHighlight;
    std::function<void()> onDismiss;
    std::function<void (bool)> onTabChanged;
    juce::String statusText;
    std::vector<Entry> systemEntries, userEntries;
    int currentId = 0;
    bool showingUser = false, tabsShown = false;
    juce::Rectangle<int> anchor;
    int topMargin = 0, bottomLimit = 0;
    juce::Rectangle<int> popupBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownPanel)
};
