/*
 * Pins down the editor's outer frame: how the design canvas is fitted into a window, which layout,
 * page and colours show, and when the autorun tools start. The static functions for canvas fit,
 * layout choice and window size are checked as plain input and result. Other tests build an editor
 * through the fixture, change its layout, page, size or theme, and read back bounds, visibility or
 * painted pixels. Clicks and tool starts travel through the message loop, so those tests must pump
 * it before they look at the outcome.
 */
#include "tests/editor/EditorTestFixture.h"

#include "editor/FaceplateLayout.h"
#include "tests/ScopedEnvironment.h"
#include "tools/DemoController.h"
#include "tools/ShotController.h"

namespace
{
    using Editor = TessavinAudioProcessorEditor;
    using R = juce::Rectangle<int>;

    // Empty when there is no primary display, the same value computeWindowSize takes for an
    // unknown screen, so a test can predict the window on the machine it runs on.
    std::optional<R> primaryUserArea()
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;

        return std::nullopt;
    }
}

//==============================================================================
TEST (EditorFrame, CanvasFitTable)
{
    // The scale is the smaller of the two side ratios, and the result is centred in the area,
    // counting from the area's own origin. In the first case 1000 / 1355 = 0.738007 is smaller
    // than 972 / 854; the height becomes 630 and the top 28 + (972 - 630) / 2 = 199.
    struct Case { R area; int designW, designH; float scale; R shown; };
    // In the letter-boxed case half of 1355 is 677.5, which rounds to 678, and (1001 - 678) / 2 =
    // 161.5 is cut to 161.
    const Case cases[] = {
        // The standalone window 1000 x 1000 below its 28-pixel header.
        { { 0, 28, 1000, 972 }, 1355, 854, 0.738007f, { 0, 199, 1000, 630 } },
        { { 0, 0, 1355, 854 }, 1355, 854, 1.0f, { 0, 0, 1355, 854 } },
        { { 0, 0, 2710, 1708 }, 1355, 854, 2.0f, { 0, 0, 2710, 1708 } },
        // Letter-boxed left and right, centred with truncating division.
        { { 0, 0, 1001, 427 }, 1355, 854, 0.5f, { 161, 0, 678, 427 } },
        // A zero area counts as one pixel.
        { { 0, 0, 0, 0 }, 477, 924, 1.0f / 924.0f, { 0, 0, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto fit = Editor::fitCanvas (c.area, c.designW, c.designH);
        EXPECT_NEAR (fit.scale, c.scale, 1.0e-6f) << c.area.toString();
        EXPECT_EQ (fit.shown, c.shown) << c.area.toString();
    }
}

TEST (EditorFrame, PhoneKindPicksTheLayoutByTheWindowShape)
{
    const auto* portrait = &getPortraitLayout();
    const auto* landscape = &getLandscapeLayout();

    // The first argument is the kind: 2 chooses by the window's shape, while 0 and 1 get the
    // desktop layout here. Wider than tall means landscape, and a square counts as portrait.
    EXPECT_EQ (Editor::chooseLayout (2, 750, 381, portrait), landscape);
    EXPECT_EQ (Editor::chooseLayout (2, 402, 778, landscape), portrait);
    EXPECT_EQ (Editor::chooseLayout (2, 500, 500, landscape), portrait);
    // A side of 1 pixel is not taken as a real window shape, so the layout passed in stays: 1 x
    // 500 would otherwise turn to portrait, and 900 x 1 to landscape.
    EXPECT_EQ (Editor::chooseLayout (2, 1, 500, landscape), landscape);
    EXPECT_EQ (Editor::chooseLayout (2, 900, 1, portrait), portrait);
    EXPECT_EQ (Editor::chooseLayout (0, 750, 381, portrait), &getDesktopLayout());
    EXPECT_EQ (Editor::chooseLayout (1, 402, 778, portrait), &getDesktopLayout());
}

TEST (EditorFrame, WindowSizeFollowsTheScreen)
{
    const juce::Point<int> desktop (1355, 854);

    // The arguments are design size, header height, screen area, and a flag that sets the smallest
    // factor: 0.6 when true, 0.5 when false. With no screen the window opens at factor 1, with a
    // minimum of 813 x 512 (0.6 times 1355 x 854) and a maximum of twice the design.
    const auto noDisplay = Editor::computeWindowSize (desktop, 0, std::nullopt, true);
    EXPECT_EQ (noDisplay.size, juce::Point<int> (1355, 854));
    EXPECT_EQ (noDisplay.minimum, juce::Point<int> (813, 512));
    EXPECT_EQ (noDisplay.maximum, juce::Point<int> (2710, 1708));

    const auto lowScreen = Editor::computeWindowSize (desktop, 0, R (0, 0, 1920, 700), true);
    // 40 pixels of the height are kept free and nine tenths of the rest is used: 0.9 * 660 / 854 =
    // 0.6955, so 1355 x 854 shrinks to 942 x 594. That is above 0.6, so the minimum stays as it
    // was.
    EXPECT_NEAR (lowScreen.factor, 0.9 * 660.0 / 854.0, 1.0e-12);
    EXPECT_EQ (lowScreen.size, juce::Point<int> (942, 594));
    EXPECT_EQ (lowScreen.minimum, juce::Point<int> (813, 512));

    // Here the fit would be 0.9 * 1040 / 854 = 1.096, but the window does not open larger than its
    // design.
    EXPECT_EQ (Editor::computeWindowSize (desktop, 0, R (0, 0, 1920, 1080), true).size, juce::Point<int> (1355, 854));

    // A tiny screen lowers the minimum with the fit; other kinds allow half size.
    const auto tiny = Editor::computeWindowSize (desktop, 28, R (0, 0, 640, 480), true);
    // Now the width is the tighter side, with 16 pixels kept free: 0.9 * 624 / 1355 = 0.4145. This
    // is below 0.6, so the minimum drops to the opening factor; otherwise the window would open
    // smaller than its own minimum. The header's 28 pixels are added unscaled.
    EXPECT_NEAR (tiny.factor, 0.9 * 624.0 / 1355.0, 1.0e-12);
    EXPECT_EQ (tiny.minimum, juce::Point<int> (juce::roundToInt (1355 * tiny.factor), 28 + juce::roundToInt (854 * tiny.factor)));
    EXPECT_EQ (tiny.maximum, juce::Point<int> (2710, 28 + 1708));
    EXPECT_EQ (Editor::computeWindowSize ({ 402, 778 }, 28, R (0, 0, 1920, 1080), false).minimum,
               juce::Point<int> (201, 28 + 389));

    // A screen with no usable height still gives a window, never a negative one.
    const auto flat = Editor::computeWindowSize (desktop, 28, R (0, 0, 1920, 30), true);
    EXPECT_GT (flat.size.x, 0);
    EXPECT_GT (flat.size.y, 28);

    // A zero design size opens at factor 1.
    EXPECT_EQ (Editor::computeWindowSize ({ 0, 0 }, 0, R (0, 0, 1920, 700), false).factor, 1.0);
}

TEST (EditorFrame, PluginEditorOpensAtItsDesignSizeWithFixedAspectRatio)
{
    EditorUnderTest test;
    auto& editor = *test.editor;

    // The result depends on the screen of the machine running the test, so the expected size is
    // computed from the same input instead of written down.
    const auto expected = Editor::computeWindowSize ({ 1355, 854 }, 0, primaryUserArea(), true);
    EXPECT_EQ (editor.getWidth(), expected.size.x);
    EXPECT_EQ (editor.getHeight(), expected.size.y);

    if (primaryUserArea() == std::nullopt)
    {
        EXPECT_EQ (editor.getBounds(), R (0, 0, 1355, 854));
    }

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // An exact comparison of doubles: the ratio has to be the quotient 1355 / 854 itself, not one
    // worked out from a rounded window size.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1.5866510538641687);
    EXPECT_EQ (constrainer->getMinimumWidth(), expected.minimum.x);
    EXPECT_EQ (constrainer->getMinimumHeight(), expected.minimum.y);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2710);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1708);
    EXPECT_TRUE (editor.isResizable());

    // No preview header in the plug-in.
    EXPECT_FALSE (editor.previewLabel.isVisible());
    EXPECT_EQ (editor.previewLabel.getParentComponent(), nullptr);
}

