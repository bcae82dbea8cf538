// The editor's own controls and how they are built, one section at a time.
// Where they sit, the switch between the pages and what the layout kind and
// keyboard mode change are in EditorPlacement.cpp; their handlers are in
// EditorActions.cpp.

#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/ValueFormatters.h"
#include "engine/KeyboardArpeggiator.h"
#include "plugin/TessavinAudioProcessor.h"

namespace
{
    // 22 white keys fill the keyboard between the two octave buttons (its area
    // is 1291 wide, less two 30-unit buttons and their 6-unit gaps: see
    // EditorPlacement.cpp).
    constexpr float keyWidth = (float) (1291 - 72) / 22.0f;

    // Leaves out the text box. Dials that need more setup than addMainDial offers, such as
    // bandsDial and glideDial, call this directly.
    void styleDial (juce::Slider& dial)
    {
        dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }

    // A choice parameter supplies its own list, and other parameters are asked for their value
    // strings. A null parameter fails the cast and yields an empty list, so an unknown id leaves a
    // box without items rather than crashing.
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
    // buildSettingsLabels pairs this array with its texts by position: index 11, for example,
    // joins keyArpLabel with "Arp". A label added or moved here needs the same change there.
    return { &voicesLabel, &themeLabel, &masterOctaveLabel, &pitchBendLabel, &padGlideLabel, &padReturnLabel,
             &modWheelLabel, &qualityLabel, &bulkModeLabel, &padMotionLabel, &panicLabel,
             &keyArpLabel, &keyArpLatchLabel, &keyArpRateLabel, &keyArpOctavesLabel, &keyArpShapeLabel,
             &keyArpChordLabel, &manualLabel, &versionLabel, &versionValueLabel };
}

