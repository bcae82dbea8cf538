#pragma once

#include <juce_core/juce_core.h>

// Depth checks that run before the framework's JSON and XML readers see a text.
//
// Both readers descend one function call per nesting level, so a file of
// nothing but "[" or a state blob of nested elements runs the host's stack out
// and takes the whole host down, at plug-in scan already when the preset file
// is the one damaged. These checks walk the text once, with no recursion and
// no allocation, and say whether it nests deeper than a limit; what is deeper
// than anything we write is refused as unreadable before it is parsed.

/**
    True when no array or object of a JSON text lies more than maxDepth levels
    deep (a top-level value counts as level 1). Brackets inside strings (in
    double or single quotes, as the framework reads both) do not count. The
    text need not be valid JSON: where it is not, the framework's reader stops
    with an error at that point, and nothing after it is counted too low.
*/
bool isJsonNestingWithin (const juce::String& text, int maxDepth) noexcept;

/**
    True when the UTF-8 text is one plain XML document, as the framework writes
    them, whose elements lie at most maxDepth levels deep (the root counts as
    level 1). Plain means: an optional header and comments before the root;
    elements with quoted attributes; text, comments and CDATA inside them; and
    only the five named entities and numeric character references. Anything
    else gives false, a document type declaration included (its entities can
    expand into more elements): the framework's reader recovers from some
    errors by reading on at another place than the text shows (an unknown
    entity runs to the next ";", across quotes and tags), so only text whose
    structure is plain can be measured. What follows the root is not read, by
    the framework's reader either. The text ends at numBytes or at its first
    zero byte.
*/
bool isPlainXmlWithin (const char* utf8, size_t numBytes, int maxDepth) noexcept;