TEST (EditorFrame, FreelyResizedPluginWindowKeepsItsShapeAndTheCanvasFillsIt)
{
    EditorUnderTest test;
    auto& editor = *test.editor;
    auto* constrainer = editor.getConstrainer();

    for (const auto& wanted : { R (0, 0, 1600, 700), R (0, 0, 900, 900), R (0, 0, 2000, 1300), R (0, 0, 400, 300) })
    {
        auto bounds = wanted;
        // The four flags say which edges are being dragged: top and left stay, bottom and right
        // move. The wide limits keep the real screen out of the result.
        constrainer->checkBounds (bounds, editor.getBounds(), R (0, 0, 10000, 10000), false, false, true, true);
        editor.setBounds (bounds);

        const auto ratio = (double) editor.getWidth() / editor.getHeight();
        EXPECT_NEAR (ratio, 1355.0 / 854.0, 0.005) << wanted.toString();

        // The canvas covers the window to within a pixel on every side.
        const auto shown = editor.canvas.getBoundsInParent();
        EXPECT_LE (std::abs (shown.getX()), 1) << wanted.toString();
        EXPECT_LE (std::abs (shown.getY()), 1) << wanted.toString();
        EXPECT_LE (std::abs (shown.getRight() - editor.getWidth()), 1) << wanted.toString();
        EXPECT_LE (std::abs (shown.getBottom() - editor.getHeight()), 1) << wanted.toString();
        // The scaling is done by a transform, so the canvas keeps its design bounds, and its
        // children their design coordinates, at each window size. getBoundsInParent above includes
        // the transform, getBounds does not.
        EXPECT_EQ (editor.canvas.getBounds(), R (0, 0, 1355, 854));
    }
}

