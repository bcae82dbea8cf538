#pragma once

// An editor in a window on the (virtual) screen, driven through its peer as
// the mouse and the keyboard would drive it: keyboard focus, mouse-over
// state and drags need a real window. These tests run under xvfb-run as ctest
// processes of their own (see cmake/Tests.cmake).

#include "tests/editor/EditorTestFixture.h"

#include <dlfcn.h>

/**
    The virtual screen has no window manager, so the framework's questions
    about window-manager state get X errors, which in a plug-in process (where
    the framework leaves error handling to the host) end the process. This
    host ignores them, as real hosts do.
*/
struct IgnoredXErrors
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    IgnoredXErrors()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY);

        if (library != nullptr)
            if (auto set = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
                previous = set ([] (void*, void*) { return 0; });
    }

    ~IgnoredXErrors()
    {
        if (library != nullptr)
        {
            if (auto set = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
                set (previous);

            dlclose (library);
        }
    }

    void* library = nullptr;
    Handler previous = nullptr;
};

/** Puts an editor on the screen for its own life and drives it through the window's peer. */
struct EditorOnScreen
{
    explicit EditorOnScreen (juce::AudioProcessorEditor& editorToShow) : editor (editorToShow)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
        settle();
        editor.toFront (true);
        settle();
    }

    ~EditorOnScreen() { editor.removeFromDesktop(); }

    /** Lets the window and the message loop catch up. */
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            runPendingMessages();
            juce::Thread::sleep (10);
        }
    }

    /** Moves the mouse to a point of a component, pressed or not. */
    void mouseTo (juce::Component& component, juce::Point<int> local, bool down, juce::int64 time)
    {
        auto* peer = editor.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto p = editor.getLocalPoint (&component, local).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    /** Presses and releases the mouse at a point of a component. */
    void clickAt (juce::Component& component, juce::Point<int> local)
    {
        const auto now = juce::Time::currentTimeMillis();
        mouseTo (component, local, true, now);
        mouseTo (component, local, false, now + 20);
        runPendingMessages();
    }

    void clickOn (juce::Component& component) { clickAt (component, component.getLocalBounds().getCentre()); }

    /** Presses at one point of a component, moves there in steps and releases. */
    void drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int steps)
    {
        auto time = juce::Time::currentTimeMillis();
        mouseTo (component, from, false, time);
        mouseTo (component, from, true, time += 20);

        for (int i = 1; i <= steps; ++i)
        {
            mouseTo (component, from + (to - from) * i / steps, true, time += 20);
            runPendingMessages();
        }

        mouseTo (component, to, false, time + 20);
        runPendingMessages();
    }

    void press (const juce::KeyPress& key)
    {
        editor.getPeer()->handleKeyPress (key);
        runPendingMessages();
    }

    IgnoredXErrors xErrors;   // in place before the window is made
    juce::AudioProcessorEditor& editor;
};
