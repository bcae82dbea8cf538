/*
 * Shows one value per harmonic band as a horizontal bar and lets the pointer draw across the bars,
 * in one of several views of the same bands. An edit goes through setBandValue, which writes to
 * the parameter or processor value behind the current view. refreshLiveValues carries the
 * processor's state back: it reads what the bands share once, then stores each band's values as
 * properties on its bar. The bars' look-and-feel paints from those properties, the slider position
 * and the colour scheme, without asking the processor. A change of the effective band count lays
 * the rows out again before the bars are refreshed.
 */
#include "panels/HarmonicBank.h"

#include "editor/HelpTexts.h"
#include "editor/TessavinLookAndFeel.h"
#include "editor/ValueFormatters.h"
#include "engine/dsp/SpectralShape.h"
#include "engine/dsp/VoiceMaths.h"
#include "plugin/HarmonicShapes.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>
#include <optional>

namespace
{
    // The bar properties through which the bank tells its look-and-feel what to draw.
    const juce::Identifier denseProperty ("dense");
    // For several of these, being present matters as much as the value: drawLinearSlider picks its
    // drawing by which ones a bar carries, so a view has to remove what another one left behind.
    const juce::Identifier overlapTopProperty ("overlapTop");
    const juce::Identifier otherLevelProperty ("otherLevel");
    const juce::Identifier visualValueProperty ("visualValue");
    const juce::Identifier bulkBoostProperty ("bulkBoost");
    const juce::Identifier bulkSilentProperty ("bulkSilent");
    const juce::Identifier bipolarValueProperty ("bipolarValue");
    const juce::Identifier bipolarLiveProperty ("bipolarLive");
    const juce::Identifier unipolarValueProperty ("unipolarValue");
    const juce::Identifier unipolarLiveProperty ("unipolarLive");
    const juce::Identifier rolloffLiveProperty ("rolloffLive");

    /** Nearest integer, halves to the even neighbour (the editor's rounding for shown numbers). */
    double roundHalfEven (double x) { return std::nearbyint (x); }

    /** Two decimals, halves away from zero: the grid every drawn LFO or depth value lands on. */
    float roundTwoDecimals (float x) { return std::round (x * 100.0f) / 100.0f; }

    /** Sets a property; true when that changed it. */
    bool setProperty (juce::Component& c, const juce::Identifier& name, const juce::var& value)
    {
        return c.getProperties().set (name, value);
    }

    /** Removes a property; true when it was there. */
    bool removeProperty (juce::Component& c, const juce::Identifier& name)
    {
        return c.getProperties().remove (name);
    }

    double getDouble (const juce::Component& c, const juce::Identifier& name, double fallback)
    {
        return (double) c.getProperties().getWithDefault (name, fallback);
    }

    // A missing flag reads as false, so taking a flag off is the same as setting it to false.
    bool getBool (const juce::Component& c, const juce::Identifier& name)
    {
        return (bool) c.getProperties().getWithDefault (name, false);
    }

    /** Where a bar's live marker for a value 0..1 of its length is drawn, with a margin:
        the marker is 2 px wide within a pixel of the value's place (kept inside the bar). */
    juce::Rectangle<int> liveMarkerArea (juce::Slider& bar, double value)
    {
        // With a slider area starting at x = 40 and 200 px wide, the value 0.25 lies at x = 90 and
        // the area runs from 87 to 93. It has to cover what the marker lambda in drawLinearSlider
        // paints, or remains of the old marker would stay on screen.
        constexpr float reach = 3.0f;
        const auto area = bar.getLookAndFeel().getSliderLayout (bar).sliderBounds.toFloat();
        const auto x = area.getX() + area.getWidth() * (float) value;

        return juce::Rectangle<float> (x - reach, 0.0f, 2.0f * reach, (float) bar.getHeight())
                   .getSmallestIntegerContainer();
    }

    /**
        Gathers the areas that the moved markers of neighbouring bars need repainted
        into a few rectangles, in the content's coordinates. A window copies each
        rectangle on its own and clips every drawing to all of them, so a wave of
        fifty small areas costs far more than a few slightly larger ones.
    */
    class MarkerGroups
    {
    public:
        explicit MarkerGroups (juce::Component& c) : content (c) {}

        // Only the latest group is open, so areas should come in row order for neighbours to meet.
        // Two areas of 6 by 10 on adjoining rows join into 6 by 20 = 120, within 2 * (60 + 60) =
        // 240. Shifted 60 px sideways they would need 66 by 20 = 1320, so the open group is sent
        // off and a new one begins.
        void add (juce::Rectangle<int> area)
        {
            // The cast comes before the product, so the multiplication itself is done in 64 bits.
            const auto size = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };

            if (! group.isEmpty())
            {
                // Joined while the joint rectangle wastes no more than the two cover.
                if (const auto joint = group.getUnion (area); size (joint) <= 2 * (size (group) + size (area)))
                {
                    group = joint;
                    return;
                }

                flush();
            }

            group = area;
        }

        // Must also be called once after the last add: nothing else sends off the group that is
        // still open. With no open group it does nothing.
        void flush()
        {
            if (! group.isEmpty())
                content.repaint (group);

            group = {};
        }

    private:
        juce::Component& content;
        juce::Rectangle<int> group;
    };

    /** Decibels floored at -100, as the formant highlight measures a boost. */
    float decibels (float gain) { return gain > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (gain)) : -100.0f; }
}

//==============================================================================
juce::String getBankViewName (int view)
{
    // Numbers without a case of their own, Spectrum A's included, take the default name.
    switch (view)
    {
        case 2:  return "Spectrum B";
        case 3:  return "LFO Amount";
        case 4:  return "LFO Phase";
        case 5:  return "LFO Rate";
        case 6:  return "Spectral Mix";
        default: return "Spectrum A";
    }
}

