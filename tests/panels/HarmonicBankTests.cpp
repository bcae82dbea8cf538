// The harmonic bank on its own, with a real processor: the row layout in its
// three modes, writing bands in each of the six views (by mouse, by shape, by
// random blend), the status and hover texts, the band-count edge line on a
// hand-stepped clock, the live values against what the engine plays, and the
// bar drawing in the flat and the Hardware schemes.

#include "editor/HelpTexts.h"
#include "editor/TessavinLookAndFeel.h"
#include "panels/HarmonicBank.h"
#include "plugin/HarmonicShapes.h"
#include "tests/RenderFixture.h"
#include "tests/editor/RecordingContext.h"
#include "tests/panels/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    // Holds a bank on a real processor with a hand-stepped clock and a log of the status messages
    // it posts. Tests act through the bank's mouse handlers or write to the processor directly,
    // then compare the stored values with the bars. Nothing runs on a timer here: changes made
    // behind the bank's back are picked up when a test calls refreshLiveValues, directly or
    // through tick.
    struct BankTest : public ::testing::Test
    {
        BankTest()
        {
            render.usePlainPatch();
            bank = std::make_unique<HarmonicBank> (processor);
            bank->edgeOverlay.clock = clock.function();
            bank->onStatus = status.callback();
            // The pixel values expected below follow from this size: 442 px less 2 px at the top
            // and bottom leaves 438 px for fitted rows, and 330 px less the 28-px number column
            // leaves 302 px for the bars.
            bank->setBounds (0, 0, 330, 442);
        }

        juce::Component& content() { return bank->getContent(); }

        /** The y of a band's row centre in content coordinates. */
        float rowCentre (int band) const
        {
            // Bands count upwards from the bottom edge. With fifty fitted rows, band index 0 has
            // its centre at 442 - 2 - 0.5 * 8.76 = 435.62. The height, pad and row height are read
            // afresh, so the result holds only until the next layout change.
            return (float) bank->getContent().getHeight() - bank->bottomPad - ((float) band + 0.5f) * bank->rowHeight;
        }

        /** The x in content coordinates where a drawn value 0..1 lands. */
        float xFor (float value) const
        {
            const auto w = (float) bank->getContent().getWidth();
            // The inverse of what the bank does with a pointer position. The first 28 px belong to
            // the band numbers, so in a 330-px content 0.5 lands at 28 + 151 = 179. The scrolling
            // layout has narrower content, which is why the width is read from it.
            return 28.0f + value * (w - 28.0f);
        }

        // These call the bank's handlers directly, with positions relative to the content
        // component. A stroke therefore needs its press, drags and release in that order, as the
        // bank keeps the stroke's state between the calls.
        void press (juce::Point<float> p) { bank->mouseDown (mouseEventAt (content(), p)); }
        void drag (juce::Point<float> p) { bank->mouseDrag (mouseEventAt (content(), p)); }
        void release (juce::Point<float> p) { bank->mouseUp (mouseEventAt (content(), p)); }
        void doubleClick (juce::Point<float> p) { bank->mouseDoubleClick (mouseEventAt (content(), p, 2)); }

        float harmonic (int band) const { return processor.bound.harmonic[(size_t) band]->load(); }
        // Band indices start at 0 in these tests, but the parameter ids start at 1. The value is a
        // percentage, 0 to 100, unlike the 0..1 levels of Spectrum B.
        void setHarmonic (int band, float percent) { render.setParameter (makeHarmonicParamId (band + 1), percent); }

        /** The value a view stores for a band, in that view's own units. */
        float stored (int view, int band) const
        {
            // Units differ by view: Spectrum A is a percentage, Spectrum B, LFO phase and spectral
            // mix run from 0 to 1, and LFO amount and rate from -1 to 1. The default branch serves
            // the spectral mix.
            switch (view)
            {
                case viewSpectrumA:   return harmonic (band);
                case viewSpectrumB:   return processor.levelsB[(size_t) band].load();
                case viewLfoAmount:   return processor.getBandLfoDepth (band);
                case viewLfoPhase:    return processor.getBandLfoPosition (band);
                case viewLfoRate:     return processor.getBandLfoSpeed (band);
                default:              return processor.getBandSpectralDepth (band);
            }
        }

        double property (int band, const char* name) const
        {
            // A missing property reads as -99, which lies outside the range of the values compared
            // here, so a check against 0 cannot pass just because the bank did not set the
            // property.
            return (double) bank->getBar (band).getProperties().getWithDefault (name, -99.0);
        }

        /** Ticks the editor's timer: advances the clock and refreshes the live values. */
        void tick (double milliseconds = 33.0)
        {
            // The clock moves before the refresh, since the edge line works out its fade from the
            // time that has passed between two refreshes.
            clock.now += milliseconds;
            bank->refreshLiveValues();
        }

        // The order of these members matters. The processor reference points into render, and the
        // bank uses that processor as well as callbacks made from clock and status. Declared last,
        // the bank is destroyed first, while all of these still exist.
        RenderFixture render;
        TessavinAudioProcessor& processor = render.processor;
        ManualClock clock;
        StatusLog status;
        std::unique_ptr<HarmonicBank> bank;
    };
}

//==============================================================================
// Layout

TEST_F (BankTest, FiftyFittedRowsAre876PxAndNumberOnlyEveryFifthBand)
{
    // Mode 1 is what a new bank starts in. Its rows share the height left between the pads: 438 /
    // 50 = 8.76 px.
    ASSERT_EQ (bank->layoutMode, 1);
    EXPECT_FLOAT_EQ (bank->rowHeight, 8.76f);
    EXPECT_EQ (bank->getContent().getBounds(), juce::Rectangle<int> (0, 0, 330, 442));
    EXPECT_FALSE (bank->getViewport().isVerticalScrollBarShown());

    for (int i = 0; i < 50; ++i)
    {
        // Band 1 is numbered as well as 5, 10 and so on up to 50, which makes eleven visible
        // numbers. At under 9 px a row is too low for a number of its own, and the labels are two
        // rows tall.
        const bool numbered = i == 0 || (i + 1) % 5 == 0;
        EXPECT_TRUE (bank->getBar (i).isVisible()) << "band " << i + 1;
        EXPECT_EQ (bank->getLabel (i).isVisible(), numbered) << "band " << i + 1;
    }

    // Band 1: rows 431..440, the bar reaching a pixel into the row above, its number two rows tall.
    EXPECT_EQ (bank->getBar (0).getBounds(), juce::Rectangle<int> (28, 430, 302, 10));
    EXPECT_EQ (bank->getLabel (0).getBounds(), juce::Rectangle<int> (0, 426, 28, 18));
    EXPECT_TRUE ((bool) bank->getBar (0).getProperties()["overlapTop"]);
    EXPECT_TRUE ((bool) bank->getBar (0).getProperties()["dense"]);

    // Band 50, the topmost, has no row above to overlap.
    EXPECT_EQ (bank->getBar (49).getBounds(), juce::Rectangle<int> (28, 2, 302, 9));
    EXPECT_FALSE (bank->getBar (49).getProperties().contains ("overlapTop"));
}

