// Painting of the canvas (the background or the faceplate picture, the framed
// sections and the strip's frame) and the application of the colour scheme to
// the editor's own controls.

#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/FaceplateLayout.h"
#include "plugin/TessavinAudioProcessor.h"

namespace
{
    using R = juce::Rectangle<int>;

    // This frame and the two after it stand at fixed canvas positions, as do the controls inside
    // them, which EditorPlacement.cpp places by numbers of its own, so both have to move together.
    // The audition buttons start at y 604, 26 below this top edge, which keeps the title's row
    // (582 to 598) free.
    const R auditionSection (18, 578, 330, 64);
    // Starts 12 below the XY Pad section of keyboard mode, which ends at 54 + 214 = 268.
    const R arpSection (371, 280, 330, 214);
    // Leaves 14 units around keyboardArea at the left, right and bottom, and 30 above it for the
    // title: 18 + 14 = 32, 506 + 30 = 536, and the right edges are 1337 and 1323.
    const R keyboardSection (18, 506, 1319, 288);
    constexpr float sectionCorner = 6.0f;
}

// Draws up to three layers: fill, outline and title. faceplateDrawn drops the first two, while
// unfilled drops just the fill, so whatever was painted before shows inside the outline. An empty
// title leaves a bare frame, which paintCanvas uses around the bank and the band strip.
void TessavinAudioProcessorEditor::drawSectionFrame (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title,
                                                     bool faceplateDrawn, bool unfilled) const
{
    const auto& scheme = Palette::getActiveScheme (*this);

    // On the faceplate the picture prints the frames; only the titles are drawn.
    if (! faceplateDrawn)
    {
        if (! unfilled)
        {
            g.setColour (scheme.get (Palette::Role::panel));
            g.fillRoundedRectangle (r.toFloat(), sectionCorner);
        }

        g.setColour (scheme.get (Palette::Role::panelOutline));
        // A one-unit stroke is centred on its path, so the path runs half a unit inside r and the
        // line stays within it. For the Audition frame the path goes from 18.5 to 347.5 and the
        // stroke covers 18 to 348. The jmax calls keep an empty section from giving a negative
        // size.
        g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f,
                                (float) juce::jmax (r.getWidth() - 1, 0), (float) juce::jmax (r.getHeight() - 1, 0),
                                sectionCorner, 1.0f);
    }

    g.setColour (scheme.get (Palette::Role::text));
    g.setFont (juce::Font (14.0f));
    g.drawText (title, r.getX() + 10, r.getY() + 4, juce::jmax (r.getWidth() - 20, 0), 16,
                juce::Justification::centredLeft, true);
}

