// Where the editor's own controls sit in every layout, the switch between the
// main page and the settings page, and what the layout kind and keyboard mode
// change. The controls are built in EditorControls.cpp.

#include "editor/TessavinAudioProcessorEditor.h"

namespace
{
    using R = juce::Rectangle<int>;

    // Keyboard mode keeps the settings sections at fixed places, around the
    // Arp and Keyboard sections and the compact performance panel.
    const std::array<R, 3> keyboardModeSections { R (18, 208, 330, 286), R (371, 54, 330, 214),
                                                  R (18, 54, 330, 142) };
    const R keyboardArea (32, 536, 1291, 244);
    // Fills the space to the right of the Arp section: it ends at x 1337, level with the Keyboard
    // frame, and at y 494, 12 above that frame and level with the bottom of the Arp frame.
    const R compactPerformanceBounds (724, 54, 613, 440);
    constexpr int octaveButtonWidth = 30;
    constexpr int keyboardGap = 6;

    // A control's place given as an offset from a section's corner.
    R inSection (R section, int dx, int dy, int width, int height)
    {
        // In keyboard mode the settings section starts at (18, 208), so the offset (114, 30) of
        // the theme box becomes (132, 238).
        return { section.getX() + dx, section.getY() + dy, width, height };
    }
}

//==============================================================================
std::array<juce::Rectangle<int>, 3> TessavinAudioProcessorEditor::getSettingsSections() const
{
    // The phone layouts keep their own sections whatever the mode. In both cases the order is
    // settings, XY pad, info, on which layoutComponents and the titles in paintCanvas rely.
    if (keyboardMode && getLayoutKind() != 2)
        return keyboardModeSections;

    return layout->settingsSections;
}

// Places everything from the current layout and keyboardMode, so both must be set before the call.
// The slot lists are emptied before the slots are filled, because placeOutputSection appends to
// its list and a second run would otherwise add the light twice. The lists hold plain pointers and
// own nothing.
void TessavinAudioProcessorEditor::layoutComponents()
{
    placePagesAndHeader();
    placePageTabs();

    const auto sections = getSettingsSections();
    placeSettingsAndXyPad (sections[0], sections[1]);
    placeKeyboardAndArpeggiator();
    placeInfoRows (sections[2]);

    // The main page's own controls, moved into their slots.
    for (auto& list : slotComponents)
        list.clearQuick();

    placeBandStrip();
    placeSpectrumSection();
    placeVoicingSection();
    placeOutputSection();
    placeAudition();
    placePanels();

    // The morph labels have just moved, and on the faceplate their colour depends on where they
    // sit.
    updateMorphLabelColours();
    // Comes last, when the slots and their lists are complete, so that the current page is shown
    // with the new arrangement.
    showPage (currentPage);
}

// Both pages cover the whole layout and lie over each other; showSettingsPage makes one visible
// and hides the other.
void TessavinAudioProcessorEditor::placePagesAndHeader()
{
    // The pages, the header controls and the lists' lower limits.
    mainPage.setBounds (0, 0, layout->width, layout->height);
    settingsPage.setBounds (0, 0, layout->width, layout->height);

    randomButton.setBounds (layout->randomButton);
    presetBar.setBounds (layout->presetBar);
    settingsButton.setBounds (layout->settingsButton);

    presetBar.listBottomLimit = layout->dropdownBottom;

    for (TabbedPanel* panel : { (TabbedPanel*) &fxPanel, (TabbedPanel*) &lfoPanel,
                                (TabbedPanel*) &performancePanel, (TabbedPanel*) &envPanel })
        panel->menuBottomLimit = layout->panelMenuBottom;
}

void TessavinAudioProcessorEditor::placePageTabs()
{
    // There must be at least one page, since the width is divided by this number.
    const auto n = layout->getNumPages();
    const auto& area = layout->pageTabs;
    // n tabs have n - 1 gaps of 4, hence the - 4 * n + 4. For a width of 400 and 3 pages this
    // gives 392 / 3 = 130, with tabs at 0, 134 and 268; the 2 units lost to rounding stay free at
    // the right end.
    const auto tabWidth = (area.getWidth() - 4 * n + 4) / n;

    // The loop places every button in pageTabs, so any beyond the page count continue the row to
    // the right of the area.
    for (int i = 0; i < (int) pageTabs.size(); ++i)
        pageTabs[(size_t) i].setBounds (area.getX() + i * (tabWidth + 4), area.getY(), tabWidth, area.getHeight());
}