//==============================================================================
void HarmonicBank::BandLookAndFeel::drawGlowBar (juce::Graphics& g, juce::Rectangle<float> area, float r, float a,
                                                 float rowLeft, float rowRight,
                                                 const std::array<juce::uint32, 8>& colours)
{
    // Paints the strip in layers from back to front, so the order of the blocks matters. The
    // strip's own size comes from area, while rowLeft and rowRight span the whole row: gradients
    // tied to the row give equal positions equal shading in strips of different length. The inset
    // a leaves the top of the area to the base colour.
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // A strip under half a pixel draws nothing at all, not even its shadow.
    if (w < 0.5f)
        return;

    // The colours are picked by position: 0 is the base, 1 the body's edge, 2 to 4 the shading
    // from top to bottom, 5 the brightening along the row, 6 the glow at the tip and 7 the shadow.
    const auto t = [&colours] (int i) { return juce::Colour (colours[(size_t) i]); };
    const auto horizontal = [] (juce::Colour from, float fromX, juce::Colour to, float toX)
    {
        return juce::ColourGradient (from, fromX, 0.0f, to, toX, 0.0f, false);
    };

    // A short shadow that the strip casts to its right, within its row.
    if (const auto s = std::min (rowRight - (x + w), 7.0f); s > 0.5f)
    {
        // The fade is laid out over the full 7 px even where the row ends sooner, so near the
        // right edge the shadow is cut off, not squeezed.
        g.setGradientFill (horizontal (t (7).withAlpha (0.5f), x + w, t (7).withAlpha (0.0f), x + w + 7.0f));
        g.fillRect (juce::Rectangle<float> (x + w, y + a, s, std::max (0.0f, h - a)));
    }

    g.setColour (t (0));
    g.fillRoundedRectangle (area, r);

    const auto m = std::max (0.0f, h - a);
    // The edge takes 16 percent of the height within limits: a height of 10 gives 1.6 and leaves
    // 6.8 for the inner part, a height of 20 would give 3.2 and is held at 2.5. Very thin rows get
    // 0.8, which can leave no inner part.
    const auto edge = juce::jlimit (0.8f, 2.5f, 0.16f * m);
    const auto yi = y + a + edge;
    const auto mi = std::max (0.0f, m - 2.0f * edge);
    const juce::Rectangle<float> inner (x, yi, w, mi);

    g.setColour (t (1).withAlpha (0.75f));
    g.fillRoundedRectangle ({ x, yi - edge / 2.0f, w, edge + mi }, r);

    // Without inner height the two ends of the vertical gradient would coincide, and there is
    // nothing to fill.
    if (mi > 0.0f)
    {
        juce::ColourGradient shading (t (2), 0.0f, yi, t (4), 0.0f, yi + mi, false);
        shading.addColour (0.5, t (3));
        g.setGradientFill (shading);
        g.fillRoundedRectangle (inner, r);

        // The longer the strip, the brighter its end.
        g.setGradientFill (horizontal (t (5).withAlpha (0.0f), rowLeft, t (5).withAlpha (0.85f), rowRight));
        g.fillRoundedRectangle (inner, r);
    }

    const juce::Colour shade (0xff120a10);
    auto edgeShade = horizontal (shade.withAlpha (0.92f), rowLeft, shade.withAlpha (0.0f), rowRight);
    // Places the middle colour 8 px from the row's left, as a fraction of its width: 0.04 for a
    // row of 200 px. The minimum of 9 keeps the fraction below 1 on very narrow rows.
    edgeShade.addColour (8.0 / std::max (9.0, (double) (rowRight - rowLeft)), shade.withAlpha (0.28f));
    g.setGradientFill (edgeShade);
    g.fillRoundedRectangle (area, r);

    if (mi > 0.0f)
    {
        // The tip's glow covers the last 6 px, or the whole strip when it is shorter than that.
        const auto e = std::min (w, 6.0f);
        g.setGradientFill (horizontal (t (6).withAlpha (0.0f), x + w - e, t (6).withAlpha (0.9f), x + w));
        g.fillRect (juce::Rectangle<float> (x + w - e, yi, e, mi));
    }
}

void HarmonicBank::BandLookAndFeel::drawStoredStrip (juce::Graphics& g, const juce::Slider& bar, juce::Rectangle<float> area,
                                                     float cornerRadius, float topInset, float rowLeft, float rowRight)
{
    // One lambda serves both the direct drawing and the stored picture, so the two cannot drift
    // apart.
    const auto draw = [&] (juce::Graphics& target)
    {
        drawGlowBar (target, area, cornerRadius, topInset, rowLeft, rowRight, Palette::bankLevelColours);
    };

    // Only at a scale of 1 does every bar sit on whole pixels, where a copy of the
    // picture is exactly what drawing gives; elsewhere copies and drawings would
    // meet at visible seams.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        draw (g);
        return;
    }

    // Holds every number that the drawing depends on. A further input to drawGlowBar has to be
    // added here too, or a bar would go on showing a picture made with the old value.
    const CachedPicture::Key key { keyOf (area.getX()), keyOf (area.getY()), keyOf (area.getWidth()),
                                   keyOf (area.getHeight()), keyOf (cornerRadius), keyOf (topInset),
                                   keyOf (rowLeft), keyOf (rowRight) };

    // A strip painted for the first time (an edit, a layout) is drawn as it is.
    if (auto& picture = stripPictures[&bar]; picture.update (g, bar.getLocalBounds(), key, false, draw))
        draw (g);
    else
        picture.show (g);
}

