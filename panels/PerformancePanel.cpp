/*
 * Turns pointer movement on a pad into parameter changes the host is told about, and decides at
 * release whether the puck is thrown or sent back. A press claims the pad through touchIndex and
 * opens a change gesture on both axes, moveTo writes the values and logs drag samples, and the
 * release reads a velocity from those samples before the gesture closes. In the other direction
 * the panel's timer calls updateLiveDisplay, which chooses between parameters and live position
 * and compares the result with drawnPuck. Compact mode hides the route controls and does not
 * delete them, so pointers to them stay usable in both modes.
 */
#include "panels/PerformancePanel.h"

#include "editor/TessavinLookAndFeel.h"
#include "editor/ValueFormatters.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

namespace
{
    constexpr int padInset = 12;                 // the pad's inner area lies this far inside its bounds
    constexpr float glideDistance = 13.0f;       // a press further from the puck glides there
    constexpr double velocityWindow = 100.0;     // ms of drag history a release looks back over
    constexpr double shortestSpan = 0.01;        // s: a shorter history gives no velocity
    constexpr float throwSpeed = 0.5f;           // pad units per second that make a release a throw

    const Palette::Scheme& schemeOf (const juce::Component& c) { return Palette::getActiveScheme (c); }

    // The cast is checked because a component may run under some other look-and-feel; that counts
    // as no faceplate.
    bool isFaceplateLook (const juce::Component& c)
    {
        auto* laf = dynamic_cast<TessavinLookAndFeel*> (&c.getLookAndFeel());
        return laf != nullptr && laf->isFaceplateLook();
    }


    // The id must name a parameter in the processor's tree, since callers get a reference and keep
    // it for the pad's lifetime.
    juce::RangedAudioParameter& parameterOf (TessavinAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    // The host call takes a normalised 0..1 value, so the plain value goes through the parameter's
    // own range first.
    void setPlain (juce::RangedAudioParameter& parameter, float value)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    // JUCE reports the default normalised. Converting it back gives a plain value that setPlain
    // can take.
    float defaultOf (const juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }
}

//==============================================================================
PerformancePanel::XYPad::XYPad (TessavinAudioProcessor& owner)
    : processor (owner),
      xParameter (parameterOf (owner, "performX")),
      yParameter (parameterOf (owner, "performY"))
{
}

// Closes a gesture still open when the pad goes away in mid-drag, so the host gets an end for its
// begin.
PerformancePanel::XYPad::~XYPad()
{
    endGesture();
    onStatus = nullptr;
}

// Drawing and pointer mapping both use this rectangle, which keeps the puck under the pointer. A
// pad 300 by 226 has an inner area of 276 by 202; one only 20 wide would come to -4 and is held at
// 0.
juce::Rectangle<float> PerformancePanel::XYPad::getInnerArea() const
{
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + padInset, b.getY() + padInset,
             std::max (0.0f, b.getWidth() - 2.0f * padInset), std::max (0.0f, b.getHeight() - 2.0f * padInset) };
}

juce::Point<float> PerformancePanel::XYPad::getPuckValue() const
{
    if (showParameters)
        return { processor.bound.axis[0].position->load(), processor.bound.axis[1].position->load() };

    return { processor.pad.liveX.load(), processor.pad.liveY.load() };
}

juce::Point<float> PerformancePanel::XYPad::getPuckCentre() const
{
    const auto r = getInnerArea();
    const auto v = getPuckValue();
    return { r.getX() + r.getWidth() * v.x, r.getY() + r.getHeight() - r.getHeight() * v.y };
}