// Working with offsets lets the same code serve the layouts' own sections and the fixed ones of
// keyboard mode. The lowest row ends at 264 in the settings and at 192 in the XY pad, within the
// 286 and 214 that keyboard mode gives them.
void TessavinAudioProcessorEditor::placeSettingsAndXyPad (juce::Rectangle<int> settings, juce::Rectangle<int> xyPad)
{
    // At offsets from their sections.
    themeLabel.setBounds (inSection (settings, 14, 30, 96, 26));
    themeBox.setBounds (inSection (settings, 114, 30, 100, 26));
    qualityLabel.setBounds (inSection (settings, 14, 66, 96, 26));
    qualityBox.setBounds (inSection (settings, 114, 66, 90, 26));
    bulkModeLabel.setBounds (inSection (settings, 14, 102, 96, 26));
    bulkModeBox.setBounds (inSection (settings, 114, 102, 90, 26));
    panicLabel.setBounds (inSection (settings, 14, 138, 96, 26));
    panicButton.setBounds (inSection (settings, 114, 138, 64, 26));
    // A dial is 60 wide and its label 100, so the label starts 20 further left to share the
    // centre: 34 + 30 = 14 + 50.
    voicesDial.setBounds (inSection (settings, 34, 186, 60, 60));
    voicesLabel.setBounds (inSection (settings, 14, 248, 100, 16));
    masterOctaveDial.setBounds (inSection (settings, 134, 186, 60, 60));
    masterOctaveLabel.setBounds (inSection (settings, 114, 248, 100, 16));
    pitchBendDial.setBounds (inSection (settings, 234, 186, 60, 60));
    pitchBendLabel.setBounds (inSection (settings, 214, 248, 100, 16));

    padMotionLabel.setBounds (inSection (xyPad, 14, 30, 96, 26));
    padMotionBox.setBounds (inSection (xyPad, 114, 30, 90, 26));
    modWheelLabel.setBounds (inSection (xyPad, 14, 66, 96, 26));
    modWheelBox.setBounds (inSection (xyPad, 114, 66, 90, 26));
    padGlideDial.setBounds (inSection (xyPad, 34, 114, 60, 60));
    padGlideLabel.setBounds (inSection (xyPad, 14, 176, 100, 16));
    padReturnDial.setBounds (inSection (xyPad, 134, 114, 60, 60));
    padReturnLabel.setBounds (inSection (xyPad, 114, 176, 100, 16));
}

void TessavinAudioProcessorEditor::placeKeyboardAndArpeggiator()
{
    // The keyboard between its octave buttons.
    {
        // The down button takes its width first and the up button gets at most what is left, so
        // the two cannot overlap in a narrow area.
        const auto a = juce::jmin (keyboardArea.getWidth(), octaveButtonWidth);
        const auto b = juce::jmin (keyboardArea.getWidth() - a, octaveButtonWidth);
        const auto x = keyboardArea.getX(), y = keyboardArea.getY();
        const auto w = keyboardArea.getWidth(), h = keyboardArea.getHeight();

        keyboardDownButton.setBounds (x, y, a, h);
        keyboardUpButton.setBounds (x + w - b, y, b, h);
        // The keys take the rest after both buttons and both gaps: 1291 - 60 - 12 = 1219, from x
        // 68 to 1287, while the up button starts at 1293. The jmax keeps the width from going
        // negative.
        playKeyboard.setBounds (x + a + keyboardGap, y, juce::jmax (w - a - b - 2 * keyboardGap, 0), juce::jmax (h, 0));
    }

    // These are fixed canvas positions inside arpSection of EditorPainting.cpp, whose corner is
    // (371, 280): the first label sits 14 in and 30 down. If that frame moves, these numbers have
    // to follow.
    keyArpLabel.setBounds (385, 310, 96, 26);
    keyArpButton.setBounds (485, 310, 60, 26);
    keyArpLatchLabel.setBounds (563, 310, 50, 26);
    keyArpLatchButton.setBounds (617, 310, 60, 26);
    keyArpRateLabel.setBounds (385, 346, 96, 26);
    keyArpRateBox.setBounds (485, 346, 90, 26);
    keyArpOctavesLabel.setBounds (385, 382, 96, 26);
    keyArpOctavesBox.setBounds (485, 382, 60, 26);
    keyArpShapeLabel.setBounds (385, 418, 96, 26);
    keyArpShapeBox.setBounds (485, 418, 120, 26);
    keyArpChordLabel.setBounds (385, 454, 96, 26);
    keyArpChordBox.setBounds (485, 454, 160, 26);
}

