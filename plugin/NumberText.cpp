/*
 * Converts between numbers and text through std::to_chars and std::from_chars, which ignore the
 * locale. The formatters replace non-finite input with zero, whereas the parser reports unusable
 * text as an empty optional. The functions share no state.
 */
#include "plugin/NumberText.h"

#include <charconv>
#include <cmath>

juce::String formatFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        value = 0.0;

    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed,
                                       juce::jlimit (0, 17, decimals));
    // A value too long for the buffer, such as 1e100 with its 101 digits, prints as zero. The
    // recursion ends there, since zero with at most 17 decimals always fits.
    if (result.ec != std::errc())
        return formatFixed (0.0, decimals);

    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String formatShortest (double value)
{
    if (! std::isfinite (value))
        value = 0.0;

    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String formatShortest (float value)
{
    if (! std::isfinite (value))
        value = 0.0f;

    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

std::optional<double> parseFiniteNumber (juce::StringRef text)
{
    const auto trimmed = juce::String (text).trim();
    auto utf8 = trimmed.toStdString();

    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over.
    size_t start = 0;
    if (! utf8.empty() && utf8[0] == '+')
        start = 1;

    // from_chars would read "inf" and "nan"; only plain decimal numbers count here.
    if (utf8.size() <= start || utf8.find_first_not_of ("0123456789.eE+-", start) != std::string::npos)
        return std::nullopt;

    double value = 0.0;
    const char* first = utf8.data() + start;
    const char* last = utf8.data() + utf8.size();
    const auto result = std::from_chars (first, last, value);

    // Requiring the parse to reach the end refuses leftovers such as "1.5-2", which pass the
    // character filter.
    if (result.ec != std::errc() || result.ptr != last || ! std::isfinite (value))
        return std::nullopt;

    return value;
}
