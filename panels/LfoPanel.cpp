/*
 * Shows four LFOs on tabbed pages, each with a live picture of its wave above its menus and dials.
 * The constructor builds the pages, then a 30 Hz timer carries the processor's shape codes and the
 * shown LFO's phase into the displays. A display asks the processor for the wave's values, and
 * pointer edits go back to the processor as shape points or steps, so the next drawing shows the
 * result. updateVisibility decides which controls of the current page appear, from the tab, the
 * sync menu and the shape code, and needs fully built pages.
 */
#include "panels/LfoPanel.h"

#include "editor/Palette.h"
#include "editor/TessavinLookAndFeel.h"
#include "panels/EnvPanel.h"
#include "editor/ValueFormatters.h"
#include "plugin/ParameterLayout.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

namespace
{
    using Role = Palette::Role;

    // Shape codes (the waveform item + 1).
    constexpr int randomShape = 5, sampleAndHold = 6, drawnShape = 7, steppedShape = 8, rampedShape = 9;
    // Drawn shapes are written at indices 0 to 127; the step shapes ask the processor for their
    // count instead.
    constexpr int drawnPoints = 128;
    constexpr float waveHeight = 0.42f;   // the wave uses 84 % of the inner height
    // The number of cycles that fit across the display for the random shapes; the others show one.
    constexpr int randomCycles = 4;

    bool isRandomShape (int code) noexcept { return code == randomShape || code == sampleAndHold; }
    bool isStepShape (int code) noexcept   { return code == steppedShape || code == rampedShape; }
}

juce::String formatSteps (double value)
{
    return juce::String (TabbedPanel::roundToEven (value)) + " steps";
}

//==============================================================================
LfoPanel::Display::Display() = default;
LfoPanel::Display::~Display() = default;

LfoPanel::Display::Area LfoPanel::Display::getArea() const
{
    const auto bounds = getLocalBounds().toFloat();
    Area a;
    // Takes off a 1 px border and 10 px of padding on each side, and never goes below zero in a
    // tiny display. The 104 px high display from resized gets h = 104 - 2 - 18 = 84, top = 10 and
    // cy = 52.
    a.w = juce::jmax (0.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f) - 20.0f);
    a.h = juce::jmax (0.0f, juce::jmax (0.0f, bounds.getHeight() - 2.0f) - 18.0f);
    a.left = bounds.getX() + 1.0f + 10.0f;
    a.top = bounds.getY() + 1.0f + 9.0f;
    a.cy = a.top + a.h * 0.5f;
    return a;
}

bool LfoPanel::Display::isEditable() const noexcept
{
    return shapeCode == drawnShape || isStepShape (shapeCode);
}

void LfoPanel::Display::computeWave (std::vector<float>& ys) const
{
    // An empty result means there is no processor; paint then draws only the background.
    ys.clear();

    if (processor == nullptr)
        return;

    const auto a = getArea();

    // The random shapes scroll under a marker that stays at the left edge.
    const auto random = isRandomShape (shapeCode);
    const auto cycles = random ? (double) randomCycles : 1.0;
    // The phase keeps its whole part here, so a random wave runs on from one cycle into the next
    // instead of starting over.
    const auto start = random ? phase : 0.0;
    const auto n = (int) a.w;

    // One point per pixel column with both ends included: an inner width of 200 gives 201 points.
    // Column 100 then reads position 0.5 of a single cycle, or 2.0 + phase for a random shape.
    // With no width, one point remains and the division is skipped.
    for (int i = 0; i <= n; ++i)
    {
        const auto at = a.w > 0.0f ? (double) i * cycles / (double) a.w + start : start;
        ys.push_back (a.cy - a.h * processor->getLfoValue (lfoIndex, shapeCode, at, 0) * waveHeight);
    }
}

juce::Point<float> LfoPanel::Display::computeMarker() const
{
    if (processor == nullptr)
        return {};

    const auto a = getArea();
    const auto random = isRandomShape (shapeCode);
    const auto start = random ? phase : 0.0;
    // Other shapes use just the fraction of the phase: 2.25 puts the marker a quarter of the way
    // across. The value is read at the same position computeWave uses there, so the dot sits on
    // the line.
    const auto t = random ? 0.0 : phase - std::floor (phase);

    return { (float) t * a.w + a.left, a.cy - a.h * processor->getLfoValue (lfoIndex, shapeCode, t + start, 0) * waveHeight };
}

