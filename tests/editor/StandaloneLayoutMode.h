#pragma once

// Editors of the standalone application in its layout modes, for tests that
// run in the shared test process.

#include "editor/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes the framework report the standalone application (the only one with the
    tablet and phone layouts) in a layout mode while it lives. */
struct ScopedStandaloneMode
{
    explicit ScopedStandaloneMode (int mode)
    {
        juce::JUCEApplicationBase::createInstance = &noApplication;
        applyLayoutMode (mode);
    }

    ~ScopedStandaloneMode()
    {
        applyLayoutMode (previous);
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    static juce::JUCEApplicationBase* noApplication() { return nullptr; }

    int previous = getLayoutMode();
};

/** The layout an editor of a layout mode shows first (portrait for the phone upright). */
inline const EditorLayout& layoutOfMode (int mode)
{
    return mode == 3 ? getPortraitLayout() : mode == 2 ? getLandscapeLayout() : getDesktopLayout();
}
