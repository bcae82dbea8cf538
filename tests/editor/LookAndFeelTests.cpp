/*
 * Draws single controls through the look-and-feel into a recording graphics context, then compares
 * the recorded images, paths and glyph colours with expected sizes, positions and colours. The
 * controls sit on a page inside a canvas, because their place on that canvas decides whether a
 * printed knob lies beneath them. The scheme, the faceplate layout flag and the settings flag
 * together choose the style, so a test sets them before it draws. Recorded shapes are in the
 * control's own coordinates, so checks against the faceplate add the control's position.
 */
#include <gtest/gtest.h>

#include "editor/FaceplateLayout.h"
#include "editor/TessavinLookAndFeel.h"
#include "tests/editor/RecordingContext.h"

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // A canvas marked as the menu parent, a page on it (which tests may shift by
    // fractions of a unit) and the controls under test on the page.
    struct FaceplateTree : public ::testing::Test
    {
        // The dial stays at the page's origin with its centre at (30, 30), and tests move the page
        // instead. The children are members or locals, not owned by their parent, and a JUCE
        // component detaches itself from its parent when destroyed.
        FaceplateTree()
        {
            canvas.setBounds (0, 0, 1355, 854);
            canvas.getProperties().set ("menuParent", true);
            canvas.addAndMakeVisible (page);
            page.setBounds (canvas.getLocalBounds());
            page.addAndMakeVisible (dial);
            dial.setBounds (0, 0, 60, 60);
        }

        /** Puts the dial's centre at a point of the canvas. */
        void centreDialAt (juce::Point<float> p)
        {
            // Component bounds are whole numbers, so only a transform can place the dial at a
            // fraction of a unit. Taking off 30 allows for the dial's centre: for (81.81, 626.79)
            // the page moves by (51.81, 596.79).
            page.setTransform (juce::AffineTransform::translation (p.x - 30.0f, p.y - 30.0f));
        }

        // The sweep from 1.2 pi to 2.8 pi must match the one built into directionFor, or the
        // pointer checks look in the wrong direction.
        void drawDial (RecordingContext& context, float proportion)
        {
            juce::Graphics g (context);
            lookAndFeel.drawRotarySlider (g, 0, 0, 60, 60, proportion, 1.2f * pi, 2.8f * pi, dial);
        }

        // Tests that leave the scheme and the two flags alone count on a new object starting with
        // the hardware scheme, the faceplate layout on and the settings page off. Other defaults
        // would change what those tests draw.
        TessavinLookAndFeel lookAndFeel;
        juce::Component canvas, page;
        juce::Slider dial;
        juce::Image target { juce::Image::ARGB, 1355, 854, true };
    };

    // Unit vector from the dial's centre towards the pointer. JUCE measures rotary angles
    // clockwise from twelve o'clock, while cos and sin start at three o'clock, hence the quarter
    // turn taken off. For 0.5 the angle is 2 pi - pi / 2, which gives (0, -1), straight up as y
    // grows downwards.
    juce::Point<float> directionFor (float proportion)
    {
        const auto a = 1.2f * pi + proportion * 1.6f * pi - pi / 2.0f;
        return { std::cos (a), std::sin (a) };
    }

    // Probes the filled shape by points instead of comparing outlines. Along its direction the
    // line must cover 6.3 to 15.7 from the centre and stop before 5.6 and 16.4, which pins its
    // ends near 6 and 16 with room for rounding.
    void expectPointerAt (const RecordingContext::FilledPath& pointer, juce::Point<float> centre, float proportion)
    {
        const auto d = directionFor (proportion);
        EXPECT_EQ (pointer.fill.colour.getARGB(), 0xff1c1820u);
        EXPECT_TRUE (pointer.path.contains (centre + d * 6.3f));
        EXPECT_TRUE (pointer.path.contains (centre + d * 15.7f));
        EXPECT_FALSE (pointer.path.contains (centre + d * 5.6f));
        EXPECT_FALSE (pointer.path.contains (centre + d * 16.4f));

        // 2.5 thick: 1.1 to the side is on the line, 1.4 is not.
        const juce::Point<float> side (-d.y, d.x);
        EXPECT_TRUE (pointer.path.contains (centre + d * 11.0f + side * 1.1f));
        EXPECT_FALSE (pointer.path.contains (centre + d * 11.0f + side * 1.4f));
    }

    // Centre of a printed knob in design units, the units in which the canvas and its controls are
    // laid out.
    juce::Point<float> knob (int index) { return Faceplate::toDesign (Faceplate::knobCentres[(size_t) index]); }
}

