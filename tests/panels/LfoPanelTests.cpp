/*
 * Drives the LFO panel through its menus, wave displays and timer, and checks what reaches the
 * processor, the posted messages and the visible controls. The fixture zeroes the shape tables of
 * four LFOs; the editing tests then pick a shape, send pointer events in display pixels and read
 * the result from the processor's tables. Parameters set without a menu are picked up in
 * timerCallback(), which the tests call by hand. Choosing a shape posts a message too, so tests
 * that count the messages of an edit clear the list first.
 */
#include "tests/panels/TabbedPanelTestSupport.h"

#include "panels/LfoPanel.h"

namespace
{
    using Display = LfoPanel::Display;

    struct LfoTest : public ::testing::Test
    {
        LfoTest()
        {
            for (int lfo = 0; lfo < 4; ++lfo)
            {
                // Plain values count from 0 and menu codes from 1, so this is code 1.
                test.setPlain (id (lfo, "Waveform"), 0.0f);
                test.setPlain (id (lfo, "Sync"), 0.0f);
                test.setPlain (id (lfo, "Steps"), 8.0f);

                // With both tables at exactly 0, a test can tell an untouched entry from a written
                // one.
                for (int i = 0; i < 16; ++i)
                    test.processor.setSteppedShapeStep (lfo, i, 0.0f);
                for (int i = 0; i < 128; ++i)
                    test.processor.setDrawnShapePoint (lfo, i, 0.0f);
            }

            test.panel->timerCallback();
        }

        static juce::String id (int lfo, const juce::String& suffix) { return makeLfoParamId (lfo, suffix); }

        /** Selects a shape as the user does. */
        void chooseShape (int lfo, int code)
        {
            // The synchronous notification runs the menu's listeners before the call returns, so
            // the display can be used at once.
            test.menu (id (lfo, "Waveform")).box.setSelectedId (code, juce::sendNotificationSync);
        }

        Display& display (int lfo) { return test.panel->pages[(size_t) lfo].display; }

        /** A display is 302 x 104: the wave from x 11, 280 wide; centre line y 52, 84 px high. */
        juce::Point<float> at (float fraction, float value)
        {
            // Value 1 lies 84 * 0.42 = 35.28 px above the centre line, not at the edge of the
            // area. at (0.4, 0.5) gives x 123, y 34.36.
            return { 11.0f + 280.0f * fraction, 52.0f - 84.0f * value * 0.42f };
        }

        void press (int lfo, juce::Point<float> p, juce::MouseInputSource source = mainMouse())
        {
            display (lfo).mouseDown (makeMouseEvent (display (lfo), p, p, source));
        }

        void drag (int lfo, juce::Point<float> p, juce::MouseInputSource source = mainMouse())
        {
            display (lfo).mouseDrag (makeMouseEvent (display (lfo), p, p, source));
        }

        void release (int lfo, juce::Point<float> p, juce::MouseInputSource source = mainMouse())
        {
            display (lfo).mouseUp (makeMouseEvent (display (lfo), p, p, source));
        }

        float step (int lfo, int i) { return test.processor.lfoShapes.stepped[(size_t) lfo][(size_t) i].load(); }
        float point (int lfo, int i) { return test.processor.lfoShapes.drawn[(size_t) lfo][(size_t) i].load(); }

        PanelUnderTest<LfoPanel> test;
    };
}

