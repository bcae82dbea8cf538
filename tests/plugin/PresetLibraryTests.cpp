/*
 * Drives the user preset library of an audio processor through real files and checks both what
 * lands on disk and what a later start reads back. The usual path is to write a file by hand,
 * build a processor, which reads the files as it is constructed, change presets through its
 * library, then build another processor and compare. Failed writes, damaged or linked files, a
 * second instance and a second process are put in the way, and the tests check which presets and
 * backups survive. Number formatting and string quoting are also tested directly.
 */
#include <gtest/gtest.h>

#include "plugin/JsonText.h"
#include "plugin/PresetLibrary.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/plugin/CommaDecimalLocale.h"
#include "tests/plugin/UserFolderFixture.h"

#include <limits>
#include <memory>
#include <unistd.h>

namespace
{
    // Presets in the factory bank. User entries follow it in the list, so this is also the index
    // of the first user preset. It must change together with the bank.
    constexpr int factorySize = 103;

    /** A processor whose user files live in a folder of this test's own. */
    class UserPresets : public ::testing::Test
    {
    protected:
        juce::File userFile() const { return PresetLibrary::getUserPresetsFile(); }
        juce::File backupFile() const { return PresetLibrary::getUserPresetsBackupFile(); }

        // The ASSERTs return from this helper alone: if one fails, the calling test is marked as
        // failed but still runs on.
        void writeUserFile (const juce::String& text) const
        {
            ASSERT_TRUE (PresetLibrary::getAppDataFolder().createDirectory());
            ASSERT_TRUE (userFile().replaceWithText (text, false, false, "\n"));
        }

        // The result of the load is ignored, so a missing file gives an empty block. Two missing
        // files would therefore compare as equal.
        juce::MemoryBlock bytesOf (const juce::File& file) const
        {
            juce::MemoryBlock block;
            file.loadFileAsData (block);
            return block;
        }

        /** A fresh processor that reads the current files. */
        std::unique_ptr<TessavinAudioProcessor> makeProcessor() const { return std::make_unique<TessavinAudioProcessor>(); }

        // The reference belongs to the current processor. Assigning a new one to the member
        // destroys the old library, so call this again after each restart instead of keeping the
        // reference.
        PresetLibrary& library() { return processor->presetLibrary; }

        // Starts at factoryCount because the user entries come after the factory bank; the names
        // keep the order of the list.
        juce::StringArray userNames()
        {
            juce::StringArray names;
            for (int i = library().factoryCount; i < library().all.size(); ++i)
                names.add (library().all[i].name);
            return names;
        }

        // Takes the value in the parameter's own units and converts it to the 0 to 1 range that
        // the host-side setter expects. parameter() reads it back in its own units.
        void setParameter (const juce::String& id, float value)
        {
            auto* parameter = processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        float parameter (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

        /** Names of the files in the application-data folder, sorted. */
        juce::StringArray folderContents() const
        {
            juce::StringArray names;
            // Two passes are needed: this one leaves hidden files out, the next one picks up names
            // that start with a dot. A hidden temporary file left by a failed save thus shows up
            // in the comparison too.
            for (const auto& entry : juce::RangedDirectoryIterator (PresetLibrary::getAppDataFolder(), false, "*",
                                                                     juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
                names.add (entry.getFile().getFileName());
            for (const auto& entry : juce::RangedDirectoryIterator (PresetLibrary::getAppDataFolder(), false, ".*",
                                                                     juce::File::findFilesAndDirectories))
                names.addIfNotAlreadyThere (entry.getFile().getFileName());
            // Directory iteration has no fixed order, so the names are sorted to make two listings
            // comparable.
            names.sort (false);
            return names;
        }

        // Must stay declared before the processor. Members are built in order of declaration, so
        // the folder is in place when the processor reads its files, and it is torn down after the
        // processor is gone.
        FreshUserFolder folder;
        std::unique_ptr<TessavinAudioProcessor> processor = makeProcessor();
    };

    // The two sustain values differ from each other and from the values the tests set by hand, so
    // a reading of 0.25 or 0.5 shows which stored sound was applied.
    const char* const twoPresets = R"({"presets": [
        {"id": "u0000001", "name": "First", "description": "kept", "version": 1, "ampEnv": {"sustain": 0.25}},
        {"id": "u0000002", "name": "Second", "version": 1, "ampEnv": {"sustain": 0.5}}
    ]})";
}

//==============================================================================
TEST_F (UserPresets, WithoutAUserFileTheFactoryBankStandsAlone)
{
    EXPECT_EQ (library().all.size(), factorySize);
    EXPECT_EQ (library().factoryCount, factorySize);
    EXPECT_EQ (library().all[0].id, "7d37f710");
    EXPECT_EQ (library().all[0].name, "(Start) - Deep and Brooding");
    EXPECT_EQ (processor->currentPresetId, "7d37f710");
    EXPECT_FALSE (library().userFileFailedToLoad());
    EXPECT_FALSE (userFile().exists()) << "loading must not create the user file";

    for (int i = 0; i < library().all.size(); ++i)
        EXPECT_TRUE (library().all[i].isFactory) << i;
}

TEST_F (UserPresets, ReadsObjectAndBareArrayDocumentsAndSkipsWhatIsNoPreset)
{
    struct Case
    {
        const char* text;
        juce::StringArray names;
        bool failed;
    };

    // A file fails when it yields no list of presets. Odd elements inside a list are skipped
    // without failing it: of the seven elements in the fourth case two are listed. The name of
    // three spaces is accepted from a file, although saveNew() refuses it.
    const Case cases[] = {
        { twoPresets, { "First", "Second" }, false },
        { R"([{"id": "a1", "name": "Bare"}, {"id": "a2", "name": "Array"}])", { "Bare", "Array" }, false },
        { R"({"presets": []})", {}, false },
        { R"({"presets": [{"id": "x"}, {"id": "y", "name": ""}, 3, "text", [1], {"name": "   "}, {"name": "Kept"}]})",
          { "   ", "Kept" }, false },
        { "this is not JSON", {}, true },
        { "", {}, true },
        { R"({"something": "else"})", {}, true },
        { R"({"presets": "not a list"})", {}, true },
        { "42", {}, true },
    };

    for (const auto& c : cases)
    {
        // The file has to be written first, because the library reads it while the processor is
        // being constructed. An empty file counts as failed, whereas a missing one, as in the test
        // above, does not.
        writeUserFile (c.text);
        processor = makeProcessor();
        EXPECT_EQ (userNames(), c.names) << c.text;
        EXPECT_EQ (library().factoryCount, factorySize) << c.text;
        EXPECT_EQ (library().userFileFailedToLoad(), c.failed) << c.text;
    }
}

TEST_F (UserPresets, EntriesWithoutAnIdGetEightHexDigits)
{
    writeUserFile (R"({"presets": [{"name": "No id"}, {"name": "Number id", "id": 1234}]})");
    processor = makeProcessor();
    ASSERT_EQ (userNames(), juce::StringArray ({ "No id", "Number id" }));

    // Only the form of the id can be checked, since it is made up at load and differs from run to
    // run.
    const auto& made = library().all[factorySize].id;
    EXPECT_EQ (made.length(), 8);
    EXPECT_TRUE (made.containsOnly ("0123456789abcdef")) << made;
    EXPECT_EQ (library().all[factorySize + 1].id, "1234") << "an id read from a file is used as it is";
}

TEST_F (UserPresets, MadeIdsAreEightLowerCaseHexDigits)
{
    juce::StringArray ids;
    for (int i = 0; i < 200; ++i)
    {
        const auto id = makePresetId();
        ASSERT_EQ (id.length(), 8) << id;
        ASSERT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
        ids.addIfNotAlreadyThere (id);
    }
    // Eight hex digits give about 4.3 billion values, so 200 random draws hardly ever repeat. The
    // bound still allows nine repeats, yet catches a generator that returns a constant or runs
    // through a small set.
    EXPECT_GT (ids.size(), 190) << "ids come from a random generator";
}

TEST_F (UserPresets, PresetRootTakesThePresetsOfAnObjectOrAnArrayItself)
{
    EXPECT_TRUE (parsePresetRoot (R"({"presets": [1, 2]})").isArray());
    EXPECT_EQ (parsePresetRoot (R"({"presets": [1, 2]})").size(), 2);
    EXPECT_EQ (parsePresetRoot ("[1, 2, 3]").size(), 3);
    EXPECT_TRUE (parsePresetRoot (R"({"other": 1})").isVoid()) << "an object without presets gives the void variant";

    for (const char* text : { "", "nonsense", "42", "\"text\"", "{" })
    {
        // Both text that does not parse and a document that is a plain value come back as an empty
        // array. A void variant reports size 0 as well, so isArray() is what tells these cases
        // from the object without presets above.
        const auto root = parsePresetRoot (text);
        EXPECT_TRUE (root.isArray()) << text;
        EXPECT_EQ (root.size(), 0) << text;
    }
}

//==============================================================================
TEST_F (UserPresets, SaveStoresATrimmedNameUnderANewId)
{
    // An empty id is how saveNew() reports that nothing was saved. Names are judged after
    // trimming, so three spaces count as no name.
    EXPECT_TRUE (library().saveNew ("   ").isEmpty());
    EXPECT_TRUE (library().saveNew ("").isEmpty());
    EXPECT_FALSE (userFile().exists()) << "a blank name writes nothing";

    // Gives the captured sound a known value to recognise it by later. It is set before the save
    // because saveNew() takes the sound from the processor's current parameters.
    setParameter ("sustain", 0.25f);
    // Spaces and the tab are both cut off: "  Warm Pad \t" is stored as "Warm Pad".
    const auto id = library().saveNew ("  Warm Pad \t");
    ASSERT_EQ (id.length(), 8);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));

    // The new preset goes to the end of the list. With no other user presets that is index 103,
    // right after the factory bank.
    ASSERT_EQ (library().all.size(), factorySize + 1);
    const auto& entry = library().all.getReference (factorySize);
    EXPECT_FALSE (entry.isFactory);
    EXPECT_EQ (entry.id, id);
    EXPECT_EQ (entry.name, "Warm Pad");

    // The stored sound comes back.
    setParameter ("sustain", 0.9f);
    // The parameter was just moved to 0.9, so the next check passes only if applying the preset
    // really brings 0.25 back.
    EXPECT_TRUE (library().applyById (id));
    EXPECT_FLOAT_EQ (parameter ("sustain"), 0.25f);

    // And survives a restart.
    processor = makeProcessor();
    // This processor has seen nothing but the file, so name, id and sound must all have been
    // written there.
    ASSERT_EQ (userNames(), juce::StringArray ({ "Warm Pad" }));
    EXPECT_EQ (library().all[factorySize].id, id);
    EXPECT_TRUE (library().applyById (id));
    EXPECT_FLOAT_EQ (parameter ("sustain"), 0.25f);
}