// Paints a bar in one of three forms, chosen by its properties: a value from the left edge, a
// value either side of the centre, or a level. In each form the background comes first, then the
// value, then the live marker, so the marker stays visible on top.
void HarmonicBank::BandLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                      float sliderPos, float, float,
                                                      const juce::Slider::SliderStyle, juce::Slider& bar)
{
    const bool dense = getBool (bar, denseProperty);
    const float r = dense ? 0.0f : 3.0f;
    // Dense rows fill their whole height with square corners so that neighbours meet; other rows
    // stay 2 px clear above and below, which leaves 16 px of a 20 px bar.
    const auto q = dense ? juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height)
                         : juce::Rectangle<float> ((float) x, (float) y + 2.0f, (float) width,
                                                   std::max (0.0f, (float) height - 4.0f));
    const auto left = q.getX(), right = q.getRight();
    const bool glow = scheme->hardware;
    // Matches the pixel by which layoutBands lets a fitted row reach over the one above it.
    const float topInset = getBool (bar, overlapTopProperty) ? 1.0f : 0.0f;

    // The row's background around a value span; thin fitted rows leave the span
    // itself to the fill, so the two do not blend at their shared edge.
    const auto background = [&] (float s0, float s1)
    {
        g.setColour (bar.findColour (juce::Slider::backgroundColourId));

        // Rounded rows, and spans too short to matter, get the whole track in one piece. Only
        // dense rows with a longer span are split into the parts beside it.
        if (! dense || s1 - s0 <= 2.0f)
        {
            g.fillRoundedRectangle (q, r);
            return;
        }

        // Each part reaches 1 px into the value span, so that no gap opens at a fractional edge.
        // For a row from 40 to 240 with a span from 40 to 100 there is no left part, and the right
        // one starts at 99.
        if (s0 > left)
            g.fillRect (juce::Rectangle<float> (left, q.getY(), s0 + 1.0f - left, q.getHeight()));
        if (s1 < right)
            g.fillRect (juce::Rectangle<float> (s1 - 1.0f, q.getY(), right - (s1 - 1.0f), q.getHeight()));
    };

    const auto fill = [&] (juce::Rectangle<float> f)
    {
        if (glow)
        {
            drawStoredStrip (g, bar, f, r, topInset, left, right);
            return;
        }

        g.setColour (bar.findColour (juce::Slider::trackColourId));
        g.fillRoundedRectangle (f, r);
    };

    // The formant's extra level as a strip from the left, its length on a decibel
    // scale up to the full boost of 16 times; the width it took (0 without one).
    const auto bulkHighlight = [&]() -> float
    {
        const auto boost = (float) getDouble (bar, bulkBoostProperty, 0.0);

        if (boost <= 0.01f)
            return 0.0f;

        // The boost is what the formant adds to a gain of 1. A boost of 3 makes a gain of 4, about
        // 12 dB of the full 24 dB, so the strip covers half the row; a boost of 15 fills it.
        const auto f = juce::jlimit (0.0f, 1.0f, decibels (boost + 1.0f) / decibels (16.0f));
        // At least 2 px wide, so that a small boost just above the threshold can still be seen.
        const auto w = std::max (2.0f, f * q.getWidth());
        const juce::Rectangle<float> area (left, q.getY(), w, q.getHeight());
        const bool silent = getBool (bar, bulkSilentProperty);

        if (glow)
        {
            // The glowing strip is built from overlapping layers, so it is faded as one finished
            // picture; fading each layer on its own would let the lower ones show through.
            if (silent)
                g.beginTransparencyLayer (0.35f);

            drawGlowBar (g, area, r, topInset, left, right, Palette::bankBulkColours);

            if (silent)
                g.endTransparencyLayer();
        }
        else
        {
            g.setColour (scheme->get (Palette::Role::bulkFill).withAlpha (silent ? 0.3f : 0.8f));
            g.fillRoundedRectangle (area, r);
        }

        return w;
    };

    // A value at the left edge (zero, or less than a unit from it) has nothing to
    // mark; fifty of them would stack into a line along the bank's edge.
    const auto marker = [&] (float p, juce::Colour colour)
    {
        if (p < left + 1.0f)
            return;

        // Centres the 2 px line on p, but pulls it in at the far end: a value at the right edge is
        // drawn from right - 2 to right.
        const auto mx = std::min (right - 2.0f, p - 1.0f);
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (mx, q.getY(), 2.0f, q.getHeight()));
    };

    const auto markerColour = scheme->get (Palette::Role::marker);

    // This test comes before the bipolar one and both come before the levels, so a leftover
    // unipolarValue would hide the other forms. clearBandProperties removes it on a change of
    // view.
    if (bar.getProperties().contains (unipolarValueProperty))
    {
        const auto u = (float) getDouble (bar, unipolarValueProperty, 0.0);
        background (left, left + u * q.getWidth());
        fill ({ left, q.getY(), std::max (0.0f, u * q.getWidth()), q.getHeight() });

        // Spectral Mix sets this marker and LFO Phase removes it, so its presence tells the two
        // unipolar views apart. Spectral Mix also gets the formant's strip.
        if (bar.getProperties().contains (rolloffLiveProperty))
        {
            bulkHighlight();
            marker (left + q.getWidth() * (float) getDouble (bar, rolloffLiveProperty, 0.0),
                    scheme->get (Palette::Role::spectralFill));
        }
        else
        {
            marker (left + q.getWidth() * (float) getDouble (bar, unipolarLiveProperty, 0.0), markerColour.withAlpha (0.95f));
        }
        return;
    }

    if (bar.getProperties().contains (bipolarValueProperty))
    {
        // The value runs from -1 to 1 around the centre. In a row 200 px wide, -0.5 fills from 50
        // to 100 px and 0.5 from 100 to 150 px; s0 and s1 put the ends in order for either sign.
        const auto c = left + q.getWidth() / 2.0f;
        const auto v = c + (float) getDouble (bar, bipolarValueProperty, 0.0) * q.getWidth() / 2.0f;
        const auto s0 = std::min (v, c), s1 = std::max (v, c);
        background (s0, s1);
        fill ({ s0, q.getY(), s1 - s0, q.getHeight() });

        // Drawn after the fill, so the centre stays marked even where the value's strip touches
        // it.
        g.setColour (scheme->get (Palette::Role::liveLine));
        g.fillRect (juce::Rectangle<float> (c - 0.5f, q.getY(), 1.0f, q.getHeight()));

        marker (c + (float) getDouble (bar, bipolarLiveProperty, 0.0) * q.getWidth() / 2.0f, markerColour.withAlpha (0.95f));
        return;
    }

    // Levels: the stored level, the formant, the other spectrum faintly, the live level.
    const auto u = juce::jlimit (0.0f, q.getWidth(), sliderPos - left);
    background (left, left + u);
    fill ({ left, q.getY(), u, q.getHeight() });
    const auto w = bulkHighlight();

    if (bar.getProperties().contains (otherLevelProperty))
    {
        const auto o = left + q.getWidth() * (float) getDouble (bar, otherLevelProperty, 0.0);
        // Over the stored level's own fill, right of the formant's strip and left of the level's
        // end, the other spectrum's mark needs more strength to be seen; elsewhere it is fainter.
        const bool inside = o >= left + w && o < sliderPos;
        marker (o, markerColour.withAlpha (inside ? 0.5f : 0.25f));
    }

    // Until a refresh has stored a live level, the marker stands at the end of the stored one.
    const auto live = bar.getProperties().contains (visualValueProperty)
                          ? left + q.getWidth() * (float) getDouble (bar, visualValueProperty, 0.0)
                          : sliderPos;
    marker (live, markerColour.withAlpha (0.95f));
}

//==============================================================================
HarmonicBank::EdgeOverlay::EdgeOverlay()
{
    // The overlay covers the whole content in front of the bars, so it has to let presses through
    // to what lies below.
    setInterceptsMouseClicks (false, false);
}

// The new place is stored even while the line is invisible, so a later fade-in starts in the right
// position; a repaint is needed only when the line can be seen.
void HarmonicBank::EdgeOverlay::setEdge (float newBandCount, float newRowHeight)
{
    const bool moved = newBandCount != edgeBandCount || newRowHeight != edgeRowHeight;
    edgeBandCount = newBandCount;
    edgeRowHeight = newRowHeight;

    if (moved && opacity > 0.0f)
        repaint();
}

