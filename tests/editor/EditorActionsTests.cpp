// What the editor's own controls do when used, driven through their handlers
// as a click or a choice would.

#include "tests/editor/EditorTestFixture.h"

#include "editor/HelpTexts.h"
#include "plugin/HarmonicShapes.h"
#include "plugin/SettingsFile.h"
#include "tests/plugin/UserFolderFixture.h"
#include "tools/DemoController.h"

namespace
{
    using Editor = TessavinAudioProcessorEditor;

    /** Counts a parameter's change gestures as a host sees them. */
    struct GestureCounter : public juce::AudioProcessorListener
    {
        // Both callbacks are pure virtual in the JUCE listener, so they need bodies even though
        // value changes are not recorded here.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.add (index); }

        // Each gesture appends its parameter index, so comparing a whole list with a one-element
        // array proves both which parameter was touched and that it happened once.
        juce::Array<int> begun, ended;
    };

    // The id must exist: getParameter returns null for an unknown one, and the result is used
    // unchecked.
    int parameterIndex (TessavinAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getParameter (id)->getParameterIndex();
    }
}

//==============================================================================
TEST (EditorActions, ChoosingAThemeStoresItAndRecolours)
{
    // Declared before the editor so that it is destroyed after it, and is in place for as long as
    // the theme can be read or stored.
    FreshUserFolder user;
    EditorUnderTest test (3);
    auto& e = *test.editor;

    // The synchronous notification runs the box's handler before the call returns, so the checks
    // can follow at once. Item ids start at 1 because 0 means no selection in a ComboBox; id 2
    // therefore becomes theme 1.
    e.themeBox.setSelectedId (2, juce::sendNotificationSync);   // "Dark"
    EXPECT_EQ (test.processor->theme, 1);
    EXPECT_EQ (getStoredTheme(), 1);
    // Compares addresses: the look and feel must point at the shared palette itself, not at a copy
    // with equal colours.
    EXPECT_EQ (e.lookAndFeel.scheme, &Palette::dark);
    EXPECT_EQ (e.limiterLight.getWidth(), 16);
    EXPECT_TRUE (e.announcement.startsWith ("Theme: Dark"));
}

TEST (EditorActions, PanicAndRandom)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // triggerClick only posts a message. Without running the queue, the handler would not have
    // been called by the time of the checks.
    e.panicButton.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (test.processor->panicRequested.load());
    EXPECT_TRUE (e.announcement.startsWith ("All notes off"));

    // The whole patch is compared as text, so one changed value anywhere is enough to pass. It has
    // to be captured before the click is handled.
    const auto before = juce::JSON::toString (test.processor->capturePatch());
    e.randomButton.triggerClick();
    runPendingMessages();
    EXPECT_NE (juce::JSON::toString (test.processor->capturePatch()), before);
    EXPECT_TRUE (e.announcement.startsWith ("Randomized"));
}

// Covers the three transitions: none to one, one to another, and the playing one back to none.
// Button state and processor flags are both checked, as the two could drift apart.
TEST (EditorActions, AuditionPlaysOnePlayerAtATime)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    auto& p = *test.processor;
    auto& arp = e.auditionButtons[0];
    auto& chords = e.auditionButtons[1];

    arp.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (p.arpAuditionOn.load());
    EXPECT_TRUE (e.announcement.startsWith ("Arp: On"));

    // Arp is still on at this point. Starting Chords has to release Arp's button as well as clear
    // its flag in the processor.
    chords.triggerClick();
    runPendingMessages();
    EXPECT_FALSE (arp.getToggleState());
    EXPECT_FALSE (p.arpAuditionOn.load());
    EXPECT_TRUE (p.chordsAuditionOn.load());
    EXPECT_FALSE (p.bassAuditionOn.load());
    EXPECT_FALSE (p.droneAuditionOn.load());
    EXPECT_TRUE (e.announcement.startsWith ("Chords: On"));

    // A second click on the player that is running switches it off and starts no other.
    chords.triggerClick();
    runPendingMessages();
    EXPECT_FALSE (p.chordsAuditionOn.load());
    EXPECT_TRUE (e.announcement.startsWith ("Chords: Off"));
}