TEST_F (BankTest, FittingFewBandsCapsTheRowsAt26Px)
{
    // Mode 2 fits only the bands in use. Twelve of them would get 438 / 12 = 36.5 px each, so the
    // cap of 26 px applies and space is left free above the rows.
    render.setParameter ("bandCount", 12.0f);
    bank->setLayoutMode (2);
    bank->refreshLiveValues();

    ASSERT_EQ (bank->bandCount, 12);
    EXPECT_FLOAT_EQ (bank->rowHeight, 26.0f);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (bank->getBar (i).isVisible(), i < 12) << "band " << i + 1;

    // Rows stack up from the bottom, above the 2-px pad.
    EXPECT_EQ (bank->getBar (0).getBounds(), juce::Rectangle<int> (28, 413, 302, 27));
    // The top row starts at 442 - 2 - 12 * 26 = 128. With no row above it to reach into, its bar
    // is 26 px tall, whereas band 1 gets 27 px by starting one pixel above its row at 414.
    EXPECT_EQ (bank->getBar (11).getBounds(), juce::Rectangle<int> (28, 128, 302, 26));
    EXPECT_EQ (bank->bandAtY (125.0f), -1);
    EXPECT_EQ (bank->bandAtY (129.0f), 11);
    EXPECT_EQ (bank->bandAtY (439.0f), 0);
    // The bottom pad still counts as band 1, so 441 hits it although the row ends at 440. Only
    // 442, the first position past the content, gives -1, as does the free space above the rows.
    EXPECT_EQ (bank->bandAtY (441.0f), 0);
    EXPECT_EQ (bank->bandAtY (442.0f), -1);
}

TEST_F (BankTest, ScrollingRowsShowBandOneAfterEveryLayout)
{
    bank->setLayoutMode (0);

    auto bandOneInView = [this]
    {
        // The view area is given in the content's coordinates, as are the bars' bounds, so the two
        // can be compared without conversion. The whole bar has to be inside; a partly visible one
        // does not count.
        const auto view = bank->getViewport().getViewArea();
        return view.contains (bank->getBar (0).getBounds());
    };

    EXPECT_TRUE (bank->getViewport().isVerticalScrollBarShown());
    EXPECT_FLOAT_EQ (bank->rowHeight, 26.0f);
    // The vertical scroll bar takes 14 px of the width. The height is 50 * 26 = 1300 with no pads,
    // so the row of band 1 covers 1274 to 1300 and its bar leaves one pixel free above and below.
    EXPECT_EQ (bank->getContent().getWidth(), 330 - 14);
    EXPECT_EQ (bank->getContent().getHeight(), 1300);
    EXPECT_EQ (bank->getBar (0).getBounds(), juce::Rectangle<int> (28, 1275, 288, 24));
    EXPECT_EQ (bank->getLabel (0).getBounds(), juce::Rectangle<int> (0, 1274, 28, 26));
    EXPECT_FALSE (bank->getBar (0).getProperties().contains ("dense"));
    EXPECT_TRUE (bank->getLabel (6).isVisible());
    EXPECT_TRUE (bandOneInView());

    // Scrolled away, then the effective band count changes: band 1 is back in view.
    bank->getViewport().setViewPosition (0, 0);
    ASSERT_FALSE (bandOneInView());
    render.setParameter ("bandCount", 30.0f);
    bank->refreshLiveValues();
    // 30 rows of 26 px make 780 px, still taller than the 442-px view. The bank therefore still
    // has to scroll, and band 1 does not come into view merely because everything fits.
    EXPECT_EQ (bank->getContent().getHeight(), 780);
    EXPECT_TRUE (bandOneInView());

    // And again when the layout mode changes.
    bank->getViewport().setViewPosition (0, 0);
    bank->setLayoutMode (1);
    EXPECT_TRUE (bandOneInView());
    EXPECT_FALSE (bank->getViewport().isVerticalScrollBarShown());
}

//==============================================================================
// Writing bands

namespace
{
    // One row for each view, shared by the tests that go through all six. The name is also the
    // start of the messages for shapes and random blends, while the messages for single bands use
    // their own wording, such as "LFO amount".
    struct ViewCase
    {
        int view;
        const char* name;
        const char* helpKey;
        float zero;            // what a double-click stores, in the view's own units
        const char* zeroText;  // the status of band 3 after it
    };

    // Zero is a stored value here, not a bar position. In the LFO amount and rate views it lies in
    // the middle of the bar, and an LFO rate of 0 reads as x1.00 because it leaves the speed
    // unchanged.
    const ViewCase viewCases[] = {
        { viewSpectrumA,   "Spectrum A",   "harmonic",          0.0f, "Band 3 Spectrum A: 0%" },
        { viewSpectrumB,   "Spectrum B",   "harmonic",          0.0f, "Band 3 Spectrum B: 0%" },
        { viewLfoAmount,   "LFO Amount",   "lfoBandDepth",      0.0f, "Band 3 LFO amount: off" },
        { viewLfoPhase,    "LFO Phase",    "lfoBandPosition",   0.0f, "Band 3 LFO phase: 0%" },
        { viewLfoRate,     "LFO Rate",     "lfoBandSpeed",      0.0f, "Band 3 LFO rate: x1.00" },
        { viewSpectralMix, "Spectral Mix", "spectralBandDepth", 0.0f, "Band 3 spectral mix: 0%" },
    };

    // In these two views a bar position b of 0..1 stands for 2 * b - 1: the left end is -1, the
    // middle 0 and the right end 1.
    bool isBipolar (int view) { return view == viewLfoAmount || view == viewLfoRate; }
}

TEST_F (BankTest, EveryViewHasItsNameAndHelpKey)
{
    for (const auto& c : viewCases)
    {
        bank->setViewMode (c.view);
        EXPECT_EQ (getBankViewName (c.view), c.name);
        EXPECT_EQ (bank->getViewHelpKey(), c.helpKey) << c.name;
    }

    // Both 0 and 7 give the first view's name, so a number from outside the table still gets a
    // readable name and not an empty one.
    EXPECT_EQ (getBankViewName (0), "Spectrum A");
    EXPECT_EQ (getBankViewName (7), "Spectrum A");
}

