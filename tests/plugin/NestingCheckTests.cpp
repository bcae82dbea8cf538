/*
 * Runs tables of small and hostile texts through the JSON and XML depth checks and compares each
 * verdict with the expected one. The JSON check measures bracket depth alone, with a limit set for
 * each case. The XML check also refuses text that is not a plain, closed document, so a false
 * there can mean either too deep or not plain. The last assertions cover where XML input ends: at
 * a zero byte, at the given length, or at a null pointer.
 */
#include <gtest/gtest.h>

#include "plugin/NestingCheck.h"

// The depth checks in front of the framework's recursive JSON and XML readers.
// A check that counts too low lets a crafted file crash the host, so the
// tables below hold the tricks a reader might fall for as well as plain depth.

namespace
{
    juce::String repeated (const juce::String& text, int times) { return juce::String::repeatedString (text, times); }

    bool xmlWithin (const juce::String& text, int maxDepth)
    {
        // The length is in UTF-8 bytes, not characters, to match the raw pointer passed beside it.
        return isPlainXmlWithin (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxDepth);
    }
}

TEST (NestingCheck, JsonDepthCountsArraysAndObjectsOutsideStrings)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int maxDepth;
        bool within;
    };

    // Each open array or object adds one level: the preset document goes object, array, object,
    // bank, x, which makes 5 and so fails at 4. Closing brackets in excess must not push the count
    // below zero; otherwise six of them followed by ten opening ones would reach only 4 and pass
    // the limit of 9. In the escaped backslash case the string ends before the comma, so the
    // brackets after it count and reach 4.
    const Case cases[] = {
        { "a preset document",                R"({"presets": [{"name": "A", "bank": {"x": [1]}}]})", 5, true },
        { "the same one level too deep",      R"({"presets": [{"name": "A", "bank": {"x": [1]}}]})", 4, false },
        { "flat values",                      "42", 0, true },
        { "exactly the limit",                repeated ("[", 64) + repeated ("]", 64), 64, true },
        { "one past the limit",               repeated ("[", 65) + repeated ("]", 65), 64, false },
        { "100 KB of [",                      repeated ("[", 100000), 64, false },
        { "nested objects, unterminated",     repeated ("{\"a\":", 100000), 64, false },
        { "siblings do not add up",           "[" + repeated ("[[]],", 1000) + "[]]", 3, true },
        { "brackets in a string",             "{\"name\": \"" + repeated ("[", 100000) + "\"}", 1, true },
        { "brackets in a single-quoted string", "['" + repeated ("{", 1000) + "']", 1, true },
        { "an escaped quote keeps the string open", R"(["\"[[[["])", 1, true },
        { "an escaped backslash ends it",     R"(["\\", [[[]]]])", 3, false },
        { "a quote of the other kind inside", R"(["it's", [[]]])", 3, true },
        { "closing brackets too many",        "]]]]]]" + repeated ("[", 10), 9, false },
        { "non-ASCII text around",            juce::String (juce::CharPointer_UTF8 ("[\"\xc3\xa9[\", [\xe2\x82\xac]]")), 2, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isJsonNestingWithin (c.text, c.maxDepth), c.within) << c.what;
}

TEST (NestingCheck, XmlDepthIsMeasuredOnlyOnPlainDocuments)
{
    // Two levels deep: the root is one, and PARAM and Bands sit side by side on the second.
    const juce::String state = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                               R"(<PARAMETERS presetId="x"><PARAM id="a" value="1"/><Bands levelsB="1,2"/></PARAMETERS>)";

    struct Case
    {
        const char* what;
        juce::String text;
        bool withinTwo;
    };

    // All rows run with a limit of 2. Reading stops once the root closes, which is why a hundred
    // open tags after it still pass, while a root that never closes fails at whatever depth it
    // reached.
    const Case cases[] = {
        { "a state as we write it",            state, true },
        { "an empty root",                     "<PARAMETERS/>", true },
        { "blanks, comments and text",         "\r\n<!-- c --><A x = 'a>b' y=\"&lt;&amp;&#60;&#x3C;\">text &gt; <!-- <B><C> --><B/><![CDATA[<C><D>]]></A>", true },
        { "a third level",                     "<A><B><C/></B></A>", false },
        { "a third level, unclosed",           "<A><B><C>", false },
        { "10,000 levels",                     repeated ("<A>", 10000) + repeated ("</A>", 10000), false },
        { "100,000 levels, unterminated",      repeated ("<PARAMETERS>", 100000), false },
        { "empty elements do not nest",        "<A>" + repeated ("<B/>", 1000) + "</A>", true },
        { "nothing",                           "", false },
        { "text only",                         "just text", false },
        { "unmatched tags",                    "<A><B/>", false },
        { "a document type",                   "<!DOCTYPE A [<!ENTITY e \"<B><C><D/></C></B>\">]><A>&e;</A>", false },
        { "an unknown entity",                 "<A>&e;</A>", false },
        // The framework's reader runs an unknown entity on to the next ";", past
        // the quote: what looks like an attribute value to a simple scan is
        // then read as elements.
        { "an entity that eats a quote",       "<A b=\"&x\" c=\"" + repeated ("<B>", 100) + "\";/>", false },
        { "a reference that eats a quote",     "<A b=\"&#1\"" + repeated ("<B>", 100) + "\"/>", false },
        { "an unquoted attribute",             "<A b=c>" + repeated ("<B>", 10) + "</A>", false },
        { "a gap after <",                     "<A>< B/></A>", false },
        { "a tag inside a tag",                "<A <B>><C/></A>", false },
        { "a quote outside an attribute",      "<A \"" + repeated ("<B>", 10) + "\"></A>", false },
        { "what follows the root is not read", "<A/>" + repeated ("<B>", 100), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (xmlWithin (c.text, 2), c.withinTwo) << c.what;

    // The same text fails in the table at a limit of 2, so this shows that the limit passed in
    // decides.
    EXPECT_TRUE (xmlWithin ("<A><B><C/></B></A>", 3));
    // A lone empty root already counts as one level.
    EXPECT_FALSE (xmlWithin ("<A/>", 0));

    // The text ends at its first zero byte, as the framework's envelope reader has it.
    const char withZero[] = "<A/>\0<B><C><D>";
    // sizeof spans the whole array, so the length given runs well past the zero byte and the tags
    // behind it.
    EXPECT_TRUE (isPlainXmlWithin (withZero, sizeof (withZero), 1));
    const char cutShort[] = "<A><B/></A>";
    // Five bytes hold only "<A><B", so the root never closes, although the full text would fit
    // within 2.
    EXPECT_FALSE (isPlainXmlWithin (cutShort, 5, 2)) << "the length given is where the text ends";
    EXPECT_FALSE (isPlainXmlWithin (nullptr, 10, 2));
}
