#pragma once

#include "panels/PanelClock.h"
#include "panels/TabbedPanel.h"

#include <array>
#include <functional>
#include <memory>

/**
    The performance section: an XY pad that plays performX and performY, a Z
    bar for performZ, and below them one column per axis with the axis's
    modulation routes (two for X and Y, one for Z plus the Z-velocity dial).

    The pad drives the processor's pad machinery: a press far from the puck
    asks for a glide to the press point, a quick release throws the puck into
    its Orbit or Bounce motion, any other release asks for the return to the
    centre. While audio runs the pad draws the processor's live, smoothed
    position, so glides, returns and motions show as they sound.

    A tabbed panel without tabs: it uses the base's bound dials and menus, its
    status callback, its control registration and its 30 Hz timer.
*/
class PerformancePanel : public TabbedPanel
{
public:
    //==============================================================================
    /** The XY pad. One pointer owns each gesture; performX and performY change together. */
    class XYPad : public juce::Component
    {
    public:
        explicit XYPad (TessavinAudioProcessor& processor);
        ~XYPad() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        /** Ends the open gesture (X, then Y); nothing when none is open. */
        void endGesture();
        /** Both axes back to their defaults, notifying the host, with the status text. */
        void resetToCentre();
        /** One timer tick: live position while blocks are processed, the parameters once they
            stop; repaints the pad only when the puck is no longer where it was drawn. */
        void updateLiveDisplay();

        /** The puck's value 0..1 on both axes (Y up): the parameters, or the live position. */
        juce::Point<float> getPuckValue() const;
        /** The puck's centre in local coordinates. */
        juce::Point<float> getPuckCentre() const;
        /** The release velocity from the drag history at a time, pad units per second. */
        juce::Point<float> estimateVelocity (double now) const;

        std::function<void (const juce::String&)> onStatus;
        TessavinAudioProcessor& processor;
        int touchIndex = -1;                 // the source that owns the gesture; -1: none
        int lastPadCounter = 0;
        int unchangedTicks = 0;
        bool showParameters = true;
        juce::Point<float> drawnPuck { -1.0f, -1.0f };   // the puck's centre when last painted

        struct DragSample
        {
            double time = 0.0;               // clock milliseconds
            float x = 0.0f, y = 0.0f;
        };
        std::array<DragSample, 16> dragHistory {};
        juce::uint64 dragCount = 0;

        MillisecondClock clock = systemMillisecondClock();

    protected:
        /** Which pointer an event comes from (a seam: this platform has one mouse). */
        virtual int getSourceIndex (const juce::MouseEvent& e) const { return e.source.getIndex(); }

    private:
        juce::Rectangle<float> getInnerArea() const;
        void moveTo (juce::Point<float> position);
        void post (float x, float y);

        juce::RangedAudioParameter& xParameter;
        juce::RangedAudioParameter& yParameter;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPad)
    };

    //==============================================================================
    /** The Z bar: a ribbon lever on the faceplate, a track with a thumb elsewhere. */
    class BarSlider : public juce::Slider
    {
    public:
        BarSlider();

        void paint (juce::Graphics&) override;
        /** Repaints the parent around the bar, where the thumb and the lever reach. */
        void valueChanged() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarSlider)
    };

    //==============================================================================
    explicit PerformancePanel (TessavinAudioProcessor& processor);
    ~PerformancePanel() override;

    /** Compact mode (the settings page in keyboard mode): pad and Z bar only, both larger. */
    void setCompact (bool shouldBeCompact);

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** One route of an axis: its target menu and depth dial (both null for Z's second slot). */
    struct RouteSlot
    {
        Menu* menu = nullptr;
        DialSlider* dial = nullptr;
    };

    bool compact = false;
    XYPad pad;
    BarSlider zBar;
    juce::Label zLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> zAttachment;
    std::array<juce::Label, 3> axisLabels;
    DialSlider* velocityDial = nullptr;
    std::array<std::array<RouteSlot, 2>, 3> routes {};

protected:
    void updateVisibility() override;
    void registerExtraControls (ControlRegistrar registrar, LabelLinker linker) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformancePanel)
};
