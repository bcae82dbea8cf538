/*
 * Measures how deeply a text nests by scanning it once with a counter, before a recursive parser
 * gets it. The JSON check needs only the depth and the quote it is in, and leaves syntax errors to
 * the reader. The XML check is stricter: PlainXmlWalk moves a single pointer forward through the
 * root element and refuses whatever it does not recognise. Its helpers share that pointer, and
 * each advances it past what it accepted, so the order in which they are called matters.
 */
#include "plugin/NestingCheck.h"

#include <cstring>

// Depth rises at each opening bracket and the walk ends as soon as it passes the limit: with
// maxDepth 1, "[[1]]" fails at the second bracket.
bool isJsonNestingWithin (const juce::String& text, int maxDepth) noexcept
{
    // Multi-byte UTF-8 sequences never contain ASCII bytes, so the bytes can be
    // walked one by one.
    const char* p = text.toRawUTF8();
    int depth = 0;
    // Zero outside a string, otherwise the character that opened it, so an apostrophe inside a
    // double-quoted string does not end it.
    char quote = 0;

    for (; *p != 0; ++p)
    {
        const char c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                // Steps over the escaped character, so \" does not close the string. The break
                // matters when the text ends right after the backslash: without it the loop's own
                // increment would move past the terminating zero.
                if (*++p == 0)
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }

        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                break;

            case '[':
            case '{':
                if (++depth > maxDepth)
                    return false;
                break;

            case ']':
            case '}':
                // A closing bracket too many is an error where the reader stops.
                depth = juce::jmax (0, depth - 1);
                break;

            default:
                break;
        }
    }

    // Brackets or strings left open still give true, since only the depth is judged here.
    return true;
}

//==============================================================================
namespace
{
    /** Walks plain XML text; every step either moves on or refuses. */
    class PlainXmlWalk
    {
    public:
        PlainXmlWalk (const char* text, size_t numBytes) noexcept
            : p (text), end (text + numBytes)
        {
            // A zero byte inside the range shortens it, so every later bounds test needs to look
            // at the end pointer alone.
            if (const void* zero = std::memchr (text, 0, numBytes))
                end = static_cast<const char*> (zero);
        }

        // Expects maxDepth of at least 1, because the root's own level is not compared with the
        // limit here.
        bool isWithin (int maxDepth) noexcept
        {
            skipBlanksAndMarkup();

            if (! startsWith ("<") || ! readOpeningTag())
                return false;

            if (openedEmpty)
                return true;

            // The depth counts open elements, the root included. In "<a><b/></a>" it stays 1
            // across b, which opens and closes at once, and reaches 0 at the closing tag.
            for (int depth = 1; depth > 0;)
            {
                if (p == end)
                    return false;                     // unmatched tags

                if (*p == '&')
                {
                    if (! skipEntity())
                        return false;
                    continue;
                }

                if (*p != '<')
                {
                    ++p;                              // text
                    continue;
                }

                // Comments and CDATA are skipped whole because tags inside them are only text.
                // They must be recognised before the final branch, where readOpeningTag refuses
                // any "<!" since "!" is no name character.
                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    if (! skipPast (">"))
                        return false;
                    --depth;
                }
                else
                {
                    // The new element's level is tested before its tag is read, so an empty
                    // element counts too: with maxDepth 1, "<a><b/></a>" is refused.
                    if (depth + 1 > maxDepth || ! readOpeningTag())
                        return false;

                    if (! openedEmpty)
                        ++depth;
                }
            }

            return true;   // the reader stops after the root element
        }

    private:
        static bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        /** ASCII name characters as the framework reads them; other characters are refused rather than guessed. */
        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        bool startsWith (const char* s) const noexcept
        {
            const auto length = std::strlen (s);
            // The length test comes first so that memcmp never reads beyond the end; p never
            // passes end, so the difference is not negative.
            return (size_t) (end - p) >= length && std::memcmp (p, s, length) == 0;
        }

