#pragma once

// Collects what a top-level component asks to have repainted, the way its
// window would, and paints just that into an image: the editor's repaints can
// then be counted and painted headless, without a window or a display.

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Hooks into a top-level component (one with no parent and no window) as its
    cached image, which is where every repaint of the component and of its
    children ends up. The component owns the recorder once it is attached.
*/
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Attaches a new recorder to a top-level component and returns it; the component
        owns it. Attaching makes the component visible, as a window would show it. */
    static RepaintRecorder& attachTo (juce::Component& topLevel)
    {
        jassert (topLevel.getParentComponent() == nullptr && ! topLevel.isOnDesktop());
        auto* recorder = new RepaintRecorder (topLevel);
        topLevel.setCachedComponentImage (recorder);
        topLevel.setVisible (true);
        return *recorder;
    }

    /** The area invalidated since the last paint or clear, in the component's coordinates. */
    const juce::RectangleList<int>& getInvalidArea() const noexcept { return invalid; }

    /** Forgets what was invalidated. */
    void clear() { invalid.clear(); }

    /** Paints what was invalidated into an image at a scale, as a window would
        (clipped to that area), and clears it; false when there was nothing to paint. */
    bool paintInvalidArea (juce::Image& target, float scale = 1.0f)
    {
        if (invalid.isEmpty())
            return false;

        juce::RectangleList<int> clip;

        for (const auto& r : invalid)
            clip.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer()
                       .getIntersection (target.getBounds()));

        invalid.clear();
        juce::LowLevelGraphicsSoftwareRenderer context (target, {}, clip);
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        owner.paintEntireComponent (g, true);
        return true;
    }

    //==============================================================================
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, true); }

    bool invalidateAll() override
    {
        invalid.add (owner.getLocalBounds());
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        invalid.add (area.getIntersection (owner.getLocalBounds()));
        return false;
    }

    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    juce::Component& owner;
    juce::RectangleList<int> invalid;
};