void PerformancePanel::XYPad::paint (juce::Graphics& g)
{
    const auto& scheme = schemeOf (*this);
    const bool hardwareLook = usesPrintedLegend (*this);
    const auto r = getInnerArea();

    g.setColour (scheme.get (Palette::Role::control));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (scheme.get (Palette::Role::controlOutline));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    g.setColour (hardwareLook ? juce::Colour (Palette::padColour).withAlpha (0.55f)
                              : scheme.get (Palette::Role::controlOutline));
    g.drawVerticalLine (juce::roundToInt (r.getX() + 0.5f * r.getWidth()), r.getY(), r.getBottom());
    g.drawHorizontalLine (juce::roundToInt (r.getY() + 0.5f * r.getHeight()), r.getX(), r.getRight());

    const auto text = scheme.get (Palette::Role::labelText);
    g.setColour (isFaceplateLook (*this) ? getPrintedLegendColour (*this, text) : text);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Y", juce::Rectangle<int> (0, 0, 12, 20), juce::Justification::centred, true);
    g.drawText ("X", juce::Rectangle<int> (getWidth() - 12, getHeight() - 20, 12, 20), juce::Justification::centred, true);

    // The puck is not clipped to the pad: at an edge it is drawn whole over the
    // pad's rim and the axis letters, in the margin round the pad (only the faint
    // outer reach of the halo and the glow can meet the margin's edge).
    const auto puck = getPuckCentre();
    // Kept for updateLiveDisplay, which repaints when the centre differs from this one. It has to
    // be the same point that is drawn below.
    drawnPuck = puck;

    if (hardwareLook)
    {
        // A glowing dot in the faceplate's orange.
        juce::ColourGradient glow (juce::Colour (0xffffe6b8), puck.x, puck.y,
                                   juce::Colour (0xffff4a22).withAlpha (0.0f), puck.x + 19.5f, puck.y, true);
        // Stops are fractions of the 19.5 px radius, which is also the radius of the ellipse
        // filled below. The last colour is fully transparent there, so the glow ends without a
        // visible rim.
        glow.addColour (0.16, juce::Colour (0xffffb054));
        glow.addColour (0.32, juce::Colour (0xffff8c2a));
        glow.addColour (0.42, juce::Colour (0xffff4a22).withAlpha (0.45f));
        glow.addColour (0.62, juce::Colour (0xffff4a22).withAlpha (0.16f));
        glow.addColour (0.82, juce::Colour (0xffff4a22).withAlpha (0.05f));
        g.setGradientFill (glow);
        g.fillEllipse (juce::Rectangle<float> (39.0f, 39.0f).withCentre (puck));
    }
    else
    {
        const auto value = scheme.get (Palette::Role::value);
        g.setColour (value.withAlpha (0.3f));
        g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (puck));
        g.setColour (value);
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (puck));
    }
}

void PerformancePanel::XYPad::mouseDown (const juce::MouseEvent& e)
{
    // A second pointer landing while one holds the pad is ignored, so it can neither open a nested
    // gesture nor pull the puck away.
    if (touchIndex != -1)
        return;

    // The gestures open before moveTo sets any value, so the host sees the press itself as part of
    // the edit.
    touchIndex = getSourceIndex (e);
    xParameter.beginChangeGesture();
    yParameter.beginChangeGesture();
    // Forgets the previous drag; its samples stay in the array but are no longer counted. The
    // distance check that follows must come before moveTo, which may put the puck under the
    // pointer.
    dragCount = 0;

    // A jump glides; a press on the puck just picks it up.
    if (e.position.getDistanceFrom (getPuckCentre()) > glideDistance)
        processor.startPadGlide();

    processor.stopPadMotion();
    moveTo (e.position);
}

void PerformancePanel::XYPad::mouseDrag (const juce::MouseEvent& e)
{
    if (touchIndex == -1 || getSourceIndex (e) != touchIndex)
        return;

    moveTo (e.position);
}

