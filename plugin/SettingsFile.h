#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings file "Tessavin.settings" beside the user presets. It
// holds the editor's colour theme, which belongs to the user, not to a
// project or a preset. The standalone application's wrapper keeps a settings
// file of its own (audio device, window position), checked here as well.

/** Opens the settings file, creating its folder when missing. Releasing it saves. */
std::unique_ptr<juce::PropertiesFile> openSettingsFile();

/** The stored theme 0..3; 3 (Hardware) when the file or the key is missing or unreadable. */
int getStoredTheme();

/** Stores a theme (clamped to 0..3), writing the file only when the value changed. */
void storeTheme (int index);

/**
    Moves a settings file that is not plain XML within a size and a nesting
    depth (the root counts as level 1) out of the way, to its name with ".bak"
    added (replacing an older one), so that the framework's XML reader never
    sees it. A folder in its place goes the same way. False when such a file is
    still in the way.
*/
bool setAsideUnreadableSettings (const juce::File& file, juce::int64 maxBytes, int maxDepth);

/** The standalone application wrapper's own settings file, "~/.config/Tessavin.settings". */
juce::File getStandaloneSettingsFile();

/** Sets the wrapper's settings file aside when it is unreadable: call before the application reads it. False when it is still in the way. */
bool setAsideUnreadableStandaloneSettings();
