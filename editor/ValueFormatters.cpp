/*
 * Turns control values into the short texts of the message strip. The whole-number formatters
 * scale the value first, pass it through roundWhole and take the sign from the rounded integer, so
 * a tiny value gets no stray sign; formatPercentOrOff tests the raw value for "off" instead. Texts
 * with decimals end in formatFixed.
 */
#include "editor/ValueFormatters.h"

#include "plugin/NumberText.h"

#include <cmath>

namespace
{
    // Halves go to the even neighbour (the default rounding mode), as the
    // strip has always shown them.
    juce::int64 roundWhole (double value)
    {
        // Must come before the cast: a NaN passes through jlimit unchanged, and converting it to
        // an integer is undefined.
        if (! std::isfinite (value))
            return 0;

        // The limit lies well inside the int64 range, so the cast cannot overflow.
        return (juce::int64) std::nearbyint (juce::jlimit (-1.0e15, 1.0e15, value));
    }

    juce::String signedWhole (juce::int64 n)
    {
        return (n > 0 ? "+" : "") + juce::String (n);
    }
}

juce::String formatPercent (double value)
{
    return juce::String (roundWhole (value * 100.0)) + "%";
}

juce::String formatSignedPercent (double value)
{
    return signedWhole (roundWhole (value * 100.0)) + "%";
}

juce::String formatPercentOrOff (float value)
{
    return value == 0.0f ? juce::String ("off") : formatSignedPercent ((double) value);
}

juce::String formatSignedDecibels (double value)
{
    // Rounded in tenths first, so that -0.04 shows as "0.0 dB", never "-0.0 dB".
    const auto tenths = roundWhole (value * 10.0);
    return (tenths > 0 ? "+" : "") + formatFixed ((double) tenths / 10.0, 1) + " dB";
}

juce::String formatMultiplier (float value)
{
    return "x" + formatFixed ((double) value, 2);
}

juce::String formatMillisecondsOrOff (double value)
{
    const auto ms = roundWhole (value);
    return ms > 0 ? juce::String (ms) + " ms" : juce::String ("Off");
}

juce::String formatSecondsAsMillisecondsOrOff (double value)
{
    const auto ms = roundWhole (value * 1000.0);
    return ms != 0 ? juce::String (ms) + " ms" : juce::String ("Off");
}

juce::String formatTwoDecimals (double value)
{
    return formatFixed (value, 2);
}

juce::String formatBandNumber (double value)
{
    return "band " + formatFixed (value, 1);
}

juce::String formatBandCount (double value)
{
    return formatFixed (value, 1) + " bands";
}

juce::String formatSignedWhole (double value)
{
    return signedWhole (roundWhole (value));
}

juce::String formatMorphBalance (double value)
{
    // Each side is rounded by itself. Halves to even keep the sum at 100: 0.125 gives 87.5 and
    // 12.5, shown as 88 and 12.
    return "A " + juce::String (roundWhole ((1.0 - value) * 100.0)) + "% : B "
         + juce::String (roundWhole (value * 100.0)) + "%";
}

ValueFormatter formatChoiceItem (juce::StringArray itemTexts, juce::String unit)
{
    // The closure owns both texts, so it may outlive the call.
    return [items = std::move (itemTexts), unit = std::move (unit)] (double value)
    {
        // With no items the upper limit below would be -1, under the lower one.
        if (items.isEmpty())
            return juce::String();

        // Clamped as int64 before narrowing, so a huge value gives the last item instead of
        // wrapping.
        const auto index = (int) juce::jlimit ((juce::int64) 0, (juce::int64) items.size() - 1, roundWhole (value));
        const auto& text = items[index];

        if (unit.isEmpty())
            return text;

        return text + " " + unit + (text == "1" ? "" : "s");
    };
}
