/*
 * Drives an FX panel through its menus, its tabs and its parameters, and checks which controls it
 * then shows and where they lie. A page is a list of cells, and a cell holds one or more
 * alternative controls, of which the current mode picks one. A menu choice swaps the alternatives
 * at once, whereas a parameter written directly is noticed only when timerCallback runs, so the
 * tests call that by hand after such a write. The last tests check the number of menu entries and
 * the text formatters, including their rounding.
 */
#include "tests/panels/TabbedPanelTestSupport.h"

#include "panels/FxPanel.h"

namespace
{
    struct FxTest : public ::testing::Test
    {
        // Both modes are set to 0 and the panel is ticked once, so that the cells with several
        // alternatives start from a known one whatever the parameters' defaults are.
        FxTest()
        {
            test.setPlain ("delayMode", 0.0f);
            test.setPlain ("reverbMode", 0.0f);
            test.panel->timerCallback();
        }

        /** The one shown alternative of a cell: its control, or null. */
        juce::Component* shownIn (const FxPanel::Cell& cell)
        {
            juce::Component* shown = nullptr;

            for (auto [control, label] : cell.alternatives)
            {
                // Control and name label have to switch together; a label left behind would name a
                // control that is gone.
                EXPECT_EQ (control->isVisible(), label->isVisible());

                if (control->isVisible())
                {
                    EXPECT_EQ (shown, nullptr) << "two alternatives shown";
                    shown = control;
                }
            }

            return shown;
        }

        PanelUnderTest<FxPanel> test { 260, 368 };
    };
}

TEST_F (FxTest, PagesHoldTheirCellsInTwoColumns)
{
    const int cells[] = { 5, 6, 5, 4, 6 };

    for (int p = 0; p < FxPanel::numPages; ++p)
        EXPECT_EQ ((int) test.panel->pages[(size_t) p].size(), cells[p]) << p;

    // Cell 4 of the Drive page stands alone in the left column of the third row.
    const auto& drive = test.panel->pages[2];
    // The left column starts at x 10 and is 116 wide, so a 60-px dial sits at 10 + (116 - 60) / 2
    // = 38. Rows are 100 px apart (158, 258) and the right column lies 124 px further on. The
    // Character menu shares its row's centre line: 174 + 14 = 158 + 30 = 188.
    EXPECT_EQ (drive[4].alternatives[0].first->getBounds(), juce::Rectangle<int> (38, 258, 60, 60));
    EXPECT_EQ (drive[4].alternatives[0].second->getBounds(), juce::Rectangle<int> (10, 320, 116, 16));
    EXPECT_EQ (drive[2].alternatives[0].first->getBounds(), juce::Rectangle<int> (14, 174, 108, 28));   // Character menu
    EXPECT_EQ (drive[3].alternatives[0].first->getBounds(), juce::Rectangle<int> (124 + 38, 158, 60, 60));
    EXPECT_EQ (test.dial ("EQ high cut").accent, 4);
}

TEST_F (FxTest, OnlyTheCurrentPageShows)
{
    for (int tab = 0; tab < FxPanel::numPages; ++tab)
    {
        test.panel->setCurrentTab (tab);

        for (int p = 0; p < FxPanel::numPages; ++p)
            for (const auto& cell : test.panel->pages[(size_t) p])
                EXPECT_EQ (shownIn (cell) != nullptr, p == tab) << p << " on tab " << tab;
    }
}

