// Draws the instrument's hardware artwork: the faceplate and the pictures that
// the look-and-feel lays over it (knobs, ribbon levers, the lit limiter lamp and
// the lit panel tabs). Every position comes from editor/FaceplateLayout.h, the
// table the look-and-feel reads too.
//
// Usage: tessavin_artwork <output folder>
//
// The output is deterministic: no clock, texture noise only from fixed seeds,
// and the legends in fonts loaded from named font files (Debian's DejaVu), not
// whatever the system's font matching would pick.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/FaceplateLayout.h"

#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

namespace
{
    using juce::Colour;
    using juce::Graphics;
    using juce::Image;
    using juce::Rectangle;

    const juce::File fontFolder ("/usr/share/fonts/truetype/dejavu");

    // Colours taken from the Hardware scheme, and a few shades of them.
    const Colour faceBlue (0xff4b608b);     // background
    const Colour wellColour (0xff2c263c);   // panel
    const Colour legendCream (0xfff0e8d8);  // text
    const Colour accentOrange (0xffff8c2a); // accent
    const Colour ink (0xff2a2030);          // legend ink on light keys
    const Colour nearBlack (0xff1c1820);

    struct Fonts
    {
        juce::Typeface::Ptr bold, regular, condensedBold;
    };

    juce::Typeface::Ptr loadTypeface (const juce::String& fileName)
    {
        juce::MemoryBlock data;

        if (! fontFolder.getChildFile (fileName).loadFileAsData (data) || data.getSize() == 0)
            return nullptr;

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float kerning = 0.0f)
    {
        juce::Font font (typeface);
        font.setHeight (height);
        font.setExtraKerningFactor (kerning);
        return font;
    }

    float smoothStep (float edge0, float edge1, float x)
    {
        const auto t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
        return t * t * (3.0f - 2.0f * t);
    }

    // Signed distance from a point to a rounded rectangle (negative inside).
    float roundedBoxDistance (juce::Point<float> p, Rectangle<float> box, float radius)
    {
        const auto c = box.getCentre();
        const auto qx = std::abs (p.x - c.x) - (box.getWidth() * 0.5f - radius);
        const auto qy = std::abs (p.y - c.y) - (box.getHeight() * 0.5f - radius);
        const auto outside = std::hypot (juce::jmax (qx, 0.0f), juce::jmax (qy, 0.0f));
        return outside + juce::jmin (juce::jmax (qx, qy), 0.0f) - radius;
    }

    // A soft shadow: alpha falls off with the distance from a rounded box.
    Image makeSoftShadow (int width, int height, Rectangle<float> box, float radius,
                          float strength, float inner, float outer)
    {
        Image image (Image::ARGB, width, height, true);
        Image::BitmapData pixels (image, Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto d = roundedBoxDistance ({ (float) x + 0.5f, (float) y + 0.5f }, box, radius);
                const auto alpha = strength * (1.0f - smoothStep (inner, outer, d));
                pixels.setPixelColour (x, y, juce::Colours::black.withAlpha (alpha));
            }

        return image;
    }