TEST_F (BankTest, ADoubleClickSetsABandToZeroInItsViewsOwnTerms)
{
    for (const auto& c : viewCases)
    {
        SCOPED_TRACE (c.name);
        bank->setViewMode (c.view);

        // Something else than zero first: a value drawn near the right end.
        press ({ xFor (0.9f), rowCentre (2) });
        release ({ xFor (0.9f), rowCentre (2) });
        ASSERT_NE (stored (c.view, 2), c.zero);

        // The click lands at 0.7 of the bar on purpose. Drawing there would store 0.4 in a bipolar
        // view, so a zero can only come from the double-click itself and not from the pointer's
        // position.
        doubleClick ({ xFor (0.7f), rowCentre (2) });
        EXPECT_EQ (stored (c.view, 2), c.zero);
        EXPECT_EQ (status.last().text, c.zeroText);
        EXPECT_EQ (status.last().key, c.helpKey);

        // The bipolar views show their zero at the bar's centre.
        if (isBipolar (c.view))
        {
            EXPECT_EQ (property (2, "bipolarValue"), 0.0);
        }
    }
}

TEST_F (BankTest, DrawnBipolarValuesNearTheCentreSnapToZero)
{
    struct Case
    {
        float e;          // the drawn value as -1..1
        float expected;
    };

    // The cases place the snap limit between 0.039 and 0.05 on either side of the centre. Values
    // outside it are stored as drawn and not pulled towards zero.
    for (const int view : { (int) viewLfoAmount, (int) viewLfoRate })
    {
        bank->setViewMode (view);

        for (const auto c : { Case { 0.03f, 0.0f }, Case { -0.039f, 0.0f }, Case { 0.05f, 0.05f },
                              Case { -0.05f, -0.05f }, Case { 0.9f, 0.9f } })
        {
            // Turns the bipolar value back into a bar position: e = 0.03 becomes 1.03 / 2 = 0.515,
            // just right of the middle.
            const auto x = xFor ((c.e + 1.0f) / 2.0f);
            press ({ x, rowCentre (7) });
            release ({ x, rowCentre (7) });
            EXPECT_EQ (stored (view, 7), c.expected) << "view " << view << ", e " << c.e;
        }

        // Shapes and blends never snap: 0.51 of the bar is 0.02, not 0.
        bank->setBandValue (7, 0.51f, false);
        EXPECT_EQ (stored (view, 7), 0.02f) << "view " << view;
    }
}

TEST_F (BankTest, TheBandArrayViewsStoreTwoDecimals)
{
    struct Case
    {
        int view;
        float bar;        // 0..1 of the bar
        float expected;
    };

    // Rounding comes after the conversion to the view's units. A bar at 0.6137 is stored as 0.61
    // in the unipolar views, but as 2 * 0.6137 - 1 = 0.2274, rounded to 0.23, in the bipolar ones.
    // The values near the ends check that rounding reaches exactly 0 and 1.
    const Case cases[] = {
        { viewLfoAmount,   0.6137f, 0.23f },
        { viewLfoAmount,   0.1f,    -0.8f },
        { viewLfoPhase,    0.6137f, 0.61f },
        { viewLfoPhase,    0.0049f, 0.0f },
        { viewLfoRate,     0.6137f, 0.23f },
        { viewLfoRate,     0.0f,    -1.0f },
        { viewSpectralMix, 0.6137f, 0.61f },
        { viewSpectralMix, 0.996f,  1.0f },
    };

    for (const auto& c : cases)
    {
        bank->setViewMode (c.view);

        // Drawn by hand, and written by a shape.
        press ({ xFor (c.bar), rowCentre (20) });
        release ({ xFor (c.bar), rowCentre (20) });
        EXPECT_FLOAT_EQ (stored (c.view, 20), c.expected) << "view " << c.view << ", bar " << c.bar;

        // The shape path writes to the next band, so its result cannot be mistaken for what the
        // mouse stored a moment ago.
        bank->setBandValue (21, c.bar, false);
        EXPECT_FLOAT_EQ (stored (c.view, 21), c.expected) << "view " << c.view << ", bar " << c.bar;
    }
}

TEST_F (BankTest, APressOnTheNumbersDrawsOnlyOnceThePointerReachesTheBars)
{
    bank->setViewMode (viewSpectralMix);
    // Starts at 0.5 because a write from the number column would be limited to the bar's left end
    // and store 0, which this value makes visible.
    processor.setBandSpectralDepth (4, 0.5f);
    const auto y = rowCentre (4);

    press ({ 10.0f, y });
    drag ({ 27.0f, y });
    EXPECT_EQ (stored (viewSpectralMix, 4), 0.5f);
    EXPECT_TRUE (status.entries.empty());

    // x 28 is the first position on the bars and stands for 0, so the stroke starts here and
    // writes at once. Until then neither the value nor the status log may change.
    drag ({ 28.0f, y });
    EXPECT_EQ (stored (viewSpectralMix, 4), 0.0f);

    // Once started, points beside the bars write the bar's ends.
    drag ({ 5.0f, y });
    EXPECT_EQ (stored (viewSpectralMix, 4), 0.0f);
    // 400 lies beyond the 330-px content. The value is limited to the right end, so overshooting
    // the bars sets exactly 1.
    drag ({ 400.0f, y });
    EXPECT_EQ (stored (viewSpectralMix, 4), 1.0f);
    release ({ 400.0f, y });

    // Releasing ends the stroke: a later drag draws nothing.
    drag ({ xFor (0.5f), y });
    EXPECT_EQ (stored (viewSpectralMix, 4), 1.0f);
}

TEST_F (BankTest, AFastStrokeSetsEveryBandItCrosses)
{
    for (const int view : { (int) viewSpectrumA, (int) viewSpectrumB, (int) viewLfoPhase })
    {
        bank->setViewMode (view);

        // Clears the bands first, so that one the stroke skipped shows up as 0 and not as a
        // leftover from the previous view.
        for (int i = 0; i < 50; ++i)
            bank->setBandValue (i, 0.0f, false);

        // From band 1 to band 50 in one drag event, at a steady 40 %.
        press ({ xFor (0.4f), rowCentre (0) });
        // Pointer events can be far apart in a quick movement. This single drag jumps 49 rows, so
        // the bank has to fill in the bands between the last point and the new one, not just the
        // band under the pointer.
        drag ({ xFor (0.4f), rowCentre (49) });
        release ({ xFor (0.4f), rowCentre (49) });

        const auto expected = view == viewSpectrumA ? 40.0f : 0.4f;
        for (int i = 0; i < 50; ++i)
            EXPECT_NEAR (stored (view, i), expected, 1.0e-4f) << "view " << view << ", band " << i + 1;
    }
}