// Shared by press and drag. Positions outside the inner area are clamped, so dragging past an edge
// pins that axis at 0 or 1 while the other still follows.
void PerformancePanel::XYPad::moveTo (juce::Point<float> position)
{
    const auto r = getInnerArea();

    // A pad with no inner area has nowhere to map to: the middle.
    const auto x = r.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (position.x - r.getX()) / r.getWidth()) : 0.5f;
    // The inverse of getPuckCentre: with the bottom at 214 and a height of 202, a pointer at y =
    // 62.5 gives 151.5 / 202 = 0.75.
    const auto y = r.getHeight() > 0.0f ? juce::jlimit (0.0f, 1.0f, (r.getBottom() - position.y) / r.getHeight()) : 0.5f;

    setPlain (xParameter, x);
    setPlain (yParameter, y);

    // A ring of 16 samples: the 17th overwrites slot 0. dragCount keeps counting up, so it gives
    // both the next slot and the number of valid samples. The clamped values are stored, so
    // movement beyond an edge adds no speed.
    dragHistory[(size_t) (dragCount % dragHistory.size())] = { clock(), x, y };
    ++dragCount;

    repaint();
    post (x, y);
}

void PerformancePanel::XYPad::post (float x, float y)
{
    if (onStatus)
        onStatus ("X: " + formatPercent (x) + ", Y: " + formatPercent (y));
}

// Average speed between the newest sample and the oldest one within the window before it. Samples
// at 0, 40 and 80 ms with x at 0.2, 0.3 and 0.4, released at 90 ms, give 0.2 / 0.08 s = 2.5 units
// per second. Zero means no throw.
juce::Point<float> PerformancePanel::XYPad::estimateVelocity (double now) const
{
    const auto size = (juce::uint64) dragHistory.size();
    // No more than 16 samples exist, however long the drag was. Walking back further would wrap
    // round onto newer ones.
    const auto n = std::min (dragCount, size);

    // A press without a drag leaves a single sample, which has no direction.
    if (n < 2)
        return {};

    const auto& newest = dragHistory[(size_t) ((dragCount - 1) % size)];

    // Held still before letting go: no throw.
    if (now - newest.time > velocityWindow)
        return {};

    const auto* oldest = &newest;
    // Walks back in time from the sample before the newest. Times do not increase along the way,
    // so the first sample outside the window ends the search.
    for (juce::uint64 k = 1; k < n; ++k)
    {
        const auto& sample = dragHistory[(size_t) ((dragCount - 1 - k) % size)];

        if (newest.time - sample.time > velocityWindow)
            break;

        oldest = &sample;
    }

    // Clock times are milliseconds, the speed is per second.
    const auto dt = (newest.time - oldest->time) * 0.001;

    // Samples that arrive almost together would turn a tiny move into a huge speed, and equal
    // times would divide by zero.
    if (dt < shortestSpan)
        return {};

    return { (float) ((newest.x - oldest->x) / dt), (float) ((newest.y - oldest->y) / dt) };
}

// Order matters here: the velocity is read first, then the puck is thrown or sent home, and the
// gesture closes last so that a reset still falls inside it.
void PerformancePanel::XYPad::mouseUp (const juce::MouseEvent& e)
{
    if (touchIndex == -1 || getSourceIndex (e) != touchIndex)
        return;

    const auto velocity = estimateVelocity (clock());
    bool thrown = false;

    // The length of the vector counts, not the single axes: 0.4 on both gives about 0.57 and asks
    // for a throw although neither axis reaches 0.5.
    if (velocity.getDistanceFromOrigin() >= throwSpeed)
        thrown = processor.throwPad (velocity.x, velocity.y);

    // Not thrown (too slow, or pad motion is off): the return glide, when it has a time.
    if (! thrown && processor.startPadReturn())
        resetToCentre();

    endGesture();
}

void PerformancePanel::XYPad::mouseDoubleClick (const juce::MouseEvent&)
{
    // While a pointer still holds the pad its gesture is open, and the pair opened below would
    // nest inside it.
    if (touchIndex != -1)
        return;

    processor.stopPadMotion();
    processor.startPadGlide();

    // No drag gesture is open at this point, so the reset brackets itself. Hosts that record
    // automation then see it as one complete edit.
    xParameter.beginChangeGesture();
    yParameter.beginChangeGesture();
    setPlain (xParameter, defaultOf (xParameter));
    setPlain (yParameter, defaultOf (yParameter));
    xParameter.endChangeGesture();
    yParameter.endChangeGesture();

    repaint();
    post (0.5f, 0.5f);
}

