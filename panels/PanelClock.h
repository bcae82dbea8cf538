#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The panels time their fades and flicks with the high-resolution millisecond
// clock. They read it through this function object rather than calling the
// framework directly, so a test can step time by hand instead of sleeping.

/** Milliseconds of a monotonic clock. */
using MillisecondClock = std::function<double()>;

/** The framework's high-resolution millisecond counter. */
inline MillisecondClock systemMillisecondClock()
{
    return [] { return juce::Time::getMillisecondCounterHiRes(); };
}