    //==============================================================================
    // Knob: a black knurled skirt under a brushed aluminium cap. The pointer is
    // not part of the picture; the look-and-feel draws it.
    Image makeKnob()
    {
        const auto size = Faceplate::knobSize;
        const auto c = (float) size * 0.5f;
        Image image (Image::ARGB, size, size, true);
        Graphics g (image);

        const auto skirtRadius = c - 1.0f;
        const auto capRadius = 82.0f;

        // Skirt with a light from above.
        g.setGradientFill (juce::ColourGradient (Colour (0xff4a4552), c, c - skirtRadius,
                                                 Colour (0xff0e0c12), c, c + skirtRadius, false));
        g.fillEllipse (c - skirtRadius, c - skirtRadius, 2 * skirtRadius, 2 * skirtRadius);

        // Knurling: fine radial ridges round the skirt.
        for (int i = 0; i < 72; ++i)
        {
            const auto a = (float) i * juce::MathConstants<float>::twoPi / 72.0f;
            const auto lit = 0.5f + 0.5f * -std::sin (a + 0.6f);
            g.setColour (Colour (0xff000000).interpolatedWith (Colour (0xff8a8494), lit * 0.55f).withAlpha (0.55f));
            const juce::Point<float> dir (std::cos (a), std::sin (a));
            g.drawLine ({ { c + dir.x * (capRadius + 6.0f), c + dir.y * (capRadius + 6.0f) },
                          { c + dir.x * (skirtRadius - 3.0f), c + dir.y * (skirtRadius - 3.0f) } }, 1.6f);
        }

        // Rim highlight and the step up to the cap.
        g.setColour (Colour (0x40ffffff));
        g.drawEllipse (c - skirtRadius + 1.5f, c - skirtRadius + 1.5f, 2 * skirtRadius - 3.0f, 2 * skirtRadius - 3.0f, 1.5f);
        g.setColour (Colour (0xcc000000));
        g.drawEllipse (c - capRadius - 3.0f, c - capRadius - 3.0f, 2 * capRadius + 6.0f, 2 * capRadius + 6.0f, 5.0f);

        // Cap: spun aluminium, a conical sheen over a vertical light.
        g.setGradientFill (juce::ColourGradient (Colour (0xffeae8ee), c, c - capRadius,
                                                 Colour (0xff9a98a4), c, c + capRadius, false));
        g.fillEllipse (c - capRadius, c - capRadius, 2 * capRadius, 2 * capRadius);

        for (int i = 0; i < 180; ++i)
        {
            const auto a = (float) i * juce::MathConstants<float>::twoPi / 180.0f;
            const auto sheen = std::pow (std::abs (std::cos (a + 0.9f)), 8.0f);
            g.setColour (juce::Colours::white.withAlpha (0.22f * sheen));
            g.drawLine ({ { c, c }, { c + std::cos (a) * capRadius, c + std::sin (a) * capRadius } }, 1.9f);
        }

        g.setColour (Colour (0x30000000));
        for (float r = 10.0f; r < capRadius; r += 6.0f)
            g.drawEllipse (c - r, c - r, 2 * r, 2 * r, 0.5f);

        g.setColour (Colour (0x90ffffff));
        g.drawEllipse (c - capRadius + 1.0f, c - capRadius + 1.0f, 2 * capRadius - 2.0f, 2 * capRadius - 2.0f, 1.5f);
        return image;
    }

    // The printed scale round a knob: eleven ticks over the dial's sweep.
    Image makeKnobTicks()
    {
        const auto size = Faceplate::knobTicksSize;
        const auto c = (float) size * 0.5f;
        Image image (Image::ARGB, size, size, true);
        Graphics g (image);

        for (int i = 0; i <= 10; ++i)
        {
            const auto p = (float) i / 10.0f;
            const auto a = Faceplate::knobStartAngle + p * (Faceplate::knobEndAngle - Faceplate::knobStartAngle)
                         - juce::MathConstants<float>::halfPi;
            const juce::Point<float> dir (std::cos (a), std::sin (a));
            const bool major = (i == 0 || i == 5 || i == 10);
            const auto inner = major ? 124.0f : 127.0f;
            const auto outer = 137.0f;

            g.setColour (legendCream.withAlpha (major ? 0.95f : 0.75f));
            g.drawLine ({ { c + dir.x * inner, c + dir.y * inner }, { c + dir.x * outer, c + dir.y * outer } },
                        major ? 5.0f : 3.5f);
        }

        return image;
    }

    Image makeKnobShadow()
    {
        const auto size = Faceplate::knobShadowSize;
        const auto c = (float) size * 0.5f;
        const auto r = (float) Faceplate::knobSize * 0.5f;
        return makeSoftShadow (size, size, Rectangle<float> (2 * r, 2 * r).withCentre ({ c, c + 16.0f }), r,
                               0.7f, -30.0f, 88.0f);
    }