TEST (EditorActions, KeyboardOctaveSteps)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // The rows depend on their order, each starting where the one before ended: 24 + 12 = 36, then
    // 48, 60 and 72, where Up is disabled, and one step down to 60 enables it again. The names
    // count middle C, note 60, as C4, so 36 is C2.
    struct Step { juce::TextButton* button; int lowest; bool downEnabled, upEnabled; const char* text; };
    const Step steps[] = {
        { &e.keyboardUpButton, 36, true, true, "Keyboard: from C2" },
        { &e.keyboardUpButton, 48, true, true, "Keyboard: from C3" },
        { &e.keyboardUpButton, 60, true, true, "Keyboard: from C4" },
        { &e.keyboardUpButton, 72, true, false, "Keyboard: from C5" },
        { &e.keyboardDownButton, 60, true, true, "Keyboard: from C4" },
    };

    EXPECT_EQ (e.keyboardLowestNote, 24);

    for (const auto& s : steps)
    {
        // Calling the handler directly needs no message loop, so the new state can be checked
        // straight away.
        s.button->onClick();
        EXPECT_EQ (e.keyboardLowestNote, s.lowest) << s.text;
        EXPECT_EQ (e.playKeyboard.getRangeStart(), s.lowest) << s.text;
        // The range end is inclusive: three octaves from C to C, for example 36 to 72.
        EXPECT_EQ (e.playKeyboard.getRangeEnd(), s.lowest + 36) << s.text;
        EXPECT_EQ (e.keyboardDownButton.isEnabled(), s.downEnabled) << s.text;
        EXPECT_EQ (e.keyboardUpButton.isEnabled(), s.upEnabled) << s.text;
        EXPECT_TRUE (e.announcement.startsWith (s.text)) << e.announcement;
    }

    // A forced click past either end keeps the range within 12..72.
    e.setKeyboardLowestNote (12);
    EXPECT_FALSE (e.keyboardDownButton.isEnabled());
    // triggerClick would be ignored on a disabled button, so the handler is called directly to
    // reach the lower limit. The start stays at 12 and the end at 12 + 36 = 48.
    e.keyboardDownButton.onClick();
    EXPECT_EQ (e.keyboardLowestNote, 12);
    EXPECT_EQ (e.playKeyboard.getRangeEnd(), 48);

    // A start far out of range is pulled back to 72, which puts the last key at 72 + 36 = 108.
    // Another step up from there changes nothing.
    e.setKeyboardLowestNote (200);
    EXPECT_EQ (e.keyboardLowestNote, 72);
    e.keyboardUpButton.onClick();
    EXPECT_EQ (e.keyboardLowestNote, 72);
    EXPECT_EQ (e.playKeyboard.getRangeEnd(), 108);
}

TEST (EditorActions, CopyLevelsFollowsTheBandsView)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    auto& p = *test.processor;
    auto* harmonic1 = p.parameters.getParameter ("harmonic1");
    // Stops the test here, since the pointer is dereferenced from the next step on.
    ASSERT_NE (harmonic1, nullptr);

    // Spectrum A: copies A to B.
    harmonic1->setValueNotifyingHost (harmonic1->convertTo0to1 (40.0f));
    e.copyLevelsButton.triggerClick();
    runPendingMessages();
    // Spectrum A's parameters count in percent while B's levels are fractions, so 40 arrives as
    // 0.4. Index 0 in B pairs with harmonic1.
    EXPECT_NEAR (p.getLevelB (0), 0.4f, 1.0e-4f);
    EXPECT_TRUE (e.announcement.startsWith ("Copied Spectrum A to Spectrum B"));

    // Spectrum B: the button turns round and copies B to A.
    e.bankViewBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e.copyLevelsButton.getButtonText(), "B->A");
    // Differs from the 0.4 copied earlier, so the 90 expected in A can only come from a copy in
    // the new direction. This time the fraction is scaled up to percent.
    p.setLevelB (0, 0.9f);
    e.copyLevelsButton.triggerClick();
    runPendingMessages();
    EXPECT_NEAR (harmonic1->convertFrom0to1 (harmonic1->getValue()), 90.0f, 0.01f);
    EXPECT_TRUE (e.announcement.startsWith ("Copied Spectrum B to Spectrum A"));

    // Only Spectrum B reverses the button among the views tried here; moving on to LFO Amount
    // restores A to B.
    e.bankViewBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (e.copyLevelsButton.getButtonText(), "A->B");
    EXPECT_TRUE (e.announcement.startsWith ("Bands view: LFO Amount"));
}

