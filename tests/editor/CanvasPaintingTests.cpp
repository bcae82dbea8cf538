// The canvas's own drawing (background or faceplate, section frames, the
// strip's frame) and the colours the scheme gives the editor's controls.

#include "tests/editor/EditorTestFixture.h"

#include "editor/FaceplateLayout.h"

namespace
{
    using Editor = TessavinAudioProcessorEditor;
    using R = juce::Rectangle<int>;

    /** The canvas's own drawing, without the controls on it. */
    juce::Image paintCanvasOnly (Editor& editor, float scale = 1.0f)
    {
        // The last argument clears the image to black, so a spot the canvas leaves unpainted reads
        // as 0xff000000 and fails the colour checks instead of holding random memory. An RGB image
        // has no alpha, so expected colours start with ff.
        juce::Image image (juce::Image::RGB, juce::roundToInt ((float) editor.canvas.getWidth() * scale),
                           juce::roundToInt ((float) editor.canvas.getHeight() * scale), true);
        juce::Graphics g (image);
        // The transform keeps the drawing code in canvas units at any scale: at scale 2, unit (x,
        // y) lands on pixel (2x, 2y), which is how the doubled checks work out their positions.
        g.addTransform (juce::AffineTransform::scale (scale));
        // Calling the paint method directly, rather than painting the component tree, is what
        // leaves the child controls out of the image.
        editor.paintCanvas (g);
        return image;
    }

    // Outside the image getPixelAt gives transparent black, so a wrong coordinate fails against an
    // opaque colour rather than crashing.
    juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

    // Counts exact matches only, over a half-open area. The blended pixels at the edges of
    // smoothed glyphs don't count, so tests on text ask for a small minimum rather than a full
    // glyph's worth.
    int countPixels (const juce::Image& image, R area, juce::uint32 colour)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += argb (image, x, y) == colour ? 1 : 0;

        return n;
    }

    /** A faceplate of one colour, with a red ramp in the strip left of the first patch. */
    juce::Image testFaceplate (juce::Colour colour)
    {
        // The pixels start uncleared, which is fine only because the next line fills the whole
        // picture.
        juce::Image picture (juce::Image::RGB, Faceplate::pictureWidth, Faceplate::pictureHeight, false);
        picture.clear (picture.getBounds(), colour);

        const auto& patch = Faceplate::patches[0];

        // The ramp is as wide as the patch and ends at the column before it, so a mirror image
        // about the patch's left edge covers the patch exactly. Red is 4 times the column's offset
        // u: u = 3 gives 12, u = 29 gives 116. The cast to 8 bits would wrap from u = 64 on.
        for (int x = patch.x - patch.width; x < patch.x; ++x)
            for (int y = patch.y; y < patch.y + patch.height; ++y)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (4 * (x - (patch.x - patch.width))), 0, 0));

        return picture;
    }

    // Differs from the hardware background, panel and outline colours tested below, so finding it
    // at a pixel shows that the picture, and no frame, was drawn there.
    constexpr juce::uint32 faceplateColour = 0xff336699;
}