// Can be called repeatedly: the index is the marker for an open gesture, and clearing it makes
// later calls do nothing. That lets mouseUp and both destructors call it without checking.
void PerformancePanel::XYPad::endGesture()
{
    if (touchIndex == -1)
        return;

    xParameter.endChangeGesture();
    yParameter.endChangeGesture();
    touchIndex = -1;
}

// Opens no gesture of its own. mouseUp calls it while the drag's gesture is still open.
void PerformancePanel::XYPad::resetToCentre()
{
    setPlain (xParameter, defaultOf (xParameter));
    setPlain (yParameter, defaultOf (yParameter));
    repaint();
    post (0.5f, 0.5f);
}

void PerformancePanel::XYPad::updateLiveDisplay()
{
    // The audio thread counts its blocks; while the count moves the puck shows
    // the smoothed position that sounds, and about 200 ms after it stops the
    // parameters again.
    const auto counter = processor.pad.updateCounter.load();

    // Tests for a difference, not for growth, so a counter that wraps round still counts as
    // moving.
    if (counter == lastPadCounter)
    {
        ++unchangedTicks;
    }
    else
    {
        unchangedTicks = 0;
        lastPadCounter = counter;
    }

    // Six unchanged ticks in a row at 30 Hz make the 200 ms. A single tick without a new block,
    // normal with large buffers, therefore does not make the puck jump between the two sources.
    showParameters = unchangedTicks > 5;

    // Compares pixel positions, not values, so a resized pad counts as a change too. The starting
    // value (-1, -1) lies outside the inner area and forces a repaint.
    if (getPuckCentre() != drawnPuck)
        repaint();
}

//==============================================================================
PerformancePanel::BarSlider::BarSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Without this the thumb and the track's rounded ends would be cut off at the slider's bounds.
    setPaintingIsUnclipped (true);
}

void PerformancePanel::BarSlider::paint (juce::Graphics& g)
{
    if (isFaceplateLook (*this))
    {
        drawFaceplateLever (g, *this, valueToProportionOfLength (getValue()), true);
        return;
    }

    const auto& scheme = schemeOf (*this);
    const auto value = scheme.get (Palette::Role::value);
    // Doubles the track for the tall bar: the normal 28 px bar gets a 6 px track, the 60 px
    // compact bar a 12 px one.
    const auto s = getHeight() <= 40 ? 1.0f : 2.0f;
    const auto c = (float) getHeight() / 2.0f;
    const auto xMin = (float) getPositionOfValue (getMinimum());
    const auto xMax = (float) getPositionOfValue (getMaximum());
    const auto xV = (float) getPositionOfValue (getValue());

    g.setColour (scheme.get (Palette::Role::selection));
    // The track reaches 3 px past both end positions, so the thumb's centre never sits on its very
    // tip.
    g.fillRoundedRectangle ({ xMin - 3.0f, c - 3.0f * s, xMax - xMin + 6.0f, 6.0f * s }, 3.0f * s);

    if (s > 1.0f)
    {
        // Tall (compact mode): the pad's puck as the thumb.
        g.setColour (value.withAlpha (0.3f));
        g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre ({ xV, c }));
        g.setColour (value);
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ xV, c }));
        return;
    }

    g.setColour (value);
    // Fills from the track's left end to the thumb: with xMin at 10 and the value at 60 it starts
    // at 7 and is 53 wide.
    g.fillRoundedRectangle ({ xMin - 3.0f, c - 3.0f, std::max (0.0f, xV - (xMin - 3.0f)), 6.0f }, 3.0f);
    g.setColour (value.brighter (0.5f));
    g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ xV, c }));
}

void PerformancePanel::BarSlider::valueChanged()
{
    // The thumb and the lever picture reach beyond the bar's bounds.
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds().expanded (10));
}

