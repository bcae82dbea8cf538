#include "plugin/SettingsFile.h"
#include "plugin/NestingCheck.h"
#include "plugin/PresetLibrary.h"

namespace
{
    constexpr int defaultTheme = 3;

    /**
        The settings file is a few lines: "PROPERTIES" holding one "VALUE" per key.
        The framework's XML reader descends one call per level of nesting, so a
        damaged file of nested elements would crash every start of the
        instrument, which reads the theme in its constructor.
    */
    constexpr juce::int64 maxSettingsBytes = 64 * 1024;
    constexpr int maxSettingsDepth = 2;

    /**
        The wrapper's file nests four levels ("PROPERTIES", "VALUE", the audio
        device's "DEVICESETUP", its "MIDIINPUT" entries) and holds the last
        state as base64, some 20 KB. Within these limits the reader is safe;
        the file that crashed every start was nested 50,000 levels deep.
    */
    constexpr juce::int64 maxStandaloneSettingsBytes = 1 << 20;
    constexpr int maxStandaloneSettingsDepth = 16;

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
    const auto file = folder.getChildFile ("Tessavin.settings");

    // A damaged file that cannot be moved away is never parsed: the settings
    // then live in memory only, for this use.
    return std::make_unique<juce::PropertiesFile> (setAsideUnreadableSettings (file, maxSettingsBytes, maxSettingsDepth) ? file : juce::File(),
                                                   settingsOptions());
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

bool setAsideUnreadableSettings (const juce::File& file, juce::int64 maxBytes, int maxDepth)
{
    if (! file.exists())
        return true;

    juce::MemoryBlock bytes;
    const bool plain = file.existsAsFile() && file.getSize() <= maxBytes && file.loadFileAsData (bytes)
                    && isPlainXmlWithin (static_cast<const char*> (bytes.getData()), bytes.getSize(), maxDepth);

    return plain || file.moveFileTo (file.getSiblingFile (file.getFileName() + ".bak"));
}

juce::File getStandaloneSettingsFile()
{
    // As the framework's standalone application names it.
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessavin";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

bool setAsideUnreadableStandaloneSettings()
{
    return setAsideUnreadableSettings (getStandaloneSettingsFile(), maxStandaloneSettingsBytes, maxStandaloneSettingsDepth);
}
