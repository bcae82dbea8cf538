// Editors in a standalone application and plug-in windows on screens of known
// size. The layout mode is read once per process and the screen is the test
// display's, so each of these runs as its own ctest process with its
// environment and virtual screen (see cmake/Tests.cmake); the discovered
// copies stay disabled.

#include "tests/editor/EditorTestFixture.h"

namespace
{
    juce::JUCEApplicationBase* noApplication() { return nullptr; }

    // Makes the framework report a standalone application for the test's life.
    struct StandaloneApplication
    {
        StandaloneApplication() { juce::JUCEApplicationBase::createInstance = &noApplication; }
        ~StandaloneApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }
    };

    using R = juce::Rectangle<int>;
}

TEST (StandaloneEditor, DISABLED_PhonePortraitOpensWithItsFourTabs)
{
    // TESSAVIN_LAYOUT=phone, TESSAVIN_SCREEN=402x778
    StandaloneApplication standalone;
    ASSERT_EQ (getLayoutMode(), 3);
    EXPECT_EQ (getLayoutSize(), juce::Point<int> (402, 778));

    EditorUnderTest test;
    auto& editor = *test.editor;

    EXPECT_EQ (editor.layout, &getPortraitLayout());
    EXPECT_FALSE (editor.lookAndFeel.faceplateLayout);
    EXPECT_EQ (editor.getWidth(), 402);
    EXPECT_EQ (editor.getHeight(), 28 + 778);

    const char* names[] = { "Bands", "Play", "Mod", "FX" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (editor.pageTabs[(size_t) i].isVisible()) << i;
        EXPECT_EQ (editor.pageTabs[(size_t) i].getButtonText(), names[i]);
    }

    EXPECT_TRUE (editor.pageTabs[0].getToggleState());
    EXPECT_EQ (editor.previewButton.getButtonText(), "iPhone portrait");
    EXPECT_EQ (editor.messageStrip.getText(), "Touch a control to see what it does.");

    // Turned on its side, the window shows the landscape layout.
    editor.setSize (778, 28 + 402);
    EXPECT_EQ (editor.layout, &getLandscapeLayout());
}

TEST (StandaloneEditor, DISABLED_DesktopWindowHasThePreviewHeader)
{
    // No TESSAVIN_LAYOUT.
    StandaloneApplication standalone;
    ASSERT_EQ (getLayoutMode(), 0);

    EditorUnderTest test;
    auto& editor = *test.editor;
    EXPECT_EQ (editor.getConstrainer()->getFixedAspectRatio(), 0.0);   // free in the standalone window
    EXPECT_TRUE (editor.showAudition);

    editor.setSize (1000, 1000);
    EXPECT_EQ (editor.previewLabel.getBounds(), R (6, 2, 60, 24));
    EXPECT_EQ (editor.previewButton.getBounds(), R (66, 2, 150, 24));
    EXPECT_EQ (editor.previewLabel.getText(), "Preview");
    EXPECT_EQ (editor.previewLabel.getFont().getHeight(), 14.0f);
    EXPECT_EQ (editor.previewButton.getButtonText(), "Desktop");
    const auto transform = editor.canvas.getTransform();
    EXPECT_NEAR (transform.mat00, 0.738007f, 1.0e-6f);
    EXPECT_NEAR (transform.mat11, 0.738007f, 1.0e-6f);
    EXPECT_EQ (transform.mat02, 0.0f);
    EXPECT_EQ (transform.mat12, 199.0f);   // 28 + (972 - 630) / 2

    // The header cycles the layout modes.
    editor.previewButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (getLayoutMode(), 1);
    EXPECT_EQ (editor.previewButton.getButtonText(), "iPad");
    EXPECT_TRUE (editor.keyboardMode);
    EXPECT_FALSE (editor.showAudition);
    EXPECT_EQ (editor.layout, &getDesktopLayout());

    editor.setPreviewDevice (2);
    EXPECT_EQ (editor.layout, &getLandscapeLayout());
    EXPECT_FALSE (editor.lookAndFeel.faceplateLayout);
    EXPECT_EQ (editor.getHeight(), 28 + 381);

    editor.showSettingsPage (true);
    editor.setPreviewDevice (3);
    EXPECT_EQ (editor.layout, &getPortraitLayout());
    EXPECT_TRUE (editor.settingsPage.isVisible());   // the settings page stays open

    editor.setPreviewDevice (0);
    EXPECT_EQ (editor.layout, &getDesktopLayout());
    EXPECT_TRUE (editor.lookAndFeel.faceplateLayout);
}

TEST (PluginWindowOnScreen, DISABLED_OpensAt942x594OnALowScreen)
{
    // Under a virtual 1920 x 700 screen.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (display->userArea, R (0, 0, 1920, 700));

    EditorUnderTest test;
    EXPECT_EQ (test.editor->getWidth(), 942);
    EXPECT_EQ (test.editor->getHeight(), 594);
    EXPECT_EQ (test.editor->getConstrainer()->getMinimumWidth(), 813);
    EXPECT_EQ (test.editor->getConstrainer()->getMinimumHeight(), 512);
}

