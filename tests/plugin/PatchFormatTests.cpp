/*
 * Checks how a sound patch is written and read back: number text, the section each parameter
 * belongs to, and what a processor does with complete, partial or malformed patches. The first
 * tests call the free helper functions directly. The later ones drive a processor through
 * resetPatchParameters, capturePatch and applyPatch, then read parameters, band values and LFO
 * shapes back. A patch travels as a juce::var object tree, either captured or parsed from JSON,
 * and two patches are compared as JSON text. applyPatch also raises flags on the processor, so
 * tests that expect a raised flag lower it first.
 */
#include <gtest/gtest.h>

#include "plugin/PatchFormat.h"
#include "tests/plugin/SoundFixture.h"

#include <limits>
#include <set>

using namespace SoundFixture;

namespace
{
    // googletest builds a new fixture for each TEST_F, so no test sees the parameters, shapes or
    // flags another one left behind.
    class Patch : public ::testing::Test
    {
    protected:
        // An object held by a juce::var is reference counted, so the returned var shares its
        // object with the patch. That is why tests can call setProperty on the result and find the
        // change inside the patch they apply.
        juce::var section (const juce::var& patch, const char* name) { return patch[juce::Identifier (name)]; }

        // Malformed JSON yields a void var instead of an error, so a typo in a test's text would
        // turn up as a patch that is not an object.
        static juce::var parse (const juce::String& json) { return juce::JSON::parse (json); }

        // Without this, a flag raised by an earlier call would satisfy a later check even if the
        // applyPatch under test never touched it.
        void clearFlags()
        {
            processor.padPatchReplaced = false;
            processor.bassPatchReplaced = false;
            processor.fxChain.resetRequested = false;
        }

        // Builds the comma-separated form that patch lists use, with no comma at the end: listOf
        // (3, "0") gives "0,0,0". Tests pass 50 for band lists, 16 for stepped shapes and 128 for
        // drawn shapes, or a count that is off by one to get a list refused.
        static juce::String listOf (int count, const juce::String& item)
        {
            juce::StringArray texts;
            for (int i = 0; i < count; ++i)
                texts.add (item);
            return texts.joinIntoString (",");
        }

        TessavinAudioProcessor processor;
    };

    /** Records whether the patch-write flag was up whenever a parameter changed. */
    struct WriteFlagRecorder : juce::AudioProcessorListener
    {
        explicit WriteFlagRecorder (TessavinAudioProcessor& p) : processor (p) {}
        // Reads the flag inside the callback, because JUCE calls processor listeners synchronously
        // while the parameter is being set. Looking at the flag after applyPatch returns would say
        // nothing about its state during the writes.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            ++changes;
            if (! processor.patchWriteInProgress.load())
                ++changesOutsideTheFlag;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // Counts only the start of a gesture, which is enough for a test that expects none.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

        TessavinAudioProcessor& processor;
        int changes = 0, changesOutsideTheFlag = 0, gestures = 0;
    };
}