TEST (EditorFrame, ComponentTreeAndStartState)
{
    EditorUnderTest test;
    auto& editor = *test.editor;

    EXPECT_EQ (&editor.getLookAndFeel(), &editor.lookAndFeel);
    EXPECT_EQ (editor.layout, &getDesktopLayout());
    EXPECT_TRUE (editor.canvas.getProperties()["menuParent"]);
    EXPECT_TRUE (editor.mainPage.isVisible());
    EXPECT_FALSE (editor.settingsPage.isVisible());
    EXPECT_EQ (editor.mainPage.getParentComponent(), &editor.canvas);
    EXPECT_EQ (editor.settingsButton.getParentComponent(), &editor.canvas);
    EXPECT_EQ (editor.messageStrip.getParentComponent(), &editor.canvas);
    EXPECT_EQ (editor.messageStrip.getText(), "Hover over a control to see what it does.");
    EXPECT_EQ (editor.messageStrip.getBounds(), R (28, 806, 1299, 32));
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);

    for (auto& tab : editor.pageTabs)
    {
        EXPECT_EQ (tab.getParentComponent(), &editor.canvas);
        EXPECT_FALSE (tab.isVisible());
    }

    // The page tabs lie at the back of the canvas, below the pages.
    EXPECT_LT (editor.canvas.getIndexOfChildComponent (&editor.pageTabs[0]),
               editor.canvas.getIndexOfChildComponent (&editor.mainPage));

    EXPECT_EQ (editor.settingsButton.getBounds(), R (1281, 16, 56, 26));
    EXPECT_EQ (editor.settingsButton.getTitle(), "Settings");
    EXPECT_FALSE (editor.settingsButton.getWantsKeyboardFocus());
    EXPECT_EQ (editor.helpRegistry.at (&editor.settingsButton).key, "action.settings");

    // Seven buttons carry the legends the faceplate prints for them.
    const std::pair<juce::Button*, const char*> printed[] = {
        { &editor.randomButton, "Random" }, { &editor.previousShapeButton, "<" }, { &editor.nextShapeButton, ">" },
        { &editor.bankRandomButton, "Rand" }, { &editor.bankLayoutButton, "Full" },
        { &editor.copyLevelsButton, "A->B" }, { &editor.settingsButton, "Settings" },
    };

    for (const auto& [button, legend] : printed)
        EXPECT_EQ (button->getProperties()["printedLegend"].toString(), legend);

    // The panels sit in their desktop slots.
    EXPECT_EQ (editor.harmonicBank.getBounds(), R (18, 54, 330, 442));
    EXPECT_EQ (editor.performancePanel.getBounds(), R (371, 54, 330, 510));
    EXPECT_EQ (editor.lfoPanel.getBounds(), R (724, 54, 330, 368));
    EXPECT_EQ (editor.envPanel.getBounds(), R (724, 434, 330, 360));
    EXPECT_EQ (editor.fxPanel.getBounds(), R (1077, 54, 260, 368));
    EXPECT_EQ (editor.randomButton.getBounds(), R (860, 16, 70, 26));
    EXPECT_EQ (editor.presetBar.getBounds(), R (938, 16, 335, 26));
    EXPECT_EQ (editor.presetBar.listBottomLimit, 798);
    // 806 is also the top of the message strip, so LFO menus may reach down to it but not cover
    // the help text.
    EXPECT_EQ (editor.lfoPanel.menuBottomLimit, 806);
}

