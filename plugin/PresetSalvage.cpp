/*
 * Recovers what it can from the text of a preset document, even one that is cut off or damaged,
 * and tells whether newer content already holds all of it. A walk finds the preset array, splits
 * it into elements by brackets and quotes alone, and parses each element by itself, so one bad
 * element does not spoil the others. An element that parses is recorded as whole; otherwise its
 * leading id is recorded, or the result is marked unaccounted if the text may still hold a preset.
 * The comparison then works on these records and not on the text.
 */
#include "plugin/PresetSalvage.h"

#include "plugin/JsonText.h"
#include "plugin/NestingCheck.h"

#include <string>

namespace
{
    constexpr auto none = std::string::npos;

    /** Walks the bytes of a preset document; the extents it finds are byte ranges of the UTF-8 text. */
    class SalvageWalk
    {
    public:
        SalvageWalk (const juce::String& text, int maxNestingToParse)
            : s (text.toStdString()), maxNesting (maxNestingToParse) {}

        SalvagedPresets run()
        {
            auto i = findPresetArray();

            if (i == none)
            {
                // Without an array there are no elements to split, so the whole text is judged at
                // once.
                readUnknown (0);
                return result;
            }

            for (;;)
            {
                i = skipBlanks (i);
                if (i >= s.size() || s[i] == ']')
                    break;

                const auto end = endOfValue (i);
                // A stray ',' or '}' gives a value of no length. Going on from here would never
                // advance, so the rest is judged as one unknown piece. The cut-off case, none,
                // cannot equal i, because i is inside the text.
                if (end == i)
                {
                    readUnknown (i);
                    break;
                }

                const bool complete = end != none;
                // A cut-off element runs to the end of the text and is never parsed, but its id
                // may still be readable.
                readElement (i, complete ? end : s.size(), complete);
                if (! complete)
                    break;

                i = skipBlanks (end);
                if (i < s.size() && s[i] == ',')
                {
                    ++i;
                    continue;
                }

                // After a value only ',' or ']' fits. Anything else means the split can no longer
                // be relied on, so the remainder is not divided further.
                if (i < s.size() && s[i] != ']')
                    readUnknown (i);
                break;
            }

            return result;
        }

    private:
        static bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        static bool isQuote (char c) noexcept { return c == '"' || c == '\''; }

        size_t skipBlanks (size_t i) const
        {
            while (i < s.size() && isBlank (s[i]))
                ++i;
            return i;
        }

        /** From an opening quote to just past its closing one; none when the text ends first. */
        size_t endOfString (size_t i) const
        {
            const auto quote = s[i];
            for (auto j = i + 1; j < s.size(); ++j)
            {
                // Skips the escaped character, so \" does not end the string. Only the same kind
                // of quote closes it, which leaves an apostrophe inside a double-quoted name as
                // plain text.
                if (s[j] == '\\')
                    ++j;
                else if (s[j] == quote)
                    return j + 1;
            }
            return none;
        }

        /**
            Just past the value that starts at i: a string, a bracketed value
            (any closing bracket closes a level; the reader finds a wrong one
            later), or a bare word up to the next separator. None when the text
            ends inside it.
        */
        size_t endOfValue (size_t i) const
        {
            if (isQuote (s[i]))
                return endOfString (i);

            if (s[i] == '{' || s[i] == '[')
            {
                int depth = 0;
                for (auto j = i; j < s.size();)
                {
                    // Strings are jumped over whole, so brackets inside a name do not change the
                    // depth. For {"a":[1,2]} the depth goes 1, 2, 1, 0 and the result is i + 11.
                    if (isQuote (s[j]))
                    {
                        j = endOfString (j);
                        if (j == none)
                            return none;
                        continue;
                    }

                    if (s[j] == '{' || s[j] == '[')
                        ++depth;
                    else if ((s[j] == '}' || s[j] == ']') && --depth == 0)
                        return j + 1;
                    ++j;
                }
                return none;
            }

            auto j = i;
            while (j < s.size() && s[j] != ',' && s[j] != ']' && s[j] != '}')
                ++j;
            return j;
        }

