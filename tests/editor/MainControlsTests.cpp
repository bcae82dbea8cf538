// The editor's own controls: where they sit in every layout, what they read,
// and the switch between the main page and the settings page.

#include "tests/editor/EditorTestFixture.h"

namespace
{
    using Editor = TessavinAudioProcessorEditor;
    using R = juce::Rectangle<int>;

    // Tries the three JUCE types that carry a caption, one cast after the other. A component of
    // another type, such as a dial or the keyboard, gives an empty string, which is why such rows
    // in the golden list use nullptr instead of a text.
    juce::String textOf (juce::Component& c)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getButtonText();

        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->getText();

        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            return box->getText();

        return {};
    }

    /** Bounds in the canvas (design units), wherever the control's parent is. */
    R onCanvas (Editor& editor, juce::Component& c)
    {
        // getBounds is relative to the parent, so the parent is passed as the source space. The
        // component must already have a parent: JUCE reads a null source as screen coordinates.
        return editor.canvas.getLocalArea (c.getParentComponent(), c.getBounds());
    }
}

//==============================================================================
TEST (MainControls, DesktopGoldenList)
{
    // The theme is fixed because two rows depend on it: themeBox reads "Light" only for theme 0,
    // and limiterLight is 16 by 16 here but 44 by 44 under theme 3.
    EditorUnderTest test (0);
    auto& e = *test.editor;

    // A text of nullptr means the caption is not compared, while "" would demand an empty one. The
    // name serves only to tell the rows apart in a failure message.
    struct Golden { const char* name; juce::Component& control; R bounds; const char* text; };
    // A dial and its name share a centre line, so move them together: bandsDial has 52 + 30 = 82
    // and bandsLabel 32 + 50 = 82, masterDial and masterLabel both 1145. The audition buttons are
    // listed by index, which is not their order on screen: Bass, index 2, sits at x 108, left of
    // Chords, index 1, at 184. Visibility is not compared, so controls that the plug-in's settings
    // page hides still have rows.
    const Golden golden[] = {
        // Band strip.
        { "bankViewBox", e.bankViewBox, { 18, 504, 96, 28 }, "Spectrum A" },
        { "previousShapeButton", e.previousShapeButton, { 121, 504, 26, 28 }, "<" },
        { "shapeBox", e.shapeBox, { 150, 504, 96, 28 }, nullptr },
        { "nextShapeButton", e.nextShapeButton, { 249, 504, 26, 28 }, ">" },
        { "bankRandomButton", e.bankRandomButton, { 281, 504, 67, 28 }, "Rand" },
        { "bankLayoutButton", e.bankLayoutButton, { 18, 540, 67, 28 }, "Full" },
        { "copyLevelsButton", e.copyLevelsButton, { 94, 540, 55, 28 }, "A->B" },
        { "morphLabelA", e.morphLabelA, { 152, 540, 22, 28 }, "A" },
        { "morphSlider", e.morphSlider, { 177, 540, 146, 28 }, nullptr },
        { "morphLabelB", e.morphLabelB, { 326, 540, 22, 28 }, "B" },
        // Spectrum.
        { "bandsDial", e.bandsDial, { 52, 596, 60, 60 }, nullptr },
        { "bandsLabel", e.bandsLabel, { 32, 658, 100, 16 }, "Bands" },
        { "slopeDial", e.slopeDial, { 152, 596, 60, 60 }, nullptr },
        { "slopeLabel", e.slopeLabel, { 132, 658, 100, 16 }, "Slope" },
        { "characterDial", e.characterDial, { 252, 596, 60, 60 }, nullptr },
        { "characterLabel", e.characterLabel, { 232, 658, 100, 16 }, "Character" },
        { "bulkPositionDial", e.bulkPositionDial, { 52, 688, 60, 60 }, nullptr },
        { "bulkPositionLabel", e.bulkPositionLabel, { 32, 750, 100, 16 }, "Position" },
        { "bulkWidthDial", e.bulkWidthDial, { 152, 688, 60, 60 }, nullptr },
        { "bulkWidthLabel", e.bulkWidthLabel, { 132, 750, 100, 16 }, "Width" },
        { "bulkHeightDial", e.bulkHeightDial, { 252, 688, 60, 60 }, nullptr },
        { "bulkHeightLabel", e.bulkHeightLabel, { 232, 750, 100, 16 }, "Height" },
        // Voicing.
        { "detuneDial", e.detuneDial, { 405, 596, 60, 60 }, nullptr },
        { "detuneLabel", e.detuneLabel, { 385, 658, 100, 16 }, "Detune" },
        { "chorusDial", e.chorusDial, { 505, 596, 60, 60 }, nullptr },
        { "chorusLabel", e.chorusLabel, { 485, 658, 100, 16 }, "Chorus" },
        { "driveDial", e.driveDial, { 605, 596, 60, 60 }, nullptr },
        { "driveLabel", e.driveLabel, { 585, 658, 100, 16 }, "Drive" },
        { "stereoDial", e.stereoDial, { 405, 688, 60, 60 }, nullptr },
        { "stereoLabel", e.stereoLabel, { 385, 754, 100, 28 }, "Stereo" },
        { "octaveDial", e.octaveDial, { 505, 688, 60, 60 }, nullptr },
        { "octaveLabel", e.octaveLabel, { 485, 754, 100, 28 }, "Octave" },
        { "glideDial", e.glideDial, { 605, 688, 60, 60 }, nullptr },
        { "playModeBox", e.playModeBox, { 589, 754, 92, 28 }, nullptr },
        // Output.
        { "masterDial", e.masterDial, { 1115, 454, 60, 60 }, nullptr },
        { "masterLabel", e.masterLabel, { 1105, 520, 80, 28 }, "Master" },
        { "limitLabel", e.limitLabel, { 1229, 520, 80, 28 }, "Limit" },
        { "limiterLight", e.limiterLight, { 1261, 476, 16, 16 }, nullptr },
        // Header.
        { "randomButton", e.randomButton, { 860, 16, 70, 26 }, "Random" },
        { "presetBar", e.presetBar, { 938, 16, 335, 26 }, nullptr },
        { "settingsButton", e.settingsButton, { 1281, 16, 56, 26 }, nullptr },
        // Settings section.
        { "themeLabel", e.themeLabel, { 32, 84, 96, 26 }, "Theme" },
        { "themeBox", e.themeBox, { 132, 84, 100, 26 }, "Light" },
        { "qualityLabel", e.qualityLabel, { 32, 120, 96, 26 }, "Quality" },
        { "qualityBox", e.qualityBox, { 132, 120, 90, 26 }, "Best" },
        { "bulkModeLabel", e.bulkModeLabel, { 32, 156, 96, 26 }, "Bulk" },
        { "bulkModeBox", e.bulkModeBox, { 132, 156, 90, 26 }, "Relative" },
        { "panicLabel", e.panicLabel, { 32, 192, 96, 26 }, "All Notes Off" },
        { "panicButton", e.panicButton, { 132, 192, 64, 26 }, "Panic" },
        { "voicesDial", e.voicesDial, { 52, 240, 60, 60 }, nullptr },
        { "voicesLabel", e.voicesLabel, { 32, 302, 100, 16 }, "Voices" },
        { "masterOctaveDial", e.masterOctaveDial, { 152, 240, 60, 60 }, nullptr },
        { "masterOctaveLabel", e.masterOctaveLabel, { 132, 302, 100, 16 }, "Octave" },
        { "pitchBendDial", e.pitchBendDial, { 252, 240, 60, 60 }, nullptr },
        { "pitchBendLabel", e.pitchBendLabel, { 232, 302, 100, 16 }, "Pitch Bend" },
        // XY Pad section.
        { "padMotionLabel", e.padMotionLabel, { 32, 382, 96, 26 }, "Motion" },
        { "padMotionBox", e.padMotionBox, { 132, 382, 90, 26 }, "Off" },
        { "modWheelLabel", e.modWheelLabel, { 32, 418, 96, 26 }, "Mod Wheel" },
        { "modWheelBox", e.modWheelBox, { 132, 418, 90, 26 }, "Z" },
        { "padGlideDial", e.padGlideDial, { 52, 466, 60, 60 }, nullptr },
        { "padGlideLabel", e.padGlideLabel, { 32, 528, 100, 16 }, "Glide" },
        { "padReturnDial", e.padReturnDial, { 152, 466, 60, 60 }, nullptr },
        { "padReturnLabel", e.padReturnLabel, { 132, 528, 100, 16 }, "Return" },
        // Info section.
        { "manualLabel", e.manualLabel, { 385, 84, 110, 26 }, "Manual" },
        { "manualLink", e.manualLink, { 499, 84, 400, 26 }, "quennet.audio/tessavin/manual" },
        { "versionLabel", e.versionLabel, { 385, 120, 110, 26 }, "Version" },
        { "versionValueLabel", e.versionValueLabel, { 499, 120, 300, 26 }, "1.0.0.291P" },
        // Keyboard mode and Audition, at their fixed places.
        { "keyArpLabel", e.keyArpLabel, { 385, 310, 96, 26 }, "Arp" },
        { "keyArpButton", e.keyArpButton, { 485, 310, 60, 26 }, "Off" },
        { "keyArpLatchLabel", e.keyArpLatchLabel, { 563, 310, 50, 26 }, "Latch" },
        { "keyArpLatchButton", e.keyArpLatchButton, { 617, 310, 60, 26 }, "Off" },
        { "keyArpRateLabel", e.keyArpRateLabel, { 385, 346, 96, 26 }, "Rate" },
        { "keyArpRateBox", e.keyArpRateBox, { 485, 346, 90, 26 }, "1/16" },
        { "keyArpOctavesLabel", e.keyArpOctavesLabel, { 385, 382, 96, 26 }, "Octaves" },
        { "keyArpOctavesBox", e.keyArpOctavesBox, { 485, 382, 60, 26 }, "1" },
        { "keyArpShapeLabel", e.keyArpShapeLabel, { 385, 418, 96, 26 }, "Shape" },
        { "keyArpShapeBox", e.keyArpShapeBox, { 485, 418, 120, 26 }, "Up" },
        { "keyArpChordLabel", e.keyArpChordLabel, { 385, 454, 96, 26 }, "Chord" },
        { "keyArpChordBox", e.keyArpChordBox, { 485, 454, 160, 26 }, "Off" },
        { "keyboardDownButton", e.keyboardDownButton, { 32, 536, 30, 244 }, "<" },
        { "playKeyboard", e.playKeyboard, { 68, 536, 1219, 244 }, nullptr },
        { "keyboardUpButton", e.keyboardUpButton, { 1293, 536, 30, 244 }, ">" },
        { "auditionArp", e.auditionButtons[0], { 32, 604, 68, 26 }, "Arp" },
        { "auditionChords", e.auditionButtons[1], { 184, 604, 68, 26 }, "Chords" },
        { "auditionBass", e.auditionButtons[2], { 108, 604, 68, 26 }, "Bass" },
        { "auditionDrone", e.auditionButtons[3], { 260, 604, 68, 26 }, "Drone" },
    };

    for (const auto& g : golden)
    {
        // EXPECT rather than ASSERT, so one run reports every row that has moved and not just the
        // first.
        EXPECT_EQ (onCanvas (e, g.control), g.bounds) << g.name;

        if (g.text != nullptr)
        {
            EXPECT_EQ (textOf (g.control), g.text) << g.name;
        }
    }

    // Main-page controls on the main page, settings controls on the settings page.
    for (auto* c : { (juce::Component*) &e.bankViewBox, (juce::Component*) &e.bandsDial, (juce::Component*) &e.playModeBox,
                     (juce::Component*) &e.limiterLight, (juce::Component*) &e.randomButton })
        EXPECT_EQ (c->getParentComponent(), &e.mainPage);

    // The golden loop converts to canvas units and so cannot tell which page owns a control; a
    // control on the wrong page at the right place would pass it. The parent checks close that
    // gap. The casts give the braced list a single element type, without which it would not
    // compile.
    for (auto* c : { (juce::Component*) &e.themeBox, (juce::Component*) &e.voicesDial, (juce::Component*) &e.manualLink,
                     (juce::Component*) &e.playKeyboard, (juce::Component*) &e.auditionButtons[0] })
        EXPECT_EQ (c->getParentComponent(), &e.settingsPage);
}

