/*
 * Saves a processor's state, restores it into another and checks what arrives, from a clean round
 * trip down to states that are damaged, foreign or far too large. Most tests fill one processor
 * with a reproducible scrambled sound, take its state as bytes or XML, change the part under test
 * and load the result into a second processor. They then compare the two, or compare the second
 * with itself before the load. Two outcomes are kept apart: a bad value or list falls back on its
 * own while the rest restores, but a state refused as a whole must leave the sound, the preset id
 * and the effects untouched.
 */
#include <gtest/gtest.h>

#include "tests/plugin/SoundFixture.h"

#include <set>

using namespace SoundFixture;

namespace
{
    // The test framework builds a new fixture for each test, so both processors start fresh and no
    // test sees the sound of another.
    class PluginState : public ::testing::Test
    {
    protected:
        juce::MemoryBlock save (TessavinAudioProcessor& p)
        {
            juce::MemoryBlock blob;
            p.getStateInformation (blob);
            return blob;
        }

        void load (TessavinAudioProcessor& p, const juce::MemoryBlock& blob)
        {
            p.setStateInformation (blob.getData(), (int) blob.getSize());
        }

        /** A scrambled processor's state as XML, for tests that edit the text. */
        std::unique_ptr<juce::XmlElement> scrambledXml()
        {
            // The seed is fixed, so repeated calls scramble the same way. The call changes source
            // as well, and tests that compare target with source afterwards depend on that.
            juce::Random random (99);
            scrambleSound (source, random);
            const auto blob = save (source);
            return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        }

        juce::MemoryBlock blobOf (const juce::XmlElement& xml)
        {
            juce::MemoryBlock blob;
            // Wraps the edited XML in the same binary envelope that getXmlFromBinary reads, so an
            // edited state reaches the processor the way a saved one does.
            juce::AudioProcessor::copyXmlToBinary (xml, blob);
            return blob;
        }

        /** Everything a restore can touch, as one comparable text. */
        juce::String snapshot (TessavinAudioProcessor& p)
        {
            return toJson (p.capturePatch()) + "|" + p.currentPresetId
                   + "|" + juce::String (plain (p, "voiceCount")) + "|" + juce::String (plain (p, "performX"));
        }

        // Joins the items with commas and leaves none at the end: a count of 3 and "0.5" give
        // "0.5,0.5,0.5". The count is exact, which the tests with one item too few or too many
        // need.
        static juce::String listOf (int count, const juce::String& item)
        {
            juce::StringArray texts;
            for (int i = 0; i < count; ++i)
                texts.add (item);
            return texts.joinIntoString (",");
        }

        TessavinAudioProcessor source, target;
    };
}

TEST_F (PluginState, RoundTripRestoresEverythingAndGivesTheSameBytes)
{
    juce::Random random (2024);
    scrambleSound (source, random);
    const auto blob = save (source);

    load (target, blob);

    for (auto* p : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        // Compared exactly, unlike the bands below: parameter values must come through the text
        // with no loss at all.
        EXPECT_EQ (plain (target, id), plain (source, id)) << id;
    }

    for (int b = 0; b < 50; ++b)
    {
        // Band values are stored with four decimals, so they can be off by half of the last one,
        // 0.00005. The extra 1.0e-7 covers float rounding.
        EXPECT_NEAR (target.getLevelB (b), source.getLevelB (b), 0.00005f + 1.0e-7f);
        EXPECT_NEAR (target.getBandLfoDepth (b), source.getBandLfoDepth (b), 0.00005f + 1.0e-7f);
        EXPECT_NEAR (target.getBandLfoPosition (b), source.getBandLfoPosition (b), 0.00005f + 1.0e-7f);
        EXPECT_NEAR (target.getBandLfoSpeed (b), source.getBandLfoSpeed (b), 0.00005f + 1.0e-7f);
        EXPECT_NEAR (target.getBandSpectralDepth (b), source.getBandSpectralDepth (b), 0.00005f + 1.0e-7f);
    }

    for (int lfo = 0; lfo < 4; ++lfo)
    {
        EXPECT_EQ (target.drawnShapeToText (lfo), source.drawnShapeToText (lfo));
        EXPECT_EQ (target.steppedShapeToText (lfo), source.steppedShapeToText (lfo));
    }

    EXPECT_EQ (target.currentPresetId, "c0ffee42");
    // The rounding happens only once. Values already cut to their stored decimals print the same
    // again, so saving the restored sound must give identical bytes.
    EXPECT_EQ (save (target), blob);

    // A third instance restored from the second gives the same bytes again.
    TessavinAudioProcessor third;
    load (third, save (target));
    EXPECT_EQ (save (third), blob);
}

