/*
 * Checks what the LFO, envelope and effects panels have in common: tab rows, menus bound to
 * parameters, target lists, status messages and colours. The menu tests act on a panel directly
 * and then compare the parameter, the menu box and the posted messages. Automation travels from
 * the parameter through timerCallback or syncMenus to the box and stays silent, while a user's
 * choice travels the other way as one change gesture and one message. A choice made in a target
 * list is deferred, so runPendingMessages has to run before its result can be read. The last two
 * tests switch schemes and record painting to check how the panels look.
 */
#include "tests/panels/TabbedPanelTestSupport.h"

#include "editor/DropdownPanel.h"
#include "editor/HelpTexts.h"
#include "editor/TessavinLookAndFeel.h"
#include "panels/EnvPanel.h"
#include "panels/FxPanel.h"
#include "panels/LfoPanel.h"
#include "plugin/ParameterLayout.h"
#include "tests/editor/RecordingContext.h"

namespace
{
    /** A panel that builds only what a test asks for. */
    struct BarePanel : public TabbedPanel
    {
        explicit BarePanel (TessavinAudioProcessor& p) : TabbedPanel (p, "Bare", "action.bare", 0) {}

        // Only the menus are brought up to date here; the panel adds no tabs, dials or menus of
        // its own, so the base class can be tested with nothing in it.
        void timerCallback() override { syncMenus(); }
        void resized() override { layoutTabs(); }
        void updateVisibility() override { ++visibilityUpdates; }

        using TabbedPanel::addMenu;
        using TabbedPanel::addTab;

        int visibilityUpdates = 0;
    };

    // Walks the box's popup menu, because the box's own item count leaves separators out.
    int countSeparators (juce::ComboBox& box)
    {
        int separators = 0;

        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            separators += it.getItem().isSeparator ? 1 : 0;

        return separators;
    }

    /** The LFO panel with LFO 2's first target menu in reach. */
    struct TargetMenuTest : public ::testing::Test
    {
        TargetMenuTest()
        {
            // The start preset routes LFO 2: begin from "None".
            test.setPlain ("lfo2Target1", 0.0f);
            // Writing the parameter does not move the menu by itself. This sync puts the box on id
            // 1, "None", so every test starts with parameter and box in agreement.
            test.panel->timerCallback();
        }

        TabbedPanel::Menu& target() { return test.menu ("lfo2Target1"); }

        // Opens the list for LFO 2's first target and returns it. A list that is already open
        // stays in place and would be returned again, so a test that opens twice must close the
        // first one in between.
        DropdownPanel& open()
        {
            test.panel->showTargetMenu (target());
            auto* list = test.panel->getOpenTargetList();
            EXPECT_NE (list, nullptr);
            return *list;
        }

        // Finds the row showing an item id, or -1 if there is none. Ids are the target's parameter
        // value plus one, since a combo box keeps id 0 for "nothing selected"; callers therefore
        // pass modPitch + 1 and the like.
        int rowOfId (DropdownPanel& list, int id)
        {
            const auto& rows = list.getShownEntries();

            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].id == id)
                    return (int) i;

            return -1;
        }

        PanelUnderTest<LfoPanel> test;
    };
}