// Ranges are compared first, then each parameter is moved and its control read back. This catches
// an attachment that is absent, one tied to another parameter, and a range set on the control
// after attaching.
TEST (MainControls, ControlsAreBoundToTheirParameters)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    auto& tree = test.processor->parameters;

    // Moving the parameter moves the control: the attachment was made after
    // the control's style and range, so the parameter's range wins.
    const std::pair<juce::Slider*, const char*> dials[] = {
        { &e.bandsDial, "bandCount" }, { &e.slopeDial, "spectralSlope" }, { &e.characterDial, "character" },
        { &e.bulkPositionDial, "spectralBulkPosition" }, { &e.bulkWidthDial, "spectralBulkWidth" },
        { &e.bulkHeightDial, "spectralBulk" }, { &e.detuneDial, "detune" }, { &e.chorusDial, "chorus" },
        { &e.driveDial, "voiceDrive" }, { &e.stereoDial, "stereoSpread" }, { &e.octaveDial, "octave" },
        { &e.glideDial, "glide" }, { &e.masterDial, "masterVolume" }, { &e.morphSlider, "morph" },
        { &e.voicesDial, "voiceCount" }, { &e.masterOctaveDial, "masterOctave" }, { &e.pitchBendDial, "pitchBendRange" },
        { &e.padGlideDial, "padGlide" }, { &e.padReturnDial, "padReturn" },
    };

    for (const auto& [dial, id] : dials)
    {
        auto* parameter = tree.getParameter (id);
        // ASSERT, because the next lines dereference the pointer. A wrong id therefore ends the
        // whole test and the dials after it go unchecked.
        ASSERT_NE (parameter, nullptr) << id;
        const auto range = parameter->getNormalisableRange();
        EXPECT_DOUBLE_EQ (dial->getMinimum(), range.start) << id;
        EXPECT_DOUBLE_EQ (dial->getMaximum(), range.end) << id;

        // The value is normalised, 0 to 1, not in the parameter's units. No messages are pumped
        // before the dial is read, so the attachment has to pass the change on synchronously.
        parameter->setValueNotifyingHost (0.75f);
        // The expectation starts from the value the parameter reports, not from 0.75, because a
        // stepped parameter snaps. With whole steps from 0 to 3, for example, 0.75 becomes 2.25,
        // snaps to 2 and is reported as 2/3. The tolerance is a millionth of the range, so a span
        // of 200 allows 0.0002.
        EXPECT_NEAR (dial->getValue(), range.convertFrom0to1 (parameter->getValue()),
                     1.0e-6 * (range.end - range.start)) << id;
    }

    EXPECT_EQ (e.bandsDial.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (e.bandsDial.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (e.morphSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    // The suffix holds its own leading space, since the slider appends it to the number as it
    // stands.
    EXPECT_EQ (e.detuneDial.getTextValueSuffix(), " ct");
    EXPECT_EQ (e.chorusDial.getTextValueSuffix(), " ct");

    // The choice boxes list the parameter's texts and follow it.
    const std::pair<juce::ComboBox*, const char*> boxes[] = { { &e.modWheelBox, "modWheelTarget" },
                                                              { &e.padMotionBox, "padMotion" },
                                                              { &e.qualityBox, "quality" },
                                                              { &e.bulkModeBox, "bulkMode" } };

    for (const auto& [box, id] : boxes)
    {
        // The cast gives null both for an unknown id and for a parameter that is not a choice, so
        // the ASSERT below covers the two cases.
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        // The loop below uses one index for both lists, so their lengths must agree before it
        // runs.
        ASSERT_EQ (box->getNumItems(), parameter->choices.size()) << id;

        for (int i = 0; i < box->getNumItems(); ++i)
        {
            EXPECT_EQ (box->getItemText (i), parameter->choices[i]) << id;
            // Item ids start at 1 because JUCE keeps id 0 for "nothing selected". Choice index 0
            // therefore has id 1.
            EXPECT_EQ (box->getItemId (i), i + 1) << id;
        }

        *parameter = parameter->choices.size() - 1;
        // The parameter counts from 0 and so does the item index: with three choices the last is
        // index 2, id 3.
        EXPECT_EQ (box->getSelectedItemIndex(), parameter->choices.size() - 1) << id;
    }
}

// The list runs opposite to the theme numbers. A row's id is 4 minus its position and its theme is
// the id minus 1, so Hardware is row 0, id 4, theme 3, and Light is row 3, id 1, theme 0. Code
// that selects a theme through the box must use the id, not the position.
TEST (MainControls, ThemeBoxListsHardwareCobaltDarkLightFromTheTop)
{
    // The last pair is a theme number beyond the known four. It shows the same entry as theme 3,
    // the highest.
    const std::pair<int, const char*> themes[] = { { 0, "Light" }, { 1, "Dark" }, { 2, "Cobalt" }, { 3, "Hardware" },
                                                   { 7, "Hardware" } };

    for (const auto& [theme, shown] : themes)
    {
        // A new editor for each number, because the theme under test is the one handed over at
        // construction.
        EditorUnderTest test (theme);
        auto& box = test.editor->themeBox;
        ASSERT_EQ (box.getNumItems(), 4);

        const char* names[] = { "Hardware", "Cobalt", "Dark", "Light" };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (box.getItemText (i), names[i]);
            EXPECT_EQ (box.getItemId (i), 4 - i);
        }

        EXPECT_EQ (box.getText(), shown) << theme;
    }
}

TEST (MainControls, SettingsLabelsAreTwentyPlainLabelsOnTheSettingsPage)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    const auto labels = e.getSettingsLabels();

    // The order is that of getSettingsLabels, not the order on screen. A label added there needs
    // its text at the same place here, as the loop runs to the size of that list and uses its
    // index for both. "Octave" belongs to the master octave dial and "Octaves" to the arpeggiator.
    const char* texts[] = { "Voices", "Theme", "Octave", "Pitch Bend", "Glide", "Return", "Mod Wheel", "Quality",
                            "Bulk", "Motion", "All Notes Off", "Arp", "Latch", "Rate", "Octaves", "Shape", "Chord",
                            "Manual", "Version", "1.0.0.291P" };

    for (size_t i = 0; i < labels.size(); ++i)
    {
        EXPECT_EQ (labels[i]->getText(), texts[i]);
        EXPECT_EQ (labels[i]->getFont().getHeight(), 14.0f) << texts[i];
        EXPECT_FALSE (labels[i]->getFont().isBold()) << texts[i];
        EXPECT_EQ (labels[i]->getParentComponent(), &e.settingsPage) << texts[i];
    }

    // Dial names are centred; row labels keep the framework's left alignment.
    EXPECT_EQ (e.voicesLabel.getJustificationType(), juce::Justification::centred);
    // A dial's name is as wide as the dial's column, 100 units against 60 for the dial, so only
    // centred text stands under the dial.
    EXPECT_EQ (e.padReturnLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (e.themeLabel.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (e.versionLabel.getJustificationType(), juce::Justification::centredLeft);
    // A juce::Label has a border of 1 above and below and 5 at the sides unless told otherwise.
    // Here all four sides are 1, so the version text begins one unit from the label's left edge.
    EXPECT_EQ (e.versionValueLabel.getBorderSize(), juce::BorderSize<int> (1));

    // Each name label shows its control's help; the version's label the value's.
    const std::pair<juce::Component*, juce::Component*> linked[] = {
        { &e.themeLabel, &e.themeBox }, { &e.voicesLabel, &e.voicesDial }, { &e.panicLabel, &e.panicButton },
        { &e.keyArpRateLabel, &e.keyArpRateBox }, { &e.manualLabel, &e.manualLink },
        { &e.versionLabel, &e.versionValueLabel }, { &e.morphLabelB, &e.morphSlider }, { &e.limitLabel, &e.limiterLight },
    };

    for (const auto& [label, control] : linked)
    {
        // Checked first because at() throws for a component that has no entry.
        ASSERT_TRUE (e.helpRegistry.count (label) == 1) << textOf (*label);
        EXPECT_EQ (e.helpRegistry.at (label).key, e.helpRegistry.at (control).key) << textOf (*label);
        // Needed beside the comparison above: copyHelp from an unregistered control leaves an
        // empty entry on both sides, and two empty keys would count as equal.
        EXPECT_FALSE (e.helpRegistry.at (label).key.isEmpty()) << textOf (*label);
    }
}

//==============================================================================
TEST (SettingsPage, PluginSettingsPageHidesTheHeaderAndBringsItBack)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    // The section rectangles and the hidden controls below hold only outside keyboard mode, where
    // the preset bar also stays on the main page.
    ASSERT_FALSE (e.keyboardMode);

    // triggerClick only posts a message. The click handler runs inside runPendingMessages, so the
    // page must not be checked before that call.
    e.settingsButton.triggerClick();
    runPendingMessages();
    ASSERT_TRUE (e.settingsPage.isVisible());
    EXPECT_FALSE (e.mainPage.isVisible());
    EXPECT_TRUE (e.lookAndFeel.showingSettings);
    // isShowing asks the parents too. The bar is still a child of the main page, so hiding that
    // page is enough to take it off the screen.
    EXPECT_FALSE (e.presetBar.isShowing());
    EXPECT_FALSE (e.randomButton.isShowing());
    // Section 0 is Settings, 1 the XY Pad and 2 Info. The gap between the first two is 12: 54 +
    // 286 + 12 = 352. Their first rows start 30 below the section's top, as themeBox at 84 and
    // padMotionBox at 382 show.
    EXPECT_EQ (e.getSettingsSections()[0], R (18, 54, 330, 286));
    EXPECT_EQ (e.getSettingsSections()[1], R (18, 352, 330, 214));
    EXPECT_EQ (e.getSettingsSections()[2], R (371, 54, 683, 250));

    // No audition, arpeggiator or keyboard in the plug-in.
    for (auto* c : { (juce::Component*) &e.auditionButtons[0], (juce::Component*) &e.playKeyboard,
                     (juce::Component*) &e.keyArpButton, (juce::Component*) &e.keyArpLabel })
        EXPECT_FALSE (c->isVisible());

    e.settingsButton.triggerClick();
    runPendingMessages();
    EXPECT_TRUE (e.mainPage.isVisible());
    EXPECT_EQ (e.presetBar.getParentComponent(), &e.mainPage);
    // isShowing is false for everything in an editor that is not on screen, so the check counts
    // only when the editor itself shows. The bar's own visible flag is tested next and needs no
    // window.
    EXPECT_TRUE (e.presetBar.isShowing() || ! e.isShowing());
    EXPECT_TRUE (e.presetBar.isVisible());
    EXPECT_EQ (e.presetBar.getBounds(), R (938, 16, 335, 26));
    EXPECT_EQ (e.randomButton.getBounds(), R (860, 16, 70, 26));
    EXPECT_EQ (e.randomButton.getParentComponent(), &e.mainPage);
}

TEST (SettingsPage, InfoRowsFitTheirSectionInEveryLayout)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // Desktop leaves room to spare: the link ends at 499 + 400 = 899 and the section at 371 + 683
    // = 1054. In the phone layouts both rows have the same, smaller width.
    struct Case { const EditorLayout* layout; int valueWidth; int linkWidth; };
    const Case cases[] = { { &getDesktopLayout(), 300, 400 }, { &getPortraitLayout(), 299, 299 },
                           { &getLandscapeLayout(), 188, 188 } };

    for (const auto& c : cases)
    {
        e.setLayout (c.layout);
        const auto info = c.layout->settingsSections[2];
        EXPECT_EQ (e.versionValueLabel.getWidth(), c.valueWidth);
        EXPECT_EQ (e.manualLink.getWidth(), c.linkWidth);
        // The rows are tied to the section's top edge, not to the page. On the desktop that gives
        // 54 + 30 = 84 for the link and 54 + 66 = 120 for the version, as in the golden list.
        EXPECT_EQ (e.manualLink.getY(), info.getY() + 30);
        EXPECT_EQ (e.versionValueLabel.getY(), info.getY() + 66);

        // Sections and rows share the settings page's coordinates, so contains needs no
        // conversion. It tests all four edges, which the widths and tops above do not.
        for (auto* row : { (juce::Component*) &e.manualLabel, (juce::Component*) &e.manualLink,
                           (juce::Component*) &e.versionLabel, (juce::Component*) &e.versionValueLabel })
            EXPECT_TRUE (info.contains (row->getBounds())) << row->getBounds().toString() << " in " << info.toString();
    }
}