        /** Just past the "[" of the preset array: the root itself, or the root object's "presets"; none when not found. */
        size_t findPresetArray() const
        {
            auto i = skipBlanks (0);
            if (i < s.size() && s[i] == '[')
                return i + 1;

            if (i >= s.size() || s[i] != '{')
                return none;

            for (i = skipBlanks (i + 1); i < s.size() && isQuote (s[i]);)
            {
                const auto keyEnd = endOfString (i);
                if (keyEnd == none)
                    return none;

                // Takes the key without its quotes: for "presets" at i = 1, keyEnd is 10 and the
                // length is 10 - 1 - 2 = 7. Escapes are not decoded.
                const auto key = s.substr (i + 1, keyEnd - i - 2);
                i = skipBlanks (keyEnd);
                if (i >= s.size() || s[i] != ':')
                    return none;

                i = skipBlanks (i + 1);
                if (i >= s.size())
                    return none;

                if (key == "presets")
                    return s[i] == '[' ? i + 1 : none;

                const auto end = endOfValue (i);
                if (end == none || end == i)
                    return none;

                i = skipBlanks (end);
                if (i >= s.size() || s[i] != ',')
                    return none;
                i = skipBlanks (i + 1);
            }

            return none;
        }

        // Deliberately broad: a quoted name key at any depth counts, so a doubtful text is
        // reported as unaccounted and not dropped.
        static bool mayHoldPreset (const std::string& text)
        {
            return text.find ("\"name\"") != none || text.find ("'name'") != none;
        }

        /** The id an element starts with, as the library writes every preset: {"id": "…"; empty when there is none. */
        juce::String leadingId (size_t i, size_t end) const
        {
            // Each successful step moves i past its token, so the calls below must run in this
            // order. The last one leaves i on the first character of the id.
            const auto expect = [this, &i, end] (const char* token)
            {
                i = skipBlanks (i);
                const auto length = std::char_traits<char>::length (token);
                if (i + length > end || s.compare (i, length, token) != 0)
                    return false;
                i += length;
                return true;
            };

            if (! expect ("{") || ! expect ("\"id\"") || ! expect (":") || ! expect ("\""))
                return {};

            // An id with a backslash is refused, since its raw bytes would differ from the decoded
            // id it is later compared with.
            const auto close = s.find_first_of ("\"\\", i);
            if (close == none || close >= end || s[close] != '"')
                return {};

            return juce::String::fromUTF8 (s.data() + i, (int) (close - i));
        }

        void readElement (size_t start, size_t end, bool complete)
        {
            if (complete)
            {
                const auto text = juce::String::fromUTF8 (s.data() + start, (int) (end - start));
                juce::var parsed;

                // The nesting check comes first so that text nested too deeply never reaches the
                // parser. The added brackets let a bare number or string parse too, as JSON::parse
                // takes only an object or array at the root.
                if (isJsonNestingWithin (text, maxNesting)
                    && juce::JSON::parse ("[" + text + "]", parsed).wasOk() && parsed.size() == 1)
                {
                    const auto& element = parsed[0];
                    // Written out again from the parsed value, so spacing in the file does not
                    // affect the comparison.
                    result.whole.add (toJsonText (element));
                    if (element.getDynamicObject() != nullptr && element.hasProperty ("id"))
                        result.wholeIds.add (element["id"].toString());
                    return;
                }
            }

            if (const auto id = leadingId (start, end); id.isNotEmpty())
                result.partIds.add (id);
            else if (mayHoldPreset (s.substr (start, end - start)))
                result.unaccounted = true;
        }

        /** Text that cannot be split into elements: nothing of it is known. */
        void readUnknown (size_t from)
        {
            if (mayHoldPreset (s.substr (from)))
                result.unaccounted = true;
        }

        const std::string s;
        const int maxNesting;
        SalvagedPresets result;
    };
}

void SalvagedPresets::add (const SalvagedPresets& other)
{
    // The unaccounted flag is not carried over; isHeldBy does not read it from its argument, so a
    // set combined to serve as the newer side gives the same answer.
    whole.addArray (other.whole);
    wholeIds.addArray (other.wholeIds);
    partIds.addArray (other.partIds);
}

bool SalvagedPresets::isHeldBy (const SalvagedPresets& newer) const
{
    // Content that could not be identified cannot be shown to exist elsewhere, so the answer is no
    // whatever the newer side holds.
    if (unaccounted)
        return false;

    // The whole text must match, so a preset edited since under the same id does not count as
    // held.
    for (const auto& element : whole)
        if (! newer.whole.contains (element))
            return false;

    // For a damaged element the id is all there is to compare, and only a whole element on the
    // newer side satisfies it. With nothing recorded at all, the result is true.
    for (const auto& id : partIds)
        if (! newer.wholeIds.contains (id))
            return false;

    return true;
}

SalvagedPresets salvagePresets (const juce::String& text, int maxNesting)
{
    // Each call needs its own walk, because the result builds up inside the object.
    return SalvageWalk (text, maxNesting).run();
}
