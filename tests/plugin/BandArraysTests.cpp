/*
 * Exercises the processor's fifty-slot band arrays and its four LFO shape tables: how writes are
 * clamped, what a reset leaves behind, how values become comma-separated text and return, and how
 * one spectrum is copied to the other. The tests write through setters or text readers, then read
 * back through getters, text writers or the raw shape tables. Many checks compare whole texts,
 * which makes equality good to four decimals for bands and five for shapes. Band indices run from
 * 0 to 49, while the harmonic parameters are numbered from 1.
 */
#include <gtest/gtest.h>

#include "plugin/TessavinAudioProcessor.h"

#include <climits>
#include <cmath>
#include <limits>

namespace
{
    class BandArrays : public ::testing::Test
    {
    protected:
        // Empty items are kept, so the size of the result is the number of commas plus one for a
        // text that has characters in it. The size checks below rely on that.
        juce::StringArray items (const juce::String& text) { return juce::StringArray::fromTokens (text, ",", ""); }

        // Turns the whole Level B array into one string, so a single comparison covers all fifty
        // bands to four decimals.
        juce::String levelsBText() { return TessavinAudioProcessor::joinBandValues ([this] (int b) { return processor.getLevelB (b); }); }

        // Commas go between items and not after the last one: fifty items give 49 commas. A test
        // that wants a trailing comma has to add it itself.
        static juce::String listOf (int count, const juce::String& item)
        {
            juce::StringArray texts;
            for (int i = 0; i < count; ++i)
                texts.add (item);
            return texts.joinIntoString (",");
        }

        // Takes the value in the parameter's own percent units and converts it, because
        // setValueNotifyingHost expects the normalised range 0 to 1. Numbers start at 1, so
        // harmonic 7 belongs to band index 6.
        void setHarmonic (int bandNumber, float percent)
        {
            auto* parameter = processor.parameters.getParameter (makeHarmonicParamId (bandNumber));
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (percent));
        }

        // GoogleTest builds a new fixture for each TEST_F, so changes made here do not leak from
        // one test into the next.
        TessavinAudioProcessor processor;
    };

    /** Counts gestures and value changes per parameter index. */
    struct GestureRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            // A change counts as inside a gesture while its index has begun and not ended.
            // Otherwise it is logged as "loose set", so one text search can find a change that
            // came without a gesture.
            events.add ((insideGesture.contains (index) ? "set " : "loose set ") + juce::String (index));
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            // A repeated begin does not add the index twice, so a single end is enough to close
            // it.
            insideGesture.addIfNotAlreadyThere (index);
            events.add ("begin " + juce::String (index));
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            insideGesture.removeFirstMatchingValue (index);
            events.add ("end " + juce::String (index));
        }

        juce::Array<int> insideGesture;
        // Kept in the order of arrival, which lets a test check the exact sequence of begin, set
        // and end.
        juce::StringArray events;
    };
}

