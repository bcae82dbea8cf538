// The performance panel with a real processor: the XY pad's presses, drags,
// throws and returns on a hand-stepped clock, its change gestures in every
// path, the live display, the route dials, the layout in both modes and the
// Z bar's two thumbs.

#include "editor/HelpTexts.h"
#include "editor/TessavinLookAndFeel.h"
#include "panels/PerformancePanel.h"
#include "tests/RenderFixture.h"
#include "tests/editor/RecordingContext.h"
#include "tests/panels/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    /** Counts the change gestures of a parameter and notices any that nest or end unopened. */
    struct GesturePairs : juce::AudioProcessorParameter::Listener
    {
        // Listens for as long as it lives, so it has to be destroyed before the parameter. In
        // these tests the processor belongs to the fixture and outlives each counter.
        explicit GesturePairs (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GesturePairs() override { parameter.removeListener (this); }

        // The listener interface demands this one too, but only gestures are counted.
        void parameterValueChanged (int, float) override {}

        void parameterGestureChanged (int, bool starting) override
        {
            if (starting)
            {
                // The flags latch because the count alone can hide a fault: begin, begin, end, end
                // finishes with open at 0, yet nested was set when open reached 2. In the same way
                // an end before its begin takes open to -1 and back to 0, but leaves unopened set.
                ++begins;
                if (++open > 1)
                    nested = true;
            }
            else
            {
                ++ends;
                if (--open < 0)
                    unopened = true;
            }
        }

        // Also true when no gesture happened at all, so callers that expect one check begins as
        // well.
        bool balanced() const { return open == 0 && ! nested && ! unopened; }

        juce::AudioProcessorParameter& parameter;
        int begins = 0, ends = 0, open = 0;
        bool nested = false, unopened = false;
    };

    /** A pad on which a test chooses the pointer of each event. */
    struct TwoPointerPad : PerformancePanel::XYPad
    {
        using XYPad::XYPad;

        int pointer = 0;

    protected:
        // The events built by mouseEventAt all come from the main mouse, so a second finger is
        // imitated here instead of in the event.
        int getSourceIndex (const juce::MouseEvent&) const override { return pointer; }
    };

    // A panel on a real processor, with time and timer ticks in the test's hands. The helpers call
    // the pad's mouse handlers directly; the outcome is then read from the bound parameters, from
    // the requests the pad leaves in processor.pad, and from the status log. The panel starts in
    // the full layout, with a return time of 200 ms.
    struct PadTest : public ::testing::Test
    {
        PadTest()
        {
            render.usePlainPatch();
            render.setParameter ("padReturn", 200.0f);
            panel = std::make_unique<PerformancePanel> (processor);
            // Ticks then come from the tests calling timerCallback themselves, which lets them
            // count the ticks exactly.
            panel->stopTimer();
            panel->setBounds (0, 0, 330, 510);
            panel->onStatus = status.callback();
            panel->pad.clock = clock.function();
            // Each test starts with no glide, start or stop pending, whatever the set-up above
            // left behind.
            clearRequests();
        }

        PerformancePanel::XYPad& pad() { return panel->pad; }

        /** A point of the pad for values 0..1 (Y up), in the pad's coordinates. */
        juce::Point<float> at (float x, float y)
        {
            // The values span the pad less a 12 px margin on each side. On the 302 x 226 pad that
            // is 278 x 202, so (0.5, 0.5) lands on (151, 113), and (0.37, 0.8) on about (114.9,
            // 52.4), as Y counts upwards.
            const auto w = (float) pad().getWidth() - 24.0f, h = (float) pad().getHeight() - 24.0f;
            return { 12.0f + w * x, 12.0f + h * (1.0f - y) };
        }

        void press (juce::Point<float> p) { pad().mouseDown (mouseEventAt (pad(), p)); }
        void drag (juce::Point<float> p) { pad().mouseDrag (mouseEventAt (pad(), p)); }
        void release (juce::Point<float> p) { pad().mouseUp (mouseEventAt (pad(), p)); }
        void doubleClick (juce::Point<float> p) { pad().mouseDoubleClick (mouseEventAt (pad(), p, 2)); }

        /** A drag from one value to another in steps of stepMs, ending at the last step. */
        void stroke (juce::Point<float> from, juce::Point<float> to, int steps, double stepMs)
        {
            // The press takes the current time and each drag comes stepMs later. The button stays
            // down, so a caller can let time pass before the release; that wait decides between a
            // throw and a return.
            press (at (from.x, from.y));
            for (int k = 1; k <= steps; ++k)
            {
                clock.now += stepMs;
                const auto t = (float) k / (float) steps;
                drag (at (from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
            }
        }

        // These are the parameter values, which a press or drag sets at once; the live position in
        // processor.pad can lag behind them during a glide.
        float x() const { return processor.bound.axis[0].position->load(); }
        float y() const { return processor.bound.axis[1].position->load(); }

        void clearRequests()
        {
            // A pending glide of zero seconds stands for no glide asked for, which is what the
            // tests compare against.
            processor.pad.pendingGlideSeconds.store (0.0f);
            processor.pad.startMotionRequested.store (false);
            processor.pad.stopMotionRequested.store (false);
            processor.pad.throwVelocityX.store (0.0f);
            processor.pad.throwVelocityY.store (0.0f);
        }

        // The order matters on destruction, which runs from the bottom up: the panel goes first,
        // while the clock and the log its callbacks point into, and the processor it works on,
        // still exist.
        RenderFixture render;
        TessavinAudioProcessor& processor = render.processor;
        ManualClock clock;
        StatusLog status;
        std::unique_ptr<PerformancePanel> panel;
    };
}

//==============================================================================
// Presses and drags

TEST_F (PadTest, APressGlidesOnlyWhenFarFromThePuckAndAlwaysStopsMotion)
{
    // The offsets below are pixels from this point, so the test stops here if the puck is not at
    // the centre.
    const auto puck = pad().getPuckCentre();
    ASSERT_EQ (puck, at (0.5f, 0.5f));

    struct Case
    {
        juce::Point<float> offset;
        bool glides;
    };

    // The limit is a straight-line distance of 13 px, and a press exactly on it does not glide.
    // The offset (9, 9.5) shows that the axes are combined: each is under 13, but the distance is
    // about 13.09, so it glides.
    for (const auto& c : { Case { { 0.0f, 0.0f }, false }, Case { { 12.9f, 0.0f }, false }, Case { { 0.0f, -13.0f }, false },
                           Case { { 9.0f, 9.5f }, true }, Case { { 0.0f, 13.1f }, true }, Case { { 120.0f, 80.0f }, true } })
    {
        // A press moves the parameters and with them the puck, so each case puts both back to the
        // centre before it measures.
        render.setParameter ("performX", 0.5f);
        render.setParameter ("performY", 0.5f);
        clearRequests();
        // Raised beforehand so that the check below proves the press withdraws a waiting start,
        // not just that it makes none.
        processor.pad.startMotionRequested.store (true);

        press (puck + c.offset);
        EXPECT_EQ (processor.pad.pendingGlideSeconds.load() > 0.0f, c.glides) << c.offset.toString();
        EXPECT_TRUE (processor.pad.stopMotionRequested.load()) << c.offset.toString();
        EXPECT_FALSE (processor.pad.startMotionRequested.load()) << c.offset.toString();
        // Ends the gesture, so the next case presses a free pad.
        release (puck + c.offset);
    }

    // The glide asked for is the pad's glide time; the return that follows the
    // release (a click does not throw) then asks for the return time.
    clearRequests();
    press (at (0.9f, 0.9f));
    EXPECT_FLOAT_EQ (processor.pad.pendingGlideSeconds.load(), 0.12f);
    release (at (0.9f, 0.9f));
    // The return overwrites the glide the press asked for: the fixture's 200 ms become 0.2 s.
    EXPECT_FLOAT_EQ (processor.pad.pendingGlideSeconds.load(), 0.2f);
}

TEST_F (PadTest, WhileAudioRunsThePressIsMeasuredFromTheLivePuck)
{
    processor.pad.liveX.store (0.9f);
    processor.pad.liveY.store (0.1f);
    // A counter that has moved since the last tick is how the panel knows that blocks are running.
    // The live values alone would not switch the puck over to them.
    processor.pad.updateCounter.store (5);
    panel->timerCallback();
    ASSERT_FALSE (pad().showParameters);
    EXPECT_LT (pad().getPuckCentre().getDistanceFrom (at (0.9f, 0.1f)), 1.0e-3f);

    // The parameters sit at the centre; a press there is far from the live puck.
    press (at (0.5f, 0.5f));
    EXPECT_GT (processor.pad.pendingGlideSeconds.load(), 0.0f);
    release (at (0.5f, 0.5f));

    clearRequests();
    // About 7 px from the live puck, inside the 13 px limit. The parameters are back at the
    // centre, over 100 px away, so a distance measured from them would have asked for a glide.
    press (at (0.9f, 0.1f) + juce::Point<float> (5.0f, 5.0f));
    EXPECT_EQ (processor.pad.pendingGlideSeconds.load(), 0.0f);
    release (at (0.9f, 0.1f));
}

TEST_F (PadTest, DragsSetBothAxesClampedToTheInnerArea)
{
    struct Case
    {
        juce::Point<float> point;   // in pad coordinates
        float x, y;
        const char* text;
    };

    // The inner area ends 12 px inside each edge, so the corners at 12 and at w - 12, h - 12
    // already give the full 0 or 1. The points 40 px outside the pad must give the same ends and
    // not run past them.
    const auto w = (float) pad().getWidth(), h = (float) pad().getHeight();
    const Case cases[] = {
        { at (0.37f, 0.8f), 0.37f, 0.8f, "X: 37%, Y: 80%" },
        { { 12.0f, 12.0f }, 0.0f, 1.0f, "X: 0%, Y: 100%" },          // the top edge is Y = 1
        { { -40.0f, h + 40.0f }, 0.0f, 0.0f, "X: 0%, Y: 0%" },
        { { w + 40.0f, -40.0f }, 1.0f, 1.0f, "X: 100%, Y: 100%" },
        { { w - 12.0f, h - 12.0f }, 1.0f, 0.0f, "X: 100%, Y: 0%" },
    };

    // One press serves all the cases: they are successive drags of a single gesture, each
    // replacing the values of the one before.
    press (at (0.5f, 0.5f));
    for (const auto& c : cases)
    {
        drag (c.point);
        EXPECT_NEAR (x(), c.x, 1.0e-5f) << c.text;
        EXPECT_NEAR (y(), c.y, 1.0e-5f) << c.text;
        EXPECT_EQ (status.last().text, c.text);
        EXPECT_EQ (status.last().key, "performancePad");
    }
    release (cases[0].point);
}

//==============================================================================
// Releases

TEST_F (PadTest, ReleaseVelocityComesFromTheLast100Ms)
{
    struct Sample
    {
        double time;
        float x, y;
    };

    struct Case
    {
        const char* name;
        std::vector<Sample> samples;
        double releaseAt;
        juce::Point<float> expected;
    };

    // Samples are x and y at a time in ms; the results are pad widths or heights per second. Less
    // than 10 ms between the first and last sample gives zero; at 10 ms, 0.1 / 0.01 s is 10. The
    // newest sample may be at most 100 ms old at release: 120 - 20 still counts, 120.5 - 20 does
    // not. The span reaches back from the newest sample, not from the release, so at 120 the
    // sample at 0 is used: 0.4 / 0.02 s is 20. In the last case it starts at 150: 0.1 / 0.1 s is
    // 1.
    const std::vector<Case> cases = {
        { "one sample", { { 0, 0.2f, 0.2f } }, 5, {} },
        { "two samples 9 ms apart", { { 0, 0.2f, 0.2f }, { 9, 0.3f, 0.2f } }, 9, {} },
        { "two samples 10 ms apart", { { 0, 0.2f, 0.2f }, { 10, 0.3f, 0.1f } }, 10, { 10.0f, -10.0f } },
        { "held still after the flick", { { 0, 0.2f, 0.2f }, { 20, 0.6f, 0.2f } }, 120.5, {} },
        { "released within the window", { { 0, 0.2f, 0.2f }, { 20, 0.6f, 0.2f } }, 120, { 20.0f, 0.0f } },
        { "only the last 100 ms count", { { 0, 0.0f, 0.0f }, { 50, 0.5f, 0.0f }, { 150, 0.6f, 0.0f }, { 250, 0.7f, 0.0f } },
          250, { 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        // Setting the count to zero is enough to forget the case before; the old entries stay in
        // the ring but are no longer counted.
        pad().dragCount = 0;
        for (const auto& s : c.samples)
        {
            // Fills the ring as a drag would: the slot is the running count modulo 16, and the
            // count itself keeps growing.
            pad().dragHistory[(size_t) (pad().dragCount % 16)] = { 1000.0 + s.time, s.x, s.y };
            ++pad().dragCount;
        }

        const auto v = pad().estimateVelocity (1000.0 + c.releaseAt);
        EXPECT_NEAR (v.x, c.expected.x, 1.0e-3f) << c.name;
        EXPECT_NEAR (v.y, c.expected.y, 1.0e-3f) << c.name;
    }

    // The ring keeps the 16 newest samples: 40 drags, the last 16 spaced 5 ms.
    pad().dragCount = 0;
    for (int i = 0; i < 40; ++i)
    {
        pad().dragHistory[(size_t) (pad().dragCount % 16)] = { 1000.0 + 5.0 * i, i < 24 ? 0.0f : 0.01f * (float) (i - 24), 0.0f };
        ++pad().dragCount;
    }
    // Samples 24 to 39 remain, which is 0.15 over 75 ms, or 2 per second. The 100 ms limit alone
    // would reach back to sample 19, still at 0, and give 0.15 / 0.1 s = 1.5, so this result shows
    // the ring's size at work.
    EXPECT_NEAR (pad().estimateVelocity (1000.0 + 5.0 * 39).x, 0.15f / 0.075f, 1.0e-3f);
}

TEST_F (PadTest, AFlickThrowsWithMotionAndReturnsWithout)
{
    struct Case
    {
        float motion;          // 0 Off, 1 Orbit, 2 Bounce
        float padReturn;       // ms
        bool throws;
        bool returns;
    };

    // Motion takes precedence: with it on, a fast release throws even though a return time is set.
    // With it off, the return time decides between going back to the centre and staying put.
    for (const auto& c : { Case { 1.0f, 200.0f, true, false }, Case { 2.0f, 200.0f, true, false },
                           Case { 0.0f, 200.0f, false, true }, Case { 0.0f, 0.0f, false, false } })
    {
        SCOPED_TRACE ("motion " + juce::String (c.motion) + ", return " + juce::String (c.padReturn));
        render.setParameter ("padMotion", c.motion);
        render.setParameter ("padReturn", c.padReturn);
        clearRequests();
        status.entries.clear();

        // 0.3 of the pad in 60 ms to the right: 5 per second.
        stroke ({ 0.2f, 0.5f }, { 0.5f, 0.5f }, 6, 10.0);
        release (at (0.5f, 0.5f));

        EXPECT_EQ (processor.pad.startMotionRequested.load(), c.throws);
        if (c.throws)
        {
            // The throw carries the release velocity on to the audio side: 0.3 in 0.06 s along X,
            // and nothing along Y.
            EXPECT_NEAR (processor.pad.throwVelocityX.load(), 5.0f, 0.01f);
            EXPECT_NEAR (processor.pad.throwVelocityY.load(), 0.0f, 0.01f);
        }

        if (c.returns)
        {
            EXPECT_EQ (x(), 0.5f);
            EXPECT_EQ (y(), 0.5f);
            // The stroke itself ends at the centre, so the position cannot tell a return from
            // staying put. The glide of 0.2 s, the return time, can.
            EXPECT_FLOAT_EQ (processor.pad.pendingGlideSeconds.load(), 0.2f);
            EXPECT_EQ (status.last().text, "X: 50%, Y: 50%");
        }
        else
        {
            EXPECT_EQ (status.last().text, "X: 50%, Y: 50%");   // the last drag's own text
            // One message for the press and one for each of the six drags, which means the release
            // posted none.
            EXPECT_EQ (status.entries.size(), 7u);
        }
        // -1 means that no pointer holds the pad; whichever way a release goes, it has to free it.
        EXPECT_EQ (pad().touchIndex, -1);
    }
}

TEST_F (PadTest, HoldingStillBeforeLettingGoReturnsInsteadOfThrowing)
{
    render.setParameter ("padMotion", 1.0f);
    stroke ({ 0.2f, 0.2f }, { 0.8f, 0.9f }, 5, 10.0);
    // The stroke was fast enough to throw, 0.6 across in 50 ms. One millisecond more than the 100
    // ms limit makes its newest sample too old, so the velocity is zero and the release falls
    // through to the return.
    clock.now += 101.0;
    release (at (0.8f, 0.9f));

    EXPECT_FALSE (processor.pad.startMotionRequested.load());
    EXPECT_EQ (x(), 0.5f);
    EXPECT_EQ (y(), 0.5f);
    EXPECT_EQ (status.last().text, "X: 50%, Y: 50%");

    // A slow drag (under 0.5 per second) does not throw either.
    clearRequests();
    // 0.02 in 50 ms is 0.4 per second: a real velocity, but below the throwing limit.
    stroke ({ 0.5f, 0.5f }, { 0.52f, 0.5f }, 5, 10.0);
    release (at (0.52f, 0.5f));
    EXPECT_FALSE (processor.pad.startMotionRequested.load());
}

TEST_F (PadTest, ADoubleClickRecentres)
{
    press (at (0.1f, 0.9f));
    // With the return switched off before the release, the puck stays in the corner, so the
    // double-click has somewhere to bring it back from.
    render.setParameter ("padReturn", 0.0f);
    release (at (0.1f, 0.9f));
    ASSERT_NEAR (x(), 0.1f, 1.0e-5f);
    clearRequests();

    doubleClick (at (0.1f, 0.9f));
    EXPECT_EQ (x(), 0.5f);
    EXPECT_EQ (y(), 0.5f);
    EXPECT_TRUE (processor.pad.stopMotionRequested.load());
    // This is the pad's glide time, the one a far press uses, and not the return time, which is
    // zero here.
    EXPECT_FLOAT_EQ (processor.pad.pendingGlideSeconds.load(), 0.12f);
    EXPECT_EQ (status.last().text, "X: 50%, Y: 50%");
    EXPECT_EQ (status.last().key, "performancePad");
}

//==============================================================================
// Pointers and gestures

TEST_F (PadTest, ASecondPointerOrADoubleClickDuringAGestureChangesNothing)
{
    TwoPointerPad twoPointers (processor);
    // The same size as the panel's own pad, since at() works out its points from that one.
    twoPointers.setBounds (0, 0, 302, 226);
    twoPointers.clock = clock.function();
    GesturePairs gx (*processor.parameters.getParameter ("performX"));
    GesturePairs gy (*processor.parameters.getParameter ("performY"));
    render.setParameter ("padMotion", 1.0f);

    const auto event = [&] (int pointer, juce::Point<float> p, int clicks = 1)
    {
        // The pointer has to be set before the handler runs, because the pad asks for it while
        // handling the event.
        twoPointers.pointer = pointer;
        return mouseEventAt (twoPointers, p, clicks);
    };

    twoPointers.mouseDown (event (0, at (0.3f, 0.3f)));
    ASSERT_EQ (twoPointers.touchIndex, 0);
    // Drops what the owner's own press asked for, so that anything pending further down must come
    // from the events that should be ignored.
    clearRequests();

    twoPointers.mouseDown (event (1, at (0.9f, 0.9f)));
    twoPointers.mouseDrag (event (1, at (0.8f, 0.1f)));
    twoPointers.mouseUp (event (1, at (0.8f, 0.1f)));
    twoPointers.mouseDoubleClick (event (1, at (0.8f, 0.1f), 2));
    // The second of these double-clicks comes from the owner itself: while its press is held, that
    // must not recentre the pad either.
    twoPointers.mouseDoubleClick (event (0, at (0.8f, 0.1f), 2));

    EXPECT_NEAR (x(), 0.3f, 1.0e-5f);
    EXPECT_NEAR (y(), 0.3f, 1.0e-5f);
    EXPECT_EQ (twoPointers.touchIndex, 0);
    EXPECT_EQ (processor.pad.pendingGlideSeconds.load(), 0.0f);
    EXPECT_FALSE (processor.pad.stopMotionRequested.load());
    EXPECT_EQ (gx.begins, 1);
    EXPECT_EQ (gy.begins, 1);
    // The gesture is still open: the other pointer's release must not end it for the owner.
    EXPECT_EQ (gx.ends, 0);

    // The owner still drags and releases.
    twoPointers.mouseDrag (event (0, at (0.6f, 0.4f)));
    EXPECT_NEAR (x(), 0.6f, 1.0e-5f);
    twoPointers.mouseUp (event (0, at (0.6f, 0.4f)));
    EXPECT_EQ (twoPointers.touchIndex, -1);
    EXPECT_TRUE (gx.balanced());
    EXPECT_TRUE (gy.balanced());

    // Now the second pointer may take the pad.
    twoPointers.mouseDown (event (1, at (0.2f, 0.2f)));
    // The release cleared the owner, so any pointer index can take over, not just the one that had
    // the pad first.
    EXPECT_EQ (twoPointers.touchIndex, 1);
    twoPointers.mouseUp (event (1, at (0.2f, 0.2f)));
}

TEST_F (PadTest, GestureBeginsAndEndsPairUpInEveryPath)
{
    auto& xParameter = *processor.parameters.getParameter ("performX");
    auto& yParameter = *processor.parameters.getParameter ("performY");

    // Each path is a way for a gesture to end: a plain release, a return, a throw, staying without
    // motion, a recentring, or the pad going away. The flicks cover 0.8 in 40 ms, far above the
    // throwing speed, and each sets the motion it needs because parameter values carry over from
    // path to path. In the drag path, waiting 200 ms before the release rules out a throw.
    const std::vector<std::pair<const char*, std::function<void()>>> paths = {
        { "press and release", [&] { press (at (0.2f, 0.3f)); release (at (0.2f, 0.3f)); } },
        { "drag and return", [&] { stroke ({ 0.2f, 0.2f }, { 0.3f, 0.3f }, 3, 50.0); clock.now += 200.0; release ({}); } },
        { "flick and throw", [&] { render.setParameter ("padMotion", 2.0f); stroke ({ 0.1f, 0.1f }, { 0.9f, 0.9f }, 4, 10.0); release ({}); } },
        { "flick, motion off", [&] { render.setParameter ("padMotion", 0.0f); stroke ({ 0.1f, 0.1f }, { 0.9f, 0.9f }, 4, 10.0); release ({}); } },
        { "double-click", [&] { doubleClick (at (0.5f, 0.5f)); } },
        { "click, click, double-click", [&] { press ({}); release ({}); press ({}); release ({}); doubleClick ({}); } },
        { "panel destroyed mid-gesture", [&] { press (at (0.7f, 0.7f)); drag (at (0.6f, 0.6f)); panel.reset(); } },
    };

    for (const auto& [name, path] : paths)
    {
        // New counters for each path, so a fault shows under the name of the path that caused it.
        // They listen to the processor's parameters, and so still hear a gesture that ends in the
        // panel's destructor.
        GesturePairs gx (xParameter), gy (yParameter);
        if (panel == nullptr)
        {
            panel = std::make_unique<PerformancePanel> (processor);
            panel->setBounds (0, 0, 330, 510);
            panel->pad.clock = clock.function();
        }

        path();

        // A path that opened no gesture would count as balanced, so at least one is required.
        EXPECT_GT (gx.begins, 0) << name;
        EXPECT_TRUE (gx.balanced()) << name << ": " << gx.begins << " begins, " << gx.ends << " ends";
        EXPECT_TRUE (gy.balanced()) << name << ": " << gy.begins << " begins, " << gy.ends << " ends";
    }

    // A pad of its own, destroyed while a press holds it.
    GesturePairs gx (xParameter), gy (yParameter);
    {
        PerformancePanel::XYPad lonePad (processor);
        lonePad.setBounds (0, 0, 302, 226);
        lonePad.mouseDown (mouseEventAt (lonePad, { 50.0f, 50.0f }));
        // Makes sure there is an open gesture for the destructor to close when the scope ends.
        ASSERT_EQ (gx.open, 1);
    }
    // The pad's destructor has to end what its press began; otherwise the host would go on
    // treating both parameters as being held.
    EXPECT_TRUE (gx.balanced());
    EXPECT_TRUE (gy.balanced());
}

//==============================================================================
// Live display

TEST_F (PadTest, ThePuckShowsTheLivePositionWhileBlocksRunAndTheParametersAfterSixStillTicks)
{
    // A long glide leaves a wide gap between the live puck and the parameters, and with no return
    // the parameters stay at 0.9 after the release.
    render.setParameter ("padGlide", 1000.0f);
    render.setParameter ("padReturn", 0.0f);
    press (at (0.9f, 0.9f));
    render.render (480);
    release (at (0.9f, 0.9f));

    // Blocks run: the puck is partway along the one-second glide.
    render.render (4800);
    panel->timerCallback();
    ASSERT_FALSE (pad().showParameters);
    const auto live = pad().getPuckValue();
    EXPECT_EQ (live.x, processor.pad.liveX.load());
    // The puck has left the centre but is well short of 0.9, so it cannot be showing the
    // parameter.
    EXPECT_GT (live.x, 0.5f);
    EXPECT_LT (live.x, 0.7f);

    // Audio stops: five still ticks keep the live puck, the sixth shows the parameters.
    for (int tick = 1; tick <= 5; ++tick)
    {
        // Nothing is rendered between these ticks, so the block counter stands still and each one
        // adds to the run of still ticks.
        panel->timerCallback();
        EXPECT_FALSE (pad().showParameters) << "tick " << tick;
    }
    panel->timerCallback();
    EXPECT_TRUE (pad().showParameters);
    EXPECT_NEAR (pad().getPuckValue().x, 0.9f, 1.0e-5f);

    // One more block and it follows the audio again.
    render.render (480);
    // One tick with a moved counter is enough to switch back; only the other direction waits.
    panel->timerCallback();
    EXPECT_FALSE (pad().showParameters);
}

TEST_F (PadTest, TheTimerReReadsTheRouteMenus)
{
    // The first index is the axis (X, Y, Z), the second the route on it, so this is the menu for
    // performYTarget2.
    auto* menu = panel->routes[1][1].menu;
    ASSERT_NE (menu, nullptr);
    render.setParameter ("performYTarget2", (float) modTilt);
    panel->timerCallback();
    // Item ids are one above the target number, because a combo box keeps id 0 for no selection.
    EXPECT_EQ (menu->box.getSelectedId(), modTilt + 1);
}

//==============================================================================
// Route columns

TEST_F (PadTest, DepthAndVelocityDialsReturnToZeroOnAltClickAndDoubleClick)
{
    // Must stay in the order in which the dials are gathered below: axis by axis, first route
    // before second, and the velocity dial, which belongs to no route, at the end. The ids and
    // dials are matched by index alone.
    const char* ids[] = { "performXDepth", "performXDepth2", "performYDepth", "performYDepth2", "performZDepth",
                          "performZVelocity" };
    std::vector<TabbedPanel::DialSlider*> dials;
    for (auto& axis : panel->routes)
        for (auto& route : axis)
            if (route.dial != nullptr)
                dials.push_back (route.dial);
    dials.push_back (panel->velocityDial);
    ASSERT_EQ (dials.size(), 6u);

    for (size_t i = 0; i < dials.size(); ++i)
    {
        auto& dial = *dials[i];

        for (const bool altClick : { true, false })
        {
            // Set again for each kind of click, or the second would find the dial already at zero
            // and prove nothing. The check that follows also shows that the dial tracks its
            // parameter.
            render.setParameter (ids[i], 0.6f);
            ASSERT_NEAR (dial.getValue(), 0.6, 1.0e-6) << ids[i];

            if (altClick)
                dial.mouseDown (mouseEventAt (dial, { 30.0f, 30.0f }, 1,
                                              juce::ModifierKeys (juce::ModifierKeys::altModifier
                                                                  | juce::ModifierKeys::leftButtonModifier)));
            else
                dial.mouseDoubleClick (mouseEventAt (dial, { 30.0f, 30.0f }, 2));

            EXPECT_EQ (render.getParameter (ids[i]), 0.0f) << ids[i] << (altClick ? ", Alt-click" : ", double-click");
        }
    }
}

TEST_F (PadTest, TheRouteColumnsNameTheirControls)
{
    std::map<juce::String, juce::String> registered;
    panel->registerControls ([&] (juce::Component& c, const juce::String& label, const juce::String& key, ValueFormatter)
                             {
                                 // The Z bar and its label register under the same name, so a
                                 // marker after the bar keeps them apart in the map. The dials are
                                 // filed under their own description, and other controls are left
                                 // out.
                                 if (&c == &panel->pad || &c == &panel->zBar || &c == &panel->zLabel)
                                     registered[label + "|" + juce::String (&c == &panel->zLabel ? "label" : "")] = key;
                                 else if (auto* dial = dynamic_cast<TabbedPanel::DialSlider*> (&c))
                                     registered[dial->description] = key;
                             },
                             [] (juce::Label&, juce::Slider&) {});

    // Looking up a name that was not registered gives an empty key, so a missing control fails the
    // comparison.
    EXPECT_EQ (registered["XY pad|"], "performancePad");
    EXPECT_EQ (registered["Z|"], "performZ");
    EXPECT_EQ (registered["Z|label"], "performZ");
    EXPECT_EQ (registered["X depth 1"], "performanceDepth");
    EXPECT_EQ (registered["Y depth 2"], "performanceDepth");
    EXPECT_EQ (registered["Z depth"], "performanceDepth");
    EXPECT_EQ (registered["Z velocity"], "performZVelocity");

    EXPECT_EQ (panel->routes[0][1].menu->description, "X target 2");
    EXPECT_EQ (panel->routes[2][0].menu->description, "Z target");
    // Z has one route where X and Y have two. Its second slot stays empty, which is why loops over
    // the routes test for null first.
    EXPECT_EQ (panel->routes[2][1].menu, nullptr);
    EXPECT_EQ (panel->routes[2][1].dial, nullptr);

    for (const auto* key : { "performancePad", "performZ", "performanceTarget", "performanceDepth", "performZVelocity" })
        EXPECT_TRUE (helpTextFor (key).isNotEmpty()) << key;
}

//==============================================================================
// Layout and drawing

TEST_F (PadTest, TheFullLayoutPlacesEveryRouteRow)
{
    using R = juce::Rectangle<int>;
    // The pad ends at 230 and the Z row starts 4 px below it, at 234.
    EXPECT_EQ (panel->pad.getBounds(), R (14, 4, 302, 226));
    EXPECT_EQ (panel->zLabel.getBounds(), R (10, 234, 20, 28));
    EXPECT_EQ (panel->zBar.getBounds(), R (25, 234, 280, 28));

    for (int a = 0; a < 3; ++a)
    {
        // Three columns, each 100 px wide, starting at 14. In each the dials are inset by 20 px
        // and the menus by 4, and the second row lies 110 px below the first: 290 becomes 400, 356
        // becomes 466.
        EXPECT_EQ (panel->axisLabels[(size_t) a].getBounds(), R (14 + 100 * a, 266, 100, 16));
        EXPECT_TRUE (panel->axisLabels[(size_t) a].isVisible());
    }

    EXPECT_EQ (panel->routes[0][0].dial->getBounds(), R (34, 290, 60, 60));
    EXPECT_EQ (panel->routes[0][0].menu->box.getBounds(), R (18, 356, 92, 28));
    EXPECT_EQ (panel->routes[1][1].dial->getBounds(), R (134, 400, 60, 60));
    EXPECT_EQ (panel->routes[1][1].menu->box.getBounds(), R (118, 466, 92, 28));
    // In the Z column the velocity dial takes the upper row, with its name where the other columns
    // have a menu. The single Z route therefore sits in the lower row, although it is route 0.
    EXPECT_EQ (panel->velocityDial->getBounds(), R (234, 290, 60, 60));
    EXPECT_EQ (panel->velocityDial->nameLabel.getBounds(), R (214, 356, 100, 28));
    EXPECT_EQ (panel->routes[2][0].dial->getBounds(), R (234, 400, 60, 60));
    EXPECT_EQ (panel->routes[2][0].menu->box.getBounds(), R (218, 466, 92, 28));

    EXPECT_TRUE (panel->velocityDial->isVisible());
    EXPECT_TRUE (panel->velocityDial->nameLabel.isVisible());
    EXPECT_EQ (panel->velocityDial->nameLabel.getText(), "Velocity");
    for (auto& axis : panel->routes)
        for (auto& route : axis)
            if (route.dial != nullptr)
            {
                EXPECT_TRUE (route.dial->isVisible());
                // A route's dial and menu show no names of their own; the velocity dial, which has
                // no menu below it, does.
                EXPECT_FALSE (route.dial->nameLabel.isVisible());
                EXPECT_TRUE (route.menu->box.isVisible());
                EXPECT_FALSE (route.menu->nameLabel.isVisible());
            }
}

TEST_F (PadTest, CompactModeShowsOnlyALargerPadAndZBar)
{
    panel->setSize (330, 400);
    panel->setCompact (true);

    using R = juce::Rectangle<int>;
    // The pad grows by 86 px to end at 316, the Z bar starts at 320 as before with a 4 px gap, and
    // its 60 px leave 20 free at the bottom of the 400 px panel.
    EXPECT_EQ (panel->pad.getBounds(), R (14, 4, 302, 312));
    EXPECT_EQ (panel->zLabel.getBounds(), R (10, 320, 20, 60));
    EXPECT_EQ (panel->zBar.getBounds(), R (25, 320, 280, 60));
    EXPECT_TRUE (panel->pad.isVisible());
    EXPECT_TRUE (panel->zBar.isVisible());
    EXPECT_TRUE (panel->zLabel.isVisible());

    for (auto& label : panel->axisLabels)
        EXPECT_FALSE (label.isVisible());
    EXPECT_FALSE (panel->velocityDial->isVisible());
    EXPECT_FALSE (panel->velocityDial->nameLabel.isVisible());
    for (auto& axis : panel->routes)
        for (auto& route : axis)
            if (route.dial != nullptr)
            {
                EXPECT_FALSE (route.dial->isVisible());
                EXPECT_FALSE (route.menu->box.isVisible());
            }

    // The hidden rows keep their places.
    EXPECT_EQ (panel->routes[0][0].dial->getBounds(), R (34, 290, 60, 60));

    // The panel is still 400 px high here, so the full layout comes back with the same bounds
    // whatever the height.
    panel->setCompact (false);
    EXPECT_EQ (panel->pad.getBounds(), R (14, 4, 302, 226));
    EXPECT_TRUE (panel->velocityDial->isVisible());
    EXPECT_TRUE (panel->routes[2][0].menu->box.isVisible());
}

namespace
{
    /** The widths of the filled ellipses of a painting, in the colours given. */
    std::vector<float> discWidths (const RecordingContext& context, juce::Colour colour)
    {
        // Looks at solid fills of exactly this colour, alpha included, so a translucent halo does
        // not count as the disc it surrounds. Other shapes match too, which the track check below
        // relies on.
        std::vector<float> widths;
        for (const auto& f : context.paths)
            if (f.fill.isColour() && f.fill.colour == colour)
                widths.push_back (f.path.getBounds().getWidth());
        return widths;
    }
}

TEST_F (PadTest, TheZBarTakesThePuckAsItsThumbWhenTall)
{
    TessavinLookAndFeel lookAndFeel;
    lookAndFeel.scheme = &Palette::dark;
    panel->setLookAndFeel (&lookAndFeel);
    render.setParameter ("performZ", 0.5f);
    const auto value = Palette::dark.get (Palette::Role::value);

    for (const bool compactMode : { false, true })
    {
        panel->setCompact (compactMode);
        // Larger than the bar in either mode, so no shape is cut off at the edge. The checks read
        // the recorded paths and not the pixels.
        const juce::Image image (juce::Image::ARGB, 400, 100, true);
        RecordingContext context (image);
        {
            juce::Graphics g (context);
            panel->zBar.paint (g);
        }

        const auto track = discWidths (context, Palette::dark.get (Palette::Role::selection));
        ASSERT_EQ (track.size(), 1u);

        if (compactMode)
        {
            // The tall bar's thumb is two discs, a translucent halo of 26 px and a solid core of
            // 12 px. The low bar has a single brighter disc of 14 px and no halo.
            EXPECT_EQ (discWidths (context, value.withAlpha (0.3f)), std::vector<float> { 26.0f });
            EXPECT_EQ (discWidths (context, value), std::vector<float> { 12.0f });
        }
        else
        {
            EXPECT_EQ (discWidths (context, value.brighter (0.5f)), std::vector<float> { 14.0f });
            EXPECT_TRUE (discWidths (context, value.withAlpha (0.3f)).empty());
        }

        // The track is 6 px thick, 12 px when tall.
        for (const auto& f : context.paths)
        {
            if (f.fill.isColour() && f.fill.colour == Palette::dark.get (Palette::Role::selection))
            {
                EXPECT_NEAR (f.path.getBounds().getHeight(), compactMode ? 12.0f : 6.0f, 0.01f);
            }
        }
    }

    // The panel lives until the fixture is torn down, longer than the local look and feel, so it
    // must let go of it first.
    panel->setLookAndFeel (nullptr);
}

TEST_F (PadTest, ThePuckIsDrawnWhereTheValuesAre)
{
    TessavinLookAndFeel lookAndFeel;
    lookAndFeel.scheme = &Palette::light;
    panel->setLookAndFeel (&lookAndFeel);
    render.setParameter ("performX", 0.25f);
    render.setParameter ("performY", 1.0f);

    const juce::Image image (juce::Image::ARGB, 302, 226, true);
    RecordingContext context (image);
    {
        juce::Graphics g (context);
        panel->pad.paint (g);
    }

    const auto value = Palette::light.get (Palette::Role::value);
    int discs = 0;
    for (const auto& f : context.paths)
        if (f.fill.isColour() && f.fill.colour == value)
        {
            // Centred on (12 + 278 / 4, 12): clipped to the pad's inner area above the centre.
            const auto b = f.path.getBounds();
            // That is 81.5, a quarter of the way across the inner area.
            EXPECT_NEAR (b.getCentreX(), 12.0f + 278.0f * 0.25f, 0.5f);
            // The clip cuts away the upper half of the disc, so the centre of its bounds is no
            // longer the puck's. The lower edge is intact: 12 plus the radius of 6.
            EXPECT_NEAR (b.getBottom(), 12.0f + 6.0f, 0.5f);
            ++discs;
        }
    // Without a count the loop would also pass if no disc had been drawn.
    EXPECT_EQ (discs, 1);

    panel->setLookAndFeel (nullptr);
}

TEST_F (PadTest, LabelsDarkenDownTheFaceplateOnlyInTheHardwareScheme)
{
    juce::Component canvas;
    canvas.getProperties().set ("menuParent", true);
    canvas.setBounds (0, 0, 1355, 854);
    canvas.addAndMakeVisible (*panel);
    // The shading depends on where a label lies in the whole canvas, so the panel is put at a
    // known place and its top, 54, goes into the sums below.
    panel->setTopLeftPosition (371, 54);
    TessavinLookAndFeel lookAndFeel;
    canvas.setLookAndFeel (&lookAndFeel);

    const auto text = Palette::hardware.get (Palette::Role::labelText);
    const auto zCentre = 54.0f + 234.0f + 14.0f;
    // The centre is at 54 + 234 + 14 = 302, so the factor is 0.93 - 0.08 x 247 / 440, about 0.885
    // of the scheme's label brightness. Labels further down get a smaller factor.
    EXPECT_NEAR (panel->zLabel.findColour (juce::Label::textColourId).getBrightness(),
                 text.getBrightness() * (0.93f - 0.08f * (zCentre - 55.0f) / 440.0f), 0.01f);
    EXPECT_TRUE (panel->axisLabels[0].isColourSpecified (juce::Label::textColourId));

    lookAndFeel.scheme = &Palette::cobalt;
    // Assigning the scheme pointer tells no component about it; this call makes the labels choose
    // their colours again.
    canvas.sendLookAndFeelChange();
    // The label's own colour has to be removed, not just replaced, so that it takes the one from
    // the look and feel again.
    EXPECT_FALSE (panel->zLabel.isColourSpecified (juce::Label::textColourId));
    EXPECT_FALSE (panel->axisLabels[2].isColourSpecified (juce::Label::textColourId));

    // The look and feel is destroyed before the canvas, and the canvas before the panel, so both
    // ties are undone while all three still exist.
    canvas.setLookAndFeel (nullptr);
    canvas.removeChildComponent (panel.get());
}