TEST (PluginWindowOnScreen, DISABLED_OpensAtItsDesignSizeOnAFullHdScreen)
{
    // Under a virtual 1920 x 1080 screen.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (display->userArea, R (0, 0, 1920, 1080));

    EditorUnderTest test;
    auto& editor = *test.editor;
    EXPECT_EQ (editor.getBounds(), R (0, 0, 1355, 854));
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 813);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 2710);
}

//==============================================================================
namespace
{
    juce::Image paintCanvasOf (TessavinAudioProcessorEditor& editor)
    {
        juce::Image image (juce::Image::RGB, editor.canvas.getWidth(), editor.canvas.getHeight(), true);
        juce::Graphics g (image);
        editor.paintCanvas (g);
        return image;
    }

    juce::uint32 argbAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }
}

TEST (StandaloneEditor, DISABLED_DesktopSettingsPageHasTheAuditionSection)
{
    // No TESSAVIN_LAYOUT.
    StandaloneApplication standalone;
    ASSERT_EQ (getLayoutMode(), 0);

    EditorUnderTest test (0);
    auto& editor = *test.editor;
    editor.showSettingsPage (true);

    const int x[] = { 32, 184, 108, 260 };   // Arp, Chords, Bass, Drone: Bass sits left of Chords
    for (size_t i = 0; i < editor.auditionButtons.size(); ++i)
    {
        EXPECT_TRUE (editor.auditionButtons[i].isShowing() || ! editor.isShowing());
        EXPECT_TRUE (editor.auditionButtons[i].isVisible());
        EXPECT_EQ (editor.auditionButtons[i].getBounds(), R (x[i], 604, 68, 26));
    }

    // The Audition section (18, 578, 330, 64) is framed under them.
    const auto image = paintCanvasOf (editor);
    EXPECT_EQ (argbAt (image, 18, 610), 0xffc0c0c0u);
    EXPECT_EQ (argbAt (image, 24, 610), 0xffebebebu);
    EXPECT_EQ (argbAt (image, 24, 650), 0xffffffffu);
    EXPECT_FALSE (editor.playKeyboard.isVisible());
    EXPECT_EQ (editor.manualLink.getButtonText(), "quennet.audio/tessavin/manual");
}

TEST (StandaloneEditor, DISABLED_TabletSettingsPageIsTheKeyboardPage)
{
    // TESSAVIN_LAYOUT=tablet
    StandaloneApplication standalone;
    ASSERT_EQ (getLayoutMode(), 1);

    EditorUnderTest test (0);
    auto& editor = *test.editor;
    ASSERT_TRUE (editor.keyboardMode);
    EXPECT_FALSE (editor.showAudition);
    EXPECT_EQ (editor.layout, &getDesktopLayout());

    editor.settingsButton.triggerClick();
    runPendingMessages();
    ASSERT_TRUE (editor.settingsPage.isVisible());

    const auto sections = editor.getSettingsSections();
    EXPECT_EQ (sections[0], R (18, 208, 330, 286));
    EXPECT_EQ (sections[1], R (371, 54, 330, 214));
    EXPECT_EQ (sections[2], R (18, 54, 330, 142));

    EXPECT_EQ (editor.playKeyboard.getBounds(), R (68, 536, 1219, 244));
    EXPECT_EQ (editor.playKeyboard.getRangeStart(), 24);
    EXPECT_EQ (editor.playKeyboard.getRangeEnd(), 60);
    EXPECT_EQ (editor.keyboardDownButton.getBounds(), R (32, 536, 30, 244));
    EXPECT_EQ (editor.keyboardUpButton.getBounds(), R (1293, 536, 30, 244));
    EXPECT_EQ (editor.keyboardDownButton.getButtonText(), "<");
    EXPECT_EQ (editor.keyboardUpButton.getButtonText(), ">");
    EXPECT_FALSE (editor.keyboardDownButton.isEnabled() && editor.keyboardLowestNote == 12);

    for (auto* c : { (juce::Component*) &editor.playKeyboard, (juce::Component*) &editor.keyArpButton,
                     (juce::Component*) &editor.keyArpChordBox, (juce::Component*) &editor.keyArpShapeLabel })
        EXPECT_TRUE (c->isVisible());

    for (auto& button : editor.auditionButtons)
        EXPECT_FALSE (button.isVisible());

    EXPECT_EQ (editor.manualLink.getButtonText(), "Read the manual");

    // The compact performance panel, the preset strip and Random come along.
    EXPECT_EQ (editor.performancePanel.getParentComponent(), &editor.settingsPage);
    EXPECT_EQ (editor.performancePanel.getBounds(), R (724, 54, 613, 440));
    EXPECT_TRUE (editor.performancePanel.compact);
    EXPECT_EQ (editor.presetBar.getParentComponent(), &editor.settingsPage);
    EXPECT_EQ (editor.randomButton.getParentComponent(), &editor.settingsPage);

    // The Arp (371, 280, 330, 214) and Keyboard (18, 506, 1319, 288) sections are framed.
    const auto image = paintCanvasOf (editor);
    EXPECT_EQ (argbAt (image, 371, 400), 0xffc0c0c0u);
    EXPECT_EQ (argbAt (image, 380, 400), 0xffebebebu);
    EXPECT_EQ (argbAt (image, 18, 700), 0xffc0c0c0u);
    EXPECT_EQ (argbAt (image, 1336, 700), 0xffc0c0c0u);
    EXPECT_EQ (argbAt (image, 24, 790), 0xffebebebu);
    EXPECT_EQ (argbAt (image, 24, 800), 0xffffffffu);

    // Leaving puts the panel back into its slot at full size.
    editor.settingsButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (editor.performancePanel.getParentComponent(), &editor.mainPage);
    EXPECT_EQ (editor.performancePanel.getBounds(), R (371, 54, 330, 510));
    EXPECT_FALSE (editor.performancePanel.compact);
    EXPECT_EQ (editor.presetBar.getParentComponent(), &editor.mainPage);
    EXPECT_TRUE (editor.presetBar.isVisible());
}

