/*
 * Plays a guided tour of the instrument: notes from an embedded MIDI file go to the player, while
 * a 60 Hz timer moves presets, parameters, tabs and views to match the playhead. start() reads its
 * options from environment variables and starts the timer; timerCallback() then steps through
 * settling, waiting for the go file, starting, running and ringing out. While running, the curves
 * are computed from the playhead's time, so they follow the notes rather than the clock.
 * loadNotes() has to succeed before playback, since it sets the lengths that later states compare
 * against. Success and failure both end in state 5, with a status and an exit code.
 */
#include "tools/DemoController.h"

#include "editor/TessavinAudioProcessorEditor.h"
#include "plugin/NumberText.h"
#include "plugin/PresetLibrary.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tools/ToolSupport.h"

#include <BinaryData.h>

#include <cmath>
#include <cstdio>
#include <tuple>

bool isDemoAutorun()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSAVIN_AUTORUN", {}).trim() == "demo";
}

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Rises linearly from 0 at a to 1 at b and stays clamped outside: ramp (20, 16, 32) is 0.25.
    // Subtracting a later ramp from an earlier one gives a rise, a plateau and a fall. a and b
    // must differ.
    double ramp (double x, double a, double b) { return juce::jlimit (0.0, 1.0, (x - a) / (b - a)); }
    // Eases a value between 0 and 1 so that it starts and ends with zero slope; 0.25 becomes about
    // 0.156. The input has to be in that range already, which ramp() ensures.
    double smooth (double u) { return u * u * (3.0 - 2.0 * u); }

    juce::String environment (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {}).trim();
    }

    /** A path from the environment; a relative one is taken from the working directory. */
    juce::File fileFromEnvironment (const char* name)
    {
        const auto path = environment (name);
        // An unset variable gives an empty File, which the callers read as "not wanted". An
        // absolute path passes through getChildFile() unchanged.
        return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    void printError (const juce::String& text)
    {
        std::fprintf (stderr, "%s\n", text.toRawUTF8());
        std::fflush (stderr);
    }
}

std::atomic<int> DemoController::startCount { 0 };

// Rows are in playing order, and their index is what partAtTime() returns. That function repeats
// each row's start minus its lead as fixed numbers, such as 52.0 - 0.25 = 51.75, so changing a
// time here means changing it there as well.
const std::array<DemoController::DemoPart, DemoController::numParts> DemoController::parts { {
    { "drone",  "7d37f710", 0.0,   48.0,  0.0,  2, true,  3, false, 0, 1, 0 },
    { "arp",    "baa062ab", 52.0,  84.0,  0.25, 4, true,  0, true,  2, 0, 1 },
    { "chords", "d3f09838", 86.0,  118.0, 0.25, 5, true,  0, true,  0, 1, 2 },
    { "bass",   "9779f157", 120.0, 152.0, 0.25, 1, false, 0, false, 0, 0, 0 },
} };

DemoController::DemoController (TessavinAudioProcessorEditor& owner)
    : player (owner.processor), editor (owner), processor (owner.processor)
{
}

DemoController::~DemoController()
{
    // Stopped first, so that no tick runs while the rest is taken apart.
    stopTimer();

    // The player was given plain pointers to processors that layerProcessors owns; they are
    // withdrawn before the members are destroyed.
    for (int i = 0; i < DemoPlayer::numLayers; ++i)
        player.setLayer (i, nullptr, 0.0, 0, 0);

    clearAutomationMemory();
}