TEST (EditorActions, ViewButtonNamesTheLayoutShown)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    EXPECT_EQ (e.bankLayoutButton.getButtonText(), "Full");

    // One click there and one back. The caption has to name the layout now on screen, not the one
    // the next click would bring, and agree with the announcement.
    e.bankLayoutButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (e.bankLayoutButton.getButtonText(), "Zoom");
    EXPECT_TRUE (e.announcement.startsWith ("View: Zoom"));

    e.bankLayoutButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (e.bankLayoutButton.getButtonText(), "Full");
    EXPECT_TRUE (e.announcement.startsWith ("View: Full"));
}

TEST (EditorActions, PreviousAndNextShapeWrapAround)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    const auto n = e.shapeBox.getNumItems();
    // The table steps from index 1 to 2, which needs at least three items; with two, that step
    // would wrap to 0 instead.
    ASSERT_GT (n, 2);

    // A direction of -1 is Previous and 1 is Next; a selectedIndex of -1 means nothing is
    // selected. With ten shapes, Previous from 0 gives 9 and Next from 9 gives 0. From no
    // selection, Previous goes to the last shape and Next to the first.
    struct Case { int selectedIndex; int direction; int expectedIndex; };
    const Case cases[] = {
        { 0, -1, n - 1 }, { n - 1, 1, 0 }, { 1, -1, 0 }, { 1, 1, 2 }, { -1, -1, n - 1 }, { -1, 1, 0 },
    };

    for (const auto& c : cases)
    {
        // Id 0 clears the selection, which the box then reports as index -1. Notifications are
        // held back in both branches so that the button click alone is what applies and remembers
        // a shape.
        if (c.selectedIndex < 0)
            e.shapeBox.setSelectedId (0, juce::dontSendNotification);
        else
            e.shapeBox.setSelectedItemIndex (c.selectedIndex, juce::dontSendNotification);

        (c.direction < 0 ? e.previousShapeButton : e.nextShapeButton).triggerClick();
        runPendingMessages();
        EXPECT_EQ (e.shapeBox.getSelectedItemIndex(), c.expectedIndex) << c.selectedIndex << " " << c.direction;

        // The stepped-to shape is applied and remembered for the view.
        EXPECT_EQ ((int) e.rememberedShapeIds[1], e.shapeBox.getSelectedId());
    }

    // An empty list does nothing.
    e.shapeBox.clear (juce::dontSendNotification);
    // With no items there is no index to wrap to, so both handlers must cope with a count of zero.
    // Both clicks are queued first and handled together below.
    e.previousShapeButton.triggerClick();
    e.nextShapeButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (e.shapeBox.getSelectedId(), 0);
}