//==============================================================================
TEST (TabbedPanel, TabsShareTheWidthInARow)
{
    // At a width of 260 the five tabs stand 52 apart and are 48 wide, which leaves a gap of 4. The
    // last one starts at 208 and ends at 256.
    PanelUnderTest<FxPanel> fx (260, 368);
    ASSERT_EQ (fx.panel->getNumTabs(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (fx.panel->getTab (i).getBounds(), juce::Rectangle<int> (52 * i, 0, 48, 26)) << i;

    PanelUnderTest<BarePanel> bare;
    EXPECT_EQ (bare.panel->getNumChildComponents(), 0);
    // Going through zero makes both calls real size changes, so resized() runs each time and
    // layoutTabs() has to cope with no tabs and with no width.
    bare.panel->setSize (0, 0);
    bare.panel->setSize (260, 100);   // nothing to lay out, nothing breaks
    EXPECT_EQ (bare.panel->getNumChildComponents(), 0);
}

TEST (TabbedPanel, TabClicksShowThePageAndPostEvenWhenAlreadyShown)
{
    PanelUnderTest<EnvPanel> env;
    auto& spectral = env.panel->getTab (1);
    EXPECT_EQ (spectral.getProperties()["printedLegend"].toString(), "Spectral");

    for (int click = 0; click < 2; ++click)
    {
        // Calling the handler directly skips the button's own click handling, so the toggle states
        // checked below must have been set by the panel. The second pass clicks a tab that is
        // already shown and still expects a new message.
        spectral.onClick();
        EXPECT_EQ (env.panel->currentTab, 1);
        ASSERT_EQ ((int) env.posted.size(), click + 1);
        EXPECT_EQ (env.posted.back().text, "Envelope: Spectral");
        EXPECT_EQ (env.posted.back().key, "action.envTab");
    }

    EXPECT_FALSE (env.panel->getTab (0).getToggleState());
    EXPECT_TRUE (spectral.getToggleState());
    EXPECT_TRUE (env.panel->pages[1].curve->isVisible());
    EXPECT_FALSE (env.panel->pages[0].curve->isVisible());
}

TEST (TabbedPanel, TargetMenusGroupTheTargetsAndShortenTheMasterLfo)
{
    PanelUnderTest<LfoPanel> lfo;
    auto& box = lfo.menu ("lfo2Target1").box;

    // Separators and items are counted apart: the seven separators do not add to getNumItems(), so
    // item indices still match target values. Id 14 is at index 13, which is also where one of the
    // groups starts.
    EXPECT_EQ (countSeparators (box), 7);
    EXPECT_EQ (box.getNumItems(), TessavinIds::numModTargets);
    EXPECT_EQ (box.getItemText (box.indexOfItemId (14)), "LFO 1 Speed");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (15)), "LFO 1 Depth");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (16)), "LFO 2 Depth");

    // Separators stand before the positions of the mask and nowhere past it.
    const int groupStarts[] = { 1, 3, 9, 13, 18, 21, 26 };

    // The range runs past both ends of the target list, so a negative or too large position must
    // give false instead of testing a bit that does not exist.
    for (int i = -1; i < 40; ++i)
        EXPECT_EQ (isTargetGroupStart (i), std::find (std::begin (groupStarts), std::end (groupStarts), i)
                                               != std::end (groupStarts)) << i;

    // Only the "Master LFO" names are shortened. "Master" alone has to survive, which rules out
    // replacing that word wherever it occurs.
    EXPECT_EQ (getTargetDisplayName ("Master LFO Speed"), "LFO 1 Speed");
    EXPECT_EQ (getTargetDisplayName ("Master"), "Master");
    EXPECT_EQ (getTargetDisplayName ("LFO 3 Depth"), "LFO 3 Depth");
}

TEST_F (TargetMenuTest, TheOpenListShowsFullNamesAndTheCurrentTarget)
{
    test.setPlain ("lfo2Target1", (float) modOddEven);
    test.panel->timerCallback();

    auto& list = open();
    EXPECT_EQ (list.getParentComponent(), &test.parent);
    EXPECT_EQ (list.getCurrentId(), modOddEven + 1);
    ASSERT_EQ ((int) list.getShownEntries().size(), TessavinIds::numModTargets);
    // Row 13 is the same target that the closed menu shows as "LFO 1 Speed"; the short names are
    // for the box only.
    EXPECT_EQ (list.getShownEntries()[13].name, "Master LFO Speed");
    EXPECT_EQ (list.getShownEntries()[14].name, "Master LFO Depth");

    int separators = 0;
    for (const auto& row : list.getShownEntries())
        separators += row.separatorAbove ? 1 : 0;
    EXPECT_EQ (separators, 7);

    // Opening tells the strip the current target; a second open is ignored.
    ASSERT_EQ (test.posted.size(), 1u);
    EXPECT_EQ (test.posted[0].text, "LFO 2 target 1: Odd/Even");
    EXPECT_EQ (test.posted[0].key, "modTarget.odd-even");
    EXPECT_TRUE (list.statusText.startsWith ("LFO 2 target 1: Odd/Even"));

    test.panel->showTargetMenu (test.menu ("lfo2Target2"));
    EXPECT_EQ (test.panel->getOpenTargetList(), &list);

    // Moving through the rows tells the strip each target, with its help while the list is hovered.
    list.getListBox().selectRow (rowOfId (list, modMasterLfoDepth + 1));
    ASSERT_EQ (test.posted.size(), 2u);
    EXPECT_EQ (test.posted[1].text, "LFO 2 target 1: Master LFO Depth");
    EXPECT_EQ (test.posted[1].key, "modTarget.master-lfo-depth");
    // The strip receives the text and the help key separately, whereas the list joins the text and
    // the looked-up help into one line.
    EXPECT_EQ (list.statusText, "LFO 2 target 1: Master LFO Depth - " + helpTextFor ("modTarget.master-lfo-depth"));
}

