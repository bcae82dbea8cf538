/*
 * Exercises the envelope panel's curve and pages: geometry, handle picking, dragging, status
 * messages, the live dot, control visibility and two value formatters. The fixture gives the first
 * page's curve a fixed size, so expected points are plain pixel sums, and it sends mouse events
 * straight to the curve. Points derive from parameter values, so a geometry read before a
 * parameter change is stale and has to be fetched again. The dot moves only when the curve is told
 * to update. Some tests set the processor's note and release times by hand for that, while one
 * renders a real note and calls the panel's timer callback.
 */
#include "tests/panels/TabbedPanelTestSupport.h"

#include "panels/EnvPanel.h"

namespace
{
    using Curve = EnvPanel::Curve;

    /** The Amp page's curve on a 320 x 120 area: drawing 300 wide, 104 high, at (10, 8). */
    struct CurveTest : public ::testing::Test
    {
        CurveTest()
        {
            // The panel is sized before the curve, because resizing the panel runs its layout,
            // which could replace the size the geometry tests count on.
            test.panel->setSize (330, 368);
            curve().setSize (320, 120);
        }

        Curve& curve (int page = 0) { return *test.panel->pages[(size_t) page].curve; }

        // Takes normalised values from 0 to 1 and touches the first page's four stages only; the
        // other pages have parameters of their own.
        void setAll (float normalised)
        {
            for (auto* id : { "attack", "decay", "sustain", "release" })
                test.parameter (id).setValueNotifyingHost (normalised);
        }

        // Remembers where the button went down. drag and release pass that point on as the start
        // of the gesture, so press has to come before them.
        void press (juce::Point<float> at) { curve().mouseDown (makeMouseEvent (curve(), at, at, mainMouse())); pressedAt = at; }
        void drag (juce::Point<float> to) { curve().mouseDrag (makeMouseEvent (curve(), to, pressedAt, mainMouse())); }
        void release (juce::Point<float> at) { curve().mouseUp (makeMouseEvent (curve(), at, pressedAt, mainMouse())); }

        void expectPoint (juce::Point<float> p, float x, float y, const char* what)
        {
            EXPECT_NEAR (p.x, x, 1.0e-3f) << what;
            EXPECT_NEAR (p.y, y, 1.0e-3f) << what;
        }

        PanelUnderTest<EnvPanel> test;
        juce::Point<float> pressedAt;
    };
}

//==============================================================================
TEST_F (CurveTest, GeometryAtBothEndsOfTheRanges)
{
    setAll (0.0f);
    auto g = curve().getGeometry();
    EXPECT_EQ (g.left, 10.0f);
    EXPECT_EQ (g.top, 8.0f);
    EXPECT_EQ (g.width, 300.0f);
    EXPECT_EQ (g.height, 104.0f);
    // s is the widest a single stage can get, 26 % of the width: 0.26 x 300 = 78. Three such
    // stages and the fixed 22 % plateau (66) fill the 300 exactly, so the curve cannot run past
    // the right edge.
    EXPECT_NEAR (g.s, 78.0f, 1.0e-4f);

    // Up at the left edge and straight back down, then along the bottom to 22 %.
    expectPoint (g.p0, 10.0f, 112.0f, "p0");
    expectPoint (g.p1, 10.0f, 8.0f, "p1");
    // Sustain 0 puts p2 on the bottom line, 8 + 104 = 112; full sustain would put it at the top,
    // 8.
    expectPoint (g.p2, 10.0f, 112.0f, "p2");
    expectPoint (g.p3, 10.0f + 66.0f, 112.0f, "p3");
    expectPoint (g.p4, 10.0f + 66.0f, 112.0f, "p4");

    setAll (1.0f);
    g = curve().getGeometry();
    expectPoint (g.p1, 10.0f + 78.0f, 8.0f, "p1");     // the top at 26 %
    expectPoint (g.p2, 10.0f + 156.0f, 8.0f, "p2");    // the plateau from 52 % ...
    expectPoint (g.p3, 10.0f + 222.0f, 8.0f, "p3");    // ... to 74 %
    expectPoint (g.p4, 310.0f, 112.0f, "p4");          // the end at the right edge

    // A curve too small to draw in keeps a zero-sized, finite geometry.
    curve().setSize (10, 4);
    // The margins take 20 px across and 16 px down, so 10 x 4 would leave -10 x -12. Both have to
    // stop at zero.
    g = curve().getGeometry();
    EXPECT_EQ (g.width, 0.0f);
    EXPECT_EQ (g.height, 0.0f);
    EXPECT_TRUE (std::isfinite (g.p4.x));
}

