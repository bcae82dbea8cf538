#pragma once

// Editors of the standalone application in its layout modes, and a walk over
// every layout mode, theme and page, for tests that run in the shared test
// process.

#include "tests/editor/EditorTestFixture.h"

#include <functional>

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

/** One view of the editor that forEveryView shows. */
struct EditorView
{
    EditorUnderTest& test;
    const char* modeName;   // "desktop", "tablet", "portrait", "landscape"
    int theme;
    int page;               // the main page's page; the settings page shows when `settings`
    bool settings;

    TessavinAudioProcessorEditor& editor() const { return *test.editor; }

    /** "portrait Hardware Bands", "desktop Light settings" and the like. */
    juce::String describe() const
    {
        const auto& names = test.editor->layout->pageNames;
        return juce::String (modeName) + " " + Palette::getScheme (theme).name + " "
             + (settings ? juce::String ("settings") : names.isEmpty() ? juce::String ("main") : names[page]);
    }
};

/** Every layout mode, theme and page (the settings page last), each shown in turn,
    as the standalone application shows them. */
inline void forEveryView (const std::function<void (const EditorView&)>& visit)
{
    const std::pair<int, const char*> modes[] = { { 0, "desktop" }, { 1, "tablet" }, { 3, "portrait" }, { 2, "landscape" } };

    for (const auto& [mode, modeName] : modes)
    {
        ScopedStandaloneMode standalone (mode);

        for (int theme = 0; theme < 4; ++theme)
        {
            EditorUnderTest test (theme);
            auto& editor = *test.editor;
            editor.updateModeControls();
            editor.setLayout (&layoutOfMode (mode));

            const auto pages = editor.layout->getNumPages();

            for (int page = 0; page <= pages; ++page)
            {
                const auto settings = page == pages;
                editor.showSettingsPage (settings);

                if (! settings)
                    editor.showPage (page);

                visit ({ test, modeName, theme, page, settings });
            }

            editor.showSettingsPage (false);
        }
    }
}