//==============================================================================
TEST_F (FaceplateTree, ADialOnAPrintedKnobDrawsOnlyThePointerAnchoredAtTheKnob)
{
    // Pins the knob table and its conversion to design units first, so a shifted table shows up
    // here and not only as a pointer in the wrong place.
    EXPECT_NEAR (knob (6).x, 81.81f, 0.005f);
    EXPECT_NEAR (knob (6).y, 626.79f, 0.005f);

    // The last two offsets lie just inside the 9 unit reach of a printed knob, one along each
    // axis. The next test starts at 9.01, so the pair brackets the limit.
    for (const auto offset : { juce::Point<float> (0.19f, -0.79f), juce::Point<float> (8.99f, 0.0f),
                               juce::Point<float> (0.0f, -8.99f) })
    {
        centreDialAt (knob (6) + offset);
        RecordingContext context (target);
        drawDial (context, 0.25f);

        // The knob's body is already in the faceplate picture, so drawing the knob images here
        // would print it twice.
        EXPECT_TRUE (context.images.empty());
        ASSERT_EQ (context.paths.size(), 1u);
        // The pointer turns round the printed knob, not round the dial's centre.
        expectPointerAt (context.paths[0], juce::Point<float> (30.0f, 30.0f) - offset, 0.25f);
    }
}

TEST_F (FaceplateTree, ADialAwayFromTheKnobsDrawsTheThreeKnobPictures)
{
    // Only 0.02 further out than the 8.99 case, yet now the dial has to bring its own knob.
    centreDialAt (knob (6) + juce::Point<float> (9.01f, 0.0f));
    RecordingContext context (target);
    drawDial (context, 0.8f);

    ASSERT_EQ (context.images.size(), 3u);
    // Each size divided by its pixel count gives about 0.2614 units a pixel, so the three pictures
    // share one scale. The largest is 115 units wide and reaches well past the 60 unit dial on all
    // sides.
    const float sizes[] = { 115.2691f, 73.44811f, 62.992863f };
    const int pixels[] = { 441, 281, 241 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (context.images[i].width, pixels[i]);
        EXPECT_NEAR (context.images[i].area.getWidth(), sizes[i], 1.0e-3f);
        EXPECT_NEAR (context.images[i].area.getHeight(), sizes[i], 1.0e-3f);
        EXPECT_NEAR (context.images[i].area.getCentreX(), 30.0f, 1.0e-3f);
        EXPECT_NEAR (context.images[i].area.getCentreY(), 30.0f, 1.0e-3f);
    }

    ASSERT_EQ (context.paths.size(), 1u);
    // With no printed knob to anchor to, the pointer turns round the dial's own centre.
    expectPointerAt (context.paths[0], { 30.0f, 30.0f }, 0.8f);
}

TEST_F (FaceplateTree, PhoneLayoutsKeepTheKnobPicturesAndTheSettingsPageIsFlat)
{
    // The dial sits exactly on a printed knob, so whatever pictures appear below are due to the
    // flags and not to its position.
    centreDialAt (knob (24));

    lookAndFeel.faceplateLayout = false;   // a phone layout: no printed knobs
    // Without the faceplate layout the settings flag must make no difference to the dial.
    for (const bool settings : { false, true })
    {
        lookAndFeel.showingSettings = settings;
        RecordingContext context (target);
        drawDial (context, 0.5f);
        EXPECT_EQ (context.images.size(), 3u) << settings;
    }

    lookAndFeel.faceplateLayout = true;
    lookAndFeel.showingSettings = true;    // settings page of the faceplate layout
    RecordingContext context (target);
    drawDial (context, 0.5f);
    EXPECT_TRUE (context.images.empty());
    // The three paths are the flat dial's body, outline and dot, in that order; the next test
    // measures each of them.
    ASSERT_EQ (context.paths.size(), 3u);
    EXPECT_EQ (context.paths[0].fill.colour, Palette::hardware.get (Palette::Role::control));
}

