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
