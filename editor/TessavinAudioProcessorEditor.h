#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TessavinAudioProcessor;

/**
    The instrument's editor. For now it shows JUCE's generic parameter list so
    that every parameter can be reached; the designed canvas replaces it.
*/
class TessavinAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit TessavinAudioProcessorEditor (TessavinAudioProcessor& owner);
    ~TessavinAudioProcessorEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavinAudioProcessorEditor)
};