TEST (SettingsPage, PhoneLayoutsMoveTheSettingsControlsWithTheirSections)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    e.setLayout (&getPortraitLayout());
    // In portrait these three controls keep their x and move down by 38 from their desktop places:
    // themeBox from 84 to 122, padMotionBox from 382 to 420, pitchBendLabel from 302 to 340.
    EXPECT_EQ (e.themeBox.getBounds(), R (132, 122, 100, 26));
    EXPECT_EQ (e.padMotionBox.getBounds(), R (132, 420, 90, 26));
    EXPECT_EQ (e.pitchBendLabel.getBounds(), R (232, 340, 100, 16));

    e.setLayout (&getLandscapeLayout());
    // In landscape the sections move separately. themeBox goes 41 to the right at the same height,
    // while padReturnDial goes 394 right and 298 up with the XY Pad section.
    EXPECT_EQ (e.themeBox.getBounds(), R (173, 84, 100, 26));
    EXPECT_EQ (e.padReturnDial.getBounds(), R (546, 168, 60, 60));
}

//==============================================================================
TEST (LimiterLight, SizeFollowsTheLookAndPlaceFollowsSlotEight)
{
    EditorUnderTest hardware (3);
    // The big light is not the small one enlarged around its centre: the centre goes from (1269,
    // 484) to (1271, 489).
    EXPECT_EQ (hardware.editor->limiterLight.getBounds(), R (1249, 467, 44, 44));

    EditorUnderTest dark (1);
    EXPECT_EQ (dark.editor->limiterLight.getBounds(), R (1261, 476, 16, 16));

    // A theme change resizes the light at once.
    dark.editor->themeBox.setSelectedId (4, juce::sendNotificationSync);
    // Id 4 is Hardware. The synchronous notification runs the theme change inside setSelectedId,
    // so the new bounds can be read without pumping messages.
    EXPECT_EQ (dark.editor->limiterLight.getBounds(), R (1249, 467, 44, 44));

    // The portrait layout is no faceplate: the small light, moved with slot 8.
    hardware.editor->updateModeControls();
    // The flag has to be cleared before setLayout places the light. The theme is still Hardware,
    // so the small size below comes from the flag alone.
    hardware.editor->lookAndFeel.faceplateLayout = false;
    hardware.editor->setLayout (&getPortraitLayout());
    // Against the desktop the small light moves by -969 and +38, the same shift as masterDial,
    // from (1115, 454) to (146, 492). The two stay together.
    EXPECT_EQ (hardware.editor->limiterLight.getBounds(), R (292, 514, 16, 16));
    EXPECT_TRUE (hardware.editor->slotComponents[8].contains (&hardware.editor->limiterLight));

    // Slot 8 belongs to page 3 in portrait, so its light is visible there and hidden on page 0.
    hardware.editor->showPage (3);
    EXPECT_TRUE (hardware.editor->limiterLight.isVisible());
    hardware.editor->showPage (0);
    EXPECT_FALSE (hardware.editor->limiterLight.isVisible());
}

