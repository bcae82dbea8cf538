// The help table and the value formatters of the message strip.

#include <gtest/gtest.h>

#include "editor/HelpTexts.h"
#include "editor/ValueFormatters.h"
#include "panels/HarmonicBank.h"
#include "plugin/ParameterLayout.h"
#include "tests/plugin/CommaDecimalLocale.h"

#include <BinaryData.h>

#include <atomic>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // Parameter IDs and other control keys: one "harmonic" for all 50 band sliders.
    const char* const parameterAndControlKeys[] = {
        "performancePad", "performanceTarget", "performanceDepth", "performZ", "performZVelocity", "morph",
        "harmonic", "lfoBandDepth", "bankView", "spectralBandDepth", "lfoBandSpeed", "lfoBandPosition", "bandCount",
        "character", "voiceDrive", "octave", "voiceCount", "mono", "glide", "glideOff", "detune", "chorus",
        "stereoSpread", "masterOctave", "pitchBendRange", "modWheelTarget", "quality", "bulkMode", "padGlide",
        "padMotion", "padReturn", "lfoWaveform", "lfoDrawn", "lfoStepped", "lfoRamped", "lfoSteps", "lfoSpeed",
        "lfoDepthA", "lfoDepthB", "lfoMorph", "lfoDisplay", "envCurve", "envAttack", "envDecay", "envSustain",
        "envRelease", "envTarget", "envSlotDepth", "lfoExtraDisplay", "lfoExtraWaveform", "lfoExtraSpeed", "lfoSync",
        "lfoDivision", "lfoMode", "lfoTarget", "lfoSlotDepth", "ampVelocity", "ampVolume", "ampPan", "attack",
        "decay", "sustain", "release", "filterAttack", "filterDecay", "filterSustain", "filterRelease",
        "spectralSlope", "spectralBulk", "spectralEnvAmount", "spectralBandsAmount", "spectralSlopeAmount",
        "spectralBulkPositionAmount", "spectralBulkWidthAmount", "spectralBulkHeightAmount", "spectralBulkPosition",
        "spectralBulkWidth", "delayMode", "delayTime", "delayFree", "delayFeedback", "delayTone", "delayLevel",
        "reverbMode", "reverbSize", "reverbDecay", "reverbPreDelay", "reverbWidth", "reverbShimmer", "reverbDuck",
        "reverbGate", "reverbLevel", "driveCharacter", "driveAmount", "driveCrush", "driveTone", "driveMix",
        "compAmount", "compAttack", "compRelease", "compMix", "eqMidFreq", "eqMidGain", "eqHighFreq", "eqHighGain",
        "eqLowGain", "eqHighCut", "masterVolume"
    };

    // One per modulation target, in the target list's order.
    const char* const modTargetKeys[] = {
        "modTarget.none", "modTarget.band-levels", "modTarget.morph", "modTarget.bands", "modTarget.slope",
        "modTarget.bulk-position", "modTarget.bulk-width", "modTarget.bulk-height", "modTarget.spectral-env",
        "modTarget.master-lfo-speed", "modTarget.master-lfo-depth", "modTarget.lfo-2-depth", "modTarget.lfo-3-depth",
        "modTarget.lfo-4-depth", "modTarget.pitch", "modTarget.volume", "modTarget.pan", "modTarget.stereo",
        "modTarget.detune", "modTarget.chorus", "modTarget.character", "modTarget.voice-drive", "modTarget.odd-even",
        "modTarget.tilt", "modTarget.cutoff", "modTarget.resonance", "modTarget.delay-level", "modTarget.delay-time",
        "modTarget.delay-feedback", "modTarget.delay-tone", "modTarget.reverb-level", "modTarget.reverb-decay",
        "modTarget.drive-amount", "modTarget.drive-crush", "modTarget.drive-tone"
    };

    // Buttons, menus and other widgets.
    const char* const actionKeys[] = {
        "action.copyLevels", "action.preset", "action.presetPrevious", "action.presetNext", "action.presetSave",
        "action.settings", "action.pageTab", "action.theme", "action.keyboard", "action.keyboardOctave",
        "action.keyArp", "action.keyArpRate", "action.keyArpOctaves", "action.keyArpShape", "action.keyArpChord",
        "action.keyArpLatch", "action.panic", "action.manual", "action.version", "action.bass", "action.drone",
        "action.arp", "action.chords", "action.random", "action.bankShape", "action.bankShapePrevious",
        "action.bankShapeNext", "action.bankLayout", "action.bankRandom", "action.envTab", "action.lfoTab",
        "action.fxTab", "action.limiter"
    };

    // The bands views.
    const char* const bankViewKeys[] = {
        "bankView.spectrum-a", "bankView.spectrum-b", "bankView.lfo-amount", "bankView.lfo-phase",
        "bankView.spectral-mix", "bankView.lfo-rate"
    };

    // The LFO waveforms.
    const char* const lfoWaveformKeys[] = {
        "lfoWaveform.sine", "lfoWaveform.triangle", "lfoWaveform.saw", "lfoWaveform.square", "lfoWaveform.random",
        "lfoWaveform.s&h", "lfoWaveform.drawn", "lfoWaveform.stepped", "lfoWaveform.ramped"
    };

    // One pinned text: the table key and the words expected for it. Both point to string literals,
    // so nothing is owned or freed, and the text is read as UTF-8 when it is compared.
    struct QuotedText { const char* key; const char* text; };

    // The texts the strip has always shown for these keys, word for word.
    const QuotedText quotedTexts[] = {
        { "performancePad",
          "Moves X and Y around the neutral center; the puck holds, a double click recenters it." },
        { "performZ",
          "Pushes its targets one way, from rest at the left; Velocity lifts it per note." },
        { "morph",
          "Blends from Spectrum A at the left to Spectrum B at the right." },
        { "harmonic",
          "Sets this harmonic's level; band 1 is the fundamental, band 2 twice its pitch." },
        { "bankView",
          "Chooses what the bands show and edit." },
        { "bankView.spectrum-a",
          "Bands set the levels at Morph's A end; faint marks show B, white the live sound." },
        { "bandCount",
          "Sets how many harmonics sound; 13.5 plays band 14 at half level." },
        { "voiceCount",
          "Limits overlapping notes to save CPU; kept across presets and saved with the project." },
        { "mono",
          "Picks Poly, or Mono for one note at a time with Glide between overlapping keys." },
        { "glide",
          "Sets how long overlapping Mono keys take to slide; at Off every note starts fresh." },
        { "glideOff",
          "Turn on Mono to use Glide: it sets how long a slide between overlapping keys takes." },
        { "quality",
          "Save CPU follows fast spectral sweeps a little more coarsely and roughly halves their cost; saved with the project." },
        { "bulkMode",
          "Relative boosts only the bands your spectrum plays, Free plays its own bands even where the spectrum is silent; saved with the preset." },
        { "padMotion",
          "Lets a flick keep the puck moving until touched: Orbit circles, Bounce rebounds." },
        { "action.keyboard",
          "Plays Tessavin from the screen: low on a key is loud, high on it is soft." },
        { "action.keyArpRate",
          "Sets how fast the Arp steps, as a note length at 120 BPM; T is a triplet." },
        { "action.keyArpLatch",
          "Keeps each key you press after you let go, until you press it again; with the Arp off the keys keep sounding." },
        { "action.panic",
          "Stops every note, the audition players and the delay and reverb tails at once." },
        { "action.bass",
          "Plays an evolving bass line at 120 BPM with accents, slides and octave jumps." },
        { "action.drone",
          "Holds a low note, alone or with its fifth or octave, and moves on every 16 seconds." },
        { "action.arp",
          "Plays arpeggios through C minor chord changes, one chord per bar." },
        { "action.chords",
          "Plays C minor chords in phrases of four, each with its own bass, voicing and rhythm." },
        { "action.random",
          "Rolls a whole new patch across every section of the synth." },
        { "action.copyLevels",
          "Copies all 50 levels in the direction shown." },
        { "action.bankShape",
          "Applies a shape from this view's list; those below the divider vary on every pick." },
        { "action.bankLayout",
          "Changes how the bands are displayed: Full shows all 50 bands; Zoom only a few and a scroll bar." },
        { "action.bankRandom",
          "Blends one or two of this view's shapes with smooth random values." },
        { "action.theme",
          "Sets the editor's colors; kept for every instance, never changed by presets." },
        { "action.version",
          "Shows the version of this build; quote it when you ask for support." },
        { "lfoWaveform.random",
          "Each band drifts to a new random level every cycle on its own path, never repeating." },
        { "lfoWaveform.s&h",
          "Each band jumps to a new random level every cycle and holds it, on its own path." },
        { "lfoSteps",
          "Sets the number of points in the Stepped or Ramped LFO cycle, from 2 to 16." },
        { "lfoBandSpeed",
          "Sets this band's LFO speed, from half of Speed at the left to double at the right." },
        { "lfoMode",
          "Picks Shared, one LFO for all notes, or Per note, restarting with every note." },
        { "spectralBulk",
          "Sets how far the Bulk boosts its bands, up to +24 dB." },
        { "delayMode",
          "Picks Normal, Free (not synced), Ping Pong (left, right) or Tape (wow, drive)." },
        { "delayTone",
          "Sets how bright the echoes are: fully up is brightest, lower is darker. Each repeat comes back a little darker than the one before." },
        { "reverbMode",
          "Picks Hall, Room, Plate or Bright; Shimmer climbs, Ducked hides, Gated cuts." },
        { "driveCharacter",
          "Picks a drive curve (Soft, Growl, Fold, Fuzz, Roar) or Scream, an amp and cab." },
        { "eqLowGain",
          "Boosts or cuts the lows below 120 Hz." },
        { "action.limiter",
          "Lights while the limiter turns down peaks; lower the Master dial if it stays lit." },
        { "modTarget.band-levels",
          "Moves the bands like the Master LFO does, using their LFO Amount, Phase and Rate." },
        { "modTarget.pitch",
          "Raises or lowers the note by up to one octave." },
        { "modTarget.odd-even",
          "Fades even bands at positive depth and odd bands above band 1 at negative depth." },
        { "modTarget.cutoff",
          "Moves Bands and Bulk Position together, their spacing fixed until one hits a limit." },
        { "modTarget.resonance",
          "Raises and narrows Bulk at positive depth; lowers and widens it at negative depth." },
    };

    // Parses the embedded JSON afresh on each call and returns the whole table by value. Tests
    // that walk over all entries use it, because helpTextFor answers for only one key at a time.
    HelpTable loadEmbeddedTable()
    {
        // The length is passed along with the bytes, so the end of the text comes from the
        // resource's size and not from a terminating zero.
        return parseHelpTable (juce::String::fromUTF8 (BinaryData::help_json, BinaryData::help_jsonSize));
    }

    // Joins the five key lists into one set and reports a key that stands in two places. It
    // returns a value, so it can only use EXPECT checks: a fatal ASSERT expands to a plain return
    // and would not compile here.
    std::set<std::string> listedKeys()
    {
        // std::string elements compare by content. A set of const char* would compare addresses
        // and could let the same key in twice.
        std::set<std::string> keys;

        // The arrays have different lengths and so different types; copying their pointers into
        // vectors gives them one type that a single loop can walk. insert().second is false when
        // the key is already there, which fails the test with the key's name but still collects
        // the rest.
        for (const auto& family : { std::vector<const char*> (std::begin (parameterAndControlKeys), std::end (parameterAndControlKeys)),
                                    std::vector<const char*> (std::begin (modTargetKeys), std::end (modTargetKeys)),
                                    std::vector<const char*> (std::begin (actionKeys), std::end (actionKeys)),
                                    std::vector<const char*> (std::begin (bankViewKeys), std::end (bankViewKeys)),
                                    std::vector<const char*> (std::begin (lfoWaveformKeys), std::end (lfoWaveformKeys)) })
            for (const auto* key : family)
                EXPECT_TRUE (keys.insert (key).second) << "listed twice: " << key;

        // After a duplicate the set is smaller than the lists together, so the size check in
        // HoldsExactlyTheListedKeys fails as well.
        return keys;
    }
}