TEST_F (FaceplateTree, FlatDialInTheLightScheme)
{
    lookAndFeel.scheme = &Palette::light;
    RecordingContext context (target);
    drawDial (context, 0.25f);

    ASSERT_EQ (context.paths.size(), 3u);
    const auto& body = context.paths[0];
    const auto& outline = context.paths[1];
    const auto& dot = context.paths[2];

    EXPECT_EQ (body.fill.colour.getARGB(), 0xffdededeu);
    // The body keeps 4 units clear on each side: 60 - 2 * 4 = 52, a radius of 26 on which the
    // dot's figures below are based.
    EXPECT_TRUE (body.path.getBounds().toNearestInt() == juce::Rectangle<int> (4, 4, 52, 52));

    EXPECT_EQ (outline.fill.colour.getARGB(), 0xff999999u);
    // A 1.5 thick stroke centred on the body's edge reaches 0.75 beyond it on both sides, so the
    // outline measures 53.5 across.
    EXPECT_NEAR (outline.path.getBounds().getWidth(), 52.0f + 1.5f, 0.05f);

    EXPECT_EQ (dot.fill.colour.getARGB(), 0xff1d89dcu);
    EXPECT_NEAR (dot.path.getBounds().getWidth(), 0.44f * 26.0f, 0.05f);
    // The dot's centre lies 0.7 * 26 = 18.2 from the middle. At 0.25 the direction is about
    // (-0.951, -0.309), which puts it near (12.69, 24.38).
    const auto dotCentre = juce::Point<float> (30.0f, 30.0f) + directionFor (0.25f) * (0.7f * 26.0f);
    EXPECT_NEAR (dot.path.getBounds().getCentreX(), dotCentre.x, 0.05f);
    EXPECT_NEAR (dot.path.getBounds().getCentreY(), dotCentre.y, 0.05f);
}

TEST_F (FaceplateTree, CobaltDrawsTheFrameworksDial)
{
    lookAndFeel.scheme = &Palette::cobalt;
    RecordingContext ours (target), framework (target);
    drawDial (ours, 0.6f);

    {
        juce::Graphics g (framework);
        // Naming the base class bypasses the override, so this records the framework's own
        // drawing. The arguments must stay the same as in drawDial for the comparison to mean
        // anything.
        lookAndFeel.juce::LookAndFeel_V4::drawRotarySlider (g, 0, 0, 60, 60, 0.6f, 1.2f * pi, 2.8f * pi, dial);
    }

    // A differing count has to end the test here, because the loop indexes both lists with the
    // same number.
    ASSERT_EQ (ours.paths.size(), framework.paths.size());
    EXPECT_TRUE (ours.images.empty());

    for (size_t i = 0; i < ours.paths.size(); ++i)
    {
        EXPECT_EQ (ours.paths[i].path.getBounds(), framework.paths[i].path.getBounds()) << i;
        EXPECT_EQ (ours.paths[i].fill.colour, framework.paths[i].fill.colour) << i;
    }
}

//==============================================================================
TEST_F (FaceplateTree, PrintedLegendTruthTable)
{
    juce::TextButton button ("Rand");
    page.addAndMakeVisible (button);

    // Runs through all 32 combinations of five conditions, one bit each. Bits 27 (1 + 2 + 8 + 16)
    // is a printed legend; bits 11 (1 + 2 + 8) has the same look and property but another text, so
    // it is stale.
    for (int bits = 0; bits < 32; ++bits)
    {
        const bool hardware = bits & 1, faceplate = bits & 2, settings = bits & 4, property = bits & 8, same = bits & 16;

        lookAndFeel.scheme = hardware ? &Palette::hardware : &Palette::dark;
        lookAndFeel.faceplateLayout = faceplate;
        lookAndFeel.showingSettings = settings;
        // The button is shared by all passes, so a legend set in an earlier pass would otherwise
        // remain when the property bit is off.
        button.getProperties().clear();
        if (property)
            button.getProperties().set ("printedLegend", "Rand");
        button.setButtonText (same ? "Rand" : "Zoom");

        // Outside this look neither answer may be true, and without the property a button is
        // neither printed nor stale.
        const bool look = hardware && faceplate && ! settings;
        EXPECT_EQ (lookAndFeel.isLegendPrinted (button), look && property && same) << bits;
        EXPECT_EQ (lookAndFeel.isPrintedLegendStale (button), look && property && ! same) << bits;
    }

    // Only buttons have legends; the text must match exactly.
    juce::Label label;
    label.getProperties().set ("printedLegend", "");
    EXPECT_FALSE (lookAndFeel.isLegendPrinted (label));
    button.getProperties().set ("printedLegend", "rand");
    button.setButtonText ("Rand");
    // The loop ended with the settings flag on. The look has to be restored, or both answers would
    // be false whatever the text.
    lookAndFeel.scheme = &Palette::hardware;
    lookAndFeel.faceplateLayout = true;
    lookAndFeel.showingSettings = false;
    EXPECT_FALSE (lookAndFeel.isLegendPrinted (button));
    EXPECT_TRUE (lookAndFeel.isPrintedLegendStale (button));
}