TEST_F (BankTest, LevelStrokesWriteTheParameterWithEitherButton)
{
    // The bank draws with the right button as with the left, and the band's
    // parameter always ends where its bar is.
    for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
    {
        // The modifiers are held for one pass of the loop and restored at its end. The extra
        // parentheses are needed: without them the line would declare a function named held, and
        // no button would be held at all.
        const ScopedCurrentModifiers held ((juce::ModifierKeys (button)));
        // A different value for each button makes the second pass overwrite the first, so the
        // right button cannot pass on what the left one left behind.
        const auto value = button == juce::ModifierKeys::leftButtonModifier ? 0.25f : 0.75f;

        press ({ xFor (value), rowCentre (9) });
        drag ({ xFor (value), rowCentre (12) });
        release ({ xFor (value), rowCentre (12) });

        for (int i = 9; i <= 12; ++i)
        {
            EXPECT_NEAR (harmonic (i), 100.0f * value, 0.05f) << "band " << i + 1;
            // The comparison is exact: the bar has to show the value the parameter really took,
            // including any rounding the parameter applied to the drawn one.
            EXPECT_EQ ((float) bank->getBar (i).getValue(), harmonic (i)) << "band " << i + 1;
        }
    }
}

TEST_F (BankTest, ShapesFillEveryBandAndNameThemselves)
{
    for (const auto& c : viewCases)
    {
        bank->setViewMode (c.view);
        const auto shapes = getShapesForView (c.view);

        // A shape without random parameters gives exactly the generator's values.
        int id = -1;
        for (const auto s : shapes)
            if (! shapeHasRandomParameters (s))
                id = s;
        ASSERT_GE (id, 0);

        status.entries.clear();
        bank->applyShape (id);

        ASSERT_EQ (status.entries.size(), 1u) << c.name;
        EXPECT_EQ (status.last().text, juce::String (c.name) + " shape: " + describeShape (id, {}));
        EXPECT_EQ (status.last().key, "action.bankShape");

        for (int i = 0; i < 50; ++i)
        {
            // The generator returns bar positions of 0..1, which are converted here as the bank
            // should convert them. A position of 0.6137 becomes 61.37 for Spectrum A, stays 0.6137
            // for Spectrum B, and becomes 0.23 or 0.61 in the bipolar and the other views.
            auto expected = shapeValueClamped (c.view, id, i, bank->bandCount, {});
            if (c.view == viewSpectrumA)
                expected *= 100.0f;
            else if (isBipolar (c.view))
                expected = std::round ((2.0f * expected - 1.0f) * 100.0f) / 100.0f;
            else if (c.view != viewSpectrumB)
                expected = std::round (expected * 100.0f) / 100.0f;

            EXPECT_NEAR (stored (c.view, i), expected, 0.051f) << c.name << ", band " << i + 1;
        }

        // An id the view does not offer changes nothing and says nothing.
        int foreign = 0;
        while (shapes.contains (foreign))
            ++foreign;

        std::vector<float> before;
        for (int i = 0; i < 50; ++i)
            before.push_back (stored (c.view, i));

        // The log still has to hold one entry after these three calls, so a refused shape must not
        // post a message either.
        bank->applyShape (foreign);
        bank->applyShape (-1);
        bank->applyShape (numShapes);
        EXPECT_EQ (status.entries.size(), 1u) << c.name;
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ (stored (c.view, i), before[(size_t) i]) << c.name << ", band " << i + 1;
    }
}

TEST_F (BankTest, RandomBlendsFillEveryViewAndSayWhatTheyBlend)
{
    // The bank draws from the system generator, and a blend may honestly be
    // "100% Off, 0% random" (all zeros in the spectral-mix view, about once in
    // 5,000 draws): a fixed seed keeps the check on what moved meaningful.
    juce::Random::getSystemRandom().setSeed (20261217);

    for (const auto& c : viewCases)
    {
        bank->setViewMode (c.view);

        // The argument is a bar position, so the bipolar views start from -1 here and not from 0.
        // The count of moved bands below compares with that same start value.
        for (int i = 0; i < 50; ++i)
            bank->setBandValue (i, 0.0f, false);

        status.entries.clear();
        bank->randomize();

        ASSERT_EQ (status.entries.size(), 1u);
        EXPECT_TRUE (status.last().text.startsWith (juce::String (c.name) + " randomized: ")) << status.last().text;
        // The text " randomized: " is 13 characters long including its spaces, so the message has
        // to go on and name what was blended.
        EXPECT_GT (status.last().text.length(), juce::String (c.name).length() + 13);
        EXPECT_EQ (status.last().key, "action.bankRandom");

        int moved = 0;
        for (int i = 0; i < 50; ++i)
            moved += stored (c.view, i) != (isBipolar (c.view) ? -1.0f : 0.0f) ? 1 : 0;
        EXPECT_GT (moved, 0) << c.name;
    }
}

//==============================================================================
// Status and hover texts

TEST_F (BankTest, StatusAndHoverTextsNameTheBandAndItsView)
{
    setHarmonic (2, 33.0f);
    bank->refreshLiveValues();

    const auto hover = bank->getHoverTextAt ({ 100.0f, rowCentre (2) });
    // The hover text is the band's description, a dash and the help text of the view's key. The
    // status line uses the description alone.
    EXPECT_EQ (hover, "Band 3 Spectrum A: 33% - " + helpTextFor ("harmonic"));
    EXPECT_EQ (bank->describeBand (2), "Band 3 Spectrum A: 33%");

    // Levels round halves to even, as the editor's other percentages do.
    setHarmonic (2, 32.5f);
    EXPECT_EQ (bank->describeBand (2), "Band 3 Spectrum A: 32%");

    // A drawn Spectrum B level reports the value just drawn.
    bank->setViewMode (viewSpectrumB);
    press ({ xFor (0.6f), rowCentre (2) });
    EXPECT_EQ (status.last().text, "Band 3 Spectrum B: 60%");
    EXPECT_EQ (status.last().key, "harmonic");

    struct Case
    {
        int view;
        float bar;
        const char* text;
    };

    // The bar positions are converted before they are put into words: 0.75 in the amount view is 2
    // * 0.75 - 1 = 0.5 and reads +50%, and the right end of the rate view is 1 and reads x2.00.
    for (const auto& c : { Case { viewLfoAmount, 0.75f, "Band 3 LFO amount: +50%" },
                           Case { viewLfoPhase, 0.25f, "Band 3 LFO phase: 25%" },
                           Case { viewLfoRate, 1.0f, "Band 3 LFO rate: x2.00" },
                           Case { viewSpectralMix, 0.4f, "Band 3 spectral mix: 40%" } })
    {
        bank->setViewMode (c.view);
        press ({ xFor (c.bar), rowCentre (2) });
        release ({ xFor (c.bar), rowCentre (2) });
        EXPECT_EQ (status.last().text, c.text);
        EXPECT_EQ (status.last().key, bank->getViewHelpKey());
        // x 5 lies in the number column. Hovering there gives the band's text too, although a
        // press there does not draw.
        EXPECT_EQ (bank->getHoverTextAt ({ 5.0f, rowCentre (2) }),
                   juce::String (c.text) + " - " + helpTextFor (bank->getViewHelpKey()));
    }

    // Above the rows there is no band, and no text.
    render.setParameter ("bandCount", 6.0f);
    bank->setLayoutMode (2);
    bank->refreshLiveValues();
    EXPECT_EQ (bank->getHoverTextAt ({ 100.0f, 10.0f }), "");

    // Without the mouse over the bars, no text at all.
    EXPECT_EQ (bank->getHoverText(), "");
}

