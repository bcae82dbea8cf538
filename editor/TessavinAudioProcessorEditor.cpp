/*
 * Builds the editor window and fits its fixed-size canvas into whatever size the window has.
 * Controls are laid out in design units and the canvas is scaled as a whole, so a resize normally
 * changes only one transform; a phone-kind editor also swaps between portrait and landscape
 * layouts by its shape. Changing the layout carries the current page over, relabels the page tabs
 * and places the controls again, each registered with a slot. Showing a page then sets the
 * visibility of those registered controls.
 */
#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/FaceplateLayout.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tools/DemoController.h"
#include "tools/ShotController.h"

namespace
{
    constexpr int previewHeaderHeight = 28;
    // The desktop design size; the faceplate picture, 2710 x 1708, is exactly twice this in each
    // direction.
    constexpr int desktopWidth = 1355;
    constexpr int desktopHeight = 854;
}

//==============================================================================
TessavinAudioProcessorEditor::TessavinAudioProcessorEditor (TessavinAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      presetBar (owner),
      harmonicBank (owner),
      fxPanel (owner),
      lfoPanel (owner),
      performancePanel (owner),
      envPanel (owner),
      playKeyboard (owner.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setLookAndFeel (&lookAndFeel);

    faceplatePicture = [] { return getEmbeddedImage (Faceplate::faceplatePicture); };
    canvas.drawingCallback = [this] (juce::Graphics& g) { paintCanvasFromCache (g); };
    canvas.getProperties().set ("menuParent", true);

    // The editor and its canvas paint every pixel they cover.
    setOpaque (true);
    canvas.setOpaque (true);
    addAndMakeVisible (canvas);
    canvas.addAndMakeVisible (mainPage);
    canvas.addChildComponent (settingsPage);

    gearIcon.setPath (Faceplate::makeGearPath());
    settingsButton.setEdgeIndent (5);
    settingsButton.setWantsKeyboardFocus (false);
    settingsButton.setTitle ("Settings");
    settingsButton.onClick = [this] { showSettingsPage (! settingsPage.isVisible()); };
    canvas.addAndMakeVisible (settingsButton);
    registerHelp (settingsButton, "Settings", "action.settings", {});

    buildControls();

    // The faceplate prints these buttons' legends as they read now.
    for (juce::Button* button : { (juce::Button*) &randomButton, (juce::Button*) &previousShapeButton,
                                  (juce::Button*) &nextShapeButton, (juce::Button*) &bankRandomButton,
                                  (juce::Button*) &bankLayoutButton, (juce::Button*) &copyLevelsButton,
                                  (juce::Button*) &settingsButton })
        button->getProperties().set ("printedLegend", button->getButtonText());

    updateModeControls();
    startTimerHz (30);
    // Layout kind 2 starts in portrait, and resized() corrects that once the real shape is known.
    // setLayout reads the page count of the layout it replaces, so the layout member must already
    // point to one here.
    setLayout (getLayoutKind() == 2 ? &getPortraitLayout() : &getDesktopLayout());
    setResizable (true, true);

    if (showsPreviewHeader())
    {
        previewLabel.setText ("Preview", juce::dontSendNotification);
        previewLabel.setFont (juce::Font (14.0f));
        addAndMakeVisible (previewLabel);

        previewButton.setButtonText (getLayoutModeName (getLayoutMode()));
        previewButton.onClick = [this] { setPreviewDevice (nextLayoutMode (getLayoutMode())); };
        addAndMakeVisible (previewButton);
    }

    if (auto* boundsConstrainer = getConstrainer(); boundsConstrainer != nullptr && ! juce::JUCEApplicationBase::isStandaloneApp())
        boundsConstrainer->setFixedAspectRatio (pluginAspectRatio);

    // Setting the size leads to resized(), which uses the layout and places the canvas, so both
    // have to be ready by now.
    updateWindowSize();

    // Once the strip is in place: a user preset file that could not be read.
    presetBar.reportUnreadableUserFile();
    startAutorun();
}

TessavinAudioProcessorEditor::~TessavinAudioProcessorEditor()
{
    // No child may refer to the look-and-feel once members start to go; the
    // tools refer to the editor's controls, so they go before them.
    setLookAndFeel (nullptr);
    demoController.reset();
    shotController.reset();
}

void TessavinAudioProcessorEditor::startAutorun()
{
    // The tools start from the message loop, after the constructor and the
    // host's first sizing; an editor closed before then starts nothing.
    juce::Component::SafePointer<TessavinAudioProcessorEditor> safeThis (this);

    // Screenshots take precedence when both autoruns are requested. The controller belongs to the
    // editor, so the callback checks the editor first and then the controller before it starts
    // anything.
    if (isScreenshotAutorun())
    {
        shotController = std::make_unique<ShotController> (*this);
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr && safeThis->shotController != nullptr)
                safeThis->shotController->start();
        });
    }
    else if (isDemoAutorun())
    {
        demoController = std::make_unique<DemoController> (*this);
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr && safeThis->demoController != nullptr)
                safeThis->demoController->start();
        });
    }
}

