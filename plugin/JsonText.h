#pragma once

#include <juce_core/juce_core.h>

// JSON text in the framework's multi-line layout, written without the
// framework's writer: JUCE 7 prints doubles through the process's global C++
// locale, so a host running in German would store "0,25" and every reader
// (this one included) would take the file for broken. Everything here prints
// numbers with a point, whatever the locale.
//
// The layout matches juce::JSON::toString (value, false): "{" or "[" on the
// member's line, one member or element per line indented by two more blanks,
// ": " between name and value, a comma after every member but the last, the
// closing bracket on its own line at the member's indentation, CR LF line
// ends and none after the last bracket. Strings use JSON escapes; characters
// outside printable ASCII are written as \uXXXX, except those beyond the
// basic plane, which the framework's reader cannot take back from escapes and
// which are therefore written as UTF-8. The text is always valid UTF-8.

/**
    A double as the JSON writer prints it: a whole value keeps one decimal
    ("30.0", "-4.0"); others the shortest text that reads back as the same
    double, with at most 15 decimals. Non-finite values print as "null".
*/
juce::String formatJsonDouble (double value);

/** A string with its quotes and JSON escapes. */
juce::String quoteJsonString (const juce::String& text);

/**
    Writes a value in the multi-line layout. Integers print without a point,
    bools as true and false; void, undefined, methods and binary data as null.
    `indent` is the indentation of the line the value starts on.
*/
void writeJson (juce::OutputStream& out, const juce::var& value, int indent = 0);

/** The multi-line layout of a value as text. */
juce::String toJsonText (const juce::var& value);