//==============================================================================
PerformancePanel::PerformancePanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "XY", "performancePad", 0),
      pad (owner)
{
    addAndMakeVisible (pad);
    pad.onStatus = [this] (const juce::String& text) { postStatus (text, "performancePad"); };

    zAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (owner.parameters, "performZ", zBar);
    addAndMakeVisible (zBar);
    zLabel.setText ("Z", juce::dontSendNotification);
    zLabel.setJustificationType (juce::Justification::centred);
    zLabel.setBorderSize ({ 0, 0, 0, 0 });
    zLabel.setFont (juce::Font (14.0f));
    addAndMakeVisible (zLabel);

    const char* const axes[] = { "X", "Y", "Z" };
    for (int a = 0; a < 3; ++a)
    {
        axisLabels[(size_t) a].setText (axes[a], juce::dontSendNotification);
        axisLabels[(size_t) a].setJustificationType (juce::Justification::centred);
        // Added hidden; updateVisibility shows the letters once the mode is known.
        addChildComponent (axisLabels[(size_t) a]);
    }

    for (int a = 0; a < 3; ++a)
    {
        const juce::String axis (axes[a]);
        // Z has one route, so routes[2][1] keeps its null pointers. Code that walks the routes has
        // to test for that.
        const int slots = a < 2 ? 2 : 1;

        for (int slot = 0; slot < slots; ++slot)
        {
            // Only the second slot's id carries a number: X gives performXTarget and
            // performXTarget2, shown as "X target 1" and "X target 2". Z's route is plain "Z
            // target".
            const juce::String suffix = slot == 0 ? "" : "2";
            const juce::String number = a < 2 ? " " + juce::String (slot + 1) : juce::String();
            auto& route = routes[(size_t) a][(size_t) slot];

            route.menu = addMenu ("perform" + axis + "Target" + suffix, getModTargetNames(), {},
                                  axis + " target" + number, "performanceTarget", {});
            route.dial = addDial ("perform" + axis + "Depth" + suffix, {}, axis + " depth" + number, 0,
                                  formatSignedPercent, "performanceDepth");
        }
    }

    velocityDial = addDial ("performZVelocity", "Velocity", "Z velocity", 0, formatPercent, {});

    // Depths and the velocity amount return to none on a double-click or an Alt-click.
    velocityDial->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    for (auto& axis : routes)
        for (auto& route : axis)
            if (route.dial != nullptr)
                route.dial->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);

    // Needs the velocity dial to exist, as it is used without a null test. The timer starts after
    // that, so a tick finds the panel fully built.
    updateVisibility();
    startTimerHz (30);
}

// Closes a drag before anything is torn down, then stops the ticks that would touch the pad. The
// attachment goes while the slider it listens to still exists.
PerformancePanel::~PerformancePanel()
{
    pad.endGesture();
    stopTimer();
    zAttachment.reset();
}

// Lays out directly because switching the mode need not change the panel's size, and JUCE calls
// resized by itself only when the size changes.
void PerformancePanel::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    updateVisibility();
    resized();
}

void PerformancePanel::updateVisibility()
{
    const bool full = ! compact;

    for (auto& axis : routes)
    {
        for (auto& route : axis)
        {
            if (route.menu != nullptr)
            {
                route.menu->box.setVisible (full);
                route.menu->nameLabel.setVisible (full && route.menu->nameLabel.getText().isNotEmpty());
            }

            if (route.dial != nullptr)
            {
                route.dial->setVisible (full);
                // Depth dials show no name in either mode; the target menu takes the place below
                // the dial.
                route.dial->nameLabel.setVisible (false);
            }
        }
    }

    for (auto& label : axisLabels)
        label.setVisible (full);

    velocityDial->setVisible (full);
    velocityDial->nameLabel.setVisible (full);
}

void PerformancePanel::registerExtraControls (ControlRegistrar registrar, LabelLinker)
{
    registrar (pad, "XY pad", "performancePad", {});
    registrar (zBar, "Z", "performZ", formatPercent);
    registrar (zLabel, "Z", "performZ", {});
}

void PerformancePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Three equal columns between 14 px margins. A width of 400 gives e = 124, columns at 14, 138
    // and 262, a dial inset of 32 and menus 116 wide. The division may leave up to 2 px over at
    // the right.
    const int e = (w - 28) / 3;
    const auto column = [e] (int i) { return 14 + e * i; };
    const int dialInset = (e - 60) / 2;
    const int menuWidth = std::max (0, e - 8);

    if (compact)
    {
        // Works up from the bottom: the bar takes the 60 px ending 20 px above the edge, and the
        // pad ends 4 px above the bar.
        pad.setBounds (14, 4, w - 28, h - 88);
        zLabel.setBounds (10, h - 80, 20, 60);
        zBar.setBounds (25, h - 80, w - 50, 60);
    }
    else
    {
        // Fixed heights from here on: the pad ends at 230, the bar at 262, the letters at 282, and
        // the lower route row's menu at 494.
        pad.setBounds (14, 4, w - 28, 226);
        zLabel.setBounds (10, 234, 20, 28);
        zBar.setBounds (25, 234, w - 50, 28);
    }

    // The route rows keep their places in compact mode too, hidden.
    for (int a = 0; a < 3; ++a)
    {
        const int x = column (a);
        axisLabels[(size_t) a].setBounds (x, 266, e, 16);

        for (int slot = 0; slot < 2; ++slot)
        {
            auto& route = routes[(size_t) a][(size_t) slot];

            // Z's only route sits in the lower row, under the velocity dial.
            const int row = a == 2 ? 1 : slot;

            if (route.dial != nullptr)
                route.dial->setBounds (x + dialInset, 290 + 110 * row, 60, 60);
            if (route.menu != nullptr)
                route.menu->box.setBounds (x + 4, 356 + 110 * row, menuWidth, 28);
        }
    }

    // Fills the upper place that Z's missing route leaves free, with its name where that route's
    // menu would be.
    velocityDial->setBounds (column (2) + dialInset, 290, 60, 60);
    velocityDial->nameLabel.setBounds (column (2), 356, e, 28);
}

void PerformancePanel::paint (juce::Graphics& g)
{
    // The faceplate picture carries the panel.
    if (isFaceplateLook (*this))
        return;

    const auto& scheme = schemeOf (*this);
    const auto b = getLocalBounds().toFloat();
    // The half-pixel inset puts the 1 px outline on pixel centres, so it is drawn sharp.
    const juce::Rectangle<float> frame (b.getX() + 0.5f, b.getY() + 0.5f,
                                        std::max (0.0f, b.getWidth() - 1.0f), std::max (0.0f, b.getHeight() - 1.0f));

    if (! usesPrintedLegend (*this))
    {
        g.setColour (scheme.get (Palette::Role::panel));
        g.fillRoundedRectangle (frame, 6.0f);
    }

    g.setColour (scheme.get (Palette::Role::panelOutline));
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);
}

void PerformancePanel::lookAndFeelChanged()
{
    // The base class goes first, so the legend colours set below are the last word.
    TabbedPanel::lookAndFeelChanged();

    // On the faceplate the legends follow its print, which darkens toward the bottom.
    const auto text = schemeOf (*this).get (Palette::Role::labelText);

    for (auto* label : { &zLabel, &axisLabels[0], &axisLabels[1], &axisLabels[2] })
    {
        if (sitsOnFaceplate (*this))
            label->setColour (juce::Label::textColourId, getPrintedLegendColour (*label, text));
        else
            label->removeColour (juce::Label::textColourId);
    }
}

void PerformancePanel::timerCallback()
{
    // Runs on each tick even when the pad is hidden, so the target menus keep following their
    // parameters.
    syncMenus();

    // A hidden pad catches up when it is painted next.
    if (isShownInWindow (pad))
        pad.updateLiveDisplay();
}
