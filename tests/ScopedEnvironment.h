/*
 * The constructor saves the variable's old value before overwriting it, and the destructor writes
 * that back, or unsets a variable that did not exist.
 */
#pragma once

// Sets an environment variable for a scope and puts back what was there.

#include <cstdlib>
#include <optional>
#include <string>

struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
    {
        // Copied into a string because setenv may invalidate the pointer getenv returned.
        if (const auto* old = std::getenv (name))
            previous = old;

        setenv (name, value, 1);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    // Not copied, so the string passed in must outlive this object.
    const char* name;
    std::optional<std::string> previous;
};