TEST (EditorFrame, PrintedButtonsOfTheFaceplateMatchTheEditorsButtons)
{
    EditorUnderTest test;
    auto& editor = *test.editor;

    // The numbers are rows of the faceplate's table of printed buttons. Row order matters: the
    // preset strip's buttons are read from rows 7 to 9 below.
    const std::pair<juce::Component*, int> buttons[] = { { &editor.randomButton, 0 }, { &editor.settingsButton, 6 } };

    for (const auto& [component, row] : buttons)
    {
        const auto& p = Faceplate::printedButtons[(size_t) row];
        EXPECT_EQ (editor.canvas.getLocalArea (component, component->getLocalBounds()), R (p.x, p.y, p.width, p.height))
            << p.text;
    }

    // The preset strip's buttons, as the strip lays them out in its rectangle:
    // "<" 26 wide at the left, "Save" 56 at the right, ">" 26 wide 8 before it.
    const auto strip = editor.presetBar.getBounds();
    EXPECT_EQ (R (Faceplate::printedButtons[7].x, 16, 26, 26), strip.withWidth (26));
    EXPECT_EQ (R (Faceplate::printedButtons[9].x, 16, 56, 26), strip.withTrimmedLeft (strip.getWidth() - 56));
    // With the strip at x 938 and 335 wide, its right edge is 1273: "Save" starts at 1217, and ">"
    // at 1217 - 8 - 26 = 1183.
    EXPECT_EQ (Faceplate::printedButtons[8].x, strip.getRight() - 56 - 8 - 26);
}

TEST (EditorFrame, PlaceInSlotMovesDesktopBoundsIntoTheLayout)
{
    EditorUnderTest test;
    auto& editor = *test.editor;
    juce::Component dial, box, stretched;

    // Desktop: both rules give back the desktop bounds.
    editor.placeInSlot (8, dial, 1115, 454, 60, 60, false);
    EXPECT_EQ (dial.getBounds(), R (1115, 454, 60, 60));
    editor.placeInSlot (1, box, 18, 504, 96, 28, true);
    EXPECT_EQ (box.getBounds(), R (18, 504, 96, 28));

    editor.setLayout (&getPortraitLayout());
    // The last argument picks the rule: false moves a component and keeps its size, so the dial
    // stays 60 x 60; true also scales its width, so the box goes from 96 to 120 while its height
    // stays 28.
    editor.placeInSlot (8, dial, 1115, 454, 60, 60, false);
    EXPECT_EQ (dial.getBounds(), R (146, 492, 60, 60));
    editor.placeInSlot (1, box, 18, 504, 96, 28, true);
    EXPECT_EQ (box.getBounds(), R (32, 550, 120, 28));

    // A stretched component of the slot's full height takes the slot's height.
    editor.setLayout (&getLandscapeLayout());
    editor.placeInSlot (6, stretched, 724, 434, 330, 360, true);
    EXPECT_EQ (stretched.getBounds(), R (412, 54, 330, 368));
    EXPECT_TRUE (editor.slotComponents[6].contains (&stretched));
}

