#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorCallbacks.h"

class TessavinAudioProcessor;

/** The name of a bands view 1..6; any other number gives "Spectrum A". */
juce::String getBankViewName (int view);

/**
    The band editor: one bar per band in one of six views. For now it keeps
    the operations the editor drives, without bars.
*/
class HarmonicBank : public juce::Component
{
public:
    /** The fading line that marks the band-count edge while Bands is moved. */
    class EdgeOverlay : public juce::Component
    {
    public:
        EdgeOverlay();

        /** When the Bands control last moved (high-resolution milliseconds); long ago at start. */
        double activityTime = -1.0e9;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeOverlay)
    };

    explicit HarmonicBank (TessavinAudioProcessor& processor);
    ~HarmonicBank() override;

    /** Shows and edits bands view 1..6. */
    void setViewMode (int view);
    /** 1: all 50 bands, 0: scrolling rows, 2: fitted. */
    void setLayoutMode (int mode);
    /** Fills every band from a shape of the current view. */
    void applyShape (int shapeId);
    /** Fills every band from a random blend. */
    void randomize();
    /** Recomputes what the engine does to each band (editor timer). */
    void refreshLiveValues();
    /** Hover help while the mouse is over the bars; empty elsewhere. */
    juce::String getHoverText() const;

    StatusCallback onStatus;
    EdgeOverlay edgeOverlay;

private:
    TessavinAudioProcessor& processor;
    int viewMode = 1;
    int layoutMode = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicBank)
};
