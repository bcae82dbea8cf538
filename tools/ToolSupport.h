#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TabbedPanel;
class TessavinAudioProcessorEditor;

// What the standalone tools (the demo tour, the screenshot pass) do to the
// editor and the application, in the ways a user's clicks would.

/**
    Sets the standalone application's exit code and, when asked, ends its
    message loop. Does nothing without an application object (a plug-in, a test).
*/
void endApplication (int exitCode, bool quit);

/** True when the preset strip shows the preset at this index of the processor's list. */
bool presetStripShows (TessavinAudioProcessorEditor& editor, int index);

/**
    Chooses a preset in the preset strip's list, which applies it. When the list
    already shows it, its change handler runs again (the preset is applied again).
*/
void choosePresetInStrip (TessavinAudioProcessorEditor& editor, int index);

/** Clicks a panel's tab as the user would. */
void clickPanelTab (TabbedPanel& panel, int tab);