TEST (EditorActions, ShapeListsPutVaryingShapesLastAndRememberThePick)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    for (int view = 1; view <= 6; ++view)
    {
        e.bankViewBox.setSelectedId (view, juce::sendNotificationSync);
        const auto& shapes = getShapesForView (view);
        // Equal counts and the membership check below work together: item ids in a ComboBox are
        // distinct, so the list can neither miss a shape nor carry an extra one. A mismatch stops
        // the test before the items are read.
        ASSERT_EQ (e.shapeBox.getNumItems(), shapes.size()) << view;

        // Once set, this stays set for the rest of the view's list. Fixed, fixed, varying, varying
        // passes; fixed, varying, fixed fails at the third item, where varying is false and
        // seenVarying is true.
        bool seenVarying = false;

        for (int i = 0; i < e.shapeBox.getNumItems(); ++i)
        {
            // Item ids are the shape number plus one, because id 0 is reserved for no selection;
            // shape 0 is item id 1.
            const auto shape = e.shapeBox.getItemId (i) - 1;
            EXPECT_TRUE (shapes.contains (shape)) << view;
            EXPECT_EQ (e.shapeBox.getItemText (i), getShapeName (shape));
            const auto varying = shapeHasRandomParameters (shape);
            EXPECT_TRUE (varying || ! seenVarying) << "view " << view << ": a fixed shape after a varying one";
            seenVarying = seenVarying || varying;
        }
    }

    // First visits: Sync for LFO Phase, Same for LFO Rate, the first shape elsewhere.
    EditorUnderTest fresh;
    // A second editor is needed because the loop above has already visited every view in the
    // first, so none of its visits would be a first one.
    auto& f = *fresh.editor;
    // Planted before the view is opened. If showing the default shape also applied it, this band's
    // position could be overwritten.
    fresh.processor->setBandLfoPosition (7, 0.37f);
    f.bankViewBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (f.shapeBox.getText(), "Sync");
    EXPECT_NEAR (fresh.processor->getBandLfoPosition (7), 0.37f, 1.0e-6f);   // selected, not applied
    // The default counts as the remembered pick even though nobody chose it. The array is indexed
    // by view id, so entry 4 belongs to the view with id 4.
    EXPECT_EQ (f.rememberedShapeIds[4], (juce::uint32) f.shapeBox.getSelectedId());
    f.bankViewBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (f.shapeBox.getText(), "Same");
    f.bankViewBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (f.shapeBox.getSelectedItemIndex(), 0);

    // A later visit comes back to the shape chosen last.
    f.bankViewBox.setSelectedId (4, juce::sendNotificationSync);
    // Sent with a notification, unlike a silent selection, so the handler runs as for a user's
    // pick and can record it.
    f.shapeBox.setSelectedItemIndex (2, juce::sendNotificationSync);
    const auto chosen = f.shapeBox.getText();
    // Passing through another view makes the box show a different list, so the return below has to
    // restore the pick from what was remembered.
    f.bankViewBox.setSelectedId (1, juce::sendNotificationSync);
    f.bankViewBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (f.shapeBox.getText(), chosen);
}

TEST (EditorActions, PlayModeWritesMonoInOneGesture)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    auto& p = *test.processor;
    GestureCounter gestures;
    // Added after the editor is built, so gestures from its construction cannot end up in the
    // lists.
    p.addListener (&gestures);

    e.playModeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (p.parameters.getRawParameterValue ("mono")->load(), 1.0f);
    EXPECT_EQ (e.glideDial.getAlpha(), 1.0f);
    // The full list is compared: a second gesture on mono, or one on any other parameter, would
    // fail here. The matching check on ended shows that the gesture was also closed.
    EXPECT_EQ (gestures.begun, juce::Array<int> { parameterIndex (p, "mono") });
    EXPECT_EQ (gestures.ended, juce::Array<int> { parameterIndex (p, "mono") });
    EXPECT_TRUE (e.announcement.startsWith ("Play Mode: Mono"));

    // The gesture lists are not compared after this point, so whatever this second choice adds to
    // them does not matter. Back in Poly the parameter returns to 0 and the Glide dial is dimmed
    // again.
    e.playModeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.parameters.getRawParameterValue ("mono")->load(), 0.0f);
    EXPECT_EQ (e.glideDial.getAlpha(), 0.4f);

    // The counter is destroyed before the processor, as it was declared later, so it must be taken
    // off the listener list first or the processor would keep a dangling pointer.
    p.removeListener (&gestures);
}