//==============================================================================
TEST (HelpTable, HoldsExactlyTheListedKeys)
{
    // The comparison runs in both directions: a key without a text and a text without a listed key
    // are both failures. Adding or removing a help text therefore means changing the JSON, the
    // matching list above and the total below together.
    const auto listed = listedKeys();
    // 108 parameter and control keys, 35 modulation targets, 33 actions, 6 bands views and 9
    // waveforms make 191. A wrong total stops the test here, before the loops print a message for
    // each key.
    ASSERT_EQ (listed.size(), 191u);

    const auto table = loadEmbeddedTable();
    // Only the keys matter here; the texts have their own tests below.
    std::set<std::string> loaded;

    for (const auto& [key, text] : table)
        loaded.insert (key);

    // A set's count is 0 or 1, so each absent key gets its own message instead of one failed
    // comparison of two large sets.
    for (const auto& key : listed)
        EXPECT_EQ (loaded.count (key), 1u) << "missing: " << key;

    // The other direction finds a misspelled or leftover key in the JSON, which no lookup would
    // ever ask for and so nobody would notice on screen.
    for (const auto& key : loaded)
        EXPECT_EQ (listed.count (key), 1u) << "not a listed key: " << key;
}

// Reads the raw JSON instead of going through parseHelpTable, since that drops the "_comment"
// member and turns numbers into text, the two things this test has to see.
TEST (HelpTable, IsOneJsonObjectWithItsAuthorsNote)
{
    const auto document = juce::JSON::parse (juce::String::fromUTF8 (BinaryData::help_json, BinaryData::help_jsonSize));
    // Has to be fatal: for anything but an object getDynamicObject() gives null, and the loop
    // below dereferences it. Text that cannot be parsed ends here too, as a void value.
    ASSERT_TRUE (document.isObject());
    EXPECT_EQ (document["_comment"].toString(),
               "One-line descriptions for the bottom messaging strip. Keys are APVTS parameter IDs for "
               "parameter-bound controls, 'action.*' for buttons and other widgets, and '<key>.<slug>' for "
               "per-value descriptions. Missing key => message shown alone. Say what it does, use the on-screen "
               "names, one short line, plain hyphens.");

    // Every member's value is text, so nothing turns into "[object]" or a number on the way.
    for (const auto& member : document.getDynamicObject()->getProperties())
        EXPECT_TRUE (member.value.isString()) << member.name.toString();
}

