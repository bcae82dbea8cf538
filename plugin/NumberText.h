#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Number text for presets and saved state. It must read and write the same
// way whatever locale the host process runs in: JUCE 7's String (double, n)
// follows the global C++ locale and would print "0,25" under a German one.

/** The value with exactly `decimals` digits after a point; non-finite values print as 0. */
juce::String formatFixed (double value, int decimals);

/** The shortest text that reads back as the same double (a point, never a comma). */
juce::String formatShortest (double value);

/** The shortest text that reads back as the same float: 0.1f gives "0.1", not its double expansion. */
juce::String formatShortest (float value);

/**
    Reads a whole string as one finite number: optional blanks around it, an
    optional sign, digits with an optional point and exponent. Anything else,
    "nan" and "inf" included, gives no value.
*/
std::optional<double> parseFiniteNumber (juce::StringRef text);
