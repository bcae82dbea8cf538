#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    The editor's four colour themes. A theme is a fixed record of 25 role
    colours plus the flags that tell the look-and-feel how to draw; every
    painter of the editor reads its colours from the record that its
    look-and-feel holds, so a theme change is one pointer swap and a repaint.
*/
namespace Palette
{
    /** The 25 colour roles, in the order of a scheme's colour table. */
    enum class Role : int
    {
        background, panel, panelOutline, control, controlOutline, accent, text, labelText,
        buttonText, buttonTextOn, selection, bankTrack, bankBar, value, marker, liveLine,
        spectralFill, spectralThumb, bulkFill, bulkThumb, modAccent, fxAccent, lampLit, danger,
        comboText
    };

    constexpr int numRoles = 25;
    constexpr int numSchemes = 4;

    /** One colour theme; the four records are constants for the whole process. */
    struct Scheme
    {
        const char* name;
        bool dark;               // framework base scheme: dark (true) or light
        bool standardWidgets;    // keep the framework's widget colours and dial
        std::array<juce::uint32, numRoles> colours;
        bool hardware;           // the faceplate look: pictures and printed legends

        /** The colour of a role. */
        juce::Colour get (Role role) const noexcept { return juce::Colour (colours[(size_t) role]); }
    };

    extern const Scheme light;
    extern const Scheme dark;
    extern const Scheme cobalt;
    extern const Scheme hardware;

    /** The scheme of a theme index: 0 Light, 1 Dark, 2 Cobalt, anything else Hardware. */
    const Scheme& getScheme (int themeIndex) noexcept;

    /** The role that a panel accent index colours with: 0 → accent, 1 → spectralFill,
        2 → bulkFill, 3 → modAccent, 4 → fxAccent, anything else → accent. */
    Role getAccentRole (int accentIndex) noexcept;

    /** The colour of a panel accent index in a scheme. */
    juce::Colour getAccentColour (const Scheme& scheme, int accentIndex) noexcept;

    /**
        The text on a fill lit in an accent (a selected tab): the scheme's text for
        "on" buttons, or its background where that reads better on the fill
        (Cobalt's white on its blue does not), whichever contrasts more.
    */
    juce::Colour getTextOnAccent (const Scheme& scheme, juce::Colour fill) noexcept;

    /** Base of a look-and-feel that carries the active scheme. */
    struct SchemeHolder
    {
        virtual ~SchemeHolder() = default;
        const Scheme* scheme = &hardware;   // never null
    };

    /** The scheme that a component paints with: its look-and-feel's, or Hardware
        when that look-and-feel holds none. */
    const Scheme& getActiveScheme (const juce::Component& component) noexcept;

    //==============================================================================
    // Colours that belong to the faceplate and the bank's drawing rather than to a theme.

    constexpr juce::uint32 legendInk = 0xff2a2030;          // text over a faceplate patch
    constexpr juce::uint32 knobPointer = 0xff1c1820;        // pointer line of pictured knobs
    constexpr juce::uint32 comboRim = 0xff8fa4d2;           // hardware combo box, lower rim (alpha 0.7)
    constexpr float comboRimAlpha = 0.7f;
    constexpr juce::uint32 comboTop = 0xff2a0c1a;           // hardware combo box gradient, top
    constexpr juce::uint32 comboBottom = 0xff3e1222;        // ... and bottom
    constexpr juce::uint32 pressOverlay = 0xff000000;       // faceplate button pressed (alpha 0.2)
    constexpr float pressOverlayAlpha = 0.2f;
    constexpr juce::uint32 envelopeCurve = 0xfff0e0d8;      // envelope curve display
    constexpr juce::uint32 padColour = 0xffe8604a;          // performance pad

    /** The harmonic bank's glowing strips: the bulk table and the level table. */
    constexpr std::array<juce::uint32, 8> bankBulkColours { 0xff8a1226, 0xffd82a3c, 0xffff8a84, 0xffff5a5a,
                                                            0xffe03848, 0xffff9a90, 0xffb81638, 0xffb01434 };
    constexpr std::array<juce::uint32, 8> bankLevelColours { 0xffb42c1a, 0xffec5226, 0xffffb46a, 0xffff8c2a,
                                                             0xfff26a24, 0xffffa85e, 0xffdc3a1e, 0xffd8341e };
}
