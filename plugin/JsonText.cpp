/*
 * Turns a juce::var tree into indented JSON text whose numbers do not depend on the process
 * locale. toJsonText collects the output of writeJson in memory; writeJson picks a branch by the
 * value's type and calls itself for each element or property, passing the indentation down.
 * Strings and property names go through quoteJsonString, doubles through formatJsonDouble. No
 * state is kept between calls, so the caller's stream and indent carry everything.
 */
#include "plugin/JsonText.h"

#include <charconv>
#include <cmath>

namespace
{
    constexpr int indentStep = 2;
    constexpr int maxDecimals = 15;
    const char* const lineEnd = "\r\n";

    void writeBlanks (juce::OutputStream& out, int count)
    {
        if (count > 0)
            out.writeRepeatedByte (' ', (size_t) count);
    }

    // The length comes from the two pointers because std::to_chars writes no terminating zero.
    juce::String charsToString (const char* first, const char* last)
    {
        return juce::String (first, (size_t) (last - first));
    }

    /** Drops trailing zeros after the point, keeping at least one digit behind it. */
    juce::String trimDecimals (juce::String text)
    {
        // "0.2500" becomes "0.25", while "3.000" stops at "3.0" because the loop keeps the point
        // and one digit after it. Text without a point gains ".0", so a whole double stays
        // distinguishable from an integer.
        const int point = text.indexOfChar ('.');
        if (point < 0)
            return text + ".0";

        int end = text.length();
        while (end > point + 2 && text[end - 1] == '0')
            --end;
        return text.substring (0, end);
    }

    void writeEscapedUnit (juce::OutputStream& out, juce::uint32 unit)
    {
        out << "\\u" << juce::String::toHexString ((int) unit).paddedLeft ('0', 4);
    }
}

juce::String formatJsonDouble (double value)
{
    if (! std::isfinite (value))
        return "null";

    // Negative zero also compares equal to 0.0, so it loses its sign here.
    if (value == 0.0)
        return "0.0";

    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest ones need over 300 zeros after it.
    char buffer[400];

    // The shortest fixed text that reads back exactly; only very small values
    // need more decimals than the writer keeps, and those are rounded.
    auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return "null";

    auto text = charsToString (buffer, result.ptr);
    const int point = text.indexOfChar ('.');

    // For example, 1e-20 first prints with 20 decimals; the second pass rounds it to fifteen
    // zeros, which trimDecimals cuts to "0.0".
    if (point >= 0 && text.length() - point - 1 > maxDecimals)
    {
        result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, maxDecimals);
        text = charsToString (buffer, result.ptr);
    }

    text = trimDecimals (text);
    // A tiny negative value such as -1e-20 rounds to "-0.0", so the sign has to be dropped after
    // trimming.
    return text == "-0.0" ? juce::String ("0.0") : text;
}

juce::String quoteJsonString (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out << '"';

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b";  break;
            case '\f': out << "\\f";  break;
            case '\n': out << "\\n";  break;
            case '\r': out << "\\r";  break;
            case '\t': out << "\\t";  break;

            default:
                // 127 is the DEL control character, so it is escaped like the ones below 32.
                if (c >= 32 && c < 127)
                {
                    out << (char) c;
                }
                else if (c >= 0x10000)
                {
                    // Outside the basic plane the framework's reader does not join a
                    // surrogate pair again, so these characters are written as UTF-8.
                    char utf8[8] = {};
                    // The zeroed buffer supplies the terminator for the stream output below; a
                    // character takes at most four of its bytes.
                    juce::CharPointer_UTF8 (utf8).write ((juce::juce_wchar) c);
                    out << utf8;
                }
                else
                {
                    writeEscapedUnit (out, c);
                }
                break;
        }
    }

    out << '"';
    return out.toString();
}

void writeJson (juce::OutputStream& out, const juce::var& value, int indent)
{
    if (value.isString())
    {
        out << quoteJsonString (value.toString());
    }
    else if (value.isBool())
    {
        out << ((bool) value ? "true" : "false");
    }
    else if (value.isInt() || value.isInt64())
    {
        // Widening to 64 bits lets one branch print both integer types without loss.
        out << juce::String ((juce::int64) value);
    }
    else if (value.isDouble())
    {
        out << formatJsonDouble ((double) value);
    }
    else if (const auto* array = value.getArray())
    {
        out << '[';

        // An empty array stays on one line as "[]", whereas an empty object below still gets a
        // line end between its braces.
        if (! array->isEmpty())
        {
            out << lineEnd;

            for (int i = 0; i < array->size(); ++i)
            {
                writeBlanks (out, indent + indentStep);
                writeJson (out, array->getReference (i), indent + indentStep);
                out << (i < array->size() - 1 ? "," : "") << lineEnd;
            }

            writeBlanks (out, indent);
        }

        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        out << '{' << lineEnd;

        for (int i = 0; i < properties.size(); ++i)
        {
            writeBlanks (out, indent + indentStep);
            out << quoteJsonString (properties.getName (i).toString()) << ": ";
            writeJson (out, properties.getValueAt (i), indent + indentStep);
            out << (i < properties.size() - 1 ? "," : "") << lineEnd;
        }

        writeBlanks (out, indent);
        out << '}';
    }
    else
    {
        out << "null";
    }
}

juce::String toJsonText (const juce::var& value)
{
    juce::MemoryOutputStream out;
    writeJson (out, value, 0);
    return out.toString();
}