TEST_F (FaceplateTree, APrintedLegendDrawsOnlyThePressOverlay)
{
    juce::TextButton button ("Rand");
    button.getProperties().set ("printedLegend", "Rand");
    page.addAndMakeVisible (button);
    button.setBounds (281, 504, 67, 28);

    // The mouse is over the button in both passes, so the first also shows that hovering alone
    // draws nothing over the printed button.
    for (const bool down : { false, true })
    {
        RecordingContext context (target);
        juce::Graphics g (context);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, true, down);
        lookAndFeel.drawButtonText (g, button, true, down);

        EXPECT_TRUE (context.images.empty());
        EXPECT_TRUE (context.glyphColours.empty());
        ASSERT_EQ (context.paths.size(), down ? 1u : 0u);

        if (down)
        {
            EXPECT_EQ (context.paths[0].fill.colour, juce::Colours::black.withAlpha (0.2f));
            // The overlay stays one unit inside the 67 by 28 button: 67 - 2 = 65 and 28 - 2 = 26.
            EXPECT_EQ (context.paths[0].path.getBounds(), juce::Rectangle<float> (1.0f, 1.0f, 65.0f, 26.0f));
        }
    }
}

TEST_F (FaceplateTree, AStaleLegendIsCoveredWithTextureAndTheNewTextInLegendInk)
{
    juce::TextButton button ("Full");
    button.getProperties().set ("printedLegend", "Full");
    page.addAndMakeVisible (button);
    button.setBounds (18, 540, 67, 28);
    // Changing the text after the legend is set makes it stale: the faceplate still shows the old
    // word, which has to be hidden before the new one is drawn.
    button.setButtonText ("Zoom");

    RecordingContext context (target);
    juce::Graphics g (context);
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false);
    lookAndFeel.drawButtonText (g, button, false, false);

    ASSERT_EQ (context.images.size(), 1u);
    const auto& patch = context.images[0];
    // The patch leaves 12 % of the width free at either end, so it runs from 8.04 to 58.96 and
    // covers the full height.
    EXPECT_NEAR (patch.area.getX(), 0.12f * 67.0f, 1.0e-3f);
    EXPECT_NEAR (patch.area.getWidth(), 0.76f * 67.0f, 1.0e-3f);
    EXPECT_NEAR (patch.area.getY(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (patch.area.getHeight(), 28.0f, 1.0e-3f);
    // The strip comes from 9 % into the printed button, 2 units (4 pixels) wide.
    EXPECT_EQ (patch.width, 5);
    // At two pixels a unit, 28 units give 56 rows. The strip starts at 18 + 0.09 * 67 = 24.03
    // units, or pixel 48.06, so its four pixels touch five columns.
    EXPECT_EQ (patch.height, 56);

    EXPECT_TRUE (context.paths.empty());
    // Stops on an empty list, since the loop below would pass without checking a single glyph.
    ASSERT_FALSE (context.glyphColours.empty());
    for (const auto& colour : context.glyphColours)
        EXPECT_EQ (colour.getARGB(), 0xff2a2030u);
}

// The counterpart of the two legend tests: without the property the button gets a drawn background
// and drawn text, and no texture patch.
TEST_F (FaceplateTree, AButtonWithoutALegendIsDrawnByTheFramework)
{
    juce::TextButton button ("Panic");
    page.addAndMakeVisible (button);
    button.setBounds (10, 10, 64, 26);

    RecordingContext context (target);
    juce::Graphics g (context);
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false);
    lookAndFeel.drawButtonText (g, button, false, false);

    EXPECT_TRUE (context.images.empty());
    EXPECT_FALSE (context.paths.empty());
    EXPECT_FALSE (context.glyphColours.empty());
}