TEST_F (CurveTest, TheNearestHandleWinsAndTiesGoToTheLowerIndex)
{
    setAll (0.5f);
    // With every value at one half the points are about p1 (49, 8), p2 (88, 60), p3 (154, 60) and
    // p4 (193, 112), far enough apart that only one handle is in reach at a time.
    const auto g = curve().getGeometry();

    EXPECT_EQ (curve().findHandle (g.p1), 0);
    EXPECT_EQ (curve().findHandle (g.p2.translated (11.9f, 0.0f)), 1);
    EXPECT_EQ (curve().findHandle (g.p2.translated (12.0f, 0.0f)), -1);   // 12 px is too far
    // Handle 2 is p4, the release end. p3 has no handle of its own, since its place follows from
    // p2 and the fixed plateau.
    EXPECT_EQ (curve().findHandle (g.p4.translated (0.0f, -5.0f)), 2);
    EXPECT_EQ (curve().findHandle ({ 200.0f, 60.0f }), -1);

    // Attack and decay 0 with full sustain put p1 and p2 on one spot.
    setAll (0.0f);
    test.parameter ("sustain").setValueNotifyingHost (1.0f);
    const auto same = curve().getGeometry();
    // The tie below only means something if both points really coincide, here at (10, 8).
    ASSERT_EQ (same.p1, same.p2);
    EXPECT_EQ (curve().findHandle (same.p1.translated (3.0f, 3.0f)), 0);
}

TEST_F (CurveTest, ADiagonalDecayDragReportsTheDominantMovement)
{
    setAll (0.5f);
    std::vector<Status> statuses;
    curve().onStatus = [&] (const juce::String& text, const juce::String& key) { statuses.push_back ({ text, key }); };

    GestureCounter decay (&test.parameter ("decay"));
    GestureCounter sustain (&test.parameter ("sustain"));

    // Handle 1 carries two parameters, decay across and sustain up and down, so one press has to
    // open a gesture on both and the release has to close both.
    const auto start = curve().getGeometry().p2;
    press (start);
    EXPECT_EQ (curve().dragHandle, 1);
    EXPECT_EQ (decay.begins, 1);
    EXPECT_EQ (sustain.begins, 1);

    // Right and a little up: decay. Then further up than across: sustain.
    const juce::Point<float> steps[] = { start.translated (6.0f, -2.0f), start.translated (9.0f, -7.0f),
                                         start.translated (9.0f, -14.0f), start.translated (30.0f, -14.0f) };
    // Dominance is judged on the whole way from the press, not from the previous step. The second
    // step adds 3 across and 5 up, yet still reports decay, because the total is 9 across against
    // 7 up. The third is 9 against 14 and reports sustain.
    const char* expected[] = { "Amp decay: ", "Amp decay: ", "Amp sustain: ", "Amp decay: " };

    for (int i = 0; i < 4; ++i)
    {
        drag (steps[i]);
        // One message for each drag step, and none for the press: after the first drag the count
        // is 1.
        ASSERT_EQ ((int) statuses.size(), i + 1);
        EXPECT_TRUE (statuses.back().text.startsWith (expected[i])) << statuses.back().text;
        EXPECT_EQ (statuses.back().key, i == 2 ? "sustain" : "decay");
        EXPECT_EQ (decay.values, i + 1);     // both move on every step
        EXPECT_EQ (sustain.values, i + 1);
    }

    // The values follow the pointer: the decay end sits under it.
    const auto after = curve().getGeometry();
    // The drag adds 30 of 78 px to decay and 14 of 104 px to sustain, so both stay inside their
    // ranges and no clamping hides a mismatch. Half a pixel leaves room for the parameters' steps.
    EXPECT_NEAR (after.p2.x, steps[3].x, 0.5f);
    EXPECT_NEAR (after.p2.y, steps[3].y, 0.5f);

    release (steps[3]);
    EXPECT_EQ (curve().dragHandle, -1);
    EXPECT_EQ (decay.ends, 1);
    EXPECT_EQ (sustain.ends, 1);
    EXPECT_FALSE (decay.everUnbalanced || sustain.everUnbalanced);
}