TEST (EditorActions, KeyboardArpeggiatorControlsWriteTheProcessor)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    auto& p = *test.processor;

    e.keyArpButton.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (p.arpOn.load());
    EXPECT_EQ (e.keyArpButton.getButtonText(), "On");
    EXPECT_TRUE (e.announcement.startsWith ("Arp: On"));

    e.keyArpLatchButton.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (p.arpLatch.load());
    EXPECT_TRUE (e.announcement.startsWith ("Latch: On"));
    // The second click shows that the latch toggles rather than only switching on; the caption
    // must follow it back to Off.
    e.keyArpLatchButton.triggerClick();
    runPendingMessages();
    EXPECT_FALSE (p.arpLatch.load());
    EXPECT_EQ (e.keyArpLatchButton.getButtonText(), "Off");

    // Rate, shape and chord store the item's zero-based position, so id 5 becomes 4. Octaves
    // stores the count itself, so id 3 stays 3. The box and target are references into the open
    // editor and the processor, so the table is of no use once that editor is closed.
    struct Case { juce::ComboBox& box; std::atomic<int>& target; int id; int expected; const char* text; };
    const Case cases[] = {
        { e.keyArpRateBox, p.arpRateItem, 3, 2, "Rate: " },
        { e.keyArpOctavesBox, p.arpOctaves, 3, 3, "Octaves: " },
        { e.keyArpShapeBox, p.arpModeItem, 2, 1, "Shape: " },
        { e.keyArpChordBox, p.arpChordItem, 5, 4, "Chord: " },
    };

    for (const auto& c : cases)
    {
        c.box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (c.target.load(), c.expected) << c.text;
        // The expected text is built from the box's own item text, so renaming an item does not
        // break the test.
        EXPECT_TRUE (e.announcement.startsWith (c.text + c.box.getText())) << e.announcement;
    }

    // A reopened editor shows what the processor holds.
    test.closeEditor();
    // createEditor hands over ownership of a raw pointer, which the fixture takes here. The
    // reference e still names the previous editor, now gone, so the checks below go through
    // test.editor.
    test.editor.reset (static_cast<Editor*> (p.createEditor()));
    EXPECT_EQ (test.editor->keyArpButton.getButtonText(), "On");
    EXPECT_TRUE (test.editor->keyArpButton.getToggleState());
    EXPECT_EQ (test.editor->keyArpOctavesBox.getText(), "3");
    // The processor holds 4 for the chord, and the new box has to turn that back into id 5.
    EXPECT_EQ (test.editor->keyArpChordBox.getSelectedId(), 5);
}

TEST (EditorActions, SettingsChoiceBoxesAnnounceTheirItem)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // Each text names the second item of its box. The boxes must start on another item, because
    // selecting the one already shown sends no change.
    const std::pair<juce::ComboBox*, const char*> boxes[] = { { &e.qualityBox, "Quality: Save CPU" },
                                                              { &e.bulkModeBox, "Bulk: Free" },
                                                              { &e.padMotionBox, "Pad Motion: Orbit" },
                                                              { &e.modWheelBox, "Mod Wheel: X" } };

    for (const auto& [box, text] : boxes)
    {
        box->setSelectedId (2, juce::sendNotificationSync);
        EXPECT_TRUE (e.announcement.startsWith (text)) << e.announcement;
    }

    // Quality is also followed through to its parameter: item id 2 is stored as 1.
    EXPECT_EQ (test.processor->parameters.getRawParameterValue ("quality")->load(), 1.0f);
}

TEST (EditorActions, APageTabLeavesTheSettingsPageAndAnnouncesThePage)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    e.setLayout (&getPortraitLayout());
    // The settings page has to be open before the tab is clicked, otherwise finding it hidden
    // afterwards would prove nothing.
    e.showSettingsPage (true);

    e.pageTabs[2].triggerClick();
    runPendingMessages();
    EXPECT_FALSE (e.settingsPage.isVisible());
    EXPECT_EQ (e.currentPage, 2);
    EXPECT_TRUE (e.announcement.startsWith ("Page: Mod"));
}

TEST (EditorActions, TheBandsDialMarksTheBankOnlyUnderAHand)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    const auto before = e.harmonicBank.edgeOverlay.activityTime;

    // Automation or a preset moves the dial with no pointer on it.
    test.processor->parameters.getParameter ("bandCount")->setValueNotifyingHost (0.3f);
    // Moves the dial a second way, directly and with its handler run at once. Neither this nor the
    // parameter change above may touch the overlay's activity time, which is compared with the
    // value read at the start.
    e.bandsDial.setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (e.harmonicBank.edgeOverlay.activityTime, before);
}