TEST_F (TargetMenuTest, AChoiceForAPanelThatIsGoneDoesNothing)
{
    auto& list = open();
    list.chooseRow (rowOfId (list, modPitch + 1));
    // The order matters: the choice is already queued when the panel is destroyed, so the queued
    // call has to notice that its panel no longer exists. The processor outlives the panel in the
    // fixture, so a stray write would show in the parameter below.
    test.panel.reset();   // the editor closed before the message loop ran

    runPendingMessages();
    EXPECT_EQ (test.plain ("lfo2Target1"), 0.0f);
}

TEST_F (TargetMenuTest, OpeningTheMenuOpensTheListInsteadOfThePopup)
{
    target().box.showPopup();
    ASSERT_NE (test.panel->getOpenTargetList(), nullptr);
    EXPECT_FALSE (target().box.isPopupActive());

    // Without a parent there is nowhere to open it.
    PanelUnderTest<LfoPanel> loose;
    // The parent does not own the panel, so removing it only detaches it and the panel can still
    // be asked to open its list.
    loose.parent.removeChildComponent (loose.panel.get());
    loose.panel->showTargetMenu (loose.menu ("lfo3Target2"));
    EXPECT_EQ (loose.panel->getOpenTargetList(), nullptr);
}

TEST_F (TargetMenuTest, ChoosingWritesOneGestureAfterTheMessageLoopHasRun)
{
    GestureCounter gestures (&test.parameter ("lfo2Target1"));
    auto& list = open();
    // Opening has already posted the current target. Clearing that leaves only what the choice
    // itself posts to be counted at the end.
    test.posted.clear();

    list.chooseRow (rowOfId (list, modMasterLfoSpeed + 1));

    // The list is gone at once, but the choice arrives through the message loop.
    EXPECT_EQ (test.panel->getOpenTargetList(), nullptr);
    // The list is hidden and detached but can still be read through the reference, so these checks
    // come before the message loop runs.
    EXPECT_FALSE (list.isVisible());
    EXPECT_EQ (test.parent.getIndexOfChildComponent (&list), -1);
    EXPECT_EQ (test.plain ("lfo2Target1"), 0.0f);
    EXPECT_EQ (gestures.values, 0);

    runPendingMessages();

    EXPECT_EQ (test.plain ("lfo2Target1"), (float) modMasterLfoSpeed);
    EXPECT_EQ (target().box.getSelectedId(), modMasterLfoSpeed + 1);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (gestures.everUnbalanced);

    ASSERT_EQ (test.posted.size(), 1u);
    EXPECT_EQ (test.posted[0].text, "LFO 2 target 1: Master LFO Speed");
    EXPECT_EQ (test.posted[0].key, "modTarget.master-lfo-speed");
}

TEST_F (TargetMenuTest, DismissingChangesNothing)
{
    GestureCounter gestures (&test.parameter ("lfo2Target1"));

    // Escape, then a click outside the popup.
    for (int way = 0; way < 2; ++way)
    {
        // The second pass gets a new list only because the first dismissal closed the earlier one.
        auto& list = open();
        test.posted.clear();

        if (way == 0)
        {
            EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        }
        else
        {
            // Five pixels right of and below the popup's corner is outside the popup, yet the
            // press is still delivered to the list component, which handles it as a dismissal.
            const auto outside = list.getPopupBounds().getBottomRight().toFloat() + juce::Point<float> (5.0f, 5.0f);
            list.mouseDown (makeMouseEvent (list, outside, outside, mainMouse()));
        }

        EXPECT_EQ (test.panel->getOpenTargetList(), nullptr) << way;
        // Gives a choice queued by mistake the chance to arrive; without this the checks below
        // would pass too early.
        runPendingMessages();

        EXPECT_EQ (test.plain ("lfo2Target1"), 0.0f);
        EXPECT_EQ (target().box.getSelectedId(), 1);
        EXPECT_TRUE (test.posted.empty());
    }

    // None of the three counters ever goes down, so a sum of zero proves that each is zero over
    // both passes.
    EXPECT_EQ (gestures.values + gestures.begins + gestures.ends, 0);
}