TEST (HelpTable, QuotedTextsAreWordForWord)
{
    // Pins the number of rows, so one that gets lost in an edit is noticed; the loop below would
    // simply check fewer texts and still pass. Change the number together with the array.
    ASSERT_EQ (std::size (quotedTexts), 46u);

    // Goes through helpTextFor and not a freshly parsed table, so the lookup that callers use is
    // checked along with the words.
    for (const auto& quoted : quotedTexts)
        EXPECT_EQ (helpTextFor (quoted.key), juce::String::fromUTF8 (quoted.text)) << quoted.key;
}

TEST (HelpTable, EveryTextIsOneLineWithPlainHyphens)
{
    // The temporary table lives until the loop ends because the range-for binds it directly.
    // Calling a member on it that returns a reference would not extend its life in the same way
    // before C++23.
    for (const auto& [key, text] : loadEmbeddedTable())
    {
        // Trimmed first, so a text made only of blanks counts as empty too.
        EXPECT_TRUE (text.trim().isNotEmpty()) << key;
        // Finds breaks and tabs inside the text, which the trim comparison below cannot see
        // because it only looks at the two ends.
        EXPECT_FALSE (text.containsAnyOf ("\r\n\t")) << key;
        // Equal only when there is no blank at either end: "Off " would differ from its trimmed
        // "Off".
        EXPECT_EQ (text, text.trim()) << key;

        // No dashes, minus signs or other look-alikes: the strip's font and
        // the texts' style use the plain hyphen only.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            // Dereferencing the pointer gives a whole code point, not a single UTF-8 byte, so a
            // three-byte en dash arrives as the one value 0x2013.
            const auto c = *p;
            // Accepts printable ASCII, from the blank (0x20) to the tilde (0x7e); 0x7f is a
            // control character and stays out. An en dash fails and is reported as U+2013, which
            // is easier to find than a glyph that looks like a hyphen.
            EXPECT_TRUE (c >= 0x20 && c < 0x7f) << key << ": character U+" << juce::String::toHexString ((int) c);
        }
    }
}