TEST (StandaloneEditor, DISABLED_PhoneSettingsPageCarriesTheHeaderAndHardwareDrawsOutlines)
{
    // TESSAVIN_LAYOUT=phone, TESSAVIN_SCREEN=402x778
    StandaloneApplication standalone;
    ASSERT_EQ (getLayoutMode(), 3);

    EditorUnderTest test (3);
    auto& editor = *test.editor;
    ASSERT_EQ (editor.layout, &getPortraitLayout());
    EXPECT_FALSE (editor.showAudition);
    EXPECT_FALSE (editor.keyboardMode);

    // The small flat light, moved with slot 8.
    EXPECT_EQ (editor.limiterLight.getBounds(), R (292, 514, 16, 16));

    // The shown page's tab is lit in the accent, as the faceplate lights its tabs.
    const auto on = editor.pageTabs[0].findColour (juce::TextButton::buttonOnColourId);
    EXPECT_EQ (on.getARGB(), 0xffff8c2au);
    EXPECT_EQ (editor.pageTabs[0].findColour (juce::TextButton::textColourOnId).getARGB(), 0xff1c1820u);

    // Outlines without fill, around the bank and the band strip and Spectrum.
    const auto image = paintCanvasOf (editor);
    EXPECT_EQ (argbAt (image, 18, 300), 0xfff0e8d8u);
    EXPECT_EQ (argbAt (image, 30, 300), 0xff4b608bu);
    EXPECT_EQ (argbAt (image, 18, 700), 0xfff0e8d8u);
    EXPECT_EQ (argbAt (image, 30, 700), 0xff4b608bu);

    // On a phone the preset strip and Random go to the settings page and back.
    editor.settingsButton.triggerClick();
    runPendingMessages();
    ASSERT_TRUE (editor.settingsPage.isVisible());
    EXPECT_EQ (editor.presetBar.getParentComponent(), &editor.settingsPage);
    EXPECT_EQ (editor.randomButton.getParentComponent(), &editor.settingsPage);
    EXPECT_TRUE (editor.presetBar.isVisible());
    EXPECT_EQ (editor.presetBar.getBounds(), R (113, 16, 346, 26));
    EXPECT_EQ (editor.manualLink.getButtonText(), "Read the manual");
    EXPECT_EQ (editor.versionValueLabel.getWidth(), 299);

    for (auto& button : editor.auditionButtons)
        EXPECT_FALSE (button.isVisible());

    const auto settings = paintCanvasOf (editor);
    EXPECT_EQ (argbAt (settings, 18, 200), 0xfff0e8d8u);
    EXPECT_EQ (argbAt (settings, 30, 200), 0xff4b608bu);   // the phone's sections stay unfilled

    editor.settingsButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (editor.presetBar.getParentComponent(), &editor.mainPage);
    EXPECT_EQ (editor.randomButton.getParentComponent(), &editor.mainPage);
    EXPECT_TRUE (editor.randomButton.isVisible());

    // Turned on its side: the landscape layout's Info section, 188 wide values.
    editor.setSize (778, 28 + 402);
    ASSERT_EQ (editor.layout, &getLandscapeLayout());
    EXPECT_EQ (editor.versionValueLabel.getWidth(), 188);
    EXPECT_TRUE (editor.layout->settingsSections[2].contains (editor.versionValueLabel.getBounds()));
}