void HarmonicBank::EdgeOverlay::advanceFade()
{
    const auto now = clock();
    // The elapsed time is held between 0 and 100 ms, so one late tick after a long pause cannot
    // run through a whole fade at once.
    const auto dt = juce::jlimit (0.0, 100.0, now - lastTick);
    lastTick = now;

    // In over 120 ms while the Bands control moves; out over 300 ms once it
    // has been still for 400 ms.
    const bool active = now - activityTime < 400.0;
    const auto target = active ? 1.0f : 0.0f;
    const auto span = active ? 120.0 : 300.0;
    // A tick of 30 ms moves the opacity by 0.25 on the way in and by 0.1 on the way out.
    const auto step = (float) (dt / span);
    const auto previous = opacity;

    // Stopping exactly at the target makes the comparison below come out equal once the fade is
    // done, which ends the repaints.
    opacity = opacity < target ? std::min (target, opacity + step) : std::max (target, opacity - step);

    if (opacity != previous)
        repaint();
}

void HarmonicBank::EdgeOverlay::paint (juce::Graphics& g)
{
    if (opacity <= 0.0f)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // Measured from the bottom, where band 1 sits, and the band count may be fractional. With a
    // height of 400, an inset of 2, rows of 8 px and 12.5 bands, the line is centred on 400 - 2 -
    // 100 = 298. The limits keep its 2 px inside, and the inner maximum keeps them in order when
    // the height is under 2.
    const auto y = juce::jlimit (1.0f, std::max (1.0f, h - 1.0f), h - bottomInset - edgeRowHeight * edgeBandCount);
    const auto inset = (float) leftInset;

    g.setColour (Palette::getActiveScheme (*this).get (Palette::Role::marker).withAlpha (opacity));
    g.fillRect (juce::Rectangle<float> (inset + (float) labelWidth, y - 1.0f, w - 2.0f * inset - (float) labelWidth, 2.0f));
}

//==============================================================================
HarmonicBank::HarmonicBank (TessavinAudioProcessor& owner)
    : processor (owner)
{
    for (int i = 0; i < numBands; ++i)
    {
        auto& bar = bars[(size_t) i];
        bar.setLookAndFeel (&bandLookAndFeel);
        bar.setSliderStyle (juce::Slider::LinearHorizontal);
        bar.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Bars and labels leave the mouse alone, so a single stroke can run over many rows; a
        // slider that took the press itself would hold on to it.
        bar.setInterceptsMouseClicks (false, false);
        content.addAndMakeVisible (bar);

        auto& label = labels[(size_t) i];
        label.setText (juce::String (i + 1), juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setInterceptsMouseClicks (false, false);
        content.addAndMakeVisible (label);
    }
    attachBars();

    content.addAndMakeVisible (edgeOverlay);
    // The false leaves ownership with this object, whose member the content is.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (layoutMode == 0, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    // Sends the content's mouse events, and those of components inside it, to the handlers below;
    // isFromContent tells them apart from the rest.
    content.addMouseListener (this, true);
    addAndMakeVisible (viewport);

    // Called by hand so that the colours, and the scheme pointer that drawLinearSlider follows,
    // are set before anything is painted.
    lookAndFeelChanged();
}

HarmonicBank::~HarmonicBank()
{
    content.removeMouseListener (this);

    // The bars must let go of bandLookAndFeel before it is destroyed with the other members.
    for (auto& bar : bars)
        bar.setLookAndFeel (nullptr);
}

// Binds each bar to its band's level parameter; the IDs count from 1, the arrays from 0. Earlier
// attachments should be gone first, because a replacement is built before the assignment drops the
// old one, and both would then follow the same bar for a moment.
void HarmonicBank::attachBars()
{
    for (int i = 0; i < numBands; ++i)
        attachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.parameters, makeHarmonicParamId (i + 1), bars[(size_t) i]);
}

//==============================================================================
void HarmonicBank::setViewMode (int view)
{
    // The bindings go before the view changes, so that filling the bars with Spectrum B cannot
    // reach the level parameters. Returning to a bound view attaches the bars afresh, which also
    // gives them back their parameter values.
    for (auto& attachment : attachments)
        attachment.reset();

    viewMode = view;

    // Spectrum B lives in the processor's band array, not in parameters: its
    // bars stay unbound and show the array through refreshLiveValues.
    if (view != viewSpectrumB)
        attachBars();

    // The old view's properties have to go first, as the refresh only sets what the new view needs
    // and the drawing goes by what is present.
    clearBandProperties();
    refreshLiveValues();
}

// Removes the properties that choose the form of drawing and the extras that would not fit another
// view. Live marker values are left in place: the views that read them write them again, and LFO
// Phase removes a leftover rolloffLive itself.
void HarmonicBank::clearBandProperties()
{
    for (auto& bar : bars)
    {
        bool changed = false;
        // The removal stands before the "or", so it runs for every name even when an earlier one
        // has already counted as a change.
        for (const auto* name : { &bipolarValueProperty, &unipolarValueProperty, &otherLevelProperty,
                                  &bulkBoostProperty, &bulkSilentProperty })
            changed = removeProperty (bar, *name) || changed;

        if (changed)
            bar.repaint();
    }
}

void HarmonicBank::setLayoutMode (int mode)
{
    layoutMode = mode;
    viewport.setScrollBarsShown (mode == 0, false, false, false);
    layoutBands();
}

//==============================================================================
void HarmonicBank::resized()
{
    // The viewport's height is a fixed constant; only its width follows the component.
    viewport.setBounds (0, 0, getWidth(), viewportHeight);
    layoutBands();
}

