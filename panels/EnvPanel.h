#pragma once

#include "editor/CachedPicture.h"
#include "panels/TabbedPanel.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

/** Where an envelope drawing puts things: its area, the five corners p0..p4 and a stage's width. */
struct CurveGeometry
{
    float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f, bottom = 0.0f;
    juce::Point<float> p0, p1, p2, p3, p4;
    float s = 0.0f;   // the widest an attack, decay or release may draw
};

/**
    The envelope section: the amplitude envelope with the voice's level,
    velocity and pan ("Amp"), the spectral envelope and its five amounts
    ("Spectral"), and the modulation envelopes 3 and 4 with three routes each.
    Each page has an ADSR drawing whose handles are dragged to set the stages,
    with a live dot that follows the note the processor displays.
*/
class EnvPanel : public TabbedPanel
{
public:
    /** An ADSR drawing with three handles (attack peak, decay end, release end) and a live dot. */
    class Curve : public juce::Component
    {
    public:
        /** Parameter IDs in the order attack, decay, sustain, release; envelope 0 is Amp,
            1 Spectral, 2 and 3 the modulation envelopes. */
        Curve (TessavinAudioProcessor& processor, int envelopeIndex, const juce::String& title,
               const juce::StringArray& parameterIds);
        ~Curve() override;

        CurveGeometry getGeometry() const;

        /** The handle nearest to a point among those closer than 12 px (lower index on a tie); −1 when none. */
        int findHandle (juce::Point<float> point) const;

        /** Follows the parameters and the displayed note's clock; repaints what moved (only
            around the live dot when nothing else changed). */
        void updatePlayhead();

        /** Tells the strip what a drag of stage 0..3 has set. */
        void postDragStatus (int stage);

        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        StatusCallback onStatus;
        juce::String title;
        TessavinAudioProcessor& processor;
        std::array<juce::RangedAudioParameter*, 4> params {};
        std::array<juce::String, 4> statusKeys;
        int dragHandle = -1;
        int hoverHandle = -1;
        std::array<float, 4> shownValues {};
        juce::Point<float> dot;
        bool dotVisible = false;

    private:
        /** The background, the curve, the release mark and the handles: all but the live dot. */
        void paintCurve (juce::Graphics& g, const CurveGeometry& geo) const;

        CachedPicture curvePicture;   // paintCurve at the scale shown

        float getNormalised (int stage) const;
        float getSeconds (int stage) const;
        void setNormalised (int stage, float value);
        void setGestures (bool begin);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Curve)
    };

    /** One tab: its drawing, its dial rows (Amp, Spectral) or its three routes (Env 3, Env 4). */
    struct Page
    {
        juce::String name;
        std::unique_ptr<Curve> curve;
        std::array<std::vector<DialSlider*>, 2> dialRows;
        std::array<std::pair<Menu*, DialSlider*>, 3> slots {};
    };

    explicit EnvPanel (TessavinAudioProcessor& processor);
    ~EnvPanel() override;

    void resized() override;
    void timerCallback() override;

    std::array<Page, 4> pages;

protected:
    void updateVisibility() override;
    void registerExtraControls (ControlRegistrar registrar, LabelLinker linker) override;

private:
    void addEnvelopeTab (int pageIndex, const juce::String& name, std::unique_ptr<Curve> curve);
    void addModEnvelopeTab (int pageIndex, int envelope);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvPanel)
};

//==============================================================================
/** "Center", or "L " / "R " and the whole percentage (L 30). */
juce::String formatPan (double value);

/** A signed band offset with one decimal ("+2.5 bands"). */
juce::String formatSignedBands (double value);

/** The Hardware look's glowing line: a faint fill under it and a stack of widening strokes. */
void drawGlowPath (juce::Graphics&, const juce::Path& curve, const juce::Path& fill, juce::Colour colour);

/** The Hardware look's live dot: a hot radial glow of the given radius. */
void drawGlowDot (juce::Graphics&, juce::Point<float> centre, float radius = 13.0f);
