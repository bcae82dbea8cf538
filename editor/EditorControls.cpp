// The editor's own controls: how they are built, where they sit in every
// layout, the switch between the main page and the settings page, and what the
// layout kind and keyboard mode change. Their handlers are in EditorActions.cpp.

#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/ValueFormatters.h"
#include "engine/KeyboardArpeggiator.h"
#include "plugin/TessavinAudioProcessor.h"

namespace
{
    using R = juce::Rectangle<int>;

    // Keyboard mode keeps the settings sections at fixed places, around the
    // Arp and Keyboard sections and the compact performance panel.
    const std::array<R, 3> keyboardModeSections { R (18, 208, 330, 286), R (371, 54, 330, 214),
                                                  R (18, 54, 330, 142) };
    const R keyboardArea (32, 536, 1291, 244);
    const R compactPerformanceBounds (724, 54, 613, 440);
    constexpr int octaveButtonWidth = 30;
    constexpr int keyboardGap = 6;

    // 22 white keys fill the keyboard between the two octave buttons.
    constexpr float keyWidth = (float) (1291 - 72) / 22.0f;

    void styleDial (juce::Slider& dial)
    {
        dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }

    // A control's place given as an offset from a section's corner.
    R inSection (R section, int dx, int dy, int width, int height)
    {
        return { section.getX() + dx, section.getY() + dy, width, height };
    }

    juce::StringArray valueTextsOf (juce::RangedAudioParameter* parameter)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            return choice->choices;

        return parameter != nullptr ? parameter->getAllValueStrings() : juce::StringArray();
    }
}

//==============================================================================
std::array<juce::Label*, 20> TessavinAudioProcessorEditor::getSettingsLabels()
{
    return { &voicesLabel, &themeLabel, &masterOctaveLabel, &pitchBendLabel, &padGlideLabel, &padReturnLabel,
             &modWheelLabel, &qualityLabel, &bulkModeLabel, &padMotionLabel, &panicLabel,
             &keyArpLabel, &keyArpLatchLabel, &keyArpRateLabel, &keyArpOctavesLabel, &keyArpShapeLabel,
             &keyArpChordLabel, &manualLabel, &versionLabel, &versionValueLabel };
}

std::array<juce::Rectangle<int>, 3> TessavinAudioProcessorEditor::getSettingsSections() const
{
    if (keyboardMode && getLayoutKind() != 2)
        return keyboardModeSections;

    return layout->settingsSections;
}

void TessavinAudioProcessorEditor::buildControls()
{
    // The steps run in this order because each adds its controls to a page:
    // the order is the pages' painting and focus order.
    const StatusCallback status = [this] (const juce::String& text, const juce::String& key) { announce (text, key); };
    const ControlRegistrar registrar = [this] (juce::Component& c, const juce::String& label,
                                               const juce::String& key, ValueFormatter formatter)
    {
        registerHelp (c, label, key, std::move (formatter));
    };
    const LabelLinker linker = [this] (juce::Label& label, juce::Slider& slider) { copyHelp (label, slider); };

    buildSettingsLabels();
    buildSettingsDials();
    buildSettingsChoices();
    buildFirstPanels (status);
    buildBandStrip();
    buildMorph();
    buildSpectrumAndVoicingDials();
    buildAudition();
    buildKeyboard();
    buildKeyboardArpeggiator();
    buildOutputAndOctave();
    buildThemeBox();
    buildPlayMode();
    buildRandomButton();
    buildPresetStrip (registrar);
    buildOtherPanels (status);
    buildPageTabs();
    buildMessageStrip();
    registerRemainingHelp (registrar, linker);
}

void TessavinAudioProcessorEditor::addMainDial (juce::Label& label, const char* name, juce::Slider& dial,
                                                std::unique_ptr<SliderAttachment>& attachment, const char* id)
{
    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    mainPage.addAndMakeVisible (label);
    styleDial (dial);
    mainPage.addAndMakeVisible (dial);
    attachment = std::make_unique<SliderAttachment> (processor.parameters, id, dial);
}