TEST_F (CurveTest, DragsClampAndAPressBesideTheHandlesDoesNothing)
{
    setAll (0.5f);
    GestureCounter attack (&test.parameter ("attack"));
    GestureCounter release (&test.parameter ("release"));

    press (curve().getGeometry().p1);
    drag ({ -500.0f, 60.0f });
    EXPECT_EQ (test.parameter ("attack").getValue(), 0.0f);
    drag ({ 900.0f, 60.0f });
    EXPECT_EQ (test.parameter ("attack").getValue(), 1.0f);
    // The local counter named release hides the fixture's method, hence the explicit this.
    this->release ({ 900.0f, 60.0f });
    EXPECT_EQ (attack.begins, 1);
    EXPECT_EQ (attack.ends, 1);

    const auto g = curve().getGeometry();
    press (g.p4);
    // A quarter of the stage width past p3 means a release of 0.25. The pointer's height of 0 has
    // no say, as this handle only moves sideways.
    drag ({ g.p3.x + g.s * 0.25f, 0.0f });
    EXPECT_NEAR (test.parameter ("release").getValue(), 0.25f, 0.005f);   // on the parameter's steps
    this->release ({ 0.0f, 0.0f });

    // Taken after the real release drag, so the comparison shows that the stray press opened no
    // further gesture.
    const auto releaseGestures = release.begins;
    press ({ 200.0f, 30.0f });   // nowhere near a handle
    drag ({ 260.0f, 30.0f });
    this->release ({ 260.0f, 30.0f });
    EXPECT_EQ (release.begins, releaseGestures);
    // Still the two values from the two clamped drags; nothing after them wrote to the attack.
    EXPECT_EQ (attack.values, 2);
}

TEST_F (CurveTest, DragMessagesNameTheStageAndItsValue)
{
    std::vector<Status> statuses;
    const StatusCallback record = [&] (const juce::String& text, const juce::String& key) { statuses.push_back ({ text, key }); };
    curve (0).onStatus = record;
    curve (2).onStatus = record;

    test.setPlain ("attack", 0.25f);
    // The argument is a stage, not a handle: 0 attack, 1 decay, 2 sustain, 3 release. Stage 2 is
    // therefore the sustain, while handle 2 is the release end.
    curve (0).postDragStatus (0);
    test.setPlain ("env3Sustain", 0.4f);
    curve (2).postDragStatus (2);
    test.setPlain ("env3Release", 1.5f);
    curve (2).postDragStatus (3);

    ASSERT_EQ (statuses.size(), 3u);
    EXPECT_EQ (statuses[0].text, "Amp attack: 0.25 s");
    EXPECT_EQ (statuses[0].key, "attack");
    EXPECT_EQ (statuses[1].text, "Env 3 sustain: 40%");
    // The key is not the parameter's id: env3Sustain reports under envSustain.
    EXPECT_EQ (statuses[1].key, "envSustain");
    EXPECT_EQ (statuses[2].text, "Env 3 release: 1.50 s");
    EXPECT_EQ (statuses[2].key, "envRelease");

    // The panel's own curves report through the panel.
    test.panel->pages[1].curve->postDragStatus (1);
    ASSERT_FALSE (test.posted.empty());
    EXPECT_TRUE (test.posted.back().text.startsWith ("Spectral decay: "));
    EXPECT_EQ (test.posted.back().key, "filterDecay");
}