    //==============================================================================
    // Ribbon lever: an aluminium fader cap with grip ridges and a dark index line.
    Image makeLever (int width)
    {
        const auto height = (int) Faceplate::leverHeight;
        Image image (Image::ARGB, width, height, true);
        Graphics g (image);

        const Rectangle<float> body (3.0f, 6.0f, (float) width - 6.0f, (float) height - 12.0f);

        g.setGradientFill (juce::ColourGradient (Colour (0xfff2f0f4), 0.0f, body.getY(),
                                                 Colour (0xff8c8a96), 0.0f, body.getBottom(), false));
        g.fillRoundedRectangle (body, 12.0f);

        // Grip: vertical ridges either side of the index.
        const auto mid = (float) width * 0.5f;
        for (int side = -1; side <= 1; side += 2)
            for (int k = 1; k <= 5; ++k)
            {
                const auto x = mid + (float) side * (18.0f + 13.0f * (float) k);
                g.setColour (Colour (0x50000000));
                g.fillRect (x - 1.5f, body.getY() + 14.0f, 3.0f, body.getHeight() - 28.0f);
                g.setColour (Colour (0x70ffffff));
                g.fillRect (x + 1.5f, body.getY() + 14.0f, 1.5f, body.getHeight() - 28.0f);
            }

        g.setColour (nearBlack);
        g.fillRoundedRectangle (mid - 4.0f, body.getY() + 8.0f, 8.0f, body.getHeight() - 16.0f, 2.0f);

        g.setColour (Colour (0xb0ffffff));
        g.drawRoundedRectangle (body.reduced (1.5f), 11.0f, 2.0f);
        g.setColour (Colour (0x80000000));
        g.drawRoundedRectangle (body, 12.0f, 1.5f);
        return image;
    }

    Image makeLeverShadow (int leverWidth)
    {
        const auto m = Faceplate::leverShadowMargin;
        const auto w = leverWidth + 2 * (int) m;
        const auto h = (int) Faceplate::leverShadowHeight;
        const Rectangle<float> body (m + 3.0f, m + 6.0f + 10.0f, (float) leverWidth - 6.0f, Faceplate::leverHeight - 12.0f);
        return makeSoftShadow (w, h, body, 12.0f, 0.65f, -8.0f, 26.0f);
    }

    //==============================================================================
    // The lit limiter lamp: a glowing amber lens with a halo, drawn over the
    // printed unlit lamp.
    Image makeLampLit()
    {
        const auto size = Faceplate::lampLitPictureSize;
        const auto c = (float) size * 0.5f;
        const auto unitsToPixels = (float) size / (float) Faceplate::lampSize;
        const auto lens = 13.0f * unitsToPixels;

        Image image (Image::ARGB, size, size, true);

        {
            Image::BitmapData pixels (image, Image::BitmapData::writeOnly);

            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    const auto d = std::hypot ((float) x + 0.5f - c, (float) y + 0.5f - c);
                    const auto halo = 0.7f * (1.0f - smoothStep (lens * 0.8f, c, d));
                    pixels.setPixelColour (x, y, Colour (0xffff9a30).withAlpha (halo * halo));
                }
        }