// Some steps also depend on earlier ones: buildKeyboard sets keyboardMode, which
// buildKeyboardArpeggiator reads to decide what is visible. The help table comes last because it
// names controls set up by many of the other steps. The three callbacks capture this, so the
// copies kept by panels must not be called after the editor is gone.
void TessavinAudioProcessorEditor::buildControls()
{
    // The steps run in this order because each adds its controls to a page:
    // the order is the pages' painting and focus order.
    const StatusCallback status = [this] (const juce::String& text, const juce::String& key) { announce (text, key); };
    const ControlRegistrar registrar = [this] (juce::Component& c, const juce::String& label,
                                               const juce::String& key, ValueFormatter formatter)
    {
        // The formatter arrives by value, so it can be moved on without touching the caller's
        // copy.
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

// Sets up a labelled dial on the main page and ties it to the parameter called id. The attachment
// is created last because it immediately moves the dial to the parameter's current value. It is
// stored in a member passed by reference, since the dial follows the parameter only as long as
// that object lives.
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

    // The loop is bounded by the label array alone, so settingsTexts must have at least as many
    // entries, or the read runs past its end.
    for (size_t i = 0; i < settingsLabels.size(); ++i)
    {
        settingsLabels[i]->setText (settingsTexts[i], juce::dontSendNotification);
        settingsLabels[i]->setFont (juce::Font (14.0f));
        settingsPage.addAndMakeVisible (*settingsLabels[i]);
    }

    versionValueLabel.setBorderSize (juce::BorderSize<int> (1));
    manualLink.setURL (juce::URL (manualUrl));
    // The false keeps the font at 14 units instead of letting the link scale it to the height of
    // its bounds.
    manualLink.setFont (juce::Font (14.0f, juce::Font::underlined), false, juce::Justification::centredLeft);
    settingsPage.addAndMakeVisible (manualLink);
}

void TessavinAudioProcessorEditor::buildSettingsDials()
{
    // The helpers receive each attachment by reference, so the link to the parameter is owned by
    // the editor and outlasts this method.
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

    // The struct holds references, so the loop below fills the editor's own boxes and attachment
    // members, not copies.
    struct ChoiceBox { juce::ComboBox& box; std::unique_ptr<ComboBoxAttachment>& attachment; const char* id; const char* name; };
    const ChoiceBox choiceBoxes[] = { { modWheelBox, modWheelAttachment, "modWheelTarget", "Mod Wheel" },
                                      { padMotionBox, padMotionAttachment, "padMotion", "Pad Motion" },
                                      { qualityBox, qualityAttachment, "quality", "Quality" },
                                      { bulkModeBox, bulkModeAttachment, "bulkMode", "Bulk" } };

    for (const auto& c : choiceBoxes)
    {
        // The items must be in the box before the attachment is made, because the attachment turns
        // the parameter's value into an item position using the number of items. Ids start at 1,
        // as 0 stands for no selection.
        c.box.addItemList (valueTextsOf (tree.getParameter (c.id)), 1);
        settingsPage.addAndMakeVisible (c.box);
        c.attachment = std::make_unique<ComboBoxAttachment> (tree, c.id, c.box);
        // The handler is set after the attachment has made its first selection, so opening the
        // editor does not announce these four values. The name and key are copied into strings
        // because the table they come from is local, while the box is a member and can be captured
        // by reference.
        c.box.onChange = [this, &box = c.box, name = juce::String (c.name), key = juce::String (c.id)]
        {
            if (box.getSelectedId() != 0)
                announce (name + ": " + box.getText(), key);
        };
    }

    panicButton.onClick = [this]
    {
        // The button only raises a flag for the processor to act on; no notes are stopped in this
        // handler.
        processor.panicRequested = true;
        announce ("All notes off", "action.panic");
    };
    settingsPage.addAndMakeVisible (panicButton);
}

void TessavinAudioProcessorEditor::buildFirstPanels (const StatusCallback& status)
{
    // The harmonic bank, the effects panel and the performance panel all report through the same
    // callback, which ends in announce.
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
    // The argument tells openDropdown which box is asking: 0 for the bank view, 1 for the shape.
    shapeBox.showPopupReplacement = [this] { openDropdown (1); };

    // Each id equals its view number, which lets bankViewChosen hand the id to setViewMode without
    // converting it. Numbering from 1 keeps 0 free for no selection.
    for (int view = 1; view <= 6; ++view)
        bankViewBox.addItem (getBankViewName (view), view);

    // This first selection is silent, so bankViewChosen does not run and the bank has to be given
    // view 1 separately on the next line. The two must name the same view.
    bankViewBox.setSelectedId (1, juce::dontSendNotification);
    harmonicBank.setViewMode (1);
    bankViewBox.onChange = [this] { bankViewChosen(); };
    mainPage.addAndMakeVisible (bankViewBox);

    // The list is filled once the view is set, and before the handler is attached, so that filling
    // it cannot apply a shape to the bank.
    fillShapeCombo();
    shapeBox.onChange = [this] { shapeChosen(); };
    mainPage.addAndMakeVisible (shapeBox);

    mainPage.addAndMakeVisible (previousShapeButton);
    mainPage.addAndMakeVisible (nextShapeButton);
    // Direction -1 steps back and 1 steps forward; stepShape tests only whether the value is
    // negative.
    previousShapeButton.onClick = [this] { stepShape (-1); };
    nextShapeButton.onClick = [this] { stepShape (1); };

    mainPage.addAndMakeVisible (bankRandomButton);
    mainPage.addAndMakeVisible (bankLayoutButton);
    mainPage.addAndMakeVisible (copyLevelsButton);
    // The shape box is synced after the bank has its new levels, the same order as in
    // copyLevelsClicked.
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
    // The attachment comes after the styling and moves the slider to the stored morph value at
    // once.
    morphAttachment = std::make_unique<SliderAttachment> (processor.parameters, "morph", morphSlider);

    for (auto* label : { &morphLabelA, &morphLabelB })
    {
        // The loop tells the two labels apart by address, so the first gets "A" and the other "B".
        label->setText (label == &morphLabelA ? "A" : "B", juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        mainPage.addAndMakeVisible (*label);
    }
}

void TessavinAudioProcessorEditor::buildSpectrumAndVoicingDials()
{
    // This dial is built by hand instead of through addMainDial because it also needs a range and
    // a change handler before it is attached.
    bandsLabel.setText ("Bands", juce::dontSendNotification);
    bandsLabel.setJustificationType (juce::Justification::centred);
    mainPage.addAndMakeVisible (bandsLabel);
    styleDial (bandsDial);
    bandsDial.setRange (1.0, 50.0, 0.01);
    // This runs on each value change, including those the attachment makes for automation or a
    // preset. bandsDialMoved therefore checks for the mouse itself.
    bandsDial.onValueChange = [this] { bandsDialMoved(); };
    mainPage.addAndMakeVisible (bandsDial);
    bandsAttachment = std::make_unique<SliderAttachment> (processor.parameters, "bandCount", bandsDial);

    // The suffix is part of the dial's own value text. Detune and chorus are registered for help
    // without a formatter, unlike the stereo, slope and bulk dials.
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
        // The button flips its own state before onClick runs, which is why auditionClicked can
        // read the toggle state as the new one.
        button.setClickingTogglesState (true);
        // Added hidden, then shown only if showAudition is set, so the buttons exist and can be
        // synced even when they are not on view.
        settingsPage.addChildComponent (button);
        button.setVisible (showAudition);
        // The index is captured by value because the loop variable is gone by the time anyone
        // clicks.
        button.onClick = [this, i] { auditionClicked (i); };
    }

    // Runs once all four buttons are set up, as the players are treated as one group.
    syncAuditionButtons();
}

void TessavinAudioProcessorEditor::buildKeyboard()
{
    // Layout kind 1 is the one that shows the keyboard. The flag is set before anything below
    // reads it, and buildKeyboardArpeggiator relies on it too.
    keyboardMode = getLayoutKind() == 1;
    playKeyboard.setScrollButtonsVisible (false);
    // Makes note 60 read as C4 on the keys, the same numbering that keyboardOctaveClicked uses in
    // its message.
    playKeyboard.setOctaveForMiddleC (4);
    // The width is 1219 / 22, about 55.4 units. The 22 white keys are three octaves of seven plus
    // the top C, so it must change together with keyboardSpan in EditorActions.cpp.
    playKeyboard.setKeyWidth (keyWidth);
    // Passing the member back through its setter clamps it, sets the visible range and enables or
    // disables the octave buttons to match.
    setKeyboardLowestNote (keyboardLowestNote);

    keyboardDownButton.onClick = [this] { keyboardOctaveClicked (-12); };
    keyboardUpButton.onClick = [this] { keyboardOctaveClicked (12); };

    for (auto* button : { &keyboardDownButton, &keyboardUpButton })
    {
        // The octave buttons are added whatever the mode, so that a later change of mode only has
        // to alter their visibility.
        settingsPage.addChildComponent (*button);
        button->setVisible (keyboardMode);
        registerHelp (*button, "Keyboard octave", "action.keyboardOctave", {});
    }

    // Full velocity is the ceiling; the true makes the spot where a key is clicked scale it down.
    playKeyboard.setVelocity (1.0f, true);
    // Without keyboard focus the component does not take computer keystrokes, which it would
    // otherwise play as notes.
    playKeyboard.setWantsKeyboardFocus (false);
    settingsPage.addChildComponent (playKeyboard);
    playKeyboard.setVisible (keyboardMode);
}

void TessavinAudioProcessorEditor::buildKeyboardArpeggiator()
{
    // These switches are plain atomics on the processor, not parameters, so there is no
    // attachment: the button reads the flag once here and writes it on each click. A change made
    // to the flag elsewhere does not reach the button through this code.
    const auto setupToggle = [&] (juce::TextButton& toggle, juce::Label& label, std::atomic<bool>& target,
                                  const juce::String& name, const juce::String& key)
    {
        toggle.setClickingTogglesState (true);
        toggle.setToggleState (target.load(), juce::dontSendNotification);
        toggle.setButtonText (toggle.getToggleState() ? "On" : "Off");
        // The handler outlives this method, so it captures the button and the flag by reference to
        // members, and the name and key by value.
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
        // The label is linked after the toggle has been registered, so that the help it is given
        // already exists.
        copyHelp (label, toggle);
    };

    setupToggle (keyArpButton, keyArpLabel, processor.arpOn, "Arp", "action.keyArp");
    setupToggle (keyArpLatchButton, keyArpLatchLabel, processor.arpLatch, "Latch", "action.keyArpLatch");

    // Items have ids from 1, while base is the stored value of the first item. The same offset is
    // used in both directions and must stay matched.
    const auto setupArpCombo = [&] (juce::ComboBox& box, juce::Label& label, const juce::StringArray& items,
                                    int base, std::atomic<int>& target, const juce::String& name, const juce::String& key)
    {
        box.addItemList (items, 1);
        // With base 1, three octaves are stored as 3 and select id 3 - 1 + 1 = 3. With base 0,
        // stored item 4 selects id 5. The selection is silent, so building the box announces
        // nothing.
        box.setSelectedId (target.load() - base + 1, juce::dontSendNotification);
        box.onChange = [this, &box, &target, base, name, key]
        {
            if (box.getSelectedId() == 0)
                return;

            // The inverse of the selection above: with base 0, id 5 stores 0 + 5 - 1 = 4.
            target = base + box.getSelectedId() - 1;
            announce (name + ": " + box.getText(), key);
        };
        settingsPage.addChildComponent (box);
        box.setVisible (keyboardMode);
        registerHelp (box, name, key, {});
        copyHelp (label, box);
    };

    // The stored number is a position in the name list, so reordering those names changes what a
    // saved number selects.
    setupArpCombo (keyArpRateBox, keyArpRateLabel, getArpRateNames(), 0, processor.arpRateItem,
                   "Rate", "action.keyArpRate");
    // The only box with base 1, because arpOctaves holds the number of octaves itself and not a
    // position in the list.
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
    // The limiter light only displays a level. It has no parameter to attach, so it and its label
    // are added by hand.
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

    // Theme 1 selects id 2. A stored index outside the schemes falls back to id 4, the first item
    // in the list. The selection is silent, and the handler is set afterwards, so opening the
    // editor does not set the theme again.
    themeBox.setSelectedId (juce::isPositiveAndBelow (processor.theme, Palette::numSchemes) ? processor.theme + 1 : 4,
                            juce::dontSendNotification);
    themeBox.onChange = [this] { themeChosen(); };
    settingsPage.addAndMakeVisible (themeBox);
}

void TessavinAudioProcessorEditor::buildPlayMode()
{
    // The order matters, as index 1 is taken to mean Mono both in playModeChosen and at the end of
    // this method. The items must also be there before syncPlayMode can select one.
    playModeBox.addItem ("Poly", 1);
    playModeBox.addItem ("Mono", 2);
    playModeBox.onChange = [this] { playModeChosen(); };
    mainPage.addAndMakeVisible (playModeBox);
    syncPlayMode();
    styleDial (glideDial);
    mainPage.addAndMakeVisible (glideDial);
    glideAttachment = std::make_unique<SliderAttachment> (processor.parameters, "glide", glideDial);
    // Repeats the dimming rule of playModeChosen for the mode found at opening; the two pairs of
    // alpha values should stay the same.
    glideDial.setAlpha (playModeBox.getSelectedItemIndex() == 1 ? 1.0f : 0.4f);
}

void TessavinAudioProcessorEditor::buildRandomButton()
{
    randomButton.onClick = [this]
    {
        // The patch is changed before the message goes out, so the strip reports something already
        // done.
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
        // The caption is kept only while a demo controller exists; the message itself is announced
        // either way.
        if (demoController != nullptr)
            demoCaption = text;

        announce (text, key);
    };
    // The preset strip registers its controls here, at its own step, while the tabbed panels wait
    // for registerRemainingHelp.
    presetBar.registerControls (registrar);
    mainPage.addAndMakeVisible (presetBar);
}

void TessavinAudioProcessorEditor::buildOtherPanels (const StatusCallback& status)
{
    // These panels get the same callback as those in buildFirstPanels, but join the page after the
    // preset strip, which puts them later in its painting order.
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
        // Position 0 inserts each tab behind everything already on the canvas, so each later tab
        // ends up behind the earlier ones. The tabs are added hidden and are not made visible
        // here.
        canvas.addChildComponent (tab, 0);
        registerHelp (tab, "Page", "action.pageTab", {});
    }
}

