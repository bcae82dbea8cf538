// The editor's small components.

#include "editor/TessavinAudioProcessorEditor.h"

void TessavinAudioProcessorEditor::Canvas::paint (juce::Graphics& g)
{
    if (drawingCallback)
        drawingCallback (g);
}

TessavinAudioProcessorEditor::MorphSlider::MorphSlider()
{
    // The lever picture and its shadow reach beyond the slider's bounds.
    setPaintingIsUnclipped (true);
}

TessavinAudioProcessorEditor::PlayKeyboard::PlayKeyboard (juce::MidiKeyboardState& keyboardState, Orientation keyboardOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyboardOrientation)
{
}