TEST_F (BandArrays, IndicesOutsideTheBandsReadZeroAndWriteNothing)
{
    // One below the first band, the first two past the last, and both ends of int, where
    // arithmetic on the index could overflow before a range check.
    for (int band : { -1, 50, 51, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (band);
        processor.setBandLfoDepth (band, 0.7f);
        processor.setBandLfoPosition (band, 0.7f);
        processor.setBandLfoSpeed (band, 0.7f);
        processor.setBandSpectralDepth (band, 0.7f);
        processor.setLevelB (band, 0.7f);

        EXPECT_EQ (processor.getBandLfoDepth (band), 0.0f);
        EXPECT_EQ (processor.getBandLfoPosition (band), 0.0f);
        EXPECT_EQ (processor.getBandLfoSpeed (band), 0.0f);
        // The ratio is two to the power of the speed, so a speed of 0 reads as 1, the factor that
        // leaves a rate unchanged.
        EXPECT_EQ (processor.getBandLfoSpeedRatio (band), 1.0f);
        EXPECT_EQ (processor.getBandSpectralDepth (band), 0.0f);
        EXPECT_EQ (processor.getLevelB (band), 0.0f);
    }

    // Nothing in range moved either.
    EXPECT_EQ (levelsBText(), [] { TessavinAudioProcessor fresh; return TessavinAudioProcessor::joinBandValues ([&] (int b) { return fresh.getLevelB (b); }); }());
    // Band 49 is the last valid one. Had a write to band 50 been clamped to it instead of dropped,
    // 0.7 would show here.
    EXPECT_EQ (processor.getBandSpectralDepth (49), 1.0f);
}

TEST_F (BandArrays, SettersClampIntoEachArraysRange)
{
    // NaN compares false with every number, so a clamp made of plain comparisons could let it
    // through. The last row expects it to be stored as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // One input goes to all five setters, and the other columns hold what each getter must return.
    // Depth and speed span -1 to 1, the rest 0 to 1. The ratio follows the clamped speed: 2.0
    // becomes 1 and gives 2, while 0.5 gives the square root of 2.
    struct Case { float in, depth, position, speed, ratio, spectral, levelB; };
    const Case cases[] = {
        {  2.0f,  1.0f, 1.0f,  1.0f, 2.0f, 1.0f, 1.0f },
        { -1.0f, -1.0f, 0.0f, -1.0f, 0.5f, 0.0f, 0.0f },
        { -5.0f, -1.0f, 0.0f, -1.0f, 0.5f, 0.0f, 0.0f },
        {  0.5f,  0.5f, 0.5f,  0.5f, std::sqrt (2.0f), 0.5f, 0.5f },
        {  inf,   1.0f, 1.0f,  1.0f, 2.0f, 1.0f, 1.0f },
        { -inf,  -1.0f, 0.0f, -1.0f, 0.5f, 0.0f, 0.0f },
        {  nan,   0.0f, 0.0f,  0.0f, 1.0f, 0.0f, 0.0f },
    };

    // The rows share band 3, so their order matters. NaN comes after -inf, which left the depth at
    // -1; ignoring NaN instead of storing 0 would therefore be noticed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        processor.setBandLfoDepth (3, c.in);
        processor.setBandLfoPosition (3, c.in);
        processor.setBandLfoSpeed (3, c.in);
        processor.setBandSpectralDepth (3, c.in);
        processor.setLevelB (3, c.in);

        EXPECT_EQ (processor.getBandLfoDepth (3), c.depth);
        EXPECT_EQ (processor.getBandLfoPosition (3), c.position);
        EXPECT_EQ (processor.getBandLfoSpeed (3), c.speed);
        // The ratio comes from a power function, so it gets a tolerance of a few rounding steps.
        // The clamped values can be compared exactly.
        EXPECT_FLOAT_EQ (processor.getBandLfoSpeedRatio (3), c.ratio);
        EXPECT_EQ (processor.getBandSpectralDepth (3), c.spectral);
        EXPECT_EQ (processor.getLevelB (3), c.levelB);
    }
}

