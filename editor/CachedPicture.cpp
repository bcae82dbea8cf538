#include "editor/CachedPicture.h"

#include <cstring>

juce::int64 keyOf (float value) noexcept
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return (juce::int64) bits;
}

void CachedPicture::draw (juce::Graphics& g, juce::Rectangle<int> area, const Key& key, bool opaque,
                          const std::function<void (juce::Graphics&)>& render)
{
    if (area.isEmpty())
        return;

    update (g, area, key, opaque, render);
    show (g);
}

bool CachedPicture::update (juce::Graphics& g, juce::Rectangle<int> area, const Key& key, bool opaque,
                            const std::function<void (juce::Graphics&)>& render)
{
    if (area.isEmpty())
        return false;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixels = (area.withZeroOrigin().toFloat() * scale).getSmallestIntegerContainer();
    const auto stale = ! image.isValid() || scale != lastScale || area != lastArea || key != lastKey || opaque != lastOpaque;

    if (stale)
    {
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB,
                             juce::jmax (1, pixels.getWidth()), juce::jmax (1, pixels.getHeight()), true);
        {
            juce::Graphics pictureGraphics (image);
            pictureGraphics.addTransform (juce::AffineTransform::scale (scale));
            render (pictureGraphics);
        }

        lastScale = scale;
        lastArea = area;
        lastKey = key;
        lastOpaque = opaque;
        ++renderCount;
    }

    return stale;
}

void CachedPicture::show (juce::Graphics& g) const
{
    if (! image.isValid())
        return;

    const auto scale = lastScale;
    const auto area = lastArea;

    // The image's pixels are the device's: undo the scale, keep the area's place.
    // It goes in tiles, and only those inside the clip: a window's repaint region
    // can be many small rectangles, and clipping one large image to such a region
    // costs far more than copying the few tiles it touches.
    // Low resampling quality makes the renderer round the place to whole pixels and
    // copy them, rather than blend neighbours where float rounding leaves the place
    // a hair off a whole pixel.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto toLocal = juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY());
    const auto visible = (g.getClipBounds().getIntersection (area).toFloat()
                            .transformedBy (toLocal.inverted())).getSmallestIntegerContainer()
                            .getIntersection (image.getBounds());

    for (auto y = visible.getY() / tileSize * tileSize; y < visible.getBottom(); y += tileSize)
    {
        for (auto x = visible.getX() / tileSize * tileSize; x < visible.getRight(); x += tileSize)
        {
            const auto tile = juce::Rectangle<int> (x, y, tileSize, tileSize).getIntersection (image.getBounds());

            if (g.clipRegionIntersects (tile.toFloat().transformedBy (toLocal).getSmallestIntegerContainer()))
                g.drawImageTransformed (image.getClippedImage (tile),
                                        juce::AffineTransform::translation ((float) x, (float) y).followedBy (toLocal));
        }
    }
}

void CachedPicture::clear()
{
    image = {};
    lastKey.clear();
}