TEST (HelpTable, LookupIsExact)
{
    // The plain case first, so the empty answers further down cannot come from a table that failed
    // to load.
    EXPECT_EQ (helpTextFor ("bandCount"), "Sets how many harmonics sound; 13.5 plays band 14 at half level.");
    // The ampersand is part of the key and is neither escaped nor removed, matching the slug that
    // the waveform's name produces.
    EXPECT_EQ (helpTextFor ("lfoWaveform.s&h"),
               "Each band jumps to a new random level every cycle and holds it, on its own path.");

    // Missing, empty, the authors' note, another case, stray blanks: nothing.
    for (const auto* key : { "noSuchKey", "", "_comment", "BandCount", "bandCount ", "bankView.", "modTarget." })
        EXPECT_EQ (helpTextFor (key), juce::String()) << key;
}

// Parsing must not fail loudly on bad input: the result is an empty table, with which every lookup
// finds nothing.
TEST (HelpTable, ADocumentThatIsNotAnObjectGivesAnEmptyTable)
{
    // In turn: no text at all, no JSON, an array that holds a real key as an element, a bare
    // string, a bare number, and an object cut off after its first key. The last one shows that a
    // half-read object leaves no entries behind.
    for (const auto* text : { "", "not json", "[\"bandCount\", \"x\"]", "\"text\"", "42", "{ \"a\": " })
        EXPECT_TRUE (parseHelpTable (text).empty()) << text;

    // Four members go in and three come out, as the note is left out. The raw string literal keeps
    // the JSON's quotes readable without backslashes.
    const auto table = parseHelpTable (R"({ "_comment": "note", "a": "one", "b.c-d": "two", "n": 3 })");
    EXPECT_EQ (table.size(), 3u);
    // at() throws for an absent key, which ends the test as a failure, whereas operator[] would
    // quietly add an empty entry.
    EXPECT_EQ (table.at ("a"), "one");
    // Dots and hyphens inside a key are ordinary characters; "b.c-d" is one flat key, not a path
    // into nested objects.
    EXPECT_EQ (table.at ("b.c-d"), "two");
    // A number is turned into its text and not rejected, so the parser would hide a wrong type in
    // the shipped file. IsOneJsonObjectWithItsAuthorsNote checks the types for that reason.
    EXPECT_EQ (table.at ("n"), "3");
    // Looked up by name as well as through the size, so that the wrong member being dropped cannot
    // pass.
    EXPECT_EQ (table.count ("_comment"), 0u);
}

