/*
 * Pins the numbers of the three editor layouts and the rules that pick a layout mode. The layout
 * tests fetch a shared record by reference and compare its rectangles and slot table with literal
 * values, so moving a control means changing the matching row here too. The default slot
 * rectangles are pinned separately and then tied to the desktop record through getSlotBounds. The
 * mode tests feed texts to parseLayoutOverride, walk the mode tables past their ends, and finally
 * check what the running process reports.
 */
#include <gtest/gtest.h>

#include "editor/EditorLayout.h"

namespace
{
    using R = juce::Rectangle<int>;

    // Fields stand in the order of the literal rows below and of the tuples in expectSlots;
    // swapping two of these ints would still compile and compare the wrong values.
    struct SlotRow { int page, x, y, width, inset, height; };

    void expectSlots (const EditorLayout& layout, const std::array<SlotRow, 9>& expected)
    {
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Slot i is matched with row i, so the order of the rows counts. The whole row is
            // compared as one tuple, and a mismatch does not stop the loop, so one run reports
            // every wrong slot.
            const auto& s = layout.slots[i];
            const auto& e = expected[i];
            EXPECT_EQ (std::make_tuple (s.page, s.x, s.y, s.width, s.inset, s.height),
                       std::make_tuple (e.page, e.x, e.y, e.width, e.inset, e.height)) << "slot " << i;
        }
    }
}

TEST (EditorLayout, DesktopGoldenValues)
{
    const auto& l = getDesktopLayout();
    EXPECT_EQ (l.width, 1355);
    EXPECT_EQ (l.height, 854);
    EXPECT_EQ (l.randomButton, R (860, 16, 70, 26));
    EXPECT_EQ (l.presetBar, R (938, 16, 335, 26));
    EXPECT_EQ (l.settingsButton, R (1281, 16, 56, 26));
    EXPECT_EQ (l.pageTabs, R());
    EXPECT_TRUE (l.pageNames.isEmpty());
    // These rows give only a position. The zero width and height mean the slot's default size:
    // slot 0 at (18, 54) resolves to 330 by 442, as the getSlotBounds test below shows.
    expectSlots (l, { { { 0, 18, 54, 0, 0, 0 }, { 0, 18, 504, 0, 0, 0 }, { 0, 18, 576, 0, 0, 0 },
                        { 0, 371, 54, 0, 0, 0 }, { 0, 371, 576, 0, 0, 0 }, { 0, 724, 54, 0, 0, 0 },
                        { 0, 724, 434, 0, 0, 0 }, { 0, 1077, 54, 0, 0, 0 }, { 0, 1077, 434, 0, 0, 0 } } });
    // Asserted, not just expected, because the next line indexes the array.
    ASSERT_EQ (l.messageStrip.size(), 1);
    EXPECT_EQ (l.messageStrip[0], R (28, 806, 1299, 32));
    EXPECT_EQ (l.settingsSections[0], R (18, 54, 330, 286));
    EXPECT_EQ (l.settingsSections[1], R (18, 352, 330, 214));
    EXPECT_EQ (l.settingsSections[2], R (371, 54, 683, 250));
    // Both limits follow from the message strip's top at 806: panel menus may reach it, dropdowns
    // end 8 pixels above.
    EXPECT_EQ (l.dropdownBottom, 798);
    EXPECT_EQ (l.panelMenuBottom, 806);
}

TEST (EditorLayout, PortraitGoldenValues)
{
    const auto& l = getPortraitLayout();
    EXPECT_EQ (l.width, 477);
    EXPECT_EQ (l.height, 924);
    EXPECT_EQ (l.randomButton, R (18, 16, 91, 26));
    EXPECT_EQ (l.presetBar, R (113, 16, 346, 26));
    EXPECT_EQ (l.settingsButton, R (403, 54, 56, 26));
    EXPECT_EQ (l.pageTabs, R (18, 54, 377, 26));
    EXPECT_EQ (l.pageNames, juce::StringArray ({ "Bands", "Play", "Mod", "FX" }));
    // Slots 0 to 6 take the full 441 pixels between the 18 pixel margins (477 - 2 * 18). Slots 7
    // and 8 keep width 0, and their x of 108 centres the default 260: (477 - 260) / 2, rounded
    // down.
    expectSlots (l, { { { 0, 18, 100, 441, 14, 0 }, { 0, 18, 550, 441, 14, 0 }, { 0, 18, 634, 441, 0, 0 },
                        { 1, 18, 92, 441, 0, 0 }, { 1, 18, 614, 441, 0, 0 }, { 2, 18, 92, 441, 0, 0 },
                        { 2, 18, 472, 441, 0, 0 }, { 3, 108, 92, 0, 0, 0 }, { 3, 108, 472, 0, 0, 0 } } });
    // One strip for each page name, all at the same place.
    ASSERT_EQ (l.messageStrip.size(), 4);
    for (const auto& strip : l.messageStrip)
        EXPECT_EQ (strip, R (28, 864, 421, 44));
    EXPECT_EQ (l.settingsSections[0], R (18, 92, 441, 286));
    EXPECT_EQ (l.settingsSections[1], R (18, 390, 441, 214));
    EXPECT_EQ (l.settingsSections[2], R (18, 616, 441, 142));
    EXPECT_EQ (l.dropdownBottom, 856);
    EXPECT_EQ (l.panelMenuBottom, 856);
}

