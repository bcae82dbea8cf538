#include "plugin/PresetLibrary.h"
#include "plugin/TessavinAudioProcessor.h"

PresetLibrary::PresetLibrary (TessavinAudioProcessor& owner)
    : processor (owner)
{
    reload();
}

void PresetLibrary::reload()
{
    factory.clearQuick();
    user.clearQuick();
    all.clearQuick();
    factoryCount = 0;
}

bool PresetLibrary::applyByIndex (int index)
{
    return juce::isPositiveAndBelow (index, all.size());
}

bool PresetLibrary::applyById (const juce::String& id)
{
    for (auto& entry : all)
        if (entry.id == id)
            return true;

    return false;
}

juce::File PresetLibrary::getAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Quennet Audio")
               .getChildFile ("Tessavin");
}

juce::File PresetLibrary::getUserPresetsFile()
{
    return getAppDataFolder().getChildFile ("UserPresets.json");
}