TEST_F (CurveTest, TheLiveDotFollowsTheEnvelopeClock)
{
    test.setPlain ("attack", 0.1f);
    test.setPlain ("decay", 0.2f);
    test.setPlain ("release", 0.5f);
    test.setPlain ("sustain", 0.5f);
    const auto g = curve().getGeometry();
    auto& clock = test.processor;

    // A negative releaseSeconds means the key is still held, and a negative noteSeconds means no
    // note at all.
    const auto dotAt = [&] (double noteSeconds, double releaseSeconds)
    {
        clock.noteSeconds = noteSeconds;
        clock.releaseSeconds = releaseSeconds;
        curve().updatePlayhead();
        return curve().dot;
    };

    expectPoint (dotAt (0.05, -1.0), (g.p0.x + g.p1.x) / 2.0f, (g.p0.y + g.p1.y) / 2.0f, "half the attack");
    EXPECT_TRUE (curve().dotVisible);
    // The attack takes 0.1 s and the decay 0.2 s, so 0.2 s into the note is 0.1 s into the decay,
    // its middle.
    expectPoint (dotAt (0.2, -1.0), (g.p1.x + g.p2.x) / 2.0f, (g.p1.y + g.p2.y) / 2.0f, "half the decay");

    // Along the plateau it eases over ten seconds, then rests at its end.
    const auto halfway = 1.0f - std::pow (0.5f, 4.0f);
    expectPoint (dotAt (0.3 + 5.0, -1.0), g.p2.x + halfway * (g.p3.x - g.p2.x), g.p2.y, "5 s into the sustain");
    expectPoint (dotAt (0.3 + 10.0, -1.0), g.p3.x, g.p3.y, "10 s into the sustain");
    expectPoint (dotAt (0.3 + 60.0, -1.0), g.p3.x, g.p3.y, "a minute into the sustain");

    // A release starts at the plateau's end, whatever the stage, and runs to p4.
    expectPoint (dotAt (0.05, 0.0), g.p3.x, g.p3.y, "released in the attack");
    expectPoint (dotAt (3.0, 0.25), (g.p3.x + g.p4.x) / 2.0f, (g.p3.y + g.p4.y) / 2.0f, "half the release");
    expectPoint (dotAt (3.0, 9.0), g.p4.x, g.p4.y, "after the release");

    dotAt (-1.0, -1.0);
    EXPECT_FALSE (curve().dotVisible);
}

TEST_F (CurveTest, StagesShorterThanAMillisecondCountAsOne)
{
    for (auto* id : { "attack", "decay", "release" })
        test.parameter (id).setValueNotifyingHost (0.0f);

    const auto g = curve().getGeometry();
    // Half a millisecond into an attack of zero length. Counted as one millisecond, that is
    // halfway up; a true zero would be a division by zero.
    test.processor.noteSeconds = 0.0005;
    test.processor.releaseSeconds = -1.0;
    curve().updatePlayhead();
    EXPECT_TRUE (std::isfinite (curve().dot.x) && std::isfinite (curve().dot.y));
    EXPECT_NEAR (curve().dot.y, (g.p0.y + g.p1.y) / 2.0f, 1.0e-3f);
}

TEST (EnvPanel, TheDotFollowsAPlayedNoteAndGoesWithIt)
{
    PanelUnderTest<EnvPanel> test;
    test.setPlain ("attack", 0.01f);
    test.setPlain ("decay", 0.05f);
    test.setPlain ("release", 0.1f);
    test.panel->timerCallback();
    auto& curve = *test.panel->pages[0].curve;
    EXPECT_FALSE (curve.dotVisible);

    auto& processor = test.processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    // The MIDI is taken by value and cleared after the first block, so the event sounds once and
    // the caller's buffer stays as it was.
    const auto render = [&] (int blocks, juce::MidiBuffer midi)
    {
        for (int i = 0; i < blocks; ++i)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    };

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // 20 x 512 / 48000 is about 0.213 s, past the 0.06 s of attack and decay, so the dot has just
    // set out along the plateau.
    render (20, noteOn);   // about 0.2 s: into the sustain
    test.panel->timerCallback();

    const auto g = curve.getGeometry();
    ASSERT_TRUE (curve.dotVisible);
    EXPECT_GE (curve.dot.x, g.p2.x);
    EXPECT_LT (curve.dot.x, g.p3.x);
    EXPECT_EQ (curve.dot.y, g.p2.y);

    juce::MidiBuffer noteOff;
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    render (1, noteOff);
    test.panel->timerCallback();
    ASSERT_TRUE (curve.dotVisible);
    // One block is about 10.7 ms, roughly a tenth of the 0.1 s release, so the dot lies a little
    // beyond p3 and within a fifth of the way to p4.
    EXPECT_NEAR (curve.dot.x, g.p3.x, 0.2f * (g.p4.x - g.p3.x));

    render (100, {});   // a second: the voice has ended
    test.panel->timerCallback();
    EXPECT_FALSE (curve.dotVisible);
    processor.releaseResources();
}