TEST (EditorActions, PresetMessagesCaptionARunningDemo)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // Calls the preset bar's callback directly, as a preset change would. With no demo controller
    // the message is announced but leaves the caption empty.
    e.presetBar.onStatus ("Preset: Glass Choir", "action.preset");
    EXPECT_TRUE (e.demoCaption.isEmpty());
    EXPECT_TRUE (e.announcement.startsWith ("Preset: Glass Choir"));

    // The test only creates the controller and starts nothing on it; its presence is enough for
    // the next message to become the caption as well.
    e.demoController = std::make_unique<DemoController> (e);
    e.presetBar.onStatus ("Preset: Deep Bell", "action.preset");
    EXPECT_EQ (e.demoCaption, "Preset: Deep Bell");
    // Released while the editor it was built on is still whole, rather than during that editor's
    // destruction.
    e.demoController.reset();
}

//==============================================================================
// The strip's exact texts: the message, then " - " and the key's help.

TEST (EditorActionTexts, ChoosingDarkShowsItsMessageForTwoSeconds)
{
    FreshUserFolder user;
    EditorUnderTest test (3);
    auto& e = *test.editor;
    juce::uint32 now = 50000;
    // Installed before the theme is chosen, so the message is stamped 50000. The lambda reads now
    // by reference, so adding to the variable moves the editor's clock without waiting.
    e.millisecondClock = [&now] { return now; };

    e.themeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (test.processor->theme, 1);
    EXPECT_EQ (getStoredTheme(), 1);
    EXPECT_EQ (e.messageStrip.getText(),
               "Theme: Dark - Sets the editor's colors; kept for every instance, never changed by presets.");

    // At 51999 the message is 1999 ms old and must still show. The timer callback is called by
    // hand, so the result does not depend on real timer ticks.
    now += 1999;
    e.timerCallback();
    EXPECT_TRUE (e.messageStrip.getText().startsWith ("Theme: Dark"));

    // At 52000 the age is exactly 2000 ms, and the strip goes back to its idle help: the limit
    // itself already counts as expired.
    now += 1;
    e.timerCallback();
    EXPECT_EQ (e.messageStrip.getText(), e.getIdleHelpText());
}

TEST (EditorActionTexts, EachActionsMessage)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    // Reads the strip afresh on every call, so each check sees the text left by the latest action.
    const auto strip = [&e] { return e.messageStrip.getText(); };

    e.panicButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (strip(), "All notes off - Stops every note, the audition players and the delay and reverb tails at once.");

    e.randomButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (strip(), "Randomized - Rolls a whole new patch across every section of the synth.");

    // Both clicks are queued and then handled in order, so the strip ends up with the message of
    // the later one, Chords.
    e.auditionButtons[0].triggerClick();
    e.auditionButtons[1].triggerClick();
    runPendingMessages();
    EXPECT_EQ (strip(), "Chords: On - Plays C minor chords in phrases of four, each with its own bass, voicing and rhythm.");
    // Switches Chords off again so that no audition player stays on for the remaining steps.
    e.auditionButtons[1].triggerClick();
    runPendingMessages();

    // Fixes the starting point, so that one step up gives 48, which is C3.
    e.setKeyboardLowestNote (36);
    e.keyboardUpButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (strip(), "Keyboard: from C3 - " + helpTextFor ("action.keyboardOctave"));

    e.bankViewBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (strip(), "Bands view: Spectrum B - " + helpTextFor ("bankView.spectrum-b"));
    e.copyLevelsButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (strip(), "Copied Spectrum B to Spectrum A - Copies all 50 levels in the direction shown.");

    // Only the caption is changed here, not the bank. The click goes by the caption: reading Zoom,
    // it switches to Full, which is layoutMode 1.
    e.bankLayoutButton.setButtonText ("Zoom");
    e.bankLayoutButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (e.harmonicBank.layoutMode, 1);
    EXPECT_EQ (e.bankLayoutButton.getButtonText(), "Full");
    EXPECT_EQ (strip(), "View: Full - Changes how the bands are displayed: Full shows all 50 bands; Zoom only a few and a scroll bar.");

    e.keyArpButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (strip(), "Arp: On - " + helpTextFor ("action.keyArp"));

    // Random above may have rolled a mono patch, and choosing the item already
    // shown is no change and announces nothing: the box starts from Poly.
    e.playModeBox.setSelectedId (1, juce::dontSendNotification);
    e.playModeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (strip(), "Play Mode: Mono - " + helpTextFor ("mono"));
}

