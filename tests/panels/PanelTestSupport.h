#pragma once

// Helpers for driving panels headless: mouse events built by hand (the tests
// call the handlers directly), a clock a test steps by hand, and status
// messages collected as they are posted.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorCallbacks.h"
#include "panels/PanelClock.h"

#include <vector>

/** A mouse event on a component at a local point, from the main mouse. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, int clicks = 1,
                                      juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, clicks, false };
}

/** A clock that moves only when a test moves it. */
struct ManualClock
{
    double now = 10000.0;

    MillisecondClock function() { return [this] { return now; }; }
};

/** Every status message a panel posts, with its help key. */
struct StatusLog
{
    struct Entry
    {
        juce::String text, key;
    };

    StatusCallback callback()
    {
        return [this] (const juce::String& text, const juce::String& key) { entries.push_back ({ text, key }); };
    }

    const Entry& last() const { return entries.back(); }

    std::vector<Entry> entries;
};

/** Sets the modifier state the framework reports as current, for the length of a scope. */
struct ScopedCurrentModifiers
{
    explicit ScopedCurrentModifiers (juce::ModifierKeys modifiers)
        : previous (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = modifiers;
    }

    ~ScopedCurrentModifiers() { juce::ModifierKeys::currentModifiers = previous; }

    juce::ModifierKeys previous;
};
