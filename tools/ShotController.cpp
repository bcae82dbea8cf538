/*
 * Works as a small state machine driven by a 30 Hz timer. A tick does nothing until nextTime has
 * passed, then performs the one step chosen by waitingForPreset and waitingForCapture: start the
 * chord, apply the next row, or photograph the current one. Rows are handled in table order, with
 * shotIndex naming the row last applied. Once the output folder and all preset ids have been
 * checked, the user's state is saved before anything is changed, and success and failure alike end
 * in finish(), which puts it back.
 */
#include "tools/ShotController.h"

#include "editor/Palette.h"
#include "editor/TessavinAudioProcessorEditor.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tools/ToolSupport.h"

#include <cstdio>

bool isScreenshotAutorun()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSAVIN_AUTORUN", {}) == "screenshots";
}

std::atomic<int> ShotController::startCount { 0 };

// Row order matters for run time: a preset is loaded only when its id differs from the row before.
// Grouped like this, the sixteen rows need six loads of about 7.3 seconds each, plus about one
// second per row. Stem, theme and keyboardMode together must be unique, because they form the file
// name and a repeat would overwrite the earlier picture.
const std::array<ShotController::ShotSpec, ShotController::numShots> ShotController::shots { {
    { "7244dd8c", 1, 3, "1_SpectrumA", 0.25, false, 0, 0, 0, false },
    { "7244dd8c", 1, 2, "1_SpectrumA", 0.25, false, 0, 0, 0, false },
    { "7244dd8c", 1, 1, "1_SpectrumA", 0.25, false, 0, 0, 0, false },
    { "7244dd8c", 1, 0, "1_SpectrumA", 0.25, false, 0, 0, 0, false },
    { "7d37f710", 3, 3, "3_LfoAmount", 0.25, false, 0, 0, 0, false },
    { "7d37f710", 4, 3, "4_LfoPhase", 0.125, false, 0, 0, 0, false },
    { "7d37f710", 3, 2, "3_LfoAmount", 0.25, false, 0, 0, 0, false },
    { "7d37f710", 4, 2, "4_LfoPhase", 0.125, false, 0, 0, 0, false },
    { "7d37f710", 1, 3, "7_Settings", 0.25, true, 0, 0, 0, false },
    { "7d37f710", 1, 3, "7_Settings", 0.25, true, 0, 0, 0, true },
    { "984e7d9e", 5, 3, "5_LfoRate", 1.25, false, 0, 0, 0, false },
    { "984e7d9e", 5, 2, "5_LfoRate", 1.25, false, 0, 0, 0, false },
    { "3b338258", 1, 3, "8_Tabs_Lfo2_Spectral_Reverb", 0.25, false, 1, 1, 1, false },
    { "a7d20e44", 1, 3, "8_Tabs_Master_Env3_Drive", 0.25, false, 0, 2, 2, false },
    { "a7d20e44", 1, 3, "8_Tabs_Master_Amp_Comp", 0.25, false, 0, 0, 3, false },
    { "346dcf26", 1, 3, "8_Tabs_Master_Spectral_EQ", 0.25, false, 0, 1, 4, false },
} };

namespace
{
    // MIDI notes C, G, C and E flat, a C minor chord spread over more than an octave.
    constexpr int showcaseNotes[] { 36, 43, 48, 51 };
    constexpr float showcaseVelocity = 0.8f;

    const char* themeName (int theme)
    {
        static const char* names[] { "Light", "Dark", "Cobalt", "Hardware" };
        // Out-of-range themes are clamped rather than read past the array, so 7 gives "Hardware"
        // and -1 gives "Light".
        return names[juce::jlimit (0, 3, theme)];
    }
}

ShotController::ShotController (TessavinAudioProcessorEditor& owner)
    : exitApplication ([] (int code) { endApplication (code, true); }),
      editor (owner)
{
}

ShotController::~ShotController()
{
    // Stops the ticks while the members that timerCallback() uses still exist.
    stopTimer();
}

juce::String ShotController::fileNameFor (const ShotSpec& shot)
{
    return juce::String (shot.keyboardMode ? "Screenshot_iPad_" : "Screenshot_Desktop_") + shot.stem + "_"
         + themeName (shot.theme) + ".PNG";
}