// Stacks the visible rows from the bottom upward. Layout mode 0 gives rows their full height and
// scrolls; other modes shrink the rows until they fit. It runs on a resize, on a change of mode
// and whenever refreshLiveValues finds a new band count.
void HarmonicBank::layoutBands()
{
    const int rows = getRowCount();
    const bool fitted = layoutMode != 0;
    const int viewHeight = viewport.getHeight();

    if (fitted)
    {
        bottomPad = 2.0f;
        // A view 404 px high with 50 rows gives (404 - 4) / 50 = 8 px per row, unless maxRowHeight
        // is smaller; with few rows that limit applies and the space above them stays free.
        rowHeight = std::min (maxRowHeight, (float) (viewHeight - 4) / (float) rows);
        content.setSize (viewport.getWidth(), viewHeight);
    }
    else
    {
        bottomPad = 0.0f;
        rowHeight = maxRowHeight;
        // The content is never lower than the view, so a short stack of rows still rests on the
        // bottom edge.
        content.setSize (viewport.getWidth() - (scrollBarThickness + 4),
                         std::max (viewHeight, juce::roundToInt (maxRowHeight) * rows));
    }

    // drawAt uses this radius to map the pointer to a value; at zero the full length of a bar
    // counts.
    bandLookAndFeel.thumbRadius = 0;
    edgeOverlay.leftInset = 0;
    edgeOverlay.bottomInset = bottomPad;

    // Fitted views number only bands 1, 5, 10, ..., 50: thin rows have no room for every number.
    for (int i = 0; i < numBands; ++i)
    {
        bars[(size_t) i].setVisible (i < rows);
        labels[(size_t) i].setVisible (i < rows && (! fitted || i == 0 || (i + 1) % 5 == 0));
    }

    const auto hc = (float) content.getHeight() - bottomPad;
    const int width = content.getWidth();
    const int barWidth = std::max (0, width - labelWidth);

    for (int f = 0; f < rows; ++f)
    {
        auto& bar = bars[(size_t) f];
        auto& label = labels[(size_t) f];
        // Both edges come from the same formula, so the top of one row is the bottom of the next
        // even with fractional heights. With hc = 398 and rows of 7.6 px, the first three rows
        // start at 390, 383 and 375 and are 8, 7 and 8 px high, without a gap. Rounding the height
        // once instead would add up an error over the rows.
        const auto top = (int) roundHalfEven (hc - (float) (f + 1) * rowHeight);
        const auto bottom = (int) roundHalfEven (hc - (float) f * rowHeight);
        const auto h = bottom - top;
        bool changed;

        if (fitted)
        {
            changed = setProperty (bar, denseProperty, true);

            // Each number is two rows tall, centred on its row.
            const auto l = (int) roundHalfEven (2.0 * rowHeight);
            label.setBounds (0, top + h / 2 - l / 2, labelWidth, l);

            // Thin rows overlap the row above by a pixel, so no seam shows between them.
            if (f < rows - 1)
            {
                bar.setBounds (labelWidth, top - 1, barWidth, h + 1);
                setProperty (bar, overlapTopProperty, true);
            }
            else
            {
                // The topmost row has no neighbour above to overlap, and a flag from an earlier
                // layout with more rows has to come off.
                bar.setBounds (labelWidth, top, barWidth, h);
                removeProperty (bar, overlapTopProperty);
            }
        }
        else
        {
            changed = removeProperty (bar, denseProperty);
            label.setBounds (0, top, labelWidth, h);
            // Scrolled rows stay 1 px clear above and below, so a row of 20 px holds a bar of 18
            // px.
            bar.setBounds (labelWidth, top + 1, barWidth, std::max (0, h - 2));
            removeProperty (bar, overlapTopProperty);
        }

        if (changed)
            bar.repaint();
    }

    edgeOverlay.setBounds (content.getLocalBounds());
    edgeOverlay.toFront (false);
    // Comes after the labels have been placed, because on the faceplate a label's colour depends
    // on where it sits.
    updateLabelColours();

    // Band 1 sits at the bottom: keep it in view after every layout.
    viewport.setViewPosition (0, std::max (0, content.getHeight() - viewport.getHeight()));
}

int HarmonicBank::bandAtY (float y) const
{
    const int rows = getRowCount();
    const auto h = (float) content.getHeight();

    // The accepted zone is slightly taller than the rows, and the clamp below assigns the margins
    // to the nearest band. With a height of 400, a pad of 2 and 10 rows of 20 px, y = 197 gives
    // 10.05 and is held at index 9, while y = 399 gives -1 and is held at index 0. Outside the
    // zone the result is -1.
    if (y < h - (float) rows * rowHeight - 2.0f * bottomPad || y >= h)
        return -1;

    return juce::jlimit (0, rows - 1, (int) std::floor ((h - bottomPad - y) / rowHeight));
}

//==============================================================================
void HarmonicBank::lookAndFeelChanged()
{
    const auto& scheme = Palette::getActiveScheme (*this);
    // Only a pointer is kept, so the scheme has to outlive its use in painting, and this must run
    // again when another scheme becomes active.
    bandLookAndFeel.scheme = &scheme;

    for (auto& bar : bars)
    {
        bar.setColour (juce::Slider::trackColourId, scheme.get (Palette::Role::bankBar));
        bar.setColour (juce::Slider::backgroundColourId, scheme.get (Palette::Role::bankTrack));
    }

    updateLabelColours();
}

void HarmonicBank::updateLabelColours()
{
    const auto& scheme = Palette::getActiveScheme (*this);

    for (auto& label : labels)
    {
        // On the faceplate the numbers follow its print, which darkens toward the bottom.
        if (sitsOnFaceplate (*this))
            label.setColour (juce::Label::textColourId, getPrintedLegendColour (label, scheme.get (Palette::Role::labelText)));
        else
            label.removeColour (juce::Label::textColourId);
    }
}

//==============================================================================
void HarmonicBank::setBandValue (int band, float value, bool fromUser)
{
    // Bands outside the range are ignored, so callers need no check of their own.
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    // The value arrives as a fraction of the bar's length; e is the same place read from -1 to 1,
    // so 0.25 becomes -0.5. A hand-drawn 0.515 gives e = 0.03 and snaps to 0, while a shape's
    // 0.515 is kept as 0.03.
    const auto c = juce::jlimit (0.0f, 1.0f, value);
    const auto e = 2.0f * c - 1.0f;

    // A hand-drawn bipolar value close to the centre is meant to be the centre.
    const bool snap = fromUser && std::abs (e) < 0.04f;

    switch (viewMode)
    {
        // Spectrum A is held in percent, Spectrum B as a fraction from 0 to 1; the two must not be
        // exchanged without the factor of 100.
        case viewSpectrumA:   writeLevelBand (band, 100.0 * c); break;
        case viewSpectrumB:   processor.levelsB[(size_t) band].store (c); break;
        case viewLfoAmount:   processor.setBandLfoDepth (band, snap ? 0.0f : roundTwoDecimals (e)); break;
        case viewLfoPhase:    processor.setBandLfoPosition (band, roundTwoDecimals (c)); break;
        case viewLfoRate:     processor.setBandLfoSpeed (band, snap ? 0.0f : roundTwoDecimals (e)); break;
        case viewSpectralMix: processor.setBandSpectralDepth (band, roundTwoDecimals (c)); break;
        default: break;
    }
}