//==============================================================================
void DemoController::start()
{
    ++startCount;

    statusFile = fileFromEnvironment ("TESSAVIN_AUTORUN_STATUS");
    goFile = fileFromEnvironment ("TESSAVIN_AUTORUN_GO");
    quitWhenDone = environment ("TESSAVIN_AUTORUN_QUIT") != "0";
    // Missing or unreadable text counts as 0, and a negative start is raised to 0.
    from = juce::jmax (0.0, parseFiniteNumber (environment ("TESSAVIN_AUTORUN_FROM")).value_or (0.0));

    const auto loop = environment ("TESSAVIN_AUTORUN_LOOP");
    const auto part = environment ("TESSAVIN_AUTORUN_PART");
    const bool notesOnly = loop.endsWith ("-notes");
    // The suffix "-notes" has 6 characters, so "arp-notes" loops the arp part without automation.
    const auto loopPart = notesOnly ? loop.dropLastCharacters (6) : loop;

    for (int i = 0; i < numParts; ++i)
    {
        const juce::String name (parts[(size_t) i].name);

        if (loopPart == name || part == name)
        {
            // A single part plays on its own time axis from 0, and partOffset leads back to tour
            // time for the curves: second 8 of the arp is tour second 60. A start offset from the
            // environment is dropped in this case.
            forcedPart = i;
            loopMode = loopPart == name ? 2 : 0;
            automationOn = ! notesOnly;
            from = 0.0;
            partOffset = parts[(size_t) i].start;
        }
    }

    if (loop == "all")
        loopMode = 1;

    // In a plug-in the host owns the process, so this reports the error and returns without
    // starting the timer or asking for an exit.
    if (! runsStandalone())
    {
        writeStatus ("error", "the demo runs in the standalone app only");
        return;
    }

    // An outside script waits on the status file: a path that can never be
    // written must stop the tour at once rather than leave the script waiting.
    if (statusFile != juce::File() && (statusFile.isDirectory() || ! statusFile.getParentDirectory().createDirectory()))
    {
        const auto path = statusFile.getFullPathName();
        // Cleared so that writeStatus(), called from fail(), returns early instead of trying the
        // same path again.
        statusFile = juce::File();
        fail ("Demo: TESSAVIN_AUTORUN_STATUS cannot be written: " + path);
        return;
    }

    // Reached with loopMode still 0 when the value was neither "all" nor a part's name, with or
    // without the suffix.
    if (loop.isNotEmpty() && loopMode == 0)
    {
        fail ("Demo: TESSAVIN_AUTORUN_LOOP names no part: " + loop);
        return;
    }

    if (part.isNotEmpty() && (forcedPart < 0 || loopMode != 0))
    {
        fail ("Demo: TESSAVIN_AUTORUN_PART names no part, or comes with a loop: " + part);
        return;
    }

    editor.resizableCorner.reset();

    // Fills presetIndex, which selectPartPreset() uses without a check. On failure fail() has
    // already run, so returning is enough.
    if (! resolvePartPresets())
        return;

    selectPartPreset();
    state = 0;
    deadline = now() + 1500.0;
    startTimerHz (60);
}

bool DemoController::resolvePartPresets()
{
    // Looks the presets up by id, so the tour does not depend on their order in the library. A
    // missing one ends the tour before it starts rather than in the middle.
    const auto& all = processor.presetLibrary.all;

    for (size_t p = 0; p < parts.size(); ++p)
    {
        presetIndex[p] = -1;

        for (int i = 0; i < all.size(); ++i)
            if (all.getReference (i).id == parts[p].presetId)
                presetIndex[p] = i;

        if (presetIndex[p] < 0)
        {
            fail ("Demo: no preset with id " + juce::String (parts[p].presetId));
            return false;
        }
    }

    return true;
}

