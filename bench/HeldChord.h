#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/**
    A held chord of bright tones, like the voices' sum an effect sees in use:
    four notes of six harmonics each (1/h), about 0.7 at their peaks, the
    right channel 0.1 % sharp. Stereo; at 48 kHz, 0.68 s of it runs before a
    benchmark that loops it repeats.
*/
inline juce::AudioBuffer<float> heldChord (int length, double sampleRate)
{
    juce::AudioBuffer<float> input (2, length);
    const double notes[] = { 220.0, 277.18, 329.63, 440.0 };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            double sum = 0.0;
            for (double f : notes)
                for (int h = 1; h <= 6; ++h)
                    sum += std::sin (juce::MathConstants<double>::twoPi * f * h * (1.0 + 0.001 * c) * i / sampleRate
                                     + 0.7 * h) / h;
            input.setSample (c, i, (float) (0.09 * sum));
        }
    return input;
}