void HarmonicBank::writeLevelBand (int band, double percent)
{
    auto& bar = bars[(size_t) band];
    // The notification is synchronous, so the attachment has had its chance to write the parameter
    // before the check below reads it.
    bar.setValue (percent, juce::sendNotificationSync);

    // The bar's attachment passes the value on to the band's parameter. Some
    // framework versions drop a change made while the right mouse button is
    // held; then the parameter is written here, so the bar and the sound never
    // disagree, whichever button drew the stroke.
    auto* parameter = processor.parameters.getParameter (makeHarmonicParamId (band + 1));
    // Read back from the bar and not from percent, since the slider may have limited or rounded
    // the value to its range.
    const auto wanted = parameter->convertTo0to1 ((float) bar.getValue());

    // When the attachment has done its work the two are equal, and no second gesture reaches the
    // host.
    if (parameter->getValue() != wanted)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (wanted);
        parameter->endChangeGesture();
    }
}

void HarmonicBank::drawAt (juce::Point<float> p)
{
    const auto band = bandAtY (p.y);

    if (band < 0)
        return;

    const auto w = (float) content.getWidth();

    // A press on the number column draws nothing until the pointer reaches the
    // bars; from then on, points beside the bars clamp to the bar's ends.
    if (p.x >= (float) labelWidth && p.x <= w)
        drawStarted = true;
    else if (! drawStarted)
        return;

    // With a radius of 0, a number column of 30 px and a content width of 230 px, x = 130 gives
    // 100 / 200 = 0.5. Points beside the bars give values below 0 or above 1, which setBandValue
    // limits.
    const auto t = (float) bandLookAndFeel.thumbRadius;
    const auto value = (p.x - (t + (float) labelWidth)) / (w - t - (t + (float) labelWidth));
    setBandValue (band, value, true);
    // Posted after the write, because the text is read back from the stored value.
    postBandStatus (band);
}

bool HarmonicBank::isFromContent (const juce::MouseEvent& e) const
{
    // The handlers also receive events of this component itself, which must not draw.
    return e.eventComponent == &content || content.isParentOf (e.eventComponent);
}

void HarmonicBank::mouseDown (const juce::MouseEvent& e)
{
    if (! isFromContent (e))
        return;

    // The event's position belongs to the component that was hit, so it is converted to the
    // content's coordinates, which also take the scrolling into account.
    const auto p = content.getLocalPoint (e.eventComponent, e.position);
    lastDrawPoint = p;
    drawing = true;
    // Cleared on each press, so that a new stroke has to reach the bars again before it draws.
    drawStarted = false;
    drawAt (p);
    // Shows the edit at once instead of on the next refresh.
    refreshLiveValues();
}

void HarmonicBank::mouseDrag (const juce::MouseEvent& e)
{
    // A drag whose press did not start in the content is ignored.
    if (! drawing || ! isFromContent (e))
        return;

    // One drawing point per 2 px of travel, so a fast stroke sets every row it crosses.
    const auto p = content.getLocalPoint (e.eventComponent, e.position);
    // A move of 9 px gives 4.5, rounded to the even 4, so the points lie 2.25 px apart. The
    // minimum of 1 makes even a tiny move draw its end point.
    const auto n = std::max (1, (int) roundHalfEven (lastDrawPoint.getDistanceFrom (p) / 2.0f));

    // Starts at 1 because the previous event has already drawn its own end; the last step lands
    // exactly on p.
    for (int k = 1; k <= n; ++k)
        drawAt (lastDrawPoint + (p - lastDrawPoint) * ((float) k / (float) n));

    lastDrawPoint = p;
    refreshLiveValues();
}

void HarmonicBank::mouseUp (const juce::MouseEvent&)
{
    drawing = false;
}

// Resets a band to its neutral value. The presses of the double click have already drawn at the
// pointer, and this write replaces what they left in the band.
void HarmonicBank::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isFromContent (e))
        return;

    const auto band = bandAtY (content.getLocalPoint (e.eventComponent, e.position).y);

    if (band < 0)
        return;

    // The bipolar views keep their neutral value at the bar's centre.
    const bool bipolar = viewMode == viewLfoAmount || viewMode == viewLfoRate;
    // A fraction of 0.5 becomes 0 on the scale from -1 to 1.
    setBandValue (band, bipolar ? 0.5f : 0.0f, true);
    refreshLiveValues();
    postBandStatus (band);
}

//==============================================================================
void HarmonicBank::applyShape (int shapeId)
{
    // A shape that the current view does not offer changes nothing and posts no status.
    if (! getShapesForView (viewMode).contains (shapeId))
        return;

    // Made once, before the loop, so that all bands follow the same shape with the same random
    // choices.
    const auto params = makeShapeParameters (viewMode, juce::Random::getSystemRandom(), bandCount);

    // Bands above the current count are written as well, and without the snap to the centre that
    // hand drawing has.
    for (int i = 0; i < numBands; ++i)
        setBandValue (i, shapeValueClamped (viewMode, shapeId, i, bandCount, params), false);

    refreshLiveValues();

    if (onStatus)
        onStatus (getBankViewName (viewMode) + " shape: " + describeShape (shapeId, params), "action.bankShape");
}

void HarmonicBank::randomize()
{
    // The whole blend is made in advance, so its description fits the values written below.
    const auto blend = makeRandomBlend (viewMode, bandCount, juce::Random::getSystemRandom());

    for (int i = 0; i < numBands; ++i)
        setBandValue (i, blend.values[(size_t) i], false);

    refreshLiveValues();

    if (onStatus)
        onStatus (getBankViewName (viewMode) + " randomized: " + blend.description, "action.bankRandom");
}

// Returns each value in the unit its view stores: Spectrum A in percent, Spectrum B as a fraction.
// An unknown view yields zeros, as does a level parameter that is not found.
std::array<float, HarmonicBank::numBands> HarmonicBank::getStoredValues (int view) const
{
    std::array<float, numBands> values {};

    for (int i = 0; i < numBands; ++i)
    {
        switch (view)
        {
            case viewSpectrumA:
                if (auto* level = processor.parameters.getRawParameterValue (makeHarmonicParamId (i + 1)))
                    values[(size_t) i] = level->load();
                break;
            case viewSpectrumB:   values[(size_t) i] = processor.levelsB[(size_t) i].load(); break;
            case viewLfoAmount:   values[(size_t) i] = processor.getBandLfoDepth (i); break;
            case viewLfoPhase:    values[(size_t) i] = processor.getBandLfoPosition (i); break;
            case viewLfoRate:     values[(size_t) i] = processor.getBandLfoSpeed (i); break;
            case viewSpectralMix: values[(size_t) i] = processor.getBandSpectralDepth (i); break;
            default: break;
        }
    }

    return values;
}

