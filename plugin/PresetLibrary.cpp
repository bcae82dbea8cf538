#include "plugin/PresetLibrary.h"

#include "plugin/JsonText.h"
#include "plugin/NestingCheck.h"
#include "plugin/PresetSalvage.h"
#include "plugin/TessavinAudioProcessor.h"

#include <BinaryData.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
    /**
        A preset document nests about four levels deep (the document, its preset
        list, a preset, a section). The framework's JSON reader descends one call
        per level, so a file of nothing but "[" would take the host down at
        plug-in scan; anything nested deeper than this is unreadable instead.
    */
    constexpr int maxPresetNesting = 64;

    /**
        Backups of unreadable user files always kept, newest first: a second
        damaged file must not replace the first one's backup. Older ones are
        kept too while they hold presets that no newer file holds.
    */
    constexpr int backupsKept = 5;

    /** How long a change waits for another process's change of the user file to finish. */
    constexpr int lockTimeoutMilliseconds = 5000;

    /** Symbolic links followed before a path counts as a loop. */
    constexpr int maxLinkHops = 40;

    const juce::String backupPrefix ("UserPresets.json.");
    const juce::String backupSuffix (".bak");
    const juce::String backupStampPattern ("00000000T000000.000Z");   // "0" marks a digit

    const juce::Identifier presetsProperty ("presets");
    const juce::Identifier idProperty ("id");
    const juce::Identifier nameProperty ("name");
    const juce::Identifier descriptionProperty ("description");

    /** Parses a preset document, refusing one nested too deep to parse safely. */
    juce::Result parsePresetDocument (const juce::String& text, juce::var& root)
    {
        if (! isJsonNestingWithin (text, maxPresetNesting))
            return juce::Result::fail ("nested too deep");

        return juce::JSON::parse (text, root);
    }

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

    /** A copy of a block. The framework's assignment copies with a null pointer when the block is empty. */
    void assignBytes (juce::MemoryBlock& destination, const juce::MemoryBlock& source)
    {
        if (source.isEmpty())
            destination.reset();
        else
            destination = source;
    }

    juce::String asText (const juce::var& value)
    {
        return value.isVoid() || value.isUndefined() ? juce::String() : value.toString();
    }

    /**
        Every element of a user file's preset array in order: named objects as
        listed entries (an id made for those without one), anything else as an
        unlisted entry that holds the element as it was.
    */
    void readUserElements (const juce::var& array, juce::Array<PresetEntry>& list)
    {
        for (const auto& element : *array.getArray())
        {
            PresetEntry entry;
            entry.patch = element;

            if (element.getDynamicObject() != nullptr)
            {
                entry.id = asText (element[idProperty]);
                entry.name = asText (element[nameProperty]);
            }

            if (entry.name.isEmpty())
            {
                entry.id.clear();
                entry.listed = false;
            }
            else if (entry.id.isEmpty())
            {
                entry.id = makePresetId();
            }

            list.add (entry);
        }
    }

    /** The file a path names in the end, following symbolic links; no file when they loop. */
    juce::File followLinks (juce::File file)
    {
        for (int hops = 0; hops <= maxLinkHops; ++hops)
        {
            const auto target = file.getNativeLinkedTarget();
            if (target.isEmpty())
                return file;

            file = juce::File::isAbsolutePath (target) ? juce::File (target)
                                                       : file.getParentDirectory().getChildFile (target);
        }

        return {};
    }

    /** "UserPresets.json." + a UTC time stamp of fixed width + ".bak": sorting the names sorts the backups by age. */
    bool isBackupName (const juce::String& name)
    {
        if (! name.startsWith (backupPrefix) || ! name.endsWith (backupSuffix))
            return false;

        const auto stamp = name.substring (backupPrefix.length(), name.length() - backupSuffix.length());
        if (stamp.length() != backupStampPattern.length())
            return false;

        for (int i = 0; i < stamp.length(); ++i)
        {
            const auto expected = backupStampPattern[i];
            if (expected == '0' ? ! juce::CharacterFunctions::isDigit (stamp[i]) : stamp[i] != expected)
                return false;
        }

        return true;
    }

    juce::String backupNameAt (juce::int64 millisecondsSinceEpoch)
    {
        const auto seconds = (std::time_t) (millisecondsSinceEpoch / 1000);
        const auto* utc = std::gmtime (&seconds);
        if (utc == nullptr)
            return {};

        char stamp[64];
        std::snprintf (stamp, sizeof (stamp), "%04d%02d%02dT%02d%02d%02d.%03dZ",
                       utc->tm_year + 1900, utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec,
                       (int) (millisecondsSinceEpoch % 1000));
        return backupPrefix + juce::String (stamp) + backupSuffix;
    }

    /** A new backup file, named after the current time; a later millisecond when that name is taken. */
    juce::File makeBackupFile()
    {
        const auto folder = PresetLibrary::getAppDataFolder();
        const auto now = juce::Time::currentTimeMillis();

        for (juce::int64 later = 0; later < 1000; ++later)
        {
            const auto file = folder.getChildFile (backupNameAt (now + later));
            if (isBackupName (file.getFileName()) && ! file.exists())
                return file;
        }

        return {};
    }

    /**
        Keeps a user file's bytes as a backup: the one already kept when a
        backup holds these very bytes (a save that failed after its backup, then
        tried again), else a new one. No file when none could be written.
    */
    juce::File writeBackup (const juce::MemoryBlock& bytes)
    {
        for (const auto& backup : PresetLibrary::getUserPresetsBackupFiles())
        {
            juce::MemoryBlock kept;
            if (backup.getSize() == (juce::int64) bytes.getSize() && readWholeFile (backup, kept) && kept == bytes)
                return backup;
        }

        const auto file = makeBackupFile();
        if (file == juce::File() || ! replaceFileAtomically (file, bytes.getData(), bytes.getSize()))
            return {};

        return file;
    }

    /**
        Lets the newest few backups remain, and an older one only while it holds
        a preset that no newer file (the user file just written, or a newer
        backup that stays) holds, as far as its text tells: repeated damage
        never rotates the last copy of a preset away, and backups that hold
        nothing of their own still go.
    */
    void rotateBackups (const juce::String& userFileText)
    {
        auto held = salvagePresets (userFileText, maxPresetNesting);
        const auto backups = PresetLibrary::getUserPresetsBackupFiles();

        for (int i = 0; i < backups.size(); ++i)
        {
            const auto& backup = backups.getReference (i);
            juce::MemoryBlock bytes;
            SalvagedPresets presets;

            if (readWholeFile (backup, bytes))
                presets = salvagePresets (bytesAsText (bytes), maxPresetNesting);
            else
                presets.unaccounted = true;

            if (i >= backupsKept && presets.isHeldBy (held))
                backup.deleteFile();
            else
                held.add (presets);
        }
    }

    /**
        Holds the lock on the user file while alive, when it could be had. The
        framework's lock works between processes; within one process every
        change runs on the message thread, one after the other.
    */
    class UserFileLock
    {
    public:
        UserFileLock() : lock (PresetLibrary::getUserPresetsLockName()), held (lock.enter (lockTimeoutMilliseconds)) {}
        ~UserFileLock() { if (held) lock.exit(); }

        bool isHeld() const noexcept { return held; }

    private:
        juce::InterProcessLock lock;
        const bool held;

        JUCE_DECLARE_NON_COPYABLE (UserFileLock)
    };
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
    userRoot = read.root;
    userFileKnown = read.state != UserFileRead::State::missing;
    assignBytes (lastUserFileBytes, read.bytes);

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

    const bool saved = changeUserPresets ([&entry] (juce::Array<PresetEntry>& list)
    {
        list.add (entry);
        return true;
    });

    return saved ? entry.id : juce::String();
}