void TessavinAudioProcessorEditor::buildMessageStrip()
{
    messageStrip.setJustificationType (juce::Justification::centredLeft);
    // The strip lets clicks through to whatever lies beneath it, for itself and for any child
    // components.
    messageStrip.setInterceptsMouseClicks (false, false);
    // The strip starts with the idle help text, so it is not blank before the first message.
    messageStrip.setText (getIdleHelpText(), juce::dontSendNotification);
    canvas.addAndMakeVisible (messageStrip);
}

void TessavinAudioProcessorEditor::registerRemainingHelp (const ControlRegistrar& registrar, const LabelLinker& linker)
{
    // Name labels show their control's help.
    struct Entry { juce::Component& control; const char* label; const char* key; ValueFormatter formatter; juce::Component* nameLabel; };
    // Each row gives a control, its shown name, its help key, an optional formatter and an
    // optional name label. Rows for attached dials use the parameter's id as the key, while most
    // buttons use an "action." key. The order of the audition rows must match the button order
    // used in auditionClicked.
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
        // The control is registered before its label is linked, as the label takes its help from
        // the control.
        registerHelp (e.control, e.label, e.key, e.formatter);

        if (e.nameLabel != nullptr)
            copyHelp (*e.nameLabel, e.control);
    }

    // The morph slider has a label at each end, but a row holds only one, so the second is linked
    // here.
    copyHelp (morphLabelB, morphSlider);

    // The casts give four different panel classes one common pointer type, which the braced list
    // needs. Each panel then registers its own controls through the same two callbacks.
    for (TabbedPanel* panel : { (TabbedPanel*) &lfoPanel, (TabbedPanel*) &envPanel,
                                (TabbedPanel*) &fxPanel, (TabbedPanel*) &performancePanel })
        panel->registerControls (registrar, linker);
}
