#pragma once

#include "editor/CachedPicture.h"
#include "panels/TabbedPanel.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

/**
    The LFO section: the master LFO ("Master", which moves every band's level
    by the band's own depth, phase and rate) and LFOs 2 to 4 with three
    modulation routes each. Every page draws one cycle of its LFO with a
    marker at the running phase; for the Drawn, Stepped and Ramped shapes the
    display is also where the shape is drawn, point by point.
*/
class LfoPanel : public TabbedPanel
{
public:
    /** One cycle of an LFO (four scrolling ones for the random shapes), editable for the drawn shapes. */
    class Display : public juce::Component
    {
    public:
        Display();
        ~Display() override;

        /** Writes the point under a position (and every point skipped since the last one). */
        void editPoint (juce::Point<float> position);

        /** A pointer's press, drag and release; the mouse handlers pass the event's source
            index. The pointer that pressed first owns the edit until it lets go. */
        void pointerDown (int sourceIndex, juce::Point<float> position);
        void pointerDrag (int sourceIndex, juce::Point<float> position);
        void pointerUp (int sourceIndex, juce::Point<float> position);

        /** One timer tick: repaints the whole display when its wave is no longer the one
            drawn, else only where the marker moved. */
        void refresh();

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        std::function<void()> onEdit;   // an edit of the shape begins
        TessavinAudioProcessor* processor = nullptr;
        int lfoIndex = 0;
        int shapeCode = 1;
        int editSource = -1;   // the mouse or touch source that owns the edit
        int lastIndex = -1;
        float lastValue = 0.0f;
        double phase = 0.0;

    private:
        struct Area { float left, top, w, h, cy; };
        Area getArea() const;
        bool isEditable() const noexcept;

        /** The wave's y for each column of the display, as paint draws it. */
        void computeWave (std::vector<float>& ys) const;
        /** The marker's centre. */
        juce::Point<float> computeMarker() const;

        // What the last paint showed, and the background and wave at the scale shown.
        std::vector<float> drawnWave, freshWave;
        juce::Point<float> drawnMarker;
        CachedPicture wavePicture;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Display)
    };

    /** One LFO's page; the controls belong to the base's lists. */
    struct Page
    {
        juce::String name;
        Display display;
        Menu* waveform = nullptr;
        DialSlider* steps = nullptr;
        Menu* division = nullptr;
        DialSlider* speed = nullptr;
        DialSlider* depthA = nullptr;   // the master LFO's three dials
        DialSlider* depthB = nullptr;
        DialSlider* morph = nullptr;
        Menu* sync = nullptr;
        Menu* mode = nullptr;           // LFOs 2 to 4
        std::array<std::pair<Menu*, DialSlider*>, 3> slots {};
    };

    static constexpr int numLfos = 4;

    explicit LfoPanel (TessavinAudioProcessor& processor);
    ~LfoPanel() override;

    void resized() override;
    void timerCallback() override;

    std::array<Page, numLfos> pages;

protected:
    void updateVisibility() override;
    void registerExtraControls (ControlRegistrar registrar, LabelLinker linker) override;

private:
    void buildLfoTab (int lfo);
    void postShapeEdit (int lfo, const juce::String& prefix);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPanel)
};

/** round(v) and " steps" (8 steps). */
juce::String formatSteps (double value);