// Compares exact text, since these strings end up in stored patches and a change in rounding would
// alter them.
TEST (PatchNumber, RoundsToFourDecimalsAndDropsTrailingZeros)
{
    struct Case { float in; const char* out; };
    // Rounding happens at the fourth decimal: 0.00004 is 0.4 ten-thousandths and becomes 0, while
    // -0.00006 is -0.6 and becomes -0.0001. Negative values that round to zero must lose their
    // sign, so -0.0 and -0.00001 both read "0". NaN and infinity also become "0", which keeps the
    // text a plain number.
    const Case cases[] = {
        { 0.35f, "0.35" }, { 100.0f, "100" }, { 14.70001f, "14.7" }, { -0.25f, "-0.25" },
        { 0.00004f, "0" }, { -0.00006f, "-0.0001" }, { 0.0f, "0" }, { -0.0f, "0" }, { 1.0e-5f, "0" },
        { -1.0e-5f, "0" }, { 0.906f, "0.906" }, { 1.0f / 3.0f, "0.3333" }, { 2000.0f, "2000" }, { -24.0f, "-24" },
        { std::numeric_limits<float>::quiet_NaN(), "0" }, { std::numeric_limits<float>::infinity(), "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatPatchNumber (c.in), c.out) << c.in;

    // The callback gets a zero-based band index and is asked for 50 values: one "100", 48 times
    // "0.5," and a last "0.5" without a comma.
    EXPECT_EQ (joinPatchNumbers ([] (int b) { return b == 0 ? 100.0f : 0.5f; }), "100," + juce::String::repeatedString ("0.5,", 48) + "0.5");
}

// Sorts the processor's real parameters by section, so adding or renaming a parameter makes these
// counts and lists fail until its place in the patch is settled.
TEST (PatchSections, EveryParameterHasTheRightSection)
{
    TessavinAudioProcessor processor;
    std::map<juce::String, juce::StringArray> bySection;
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        bySection[getPatchSectionFor (id)].add (id);
    }

    // Parameters with an empty section name are not stored as properties of their own. Indexing
    // the map also creates the empty key if it is missing, and the size check at the end counts
    // that key.
    const juce::StringArray unsectioned = bySection[""];
    // The 50 are the harmonic levels, which a patch stores as one list. The 11 are the three pad
    // positions and the eight player settings named below; harmonic17 stands for the harmonics.
    EXPECT_EQ (unsectioned.size(), 50 + 11);
    for (const auto* id : { "performX", "performY", "performZ", "voiceCount", "quality", "masterOctave",
                            "pitchBendRange", "modWheelTarget", "padGlide", "padReturn", "padMotion", "harmonic17" })
        EXPECT_TRUE (unsectioned.contains (id)) << id;

    // StringArray equality depends on order, so this fixes the order in which the parameters were
    // created as well as their membership. Captured sections follow that same order.
    EXPECT_EQ (bySection["bank"], juce::StringArray ({ "morph", "bandCount", "bulkMode", "spectralSlope", "spectralBulk",
                                                       "spectralBulkPosition", "spectralBulkWidth" }));
    EXPECT_EQ (bySection["voice"], juce::StringArray ({ "character", "voiceDrive", "octave", "mono", "glide", "detune",
                                                        "chorus", "stereoSpread" }));
    EXPECT_EQ (bySection["output"], juce::StringArray ({ "masterVolume" }));
    EXPECT_EQ (bySection["ampEnv"].size(), 7);
    EXPECT_EQ (bySection["spectralEnv"].size(), 10);
    EXPECT_EQ (bySection["masterLfo"].size(), 8);
    for (const auto* lfo : { "lfo2", "lfo3", "lfo4" })
        EXPECT_EQ (bySection[lfo].size(), 12) << lfo;
    for (const auto* env : { "env3", "env4" })
        EXPECT_EQ (bySection[env].size(), 10) << env;
    for (const auto& id : bySection["performance"])
        EXPECT_TRUE (id.startsWith ("perform") && ! isPadPositionId (id)) << id;

    // Every section a parameter lands in is one of the 17, and nothing else appears.
    const auto& names = getPatchSectionNames();
    EXPECT_EQ (names.size(), 17);
    EXPECT_EQ (names[0], "bank");
    EXPECT_EQ (names[16], "performance");
    for (const auto& [name, ids] : bySection)
        EXPECT_TRUE (name.isEmpty() || names.contains (name)) << name;
    // 17 named sections plus the empty one.
    EXPECT_EQ ((int) bySection.size(), 18);

    // A shared prefix does not decide the section: spectralBandsAmount belongs to the envelope
    // although spectralSlope and spectralBulk belong to the bank. Matching is also case-sensitive,
    // so "Attack" finds no section.
    EXPECT_EQ (getPatchSectionFor ("spectralBandsAmount"), "spectralEnv");
    EXPECT_EQ (getPatchSectionFor ("Attack"), "");
    EXPECT_EQ (getPatchSectionFor ("lfo2Target1"), "lfo2");
}

// A harmonic ID is the lower-case word followed by digits only. No digits at all and leading zeros
// are accepted, so a true result does not prove that the number names an existing band. Pad
// position IDs must match in full, which keeps performXTarget out.
TEST (PatchSections, RecognisesHarmonicAndPadIds)
{
    for (const auto* id : { "harmonic", "harmonic1", "harmonic50", "harmonic007" })
        EXPECT_TRUE (isHarmonicId (id)) << id;
    for (const auto* id : { "harmonics", "harmonic1a", "Harmonic1", "xharmonic1", "" })
        EXPECT_FALSE (isHarmonicId (id)) << id;

    for (const auto* id : { "performX", "performY", "performZ" })
        EXPECT_TRUE (isPadPositionId (id)) << id;
    for (const auto* id : { "performXTarget", "performx", "perform" })
        EXPECT_FALSE (isPadPositionId (id)) << id;
}

// Resets first so that the expected values are the patch defaults. Besides values, it fixes the
// type of each checked property and the order in which properties are written.
TEST_F (Patch, CaptureAfterTheResetHoldsEverySectionAtItsDefault)
{
    processor.resetPatchParameters();
    const auto patch = processor.capturePatch();

    auto* root = patch.getDynamicObject();
    ASSERT_NE (root, nullptr);
    const auto& properties = root->getProperties();
    // The version number plus 17 sections. The version comes first, which is why section i is
    // looked up at i + 1 below.
    ASSERT_EQ (properties.size(), 18);
    EXPECT_EQ (properties.getName (0).toString(), "version");
    EXPECT_TRUE (patch["version"].isInt());
    EXPECT_EQ ((int) patch["version"], 1);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (properties.getName (i + 1).toString(), getPatchSectionNames()[i]);

    const auto bank = section (patch, "bank");
    EXPECT_EQ ((double) bank["bandCount"], 50.0);
    EXPECT_EQ (bank["bulkMode"].toString(), "Relative");
    // The default level of harmonic n is 100 / n to one decimal, so the third is 33.3 and the
    // sixth 16.7. Spectrum B holds the same levels as fractions: 33.3 / 100 gives 0.333.
    EXPECT_TRUE (bank["levels"].toString().startsWith ("100,50,33.3,25,20,16.7,"));
    EXPECT_TRUE (bank["levelsB"].toString().startsWith ("1,0.5,0.333,0.25,0.2,0.167,"));
    EXPECT_EQ (bank["lfoPositions"].toString(), listOf (50, "0"));
    EXPECT_EQ (bank["envDepths"].toString(), listOf (50, "1"));
    EXPECT_FALSE (bank.hasProperty ("harmonic1"));

    EXPECT_EQ (section (patch, "masterLfo")["lfoWaveform"].toString(), "Sine");
    // The property types matter to this test: a whole-number parameter is stored as an int and a
    // switch as a bool, not as doubles.
    EXPECT_TRUE (section (patch, "voice")["octave"].isInt());
    EXPECT_EQ ((int) section (patch, "voice")["octave"], 0);
    EXPECT_TRUE (section (patch, "voice")["mono"].isBool());
    EXPECT_FALSE ((bool) section (patch, "voice")["mono"]);
    EXPECT_FALSE (section (patch, "voice").hasProperty ("voiceCount"));
    EXPECT_FALSE (section (patch, "performance").hasProperty ("performX"));

    // Parameters first in creation order, then the lists and shapes.
    const auto& bankProperties = bank.getDynamicObject()->getProperties();
    EXPECT_EQ (bankProperties.getName (0).toString(), "morph");
    // Six lists close the bank section, so the first of them sits six places before the end.
    EXPECT_EQ (bankProperties.getName (bankProperties.size() - 6).toString(), "levels");
    EXPECT_EQ (bankProperties.getName (bankProperties.size() - 1).toString(), "envDepths");

    for (const auto* lfo : { "masterLfo", "lfo2", "lfo3", "lfo4" })
    {
        const auto s = section (patch, lfo);
        const auto& props = s.getDynamicObject()->getProperties();
        EXPECT_EQ (props.getName (props.size() - 2).toString(), "drawnShape") << lfo;
        EXPECT_EQ (props.getName (props.size() - 1).toString(), "steppedShape") << lfo;
        // Shapes are written with five decimals, unlike the four used for other numbers. The
        // second point, 0.04907, is sin (2 * pi / 128), one step along a sine cycle of 128 points.
        EXPECT_TRUE (s["drawnShape"].toString().startsWith ("0.00000,0.04907,"));
        EXPECT_EQ (s["steppedShape"].toString(), listOf (16, "0.00000"));
    }
}

// Covers both forms a number takes: a property of its own, and an item within a list.
TEST_F (Patch, CapturesNumbersToFourDecimals)
{
    processor.resetPatchParameters();
    setPlain (processor, "sustain", 0.906f);
    setPlain (processor, "glide", 0.0f);
    processor.setBandLfoDepth (0, -0.123456f);
    processor.setBandLfoSpeed (1, 0.00001f);

    const auto patch = processor.capturePatch();
    EXPECT_TRUE (section (patch, "ampEnv")["sustain"].isDouble());
    // The float 0.906f is not equal to the double 0.906, so this exact comparison holds only if
    // capture rounds to four decimals before storing the double.
    EXPECT_EQ ((double) section (patch, "ampEnv")["sustain"], 0.906);
    EXPECT_EQ ((double) section (patch, "voice")["glide"], 0.0);
    // -0.123456 is -1234.56 ten-thousandths, which rounds to -1235. The speed of the second band,
    // 0.00001, rounds away to 0.
    EXPECT_TRUE (section (patch, "bank")["lfoDepths"].toString().startsWith ("-0.1235,"));
    EXPECT_TRUE (section (patch, "bank")["lfoSpeeds"].toString().startsWith ("0,0,"));
}

// Capturing must lose nothing on a second pass: values already rounded have to survive being
// applied and captured again without drifting. The fixed seed makes a failing round repeatable.
TEST_F (Patch, CaptureApplyCaptureGivesTheSamePatch)
{
    juce::Random random (1234);
    for (int round = 0; round < 5; ++round)
    {
        scrambleSound (processor, random);
        const auto first = processor.capturePatch();

        TessavinAudioProcessor other;
        other.applyPatch (first);
        EXPECT_EQ (toJson (other.capturePatch()), toJson (first));

        // Through JSON text too, as the preset file stores it.
        other.applyPatch (juce::JSON::parse (toJson (first)));
        EXPECT_EQ (toJson (other.capturePatch()), toJson (first));
    }
}

// Sections that a patch leaves out go back to their defaults, while settings that belong to the
// player keep their values. The sound is scrambled first so that a skipped reset would show.
TEST_F (Patch, AnEmptyPatchResetsTheSoundButNotThePlayerSettings)
{
    juce::Random random (3);
    scrambleSound (processor, random);
    setPlain (processor, "voiceCount", 2.0f);
    setPlain (processor, "masterOctave", 4.0f);
    setPlain (processor, "padGlide", 500.0f);
    setPlain (processor, "padMotion", 1.0f);
    setPlain (processor, "pitchBendRange", 6.0f);
    // These are the parameters without a section, apart from the pad positions and the harmonics.
    // Their values are read before the patch is applied because a capture does not contain them.
    const auto keptBefore = juce::StringArray { "voiceCount", "quality", "masterOctave", "pitchBendRange", "modWheelTarget",
                                                "padGlide", "padReturn", "padMotion" };
    std::map<juce::String, float> kept;
    for (const auto& id : keptBefore)
        kept[id] = plain (processor, id);
    clearFlags();

    processor.applyPatch (parse (R"({"version": 1})"));

    TessavinAudioProcessor fresh;
    fresh.resetPatchParameters();
    EXPECT_EQ (toJson (processor.capturePatch()), toJson (fresh.capturePatch()));
    for (const auto& [id, value] : kept)
        EXPECT_EQ (plain (processor, id), value) << id;
    // Pad positions are never captured, so the JSON comparison above cannot see them and they need
    // their own check.
    for (const auto* id : { "performX", "performY", "performZ", "harmonic9" })
        EXPECT_EQ (parameter (processor, id).getValue(), parameter (processor, id).getDefaultValue()) << id;

    // The two replaced flags and the effects reset request stay up after applyPatch returns. The
    // write flag covers only the writes themselves and must be down again.
    EXPECT_TRUE (processor.padPatchReplaced.load());
    EXPECT_TRUE (processor.bassPatchReplaced.load());
    EXPECT_FALSE (processor.patchWriteInProgress.load());
    EXPECT_TRUE (processor.fxChain.resetRequested.load());
}

// The reset between capture and apply gives the patch something to change. The listener is added
// after it, so the changes made by scrambling and resetting are not counted.
TEST_F (Patch, WritesHappenUnderTheWriteFlagWithoutGestures)
{
    juce::Random random (8);
    scrambleSound (processor, random);
    const auto patch = processor.capturePatch();
    processor.resetPatchParameters();

    WriteFlagRecorder recorder (processor);
    processor.addListener (&recorder);
    processor.applyPatch (patch);
    // The recorder is a local that dies before the fixture's processor, so it has to be
    // unregistered first.
    processor.removeListener (&recorder);

    EXPECT_GT (recorder.changes, 199);
    EXPECT_EQ (recorder.changesOutsideTheFlag, 0);
    EXPECT_EQ (recorder.gestures, 0);
    EXPECT_FALSE (processor.patchWriteInProgress.load());
}

// A patch that is not an object leaves the sound as it was instead of resetting it, unlike an
// empty object. The pad and bass flags still go up, but the effects are not asked to reset.
TEST_F (Patch, SomethingOtherThanAnObjectOnlyRaisesTheFlags)
{
    juce::Random random (4);
    scrambleSound (processor, random);
    const auto before = toJson (processor.capturePatch());

    juce::Array<juce::var> notObjects { juce::var(), juce::var ("bank"), juce::var (1), juce::var (juce::Array<juce::var> { 1, 2 }),
                                        parse ("[{\"bank\": {}}]") };
    for (const auto& patch : notObjects)
    {
        // Lowered again for each value, so that flags raised by the previous one cannot make this
        // one pass.
        clearFlags();
        processor.applyPatch (patch);
        EXPECT_EQ (toJson (processor.capturePatch()), before) << toJson (patch);
        EXPECT_TRUE (processor.padPatchReplaced.load());
        EXPECT_TRUE (processor.bassPatchReplaced.load());
        EXPECT_FALSE (processor.patchWriteInProgress.load());
        EXPECT_FALSE (processor.fxChain.resetRequested.load());
    }
}

// A property counts only inside the section its parameter belongs to. Attack therefore stays at
// its default of 0.01 despite the 2.5 and 3 given elsewhere, while glide and decay are read from
// their own sections. Harmonics, player settings and pad positions have no section, so even
// performX inside "performance" is ignored.
TEST_F (Patch, PropertiesOutsideTheirSectionOrUnknownAreIgnored)
{
    processor.applyPatch (parse (R"({"voice": {"attack": 2.5, "glide": 0.5, "harmonic1": 10, "voiceCount": "1", "nonsense": 4},
                                    "unknown": {"attack": 3}, "ampEnv": {"performX": 0.9, "decay": 1.5},
                                    "performance": {"performX": 0.9}})"));

    EXPECT_FLOAT_EQ (plain (processor, "attack"), 0.01f);
    EXPECT_FLOAT_EQ (plain (processor, "glide"), 0.5f);
    EXPECT_FLOAT_EQ (plain (processor, "harmonic1"), 100.0f);
    EXPECT_FLOAT_EQ (plain (processor, "voiceCount"), 5.0f);
    EXPECT_FLOAT_EQ (plain (processor, "decay"), 1.5f);
    // getDefaultValue returns the normalised 0 to 1 value, which must be converted before it can
    // be compared with a plain one.
    EXPECT_FLOAT_EQ (plain (processor, "performX"), parameter (processor, "performX").convertFrom0to1 (parameter (processor, "performX").getDefaultValue()));
}

// Without a usable levelsB, spectrum B takes the levels of spectrum A divided by 100: the first
// band's 10 becomes 0.1 and the last band's 59 becomes 0.59.
TEST_F (Patch, SpectrumBFollowsSpectrumAUnlessItsOwnListApplies)
{
    juce::StringArray levels;
    for (int b = 0; b < 50; ++b)
        levels.add (juce::String (b + 10));

    auto withLevels = parse (R"({"bank": {}})");
    section (withLevels, "bank").getDynamicObject()->setProperty ("levels", levels.joinIntoString (","));
    processor.applyPatch (withLevels);
    for (int b = 0; b < 50; ++b)
    {
        EXPECT_FLOAT_EQ (plain (processor, makeHarmonicParamId (b + 1)), (float) (b + 10));
        EXPECT_FLOAT_EQ (processor.getLevelB (b), (float) (b + 10) / 100.0f);
    }

    // Leaves 49 levels, and a list whose count is not exactly 50 is refused as a whole: the
    // harmonics return to their defaults instead of taking the first 49. The 51 envelope depths
    // are refused the same way and stay at 1. A stored speed of -1 reads back as a ratio of 0.5.
    levels.remove (49);
    section (withLevels, "bank").getDynamicObject()->setProperty ("levels", levels.joinIntoString (","));
    section (withLevels, "bank").getDynamicObject()->setProperty ("levelsB", listOf (50, "0.75"));
    section (withLevels, "bank").getDynamicObject()->setProperty ("lfoSpeeds", listOf (50, "-1"));
    section (withLevels, "bank").getDynamicObject()->setProperty ("envDepths", listOf (51, "0.5"));
    processor.applyPatch (withLevels);
    for (int b = 0; b < 50; ++b)
    {
        EXPECT_FLOAT_EQ (plain (processor, makeHarmonicParamId (b + 1)), getHarmonicDefault (b + 1));
        EXPECT_FLOAT_EQ (processor.getLevelB (b), 0.75f);
        EXPECT_FLOAT_EQ (processor.getBandLfoSpeedRatio (b), 0.5f);
        EXPECT_FLOAT_EQ (processor.getBandSpectralDepth (b), 1.0f);
    }

    // Levels out of range are clamped by the parameter; bad items read 0.
    section (withLevels, "bank").getDynamicObject()->setProperty ("levels", "250,-3,nan,inf," + listOf (46, "12.34"));
    processor.applyPatch (withLevels);
    EXPECT_FLOAT_EQ (plain (processor, "harmonic1"), 100.0f);
    EXPECT_FLOAT_EQ (plain (processor, "harmonic2"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "harmonic3"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "harmonic4"), 0.0f);
    EXPECT_NEAR (plain (processor, "harmonic5"), 12.3f, 1.0e-4f);
}

// A choice is matched by name first, older names included, and only then read as an index. That
// order is why "1/4" selects entry 6 and not entry 1.
TEST_F (Patch, ChoicesReadTextsOldNamesAndNumbers)
{
    struct Case { const char* id; juce::var stored; int expected; };
    const int last = getModTargetNames().size() - 1;
    const int masterSpeed = getModTargetNames().indexOf ("Master LFO Speed");
    const int masterDepth = getModTargetNames().indexOf ("Master LFO Depth");
    // Numbers lose their fraction, so 3.9 selects 3, and text may carry a number followed by
    // words. Finite values outside the list go to the nearest end, even "99999999999999", which
    // does not fit in 32 bits. Infinity is not treated as a large number.
    const Case cases[] = {
        { "lfo2Target1", "LFO 1 Depth",     masterDepth },
        { "lfo2Target1", "Master Depth",    masterDepth },
        { "lfo2Target1", "LFO 1 Speed",     masterSpeed },
        { "lfo2Target1", "Master Speed",    masterSpeed },
        { "lfo2Target1", "Master LFO Speed", masterSpeed },
        { "lfo2Target1", 3,                 3 },
        { "lfo2Target1", 3.9,               3 },
        { "lfo2Target1", "7 and more",      7 },
        { "lfo2Target1", " 5",              5 },
        { "lfo2Target1", "no such target",  0 },
        { "lfo2Target1", "morph",           0 },
        { "lfo2Target1", 99,                last },
        { "lfo2Target1", "99999999999999",  last },
        { "lfo2Target1", 1.0e300,           last },
        { "lfo2Target1", -4,                0 },
        { "lfo2Target1", "-4",              0 },
        { "lfo2Target1", std::numeric_limits<double>::quiet_NaN(), 0 },
        { "lfoDivision", "1/4",             6 },
        { "lfoDivision", std::numeric_limits<double>::infinity(), 6 },
        { "delayMode",   "Ping Pong",       getDelayModeNames().indexOf ("Ping Pong") },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // Moves the parameter away from its starting value, so that a stored value that was
        // silently ignored would not pass as a default.
        p.setValueNotifyingHost (0.5f);
        setParameterFromPatchValue (p, c.stored);
        EXPECT_EQ ((int) plain (processor, c.id), c.expected) << c.id << " " << c.stored.toString();
    }
}

// Infinity counts as unusable, not as very large: lfoSteps gets its default of 8 from infinity,
// but its maximum of 16 from 40.
TEST_F (Patch, NumbersThatAreNotFiniteSetTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case { const char* id; juce::var stored; float expected; };
    // Text must be a number as a whole, apart from surrounding spaces: "0,5" gives the default,
    // not 0. "1e999" overflows to infinity and gives the default too. Whole-number parameters
    // round, so an octave of -1.6 becomes -2, where a choice would drop the fraction. Switches
    // accept true and 1, both as values and as text.
    const Case cases[] = {
        { "sustain",   nan,      0.8f },
        { "sustain",   -inf,     0.8f },
        { "sustain",   "nan",    0.8f },
        { "sustain",   "1e999",  0.8f },
        { "sustain",   "0,5",    0.8f },
        { "sustain",   "abc",    0.8f },
        { "sustain",   juce::var(), 0.8f },
        { "sustain",   " 0.25 ", 0.25f },
        { "sustain",   7,        1.0f },
        { "sustain",   1.0e300,  1.0f },
        { "sustain",   -1.0e300, 0.0f },
        { "lfoSteps",  inf,      8.0f },
        { "lfoSteps",  "12",     12.0f },
        { "lfoSteps",  40,       16.0f },
        { "octave",    -1.6,     -2.0f },
        { "mono",      nan,      0.0f },
        { "mono",      true,     1.0f },
        { "mono",      "true",   1.0f },
        { "mono",      "1",      1.0f },
        { "mono",      0,        0.0f },
        { "mono",      "false",  0.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        p.setValueNotifyingHost (0.3f);
        setParameterFromPatchValue (p, c.stored);
        EXPECT_FLOAT_EQ (plain (processor, c.id), c.expected) << c.id << " " << c.stored.toString();
    }
}

// Shape index 0 belongs to masterLfo and index 1 to lfo2. Both get a shape that differs from the
// reset one beforehand, so shapes left over from the old sound would be noticed.
TEST_F (Patch, MissingOrWrongShapesLeaveTheResetShapes)
{
    processor.drawnShapeFromText (0, listOf (128, "0.5"));
    processor.steppedShapeFromText (1, listOf (16, "0.5"));

    // One bad entry does not spoil its neighbours: the three-point drawing is refused while the
    // stepped shape beside it is used, and a section that is plain text counts as missing.
    auto patch = parse (R"({"masterLfo": {"lfoSpeed": 2}, "lfo2": {"drawnShape": "1,2,3", "steppedShape": 4},
                           "lfo3": "not a section"})");
    // Replaces the number 4 from the JSON with a valid list of 16 steps.
    section (patch, "lfo2").getDynamicObject()->setProperty ("steppedShape", listOf (16, "0.25"));
    processor.applyPatch (patch);

    TessavinAudioProcessor fresh;
    EXPECT_EQ (processor.drawnShapeToText (0), fresh.drawnShapeToText (0));
    EXPECT_EQ (processor.drawnShapeToText (1), fresh.drawnShapeToText (1));
    EXPECT_EQ (processor.steppedShapeToText (0), listOf (16, "0.00000"));
    EXPECT_EQ (processor.steppedShapeToText (1), listOf (16, "0.25000"));
    EXPECT_FLOAT_EQ (plain (processor, "lfoSpeed"), 2.0f);
}

// The wrong count must lead to the same refusal for each kind of list, however long the text is.
TEST_F (Patch, ListsOfMillionsOfItemsLeaveTheResetValues)
{
    // A preset file with such lists once kept the message thread busy for minutes.
    const auto millions = juce::String::repeatedString ("1,", 5000000) + "1";
    // The sections must already exist as objects, because the setProperty calls below need an
    // object to write into.
    auto patch = parse (R"({"bank": {}, "masterLfo": {}, "lfo4": {}})");
    for (const char* list : { "levels", "levelsB", "lfoDepths", "lfoPositions", "lfoSpeeds", "envDepths" })
        section (patch, "bank").getDynamicObject()->setProperty (list, millions);
    section (patch, "masterLfo").getDynamicObject()->setProperty ("drawnShape", millions);
    section (patch, "lfo4").getDynamicObject()->setProperty ("steppedShape", millions);

    processor.applyPatch (patch);

    TessavinAudioProcessor fresh;
    // An empty object sends the comparison processor through the same reset, so any difference in
    // the captures comes from the oversized lists.
    fresh.applyPatch (parse ("{}"));
    EXPECT_EQ (toJson (processor.capturePatch()), toJson (fresh.capturePatch()));
}