TEST_F (LfoTest, PressesWriteTheStepUnderThePointer)
{
    chooseShape (1, 8);   // Stepped
    ASSERT_EQ (display (1).shapeCode, 8);
    test.posted.clear();

    press (1, at (0.4f, 0.5f));   // int (8 × 0.4) = 3
    release (1, at (0.4f, 0.5f));
    EXPECT_NEAR (step (1, 3), 0.5f, 1.0e-5f);
    EXPECT_EQ (step (1, 2), 0.0f);
    EXPECT_EQ (step (1, 4), 0.0f);

    // A press and its release make one message between them. Index 0 is the master, so index 1 is
    // named LFO 2.
    ASSERT_EQ (test.posted.size(), 1u);
    EXPECT_EQ (test.posted[0].text, "LFO 2 shape: Stepped");
    EXPECT_EQ (test.posted[0].key, "lfoStepped");

    press (1, at (1.0f, -0.25f));   // the right edge is the last step, never 8
    release (1, at (1.0f, -0.25f));
    EXPECT_NEAR (step (1, 7), -0.25f, 1.0e-5f);
    EXPECT_EQ (step (1, 8), 0.0f);

    // Outside the display: the first step, the value clamped.
    press (1, { -40.0f, -300.0f });
    release (1, { -40.0f, -300.0f });
    // (-40 - 11) / 280 is negative and ends at step 0; the height would mean a value of about 10
    // and is held to 1.
    EXPECT_EQ (step (1, 0), 1.0f);
}

TEST_F (LfoTest, AFastDragFillsTheSkippedStepsOnAStraightLine)
{
    chooseShape (2, 9);   // Ramped: steps as well
    // The old 0.9 must be replaced by the press, and the line must start from the new -0.2.
    test.processor.setSteppedShapeStep (2, 1, 0.9f);

    // The halves aim at the middle of a step, away from the borders where float rounding could
    // pick a neighbour.
    press (2, at (1.5f / 8.0f, -0.2f));   // step 1
    drag (2, at (5.5f / 8.0f, 0.6f));     // step 5 in one move
    release (2, at (5.5f / 8.0f, 0.6f));

    // From -0.2 to 0.6 over four steps is 0.2 each; steps 0, 6 and 7 keep their 0.
    const float expected[] = { 0.0f, -0.2f, 0.0f, 0.2f, 0.4f, 0.6f, 0.0f, 0.0f };

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (step (2, i), expected[i], 1.0e-4f) << i;

    // Backwards over the drawn table: every point between, none beyond.
    chooseShape (3, 7);   // Drawn
    press (3, at (100.5f / 128.0f, 0.5f));
    drag (3, at (90.5f / 128.0f, -0.5f));
    release (3, at (90.5f / 128.0f, -0.5f));

    // The value falls by 1 over ten points, 0.1 each, so point 95 gets 0.5 - 0.5 = 0. Both ends
    // belong to the line.
    for (int i = 90; i <= 100; ++i)
        EXPECT_NEAR (point (3, i), 0.5f - (float) (100 - i) * 0.1f, 1.0e-4f) << i;

    EXPECT_EQ (point (3, 89), 0.0f);
    EXPECT_EQ (point (3, 101), 0.0f);
}

TEST_F (LfoTest, AnalyticShapesIgnorePresses)
{
    for (int code = 1; code <= 6; ++code)
    {
        chooseShape (1, code);
        test.posted.clear();

        press (1, at (0.5f, 0.8f));
        drag (1, at (0.6f, 0.8f));
        release (1, at (0.6f, 0.8f));

        // -1 means that no pointer owns an edit.
        EXPECT_EQ (display (1).editSource, -1);
        EXPECT_TRUE (test.posted.empty()) << code;

        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (step (1, i), 0.0f);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (point (1, i), 0.0f);
    }
}

