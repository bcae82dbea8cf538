#pragma once

// Measures legibility from rendered pixels: the contrast (WCAG 2, relative
// luminance) of drawn text against what is painted behind it, and of one
// fill against another.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace Legibility
{
    /** WCAG relative luminance of an opaque colour. */
    inline double luminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    /** WCAG contrast ratio, 1 to 21, in either order. */
    inline double contrast (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }

    /** Paints the area r of a component (its own coordinates) into an RGB image at a scale. */
    inline juce::Image paintArea (juce::Component& component, juce::Rectangle<int> r, float scale)
    {
        juce::Image image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) r.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) r.getHeight() * scale)), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::translation ((float) -r.getX(), (float) -r.getY()).scaled (scale));
        g.reduceClipRegion (r);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** Whether a component and every parent up to (not including) an ancestor are visible. */
    inline bool isShownIn (const juce::Component& component, const juce::Component& ancestor)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            if (c == &ancestor)
                return true;

            if (! c->isVisible())
                return false;
        }

        return false;
    }

    /** The part of a component that its parents leave visible, in an ancestor's coordinates. */
    inline juce::Rectangle<int> shownArea (const juce::Component& component, const juce::Component& ancestor)
    {
        auto area = ancestor.getLocalArea (&component, component.getLocalBounds());

        for (auto* p = component.getParentComponent(); p != nullptr && p != &ancestor; p = p->getParentComponent())
            area = area.getIntersection (ancestor.getLocalArea (p, p->getLocalBounds()));

        return area.getIntersection (ancestor.getLocalBounds());
    }

    /** An area in an ancestor's design units as pixels of a picture painted at a scale. */
    inline juce::Rectangle<int> toPixels (juce::Rectangle<int> area, float scale)
    {
        return area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
    }

    /** The most common colour of an area (channels grouped to 16 levels, then averaged). */
    inline juce::Colour commonColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());

        if (area.isEmpty())
            return {};

        struct Sum { int count = 0; double r = 0, g = 0, b = 0; };
        std::map<int, Sum> bins;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                auto& bin = bins[(c.getRed() >> 4) << 8 | (c.getGreen() >> 4) << 4 | (c.getBlue() >> 4)];
                ++bin.count;
                bin.r += c.getRed();
                bin.g += c.getGreen();
                bin.b += c.getBlue();
            }

        const auto& top = std::max_element (bins.begin(), bins.end(),
                                            [] (const auto& a, const auto& b) { return a.second.count < b.second.count; })->second;
        return juce::Colour ((juce::uint8) juce::roundToInt (top.r / top.count), (juce::uint8) juce::roundToInt (top.g / top.count),
                             (juce::uint8) juce::roundToInt (top.b / top.count));
    }

    /** What the text of an area measures: picture with the text against the same picture without it. */
    struct TextMeasure
    {
        bool drawn = false;          // any pixel told the two pictures apart
        double contrast = 1.0;       // median contrast of the glyphs' cores against what lies behind them
        juce::Colour text, behind;   // a typical core pixel with the text and without it
    };

    /**
        The glyphs are the pixels that differ between the two pictures; their
        cores (the pixels that differ most, fully covered by the glyphs) show
        the text as it finally looks, with whatever is painted over it. Each
        core pixel is compared with the same pixel without the text, so a
        gradient or a shadow behind the text counts where it lies.
    */
    inline TextMeasure measureText (const juce::Image& withText, const juce::Image& withoutText, juce::Rectangle<int> area)
    {
        TextMeasure result;
        area = area.getIntersection (withText.getBounds()).getIntersection (withoutText.getBounds());

        const juce::Image::BitmapData a (withText, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (withoutText, juce::Image::BitmapData::readOnly);

        const auto difference = [&] (int x, int y)
        {
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            return std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                               std::abs (p.getBlue() - q.getBlue()) });
        };

        int most = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = std::max (most, difference (x, y));

        if (most == 0)
            return result;

        struct Core { double contrast; juce::Colour text, behind; };
        std::vector<Core> cores;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (difference (x, y) * 100 >= most * 85)
                    cores.push_back ({ contrast (a.getPixelColour (x, y), b.getPixelColour (x, y)),
                                       a.getPixelColour (x, y), b.getPixelColour (x, y) });

        const auto middle = cores.begin() + (std::ptrdiff_t) (cores.size() / 2);
        std::nth_element (cores.begin(), middle, cores.end(),
                          [] (const Core& p, const Core& q) { return p.contrast < q.contrast; });

        result.drawn = true;
        result.contrast = middle->contrast;
        result.text = middle->text;
        result.behind = middle->behind;
        return result;
    }
}
