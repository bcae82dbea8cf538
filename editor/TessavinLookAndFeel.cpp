/*
 * Draws buttons, combo boxes, sliders and dials either over a faceplate picture that already shows
 * them, as separate hardware-style widgets, or flat. The choice rests on the shared state scheme,
 * faceplateLayout and showingSettings, which the predicates combine and the drawing methods ask on
 * each paint. Places on the picture are found through the nearest ancestor carrying the menuParent
 * property: its coordinates are the design units into which artwork positions are scaled, and
 * popup menus are parented to it as well. Embedded pictures are fetched by name, and one that is
 * missing is skipped.
 */
#include "editor/TessavinLookAndFeel.h"

#include "editor/FaceplateLayout.h"

#include <BinaryData.h>

#include <optional>

namespace
{
    // Only the presence of this property counts; its value is never read here.
    const juce::Identifier menuParentProperty ("menuParent");
    // Holds the legend text that the faceplate shows for a button, which is compared with the
    // button's current text.
    const juce::Identifier printedLegendProperty ("printedLegend");

    void drawPictureCentred (juce::Graphics& g, const char* name, juce::Point<float> centre, float size)
    {
        const auto image = getEmbeddedImage (name);

        if (image.isValid())
            g.drawImage (image, juce::Rectangle<float> (size, size).withCentre (centre),
                         juce::RectanglePlacement::stretchToFit);
    }
}

// Goes through JUCE's image cache, so paint code can call this repeatedly without decoding the
// picture each time.
juce::Image getEmbeddedImage (const char* resourceName)
{
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);

    // An unknown name or empty data gives a null image, so callers test isValid() before drawing
    // or measuring.
    return {};
}

// The search begins with the start component itself and climbs to the root. A null start is
// allowed and gives nullptr, which drawRotarySlider relies on when a slider has no parent.
juce::Component* findMenuParent (const juce::Component* start)
{
    for (auto* c = start; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (menuParentProperty))
            return const_cast<juce::Component*> (c);

    return nullptr;
}