TEST_F (LfoTest, OnePointerOwnsAnEdit)
{
    // X11 delivers a single mouse source: a second pointer (a finger on a touch
    // screen, index 1 up) comes in through the display's pointer handlers.
    const auto mouse = mainMouse().getIndex();
    const auto finger = mouse + 1;
    auto& d = display (1);

    chooseShape (1, 8);
    test.posted.clear();
    press (1, at (0.1f, 0.5f));                      // step 0 by the mouse
    // These points would write steps 7 and 5, but the mouse already owns the edit, so both stay 0.
    d.pointerDown (finger, at (0.9f, -0.5f));        // a second pointer
    d.pointerDrag (finger, at (0.7f, -0.5f));
    d.pointerUp (finger, at (0.7f, -0.5f));

    for (int i = 1; i < 8; ++i)
        EXPECT_EQ (step (1, i), 0.0f) << i;

    // Lifting the second pointer must not end the owner's edit, nor may its press post a second
    // message.
    EXPECT_EQ (d.editSource, mouse);
    EXPECT_EQ (test.posted.size(), 1u);

    drag (1, at (0.3f, 0.5f));                       // the owner goes on
    release (1, at (0.3f, 0.5f));
    EXPECT_NEAR (step (1, 2), 0.5f, 1.0e-4f);
    EXPECT_EQ (d.editSource, -1);

    // The finger may own an edit as well; then the mouse is the other pointer.
    d.pointerDown (finger, at (0.9f, -0.5f));
    press (1, at (0.1f, 0.25f));
    release (1, at (0.1f, 0.25f));
    d.pointerUp (finger, at (0.9f, -0.5f));
    EXPECT_NEAR (step (1, 7), -0.5f, 1.0e-4f);
    // Step 0 keeps 0.5 from the first edit: the mouse's 0.25 came while the finger was the owner.
    EXPECT_NEAR (step (1, 0), 0.5f, 1.0e-4f);
}

TEST_F (LfoTest, ShapeChangesPostTheirMessages)
{
    chooseShape (0, 6);
    ASSERT_FALSE (test.posted.empty());
    EXPECT_EQ (test.posted.back().text, "Master LFO shape: S&H");
    // The master's key contains the shape, while LFO 2 posts under a key without it.
    EXPECT_EQ (test.posted.back().key, "lfoWaveform.s&h");
    // Code 6 is stored as plain value 5.
    EXPECT_EQ (test.plain ("lfoWaveform"), 5.0f);

    chooseShape (1, 6);
    EXPECT_EQ (test.posted.back().text, "LFO 2 shape: S&H");
    EXPECT_EQ (test.posted.back().key, "lfoExtraWaveform");

    // The master's drawn shape names its own edit.
    chooseShape (0, 7);
    test.posted.clear();
    press (0, at (0.5f, 0.5f));
    release (0, at (0.5f, 0.5f));
    ASSERT_EQ (test.posted.size(), 1u);
    EXPECT_EQ (test.posted[0].text, "Master LFO shape: Drawn");
    EXPECT_EQ (test.posted[0].key, "lfoDrawn");
}

TEST_F (LfoTest, SyncSwapsTheSpeedDialForTheDivisionMenu)
{
    auto& page = test.panel->pages[0];
    EXPECT_TRUE (page.speed->isVisible());
    EXPECT_FALSE (page.division->box.isVisible());
    // The menu takes the dial's place, so only one of the two may show at a time.
    EXPECT_EQ (page.division->box.getBounds().getCentre(), page.speed->getBounds().getCentre());

    page.sync->box.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_FALSE (page.speed->isVisible());
    EXPECT_TRUE (page.division->box.isVisible());
    ASSERT_FALSE (test.posted.empty());
    EXPECT_EQ (test.posted.back().text, "Master LFO speed mode: Sync");
    EXPECT_EQ (test.posted.back().key, "lfoSync");

    // LFO 3 by automation, within one tick; hidden while its page is not shown.
    test.setPlain ("lfo3Sync", 1.0f);
    // This page is not the current one, so the tick must take in the new mode without showing the
    // menu; setCurrentTab() shows it later.
    test.panel->timerCallback();
    auto& lfo3 = test.panel->pages[2];
    EXPECT_FALSE (lfo3.division->box.isVisible());
    test.panel->setCurrentTab (2);
    EXPECT_TRUE (lfo3.division->box.isVisible());
    EXPECT_FALSE (lfo3.speed->isVisible());
    test.setPlain ("lfo3Sync", 0.0f);
    test.panel->timerCallback();
    EXPECT_TRUE (lfo3.speed->isVisible());
    EXPECT_FALSE (lfo3.division->box.isVisible());
}

