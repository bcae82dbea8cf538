/*
 * Drives three panels through their tabs, menus and edits, and checks that each help key they hand
 * out leads to a non-empty text. Keys come from control registration and from posted status
 * messages, and both land in one set, so a key shared by several controls is looked up once. The
 * three panel tests differ in panel type and in the smallest number of distinct keys they accept.
 * The last test works through a whole editor and compares a menu's hover text with the text of the
 * target it has selected.
 */
#include "tests/panels/TabbedPanelTestSupport.h"

#include "editor/HelpTexts.h"
#include "panels/EnvPanel.h"
#include "panels/FxPanel.h"
#include "panels/LfoPanel.h"

#include <set>

namespace
{
    /** Registers a panel's controls, then does everything that posts: every tab, every
        menu item, every drag message, every shape edit. Returns every key met. */
    template <typename P>
    std::set<juce::String> collectKeys (PanelUnderTest<P>& test)
    {
        std::set<juce::String> keys;
        auto& panel = *test.panel;

        // Registration hands out the keys of the controls; the callback for label and slider pairs
        // carries no key and does nothing.
        panel.registerControls ([&] (juce::Component&, const juce::String&, const juce::String& key, ValueFormatter)
                                { keys.insert (key); },
                                [] (juce::Label&, juce::Slider&) {});

        for (int i = 0; i < panel.getNumTabs(); ++i)
            panel.getTab (i).onClick();

        for (int m = 0; m < panel.getNumMenus(); ++m)
        {
            auto& box = panel.getMenu (m).box;

            // A synchronous notification runs the change handler before the call returns, so its
            // message is in test.posted when that is read below.
            for (int i = 0; i < box.getNumItems(); ++i)
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
        }

        // Discarded at compile time for other panel types, which therefore need no pages with a
        // curve.
        if constexpr (std::is_same_v<P, EnvPanel>)
            for (auto& page : panel.pages)
                for (int stage = 0; stage < 4; ++stage)
                    page.curve->postDragStatus (stage);

        if constexpr (std::is_same_v<P, LfoPanel>)
            for (auto& page : panel.pages)
                for (const auto code : { 7, 8, 9 })
                {
                    page.display.shapeCode = code;
                    page.display.onEdit();
                }

        for (const auto& status : test.posted)
            keys.insert (status.key);

        return keys;
    }

    template <typename P>
    void expectHelpForEveryKey (int expectedAtLeast)
    {
        PanelUnderTest<P> test;
        const auto keys = collectKeys (test);
        // Without this floor an empty set would pass, since the loop below would check nothing.
        EXPECT_GE ((int) keys.size(), expectedAtLeast);

        for (const auto& key : keys)
            EXPECT_TRUE (helpTextFor (key).isNotEmpty()) << key;
    }
}

TEST (PanelHelp, EveryKeyTheEnvelopePanelUsesHasAText)
{
    expectHelpForEveryKey<EnvPanel> (50);
}

TEST (PanelHelp, EveryKeyTheEffectsPanelUsesHasAText)
{
    expectHelpForEveryKey<FxPanel> (25);
}

TEST (PanelHelp, EveryKeyTheLfoPanelUsesHasAText)
{
    expectHelpForEveryKey<LfoPanel> (60);
}

TEST (PanelHelp, HoveringATargetMenuInTheEditorExplainsItsTarget)
{
    EditorUnderTest test;
    auto& editor = *test.editor;
    auto& lfoPanel = editor.lfoPanel;
    auto* parameter = test.processor->parameters.getParameter ("lfo2Target1");
    // The host-facing setter takes 0..1, so the target number is converted first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) modOddEven));
    lfoPanel.timerCallback();

    TabbedPanel::Menu* target = nullptr;

    for (int i = 0; i < lfoPanel.getNumMenus(); ++i)
        if (lfoPanel.getMenu (i).paramId == "lfo2Target1")
            target = &lfoPanel.getMenu (i);

    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->box.getText(), "Odd/Even");

    const auto expected = "LFO 2 target 1 - " + helpTextFor ("modTarget.odd-even");
    EXPECT_EQ (editor.hoverHelpFor (&target->box), expected);
    // The mouse usually meets the box's inner child, so both must give the same help.
    EXPECT_EQ (editor.hoverHelpFor (target->box.getChildComponent (0)), expected);   // the box's text

    // The master LFO's targets are shortened on the menu but explained by their full name.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) modMasterLfoSpeed));
    lfoPanel.timerCallback();
    EXPECT_EQ (target->box.getText(), "LFO 1 Speed");
    EXPECT_EQ (editor.hoverHelpFor (&target->box), "LFO 2 target 1 - " + helpTextFor ("modTarget.master-lfo-speed"));
}