void TessavinAudioProcessorEditor::placeInfoRows (juce::Rectangle<int> info)
{
    // Rows 36 apart from +30; the value keeps a 14-unit margin on the right,
    // so both rows fit the narrow sections of the phones.
    const auto rowY = [&info] (int row) { return info.getY() + 30 + 36 * row; };
    // The 142 is the value's offset of 128 plus the margin of 14. In the 330-wide section of
    // keyboard mode the link gets 188 instead of 400 and ends 14 short of the section's edge.
    const auto valueWidth = [&info] (int wanted) { return juce::jmin (wanted, info.getWidth() - 142); };

    manualLabel.setBounds (info.getX() + 14, rowY (0), 110, 26);
    manualLink.setBounds (info.getX() + 128, rowY (0), valueWidth (400), 26);
    versionLabel.setBounds (info.getX() + 14, rowY (1), 110, 26);
    versionValueLabel.setBounds (info.getX() + 128, rowY (1), valueWidth (300), 26);
}

// Gives every main page dial the same 60 by 60 size, so callers pass just the slot and the corner.
void TessavinAudioProcessorEditor::placeDial (int slot, juce::Slider& dial, int x, int y)
{
    placeInSlot (slot, dial, x, y, 60, 60, false);
}

void TessavinAudioProcessorEditor::placeBandStrip()
{
    // x and y are canvas positions, not offsets within the slot. Both rows run from 18 to 348, the
    // same width as the harmonic bank, and start 8 below its bottom edge at 496.
    placeInSlot (1, bankViewBox, 18, 504, 96, 28, true);
    placeInSlot (1, previousShapeButton, 121, 504, 26, 28, true);
    placeInSlot (1, shapeBox, 150, 504, 96, 28, true);
    placeInSlot (1, nextShapeButton, 249, 504, 26, 28, true);
    placeInSlot (1, bankRandomButton, 281, 504, 67, 28, true);
    placeInSlot (1, bankLayoutButton, 18, 540, 67, 28, true);
    placeInSlot (1, copyLevelsButton, 94, 540, 55, 28, true);
    placeInSlot (1, morphLabelA, 152, 540, 22, 28, true);
    placeInSlot (1, morphSlider, 177, 540, 146, 28, true);
    placeInSlot (1, morphLabelB, 326, 540, 22, 28, true);
}

void TessavinAudioProcessorEditor::placeSpectrumSection()
{
    // The dials stand 100 apart, and each label is 100 wide and starts 20 left of its dial, so the
    // names sit centred and side by side without overlapping.
    placeDial (2, bandsDial, 52, 596);
    placeInSlot (2, bandsLabel, 32, 658, 100, 16, false);
    placeDial (2, slopeDial, 152, 596);
    placeInSlot (2, slopeLabel, 132, 658, 100, 16, false);
    placeDial (2, characterDial, 252, 596);
    placeInSlot (2, characterLabel, 232, 658, 100, 16, false);
    placeDial (2, bulkPositionDial, 52, 688);
    placeInSlot (2, bulkPositionLabel, 32, 750, 100, 16, false);
    placeDial (2, bulkWidthDial, 152, 688);
    placeInSlot (2, bulkWidthLabel, 132, 750, 100, 16, false);
    placeDial (2, bulkHeightDial, 252, 688);
    placeInSlot (2, bulkHeightLabel, 232, 750, 100, 16, false);
}