TEST (EditorFrame, PageTabsOfThePhoneLayouts)
{
    EditorUnderTest test;
    auto& editor = *test.editor;

    editor.setLayout (&getPortraitLayout());
    const char* portraitNames[] = { "Bands", "Play", "Mod", "FX" };
    const int portraitX[] = { 18, 113, 208, 303 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (editor.pageTabs[(size_t) i].isVisible()) << i;
        EXPECT_EQ (editor.pageTabs[(size_t) i].getButtonText(), portraitNames[i]);
        EXPECT_EQ (editor.pageTabs[(size_t) i].getBounds(), R (portraitX[i], 54, 91, 26));
    }

    editor.setLayout (&getLandscapeLayout());
    EXPECT_EQ (editor.pageTabs[0].getBounds(), R (59, 16, 112, 26));
    EXPECT_EQ (editor.pageTabs[1].getBounds(), R (175, 16, 112, 26));
    EXPECT_EQ (editor.pageTabs[0].getButtonText(), "Sound");
    EXPECT_EQ (editor.pageTabs[1].getButtonText(), "Mod and FX");
    EXPECT_FALSE (editor.pageTabs[2].isVisible());
    EXPECT_FALSE (editor.pageTabs[3].isVisible());
    EXPECT_EQ (editor.messageStrip.getBounds(), R (775, 524, 310, 44));

    editor.setLayout (&getDesktopLayout());
    for (auto& tab : editor.pageTabs)
        EXPECT_FALSE (tab.isVisible());
}

TEST (EditorFrame, PagesAreRemappedWhenTheLayoutChanges)
{
    EditorUnderTest test;
    auto& editor = *test.editor;

    editor.setLayout (&getPortraitLayout());
    editor.showPage (3);
    editor.setLayout (&getLandscapeLayout());
    // Portrait has four pages and landscape two, so pages are mapped in pairs: FX (3) lands on
    // "Mod and FX" (1).
    EXPECT_EQ (editor.currentPage, 1);

    editor.setLayout (&getPortraitLayout());
    // Going back, page 1 opens the first of its pair, Mod (2). The earlier choice of FX is not
    // remembered.
    EXPECT_EQ (editor.currentPage, 2);
    EXPECT_TRUE (editor.pageTabs[2].getToggleState());
    EXPECT_TRUE (editor.lfoPanel.isVisible());
    EXPECT_FALSE (editor.harmonicBank.isVisible());

    editor.showPage (0);
    editor.setLayout (&getLandscapeLayout());
    EXPECT_EQ (editor.currentPage, 0);

    editor.showPage (1);
    editor.setLayout (&getDesktopLayout());
    EXPECT_EQ (editor.currentPage, 0);
    EXPECT_TRUE (editor.lfoPanel.isVisible());
    EXPECT_TRUE (editor.harmonicBank.isVisible());

    // Out-of-range pages are clamped.
    editor.setLayout (&getPortraitLayout());
    editor.showPage (-4);
    EXPECT_EQ (editor.currentPage, 0);
    editor.showPage (17);
    EXPECT_EQ (editor.currentPage, 3);
}