TEST_F (BankTest, TheHelpTableExplainsEveryKeyTheBankPosts)
{
    // The hover test takes its expected text from the same table and would also pass with an empty
    // entry. This check makes sure that there is something to read behind each key.
    for (const auto* key : { "harmonic", "lfoBandDepth", "lfoBandPosition", "lfoBandSpeed", "spectralBandDepth",
                             "action.bankShape", "action.bankRandom" })
        EXPECT_TRUE (helpTextFor (key).isNotEmpty()) << key;
}

//==============================================================================
// Views and bindings

TEST_F (BankTest, SpectrumBIsUnboundAndFollowsItsArrayOnTheNextTick)
{
    setHarmonic (4, 80.0f);
    processor.levelsB[4].store (0.3f);
    bank->setViewMode (viewSpectrumB);
    // The bars run from 0 to 100 in both spectrum views, so a stored B level of 0.3 shows as 30.
    EXPECT_DOUBLE_EQ (bank->getBar (4).getValue(), 30.0);

    // Spectrum A moving does not move the bar; a drawn B level leaves A alone.
    setHarmonic (4, 10.0f);
    EXPECT_DOUBLE_EQ (bank->getBar (4).getValue(), 30.0);
    press ({ xFor (0.5f), rowCentre (4) });
    EXPECT_EQ (harmonic (4), 10.0f);
    EXPECT_EQ (processor.levelsB[4].load(), 0.5f);

    // B changed from elsewhere (a copy, a preset) shows at the next tick.
    processor.levelsB[4].store (0.9f);
    tick();
    EXPECT_DOUBLE_EQ (bank->getBar (4).getValue(), 90.0);
    // otherLevel carries the level of the spectrum that is not being edited, as 0..1: here
    // Spectrum A's 10 percent, and after the switch back Spectrum B's 0.9.
    EXPECT_NEAR (property (4, "otherLevel"), 0.1, 1.0e-6);

    // Back in view 1 the bars follow the parameters again.
    bank->setViewMode (viewSpectrumA);
    EXPECT_DOUBLE_EQ (bank->getBar (4).getValue(), 10.0);
    // No tick is needed in this view, since the bar is tied to the parameter and follows it
    // directly.
    setHarmonic (4, 55.0f);
    EXPECT_DOUBLE_EQ (bank->getBar (4).getValue(), 55.0);
    EXPECT_NEAR (property (4, "otherLevel"), 0.9, 1.0e-6);
}

TEST_F (BankTest, SwitchingViewsDropsTheOtherViewsValues)
{
    // The bank hands its live values to the bars as named properties, and which names are set
    // depends on the view. A switch has to remove the names the new view does not use, or the bar
    // would still carry values that belong to the old one.
    bank->setViewMode (viewLfoAmount);
    ASSERT_TRUE (bank->getBar (0).getProperties().contains ("bipolarValue"));

    bank->setViewMode (viewSpectralMix);
    EXPECT_FALSE (bank->getBar (0).getProperties().contains ("bipolarValue"));
    EXPECT_TRUE (bank->getBar (0).getProperties().contains ("unipolarValue"));
    EXPECT_TRUE (bank->getBar (0).getProperties().contains ("rolloffLive"));

    bank->setViewMode (viewLfoPhase);
    EXPECT_FALSE (bank->getBar (0).getProperties().contains ("rolloffLive"));
    EXPECT_FALSE (bank->getBar (0).getProperties().contains ("bulkBoost"));

    bank->setViewMode (viewSpectrumA);
    for (const auto* name : { "bipolarValue", "unipolarValue" })
        EXPECT_FALSE (bank->getBar (0).getProperties().contains (name)) << name;
    EXPECT_TRUE (bank->getBar (0).getProperties().contains ("visualValue"));
}

//==============================================================================
// The band-count edge line

TEST_F (BankTest, TheEdgeLineStaysHiddenUntilTheBandsControlMoves)
{
    // Sixty ticks are almost two seconds, far more than the fade-in takes, so a line that started
    // by itself would be fully visible by now.
    for (int i = 0; i < 60; ++i)
        tick();

    EXPECT_EQ (bank->edgeOverlay.opacity, 0.0f);

    // The image starts out transparent, so any alpha above 0 means that something was drawn. One
    // column is enough, because the line runs across the full width of the bars.
    juce::Image image (juce::Image::ARGB, 330, 442, true);
    {
        juce::Graphics g (image);
        bank->edgeOverlay.paintEntireComponent (g, false);
    }
    for (int y = 0; y < 442; ++y)
        ASSERT_EQ (image.getPixelAt (200, y).getAlpha(), 0) << "y " << y;
}

TEST_F (BankTest, TheEdgeLineFadesInWhileStampedAndOutFrom400MsAfterTheLastStamp)
{
    auto& overlay = bank->edgeOverlay;
    // This first tick gives the overlay a time to measure from, so that the next one counts as
    // exactly 30 ms.
    tick();

    // Stamped on every tick: in over 120 ms, then fully visible.
    for (int i = 0; i < 4; ++i)
    {
        overlay.activityTime = clock.now;
        tick (30.0);
        // Each tick adds 30 / 120 = 0.25, so the line is fully visible after four, and it has to
        // stay at 1 from then on while the stamps continue.
        EXPECT_NEAR (overlay.opacity, std::min (1.0f, 0.25f * (float) (i + 1)), 1.0e-5f) << "tick " << i;
    }
    for (int i = 0; i < 30; ++i)
    {
        overlay.activityTime = clock.now;
        tick (30.0);
        ASSERT_EQ (overlay.opacity, 1.0f);
    }

    // Still for less than 400 ms: still fully visible.
    const auto lastStamp = clock.now;
    overlay.activityTime = lastStamp;
    // The loop stops at 390 ms after the stamp, because one more 30-ms tick would cross the limit
    // of 400.
    while (clock.now + 30.0 < lastStamp + 400.0)
    {
        tick (30.0);
        ASSERT_EQ (overlay.opacity, 1.0f) << clock.now - lastStamp << " ms";
    }

    // From 400 ms on it fades out over 300 ms.
    clock.now = lastStamp + 400.0;
    bank->refreshLiveValues();
    EXPECT_NEAR (overlay.opacity, 1.0f - 10.0f / 300.0f, 1.0e-5f);
    tick (90.0);
    EXPECT_NEAR (overlay.opacity, 1.0f - 100.0f / 300.0f, 1.0e-5f);
    // These steps bring the total to 10 + 90 + 100 + 90 = 290 ms, leaving 10 / 300. The next 30 ms
    // are more than what is left, so they also check that the opacity stops at 0.
    tick (100.0);
    tick (90.0);
    EXPECT_NEAR (overlay.opacity, 10.0f / 300.0f, 1.0e-5f);
    tick (30.0);
    EXPECT_EQ (overlay.opacity, 0.0f);

    // A long pause between ticks counts as at most 100 ms.
    overlay.activityTime = clock.now + 5000.0;
    tick (5000.0);
    EXPECT_NEAR (overlay.opacity, 100.0f / 120.0f, 1.0e-5f);
}