void LfoPanel::Display::refresh()
{
    // Both comparisons below are against what paint last stored, not against the previous tick, so
    // a change stays pending until it has really been drawn. A random shape's wave starts at the
    // phase, so it usually takes the full repaint while the phase moves.
    computeWave (freshWave);

    if (freshWave != drawnWave)
    {
        repaint();
        return;
    }

    // The glow dot reaches 13 px from its centre.
    const auto markerArea = [] (juce::Point<float> centre)
    {
        // Half of 32 is 16, which leaves 3 px around the glow for soft edges and rounding.
        return juce::Rectangle<float> (32.0f, 32.0f).withCentre (centre).getSmallestIntegerContainer();
    };

    // One rectangle for both places: they overlap, and each rectangle costs a window a copy.
    if (const auto marker = computeMarker(); marker != drawnMarker)
        repaint (markerArea (drawnMarker).getUnion (markerArea (marker)));
}

void LfoPanel::Display::paint (juce::Graphics& g)
{
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto a = getArea();

    // These two members are the record refresh compares with, so paint has to update them each
    // time it draws.
    computeWave (drawnWave);
    drawnMarker = computeMarker();

    // The background and the wave change far less often than the marker moves.
    // (The background goes in the picture too: the wave's faint glow then blends
    // with it as it does when drawn directly.)
    CachedPicture::Key key { keyOf (&scheme), getWidth(), getHeight() };

    for (const auto y : drawnWave)
        key.push_back (keyOf (y));

    wavePicture.draw (g, getLocalBounds(), key, false, [&] (juce::Graphics& pg)
    {
        const auto background = getLocalBounds().toFloat().reduced (1.0f);

        pg.setColour (scheme.get (Role::control));
        pg.fillRoundedRectangle (background, 4.0f);
        pg.setColour (scheme.get (Role::controlOutline));
        pg.drawRoundedRectangle (background, 4.0f, 1.0f);

        if (drawnWave.empty())
            return;

        juce::Path wave;

        for (size_t i = 0; i < drawnWave.size(); ++i)
        {
            const juce::Point<float> p (a.left + (float) i, drawnWave[i]);

            if (i == 0)
                wave.startNewSubPath (p);
            else
                wave.lineTo (p);
        }

        if (scheme.hardware)
        {
            // The fill works on a copy, so that closing it along the bottom edge does not add
            // those lines to the wave itself.
            auto fill = wave;
            fill.lineTo (a.left + a.w, a.top + a.h);
            fill.lineTo (a.left, a.top + a.h);
            fill.closeSubPath();
            drawGlowPath (pg, wave, fill, scheme.get (Role::value));
        }
        else
        {
            pg.setColour (scheme.get (Role::value));
            pg.strokePath (wave, juce::PathStrokeType (2.0f));
        }
    });

    // Without a processor the marker is just the default point, which would put a dot in the
    // corner.
    if (processor == nullptr)
        return;

    // The marker is drawn over the picture and kept out of it, so moving it does not change the
    // key.
    if (scheme.hardware)
    {
        drawGlowDot (g, drawnMarker, 13.0f);
    }
    else
    {
        g.setColour (scheme.get (Role::marker));
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (drawnMarker));
    }
}

void LfoPanel::Display::mouseDown (const juce::MouseEvent& e)  { pointerDown (e.source.getIndex(), e.position); }
void LfoPanel::Display::mouseDrag (const juce::MouseEvent& e)  { pointerDrag (e.source.getIndex(), e.position); }
void LfoPanel::Display::mouseUp (const juce::MouseEvent& e)    { pointerUp (e.source.getIndex(), e.position); }

void LfoPanel::Display::pointerDown (int sourceIndex, juce::Point<float> position)
{
    // One pointer owns an edit from its press to its release.
    if (! isEditable() || editSource != -1)
        return;

    editSource = sourceIndex;
    // No previous point: the first write sets a single point and does not draw a line from the
    // last edit.
    lastIndex = -1;
    editPoint (position);

    // Runs once per press, after the first point is written, and not again while dragging.
    if (onEdit)
        onEdit();
}