TEST (EditorLayout, LandscapeGoldenValues)
{
    const auto& l = getLandscapeLayout();
    EXPECT_EQ (l.width, 1154);
    EXPECT_EQ (l.height, 586);
    EXPECT_EQ (l.randomButton, R (682, 16, 70, 26));
    EXPECT_EQ (l.presetBar, R (760, 16, 335, 26));
    EXPECT_EQ (l.settingsButton, R (291, 16, 56, 26));
    EXPECT_EQ (l.pageTabs, R (59, 16, 228, 26));
    EXPECT_EQ (l.pageNames, juce::StringArray ({ "Sound", "Mod and FX" }));
    // Slot 6 is the one row in the three tables with a height of its own: 368 instead of its
    // default 360, which ends it level with slot 5 beside it. The x of 800 centres the 260 wide
    // slots 7 and 8 in the column at 765: 765 + (330 - 260) / 2.
    expectSlots (l, { { { 0, 59, 54, 0, 0, 0 }, { 0, 59, 504, 0, 0, 0 }, { 0, 765, 54, 0, 0, 0 },
                        { 0, 412, 54, 0, 0, 0 }, { 0, 765, 284, 0, 0, 0 }, { 1, 59, 54, 0, 0, 0 },
                        { 1, 412, 54, 0, 0, 368 }, { 1, 800, 54, 0, 0, 0 }, { 1, 800, 434, 0, 0, 0 } } });
    ASSERT_EQ (l.messageStrip.size(), 2);
    EXPECT_EQ (l.messageStrip[0], R (775, 524, 310, 44));
    EXPECT_EQ (l.messageStrip[1], R (69, 536, 663, 32));
    EXPECT_EQ (l.settingsSections[0], R (59, 54, 330, 286));
    EXPECT_EQ (l.settingsSections[1], R (412, 54, 330, 214));
    EXPECT_EQ (l.settingsSections[2], R (765, 54, 330, 142));
    EXPECT_EQ (l.dropdownBottom, 516);
    EXPECT_EQ (l.panelMenuBottom, 516);
}

TEST (EditorLayout, DefaultSlotBoundsAndTheLastSlotForAnythingElse)
{
    const R expected[] = { { 18, 54, 330, 442 },  { 18, 504, 330, 64 },  { 18, 576, 330, 218 },
                           { 371, 54, 330, 510 }, { 371, 576, 330, 218 }, { 724, 54, 330, 368 },
                           { 724, 434, 330, 360 }, { 1077, 54, 260, 368 }, { 1077, 434, 260, 130 } };

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (getDefaultSlotBounds (i), expected[i]) << i;

    // An index just outside either end gives the last slot's rectangle, not an empty one.
    EXPECT_EQ (getDefaultSlotBounds (-1), expected[8]);
    EXPECT_EQ (getDefaultSlotBounds (9), expected[8]);
}

TEST (EditorLayout, EveryDesktopSlotIsItsDefaultRectangle)
{
    // Proves that the zeros in the desktop table are filled in from the defaults.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (getDesktopLayout().getSlotBounds (i), getDefaultSlotBounds (i)) << i;
}

TEST (EditorLayout, RecordsAreProcessWideAndBuiltOnce)
{
    // Compares addresses, not contents: repeated calls must return the same object, and portrait
    // and landscape must be separate ones.
    EXPECT_EQ (&getDesktopLayout(), &getDesktopLayout());
    EXPECT_EQ (&getPortraitLayout(), &getPortraitLayout());
    EXPECT_NE (&getPortraitLayout(), &getLandscapeLayout());
}

