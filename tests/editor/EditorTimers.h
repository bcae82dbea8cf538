#pragma once

// Drives the editor's timers by hand: the editor's own 30 Hz timer and each
// tabbed panel's, in one tick, as the message loop would run them.

#include "editor/TessavinAudioProcessorEditor.h"

/** One tick of every timer the editor runs. */
inline void tickEditorTimers (TessavinAudioProcessorEditor& editor)
{
    editor.timerCallback();

    for (juce::Timer* panel : { (juce::Timer*) &editor.lfoPanel, (juce::Timer*) &editor.envPanel,
                                (juce::Timer*) &editor.fxPanel, (juce::Timer*) &editor.performancePanel })
        panel->timerCallback();
}
