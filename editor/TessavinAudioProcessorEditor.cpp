#include "editor/TessavinAudioProcessorEditor.h"
#include "plugin/TessavinAudioProcessor.h"

TessavinAudioProcessorEditor::TessavinAudioProcessorEditor (TessavinAudioProcessor& owner)
    : juce::GenericAudioProcessorEditor (owner)
{
    setSize (1355, 854);
}

TessavinAudioProcessorEditor::~TessavinAudioProcessorEditor() = default;