TEST_F (UserPresets, WritesTheFileInTheFrameworksLayoutWithCrLf)
{
    ASSERT_FALSE (library().saveNew ("Layout").isEmpty());

    const auto bytes = bytesOf (userFile());
    const auto text = bytes.toString();
    // An ASSERT, because the next line reads the first byte and needs the block to hold one.
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.startsWith ("{\r\n  \"presets\": [\r\n    {\r\n      \"id\": \"")) << text.substring (0, 60);
    EXPECT_TRUE (text.endsWith ("\r\n  ]\r\n}")) << "no line end after the final brace";
    // Removing the CR LF pairs leaves any lone LF or CR behind, where the two checks find it.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends with CR LF";
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    // "id", "name", "description" (empty for a captured sound) and "version" 1 lead each preset.
    const auto afterId = text.fromFirstOccurrenceOf ("\"id\": \"", false, false).fromFirstOccurrenceOf ("\r\n", false, false);
    // The id is random, so the text up to the end of the first id line is cut off and the
    // comparison begins with the line after it.
    EXPECT_TRUE (afterId.startsWith ("      \"name\": \"Layout\",\r\n      \"description\": \"\",\r\n      \"version\": 1,\r\n      \"bank\": {\r\n"))
        << afterId.substring (0, 120);

    // Whole numbers of float parameters keep one decimal; int parameters and bools print bare.
    EXPECT_TRUE (text.contains ("\"bandCount\": 22.0,")) << "the start-up sound's band count";
    // The stored type decides the form, not the value: a float parameter at 22 prints as 22.0, an
    // int parameter at 0 as a bare 0.
    EXPECT_TRUE (text.contains ("\"octave\": 0,"));
    EXPECT_TRUE (text.contains ("\"mono\": false,"));

    // Ties the file to the function: a save writes just what presetsToJson() returns for the user
    // entries, which lets the next test check the layout without a file.
    EXPECT_EQ (text, presetsToJson ({ library().all.getReference (factorySize) }));
}

TEST_F (UserPresets, PresetsToJsonWritesByteForByte)
{
    auto* patchObject = new juce::DynamicObject();
    // The variant takes shared ownership of the object, so patchObject stays valid as long as
    // patch lives and must not be deleted by hand.
    juce::var patch (patchObject);
    // The patch carries a name and an id of its own to show that the writer takes both from the
    // entry instead. The version is set before the description here, yet comes after it in the
    // expected text, so the leading members have a fixed order.
    patchObject->setProperty ("name", "ignored: the entry's name is written");
    patchObject->setProperty ("version", 1);
    patchObject->setProperty ("description", juce::String (juce::CharPointer_UTF8 ("Tab\tand \"quotes\" and \xc3\xa9")));
    auto* env = new juce::DynamicObject();
    env->setProperty ("attack", 30.0);
    env->setProperty ("release", -4.0);
    env->setProperty ("sustain", 0.25);
    env->setProperty ("mono", false);
    patchObject->setProperty ("ampEnv", juce::var (env));
    // The list mixes an int and a double: 1 stays bare and 2.5 keeps its fraction.
    patchObject->setProperty ("list", juce::Array<juce::var> { 1, 2.5 });
    patchObject->setProperty ("none", juce::Array<juce::var>());
    patchObject->setProperty ("id", "ignored too");

    // The values fill the members in order: not a factory preset, then id, name and patch.
    PresetEntry entry { false, "0badf00d", "My \"Best\" Sound", patch };

    const juce::String expected =
        "{\r\n"
        "  \"presets\": [\r\n"
        "    {\r\n"
        "      \"id\": \"0badf00d\",\r\n"
        "      \"name\": \"My \\\"Best\\\" Sound\",\r\n"
        "      \"description\": \"Tab\\tand \\\"quotes\\\" and \\u00e9\",\r\n"
        "      \"version\": 1,\r\n"
        "      \"ampEnv\": {\r\n"
        "        \"attack\": 30.0,\r\n"
        "        \"release\": -4.0,\r\n"
        "        \"sustain\": 0.25,\r\n"
        "        \"mono\": false\r\n"
        "      },\r\n"
        "      \"list\": [\r\n"
        "        1,\r\n"
        "        2.5\r\n"
        "      ],\r\n"
        "      \"none\": []\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}";
    EXPECT_EQ (presetsToJson ({ entry }), expected);
    // An empty list takes no lines of its own: the brackets close on the line where they open.
    EXPECT_EQ (presetsToJson ({}), "{\r\n  \"presets\": []\r\n}");

    // And it reads back as it was.
    const auto back = parsePresetRoot (expected)[0];
    // Compared after parsing, so this covers the way back through the escapes for the tab, the
    // quotes and the accented letter.
    EXPECT_EQ (back["description"].toString(), juce::String (juce::CharPointer_UTF8 ("Tab\tand \"quotes\" and \xc3\xa9")));
    EXPECT_EQ ((double) back["ampEnv"]["sustain"], 0.25);
}