juce::File ShotController::findOutputFolder (const juce::File& start)
{
    auto folder = start;

    // The starting folder counts as the first of the twelve levels, so the last one examined is
    // its eleventh parent.
    for (int level = 0; level < 12; ++level)
    {
        if (! folder.isDirectory())
            break;

        // Both must be present, so a subfolder with its own CMakeLists.txt but no resources folder
        // is passed over.
        if (folder.getChildFile ("CMakeLists.txt").existsAsFile() && folder.getChildFile ("resources").isDirectory())
            return folder.getChildFile ("resources").getChildFile ("Screenshots");

        const auto parent = folder.getParentDirectory();
        // A file system root is its own parent, which ends the climb early.
        if (parent == folder)
            break;

        folder = parent;
    }

    return {};
}

int ShotController::findPresetIndex (const juce::String& id) const
{
    const auto& all = editor.processor.presetLibrary.all;

    for (int i = 0; i < all.size(); ++i)
        if (all.getReference (i).id == id)
            return i;

    return -1;
}

//==============================================================================
void ShotController::start()
{
    // Counted before the standalone check, so a call that returns at once still shows up.
    ++startCount;

    if (! runsStandalone())
        return;

    outputFolder = findOutputFolder (executableFolder());

    if (outputFolder == juce::File() || ! outputFolder.createDirectory())
    {
        finish (false, "no source tree with resources/ above the app");
        return;
    }

    // Checking every id up front means loadPreset() can use the index unchecked, and a bad table
    // fails before the user's sound is touched.
    for (const auto& shot : shots)
        if (findPresetIndex (shot.presetId) < 0)
        {
            finish (false, "no factory preset with id " + juce::String (shot.presetId));
            return;
        }

    auto& processor = editor.processor;
    // Must come before the first loadPreset(), which replaces the current sound.
    processor.getStateInformation (savedState);
    savedPresetId = processor.currentPresetId;
    savedTheme = processor.theme;

    editor.showSettingsPage (false);
    processor.arpAuditionOn = false;
    processor.chordsAuditionOn = false;
    processor.bassAuditionOn = false;
    processor.droneAuditionOn = false;

    loadPreset (shots[0].presetId);
    startTimerHz (30);
}

void ShotController::loadPreset (const juce::String& id)
{
    choosePresetInStrip (editor, findPresetIndex (id));
    currentPresetId = id;
    editor.processor.chordHoldRequested = false;
    waitingForPreset = true;
    // Gives the preset change 300 ms with the chord off before timerCallback() turns it on.
    nextTime = clock() + 300;
}

void ShotController::timerCallback()
{
    // For example, at 4294967200 a 300 ms wait wraps nextTime to 204; the signed difference is
    // -300, so the tick still waits, where a plain comparison would fire at once.
    const auto now = clock();

    // The counter wraps at 32 bits: compare by difference.
    if ((juce::int32) (now - nextTime) < 0)
        return;

    auto& processor = editor.processor;

    if (waitingForPreset)
    {
        processor.chordHoldRequested = true;   // the test chord brings the displays to life
        waitingForPreset = false;
        nextTime = now + 7000;
        return;
    }

    if (waitingForCapture)
    {
        if (! captureShot (shotIndex))
        {
            finish (false, "could not write into " + outputFolder.getFullPathName());
            return;
        }

        if (shots[(size_t) shotIndex].keyboardMode)
            releaseShowcaseNotes();

        waitingForCapture = false;

        // Ending here keeps shotIndex + 1 inside the table for the lookup on the next tick.
        if (shotIndex + 1 >= numShots)
            finish (true, {});

        return;
    }

    const auto& next = shots[(size_t) (shotIndex + 1)];

    // Returns without advancing shotIndex, so the same row is looked up again once the preset has
    // settled, and then matches.
    if (currentPresetId != next.presetId)
    {
        loadPreset (next.presetId);
        return;
    }

    ++shotIndex;
    applyShot (shotIndex);
    waitingForCapture = true;
    // One second for the editor to show the new settings before the picture is taken.
    nextTime = now + 1000;
}

