#pragma once

// TEMPORARY: stands in for the help table and the shared value formatters
// until they are on main; replaced by the real header then.

#include <juce_core/juce_core.h>

#include <cmath>

namespace panelshim
{
    inline int roundEven (double v) noexcept { return (int) std::nearbyint (v); }

    inline juce::String helpTextFor (const juce::String&) { return {}; }

    inline juce::String modTargetHelpKey (const juce::String& name)
    {
        return "modTarget." + name.toLowerCase().replace (" ", "-").replace ("/", "-");
    }

    inline juce::String formatPercent (double v) { return juce::String (roundEven (v * 100.0)) + "%"; }

    inline juce::String formatSignedPercent (double v)
    {
        const auto n = roundEven (v * 100.0);
        return (n > 0 ? "+" : "") + juce::String (n) + "%";
    }

    inline juce::String formatSignedDecibels (double v)
    {
        const auto n = roundEven (v * 10.0);
        return (n > 0 ? "+" : "") + juce::String ((double) n / 10.0, 1) + " dB";
    }
}

using panelshim::helpTextFor;
using panelshim::modTargetHelpKey;
using panelshim::formatPercent;
using panelshim::formatSignedPercent;
using panelshim::formatSignedDecibels;
