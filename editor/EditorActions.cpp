// What the editor's own controls do. Each handler does its work through the
// processor, the harmonic bank or the editor, then says what happened in the
// message strip. The handlers of the drop-down lists are in EditorDropdowns.cpp.

#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/HelpTexts.h"
#include "plugin/TessavinAudioProcessor.h"

namespace
{
    // Each handler reads a control that has already changed, pushes the new state on and reports
    // it with a help key. List ids start at 1 because 0 means nothing is selected, so handlers
    // leave early on 0 and subtract one where a zero-based index is needed. The arrow buttons go
    // through stepShape, which changes the shape box and so reaches shapeChosen by the box's own
    // callback. The view box also decides which way levels are copied, and the layout button's
    // text is itself the state that its handler tests.
    constexpr int lowestKeyboardStart = 12;
    constexpr int highestKeyboardStart = 72;
    constexpr int keyboardSpan = 36;   // three octaves and the top C
}

// Item ids are the theme index plus one, so id 3 stores theme 2. The colours are applied after the
// processor holds the new theme.
void TessavinAudioProcessorEditor::themeChosen()
{
    const auto id = themeBox.getSelectedId();

    if (id == 0)
        return;

    processor.setTheme (id - 1);
    applyColourScheme();
    announce ("Theme: " + themeBox.getText(), "action.theme");
}