TEST (HelpTable, KeysAreUtf8Bytes)
{
    const auto table = parseHelpTable (juce::String::fromUTF8 (u8R"({ "caf\u00e9": "accented", "cafe": "plain" })"));
    EXPECT_EQ (table.at (juce::String::fromUTF8 (u8"caf\u00e9").toStdString()), "accented");
    // The unaccented key stays a separate entry: accents are not folded, so neither text
    // overwrites the other.
    EXPECT_EQ (table.at ("cafe"), "plain");
}

TEST (HelpTable, LoadsOnceForManyThreads)
{
    // The first lookups race from several threads; each must find the table whole.
    std::vector<std::thread> threads;
    // Atomic because eight threads add to it; a plain int would be a data race and could lose
    // counts. It is declared outside the threads, which hold it by reference, and outlives them
    // thanks to the joins.
    std::atomic<int> found { 0 };

    // Each thread only counts its own success, and the verdict is left to the main thread after
    // the joins.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&found]
        {
            // Compares the full text, so a thread that saw an empty or half-filled table does not
            // count.
            if (helpTextFor ("morph") == "Blends from Spectrum A at the left to Spectrum B at the right.")
                ++found;
        });

    // Joining comes before the count is read, so all additions are in. It is also needed for the
    // vector: destroying a std::thread that is still joinable terminates the program.
    for (auto& t : threads)
        t.join();

    // One thread that finds nothing leaves the count at 7 or less.
    EXPECT_EQ (found.load(), 8);
}

//==============================================================================
TEST (HelpKeys, SlugsOfTheOnScreenNames)
{
    // Lower case first, then a hyphen for the blank: "Band Levels" gives "band-levels", and the
    // family's prefix goes in front.
    EXPECT_EQ (modTargetHelpKey ("Band Levels"), "modTarget.band-levels");
    // For modulation targets a slash becomes a hyphen as well, giving "odd-even".
    EXPECT_EQ (modTargetHelpKey ("Odd/Even"), "modTarget.odd-even");
    // More than one blank: all of them are replaced, not just the first.
    EXPECT_EQ (modTargetHelpKey ("Master LFO Speed"), "modTarget.master-lfo-speed");
    EXPECT_EQ (bankViewHelpKey ("Spectrum A"), "bankView.spectrum-a");
    EXPECT_EQ (bankViewHelpKey ("Spectral Mix"), "bankView.spectral-mix");

    // Only blanks (and for targets "/") are replaced; nothing else is removed.
    EXPECT_EQ ("lfoWaveform." + getLfoShapeNames()[5].toLowerCase().replace (" ", "-"), "lfoWaveform.s&h");
    // The bands views leave the slash alone, unlike the targets. Sharing one slug rule between the
    // two functions would break one of these expectations.
    EXPECT_EQ (bankViewHelpKey ("A/B"), "bankView.a/b");
}