bool PresetLibrary::overwrite (const juce::String& id, const juce::String& name)
{
    const auto trimmed = name.trim();
    if (id.isEmpty() || trimmed.isEmpty())
        return false;

    return changeUserPresets ([&] (juce::Array<PresetEntry>& list)
    {
        for (auto& entry : list)
        {
            if (entry.listed && entry.id == id)
            {
                // The list is a copy and the stored patch object is replaced, not
                // changed, so a failed write leaves everything in memory as it was.
                entry.name = trimmed;
                entry.patch = processor.capturePatch();
                return true;
            }
        }

        return false;
    });
}

bool PresetLibrary::removeById (const juce::String& id)
{
    if (id.isEmpty())
        return false;

    return changeUserPresets ([&id] (juce::Array<PresetEntry>& list)
    {
        const int sizeBefore = list.size();
        list.removeIf ([&id] (const PresetEntry& entry) { return entry.listed && entry.id == id; });
        return list.size() != sizeBefore;
    });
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
    const auto backups = getUserPresetsBackupFiles();
    return backups.isEmpty() ? juce::File() : backups.getFirst();
}

juce::Array<juce::File> PresetLibrary::getUserPresetsBackupFiles()
{
    juce::Array<juce::File> backups;

    for (const auto& entry : juce::RangedDirectoryIterator (getAppDataFolder(), false, backupPrefix + "*" + backupSuffix,
                                                             juce::File::findFiles | juce::File::ignoreHiddenFiles))
        if (isBackupName (entry.getFile().getFileName()))
            backups.add (entry.getFile());

    std::sort (backups.begin(), backups.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() > b.getFileName(); });
    return backups;
}

juce::String PresetLibrary::getUserPresetsLockName()
{
    // One lock per user file; the name is a file name in a folder that all
    // users share, so it carries a hash of the file's path.
    return "Tessavin.UserPresets."
           + juce::String::toHexString (getUserPresetsFile().getFullPathName().hashCode64()).paddedLeft ('0', 16);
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

    juce::var root;
    if (parsePresetDocument (bytesAsText (read.bytes), root).failed())
    {
        read.state = UserFileRead::State::unreadable;
        return read;
    }

    const auto presets = root.isArray() ? root : root[presetsProperty];
    if (! presets.isArray())
    {
        read.state = UserFileRead::State::unreadable;
        return read;
    }

    read.state = UserFileRead::State::loaded;
    read.root = root.isArray() ? juce::var() : root;
    readUserElements (presets, read.entries);
    return read;
}