TEST_F (TargetMenuTest, TheListOpensBesideItsAnchorWithinTheLimits)
{
    // Expected values are in the parent's coordinates, while anchorX is relative to the panel,
    // which adds 20. An anchor at -17 lands at 3 and is pushed to the margin of 8; one at 600
    // lands at 620 and is pulled back to 700 - 8 - 180 = 512. Anchors narrower than 180 get a
    // popup of 180. A menuBottomLimit of 0 means no explicit limit, and the popup then ends at
    // 552.
    struct Case { int anchorX, anchorWidth, menuBottomLimit; int x, width, bottom; };

    // The parent is 700 x 600; the panel sits at (20, 40).
    const Case cases[] = {
        { -17, 100, 0, 8, 180, 552 },      // anchor at x 3 in the parent
        { 100, 100, 0, 120, 180, 552 },
        { 100, 260, 300, 120, 260, 300 },  // a wide anchor keeps its width
        { 600, 100, 0, 512, 180, 552 },    // kept 8 inside the right edge
    };

    for (const auto& c : cases)
    {
        test.panel->menuBottomLimit = c.menuBottomLimit;
        target().box.setBounds (c.anchorX, 20, c.anchorWidth, 28);

        auto& list = open();
        const auto popup = list.getPopupBounds();
        EXPECT_EQ (popup.getX(), c.x) << c.anchorX;
        EXPECT_EQ (popup.getWidth(), c.width) << c.anchorX;
        EXPECT_EQ (popup.getY(), 40 + 20 + 28 + 4) << c.anchorX;   // below its anchor
        EXPECT_EQ (popup.getBottom(), c.bottom) << c.anchorX;      // 35 rows want more room than there is

        // Closes the list before the next case, because an open list would make the next open()
        // return this one with its old bounds.
        list.onDismiss();
        runPendingMessages();
    }
}

TEST (TabbedPanel, MenusFollowAutomationWithoutWritingOrPosting)
{
    PanelUnderTest<FxPanel> fx;
    auto& mode = fx.menu ("reverbMode");
    auto& target = fx.menu ("delayTime");
    GestureCounter gestures (&fx.parameter ("reverbMode"));

    fx.setPlain ("reverbMode", 5.0f);
    fx.setPlain ("delayTime", 7.0f);
    EXPECT_EQ (mode.box.getSelectedItemIndex(), 0);   // not before the timer

    fx.panel->timerCallback();
    EXPECT_EQ (mode.box.getSelectedItemIndex(), 5);
    EXPECT_EQ (target.box.getSelectedItemIndex(), 7);
    EXPECT_EQ (gestures.values, 1);                    // only the automation's own write
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_TRUE (fx.posted.empty());

    // A target menu follows by id (its separators are not items).
    PanelUnderTest<EnvPanel> env;
    env.setPlain ("env4Target3", (float) modDriveTone);
    // The result tells whether any menu had to move: true for the automated change, then false on
    // the second call because box and parameter already agree.
    EXPECT_TRUE (env.panel->syncMenus());
    EXPECT_EQ (env.menu ("env4Target3").box.getSelectedId(), modDriveTone + 1);
    EXPECT_EQ (getSelectedTargetName (env.menu ("env4Target3")), "Drive Tone");
    EXPECT_FALSE (env.panel->syncMenus());
    // A notification sent asynchronously by the box would only arrive now, so the loop has to run
    // before the absence of messages means anything.
    runPendingMessages();
    EXPECT_TRUE (env.posted.empty());
}