void LfoPanel::Display::pointerDrag (int sourceIndex, juce::Point<float> position)
{
    // The test for -1 keeps an idle display from accepting a drag, whatever index comes with it.
    if (editSource != -1 && sourceIndex == editSource)
        editPoint (position);
}

void LfoPanel::Display::pointerUp (int sourceIndex, juce::Point<float> position)
{
    if (editSource == -1 || sourceIndex != editSource)
        return;

    // The release position counts as well. It has to be written before lastIndex is cleared, so
    // that a gap since the last drag is still filled.
    editPoint (position);
    editSource = -1;
    lastIndex = -1;
}

void LfoPanel::Display::editPoint (juce::Point<float> position)
{
    if (processor == nullptr)
        return;

    const auto a = getArea();
    // A pointer beyond either side edits the first or last point instead of being ignored.
    const auto t = a.w > 0.0f ? juce::jlimit (0.0f, 1.0f, (position.x - a.left) / a.w) : 0.0f;
    const auto steps = isStepShape (shapeCode);
    const auto count = steps ? processor->getLfoStepCount (lfoIndex) : drawnPoints;
    // Turns computeWave's formula around. With h = 84 and cy = 52, a pointer at y = 34.36 is 17.64
    // px above the centre; divided by 35.28 that gives 0.5. Positions beyond the wave's range are
    // held at -1 or 1.
    const auto v = a.h > 0.0f ? juce::jlimit (-1.0f, 1.0f, (a.cy - position.y) / (a.h * waveHeight)) : 0.0f;
    // At the right edge t is 1 and the product equals count, one past the end, so it is held at
    // the last index. With 8 steps, t = 0.5 gives 4 and t = 1 gives 7.
    const auto index = juce::jmin ((int) ((float) count * t), count - 1);

    const auto write = [this, steps] (int point, float value)
    {
        if (steps)
            processor->setSteppedShapeStep (lfoIndex, point, value);
        else
            processor->setDrawnShapePoint (lfoIndex, point, value);
    };

    // The same index again just overwrites its value; it also has to stay out of the branch below,
    // which divides by the difference of the indices.
    if (lastIndex == -1 || lastIndex == index)
    {
        write (index, v);
    }
    else
    {
        // A fast drag skips points: fill them along a straight line.
        const auto direction = index > lastIndex ? 1 : -1;

        // The loop has no condition because it runs in either direction and stops after writing
        // index itself. From point 10 at 0 to point 14 at 1 it writes 0, 0.25, 0.5, 0.75 and 1.
        // Going left, both differences are negative, so the fraction stays positive.
        for (int o = lastIndex;; o += direction)
        {
            write (o, lastValue + (float) (o - lastIndex) / (float) (index - lastIndex) * (v - lastValue));

            if (o == index)
                break;
        }
    }

    lastValue = v;
    lastIndex = index;
    repaint();
}

//==============================================================================
LfoPanel::LfoPanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "LFO", "action.lfoTab", 0)
{
    // The tabs have to be complete before the timer callback below, since updateVisibility uses
    // the sync, steps and speed pointers of all pages without a check.
    for (int lfo = 0; lfo < numLfos; ++lfo)
        buildLfoTab (lfo);

    timerCallback();   // loads the shape codes
    setCurrentTab (0);
    startTimerHz (30);
}

LfoPanel::~LfoPanel()
{
    // The callback works on pages, and members are destroyed before the base class, so the timer
    // has to stop first.
    stopTimer();
}