// Prepares the layers, reads the notes and sets the lengths. Errors go back as text, and the
// caller passes them to fail().
bool DemoController::loadNotes (juce::String& error)
{
    // Layers let a part ring on or continue beneath the next one. A part played alone has no
    // successor and needs none.
    if (forcedPart < 0)
    {
        int layer = 0;

        // Stops before the last row, because a layer's hand-over time comes from the row after it.
        for (size_t p = 0; p + 1 < parts.size(); ++p)
        {
            if (! parts[p].layered)
                continue;

            auto made = std::make_unique<TessavinAudioProcessor>();
            made->applyPatch (processor.presetLibrary.all.getReference (presetIndex[p]).patch);

            const auto set = [&made] (const char* id, float value)
            {
                if (auto* parameter = made->parameters.getParameter (id))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            };

            // The same value automatePart() writes to the main processor, so a part does not
            // change its brightness at the hand-over.
            set ("eqHighCut", 12000.0f);

            // No automation reaches this layer's pad, so it is put at the centre with Z at 0
            // instead of keeping the preset's position.
            if (! parts[p].mirrorAutomation)
            {
                set ("performX", 0.5f);
                set ("performY", 0.5f);
                set ("performZ", 0.0f);
            }

            const auto& next = parts[p + 1];
            // The drone's layer takes over at 52.0 - 0.25 = 51.75 s, the moment partAtTime()
            // switches the main synth to the arp. The index layer counts just the layered rows,
            // while p counts them all.
            player.setLayer (layer++, made.get(), next.start - next.lead, parts[p].channel, parts[p].exclusiveChannel);
            // Moving the owner leaves the object where it is, so the pointer just given to the
            // player stays valid.
            layerProcessors[p] = std::move (made);
        }
    }

    juce::MemoryInputStream in (BinaryData::DemoNotes_mid, (size_t) BinaryData::DemoNotes_midSize, false);
    juce::MidiFile file;

    if (! file.readFrom (in, true))
    {
        error = "Demo: could not read DemoNotes.mid";
        return false;
    }

    // Uses the file's own tempo events, so everything after this line is in seconds.
    file.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence sequence;
    for (int t = 0; t < file.getNumTracks(); ++t)
        sequence.addSequence (*file.getTrack (t), 0.0);
    sequence.updateMatchedPairs();

    if (forcedPart >= 0)
    {
        // Only the part's notes, moved so that the part plays from 0.
        const auto& part = parts[(size_t) forcedPart];
        juce::MidiMessageSequence only;

        for (const auto* event : sequence)
        {
            const auto& m = event->message;
            const double t = m.getTimeStamp();

            if (! m.isNoteOnOrOff() || m.getChannel() != part.channel)
                continue;

            // Starts and ends use opposite limits. For the arp, 52 to 84 s, a note-on at 52 is
            // kept and one at 84 is not, while a note-off at 84 is kept and one at 52, which ends
            // an earlier note, is not.
            const bool keep = m.isNoteOn() ? (part.start <= t && t < part.end) : (part.start < t && t <= part.end);

            if (keep)
            {
                auto moved = m;
                // Pulls an event at the very end back by 10 ms: a release at 84.0 s lands at 31.99
                // s of the part.
                moved.setTimeStamp (juce::jmin (t, part.end - 0.01) - part.start);
                only.addEvent (moved);
            }
        }

        // The copied events have lost their pairing, so it is rebuilt.
        only.updateMatchedPairs();
        sequence.swapWith (only);
    }

    tourLength = sequence.getEndTime();
    // Rounds up to a whole 2 s bar and adds two bars for the sound to die away: 152 s gives a loop
    // of 156 s, and 31.99 s gives 36 s. Zero means no loop.
    loopLength = loopMode != 0 ? std::ceil (tourLength / 2.0) * 2.0 + 4.0 : 0.0;
    player.loopSeconds = loopLength;

    // A start exactly at the end is refused too. An empty sequence skips this check so that it
    // gets the clearer message below.
    if (tourLength > 0.0 && ! (tourLength > from))
    {
        error = "Demo: TESSAVIN_AUTORUN_FROM is past the end of the tour";
        return false;
    }

    if (tourLength <= 0.0)
    {
        error = "Demo: no notes in DemoNotes.mid";
        return false;
    }

    player.setSequence (sequence);
    return true;
}

//==============================================================================
int DemoController::partAtTime (double x) const
{
    if (forcedPart >= 0)
        return forcedPart;

    // The last 0.1 s of the loop already belongs to the first part, so its preset is in place
    // before the notes wrap to 0. timerCallback() uses the same margin.
    if (loopMode == 1 && x >= loopLength - 0.1)
        return 0;

    if (x >= 119.75) return 3;
    if (x >= 85.75)  return 2;
    if (x >= 51.75)  return 1;
    return 0;
}

void DemoController::selectPartPreset()
{
    const int part = forcedPart >= 0 ? forcedPart : partAtTime (from);
    // The order matters: the preset is loaded first, then the remembered values are dropped, and
    // then the automation starts, so that baseValue() reads the new preset and not the old one.
    choosePresetInStrip (editor, presetIndex[(size_t) part]);
    clearAutomationMemory();

    if (automationOn)
    {
        processor.stopPadMotion();
        automatePart (partOffset + from);
        showPartViews (partOffset + from);
    }
}

void DemoController::syncPartPreset (double x)
{
    // Acts only when the strip shows another preset. Choosing it anew on each tick would keep
    // resetting the parameters and the remembered values.
    const int index = presetIndex[(size_t) partAtTime (x)];

    if (! presetStripShows (editor, index))
    {
        choosePresetInStrip (editor, index);
        clearAutomationMemory();
    }
}

void DemoController::clearAutomationMemory()
{
    // These three belong to one loaded preset and must be cleared together; an old entry in
    // lastWritten would make the new preset's value look like a user's move.
    lastWritten.clear();
    userMoved.clear();
    baseValues.clear();
}