TEST (EnvPanel, PagesShowTheirOwnControls)
{
    PanelUnderTest<EnvPanel> test;

    for (int tab = 0; tab < 4; ++tab)
    {
        test.panel->setCurrentTab (tab);

        // Looks at every page for each tab, so a page that fails to hide its controls is caught as
        // well as one that fails to show them.
        for (int p = 0; p < 4; ++p)
        {
            const auto& page = test.panel->pages[(size_t) p];
            EXPECT_EQ (page.curve->isVisible(), p == tab);

            for (auto& row : page.dialRows)
                for (auto* dial : row)
                    EXPECT_EQ (dial->isVisible() && dial->nameLabel.isVisible(), p == tab) << dial->description;

            for (auto [menu, dial] : page.slots)
            {
                // A slot without a menu is unused and has no dial to check.
                if (menu == nullptr)
                    continue;

                EXPECT_EQ (menu->box.isVisible(), p == tab);
                EXPECT_FALSE (menu->nameLabel.isVisible());
                EXPECT_EQ (dial->isVisible(), p == tab);
            }
        }
    }

    // Env 4's routes: dials above their target menus, in three columns.
    const auto& env4 = test.panel->pages[3];
    // Columns are 100 px apart. The 60 px dial and the 92 px menu share a centre line: 234 + 30
    // and 218 + 46 are both 264.
    EXPECT_EQ (env4.slots[2].second->getBounds(), juce::Rectangle<int> (14 + 20 + 200, 162, 60, 60));
    EXPECT_EQ (env4.slots[2].first->box.getBounds(), juce::Rectangle<int> (18 + 200, 228, 92, 28));
    EXPECT_EQ (test.panel->pages[1].dialRows[1][1]->nameLabel.getBounds(), juce::Rectangle<int> (114, 316, 100, 16));
    EXPECT_EQ (test.panel->pages[1].dialRows[1][2]->accent, 2);
    EXPECT_EQ (env4.slots[0].second->accent, 3);
}

TEST (EnvPanel, Formatters)
{
    // The same value goes through both formatters. Pan is a whole percentage without clamping, so
    // -12 reads L 1200, and 0.4 percent either way reads Center. Bands keep the sign of the input
    // even when the digits round to zero, while an exact zero has none. Halves go to the even
    // digit: 0.25 gives +0.2.
    struct Case { double value; const char* pan; const char* bands; };
    const Case cases[] = {
        { 0.0, "Center", "0.0 bands" },
        { -0.004, "Center", "-0.0 bands" },
        { 0.004, "Center", "+0.0 bands" },
        { 0.04, "R 4", "+0.0 bands" },
        { -0.3, "L 30", "-0.3 bands" },
        { 0.25, "R 25", "+0.2 bands" },
        { 0.4, "R 40", "+0.4 bands" },
        { 1.0, "R 100", "+1.0 bands" },
        { -12.0, "L 1200", "-12.0 bands" },
        { 2.5, "R 250", "+2.5 bands" },
        { 0.125, "R 12", "+0.1 bands" },   // 12.5 rounds to the even 12
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (formatPan (c.value), c.pan) << c.value;
        EXPECT_EQ (formatSignedBands (c.value), c.bands) << c.value;
    }
}
