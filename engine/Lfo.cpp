#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

// The four LFOs. For now every LFO runs free at its Speed and every shape
// reads as a sine.

double TessavinAudioProcessor::getLfoRateHz (int lfo) const
{
    return (double) load (bound.lfo[(size_t) juce::jlimit (0, 3, lfo)].speed);
}

float TessavinAudioProcessor::getLfoValue (int, int, double phase, int) const
{
    return (float) std::sin (juce::MathConstants<double>::twoPi * (phase - std::floor (phase)));
}