//==============================================================================
void DemoController::setParameter (const juce::String& id, double value)
{
    // Takes the value in the parameter's own units. An unknown id is ignored, and so is one the
    // user has taken over.
    auto* parameter = processor.parameters.getParameter (id);

    if (parameter == nullptr || userMoved.count (id) != 0)
        return;

    // A value that is no longer what the tour wrote was moved by the user:
    // leave it to them until the next part's preset.
    if (const auto written = lastWritten.find (id); written != lastWritten.end()
        && std::abs (parameter->getValue() - written->second) > 1.0e-6f)
    {
        userMoved.insert (id);
        return;
    }

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    // Reads the value back instead of storing the requested one, because a stepped parameter may
    // have rounded it, and the difference would be taken for a user's move on the next tick.
    lastWritten[id] = parameter->getValue();

    // The layer gets the same value, so it continues the part from where the main synth leaves it.
    if (mirrorTarget != nullptr)
        if (auto* mirrored = mirrorTarget->parameters.getParameter (id))
            mirrored->setValueNotifyingHost (mirrored->convertTo0to1 ((float) value));
}

double DemoController::baseValue (const juce::String& id)
{
    // The first call fixes the value until the memory is cleared. It therefore has to come before
    // the tour's first write to that parameter; later calls must not pick up an automated value as
    // the base.
    if (const auto known = baseValues.find (id); known != baseValues.end())
        return known->second;

    auto* parameter = processor.parameters.getParameter (id);
    const double value = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0;
    baseValues[id] = value;
    return value;
}

void DemoController::automatePart (double x)
{
    const int part = partAtTime (x);
    // Null for parts that do not mirror, and also for a part played alone, since no layers were
    // made.
    mirrorTarget = parts[(size_t) part].mirrorAutomation ? layerProcessors[(size_t) part].get() : nullptr;

    setParameter ("eqHighCut", 12000.0);

    switch (part)
    {
        case 0:  automateDrone (x); break;
        case 1:  automateArp (x); break;
        case 2:  automateChords (x); break;
        default: automateBass (x); break;
    }
}

void DemoController::droneCurves (double x)
{
    // Rises over the first 16 s, holds at 1 until 32 s and is back at 0 by 48 s; at 40 s it is
    // 0.5.
    setParameter ("performZ", ramp (x, 0, 16) - ramp (x, 32, 48));

    // A circle that widens from 16 s and closes again, with a petal from 32 to 40 s.
    const double r = 0.5 * (0.75 * ramp (x, 16, 32) - 0.65 * ramp (x, 32, 48) - 0.1 * smooth (ramp (x, 48, 50)));
    // A quarter turn a second, so one circle takes 4 s. The angle stays at 0 until the circle
    // opens.
    const double theta = 2.0 * pi * 0.25 * juce::jmax (0.0, x - 16.0);
    double px = 0.5 + r * std::cos (theta);
    double py = 0.5 + r * std::sin (theta);

    if (x > 32.0 && x < 40.0)
    {
        // s runs from 0 to a quarter turn, so the petal leaves the centre, reaches about (0.85,
        // 0.85) at 36 s and returns.
        const double s = pi / 2.0 * ramp (x, 32, 40);
        const double petalX = 0.5 + 0.5 * std::sin (2.0 * s) * std::cos (s);
        const double petalY = 0.5 + 0.5 * std::sin (2.0 * s) * std::sin (s);
        // The weight is 0 at 32 and 40 s and 1 between 33.5 and 38.5 s, so the pad moves from
        // circle to petal and back without a jump.
        const double w = smooth (ramp (x, 32, 33.5)) * (1.0 - smooth (ramp (x, 38.5, 40)));
        px += (petalX - px) * w;
        py += (petalY - py) * w;
    }

    setParameter ("performX", px);
    setParameter ("performY", py);
}

void DemoController::automateDrone (double x)
{
    droneCurves (x);

    const double base = baseValue ("release");
    const double release = base + (5.0 - base) * ramp (x, 40, 48);
    setParameter ("release", release);

    // The drone's layer rings on after the hand-over with the same long release.
    if (auto* layer = layerProcessors[0].get())
        if (auto* parameter = layer->parameters.getParameter ("release"))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) release));
}