//==============================================================================
TEST (MainControls, PortraitPlacesTheBandStripStretchedAndTheSectionsCentred)
{
    EditorUnderTest test;
    auto& e = *test.editor;
    e.setLayout (&getPortraitLayout());

    EXPECT_EQ (e.bankViewBox.getBounds(), R (32, 550, 120, 28));
    // The strip starts at 18, is 441 wide and keeps a margin of 14, so its last control ends at
    // 445. On the desktop the same label ends at 348.
    EXPECT_EQ (e.morphLabelB.getBounds().getRight(), 18 + 441 - 14);
    EXPECT_EQ (e.masterDial.getBounds(), R (146, 492, 60, 60));
    // The dial keeps its distance from its section's top, which moves from 576 to 634: 596 + 58 =
    // 654.
    EXPECT_EQ (e.bandsDial.getY(), 596 + 634 - 576);

    // Only the Play Mode box of the Voicing section stretches.
    EXPECT_EQ (e.playModeBox.getBounds(), R (18 + 441 * 218 / 330, 614 + 178, 441 * 310 / 330 - 441 * 218 / 330, 28));
    // The Play Mode box above scales its two edges separately from 218 and 310 of the desktop's
    // 330 units. In integer division 441 * 218 / 330 is 291 and 441 * 310 / 330 is 414, so the box
    // is 123 wide instead of 92. Dials move but keep their size.
    EXPECT_EQ (e.glideDial.getWidth(), 60);

    // The controls show and hide with their page.
    EXPECT_TRUE (e.bankViewBox.isVisible());
    EXPECT_FALSE (e.detuneDial.isVisible());
    e.showPage (1);
    EXPECT_FALSE (e.bankViewBox.isVisible());
    EXPECT_TRUE (e.detuneDial.isVisible());
    EXPECT_TRUE (e.playModeBox.isVisible());
}