TEST_F (FxTest, TheDelayModeSwapsTheTimeMenuForTheTimeDial)
{
    const auto& time = test.panel->pages[0][2];
    auto& mode = test.menu ("delayMode");
    auto& menu = test.menu ("delayTime");
    auto& dial = test.dial ("Delay time");
    GestureCounter gestures (&test.parameter ("delayMode"));

    EXPECT_EQ (shownIn (time), &menu.box);

    mode.box.setSelectedItemIndex (1, juce::sendNotificationSync);   // "Free"
    EXPECT_EQ (shownIn (time), &dial);
    EXPECT_EQ (dial.getBounds().getCentre(), menu.box.getBounds().getCentre());
    EXPECT_EQ (dial.nameLabel.getText(), "Time");
    EXPECT_EQ (menu.nameLabel.getText(), "Time");
    EXPECT_EQ (dial.nameLabel.getBounds(), menu.nameLabel.getBounds());

    mode.box.setSelectedItemIndex (2, juce::sendNotificationSync);   // "Ping Pong"
    EXPECT_EQ (shownIn (time), &menu.box);
    EXPECT_EQ (test.plain ("delayMode"), 2.0f);
    // Each of the two menu choices is one complete gesture, and each posts one message.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);

    ASSERT_EQ (test.posted.size(), 2u);
    EXPECT_EQ (test.posted[1].text, "Delay mode: Ping Pong");
    EXPECT_EQ (test.posted[1].key, "delayMode");

    // Automation switches it within one timer tick, without a message.
    test.setPlain ("delayMode", 1.0f);
    EXPECT_EQ (shownIn (time), &menu.box);
    test.panel->timerCallback();
    EXPECT_EQ (shownIn (time), &dial);
    EXPECT_EQ (test.posted.size(), 2u);
}

TEST_F (FxTest, TheReverbModeChoosesItsLastDial)
{
    test.panel->setCurrentTab (1);
    const auto& option = test.panel->pages[1][5];
    auto& mode = test.menu ("reverbMode");

    struct Case { int mode; const char* description; const char* label; };
    const Case cases[] = {
        { 3, "Reverb width", "Width" },      // Bright
        { 4, "Shimmer amount", "Amount" },   // Shimmer
        { 5, "Reverb ducking", "Ducking" },  // Ducked
        { 6, "Gate hold", "Hold" },          // Gated
        { 0, "Reverb width", "Width" },      // Hall
    };

    for (const auto& c : cases)
    {
        // By the user at once ...
        mode.box.setSelectedItemIndex (c.mode, juce::sendNotificationSync);
        EXPECT_EQ (shownIn (option), &test.dial (c.description)) << c.mode;
        EXPECT_EQ (test.dial (c.description).nameLabel.getText(), c.label);

        // ... and by automation after a tick.
        test.setPlain ("reverbMode", 2.0f);
        test.panel->timerCallback();
        test.setPlain ("reverbMode", (float) c.mode);
        test.panel->timerCallback();
        EXPECT_EQ (shownIn (option), &test.dial (c.description)) << c.mode;
    }
}

TEST (FxPanel, AChoiceMenuOverAnythingButAChoiceIsEmpty)
{
    PanelUnderTest<FxPanel> test;
    EXPECT_EQ (test.menu ("driveCharacter").box.getNumItems(), 6);
    EXPECT_EQ (test.menu ("delayTime").box.getNumItems(), 12);
    EXPECT_EQ (test.menu ("delayTime").helpKey, "delayTime");
}

TEST (FxPanel, Formatters)
{
    struct Case { double value; const char* text; };

    // The texts fit 400 Hz * 40^value: 0.24 gives about 969.5, shown as 970 Hz, while 0.25 gives
    // about 1006 and is the first here to switch to kHz with one decimal.
    const Case tone[] = { { 0.0, "400 Hz" }, { 0.24, "970 Hz" }, { 0.25, "1.0 kHz" }, { 0.4, "1.7 kHz" },
                          { 0.75, "6.4 kHz" }, { 1.0, "16.0 kHz" } };
    for (const auto& c : tone)
        EXPECT_EQ (formatToneFrequency (c.value), c.text) << c.value;

    // "Off" starts at 19990 and is decided on the unrounded value, so 19989.6 still reads as a
    // frequency although it rounds to 19990.
    const Case highCut[] = { { 19990.0, "Off" }, { 20000.0, "Off" }, { 19989.6, "19990 Hz" }, { 1000.0, "1000 Hz" },
                             { 19989.4, "19989 Hz" } };
    for (const auto& c : highCut)
        EXPECT_EQ (formatHighCut (c.value), c.text) << c.value;

    EXPECT_EQ (formatWholeMilliseconds (350.4), "350 ms");
    EXPECT_EQ (formatWholeMilliseconds (20.5), "20 ms");   // halves to even
    EXPECT_EQ (formatWholeHertz (8000.0), "8000 Hz");
    EXPECT_EQ (formatTenthMilliseconds (10.0), "10.0 ms");
    EXPECT_EQ (formatTenthMilliseconds (0.54), "0.5 ms");
}