TEST_F (BandArrays, ResetGivesTheOneOverNSpectrumAndNeutralModulation)
{
    for (int b = 0; b < 50; ++b)
    {
        // Moves every slot away from its default first, so the checks after the reset cannot pass
        // on values that were there from the start.
        processor.setBandLfoDepth (b, -0.3f);
        processor.setBandLfoPosition (b, 0.3f);
        processor.setBandLfoSpeed (b, 0.3f);
        processor.setBandSpectralDepth (b, 0.3f);
        processor.setLevelB (b, 0.3f);
    }

    processor.resetBands();

    const auto levels = items (levelsBText());
    ASSERT_EQ (levels.size(), 50);
    // Each level is 1/n rounded to three decimals, then printed with four: 1/3 becomes 0.333 and
    // prints as 0.3330, 1/7 becomes 0.143.
    EXPECT_TRUE (levelsBText().startsWith ("1.0000,0.5000,0.3330,0.2500,0.2000,0.1670,0.1430,"));
    // Index 15 is the sixteenth band: 1/16 is 0.0625, which rounds up to 0.063.
    EXPECT_EQ (levels[15], "0.0630");
    EXPECT_EQ (levels[49], "0.0200");

    // The LFO depths reset to the same 1/n list as the levels, not to zero.
    EXPECT_EQ (TessavinAudioProcessor::joinBandValues ([this] (int b) { return processor.getBandLfoDepth (b); }),
               levelsBText());

    // In this loop the harmonic defaults are percentages looked up by a number that starts at 1,
    // so index 1 compares with harmonic 2: 50 percent, or 0.5.
    for (int b = 0; b < 50; ++b)
    {
        EXPECT_EQ (processor.getBandLfoPosition (b), 0.0f);
        EXPECT_EQ (processor.getBandLfoSpeed (b), 0.0f);
        EXPECT_EQ (processor.getBandLfoSpeedRatio (b), 1.0f);
        EXPECT_EQ (processor.getBandSpectralDepth (b), 1.0f);
        // Spectrum B starts equal to the Spectrum A defaults.
        EXPECT_FLOAT_EQ (processor.getLevelB (b), getHarmonicDefault (b + 1) / 100.0f);
    }
}

TEST_F (BandArrays, ShapeResetsGiveOneSineCycleAndFlatSteps)
{
    // Gives one LFO a flat 0.5 in both shape kinds, so the resets have something to overwrite.
    processor.drawnShapeFromText (2, listOf (128, "0.5"));
    processor.steppedShapeFromText (2, listOf (16, "0.5"));
    processor.resetDrawnShapes();
    processor.resetSteppedShapes();

    for (int lfo = 0; lfo < 4; ++lfo)
    {
        // The 128 points cover one cycle, so point i is the sine of 2 pi i / 128. Point 1 is
        // 0.04907 and point 32, a quarter of the way, is the peak.
        const auto drawn = items (processor.drawnShapeToText (lfo));
        ASSERT_EQ (drawn.size(), 128);
        EXPECT_TRUE (processor.drawnShapeToText (lfo).startsWith ("0.00000,0.04907,0.09802,0.14673,"));
        EXPECT_EQ (drawn[32], "1.00000");
        // Half a cycle is the sine of a rounded pi, which lands a hair below zero. The text keeps
        // that minus sign.
        EXPECT_EQ (drawn[64], "-0.00000");
        EXPECT_EQ (drawn[96], "-1.00000");
        EXPECT_EQ (processor.steppedShapeToText (lfo), listOf (16, "0.00000"));
    }

    // LFO indices run from 0 to 3. One outside gives an empty text, not the shape of the nearest
    // LFO.
    EXPECT_TRUE (processor.drawnShapeToText (4).isEmpty());
    EXPECT_TRUE (processor.steppedShapeToText (-1).isEmpty());
}

TEST_F (BandArrays, BandTextHasFourFixedDecimalsAndKeepsANegativeZerosSign)
{
    const float values[] = { 0.5f, 1.0f, -0.25f, -0.00001f, 0.12345678f, 0.0f };
    // Six values repeat over the fifty bands, so the seventh item is 0.5 again.
    const auto text = TessavinAudioProcessor::joinBandValues ([&] (int b) { return values[b % 6]; });
    // -0.00001 rounds to zero at four decimals but keeps its sign, and 0.12345678 rounds up to
    // 0.1235.
    EXPECT_TRUE (text.startsWith ("0.5000,1.0000,-0.2500,-0.0000,0.1235,0.0000,0.5000,"));
    EXPECT_FALSE (text.containsChar (' '));
    EXPECT_EQ (items (text).size(), 50);
}

