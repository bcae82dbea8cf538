// The band strip's two drop-down lists: how they open, what they show, and
// how closing them applies the choice later, from the message loop.

#include "tests/editor/EditorTestFixture.h"

#include "editor/HelpTexts.h"
#include "plugin/HarmonicShapes.h"

namespace
{
    using R = juce::Rectangle<int>;

    // Searches the page's direct children instead of reading the editor's own pointer, so a test
    // can prove that the panel really sits on the page. Gives nullptr when none is there.
    DropdownPanel* openPanel (TessavinAudioProcessorEditor& editor)
    {
        for (auto* child : editor.mainPage.getChildren())
            if (auto* panel = dynamic_cast<DropdownPanel*> (child))
                return panel;

        return nullptr;
    }
}

TEST (EditorDropdowns, TheBandsViewListIsWiderThanItsBoxAndDescribesTheViewAtOnce)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    e.bankViewBox.setSelectedId (4, juce::sendNotificationSync);   // LFO Phase
    e.announcement.clear();

    e.bankViewBox.showPopup();
    auto* panel = openPanel (e);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel, e.dropdown.get());
    // The box was asked for its popup, yet the framework's own menu must stay closed: the panel
    // takes its place.
    EXPECT_FALSE (e.bankViewBox.isPopupActive());

    EXPECT_EQ (panel->getBounds(), e.mainPage.getLocalBounds());
    EXPECT_EQ (panel->getPopupBounds().getX(), 18);
    EXPECT_EQ (panel->getPopupBounds().getWidth(), 170);
    // Top of the box, plus its height, plus a gap of 4, so the list opens at 536. The panel covers
    // the whole page, so both use the same coordinates.
    EXPECT_EQ (panel->getPopupBounds().getY(), 504 + 28 + 4);
    EXPECT_EQ (panel->getCurrentId(), 4);
    ASSERT_EQ (panel->getShownEntries().size(), 6u);

    for (const auto& entry : panel->getShownEntries())
    {
        EXPECT_EQ (entry.name, getBankViewName (entry.id));
        EXPECT_FALSE (entry.separatorAbove);
    }

    const auto help = helpTextFor ("bankView.lfo-phase");
    // Without this, a missing help text would leave both sides of the comparisons below ending at
    // the dash, and they would pass.
    ASSERT_TRUE (help.isNotEmpty());
    EXPECT_EQ (panel->statusText, "Bands view: LFO Phase - " + help);
    EXPECT_EQ (e.messageStrip.getText(), "Bands view: LFO Phase - " + help);

    // Moving over another row describes that one.
    panel->onHighlight (6);
    EXPECT_EQ (panel->statusText, "Bands view: Spectral Mix - " + helpTextFor ("bankView.spectral-mix"));
    EXPECT_EQ (e.hoverHelpFor (panel), panel->statusText);

    // A second open while one is open is ignored.
    e.openDropdown (1);
    EXPECT_EQ (e.dropdown.get(), panel);
}

TEST (EditorDropdowns, ClosingAppliesTheChoiceLaterAndDeletesThePanelThen)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    e.openDropdown (0);
    // A safe pointer turns null when the component is deleted, so the test can watch the panel's
    // lifetime after the editor has let go of it.
    juce::Component::SafePointer<DropdownPanel> panel (e.dropdown.get());
    ASSERT_NE (panel.getComponent(), nullptr);

    e.closeDropdown (0, 3);
    EXPECT_EQ (e.dropdown, nullptr);
    auto* const closed = panel.getComponent();
    ASSERT_NE (closed, nullptr);                         // not deleted yet ...
    EXPECT_EQ (closed->getParentComponent(), nullptr);   // ... but hidden and taken off the page at once
    EXPECT_FALSE (closed->isVisible());
    EXPECT_EQ (e.bankViewBox.getSelectedId(), 1);       // ... applied later

    runPendingMessages();
    EXPECT_EQ (e.bankViewBox.getSelectedId(), 3);
    EXPECT_EQ (panel.getComponent(), nullptr);
    EXPECT_EQ (e.harmonicBank.viewMode, 3);

    // A second close, with nothing open, is ignored.
    e.closeDropdown (0, 5);
    // Pumping gives a wrongly queued choice the chance to show; without it the check below would
    // pass whatever the close had posted.
    runPendingMessages();
    EXPECT_EQ (e.bankViewBox.getSelectedId(), 3);
}

TEST (EditorDropdowns, ChoosingFromThePanelGoesThroughTheSameClose)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    e.openDropdown (0);
    // Rows count from 0 and ids from 1, so row 1 gives id 2. The call runs inside the panel, so
    // deletion has to wait for the message loop: deleting it here would return into a destroyed
    // object.
    e.dropdown->chooseRow (1);   // "Spectrum B", from inside the panel's own callback
    EXPECT_EQ (e.dropdown, nullptr);
    runPendingMessages();
    EXPECT_EQ (e.bankViewBox.getSelectedId(), 2);
    EXPECT_EQ (e.copyLevelsButton.getButtonText(), "B->A");

    // Escape dismisses without a choice.
    e.openDropdown (0);
    e.dropdown->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (e.dropdown, nullptr);
    runPendingMessages();
    EXPECT_EQ (e.bankViewBox.getSelectedId(), 2);

    // Choosing the view already shown changes nothing.
    e.openDropdown (0);
    // Cleared after opening, so that what the close does is measured alone. The band view list
    // skips a choice equal to the current one, unlike the shape list, which applies it again.
    e.announcement.clear();
    e.closeDropdown (0, 2);
    runPendingMessages();
    EXPECT_TRUE (e.announcement.isEmpty());
}