TEST_F (BankTest, TheEdgeLineLiesOnTheUpperEdgeOfTheLastFullBand)
{
    render.setParameter ("bandCount", 20.0f);
    auto& overlay = bank->edgeOverlay;
    // A stamp one second ahead keeps the line active through all ten ticks, which cover only 330
    // ms, so it does not have to be renewed on each one.
    overlay.activityTime = clock.now + 1000.0;
    for (int i = 0; i < 10; ++i)
        tick();
    ASSERT_EQ (overlay.opacity, 1.0f);
    EXPECT_EQ (overlay.edgeBandCount, 20.0f);

    const juce::Image image (juce::Image::ARGB, 330, 442, true);
    // Records the filled paths in place of pixels, so the line's position can be checked to a
    // fraction of a pixel.
    RecordingContext context (image);
    {
        juce::Graphics g (context);
        overlay.paint (g);
    }

    ASSERT_EQ (context.paths.size(), 1u);
    const auto line = context.paths[0].path.getBounds();
    // Twenty rows of 8.76 px above the 2-px pad put the edge at 442 - 2 - 175.2 = 264.8. The line
    // is 2 px thick and centred on it, so it starts one pixel higher.
    const auto y = 442.0f - 2.0f - 8.76f * 20.0f;
    EXPECT_NEAR (line.getY(), y - 1.0f, 1.0e-3f);
    EXPECT_NEAR (line.getHeight(), 2.0f, 1.0e-3f);
    EXPECT_NEAR (line.getX(), 28.0f, 1.0e-3f);
    EXPECT_NEAR (line.getRight(), 330.0f, 1.0e-3f);
    EXPECT_EQ (context.paths[0].fill.colour, juce::Colour (Palette::hardware.get (Palette::Role::marker)));
}

//==============================================================================
// Live values

TEST_F (BankTest, LiveLevelsFollowTheBandCountEdge)
{
    // Case 1: every band full, nothing modulated, 13.5 bands; with and without
    // the spectral envelope's depth, since neither moves anything here.
    for (int i = 0; i < 50; ++i)
        setHarmonic (i, 100.0f);
    render.setParameter ("bandCount", 13.5f);

    for (const float depth : { 0.0f, 1.0f })
    {
        for (int i = 0; i < 50; ++i)
            processor.setBandSpectralDepth (i, depth);

        bank->refreshLiveValues();

        for (int i = 0; i < 50; ++i)
        {
            // A fractional count plays the whole bands in full and the next one in part: with
            // 13.5, bands 1 to 13 are at 1, band 14 at 0.5 and the rest at 0.
            const auto expected = i < 13 ? 1.0 : (i == 13 ? 0.5 : 0.0);
            EXPECT_DOUBLE_EQ (property (i, "visualValue"), expected) << "band " << i + 1 << ", depth " << depth;
            EXPECT_DOUBLE_EQ (property (i, "bulkBoost"), 0.0) << "band " << i + 1;
            // The mark depends on the band's own level and not on the band count: the bands beyond
            // the edge are drawn at 0 here, but their parameters stand at 100 and they are not
            // marked.
            EXPECT_FALSE ((bool) bank->getBar (i).getProperties()["bulkSilent"]) << "band " << i + 1;
        }
    }

    // A silent band is marked, for the formant's sake, only while the bulk is Relative.
    setHarmonic (30, 0.0f);
    bank->refreshLiveValues();
    EXPECT_TRUE ((bool) bank->getBar (30).getProperties()["bulkSilent"]);
    EXPECT_FALSE ((bool) bank->getBar (29).getProperties()["bulkSilent"]);
    render.setParameter ("bulkMode", 1.0f);
    bank->refreshLiveValues();
    EXPECT_FALSE ((bool) bank->getBar (30).getProperties()["bulkSilent"]);
}

TEST_F (BankTest, LiveLevelsMatchWhatTheVoicePlays)
{
    // Case 2: a note with a soft band-count edge and a formant, all else neutral.
    // Each partial's level in the output, relative to band 1, is what the bank draws.
    for (int i = 0; i < 50; ++i)
    {
        setHarmonic (i, 100.0f);
        processor.setBandSpectralDepth (i, 1.0f);
    }
    render.setParameter ("bandCount", 20.5f);
    render.setParameter ("spectralSlope", 6.0f);
    render.setParameter ("spectralBulk", 0.5f);
    render.setParameter ("spectralBulkPosition", 9.0f);
    render.setParameter ("spectralBulkWidth", 3.0f);

    // MIDI note 57 is the A at 220 Hz, so band n sounds at n * 220 Hz and the fiftieth at 11,000
    // Hz.
    const double f0 = 220.0;
    const auto out = render.render (48000, RenderFixture::noteOn (57, 1.0f));
    ASSERT_TRUE (allFinite (out));
    bank->refreshLiveValues();

    // Measures only the second half of the render, which leaves out the start of the note.
    const int start = 24000, length = 24000;
    // level takes the band's number, starting at 1, because it multiplies the base frequency;
    // drawn takes the index, starting at 0. That is why the loop below passes band to one and band
    // - 1 to the other.
    const auto level = [&] (int band) { return toneAmplitude (out, 0, f0 * band, render.sampleRate, start, length); };
    const auto drawn = [&] (int band) { return property (band, "visualValue") + property (band, "bulkBoost"); };
    const auto measured1 = level (1), drawn1 = drawn (0);
    ASSERT_GT (measured1, 0.001);

    int compared = 0;
    for (int band = 1; band <= 50; ++band)
    {
        // Dividing both sides by band 1 removes the overall gain of the voice and the output,
        // which the bank does not draw.
        const auto expected = drawn (band - 1) / drawn1;
        const auto actual = level (band) / measured1;

        // 0.003 is about -50 dB. Below that a comparison in dB would mostly measure small
        // residues, so for such bands it is enough that the output is equally quiet.
        if (expected > 0.003)
        {
            EXPECT_NEAR (20.0 * std::log10 (actual), 20.0 * std::log10 (expected), 0.5) << "band " << band;
            ++compared;
        }
        else
        {
            EXPECT_LT (actual, 0.003) << "band " << band;
        }
    }

    // The edge and the formant both show: a full band, a boosted one, a fading one.
    EXPECT_GT (compared, 20);
    EXPECT_DOUBLE_EQ (property (4, "visualValue"), 1.0);
    EXPECT_GT (property (8, "bulkBoost"), 1.0);
    // With a count of 20.5 and no slope, band 19 would be drawn at full level. The slope of 6 lets
    // the edge begin earlier, so it is already below half.
    EXPECT_GT (property (18, "visualValue"), 0.0);
    EXPECT_LT (property (18, "visualValue"), 0.5);
}