TEST_F (BandArrays, ListsApplyOnlyWithExactlyFiftyItems)
{
    struct Case { const char* what; juce::String text; bool applied; };
    const Case cases[] = {
        { "empty",          "",                                 false },
        { "49 items",       listOf (49, "0.5"),                 false },
        { "51 items",       listOf (51, "0.5"),                 false },
        { "trailing comma", listOf (50, "0.5") + ",",           false },
        { "50 items",       listOf (50, "0.5"),                 true },
    };

    for (const auto& c : cases)
    {
        int calls = 0;
        // The callback must not run at all for a refused list. Callers pass setters here, so a
        // list refused halfway would leave an array partly overwritten. A trailing comma is
        // refused because it adds an empty 51st item.
        TessavinAudioProcessor::splitBandValues (c.text, [&] (int, float) { ++calls; });
        EXPECT_EQ (calls, c.applied ? 50 : 0) << c.what;
    }
}

TEST_F (BandArrays, ListsOfMillionsOfItemsAreTurnedDownWithoutSplittingThemWhole)
{
    // Splitting the whole text first made these take many minutes (a state or
    // preset could hold them); the reader now stops at the first item too many.
    const auto millions = juce::String::repeatedString ("0.5,", 5000000) + "0.5";
    // Both shapes as they were before the long lists, to show afterwards that neither reader
    // touched them.
    const auto fresh = processor.drawnShapeToText (0) + processor.steppedShapeToText (0);

    int calls = 0;
    TessavinAudioProcessor::splitBandValues (millions, [&] (int, float) { ++calls; });
    EXPECT_EQ (calls, 0);

    processor.drawnShapeFromText (0, millions);
    processor.steppedShapeFromText (0, millions);
    EXPECT_EQ (processor.drawnShapeToText (0) + processor.steppedShapeToText (0), fresh);

    // Long items are read whole: only the count is bounded, not the text.
    const auto longItem = "0." + juce::String::repeatedString ("5", 1000000);
    // The counter is still 0 from the refused list, so 50 here comes from this call alone. The
    // last item is over a million characters long.
    TessavinAudioProcessor::splitBandValues (listOf (49, "0.25") + "," + longItem, [&] (int, float) { ++calls; });
    EXPECT_EQ (calls, 50);
}

TEST_F (BandArrays, EveryItemThatIsNotAFiniteNumberReadsZero)
{
    struct Case { const char* item; float expected; };
    // An item must be a number from end to end: 1.5x gives 0, not 1.5, though spaces around it are
    // allowed. 1e999 overflows even a double and reads 0, while 1e300 fits a double and is held at
    // the largest float.
    const Case cases[] = {
        { "",      0.0f }, { "nan",  0.0f }, { "-nan", 0.0f }, { "inf",    0.0f }, { "-inf",  0.0f },
        { "1e999", 0.0f }, { "abc",  0.0f }, { "0x10", 0.0f }, { "0.5.1",  0.0f }, { "1.5x",  0.0f },
        { " 0.5 ", 0.5f }, { "-0.25", -0.25f }, { "1e-1", 0.1f }, { "+0.75", 0.75f }, { ".5", 0.5f },
        // Finite in double but not in float: saturates, so the setter's clamp keeps its sign.
        { "1e300", std::numeric_limits<float>::max() }, { "-1e300", -std::numeric_limits<float>::max() },
    };

    for (const auto& c : cases)
    {
        juce::StringArray texts;
        // The item under test sits in band 1 between ordinary values, so the checks on bands 0 and
        // 49 show that a bad item does not shift or spoil its neighbours.
        for (int b = 0; b < 50; ++b)
            texts.add (b == 1 ? juce::String (c.item) : "0.3");

        // -99 is not an expected result, so a band the callback skipped cannot pass as one that
        // was read as 0.
        std::array<float, 50> seen {};
        seen.fill (-99.0f);
        TessavinAudioProcessor::splitBandValues (texts.joinIntoString (","), [&] (int b, float v) { seen[(size_t) b] = v; });
        EXPECT_EQ (seen[1], c.expected) << "\"" << c.item << "\"";
        EXPECT_FLOAT_EQ (seen[0], 0.3f);
        EXPECT_FLOAT_EQ (seen[49], 0.3f);
    }
}

