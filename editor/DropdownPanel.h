#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TabButton.h"

#include <functional>
#include <vector>

/**
    The program's own drop-down list, opened in place of a combo box's popup.

    The framework's popup menu opens as a window of its own and does not scale
    with the canvas; this list is an ordinary component instead. It covers its
    whole parent, transparent but for a rounded popup placed above or below the
    control that opened it (the anchor), so a click anywhere outside the popup
    dismisses it. Rows follow the mouse: hovering highlights a row and reports
    it, a click or Return chooses it, Escape or a click outside dismisses.

    The preset list shows two lists behind "System" and "User" tabs; every
    other owner gives one list and no tabs. The panel never removes itself:
    its callbacks run inside its own event handling, so owners hide it there
    and delete it on a later turn of the message loop.
*/
class DropdownPanel : public juce::Component,
                      public juce::ListBoxModel
{
public:
    /** One row. */
    struct Entry
    {
        juce::String name;             // the row text
        int id = 0;                    // the value reported for the row, in the owner's numbering
        bool separatorAbove = false;   // draw a divider above the row
    };

    static constexpr int rowHeight = 24;
    static constexpr int margin = 8;            // inside the popup, on every side
    static constexpr int tabRowHeight = 22;     // at most
    static constexpr int tabGap = 6;            // between the tab row and the list
    static constexpr int anchorGap = 4;         // between the anchor and the popup
    static constexpr int minimumHeight = 40;
    static constexpr int minimumHeightWithTabs = 68;

    /** The lists are fixed for the panel's life; the row whose id is currentId is
        preselected and drawn in the accent colour. */
    DropdownPanel (std::vector<Entry> systemEntries, std::vector<Entry> userEntries,
                   int currentId, bool showUserList, bool tabsShown);
    ~DropdownPanel() override;

    //==============================================================================
    std::function<void (int id)> onSelect;              // a row was chosen
    std::function<void (int id)> onHighlight;           // the highlighted row changed
    std::function<void()> onDismiss;                    // Escape or a click outside the popup
    std::function<void (bool showingUser)> onTabChanged;

    /** What the hover help shows while the mouse is over the panel; owners set it
        from onHighlight. */
    juce::String statusText;

    //==============================================================================
    /** Places the popup next to an anchor (in the parent's coordinates), below
        topMargin + 4 and above bottomLimit. Call after adding the panel to its parent. */
    void showAt (juce::Rectangle<int> anchorBounds, int topMarginToKeep, int bottomLimitToKeep);

    /** Shows the User list (true) or the System list (false). */
    void setShowingUser (bool shouldShowUser);

    /** Reports the row's id through onSelect; a row outside the shown list does nothing. */
    void chooseRow (int row);

    /** Scrolls the list so that the selected row is centred (clamped at both ends). */
    void scrollToSelected();

    /** Colours the tabs: the active one in the selection colour, the other in the panel colour. */
    void updateTabColours();

    //==============================================================================
    bool isShowingUser() const noexcept { return showingUser; }
    bool areTabsShown() const noexcept { return tabsShown; }
    int getCurrentId() const noexcept { return currentId; }
    const std::vector<Entry>& getShownEntries() const noexcept { return showingUser ? userEntries : systemEntries; }

    /** The painted popup rectangle, in the panel's (= its parent's) coordinates. */
    juce::Rectangle<int> getPopupBounds() const noexcept { return popupBounds; }

    juce::ListBox& getListBox() noexcept { return listBox; }
    juce::TextButton& getSystemTab() noexcept { return systemTab; }
    juce::TextButton& getUserTab() noexcept { return userTab; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void parentHierarchyChanged() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listWasScrolled() override;

private:
    /** Selects the first row whose id is the current id, without scrolling; none when absent. */
    void selectCurrentRow();
    bool isShownRow (int row) const noexcept { return row >= 0 && row < (int) getShownEntries().size(); }

    const std::vector<Entry> systemEntries, userEntries;
    const int currentId;
    bool showingUser;
    const bool tabsShown;

    TabButton systemTab { "System" }, userTab { "User" };
    juce::ListBox listBox { "presets" };

    juce::Rectangle<int> anchor;
    int topMargin = 0, bottomLimit = 0;
    juce::Rectangle<int> popupBounds;
    int lastScrollY = 0;   // the list's last whole-row scroll position (tabbed lists)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownPanel)
};
