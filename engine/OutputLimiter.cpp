#include "engine/OutputLimiter.h"

void OutputLimiter::process (juce::AudioBuffer<float>&, int, int)
{
    blockMinimumGain.exchange (1.0f);
}
