/*
 * Lays out, paints and drives a popup list inside a transparent panel that covers its parent. The
 * shown list follows showingUser, which getShownEntries() reads, so a switch of list must refresh
 * the list box, the selection and the layout together. Mouse and key events reach the list box
 * first; it calls back as its model, and the row's id goes out through onHighlight or onSelect.
 * resized() works out the popup from the anchor and limits that showAt() stores, then scrolls to
 * the selected row. The selected row moves with the mouse and keys, while the current id stays
 * fixed.
 */
#include "editor/DropdownPanel.h"

#include "editor/Palette.h"

DropdownPanel::DropdownPanel (std::vector<Entry> systemList, std::vector<Entry> userList,
                              int current, bool showUserList, bool showTabs)
    : systemEntries (std::move (systemList)),
      userEntries (std::move (userList)),
      currentId (current),
      showingUser (showUserList),
      tabsShown (showTabs)
{
    // The panel takes the focus only to hand it on to the list in focusGained().
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
    // The panel takes clicks itself, which is how one outside the popup reaches mouseDown(), and
    // lets its children take theirs.
    setInterceptsMouseClicks (true, true);

    for (auto* tab : { &systemTab, &userTab })
    {
        // The list keeps the focus, so the arrow keys keep working after a tab click.
        tab->setWantsKeyboardFocus (false);
        tab->setMouseClickGrabsKeyboardFocus (false);
        addChildComponent (tab);
        tab->setVisible (tabsShown);
    }

    systemTab.onClick = [this] { setShowingUser (false); };
    userTab.onClick = [this] { setShowingUser (true); };

    listBox.setRowHeight (rowHeight);
    listBox.setOutlineThickness (0);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // Hovering selects a row, so mouse and arrow keys both report through selectedRowsChanged().
    listBox.setMouseMoveSelectsRows (true);
    listBox.setModel (this);
    addAndMakeVisible (listBox);

    // The callbacks are still empty, so preselecting reports nothing.
    updateTabColours();
    // The list box must learn its row count first, as it ignores a selection beyond the rows it
    // knows of.
    listBox.updateContent();
    selectCurrentRow();
    resized();
    repaint();
}

DropdownPanel::~DropdownPanel()
{
    // The list box keeps a plain pointer to this panel as its model, so it is cleared before the
    // members are destroyed.
    listBox.setModel (nullptr);
}

//==============================================================================
void DropdownPanel::showAt (juce::Rectangle<int> anchorBounds, int topMarginToKeep, int bottomLimitToKeep)
{
    anchor = anchorBounds;
    topMargin = topMarginToKeep;
    bottomLimit = bottomLimitToKeep;
    // The panel's own size need not change here, so nothing else would trigger the layout.
    resized();
    repaint();
}

void DropdownPanel::setShowingUser (bool shouldShowUser)
{
    // Set before the rest, since the tab colours, row count and selection all read it. Selecting
    // the row can call onHighlight, which then comes before onTabChanged.
    showingUser = shouldShowUser;
    updateTabColours();
    listBox.updateContent();
    selectCurrentRow();
    resized();   // the height follows the new row count
    repaint();

    if (onTabChanged)
        onTabChanged (showingUser);
}

void DropdownPanel::selectCurrentRow()
{
    const auto& entries = getShownEntries();

    for (int row = 0; row < (int) entries.size(); ++row)
    {
        if (entries[(size_t) row].id == currentId)
        {
            // The first match wins if ids repeat. The true stops the list box from scrolling by
            // itself; scrollToSelected() does that from resized().
            listBox.selectRow (row, true);
            return;
        }
    }

    // A row left selected from the other list would name an entry that is not current.
    listBox.deselectAllRows();
}

void DropdownPanel::chooseRow (int row)
{
    // Clicks and Return both end here. The panel stays open and currentId unchanged; closing is up
    // to the owner's callback.
    if (isShownRow (row) && onSelect)
        onSelect (getShownEntries()[(size_t) row].id);
}

void DropdownPanel::scrollToSelected()
{
    const auto selected = listBox.getSelectedRow();
    auto* viewport = listBox.getViewport();

    if (selected < 0 || viewport == nullptr)
        return;

    const auto viewHeight = viewport->getViewHeight();
    const auto contentHeight = getNumRows() * rowHeight;
    // Centres the row, then clamps. With 20 rows in a 240 pixel view, row 10 gives 240 - 108 =
    // 132, within 0 to 240; the tabbed list then rounds 132 down to 120. A list that fits has an
    // upper limit of 0 and stays at the top.
    auto offset = juce::jlimit (0, juce::jmax (contentHeight - viewHeight, 0),
                                selected * rowHeight - (viewHeight - rowHeight) / 2);

    if (tabsShown)
        offset -= offset % rowHeight;   // whole rows below the tabs (the view is whole rows high)

    viewport->setViewPosition (0, offset);
}

