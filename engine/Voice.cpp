#include "engine/Voice.h"

TessavinAudioProcessor::Voice::Voice (TessavinAudioProcessor& ownerProcessor, bool isTailVoice)
    : owner (ownerProcessor), isTail (isTailVoice)
{
    if (! isTail)
        tail = std::make_unique<Voice> (owner, true);
}

TessavinAudioProcessor::Voice::~Voice() = default;

bool TessavinAudioProcessor::Voice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<Sound*> (sound) != nullptr;
}

void TessavinAudioProcessor::Voice::startNote (int, float, juce::SynthesiserSound*, int)
{
}

void TessavinAudioProcessor::Voice::stopNote (float, bool)
{
    clearCurrentNote();
}

void TessavinAudioProcessor::Voice::pitchWheelMoved (int) {}
void TessavinAudioProcessor::Voice::controllerMoved (int, int) {}

void TessavinAudioProcessor::Voice::renderNextBlock (juce::AudioBuffer<float>&, int, int)
{
}

void TessavinAudioProcessor::Voice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (tail != nullptr)
        tail->setCurrentPlaybackSampleRate (newRate);
}

void TessavinAudioProcessor::Voice::stopTailFade() noexcept
{
    fadeRemaining = 0;
    lastOutput = {};
}
