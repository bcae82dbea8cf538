/*
 * Each overridden drawing call is noted in a list and then passed on to JUCE's software renderer,
 * so a test gets both the calls and the real pixels. Draw calls do not carry their colour or
 * opacity, so the setters remember the latest ones for the calls that follow. Each list keeps
 * painting order.
 */
#pragma once

// A software renderer that also records what is drawn, so tests can check the
// geometry and colours of a look-and-feel's drawing exactly.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    // Width and height are the source picture's own pixels; area is where it lands, so a 167 by
    // 167 picture may cover 31 by 27.
    struct DrawnImage
    {
        int width, height;
        juce::Rectangle<float> area;   // where the whole picture lands
        float opacity;
    };

    struct FilledPath
    {
        juce::Path path;               // already transformed
        juce::FillType fill;
    };

    void setFill (const juce::FillType& fillType) override
    {
        currentFill = fillType;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fillType);
    }

    void setOpacity (float newOpacity) override
    {
        opacity = newOpacity;
        juce::LowLevelGraphicsSoftwareRenderer::setOpacity (newOpacity);
    }

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        // For a rotated picture, transformedBy gives the box around the result.
        images.push_back ({ image.getWidth(), image.getHeight(), image.getBounds().toFloat().transformedBy (t), opacity });
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // The copy is needed because the renderer must still get the untransformed path with t.
        // Only t is applied here, not an origin set earlier on the context.
        juce::Path copy (path);
        copy.applyTransform (t);
        paths.push_back ({ copy, currentFill });
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        // Rectangles are stored as paths too, so one list holds these fills in order.
        juce::Path p;
        p.addRectangle (r);
        paths.push_back ({ p, currentFill });
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        juce::Path p;
        p.addRectangle (r);
        paths.push_back ({ p, currentFill });
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphColours.push_back (currentFill.colour);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<DrawnImage> images;
    std::vector<FilledPath> paths;
    std::vector<juce::Colour> glyphColours;

private:
    juce::FillType currentFill;
    float opacity = 1.0f;
};