void DropdownPanel::listWasScrolled()
{
    // Below the tabs a scrolled list comes to rest on whole rows, moved on in
    // the direction it was scrolled, so a small wheel step still moves it.
    auto* viewport = listBox.getViewport();

    if (! tabsShown || viewport == nullptr)
        return;

    const auto y = viewport->getViewPositionY();
    const auto cut = y % rowHeight;

    if (cut == 0)
    {
        lastScrollY = y;
        return;
    }

    const auto last = juce::jmax (getNumRows() * rowHeight - viewport->getViewHeight(), 0);
    // From a rest at 48, a scroll to 55 (cut 7) goes on to 72, and a scroll to 40 (cut 16) goes
    // back to 24.
    const auto snapped = y > lastScrollY ? y - cut + rowHeight : y - cut;
    // Stored before the view moves, because setViewPosition() calls this method again. The limit
    // is itself rounded to whole rows, so that second call finds a cut of 0 and the recursion
    // ends.
    lastScrollY = juce::jlimit (0, last - last % rowHeight, snapped);
    viewport->setViewPosition (viewport->getViewPositionX(), lastScrollY);
}

void DropdownPanel::updateTabColours()
{
    // The shown list's tab is lit in the accent, the other is plain panel.
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto active = scheme.get (Palette::Role::accent);

    for (auto* tab : { &systemTab, &userTab })
    {
        // True for the User tab while the User list shows, and for the System tab while it does
        // not, so exactly one tab is lit.
        const auto lit = (tab == &userTab) == showingUser;
        const auto text = lit ? Palette::getTextOnAccent (scheme, active) : scheme.get (Palette::Role::text);
        tab->setColour (juce::TextButton::buttonColourId, lit ? active : scheme.get (Palette::Role::panel));
        tab->setColour (juce::TextButton::textColourOffId, text);
        tab->setColour (juce::TextButton::textColourOnId, text);
    }
}

//==============================================================================
void DropdownPanel::resized()
{
    const auto rows = getNumRows();
    // An empty list still gets the height of one row, which holds the message paint() draws. Ten
    // rows with tabs want 240 + 16 + 28 = 284.
    const auto wanted = juce::jmax (rows, 1) * rowHeight + 2 * margin + (tabsShown ? tabRowHeight + tabGap : 0);

    const auto below = bottomLimit - (anchor.getBottom() + anchorGap);
    const auto above = anchor.getY() - topMargin - anchorGap;
    // Opens upward only when the popup does not fit below and there is more room above. With an
    // anchor from 300 to 324, limits 40 and 500 and 284 wanted, below is 172 and above 256, so it
    // goes up.
    const auto upward = below < wanted && below < above;

    // The minimum wins over the room there is, so the popup can pass a limit when both sides are
    // very short.
    auto height = juce::jmax (juce::jmin (upward ? above : below, wanted),
                              tabsShown ? minimumHeightWithTabs : minimumHeight);

    // Under the tab row the list shows whole rows only: a row cut in half right
    // below the tabs reads as if the tabs covered it.
    if (tabsShown)
    {
        const auto chrome = 2 * margin + tabRowHeight + tabGap;
        // Continuing with a height of 256: less the 44 of chrome leaves 212, which is 8 rows or
        // 192, so the popup is 236 high and starts at 300 - 236 - 4 = 60. The minimum of 68 is the
        // chrome plus exactly one row, so it keeps the rows whole too.
        height = juce::jmax (juce::jmax (height - chrome, rowHeight) / rowHeight * rowHeight + chrome,
                             minimumHeightWithTabs);
    }

    popupBounds = { anchor.getX(),
                    upward ? anchor.getY() - height - anchorGap : anchor.getBottom() + anchorGap,
                    anchor.getWidth(),
                    height };

    const auto width = popupBounds.getWidth();
    const auto innerWidth = juce::jmax (width - 2 * margin, 0);
    const auto innerHeight = juce::jmax (height - 2 * margin, 0);
    const auto x = popupBounds.getX() + margin;
    auto y = popupBounds.getY() + margin;
    auto listHeight = innerHeight;

    if (tabsShown)
    {
        const auto tabHeight = juce::jmin (innerHeight, tabRowHeight);
        // The tabs come out equal because tabRowHeight (22) equals 2 * margin + tabGap. A width of
        // 200 gives 89 for System, a gap of 6 and 184 - 89 - 6 = 89 for User. Changing one of
        // these constants alone makes them differ.
        const auto systemWidth = juce::jlimit (0, innerWidth, (width - tabRowHeight) / 2);
        const auto gap = juce::jmin (innerWidth - systemWidth, tabGap);

        systemTab.setBounds (x, y, systemWidth, tabHeight);
        userTab.setBounds (x + systemWidth + gap, y, innerWidth - systemWidth - gap, tabHeight);

        const auto listGap = juce::jmin (innerHeight - tabHeight, tabGap);
        y += tabHeight + listGap;
        listHeight -= tabHeight + listGap;
    }

    listBox.setBounds (x, y, innerWidth, listHeight);
    // Must follow setBounds(), as it reads the view's height. Each new layout therefore brings the
    // list back to the selected row.
    scrollToSelected();
}