//==============================================================================
TEST (CanvasPainting, LightMainPage)
{
    EditorUnderTest test (0);
    auto& editor = *test.editor;
    const auto image = paintCanvasOnly (editor);

    // A point outside every section frame, so it shows the page background.
    EXPECT_EQ (argb (image, 5, 5), 0xffffffffu);
    EXPECT_EQ (argb (image, 24, 785), 0xffebebebu);      // Spectrum, filled with panel
    // The section outline fills the whole pixel column 18, so its colour can be read unblended at
    // scale 1; the strip's outline further down cannot.
    EXPECT_EQ (argb (image, 18, 680), 0xffc0c0c0u);      // ... and outlined
    EXPECT_EQ (argb (image, 700, 680), 0xffc0c0c0u);     // Voicing's right edge
    EXPECT_EQ (argb (image, 1200, 500), 0xffebebebu);    // Output
    EXPECT_EQ (argb (image, 1200, 300), 0xffffffffu);    // the panels draw their own frames
    // The pair of areas pins the title to one line: its colour must occur in the rows from 580 to
    // 595 and be absent from 598 to 613.
    EXPECT_GT (countPixels (image, { 28, 580, 310, 16 }, 0xff1f3a5c), 5);    // "Spectrum"
    EXPECT_EQ (countPixels (image, { 28, 598, 310, 16 }, 0xff1f3a5c), 0);

    // The strip's frame: filled with control, outlined (not inset) with controlOutline.
    EXPECT_EQ (argb (image, 22, 822), 0xffdededeu);
    EXPECT_EQ (argb (image, 1330, 822), 0xffdededeu);
    // The strip's outline is centred on its edge, so at scale 1 it would half cover two pixels and
    // blend. At scale 2 the one-unit line around x = 18 runs from 17.5 to 18.5 and fills pixels 35
    // and 36 exactly, and pixel 37 is already the fill.
    const auto doubled = paintCanvasOnly (editor, 2.0f);
    EXPECT_EQ (argb (doubled, 2 * 18 - 1, 2 * 822), 0xff999999u);
    EXPECT_EQ (argb (doubled, 2 * 18, 2 * 822), 0xff999999u);
    EXPECT_EQ (argb (doubled, 2 * 18 + 1, 2 * 822), 0xffdededeu);
    // The right edge lies at 18 + 1319 = 1337, where the line covers pixels 2673 and 2674.
    EXPECT_EQ (argb (doubled, 2 * (18 + 1319), 2 * 822), 0xff999999u);
    EXPECT_EQ (argb (doubled, 2 * 700, 2 * 806 - 1), 0xff999999u);
}

TEST (CanvasPainting, HardwareFaceplateShowsOnlyThePictureAndTheTitles)
{
    EditorUnderTest test (3);
    auto& editor = *test.editor;
    // Must be replaced before painting. The second replacement below takes effect with nothing but
    // another paint, so the picture may not be kept from one paint to the next.
    editor.faceplatePicture = [] { return testFaceplate (juce::Colour (faceplateColour)); };
    const auto image = paintCanvasOnly (editor);

    EXPECT_EQ (argb (image, 22, 822), faceplateColour);   // no strip frame
    EXPECT_EQ (argb (image, 24, 785), faceplateColour);   // no section frames
    EXPECT_EQ (argb (image, 18, 680), faceplateColour);
    EXPECT_EQ (argb (image, 5, 5), faceplateColour);

    for (const auto& title : { R (28, 580, 310, 16), R (381, 580, 310, 16), R (1087, 438, 240, 16) })
        EXPECT_GT (countPixels (image, title, 0xfff0e8d8), 10) << title.toString();

    // The ramp left of the first patch appears mirrored on the patch: rising
    // to the right beside it, falling to the right on it.
    const auto red = [&image] (int x) { return (int) image.getPixelAt (x, 300).getRed(); };
    // Both points lie left of the patch, where the ramp is seen directly; the next two checks
    // compare points on the patch, where it must run the other way.
    EXPECT_LT (red (8), red (20));
    EXPECT_GT (red (25), red (30));
    EXPECT_GT (red (30), red (38));
    // On the patch the offset is about u = 80 - x in picture units, and a canvas unit is about two
    // picture units. Canvas x 25 is near picture x 51, so u = 29 and red is 116. The tolerance of
    // 8 equals two ramp columns and absorbs the scaling.
    EXPECT_NEAR (red (25), 4 * (80 - 51 - 0) - 0, 8);    // picture x 50..52 shows the strip at u = 29
    // The same rule near the far end: picture x 77 gives u = 3, so red is 12.
    EXPECT_NEAR (red (38), 4 * 3, 8);                    // picture x 76..78 shows u = 3
    EXPECT_EQ (argb (image, 42, 300), faceplateColour);   // past the patch

    // Without a picture the canvas falls back to frames rather than showing nothing.
    editor.faceplatePicture = [] { return juce::Image(); };
    const auto missing = paintCanvasOnly (editor);
    // The same pixel showed the picture colour above; now it has the section outline.
    EXPECT_EQ (argb (missing, 18, 680), 0xfff0e8d8u);
}