TEST (EditorFrame, APageTabLeavesTheSettingsPageThenShowsItsPage)
{
    EditorUnderTest test;
    auto& editor = *test.editor;

    editor.setLayout (&getPortraitLayout());
    editor.showSettingsPage (true);
    EXPECT_TRUE (editor.settingsPage.isVisible());
    EXPECT_FALSE (editor.pageTabs[0].getToggleState());

    editor.pageTabs[1].triggerClick();
    // triggerClick only queues the click, so the page does not change until the loop is pumped.
    runPendingMessages();

    EXPECT_FALSE (editor.settingsPage.isVisible());
    EXPECT_TRUE (editor.mainPage.isVisible());
    EXPECT_EQ (editor.currentPage, 1);
    EXPECT_TRUE (editor.pageTabs[1].getToggleState());
    EXPECT_FALSE (editor.pageTabs[0].getToggleState());
    EXPECT_TRUE (editor.performancePanel.isVisible());
    EXPECT_FALSE (editor.lfoPanel.isVisible());
}

TEST (EditorFrame, TheGearHasEightTeethAndAHole)
{
    const auto gear = Faceplate::makeGearPath();
    // The hole depends on the even-odd rule; with non-zero winding it could be filled, according
    // to the direction of its outline.
    EXPECT_FALSE (gear.isUsingNonZeroWinding());
    EXPECT_FALSE (gear.contains (10.0f, 10.0f));     // the hole
    EXPECT_TRUE (gear.contains (10.0f, 10.0f + 5.0f)); // the ring round it

    // Walk a circle through the teeth: eight times in, eight times out.
    int teeth = 0;
    bool inside = false;

    // Half-degree steps round the centre (10, 10) at radius 9. The walk includes step 720, back at
    // the starting angle, so a tooth lying across the start is counted when it is entered again,
    // not at step 0.
    for (int step = 0; step <= 720; ++step)
    {
        const auto a = (float) step * juce::MathConstants<float>::twoPi / 720.0f + 0.01f;
        const bool now = gear.contains (10.0f + 9.0f * std::sin (a), 10.0f + 9.0f * std::cos (a));

        if (now && ! inside && step > 0)
            ++teeth;

        inside = now;
    }

    EXPECT_EQ (teeth, 8);
}

TEST (EditorFrame, GearIsTransparentWherePrintedAndButtonTextElsewhere)
{
    EditorUnderTest hardware (3);
    // Theme 3 is Hardware, whose faceplate already shows a printed gear, so the icon must not draw
    // a second one over it. The settings page has no faceplate, and there the icon gets its
    // colour.
    EXPECT_EQ (hardware.editor->gearIcon.getFill().colour, juce::Colours::transparentBlack);

    hardware.editor->showSettingsPage (true);
    EXPECT_EQ (hardware.editor->gearIcon.getFill().colour.getARGB(), 0xfff0e8d8u);
    hardware.editor->showSettingsPage (false);
    EXPECT_EQ (hardware.editor->gearIcon.getFill().colour, juce::Colours::transparentBlack);

    EditorUnderTest light (0);
    EXPECT_EQ (light.editor->gearIcon.getFill().colour.getARGB(), 0xff1f3a5cu);

    // The button shows the gear it was given, not an outline of it.
    const auto image = paintComponent (light.editor->settingsButton, 4.0f);
    // The image is painted at four times the size, while these bounds are in button units, so each
    // coordinate is multiplied by 4 before a pixel is read.
    const auto bounds = Faceplate::gearBoundsInButton ({ 0.0f, 0.0f, 56.0f, 26.0f });
    const auto toothPixel = image.getPixelAt (juce::roundToInt (bounds.getCentreX() * 4.0f),
                                              juce::roundToInt ((bounds.getY() + bounds.getHeight() * 0.2f) * 4.0f));
    const auto holePixel = image.getPixelAt (juce::roundToInt (bounds.getCentreX() * 4.0f),
                                             juce::roundToInt (bounds.getCentreY() * 4.0f));
    EXPECT_LT (toothPixel.getBrightness(), 0.5f);
    EXPECT_GT (holePixel.getBrightness(), 0.7f);
}