        /** Moves past the next occurrence of s; false when there is none. */
        bool skipPast (const char* s) noexcept
        {
            const auto length = std::strlen (s);
            for (; (size_t) (end - p) >= length; ++p)
            {
                if (std::memcmp (p, s, length) == 0)
                {
                    p += length;
                    return true;
                }
            }
            // With no match left, p goes to the end, so callers that merely return leave nothing
            // to be read as a tag.
            p = end;
            return false;
        }

        void skipBlanks() noexcept
        {
            while (p != end && isBlank (*p))
                ++p;
        }

        /** Blanks, the header and comments before the root. A document type declaration is not skipped. */
        void skipBlanksAndMarkup() noexcept
        {
            // Loops because headers and comments may follow one another with blanks between. An
            // unterminated one leaves p at the end, and isWithin then fails to find the root's
            // "<".
            for (;;)
            {
                skipBlanks();

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return;
                }
                else
                {
                    return;
                }
            }
        }

        bool readName() noexcept
        {
            const auto* start = p;
            while (p != end && isNameChar (*p))
                ++p;
            return p != start;
        }

        /**
            At "&": moves past one of the five named entities or a numeric character
            reference. The framework's reader takes anything else up to the next ";",
            wherever that is, across quotes and tags: such text is refused.
        */
        bool skipEntity() noexcept
        {
            ++p;

            // The semicolon is part of each name, so "&amp" without one is refused.
            for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (startsWith (named))
                {
                    p += std::strlen (named);
                    return true;
                }
            }

            const bool hex = startsWith ("#x") || startsWith ("#X");
            if (! hex && ! startsWith ("#"))
                return false;

            p += hex ? 2 : 1;
            const int maxDigits = hex ? 8 : 12;
            int digits = 0;

            // The limit is tested when a further digit arrives, so 12 decimal digits pass and a
            // 13th is refused. For "&#65;" the loop counts two digits and stops at the semicolon,
            // which is skipped below.
            for (; p != end && *p != ';'; ++p, ++digits)
            {
                const bool isDigit = (*p >= '0' && *p <= '9')
                                  || (hex && ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F')));
                if (! isDigit || digits == maxDigits)
                    return false;
            }

            // Refuses a reference cut off by the end of the text and one without digits, such as
            // "&#;".
            if (p == end || digits == 0)
                return false;

            ++p;
            return true;
        }

        /** At "<": reads a whole opening tag with its attributes; sets openedEmpty for "/>". */
        bool readOpeningTag() noexcept
        {
            ++p;
            if (! readName())
                return false;

            // Each turn either ends the tag or consumes one complete attribute; a name without a
            // quoted value is refused.
            for (;;)
            {
                skipBlanks();

                if (startsWith ("/>"))
                {
                    p += 2;
                    openedEmpty = true;
                    return true;
                }

                if (startsWith (">"))
                {
                    ++p;
                    openedEmpty = false;
                    return true;
                }

                if (! readName())
                    return false;

                skipBlanks();
                if (! startsWith ("="))
                    return false;
                ++p;
                skipBlanks();

                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                const char quote = *p++;
                // Only the opening quote character ends the value, so ">" or the other quote
                // inside it does not end the tag. References go through skipEntity, which cannot
                // run across the closing quote.
                while (p != end && *p != quote)
                {
                    if (*p != '&')
                        ++p;
                    else if (! skipEntity())
                        return false;
                }

                if (p == end)
                    return false;
                ++p;
            }
        }

        const char* p;
        const char* end;
        // Meaningful only after readOpeningTag has returned true; the next successful tag
        // overwrites it.
        bool openedEmpty = false;
    };
}

bool isPlainXmlWithin (const char* utf8, size_t numBytes, int maxDepth) noexcept
{
    // The root alone occupies level 1, so no document fits a smaller limit.
    if (utf8 == nullptr || maxDepth < 1)
        return false;

    return PlainXmlWalk (utf8, numBytes).isWithin (maxDepth);
}