// Paints from back to front: background, picture, patches, section frames, strip frame. It
// normally runs through paintCanvasFromCache, so any new state it reads must also go into
// getBackdropKey, or a stale picture could stay on screen.
void TessavinAudioProcessorEditor::paintCanvas (juce::Graphics& g)
{
    using Role = Palette::Role;
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto settingsShown = settingsPage.isVisible();
    // With a hardware scheme the panels are filled just on the settings page of a faceplate
    // layout. On a phone both pages keep bare outlines, and so does the main page when no valid
    // picture is at hand.
    const auto unfilled = scheme.hardware && ! (lookAndFeel.faceplateLayout && lookAndFeel.showingSettings);

    g.fillAll (scheme.get (Role::background));

    // Stays false when the callback is null or returns an invalid image. The frames and the strip
    // are then drawn by the code below, so the page remains usable without its picture.
    bool faceplateDrawn = false;

    if (scheme.hardware && lookAndFeel.faceplateLayout && ! settingsShown)
    {
        if (const auto picture = faceplatePicture != nullptr ? faceplatePicture() : juce::Image(); picture.isValid())
        {
            g.drawImage (picture, canvas.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

            // Each patch is covered with the strip beside it, mirrored, which
            // hides what the photograph shows there.
            const auto e = (float) canvas.getWidth() / (float) picture.getWidth();

            for (const auto& patch : Faceplate::patches)
            {
                // The strip is as wide as the patch and touches it on the chosen side. For a patch
                // at x 100 with width 20, fromLeft takes 80 to 100, otherwise 120 to 140. The
                // patch coordinates are picture pixels.
                const auto strip = picture.getClippedImage ({ patch.fromLeft ? patch.x - patch.width : patch.x + patch.width,
                                                              patch.y, patch.width, patch.height });
                // The negative scale mirrors the strip to the left of zero, and the shift brings
                // it back over the patch. With x 100, width 20 and e 0.5, strip column 0 lands at
                // 60 and column 20 at 50. The strip's edge that touched the patch therefore stays
                // on that same edge, and no seam shows there.
                g.drawImageTransformed (strip, juce::AffineTransform::scale (-e, e)
                                                   .translated ((float) (patch.x + patch.width) * e, (float) patch.y * e));
            }

            faceplateDrawn = true;
        }
    }

    if (settingsShown)
    {
        const auto sections = getSettingsSections();
        // The order must match the array from getSettingsSections: settings first, then XY pad,
        // then info. A fourth section would need a title here, as the loop runs over the sections.
        const char* titles[] = { "Settings", "XY Pad", "Info" };

        for (size_t i = 0; i < sections.size(); ++i)
            drawSectionFrame (g, sections[i], titles[i], faceplateDrawn, unfilled);

        // Layout kind 2 is the phone, which has none of these fixed sections.
        if (getLayoutKind() != 2)
        {
            if (showAudition)
                drawSectionFrame (g, auditionSection, "Audition", faceplateDrawn, unfilled);

            if (keyboardMode)
            {
                drawSectionFrame (g, arpSection, "Arp", faceplateDrawn, unfilled);
                drawSectionFrame (g, keyboardSection, "Keyboard", faceplateDrawn, unfilled);
            }
        }
    }
    else
    {
        // The slot numbers are the ones placeSpectrumSection, placeVoicingSection and
        // placeOutputSection pass for their controls, so each title lands around the right group.
        const std::pair<int, const char*> mainSections[] = { { 2, "Spectrum" }, { 4, "Voicing" }, { 8, "Output" } };

        // A layout may spread its slots over several pages, so a section is framed only while its
        // own page is the current one.
        for (const auto& [slot, title] : mainSections)
            if (layout->slots[(size_t) slot].page == currentPage)
                drawSectionFrame (g, layout->getSlotBounds (slot), title, faceplateDrawn, unfilled);

        // Where the bank and the band strip are inset into a wider slot, one
        // frame holds them both.
        if (layout->slots[1].inset > 0 && layout->slots[1].page == currentPage)
        {
            // The frame is the smallest box around both slots, whichever of them lies further left
            // or higher.
            const auto bank = layout->getSlotBounds (0);
            const auto strip = layout->getSlotBounds (1);
            const auto x = juce::jmin (bank.getX(), strip.getX());
            const auto top = juce::jmin (bank.getY(), strip.getY());
            const auto right = juce::jmax (bank.getRight(), strip.getRight());
            const auto bottom = juce::jmax (bank.getBottom(), strip.getBottom());

            // The box grows by 8 above and below but not sideways. With a top of 100 and a bottom
            // of 480, it runs from 92 to 488, a height of 380 + 16 = 396.
            drawSectionFrame (g, { x, top - 8, right - x, bottom - top + 16 }, {}, faceplateDrawn, unfilled);
        }
    }

    if (! faceplateDrawn)
    {
        // The frame is 10 wider than the label on either side, so the text does not touch the
        // rounded ends. The label itself is a separate component and draws its own text.
        const auto s = messageStrip.getBounds();
        const juce::Rectangle<float> frame ((float) (s.getX() - 10), (float) s.getY(),
                                            (float) juce::jmax (s.getWidth() + 20, 0), (float) juce::jmax (s.getHeight(), 0));
        g.setColour (scheme.get (Role::control));
        g.fillRoundedRectangle (frame, sectionCorner);
        g.setColour (scheme.get (Role::controlOutline));
        g.drawRoundedRectangle (frame, sectionCorner, 1.0f);
    }
}

// Besides building the key, this refreshes backdropFaceplate, so it is not a plain getter.
CachedPicture::Key TessavinAudioProcessorEditor::getBackdropKey()
{
    // Everything paintCanvas reads. The faceplate is keyed by its pixels' identity:
    // the picture is held here, so the image cache keeps the same one.
    const auto settingsShown = settingsPage.isVisible();
    // Must stay the same condition as in paintCanvas, or the key would follow a picture that is
    // not painted, or miss one that is. It reads the scheme through its pointer, which
    // applyColourScheme sets.
    const auto faceplateWanted = lookAndFeel.scheme->hardware && lookAndFeel.faceplateLayout && ! settingsShown;
    // Holding the image keeps its pixel data alive, so another picture cannot turn up at the same
    // address and pass for this one. An absent picture has null pixel data, so the key changes
    // once a real one arrives.
    backdropFaceplate = faceplateWanted && faceplatePicture != nullptr ? faceplatePicture() : juce::Image();
    const auto strip = messageStrip.getBounds();

    // The section rectangles need no entries of their own, since they follow from the layout, its
    // kind and keyboardMode. The canvas size is handed to the cache separately.
    return { keyOf (lookAndFeel.scheme), keyOf (backdropFaceplate.getPixelData()), keyOf (layout),
             (juce::int64) settingsShown, (juce::int64) lookAndFeel.faceplateLayout,
             (juce::int64) lookAndFeel.showingSettings, currentPage, (juce::int64) keyboardMode,
             (juce::int64) showAudition, getLayoutKind(), strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight() };
}

void TessavinAudioProcessorEditor::paintCanvasFromCache (juce::Graphics& g)
{
    // The key is worked out before draw is entered, so backdropFaceplate is already up to date if
    // the painter runs.
    canvasBackdrop.draw (g, canvas.getLocalBounds(), getBackdropKey(), true, [this] (juce::Graphics& pictureGraphics)
    {
        paintCanvas (pictureGraphics);
    });
}

//==============================================================================
void TessavinAudioProcessorEditor::applyColourScheme()
{
    using Role = Palette::Role;
    // The look-and-feel keeps this scheme's address, so the scheme has to outlive the call.
    const auto& scheme = Palette::getScheme (processor.theme);
    const auto colour = [&scheme] (Role role) { return scheme.get (role); };

    // 1-4. The look-and-feel and its defaults.
    lookAndFeel.scheme = &scheme;
    // This resets the look-and-feel's colours to the framework's, which also clears those of the
    // previous theme. It must therefore come before the setColour calls below, or it would undo
    // them.
    lookAndFeel.setColourScheme (scheme.dark ? juce::LookAndFeel_V4::getDarkColourScheme()
                                             : juce::LookAndFeel_V4::getLightColourScheme());

    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, colour (Role::background));
    lookAndFeel.setColour (juce::Label::textColourId, colour (Role::labelText));

    // A scheme with standardWidgets skips this block and keeps the framework colours just restored
    // above.
    if (! scheme.standardWidgets)
    {
        lookAndFeel.setColour (juce::TextButton::buttonColourId, colour (Role::control));
        lookAndFeel.setColour (juce::TextButton::buttonOnColourId, colour (Role::accent));
        lookAndFeel.setColour (juce::TextButton::textColourOffId, colour (Role::buttonText));
        lookAndFeel.setColour (juce::TextButton::textColourOnId, colour (Role::buttonTextOn));
        lookAndFeel.setColour (juce::ComboBox::backgroundColourId, colour (Role::control));
        lookAndFeel.setColour (juce::ComboBox::outlineColourId, colour (Role::controlOutline));
        lookAndFeel.setColour (juce::ComboBox::textColourId, colour (Role::comboText));
        lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, colour (Role::panel));
        lookAndFeel.setColour (juce::PopupMenu::textColourId, colour (Role::text));
        lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, colour (Role::accent));
        lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, colour (Role::buttonTextOn));
        lookAndFeel.setColour (juce::Slider::backgroundColourId, colour (Role::panelOutline));
        lookAndFeel.setColour (juce::Slider::trackColourId, colour (Role::value));
        lookAndFeel.setColour (juce::Slider::thumbColourId, colour (Role::value));
        lookAndFeel.setColour (juce::ScrollBar::thumbColourId, colour (Role::controlOutline));
    }

    // 5. The light's size depends on the look.
    placeLimiterLight();

    // 6-8. The editor's own boxes and buttons carry their colours themselves,
    // so they follow the scheme even where the look-and-feel keeps the
    // framework's (Cobalt).
    for (juce::ComboBox* box : { (juce::ComboBox*) &bankViewBox, (juce::ComboBox*) &shapeBox, &themeBox, &modWheelBox,
                                 &padMotionBox, &qualityBox, &bulkModeBox, &keyArpRateBox, &keyArpOctavesBox,
                                 &keyArpShapeBox, &keyArpChordBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, colour (Role::control));
        box->setColour (juce::ComboBox::textColourId, colour (Role::comboText));
        box->setColour (juce::ComboBox::outlineColourId, colour (Role::controlOutline));
    }

    for (auto* button : { &previousShapeButton, &nextShapeButton, &bankRandomButton, &bankLayoutButton, &copyLevelsButton,
                          &randomButton, &panicButton, &keyboardDownButton, &keyboardUpButton })
    {
        button->setColour (juce::TextButton::buttonColourId, colour (Role::control));
        button->setColour (juce::TextButton::textColourOffId, colour (Role::buttonText));
    }

    for (auto* toggle : { &auditionButtons[0], &auditionButtons[1], &auditionButtons[2], &auditionButtons[3],
                          &keyArpButton, &keyArpLatchButton })
    {
        // The text colours are not set on these toggles, so they come from the look-and-feel.
        toggle->setColour (juce::TextButton::buttonColourId, colour (Role::control));
        toggle->setColour (juce::TextButton::buttonOnColourId, colour (Role::accent));
    }

    // 9. Page tabs: the shown page's tab is lit in the accent.
    for (auto& tab : pageTabs)
    {
        tab.setColour (juce::TextButton::buttonColourId, colour (Role::control));
        tab.setColour (juce::TextButton::buttonOnColourId, colour (Role::accent));
        tab.setColour (juce::TextButton::textColourOffId, colour (Role::buttonText));
        // The lit tab's text is chosen to suit the accent behind it, unlike the look-and-feel's
        // default of buttonTextOn.
        tab.setColour (juce::TextButton::textColourOnId, Palette::getTextOnAccent (scheme, colour (Role::accent)));
    }

    // 10-12. The gear, the keyboard.
    settingsButton.setColour (juce::TextButton::buttonColourId, colour (Role::control));
    // At 70 percent opacity the key still shows through the highlight.
    playKeyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, colour (Role::accent).withAlpha (0.7f));
    playKeyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colours::transparentBlack);
    updateSettingsButtonImage();

    // 13. The settings page's labels and the strip.
    for (auto* label : getSettingsLabels())
        label->setColour (juce::Label::textColourId, colour (Role::text));

    messageStrip.setColour (juce::Label::textColourId, colour (Role::text));

    // The manual link is a button, underlined as a link: the framework's bluish
    // link colour does not read on every theme's ground.
    manualLink.setColour (juce::HyperlinkButton::textColourId, colour (Role::buttonText));

    // 14-15. The legends that sit on the faceplate.
    updateMorphLabelColours();

    // The picture already prints this legend, so the label's own text is made invisible. Elsewhere
    // the override has to be removed, or the text would stay transparent after leaving the
    // faceplate; the label then falls back to the labelText colour set above.
    if (scheme.hardware && lookAndFeel.faceplateLayout)
        limitLabel.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    else
        limitLabel.removeColour (juce::Label::textColourId);

    // 16-18. Dials.
    for (auto* dial : { &detuneDial, &chorusDial, &stereoDial, &characterDial, &driveDial, &masterDial, &octaveDial,
                        &glideDial, &voicesDial, &masterOctaveDial, &pitchBendDial, &padGlideDial, &padReturnDial })
        dial->setColour (juce::Slider::rotarySliderFillColourId, colour (Role::accent));

    // These two dials have their own fill and thumb colours, while characterDial beside them
    // follows the accent.
    for (auto* dial : { &bandsDial, &slopeDial })
    {
        dial->setColour (juce::Slider::rotarySliderFillColourId, colour (Role::spectralFill));
        dial->setColour (juce::Slider::thumbColourId, colour (Role::spectralThumb));
    }

    for (auto* dial : { &bulkPositionDial, &bulkWidthDial, &bulkHeightDial })
    {
        dial->setColour (juce::Slider::rotarySliderFillColourId, colour (Role::bulkFill));
        dial->setColour (juce::Slider::thumbColourId, colour (Role::bulkThumb));
    }

    // 19. Everything below takes the new colours.
    sendLookAndFeelChange();
    repaint();
}

// The result depends on both the scheme and the labels' positions, so applyColourScheme and
// layoutComponents each call it.
void TessavinAudioProcessorEditor::updateMorphLabelColours()
{
    // On the faceplate the A and B legends follow its print, which darkens
    // toward the bottom; elsewhere they are plain text.
    const auto text = lookAndFeel.scheme->get (Palette::Role::text);

    for (auto* label : { &morphLabelA, &morphLabelB })
        label->setColour (juce::Label::textColourId, sitsOnFaceplate (*label) ? getPrintedLegendColour (*label, text) : text);
}

// Called after a theme change and after a page switch, since either can change whether the gear is
// printed.
void TessavinAudioProcessorEditor::updateSettingsButtonImage()
{
    // Where the faceplate prints the gear, the button's own gear must vanish.
    const auto colour = lookAndFeel.isLegendPrinted (settingsButton)
                            ? juce::Colours::transparentBlack
                            : Palette::getActiveScheme (*this).get (Palette::Role::buttonText);

    // The button keeps its own copy of the drawable, so a new fill shows only once the icon is
    // handed over again.
    gearIcon.setFill (colour);
    settingsButton.setImages (&gearIcon);
}