void TessavinAudioProcessorEditor::playModeChosen()
{
    if (playModeBox.getSelectedId() == 0)
        return;

    // Index 1 is "Mono" because buildPlayMode adds Poly first and Mono second; reordering those
    // items would invert the parameter.
    const auto mono = playModeBox.getSelectedItemIndex() == 1;

    if (auto* parameter = processor.parameters.getParameter ("mono"))
    {
        // The gesture calls bracket the change so that the host sees one complete user edit, for
        // instance when it records automation.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (mono ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }

    // In Poly the glide dial is only dimmed, not disabled, so it can still be turned.
    glideDial.setAlpha (mono ? 1.0f : 0.4f);
    announce ("Play Mode: " + playModeBox.getText(), "mono");
}

void TessavinAudioProcessorEditor::auditionClicked (size_t index)
{
    // One player at a time: the others stop without a message of their own.
    for (size_t i = 0; i < auditionButtons.size(); ++i)
        if (i != index)
            auditionButtons[i].setToggleState (false, juce::dontSendNotification);

    // The buttons toggle before their click handler runs, so these are the new states. All four
    // flags are written on each click, which also clears those of the players switched off above.
    // The index order must match the order of the buttons.
    processor.arpAuditionOn.exchange (auditionButtons[0].getToggleState());
    processor.chordsAuditionOn.exchange (auditionButtons[1].getToggleState());
    processor.bassAuditionOn.exchange (auditionButtons[2].getToggleState());
    processor.droneAuditionOn.exchange (auditionButtons[3].getToggleState());

    const auto& button = auditionButtons[index];
    const auto name = button.getButtonText();
    // The help key is built from the button's text, so changing that text also changes the key; it
    // must still match one registered in registerRemainingHelp, such as "action.arp".
    announce (name + (button.getToggleState() ? ": On" : ": Off"), "action." + name.toLowerCase());
}

void TessavinAudioProcessorEditor::setKeyboardLowestNote (int note)
{
    // A start of 72 puts the top key at 108, inside the MIDI range. Both limits are multiples of
    // 12, so octave steps from a C stay on a C.
    keyboardLowestNote = juce::jlimit (lowestKeyboardStart, highestKeyboardStart, note);
    playKeyboard.setAvailableRange (keyboardLowestNote, keyboardLowestNote + keyboardSpan);
    keyboardDownButton.setEnabled (keyboardLowestNote > lowestKeyboardStart);
    keyboardUpButton.setEnabled (keyboardLowestNote < highestKeyboardStart);
}

void TessavinAudioProcessorEditor::keyboardOctaveClicked (int step)
{
    setKeyboardLowestNote (keyboardLowestNote + step);
    // Note 48 gives 48 / 12 - 1 = 3, shown as C3, which agrees with middle C (note 60) being C4 on
    // the keyboard.
    announce ("Keyboard: from C" + juce::String (keyboardLowestNote / 12 - 1), "action.keyboardOctave");
}

void TessavinAudioProcessorEditor::bankViewChosen()
{
    const auto view = bankViewBox.getSelectedId();

    if (view == 0)
        return;

    harmonicBank.setViewMode (view);
    // The caption must follow the same test as copyLevelsClicked: view 2 copies from B, and the
    // other views copy from A.
    copyLevelsButton.setButtonText (view == 2 ? "B->A" : "A->B");
    fillShapeCombo();
    announce ("Bands view: " + bankViewBox.getText(), bankViewHelpKey (bankViewBox.getText()));
}

void TessavinAudioProcessorEditor::shapeChosen()
{
    const auto id = shapeBox.getSelectedId();
    const auto view = bankViewBox.getSelectedId();

    if (id == 0)
        return;

    // Each view comes back to the shape chosen last in it.
    if (juce::isPositiveAndBelow (view, (int) rememberedShapeIds.size()))
        rememberedShapeIds[(size_t) view] = (juce::uint32) id;

    harmonicBank.applyShape (id - 1);
    keepShapeValues();
}

void TessavinAudioProcessorEditor::stepShape (int direction)
{
    const auto n = shapeBox.getNumItems();

    if (n <= 0)
        return;

    const auto current = shapeBox.getSelectedItemIndex();
    int next;

    // With nothing selected, stepping back starts at the last shape and stepping forward at the
    // first. Otherwise the step wraps: adding n first keeps the left operand from going negative,
    // so with 5 shapes, index 0 steps back to (5 + 0 - 1) % 5 = 4.
    if (current < 0)
        next = direction < 0 ? n - 1 : 0;
    else
        next = direction < 0 ? (n + current - 1) % n : (current + 1) % n;

    // The synchronous notification runs shapeChosen before this call returns, so the shape is
    // applied and remembered just as if it had been picked from the list.
    shapeBox.setSelectedId (shapeBox.getItemId (next), juce::sendNotificationSync);
}

void TessavinAudioProcessorEditor::copyLevelsClicked()
{
    const auto fromB = bankViewBox.getSelectedId() == 2;

    if (fromB)
        processor.copySpectrumBToA();
    else
        processor.copySpectrumAToB();

    // The bank and the shape box are refreshed only after the processor has finished copying.
    harmonicBank.refreshLiveValues();
    syncShapeBox();
    announce (fromB ? "Copied Spectrum B to Spectrum A" : "Copied Spectrum A to Spectrum B", "action.copyLevels");
}

void TessavinAudioProcessorEditor::bankLayoutClicked()
{
    // The button names the layout now shown.
    const auto full = bankLayoutButton.getButtonText() == "Zoom";
    harmonicBank.setLayoutMode (full ? 1 : 0);
    bankLayoutButton.setButtonText (full ? "Full" : "Zoom");
    announce ("View: " + bankLayoutButton.getButtonText(), "action.bankLayout");
}

void TessavinAudioProcessorEditor::pageTabClicked (int index)
{
    // The preset list, an open drop-down and the settings page are put away first, so that none of
    // them stays over the page being shown.
    presetBar.dismissPresetList();

    if (dropdown != nullptr)
        closeDropdown (0, -1);

    if (settingsPage.isVisible())
        showSettingsPage (false);

    showPage (index);
    announce ("Page: " + pageTabs[(size_t) index].getButtonText(), "action.pageTab");
}

void TessavinAudioProcessorEditor::bandsDialMoved()
{
    // Only a hand on the dial shows the bank's band-count edge; automation and
    // presets move it silently.
    if (bandsDial.isMouseOverOrDragging())
        harmonicBank.edgeOverlay.activityTime = juce::Time::getMillisecondCounterHiRes();
}