TEST (CanvasPainting, HardwareSettingsPageDrawsFilledSectionsAndTheStripFrame)
{
    EditorUnderTest test (3);
    auto& editor = *test.editor;
    editor.faceplatePicture = [] { return testFaceplate (juce::Colour (faceplateColour)); };
    editor.showSettingsPage (true);
    // Painted after the page switch, as the canvas draws the sections of whichever page is
    // showing.
    const auto image = paintCanvasOnly (editor);

    EXPECT_EQ (argb (image, 5, 5), 0xff4b608bu);           // no picture
    EXPECT_EQ (argb (image, 100, 200), 0xff2c263cu);       // Settings, filled with panel
    EXPECT_EQ (argb (image, 18, 200), 0xfff0e8d8u);        // ... outlined
    EXPECT_EQ (argb (image, 100, 450), 0xff2c263cu);       // XY Pad
    EXPECT_EQ (argb (image, 700, 250), 0xff2c263cu);       // Info
    EXPECT_EQ (argb (image, 1053, 250), 0xfff0e8d8u);
    // The place of a section that is left out has to show the page background, not an empty frame.
    EXPECT_EQ (argb (image, 100, 610), 0xff4b608bu);       // no Audition in the plug-in
    // The same pixel shows the picture on the hardware main page.
    EXPECT_EQ (argb (image, 22, 822), 0xff2c263cu);        // the strip is framed
}

TEST (CanvasPainting, PortraitFramesTheBankAndTheBandStripTogether)
{
    EditorUnderTest test (0);
    auto& editor = *test.editor;
    editor.setLayout (&getPortraitLayout());
    const auto image = paintCanvasOnly (editor);

    // The bank frame (18, 92, 441, 530) and Spectrum (18, 634, 441, 218).
    EXPECT_EQ (argb (image, 18, 300), 0xffc0c0c0u);
    // The last column and row of a frame are its start plus its size minus 1: 18 + 441 - 1 = 458
    // across, 92 + 530 - 1 = 621 down. The gap to the next frame at 634 is thus 622 to 633, and
    // 628 lies inside it.
    EXPECT_EQ (argb (image, 458, 300), 0xffc0c0c0u);
    EXPECT_EQ (argb (image, 230, 92), 0xffc0c0c0u);
    EXPECT_EQ (argb (image, 230, 621), 0xffc0c0c0u);
    EXPECT_EQ (argb (image, 30, 300), 0xffebebebu);
    EXPECT_EQ (argb (image, 230, 628), 0xffffffffu);       // between the two
    EXPECT_EQ (argb (image, 230, 634), 0xffc0c0c0u);
    EXPECT_EQ (argb (image, 30, 700), 0xffebebebu);
    // The bottom row of Spectrum: 634 + 218 - 1 = 851.
    EXPECT_EQ (argb (image, 230, 851), 0xffc0c0c0u);

    // Page 1 has Voicing, no bank frame.
    editor.showPage (1);
    const auto play = paintCanvasOnly (editor);
    // Inside the bank frame on the page before, this point now falls back to the background, while
    // the lower one stays filled by a section.
    EXPECT_EQ (argb (play, 30, 300), 0xffffffffu);
    EXPECT_EQ (argb (play, 30, 700), 0xffebebebu);
}

TEST (CanvasPainting, AThemeIndexOutsideTheFourPaintsHardware)
{
    EditorUnderTest test (7);
    auto& editor = *test.editor;
    // Compares addresses: the look points at the shared scheme object, not at a copy.
    EXPECT_EQ (editor.lookAndFeel.scheme, &Palette::hardware);
    // The settings page has no faceplate picture in this scheme, so its background and panel
    // colours can be read directly.
    editor.showSettingsPage (true);
    const auto image = paintCanvasOnly (editor);
    EXPECT_EQ (argb (image, 5, 5), 0xff4b608bu);
    EXPECT_EQ (argb (image, 100, 200), 0xff2c263cu);
}

