#pragma once

// Helpers for tests of the per-user files (presets, settings): a fresh
// application-data folder per test, and a way to make file writes fail.

#include "plugin/PresetLibrary.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

/**
    Deletes the lock file that changes of the current user file leave in the
    shared temporary folder (the framework's cross-process lock keeps one per
    name there), so that test runs leave nothing behind.
*/
inline void removeUserPresetsLockFile()
{
    for (const char* folder : { "/var/tmp", "/tmp" })
        juce::File (folder).getChildFile (PresetLibrary::getUserPresetsLockName()).deleteFile();
}

/**
    Points HOME (through which JUCE finds the user application-data folder on
    Linux) at a new empty folder for the object's lifetime, then restores it
    and deletes the folder.
*/
class FreshUserFolder
{
public:
    FreshUserFolder()
    {
        if (const char* current = std::getenv ("HOME"))
            previousHome = current;

        // mkdtemp makes the folder in one step, so tests running in parallel
        // processes never share one.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tessavin-user-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot make a temporary user folder");
        home = juce::File (pattern);

        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~FreshUserFolder()
    {
        removeUserPresetsLockFile();
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File home;

private:
    juce::String previousHome;

    JUCE_DECLARE_NON_COPYABLE (FreshUserFolder)
};

/**
    Makes every write that would grow a file beyond a few bytes fail, for the
    object's lifetime, as a full disk or a read-only folder would. Reading is
    unaffected. Unlike file permissions this also holds for the root user.
*/
class ScopedWriteFailure
{
public:
    explicit ScopedWriteFailure (rlim_t maxFileSize = 8)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);   // fail with EFBIG instead of ending the process
        getrlimit (RLIMIT_FSIZE, &previousLimit);
        rlimit limited = previousLimit;
        limited.rlim_cur = maxFileSize;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedWriteFailure()
    {
        setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const noexcept { return active; }

private:
    rlimit previousLimit {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedWriteFailure)
};