//==============================================================================
juce::String HarmonicBank::describeBand (int band) const
{
    const auto text = "Band " + juce::String (band + 1);

    switch (viewMode)
    {
        case viewLfoAmount:   return text + " LFO amount: " + formatPercentOrOff (processor.getBandLfoDepth (band));
        case viewLfoPhase:    return text + " LFO phase: " + formatPercent (processor.getBandLfoPosition (band));
        case viewLfoRate:     return text + " LFO rate: " + formatMultiplier (processor.getBandLfoSpeedRatio (band));
        case viewSpectralMix: return text + " spectral mix: " + formatPercent (processor.getBandSpectralDepth (band));
        default: break;
    }

    // Spectrum B is read from its array: a stroke reports its band before the
    // next refresh has moved the unbound bar.
    double percent = 0.0;
    // A band outside the range is reported as 0% here, without touching the arrays.
    if (juce::isPositiveAndBelow (band, numBands))
        percent = viewMode == viewSpectrumB ? 100.0 * (double) processor.levelsB[(size_t) band].load()
                                            : bars[(size_t) band].getValue();

    // Halves go to the even number: 62.5 is shown as 62% and 63.5 as 64%.
    return text + " " + getBankViewName (viewMode) + ": " + juce::String ((int) roundHalfEven (percent)) + "%";
}

juce::String HarmonicBank::getViewHelpKey() const
{
    switch (viewMode)
    {
        case viewLfoAmount:   return "lfoBandDepth";
        case viewLfoPhase:    return "lfoBandPosition";
        case viewLfoRate:     return "lfoBandSpeed";
        case viewSpectralMix: return "spectralBandDepth";
        default:              return "harmonic";
    }
}

void HarmonicBank::postBandStatus (int band)
{
    if (onStatus)
        onStatus (describeBand (band), getViewHelpKey());
}

juce::String HarmonicBank::getHoverText() const
{
    // The true counts the bars and labels inside the content as part of it, as they cover nearly
    // all of its rows.
    if (! content.isMouseOver (true))
        return {};

    return getHoverTextAt (content.getMouseXYRelative().toFloat());
}

juce::String HarmonicBank::getHoverTextAt (juce::Point<float> contentPoint) const
{
    const auto band = bandAtY (contentPoint.y);

    if (band < 0)
        return {};

    return describeBand (band) + " - " + helpTextFor (getViewHelpKey());
}

//==============================================================================
namespace
{
    /** What every band shares on one tick of the live display: the master LFO's
        depths and morph, the modulated shape, the shape under the spectral envelope. */
    struct SharedLiveValues
    {
        int shapeCode = 0;
        MasterLfoDepths depths;
        float morph = 0.0f;
        // shape has the modulation applied, envShape adds the spectral envelope, and flatShape is
        // envShape without the formant's height, so comparing the last two isolates the formant.
        SpectralShape shape, envShape, flatShape;
        float oddEven = 0.0f;
        float tilt = 0.0f;
        bool relativeBulk = false;
    };

    SharedLiveValues readSharedLiveValues (TessavinAudioProcessor& p)
    {
        const auto& bound = p.bound;
        SharedLiveValues s;

        s.shapeCode = p.getLfoShapeCode (0);
        // One snapshot serves the whole tick, so that all bands are computed from the same
        // modulation.
        const auto mod = p.getModulationSnapshot();
        s.depths = applyMasterLfoDepthModulation (p.getMasterLfoDepths(), mod);
        // Uses the morph depth that the line above has already modulated, so the two must stay in
        // this order.
        s.morph = applyMorphModulation (load (bound.morph), mod, p.masterLfoValue.load() * s.depths.morph);

        s.shape = applySpectralShapeModulation ({ load (bound.bandCount), load (bound.spectralSlope),
                                                  load (bound.spectralBulk), load (bound.spectralBulkPosition),
                                                  load (bound.spectralBulkWidth) }, mod);
        // One overall amount scales the five separate ones: a setting of 0.4 with modulation of
        // 0.3 gives 0.7, and a bands amount of 0.5 then counts as 0.35. The limits keep strong
        // modulation from turning the envelope round or going past full.
        const auto envAmount = juce::jlimit (0.0f, 1.0f, load (bound.spectralEnvAmount) + mod[modSpectralEnv]);
        const SpectralEnvelopeAmounts amounts { load (bound.spectralBandsAmount) * envAmount,
                                                load (bound.spectralSlopeAmount) * envAmount,
                                                load (bound.spectralBulkPositionAmount) * envAmount,
                                                load (bound.spectralBulkWidthAmount) * envAmount,
                                                load (bound.spectralBulkHeightAmount) * envAmount };
        s.envShape = applySpectralEnvelope (s.shape, p.spectralEnvLevel.load(), amounts);
        s.flatShape = s.envShape;
        s.flatShape.bulkHeight = 0.0f;

        s.oddEven = mod[modOddEven];
        s.tilt = mod[modTilt];
        s.relativeBulk = load (bound.bulkMode) <= 0.5f;
        return s;
    }

    /** What a bar's new live values need repainted: the whole bar, or only
        around its moved markers (in the bar's coordinates; empty: nothing). */
    struct BarRepaint
    {
        bool changed = false;
        juce::Rectangle<int> movedMarkers;
    };

