/*
 * Pins down how numbers become text and are read back while the CommaDecimalLocale fixture is
 * active. The fixture tests go from the number helpers, through shape descriptions, to a round
 * trip of a whole processor through its binary state and its patch. In that round trip a source
 * processor writes and separate ones read, so a value can only arrive through the text. The two
 * plain tests at the end hold the parsing and formatting rules that the rest relies on.
 */
#include <gtest/gtest.h>

#include "plugin/HarmonicShapes.h"
#include "plugin/NumberText.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/TestProcessorStub.h"
#include "tests/plugin/CommaDecimalLocale.h"

TEST_F (CommaDecimalLocale, NumberTextKeepsItsPoint)
{
    EXPECT_EQ (formatFixed (0.25, 4), "0.2500");
    EXPECT_EQ (formatFixed (-1.0, 5), "-1.00000");
    EXPECT_EQ (formatShortest (30.5), "30.5");
    EXPECT_EQ (parseFiniteNumber ("12.5"), 12.5);

    // Parameter text typed by a user is read the same way too.
    TestProcessorStub processor;
    auto* slope = processor.parameters.getParameter ("spectralSlope");
    ASSERT_NE (slope, nullptr);
    const auto range = processor.parameters.getParameterRange ("spectralSlope");
    // getValueForText returns a normalised value, so it goes back through the range before it is
    // compared in the parameter's own units.
    EXPECT_NEAR (range.convertFrom0to1 (slope->getValueForText ("6.5")), 6.5f, 1.0e-4f);
}

TEST_F (CommaDecimalLocale, ShapeDescriptionsKeepTheirPoint)
{
    ShapeParameters wave;
    // Three is described as 1.5 cycles, which gives the text a decimal point to check.
    wave.cycles = 3;
    wave.phaseDegrees = 180;
    EXPECT_EQ (describeShape (shapeWave, wave), "Wave (1.5 cycles, 180 degrees)");
}

TEST_F (CommaDecimalLocale, SavedStateAndPatchesKeepTheirPoint)
{
    TessavinAudioProcessor source;
    source.resetPatchParameters();   // from the defaults, not the start-up sound
    auto* sustain = source.parameters.getParameter ("sustain");
    // The host-facing setter takes 0 to 1, hence the conversion from 0.25 first.
    sustain->setValueNotifyingHost (sustain->convertTo0to1 (0.25f));
    source.setBandLfoDepth (0, -0.25f);
    // 127 repeats plus the last value make 128 points, so index 127, read back below, is the final
    // one.
    source.drawnShapeFromText (0, juce::String::repeatedString ("0.5,", 127) + "0.5");

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "sustain")->getStringAttribute ("value"), "0.25");
    // The state writes four decimals for depths; the second entry is the untouched depth of the
    // next band.
    EXPECT_TRUE (xml->getChildByName ("Bands")->getStringAttribute ("lfoDepth").startsWith ("-0.2500,0.5000,"));
    EXPECT_TRUE (xml->getChildByName ("LfoShapes")->getStringAttribute ("lfo1").startsWith ("0.50000,0.50000,"));

    TessavinAudioProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (target.parameters.getRawParameterValue ("sustain")->load(), 0.25f);
    EXPECT_FLOAT_EQ (target.getBandLfoDepth (0), -0.25f);
    EXPECT_FLOAT_EQ (target.lfoShapes.drawn[0][127], 0.5f);

    const auto patch = source.capturePatch();
    EXPECT_EQ ((double) patch["ampEnv"]["sustain"], 0.25);
    // Patches use the short form, so -0.25 appears here where the state has -0.2500.
    EXPECT_TRUE (patch["bank"]["lfoDepths"].toString().startsWith ("-0.25,0.5,0.333,"));

    TessavinAudioProcessor applied;
    applied.applyPatch (patch);
    EXPECT_FLOAT_EQ (applied.parameters.getRawParameterValue ("sustain")->load(), 0.25f);
    EXPECT_FLOAT_EQ (applied.getBandLfoDepth (0), -0.25f);
}

TEST (NumberText, ReadsOnlyWholeFiniteNumbers)
{
    struct Case { const char* text; std::optional<double> expected; };
    // Blanks around a number are accepted, but leftover characters are not. 1e999 is well formed
    // yet overflows a double, so it counts as no number.
    const Case cases[] = {
        { "0", 0.0 }, { "-0.75", -0.75 }, { "+2", 2.0 }, { " 1e3 ", 1000.0 }, { "0.0001", 0.0001 },
        { "", std::nullopt }, { "nan", std::nullopt }, { "inf", std::nullopt }, { "-inf", std::nullopt },
        { "1,5", std::nullopt }, { "1.5x", std::nullopt }, { "x", std::nullopt }, { "1e999", std::nullopt },
        { "--1", std::nullopt }, { "+", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseFiniteNumber (c.text), c.expected) << "\"" << c.text << "\"";
}

TEST (NumberText, FormatsFixedAndShortest)
{
    EXPECT_EQ (formatFixed (1.0 / 3.0, 4), "0.3333");
    EXPECT_EQ (formatFixed (0.00004, 4), "0.0000");
    // NaN is written as zero, since the parser above would refuse "nan".
    EXPECT_EQ (formatFixed (std::nan (""), 2), "0.00");
    EXPECT_EQ (formatShortest (0.1), "0.1");
    // The comparison is exact: the shortest text must still carry enough digits to give back the
    // same double.
    EXPECT_EQ (parseFiniteNumber (formatShortest (1.0 / 3.0)), 1.0 / 3.0);
}
