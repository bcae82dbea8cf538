#include <gtest/gtest.h>

#include "editor/DropdownPanel.h"
#include "editor/TessavinLookAndFeel.h"
#include "tests/editor/EditorTestFixture.h"
#include "tests/editor/RecordingContext.h"

#include <optional>

namespace
{
    using Entries = std::vector<DropdownPanel::Entry>;

    /** n rows named "Row i" whose ids are 100 + i, so an id is never mistaken for a row index. */
    Entries makeRows (int n, int separatorRow = -1)
    {
        Entries rows;

        for (int i = 0; i < n; ++i)
            rows.push_back ({ "Row " + juce::String (i), 100 + i, i == separatorRow });

        return rows;
    }

    juce::MouseEvent clickAt (juce::Component& component, juce::Point<int> position)
    {
        const auto p = position.toFloat();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {},
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, p, now, 1, false };
    }

    /** Also records the font of every glyph, to tell the bold current entry. */
    struct GlyphRecorder : public RecordingContext
    {
        using RecordingContext::RecordingContext;

        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            glyphFonts.push_back (getFont());
            RecordingContext::drawGlyph (glyphNumber, t);
        }

        std::vector<juce::Font> glyphFonts;
    };

    // The editor's page: 1355 x 854 design units, the lists kept between y 8 and 798.
    struct OpenList : public ::testing::Test
    {
        OpenList()
        {
            page.setBounds (0, 0, 1355, 854);
            page.setLookAndFeel (&lookAndFeel);
        }

        ~OpenList() override
        {
            panel.reset();
            page.setLookAndFeel (nullptr);
        }

        DropdownPanel& open (Entries system, int currentId, juce::Rectangle<int> anchor,
                             Entries user = {}, bool tabs = false, bool showUser = false)
        {
            panel = std::make_unique<DropdownPanel> (std::move (system), std::move (user), currentId, showUser, tabs);
            panel->onSelect = [this] (int id) { selected.push_back (id); };
            panel->onHighlight = [this] (int id) { highlighted.push_back (id); };
            panel->onDismiss = [this] { ++dismissed; };
            panel->onTabChanged = [this] (bool showingUser) { tabChanges.push_back (showingUser); };
            page.addAndMakeVisible (*panel);
            panel->showAt (anchor, 8, 798);
            return *panel;
        }

        int viewY() { return panel->getListBox().getViewport()->getViewPositionY(); }

        juce::Image paint (const Palette::Scheme& scheme)
        {
            lookAndFeel.scheme = &scheme;
            panel->updateTabColours();
            juce::Image image (juce::Image::RGB, page.getWidth(), page.getHeight(), true);
            juce::Graphics g (image);
            page.paintEntireComponent (g, false);
            return image;
        }

        TessavinLookAndFeel lookAndFeel;
        juce::Component page;
        std::unique_ptr<DropdownPanel> panel;
        std::vector<int> selected, highlighted;
        std::vector<bool> tabChanges;
        int dismissed = 0;
    };

    const juce::Rectangle<int> anchorHigh { 100, 200, 170, 24 };
}

