/*
 * Runs salvagePresets over small JSON texts, whole, cut off and damaged, and compares the outcome
 * as one line of text: ids read whole, ids known only from a part, and whether something stayed
 * unaccounted for. The second test asks with isHeldBy whether one such result is covered by
 * another, and uses add to merge results. The inputs are literals, so nothing is read from disk.
 */
#include <gtest/gtest.h>

#include "plugin/PresetSalvage.h"

namespace
{
    // The nesting limit handed to salvagePresets. The deep case goes past it with 70 arrays, so a
    // limit of 70 or more would need a deeper case.
    constexpr int maxNesting = 64;

    // Gives the number of whole entries apart from their ids, since an entry without an id still
    // counts: an array of preset a, 7 and "text" prints as "whole a (3)".
    juce::String presetsIn (const SalvagedPresets& presets)
    {
        return "whole " + presets.wholeIds.joinIntoString (",") + " (" + juce::String (presets.whole.size()) + ")"
             + ", parts " + presets.partIds.joinIntoString (",") + (presets.unaccounted ? ", unaccounted" : "");
    }
}

TEST (PresetSalvage, ReadsWhatADamagedFileStillTellsOfItsPresets)
{
    // The brackets balance, so depth is the only thing wrong with this value. Its preset still
    // counts as a part, by the id that stands before it.
    const auto deep = juce::String::repeatedString ("[", 70) + juce::String::repeatedString ("]", 70);

    const std::pair<juce::String, const char*> cases[] = {
        { R"({"presets": [{"id": "a", "name": "A"}, {"id": "b", "name": "B"}]})",       "whole a,b (2), parts " },
        { R"([{"id": "a", "name": "A"}, 7, "text"])",                                     "whole a (3), parts " },
        { R"({"version": 2, "folders": {"x": ["]"]}, "presets": [{"id": "a", "name": "A"}]})", "whole a (1), parts " },
        { R"([{"id": "a", "name": "A ] } [", "x": "\"{"}])",                              "whole a (1), parts " },

        // Cut off: a preset cut after its id is known by its id; one cut inside its id is no preset.
        { R"({"presets": [{"id": "a", "name": "A"}, {"id": "b", "name": "B", "amp)",      "whole a (1), parts b" },
        { R"({"presets": [{"id": "a", "name": "A"}, {"id": "b)",                          "whole a (1), parts " },

        // Damaged inside a preset: the others are still read whole.
        { R"([{"id": "a", "name": "A", "x": 1 2}, {"id": "b", "name": "B"}])",            "whole b (1), parts a" },
        { R"([{"name": "A", "x": 1 2}, {"id": "b", "name": "B"}])",                       "whole b (1), parts , unaccounted" },
        { R"([{"id": "a", "name": "A", "x": )" + deep + "}]",                             "whole  (0), parts a" },

        // Damage that hides where presets start and end.
        { "\x7fjunk {\"presets\": [{\"id\": \"a\", \"name\": \"A\"}]}",                   "whole  (0), parts , unaccounted" },
        { R"({"presets" [{"id": "a", "name": "A"}]})",                                    "whole  (0), parts , unaccounted" },
        { R"([{"id": "a", "name": "A"} {"id": "b", "name": "B"}])",                       "whole a (1), parts , unaccounted" },

        // Nothing that could be a preset.
        { "{\"presets\": [ damaged 0",                                                    "whole  (0), parts " },
        { "",                                                                              "whole  (0), parts " },
        { "\x01\x02\x03",                                                                  "whole  (0), parts " },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (presetsIn (salvagePresets (text, maxNesting)), expected) << text;
}

// A cut-off backup preset needs only its id among the held whole presets; a whole one must match
// in content as well. Leading junk makes the answer false even though the preset after it would
// match.
TEST (PresetSalvage, ABackupIsHeldOnlyWhenNewerFilesHoldEachOfItsPresets)
{
    const auto held = salvagePresets (R"({"presets": [{"id": "a", "name": "A", "x": 1}, {"id": "b", "name": "B"}]})", maxNesting);

    const std::pair<const char*, bool> backups[] = {
        { R"([{"id": "a", "name": "A", "x": 1}])",                    true },
        { R"([{"id": "a", "name": "A", "x": 1}, {"id": "b", "name": "B", "x)", true },    // b's part, b whole in the newer file
        { R"([{"id": "a", "name": "A", "x": 2}])",                    false },   // the same id with another sound
        { R"([{"id": "c", "name": "C", "x)",                          false },
        { R"(junk [{"id": "a", "name": "A", "x": 1}])",               false },
        { "{\"presets\": [ damaged 0",                                 true },
    };

    for (const auto& [text, isHeld] : backups)
        EXPECT_EQ (salvagePresets (text, maxNesting).isHeldBy (held), isHeld) << text;

    // Parts count only against whole presets.
    auto parts = salvagePresets (R"([{"id": "d", "name": "D", "x)", maxNesting);
    EXPECT_FALSE (parts.isHeldBy (parts));
    // Adds d as a whole preset to a result that had it only as a part, which turns the answer for
    // the same cut-off text from false to true.
    parts.add (salvagePresets (R"([{"id": "d", "name": "D"}])", maxNesting));
    EXPECT_TRUE (salvagePresets (R"([{"id": "d", "name": "D", "x)", maxNesting).isHeldBy (parts));
}
