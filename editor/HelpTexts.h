#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

// The one-line help texts of the message strip. They live in the embedded
// help table (resources/help.json), keyed by a control's parameter ID, an
// "action." key, a "modTarget." key or a control key with a value slug.

/** The help text for a key (exact, case-sensitive bytes); empty when the table has none. */
juce::String helpTextFor (const juce::String& key);

/** "modTarget." and the target's name lower-cased, blanks and then "/" replaced by "-" ("Odd/Even": "modTarget.odd-even"). */
juce::String modTargetHelpKey (const juce::String& targetName);

/** "bankView." and the view's item text lower-cased, blanks replaced by "-" ("Spectrum A": "bankView.spectrum-a"). */
juce::String bankViewHelpKey (const juce::String& itemText);

/** A help table: key as UTF-8 bytes to its text. */
using HelpTable = std::unordered_map<std::string, juce::String>;

/**
    Reads a help table from JSON text: every member of the top-level object
    but "_comment", its value as text. Anything that is not an object gives
    an empty table, so every lookup then finds nothing.
*/
HelpTable parseHelpTable (const juce::String& jsonText);
