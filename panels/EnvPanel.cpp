/*
 * Shows envelopes as curves with draggable handles, one tab per envelope, with dials and target
 * menus beneath. The parameters hold the envelope itself: a drag writes normalised values to them,
 * and drawing, hit testing and the moving dot read them back through one geometry function. A 30
 * Hz timer polls the visible curve, so changes from the host and the progress of a note reach the
 * screen without listeners. A drag runs from press to release with the host's change gestures
 * around it, and the index of the held handle links those steps.
 */
#include "panels/EnvPanel.h"

#include "editor/Palette.h"
#include "editor/TessavinLookAndFeel.h"
#include "editor/ValueFormatters.h"
#include "plugin/ParameterLayout.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

namespace
{
    using Role = Palette::Role;

    // Attack, decay and release each draw up to 26 % of the width and the
    // sustain plateau a fixed 22 % (the float nearest 1 − 3 × 0.26), so that
    // at full values the curve ends exactly at the right edge.
    constexpr float stageShare = 0.26f;
    constexpr float plateauShare = 0.22000003f;

    constexpr float handleReach = 12.0f;      // a handle answers closer than this
    constexpr float handleSize = 10.0f;
    constexpr double plateauSeconds = 10.0;   // the live dot's walk along the sustain
    // Floor for the stage times the dot divides by: a stage of 0 s counts as 1 ms, so no division
    // by zero occurs.
    constexpr double shortestStage = 0.001;

    const juce::Colour glowBase (0xffe63c2a);
    const juce::Colour hardwareInk (Palette::envelopeCurve);

    const char* const stageWords[] = { "attack", "decay", "sustain", "release" };

    // The values index params, statusKeys, shownValues and stageWords, so this order must match
    // the order of the parameter ids given to each Curve.
    enum Stage { attackStage, decayStage, sustainStage, releaseStage };
}

//==============================================================================
juce::String formatPan (double value)
{
    // Rounding comes before the test for the centre, so a tiny offset such as −0.004 becomes 0 and
    // reads "Center" instead of "L 0". A value of −0.25 gives 25 and reads "L 25".
    const auto n = TabbedPanel::roundToEven (std::abs (value) * 100.0);

    if (n == 0)
        return "Center";

    return (value < 0.0 ? "L " : "R ") + juce::String (n);
}

juce::String formatSignedBands (double value)
{
    return (value > 0.0 ? "+" : "") + juce::String (value, 1) + " bands";
}