void DropdownPanel::paint (juce::Graphics& g)
{
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto popup = popupBounds.toFloat();

    g.setColour (scheme.get (Palette::Role::panel));
    g.fillRoundedRectangle (popup, 6.0f);
    g.setColour (scheme.get (Palette::Role::panelOutline));
    g.drawRoundedRectangle (popup, 6.0f, 1.5f);

    // Drawn by the panel beneath the list box, and seen through it because the list's background
    // is transparent.
    if (getShownEntries().empty())
    {
        g.setColour (scheme.get (Palette::Role::text).withAlpha (0.6f));
        g.setFont (getLookAndFeel().getPopupMenuFont());
        g.drawText ("No user presets yet", listBox.getBounds(), juce::Justification::centred, true);
    }
}

void DropdownPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A list box may ask to paint rows past the last entry to fill its view.
    if (! isShownRow (row))
        return;

    const auto& entry = getShownEntries()[(size_t) row];
    const auto& scheme = Palette::getActiveScheme (*this);
    // Rows share one height, so a divider takes its 5 pixels from the row's own 24, leaving 19 for
    // the highlight and text.
    const auto top = entry.separatorAbove ? 5 : 0;

    if (rowIsSelected)
    {
        g.setColour (scheme.get (Palette::Role::selection));
        g.fillRect (0, top, width, height - top);
    }

    if (entry.separatorAbove)
    {
        g.setColour (scheme.get (Palette::Role::panelOutline));
        g.drawHorizontalLine (2, 8.0f, (float) (width - 8));
    }

    // The current row keeps its accent and bold type wherever the highlight moves.
    const auto isCurrent = entry.id == currentId;
    auto font = getLookAndFeel().getPopupMenuFont();

    if (isCurrent)
    {
        const auto accent = scheme.get (Palette::Role::accent);
        g.setColour (scheme.dark ? accent.brighter (0.3f) : accent);
        font = font.boldened();
    }
    else
    {
        g.setColour (scheme.get (Palette::Role::text));
    }

    g.setFont (font);
    g.drawText (entry.name, 8, top, width - 16, height - top, juce::Justification::centredLeft, true);
}

//==============================================================================
void DropdownPanel::mouseDown (const juce::MouseEvent& e)
{
    // Clicks inside the popup belong to the list and the tabs; its margin does nothing.
    if (! popupBounds.contains (e.getPosition()) && onDismiss)
        onDismiss();
}

bool DropdownPanel::keyPressed (const juce::KeyPress& key)
{
    // Keys come here once the focused list has passed them up. Escape counts as handled even with
    // no onDismiss set.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (onDismiss)
            onDismiss();

        return true;
    }

    if (tabsShown && (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey)))
    {
        setShowingUser (key.isKeyCode (juce::KeyPress::rightKey));
        return true;
    }

    return false;   // up, down and Return are the list's own
}

void DropdownPanel::focusGained (FocusChangeType)
{
    listBox.grabKeyboardFocus();
}

void DropdownPanel::parentHierarchyChanged()
{
    // Also called when the panel is removed, with no parent left. Filling the parent from its top
    // left corner makes both share coordinates, which the anchor relies on. The colour scheme is
    // looked up through this component, so the tabs are coloured again.
    if (auto* parent = getParentComponent())
    {
        setBounds (parent->getLocalBounds());
        updateTabColours();
    }
}

//==============================================================================
int DropdownPanel::getNumRows()
{
    return (int) getShownEntries().size();
}

void DropdownPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    chooseRow (row);
}

void DropdownPanel::returnKeyPressed (int lastRowSelected)
{
    chooseRow (lastRowSelected);
}

void DropdownPanel::selectedRowsChanged (int lastRowSelected)
{
    // Clearing the selection arrives as row -1 and is not reported.
    if (isShownRow (lastRowSelected) && onHighlight)
        onHighlight (getShownEntries()[(size_t) lastRowSelected].id);
}