//==============================================================================
TEST (LayoutMode, EnvironmentTextsGiveModeAndSize)
{
    struct Case { bool standalone; const char* layout; const char* screen; int mode, width, height; };
    // The layout text is trimmed and its case ignored, and a capital X also separates the sizes. A
    // phone's mode follows its shape: 750x381 is wider than high and gives 2, 402x778 gives 3. A
    // tablet stays 1 at either size. Sides from 1 to 16384 are accepted, so 16385 falls back to
    // the default size. Without standalone, or with an empty or desktop layout, the result is all
    // zeros even when the screen text is valid.
    const Case cases[] = {
        { true, " Phone ", "", 3, 402, 778 },
        { true, "phone", "750X381", 2, 750, 381 },
        { true, "phone", "402x778", 3, 402, 778 },
        { true, "tablet", "1024", 1, 1194, 790 },
        { true, "Tablet", "1024x768", 1, 1024, 768 },
        { true, "", "800x600", 0, 0, 0 },
        { true, "desktop", "800x600", 0, 0, 0 },
        { false, "phone", "750x381", 0, 0, 0 },
        { false, "tablet", "", 0, 0, 0 },
        // Screens that are not screens: the mode keeps its default size.
        { true, "phone", "99999999999x5", 3, 402, 778 },
        { true, "phone", "5x99999999999", 3, 402, 778 },
        { true, "phone", "16385x900", 3, 402, 778 },
        { true, "phone", "0x10", 3, 402, 778 },
        { true, "phone", "-750x381", 3, 402, 778 },
        { true, "phone", "x", 3, 402, 778 },
        { true, "phone", "16384x900", 2, 16384, 900 },
        { true, "tablet", "1x1", 1, 1, 1 },
    };

    for (const auto& c : cases)
    {
        const auto state = parseLayoutOverride (c.standalone, c.layout, c.screen);
        EXPECT_EQ (std::make_tuple (state.mode, state.width, state.height), std::make_tuple (c.mode, c.width, c.height))
            << "standalone " << c.standalone << ", layout \"" << c.layout << "\", screen \"" << c.screen << "\"";
    }
}

TEST (LayoutMode, NamesSizesKindsAndTheCycle)
{
    EXPECT_EQ (getLayoutModeName (0), "Desktop");
    EXPECT_EQ (getLayoutModeName (1), "iPad");
    EXPECT_EQ (getLayoutModeName (2), "iPhone landscape");
    EXPECT_EQ (getLayoutModeName (3), "iPhone portrait");
    EXPECT_EQ (getLayoutModeName (4), "Desktop");
    EXPECT_EQ (getLayoutModeName (-1), "Desktop");

    // Desktop has no size of its own and gives (0, 0), as does an unknown mode.
    EXPECT_EQ (getDefaultLayoutSize (0), juce::Point<int> (0, 0));
    EXPECT_EQ (getDefaultLayoutSize (1), juce::Point<int> (1194, 790));
    EXPECT_EQ (getDefaultLayoutSize (2), juce::Point<int> (750, 381));
    EXPECT_EQ (getDefaultLayoutSize (3), juce::Point<int> (402, 778));
    EXPECT_EQ (getDefaultLayoutSize (7), juce::Point<int> (0, 0));

    // Both phone modes share kind 2, so the kind alone cannot tell landscape from portrait.
    EXPECT_EQ (getLayoutKindOfMode (0), 0);
    EXPECT_EQ (getLayoutKindOfMode (1), 1);
    EXPECT_EQ (getLayoutKindOfMode (2), 2);
    EXPECT_EQ (getLayoutKindOfMode (3), 2);
    EXPECT_EQ (getLayoutKindOfMode (5), 0);

    juce::StringArray cycle;
    // Five names from four modes: the mode advances after each add, so the fifth entry shows the
    // step from 3 back to 0.
    for (int mode = 0, i = 0; i < 5; ++i, mode = nextLayoutMode (mode))
        cycle.add (getLayoutModeName (mode));

    EXPECT_EQ (cycle, juce::StringArray ({ "Desktop", "iPad", "iPhone landscape", "iPhone portrait", "Desktop" }));
    EXPECT_EQ (nextLayoutMode (42), 0);
}

TEST (LayoutMode, ThePluginStaysInDesktopMode)
{
    // The test program is not a standalone application.
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    // With standalone false, the parser gives mode 0 and no size, and the kind of mode 0 is 0.
    EXPECT_EQ (readLayoutOverride().mode, 0);
    EXPECT_EQ (getLayoutMode(), 0);
    EXPECT_EQ (getLayoutKind(), 0);
    EXPECT_EQ (getLayoutSize(), juce::Point<int> (0, 0));
}
