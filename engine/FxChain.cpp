/*
 * Stores the playback format and takes reset requests, while the audio stages leave their buffers
 * untouched.
 */
#include "engine/FxChain.h"

// Only a reference is kept, so the parameter tree must outlive the chain.
FxChain::FxChain (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
{
}

void FxChain::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = maximumBlockSize;
}

void FxChain::beginBlock (int)
{
    // Requests set before this point merge into one; a later one stays pending until the next
    // block.
    resetRequested.exchange (false);
}

void FxChain::processDrive (juce::AudioBuffer<float>&, int, int) {}
void FxChain::processSends (juce::AudioBuffer<float>&, int, int) {}
void FxChain::processDelayReverb (juce::AudioBuffer<float>&, int, int, double) {}
void FxChain::processCompressor (juce::AudioBuffer<float>&, int, int) {}
void FxChain::processEq (juce::AudioBuffer<float>&, int, int) {}
