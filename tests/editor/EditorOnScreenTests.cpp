// Behaviours that need the editor in a real window: the keyboard focus after a
// target list closes, a mouse drag on the Bands dial, and the velocity of a
// press on the on-screen keyboard. Run under a virtual screen as a ctest
// process of their own (see cmake/Tests.cmake); the discovered copies stay
// disabled.

#include "tests/editor/EditorOnScreen.h"
#include "tests/editor/EditorViews.h"

#include <vector>

TEST (EditorOnScreen, DISABLED_EscapeOnAnOpenTargetListGivesTheFocusBackToTheMenu)
{
    EditorUnderTest test;
    EditorOnScreen screen (*test.editor);
    auto& panel = test.editor->performancePanel;

    int targetMenus = 0;

    for (int i = 0; i < panel.getNumMenus(); ++i)
    {
        auto& menu = panel.getMenu (i);

        if (! menu.targetMenu || ! menu.box.isShowing())
            continue;

        SCOPED_TRACE (menu.description);
        const auto before = menu.box.getSelectedId();

        screen.clickOn (menu.box);
        auto* list = panel.getOpenTargetList();
        ASSERT_NE (list, nullptr);
        EXPECT_TRUE (list->hasKeyboardFocus (true));

        screen.press (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (panel.getOpenTargetList(), nullptr);
        EXPECT_TRUE (menu.box.hasKeyboardFocus (true));
        EXPECT_EQ (menu.box.getSelectedId(), before);   // nothing chosen
        ++targetMenus;
    }

    EXPECT_EQ (targetMenus, 5);   // two routes for X and Y, one for Z
}

TEST (EditorOnScreen, DISABLED_ADragOnTheBandsDialMovesItAndSetsTheEdgeMark)
{
    EditorUnderTest test;
    EditorOnScreen screen (*test.editor);
    auto& editor = *test.editor;
    auto& edge = editor.harmonicBank.edgeOverlay;

    double now = 100000.0;
    edge.clock = [&now] { return now; };
    editor.harmonicBank.refreshLiveValues();
    ASSERT_EQ (edge.opacity, 0.0f);

    // Down over the dial lowers the band count, up raises it again.
    for (const int distance : { 60, -40 })
    {
        SCOPED_TRACE (distance);
        const auto before = editor.bandsDial.getValue();
        const auto centre = editor.bandsDial.getLocalBounds().getCentre();
        screen.drag (editor.bandsDial, centre, centre + juce::Point<int> (0, distance), 6);

        const auto after = editor.bandsDial.getValue();
        EXPECT_TRUE (distance > 0 ? after < before : after > before) << before << " to " << after;
        EXPECT_NEAR (test.processor->parameters.getRawParameterValue ("bandCount")->load(), after, 1.0e-4);

        // The hand on the dial lit the edge mark, at the new band count.
        now = juce::Time::getMillisecondCounterHiRes();
        EXPECT_GT (edge.activityTime, now - 5000.0);
        editor.harmonicBank.refreshLiveValues();
        now += 60.0;
        editor.harmonicBank.refreshLiveValues();
        EXPECT_GT (edge.opacity, 0.0f);
        EXPECT_NEAR (edge.edgeBandCount, (float) after, 0.01f);

        // Still, it fades away again.
        now += 2000.0;
        editor.harmonicBank.refreshLiveValues();
        now += 100.0;
        editor.harmonicBank.refreshLiveValues();
        now += 100.0;
        editor.harmonicBank.refreshLiveValues();
        now += 100.0;
        editor.harmonicBank.refreshLiveValues();
        EXPECT_EQ (edge.opacity, 0.0f);
    }
}

namespace
{
    /** Records the velocity of every note that starts. */
    struct NoteOnRecorder : public juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity) override { notes.push_back ({ note, velocity }); }
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

        std::vector<std::pair<int, float>> notes;
    };
}

TEST (EditorOnScreen, DISABLED_LowOnAKeyIsLoud)
{
    // The on-screen keyboard is the tablet layout's, on its settings page.
    ScopedStandaloneMode tablet (1);
    EditorUnderTest test;
    auto& editor = *test.editor;
    ASSERT_TRUE (editor.keyboardMode);
    EditorOnScreen screen (editor);
    editor.showSettingsPage (true);
    EditorOnScreen::settle();

    auto& keyboard = editor.playKeyboard;
    ASSERT_TRUE (keyboard.isShowing());

    NoteOnRecorder recorder;
    test.processor->keyboardState.addListener (&recorder);

    // The first white key, low (near the player) and high (near the black keys' ends).
    const auto keyWidth = juce::roundToInt (keyboard.getKeyWidth());
    const auto height = keyboard.getHeight();
    const auto x = keyWidth / 4;

    for (const auto& [y, loud] : { std::pair { height * 92 / 100, true }, { height * 8 / 100, false } })
    {
        recorder.notes.clear();
        screen.clickAt (keyboard, { x, y });
        ASSERT_EQ (recorder.notes.size(), 1u) << "at y " << y;
        EXPECT_EQ (recorder.notes[0].first, editor.keyboardLowestNote);

        if (loud)
            EXPECT_GT (recorder.notes[0].second, 0.85f) << "at y " << y;
        else
            EXPECT_LT (recorder.notes[0].second, 0.2f) << "at y " << y;
    }

    test.processor->keyboardState.removeListener (&recorder);
}