TEST (MainControls, KeyboardModeAtRunTime)
{
    EditorUnderTest test;
    auto& e = *test.editor;

    // The page is opened first so that the check after the switch proves it was closed, and not
    // that it had never been open.
    e.showSettingsPage (true);
    e.setKeyboardMode (true);
    EXPECT_FALSE (e.settingsPage.isVisible());   // switching leaves the settings page
    EXPECT_TRUE (e.keyboardMode);
    EXPECT_TRUE (e.playKeyboard.isVisible());
    EXPECT_TRUE (e.keyArpChordLabel.isVisible());
    EXPECT_EQ (e.manualLink.getButtonText(), "Read the manual");
    // Info moves to the top of the left column and pushes Settings down: 54 + 142 + 12 = 208 is
    // the new top, and 30 below it lies themeBox at 238. The version value ends at 146 + 188 =
    // 334, 14 inside the section's right edge.
    EXPECT_EQ (e.getSettingsSections()[2], R (18, 54, 330, 142));
    EXPECT_EQ (e.themeBox.getBounds(), R (132, 238, 100, 26));
    EXPECT_EQ (e.versionValueLabel.getBounds(), R (146, 120, 188, 26));

    e.showSettingsPage (true);
    // In keyboard mode the settings page borrows the performance panel, the preset bar and the
    // Random button. Each is one component that changes its parent, so it can be on only one page
    // at a time.
    EXPECT_EQ (e.performancePanel.getParentComponent(), &e.settingsPage);
    EXPECT_EQ (e.performancePanel.getBounds(), R (724, 54, 613, 440));
    EXPECT_TRUE (e.performancePanel.compact);
    EXPECT_EQ (e.presetBar.getParentComponent(), &e.settingsPage);
    EXPECT_EQ (e.randomButton.getParentComponent(), &e.settingsPage);
    EXPECT_TRUE (e.presetBar.isVisible());

    // The mode is left while the settings page is still open. The borrowed controls must go back
    // to the main page with their old bounds, or the main page would lack them.
    e.setKeyboardMode (false);
    EXPECT_EQ (e.performancePanel.getParentComponent(), &e.mainPage);
    EXPECT_EQ (e.performancePanel.getBounds(), R (371, 54, 330, 510));
    EXPECT_FALSE (e.performancePanel.compact);
    EXPECT_EQ (e.presetBar.getParentComponent(), &e.mainPage);
    EXPECT_FALSE (e.playKeyboard.isVisible());
    EXPECT_EQ (e.manualLink.getButtonText(), "quennet.audio/tessavin/manual");
    EXPECT_EQ (e.themeBox.getBounds(), R (132, 84, 100, 26));

    // Asking for the mode it is already in changes nothing.
    e.showSettingsPage (true);
    // A real switch closes the settings page, as seen above. The same call without a change of
    // mode must return before that, so the page stays open.
    e.setKeyboardMode (false);
    EXPECT_TRUE (e.settingsPage.isVisible());
}