// Ties the names shown on screen to the key lists: renaming a target, view or waveform changes its
// slug, and its help text would silently vanish from the strip. Together with
// HoldsExactlyTheListedKeys this proves that each name finds a text.
TEST (HelpKeys, EveryOnScreenNameHasItsKey)
{
    const auto listed = listedKeys();

    // Fatal and exact, because an empty or shortened name list would otherwise let the loop below
    // pass after checking little or nothing.
    ASSERT_EQ (getModTargetNames().size(), 35);
    for (const auto& name : getModTargetNames())
        EXPECT_EQ (listed.count (modTargetHelpKey (name).toStdString()), 1u) << name;

    // View numbers start at 1, so the six views are 1 to 6; 0 is not one of them.
    for (int view = 1; view <= 6; ++view)
        EXPECT_EQ (listed.count (bankViewHelpKey (getBankViewName (view)).toStdString()), 1u) << view;

    // Builds the slug by hand with the same steps as in SlugsOfTheOnScreenNames: lower case, then
    // hyphens for blanks.
    for (const auto& shape : getLfoShapeNames())
        EXPECT_EQ (listed.count (("lfoWaveform." + shape.toLowerCase().replace (" ", "-")).toStdString()), 1u) << shape;
}

//==============================================================================
TEST (ValueFormatters, Table)
{
    // One row: a formatter, the value it gets and the exact text expected.
    struct Case { ValueFormatter format; double value; const char* text; };

    // These two functions take a float while the table calls its formatters with a double, so
    // small lambdas do the narrowing.
    const ValueFormatter percentOrOff = [] (double v) { return formatPercentOrOff ((float) v); };
    const ValueFormatter multiplier = [] (double v) { return formatMultiplier ((float) v); };
    // The value is a position in the list, not the number shown: 6.0 picks the seventh item, "12".
    // The unit gets an "s" unless the item is "1".
    const auto semitones = formatChoiceItem ({ "1", "2", "3", "4", "5", "7", "12", "24" }, "semitone");
    // With an empty unit the item stands alone, without a trailing blank.
    const auto voices = formatChoiceItem ({ "1", "2", "4", "8", "12", "16" }, {});

    const Case cases[] = {
        { formatPercent, 0.5, "50%" },
        { formatPercent, 0.125, "12%" },   // halves to even
        { formatPercent, 0.375, "38%" },
        { formatPercent, -0.25, "-25%" },
        { formatPercent, 0.0, "0%" },

        { formatSignedPercent, 0.25, "+25%" },
        { formatSignedPercent, -0.1, "-10%" },
        { formatSignedPercent, 0.004, "0%" },
        { formatSignedPercent, -0.004, "0%" },

        { percentOrOff, 0.0, "off" },
        { percentOrOff, 0.001, "0%" },
        { percentOrOff, 0.5, "+50%" },
        { percentOrOff, -0.3, "-30%" },

        { formatSignedDecibels, 3.0, "+3.0 dB" },
        { formatSignedDecibels, -1.25, "-1.2 dB" },
        { formatSignedDecibels, 0.0, "0.0 dB" },
        { formatSignedDecibels, -0.04, "0.0 dB" },   // rounds to 0, which has no sign
        { formatSignedDecibels, 0.04, "0.0 dB" },
        { formatSignedDecibels, -0.05, "0.0 dB" },   // -0.5 tenths: even
        { formatSignedDecibels, 0.15, "+0.2 dB" },   // 1.5 tenths: even
        { formatSignedDecibels, -60.0, "-60.0 dB" },

        { multiplier, 1.5, "x1.50" },
        { multiplier, 0.25, "x0.25" },
        { multiplier, 2.0, "x2.00" },

        { formatMillisecondsOrOff, 40.0, "40 ms" },
        { formatMillisecondsOrOff, 0.0, "Off" },
        { formatMillisecondsOrOff, 0.4, "Off" },
        { formatMillisecondsOrOff, 0.5, "Off" },   // halves to even: 0
        { formatMillisecondsOrOff, 1.5, "2 ms" },
        { formatMillisecondsOrOff, -10.0, "Off" },
        { formatMillisecondsOrOff, 2000.0, "2000 ms" },

        { formatSecondsAsMillisecondsOrOff, 0.25, "250 ms" },
        { formatSecondsAsMillisecondsOrOff, 0.0, "Off" },
        { formatSecondsAsMillisecondsOrOff, 0.0004, "Off" },
        { formatSecondsAsMillisecondsOrOff, -0.01, "-10 ms" },   // only 0 is Off
        { formatSecondsAsMillisecondsOrOff, 1.0, "1000 ms" },

        { formatTwoDecimals, 0.5, "0.50" },
        { formatTwoDecimals, 13.5, "13.50" },
        { formatTwoDecimals, 50.0, "50.00" },

        { formatBandNumber, 12.0, "band 12.0" },
        { formatBandNumber, 1.25, "band 1.2" },
        { formatBandCount, 13.5, "13.5 bands" },
        { formatBandCount, 50.0, "50.0 bands" },

        { formatSignedWhole, 2.0, "+2" },
        { formatSignedWhole, -1.0, "-1" },
        { formatSignedWhole, 0.0, "0" },
        { formatSignedWhole, 12.5, "+12" },
        { formatSignedWhole, 13.5, "+14" },
        { formatSignedWhole, -0.4, "0" },

        { formatMorphBalance, 0.25, "A 75% : B 25%" },
        { formatMorphBalance, 0.125, "A 88% : B 12%" },
        { formatMorphBalance, 0.0, "A 100% : B 0%" },
        { formatMorphBalance, 1.0, "A 0% : B 100%" },

        { semitones, 0.0, "1 semitone" },
        { semitones, 6.0, "12 semitones" },
        { semitones, 1.0, "2 semitones" },
        { semitones, -1.0, "1 semitone" },     // below the list: the first item
        { semitones, 2.5, "3 semitones" },     // item 2, halves to even
        { semitones, 3.5, "5 semitones" },     // item 4
        { semitones, 99.0, "24 semitones" },   // beyond the list: the last item
        { voices, 5.0, "16" },
        { voices, 0.0, "1" },                  // no unit, no plural rule
    };

    // The rows share one source line, so the message adds the expected text and the input to show
    // which one failed.
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.text << " from " << c.value;
}