TEST_F (LfoTest, TheStepsDialShowsForSteppedShapesOnly)
{
    // The page has to be opened first, as controls of a page that is not current are hidden
    // whatever the shape.
    test.panel->setCurrentTab (1);
    auto& steps = *test.panel->pages[1].steps;

    for (int code = 1; code <= 9; ++code)
    {
        chooseShape (1, code);
        EXPECT_EQ (steps.isVisible(), code == 8 || code == 9) << code;
        EXPECT_EQ (steps.nameLabel.isVisible(), steps.isVisible());
    }

    // A preset's change shows within one tick.
    test.setPlain (id (1, "Waveform"), 7.0f);
    // Plain value 7 is code 8. The loop ended at code 9, so the dial stays visible through this
    // change.
    test.panel->timerCallback();
    EXPECT_EQ (display (1).shapeCode, 8);
    EXPECT_TRUE (steps.isVisible());
    EXPECT_EQ (formatSteps (8.0), "8 steps");
    // The fraction does not reach the text.
    EXPECT_EQ (formatSteps (2.5), "2 steps");
}

TEST_F (LfoTest, RandomShapesKeepTheMarkerAtTheLeftEdge)
{
    auto& d = display (1);
    juce::Image image (juce::Image::RGB, d.getWidth(), d.getHeight(), true);

    const auto markerColumn = [&] (int code, double phase)
    {
        chooseShape (1, code);
        d.phase = phase;
        // Wipes the previous call's drawing, so an old marker cannot be found again.
        image.clear (image.getBounds());
        juce::Graphics g (image);
        d.paint (g);

        // Outside the editor the display paints in the Hardware look: the glow dot's
        // pale core is the palest spot (the wave is orange).
        int column = -1, palest = -1;
        // Red is left out of the sum because orange is strong in it too. Starting from -1 accepts
        // even a black pixel, and the strict comparison with x in the outer loop keeps the
        // leftmost of equal columns.
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (const auto c = image.getPixelAt (x, y); c.getGreen() + c.getBlue() > palest)
                {
                    palest = c.getGreen() + c.getBlue();
                    column = x;
                }

        return column;
    };

    for (const auto code : { 5, 6 })
    {
        // A marker that followed the phase would stand at 11 + 84 = 95 here and at 11 + 224 = 235
        // in the next call.
        const auto early = markerColumn (code, 0.3);
        const auto late = markerColumn (code, 0.8);
        EXPECT_NEAR (early, 11, 1) << code;   // the glow dot's core at the wave's left end
        EXPECT_EQ (early, late) << code;
    }

    EXPECT_NEAR (markerColumn (1, 0.5), 11 + 140, 1);   // a sine's marker follows its phase
}

TEST_F (LfoTest, PagesShowTheirControls)
{
    test.panel->setCurrentTab (2);
    const auto& master = test.panel->pages[0];
    const auto& lfo3 = test.panel->pages[2];

    // isVisible() reads a component's own flag, not its parents', so the panel has to switch the
    // controls themselves.
    EXPECT_FALSE (master.display.isVisible());
    EXPECT_FALSE (master.depthA->isVisible());
    EXPECT_TRUE (lfo3.display.isVisible());
    EXPECT_TRUE (lfo3.mode->box.isVisible());

    // A slot is a pair of pointers, the target menu first and its depth dial second.
    for (auto [target, depth] : lfo3.slots)
    {
        EXPECT_TRUE (target->box.isVisible());
        EXPECT_TRUE (depth->isVisible());
        EXPECT_FALSE (depth->nameLabel.isVisible());
    }

    // The dial and its menu share a centre: 134 + 30 = 164 and 118 + 46 = 164.
    EXPECT_EQ (lfo3.slots[1].second->getBounds(), juce::Rectangle<int> (14 + 20 + 100, 258, 60, 60));
    EXPECT_EQ (lfo3.slots[1].first->box.getBounds(), juce::Rectangle<int> (118, 324, 92, 28));
    EXPECT_EQ (master.morph->nameLabel.getBounds(), juce::Rectangle<int> (214, 320, 100, 16));
    // A control that a page does not have is a null pointer, so code that handles both kinds of
    // page must check before use.
    EXPECT_EQ (master.mode, nullptr);
    EXPECT_EQ (lfo3.depthA, nullptr);
}