//==============================================================================
TEST_F (FaceplateTree, ComboBoxesInTheHardwareAndTheFlatStyle)
{
    juce::ComboBox box;
    page.addAndMakeVisible (box);
    box.setBounds (18, 504, 96, 28);

    struct Case { const Palette::Scheme* scheme; bool faceplate, settings, hardwareStyle; };
    // The settings flag makes the hardware box flat only together with the faceplate layout; in
    // the second case it has no effect. Unlike a printed legend, the hardware style does not need
    // the faceplate layout.
    const Case cases[] = { { &Palette::hardware, true, false, true }, { &Palette::hardware, false, true, true },
                           { &Palette::hardware, true, true, false }, { &Palette::light, true, false, false },
                           { &Palette::cobalt, true, false, false } };

    for (const auto& c : cases)
    {
        lookAndFeel.scheme = c.scheme;
        lookAndFeel.faceplateLayout = c.faceplate;
        lookAndFeel.showingSettings = c.settings;
        // Recognisable colours that the flat style has to take from the box, while the hardware
        // style paints its own fixed ones.
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff102030));
        box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff405060));

        RecordingContext context (target);
        juce::Graphics g (context);
        lookAndFeel.drawComboBox (g, 96, 28, false, 0, 0, 0, 0, box);

        ASSERT_EQ (context.paths.size(), 2u) << c.scheme->name;   // no arrow in either style

        if (c.hardwareStyle)
        {
            EXPECT_EQ (context.paths[0].fill.colour, juce::Colour (0xff8fa4d2).withAlpha (0.7f));
            // This first path lies 0.8 lower than the gradient of the body, which runs from 0.5 to
            // 27.5, so it ends at 28.3 and shows as a light lower edge.
            EXPECT_EQ (context.paths[0].path.getBounds(), juce::Rectangle<float> (0.5f, 1.3f, 95.0f, 27.0f));
            // The gradient pointer is null for a plain colour, so this must hold before the next
            // line dereferences it.
            ASSERT_TRUE (context.paths[1].fill.isGradient());
            const auto& gradient = *context.paths[1].fill.gradient;
            EXPECT_EQ (gradient.getColour (0).getARGB(), 0xff2a0c1au);
            EXPECT_EQ (gradient.getColour (gradient.getNumColours() - 1).getARGB(), 0xff3e1222u);
            EXPECT_FLOAT_EQ (gradient.point1.y, 0.5f);
            EXPECT_FLOAT_EQ (gradient.point2.y, 27.5f);
        }
        else
        {
            const auto& fill = context.paths[0];
            EXPECT_EQ (fill.fill.colour.getARGB(), 0xff102030u) << c.scheme->name;
            EXPECT_EQ (fill.path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 96.0f, 28.0f));
            // Corner 3: (1, 1) is inside, (0.5, 0.5) is cut off.
            EXPECT_TRUE (fill.path.contains (1.0f, 1.0f));
            // The corner's centre is (3, 3). From there (1, 1) is 2.83 away, within the radius,
            // but (0.5, 0.5) is 3.54 away.
            EXPECT_FALSE (fill.path.contains (0.5f, 0.5f));
            EXPECT_EQ (context.paths[1].fill.colour.getARGB(), 0xff405060u);
        }
    }
}

TEST_F (FaceplateTree, ComboBoxTextTakesTheWholeBoxAndThePopupOpensInTheCanvas)
{
    juce::ComboBox box;
    page.addAndMakeVisible (box);
    box.setBounds (18, 504, 96, 28);
    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    // One unit is left on each side and no width is set aside for an arrow, in keeping with the
    // box being drawn without one.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 94, 26));

    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    // Choosing the second item shows that the popup starts from the box's selection and not from
    // its first entry.
    box.setSelectedId (2, juce::dontSendNotification);
    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 2);
    EXPECT_EQ (options.getMinimumWidth(), 96);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 26);

    // The search climbs from the box through the page to the canvas, the ancestor that carries the
    // menuParent property.
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (options), &canvas);

    // Without a menu parent: the target's top-level component; without a target: the options' parent.
    juce::Component top, inner;
    top.addAndMakeVisible (inner);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&inner)), &top);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options().withParentComponent (&inner)), &inner);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

