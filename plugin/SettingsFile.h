#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings file "Tessavin.settings" beside the user presets. It
// holds the editor's colour theme, which belongs to the user, not to a
// project or a preset.

/** Opens the settings file, creating its folder when missing. Releasing it saves. */
std::unique_ptr<juce::PropertiesFile> openSettingsFile();

/** The stored theme 0..3; 3 (Hardware) when the file or the key is missing or unreadable. */
int getStoredTheme();

/** Stores a theme (clamped to 0..3), writing the file only when the value changed. */
void storeTheme (int index);