void TessavinAudioProcessorEditor::buildSettingsLabels()
{
    const char* settingsTexts[] = { "Voices", "Theme", "Octave", "Pitch Bend", "Glide", "Return", "Mod Wheel",
                                    "Quality", "Bulk", "Motion", "All Notes Off", "Arp", "Latch", "Rate",
                                    "Octaves", "Shape", "Chord", "Manual", "Version", versionText };
    const auto settingsLabels = getSettingsLabels();

    for (size_t i = 0; i < settingsLabels.size(); ++i)
    {
        settingsLabels[i]->setText (settingsTexts[i], juce::dontSendNotification);
        settingsLabels[i]->setFont (juce::Font (14.0f));
        settingsPage.addAndMakeVisible (*settingsLabels[i]);
    }

    versionValueLabel.setBorderSize (juce::BorderSize<int> (1));
    manualLink.setURL (juce::URL (manualUrl));
    manualLink.setFont (juce::Font (14.0f, juce::Font::underlined), false, juce::Justification::centredLeft);
    settingsPage.addAndMakeVisible (manualLink);
}

void TessavinAudioProcessorEditor::buildSettingsDials()
{
    setupChoiceSlider (voicesDial, voicesLabel, "Voices", "Voices", "voiceCount", {}, voicesAttachment);
    setupChoiceSlider (masterOctaveDial, masterOctaveLabel, "Octave", "Octave", "masterOctave", {}, masterOctaveAttachment);
    setupChoiceSlider (pitchBendDial, pitchBendLabel, "Pitch Bend", "Pitch Bend", "pitchBendRange", "semitone",
                       pitchBendAttachment);
    setupMillisecondsSlider (padGlideDial, padGlideLabel, "Glide", "Pad Glide", "padGlide", padGlideAttachment);
    setupMillisecondsSlider (padReturnDial, padReturnLabel, "Return", "Pad Return", "padReturn", padReturnAttachment);
}

void TessavinAudioProcessorEditor::buildSettingsChoices()
{
    auto& tree = processor.parameters;

    struct ChoiceBox { juce::ComboBox& box; std::unique_ptr<ComboBoxAttachment>& attachment; const char* id; const char* name; };
    const ChoiceBox choiceBoxes[] = { { modWheelBox, modWheelAttachment, "modWheelTarget", "Mod Wheel" },
                                      { padMotionBox, padMotionAttachment, "padMotion", "Pad Motion" },
                                      { qualityBox, qualityAttachment, "quality", "Quality" },
                                      { bulkModeBox, bulkModeAttachment, "bulkMode", "Bulk" } };

    for (const auto& c : choiceBoxes)
    {
        c.box.addItemList (valueTextsOf (tree.getParameter (c.id)), 1);
        settingsPage.addAndMakeVisible (c.box);
        c.attachment = std::make_unique<ComboBoxAttachment> (tree, c.id, c.box);
        c.box.onChange = [this, &box = c.box, name = juce::String (c.name), key = juce::String (c.id)]
        {
            if (box.getSelectedId() != 0)
                announce (name + ": " + box.getText(), key);
        };
    }

    panicButton.onClick = [this]
    {
        processor.panicRequested = true;
        announce ("All notes off", "action.panic");
    };
    settingsPage.addAndMakeVisible (panicButton);
}

void TessavinAudioProcessorEditor::buildFirstPanels (const StatusCallback& status)
{
    harmonicBank.onStatus = status;
    mainPage.addAndMakeVisible (harmonicBank);
    fxPanel.onStatus = status;
    mainPage.addAndMakeVisible (fxPanel);
    performancePanel.onStatus = status;
    mainPage.addAndMakeVisible (performancePanel);
}

void TessavinAudioProcessorEditor::buildBandStrip()
{
    // The boxes open the program's own list.
    bankViewBox.showPopupReplacement = [this] { openDropdown (0); };
    shapeBox.showPopupReplacement = [this] { openDropdown (1); };

    for (int view = 1; view <= 6; ++view)
        bankViewBox.addItem (getBankViewName (view), view);

    bankViewBox.setSelectedId (1, juce::dontSendNotification);
    harmonicBank.setViewMode (1);
    bankViewBox.onChange = [this] { bankViewChosen(); };
    mainPage.addAndMakeVisible (bankViewBox);

    fillShapeCombo();
    shapeBox.onChange = [this] { shapeChosen(); };
    mainPage.addAndMakeVisible (shapeBox);

    mainPage.addAndMakeVisible (previousShapeButton);
    mainPage.addAndMakeVisible (nextShapeButton);
    previousShapeButton.onClick = [this] { stepShape (-1); };
    nextShapeButton.onClick = [this] { stepShape (1); };

    mainPage.addAndMakeVisible (bankRandomButton);
    mainPage.addAndMakeVisible (bankLayoutButton);
    mainPage.addAndMakeVisible (copyLevelsButton);
    bankRandomButton.onClick = [this]
    {
        harmonicBank.randomize();
        syncShapeBox();
    };
    copyLevelsButton.onClick = [this] { copyLevelsClicked(); };
    bankLayoutButton.onClick = [this] { bankLayoutClicked(); };
}

