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
        Moves a settings file that is not plain XML of the size and depth we
        write out of the way, to "Tessavin.settings.bak": the default theme
        applies, and the next change writes a good file. False when such a file
        is still in the way.
    */
    bool setAsideIfDamaged (const juce::File& file)
    {
        if (! file.exists())
            return true;

        juce::MemoryBlock bytes;
        const bool plain = file.existsAsFile() && file.getSize() <= maxSettingsBytes && file.loadFileAsData (bytes)
                        && isPlainXmlWithin (static_cast<const char*> (bytes.getData()), bytes.getSize(), maxSettingsDepth);

        return plain || file.moveFileTo (file.getSiblingFile (file.getFileName() + ".bak"));
    }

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
    return std::make_unique<juce::PropertiesFile> (setAsideIfDamaged (file) ? file : juce::File(), settingsOptions());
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
