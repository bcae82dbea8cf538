#pragma once

// Generators for tests that run a random process many times.

#include <juce_core/juce_core.h>

/**
    A generator for run number `index`, seeded far from its neighbours.

    juce::Random is a linear congruential generator: small neighbouring seeds
    (1, 2, 3 ...) give almost the same first draws, so a loop over them would
    test one case many times. Spreading the index over the 48 seed bits fixes that.
*/
inline juce::Random makeTestRandom (int index)
{
    const auto spread = (juce::uint64) (index + 1) * 0x9E3779B97F4A7C15ull;
    return juce::Random ((juce::int64) (spread >> 16));
}
