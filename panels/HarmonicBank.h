#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CachedPicture.h"
#include "editor/EditorCallbacks.h"
#include "editor/Palette.h"
#include "panels/PanelClock.h"

#include <array>
#include <map>
#include <memory>

class TessavinAudioProcessor;

/** The name of a bands view 1..6; any other number gives "Spectrum A". */
juce::String getBankViewName (int view);

/**
    The band editor: one horizontal bar per band, band 1 at the bottom and band
    50 at the top. Six views choose which per-band list the bars show and edit
    (Spectrum A, Spectrum B, the master LFO's per-band amount, phase and rate,
    and the spectral-envelope depth). The user draws values across the bands
    with the mouse, double-clicks a band back to its neutral value, or fills
    every band from the harmonic shape generator.

    On every tick of the editor's timer the bank works out, from what the
    processor publishes, what the engine does to each band right now (morph,
    master LFO, band-count roll-off, spectral envelope, formant, odd/even and
    tilt) and draws it over the stored values. It calls the engine's own rules
    for this, so the bars show what sounds. Only the bars whose live values
    changed are repainted.
*/
class HarmonicBank : public juce::Component
{
public:
    /** Draws the bars: levels, bipolar and unipolar values, live markers, formant highlights. */
    class BandLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               const juce::Slider::SliderStyle, juce::Slider&) override;
        int getSliderThumbRadius (juce::Slider&) override { return thumbRadius; }

        /**
            A glowing strip in the Hardware scheme: the rectangle (x, y, w, h)
            with a drop shadow to its right, lit from above and brighter toward
            the row's right end (rowLeft..rowRight); `topInset` keeps the light
            off a pixel that overlaps the row above.
        */
        static void drawGlowBar (juce::Graphics&, juce::Rectangle<float> area, float cornerRadius, float topInset,
                                 float rowLeft, float rowRight, const std::array<juce::uint32, 8>& colours);

        int thumbRadius = 0;                           // the value spans the whole bar
        const Palette::Scheme* scheme = &Palette::hardware;

    private:
        /** A bar's stored-level strip. Its gradients cost far more than the live marker
            that moves over it, so at a scale of 1, after the strip's first painting, the
            repaints around the marker copy it from a picture. */
        void drawStoredStrip (juce::Graphics&, const juce::Slider& bar, juce::Rectangle<float> area,
                              float cornerRadius, float topInset, float rowLeft, float rowRight);

        std::map<const juce::Component*, CachedPicture> stripPictures;
    };

    /** The fading line that marks the band-count edge while the Bands control moves. */
    class EdgeOverlay : public juce::Component
    {
    public:
        EdgeOverlay();

        /** Stores the edge (a band count) and the row height; repaints a visible line that moved. */
        void setEdge (float bandCount, float rowHeight);
        /** Moves the opacity toward its target for the time passed since the last call. */
        void advanceFade();

        void paint (juce::Graphics&) override;

        int leftInset = 0;
        float bottomInset = 0.0f;
        float edgeBandCount = 50.0f;
        float edgeRowHeight = 26.0f;
        /** When the Bands control last moved (clock milliseconds); long ago at start. */
        double activityTime = -1.0e9;
        double lastTick = 0.0;
        float opacity = 0.0f;
        MillisecondClock clock = systemMillisecondClock();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeOverlay)
    };

    explicit HarmonicBank (TessavinAudioProcessor& processor);
    ~HarmonicBank() override;

    /** Shows and edits bands view 1..6. */
    void setViewMode (int view);
    /** 1: all 50 bands fitted, 0: scrolling 26-px rows, 2: the effective band count fitted. */
    void setLayoutMode (int mode);
    /** Fills every band from a shape of the current view; an id the view does not offer does nothing. */
    void applyShape (int shapeId);
    /** Fills every band from a random blend of the view's shapes. */
    void randomize();
    /** Recomputes what the engine does to each band (editor timer, and after every edit). */
    void refreshLiveValues();
    /** The 50 values of a bands view as the processor stores them (to tell whether they changed). */
    std::array<float, 50> getStoredValues (int view) const;
    /** Hover help while the mouse is over the bars; empty elsewhere. */
    juce::String getHoverText() const;
    /** The hover help for a point in the content's coordinates; empty where there is no band. */
    juce::String getHoverTextAt (juce::Point<float> contentPoint) const;

    /** "Band 3 Spectrum A: 33%" and the like. */
    juce::String describeBand (int band) const;
    /** The help key of the current view. */
    juce::String getViewHelpKey() const;

    /** Writes one band in the current view's terms (0..1 of the bar); see the .cpp for snapping and rounding. */
    void setBandValue (int band, float value, bool fromUser);
    /** The band (0..49) at a y in content coordinates, or -1. */
    int bandAtY (float y) const;
    /** Places the rows, labels and overlay for the layout mode and the band count. */
    void layoutBands();
    /** Rows shown: 50 when all are fitted, otherwise the effective band count. */
    int getRowCount() const noexcept { return layoutMode == 1 ? numBands : bandCount; }

    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    juce::Component& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Slider& getBar (int band) { return bars[(size_t) band]; }
    juce::Label& getLabel (int band) { return labels[(size_t) band]; }

    static constexpr int numBands = 50;
    static constexpr int viewportHeight = 442;
    static constexpr int labelWidth = 28;      // the number column left of the bars
    static constexpr int scrollBarThickness = 10;
    static constexpr float maxRowHeight = 26.0f;

    StatusCallback onStatus;

private:
    TessavinAudioProcessor& processor;
    BandLookAndFeel bandLookAndFeel;
    juce::Component content;
    juce::Viewport viewport;
    std::array<juce::Slider, numBands> bars;
    std::array<juce::Label, numBands> labels;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numBands> attachments;

public:
    EdgeOverlay edgeOverlay;

    int viewMode = 1;
    int bandCount = numBands;    // the effective band count last seen
    int layoutMode = 1;
    float rowHeight = maxRowHeight;
    float bottomPad = 0.0f;

    /** Bar repaints asked for by refreshLiveValues since construction (tests count them). */
    int liveRepaints = 0;

private:
    juce::Point<float> lastDrawPoint;
    bool drawing = false;
    bool drawStarted = false;

    void attachBars();
    void clearBandProperties();
    void updateLabelColours();
    void drawAt (juce::Point<float> contentPoint);
    void postBandStatus (int band);
    bool isFromContent (const juce::MouseEvent&) const;
    void writeLevelBand (int band, double percent);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicBank)
};
