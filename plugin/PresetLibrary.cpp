#include "plugin/PresetLibrary.h"

#include "plugin/JsonText.h"
#include "plugin/NestingCheck.h"
#include "plugin/TessavinAudioProcessor.h"

#include <BinaryData.h>

namespace
{
    /**
        A preset document nests about four levels deep (the document, its preset
        list, a preset, a section). The framework's JSON reader descends one call
        per level, so a file of nothing but "[" would take the host down at
        plug-in scan; anything nested deeper than this is unreadable instead.
    */
    constexpr int maxPresetNesting = 64;

    /** Parses a preset document, refusing one nested too deep to parse safely. */
    juce::Result parsePresetDocument (const juce::String& text, juce::var& root)
    {
        if (! isJsonNestingWithin (text, maxPresetNesting))
            return juce::Result::fail ("nested too deep");

        return juce::JSON::parse (text, root);
    }

    const juce::Identifier presetsProperty ("presets");
    const juce::Identifier idProperty ("id");
    const juce::Identifier nameProperty ("name");
    const juce::Identifier descriptionProperty ("description");

    /** The whole file as bytes; false when it cannot be opened or read to its end. */
    bool readWholeFile (const juce::File& file, juce::MemoryBlock& bytes)
    {
        bytes.reset();
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;

        in.readIntoMemoryBlock (bytes);
        return in.getStatus().wasOk() && in.isExhausted();
    }

    /** Bytes as text: UTF-8 (a byte-order mark is skipped), or UTF-16 when it starts with one. */
    juce::String bytesAsText (const juce::MemoryBlock& bytes)
    {
        return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    }

    /** The preset array of a preset document (a root array, or a root object's "presets" array); void for any other text. */
    juce::var presetArrayOf (const juce::String& text)
    {
        juce::var root;
        if (parsePresetDocument (text, root).failed())
            return {};

        const auto array = root.isArray() ? root : root[presetsProperty];
        return array.isArray() ? array : juce::var();
    }

    juce::String asText (const juce::var& value)
    {
        return value.isVoid() || value.isUndefined() ? juce::String() : value.toString();
    }
}

//==============================================================================
PresetLibrary::PresetLibrary (TessavinAudioProcessor& owner)
    : processor (owner)
{
    reload();
}

void PresetLibrary::reload()
{
    factory.clearQuick();
    user.clearQuick();

    const auto bank = juce::String::fromUTF8 (BinaryData::SystemPresets_json, BinaryData::SystemPresets_jsonSize);
    parsePresetArray (*this, parsePresetRoot (bank), true, factory);

    auto read = readUserFile();
    user = read.entries;
    userFileKnown = read.state != UserFileRead::State::missing;
    lastUserFileBytes = read.bytes;

    rebuildList();
}

bool PresetLibrary::applyByIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, all.size()))
        return false;

    processor.applyPatch (all.getReference (index).patch);
    return true;
}

bool PresetLibrary::applyById (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    for (const auto& entry : all)
    {
        if (entry.id == id)
        {
            processor.applyPatch (entry.patch);
            return true;
        }
    }

    return false;
}

juce::String PresetLibrary::saveNew (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return {};

    PresetEntry entry;
    entry.isFactory = false;
    entry.id = makePresetId();
    entry.name = trimmed;
    entry.patch = processor.capturePatch();

    const auto before = readUserFile();
    auto list = userListBeforeChange (before);
    list.add (entry);

    if (! writeUserPresets (list, before))
        return {};

    commitUserList (list);
    return entry.id;
}

bool PresetLibrary::overwrite (const juce::String& id, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (id.isEmpty() || trimmed.isEmpty())
        return false;

    const auto before = readUserFile();
    auto list = userListBeforeChange (before);

    for (auto& entry : list)
    {
        if (entry.id == id)
        {
            // The list is a copy and the stored patch object is replaced, not
            // changed, so a failed write leaves everything in memory as it was.
            entry.name = trimmed;
            entry.patch = processor.capturePatch();

            if (! writeUserPresets (list, before))
                return false;

            commitUserList (list);
            return true;
        }
    }

    return false;
}

