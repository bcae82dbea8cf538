#pragma once

#include <juce_core/juce_core.h>

class TessavinAudioProcessor;

/** One preset: factory or user, its id, display name and the whole preset object. */
struct PresetEntry
{
    bool isFactory = false;
    juce::String id;
    juce::String name;
    juce::var patch;   ///< the preset object as read or captured: "id", "name", "description", "version" and the sections

    /**
        False for an element of the user file that is no preset we can show (not
        an object, or without a name): it is never listed, and `patch` holds the
        element as read, which is written back as it was.
    */
    bool listed = true;
};

/**
    The presets the instrument offers: the factory bank embedded in the module
    ("SystemPresets.json") followed by the user's own presets from
    "UserPresets.json" in the per-user application-data folder.

    The user file is the only place a musician's sounds live, so every change
    is written as a whole new file that replaces the old one in one step, and
    nothing is changed in memory unless the file was written. Each change reads
    the file again and makes the change to what it holds, under a lock shared
    by every process of the user, so instances in one host, in two hosts or in
    the standalone application add to each other's presets instead of erasing
    them. What the library does not understand (elements without a name or
    that are no object, members of the document besides "presets") is kept and
    written back as it was. A file that cannot be read as presets is never
    written over without first keeping its bytes as a time-stamped backup
    beside it; the newest few backups are kept, and older ones as long as they
    hold presets that no newer file holds. A user file that is a symbolic link
    stays one: the file it points to is replaced.

    Message thread only. Readers walk `all` and use `factoryCount` directly.
*/
class PresetLibrary
{
public:
    /** Loads the factory bank and the user file. */
    explicit PresetLibrary (TessavinAudioProcessor& owner);

    /** Rebuilds both lists from the embedded bank and the user file. */
    void reload();

    /** Applies the preset at a position of `all`; false (nothing applied) when there is none. */
    bool applyByIndex (int index);

    /** Applies the first preset of `all` with this id (exact match); false when the id is empty or unknown. */
    bool applyById (const juce::String& id);

    /** Saves the current sound under a trimmed name; the new id, or empty when the name is blank or the file could not be written. */
    juce::String saveNew (const juce::String& name);

    /** Replaces a user preset's name and sound; false for a factory or unknown id, a blank name, or a failed write (then nothing changes). */
    bool overwrite (const juce::String& id, const juce::String& name);

    /** Deletes every user preset with this id; false when there is none or the file could not be written (then nothing changes). */
    bool removeById (const juce::String& id);

    /** True when the user file exists but could not be read as presets when it was last read. */
    bool userFileFailedToLoad() const noexcept { return userFileUnreadable; }

    /**
        The backup that the last successful change kept of an unreadable user
        file before it wrote over it; a file that does not exist when it kept none.
    */
    juce::File getBackupOfLastChange() const { return backupOfLastChange; }

    /** The per-user folder that holds the user presets and the settings file. */
    static juce::File getAppDataFolder();

    /** "UserPresets.json" in the application-data folder. */
    static juce::File getUserPresetsFile();

    /**
        The newest backup of a user file that could not be read, kept before it
        was written over (a file that does not exist when there is none). Backups
        are "UserPresets.json.<UTC date and time>.bak" in the application-data folder.
    */
    static juce::File getUserPresetsBackupFile();

    /** Every backup of the user file, newest first. */
    static juce::Array<juce::File> getUserPresetsBackupFiles();

    /** The name of the lock that every process takes around a change of the user file. */
    static juce::String getUserPresetsLockName();

    juce::Array<PresetEntry> all;   ///< factory then user entries, rebuilt after every change
    int factoryCount = 0;           ///< the first factoryCount entries of `all` are the factory bank

private:
    /** What the user file held when it was last read. */
    struct UserFileRead
    {
        enum class State { missing, loaded, unreadable };

        State state = State::missing;
        juce::MemoryBlock bytes;             ///< the file's bytes, for the backup
        bool complete = true;                ///< false when the file exists but its bytes could not be read
        juce::Array<PresetEntry> entries;    ///< its elements when loaded, unlisted ones included
        juce::var root;                      ///< the document's root object when loaded (void for a bare array)
    };

    /** Reads the user file and notes whether it could be read as presets. */
    UserFileRead readUserFile();
    UserFileRead readUserFileContents();

    /** The user list a change starts from: the file's presets, or the list in memory when the file is unchanged, missing or unreadable. */
    juce::Array<PresetEntry> userListBeforeChange (const UserFileRead& before) const;

    /** The document root a change keeps the other members of, chosen as userListBeforeChange chooses the list. */
    juce::var userRootBeforeChange (const UserFileRead& before) const;

    /** Writes a list as the user file, first keeping an unreadable file as a backup; true when the new file is in place. */
    bool writeUserPresets (const juce::Array<PresetEntry>& list, const juce::var& root, const UserFileRead& before);

    /** Takes a list as the user presets after a successful write. */
    void commitUserList (const juce::Array<PresetEntry>& list, const juce::var& root);

    /** Runs one change of the user list under the cross-process lock: re-read, change, write. */
    bool changeUserPresets (const std::function<bool (juce::Array<PresetEntry>&)>& change);

    void rebuildList();

    TessavinAudioProcessor& processor;
    juce::Array<PresetEntry> factory, user;   ///< `user` holds the user file's unlisted elements too
    juce::var userRoot;                        ///< the user file's root object as last read or written (void: none)

    juce::MemoryBlock lastUserFileBytes;   ///< the user file as this library last read or wrote it
    bool userFileKnown = false;            ///< lastUserFileBytes holds a file (it existed)
    bool userFileUnreadable = false;
    juce::File backupOfLastChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibrary)
};

/** The preset array of a preset document: the "presets" of a root object (void when it has none), a root array itself, else an empty array. */
juce::var parsePresetRoot (const juce::String& text);

/** Appends the named preset objects of an array to a list, giving an id to those without one; other elements are skipped. */
void parsePresetArray (PresetLibrary& library, const juce::var& array, bool isFactory, juce::Array<PresetEntry>& list);

/**
    The user-file text of a list: {"presets": [...]} with "id", "name",
    "description" first in each preset and unlisted elements as they were, CR
    LF line ends.
*/
juce::String presetsToJson (const juce::Array<PresetEntry>& list);

/** The same, keeping the other members of a root object read from the file, in their order, with "presets" where it stood. */
juce::String presetsToJson (const juce::Array<PresetEntry>& list, const juce::var& root);

/** A new preset id: eight lower-case hexadecimal digits of a random 32-bit number. */
juce::String makePresetId();

/**
    Replaces a file's contents in one step: the bytes go to a temporary file
    beside it, which is flushed to disk and then moved over the old file, so a
    failure at any point leaves the old file as it was. A symbolic link is
    followed and the file it points to is replaced, so the link stays. Creates
    missing parent folders. True when the new file is in place.
*/
bool replaceFileAtomically (const juce::File& file, const void* data, size_t numBytes);
