#include "plugin/SettingsFile.h"
#include "plugin/PresetLibrary.h"

namespace
{
    constexpr int defaultTheme = 3;

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Tessavin";
        options.filenameSuffix = "settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }
}

std::unique_ptr<juce::PropertiesFile> openSettingsFile()
{
    auto folder = PresetLibrary::getAppDataFolder();
    folder.createDirectory();
    return std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Tessavin.settings"), settingsOptions());
}

int getStoredTheme()
{
    auto file = openSettingsFile();
    const auto text = file->getValue ("theme").trim();

    // Only a whole number counts; anything else (a hand-edited "dark", an
    // empty value) falls back to the default rather than to theme 0.
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return defaultTheme;

    // A number too long for an int is still out of range on its own side.
    if (digits.length() > 9)
        return text.startsWithChar ('-') ? 0 : 3;

    return juce::jlimit (0, 3, text.getIntValue());
}

void storeTheme (int index)
{
    auto file = openSettingsFile();
    file->setValue ("theme", juce::jlimit (0, 3, index));
    file->saveIfNeeded();
}