// The glow needs no blur: translucent strokes are laid over each other from wide to narrow, so the
// colour builds up towards the line. The opaque core must come last or the glow would tint it.
void drawGlowPath (juce::Graphics& g, const juce::Path& curve, const juce::Path& fill, juce::Colour colour)
{
    g.setColour (glowBase.withAlpha (0.22f));
    g.fillPath (fill);

    struct Stroke { float alpha, thickness; };

    for (const auto stroke : { Stroke { 0.07f, 13.0f }, Stroke { 0.11f, 9.0f }, Stroke { 0.2f, 5.5f } })
    {
        g.setColour (glowBase.withAlpha (stroke.alpha));
        g.strokePath (curve, juce::PathStrokeType (stroke.thickness, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }

    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// A single radial gradient makes both the bright core and the halo. Its outer end is fully
// transparent exactly at the ellipse's edge, so no rim shows. A larger radius also needs a wider
// repaint column in updatePlayhead.
void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const juce::Colour hot (0xffff4a22);
    juce::ColourGradient glow (juce::Colour (0xffffe6b8), centre, hot.withAlpha (0.0f),
                               centre.translated (radius, 0.0f), true);
    glow.addColour (0.16, juce::Colour (0xffffb054));
    glow.addColour (0.32, juce::Colour (0xffff8c2a));
    // From here the stops lose opacity as well as heat, which separates the solid core from the
    // halo. At radius 13 that begins about 5.5 px from the centre.
    glow.addColour (0.42, hot.withAlpha (0.45f));
    glow.addColour (0.62, hot.withAlpha (0.16f));
    glow.addColour (0.82, hot.withAlpha (0.05f));

    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

//==============================================================================
EnvPanel::Curve::Curve (TessavinAudioProcessor& owner, int envelopeIndex, const juce::String& curveTitle,
                        const juce::StringArray& parameterIds)
    : title (curveTitle), processor (owner)
{
    // Envelopes from index 2 upwards share these four status keys, while the first two use their
    // own parameter ids as keys.
    static const char* const modKeys[] = { "envAttack", "envDecay", "envSustain", "envRelease" };

    for (int i = 0; i < 4; ++i)
    {
        params[(size_t) i] = processor.parameters.getParameter (parameterIds[i]);
        // An unknown id stops a debug build only. Elsewhere the entry stays null, which the
        // getters read as 0 and the setters ignore.
        jassert (params[(size_t) i] != nullptr);
        statusKeys[(size_t) i] = envelopeIndex < 2 ? parameterIds[i] : juce::String (modKeys[i]);
    }
}

EnvPanel::Curve::~Curve() = default;

// The 0 to 1 position of the parameter, as the drawing and the handles use it. It is not
// proportional to time where the parameter's range is skewed.
float EnvPanel::Curve::getNormalised (int stage) const
{
    auto* parameter = params[(size_t) stage];
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Converts through the parameter's own range. For the sustain stage the result is a level and not
// a time, which postDragStatus relies on.
float EnvPanel::Curve::getSeconds (int stage) const
{
    auto* parameter = params[(size_t) stage];
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

// The clamp lets a drag run past the end of a stage: the value stops at 0 or 1 while the mouse
// goes on. The host is notified, so calls belong between the two setGestures calls of a drag.
void EnvPanel::Curve::setNormalised (int stage, float value)
{
    if (auto* parameter = params[(size_t) stage])
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}

// Works from dragHandle, so it must run after mouseDown has set it and before mouseUp clears it.
// The begin and end calls then reach the same parameters, as the host expects them in pairs.
void EnvPanel::Curve::setGestures (bool begin)
{
    // Handle 1 moves decay and sustain together: both gestures, in that order.
    juce::Array<int> stages;

    switch (dragHandle)
    {
        case 0:  stages = { attackStage }; break;
        case 1:  stages = { decayStage, sustainStage }; break;
        case 2:  stages = { releaseStage }; break;
        default: break;
    }

    for (auto stage : stages)
        if (auto* parameter = params[(size_t) stage])
            begin ? parameter->beginChangeGesture() : parameter->endChangeGesture();
}

// Computed afresh from the parameters on each call, so drawing, hit testing and dragging agree.
// For a component 320 wide the inner width is 300, a full stage 78 and the plateau 66. With all
// stages full the curve ends at 10 + 3 × 78 + 66 = 310, the inner right edge.
CurveGeometry EnvPanel::Curve::getGeometry() const
{
    CurveGeometry g;
    const auto bounds = getLocalBounds().toFloat();

    g.left = bounds.getX() + 10.0f;
    g.top = bounds.getY() + 8.0f;
    // Before the first layout the bounds are empty, and the margins alone would make the size
    // negative.
    g.width = juce::jmax (0.0f, bounds.getWidth() - 20.0f);
    g.height = juce::jmax (0.0f, bounds.getHeight() - 16.0f);
    g.bottom = g.top + g.height;
    g.s = g.width * stageShare;

    // Positions follow the normalised values, so a stage's skew shapes the drawing.
    const auto a = getNormalised (attackStage);
    const auto d = getNormalised (decayStage);
    const auto sustain = getNormalised (sustainStage);
    const auto r = getNormalised (releaseStage);

    // Each point starts from the one before, so a longer attack pushes all later points to the
    // right. Only the sustain sets a height: at inner height 88 and bottom 96, a sustain of 0.5
    // puts p2 and p3 at y = 52.
    g.p0 = { g.left, g.bottom };
    g.p1 = { g.left + a * g.s, g.top };
    g.p2 = { g.p1.x + d * g.s, g.bottom - sustain * g.height };
    g.p3 = { g.p2.x + g.width * plateauShare, g.p2.y };
    g.p4 = { g.p3.x + r * g.s, g.bottom };
    return g;
}

// Returns 0 for attack, 1 for decay with sustain, 2 for release, or −1 when no handle is closer
// than handleReach. The point is in the component's own coordinates.
int EnvPanel::Curve::findHandle (juce::Point<float> point) const
{
    const auto g = getGeometry();
    // p3 has no handle, as the plateau's length is fixed. The order here must match the cases in
    // setGestures and mouseDrag and the handles in paintCurve.
    const juce::Point<float> handles[] = { g.p1, g.p2, g.p4 };

    auto best = -1;
    auto bestDistance = handleReach;

    // Strictly nearer wins, so on a tie the lower index stays.
    for (int i = 0; i < 3; ++i)
    {
        const auto distance = point.getDistanceFrom (handles[i]);

        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

// Compares the present state with what was last shown and repaints only what differs. The timer
// calls it on each tick for the visible curve, and mouseDrag calls it directly so that the curve
// follows the hand without waiting.
void EnvPanel::Curve::updatePlayhead()
{
    auto needsRepaint = false;

    for (int i = 0; i < 4; ++i)
    {
        const auto value = getNormalised (i);

        // An exact comparison is enough, since both sides are the same parameter's value read at
        // different times. Any change, from a drag or from the host, asks for a full repaint.
        if (value != shownValues[(size_t) i])
        {
            shownValues[(size_t) i] = value;
            needsRepaint = true;
        }
    }

    const auto clock = processor.getEnvelopeClock();
    // A negative note time means there is no note to follow. The dot then keeps its last place but
    // is not drawn.
    const auto visible = clock.noteSeconds >= 0.0;
    auto newDot = dot;

    if (visible)
    {
        const auto g = getGeometry();
        const auto attack = juce::jmax (shortestStage, (double) getSeconds (attackStage));
        const auto decay = juce::jmax (shortestStage, (double) getSeconds (decayStage));
        const auto release = juce::jmax (shortestStage, (double) getSeconds (releaseStage));
        const auto t = clock.noteSeconds;

        const auto between = [] (juce::Point<float> from, juce::Point<float> to, double u)
        {
            // The clamp holds the dot at the end of its segment, so a release running longer than
            // its stage rests at p4.
            return from + (to - from) * (float) juce::jlimit (0.0, 1.0, u);
        };

        if (clock.releaseSeconds >= 0.0)
        {
            // Whatever stage the note was in, a release runs from the plateau's end.
            newDot = between (g.p3, g.p4, clock.releaseSeconds / release);
        }
        else if (t < attack)
        {
            // Time runs evenly along the segment: with an attack of 0.2 s, a note 0.05 s old is a
            // quarter of the way from p0 to p1.
            newDot = between (g.p0, g.p1, t / attack);
        }
        else if (t < attack + decay)
        {
            newDot = between (g.p1, g.p2, (t - attack) / decay);
        }
        else
        {
            // The plateau has no length in time: ease along it over ten seconds, then rest.
            const auto u = juce::jlimit (0.0, 1.0, (t - attack - decay) / plateauSeconds);
            // A quartic ease-out, quick at first and then slowing. After 1 s, u is 0.1 and the dot
            // has gone 1 − 0.9^4, about 34 % of the plateau; after 5 s it has gone about 94 %.
            newDot = between (g.p2, g.p3, 1.0 - std::pow (1.0 - u, 4.0));
        }
    }

    // The glow dot reaches 13 px from its centre; the flat look's line runs the full height.
    const auto dotColumn = [this] (juce::Point<float> centre)
    {
        // 16 px to each side covers the 13 px glow with some room for antialiasing, and the
        // rounding goes outwards so that no partly covered pixel is left behind.
        return juce::Rectangle<float> (centre.x - 16.0f, 0.0f, 32.0f, (float) getHeight()).getSmallestIntegerContainer();
    };

    if (needsRepaint)
    {
        repaint();
    }
    else if (visible != dotVisible || (visible && newDot != dot))
    {
        // One rectangle for both places: each rectangle costs a window a copy.
        const auto before = dotVisible ? dotColumn (dot) : juce::Rectangle<int>();
        // An empty rectangle stands for a dot that is not shown, so appearing or vanishing
        // repaints one column, and moving repaints the union of both.
        const auto after = visible ? dotColumn (newDot) : juce::Rectangle<int>();
        repaint (before.isEmpty() ? after : after.isEmpty() ? before : before.getUnion (after));
    }

    // Stored only now, because the old place is needed above to clear the dot from where it was.
    dot = newDot;
    dotVisible = visible;
}

void EnvPanel::Curve::postDragStatus (int stage)
{
    if (! onStatus || ! juce::isPositiveAndBelow (stage, 4))
        return;

    // The sustain's value is a level and reads as a percentage, while the others read as seconds
    // with two decimals, as in "Amp attack: 0.25 s".
    const auto value = getSeconds (stage);
    const auto text = stage == sustainStage ? formatPercent (value) : juce::String (value, 2) + " s";
    onStatus (title + " " + stageWords[stage] + ": " + text, statusKeys[(size_t) stage]);
}

//==============================================================================
void EnvPanel::Curve::mouseMove (const juce::MouseEvent& e)
{
    const auto handle = findHandle (e.position);

    // Mouse moves come in quick succession, so a repaint is asked for only when the highlighted
    // handle changes.
    if (handle != hoverHandle)
    {
        hoverHandle = handle;
        repaint();
    }

    setMouseCursor (handle >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void EnvPanel::Curve::mouseExit (const juce::MouseEvent&)
{
    if (hoverHandle != -1)
    {
        hoverHandle = -1;
        repaint();
    }
}

void EnvPanel::Curve::mouseDown (const juce::MouseEvent& e)
{
    // Must be set before setGestures, which picks its parameters by it. A press away from the
    // handles leaves −1, and the drag and release that follow then do nothing.
    dragHandle = findHandle (e.position);

    if (dragHandle < 0)
        return;

    repaint();
    setGestures (true);
}

void EnvPanel::Curve::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle < 0)
        return;

    // Taken once, before any parameter is written, so that decay and sustain are both measured
    // from the same picture.
    const auto g = getGeometry();
    const auto mx = e.position.x;
    const auto my = e.position.y;
    // A component too small to have an inner area gives a span of 0, and the fraction is then 0
    // instead of a division by zero.
    const auto fraction = [] (float distance, float span) { return span > 0.0f ? distance / span : 0.0f; };
    int stage;

    switch (dragHandle)
    {
        case 0:
            // Each stage is measured from the point where it starts: p0 for attack, p1 for decay,
            // p3 for release. With a full stage of 78 px, a mouse 39 px past that point gives 0.5.
            setNormalised (attackStage, fraction (mx - g.p0.x, g.s));
            stage = attackStage;
            break;

        case 1:
        {
            setNormalised (decayStage, fraction (mx - g.p1.x, g.s));
            // y grows downwards, so the level is the distance up from the bottom line.
            setNormalised (sustainStage, fraction (g.bottom - my, g.height));

            // The message tells the stage the hand is mostly moving.
            const auto dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
            const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
            // Measured from where the press began, not from the last event, so the message does
            // not flicker between stages. A tie goes to decay.
            stage = std::abs (dy) > std::abs (dx) ? sustainStage : decayStage;
            break;
        }

        default:
            setNormalised (releaseStage, fraction (mx - g.p3.x, g.s));
            stage = releaseStage;
            break;
    }

    postDragStatus (stage);
    updatePlayhead();
}

void EnvPanel::Curve::mouseUp (const juce::MouseEvent&)
{
    if (dragHandle < 0)
        return;

    // The gestures must end while dragHandle still names the handle; cleared first, the host would
    // be left with open gestures.
    setGestures (false);
    dragHandle = -1;
    repaint();
}

//==============================================================================
void EnvPanel::Curve::paintCurve (juce::Graphics& g, const CurveGeometry& geo) const
{
    // Whatever this draws from must be part of the cache key in paint. A new dependency left out
    // of the key would show an outdated picture.
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto hardware = scheme.hardware;

    // Inset by 1 px so that the outline, which straddles the edge, is not cut off at the
    // component's bounds.
    const juce::Rectangle<float> background (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2),
                                             (float) juce::jmax (0, getHeight() - 2));
    g.setColour (scheme.get (Role::control));
    g.fillRoundedRectangle (background, 4.0f);
    g.setColour (scheme.get (Role::controlOutline));
    g.drawRoundedRectangle (background, 4.0f, 1.0f);

    juce::Path curve;
    curve.startNewSubPath (geo.p0);
    curve.lineTo (geo.p1);
    curve.lineTo (geo.p2);
    curve.lineTo (geo.p3);
    curve.lineTo (geo.p4);

    auto fill = curve;
    // p4 and p0 both lie on the bottom line, so the closing edge runs along it. The copy keeps
    // that edge out of the stroked curve.
    fill.closeSubPath();

    if (hardware)
    {
        g.setColour (hardwareInk.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> (geo.left, geo.top, 1.0f, geo.height));
        g.fillRect (juce::Rectangle<float> (geo.left, geo.bottom - 0.5f, geo.p4.x - geo.left, 1.0f));
        drawGlowPath (g, curve, fill, scheme.get (Role::value));
    }
    else
    {
        g.setColour (scheme.get (Role::value).withAlpha (0.15f));
        g.fillPath (fill);
        g.setColour (scheme.get (Role::value));
        g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Where the release begins.
    const float dashes[] = { 3.0f, 3.0f };
    g.setColour (hardware ? hardwareInk.withAlpha (0.45f) : scheme.get (Role::controlOutline));
    g.drawDashedLine ({ geo.p3.x, geo.p3.y, geo.p3.x, geo.bottom }, dashes, 2, 1.0f);

    const juce::Point<float> handles[] = { geo.p1, geo.p2, geo.p4 };
    // While a handle is held it stays highlighted, even if the pointer has moved away from it or
    // was last seen over another.
    const auto hot = dragHandle != -1 ? dragHandle : hoverHandle;

    for (int i = 0; i < 3; ++i)
    {
        const auto square = juce::Rectangle<float> (handleSize, handleSize).withCentre (handles[i]);

        if (hardware)
        {
            const auto isHot = i == hot;
            g.setColour (juce::Colour (isHot ? 0xff5a2418u : 0xff2e1a24u));
            g.fillEllipse (square);
            // The rings are centred on the disc's edge, so half of each lies outside it: the
            // widest, 11 px on a disc of radius 5, reaches 10.5 px from the centre. They go from
            // wide and faint to narrow and bright, like the curve's glow.
            g.setColour (glowBase.withAlpha (isHot ? 0.14f : 0.07f));
            g.drawEllipse (square, isHot ? 11.0f : 8.0f);
            g.setColour (glowBase.withAlpha (isHot ? 0.3f : 0.18f));
            g.drawEllipse (square, isHot ? 6.5f : 5.0f);
            g.setColour (juce::Colour (isHot ? 0xffffc078u : 0xffff8c2au));
            g.drawEllipse (square, isHot ? 2.4f : 2.0f);
        }
        else
        {
            g.setColour (scheme.get (Role::panel));
            g.fillEllipse (square);
            g.setColour (scheme.get (Role::marker));
            g.drawEllipse (square, 1.5f);
        }
    }
}

void EnvPanel::Curve::paint (juce::Graphics& g)
{
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto hardware = scheme.hardware;
    const auto geo = getGeometry();
    const auto hot = dragHandle != -1 ? dragHandle : hoverHandle;

    // All but the dot changes only with the stages, the handle under the hand and the
    // theme; the dot moves on every tick of a note.
    const CachedPicture::Key key { keyOf (&scheme), getWidth(), getHeight(), keyOf (getNormalised (attackStage)),
                                   keyOf (getNormalised (decayStage)), keyOf (getNormalised (sustainStage)),
                                   keyOf (getNormalised (releaseStage)), hot };
    // The picture is redrawn only when the key changes; otherwise a tick of the dot costs a copy
    // of the stored picture and the dot on top.
    curvePicture.draw (g, getLocalBounds(), key, false, [this, &geo] (juce::Graphics& pg) { paintCurve (pg, geo); });

    if (! dotVisible)
        return;

    if (hardware)
    {
        drawGlowDot (g, dot);
    }
    else
    {
        g.setColour (scheme.get (Role::marker).withAlpha (0.25f));
        g.drawVerticalLine (juce::roundToInt (dot.x), geo.top, geo.bottom);
        g.setColour (scheme.get (Role::marker));
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (dot));
    }
}

//==============================================================================
EnvPanel::EnvPanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "Envelope", "action.envTab", 0)
{
    // The page index must equal the tab's index, because updateVisibility shows the page whose
    // index is currentTab.
    addEnvelopeTab (0, "Amp", std::make_unique<Curve> (processor, 0, "Amp",
                                                      juce::StringArray { "attack", "decay", "sustain", "release" }));
    pages[0].dialRows[0] = {
        addDial ("ampVelocity", "Velocity", "Amp velocity", 0, formatPercent, {}),
        addDial ("ampVolume", "Volume", "Amp volume", 0, formatPercent, {}),
        addDial ("ampPan", "Pan", "Amp pan", 0, formatPan, {}),
    };

    addEnvelopeTab (1, "Spectral", std::make_unique<Curve> (processor, 1, "Spectral",
                                                           juce::StringArray { "filterAttack", "filterDecay",
                                                                               "filterSustain", "filterRelease" }));
    pages[1].dialRows[0] = {
        addDial ("spectralEnvAmount", "Amount", "Spectral amount", 1, formatPercent, {}),
        addDial ("spectralBandsAmount", "Bands", "Bands amount", 1, formatSignedBands, {}),
        addDial ("spectralSlopeAmount", "Slope", "Slope amount", 1, formatSignedBands, {}),
    };
    pages[1].dialRows[1] = {
        addDial ("spectralBulkPositionAmount", "Position", "Bulk Position amount", 2, formatSignedBands, {}),
        addDial ("spectralBulkWidthAmount", "Width", "Bulk Width amount", 2, formatSignedBands, {}),
        addDial ("spectralBulkHeightAmount", "Height", "Bulk Height amount", 2, formatSignedPercent, {}),
    };

    // The second argument counts the modulation envelopes from 0, so page 2 becomes "Env 3" and
    // page 3 "Env 4".
    addModEnvelopeTab (2, 0);
    addModEnvelopeTab (3, 1);

    setCurrentTab (0);
    // Started last, when the pages the callback reads are in place. 30 Hz gives the dot a step
    // about every 33 ms.
    startTimerHz (30);
}

EnvPanel::~EnvPanel()
{
    // Stops the callbacks before the pages and their curves are destroyed.
    stopTimer();
}

// The page takes ownership of the curve; adding it as a child component does not. The curve's
// status callback refers to this panel, which holds the page and so outlives the curve.
void EnvPanel::addEnvelopeTab (int pageIndex, const juce::String& name, std::unique_ptr<Curve> curve)
{
    auto& page = pages[(size_t) pageIndex];
    page.name = name;
    page.curve = std::move (curve);
    page.curve->onStatus = [this] (const juce::String& text, const juce::String& helpKey) { postStatus (text, helpKey); };
    // Added without being made visible, so that curves of other tabs do not show through;
    // updateVisibility decides which one appears.
    addChildComponent (*page.curve);
    addTab (name);
}

void EnvPanel::addModEnvelopeTab (int pageIndex, int envelope)
{
    const auto name = "Env " + juce::String (envelope + 3);
    const auto id = [envelope] (const juce::String& suffix) { return makeEnvParamId (envelope, suffix); };

    // The index is shifted by 2 past the amp and spectral envelopes, which also makes the curve
    // use the shared status keys.
    addEnvelopeTab (pageIndex, name, std::make_unique<Curve> (processor, envelope + 2, name,
                                                             juce::StringArray { id ("Attack"), id ("Decay"),
                                                                                 id ("Sustain"), id ("Release") }));

    auto& page = pages[(size_t) pageIndex];

    // k starts at 1 because the parameter names do, as in "Target1" and "Depth1", while the slots
    // array starts at 0.
    for (int k = 1; k <= 3; ++k)
    {
        const juce::String slot (k);
        auto* menu = addMenu (id ("Target" + slot), getModTargetNames(), {}, name + " target " + slot, "envTarget", {});
        auto* dial = addDial (id ("Depth" + slot), {}, name + " depth " + slot, 3, formatSignedPercent, "envSlotDepth");
        page.slots[(size_t) k - 1] = { menu, dial };
    }
}

void EnvPanel::resized()
{
    layoutTabs();

    const auto w = getWidth();
    // Three equal columns between margins of 14 px, each with a 60 px dial in its middle. At a
    // width of 328, c is 100 and o is 20, so the dials start at x = 34, 134 and 234.
    const auto c = (w - 28) / 3;
    const auto o = (c - 60) / 2;

    for (auto& page : pages)
    {
        if (page.curve != nullptr)
            page.curve->setBounds (14, 46, w - 28, 104);

        for (size_t row = 0; row < page.dialRows.size(); ++row)
        {
            // Only two rows have a place: every row after the first gets y = 254, so a third would
            // land on the second.
            const auto y = row == 0 ? 162 : 254;

            for (size_t i = 0; i < page.dialRows[row].size(); ++i)
            {
                auto* dial = page.dialRows[row][i];
                dial->setBounds (14 + o + c * (int) i, y, 60, 60);
                dial->nameLabel.setBounds (14 + c * (int) i, y + 62, c, 16);
            }
        }

        for (size_t k = 0; k < page.slots.size(); ++k)
        {
            auto [menu, dial] = page.slots[k];

            // Slots are filled only by addModEnvelopeTab, so the pages without them are passed
            // over here.
            if (menu == nullptr || dial == nullptr)
                continue;

            dial->setBounds (14 + o + c * (int) k, 162, 60, 60);
            // 4 px narrower than the column on each side, which keeps neighbouring menus apart.
            // The lower limit of 0 covers a panel too narrow for that.
            menu->box.setBounds (18 + c * (int) k, 228, juce::jmax (0, c - 8), 28);
        }
    }
}

// Goes through all pages, not just the old and the new one, so the result depends on currentTab
// alone. Name labels and menu boxes are switched separately from their dials and menus.
void EnvPanel::updateVisibility()
{
    for (size_t p = 0; p < pages.size(); ++p)
    {
        auto& page = pages[p];
        const auto visible = (int) p == currentTab;

        if (page.curve != nullptr)
            page.curve->setVisible (visible);

        for (auto& row : page.dialRows)
        {
            for (auto* dial : row)
            {
                dial->setVisible (visible);
                dial->nameLabel.setVisible (visible);
            }
        }

        for (auto [menu, dial] : page.slots)
        {
            if (menu != nullptr)
            {
                menu->box.setVisible (visible);
                // A label without text stays hidden on the current page too.
                menu->nameLabel.setVisible (visible && menu->nameLabel.getText().isNotEmpty());
            }

            if (dial != nullptr)
            {
                dial->setVisible (visible);
                dial->nameLabel.setVisible (visible);
            }
        }
    }
}

// Registers just the curves, each under its tab's name, such as "Amp envelope". The label linker
// is not needed here.
void EnvPanel::registerExtraControls (ControlRegistrar registrar, LabelLinker)
{
    for (auto& page : pages)
        if (page.curve != nullptr)
            registrar (*page.curve, page.name + " envelope", "envCurve", {});
}

void EnvPanel::timerCallback()
{
    // Hidden pages, and a hidden panel, catch up when they are shown.
    if (juce::isPositiveAndBelow (currentTab, (int) pages.size()))
        if (auto* curve = pages[(size_t) currentTab].curve.get(); curve != nullptr && isShownInWindow (*curve))
            curve->updatePlayhead();

    // Runs on every tick, whether or not the current curve is on screen.
    syncMenus();
}
