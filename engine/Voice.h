#pragma once

#include "plugin/TessavinAudioProcessor.h"

/**
    One synthesiser voice: a held note rendered as up to 50 sine partials.

    For now the voice only tracks its note and renders silence; the partial
    bank arrives with the voice-rendering work.
*/
class TessavinAudioProcessor::Voice : public juce::SynthesiserVoice
{
public:
    Voice (TessavinAudioProcessor& ownerProcessor, bool isTailVoice);
    ~Voice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** The voice that plays the fade-out of a cut-off note; null in a tail voice. */
    Voice* getTailVoice() const noexcept { return tail.get(); }

    /** Ends a tail fade at once and forgets the last output. */
    void stopTailFade() noexcept;

private:
    TessavinAudioProcessor& owner;
    const bool isTail;
    std::unique_ptr<Voice> tail;
    int fadeRemaining = 0;
    int fadeLength = 1;
    std::array<float, 2> lastOutput {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Voice)
};

/** The instrument's one sound: every note on every channel. */
class TessavinAudioProcessor::Sound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