TEST_F (BandArrays, BandListsRoundTripToFourDecimals)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random (11);
    for (int b = 0; b < 50; ++b)
    {
        processor.setBandLfoDepth (b, random.nextFloat() * 2.0f - 1.0f);
        processor.setBandLfoPosition (b, random.nextFloat());
        processor.setBandLfoSpeed (b, random.nextFloat() * 2.0f - 1.0f);
        processor.setBandSpectralDepth (b, random.nextFloat());
        processor.setLevelB (b, random.nextFloat());
    }

    using Getter = float (TessavinAudioProcessor::*) (int) const;
    using Setter = void (TessavinAudioProcessor::*) (int, float);
    // Pairs each getter with its setter as member pointers, so the five arrays go through the same
    // round trip.
    const std::pair<Getter, Setter> arrays[] = {
        { &TessavinAudioProcessor::getBandLfoDepth,      &TessavinAudioProcessor::setBandLfoDepth },
        { &TessavinAudioProcessor::getBandLfoPosition,   &TessavinAudioProcessor::setBandLfoPosition },
        { &TessavinAudioProcessor::getBandLfoSpeed,      &TessavinAudioProcessor::setBandLfoSpeed },
        { &TessavinAudioProcessor::getBandSpectralDepth, &TessavinAudioProcessor::setBandSpectralDepth },
        { &TessavinAudioProcessor::getLevelB,            &TessavinAudioProcessor::setLevelB },
    };

    TessavinAudioProcessor other;
    for (const auto& [get, set] : arrays)
    {
        const auto text = TessavinAudioProcessor::joinBandValues ([&] (int b) { return (processor.*get) (b); });
        TessavinAudioProcessor::splitBandValues (text, [&] (int b, float v) { (other.*set) (b, v); });

        // Rounding to four decimals moves a value by at most half of 0.0001. The small extra term
        // leaves room for float rounding.
        for (int b = 0; b < 50; ++b)
            EXPECT_NEAR ((other.*get) (b), (processor.*get) (b), 0.00005f + 1.0e-7f) << b;
        // Writing the values that were read gives the same text again, so saving and loading
        // repeatedly does not make them drift.
        EXPECT_EQ (TessavinAudioProcessor::joinBandValues ([&] (int b) { return (other.*get) (b); }), text);
    }

    // The ratio is in none of the texts. The speed setter must derive it anew when the list is
    // read.
    for (int b = 0; b < 50; ++b)
        EXPECT_FLOAT_EQ (other.getBandLfoSpeedRatio (b), std::pow (2.0f, other.getBandLfoSpeed (b)));
}

TEST_F (BandArrays, ShapesRoundTripToFiveDecimalsAndClamp)
{
    juce::Random random (5);
    juce::StringArray drawn, steps;
    // Six decimals, one more than the shape text keeps, so the round trip below has something to
    // round away.
    for (int i = 0; i < 128; ++i)
        drawn.add (juce::String (random.nextFloat() * 2.0f - 1.0f, 6));
    for (int i = 0; i < 16; ++i)
        steps.add (juce::String (random.nextFloat() * 2.0f - 1.0f, 6));
    // One value beyond each end of the range -1 to 1: 2.5 must be stored as 1 and -7 as -1.
    drawn.set (7, "2.5");
    steps.set (3, "-7");

    for (int lfo = 0; lfo < 4; ++lfo)
    {
        processor.drawnShapeFromText (lfo, drawn.joinIntoString (","));
        processor.steppedShapeFromText (lfo, steps.joinIntoString (","));
    }

    EXPECT_EQ (processor.lfoShapes.drawn[1][7], 1.0f);
    EXPECT_EQ (processor.lfoShapes.stepped[2][3], -1.0f);
    // Reading keeps the sixth decimal. Rounding to five comes later, when the shape is written out
    // as text.
    EXPECT_NEAR (processor.lfoShapes.drawn[3][100], drawn[100].getFloatValue(), 1.0e-6f);

    TessavinAudioProcessor other;
    for (int lfo = 0; lfo < 4; ++lfo)
    {
        other.drawnShapeFromText (lfo, processor.drawnShapeToText (lfo));
        other.steppedShapeFromText (lfo, processor.steppedShapeToText (lfo));
        EXPECT_EQ (other.drawnShapeToText (lfo), processor.drawnShapeToText (lfo));
        EXPECT_EQ (other.steppedShapeToText (lfo), processor.steppedShapeToText (lfo));
        // Half of the fifth decimal is 0.000005, the most that the text can move a point.
        for (int i = 0; i < 128; ++i)
            EXPECT_NEAR (other.lfoShapes.drawn[(size_t) lfo][(size_t) i], processor.lfoShapes.drawn[(size_t) lfo][(size_t) i], 5.0e-6f + 1.0e-7f);
    }
}