TEST_F (BankTest, LiveValuesOfTheBandArrayViews)
{
    processor.lfoPhaseFreeze.store (0.25);
    render.setParameter ("lfoDepthA", 0.5f);
    render.setParameter ("lfoDepthB", -0.5f);
    render.setParameter ("morph", 0.25f);
    processor.setBandLfoDepth (3, 0.8f);
    processor.setBandLfoPosition (3, 0.5f);
    processor.setBandLfoSpeed (3, -0.5f);
    processor.setBandSpectralDepth (3, 0.6f);
    // Lets the engine run briefly with these settings, so that the LFO phase read below comes from
    // the processor in use and not from its initial state.
    render.render (2048);

    // The band's position of 0.5 is added to its running phase here, as the value returned for the
    // band does not include it.
    const auto phase = processor.getBandLfoPhase (3) + 0.5;
    const auto lfo = processor.getLfoValue (0, processor.getLfoShapeCode (0), phase, 3);
    // With an LFO value of 0 the live amount would be 0 whatever the depths are, and the formula
    // below would prove nothing.
    ASSERT_NE (lfo, 0.0f);

    bank->setViewMode (viewLfoAmount);
    EXPECT_NEAR (property (3, "bipolarValue"), 0.8, 1.0e-6);
    // Each spectrum has its own gain of 1 plus depth * LFO * band amount, not below 0, and morph
    // blends the two. An LFO value of 1 would give 1.4 and 0.6, blended at 0.25 to 1.2.
    // Subtracting 1 turns that into 0.2, a distance from the bar's centre.
    const auto gA = std::max (0.0f, 0.5f * lfo * 0.8f + 1.0f), gB = std::max (0.0f, -0.5f * lfo * 0.8f + 1.0f);
    EXPECT_NEAR (property (3, "bipolarLive"), gA + (gB - gA) * 0.25f - 1.0f, 1.0e-6);

    bank->setViewMode (viewLfoPhase);
    EXPECT_NEAR (property (3, "unipolarValue"), 0.5, 1.0e-6);
    // Only the fractional part is drawn: a phase of 1.25 shows at 0.25, so the marker wraps round
    // and stays on the bar.
    EXPECT_NEAR (property (3, "unipolarLive"), phase - std::floor (phase), 1.0e-9);

    bank->setViewMode (viewLfoRate);
    EXPECT_NEAR (property (3, "bipolarValue"), -0.5, 1.0e-6);
    EXPECT_NEAR (property (3, "bipolarLive"), lfo, 1.0e-6);

    bank->setViewMode (viewSpectralMix);
    EXPECT_NEAR (property (3, "unipolarValue"), 0.6, 1.0e-6);
    EXPECT_DOUBLE_EQ (property (3, "rolloffLive"), 1.0);
}

TEST_F (BankTest, ATickRepaintsOnlyTheBarsThatChanged)
{
    for (const int view : { (int) viewSpectrumA, (int) viewSpectrumB, (int) viewLfoAmount, (int) viewSpectralMix })
    {
        bank->setViewMode (view);
        // Brings the bars up to date after the view change, so the repaint count taken next is not
        // raised by leftovers from the switch.
        bank->refreshLiveValues();
        const auto before = bank->liveRepaints;

        tick();
        tick();
        EXPECT_EQ (bank->liveRepaints, before) << "view " << view;

        // One band changes behind the bank's back.
        switch (view)
        {
            case viewSpectrumA:  setHarmonic (6, harmonic (6) + 20.0f); break;
            case viewSpectrumB:  processor.levelsB[6].store (0.7f); break;
            case viewLfoAmount:  processor.setBandLfoDepth (6, 0.3f); break;
            default:             processor.setBandSpectralDepth (6, 0.3f); break;
        }

        tick();
        // Exactly one more repaint: the changed band has to be redrawn and the other 49 left
        // alone. Repainting all of them on each tick would look the same but cost far more.
        EXPECT_EQ (bank->liveRepaints, before + 1) << "view " << view;
    }
}

//==============================================================================
// Drawing

namespace
{
    // Adds a look-and-feel and helpers that examine a bar's fills, not its pixels. As a member of
    // the derived struct, lookAndFeel is destroyed before the bank in the base, and JUCE requires
    // a look-and-feel to outlive its use. Each test therefore has to detach it before it ends.
    struct DrawTest : public BankTest
    {
        /** Paints one bar, recording every fill. */
        std::vector<RecordingContext::FilledPath> paintBar (int band)
        {
            auto& bar = bank->getBar (band);
            const juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
            RecordingContext context (image);
            {
                juce::Graphics g (context);
                bar.paintEntireComponent (g, false);
            }
            return context.paths;
        }

        static bool hasSolid (const std::vector<RecordingContext::FilledPath>& fills, juce::Colour colour)
        {
            // The colours are compared with their alpha, so a marker at 0.95 and one at 0.5 count
            // as different fills.
            for (const auto& f : fills)
                if (f.fill.isColour() && f.fill.colour == colour)
                    return true;
            return false;
        }

        static bool hasGradientFrom (const std::vector<RecordingContext::FilledPath>& fills, juce::uint32 argb)
        {
            // Looks at the first colour stop only and ignores its transparency, since the shading
            // may be partly see-through.
            for (const auto& f : fills)
                if (f.fill.isGradient() && f.fill.gradient->getColour (0).withAlpha (1.0f) == juce::Colour (argb))
                    return true;
            return false;
        }

        TessavinLookAndFeel lookAndFeel;
    };
}

