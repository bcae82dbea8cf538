// The desktop editor in the Hardware scheme as the user first sees it: the
// faceplate with dials placed on its printed knobs. Set TESSAVIN_ART_CHECK_DIR
// to a folder to keep the renders as PNG files for a look by eye.

#include "tests/editor/EditorTestFixture.h"

#include "editor/FaceplateLayout.h"

#include <deque>

namespace
{
    // Does nothing unless the environment variable is set, so an ordinary test run writes no
    // files. The name becomes the file stem, and a second call with the same name replaces the
    // first picture.
    void keepForInspection (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("TESSAVIN_ART_CHECK_DIR", {});

        if (folder.isEmpty())
            return;

        const juce::File file (juce::File (folder).getChildFile (name + ".png"));
        file.getParentDirectory().createDirectory();
        // A FileOutputStream opened on an existing file continues at its end, so an older render
        // has to go first or the new PNG would be appended to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Puts one dial on each printed knob, plus the lever, as children of the main page. The page
    // only refers to them, so this object must be declared after the editor and destroyed before
    // it.
    struct TestDials
    {
        explicit TestDials (TessavinAudioProcessorEditor& editor)
        {
            for (const auto& knob : Faceplate::knobCentres)
            {
                // A deque never moves its elements when it grows at the end, so the dials already
                // added to the page keep their addresses.
                auto& dial = dials.emplace_back();
                dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
                dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
                dial.setRange (0.0, 1.0);
                // The new dial is already counted here: the first gets 0.32, the second 0.34. The
                // pointers thus stand at different angles, and the values stay in range for up to
                // 35 dials.
                dial.setValue (0.3 + 0.02 * (double) dials.size(), juce::dontSendNotification);
                const auto centre = Faceplate::toDesign (knob).roundToInt();
                dial.setBounds (juce::Rectangle<int> (60, 60).withCentre (centre));
                editor.mainPage.addAndMakeVisible (dial);
            }

            lever.setSliderStyle (juce::Slider::LinearHorizontal);
            lever.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            lever.setRange (0.0, 1.0);
            lever.setValue (0.35, juce::dontSendNotification);
            lever.setBounds (177, 540, 146, 28);
            editor.mainPage.addAndMakeVisible (lever);
        }

        std::deque<juce::Slider> dials;
        TessavinAudioProcessorEditor::MorphSlider lever;
    };

    // Compares channel by channel and ignores alpha. A step of 8 still counts as equal: red 100
    // against 108 is the same, 100 against 109 differs.
    bool pixelsDiffer (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) > 8 || std::abs (a.getGreen() - b.getGreen()) > 8
            || std::abs (a.getBlue() - b.getBlue()) > 8;
    }
}

TEST (ArtworkLook, DialsOnPrintedKnobsDrawOnlyTheirPointers)
{
    EditorUnderTest plain;
    auto& editor = *plain.editor;
    ASSERT_TRUE (editor.lookAndFeel.isFaceplateLook());

    // This render has to come before TestDials is built, because its constructor adds the dials to
    // the same canvas.
    const auto before1x = paintComponent (editor.canvas, 1.0f);
    keepForInspection (before1x, "desktop-hardware-1x");
    keepForInspection (paintComponent (editor.canvas, 2.0f), "desktop-hardware-2x");

    TestDials dials (editor);
    const auto after1x = paintComponent (editor.canvas, 1.0f);
    keepForInspection (after1x, "desktop-hardware-dials-1x");
    const auto after2x = paintComponent (editor.canvas, 2.0f);
    keepForInspection (after2x, "desktop-hardware-dials-2x");
    keepForInspection (after2x.getClippedImage ({ 0, 980, 1420, 728 }), "desktop-hardware-dials-2x-lower-left");
    keepForInspection (after2x.getClippedImage ({ 1400, 0, 1310, 1200 }), "desktop-hardware-dials-2x-right");

    // Every changed pixel lies on a pointer (within 17 units of a printed knob)
    // or on the lever (its picture and shadow).
    const juce::Rectangle<int> leverArea (165, 528, 170, 52);
    int changed = 0;

    for (int y = 0; y < after1x.getHeight(); ++y)
        for (int x = 0; x < after1x.getWidth(); ++x)
        {
            if (! pixelsDiffer (before1x.getPixelAt (x, y), after1x.getPixelAt (x, y)))
                continue;

            ++changed;
            // In the 1x render one pixel is one design unit, so pixel positions compare directly
            // with toDesign(). The half moves the point to the middle of the pixel.
            const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
            bool explained = leverArea.contains (x, y);

            for (const auto& knob : Faceplate::knobCentres)
                explained = explained || p.getDistanceFrom (Faceplate::toDesign (knob)) <= 17.5f;

            // Stops at the first stray pixel, so the message names the topmost one.
            ASSERT_TRUE (explained) << "unexpected change at " << x << ", " << y;
        }

    // Without this the loop above would also pass if the dials drew nothing at all. The lever's
    // pixels count towards the total.
    EXPECT_GT (changed, 25 * 10);
}

TEST (ArtworkLook, AStaleLegendIsPatchedOverCleanly)
{
    EditorUnderTest test;
    auto& editor = *test.editor;
    auto& button = editor.bankLayoutButton;   // printed "Full"
    editor.mainPage.addAndMakeVisible (button);
    button.setBounds (18, 540, 67, 28);

    // The button is already visible here, so whatever it draws itself is in both renders and only
    // the change of text can make them differ.
    const auto printed = paintComponent (editor.canvas, 2.0f);
    button.setButtonText ("Zoom");
    const auto patched = paintComponent (editor.canvas, 2.0f);
    keepForInspection (patched.getClippedImage ({ 0, 1040, 360, 140 }), "stale-legend-2x");

    // Outside the middle 76 % of the key nothing changes; inside, the old legend is gone.
    const juce::Rectangle<int> key (36, 1080, 134, 56);
    // 0.12 * 134 is 16.08, so 16 pixels go from each side: x runs from 52 to 153, which is 102 of
    // 134 pixels. The key is the button's bounds doubled, as the renders are 2x.
    const auto middle = key.reduced (juce::roundToInt (0.12f * 134.0f), 0);
    int changedOutside = 0, changedInside = 0;

    for (int y = key.getY(); y < key.getBottom(); ++y)
        for (int x = key.getX(); x < key.getRight(); ++x)
        {
            // Each pixel of the key adds to exactly one counter. The middle is widened by one
            // pixel on each side, so a soft edge of the patch does not count as a change outside.
            const bool differs = pixelsDiffer (printed.getPixelAt (x, y), patched.getPixelAt (x, y));
            (middle.expanded (1, 0).contains (x, y) ? changedInside : changedOutside) += differs ? 1 : 0;
        }

    EXPECT_EQ (changedOutside, 0);
    EXPECT_GT (changedInside, 100);
}