TEST_F (BandArrays, ShapeTextsWithTheWrongCountOrLfoChangeNothing)
{
    const auto before = processor.drawnShapeToText (0) + processor.steppedShapeToText (0);

    // One item short, one too many and none at all. The stepped reader is also given 128 items,
    // the right length for the other shape kind.
    processor.drawnShapeFromText (0, listOf (127, "0.5"));
    processor.drawnShapeFromText (0, listOf (129, "0.5"));
    processor.drawnShapeFromText (0, "");
    processor.steppedShapeFromText (0, listOf (15, "0.5"));
    processor.steppedShapeFromText (0, listOf (128, "0.5"));
    EXPECT_EQ (processor.drawnShapeToText (0) + processor.steppedShapeToText (0), before);

    for (int lfo : { -1, 4, 100 })
    {
        processor.drawnShapeFromText (lfo, listOf (128, "0.5"));
        processor.steppedShapeFromText (lfo, listOf (16, "0.5"));
    }
    // A new processor has the same shapes in all four LFOs, so the text taken from LFO 0 serves to
    // check each of them.
    for (int lfo = 0; lfo < 4; ++lfo)
    {
        EXPECT_EQ (processor.drawnShapeToText (lfo) + processor.steppedShapeToText (lfo), before);
    }

    // A bad item in a list of the right length reads 0, never NaN.
    processor.drawnShapeFromText (1, listOf (127, "0.5") + ",nan");
    // The length was right, so the list is applied: the bad last item becomes 0 and the good ones
    // stay.
    EXPECT_EQ (processor.lfoShapes.drawn[1][127], 0.0f);
    EXPECT_EQ (processor.lfoShapes.drawn[1][0], 0.5f);
}

TEST_F (BandArrays, SpectrumCopiesGoBothWays)
{
    setHarmonic (7, 14.3f);
    processor.copySpectrumAToB();
    // The copy turns percent into a fraction: 14.3 percent on harmonic 7 becomes 0.143 at band
    // index 6.
    EXPECT_FLOAT_EQ (processor.getLevelB (6), 0.143f);
    EXPECT_FLOAT_EQ (processor.getLevelB (0), 1.0f);

    // Band 0 differs from the others, so a copy shifted by one band would show up in harmonic 1.
    for (int b = 0; b < 50; ++b)
        processor.setLevelB (b, 0.5f);
    processor.setLevelB (0, 0.25f);

    GestureRecorder recorder;
    processor.addListener (&recorder);
    processor.copySpectrumBToA();
    processor.removeListener (&recorder);

    // The raw value is in percent, so level 0.25 must arrive as 25.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("harmonic1")->load(), 25.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("harmonic50")->load(), 50.0f);

    // One gesture per band, with its value change inside it.
    const int harmonic1 = processor.parameters.getParameter ("harmonic1")->getParameterIndex();
    EXPECT_EQ (recorder.events[0], "begin " + juce::String (harmonic1));
    EXPECT_EQ (recorder.events[1], "set " + juce::String (harmonic1));
    EXPECT_EQ (recorder.events[2], "end " + juce::String (harmonic1));
    // Fifty bands times begin, set and end. Harmonic 2 is counted too, although it was already at
    // 50 percent.
    EXPECT_EQ (recorder.events.size(), 150);
    EXPECT_FALSE (recorder.events.joinIntoString ("|").contains ("loose"));
}