TEST_F (DrawTest, HardwareDrawsGlowingStrips)
{
    setHarmonic (0, 60.0f);
    render.setParameter ("spectralBulk", 1.0f);
    // Centres the formant on band 1 at full strength, so that the painted bar has both a level
    // strip and a formant strip to find.
    render.setParameter ("spectralBulkPosition", 1.0f);
    processor.setBandSpectralDepth (0, 1.0f);
    bank->setLookAndFeel (&lookAndFeel);
    bank->setLayoutMode (0);
    bank->refreshLiveValues();
    ASSERT_GT (property (0, "bulkBoost"), 1.0);

    const auto fills = paintBar (0);
    const auto& level = Palette::bankLevelColours;
    const auto& bulk = Palette::bankBulkColours;

    EXPECT_TRUE (hasSolid (fills, juce::Colour (level[0]))) << "the level strip's body";
    EXPECT_TRUE (hasSolid (fills, juce::Colour (bulk[0]))) << "the formant strip's body";
    EXPECT_TRUE (hasGradientFrom (fills, level[2])) << "the level strip's shading";
    EXPECT_TRUE (hasGradientFrom (fills, bulk[2])) << "the formant strip's shading";
    EXPECT_FALSE (hasSolid (fills, Palette::hardware.get (Palette::Role::bankBar)));

    // The live level marker in white.
    EXPECT_TRUE (hasSolid (fills, juce::Colour (0xffffffff).withAlpha (0.95f)));
    bank->setLookAndFeel (nullptr);
}

TEST_F (DrawTest, FlatSchemesDrawTheBarOnTheTrack)
{
    for (const auto* scheme : { &Palette::light, &Palette::dark, &Palette::cobalt })
    {
        SCOPED_TRACE (scheme->name);
        lookAndFeel.scheme = scheme;
        bank->setLookAndFeel (&lookAndFeel);
        bank->setViewMode (viewSpectrumA);
        setHarmonic (0, 60.0f);
        // At 0.3 the level of Spectrum B lies inside the 60-percent bar of Spectrum A, so its
        // fainter marker is drawn on top of the bar.
        processor.levelsB[0].store (0.3f);
        bank->setLayoutMode (0);
        bank->refreshLiveValues();

        auto fills = paintBar (0);
        EXPECT_TRUE (hasSolid (fills, scheme->get (Palette::Role::bankBar)));
        EXPECT_TRUE (hasSolid (fills, scheme->get (Palette::Role::bankTrack)));
        EXPECT_TRUE (hasSolid (fills, scheme->get (Palette::Role::marker).withAlpha (0.95f)));
        EXPECT_TRUE (hasSolid (fills, scheme->get (Palette::Role::marker).withAlpha (0.5f))) << "B inside the bar";
        for (const auto& f : fills)
            EXPECT_FALSE (f.fill.isGradient());

        // The bipolar views add the centre line.
        bank->setViewMode (viewLfoAmount);
        processor.setBandLfoDepth (0, -0.5f);
        bank->refreshLiveValues();
        fills = paintBar (0);
        EXPECT_TRUE (hasSolid (fills, scheme->get (Palette::Role::liveLine)));
        EXPECT_TRUE (hasSolid (fills, scheme->get (Palette::Role::bankBar)));

        // The spectral mix shows its roll-off marker in the spectral colour.
        bank->setViewMode (viewSpectralMix);
        fills = paintBar (0);
        EXPECT_TRUE (hasSolid (fills, scheme->get (Palette::Role::spectralFill)));
        // Detaching at the end of each pass also makes the next setLookAndFeel a real change. JUCE
        // does nothing when it is given the pointer it already has, and the new scheme's colours
        // would not be announced to the bars.
        bank->setLookAndFeel (nullptr);
    }
}

TEST_F (DrawTest, TheBarFillMatchesItsValue)
{
    lookAndFeel.scheme = &Palette::light;
    bank->setLookAndFeel (&lookAndFeel);
    bank->setLayoutMode (0);
    setHarmonic (0, 50.0f);
    bank->refreshLiveValues();

    // The scrolling rows are 24 px bars with rounded 20-px strips inside.
    const auto fills = paintBar (0);
    const auto colour = Palette::light.get (Palette::Role::bankBar);
    bool found = false;
    for (const auto& f : fills)
    {
        if (f.fill.isColour() && f.fill.colour == colour)
        {
            const auto r = f.path.getBounds();
            EXPECT_NEAR (r.getX(), 0.0f, 0.01f);
            // The scrolling bars are 288 px wide, so 50 percent fills 144 px from the left edge.
            // The 20-px strip leaves 2 px free above and below in the 24-px bar.
            EXPECT_NEAR (r.getWidth(), 0.5f * (float) bank->getBar (0).getWidth(), 0.01f);
            EXPECT_NEAR (r.getY(), 2.0f, 0.01f);
            EXPECT_NEAR (r.getHeight(), 20.0f, 0.01f);
            found = true;
        }
    }
    // The checks in the loop run only for fills in the bar's colour, so without this the test
    // would also pass if no bar was drawn.
    EXPECT_TRUE (found);
    bank->setLookAndFeel (nullptr);
}

TEST_F (DrawTest, HardwareLabelsDarkenDownTheFaceplate)
{
    juce::Component canvas;
    canvas.getProperties().set ("menuParent", true);
    canvas.setBounds (0, 0, 1355, 854);
    canvas.addAndMakeVisible (*bank);
    // The shade depends on where a label lies on the whole canvas and not just within the bank, so
    // this offset of 54 px enters the expected brightness below.
    bank->setTopLeftPosition (18, 54);
    canvas.setLookAndFeel (&lookAndFeel);

    const auto text = Palette::hardware.get (Palette::Role::labelText);
    const auto top = bank->getLabel (49).findColour (juce::Label::textColourId);
    const auto bottom = bank->getLabel (0).findColour (juce::Label::textColourId);
    EXPECT_LT (bottom.getBrightness(), top.getBrightness());
    // The label of band 1 has its centre at 426 + 9 = 435 in the bank, so at 489 on the canvas.
    // (489 - 55) / 440 is about 0.986, which gives 0.93 - 0.079, or about 0.851 of the text
    // colour's brightness.
    EXPECT_NEAR (bottom.getBrightness(), text.getBrightness() * (0.93f - 0.08f * juce::jlimit (0.0f, 1.0f, (54.0f + 435.0f - 55.0f) / 440.0f)), 0.01f);

    lookAndFeel.scheme = &Palette::light;
    // Exchanging the scheme inside the same look-and-feel object notifies nobody, so the change
    // has to be sent by hand. The labels then have to drop their own colour, or the Hardware shade
    // would remain in a flat scheme.
    canvas.sendLookAndFeelChange();
    EXPECT_FALSE (bank->getLabel (0).isColourSpecified (juce::Label::textColourId));

    canvas.setLookAndFeel (nullptr);
    // The fixture owns the bank and the canvas is local to this test, so the bank is taken out
    // before the canvas goes away.
    canvas.removeChildComponent (bank.get());
}