TEST (EditorFrame, CanvasPaintsThroughItsCallbackAndAnEmptyOneDrawsNothing)
{
    Editor::Canvas canvas;
    canvas.setSize (20, 10);
    juce::Image image (juce::Image::ARGB, 20, 10, true);

    {
        juce::Graphics g (image);
        // Calling an empty std::function throws, so the canvas has to test the callback first.
        EXPECT_NO_THROW (canvas.paintEntireComponent (g, false));
    }

    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);

    int calls = 0;
    canvas.drawingCallback = [&calls] (juce::Graphics& g) { ++calls; g.fillAll (juce::Colours::red); };
    juce::Graphics g (image);
    canvas.paintEntireComponent (g, false);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::red);
}

TEST (EditorFrame, PaintFillsTheMarginsWithTheSchemeBackground)
{
    const std::pair<int, juce::uint32> themes[] = { { 0, 0xffffffff }, { 1, 0xff323e44 }, { 2, 0xff171a21 },
                                                    { 3, 0xff4b608b }, { 9, 0xff4b608b } };

    for (const auto& [theme, colour] : themes)
    {
        EditorUnderTest test (theme);
        // 600 / 854 = 0.7026 makes the canvas 952 wide, which leaves a margin of 224 on each side;
        // the probe at x 2 lies well inside one.
        test.editor->setSize (1400, 600);   // letter-boxed left and right
        const auto image = paintComponent (*test.editor);
        EXPECT_EQ (image.getPixelAt (2, 300).getARGB(), colour) << theme;
    }
}

TEST (EditorFrame, ThemeReachesTheLookAndFeel)
{
    EditorUnderTest light (0);
    EXPECT_EQ (light.editor->lookAndFeel.scheme, &Palette::light);
    EXPECT_EQ (light.editor->lookAndFeel.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffdededeu);
    EXPECT_EQ (light.editor->lookAndFeel.findColour (juce::ComboBox::textColourId).getARGB(), 0xff1f3a5cu);
    EXPECT_EQ (light.editor->lookAndFeel.findColour (juce::Label::textColourId).getARGB(), 0xff1f3a5cu);

    // Cobalt keeps the framework's widget colours (its dark scheme's).
    EditorUnderTest cobalt (2);
    juce::LookAndFeel_V4 framework (juce::LookAndFeel_V4::getDarkColourScheme());
    EXPECT_EQ (cobalt.editor->lookAndFeel.findColour (juce::TextButton::buttonColourId),
               framework.findColour (juce::TextButton::buttonColourId));
    EXPECT_EQ (cobalt.editor->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff171a21u);
}

TEST (EditorFrame, FaceplateShowsOnlyInTheHardwareMainPage)
{
    EditorUnderTest test (3);
    auto& editor = *test.editor;

    // The canvas is painted by itself, so the probe uses design coordinates whatever the window
    // size. The same pixel is read on both pages, so a difference comes from the page and not from
    // the place.
    const auto faceplate = paintComponent (editor.canvas);
    // The lamp's bezel is printed at the lamp's place; the plain background is not.
    EXPECT_NE (faceplate.getPixelAt (1271, 470), juce::Colour (0xff4b608b));

    editor.showSettingsPage (true);
    const auto settings = paintComponent (editor.canvas);
    EXPECT_EQ (settings.getPixelAt (1271, 470).getARGB(), 0xff4b608bu);
}