//==============================================================================
TEST (ColourScheme, ControlsTakeTheirRolesInEveryScheme)
{
    using Role = Palette::Role;

    for (int theme = 0; theme < 4; ++theme)
    {
        // A fresh editor for each theme, so no colour set for the previous scheme can satisfy a
        // check.
        EditorUnderTest test (theme);
        auto& e = *test.editor;
        const auto& s = Palette::getScheme (theme);
        const auto role = [&s] (Role r) { return s.get (r); };
        const auto name = juce::String (s.name);

        // The elements of a braced list in a range-for must all have one type, hence the casts to
        // the base pointer.
        for (juce::ComboBox* box : { (juce::ComboBox*) &e.bankViewBox, (juce::ComboBox*) &e.shapeBox, &e.themeBox,
                                     &e.modWheelBox, &e.padMotionBox, &e.qualityBox, &e.bulkModeBox,
                                     &e.keyArpRateBox, &e.keyArpOctavesBox, &e.keyArpShapeBox, &e.keyArpChordBox })
        {
            EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), role (Role::control)) << name;
            EXPECT_EQ (box->findColour (juce::ComboBox::textColourId), role (Role::comboText)) << name;
            EXPECT_EQ (box->findColour (juce::ComboBox::outlineColourId), role (Role::controlOutline)) << name;
        }

        // findColour falls back to the look's colour and could not tell the two cases apart. This
        // box must carry no background colour of its own.
        EXPECT_FALSE (e.playModeBox.isColourSpecified (juce::ComboBox::backgroundColourId)) << name;

        for (auto* button : { &e.previousShapeButton, &e.copyLevelsButton, &e.randomButton, &e.panicButton,
                              &e.keyboardUpButton })
        {
            EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), role (Role::control)) << name;
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), role (Role::buttonText)) << name;
        }

        for (auto* toggle : { &e.auditionButtons[2], &e.keyArpLatchButton })
        {
            EXPECT_EQ (toggle->findColour (juce::TextButton::buttonColourId), role (Role::control)) << name;
            EXPECT_EQ (toggle->findColour (juce::TextButton::buttonOnColourId), role (Role::accent)) << name;
        }

        // The shown page's tab is lit in the accent, its text in the "on" text or, where
        // that reads poorly on the accent (Cobalt), the background colour.
        const juce::uint32 textOnAccent[] = { 0xffffffff, 0xff000000, 0xff171a21, 0xff1c1820 };
        // The array above is indexed by theme, in the order light, dark, Cobalt, hardware. Raising
        // the loop's limit needs another entry there, or the index runs past its end.
        EXPECT_EQ (e.pageTabs[1].findColour (juce::TextButton::buttonOnColourId), role (Role::accent)) << name;
        EXPECT_EQ (e.pageTabs[1].findColour (juce::TextButton::textColourOnId).getARGB(), textOnAccent[theme]) << name;
        EXPECT_EQ (e.pageTabs[1].findColour (juce::TextButton::textColourOffId), role (Role::buttonText)) << name;
        EXPECT_EQ (e.settingsButton.findColour (juce::TextButton::buttonColourId), role (Role::control)) << name;
        EXPECT_EQ (e.playKeyboard.findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId),
                   role (Role::accent).withAlpha (0.7f)) << name;
        // Only the alpha matters: at 0 the hover overlay adds nothing to the key.
        EXPECT_EQ (e.playKeyboard.findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId).getAlpha(), 0) << name;

        for (auto* label : e.getSettingsLabels())
            EXPECT_EQ (label->findColour (juce::Label::textColourId), role (Role::text)) << name;

        EXPECT_EQ (e.messageStrip.findColour (juce::Label::textColourId), role (Role::text)) << name;

        for (auto* dial : { &e.detuneDial, &e.masterDial, &e.glideDial, &e.voicesDial, &e.padReturnDial })
            EXPECT_EQ (dial->findColour (juce::Slider::rotarySliderFillColourId), role (Role::accent)) << name;

        // The dials for spectrum and bulk edits have colours apart from the accent. Each pair
        // samples the fill on one dial and the thumb on the other.
        EXPECT_EQ (e.slopeDial.findColour (juce::Slider::rotarySliderFillColourId), role (Role::spectralFill)) << name;
        EXPECT_EQ (e.bandsDial.findColour (juce::Slider::thumbColourId), role (Role::spectralThumb)) << name;
        EXPECT_EQ (e.bulkWidthDial.findColour (juce::Slider::rotarySliderFillColourId), role (Role::bulkFill)) << name;
        EXPECT_EQ (e.bulkHeightDial.findColour (juce::Slider::thumbColourId), role (Role::bulkThumb)) << name;

        // The faceplate prints "Limit"; elsewhere the label shows the look's label colour.
        if (s.hardware)
            EXPECT_EQ (e.limitLabel.findColour (juce::Label::textColourId).getAlpha(), 0);
        else
            EXPECT_EQ (e.limitLabel.findColour (juce::Label::textColourId), role (Role::labelText)) << name;
    }
}