// Checks the visible flag of the component and its ancestors, but stops before the topmost one,
// whose own flag is not looked at. A component without a parent therefore counts as shown.
bool isShownInWindow (const juce::Component& component)
{
    for (auto* c = &component; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

float getCentreYInMenuParent (const juce::Component& component)
{
    // Measured from the component's centre and converted through every parent in between, so the
    // result is in the menu parent's units. Without such a parent it is 0.
    if (auto* parent = findMenuParent (&component))
        return parent->getLocalPoint (&component, component.getLocalBounds().toFloat().getCentre()).y;

    return 0.0f;
}

bool sitsOnFaceplate (const juce::Component& component)
{
    // With this look-and-feel the answer ignores showingSettings, so it stays true while the
    // settings page is up, unlike isFaceplateLook(). With any other look-and-feel, the active
    // palette alone decides.
    if (auto* laf = dynamic_cast<const TessavinLookAndFeel*> (&component.getLookAndFeel()))
        return laf->scheme->hardware && laf->faceplateLayout;

    return Palette::getActiveScheme (component).hardware;
}

juce::Colour getPrintedLegendColour (const juce::Component& component, juce::Colour colour)
{
    // Legends get darker down the page: a centre at y = 55 or above gives depth 0 and brightness
    // factor 0.93, y = 275 gives 0.5 and 0.89, and y = 495 or below gives 1 and 0.85. A component
    // without a menu parent has y = 0 and so gets 0.93.
    const auto depth = juce::jlimit (0.0f, 1.0f, (getCentreYInMenuParent (component) - 55.0f) / 440.0f);
    return colour.withMultipliedBrightness (0.93f - 0.07999998f * depth);
}

juce::Rectangle<float> faceplateRectToLocal (const juce::Component& component,
                                             float x, float y, float width, float height)
{
    // Artwork coordinates are first scaled to design units in the menu parent, then converted to
    // the component's own space. The result may lie partly outside the component's bounds, and it
    // is empty when there is no menu parent.
    auto* parent = findMenuParent (&component);

    if (parent == nullptr)
        return {};

    const auto s = Faceplate::artworkToDesign;
    return component.getLocalArea (parent, juce::Rectangle<float> (x * s, y * s, width * s, height * s));
}

void drawFaceplateLever (juce::Graphics& g, const juce::Component& component, double position, bool zLever)
{
    const auto& track = zLever ? Faceplate::zLever : Faceplate::abLever;
    // The position is clamped, so the lever's left edge stays between xMin and xMax. With a track
    // from 100 to 200, for example, position 0.25 puts the edge at 125.
    const auto p = (float) juce::jlimit (0.0, 1.0, position);
    const auto lx = track.xMin + (track.xMax - track.xMin) * p;
    const auto margin = Faceplate::leverShadowMargin;

    // The shadow rectangle starts one margin left of and above the lever and is two margins wider,
    // so the shadow shows around it. It must be drawn before the lever, which covers its middle.
    const auto shadowArea = faceplateRectToLocal (component, lx - margin, track.y - margin,
                                                  track.leverWidth + 2.0f * margin, Faceplate::leverShadowHeight);
    const auto leverArea = faceplateRectToLocal (component, lx, track.y, track.leverWidth, Faceplate::leverHeight);

    if (const auto shadow = getEmbeddedImage (track.shadowPicture); shadow.isValid())
        g.drawImage (shadow, shadowArea, juce::RectanglePlacement::stretchToFit);

    if (const auto lever = getEmbeddedImage (track.leverPicture); lever.isValid())
        g.drawImage (lever, leverArea, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
TessavinLookAndFeel::TessavinLookAndFeel()
{
    // The drawing methods dereference scheme without a null check, so it has to point at a palette
    // from the start and must never be set to null.
    scheme = &Palette::hardware;
}

TessavinLookAndFeel::~TessavinLookAndFeel() = default;

// Narrower than drawsHardwareWidgets(): a hardware scheme without a faceplate layout still draws
// hardware widgets, but there is no picture beneath to rely on.
bool TessavinLookAndFeel::isFaceplateLook() const noexcept
{
    return scheme->hardware && faceplateLayout && ! showingSettings;
}

bool TessavinLookAndFeel::drawsHardwareWidgets() const noexcept
{
    // The Hardware scheme keeps its knobs and combo boxes everywhere except on
    // the settings page of a faceplate layout, which is drawn flat.
    return scheme->hardware && ! (faceplateLayout && showingSettings);
}

bool TessavinLookAndFeel::isLegendPrinted (const juce::Component& component) const
{
    if (! isFaceplateLook())
        return false;

    const auto* button = dynamic_cast<const juce::Button*> (&component);
    const auto* legend = component.getProperties().getVarPointer (printedLegendProperty);

    // The texts must match exactly. As soon as a button's text changes, the printed legend no
    // longer serves and the button counts as stale instead.
    return button != nullptr && legend != nullptr && legend->toString() == button->getButtonText();
}

// True when the picture shows a legend for this component that differs from its present text. The
// button methods then cover the print and draw the new text.
bool TessavinLookAndFeel::isPrintedLegendStale (const juce::Component& component) const
{
    return isFaceplateLook()
        && component.getProperties().contains (printedLegendProperty)
        && ! isLegendPrinted (component);
}

// Hides a printed legend by taking a narrow upright strip of the faceplate from within the
// button's own area and stretching it sideways over the middle. The shading from top to bottom is
// kept, while the lettering disappears.
void TessavinLookAndFeel::drawFaceplatePatch (juce::Graphics& g, const juce::Component& component) const
{
    auto* parent = findMenuParent (&component);

    if (parent == nullptr || parent->getWidth() <= 0)
        return;

    const auto picture = getEmbeddedImage (Faceplate::faceplatePicture);

    if (! picture.isValid())
        return;

    // Picture pixels per unit of the menu parent, taking the picture to span the parent's full
    // width. A picture 2000 pixels wide over a parent 1000 wide gives 2. The width check above
    // keeps this from dividing by zero.
    const auto s = (float) picture.getWidth() / (float) parent->getWidth();
    const auto r = parent->getLocalArea (&component, component.getLocalBounds()).toFloat();
    // The strip is rounded outwards to whole pixels and then cut to the picture, because clipping
    // needs an integer area. A component lying outside the picture leaves nothing, and the method
    // returns.
    const auto source = juce::Rectangle<float> ((r.getX() + Faceplate::patchStripAt * r.getWidth()) * s,
                                                r.getY() * s,
                                                Faceplate::patchStripWidth * s,
                                                r.getHeight() * s)
                            .getSmallestIntegerContainer()
                            .getIntersection (picture.getBounds());

    if (source.isEmpty())
        return;

    const auto w = (float) component.getWidth();
    const auto h = (float) component.getHeight();
    const auto margin = Faceplate::legendMargin * w;
    // The left and right margins stay uncovered so that the printed button edges remain visible.
    // The nested jmax calls keep the width from going negative on a very narrow button.
    const juce::Rectangle<float> destination (margin, 0.0f, juce::jmax (juce::jmax (w - margin, 0.0f) - margin, 0.0f), h);

    g.drawImage (picture.getClippedImage (source), destination, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
void TessavinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Three cases: a stale legend is patched over, a matching one needs no drawing, and any other
    // button gets the standard background and returns early. The first two go on to the press
    // overlay.
    if (isPrintedLegendStale (button))
    {
        drawFaceplatePatch (g, button);
    }
    else if (! isLegendPrinted (button))
    {
        LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour,
                                              shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // The faceplate shows the button; only a press darkens it.
    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colour (Palette::pressOverlay).withAlpha (Palette::pressOverlayAlpha));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                                (float) juce::jmax (button.getHeight() - 2, 0), 4.0f);
    }
}

void TessavinLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Uses the same tests as drawButtonBackground, so new text is drawn just where the patch was
    // laid. A button whose printed legend matches draws no text, since a second copy would lie
    // over the print.
    if (isPrintedLegendStale (button))
    {
        g.setFont (getTextButtonFont (button, button.getHeight()));
        g.setColour (juce::Colour (Palette::legendInk));
        g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
    }
    else if (! isLegendPrinted (button))
    {
        LookAndFeel_V4::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    }
}

juce::Component* TessavinLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* target = options.getTargetComponent())
    {
        // A target's menu parent takes precedence over a parent set in the options; that one is
        // used only when there is no target component.
        if (auto* parent = findMenuParent (target))
            return parent;

        return target->getTopLevelComponent();
    }

    return options.getParentComponent();
}

void TessavinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    if (drawsHardwareWidgets())
    {
        const auto w = (float) juce::jmax (width - 1, 0);
        const auto h = (float) juce::jmax (height - 1, 0);

        g.setColour (juce::Colour (Palette::comboRim).withAlpha (Palette::comboRimAlpha));
        // The rim has the body's size but sits 0.8 lower, so once the body is painted over it,
        // only a thin edge shows below.
        g.fillRoundedRectangle (0.5f, 1.3f, w, h, 4.0f);

        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (Palette::comboTop), 0.5f,
                                                           juce::Colour (Palette::comboBottom), h + 0.5f));
        g.fillRoundedRectangle (0.5f, 0.5f, w, h, 4.0f);
        return;
    }

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0),
                            3.0f, 1.0f);
}

void TessavinLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // No arrow: the text takes the whole box.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options TessavinLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The target component set here is what getParentComponentForMenuOptions later starts from.
    // Item height follows the label, which positionComboBoxText makes 2 less than the box: a box
    // 24 high gives items of 22.
    return juce::PopupMenu::Options().withTargetComponent (&box)
                                     .withInitiallySelectedItem (box.getSelectedId())
                                     .withMinimumWidth (box.getWidth())
                                     .withMaximumNumColumns (1)
                                     .withStandardItemHeight (label.getHeight());
}

void TessavinLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (isFaceplateLook() && style == juce::Slider::LinearHorizontal)
    {
        // The lever position comes from the slider's value, not from sliderPos, because the lever
        // travels along the artwork's track rather than the slider's own bounds. The final false
        // selects the A/B track.
        drawFaceplateLever (g, slider, slider.valueToProportionOfLength (slider.getValue()), false);
        return;
    }

    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void TessavinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    if (scheme->standardWidgets)
    {
        LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional,
                                          rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    // JUCE measures rotary angles clockwise from the top, while cos and sin start at the right.
    // Taking off a quarter turn makes angle 0 give the direction (0, -1), which is straight up on
    // screen.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle)
                     - juce::MathConstants<float>::halfPi;
    const juce::Point<float> direction (std::cos (angle), std::sin (angle));

    if (drawsHardwareWidgets())
    {
        std::optional<juce::Point<float>> printedCentre;

        if (faceplateLayout)
        {
            // Looks for a printed knob near the slider's centre, comparing in the menu parent's
            // units. The first one within knobSnapDistance wins, and its centre is converted back
            // to the slider's space, so the pointer turns about the printed knob even if the
            // slider sits slightly off it.
            if (auto* parent = findMenuParent (slider.getParentComponent()))
            {
                const auto centre = parent->getLocalPoint (&slider, slider.getLocalBounds().toFloat().getCentre());

                for (const auto& knob : Faceplate::knobCentres)
                {
                    const auto printed = Faceplate::toDesign (knob);

                    if (centre.getDistanceFrom (printed) <= Faceplate::knobSnapDistance)
                    {
                        printedCentre = slider.getLocalPoint (parent, printed);
                        break;
                    }
                }
            }
        }

        auto centre = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).getCentre();

        if (printedCentre.has_value())
        {
            centre = *printedCentre;   // the faceplate shows this knob already
        }
        else
        {
            const auto s = Faceplate::artworkToDesign;
            // The order matters: the shadow lies at the bottom, then the ticks, then the knob. The
            // pointer follows for printed and drawn knobs alike.
            drawPictureCentred (g, Faceplate::knobShadowPicture, centre, (float) Faceplate::knobShadowSize * s);
            drawPictureCentred (g, Faceplate::knobTicksPicture, centre, (float) Faceplate::knobTicksSize * s);
            drawPictureCentred (g, Faceplate::knobPicture, centre, (float) Faceplate::knobSize * s);
        }

        g.setColour (juce::Colour (Palette::knobPointer));
        g.drawLine ({ centre + direction * Faceplate::pointerInnerRadius,
                      centre + direction * Faceplate::pointerOuterRadius },
                    Faceplate::pointerThickness);
        return;
    }

    // Flat dial: a disc and a dot that points at the value.
    const juce::Rectangle<float> inner ((float) x + 4.0f, (float) y + 4.0f,
                                        (float) juce::jmax (width - 8, 0), (float) juce::jmax (height - 8, 0));
    // The smaller side sets the radius, so the dial stays round in an oblong area. An area of 60 x
    // 60 leaves 52 x 52 after the inset, giving r = 26.
    const auto r = juce::jmin (inner.getWidth(), inner.getHeight()) / 2.0f;
    const auto centre = inner.getCentre();
    const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);

    g.setColour (scheme->get (Palette::Role::control));
    g.fillEllipse (disc);
    g.setColour (scheme->get (Palette::Role::controlOutline));
    g.drawEllipse (disc, 1.5f);

    // The dot stays inside the disc: with r = 26 its diameter is 11.44 and its centre lies 18.2
    // out, so it reaches 23.92.
    const auto dot = juce::Rectangle<float> (0.44f * r, 0.44f * r).withCentre (centre + direction * (0.7f * r));
    g.setColour (scheme->get (Palette::Role::value));
    g.fillEllipse (dot);
}