bool TessavinAudioProcessorEditor::showsPreviewHeader()
{
    return juce::JUCEApplicationBase::isStandaloneApp() && ! isScreenshotAutorun() && ! isDemoAutorun();
}

//==============================================================================
void TessavinAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Visible only in the preview header row and in the bars that fitCanvas leaves around the
    // canvas, which covers the rest.
    g.fillAll (Palette::getActiveScheme (*this).get (Palette::Role::background));
}

void TessavinAudioProcessorEditor::parentSizeChanged()
{
    // The layout follows the editor's own size only (resized).
}

// Scales the design by the tighter of the two directions and centres it. A 1355 x 854 design in a
// 1000 x 854 area gets scale 0.738, is shown at 1000 x 630 and starts 112 down. The area counts as
// at least 1 x 1, so the scale never becomes zero and the canvas transform stays invertible.
TessavinAudioProcessorEditor::CanvasFit TessavinAudioProcessorEditor::fitCanvas (juce::Rectangle<int> area,
                                                                                 int designWidth, int designHeight)
{
    const auto w = juce::jmax (area.getWidth(), 1);
    const auto h = juce::jmax (area.getHeight(), 1);

    CanvasFit fit;
    fit.scale = juce::jmin ((float) h / (float) designHeight, (float) w / (float) designWidth);

    const auto sw = juce::roundToInt ((float) designWidth * fit.scale);
    const auto sh = juce::roundToInt ((float) designHeight * fit.scale);
    fit.shown = { area.getX() + (w - sw) / 2, area.getY() + (h - sh) / 2, sw, sh };
    return fit;
}

const EditorLayout* TessavinAudioProcessorEditor::chooseLayout (int layoutKind, int width, int height,
                                                                const EditorLayout* current)
{
    if (layoutKind != 2)
        return &getDesktopLayout();

    // A square counts as portrait. A width or height of 1 is what resized() passes for an editor
    // without a usable size, and that keeps the current layout.
    if (width > 1 && height > 1)
        return width > height ? &getLandscapeLayout() : &getPortraitLayout();

    return current;
}

void TessavinAudioProcessorEditor::resized()
{
    auto bounds = getLocalBounds();

    if (showsPreviewHeader())
    {
        const auto top = bounds.getY();
        const auto headerHeight = juce::jmin (bounds.getHeight(), previewHeaderHeight);
        const auto a = juce::jmax (bounds.getWidth() - 12, 0);
        const auto b = juce::jmax (headerHeight - 4, 0);
        const auto labelWidth = juce::jmin (a, 60);

        // Label and button share the width left after the side margins: at 300 wide that is 288,
        // giving the label 60 and the button its limit of 150. In a very narrow window both shrink
        // to zero, never below.
        previewLabel.setBounds (bounds.getX() + 6, top + 2, labelWidth, b);
        previewButton.setBounds (bounds.getX() + 6 + labelWidth, top + 2, juce::jmin (a - labelWidth, 150), b);
        bounds.removeFromTop (headerHeight);
    }

    const auto w = juce::jmax (bounds.getWidth(), 1);
    const auto h = juce::jmax (bounds.getHeight(), 1);

    // The layout has to be settled before the fit, which uses its design size. It is set only when
    // it differs, because setLayout closes open lists and places every control again.
    if (const auto* wanted = chooseLayout (getLayoutKind(), w, h, layout); wanted != layout)
        setLayout (wanted);

    const auto fit = fitCanvas (bounds, layout->width, layout->height);
    canvas.setTransform (juce::AffineTransform::scale (fit.scale)
                             .translated ((float) fit.shown.getX(), (float) fit.shown.getY()));
    // These bounds are in design units, before the transform, so the canvas keeps its design size
    // at every window size.
    canvas.setBounds (0, 0, layout->width, layout->height);
}