TEST (EditorActionTexts, HoverHelpOfTheEditorsOwnControls)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // Glide in Poly at 0: "Off", and the help that says to turn on Mono.
    ASSERT_EQ (e.playModeBox.getSelectedId(), 1);
    e.glideDial.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (e.hoverHelpFor (&e.glideDial),
               "Glide: Off - Turn on Mono to use Glide: it sets how long a slide between overlapping keys takes.");
    // The same words must come out of both routes, hovering over the dial and announcing its
    // value.
    e.announceSliderValue (e.glideDial);
    EXPECT_EQ (e.messageStrip.getText(),
               "Glide: Off - Turn on Mono to use Glide: it sets how long a slide between overlapping keys takes.");

    // The bands-view box explains the view it shows.
    e.bankViewBox.setSelectedId (4, juce::sendNotificationSync);
    // Hovering leaves out the item's name, unlike the announcement made on choosing it, but the
    // help still changes with the view shown.
    EXPECT_EQ (e.hoverHelpFor (&e.bankViewBox), "Bands view - " + helpTextFor ("bankView.lfo-phase"));

    // A name label shows its dial's help and value.
    EXPECT_EQ (e.hoverHelpFor (&e.masterLabel), e.hoverHelpFor (&e.masterDial));
    // The comparison above would also hold if label and dial both gave an empty text; checking the
    // start of the text rules that out.
    EXPECT_TRUE (e.hoverHelpFor (&e.masterLabel).startsWith ("Master: ")) << e.hoverHelpFor (&e.masterLabel);
    EXPECT_TRUE (e.hoverHelpFor (&e.voicesLabel).startsWith ("Voices: 16 - ")) << e.hoverHelpFor (&e.voicesLabel);
    EXPECT_TRUE (e.hoverHelpFor (&e.morphLabelB).startsWith ("Morph: A 100% : B 0% - ")) << e.hoverHelpFor (&e.morphLabelB);
}

TEST (EditorActionTexts, EveryKeyOfTheEditorsOwnControlsHasAHelpText)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // The panels register their own controls; the editor's are everything else.
    const juce::Component* panels[] = { &e.harmonicBank, &e.presetBar, &e.fxPanel, &e.lfoPanel,
                                        &e.performancePanel, &e.envPanel };
    int checked = 0;

    for (const auto& [component, entry] : e.helpRegistry)
    {
        // isParentOf looks through every level of nesting, so a control deep inside a panel is
        // skipped too. The component is copied into the lambda under a new name because structured
        // bindings cannot be captured directly before C++20.
        if (std::any_of (std::begin (panels), std::end (panels),
                         [c = component] (const juce::Component* p) { return p == c || p->isParentOf (c); }))
            continue;

        EXPECT_TRUE (helpTextFor (entry.key).isNotEmpty()) << entry.label << ": " << entry.key;
        ++checked;
    }

    // Guards against a registry that is empty or nearly so, with which the loop above would pass
    // without having tested much.
    EXPECT_GT (checked, 60);

    // Keys that only announcements use.
    for (const auto* key : { "glideOff", "action.keyboardOctave", "bankView.spectrum-a", "bankView.spectrum-b",
                             "bankView.lfo-amount", "bankView.lfo-phase", "bankView.lfo-rate", "bankView.spectral-mix",
                             "action.arp", "action.chords", "action.bass", "action.drone", "action.keyArp",
                             "action.keyArpLatch", "action.keyArpRate", "action.keyArpOctaves", "action.keyArpShape",
                             "action.keyArpChord", "action.pageTab", "modWheelTarget", "padMotion", "quality", "bulkMode" })
        EXPECT_TRUE (helpTextFor (key).isNotEmpty()) << key;

    // Every bands view's slug is one of those keys.
    for (int view = 1; view <= 6; ++view)
        EXPECT_TRUE (helpTextFor (bankViewHelpKey (getBankViewName (view))).isNotEmpty()) << view;
}