void TessavinAudioProcessorEditor::buildMorph()
{
    morphSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    morphSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    mainPage.addAndMakeVisible (morphSlider);
    morphAttachment = std::make_unique<SliderAttachment> (processor.parameters, "morph", morphSlider);

    for (auto* label : { &morphLabelA, &morphLabelB })
    {
        label->setText (label == &morphLabelA ? "A" : "B", juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        mainPage.addAndMakeVisible (*label);
    }
}

void TessavinAudioProcessorEditor::buildSpectrumAndVoicingDials()
{
    bandsLabel.setText ("Bands", juce::dontSendNotification);
    bandsLabel.setJustificationType (juce::Justification::centred);
    mainPage.addAndMakeVisible (bandsLabel);
    styleDial (bandsDial);
    bandsDial.setRange (1.0, 50.0, 0.01);
    bandsDial.onValueChange = [this] { bandsDialMoved(); };
    mainPage.addAndMakeVisible (bandsDial);
    bandsAttachment = std::make_unique<SliderAttachment> (processor.parameters, "bandCount", bandsDial);

    detuneDial.setTextValueSuffix (" ct");
    addMainDial (detuneLabel, "Detune", detuneDial, detuneAttachment, "detune");
    chorusDial.setTextValueSuffix (" ct");
    addMainDial (chorusLabel, "Chorus", chorusDial, chorusAttachment, "chorus");
    addMainDial (stereoLabel, "Stereo", stereoDial, stereoAttachment, "stereoSpread");
    addMainDial (slopeLabel, "Slope", slopeDial, slopeAttachment, "spectralSlope");
    addMainDial (bulkPositionLabel, "Position", bulkPositionDial, bulkPositionAttachment, "spectralBulkPosition");
    addMainDial (bulkWidthLabel, "Width", bulkWidthDial, bulkWidthAttachment, "spectralBulkWidth");
    addMainDial (bulkHeightLabel, "Height", bulkHeightDial, bulkHeightAttachment, "spectralBulk");
}

void TessavinAudioProcessorEditor::buildAudition()
{
    for (size_t i = 0; i < auditionButtons.size(); ++i)
    {
        auto& button = auditionButtons[i];
        button.setClickingTogglesState (true);
        settingsPage.addChildComponent (button);
        button.setVisible (showAudition);
        button.onClick = [this, i] { auditionClicked (i); };
    }

    syncAuditionButtons();
}

void TessavinAudioProcessorEditor::buildKeyboard()
{
    keyboardMode = getLayoutKind() == 1;
    playKeyboard.setScrollButtonsVisible (false);
    playKeyboard.setOctaveForMiddleC (4);
    playKeyboard.setKeyWidth (keyWidth);
    setKeyboardLowestNote (keyboardLowestNote);

    keyboardDownButton.onClick = [this] { keyboardOctaveClicked (-12); };
    keyboardUpButton.onClick = [this] { keyboardOctaveClicked (12); };

    for (auto* button : { &keyboardDownButton, &keyboardUpButton })
    {
        settingsPage.addChildComponent (*button);
        button->setVisible (keyboardMode);
        registerHelp (*button, "Keyboard octave", "action.keyboardOctave", {});
    }

    playKeyboard.setVelocity (1.0f, true);
    playKeyboard.setWantsKeyboardFocus (false);
    settingsPage.addChildComponent (playKeyboard);
    playKeyboard.setVisible (keyboardMode);
}

void TessavinAudioProcessorEditor::buildKeyboardArpeggiator()
{
    const auto setupToggle = [&] (juce::TextButton& toggle, juce::Label& label, std::atomic<bool>& target,
                                  const juce::String& name, const juce::String& key)
    {
        toggle.setClickingTogglesState (true);
        toggle.setToggleState (target.load(), juce::dontSendNotification);
        toggle.setButtonText (toggle.getToggleState() ? "On" : "Off");
        toggle.onClick = [this, &toggle, &target, name, key]
        {
            const auto on = toggle.getToggleState();
            toggle.setButtonText (on ? "On" : "Off");
            target = on;
            announce (name + (on ? ": On" : ": Off"), key);
        };
        settingsPage.addChildComponent (toggle);
        toggle.setVisible (keyboardMode);
        registerHelp (toggle, name, key, {});
        copyHelp (label, toggle);
    };

    setupToggle (keyArpButton, keyArpLabel, processor.arpOn, "Arp", "action.keyArp");
    setupToggle (keyArpLatchButton, keyArpLatchLabel, processor.arpLatch, "Latch", "action.keyArpLatch");

    const auto setupArpCombo = [&] (juce::ComboBox& box, juce::Label& label, const juce::StringArray& items,
                                    int base, std::atomic<int>& target, const juce::String& name, const juce::String& key)
    {
        box.addItemList (items, 1);
        box.setSelectedId (target.load() - base + 1, juce::dontSendNotification);
        box.onChange = [this, &box, &target, base, name, key]
        {
            if (box.getSelectedId() == 0)
                return;

            target = base + box.getSelectedId() - 1;
            announce (name + ": " + box.getText(), key);
        };
        settingsPage.addChildComponent (box);
        box.setVisible (keyboardMode);
        registerHelp (box, name, key, {});
        copyHelp (label, box);
    };

    setupArpCombo (keyArpRateBox, keyArpRateLabel, getArpRateNames(), 0, processor.arpRateItem,
                   "Rate", "action.keyArpRate");
    setupArpCombo (keyArpOctavesBox, keyArpOctavesLabel, { "1", "2", "3", "4" }, 1, processor.arpOctaves,
                   "Octaves", "action.keyArpOctaves");
    setupArpCombo (keyArpShapeBox, keyArpShapeLabel, getArpModeNames(), 0, processor.arpModeItem,
                   "Shape", "action.keyArpShape");
    setupArpCombo (keyArpChordBox, keyArpChordLabel, getChordTypeNames(), 0, processor.arpChordItem,
                   "Chord", "action.keyArpChord");
}

void TessavinAudioProcessorEditor::buildOutputAndOctave()
{
    addMainDial (characterLabel, "Character", characterDial, characterAttachment, "character");
    addMainDial (driveLabel, "Drive", driveDial, driveAttachment, "voiceDrive");
    addMainDial (masterLabel, "Master", masterDial, masterAttachment, "masterVolume");
    limitLabel.setText ("Limit", juce::dontSendNotification);
    limitLabel.setJustificationType (juce::Justification::centred);
    mainPage.addAndMakeVisible (limitLabel);
    mainPage.addAndMakeVisible (limiterLight);
    addMainDial (octaveLabel, "Octave", octaveDial, octaveAttachment, "octave");
}

void TessavinAudioProcessorEditor::buildThemeBox()
{
    // Top to bottom Hardware, Cobalt, Dark, Light (id = theme index + 1).
    for (int id : { 4, 3, 2, 1 })
        themeBox.addItem (Palette::getScheme (id - 1).name, id);

    themeBox.setSelectedId (juce::isPositiveAndBelow (processor.theme, Palette::numSchemes) ? processor.theme + 1 : 4,
                            juce::dontSendNotification);
    themeBox.onChange = [this] { themeChosen(); };
    settingsPage.addAndMakeVisible (themeBox);
}

void TessavinAudioProcessorEditor::buildPlayMode()
{
    playModeBox.addItem ("Poly", 1);
    playModeBox.addItem ("Mono", 2);
    playModeBox.onChange = [this] { playModeChosen(); };
    mainPage.addAndMakeVisible (playModeBox);
    syncPlayMode();
    styleDial (glideDial);
    mainPage.addAndMakeVisible (glideDial);
    glideAttachment = std::make_unique<SliderAttachment> (processor.parameters, "glide", glideDial);
    glideDial.setAlpha (playModeBox.getSelectedItemIndex() == 1 ? 1.0f : 0.4f);
}

void TessavinAudioProcessorEditor::buildRandomButton()
{
    randomButton.onClick = [this]
    {
        processor.randomizePatch();
        announce ("Randomized", "action.random");
    };
    mainPage.addAndMakeVisible (randomButton);
}

void TessavinAudioProcessorEditor::buildPresetStrip (const ControlRegistrar& registrar)
{
    // Its messages also caption a running demo tour.
    presetBar.onStatus = [this] (const juce::String& text, const juce::String& key)
    {
        if (demoController != nullptr)
            demoCaption = text;

        announce (text, key);
    };
    presetBar.registerControls (registrar);
    mainPage.addAndMakeVisible (presetBar);
}

void TessavinAudioProcessorEditor::buildOtherPanels (const StatusCallback& status)
{
    lfoPanel.onStatus = status;
    envPanel.onStatus = status;
    mainPage.addAndMakeVisible (lfoPanel);
    mainPage.addAndMakeVisible (envPanel);
}

void TessavinAudioProcessorEditor::buildPageTabs()
{
    // At the back of the canvas.
    for (int i = 0; i < (int) pageTabs.size(); ++i)
    {
        auto& tab = pageTabs[(size_t) i];
        tab.onClick = [this, i] { pageTabClicked (i); };
        canvas.addChildComponent (tab, 0);
        registerHelp (tab, "Page", "action.pageTab", {});
    }
}

void TessavinAudioProcessorEditor::buildMessageStrip()
{
    messageStrip.setJustificationType (juce::Justification::centredLeft);
    messageStrip.setInterceptsMouseClicks (false, false);
    messageStrip.setText (getIdleHelpText(), juce::dontSendNotification);
    canvas.addAndMakeVisible (messageStrip);
}

void TessavinAudioProcessorEditor::registerRemainingHelp (const ControlRegistrar& registrar, const LabelLinker& linker)
{
    // Name labels show their control's help.
    struct Entry { juce::Component& control; const char* label; const char* key; ValueFormatter formatter; juce::Component* nameLabel; };
    const Entry entries[] = {
        { bandsDial, "Bands", "bandCount", formatTwoDecimals, &bandsLabel },
        { slopeDial, "Slope", "spectralSlope", formatBandCount, &slopeLabel },
        { bulkPositionDial, "Bulk Position", "spectralBulkPosition", formatBandNumber, &bulkPositionLabel },
        { bulkWidthDial, "Bulk Width", "spectralBulkWidth", formatBandCount, &bulkWidthLabel },
        { bulkHeightDial, "Bulk Height", "spectralBulk", formatPercent, &bulkHeightLabel },
        { detuneDial, "Detune", "detune", {}, &detuneLabel },
        { chorusDial, "Chorus", "chorus", {}, &chorusLabel },
        { stereoDial, "Stereo", "stereoSpread", formatPercent, &stereoLabel },
        { auditionButtons[0], "Arp", "action.arp", {}, nullptr },
        { auditionButtons[1], "Chords", "action.chords", {}, nullptr },
        { auditionButtons[2], "Bass", "action.bass", {}, nullptr },
        { auditionButtons[3], "Drone", "action.drone", {}, nullptr },
        { randomButton, "Random", "action.random", {}, nullptr },
        { characterDial, "Character", "character", formatPercent, &characterLabel },
        { driveDial, "Drive", "voiceDrive", formatPercent, &driveLabel },
        { masterDial, "Master", "masterVolume", formatSignedDecibels, &masterLabel },
        { limiterLight, "Limiter", "action.limiter", {}, &limitLabel },
        { octaveDial, "Octave", "octave", formatSignedWhole, &octaveLabel },
        { themeBox, "Theme", "action.theme", {}, &themeLabel },
        { modWheelBox, "Mod Wheel", "modWheelTarget", {}, &modWheelLabel },
        { qualityBox, "Quality", "quality", {}, &qualityLabel },
        { bulkModeBox, "Bulk", "bulkMode", {}, &bulkModeLabel },
        { padMotionBox, "Pad Motion", "padMotion", {}, &padMotionLabel },
        { panicButton, "Panic", "action.panic", {}, &panicLabel },
        { playKeyboard, "Keyboard", "action.keyboard", {}, nullptr },
        { manualLink, "Manual", "action.manual", {}, &manualLabel },
        { versionValueLabel, "Version", "action.version", {}, &versionLabel },
        { playModeBox, "Play Mode", "mono", {}, nullptr },
        { glideDial, "Glide", "glide", formatSecondsAsMillisecondsOrOff, nullptr },
        { morphSlider, "Morph", "morph", formatMorphBalance, &morphLabelA },
        { copyLevelsButton, "Copy levels", "action.copyLevels", {}, nullptr },
        { bankViewBox, "Bands view", "bankView", {}, nullptr },
        { shapeBox, "Shape", "action.bankShape", {}, nullptr },
        { previousShapeButton, "Previous shape", "action.bankShapePrevious", {}, nullptr },
        { nextShapeButton, "Next shape", "action.bankShapeNext", {}, nullptr },
        { bankRandomButton, "Rand", "action.bankRandom", {}, nullptr },
        { bankLayoutButton, "View", "action.bankLayout", {}, nullptr },
    };

    for (const auto& e : entries)
    {
        registerHelp (e.control, e.label, e.key, e.formatter);

        if (e.nameLabel != nullptr)
            copyHelp (*e.nameLabel, e.control);
    }

    copyHelp (morphLabelB, morphSlider);

    for (TabbedPanel* panel : { (TabbedPanel*) &lfoPanel, (TabbedPanel*) &envPanel,
                                (TabbedPanel*) &fxPanel, (TabbedPanel*) &performancePanel })
        panel->registerControls (registrar, linker);
}

//==============================================================================
void TessavinAudioProcessorEditor::layoutComponents()
{
    // 1-3. Pages, header, list limits.
    mainPage.setBounds (0, 0, layout->width, layout->height);
    settingsPage.setBounds (0, 0, layout->width, layout->height);

    randomButton.setBounds (layout->randomButton);
    presetBar.setBounds (layout->presetBar);
    settingsButton.setBounds (layout->settingsButton);

    presetBar.listBottomLimit = layout->dropdownBottom;

    for (TabbedPanel* panel : { (TabbedPanel*) &fxPanel, (TabbedPanel*) &lfoPanel,
                                (TabbedPanel*) &performancePanel, (TabbedPanel*) &envPanel })
        panel->menuBottomLimit = layout->panelMenuBottom;

    // 4. Page tabs.
    const auto n = layout->getNumPages();
    const auto& area = layout->pageTabs;
    const auto tabWidth = (area.getWidth() - 4 * n + 4) / n;

    for (int i = 0; i < (int) pageTabs.size(); ++i)
        pageTabs[(size_t) i].setBounds (area.getX() + i * (tabWidth + 4), area.getY(), tabWidth, area.getHeight());

    // 5. Settings and XY Pad, at offsets from their sections.
    const auto sections = getSettingsSections();
    const auto& settings = sections[0];
    const auto& xyPad = sections[1];
    const auto& info = sections[2];

    themeLabel.setBounds (inSection (settings, 14, 30, 96, 26));
    themeBox.setBounds (inSection (settings, 114, 30, 100, 26));
    qualityLabel.setBounds (inSection (settings, 14, 66, 96, 26));
    qualityBox.setBounds (inSection (settings, 114, 66, 90, 26));
    bulkModeLabel.setBounds (inSection (settings, 14, 102, 96, 26));
    bulkModeBox.setBounds (inSection (settings, 114, 102, 90, 26));
    panicLabel.setBounds (inSection (settings, 14, 138, 96, 26));
    panicButton.setBounds (inSection (settings, 114, 138, 64, 26));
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

    // 6. The keyboard between its octave buttons, and the arpeggiator.
    {
        const auto a = juce::jmin (keyboardArea.getWidth(), octaveButtonWidth);
        const auto b = juce::jmin (keyboardArea.getWidth() - a, octaveButtonWidth);
        const auto x = keyboardArea.getX(), y = keyboardArea.getY();
        const auto w = keyboardArea.getWidth(), h = keyboardArea.getHeight();

        keyboardDownButton.setBounds (x, y, a, h);
        keyboardUpButton.setBounds (x + w - b, y, b, h);
        playKeyboard.setBounds (x + a + keyboardGap, y, juce::jmax (w - a - b - 2 * keyboardGap, 0), juce::jmax (h, 0));
    }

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

    // 7. The Info rows: rows 36 apart from +30; the value keeps a 14-unit
    // margin on the right, so both rows fit the narrow sections of the phones.
    {
        const auto rowY = [&info] (int row) { return info.getY() + 30 + 36 * row; };
        const auto valueWidth = [&info] (int wanted) { return juce::jmin (wanted, info.getWidth() - 142); };

        manualLabel.setBounds (info.getX() + 14, rowY (0), 110, 26);
        manualLink.setBounds (info.getX() + 128, rowY (0), valueWidth (400), 26);
        versionLabel.setBounds (info.getX() + 14, rowY (1), 110, 26);
        versionValueLabel.setBounds (info.getX() + 128, rowY (1), valueWidth (300), 26);
    }

    // 8-9. The main page's own controls, moved into their slots.
    for (auto& list : slotComponents)
        list.clearQuick();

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

    const auto placeDial = [this] (int slot, juce::Slider& dial, int x, int y)
    {
        placeInSlot (slot, dial, x, y, 60, 60, false);
    };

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

    placeDial (4, detuneDial, 405, 596);
    placeInSlot (4, detuneLabel, 385, 658, 100, 16, false);
    placeDial (4, chorusDial, 505, 596);
    placeInSlot (4, chorusLabel, 485, 658, 100, 16, false);
    placeDial (4, driveDial, 605, 596);
    placeInSlot (4, driveLabel, 585, 658, 100, 16, false);
    placeDial (4, stereoDial, 405, 688);
    placeInSlot (4, stereoLabel, 385, 754, 100, 28, false);
    placeDial (4, octaveDial, 505, 688);
    placeInSlot (4, octaveLabel, 485, 754, 100, 28, false);
    placeDial (4, glideDial, 605, 688);
    placeInSlot (4, playModeBox, 589, 754, 92, 28, true);

    placeDial (8, masterDial, 1115, 454);
    placeInSlot (8, masterLabel, 1105, 520, 80, 28, false);
    placeInSlot (8, limitLabel, 1229, 520, 80, 28, false);
    placeLimiterLight();
    slotComponents[8].add (&limiterLight);   // shows and hides with the Output section

    // 10. Audition, at fixed places (Bass sits left of Chords).
    const int auditionX[] = { 32, 184, 108, 260 };

    for (size_t i = 0; i < auditionButtons.size(); ++i)
        auditionButtons[i].setBounds (auditionX[i], 604, 68, 26);

    // 11. The panels.
    placeInSlot (0, harmonicBank, 18, 54, 330, 442, true);
    placeInSlot (3, performancePanel, 371, 54, 330, 510, true);
    placeInSlot (5, lfoPanel, 724, 54, 330, 368, true);
    placeInSlot (6, envPanel, 724, 434, 330, 360, true);
    placeInSlot (7, fxPanel, 1077, 54, 260, 368, true);

    updateMorphLabelColours();
    showPage (currentPage);
}

void TessavinAudioProcessorEditor::placeLimiterLight()
{
    // The faceplate prints a large lamp; elsewhere a small flat one. Either
    // moves with slot 8 but is never scaled.
    const auto printed = lookAndFeel.scheme->hardware && lookAndFeel.faceplateLayout;
    const auto size = printed ? 44 : 16;
    const auto corner = printed ? juce::Point<int> (1249, 467) : juce::Point<int> (1261, 476);
    const auto& slot = layout->slots[8];
    const auto desktop = getDefaultSlotBounds (8);

    limiterLight.setBounds (slot.x + corner.x - desktop.getX(), slot.y + corner.y - desktop.getY(), size, size);
}

//==============================================================================
void TessavinAudioProcessorEditor::showSettingsPage (bool show)
{
    presetBar.dismissPresetList();

    if (dropdown != nullptr)
        closeDropdown (0, -1);

    mainPage.setVisible (! show);
    settingsPage.setVisible (show);
    lookAndFeel.showingSettings = show;

    auto& target = show ? settingsPage : mainPage;

    // On a phone and in keyboard mode the settings page is where one plays
    // from, so the preset strip and Random go with it.
    if (keyboardMode || getLayoutKind() == 2 || ! show)
    {
        target.addAndMakeVisible (presetBar);
        target.addAndMakeVisible (randomButton);
    }

    if (keyboardMode)
    {
        target.addAndMakeVisible (performancePanel);
        performancePanel.setCompact (show);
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
    showSettingsPage (false);

    const auto kind = getLayoutKind();
    const auto phone = kind == 2;

    keyboardMode = kind == 1;
    showAudition = juce::JUCEApplicationBase::isStandaloneApp() && kind == 0;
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
        dial->setPaintingIsUnclipped (phone);
        dial->toBack();
    }

    updateModeVisibility();
    applyColourScheme();
}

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
    if (on == keyboardMode)
        return;

    showSettingsPage (false);
    keyboardMode = on;
    updateModeVisibility();
    layoutComponents();
}