void TessavinAudioProcessorEditor::placeVoicingSection()
{
    placeDial (4, detuneDial, 405, 596);
    placeInSlot (4, detuneLabel, 385, 658, 100, 16, false);
    placeDial (4, chorusDial, 505, 596);
    placeInSlot (4, chorusLabel, 485, 658, 100, 16, false);
    placeDial (4, driveDial, 605, 596);
    placeInSlot (4, driveLabel, 585, 658, 100, 16, false);
    placeDial (4, stereoDial, 405, 688);
    // The labels of this row are 28 high and start at 754 to line up with the play mode box beside
    // them.
    placeInSlot (4, stereoLabel, 385, 754, 100, 28, false);
    placeDial (4, octaveDial, 505, 688);
    placeInSlot (4, octaveLabel, 485, 754, 100, 28, false);
    placeDial (4, glideDial, 605, 688);
    // The box takes the place of a name label under the glide dial and shares its centre: 589 + 46
    // = 605 + 30.
    placeInSlot (4, playModeBox, 589, 754, 92, 28, true);
}

void TessavinAudioProcessorEditor::placeOutputSection()
{
    placeDial (8, masterDial, 1115, 454);
    placeInSlot (8, masterLabel, 1105, 520, 80, 28, false);
    placeInSlot (8, limitLabel, 1229, 520, 80, 28, false);
    placeLimiterLight();
    // The light is placed by placeLimiterLight rather than placeInSlot, so it is added to the list
    // by hand. The add belongs here and not in that method, which also runs on every theme change,
    // when the lists are not cleared.
    slotComponents[8].add (&limiterLight);   // shows and hides with the Output section
}

void TessavinAudioProcessorEditor::placeAudition()
{
    // At fixed places (Bass sits left of Chords).
    const int auditionX[] = { 32, 184, 108, 260 };

    // The positions are given by button index, not from left to right: index 1 is at 184 and index
    // 2 at 108, so the visible order is 0, 2, 1, 3. The buttons are 76 apart with gaps of 8, and
    // the table has four entries, one for each button.
    for (size_t i = 0; i < auditionButtons.size(); ++i)
        auditionButtons[i].setBounds (auditionX[i], 604, 68, 26);
}

// Each panel has a slot to itself. In keyboard mode showSettingsPage moves the performance panel
// out of slot 3 and later returns it to that slot's bounds.
void TessavinAudioProcessorEditor::placePanels()
{
    placeInSlot (0, harmonicBank, 18, 54, 330, 442, true);
    placeInSlot (3, performancePanel, 371, 54, 330, 510, true);
    placeInSlot (5, lfoPanel, 724, 54, 330, 368, true);
    placeInSlot (6, envPanel, 724, 434, 330, 360, true);
    placeInSlot (7, fxPanel, 1077, 54, 260, 368, true);
}

// Depends on the scheme as well as the layout, so both applyColourScheme and placeOutputSection
// call it.
void TessavinAudioProcessorEditor::placeLimiterLight()
{
    // The faceplate prints a large lamp; elsewhere a small flat one. Either
    // moves with slot 8 but is never scaled.
    const auto printed = lookAndFeel.scheme->hardware && lookAndFeel.faceplateLayout;
    const auto size = printed ? 44 : 16;
    const auto corner = printed ? juce::Point<int> (1249, 467) : juce::Point<int> (1261, 476);
    const auto& slot = layout->slots[8];
    const auto desktop = getDefaultSlotBounds (8);

    // The corner is given for the desktop and is shifted by the distance between the slot's
    // default place and its current one. If the slot lies 100 further right than by default, the
    // small light moves from x 1261 to 1361.
    limiterLight.setBounds (slot.x + corner.x - desktop.getX(), slot.y + corner.y - desktop.getY(), size, size);
}

//==============================================================================
void TessavinAudioProcessorEditor::showSettingsPage (bool show)
{
    // Open lists are closed first, before the pages they belong with are switched.
    presetBar.dismissPresetList();

    if (dropdown != nullptr)
        closeDropdown (0, -1);

    mainPage.setVisible (! show);
    settingsPage.setVisible (show);
    // Must change together with the page visibility: paintCanvas and its cache key read both, and
    // the gear's image is chosen afterwards.
    lookAndFeel.showingSettings = show;

    auto& target = show ? settingsPage : mainPage;

    // On a phone and in keyboard mode the settings page is where one plays
    // from, so the preset strip and Random go with it.
    if (keyboardMode || getLayoutKind() == 2 || ! show)
    {
        // A component has one parent, so adding it to the target also takes it off the other page.
        // Returning to the main page always brings both back, whatever the mode.
        target.addAndMakeVisible (presetBar);
        target.addAndMakeVisible (randomButton);
    }

    if (keyboardMode)
    {
        target.addAndMakeVisible (performancePanel);
        performancePanel.setCompact (show);
        // The panel changes its form and its bounds together: compact on the settings page, full
        // size in slot 3 on the main page.
        performancePanel.setBounds (show ? compactPerformanceBounds : layout->getSlotBounds (3));
    }

    for (int i = 0; i < (int) pageTabs.size(); ++i)
        pageTabs[(size_t) i].setToggleState (i == currentPage && ! show, juce::dontSendNotification);

    updateSettingsButtonImage();
    announcement.clear();
    refreshMessageStrip();
    canvas.repaint();
}