juce::Array<PresetEntry> PresetLibrary::userListBeforeChange (const UserFileRead& before) const
{
    // A file that is gone (never there, or removed by a sync tool or a cleanup)
    // or cannot be read: the presets this instance knows are written rather
    // than dropped; an unreadable file itself goes to a backup first.
    if (before.state != UserFileRead::State::loaded)
        return user;

    // Unchanged since this library read or wrote it: keep the entries in memory,
    // so that ids made for entries without one stay the same.
    if (userFileKnown && before.bytes == lastUserFileBytes)
        return user;

    // Changed by another instance: the change applies to what it wrote.
    return before.entries;
}

juce::var PresetLibrary::userRootBeforeChange (const UserFileRead& before) const
{
    if (before.state != UserFileRead::State::loaded || (userFileKnown && before.bytes == lastUserFileBytes))
        return userRoot;

    return before.root;
}

bool PresetLibrary::changeUserPresets (const std::function<bool (juce::Array<PresetEntry>&)>& change)
{
    // Re-read, change and replace under one lock: without it two processes
    // saving at once both read the same file, and the later write drops what
    // the earlier one added, though both report success.
    const UserFileLock lock;
    if (! lock.isHeld())
        return false;

    backupOfLastChange = juce::File();

    const auto before = readUserFile();
    auto list = userListBeforeChange (before);
    const auto root = userRootBeforeChange (before);

    if (! change (list) || ! writeUserPresets (list, root, before))
        return false;

    commitUserList (list, root);
    return true;
}

bool PresetLibrary::writeUserPresets (const juce::Array<PresetEntry>& list, const juce::var& root, const UserFileRead& before)
{
    const auto file = getUserPresetsFile();

    if (! file.getParentDirectory().createDirectory())
        return false;

    // A file that could not be read may hold presets this version cannot parse,
    // or a musician's hand edit with a comma missing: keep its bytes before
    // anything replaces it. A blank file holds nothing worth a backup.
    juce::File backup;

    if (before.state == UserFileRead::State::unreadable)
    {
        // Something is there that cannot even be read, so it cannot be kept: never write over it.
        if (! before.complete)
            return false;

        if (bytesAsText (before.bytes).trim().isNotEmpty())
        {
            backup = writeBackup (before.bytes);
            if (backup == juce::File())
                return false;
        }
    }

    const auto text = presetsToJson (list, root);
    const auto utf8 = text.toStdString();

    if (! replaceFileAtomically (file, utf8.data(), utf8.size()))
        return false;

    // Only now that the new file is in place may an older backup count as held by it.
    if (backup != juce::File())
        rotateBackups (text);

    backupOfLastChange = backup;

    lastUserFileBytes.replaceAll (utf8.data(), utf8.size());
    userFileKnown = true;
    userFileUnreadable = false;
    return true;
}

void PresetLibrary::commitUserList (const juce::Array<PresetEntry>& list, const juce::var& root)
{
    user = list;
    userRoot = root;
    rebuildList();
}

void PresetLibrary::rebuildList()
{
    all.clearQuick();
    all.addArray (factory);

    for (const auto& entry : user)
        if (entry.listed)
            all.add (entry);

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
    return presetsToJson (list, {});
}

juce::String presetsToJson (const juce::Array<PresetEntry>& list, const juce::var& root)
{
    juce::Array<juce::var> presets;

    for (const auto& entry : list)
    {
        if (! entry.listed)
        {
            presets.add (entry.patch);
            continue;
        }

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

    // Members a later version may add ("version", "favourites") stay where they were.
    auto* document = new juce::DynamicObject();
    juce::var documentVar (document);
    bool presetsWritten = false;

    if (auto* original = root.getDynamicObject())
    {
        for (const auto& property : original->getProperties())
        {
            const bool isPresets = property.name == presetsProperty;
            document->setProperty (property.name, isPresets ? juce::var (presets) : property.value);
            presetsWritten = presetsWritten || isPresets;
        }
    }

    if (! presetsWritten)
        document->setProperty (presetsProperty, presets);

    return toJsonText (documentVar);
}

juce::String makePresetId()
{
    const auto value = (juce::uint32) juce::Random::getSystemRandom().nextInt();
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8);
}

bool replaceFileAtomically (const juce::File& path, const void* data, size_t numBytes)
{
    // Moving a new file over a symbolic link would replace the link itself (one
    // into a synced folder, say) with a plain file: replace what it points to.
    const auto file = followLinks (path);

    if (file == juce::File() || ! file.getParentDirectory().createDirectory() || file.isDirectory())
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