// Picks the opening size and the resize limits. For a 1355 x 854 desktop design with a 28 header
// on a 1366 x 728 user area, the height leaves 660, so the factor is 0.9 * 660 / 854, about 0.696.
// The window opens at 942 x 622, with a minimum of 813 x 540 and a maximum of 2710 x 1736. The
// header is added after scaling, since it keeps its height.
TessavinAudioProcessorEditor::WindowSize TessavinAudioProcessorEditor::computeWindowSize (
    juce::Point<int> design, int headerHeight, std::optional<juce::Rectangle<int>> userArea, bool desktopKind)
{
    const auto W = design.x;
    const auto H = design.y;

    WindowSize result;
    auto f = 1.0;

    if (userArea.has_value() && W > 0 && H > 0)
    {
        const auto hf = juce::jmax (juce::jmax (juce::jmax (userArea->getHeight(), 0) - 40, 0) - headerHeight, 1);
        const auto wf = juce::jmax (userArea->getWidth() - 16, 0);
        f = juce::jmin (1.0, 0.9 * juce::jmin ((double) hf / H, (double) wf / W));
    }

    // Taking the smaller value keeps the minimum from exceeding the opening size on a small
    // display.
    const auto m = juce::jmin (f, desktopKind ? 0.6 : 0.5);

    result.factor = f;
    result.minimum = { juce::roundToInt (W * m), headerHeight + juce::roundToInt (H * m) };
    result.maximum = { 2 * W, headerHeight + 2 * H };
    result.size = { juce::roundToInt (W * f), headerHeight + juce::roundToInt (H * f) };
    return result;
}

void TessavinAudioProcessorEditor::updateWindowSize()
{
    const auto kind = getLayoutKind();
    const auto design = kind == 0 ? juce::Point<int> (desktopWidth, desktopHeight) : getLayoutSize();
    const auto header = showsPreviewHeader() ? previewHeaderHeight : 0;

    std::optional<juce::Rectangle<int>> userArea;

    // Without a primary display the area stays empty and the window opens at the full design size.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    const auto window = computeWindowSize (design, header, userArea, kind == 0);

    if (auto* boundsConstrainer = getConstrainer())
        boundsConstrainer->setSizeLimits (window.minimum.x, window.minimum.y, window.maximum.x, window.maximum.y);

    setSize (window.size.x, window.size.y);
}

void TessavinAudioProcessorEditor::setPreviewDevice (int mode)
{
    const auto settingsWereShown = settingsPage.isVisible();

    applyLayoutMode (mode);
    previewButton.setButtonText (getLayoutModeName (mode));

    updateModeControls();
    updateWindowSize();
    // Called directly because setSize does nothing when the new size equals the old one, and the
    // canvas must still be fitted. In the same way, resized() skips setLayout when the layout is
    // unchanged, so the controls are placed explicitly next.
    resized();
    layoutComponents();

    if (settingsWereShown)
        showSettingsPage (true);

    canvas.repaint();
}