TEST (MainControls, TheOnScreenKeyboard)
{
    EditorUnderTest test;
    auto& keyboard = test.editor->playKeyboard;

    EXPECT_EQ (keyboard.getRangeStart(), 24);
    EXPECT_EQ (keyboard.getRangeEnd(), 60);
    // Notes 24 to 60 are three octaves and the final C, 3 * 7 + 1 = 22 white keys, and 1219 / 22
    // is about 55.409. A new width or range needs a new key width, or the keys no longer fill the
    // component.
    EXPECT_NEAR (keyboard.getKeyWidth(), 55.409f, 0.001f);
    // JUCE numbers middle C as octave 3 by default. The value 4 makes note 60 read "C4", which
    // agrees with the note names in the message strip.
    EXPECT_EQ (keyboard.getOctaveForMiddleC(), 4);
    EXPECT_FALSE (keyboard.getWantsKeyboardFocus());
    EXPECT_EQ (keyboard.getWhiteNoteText (60), "C4");

    // 22 white keys fill the keyboard; no scroll buttons, so the lowest key
    // sits at the left edge.
    EXPECT_EQ (keyboard.getBounds(), R (68, 536, 1219, 244));
    EXPECT_NEAR (keyboard.getTotalKeyboardWidth(), 1219.0f, 0.01f);
    // Key rectangles are relative to the keyboard, so the first key starts at 0 and not at 68.
    EXPECT_NEAR (keyboard.getRectangleForKey (24).getX(), 0.0f, 0.01f);
    EXPECT_NEAR (keyboard.getRectangleForKey (60).getRight(), 1219.0f, 0.01f);
}
