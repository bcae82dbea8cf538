// The harmonic bank and the performance panel where the editor puts them: the
// editor's controls reach them, their messages reach the strip with their
// help, the editor's timer drives the bank's live values, and the pad keeps
// its compact form on the settings page in keyboard mode.

#include "editor/HelpTexts.h"
#include "plugin/HarmonicShapes.h"
#include "tests/editor/EditorTestFixture.h"
#include "tests/panels/PanelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct InEditor : public ::testing::Test
    {
        InEditor() { editor.setSize (1355, 854); }

        juce::String strip() const { return editor.messageStrip.getText(); }

        float harmonic (int band) const { return processor.bound.harmonic[(size_t) band]->load(); }

        /** A point on a band's row, a fraction of the way along the bar, in the bank's content. */
        juce::Point<float> onBand (int band, float along) const
        {
            auto& bank = editor.harmonicBank;
            const auto& content = bank.getContent();
            const auto y = (float) content.getHeight() - bank.bottomPad - ((float) band + 0.5f) * bank.rowHeight;
            return { 28.0f + along * ((float) content.getWidth() - 28.0f), y };
        }

        EditorUnderTest test;
        TessavinAudioProcessor& processor = *test.processor;
        TessavinAudioProcessorEditor& editor = *test.editor;
    };
}

TEST_F (InEditor, TheBankDrawsShapesAndRandomBlendsWithTheirMessages)
{
    auto& bank = editor.harmonicBank;

    // Drawing on a band.
    auto& content = bank.getContent();
    bank.mouseDown (mouseEventAt (content, onBand (2, 0.4f)));
    bank.mouseUp (mouseEventAt (content, onBand (2, 0.4f)));
    EXPECT_NEAR (harmonic (2), 40.0f, 0.05f);
    EXPECT_EQ (strip(), "Band 3 Spectrum A: 40% - " + helpTextFor ("harmonic"));

    // A shape from the editor's list.
    editor.bankViewBox.setSelectedId (viewLfoAmount, juce::sendNotificationSync);
    ASSERT_EQ (bank.viewMode, viewLfoAmount);
    editor.shapeBox.setSelectedId (shapeRampUp + 1, juce::sendNotificationSync);
    runPendingMessages();
    EXPECT_EQ (strip(), "LFO Amount shape: Ramp Up - " + helpTextFor ("action.bankShape"));
    EXPECT_FLOAT_EQ (processor.getBandLfoDepth (49), 1.0f);

    // A random blend.
    editor.bankRandomButton.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (strip().startsWith ("LFO Amount randomized: ")) << strip();
    EXPECT_TRUE (strip().endsWith (" - " + helpTextFor ("action.bankRandom"))) << strip();
}

TEST_F (InEditor, TheEditorsTimerKeepsTheBankLive)
{
    auto& bank = editor.harmonicBank;
    editor.bankViewBox.setSelectedId (viewSpectrumB, juce::sendNotificationSync);
    ASSERT_EQ (bank.viewMode, viewSpectrumB);

    processor.setLevelB (7, 0.65f);
    editor.timerCallback();
    EXPECT_NEAR (bank.getBar (7).getValue(), 65.0, 1.0e-4);

    // The Full/Zoom button lays the bank out in scrolling rows, band 1 in view.
    editor.bankLayoutButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (bank.layoutMode, 0);
    EXPECT_TRUE (bank.getViewport().getViewArea().contains (bank.getBar (0).getBounds()));
}

TEST_F (InEditor, ThePadAndItsRoutesSpeakInTheStrip)
{
    auto& panel = editor.performancePanel;
    auto& pad = panel.pad;
    const auto w = (float) pad.getWidth() - 24.0f, h = (float) pad.getHeight() - 24.0f;
    const juce::Point<float> p (12.0f + 0.37f * w, 12.0f + 0.2f * h);

    pad.mouseDown (mouseEventAt (pad, p));
    EXPECT_EQ (strip(), "X: 37%, Y: 80% - " + helpTextFor ("performancePad"));
    pad.mouseUp (mouseEventAt (pad, p));

    EXPECT_EQ (editor.hoverHelpFor (&pad), "XY pad - " + helpTextFor ("performancePad"));

    processor.parameters.getParameter ("performZ")->setValueNotifyingHost (0.25f);
    EXPECT_EQ (editor.hoverHelpFor (&panel.zBar), "Z: 25% - " + helpTextFor ("performZ"));
    EXPECT_EQ (editor.hoverHelpFor (&panel.zLabel), "Z - " + helpTextFor ("performZ"));

    auto* depth = panel.routes[0][0].dial;
    depth->setValue (-0.3, juce::sendNotificationSync);
    EXPECT_EQ (editor.hoverHelpFor (depth), "X depth 1: -30% - " + helpTextFor ("performanceDepth"));
    EXPECT_EQ (editor.hoverHelpFor (panel.velocityDial), "Z velocity: 0% - " + helpTextFor ("performZVelocity"));
}

TEST_F (InEditor, OnTheKeyboardSettingsPageThePadIsCompact)
{
    auto& panel = editor.performancePanel;
    editor.setKeyboardMode (true);
    editor.showSettingsPage (true);
    ASSERT_TRUE (panel.compact);

    const auto w = panel.getWidth(), h = panel.getHeight();
    EXPECT_EQ (panel.pad.getBounds(), juce::Rectangle<int> (14, 4, w - 28, h - 88));
    EXPECT_EQ (panel.zBar.getBounds(), juce::Rectangle<int> (25, h - 80, w - 50, 60));
    EXPECT_FALSE (panel.velocityDial->isVisible());
    EXPECT_FALSE (panel.routes[0][0].menu->box.isVisible());

    editor.setKeyboardMode (false);
    EXPECT_FALSE (panel.compact);
    EXPECT_EQ (panel.pad.getBounds(), juce::Rectangle<int> (14, 4, 302, 226));
    EXPECT_TRUE (panel.velocityDial->isVisible());
}