void DemoController::automateArp (double x)
{
    // Until 68 s the base follows the current speed, so a user's change in the first half becomes
    // the starting point of the ramp below. From 68 s on it stays fixed.
    if (x < 68.0)
        if (auto* parameter = processor.parameters.getParameter ("lfoSpeed"))
            baseValues["lfoSpeed"] = parameter->convertFrom0to1 (parameter->getValue());

    if (x < 52.0)
        droneCurves (x);

    setParameter ("performZ", ramp (x, 52, 68));

    // f grows to 0.5 at 68 s and shrinks to 0 at 84 s. At its peak g is 0.25, so X swings between
    // 0 and 1 and Y between 0.5 and 1: the path reaches the pad's edge but does not cross it.
    const double f = 0.5 * (ramp (x, 52, 68) - ramp (x, 68, 84));
    const double g = f * (1.0 - f);
    const double h = ramp (x, 52, 54) * g;
    const double theta = 2.0 * pi * (x - 52.0) / 8.0;
    setParameter ("performX", 0.5 + f * std::cos (theta));
    setParameter ("performY", 0.5 + h + g * std::sin (theta));

    if (x >= 68.0)
    {
        const double base = baseValue ("lfoSpeed");
        // Reaches 3.5 at 76 s and returns to the preset's speed at 84 s.
        setParameter ("lfoSpeed", base + (3.5 - base) * (ramp (x, 68, 76) - ramp (x, 76, 84)));
    }

    const double bands = baseValue ("bandCount");
    // Goes from the preset's count to 16 at 68 s, back at 76 s and down to 1 at 84 s. With a
    // preset count of 8, the value is 12 at 64 s.
    setParameter ("bandCount", bands + (16.0 - bands) * (ramp (x, 60, 68) - ramp (x, 68, 76)) + (1.0 - bands) * ramp (x, 76, 84));

    const double d = ramp (x, 80, 84);
    const std::pair<const char*, double> sends[] { { "delayFeedback", 0.7 }, { "delayLevel", 0.5 }, { "reverbLevel", 0.4 } };

    for (const auto& [id, top] : sends)
    {
        const double base = baseValue (id);
        setParameter (id, base + (top - base) * d);
    }
}

void DemoController::automateChords (double x)
{
    const double d = ramp (x, 86, 110);
    const double b = ramp (x, 114, 118);
    setParameter ("performZ", d - b);

    const double e = std::sin (2.0 * pi * juce::jmax (0.0, x - 86.0) / 8.0);
    // Stretches the swing to the right. Its widest point is 0.5 + 0.5 * 0.75 * 1.3 = 0.9875, still
    // inside the pad.
    const double k = e > 0.0 ? 1.3 : 1.0;
    setParameter ("performX", 0.5 + 0.5 * (0.6 * d + 0.15) * (1.0 - b) * e * k);
    // Climbs slowly to 0.5 by 110 s, takes the other half within one second, and falls back to 0
    // between 114 and 118 s.
    setParameter ("voiceDrive", 0.5 * ramp (x, 110, 111) + 0.5 * d - b);
    setParameter ("performY", 0.5 + 0.5 * (ramp (x, 86, 114) - b));

    const double reverb = baseValue ("reverbLevel");
    setParameter ("reverbLevel", reverb + (0.7 - reverb) * ramp (x, 110, 114));

    const double release = baseValue ("release");
    setParameter ("release", release + (5.0 - release) * b);
}

void DemoController::automateBass (double x)
{
    setParameter ("performZ", ramp (x, 128, 144));
    setParameter ("morph", ramp (x, 120, 152));

    const double release = baseValue ("release");
    // Dips to 0.2 at 144 s and is back at the preset's value at 148 s; a base of 1.0 gives 0.6 at
    // 143.5 s.
    setParameter ("release", release + (0.2 - release) * (ramp (x, 143, 144) - ramp (x, 144, 148)));

    // The clamp keeps the time inside the knots. During the tail, when x passes 152, the pad rests
    // at the last point.
    const auto pad = bassPadPath (juce::jlimit (0.0, 32.0, x - 120.0));
    setParameter ("performX", pad.x);
    setParameter ("performY", pad.y);
    setParameter ("glide", x >= 136.0 ? 0.3 : 0.0);
    // Runs from 6 through 33 at 136 s to 50 at 152 s.
    setParameter ("spectralBandsAmount", 6.0 + 27.0 * ramp (x, 120, 136) + 17.0 * ramp (x, 136, 152));
}