void LfoPanel::buildLfoTab (int lfo)
{
    auto& page = pages[(size_t) lfo];
    const auto id = [lfo] (const juce::String& suffix) { return makeLfoParamId (lfo, suffix); };
    const auto master = lfo == 0;

    page.name = master ? juce::String ("Master") : "LFO " + juce::String (lfo + 1);
    addTab (page.name);

    // The tab just says Master, while descriptions and status texts say Master LFO. For the others
    // both are the same, such as LFO 2 for index 1.
    const auto prefix = master ? juce::String ("Master LFO") : page.name;
    const auto p = prefix + " ";

    page.display.processor = &processor;
    page.display.lfoIndex = lfo;
    // Captures copies of lfo and prefix, because the callback outlives this function.
    page.display.onEdit = [this, lfo, prefix] { postShapeEdit (lfo, prefix); };
    // Added hidden; updateVisibility shows it when its tab is the current one.
    addChildComponent (page.display);

    page.waveform = addMenu (id ("Waveform"), getLfoShapeNames(), {}, p + "shape",
                             master ? "lfoWaveform" : "lfoExtraWaveform", [this, lfo, master] (Menu& menu)
    {
        auto& display = pages[(size_t) lfo].display;

        // The item's id serves directly as the shape code. Taking it here updates the picture at
        // once instead of at the next timer tick.
        if (menu.box.getSelectedId() != display.shapeCode)
        {
            display.shapeCode = menu.box.getSelectedId();
            display.repaint();
        }

        // The steps dial comes and goes with the stepped and ramped shapes.
        updateVisibility();

        const auto text = menu.box.getText();
        postStatus (menu.description + ": " + text, master ? "lfoWaveform." + text.toLowerCase() : menu.helpKey);
    });

    page.steps = addDial (id ("Steps"), "Steps", p + "steps", 0, formatSteps, "lfoSteps");
    page.division = addMenu (id ("Division"), getSyncDivisionNames(), {}, p + "speed", "lfoDivision", {});
    page.speed = addDial (id ("Speed"), {}, p + "speed", 0, {}, master ? "lfoSpeed" : "lfoExtraSpeed");

    if (master)
    {
        page.depthA = addDial (id ("DepthA"), "Depth A", p + "depth A", 0, formatSignedPercent, "lfoDepthA");
        page.depthB = addDial (id ("DepthB"), "Depth B", p + "depth B", 0, formatSignedPercent, "lfoDepthB");
        page.morph = addDial (id ("Morph"), "Morph", p + "morph", 0, formatPercent, "lfoMorph");
    }

    page.sync = addMenu (id ("Sync"), { "Free", "Sync" }, {}, p + "speed mode", "lfoSync", [this] (Menu& menu)
    {
        // The speed dial and the division menu swap places at once.
        updateVisibility();
        postStatus (menu.description + ": " + menu.box.getText(), "lfoSync");
    });

    // The master page ends here, so its mode and slots stay null, just as the three dials above
    // stay null on the other pages. Code that walks over all pages has to check these pointers.
    if (master)
        return;

    page.mode = addMenu (id ("Mode"), { "Shared", "Per note" }, {}, page.name + " mode", "lfoMode", {});

    for (int k = 1; k <= 3; ++k)
    {
        const juce::String slot (k);
        auto* target = addMenu (id ("Target" + slot), getModTargetNames(), {}, page.name + " target " + slot,
                                "lfoTarget", {});
        auto* depth = addDial (id ("Depth" + slot), {}, page.name + " depth " + slot, 0, formatSignedPercent,
                               "lfoSlotDepth");
        // Parameter names count from 1 and the array from 0.
        page.slots[(size_t) k - 1] = { target, depth };
    }
}

void LfoPanel::postShapeEdit (int lfo, const juce::String& prefix)
{
    switch (pages[(size_t) lfo].display.shapeCode)
    {
        case rampedShape:  postStatus (prefix + " shape: Ramped", "lfoRamped"); break;
        case steppedShape: postStatus (prefix + " shape: Stepped", "lfoStepped"); break;
        // Edits begin only on the drawn, stepped and ramped shapes, so what is left here is the
        // drawn one.
        default:           postStatus (prefix + " shape: Drawn", "lfoDrawn"); break;
    }
}