    /** Stores what the engine does to band i + 1 now in its bar's properties, as the view shows it. */
    BarRepaint refreshBarLiveValues (TessavinAudioProcessor& p, juce::Slider& bar, int i, int viewMode,
                                     const SharedLiveValues& s)
    {
        const auto& bound = p.bound;
        const int band = i + 1;

        const auto position = p.getBandLfoPosition (i);
        // The band's own offset is added to its running phase, so the sum can pass 1; the phase
        // view wraps it again before display.
        const auto phase = p.getBandLfoPhase (i) + (double) position;
        const auto lfo = p.getLfoValue (0, s.shapeCode, phase, i);
        const auto amount = p.getBandLfoDepth (i);
        const auto levelMod = p.bandLfoMod[(size_t) i].load();
        const auto depth = p.getBandSpectralDepth (i);

        // The same band is computed with and without the formant: rolloff is its level without it,
        // and total - rolloff is what the formant adds.
        const auto total = spectralBandLevel (band, s.shape.bandCount, depth, s.envShape).gain;
        const auto rolloff = spectralBandLevel (band, s.shape.bandCount, depth, s.flatShape).gain;

        // An amount of 0 leaves the gain at 1. With a depth of 0.5, an LFO value of -1, no further
        // modulation and an amount of 1, the gain is 0.5; stronger settings stop at 0, so a level
        // cannot turn negative.
        const auto gainA = std::max (0.0f, (s.depths.depthA * lfo + levelMod) * amount + 1.0f);
        const auto gainB = std::max (0.0f, (s.depths.depthB * lfo + levelMod) * amount + 1.0f);

        // A moved live marker repaints only around its old and new places; any
        // other change repaints the bar.
        BarRepaint result;
        auto& changed = result.changed;
        auto& movedMarkers = result.movedMarkers;
        const auto set = [&] (const juce::Identifier& name, const juce::var& value)
        {
            // The property is set before the "or" is evaluated, so an earlier change cannot keep
            // this one from being stored.
            changed = setProperty (bar, name, value) || changed;
        };
        const auto remove = [&] (const juce::Identifier& name)
        {
            changed = removeProperty (bar, name) || changed;
        };
        const auto setMarker = [&] (const juce::Identifier& name, double value, bool bipolar)
        {
            const auto* old = bar.getProperties().getVarPointer (name);
            // The old number is copied out before the property is overwritten, because the pointer
            // leads to the stored value itself.
            const auto previous = old != nullptr ? std::optional<double> ((double) *old) : std::nullopt;

            if (! setProperty (bar, name, value))
                return;

            // A marker that was not there before has no old place to clean, and the form of
            // drawing may change with it, so the whole bar is repainted.
            if (! previous.has_value())
            {
                changed = true;
                return;
            }

            for (const auto v : { *previous, value })
            {
                // The old and the new place both count, the first to erase and the second to draw.
                // Bipolar values are mapped to the bar's length first: -0.5 lies at 0.25.
                const auto area = liveMarkerArea (bar, bipolar ? 0.5 + 0.5 * v : v);
                movedMarkers = movedMarkers.isEmpty() ? area : movedMarkers.getUnion (area);
            }
        };

        switch (viewMode)
        {
            case viewLfoAmount:
                set (bipolarValueProperty, amount);
                // Shows the gain's distance from 1, so the centre means no change: gains of 1.2
                // and 0.8 at a morph of 0.5 give 1.0 and put the marker at 0.
                setMarker (bipolarLiveProperty, juce::jlimit (-1.0f, 1.0f, gainA + (gainB - gainA) * s.morph - 1.0f), true);
                break;

            case viewLfoPhase:
                set (unipolarValueProperty, position);
                // Keeps the fractional part, so a phase of 1.3 is shown at 0.3.
                setMarker (unipolarLiveProperty, phase - std::floor (phase), false);
                // A marker left from Spectral Mix would make the drawing treat this view as that
                // one.
                remove (rolloffLiveProperty);
                remove (bulkBoostProperty);
                break;

            case viewLfoRate:
                set (bipolarValueProperty, p.getBandLfoSpeed (i));
                setMarker (bipolarLiveProperty, lfo, true);
                break;

            case viewSpectralMix:
                set (unipolarValueProperty, depth);
                setMarker (rolloffLiveProperty, juce::jlimit (0.0f, 1.0f, rolloff), false);
                set (bulkBoostProperty, std::max (0.0f, total - rolloff));
                remove (bulkSilentProperty);
                break;

            default:
            {
                const auto a = load (bound.harmonic[(size_t) i]) * 0.01f;
                const auto b = p.levelsB[(size_t) i].load();

                // In Spectrum B no attachment moves the bar, so it is set here from the array. It
                // sends no notification, as this is display and not an edit.
                if (viewMode == viewSpectrumB && bar.getValue() != 100.0 * b)
                {
                    bar.setValue (100.0 * b, juce::dontSendNotification);
                    changed = true;
                }

                set (otherLevelProperty, viewMode == viewSpectrumB ? a : b);

                // Blends the two modulated levels by the morph: with a = 0.8, b = 0.2, both gains
                // at 1 and a morph of 0.25 the result is 0.8 - 0.6 * 0.25 = 0.65.
                const auto mixed = gainA * a + (gainB * b - gainA * a) * s.morph;
                const auto base = computePartialFactor (band, s.oddEven, s.tilt) * mixed;
                // The marker leaves the formant out, since its part is drawn as a strip of its own
                // from bulkBoost.
                setMarker (visualValueProperty, juce::jlimit (0.0f, 1.0f, base * rolloff), false);
                set (bulkBoostProperty, std::max (0.0f, total - rolloff));
                // The strip is dimmed when the band itself has no level and relativeBulk holds; in
                // the other mode it keeps its full strength.
                set (bulkSilentProperty, base <= 0.0f && s.relativeBulk);
                break;
            }
        }

        return result;
    }
}

void HarmonicBank::refreshLiveValues()
{
    // One tick of the display, also called after edits and a change of view. The steps build on
    // each other: a new band count lays out the rows first, because the edge line needs the new
    // row height and the marker areas are worked out from the bars' bounds.
    const auto shared = readSharedLiveValues (processor);

    if (const auto n = roundBandCount (processor.getEffectiveBandCount()); n != bandCount)
    {
        bandCount = n;
        layoutBands();
    }

    // Takes the band count unrounded and under the envelope, so the line can glide between rows
    // while the rows themselves change in whole steps.
    edgeOverlay.setEdge (shared.envShape.bandCount, rowHeight);
    edgeOverlay.advanceFade();

    MarkerGroups markerGroups (content);

    for (int i = 0; i < numBands; ++i)
    {
        auto& bar = bars[(size_t) i];
        const auto repaint = refreshBarLiveValues (processor, bar, i, viewMode, shared);

        // A repaint of the whole bar covers its markers as well, so their areas are passed on only
        // when nothing else has changed.
        if (repaint.changed)
        {
            ++liveRepaints;
            bar.repaint();
        }
        else if (! repaint.movedMarkers.isEmpty())
        {
            ++liveRepaints;
            // Marker areas are in the bar's coordinates and the groups work in the content's,
            // hence the shift by the bar's position.
            markerGroups.add (repaint.movedMarkers + bar.getPosition());
        }
    }

    // Sends off the last open group, without which the markers of the topmost bars could stay
    // where they were.
    markerGroups.flush();
}