// A cubic Hermite curve through five timed points, with t from 0 to 32. It passes exactly through
// the knots, and neighbouring segments share a tangent, so the movement has no corners.
juce::Point<double> DemoController::bassPadPath (double t)
{
    struct Knot { double t; juce::Point<double> p; };
    static const Knot knots[] { { 0, { 0.5, 0.0 } }, { 18, { 0.4, 0.5 } }, { 24, { 0.8, 0.7 } },
                                { 25, { 0.7, 0.6 } }, { 32, { 0.0, 0.0 } } };
    constexpr int last = 4;

    // Zero tangents at 0, 24 and 32; the others point from their neighbours.
    const auto tangent = [] (int i)
    {
        // The slope between the two neighbours, per second: at knot 1 it is (0.3, 0.7) / 24. The
        // test on i also keeps the indices inside the array.
        if (i == 1 || i == 3)
            return (knots[i + 1].p - knots[i - 1].p) / (knots[i + 1].t - knots[i - 1].t);
        return juce::Point<double>();
    };

    int segment = 0;
    // Stops before the last knot so that segment + 1 exists. At t = 32 the last segment is used
    // with u = 1, which gives the last knot itself.
    for (int i = 0; i < last; ++i)
        if (knots[i].t <= t)
            segment = i;

    const auto& k0 = knots[segment];
    const auto& k1 = knots[segment + 1];
    const double d = k1.t - k0.t;
    const double u = (t - k0.t) / d;
    const double u2 = u * u, u3 = u2 * u;

    // The tangents are slopes per second, so they are multiplied by the segment's length d to fit
    // u, which runs from 0 to 1.
    return k0.p * (2 * u3 - 3 * u2 + 1) + k1.p * (3 * u2 - 2 * u3)
         + tangent (segment) * ((u3 - 2 * u2 + u) * d) + tangent (segment + 1) * ((u3 - u2) * d);
}

//==============================================================================
void DemoController::showPartViews (double x)
{
    const int part = partAtTime (x);
    const auto& row = parts[(size_t) part];

    const std::tuple<TabbedPanel&, int, int&> tabs[] { { editor.lfoPanel, row.lfoTab, lastLfoTab },
                                                       { editor.envPanel, row.envTab, lastEnvTab },
                                                       { editor.fxPanel, row.fxTab, lastFxTab } };

    // Compares with the tab last wanted, not the one showing, so a tab the user opens stays open
    // until the tour asks for a different one.
    for (const auto& [panel, wanted, last] : tabs)
        if (wanted != last)
        {
            last = wanted;

            if (panel.currentTab != wanted)
                clickPanelTab (panel, wanted);
        }

    static constexpr int moving[] { 3, 4, 5 };   // LFO Amount, LFO Phase, LFO Rate
    int view = 1;                                 // Spectrum A

    if (part == 0)
    {
        // The clamp stretches the first and last views: Amount shows from 16 to 26 s, Phase to 34
        // s and Rate to 44 s.
        if (x >= 16.0 && x < 44.0)
            view = moving[juce::jlimit (0, 2, (int) std::floor ((x - 18.0) / 8.0))];
    }
    else if (part == 1 || part == 2)
    {
        const double u = x - row.start;
        // The first 8 s keep Spectrum A, then the views change every 8 s and end at 28 s: for the
        // arp Amount at 60, Phase at 68, Rate from 76 to 80 s. During the lead u is negative and k
        // falls below 0.
        const int k = (int) std::floor (u / 8.0) - 1;

        if (k >= 0 && k <= 2 && u < 28.0)
            view = moving[k];
    }

    if (view != lastBankView)
    {
        lastBankView = view;

        if (editor.bankViewBox.getSelectedId() != view)
            editor.bankViewBox.setSelectedId (view, juce::sendNotificationSync);
    }
}