TEST (JsonText, NumbersAndStringsReadBackExactly)
{
    struct Case { double value; const char* text; };
    // Whole numbers get one decimal, others up to fifteen with trailing zeros dropped. One third
    // therefore stops after fifteen threes, and 1.0e-20, which is smaller than the last of those
    // places, becomes 0.0.
    const Case cases[] = {
        { 0.0, "0.0" }, { 30.0, "30.0" }, { -4.0, "-4.0" }, { 0.25, "0.25" }, { 0.35, "0.35" }, { -0.0001, "-0.0001" },
        { 20000.0, "20000.0" }, { 1234.5678, "1234.5678" }, { 1.0 / 3.0, "0.333333333333333" }, { 1.0e-20, "0.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatJsonDouble (c.value), c.text) << c.value;

    // JSON has no notation for NaN or infinity, so null is written to keep the document parseable.
    EXPECT_EQ (formatJsonDouble (std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ (formatJsonDouble (std::numeric_limits<double>::infinity()), "null");

    const juce::String asciiOnly = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    // The last text is split into two literals before the "e" on purpose: a hex escape takes in
    // all hex digits that follow it, so \x9f directly before an e would be read as one longer
    // number.
    const juce::String texts[] = {
        "plain", "", "quote \" backslash \\ slash /", "\b\f\n\r\t and \x01",
        juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac")),
    };
    for (const auto& text : texts)
    {
        const auto quoted = quoteJsonString (text);
        EXPECT_TRUE (quoted.containsOnly (asciiOnly)) << "printable ASCII with escapes: " << quoted;
        // Reading back with the JSON parser checks the escapes against an independent reader, not
        // just against the form the writer happens to use.
        EXPECT_EQ (juce::JSON::fromString (quoted).toString(), text) << quoted;
    }

    // Beyond the basic plane the characters stay UTF-8, which the reader takes back.
    const juce::String piano (juce::CharPointer_UTF8 ("Keys \xf0\x9f\x8e\xb9"));
    EXPECT_EQ (juce::JSON::fromString (quoteJsonString (piano)).toString(), piano);
}

//==============================================================================
TEST_F (UserPresets, OverwriteReplacesNameAndSoundOfAUserPresetOnly)
{
    writeUserFile (twoPresets);
    processor = makeProcessor();

    // The four refusals are a factory id, an unknown id, a blank name and an empty id. Each
    // returns false, and the names are checked afterwards to have stayed the same.
    EXPECT_FALSE (library().overwrite ("7d37f710", "Mine now")) << "factory presets stay as they are";
    EXPECT_FALSE (library().overwrite ("nosuchid", "Name"));
    EXPECT_FALSE (library().overwrite ("u0000001", "  "));
    EXPECT_FALSE (library().overwrite ("", "Name"));
    EXPECT_EQ (userNames(), juce::StringArray ({ "First", "Second" }));

    setParameter ("sustain", 0.75f);
    // The name is trimmed as in saveNew(). The entry keeps its place in the list and its id, so a
    // stored reference to the id still finds it.
    ASSERT_TRUE (library().overwrite ("u0000001", " Renamed "));
    EXPECT_EQ (userNames(), juce::StringArray ({ "Renamed", "Second" }));

    processor = makeProcessor();
    ASSERT_EQ (userNames(), juce::StringArray ({ "Renamed", "Second" }));
    const auto& entry = library().all.getReference (factorySize);
    EXPECT_EQ (entry.id, "u0000001");
    // The file gave this preset the description "kept". An overwrite replaces the whole patch with
    // the captured sound, so the old description goes as well.
    EXPECT_EQ (entry.patch["description"].toString(), "") << "an overwrite stores the captured sound only";
    EXPECT_TRUE (library().applyById ("u0000001"));
    EXPECT_FLOAT_EQ (parameter ("sustain"), 0.75f);
}

TEST_F (UserPresets, RemoveDeletesEveryUserEntryWithTheId)
{
    // The same id stands on both sides of the entry to keep, so a removal that stops at the first
    // match, or skips one after shifting the list, is caught.
    writeUserFile (R"({"presets": [{"id": "dup", "name": "A"}, {"id": "keep", "name": "B"}, {"id": "dup", "name": "C"}]})");
    processor = makeProcessor();

    EXPECT_FALSE (library().removeById (""));
    EXPECT_FALSE (library().removeById ("missing"));
    EXPECT_FALSE (library().removeById ("7d37f710")) << "factory presets cannot be deleted";
    // The refused calls must not have removed anything: 103 factory presets and the three from the
    // file.
    EXPECT_EQ (library().all.size(), factorySize + 3);

    // One call takes out both A and C, in memory and, as the restart below shows, in the file.
    EXPECT_TRUE (library().removeById ("dup"));
    EXPECT_EQ (userNames(), juce::StringArray ({ "B" }));

    processor = makeProcessor();
    EXPECT_EQ (userNames(), juce::StringArray ({ "B" }));
}

TEST_F (UserPresets, ApplyFindsByPositionOrIdAndAppliesNothingOtherwise)
{
    // The first preset borrows the id of a factory preset, which sets up the clash checked at the
    // end of this test.
    writeUserFile (R"({"presets": [{"id": "7d37f710", "name": "Shadow", "ampEnv": {"sustain": 0.123}},
                                     {"id": "mine", "name": "Mine", "ampEnv": {"sustain": 0.456}}]})");
    processor = makeProcessor();
    setParameter ("sustain", 0.5f);

    // With two user presets the list holds 105 entries, so the indexes tried are -1, 105 and 115;
    // the last valid one is 104.
    for (int index : { -1, library().all.size(), library().all.size() + 10 })
    {
        EXPECT_FALSE (library().applyByIndex (index)) << index;
        EXPECT_FLOAT_EQ (parameter ("sustain"), 0.5f) << index;
    }

    EXPECT_FALSE (library().applyById (""));
    EXPECT_FALSE (library().applyById ("MINE")) << "ids compare exactly";
    EXPECT_FLOAT_EQ (parameter ("sustain"), 0.5f);

    // Index 104, the preset "Mine" with its sustain of 0.456.
    EXPECT_TRUE (library().applyByIndex (library().all.size() - 1));
    EXPECT_FLOAT_EQ (parameter ("sustain"), 0.456f);

    // The factory preset comes first and wins over a user preset with its id.
    EXPECT_TRUE (library().applyById ("7d37f710"));
    // The factory sound's own sustain is not pinned down here. It is enough that the value is not
    // the 0.123 of the user preset with the same id.
    EXPECT_NE (parameter ("sustain"), 0.123f);
}

//==============================================================================
// A musician's presets are never lost: every failure leaves both the file and
// the list in memory as they were.

TEST_F (UserPresets, AFailedSaveChangesNothing)
{
    writeUserFile (twoPresets);
    processor = makeProcessor();
    // Both snapshots are taken before the failing save, as the file's bytes and the folder's
    // listing are compared with them afterwards.
    const auto before = bytesOf (userFile());
    const auto contentsBefore = folderContents();

    {
        // Writes fail for as long as this object lives. The braces limit that to the one save, so
        // that the checks below run under normal conditions.
        ScopedWriteFailure failure;
        ASSERT_TRUE (failure.isActive());
        // A failed write reports itself just as a blank name does, with an empty id.
        EXPECT_TRUE (library().saveNew ("Lost?").isEmpty());
    }

    EXPECT_EQ (userNames(), juce::StringArray ({ "First", "Second" }));
    EXPECT_EQ (bytesOf (userFile()), before);
    EXPECT_EQ (folderContents(), contentsBefore) << "no temporary file is left behind";
}

TEST_F (UserPresets, AFailedDeletePutsTheEntriesBack)
{
    writeUserFile (twoPresets);
    processor = makeProcessor();

    {
        ScopedWriteFailure failure;
        ASSERT_TRUE (failure.isActive());
        EXPECT_FALSE (library().removeById ("u0000001")) << "the delete did not reach the file";
    }

    // The entry is back in its old place, not merely back in the list: the order of the names is
    // compared too.
    EXPECT_EQ (userNames(), juce::StringArray ({ "First", "Second" }));

    // Nothing comes back unexpectedly later either: the next save keeps both.
    ASSERT_FALSE (library().saveNew ("Third").isEmpty());
    // Rereading shows what the later save wrote. If the failed delete were still pending in
    // memory, "First" would be missing here.
    processor = makeProcessor();
    EXPECT_EQ (userNames(), juce::StringArray ({ "First", "Second", "Third" }));
}

TEST_F (UserPresets, AFailedOverwriteIsRolledBack)
{
    writeUserFile (twoPresets);
    processor = makeProcessor();
    // This is the sound the failed overwrite captures. It differs from the stored 0.5, so a patch
    // that was not rolled back would show up as 0.9.
    setParameter ("sustain", 0.9f);

    {
        ScopedWriteFailure failure;
        ASSERT_TRUE (failure.isActive());
        EXPECT_FALSE (library().overwrite ("u0000002", "Changed"));
    }

    EXPECT_EQ (userNames(), juce::StringArray ({ "First", "Second" }));
    EXPECT_TRUE (library().applyById ("u0000002"));
    // Checked apart from the names, because an overwrite changes two things, name and patch, and
    // both have to be restored.
    EXPECT_FLOAT_EQ (parameter ("sustain"), 0.5f) << "the old sound is still in memory";

    // A later successful save does not write the failed overwrite either.
    ASSERT_FALSE (library().saveNew ("Third").isEmpty());
    processor = makeProcessor();
    EXPECT_EQ (userNames(), juce::StringArray ({ "First", "Second", "Third" }));
    EXPECT_TRUE (library().applyById ("u0000002"));
    EXPECT_FLOAT_EQ (parameter ("sustain"), 0.5f);
}

TEST_F (UserPresets, AnUnwritableFolderFailsTheSave)
{
    // The maker's folder is blocked by a file, so the preset folder cannot be made.
    processor.reset();
    PresetLibrary::getAppDataFolder().deleteRecursively();
    const auto makerFolder = PresetLibrary::getAppDataFolder().getParentDirectory();
    makerFolder.deleteRecursively();
    // A plain file now stands where the parent directory should be, so no directory can be made
    // below it, whatever permissions the user running the test has.
    ASSERT_TRUE (makerFolder.replaceWithText ("in the way"));
    processor = makeProcessor();

    EXPECT_TRUE (library().saveNew ("Nowhere").isEmpty());
    // The new entry must not stay in memory when it could not be written, or it would be listed
    // now and gone after a restart.
    EXPECT_EQ (library().all.size(), factorySize);
    EXPECT_TRUE (makerFolder.existsAsFile());
}

TEST_F (UserPresets, AMalformedFileIsKeptAsABackupBeforeTheFirstSave)
{
    const juce::String broken = R"({"presets": [{"id": "u1" "name": "Hand edited"}]})";   // a comma missing
    writeUserFile (broken);
    processor = makeProcessor();
    EXPECT_TRUE (library().userFileFailedToLoad());
    EXPECT_TRUE (userNames().isEmpty());

    // The first save after a failed load does three things: it copies the unreadable file to a
    // backup, writes a new file with the new preset and clears the failure flag.
    ASSERT_FALSE (library().saveNew ("New").isEmpty());
    EXPECT_FALSE (library().userFileFailedToLoad());
    EXPECT_EQ (backupFile().loadFileAsString(), broken) << "the unreadable file is kept byte for byte";

    processor = makeProcessor();
    EXPECT_EQ (userNames(), juce::StringArray ({ "New" }));

    // Saving over a good file leaves the backup alone.
    ASSERT_FALSE (library().saveNew ("Newer").isEmpty());
    // The file on disk was readable this time, so no new backup is made and the newest one still
    // holds the broken text.
    EXPECT_EQ (backupFile().loadFileAsString(), broken);

    // A blank broken file holds nothing worth keeping: it never replaces the backup.
    writeUserFile ("  \n");
    // Whitespace alone still counts as a failed load, but the save that follows makes no backup of
    // it. Otherwise the newest backup would now be blank instead of the hand-edited text.
    processor = makeProcessor();
    EXPECT_TRUE (library().userFileFailedToLoad());
    ASSERT_FALSE (library().saveNew ("After blank").isEmpty());
    EXPECT_EQ (backupFile().loadFileAsString(), broken);
}

TEST_F (UserPresets, AFileNestedTooDeepIsRefusedUnparsedAndKept)
{
    // Each of these ran the JSON reader's stack out: every host crashed at
    // plug-in scan, the standalone application at every start.
    const auto deep = [] (const char* open, int levels) { return juce::String::repeatedString (open, levels); };
    // In the third file three levels surround the 65 brackets, which makes 68. One preset nested
    // too deep refuses the whole file, so "Fine" is not listed either.
    const std::pair<const char*, juce::String> files[] = {
        { "100 KB of [",                   deep ("[", 100000) },
        { "nested objects",                "{\"presets\": [" + deep ("{\"a\": ", 100000) + "1" + deep ("}", 100000) + "]}" },
        { "a deep preset after good ones", "{\"presets\": [{\"name\": \"Fine\"}, {\"name\": \"Deep\", \"x\": " + deep ("[", 65) + deep ("]", 65) + "}]}" },
    };

    for (const auto& [what, text] : files)
    {
        SCOPED_TRACE (what);
        // Clears the file and backups of the previous case, without which the count of one backup
        // below would not hold.
        PresetLibrary::getAppDataFolder().deleteRecursively();
        writeUserFile (text);
        // Taken from the disk and not from the string, so that the later comparisons are between
        // bytes that were really stored.
        const auto bytes = bytesOf (userFile());

        processor = makeProcessor();
        EXPECT_EQ (library().all.size(), factorySize) << "the factory bank stays";
        EXPECT_TRUE (library().userFileFailedToLoad());
        EXPECT_EQ (bytesOf (userFile()), bytes) << "loading leaves the file as it is";

        // The next save keeps it as a backup first.
        ASSERT_FALSE (library().saveNew ("After").isEmpty());
        EXPECT_EQ (PresetLibrary::getUserPresetsBackupFiles().size(), 1);
        EXPECT_EQ (bytesOf (backupFile()), bytes);
        processor = makeProcessor();
        EXPECT_EQ (userNames(), juce::StringArray ({ "After" }));
    }

    // Nesting a preset can have still loads, and brackets inside strings never count.
    writeUserFile ("{\"presets\": [{\"name\": \"" + deep ("[", 100000) + "\", \"x\": " + deep ("[", 60) + deep ("]", 60) + "}]}");
    processor = makeProcessor();
    // Here 60 brackets and the three levels around them make 63, which loads. The 100000 brackets
    // in the name are text, so a check that counted them without regard to quotes would refuse
    // this file.
    EXPECT_FALSE (library().userFileFailedToLoad());
    EXPECT_EQ (userNames(), juce::StringArray ({ deep ("[", 100000) }));
}

TEST_F (UserPresets, AMalformedFileThatCannotBeBackedUpIsNotWrittenOver)
{
    const juce::String broken = "{ \"presets\": [ truncated";
    writeUserFile (broken);
    processor = makeProcessor();

    {
        // The failure also hits the backup copy. The save has to give up at that point, since
        // going on would destroy the sole copy of the damaged file.
        ScopedWriteFailure failure;
        ASSERT_TRUE (failure.isActive());
        EXPECT_TRUE (library().saveNew ("New").isEmpty());
    }

    EXPECT_EQ (userFile().loadFileAsString(), broken);
    EXPECT_FALSE (backupFile().exists());
    EXPECT_TRUE (userNames().isEmpty());
}

TEST_F (UserPresets, AUserFileThatCannotBeReadIsNeverReplaced)
{
    // A directory under the file's name exists but cannot be read as a file or copied as one. The
    // load must report a failure and not treat it as a missing file, which a save would be free to
    // create.
    ASSERT_TRUE (userFile().createDirectory());   // something is there, but it is no readable file
    processor = makeProcessor();
    EXPECT_TRUE (library().userFileFailedToLoad());

    EXPECT_TRUE (library().saveNew ("New").isEmpty());
    EXPECT_TRUE (userFile().isDirectory());
    EXPECT_FALSE (backupFile().exists());
}

TEST_F (UserPresets, TwoInstancesKeepEachOthersPresets)
{
    // Made before either instance saves anything, so neither has the other's presets in memory
    // from its start.
    auto other = makeProcessor();
    auto& first = library();
    auto& second = other->presetLibrary;

    const auto one = first.saveNew ("From the first");
    ASSERT_FALSE (one.isEmpty());
    // The second instance started with an empty list. That the first preset is still there
    // afterwards means a save takes in what the file holds now instead of writing its own list
    // over it.
    const auto two = second.saveNew ("From the second");
    ASSERT_FALSE (two.isEmpty());

    // A third instance judges the result, because it knows nothing but the file.
    auto reread = makeProcessor();
    juce::StringArray names;
    for (int i = factorySize; i < reread->presetLibrary.all.size(); ++i)
        names.add (reread->presetLibrary.all[i].name);
    EXPECT_EQ (names, juce::StringArray ({ "From the first", "From the second" }));

    // Each can change and delete what the other saved.
    EXPECT_TRUE (first.overwrite (two, "Renamed by the first"));
    // Works on an id that this instance did not create. Together with the overwrite above it shows
    // that changes, too, are applied to the current file.
    EXPECT_TRUE (second.removeById (one));
    EXPECT_TRUE (first.saveNew ("Third").isNotEmpty());

    reread = makeProcessor();
    names.clear();
    for (int i = factorySize; i < reread->presetLibrary.all.size(); ++i)
        names.add (reread->presetLibrary.all[i].name);
    // The save of "Third" does not bring back the preset that the other instance deleted, although
    // the first instance had created it. The content of a readable file wins over what an instance
    // remembers.
    EXPECT_EQ (names, juce::StringArray ({ "Renamed by the first", "Third" }));
}

TEST_F (UserPresets, WhatTheLibraryDoesNotUnderstandIsWrittenBackAsItWas)
{
    // Elements it cannot show and members besides "presets" were once dropped
    // on the next save, without a backup: a later version's data, lost.
    const juce::String shown = R"({"id": "a0000001", "name": "Shown", "description": "", "version": 1})";
    // Puts the one listed preset at index 0 and the elements under test behind it; the removal
    // from the expected document further down relies on that position.
    const auto presetsOf = [&shown] (const juce::String& others) { return "[" + shown + ", " + others + "]"; };

    const std::pair<const char*, juce::String> files[] = {
        { "an entry without a name",   "{\"presets\": " + presetsOf (R"({"id": "b0000001", "bank": {"levels": "1,2"}})") + "}" },
        { "a null name",               "{\"presets\": " + presetsOf (R"({"id": "b0000002", "name": null})") + "}" },
        { "an empty name",             "{\"presets\": " + presetsOf (R"({"name": "", "note": "half made"})") + "}" },
        { "elements that are no object", "{\"presets\": " + presetsOf (R"(7, "text", [1, [2]], null, true, -2.5)") + "}" },
        { "a later version's members", "{\"version\": 2, \"presets\": " + presetsOf (R"({"name": null})")
                                       + R"(, "favourites": ["a0000001"], "folders": {"Bass": ["a0000001"]}})" },
    };

    for (const auto& [what, text] : files)
    {
        SCOPED_TRACE (what);
        writeUserFile (text);
        processor = makeProcessor();
        EXPECT_EQ (userNames(), juce::StringArray ({ "Shown" })) << "only presets are listed";
        EXPECT_FALSE (library().userFileFailedToLoad());

        // Gives the file's document without its last preset, which is the one the save added. Both
        // sides of the comparison go through the same parser and one-line writer, so layout does
        // not matter but order and content do.
        const auto withoutLast = [this]
        {
            auto document = juce::JSON::parse (userFile());
            // The variant shares its array instead of copying it, so removing through this pointer
            // changes the document itself.
            document["presets"].getArray()->removeLast();
            return juce::JSON::toString (document, true);
        };

        // A save adds its preset and keeps everything else where it was.
        ASSERT_FALSE (library().saveNew ("Added").isEmpty());
        // Confirms that the added preset is the last element, on which withoutLast() depends.
        EXPECT_EQ (juce::JSON::parse (userFile())["presets"].getArray()->getLast()["name"].toString(), "Added");
        EXPECT_EQ (withoutLast(), juce::JSON::toString (juce::JSON::parse (text), true));

        // So do an overwrite and a delete of what is listed; what is not listed cannot be deleted.
        EXPECT_TRUE (library().overwrite ("a0000001", "Renamed"));
        EXPECT_TRUE (library().removeById ("a0000001"));
        // In the first case an entry with this id is in the file but has no name. An element that
        // is not listed cannot be chosen by its id, so the delete must leave it alone.
        EXPECT_FALSE (library().removeById ("b0000001"));
        auto expected = juce::JSON::parse (text);
        // Takes out the listed preset, which the library has just deleted. What remains must match
        // the file apart from "Added", which is still its last element.
        expected["presets"].getArray()->remove (0);
        EXPECT_EQ (withoutLast(), juce::JSON::toString (expected, true));
        EXPECT_TRUE (PresetLibrary::getUserPresetsBackupFiles().isEmpty()) << "nothing was dropped, so nothing needed a backup";
    }
}

TEST_F (UserPresets, EachDamagedFileGetsABackupOfItsOwnAndTheLastFewAreKept)
{
    // An older version's single backup is no part of the rotation.
    writeUserFile ("");
    // The name has no time stamp, so it does not match the pattern checked below. It must neither
    // be counted among the backups nor be deleted with the old ones.
    ASSERT_TRUE (PresetLibrary::getAppDataFolder().getChildFile ("UserPresets.json.bak").replaceWithText ("old backup"));

    juce::StringArray damaged;
    // Seven rounds go two beyond the limit of five. None of the damaged texts contains a preset
    // object, so the older ones may go; a later test covers backups whose presets would be lost.
    for (int i = 0; i < 7; ++i)
    {
        damaged.add ("{\"presets\": [ damaged " + juce::String (i));
        writeUserFile (damaged[i]);
        processor = makeProcessor();
        ASSERT_TRUE (library().userFileFailedToLoad());
        ASSERT_FALSE (library().saveNew ("Save " + juce::String (i)).isEmpty());

        // Every earlier backup is still there and still holds what it held.
        const auto backups = PresetLibrary::getUserPresetsBackupFiles();
        ASSERT_EQ (backups.size(), juce::jmin (i + 1, 5));
        // The list runs from newest to oldest. After the last round, i = 6, backup 0 holds text 6
        // and backup 4 holds text 2, while texts 0 and 1 are gone.
        for (int k = 0; k < backups.size(); ++k)
            EXPECT_EQ (backups[k].loadFileAsString(), damaged[i - k]) << "backup " << k << " after file " << i;
        EXPECT_EQ (backupFile(), backups.getFirst()) << "the newest";
        // Each question mark stands for exactly one character. The part between the fixed texts
        // has to differ from save to save, or a new backup would replace an earlier one and the
        // count above would fall short.
        EXPECT_TRUE (backups.getFirst().getFileName().matchesWildcard ("UserPresets.json.????????T??????.???Z.bak", false))
            << backups.getFirst().getFileName();
    }

    EXPECT_EQ (PresetLibrary::getAppDataFolder().getChildFile ("UserPresets.json.bak").loadFileAsString(), "old backup");
}

namespace
{
    /** A preset object's text in a user file as the library writes it: from its "{" to the matching "}". */
    juce::String presetObjectText (const juce::String& fileText, const juce::String& id)
    {
        const auto idAt = fileText.indexOf ("\"id\": \"" + id + "\"");
        // The last brace before the id opens the preset, because the library writes the id as its
        // first member. The jmax() keeps the range valid when the id was not found, and the check
        // below then returns an empty text.
        const auto start = fileText.substring (0, juce::jmax (0, idAt)).lastIndexOfChar ('{');
        if (idAt < 0 || start < 0)
            return {};

        // Braces count outside strings only. For {"name": "a}b"} the brace in the name is passed
        // over and the scan ends at the last one.
        bool inString = false;
        int depth = 0;
        for (int i = start; i < fileText.length(); ++i)
        {
            const auto c = fileText[i];
            if (inString)
            {
                // Skips the character after a backslash, so that an escaped quote does not end the
                // string.
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0)
                return fileText.substring (start, i + 1);
        }
        // The text ended before the depth came back to 0, as in a file that was cut off inside the
        // preset.
        return {};
    }
}

TEST_F (UserPresets, NoRoundsOfDamageAndSavingLoseAPreset)
{
    // Only the newest five backups were kept: after six rounds of damage and a
    // save by an instance that could not read the file, no file held the
    // presets from before the first damage any more.
    juce::StringPairArray everSaved;   // name -> the preset's text as first written
    // Saves a preset and records its text as it stands in the file right after. The ASSERTs leave
    // the lambda only, and a preset that failed to save is not recorded.
    const auto save = [&everSaved] (PresetLibrary& lib, const juce::String& name)
    {
        const auto id = lib.saveNew (name);
        ASSERT_FALSE (id.isEmpty()) << name;
        const auto text = presetObjectText (PresetLibrary::getUserPresetsFile().loadFileAsString(), id);
        ASSERT_TRUE (text.contains (name));
        everSaved.set (name, text);
    };

    // The two originals get different values, so their recorded texts differ in the sound as well
    // as in name and id.
    setParameter ("detune", 12.0f);
    save (library(), "Original A");
    setParameter ("detune", 21.0f);
    save (library(), "Original B");
    auto keeper = makeProcessor();   // holds the file's presets in memory from now on

    // Damage that leaves every preset's own text as it was, as a cut-off end,
    // a stray word, junk in front or a lost colon does.
    const std::pair<const char*, std::function<juce::String (const juce::String&)>> damages[] = {
        { "the end cut off",        [] (const juce::String& t) { return t.dropLastCharacters (3); } },
        { "a word in the list",     [] (const juce::String& t) { return t.replaceFirstOccurrenceOf ("[", "[oops, "); } },
        { "junk in front",          [] (const juce::String& t) { return "\x7fjunk " + t; } },
        { "a colon lost",           [] (const juce::String& t) { return t.replaceFirstOccurrenceOf ("\"presets\":", "\"presets\""); } },
        { "the wrong last bracket", [] (const juce::String& t) { return t.dropLastCharacters (1) + "]"; } },
    };

    juce::Array<juce::File> backups;   // the one each round's save kept
    for (int round = 0; round < 10; ++round)
    {
        // There are five kinds of damage, and even and odd rounds use different savers. As five is
        // odd, each kind comes up once with either: the first in rounds 0 and 5, the second in
        // rounds 1 and 6.
        const auto& [what, damage] = damages[round % (int) std::size (damages)];
        SCOPED_TRACE ("round " + juce::String (round) + ": " + what);
        // The null line ending leaves the line breaks as they are. Converting the file's CR LF
        // would alter the text of the presets, and the search for the recorded texts would fail.
        ASSERT_TRUE (userFile().replaceWithText (damage (userFile().loadFileAsString()), false, false, nullptr));

        // Even rounds: an instance started now, which cannot read the file and
        // knows nothing of the presets; odd rounds: one that still holds what
        // it last read or wrote.
        auto fresh = makeProcessor();
        // A reference, so the chosen instance itself does the saving and the keeper carries its
        // memory on to its next odd round.
        auto& saver = round % 2 == 0 ? *fresh : *keeper;
        // A fresh instance must have failed to read the file, or the round would not test damage
        // at all. The keeper loaded a good file at its start, so nothing is required of its flag.
        ASSERT_TRUE (saver.presetLibrary.userFileFailedToLoad() || &saver == keeper.get());
        save (saver.presetLibrary, "Round " + juce::String (round));
        backups.add (saver.presetLibrary.getBackupOfLastChange());
        EXPECT_TRUE (backups.getLast().existsAsFile());

        juce::StringArray files;
        // Looks at the preset file and the backups alike, since a preset may survive in any of
        // them.
        for (const auto& entry : juce::RangedDirectoryIterator (PresetLibrary::getAppDataFolder(), false, "*", juce::File::findFiles))
            files.add (entry.getFile().loadFileAsString());

        for (const auto& name : everSaved.getAllKeys())
        {
            // Searches for the whole recorded object and not just the name, so a preset whose
            // sound was altered on the way counts as lost.
            const auto text = everSaved[name];
            EXPECT_TRUE (std::any_of (files.begin(), files.end(), [&text] (const juce::String& file) { return file.contains (text); }))
                << name << " is in no file";
        }
    }

    // Beyond the newest five, a backup goes when newer files hold all it
    // holds: rounds 0 and 4 kept files of the originals and the odd rounds'
    // presets, which the last save wrote again. Round 1's holds the only copy
    // of "Round 0"; rounds 2 and 3 cannot even be split into presets.
    ASSERT_EQ (backups.size(), 10);
    // Rounds 5 to 9 made the newest five backups, which stay in any case. Of the five older ones,
    // those of rounds 1, 2 and 3 must remain as well, which makes eight files.
    for (int round = 0; round < 10; ++round)
        EXPECT_EQ (backups[round].existsAsFile(), round != 0 && round != 4) << "the backup of round " << round;
}

TEST_F (UserPresets, ASymbolicallyLinkedUserFileStaysALink)
{
    // A musician may keep the file in a synced folder with a link to it.
    const auto synced = folder.home.getChildFile ("Synced");
    const auto makeLink = [] (const juce::String& target, const juce::File& link)
    {
        // Creating a link fails if something already has its path, so whatever the previous case
        // left there is removed first.
        link.deleteRecursively();
        // The target is stored as plain text and need not exist. A relative one is resolved from
        // the folder that holds the link, not from the working directory.
        return link.getParentDirectory().createDirectory() && symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
    };

    struct Case
    {
        const char* what;
        juce::String linkText;                 // what the user file's link holds
        juce::File target;                     // the file that is finally written
        // Makes further links that a case needs, and returns true where there are none to make.
        std::function<bool()> extraLinks;
    };

    // Lies one folder below the middle link, so that link's relative text is resolved correctly
    // only from its own folder, and the link is not counted among the files beside the target.
    const auto deepTarget = synced.getChildFile ("deeper").getChildFile ("Presets.json");
    const Case cases[] = {
        { "an absolute link",     synced.getChildFile ("UserPresets.json").getFullPathName(), synced.getChildFile ("UserPresets.json"), [] { return true; } },
        { "a relative link",      "../../../Synced/Relative.json",                            synced.getChildFile ("Relative.json"), [] { return true; } },
        { "a link to a link",     synced.getChildFile ("Middle.json").getFullPathName(),      deepTarget,
          [&] { return makeLink ("deeper/Presets.json", synced.getChildFile ("Middle.json")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The old processor goes before its files are taken away, and the new one is built once
        // the links are complete.
        processor.reset();
        synced.deleteRecursively();
        ASSERT_TRUE (c.target.getParentDirectory().createDirectory());
        // Written through the target's real path, so the names read below can have come only by
        // way of the links.
        ASSERT_TRUE (c.target.replaceWithText (twoPresets));
        ASSERT_TRUE (makeLink (c.linkText, userFile()));
        ASSERT_TRUE (c.extraLinks());

        processor = makeProcessor();
        ASSERT_EQ (userNames(), juce::StringArray ({ "First", "Second" }));
        ASSERT_FALSE (library().saveNew ("Third").isEmpty());
        EXPECT_TRUE (library().removeById ("u0000001"));

        EXPECT_TRUE (userFile().isSymbolicLink());
        // Comparing the stored text shows that the link was neither replaced by a regular file nor
        // rewritten to point elsewhere.
        EXPECT_EQ (userFile().getNativeLinkedTarget(), c.linkText);
        EXPECT_TRUE (c.target.loadFileAsString().contains ("\"Third\"")) << "written through the link";
        EXPECT_EQ (c.target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
            << "no temporary file left beside the target";

        processor = makeProcessor();
        EXPECT_EQ (userNames(), juce::StringArray ({ "Second", "Third" }));
    }

    // A link to a file that is not there yet: the first save makes it.
    processor.reset();
    synced.deleteRecursively();
    // The synced folder was deleted as well, so the link leads to a folder that is missing, and
    // the save has to make both the folder and the file.
    ASSERT_TRUE (makeLink (synced.getChildFile ("New.json").getFullPathName(), userFile()));
    processor = makeProcessor();
    ASSERT_FALSE (library().saveNew ("First ever").isEmpty());
    EXPECT_TRUE (userFile().isSymbolicLink());
    EXPECT_TRUE (synced.getChildFile ("New.json").loadFileAsString().contains ("First ever"));
}

//==============================================================================
// Two processes (two hosts, or a host and the standalone application) saving
// at the same moment. The test binary runs itself a second time with a filter
// that selects the child's half; both halves wait for a start signal so that
// their saves really overlap.

namespace
{
    const char* const sharedHomeVariable = "TESSAVIN_TEST_SHARED_HOME";
    constexpr int savesPerProcess = 20;

    // Polls about once a millisecond and returns false when the time is up. The file is looked for
    // before the clock, so one that already exists is found even with a timeout of 0.
    bool waitForFile (const juce::File& file, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        while (! file.exists())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (1);
        }
        return true;
    }

    /** Stops and reaps a child process that is still running when the test ends, however it ends. */
    struct ChildProcessGuard
    {
        ~ChildProcessGuard()
        {
            if (child.isRunning())
            {
                child.kill();
                child.waitForProcessToFinish (5000);
            }
        }

        juce::ChildProcess child;
    };

    // Gives "First 0" to "First 19", for example. Both the saving and the checking side use this
    // list, so the names cannot drift apart.
    juce::StringArray expectedNames (const char* who)
    {
        juce::StringArray names;
        for (int i = 0; i < savesPerProcess; ++i)
            names.add (juce::String (who) + " " + juce::String (i));
        return names;
    }
}

// The DISABLED_ prefix keeps this out of normal runs. Even when disabled tests are asked for, it
// skips itself unless the variable names a shared home.
TEST (UserPresetsSecondProcess, DISABLED_SavesBesideTheFirst)
{
    const char* shared = std::getenv (sharedHomeVariable);
    if (shared == nullptr)
        GTEST_SKIP() << "runs only as the second process of UserPresets.TwoProcessesSavingAtOnceKeepEveryPreset";

    const juce::File home (juce::String::fromUTF8 (shared));
    // Copied into a string, since the pointer from getenv() may become invalid once setenv()
    // changes the variable.
    const juce::String ownHome = std::getenv ("HOME");
    // Has to come before the processor is built, because HOME decides which preset file the
    // processor uses.
    setenv ("HOME", shared, 1);

    {
        TessavinAudioProcessor processor;
        // Reported after the processor is ready, so its start-up time does not delay its saves
        // once the signal comes.
        ASSERT_TRUE (home.getChildFile ("second-ready").create());
        ASSERT_TRUE (waitForFile (home.getChildFile ("go"), 60000));

        for (const auto& name : expectedNames ("Second"))
            EXPECT_FALSE (processor.presetLibrary.saveNew (name).isEmpty()) << name;
    }

    // The inner block has ended by now, so the processor was destroyed while HOME still pointed to
    // the shared folder.
    setenv ("HOME", ownHome.toRawUTF8(), 1);
}

TEST_F (UserPresets, TwoProcessesSavingAtOnceKeepEveryPreset)
{
    ChildProcessGuard second;
    // The child inherits the environment as it is when it starts, so the variable is set just
    // around the start and removed again right after.
    setenv (sharedHomeVariable, folder.home.getFullPathName().toRawUTF8(), 1);
    const bool started = second.child.start (juce::StringArray {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        "--gtest_also_run_disabled_tests", "--gtest_filter=UserPresetsSecondProcess.DISABLED_SavesBesideTheFirst" });
    unsetenv (sharedHomeVariable);
    ASSERT_TRUE (started);

    // The handshake has a fixed order: the child reports that it is ready, this side gives the
    // signal, then both save. Without it one side could finish before the other had begun.
    ASSERT_TRUE (waitForFile (folder.home.getChildFile ("second-ready"), 60000)) << "the second process did not start";
    ASSERT_TRUE (folder.home.getChildFile ("go").create());

    for (const auto& name : expectedNames ("First"))
        EXPECT_FALSE (library().saveNew (name).isEmpty()) << name;

    ASSERT_TRUE (second.child.waitForProcessToFinish (120000)) << "the second process did not finish";
    const auto output = second.child.readAllProcessOutput();
    // A skipped test or a filter that matches nothing would also end without an error, but would
    // report 0 tests as passed. Asking for one passed test rules both out.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << output;

    processor = makeProcessor();
    const auto names = userNames();
    // Twenty saves on each side make 40. The count also catches duplicates, which the search by
    // name below would miss.
    EXPECT_EQ (names.size(), 2 * savesPerProcess) << "every save reported success, so every preset must be there";
    auto expected = expectedNames ("First");
    expected.addArray (expectedNames ("Second"));
    // Checked by name and not by position, as the order in which the two processes' saves mix is
    // open.
    for (const auto& name : expected)
        EXPECT_TRUE (names.contains (name)) << name;
}

TEST_F (UserPresets, AFileRemovedWhileRunningGetsItsPresetsBack)
{
    writeUserFile (twoPresets);
    processor = makeProcessor();
    ASSERT_TRUE (userFile().deleteFile());

    // With the file gone there is nothing to take in, so the save writes the entries in memory
    // along with the new one. This differs from a file that is there but lacks them, where the
    // file decides.
    ASSERT_FALSE (library().saveNew ("Third").isEmpty());
    processor = makeProcessor();
    EXPECT_EQ (userNames(), juce::StringArray ({ "First", "Second", "Third" }));
}

TEST_F (UserPresets, AFileWithoutIdsKeepsTheIdsGivenAtLoad)
{
    writeUserFile (R"({"presets": [{"name": "No id"}]})");
    processor = makeProcessor();
    // The file holds no id, so this one was made up during the load and exists in memory alone
    // until the next write.
    const auto id = library().all[factorySize].id;

    // The file is unchanged, so the change applies to the entries in memory.
    ASSERT_TRUE (library().overwrite (id, "Still found"));
    processor = makeProcessor();
    ASSERT_EQ (userNames(), juce::StringArray ({ "Still found" }));
    // The overwrite wrote the id to the file, so this start reads it instead of making a new one.
    EXPECT_EQ (library().all[factorySize].id, id);
}

TEST_F (UserPresets, ReplacingAFileLeavesNoTemporaryFiles)
{
    const auto target = PresetLibrary::getAppDataFolder().getChildFile ("replace.txt");
    // The sizes are the lengths of the texts without the closing zero. The first call makes the
    // file, the second replaces an existing one.
    ASSERT_TRUE (replaceFileAtomically (target, "first", 5));
    ASSERT_TRUE (replaceFileAtomically (target, "second", 6));
    EXPECT_EQ (target.loadFileAsString(), "second");
    // The listing includes hidden names, so a temporary file with a leading dot would be found as
    // well.
    EXPECT_EQ (folderContents(), juce::StringArray ({ "replace.txt" }));

    // A null pointer is allowed when the size is 0; the result is an empty file, not a missing
    // one.
    ASSERT_TRUE (replaceFileAtomically (target, nullptr, 0));
    EXPECT_EQ (target.getSize(), 0);
}

//==============================================================================
class UserPresetsInAGermanLocale : public CommaDecimalLocale
{
protected:
    // A member of the fixture, so it is set up before the test body builds its processors and
    // outlives them.
    FreshUserFolder folder;
};

TEST_F (UserPresetsInAGermanLocale, TheUserFileKeepsItsPoint)
{
    TessavinAudioProcessor processor;
    auto* sustain = processor.parameters.getParameter ("sustain");
    sustain->setValueNotifyingHost (sustain->convertTo0to1 (0.25f));

    ASSERT_FALSE (processor.presetLibrary.saveNew ("Komma").isEmpty());
    const auto text = PresetLibrary::getUserPresetsFile().loadFileAsString();
    // The comma after 0.25 belongs to the JSON and separates the members. Including it makes sure
    // that the number ends there and has no further digits.
    EXPECT_TRUE (text.contains ("\"sustain\": 0.25,")) << "not \"0,25\"";
    EXPECT_TRUE (text.contains ("\"bandCount\": 22.0,"));
    EXPECT_FALSE (text.contains ("0,25"));

    // Built under the same locale as the writer, so reading the number with its point is tested as
    // well as writing it.
    TessavinAudioProcessor reader;
    ASSERT_EQ (reader.presetLibrary.all.size(), factorySize + 1);
    EXPECT_FALSE (reader.presetLibrary.userFileFailedToLoad());
    // With one user preset saved, index 103 is that preset. The stored 0.25 has to come back as
    // such, not cut to 0 at the point.
    ASSERT_TRUE (reader.presetLibrary.applyByIndex (factorySize));
    EXPECT_FLOAT_EQ (reader.parameters.getRawParameterValue ("sustain")->load(), 0.25f);
}