bool PresetLibrary::removeById (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    const auto before = readUserFile();
    auto list = userListBeforeChange (before);

    const int sizeBefore = list.size();
    list.removeIf ([&id] (const PresetEntry& entry) { return entry.id == id; });

    if (list.size() == sizeBefore)
        return false;

    if (! writeUserPresets (list, before))
        return false;

    commitUserList (list);
    return true;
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

juce::File PresetLibrary::getUserPresetsBackupFile()
{
    return getAppDataFolder().getChildFile ("UserPresets.json.bak");
}

//==============================================================================
PresetLibrary::UserFileRead PresetLibrary::readUserFile()
{
    auto read = readUserFileContents();
    userFileUnreadable = read.state == UserFileRead::State::unreadable;
    return read;
}

PresetLibrary::UserFileRead PresetLibrary::readUserFileContents()
{
    UserFileRead read;
    const auto file = getUserPresetsFile();

    if (! file.exists())
        return read;

    if (file.isDirectory() || ! readWholeFile (file, read.bytes))
    {
        read.state = UserFileRead::State::unreadable;
        read.bytes.reset();
        read.complete = false;
        return read;
    }

    const auto presets = presetArrayOf (bytesAsText (read.bytes));
    if (! presets.isArray())
    {
        read.state = UserFileRead::State::unreadable;
        return read;
    }

    read.state = UserFileRead::State::loaded;
    parsePresetArray (*this, presets, false, read.entries);
    return read;
}

juce::Array<PresetEntry> PresetLibrary::userListBeforeChange (const UserFileRead& before) const
{
    // A file that is gone (never there, or removed by a sync tool or a cleanup)
    // or cannot be read: the presets this instance knows are written rather
    // than dropped; an unreadable file itself goes to the backup first.
    if (before.state != UserFileRead::State::loaded)
        return user;

    // Unchanged since this library read or wrote it: keep the entries in memory,
    // so that ids made for entries without one stay the same.
    if (userFileKnown && before.bytes == lastUserFileBytes)
        return user;

    // Changed by another instance: the change applies to what it wrote.
    return before.entries;
}

bool PresetLibrary::writeUserPresets (const juce::Array<PresetEntry>& list, const UserFileRead& before)
{
    const auto file = getUserPresetsFile();

    if (! file.getParentDirectory().createDirectory())
        return false;

    // A file that could not be read may hold presets this version cannot parse,
    // or a musician's hand edit with a comma missing: keep its bytes before
    // anything replaces it. A blank file holds nothing worth an older backup.
    if (before.state == UserFileRead::State::unreadable)
    {
        // Something is there that cannot even be read, so it cannot be kept: never write over it.
        if (! before.complete)
            return false;

        if (bytesAsText (before.bytes).trim().isNotEmpty()
            && ! replaceFileAtomically (getUserPresetsBackupFile(), before.bytes.getData(), before.bytes.getSize()))
            return false;
    }

    const auto text = presetsToJson (list);
    const auto utf8 = text.toStdString();

    if (! replaceFileAtomically (file, utf8.data(), utf8.size()))
        return false;

    lastUserFileBytes.replaceAll (utf8.data(), utf8.size());
    userFileKnown = true;
    userFileUnreadable = false;
    return true;
}

void PresetLibrary::commitUserList (const juce::Array<PresetEntry>& list)
{
    user = list;
    rebuildList();
}

void PresetLibrary::rebuildList()
{
    all.clearQuick();
    all.addArray (factory);
    all.addArray (user);
    factoryCount = factory.size();
}

//==============================================================================
juce::var parsePresetRoot (const juce::String& text)
{
    juce::var root;
    if (parsePresetDocument (text, root).failed())
        return juce::var (juce::Array<juce::var>());

    if (root.isArray())
        return root;

    if (root.getDynamicObject() != nullptr)
        return root[presetsProperty];

    return juce::var (juce::Array<juce::var>());
}

void parsePresetArray (PresetLibrary&, const juce::var& array, bool isFactory, juce::Array<PresetEntry>& list)
{
    const auto* elements = array.getArray();
    if (elements == nullptr)
        return;

    for (const auto& element : *elements)
    {
        if (element.getDynamicObject() == nullptr)
            continue;

        PresetEntry entry;
        entry.isFactory = isFactory;
        entry.id = asText (element[idProperty]);
        entry.name = asText (element[nameProperty]);

        if (entry.name.isEmpty())
            continue;

        if (entry.id.isEmpty())
            entry.id = makePresetId();

        entry.patch = element;
        list.add (entry);
    }
}

juce::String presetsToJson (const juce::Array<PresetEntry>& list)
{
    juce::Array<juce::var> presets;

    for (const auto& entry : list)
    {
        // The three leading members come from the entry; the rest of the stored
        // object follows in its own order.
        auto* object = new juce::DynamicObject();
        juce::var preset (object);
        object->setProperty (idProperty, entry.id);
        object->setProperty (nameProperty, entry.name);
        object->setProperty (descriptionProperty, asText (entry.patch[descriptionProperty]));

        if (auto* stored = entry.patch.getDynamicObject())
        {
            for (const auto& property : stored->getProperties())
                if (property.name != idProperty && property.name != nameProperty && property.name != descriptionProperty)
                    object->setProperty (property.name, property.value);
        }

        presets.add (preset);
    }

    auto* root = new juce::DynamicObject();
    juce::var document (root);
    root->setProperty (presetsProperty, presets);
    return toJsonText (document);
}

juce::String makePresetId()
{
    const auto value = (juce::uint32) juce::Random::getSystemRandom().nextInt();
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8);
}

bool replaceFileAtomically (const juce::File& file, const void* data, size_t numBytes)
{
    if (! file.getParentDirectory().createDirectory() || file.isDirectory())
        return false;

    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // The stream reports a write that fails outright, but not one that stops
    // short (a full disk, a size limit): only a complete file may replace the old one.
    const auto written = temporary.getFile();
    return written.existsAsFile() && written.getSize() == (juce::int64) numBytes
        && temporary.overwriteTargetFileWithTemporary();
}
