#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/**
    A picture that is drawn once into an image at the scale it is shown at, and
    drawn anew only when that scale, its area or its key changes. The key lists
    everything the picture shows (its owner's state, a theme, a layout), so a
    stale picture cannot outlive a change of what it depends on.

    Showing it is a plain copy of pixels, instead of scaling artwork or building
    paths anew for every frame. Where the area starts on a whole device pixel
    (always at a scale of 1, and for the canvas at any scale) the copy is exactly
    what drawing directly gives; elsewhere it lands on the nearest whole pixel.
*/
class CachedPicture
{
public:
    /** Everything the picture shows, compared exactly. */
    using Key = std::vector<juce::int64>;

    /** Draws the picture over an area of the graphics context, first calling `render`
        (in the area's own coordinates) when the picture is missing or out of date.
        An opaque picture must cover its whole area. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const Key& key, bool opaque,
               const std::function<void (juce::Graphics&)>& render);

    /** Renders the picture when it is missing or out of date for this context, area
        and key; true when it did. */
    bool update (juce::Graphics& g, juce::Rectangle<int> area, const Key& key, bool opaque,
                 const std::function<void (juce::Graphics&)>& render);

    /** Draws the picture as last updated (nothing before the first update). */
    void show (juce::Graphics& g) const;

    /** Forgets the picture, so the next draw renders it again. */
    void clear();

    /** How often the picture was rendered (tests count it). */
    int renderCount = 0;

private:
    static constexpr int tileSize = 64;   // device pixels

    juce::Image image;
    Key lastKey;
    juce::Rectangle<int> lastArea;
    float lastScale = 0.0f;
    bool lastOpaque = false;
};

/** A key entry for a pointer: its address. */
inline juce::int64 keyOf (const void* pointer) noexcept { return (juce::int64) reinterpret_cast<juce::pointer_sized_int> (pointer); }

/** A key entry for a float: its exact bits. */
juce::int64 keyOf (float value) noexcept;