void TessavinAudioProcessorEditor::updateModeControls()
{
    // Runs while keyboardMode still has its old value, so that a compact performance panel is
    // brought back to the main page before the mode changes.
    showSettingsPage (false);

    const auto kind = getLayoutKind();
    const auto phone = kind == 2;

    // This sets the starting mode for the layout kind and replaces whatever setKeyboardMode chose
    // before. Kind 1 starts with the keyboard on.
    keyboardMode = kind == 1;
    showAudition = juce::JUCEApplicationBase::isStandaloneApp() && kind == 0;
    // Has to be set before applyColourScheme below, which uses it for the size of the limiter
    // light and for hiding the printed legend.
    lookAndFeel.faceplateLayout = ! phone;

    // On a phone the pages let clicks through to the gear, which sits below them.
    mainPage.setInterceptsMouseClicks (! phone, true);
    settingsPage.setInterceptsMouseClicks (! phone, true);

    if (phone)
        settingsButton.toBack();
    else
        settingsButton.toFront (false);

    // The phones' knob pictures are larger than the dials' bounds. Their shadows
    // reach under the name labels and the next row, so the dials lie below
    // every other control of their page, which then paints over the shadows.
    for (auto* dial : { &bandsDial, &slopeDial, &characterDial, &bulkPositionDial, &bulkWidthDial, &bulkHeightDial,
                        &detuneDial, &chorusDial, &driveDial, &stereoDial, &octaveDial, &glideDial, &masterDial,
                        &voicesDial, &masterOctaveDial, &pitchBendDial, &padGlideDial, &padReturnDial })
    {
        // Unclipped painting lets a dial draw outside its own bounds, which the larger pictures
        // need; elsewhere the normal clipping returns.
        dial->setPaintingIsUnclipped (phone);
        dial->toBack();
    }

    updateModeVisibility();
    applyColourScheme();
}

// Only changes what is visible and the link's text. The hidden controls are still given their
// places by layoutComponents, so showing them needs no special placing.
void TessavinAudioProcessorEditor::updateModeVisibility()
{
    for (juce::Component* c : { (juce::Component*) &playKeyboard, (juce::Component*) &keyboardDownButton,
                                (juce::Component*) &keyboardUpButton, (juce::Component*) &keyArpButton,
                                (juce::Component*) &keyArpLatchButton, (juce::Component*) &keyArpRateBox,
                                (juce::Component*) &keyArpOctavesBox, (juce::Component*) &keyArpShapeBox,
                                (juce::Component*) &keyArpChordBox, (juce::Component*) &keyArpLabel,
                                (juce::Component*) &keyArpLatchLabel, (juce::Component*) &keyArpRateLabel,
                                (juce::Component*) &keyArpOctavesLabel, (juce::Component*) &keyArpShapeLabel,
                                (juce::Component*) &keyArpChordLabel })
        c->setVisible (keyboardMode);

    for (auto& button : auditionButtons)
        button.setVisible (showAudition);

    // The address only fits the wide Info section of the desktop page.
    manualLink.setButtonText (getLayoutKind() == 0 && ! keyboardMode ? juce::String (manualUrlShown)
                                                                      : juce::String ("Read the manual"));
}

void TessavinAudioProcessorEditor::setKeyboardMode (bool on)
{
    // Without a change nothing is done, so a repeated call does not throw the user back to the
    // main page.
    if (on == keyboardMode)
        return;

    // Must come before keyboardMode changes. showSettingsPage moves the performance panel only
    // while the mode is on, so switching it off first would leave the panel in compact form on the
    // settings page.
    showSettingsPage (false);
    keyboardMode = on;
    updateModeVisibility();
    // The sections depend on the mode, so everything is placed anew after the flag is set.
    layoutComponents();
}