//==============================================================================
void ShotController::applyShot (int row)
{
    const auto& shot = shots[(size_t) row];
    auto& processor = editor.processor;

    // Stays in force between rows until finish() sets it to -1.0.
    processor.lfoPhaseFreeze = shot.freezeSeconds;

    // The theme is shown but not stored: the user's own choice comes back afterwards.
    if (shot.theme != processor.theme)
    {
        processor.theme = shot.theme;
        editor.applyColourScheme();
    }

    editor.setKeyboardMode (shot.keyboardMode);
    editor.showSettingsPage (shot.settingsPage);

    if (shot.keyboardMode)
        holdShowcaseNotes();

    if (! shot.settingsPage)
    {
        clickPanelTab (editor.lfoPanel, shot.lfoTab);
        clickPanelTab (editor.envPanel, shot.envTab);
        clickPanelTab (editor.fxPanel, shot.fxTab);

        // Selecting the id already shown would not notify, so the handler is called directly to
        // refresh the view for this row.
        if (editor.bankViewBox.getSelectedId() != shot.bankView)
            editor.bankViewBox.setSelectedId (shot.bankView, juce::sendNotificationSync);
        else if (editor.bankViewBox.onChange != nullptr)
            editor.bankViewBox.onChange();
    }
    else
    {
        // The settings page's audition section is not part of the picture.
        editor.showAudition = false;
        for (auto& button : editor.auditionButtons)
            button.setVisible (false);
        editor.repaint();
    }
}

void ShotController::holdShowcaseNotes()
{
    // The showcase chord takes the place of the test chord; releaseShowcaseNotes() switches back.
    auto& processor = editor.processor;
    processor.chordHoldRequested = false;

    for (int note : showcaseNotes)
        processor.keyboardState.noteOn (1, note, showcaseVelocity);

    editor.keyArpLatchButton.setToggleState (true, juce::sendNotificationSync);
    editor.keyArpButton.setToggleState (true, juce::sendNotificationSync);

    const std::pair<const char*, float> pad[] { { "performX", 0.7f }, { "performY", 0.64f }, { "performZ", 0.45f } };
    for (const auto& [id, value] : pad)
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (value);
}

// Undoes holdShowcaseNotes() after the capture, so later rows do not inherit the notes,
// arpeggiator or keyboard layout. The pad goes to fixed values, not to those it had before.
void ShotController::releaseShowcaseNotes()
{
    auto& processor = editor.processor;

    editor.keyArpButton.setToggleState (false, juce::sendNotificationSync);
    editor.keyArpLatchButton.setToggleState (false, juce::sendNotificationSync);
    processor.keyboardState.allNotesOff (1);

    const std::pair<const char*, float> pad[] { { "performX", 0.5f }, { "performY", 0.5f }, { "performZ", 0.0f } };
    for (const auto& [id, value] : pad)
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (value);

    editor.setKeyboardMode (false);
    processor.chordHoldRequested = true;
}

bool ShotController::captureShot (int row)
{
    const auto& shot = shots[(size_t) row];
    auto& canvas = editor.canvas;

    const int width = juce::roundToInt (canvas.getWidth() * 3.0);
    const int height = juce::roundToInt (canvas.getHeight() * 3.0);
    // The image is created uncleared and has no alpha channel, so the background fill below must
    // cover it before the canvas is painted. A canvas of 800 by 500 would give 2400 by 1500
    // pixels.
    juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), false);

    {
        juce::Graphics g (image);
        g.fillAll (Palette::getScheme (shot.theme).get (Palette::Role::background));
        g.addTransform (juce::AffineTransform::scale (3.0f));
        canvas.paintEntireComponent (g, true);
    }

    const auto file = outputFolder.getChildFile (fileNameFor (shot));
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();

    juce::FileOutputStream out (file, 16384);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

void ShotController::finish (bool success, const juce::String& reason)
{
    // Comes first because the message loop may run on after exitApplication, and another tick
    // after the last row would read past the table.
    stopTimer();
    auto& processor = editor.processor;
    processor.chordHoldRequested = false;
    processor.lfoPhaseFreeze = -1.0;

    // The state reader that the host uses skips the restore in the standalone
    // application; restore it directly so the pass leaves the sound as it found it.
    if (savedState.getSize() > 0)
    {
        // Skipped when start() failed before saving, since the preset and theme were not yet
        // changed.
        processor.restoreState (savedState.getData(), (int) savedState.getSize());
        processor.currentPresetId = savedPresetId;

        if (processor.theme != savedTheme)
        {
            processor.theme = savedTheme;
            editor.applyColourScheme();
        }
    }

    if (! success)
    {
        std::fprintf (stderr, "Screenshot pass failed: %s\n", reason.toRawUTF8());
        std::fflush (stderr);
    }

    exitApplication (success ? 0 : 1);
}
