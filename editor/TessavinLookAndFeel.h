#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"

/**
    Draws the editor's widgets in the active colour scheme. In the Hardware
    scheme on a desktop or tablet layout the canvas shows the faceplate
    picture, which already prints the knobs, levers and button legends: then
    only what moves is drawn (a knob's pointer, a lever at its position), and a
    button whose text no longer matches its printed legend gets a patch of
    plain faceplate texture with the new text. Everywhere else widgets are
    drawn flat from the scheme's colours (or, for Cobalt, the framework's own).
*/
class TessavinLookAndFeel : public juce::LookAndFeel_V4,
                            public Palette::SchemeHolder
{
public:
    TessavinLookAndFeel();
    ~TessavinLookAndFeel() override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    //==============================================================================
    /** True when the faceplate picture shows: Hardware scheme, a faceplate layout, main page. */
    bool isFaceplateLook() const noexcept;

    /** The faceplate prints exactly this button's current text. */
    bool isLegendPrinted (const juce::Component& component) const;

    /** The faceplate prints a legend for this button that its text no longer matches. */
    bool isPrintedLegendStale (const juce::Component& component) const;

    /** Covers the middle 76 % of a component with plain faceplate texture. */
    void drawFaceplatePatch (juce::Graphics&, const juce::Component& component) const;

    //==============================================================================
    bool showingSettings = false;   // the editor's settings page is shown
    bool faceplateLayout = true;    // desktop or tablet layout (not a phone layout)

private:
    bool drawsHardwareWidgets() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavinLookAndFeel)
};

//==============================================================================
/** The component itself or its nearest ancestor marked "menuParent"; null when none. */
juce::Component* findMenuParent (const juce::Component* start);

/** True when the component and its ancestors below the top-level component are all
    visible: it shows whenever its window does. Timers skip the work of what is hidden. */
bool isShownInWindow (const juce::Component& component);

/** The centre y of a component in its menu parent's coordinates; 0 without one. */
float getCentreYInMenuParent (const juce::Component& component);

/** True where a component sits on the printed faceplate: the Hardware scheme in a
    faceplate layout (a component without the editor's look-and-feel: the Hardware
    scheme alone). Without the picture there is no print for legends to match. */
bool sitsOnFaceplate (const juce::Component& component);

/** A legend colour as the faceplate prints it where the component sits: the print
    darkens toward the bottom, from 0.93 of the colour's brightness at the top to
    0.85 from y 495 of the menu parent down. */
juce::Colour getPrintedLegendColour (const juce::Component& component, juce::Colour colour);

/** A rectangle in artwork units, in the component's local coordinates (empty without a menu parent). */
juce::Rectangle<float> faceplateRectToLocal (const juce::Component& component,
                                             float x, float y, float width, float height);

/** Draws a ribbon lever (A/B or Z) at a position 0..1 (clamped), with its shadow. */
void drawFaceplateLever (juce::Graphics&, const juce::Component& component, double position, bool zLever);

/** An embedded picture by its resource name, through the framework's image cache;
    an invalid image when there is none. */
juce::Image getEmbeddedImage (const char* resourceName);