TEST (EditorDropdowns, TheShapeListSpansItsButtonsAndSetsOffTheVaryingShapes)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    e.shapeBox.showPopup();
    ASSERT_NE (e.dropdown, nullptr);
    const auto& entries = e.dropdown->getShownEntries();
    ASSERT_EQ ((int) entries.size(), e.shapeBox.getNumItems());

    // The popup spans "<", the box and ">".
    EXPECT_EQ (e.dropdown->getPopupBounds().getX(), 121);
    EXPECT_EQ (e.dropdown->getPopupBounds().getRight(), 275);

    int dividers = 0;
    bool varyingSeen = false;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Entry ids are the shape index plus 1, because a combo box reserves id 0 for no
        // selection.
        const auto varying = shapeHasRandomParameters (entries[i].id - 1);

        if (varying && ! varyingSeen)
        {
            // The divider belongs above the first varying shape, unless that shape is the top row
            // with nothing above it to set apart.
            EXPECT_EQ (entries[i].separatorAbove, i > 0) << entries[i].name;
        }

        varyingSeen = varyingSeen || varying;
        dividers += entries[i].separatorAbove ? 1 : 0;
    }

    EXPECT_TRUE (varyingSeen);
    // Together with the check in the loop, a total of one means no other row has a divider.
    EXPECT_EQ (dividers, 1);
}

TEST (EditorDropdowns, PickingTheShapeShownAppliesItAgain)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    const auto shown = e.shapeBox.getSelectedId();
    ASSERT_GT (shown, 0);

    e.openDropdown (1);
    e.announcement.clear();
    e.closeDropdown (1, shown);
    runPendingMessages();
    // The selection stays the same here, so the announcement comes from applying the shape again,
    // not from a new choice in the box.
    EXPECT_TRUE (e.announcement.startsWith ("Spectrum A shape: ")) << e.announcement;
    EXPECT_EQ (e.shapeBox.getSelectedId(), shown);

    // Another shape is selected, applied and remembered for the view.
    const auto other = e.shapeBox.getItemId (2);
    e.openDropdown (1);
    e.closeDropdown (1, other);
    runPendingMessages();
    EXPECT_EQ (e.shapeBox.getSelectedId(), other);
    EXPECT_EQ ((int) e.rememberedShapeIds[1], other);

    // A dismissed list applies nothing.
    e.openDropdown (1);
    e.announcement.clear();
    // The id -1 stands for closing without a choice.
    e.closeDropdown (1, -1);
    runPendingMessages();
    EXPECT_TRUE (e.announcement.isEmpty());
}

TEST (EditorDropdowns, AContinuationPostedBeforeTheEditorGoesDoesNothing)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    e.openDropdown (1);
    juce::Component::SafePointer<DropdownPanel> panel (e.dropdown.get());
    e.closeDropdown (1, e.shapeBox.getItemId (1));
    // The editor is destroyed while the close is still queued, so e must not be used after this
    // line. The queued step has to notice that the editor has gone and still free the panel.
    test.closeEditor();

    runPendingMessages();
    EXPECT_EQ (panel.getComponent(), nullptr);   // the panel still goes
}

TEST (EditorDropdowns, PagesLayoutsAndTheSettingsPageCloseAnOpenListWithoutAChoice)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    e.openDropdown (0);
    e.settingsButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (e.dropdown, nullptr);
    EXPECT_EQ (e.bankViewBox.getSelectedId(), 1);

    // A triggered click is only queued, so this one runs in the pump below, ahead of the tab's
    // click.
    e.settingsButton.triggerClick();
    e.setLayout (&getPortraitLayout());
    e.openDropdown (0);
    e.showSettingsPage (true);
    e.openDropdown (0);
    ASSERT_NE (e.dropdown, nullptr);
    e.pageTabs[1].triggerClick();
    runPendingMessages();
    EXPECT_EQ (e.dropdown, nullptr);
    EXPECT_FALSE (e.settingsPage.isVisible());
    EXPECT_EQ (e.bankViewBox.getSelectedId(), 1);
    EXPECT_EQ (e.messageStrip.getText(), "Page: Play - " + helpTextFor ("action.pageTab"));
}

TEST (EditorDropdowns, ListsStayAboveTheLayoutsBottomLimit)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    e.setLayout (&getLandscapeLayout());

    e.openDropdown (1);
    ASSERT_NE (e.dropdown, nullptr);
    EXPECT_LE (e.dropdown->getPopupBounds().getBottom(), getLandscapeLayout().dropdownBottom);
}