        Graphics g (image);
        juce::ColourGradient glow (Colour (0xfffff6d0), c - lens * 0.2f, c - lens * 0.25f,
                                   Colour (0xffff7a18), c + lens, c + lens, true);
        glow.addColour (0.45, Colour (0xffffb040));
        g.setGradientFill (glow);
        g.fillEllipse (c - lens, c - lens, 2 * lens, 2 * lens);

        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.fillEllipse (c - lens * 0.55f, c - lens * 0.7f, lens * 0.6f, lens * 0.38f);
        return image;
    }

    //==============================================================================
    // A panel tab segment, unlit (printed on the faceplate) or lit (its picture).
    void drawTab (Graphics& g, Rectangle<float> r, const juce::String& name, bool lit, const Fonts& fonts)
    {
        const auto corner = 14.0f;

        if (lit)
        {
            juce::ColourGradient fill (Colour (0xffffc070), 0.0f, r.getY(), Colour (0xffe06a16), 0.0f, r.getBottom(), false);
            fill.addColour (0.5, accentOrange);
            g.setGradientFill (fill);
            g.fillRoundedRectangle (r, corner);
            g.setColour (Colour (0x90fff0d0));
            g.drawRoundedRectangle (r.reduced (2.0f), corner - 2.0f, 3.0f);
            g.setColour (nearBlack);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (Colour (0xff322c45), 0.0f, r.getY(),
                                                     Colour (0xff1c1826), 0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (r, corner);
            g.setColour (Colour (0x40ffffff));
            g.drawLine (r.getX() + corner, r.getY() + 2.0f, r.getRight() - corner, r.getY() + 2.0f, 2.0f);
            g.setColour (Colour (0xa0000000));
            g.drawRoundedRectangle (r, corner, 2.0f);
            g.setColour (legendCream.withAlpha (0.88f));
        }

        g.setFont (makeFont (fonts.bold, 44.0f, 0.02f));
        g.drawFittedText (name, r.reduced (12.0f, 4.0f).toNearestInt(), juce::Justification::centred, 1, 0.8f);
    }

    Image makeLitTab (const Faceplate::PrintedLegendEntry& tab, const Fonts& fonts)
    {
        Image image (Image::ARGB, tab.width, tab.height, true);
        Graphics g (image);
        drawTab (g, Rectangle<float> ((float) tab.width, (float) tab.height), tab.name, true, fonts);
        return image;
    }

    //==============================================================================
    // The faceplate.

    // Brushed, anodised aluminium in a deeper shade of the Hardware background
    // colour: long horizontal streaks and a fine grain, lit slightly from the
    // top. The shade keeps the cream legends (printed, and the editor's own,
    // which darken toward the bottom like the print) at 4.5:1 or better.
    constexpr float plateShade = 0.82f;

    void fillBrushedMetal (Image& image)
    {
        juce::Random random (0x7e55a71);
        const auto w = image.getWidth(), h = image.getHeight();
        std::vector<float> streak ((size_t) w);
        std::vector<float> row ((size_t) w);

        Image::BitmapData pixels (image, Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            // Streaks: white noise smoothed along x by a wide running mean.
            for (auto& v : row)
                v = random.nextFloat() - 0.5f;

            const int span = 90;
            float sum = 0.0f;
            for (int x = 0; x < span; ++x)
                sum += row[(size_t) x];

            for (int x = 0; x < w; ++x)
            {
                streak[(size_t) x] = sum / (float) span;
                sum += row[(size_t) ((x + span) % w)] - row[(size_t) x];
            }

            const auto rowShade = (random.nextFloat() - 0.5f) * 2.4f;
            const auto light = plateShade * (1.045f - 0.05f * (float) y / (float) h);

            for (int x = 0; x < w; ++x)
            {
                const auto grain = (random.nextFloat() - 0.5f) * 2.0f;
                const auto v = light + (rowShade + streak[(size_t) x] * 26.0f + grain) / 255.0f;
                pixels.setPixelColour (x, y, Colour::fromFloatRGBA (faceBlue.getFloatRed() * v,
                                                                    faceBlue.getFloatGreen() * v,
                                                                    faceBlue.getFloatBlue() * v, 1.0f));
            }
        }
    }

    // A recessed well (design units): an engraved edge, a dark matte floor and
    // a narrow inner shadow along the top and left.
    void drawWell (Graphics& g, Rectangle<float> r)
    {
        const auto corner = 5.0f;

        g.setColour (Colour (0x38ffffff));
        g.fillRoundedRectangle (r.translated (0.7f, 0.9f).expanded (0.9f), corner + 1.0f);
        g.setColour (Colour (0x80101018));
        g.fillRoundedRectangle (r.translated (-0.5f, -0.6f).expanded (0.9f), corner + 1.0f);

        g.setGradientFill (juce::ColourGradient (wellColour.darker (0.12f), 0.0f, r.getY(),
                                                 wellColour.brighter (0.06f), 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);

        juce::Path clip;
        clip.addRoundedRectangle (r, corner);
        Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (clip);

        g.setGradientFill (juce::ColourGradient (Colour (0x90000000), 0.0f, r.getY(),
                                                 Colour (0x00000000), 0.0f, r.getY() + 4.0f, false));
        g.fillRect (r.withHeight (4.0f));
        g.setGradientFill (juce::ColourGradient (Colour (0x60000000), r.getX(), 0.0f,
                                                 Colour (0x00000000), r.getX() + 3.0f, 0.0f, false));
        g.fillRect (r.withWidth (3.0f));
    }

    // A light key cap (design units) with its legend in ink, kept inside the
    // middle of the key so that a patch from the plain face can cover it.
    void drawKeyCap (Graphics& g, Rectangle<float> r, const juce::String& legend, bool gear, const Fonts& fonts)
    {
        const auto corner = 2.0f;

        g.setColour (Colour (0x70000000));
        g.fillRoundedRectangle (r.translated (0.0f, 1.2f).expanded (0.6f), corner + 0.6f);

        g.setGradientFill (juce::ColourGradient (Colour (0xfff4eee2), 0.0f, r.getY(),
                                                 Colour (0xffd4cab8), 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);

        g.setColour (Colour (0xffffffff).withAlpha (0.8f));
        g.fillRect (r.getX() + corner, r.getY() + 0.4f, r.getWidth() - 2 * corner, 0.8f);
        g.setColour (Colour (0x40000000));
        g.fillRect (r.getX() + corner, r.getBottom() - 1.6f, r.getWidth() - 2 * corner, 1.2f);

        g.setColour (ink);

        if (gear)
        {
            auto path = Faceplate::makeGearPath();
            path.applyTransform (path.getTransformToScaleToFit (Faceplate::gearBoundsInButton (r), true));
            g.fillPath (path);
            return;
        }

        const auto usable = r.reduced (r.getWidth() * (Faceplate::legendMargin + 0.04f), 0.0f);
        auto font = makeFont (fonts.condensedBold, juce::jmin (13.0f, r.getHeight() * 0.5f));
        font.setHeight (juce::jmin (font.getHeight(), font.getHeight() * usable.getWidth()
                                                         / juce::jmax (1.0f, font.getStringWidthFloat (legend))));
        g.setFont (font);
        g.drawText (legend, usable, juce::Justification::centred, false);
    }

    void drawScrew (Graphics& g, juce::Point<float> c, float angle)
    {
        const auto r = 4.2f;
        g.setColour (Colour (0x60000000));
        g.fillEllipse (c.x - r - 0.3f, c.y - r + 0.6f, 2 * r + 0.6f, 2 * r + 0.6f);
        g.setGradientFill (juce::ColourGradient (Colour (0xffd8d6de), c.x - r, c.y - r,
                                                 Colour (0xff76747e), c.x + r, c.y + r, false));
        g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
        g.setColour (Colour (0xff3a3842));
        const juce::Point<float> d (std::cos (angle) * r * 0.7f, std::sin (angle) * r * 0.7f);
        g.drawLine ({ c - d, c + d }, 1.1f);
        g.drawLine ({ c - juce::Point<float> (-d.y, d.x), c + juce::Point<float> (-d.y, d.x) }, 1.1f);
    }

    void drawLeverTrack (Graphics& g, const Faceplate::LeverTrack& track)
    {
        const auto s = Faceplate::artworkToDesign;
        const auto left = track.xMin * s;
        const auto right = (track.xMax + track.leverWidth) * s;
        const auto midY = (track.y + Faceplate::leverHeight * 0.5f) * s;
        const Rectangle<float> slot (left, midY - 3.2f, right - left, 6.4f);

        g.setColour (Colour (0x40ffffff));
        g.fillRoundedRectangle (slot.translated (0.0f, 0.8f), 3.2f);
        g.setColour (Colour (0xff0c0a10));
        g.fillRoundedRectangle (slot, 3.2f);
        g.setGradientFill (juce::ColourGradient (Colour (0xa0000000), 0.0f, slot.getY(),
                                                 Colour (0x00000000), 0.0f, slot.getCentreY(), false));
        g.fillRoundedRectangle (slot, 3.2f);

        // Scale marks under the track.
        g.setColour (legendCream.withAlpha (0.55f));
        for (int i = 0; i <= 10; ++i)
        {
            const auto x = (track.xMin + track.leverWidth * 0.5f + (track.xMax - track.xMin) * (float) i / 10.0f) * s;
            const auto len = (i % 5 == 0) ? 3.2f : 1.8f;
            g.fillRect (x - 0.4f, (track.y + Faceplate::leverHeight) * s + 0.8f, 0.8f, len);
        }
    }

    void drawUnlitLamp (Graphics& g)
    {
        const auto c = Rectangle<float> ((float) Faceplate::lampX, (float) Faceplate::lampY,
                                         (float) Faceplate::lampSize, (float) Faceplate::lampSize).getCentre();
        const auto bezel = 18.0f, lens = 13.0f;

        g.setColour (Colour (0x70000000));
        g.fillEllipse (c.x - bezel - 0.5f, c.y - bezel + 1.0f, 2 * bezel + 1.0f, 2 * bezel + 1.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xffe4e2ea), c.x, c.y - bezel,
                                                 Colour (0xff5c5a66), c.x, c.y + bezel, false));
        g.fillEllipse (c.x - bezel, c.y - bezel, 2 * bezel, 2 * bezel);
        g.setGradientFill (juce::ColourGradient (Colour (0xff5c5a66), c.x, c.y - lens - 1.5f,
                                                 Colour (0xffd8d6de), c.x, c.y + lens + 1.5f, false));
        g.fillEllipse (c.x - lens - 1.5f, c.y - lens - 1.5f, 2 * lens + 3.0f, 2 * lens + 3.0f);

        g.setGradientFill (juce::ColourGradient (Colour (0xff6a2a14), c.x - 3.0f, c.y - 4.0f,
                                                 Colour (0xff1e0c0a), c.x + lens, c.y + lens, true));
        g.fillEllipse (c.x - lens, c.y - lens, 2 * lens, 2 * lens);
        g.setColour (juce::Colours::white.withAlpha (0.28f));
        g.fillEllipse (c.x - lens * 0.55f, c.y - lens * 0.7f, lens * 0.6f, lens * 0.36f);
    }

    void drawPictureCentred (Graphics& g, const Image& picture, juce::Point<float> centre, float size)
    {
        g.drawImage (picture, Rectangle<float> (size, size).withCentre (centre), juce::RectanglePlacement::stretchToFit);
    }

    Rectangle<float> slotArea (int x, int y, int w, int h) { return { (float) x, (float) y, (float) w, (float) h }; }

    Image makeFaceplate (const Fonts& fonts, const Image& knob, const Image& ticks, const Image& shadow)
    {
        Image image (Image::RGB, Faceplate::pictureWidth, Faceplate::pictureHeight, true);
        fillBrushedMetal (image);

        Graphics g (image);
        g.setImageResamplingQuality (Graphics::highResamplingQuality);
        g.addTransform (juce::AffineTransform::scale ((float) Faceplate::pixelsPerDesignUnit));

        const auto W = (float) Faceplate::pictureWidth / Faceplate::pixelsPerDesignUnit;
        const auto H = (float) Faceplate::pictureHeight / Faceplate::pixelsPerDesignUnit;

        // Edge bevel of the plate.
        g.setColour (Colour (0x50ffffff));
        g.fillRect (0.0f, 0.0f, W, 1.2f);
        g.fillRect (0.0f, 0.0f, 1.2f, H);
        g.setColour (Colour (0x60000000));
        g.fillRect (0.0f, H - 1.6f, W, 1.6f);
        g.fillRect (W - 1.6f, 0.0f, 1.6f, H);

        for (auto [x, y, a] : { std::tuple { 9.0f, 9.0f, 0.3f }, { W - 9.0f, 9.0f, 1.1f },
                                { 9.0f, H - 9.0f, 0.7f }, { W - 9.0f, H - 9.0f, 0.2f } })
            drawScrew (g, { x, y }, a);

        // Name plate.
        g.setColour (legendCream);
        g.setFont (makeFont (fonts.bold, 21.0f, 0.28f));
        g.drawText ("TESSAVIN", Rectangle<float> (22.0f, 15.0f, 220.0f, 26.0f), juce::Justification::centredLeft, false);
        g.setColour (accentOrange);
        g.fillRect (196.0f, 27.0f, 46.0f, 2.0f);
        g.setColour (legendCream.withAlpha (0.8f));
        g.setFont (makeFont (fonts.regular, 9.5f, 0.16f));
        g.drawText ("POLYPHONIC ADDITIVE SYNTHESISER", Rectangle<float> (250.0f, 16.0f, 300.0f, 12.0f),
                    juce::Justification::centredLeft, false);
        g.drawText ("QUENNET AUDIO", Rectangle<float> (250.0f, 29.0f, 300.0f, 12.0f),
                    juce::Justification::centredLeft, false);

        // Wells: the bank (its number column stays on the face), the three
        // sections, the performance panel (it has no tabs, so its pad starts at
        // the top) and the display areas of the three tabbed panels below
        // their tab rows.
        drawWell (g, slotArea (44, 54, 306, 444));
        drawWell (g, slotArea (18, 576, 330, 218));
        drawWell (g, slotArea (371, 576, 330, 218));
        drawWell (g, slotArea (1077, 434, 260, 130));
        drawWell (g, slotArea (371, 54, 330, 510));
        drawWell (g, slotArea (724, 86, 330, 336));
        drawWell (g, slotArea (724, 466, 330, 328));
        drawWell (g, slotArea (1077, 86, 260, 336));

        // Message strip window.
        drawWell (g, slotArea (18, 806, 1319, 32));

        drawLeverTrack (g, Faceplate::abLever);
        drawLeverTrack (g, Faceplate::zLever);

        const auto s = Faceplate::artworkToDesign;
        for (const auto& k : Faceplate::knobCentres)
        {
            const auto c = Faceplate::toDesign (k);
            drawPictureCentred (g, shadow, c, (float) Faceplate::knobShadowSize * s);
            drawPictureCentred (g, ticks, c, (float) Faceplate::knobTicksSize * s);
            drawPictureCentred (g, knob, c, (float) Faceplate::knobSize * s);
        }

        drawUnlitLamp (g);

        const auto& limit = Faceplate::limitLegend;
        g.setColour (legendCream.withMultipliedBrightness (0.85f));
        g.setFont (makeFont (fonts.bold, 12.0f, 0.12f));
        g.drawText (limit.text, slotArea (limit.x, limit.y, limit.width, limit.height), juce::Justification::centred, false);

        for (const auto& button : Faceplate::printedButtons)
            drawKeyCap (g, slotArea (button.x, button.y, button.width, button.height), button.text,
                        juce::String (button.text) == "Settings", fonts);

        {
            Graphics::ScopedSaveState saved (g);
            g.addTransform (juce::AffineTransform::scale (s));

            for (const auto& tab : Faceplate::printedTabs)
                drawTab (g, Rectangle<float> ((float) tab.x, (float) tab.y, (float) tab.width, (float) tab.height),
                         tab.name, false, fonts);
        }

        return image;
    }

    //==============================================================================
    bool writePng (const Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    bool writeJpeg (const Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.9f);
        return out.openedOk() && jpeg.writeImageToStream (image, out);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tessavin_artwork <output folder>\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    Fonts fonts { loadTypeface ("DejaVuSans-Bold.ttf"), loadTypeface ("DejaVuSans.ttf"),
                  loadTypeface ("DejaVuSansCondensed-Bold.ttf") };

    if (fonts.bold == nullptr || fonts.regular == nullptr || fonts.condensedBold == nullptr)
    {
        std::fprintf (stderr, "missing DejaVu fonts in %s (Debian package fonts-dejavu-core)\n",
                      fontFolder.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto knob = makeKnob();
    const auto ticks = makeKnobTicks();
    const auto shadow = makeKnobShadow();

    bool ok = writePng (knob, folder.getChildFile ("knob.png"))
           && writePng (ticks, folder.getChildFile ("knob_ticks.png"))
           && writePng (shadow, folder.getChildFile ("knob_shadow.png"));

    for (const auto* track : { &Faceplate::abLever, &Faceplate::zLever })
    {
        ok = ok && writePng (makeLever ((int) track->leverWidth), folder.getChildFile (track->leverFile))
                && writePng (makeLeverShadow ((int) track->leverWidth), folder.getChildFile (track->shadowFile));
    }

    ok = ok && writePng (makeLampLit(), folder.getChildFile ("lamp_limit_lit.png"));

    for (const auto& tab : Faceplate::printedTabs)
        ok = ok && writePng (makeLitTab (tab, fonts), folder.getChildFile (tab.file));

    ok = ok && writeJpeg (makeFaceplate (fonts, knob, ticks, shadow), folder.getChildFile (Faceplate::faceplateFile));

    if (! ok)
    {
        std::fprintf (stderr, "could not write the pictures into %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
