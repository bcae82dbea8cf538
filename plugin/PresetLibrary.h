#pragma once

#include <juce_core/juce_core.h>

class TessavinAudioProcessor;

/** One preset: factory or user, its id, display name and the whole preset object. */
struct PresetEntry
{
    bool isFactory = false;
    juce::String id;
    juce::String name;
    juce::var patch;
};

/**
    The presets the instrument offers: the embedded factory bank followed by
    the user's own presets from "UserPresets.json".

    For now both lists stay empty and nothing applies; the bank, the user file
    and the patch apply arrive with the preset work.
*/
class PresetLibrary
{
public:
    explicit PresetLibrary (TessavinAudioProcessor& owner);

    /** Rebuilds both lists from the embedded bank and the user file. */
    void reload();

    /** Applies the preset at a position of the combined list; false when there is none. */
    bool applyByIndex (int index);

    /** Applies the preset with this id; false when there is none. */
    bool applyById (const juce::String& id);

    const juce::Array<PresetEntry>& getAll() const noexcept { return all; }
    int getFactoryCount() const noexcept { return factoryCount; }

    /** The per-user folder that holds the user presets and the settings file. */
    static juce::File getAppDataFolder();

    /** "UserPresets.json" in the application-data folder. */
    static juce::File getUserPresetsFile();

private:
    TessavinAudioProcessor& processor;
    juce::Array<PresetEntry> factory, user, all;
    int factoryCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibrary)
};