//==============================================================================
TEST (EditorAutorun, EnvironmentChoosesTheTool)
{
    struct Case { const char* value; bool shot, demo; };
    // Matching is case-sensitive. Spaces round "demo" are ignored, but a space before
    // "screenshots" makes it no match, so the two checks do not share one rule.
    const Case cases[] = { { "screenshots", true, false }, { " demo ", false, true }, { "demo", false, true },
                           { "Screenshots", false, false }, { " screenshots", false, false }, { "", false, false } };

    for (const auto& c : cases)
    {
        // Declared before the editor, because the controllers are checked straight after
        // construction and the variable must be in place by then.
        ScopedEnvironment autorun ("TESSAVIN_AUTORUN", c.value);
        EXPECT_EQ (isScreenshotAutorun(), c.shot) << '"' << c.value << '"';
        EXPECT_EQ (isDemoAutorun(), c.demo) << '"' << c.value << '"';

        EditorUnderTest test;
        EXPECT_EQ (test.editor->shotController != nullptr, c.shot) << '"' << c.value << '"';
        EXPECT_EQ (test.editor->demoController != nullptr, c.demo) << '"' << c.value << '"';
    }
}

TEST (EditorAutorun, ToolsStartFromTheMessageLoopAndNeverAfterTheEditorHasGone)
{
    // Messages still queued by editors of earlier tests are run off here, before the baseline is
    // taken.
    runPendingMessages();

    {
        ScopedEnvironment autorun ("TESSAVIN_AUTORUN", "screenshots");
        // The counter is shared by the whole process, so the test compares with a value taken
        // first, not with 0.
        const auto before = ShotController::startCount.load();

        EditorUnderTest open;
        EXPECT_EQ (ShotController::startCount.load(), before);   // not inside the constructor
        runPendingMessages();
        EXPECT_EQ (ShotController::startCount.load(), before + 1);

        EditorUnderTest closedEarly;
        // The start message outlives this editor. When it arrives it must do nothing, or a tool
        // would run on a deleted editor. The unchanged count also shows that the editor still open
        // is not started a second time.
        closedEarly.closeEditor();
        runPendingMessages();
        EXPECT_EQ (ShotController::startCount.load(), before + 1);
    }

    {
        ScopedEnvironment autorun ("TESSAVIN_AUTORUN", "demo");
        const auto before = DemoController::startCount.load();

        EditorUnderTest closedEarly;
        closedEarly.closeEditor();
        runPendingMessages();
        EXPECT_EQ (DemoController::startCount.load(), before);

        EditorUnderTest open;
        runPendingMessages();
        EXPECT_EQ (DemoController::startCount.load(), before + 1);
    }
}

//==============================================================================
TEST (EditorPanels, PanelsDrawATitledFrameExceptOnTheFaceplate)
{
    // Probes lie clear of every control: below the Master page's dial labels,
    // in the gap between the tab row and the frame, and below the Amp page's dials.
    EditorUnderTest light (0);
    auto& panel = light.editor->lfoPanel;
    const auto framed = paintComponent (panel);
    EXPECT_EQ (framed.getPixelAt (panel.getWidth() / 2, panel.getHeight() - 16).getARGB(), 0xffebebebu);
    EXPECT_NE (framed.getPixelAt (panel.getWidth() / 2, 29).getARGB(), 0xffebebebu);   // the frame starts at y 32

    // On the faceplate only the current tab's lit picture is painted.
    EditorUnderTest hardware (3);
    auto& printed = hardware.editor->lfoPanel;
    juce::Image image (juce::Image::ARGB, printed.getWidth(), printed.getHeight(), true);
    {
        juce::Graphics g (image);
        // Calling paint directly leaves the children out, and the image starts clear, so any alpha
        // found below comes from the panel's own drawing.
        printed.paint (g);
    }
    EXPECT_GT (image.getPixelAt (40, 14).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (120, 14).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (printed.getWidth() / 2, printed.getHeight() - 16).getAlpha(), 0);

    // A panel outside the editor (another look-and-feel) paints in the Hardware colours.
    TessavinAudioProcessor processor;
    // Declared after the processor, so the panel is destroyed before the processor it was built
    // on. With no editor as parent, it cannot find the editor's look-and-feel and needs colours to
    // fall back on.
    EnvPanel loose (processor);
    loose.setSize (330, 360);
    EXPECT_EQ (paintComponent (loose).getPixelAt (165, 300).getARGB(), 0xff2c263cu);
}