TEST (TabbedPanel, AUserChoiceIsOneGestureAndPostsTheItem)
{
    PanelUnderTest<LfoPanel> lfo;
    // Starts from index 0 so that picking index 1 is a real change; a combo box sends no
    // notification when the selection stays the same. The counter is attached after this write, so
    // it sees only the user's choice.
    lfo.setPlain ("lfo3Mode", 0.0f);
    lfo.panel->timerCallback();
    GestureCounter gestures (&lfo.parameter ("lfo3Mode"));
    auto& mode = lfo.menu ("lfo3Mode");

    mode.box.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (lfo.plain ("lfo3Mode"), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.values, 1);
    ASSERT_EQ (lfo.posted.size(), 1u);
    EXPECT_EQ (lfo.posted[0].text, "LFO 3 mode: Per note");
    EXPECT_EQ (lfo.posted[0].key, "lfoMode");
}

TEST (TabbedPanel, RegistersEveryControlWithItsNameKeyAndFormatter)
{
    PanelUnderTest<EnvPanel> env;
    std::map<juce::Component*, Status> registered;
    std::map<juce::Component*, bool> formatted;
    std::map<juce::Label*, juce::Slider*> linked;

    // Both callbacks store by component address, so the totals below count distinct components,
    // however often one is registered.
    env.panel->registerControls (
        [&] (juce::Component& c, const juce::String& label, const juce::String& key, ValueFormatter f)
        {
            registered[&c] = { label, key };
            formatted[&c] = f != nullptr;
        },
        [&] (juce::Label& label, juce::Slider& slider) { linked[&label] = &slider; });

    auto& pan = env.dial ("Amp pan");
    EXPECT_EQ (registered[&pan].text, "Amp pan");
    EXPECT_EQ (registered[&pan].key, "ampPan");
    EXPECT_TRUE (formatted[&pan]);
    EXPECT_EQ (linked[&pan.nameLabel], &pan);

    auto& depth = env.dial ("Env 4 depth 2");
    EXPECT_EQ (registered[&depth].key, "envSlotDepth");

    // A menu registers twice under one key, for its box and for its name label, so help also
    // appears over the label. That is why the total below counts menus twice; the final 4 stands
    // for the curves, one for each envelope page.
    auto& target = env.menu ("env3Target2");
    EXPECT_EQ (registered[&target.box].text, "Env 3 target 2");
    EXPECT_EQ (registered[&target.box].key, "envTarget");
    EXPECT_EQ (registered[&target.nameLabel].key, "envTarget");

    EXPECT_EQ (registered[&env.panel->getTab (3)].text, "Envelope: Env 4");
    EXPECT_EQ (registered[&env.panel->getTab (3)].key, "action.envTab");
    EXPECT_EQ (registered[env.panel->pages[2].curve.get()].text, "Env 3 envelope");
    EXPECT_EQ (registered[env.panel->pages[2].curve.get()].key, "envCurve");

    // Every dial, menu (with its label), tab and curve: nothing missed.
    EXPECT_EQ ((int) registered.size(), env.panel->getNumDials() + 2 * env.panel->getNumMenus()
                                            + env.panel->getNumTabs() + 4);

    // Dials: rotary, no text box, drawn beyond their bounds.
    EXPECT_TRUE (pan.isPaintingUnclipped());
    EXPECT_EQ (pan.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (pan.getTextBoxPosition(), juce::Slider::NoTextBox);
}

//==============================================================================
TEST (TabbedPanel, ColoursOfTabsAndDialsFollowTheScheme)
{
    PanelUnderTest<FxPanel> fx;
    TessavinLookAndFeel laf;
    fx.panel->setLookAndFeel (&laf);

    for (const auto* scheme : { &Palette::light, &Palette::dark, &Palette::cobalt, &Palette::hardware })
    {
        for (const auto phone : { false, true })
        {
            laf.scheme = scheme;
            laf.faceplateLayout = ! phone;
            // Changing the fields of the look and feel notifies nobody. This call makes the panel
            // fetch its colours again; without it the checks would read those of the previous
            // round.
            fx.panel->sendLookAndFeelChange();

            // The current tab is lit in the panel's accent (on a phone too), its text in the
            // "on" text or, where that reads poorly on the accent (Cobalt), the background colour.
            const auto control = scheme->get (Palette::Role::control);
            const auto textOnAccent = scheme == &Palette::light ? 0xffffffffu
                                    : scheme == &Palette::dark  ? 0xff000000u
                                    : scheme == &Palette::cobalt ? 0xff171a21u : 0xff1c1820u;
            auto& tab = fx.panel->getTab (2);
            EXPECT_EQ (tab.findColour (juce::TextButton::buttonOnColourId), scheme->get (Palette::Role::accent)) << scheme->name << phone;
            EXPECT_EQ (tab.findColour (juce::TextButton::buttonColourId), control);
            EXPECT_EQ (tab.findColour (juce::TextButton::textColourOffId), scheme->get (Palette::Role::buttonText));
            EXPECT_EQ (tab.findColour (juce::TextButton::textColourOnId).getARGB(), textOnAccent) << scheme->name << phone;

            // Effect dials use accent 4; the thumb is the fill made brighter by 0.4.
            auto& dial = fx.dial ("Delay level");
            const auto fill = scheme->get (Palette::Role::fxAccent);
            // Moves each channel towards 255 by dividing its distance by 1.4. A channel of 115 is
            // 140 away, which becomes 100, giving 155.
            const auto brighter = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) / 1.4f); };
            EXPECT_EQ (dial.findColour (juce::Slider::rotarySliderFillColourId), fill);
            EXPECT_EQ (dial.findColour (juce::Slider::thumbColourId),
                       juce::Colour (brighter (fill.getRed()), brighter (fill.getGreen()), brighter (fill.getBlue())));
        }
    }

    // The look and feel is declared after the panel and so destroyed before it; the panel has to
    // let go of it first.
    fx.panel->setLookAndFeel (nullptr);
}