//==============================================================================
void TessavinAudioProcessorEditor::setLayout (const EditorLayout* newLayout)
{
    jassert (newLayout != nullptr);

    // Both counts are needed before the pointer changes. The page keeps its relative position:
    // page 3 of 4 pages becomes 2 * 3 / 4 = 1 of 2. Multiplying first matters, as 3 / 4 alone
    // would give 0. Going back gives page 2, so the mapping does not always return to where it
    // began.
    const auto oldPages = layout->getNumPages();
    const auto newPages = newLayout->getNumPages();

    layout = newLayout;
    currentPage = juce::jlimit (0, newPages - 1, newPages * currentPage / oldPages);

    presetBar.dismissPresetList();

    if (dropdown != nullptr)
        closeDropdown (0, -1);

    for (int i = 0; i < (int) pageTabs.size(); ++i)
    {
        auto& tab = pageTabs[(size_t) i];
        tab.setVisible (i < layout->pageNames.size());

        if (tab.isVisible())
            tab.setButtonText (layout->pageNames[i]);
    }

    // On a phone the strip's text is never squeezed; it wraps instead.
    messageStrip.setMinimumHorizontalScale (getLayoutKind() == 2 ? 1.0f : 0.0f);

    layoutComponents();
    canvas.repaint();
}

void TessavinAudioProcessorEditor::showPage (int page)
{
    currentPage = juce::jlimit (0, juce::jmax (0, layout->pageNames.size() - 1), page);

    // While the settings page is open no page tab is lit, though currentPage still records the
    // page underneath.
    for (int i = 0; i < (int) pageTabs.size(); ++i)
        pageTabs[(size_t) i].setToggleState (i == currentPage && ! settingsPage.isVisible(), juce::dontSendNotification);

    for (int s = 0; s < EditorLayout::numSlots; ++s)
        for (auto* component : slotComponents[(size_t) s])
            component->setVisible (layout->slots[(size_t) s].page == currentPage);

    // A layout may list fewer strip positions than pages; on a page without one the strip stays
    // where it was.
    if (juce::isPositiveAndBelow (currentPage, layout->messageStrip.size()))
        messageStrip.setBounds (layout->messageStrip[currentPage]);

    canvas.repaint();
}

// Takes a control's rectangle in desktop coordinates and moves it to where its slot lies in the
// current layout. A slot width or height of zero means the desktop value still applies, and a slot
// number out of range is clamped to the first or last slot.
void TessavinAudioProcessorEditor::placeInSlot (int slot, juce::Component& component,
                                                int x, int y, int width, int height, bool stretch)
{
    const auto s = juce::jlimit (0, EditorLayout::numSlots - 1, slot);
    const auto desktop = getDefaultSlotBounds (s);
    const auto& target = layout->slots[(size_t) s];
    const auto W = target.width > 0 ? target.width : desktop.getWidth();
    const auto Hs = target.height > 0 ? target.height : desktop.getHeight();

    // Controls move vertically with their slot and are never scaled vertically.
    const auto newY = y + target.y - desktop.getY();
    int newX, newWidth, newHeight;

    if (stretch)
    {
        const auto a = W - 2 * target.inset;
        const auto dx = x - desktop.getX();
        // Both edges are scaled and the width is their difference, so neighbours still meet after
        // rounding. Going from 300 to 200 wide, a control at 50 with width 50 covers 33 to 66, and
        // the next one, at 100, starts at 66.
        const auto u = a * dx / desktop.getWidth();
        newX = target.x + target.inset + u;
        newWidth = a * (dx + width) / desktop.getWidth() - u;
        newHeight = height == desktop.getHeight() ? Hs : height;
    }
    else
    {
        // Keep the control's centre at the same proportion between 14-unit margins.
        const auto half = width / 2;
        // With a desktop slot 228 wide and a target 428 wide, a 40-wide control at offset 94 has
        // its centre at 114, which maps to 14 + 100 * 400 / 200 = 214, so its left edge is at 194.
        // The desktop slot must be wider than 28, or the divisor is not positive.
        newX = target.x + 14 + (x + half - desktop.getX() - 14) * (W - 28) / (desktop.getWidth() - 28) - half;
        newWidth = width;
        newHeight = height;
    }

    component.setBounds (newX, newY, newWidth, newHeight);
    // showPage shows and hides controls through this list, so a control given bounds without being
    // added here does not follow its slot's page.
    slotComponents[(size_t) s].add (&component);
}