//==============================================================================
void LfoPanel::resized()
{
    layoutTabs();

    const auto w = getWidth();
    // Three columns between 14 px side margins; o centres a 60 px dial in a column, and menus are
    // 4 px narrower on each side. A width of 328 gives c = 100, o = 20 and m = 92, so the middle
    // dial starts at 134.
    const auto c = (w - 28) / 3;
    const auto o = (c - 60) / 2;
    const auto m = juce::jmax (0, c - 8);

    // Every page is laid out, shown or not, so changing tabs only needs updateVisibility.
    for (auto& page : pages)
    {
        page.display.setBounds (14, 44, w - 28, 104);
        page.waveform->box.setBounds (18, 174, c - 8, 28);
        page.steps->setBounds (14 + o + c, 158, 60, 60);
        page.steps->nameLabel.setBounds (14 + c, 224, c, 28);
        page.speed->setBounds (14 + o + 2 * c, 158, 60, 60);
        page.division->box.setBounds (18 + 2 * c, 174, c - 8, 28);   // in the speed dial's place
        page.sync->box.setBounds (18 + 2 * c, 224, m, 28);

        if (page.mode != nullptr)
            page.mode->box.setBounds (18, 224, m, 28);

        // These slots and the master's dials further down use the same row, which works because no
        // page has both.
        for (int k = 0; k < 3; ++k)
        {
            if (auto [target, depth] = page.slots[(size_t) k]; target != nullptr && depth != nullptr)
            {
                depth->setBounds (14 + o + k * c, 258, 60, 60);
                target->box.setBounds (18 + k * c, 324, m, 28);
            }
        }

        int k = 0;

        for (auto* dial : { page.depthA, page.depthB, page.morph })
        {
            if (dial != nullptr)
            {
                dial->setBounds (14 + o + k * c, 258, 60, 60);
                dial->nameLabel.setBounds (14 + k * c, 320, c, 16);
            }

            // Counts null dials too, so that each dial's column depends on its place in the list.
            ++k;
        }
    }
}

void LfoPanel::updateVisibility()
{
    const auto showMenu = [] (Menu* menu, bool shown)
    {
        // The master page has no mode menu and no targets, so null is expected here.
        if (menu == nullptr)
            return;

        menu->box.setVisible (shown);
        menu->nameLabel.setVisible (shown && menu->nameLabel.getText().isNotEmpty());
    };

    for (size_t i = 0; i < pages.size(); ++i)
    {
        auto& page = pages[i];
        const auto shown = (int) i == currentTab;
        // Item 1 is Sync. It swaps the speed dial for the division menu, which occupies the same
        // spot, so exactly one of them is visible on the current page.
        const auto synced = page.sync->box.getSelectedItemIndex() == 1;
        const auto stepped = isStepShape (page.display.shapeCode);

        page.display.setVisible (shown);
        showMenu (page.waveform, shown);
        page.steps->setVisible (shown && stepped);
        page.steps->nameLabel.setVisible (shown && stepped);
        showMenu (page.sync, shown);
        page.speed->setVisible (shown && ! synced);
        // The speed dial has no name text and resized gives its label no place, so the label stays
        // hidden; the slots' depth dials are treated alike.
        page.speed->nameLabel.setVisible (false);
        showMenu (page.division, shown && synced);

        for (auto* dial : { page.depthA, page.depthB, page.morph })
        {
            if (dial != nullptr)
            {
                dial->setVisible (shown);
                dial->nameLabel.setVisible (shown);
            }
        }

        showMenu (page.mode, shown);

        for (auto [target, depth] : page.slots)
        {
            showMenu (target, shown);

            if (depth != nullptr)
            {
                depth->setVisible (shown);
                depth->nameLabel.setVisible (false);
            }
        }
    }
}

void LfoPanel::registerExtraControls (ControlRegistrar registrar, LabelLinker)
{
    // The displays are not made through addMenu or addDial, so the panel hands them to the
    // registrar itself.
    for (size_t i = 0; i < pages.size(); ++i)
        registrar (pages[i].display, i == 0 ? juce::String ("Master LFO") : pages[i].name,
                   i == 0 ? "lfoDisplay" : "lfoExtraDisplay", {});
}

void LfoPanel::timerCallback()
{
    auto changed = syncMenus();

    // The shape code is followed on hidden pages too, so a page already has the right wave and
    // steps dial when its tab is opened.
    for (int i = 0; i < numLfos; ++i)
    {
        auto& display = pages[(size_t) i].display;
        const auto code = processor.getLfoShapeCode (i);

        if (code != display.shapeCode)
        {
            display.shapeCode = code;
            display.repaint();
            changed = true;
        }

        // Only the shown LFO's phase is followed; a drawn shape may have been edited.
        if (i == currentTab && isShownInWindow (display))
        {
            // The phase has to be set before refresh, which works out the wave and the marker from
            // it.
            display.phase = processor.getLfoPhase (i);
            display.refresh();
        }
    }

    // Runs once after the loop, however many menus or shapes have changed.
    if (changed)
        updateVisibility();
}