// NaN and the infinities have no rounded value, and converting them to an integer is undefined in
// C++. The formatters must therefore treat them as 0 before they round or pick an item.
TEST (ValueFormatters, BadNumbersGiveADefinedText)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // NaN compares false with everything, so a range check alone does not catch it; the infinities
    // are in the loop because they would pass a test for NaN only.
    for (const auto value : { nan, inf, -inf })
    {
        EXPECT_EQ (formatPercent (value), "0%");
        EXPECT_EQ (formatSignedDecibels (value), "0.0 dB");
        EXPECT_EQ (formatTwoDecimals (value), "0.00");
        // The same text that 0 gives, not a "0 ms" that no ordinary value produces.
        EXPECT_EQ (formatMillisecondsOrOff (value), "Off");
        // Positive infinity also picks the first item, although a large finite position such as 99
        // picks the last: it is treated as 0, not clamped to the end of the list.
        EXPECT_EQ (formatChoiceItem ({ "a", "b" }, {}) (value), "a");
    }

    // An empty list has no first or last item to fall back on, so the result is empty, without a
    // lone unit either.
    EXPECT_EQ (formatChoiceItem ({}, "semitone") (1.0), "");
}

// Formatting in the style of printf follows the decimal separator of the C locale, and a plugin
// shares its process with a host that may set one. These texts must keep the point regardless.
TEST_F (CommaDecimalLocale, ValueTextsKeepTheirPoint)
{
    // Same value and text as in the table above, so only the locale can make the difference.
    EXPECT_EQ (formatSignedDecibels (-1.25), "-1.2 dB");
    // Called directly with a float, without the table's lambda.
    EXPECT_EQ (formatMultiplier (1.5f), "x1.50");
    EXPECT_EQ (formatBandCount (13.5), "13.5 bands");
    EXPECT_EQ (formatTwoDecimals (1234.5), "1234.50");   // no thousands separator either
    // A whole number has no decimal separator, but grouping could still turn it into "2.000".
    EXPECT_EQ (formatMillisecondsOrOff (2000.0), "2000 ms");
}