TEST (ColourScheme, ChangingTheThemeReappliesEveryColour)
{
    EditorUnderTest test (3);
    auto& e = *test.editor;
    EXPECT_EQ (e.limitLabel.findColour (juce::Label::textColourId).getAlpha(), 0);

    // Writing the field changes no colours by itself here; the call that follows reads it and
    // applies the scheme.
    test.processor->theme = 0;
    e.applyColourScheme();
    EXPECT_EQ (e.lookAndFeel.scheme, &Palette::light);
    // The transparent colour from the hardware scheme has to be removed, not overwritten, so that
    // the label follows the look again.
    EXPECT_FALSE (e.limitLabel.isColourSpecified (juce::Label::textColourId));
    EXPECT_EQ (e.limitLabel.findColour (juce::Label::textColourId).getARGB(), 0xff1f3a5cu);
    EXPECT_EQ (e.bankViewBox.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xffdededeu);
    EXPECT_EQ (e.limiterLight.getBounds(), R (1261, 476, 16, 16));
}

TEST (ColourScheme, MorphLegendsDarkenDownTheFaceplate)
{
    EditorUnderTest test (3);
    auto& e = *test.editor;
    const auto text = Palette::hardware.get (Palette::Role::text);

    // At the band strip (centre y 554) the print is at its darkest.
    EXPECT_EQ (e.morphLabelA.findColour (juce::Label::textColourId), text.withMultipliedBrightness (0.85f));
    EXPECT_EQ (e.morphLabelB.findColour (juce::Label::textColourId), text.withMultipliedBrightness (0.85f));

    // The factor falls in a straight line from 0.93 at y 55 to 0.85 at y 495 and is held at either
    // end. Halfway, at 275, it is 0.93 - 0.08 * 220 / 440 = 0.89; 0 and 800 test the two limits.
    const std::pair<int, float> cases[] = { { 0, 0.93f }, { 55, 0.93f }, { 275, 0.89f }, { 495, 0.85f }, { 800, 0.85f } };

    for (const auto& [centreY, factor] : cases)
    {
        // The label is 28 high, so starting 14 above puts its centre on centreY. The bounds must
        // be set first, because applyColourScheme takes the shade from the label's position at
        // that moment.
        e.morphLabelA.setBounds (152, centreY - 14, 22, 28);
        e.applyColourScheme();
        const auto expected = text.withMultipliedBrightness (factor);
        const auto got = e.morphLabelA.findColour (juce::Label::textColourId);
        // The tolerance leaves room for rounding to 8-bit channels, about 0.004, yet is far below
        // the step between neighbouring factors.
        EXPECT_NEAR (got.getBrightness(), expected.getBrightness(), 0.005f) << centreY;
        EXPECT_NEAR (got.getHue(), text.getHue(), 0.01f) << centreY;
    }

    // Other schemes print nothing: plain text.
    test.processor->theme = 1;
    e.applyColourScheme();
    // The label still sits at centre 800 from the last case, so this also shows that position has
    // no effect outside the hardware scheme.
    EXPECT_EQ (e.morphLabelA.findColour (juce::Label::textColourId), Palette::dark.get (Palette::Role::text));
}

TEST (ColourScheme, CobaltKeepsTheFrameworkWidgetsButColoursTheEditorsControls)
{
    EditorUnderTest test (2);
    auto& e = *test.editor;
    // An untouched framework look serves as the reference, so the test need not spell out the
    // framework's own colours.
    juce::LookAndFeel_V4 framework (juce::LookAndFeel_V4::getDarkColourScheme());

    EXPECT_EQ (e.lookAndFeel.findColour (juce::ComboBox::backgroundColourId),
               framework.findColour (juce::ComboBox::backgroundColourId));
    // A colour set on the control itself wins over the look's, so the box differs from the
    // framework colour that the look still returns for the same id.
    EXPECT_EQ (e.bankViewBox.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff28394fu);
    EXPECT_EQ (e.randomButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8bc4ffu);
    EXPECT_EQ (e.detuneDial.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0xff278cffu);
    EXPECT_EQ (e.lookAndFeel.findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
}
