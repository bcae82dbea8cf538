// What the editor shows after the user acts: the preset list's rows under its
// tabs, the message strip's one line, the shape box's name, the bank's zero
// markers and the pad's puck at its edges.

#include "tests/editor/EditorTestFixture.h"
#include "tests/editor/Legibility.h"
#include "tests/editor/EditorViews.h"
#include "tests/TestSeeds.h"

#include "plugin/PatchRandomiser.h"
#include "plugin/HarmonicShapes.h"
#include "plugin/ParameterLayout.h"

namespace
{
    void setParameter (TessavinAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
}

//==============================================================================
TEST (DisplayFaults, ThePresetListShowsWholeRowsUnderItsTabs)
{
    for (const int mode : { 0, 3, 2 })
    {
        ScopedStandaloneMode standalone (mode);
        EditorUnderTest test;
        auto& editor = *test.editor;
        editor.updateModeControls();
        editor.setLayout (&layoutOfMode (mode));
        auto& bar = editor.presetBar;
        const auto presets = bar.comboBox.getNumItems();
        ASSERT_GT (presets, 40);

        for (const int current : { 1, 12, presets / 2, presets - 3, presets })
        {
            SCOPED_TRACE (juce::String (getLayoutModeName (mode)) + ", preset " + juce::String (current));
            bar.comboBox.setSelectedId (current, juce::sendNotificationSync);
            bar.showPresetList();
            ASSERT_NE (bar.openList, nullptr);

            auto& list = *bar.openList;
            auto* view = list.getListBox().getViewport();
            ASSERT_NE (view, nullptr);
            const auto rows = DropdownPanel::rowHeight;

            // The list is whole rows high and opens on a whole row, its current row showing.
            EXPECT_EQ (view->getViewHeight() % rows, 0) << view->getViewHeight();
            EXPECT_EQ (view->getViewPositionY() % rows, 0) << view->getViewPositionY();
            EXPECT_GE (list.getListBox().getY(), list.getUserTab().getBottom());
            const auto shownRow = current - 1;
            EXPECT_GE (shownRow * rows, view->getViewPositionY());
            EXPECT_LE ((shownRow + 1) * rows, view->getViewPositionY() + view->getViewHeight());

            // Scrolled by part of a row (a wheel step, a drag), it comes to rest on a
            // whole row, moved on in the direction of the scroll.
            for (const int step : { 7, 30, -5, -50 })
            {
                const auto before = view->getViewPositionY();
                const auto last = list.getNumRows() * rows - view->getViewHeight();
                view->setViewPosition (0, juce::jlimit (0, last, before + step));
                const auto after = view->getViewPositionY();
                EXPECT_EQ (after % rows, 0) << step;

                if (before + step > 0 && before + step < last)
                {
                    EXPECT_TRUE (step > 0 ? after > before : after < before) << step << ": " << before << " to " << after;
                }
            }

            bar.dismissPresetList();
            runPendingMessages();
        }
    }
}

//==============================================================================
TEST (DisplayFaults, FittingAStripTextKeepsWholeWordsOnOneLine)
{
    const juce::Font font (15.0f);
    const juce::String help = "Shows another page of the phone layout, each holding one part of the synth.";
    const auto fullWidth = font.getStringWidthFloat (help);

    // Room enough: the text as it is.
    auto fitted = TessavinAudioProcessorEditor::MessageStrip::fitText (help, font, fullWidth + 10.0f);
    EXPECT_EQ (fitted.text, help);
    EXPECT_EQ (fitted.font.getHeight(), 15.0f);

    // A little short of room: the whole text, a little smaller.
    fitted = TessavinAudioProcessorEditor::MessageStrip::fitText (help, font, fullWidth * 0.9f);
    EXPECT_EQ (fitted.text, help);
    EXPECT_LT (fitted.font.getHeight(), 15.0f);
    EXPECT_GE (fitted.font.getHeight(), 15.0f * TessavinAudioProcessorEditor::MessageStrip::minimumScale);
    EXPECT_LE (fitted.font.getStringWidthFloat (fitted.text), fullWidth * 0.9f);

    // Far too long: whole words and an ellipsis, never a separator before it.
    const juce::String texts[] = {
        help,
        "Page: Sound - " + help,
        "Loaded preset: (Pad) - An Extraordinarily Long Preset Name That Somebody Typed In One Go",
        "Band 12 LFO amount: 35% - Sets this band's share of the master LFO; negative values turn it upside down.",
    };

    for (const auto& text : texts)
    {
        for (const float width : { 120.0f, 230.0f, 300.0f })
        {
            SCOPED_TRACE (text + " in " + juce::String (width));
            fitted = TessavinAudioProcessorEditor::MessageStrip::fitText (text, font, width);

            if (fitted.text == text)
                continue;   // scaled down only

            ASSERT_TRUE (fitted.text.endsWith (ellipsis)) << fitted.text;
            const auto head = fitted.text.dropLastCharacters (1);
            ASSERT_TRUE (text.startsWith (head)) << fitted.text;
            EXPECT_TRUE (juce::String (" ,:;-").containsChar (text[head.length()])) << fitted.text;   // between words
            EXPECT_FALSE (head.endsWithChar ('-') || head.endsWithChar (':') || head.endsWithChar (',')) << fitted.text;
            EXPECT_EQ (fitted.font.getHeight(), 15.0f * TessavinAudioProcessorEditor::MessageStrip::minimumScale);
            EXPECT_LE (fitted.font.getStringWidthFloat (fitted.text), width);
        }
    }
}

TEST (DisplayFaults, TheMessageStripDrawsOneLineClearOfItsBorder)
{
    const juce::String longName = "(Pad) - An Extraordinarily Long Preset Name That Somebody Typed In One Go";

    for (const int mode : { 0, 3, 2 })
    {
        ScopedStandaloneMode standalone (mode);
        EditorUnderTest test (0);
        auto& editor = *test.editor;
        editor.updateModeControls();
        editor.setLayout (&layoutOfMode (mode));
        auto& strip = editor.messageStrip;

        // The page tab's announcement that was cut mid-word, and a long name.
        const std::pair<juce::String, juce::String> announcements[] = {
            { "Page: Sound", "action.pageTab" },
            { "Loaded preset: " + longName, {} },
        };

        for (const auto& [text, key] : announcements)
        {
            SCOPED_TRACE (juce::String (getLayoutModeName (mode)) + ": " + text);
            editor.announce (text, key);

            const auto area = strip.getBorderSize().subtractedFrom (strip.getLocalBounds());
            const auto fitted = TessavinAudioProcessorEditor::MessageStrip::fitText (
                strip.getText(), editor.lookAndFeel.getLabelFont (strip), (float) area.getWidth());
            EXPECT_TRUE (fitted.text == strip.getText() || fitted.text.endsWith (ellipsis)) << fitted.text;

            // The drawn text is one line: its ink spans less than two lines' height,
            // centred, and keeps off the strip's top and bottom.
            const auto image = paintComponent (strip, 2.0f);
            const auto background = image.getPixelAt (1, 1);
            int top = image.getHeight(), bottom = -1;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (Legibility::contrast (image.getPixelAt (x, y), background) > 1.5)
                    {
                        top = std::min (top, y);
                        bottom = std::max (bottom, y);
                    }

            ASSERT_GE (bottom, top) << "no text drawn";
            EXPECT_LT (bottom - top, (int) (2.0f * 1.3f * fitted.font.getHeight())) << top << " to " << bottom;
            EXPECT_GE (top, 4);
            EXPECT_LE (bottom, image.getHeight() - 5);
            EXPECT_NEAR ((top + bottom) / 2.0, image.getHeight() / 2.0, 4.0);
        }
    }
}

//==============================================================================
TEST (DisplayFaults, TheShapeBoxNamesTheCurrentShapeOrNothing)
{
    // Rand draws from the system generator: a fixed seed keeps its blend a blend.
    juce::Random::getSystemRandom().setSeed (20261217);

    EditorUnderTest test;
    auto& e = *test.editor;
    auto& processor = *test.processor;

    const auto pick = [&e] (int shape) { e.shapeBox.setSelectedId (shape + 1, juce::sendNotificationSync); };
    const auto shown = [&e] { return e.shapeBox.getText(); };

    pick (shapeSquare);
    EXPECT_EQ (shown(), "Square");
    e.timerCallback();
    EXPECT_EQ (shown(), "Square");   // nothing changed the bands

    // A preset: its own levels, no shape of the list.
    e.presetBar.comboBox.setSelectedId (7, juce::sendNotificationSync);
    e.timerCallback();
    EXPECT_EQ (shown(), "");
    EXPECT_EQ (e.shapeBox.getSelectedId(), 0);

    // Rand blends shapes: nothing at once.
    pick (shapeSaw);
    EXPECT_EQ (shown(), "Saw");
    e.bankRandomButton.triggerClick();
    runPendingMessages();
    EXPECT_EQ (shown(), "");

    // Another view and back: a view that kept its shape's values names it again,
    // one whose values changed meanwhile names nothing.
    pick (shapeSquare);
    e.bankViewBox.setSelectedId (viewSpectrumB, juce::sendNotificationSync);
    e.bankViewBox.setSelectedId (viewSpectrumA, juce::sendNotificationSync);
    EXPECT_EQ (shown(), "Square");
    e.bankViewBox.setSelectedId (viewSpectrumB, juce::sendNotificationSync);
    // A fixed roll: a free one can land on the very shape picked (about once in a hundred).
    auto roll = makeTestRandom (3);
    randomizeProcessorPatch (processor, roll);
    e.bankViewBox.setSelectedId (viewSpectrumA, juce::sendNotificationSync);
    EXPECT_EQ (shown(), "");

    // A drawn band and automation are changes too.
    pick (shapeTriangle);
    e.harmonicBank.setBandValue (3, 0.8f, true);
    e.timerCallback();
    EXPECT_EQ (shown(), "");

    pick (shapeTriangle);
    setParameter (processor, makeHarmonicParamId (20), 55.0f);
    e.timerCallback();
    EXPECT_EQ (shown(), "");

    // The other views follow the same rule.
    e.bankViewBox.setSelectedId (viewLfoPhase, juce::sendNotificationSync);
    EXPECT_EQ (shown(), "Sync");
    processor.setBandLfoPosition (5, processor.getBandLfoPosition (5) == 0.4f ? 0.6f : 0.4f);
    e.timerCallback();
    EXPECT_EQ (shown(), "");
}

//==============================================================================
TEST (DisplayFaults, ZeroLiveValuesLeaveNoLineAtTheBanksLeftEdge)
{
    for (const int theme : { 0, 3 })
    {
        SCOPED_TRACE (Palette::getScheme (theme).name);
        EditorUnderTest test (theme);
        auto& e = *test.editor;
        auto& processor = *test.processor;

        for (int band = 1; band <= HarmonicBank::numBands; ++band)
            setParameter (processor, makeHarmonicParamId (band), 0.0f);

        for (auto& level : processor.levelsB)
            level.store (0.0f);

        e.harmonicBank.refreshLiveValues();

        // The strip of the bars' left ends, over every row of the bank.
        const auto image = paintComponent (e.canvas, 2.0f);
        const auto bank = e.harmonicBank.getBounds();
        const auto track = image.getPixelAt ((bank.getX() + HarmonicBank::labelWidth + 60) * 2, (bank.getY() + 200) * 2);
        int markerPixels = 0;

        for (int y = (bank.getY() + 4) * 2; y < (bank.getBottom() - 4) * 2; ++y)
            for (int x = (bank.getX() + HarmonicBank::labelWidth) * 2; x < (bank.getX() + HarmonicBank::labelWidth + 4) * 2; ++x)
                if (Legibility::contrast (image.getPixelAt (x, y), track) > 2.0)
                    ++markerPixels;

        EXPECT_EQ (markerPixels, 0);

        // A band that sounds still shows its live marker.
        setParameter (processor, makeHarmonicParamId (1), 60.0f);
        e.harmonicBank.refreshLiveValues();
        const auto lit = paintComponent (e.canvas, 2.0f);
        bool markerSeen = false;

        for (int x = bank.getX() * 2; x < bank.getRight() * 2 && ! markerSeen; ++x)
            markerSeen = Legibility::contrast (lit.getPixelAt (x, (bank.getBottom() - 6) * 2), Palette::getScheme (theme).get (Palette::Role::marker)) < 1.2;

        EXPECT_TRUE (markerSeen);
    }
}

//==============================================================================
TEST (DisplayFaults, ThePuckIsDrawnWholeAtThePadsEdges)
{
    EditorUnderTest test (0);
    auto& e = *test.editor;
    auto& pad = e.performancePanel.pad;
    const auto value = Palette::light.get (Palette::Role::value);

    // The puck's dot: pixels of the value colour around the puck's centre.
    const auto dotPixels = [&] (float x, float y)
    {
        setParameter (*test.processor, "performX", x);
        setParameter (*test.processor, "performY", y);
        const auto centre = e.canvas.getLocalPoint (&pad, pad.getPuckCentre()).roundToInt();
        const auto image = paintComponent (e.canvas, 2.0f);
        int count = 0;

        for (int py = (centre.y - 10) * 2; py < (centre.y + 10) * 2; ++py)
            for (int px = (centre.x - 10) * 2; px < (centre.x + 10) * 2; ++px)
                if (Legibility::contrast (image.getPixelAt (px, py), value) < 1.05)
                    ++count;

        return count;
    };

    const auto whole = dotPixels (0.5f, 0.5f);
    ASSERT_GT (whole, 300);   // a 12-unit disc at twice the size

    for (const auto& [x, y] : { std::pair { 0.0f, 0.5f }, { 1.0f, 0.5f }, { 0.5f, 0.0f }, { 0.5f, 1.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f } })
        EXPECT_GE (dotPixels (x, y), whole * 95 / 100) << x << ", " << y;
}