TEST (TabbedPanel, OnTheFaceplateOnlyTheCurrentTabIsLit)
{
    EditorUnderTest test (3);
    auto& panel = test.editor->lfoPanel;
    // The picture checks below hold only in the faceplate look, so the test stops here if this
    // scheme does not give it.
    ASSERT_TRUE (test.editor->lookAndFeel.isFaceplateLook());

    const auto paintRecorded = [&panel] (int tab)
    {
        panel.setCurrentTab (tab);
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        RecordingContext context (image);
        {
            juce::Graphics g (context);
            panel.paint (g);
        }
        // The lit tab must be a single image drawn over the faceplate, with no outline or filled
        // shape added by the panel.
        EXPECT_TRUE (context.paths.empty());
        return context.images;
    };

    const auto master = paintRecorded (0);
    ASSERT_EQ (master.size(), 1u);
    EXPECT_EQ (master[0].width, 300);
    EXPECT_EQ (master[0].height, 106);
    // The 300 x 106 source image is drawn at a scale of about 0.26138, which gives 78.41 x 27.71.
    EXPECT_NEAR (master[0].area.getX(), 2.12f, 0.01f);
    EXPECT_NEAR (master[0].area.getY(), 0.11f, 0.01f);
    EXPECT_NEAR (master[0].area.getWidth(), 78.41f, 0.01f);
    EXPECT_NEAR (master[0].area.getHeight(), 27.71f, 0.01f);

    const auto lfo4 = paintRecorded (3);
    ASSERT_EQ (lfo4.size(), 1u);
    // The tab's left edge in the artwork is scaled to the canvas, then moved by the panel's
    // offset: 3729 x 0.26138118 is about 974.69, and less 724 that leaves 250.69 inside the panel.
    EXPECT_NEAR (lfo4[0].area.getX(), 3729.0f * 0.26138118f - 724.0f, 0.01f);

    // Outside the editor's canvas there is no faceplate to light.
    PanelUnderTest<EnvPanel> loose;
    loose.panel->setLookAndFeel (&test.editor->lookAndFeel);
    juce::Image image (juce::Image::ARGB, 330, 368, true);
    RecordingContext context (image);
    {
        juce::Graphics g (context);
        loose.panel->paint (g);
    }
    EXPECT_TRUE (context.images.empty());
    EXPECT_TRUE (context.paths.empty());

    // Samples every seventh pixel in both directions, which also catches drawing that left neither
    // an image nor a path in the records. The image starts fully transparent, so any alpha above 0
    // means that something was painted.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    loose.panel->setLookAndFeel (nullptr);
}