//==============================================================================
void DemoController::timerCallback()
{
    // A state machine in which each state waits on a deadline or a condition and sets up the next
    // one.
    const double t = now();

    switch (state)
    {
        case 0:   // waiting for the editor and the audio to settle
        {
            if (t < deadline)
                return;

            juce::String error;

            if (! loadNotes (error))
            {
                fail (error);
                return;
            }

            state = 1;
            writeStatus ("armed");
            deadline = t + 120000.0;
            return;
        }

        case 1:   // armed: waiting for the go file
        {
            // Only a file is the signal: a folder of that name is not.
            if (goFile != juce::File() && ! goFile.existsAsFile())
            {
                if (t >= deadline)
                    fail ("Demo: timed out waiting for the go signal");
                return;
            }

            processor.arpAuditionOn = false;
            processor.chordsAuditionOn = false;
            processor.bassAuditionOn = false;
            processor.droneAuditionOn = false;
            editor.showSettingsPage (false);
            // Selected a second time, since the user may have changed the preset or its parameters
            // during the wait.
            selectPartPreset();
            player.startSeconds = from;
            player.playheadSeconds = from;
            state = 2;
            deadline = t + 200.0;
            return;
        }

        case 2:   // starting
        {
            if (t < deadline)
                return;

            player.playing = true;
            state = 3;
            writeStatus ("running");

            // The player loops by itself through loopSeconds, and without automation there is
            // nothing left for the timer to do.
            if (loopMode == 2 && ! automationOn)
            {
                stopTimer();   // the notes loop until the application ends
                return;
            }

            // A limit for audio that never advances: 10 s more than the whole tour needs, or 162 s
            // for 152 s of notes.
            deadline = t + tourLength * 1000.0 + 10000.0;
            return;
        }

        case 3:   // running
        {
            // Read once per tick, so that preset, parameters and views all use the same moment
            // while the audio moves on.
            double p = player.playheadSeconds.load();

            if (loopMode == 2)
            {
                if (p >= loopLength - 0.1)
                    p = 0.0;

                automatePart (p + partOffset);
                showPartViews (p + partOffset);
                return;
            }

            if (loopMode == 1)
            {
                // Gets the time before it is folded to 0, because partAtTime() makes the same
                // decision about the last 0.1 s itself.
                syncPartPreset (p);

                if (p >= loopLength - 0.1)
                    p = 0.0;

                automatePart (p);
                showPartViews (p);
                return;
            }

            // Checked before the deadline, so a tour that has reached its end is not reported as
            // stuck.
            if (p >= tourLength)
            {
                player.playing = false;
                state = 4;
                tailStart = t;
                deadline = t + 8000.0;
                return;
            }

            if (t >= deadline)
            {
                fail ("Demo: the notes did not play through");
                return;
            }

            syncPartPreset (p);
            automatePart (p + partOffset);
            showPartViews (p + partOffset);
            return;
        }

        case 4:   // the tail: the last notes ring out
        {
            // A single part carries its curves on past its end, so movements such as the drone's
            // closing circle, which ends at 50 s, are completed. The time now comes from the
            // clock, because the player has stopped.
            if (forcedPart >= 0)
                automatePart (partOffset + tourLength + (t - tailStart) / 1000.0);

            if (t >= deadline)
                finishTour();
            return;
        }

        default:
            stopTimer();
            return;
    }
}

void DemoController::finishTour()
{
    stopTimer();
    state = 5;
    // Written before the exit request, so that a waiting script finds the result once the
    // application is gone.
    writeStatus ("done");

    exitApplication (0, quitWhenDone);
}

void DemoController::fail (const juce::String& message)
{
    // Also called from start() before the timer runs, where stopping it has no effect.
    stopTimer();
    state = 5;
    player.playing = false;
    writeStatus ("error", message);
    printError (message);

    editor.demoCaption = message;
    editor.refreshMessageStrip();

    // A failed tour must not look like a finished one to the script that runs it.
    exitApplication (1, quitWhenDone);
}

void DemoController::writeStatus (const juce::String& stateName, const juce::String& message)
{
    if (statusFile == juce::File())
        return;

    // The var below takes a counted reference and frees the object, so there is no delete.
    auto* status = new juce::DynamicObject();
    const juce::var root (status);
    status->setProperty ("state", stateName);
    status->setProperty ("tool", "demo");

    if (message.isNotEmpty())
        status->setProperty ("message", message);

    // tourLength is 0 until the notes are loaded, so these fields first appear with "armed". A
    // start at 52 s in the full tour reports 100 seconds.
    if (tourLength > 0.0)
    {
        status->setProperty ("seconds", tourLength - from);
        status->setProperty ("width", editor.getWidth());
        status->setProperty ("height", editor.getHeight());
    }

    // Folds all line ends to a single form first; otherwise an existing CRLF would become CR CR
    // LF.
    const auto text = juce::JSON::toString (root, false, 15).replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto utf8 = text.toStdString();

    // Written whole and moved into place, so a reader never sees half a status.
    if (! replaceFileAtomically (statusFile, utf8.data(), utf8.size()))
        printError ("Demo: could not write the status file " + statusFile.getFullPathName());
}