TEST_F (PluginState, BlobIsTheFrameworksXmlEnvelope)
{
    source.resetPatchParameters();   // the default band lists, not the start-up sound's
    source.currentPresetId = "0123abcd";
    const auto blob = save (source);
    // Four bytes of marker, four of length and one closing zero make nine, so a state with any
    // text in it has to be longer.
    ASSERT_GT (blob.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length is stored low byte first and counts the text alone, which is why the nine bytes
    // of envelope are added back below.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ ((size_t) length + 9, blob.getSize());
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = stateXmlText (blob);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    EXPECT_EQ (xml->getStringAttribute ("presetId"), "0123abcd");
    // The 199 parameters come first, then one element for the bands and one for the LFO shapes. A
    // new parameter changes this count and the indices used below.
    ASSERT_EQ (xml->getNumChildElements(), 199 + 2);
    std::set<juce::String> ids;
    for (int i = 0; i < 199; ++i)
    {
        auto* param = xml->getChildElement (i);
        EXPECT_TRUE (param->hasTagName ("PARAM"));
        EXPECT_TRUE (param->hasAttribute ("value"));
        ids.insert (param->getStringAttribute ("id"));
    }
    // The set drops repeats, so a size of 199 shows that no id was saved twice.
    EXPECT_EQ (ids.size(), 199u);
    EXPECT_EQ (ids.count ("morph"), 1u);

    auto* bands = xml->getChildElement (199);
    ASSERT_TRUE (bands->hasTagName ("Bands"));
    ASSERT_EQ (bands->getNumAttributes(), 5);
    const char* bandNames[] = { "levelsB", "lfoDepth", "lfoPosition", "lfoSpeed", "spectralDepth" };
    // The order of the attributes matters too, since equal sounds are expected to give equal
    // bytes.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (bands->getAttributeName (i), bandNames[i]);
    // Band lists print four decimals and shape lists five, trailing zeros included.
    EXPECT_TRUE (bands->getStringAttribute ("levelsB").startsWith ("1.0000,0.5000,0.3330,"));
    EXPECT_EQ (bands->getStringAttribute ("lfoPosition"), listOf (50, "0.0000"));

    auto* shapes = xml->getChildElement (200);
    ASSERT_TRUE (shapes->hasTagName ("LfoShapes"));
    ASSERT_EQ (shapes->getNumAttributes(), 8);
    const char* shapeNames[] = { "lfo1", "lfo1Steps", "lfo2", "lfo2Steps", "lfo3", "lfo3Steps", "lfo4", "lfo4Steps" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (shapes->getAttributeName (i), shapeNames[i]);
    EXPECT_TRUE (shapes->getStringAttribute ("lfo3").startsWith ("0.00000,0.04907,"));
    EXPECT_EQ (shapes->getStringAttribute ("lfo4Steps"), listOf (16, "0.00000"));

    // Parameter values in their own units: a choice as its index, a bool as 0 or 1.
    setPlain (source, "lfo2Target1", 4.0f);
    setPlain (source, "mono", 1.0f);
    setPlain (source, "sustain", 0.25f);
    // Whole numbers are written without a decimal point, so the index 4 has to read "4" and not
    // "4.0".
    const auto edited = juce::parseXML (stateXmlText (save (source)));
    EXPECT_EQ (edited->getChildByAttribute ("id", "lfo2Target1")->getStringAttribute ("value"), "4");
    EXPECT_EQ (edited->getChildByAttribute ("id", "mono")->getStringAttribute ("value"), "1");
    EXPECT_EQ (edited->getChildByAttribute ("id", "sustain")->getStringAttribute ("value"), "0.25");
}

TEST_F (PluginState, TheRestoredParameterTreeCarriesOnlyParameters)
{
    juce::Random random (5);
    scrambleSound (source, random);
    load (target, save (source));

    // The preset id, the bands and the shapes travel in the same XML, but belong to the processor
    // and not to the parameter tree. They must be taken out on restore, which leaves just the 199
    // parameters.
    const auto tree = target.parameters.copyState();
    EXPECT_FALSE (tree.hasProperty ("presetId"));
    EXPECT_FALSE (tree.getChildWithName ("Bands").isValid());
    EXPECT_FALSE (tree.getChildWithName ("LfoShapes").isValid());
    EXPECT_EQ (tree.getNumChildren(), 199);
}

TEST_F (PluginState, AMissingPresetIdFallsBack)
{
    for (const auto* mode : { "empty", "missing" })
    {
        auto xml = scrambledXml();
        if (juce::String (mode) == "empty")
            xml->setAttribute ("presetId", "");
        else
            xml->removeAttribute ("presetId");

        // Set to something else before each load, so an id that was simply left alone cannot pass
        // for the fallback.
        target.currentPresetId = "something";
        load (target, blobOf (*xml));
        EXPECT_EQ (target.currentPresetId, "9e65f3ac") << mode;
    }
}

TEST_F (PluginState, AStateWithoutVoiceCountOrMorphPlaysAllVoicesAndSpectrumA)
{
    auto xml = scrambledXml();
    // The second argument deletes the element as well as detaching it.
    xml->removeChildElement (xml->getChildByAttribute ("id", "voiceCount"), true);
    xml->removeChildElement (xml->getChildByAttribute ("id", "morph"), true);

    // Both start away from the expected result, 1 against 5 voices and 0.7 against 0. A restore
    // that skipped the absent parameters would leave these values behind and fail.
    setPlain (target, "voiceCount", 1.0f);
    setPlain (target, "morph", 0.7f);
    load (target, blobOf (*xml));

    EXPECT_EQ (plain (target, "voiceCount"), 5.0f);
    EXPECT_EQ (plain (target, "morph"), 0.0f);
    EXPECT_EQ (plain (target, "attack"), plain (source, "attack"));
}

TEST_F (PluginState, MalformedListsFallBackToTheirDefaults)
{
    auto xml = scrambledXml();
    auto* bands = xml->getChildByName ("Bands");
    // A band list needs exactly 50 items, so this one is one short and the next one is one too
    // long. Both are dropped as a whole.
    bands->setAttribute ("levelsB", listOf (49, "0.5"));
    bands->setAttribute ("lfoDepth", listOf (51, "0.5"));
    bands->removeAttribute ("lfoSpeed");
    // Here the count is right, 49 plus 1, and only the last item is no number. The list is kept
    // and that one band becomes 0, as the check on band 49 below expects.
    bands->setAttribute ("spectralDepth", listOf (49, "0.5") + ",nan");
    auto* shapes = xml->getChildByName ("LfoShapes");
    shapes->setAttribute ("lfo2", listOf (127, "0.5"));
    shapes->setAttribute ("lfo3Steps", "");

    load (target, blobOf (*xml));

    TessavinAudioProcessor fresh;
    // A new processor starts with a sound of its own, so its bands are reset to get the plain
    // defaults to compare with.
    fresh.resetBands();
    for (int b = 0; b < 50; ++b)
    {
        // Spectrum B is the copy of the restored Spectrum A.
        EXPECT_FLOAT_EQ (target.getLevelB (b), juce::jlimit (0.0f, 1.0f, plain (source, makeHarmonicParamId (b + 1)) * 0.01f));
        EXPECT_EQ (target.getBandLfoDepth (b), fresh.getBandLfoDepth (b));
        EXPECT_EQ (target.getBandLfoSpeed (b), 0.0f);
        EXPECT_EQ (target.getBandLfoSpeedRatio (b), 1.0f);
        // The position list was not edited, so it must arrive as saved although its neighbours
        // fell back.
        EXPECT_NEAR (target.getBandLfoPosition (b), source.getBandLfoPosition (b), 0.00005f + 1.0e-7f);
        EXPECT_FLOAT_EQ (target.getBandSpectralDepth (b), b == 49 ? 0.0f : 0.5f);
    }

    // Shapes are indexed from 0 here but named from 1 in the XML, so "lfo2" is shape 1 and
    // "lfo3Steps" belongs to shape 2.
    EXPECT_EQ (target.drawnShapeToText (1), fresh.drawnShapeToText (1));
    EXPECT_EQ (target.steppedShapeToText (2), listOf (16, "0.00000"));
    EXPECT_EQ (target.drawnShapeToText (0), source.drawnShapeToText (0));
}

TEST_F (PluginState, ParameterValuesThatAreNoFiniteNumberReadAsTheDefault)
{
    struct Case { const char* id; const char* stored; float expected; };
    // Two kinds of input. Text that gives no finite number takes the default: "1e999" overflows to
    // infinity and "6,5" has a comma. A finite number outside the range goes to the nearest end
    // instead, so 1e9 becomes 25 and -7 becomes -2. Blanks around a number are accepted.
    const Case cases[] = {
        { "sustain",     "nan",    0.8f },
        { "decay",       "inf",    0.2f },
        { "release",     "-inf",   0.35f },
        { "bandCount",   "1e999",  50.0f },
        { "spectralSlope", "6,5",  12.0f },
        { "character",   "",       0.0f },
        { "lfoSteps",    "twelve", 8.0f },
        { "detune",      "1e9",    25.0f },
        { "octave",      "-7",     -2.0f },
        { "chorus",      " 2.5 ",  2.5f },
    };

    auto xml = scrambledXml();
    for (const auto& c : cases)
        xml->getChildByAttribute ("id", c.id)->setAttribute ("value", c.stored);

    load (target, blobOf (*xml));

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (plain (target, c.id), c.expected) << c.id << " \"" << c.stored << "\"";
    EXPECT_TRUE (soundIsWellFormed (target));
}

TEST_F (PluginState, InputThatIsNotOursChangesNothing)
{
    juce::Random random (17);
    // The target gets a sound of its own first, so that a fall back to defaults would show up as a
    // change too.
    scrambleSound (target, random);
    target.currentPresetId = "keepme00";
    // Cleared by hand so that a request seen later can only come from one of the loads below.
    target.fxChain.resetRequested = false;
    const auto before = snapshot (target);

    const auto good = save (source);
    juce::MemoryBlock randomBytes (4096);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) random.nextInt (256);

    // The header still states the full length, while only half of the bytes are there.
    const juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    auto invalidUtf8 = good;
    invalidUtf8[good.getSize() - 12] = (char) 0xe2; // a three-byte lead followed by ASCII

    // Each entry is wrong in its own way. The eight bytes are a header with no text behind it, the
    // lower-case one differs from a good state only in its tag name, and the last but one is good
    // text without the envelope.
    const std::pair<const char*, juce::MemoryBlock> inputs[] = {
        { "empty",          juce::MemoryBlock() },
        { "eight bytes",    juce::MemoryBlock (good.getData(), 8) },
        { "random bytes",   randomBytes },
        { "truncated",      truncated },
        { "invalid UTF-8",  invalidUtf8 },
        { "other plug-in",  stateBlobOf ("<OtherSynth><PARAM id=\"sustain\" value=\"0.1\"/></OtherSynth>") },
        { "tag in lower case", stateBlobOf (stateXmlText (good).replace ("PARAMETERS", "parameters")) },
        { "XML as text",    juce::MemoryBlock (stateXmlText (good).toRawUTF8(), stateXmlText (good).getNumBytesAsUTF8()) },
        { "length zero",    [&good] { auto b = good; b[4] = b[5] = b[6] = b[7] = 0; return b; }() },
    };

    for (const auto& [what, blob] : inputs)
    {
        load (target, blob);
        EXPECT_EQ (snapshot (target), before) << what;
        EXPECT_FALSE (target.fxChain.resetRequested.load()) << what;
    }

    // A null pointer with a size that claims data: the size alone must not lead to a read.
    target.setStateInformation (nullptr, 100);
    EXPECT_EQ (snapshot (target), before);
}

TEST_F (PluginState, CraftedStatesAreRefusedBeforeTheyAreParsed)
{
    // Each of these once crashed the host (the XML reader ran its stack out),
    // kept it busy for seconds and saved the junk again, or restored a sound
    // from a state no version of the instrument wrote.
    const auto scrambleTarget = [this]
    {
        juce::Random random (23);
        scrambleSound (target, random);
        target.fxChain.resetRequested = false;
    };
    scrambleTarget();
    const auto before = snapshot (target);

    const auto good = stateXmlText (save (source));
    // Puts the extra text right before the bands and leaves the rest of a good state as it was, so
    // the insert is the only ground for refusing it.
    const auto beforeBands = [&good] (const juce::String& insert) { return good.replace ("<Bands ", insert + "<Bands "); };
    // Opens and closes the same number of elements, so the text is well formed and only its depth
    // is at issue: 2 levels give one element inside another.
    const auto nested = [] (int levels) { return juce::String::repeatedString ("<PARAM>", levels) + juce::String::repeatedString ("</PARAM>", levels); };

    const std::pair<const char*, juce::String> states[] = {
        { "100,000 nested elements",        beforeBands (nested (100000)) },
        { "10,000 nested elements",         beforeBands (nested (10000)) },
        { "100,000 unclosed elements",      beforeBands (juce::String::repeatedString ("<PARAM>", 100000)) },
        { "one level deeper than we write", beforeBands ("<PARAM id=\"sustain\" value=\"0.1\"><PARAM id=\"attack\" value=\"1\"/></PARAM>") },
        { "more than a megabyte",           beforeBands ("<Padding text=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/>") },
        { "a document type with entities",  "<!DOCTYPE PARAMETERS [<!ENTITY e \"<PARAM id='sustain' value='0.1'/>\">]>"
                                            + good.replace ("<Bands ", "&e;<Bands ") },
    };

    for (const auto& [what, text] : states)
    {
        scrambleTarget();
        load (target, rawStateBlobOf (text));
        // Compared inside EXPECT_TRUE, so a failure prints the name of the case and not two very
        // long texts.
        EXPECT_TRUE (snapshot (target) == before) << what;
        EXPECT_FALSE (target.fxChain.resetRequested.load()) << what;
    }

    // The state as we write it, with a comment and blanks a tool may add, still restores.
    load (target, rawStateBlobOf (good.replace ("<Bands ", "<!-- kept by a tool -->\r\n  <Bands ")));
    // The target still holds the scrambled sound from the loop, so matching the source shows that
    // this state really was loaded.
    EXPECT_TRUE (snapshot (target) == snapshot (source));
}

TEST_F (PluginState, AListOfHundredsOfThousandsOfItemsIsTurnedDownAtOnce)
{
    // Just under the size a state may have: every list item past the 50th is
    // one too many, and reading stops there instead of splitting the whole text.
    auto xml = scrambledXml();
    // That is 300,001 items of two characters each, about 600,000 bytes, and the shape list adds
    // some 200,000 more.
    xml->getChildByName ("Bands")->setAttribute ("lfoDepth", juce::String::repeatedString ("0,", 300000) + "0");
    xml->getChildByName ("LfoShapes")->setAttribute ("lfo2", juce::String::repeatedString ("0,", 100000) + "0");
    // Over this size the state could be refused as a whole, and the test would no longer reach the
    // reading of the lists.
    ASSERT_LT (blobOf (*xml).getSize(), 1u << 20);

    load (target, blobOf (*xml));

    TessavinAudioProcessor fresh;
    fresh.resetBands();
    for (int b = 0; b < 50; ++b)
        EXPECT_EQ (target.getBandLfoDepth (b), fresh.getBandLfoDepth (b)) << b;
    EXPECT_EQ (target.drawnShapeToText (1), fresh.drawnShapeToText (1));
    EXPECT_EQ (plain (target, "attack"), plain (source, "attack")) << "the rest of the state restores";
}

TEST_F (PluginState, RestoreRequestsAnEffectsReset)
{
    // Cleared first, so the request seen afterwards must come from the restore and not from
    // building the processor.
    target.fxChain.resetRequested = false;
    load (target, save (source));
    EXPECT_TRUE (target.fxChain.resetRequested.load());
}

TEST_F (PluginState, TheStandaloneAppKeepsItsSoundButToolsCanRestore)
{
    juce::Random random (6);
    scrambleSound (source, random);
    const auto blob = save (source);

    // The wrapper type is picked up when a processor is constructed, so it is set just before and
    // put back right after. Otherwise, processors built later on would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TessavinAudioProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (standalone.wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    const auto before = snapshot (standalone);
    // This goes through setStateInformation, the call a host makes, and the standalone app must
    // ignore it.
    load (standalone, blob);
    EXPECT_EQ (snapshot (standalone), before);

    // The same bytes given to restoreState directly do take effect, which shows that the call
    // above was ignored because of its route and not because of its content.
    standalone.restoreState (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (save (standalone), blob);
}