//==============================================================================
TEST_F (FaceplateTree, LeverPositionsAreClampedToTheirTrack)
{
    juce::Slider lever;
    page.addAndMakeVisible (lever);
    lever.setBounds (177, 540, 146, 28);

    // Positions below 0 and above 1 land on the ends of the track, and 0.5 falls midway, at
    // 226.617.
    const std::pair<double, float> positions[] = { { 0.0, 178.78f }, { 1.0, 274.45f }, { -0.5, 178.78f },
                                                   { 1.7, 274.45f }, { 0.5, (178.785f + 274.449f) / 2.0f } };

    for (const auto& [position, left] : positions)
    {
        RecordingContext context (target);
        juce::Graphics g (context);
        drawFaceplateLever (g, lever, position, false);

        ASSERT_EQ (context.images.size(), 2u);
        const auto& shadow = context.images[0];
        const auto& body = context.images[1];
        // The image is recorded relative to the lever, so adding the lever's own 177 and 540 gives
        // the place on the faceplate where it has to meet the printed track.
        EXPECT_NEAR (body.area.getX() + 177.0f, left, 0.01f) << position;
        EXPECT_NEAR (body.area.getWidth(), 184.0f * Faceplate::artworkToDesign, 1.0e-3f);
        EXPECT_NEAR (body.area.getY() + 540.0f, 2072.0f * Faceplate::artworkToDesign, 1.0e-3f);
        // The shadow picture has a margin of 30 artwork pixels on both sides of the body: 184 + 2
        // * 30 = 244.
        EXPECT_NEAR (shadow.area.getX(), body.area.getX() - 30.0f * Faceplate::artworkToDesign, 1.0e-3f);
        EXPECT_NEAR (shadow.area.getWidth(), 244.0f * Faceplate::artworkToDesign, 1.0e-3f);
    }

    // The Z lever runs on its own track.
    RecordingContext context (target);
    juce::Graphics g (context);
    // The slider and its bounds are unchanged; the last argument alone selects the other track and
    // the wider body.
    drawFaceplateLever (g, lever, 1.0, true);
    ASSERT_EQ (context.images.size(), 2u);
    EXPECT_NEAR (context.images[1].area.getX() + 177.0f, 2382.0f * Faceplate::artworkToDesign, 0.01f);
    EXPECT_NEAR (context.images[1].area.getWidth(), 188.0f * Faceplate::artworkToDesign, 1.0e-3f);
}

TEST_F (FaceplateTree, HorizontalSlidersAreLeversOnlyInTheFaceplateLook)
{
    juce::Slider lever (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    page.addAndMakeVisible (lever);
    lever.setBounds (177, 540, 146, 28);
    lever.setRange (-1.0, 1.0);
    // The lowest value of the range and the slider position 0 passed below both mean the left end,
    // so the body must appear where position 0 put it in the test above.
    lever.setValue (-1.0);

    {
        RecordingContext context (target);
        juce::Graphics g (context);
        lookAndFeel.drawLinearSlider (g, 0, 0, 146, 28, 0.0f, 0.0f, 146.0f, juce::Slider::LinearHorizontal, lever);
        ASSERT_EQ (context.images.size(), 2u);
        EXPECT_NEAR (context.images[1].area.getX() + 177.0f, 178.78f, 0.01f);
    }

    // On the settings page the same slider is drawn with paths and no lever pictures.
    lookAndFeel.showingSettings = true;
    RecordingContext context (target);
    juce::Graphics g (context);
    lookAndFeel.drawLinearSlider (g, 0, 0, 146, 28, 0.0f, 0.0f, 146.0f, juce::Slider::LinearHorizontal, lever);
    EXPECT_TRUE (context.images.empty());
    EXPECT_FALSE (context.paths.empty());
}

TEST_F (FaceplateTree, HelpersWithoutAMenuParent)
{
    // Nothing above this child carries the menuParent property, so the helpers have to fall back
    // to null, zero and an empty rectangle.
    juce::Component loose, child;
    loose.addAndMakeVisible (child);
    child.setBounds (5, 20, 10, 10);

    EXPECT_EQ (findMenuParent (&child), nullptr);
    EXPECT_EQ (getCentreYInMenuParent (child), 0.0f);
    EXPECT_TRUE (faceplateRectToLocal (child, 100, 100, 50, 50).isEmpty());

    // Adding the child to the page takes it away from its former parent but keeps its bounds, so
    // its centre is 20 + 10 / 2 = 25 down the canvas.
    page.addAndMakeVisible (child);
    EXPECT_EQ (findMenuParent (&child), &canvas);
    EXPECT_FLOAT_EQ (getCentreYInMenuParent (child), 25.0f);
    const auto local = faceplateRectToLocal (child, 1000.0f, 1000.0f, 100.0f, 100.0f);
    // The rectangle is converted from artwork pixels to design units first, and then the child's x
    // of 5 is taken off; the width is only scaled.
    EXPECT_NEAR (local.getX(), 1000.0f * Faceplate::artworkToDesign - 5.0f, 1.0e-3f);
    EXPECT_NEAR (local.getWidth(), 100.0f * Faceplate::artworkToDesign, 1.0e-3f);
}
