#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    One design of the editor's canvas: its size, the header controls, the pages,
    the nine panel slots, the message strip per page, the settings sections and
    the lower limits of drop-down lists. Every control is specified once in
    desktop coordinates and moved into its slot of the current layout, so the
    phone layouts reuse the desktop placements.
*/
struct EditorLayout
{
    /** A panel slot: the page it shows on, its corner, and its size (0 = the desktop size). */
    struct Slot
    {
        int page = 0;
        int x = 0;
        int y = 0;
        int width = 0;    // 0: the slot's desktop width
        int inset = 0;    // horizontal inset when stretching components into the slot
        int height = 0;   // 0: the slot's desktop height
    };

    static constexpr int numSlots = 9;

    int width = 0;
    int height = 0;
    juce::Rectangle<int> randomButton;
    juce::Rectangle<int> presetBar;
    juce::Rectangle<int> settingsButton;
    juce::Rectangle<int> pageTabs;
    juce::StringArray pageNames;                          // empty: one page, no tabs
    std::array<Slot, numSlots> slots;
    juce::Array<juce::Rectangle<int>> messageStrip;       // one per page
    std::array<juce::Rectangle<int>, 3> settingsSections; // "Settings", "XY Pad", "Info"
    int dropdownBottom = 0;                               // lowest y of the editor's drop-down lists
    int panelMenuBottom = 0;                              // lowest y of the panels' target menus

    /** Number of pages: at least 1. */
    int getNumPages() const noexcept { return juce::jmax (1, pageNames.size()); }

    /** A slot's rectangle in this layout, with zero sizes taken from the desktop slot. */
    juce::Rectangle<int> getSlotBounds (int slot) const noexcept;
};

/** Writes the desktop (1355 x 854, one page) layout into a record. */
void makeDesktopLayout (EditorLayout& layout);
/** Writes the portrait phone layout (477 x 924, four pages). */
void makePortraitLayout (EditorLayout& layout);
/** Writes the landscape phone layout (1154 x 586, two pages). */
void makeLandscapeLayout (EditorLayout& layout);

/** The process-wide layout records, built on first use (thread-safe). */
const EditorLayout& getDesktopLayout();
const EditorLayout& getPortraitLayout();
const EditorLayout& getLandscapeLayout();

/** A slot's desktop rectangle; numbers outside 0..7 give slot 8's. */
juce::Rectangle<int> getDefaultSlotBounds (int slot) noexcept;

//==============================================================================
/** The process-wide layout mode and its window size (0 x 0 for Desktop). */
struct LayoutModeState
{
    int mode = 0;     // 0 Desktop, 1 iPad, 2 iPhone landscape, 3 iPhone portrait
    int width = 0;
    int height = 0;
};

/** Largest width or height that TESSAVIN_SCREEN may name; larger values are not a screen. */
constexpr int maximumScreenSide = 16384;

/** The layout mode that the environment texts ask for (pure: no environment read).
    Outside the standalone application the result is always mode 0. */
LayoutModeState parseLayoutOverride (bool standalone, const juce::String& layoutText,
                                     const juce::String& screenText);

/** Reads TESSAVIN_LAYOUT and TESSAVIN_SCREEN (standalone application only). */
LayoutModeState readLayoutOverride();

/** The process-wide state, read from the environment on first use. */
LayoutModeState& getLayoutModeState();

int getLayoutMode();
/** 0 desktop (mode 0), 1 tablet (mode 1), 2 phone (modes 2 and 3). */
int getLayoutKind();
/** The mode's window size; 0 x 0 for Desktop. */
juce::Point<int> getLayoutSize();
/** Switches the mode and takes its default size. */
void applyLayoutMode (int mode);
/** 0 → 1 → 2 → 3 → 0; anything else → 0. */
int nextLayoutMode (int mode) noexcept;
/** "Desktop", "iPad", "iPhone landscape", "iPhone portrait"; Desktop outside 1..3. */
juce::String getLayoutModeName (int mode);
/** 0 x 0, 1194 x 790, 750 x 381, 402 x 778; Desktop outside 1..3. */
juce::Point<int> getDefaultLayoutSize (int mode) noexcept;
/** The layout kind of a mode: 1 for mode 1, 2 for modes 2 and 3, else 0. */
int getLayoutKindOfMode (int mode) noexcept;