//==============================================================================
TEST_F (OpenList, ThePopupOpensBesideItsAnchorAsWideAsIt)
{
    struct Case
    {
        const char* what;
        int rows;
        bool tabs;
        juce::Rectangle<int> anchor;
        juce::Rectangle<int> popup;
    };

    const Case cases[] = {
        // One row's height whether the list is empty or not; the top 4 below the anchor.
        { "no rows", 0, false, anchorHigh, { 100, 228, 170, 40 } },
        { "one row", 1, false, anchorHigh, { 100, 228, 170, 40 } },
        { "no rows, tabs", 0, true, anchorHigh, { 100, 228, 170, 68 } },
        { "one row, tabs", 1, true, anchorHigh, { 100, 228, 170, 68 } },
        { "three rows", 3, false, anchorHigh, { 100, 228, 170, 88 } },
        // Too little room below and more above: upward, the bottom 4 above the anchor.
        { "near the bottom", 10, false, { 100, 700, 244, 24 }, { 100, 440, 244, 256 } },
        { "near the bottom, tabs", 10, true, { 100, 700, 244, 24 }, { 100, 412, 244, 284 } },
        // Room enough below stays below, even with more room above.
        { "fits below", 10, false, { 100, 500, 170, 24 }, { 100, 528, 170, 256 } },
        // Neither space holds the list: the larger one, and the list scrolls.
        { "larger space below", 40, false, { 100, 300, 170, 24 }, { 100, 328, 170, 470 } },
        { "larger space above", 40, false, { 100, 500, 170, 24 }, { 100, 8, 170, 488 } },
        // Both spaces under the minimum: the minimum height.
        { "no room at all", 5, false, { 100, 20, 170, 770 }, { 100, -24, 170, 40 } },
        { "no room at all, tabs", 5, true, { 100, 20, 170, 770 }, { 100, -52, 170, 68 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& list = c.tabs ? open ({}, -1, c.anchor, makeRows (c.rows), true, true)
                            : open (makeRows (c.rows), -1, c.anchor);

        EXPECT_EQ (list.getBounds(), page.getLocalBounds());   // covers the page, to catch outside clicks
        EXPECT_EQ (list.getPopupBounds(), c.popup);
    }
}

TEST_F (OpenList, TabsListAndMarginsShareThePopup)
{
    auto& list = open ({}, -1, { 100, 200, 244, 24 }, makeRows (3), true, true);

    // 244 wide: (244 - 22) / 2 = 111 for System, a gap of 6, the remaining 111 for User.
    EXPECT_EQ (list.getPopupBounds(), juce::Rectangle<int> (100, 228, 244, 116));
    EXPECT_EQ (list.getSystemTab().getBounds(), juce::Rectangle<int> (108, 236, 111, 22));
    EXPECT_EQ (list.getUserTab().getBounds(), juce::Rectangle<int> (225, 236, 111, 22));
    EXPECT_EQ (list.getListBox().getBounds(), juce::Rectangle<int> (108, 264, 228, 72));
    EXPECT_TRUE (list.getSystemTab().isVisible());
    EXPECT_FALSE (list.getSystemTab().getWantsKeyboardFocus());

    auto& plain = open (makeRows (3), -1, { 100, 200, 244, 24 });
    EXPECT_EQ (plain.getListBox().getBounds(), juce::Rectangle<int> (108, 236, 228, 72));
    EXPECT_FALSE (plain.getSystemTab().isVisible());
    EXPECT_FALSE (plain.getUserTab().isVisible());
}

TEST_F (OpenList, TheCurrentRowOpensCentredClampedAtBothEnds)
{
    // 40 rows below an anchor at y 300: a 470 high popup, a 454 high view over 960 of rows.
    struct Case
    {
        int currentRow;
        int offset;
    };

    const Case cases[] = {
        { 0, 0 },             // 0 - 215 clamps to the start
        { 8, 0 },             // 192 - 215
        { 9, 1 },             // 216 - 215
        { 20, 265 },          // 480 - 215
        { 30, 505 },          // 720 - 215
        { 31, 506 },          // 744 - 215 clamps to 960 - 454
        { 39, 506 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.currentRow);
        auto& list = open (makeRows (40), 100 + c.currentRow, { 100, 300, 170, 24 });

        ASSERT_EQ (list.getListBox().getViewport()->getViewHeight(), 454);
        EXPECT_EQ (list.getListBox().getSelectedRow(), c.currentRow);
        EXPECT_EQ (viewY(), c.offset);
    }

    // A list that fits never scrolls; without a current row nothing is selected.
    open (makeRows (10), 109, anchorHigh);
    EXPECT_EQ (viewY(), 0);
    auto& none = open (makeRows (40), 7, { 100, 300, 170, 24 });
    EXPECT_EQ (none.getListBox().getSelectedRow(), -1);
    EXPECT_EQ (viewY(), 0);
}

TEST_F (OpenList, ScrollToSelectedCentresARowThatTheListMovedTo)
{
    auto& list = open (makeRows (40), 100, { 100, 300, 170, 24 });
    list.getListBox().selectRow (25, true);
    ASSERT_EQ (viewY(), 0);

    list.scrollToSelected();
    EXPECT_EQ (viewY(), 25 * 24 - 215);
}

TEST_F (OpenList, EscapeAndAClickOutsideDismissAClickInTheMarginDoesNot)
{
    auto& list = open (makeRows (3), 101, anchorHigh);
    const auto popup = list.getPopupBounds();   // 100, 228, 170, 88

    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (dismissed, 1);

    // The margin and the edges that still belong to the popup.
    for (const auto p : { popup.getPosition(), popup.getPosition() + juce::Point<int> (3, 3),
                          popup.getBottomRight() - juce::Point<int> (1, 1), juce::Point<int> (popup.getRight() - 4, 260) })
        list.mouseDown (clickAt (list, p));

    EXPECT_EQ (dismissed, 1);

    // Just outside each edge, and far away.
    for (const auto p : { popup.getPosition() - juce::Point<int> (1, 0), popup.getPosition() - juce::Point<int> (0, 1),
                          juce::Point<int> (popup.getRight(), 260), juce::Point<int> (150, popup.getBottom()),
                          juce::Point<int> (1000, 600) })
        list.mouseDown (clickAt (list, p));

    EXPECT_EQ (dismissed, 6);
    EXPECT_TRUE (selected.empty());

    // Without callbacks nothing happens, and Escape is still the panel's.
    list.onDismiss = nullptr;
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    list.mouseDown (clickAt (list, { 1000, 600 }));
}

TEST_F (OpenList, KeysTheListHandlesAreNotTakenAndArrowsSwitchOnlyWithTabs)
{
    auto& plain = open (makeRows (3), 101, anchorHigh);

    for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::returnKey,
                            juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        EXPECT_FALSE (plain.keyPressed (juce::KeyPress (key))) << key;

    EXPECT_TRUE (tabChanges.empty());

    auto& tabbed = open (makeRows (3), 101, anchorHigh, makeRows (2), true, false);
    EXPECT_TRUE (tabbed.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (tabbed.isShowingUser());
    EXPECT_TRUE (tabbed.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_FALSE (tabbed.isShowingUser());
    EXPECT_EQ (tabChanges, (std::vector<bool> { true, false }));
    EXPECT_FALSE (tabbed.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
}

TEST_F (OpenList, RowsReportTheirIdsWhenHighlightedAndChosen)
{
    auto& list = open (makeRows (5), 101, anchorHigh);
    EXPECT_TRUE (highlighted.empty());   // the preselection came before the callbacks

    list.getListBox().selectRow (3);
    list.getListBox().selectRow (0);
    EXPECT_EQ (highlighted, (std::vector<int> { 103, 100 }));

    list.listBoxItemClicked (2, clickAt (list, { 150, 300 }));
    list.returnKeyPressed (4);
    EXPECT_EQ (selected, (std::vector<int> { 102, 104 }));

    // Rows outside the list report nothing.
    for (const auto row : { -1, 5, 1000 })
    {
        list.chooseRow (row);
        list.selectedRowsChanged (row);
    }

    list.getListBox().deselectAllRows();
    EXPECT_EQ (selected.size(), 2u);
    EXPECT_EQ (highlighted.size(), 2u);

    // Empty callbacks are skipped.
    list.onSelect = nullptr;
    list.onHighlight = nullptr;
    list.chooseRow (1);
    list.getListBox().selectRow (1);
}

TEST_F (OpenList, SwitchingTabsReportsItAndSelectsTheCurrentIdWhereTheListHasIt)
{
    // The current preset (id 201) is a user preset; the lists use different ids.
    Entries system { { "Init", 0, false }, { "Glass", 1, false } };
    Entries user { { "Mine", 200, false }, { "Yours", 201, false }, { "Ours", 202, false } };
    auto& list = open (system, 201, anchorHigh, user, true, true);

    EXPECT_EQ (list.getNumRows(), 3);
    EXPECT_EQ (list.getListBox().getSelectedRow(), 1);
    EXPECT_EQ (list.getPopupBounds().getHeight(), 3 * 24 + 16 + 28);

    list.getUserTab().triggerClick();   // the same tab again still reports
    list.getSystemTab().triggerClick();
    runPendingMessages();

    EXPECT_EQ (tabChanges, (std::vector<bool> { true, false }));
    EXPECT_FALSE (list.isShowingUser());
    EXPECT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (list.getListBox().getSelectedRow(), -1);   // not row 1 left over from the User list
    EXPECT_EQ (list.getPopupBounds().getHeight(), 2 * 24 + 16 + 28);

    list.setShowingUser (true);
    EXPECT_EQ (list.getListBox().getSelectedRow(), 1);
    EXPECT_EQ (tabChanges.back(), true);

    // The tab colours follow the shown list.
    const auto& scheme = lookAndFeel.scheme;
    EXPECT_EQ (list.getUserTab().findColour (juce::TextButton::buttonColourId), scheme->get (Palette::Role::accent));
    EXPECT_EQ (list.getSystemTab().findColour (juce::TextButton::buttonColourId), scheme->get (Palette::Role::panel));
}

TEST_F (OpenList, AnEmptyListSaysSoInFadedText)
{
    for (const auto* scheme : { &Palette::dark, &Palette::light })
    {
        SCOPED_TRACE (scheme->name);
        lookAndFeel.scheme = scheme;

        for (const auto empty : { true, false })
        {
            open (makeRows (2), -1, anchorHigh, empty ? Entries {} : makeRows (1), true, true);
            juce::Image image (juce::Image::RGB, 1355, 854, true);
            GlyphRecorder context (image);
            juce::Graphics g (context);
            page.paintEntireComponent (g, false);

            const auto faded = scheme->get (Palette::Role::text).withAlpha (0.6f);
            const auto fadedGlyphs = std::count (context.glyphColours.begin(), context.glyphColours.end(), faded);

            // "No user presets yet" has 16 glyphs besides its blanks.
            if (empty)
                EXPECT_GE (fadedGlyphs, 16);
            else
                EXPECT_EQ (fadedGlyphs, 0);

            EXPECT_EQ (panel->getPopupBounds().getHeight(), 68);
        }
    }
}

TEST_F (OpenList, PaintedRowsShowSelectionSeparatorAndTheCurrentEntry)
{
    struct Case
    {
        const Palette::Scheme* scheme;
        juce::uint32 selection, outline, panelFill, current;
    };

    // The current entry is the accent, brightened in the dark schemes.
    const Case cases[] = {
        { &Palette::dark, 0xff3a3a5c, 0xff404060, 0xff202036, juce::Colour (0xff00d4ff).brighter (0.3f).getARGB() },
        { &Palette::light, 0xffd2d2d2, 0xffc0c0c0, 0xffebebeb, 0xff2070d0 },
        { &Palette::hardware, 0xff3d3752, 0xfff0e8d8, 0xff2c263c, juce::Colour (0xffff8c2a).brighter (0.3f).getARGB() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scheme->name);
        lookAndFeel.scheme = c.scheme;

        // Row 1 is current, row 3 highlighted, a separator above row 2.
        auto& list = open (makeRows (5, 2), 101, anchorHigh);
        list.getListBox().selectRow (3);

        juce::Image image (juce::Image::RGB, 1355, 854, true);
        GlyphRecorder context (image);
        {
            juce::Graphics g (context);
            page.paintEntireComponent (g, false);
        }

        const auto rowTop = [&] (int row) { return list.getListBox().getY() + row * 24; };
        const auto right = list.getListBox().getRight() - 3;   // right of every row's text
        const auto listX = list.getListBox().getX();

        EXPECT_EQ (image.getPixelAt (right, rowTop (3) + 12).getARGB(), c.selection);
        EXPECT_EQ (image.getPixelAt (right, rowTop (4) + 12).getARGB(), c.panelFill);
        EXPECT_EQ (image.getPixelAt (right, rowTop (1) + 12).getARGB(), c.panelFill);   // current, not selected

        // The separator: y 2 of its row, from x 8 to width - 8.
        EXPECT_EQ (image.getPixelAt (listX + 20, rowTop (2) + 2).getARGB(), c.outline);
        EXPECT_EQ (image.getPixelAt (listX + list.getListBox().getWidth() - 9, rowTop (2) + 2).getARGB(), c.outline);
        EXPECT_EQ (image.getPixelAt (listX + 4, rowTop (2) + 2).getARGB(), c.panelFill);
        EXPECT_EQ (image.getPixelAt (right, rowTop (2) + 6).getARGB(), c.panelFill);

        // The current entry alone in the accent and in bold; the others in the text colour.
        int currentGlyphs = 0, otherGlyphs = 0;

        for (size_t i = 0; i < context.glyphColours.size(); ++i)
        {
            if (context.glyphColours[i].getARGB() == c.current)
            {
                ++currentGlyphs;
                EXPECT_TRUE (context.glyphFonts[i].isBold());
            }
            else
            {
                ++otherGlyphs;
                EXPECT_EQ (context.glyphColours[i], c.scheme->get (Palette::Role::text));
                EXPECT_FALSE (context.glyphFonts[i].isBold());
            }
        }

        EXPECT_EQ (currentGlyphs, 4);   // "Row 1"
        EXPECT_EQ (otherGlyphs, 16);
    }
}

TEST_F (OpenList, TheActiveTabIsLitInTheAccent)
{
    for (const auto* scheme : { &Palette::dark, &Palette::light })
    {
        SCOPED_TRACE (scheme->name);
        lookAndFeel.scheme = scheme;
        auto& list = open (makeRows (2), -1, { 100, 200, 244, 24 }, makeRows (1), true, false);

        // A panel added to a parent takes its scheme from there. The lit tab's text is
        // the "on" text, the other tab's the panel's.
        EXPECT_EQ (list.getSystemTab().findColour (juce::TextButton::buttonColourId), scheme->get (Palette::Role::accent));
        EXPECT_EQ (list.getSystemTab().findColour (juce::TextButton::textColourOffId), scheme->get (Palette::Role::buttonTextOn));
        EXPECT_EQ (list.getUserTab().findColour (juce::TextButton::buttonColourId), scheme->get (Palette::Role::panel));
        EXPECT_EQ (list.getUserTab().findColour (juce::TextButton::textColourOffId), scheme->get (Palette::Role::text));
        EXPECT_EQ (list.getUserTab().findColour (juce::TextButton::textColourOnId), scheme->get (Palette::Role::text));

        // Each tab shows its colour; the two tabs stay apart.
        const auto image = paint (*scheme);
        const auto near = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                 + std::abs (a.getBlue() - b.getBlue()) <= 12;
        };

        const auto systemPixel = image.getPixelAt (list.getSystemTab().getX() + 6, list.getSystemTab().getY() + 4);
        const auto userPixel = image.getPixelAt (list.getUserTab().getX() + 6, list.getUserTab().getY() + 4);
        EXPECT_TRUE (near (systemPixel, scheme->get (Palette::Role::accent))) << systemPixel.toDisplayString (true);
        EXPECT_TRUE (near (userPixel, scheme->get (Palette::Role::panel))) << userPixel.toDisplayString (true);
    }
}
