/*
 * Holds the colour tables of the four themes and the functions that pick from them by theme index,
 * accent index or component. The records are plain constants, so callers can keep references and
 * pointers to them for the whole process. Text on a lit fill is chosen by measured contrast
 * instead of being stored per theme.
 */
#include "editor/Palette.h"

#include <cmath>

namespace Palette
{
    // Columns: background, panel, panelOutline, control, controlOutline, accent, text,
    // labelText, buttonText, buttonTextOn, selection, bankTrack, bankBar, value, marker,
    // liveLine, spectralFill, spectralThumb, bulkFill, bulkThumb, modAccent, fxAccent,
    // lampLit, danger, comboText.

    const Scheme light { "Light", false, false,
                         { 0xffffffff, 0xffebebeb, 0xffc0c0c0, 0xffdedede, 0xff999999, 0xff2070d0, 0xff1f3a5c,
                           0xff1f3a5c, 0xff1f3a5c, 0xffffffff, 0xffd2d2d2, 0xffebebeb, 0xff1aa2e8, 0xff1d89dc,
                           0xff0b1626, 0xff999999, 0xffe08a00, 0xffe08a00, 0xffd83c3c, 0xffd83c3c, 0xff8a4fd8,
                           0xff12a184, 0xffe07800, 0xffd03030, 0xff1f3a5c },
                         false };

    const Scheme dark { "Dark", true, false,
                        { 0xff323e44, 0xff202036, 0xff404060, 0xff3a3a5c, 0xff555577, 0xff00d4ff, 0xffc8c8d8,
                          0xffc8c8d8, 0xffc8c8d8, 0xff000000, 0xff3a3a5c, 0xff202036, 0xff00d4ff, 0xff00d4ff,
                          0xffffffff, 0xff7a7a9c, 0xffffb347, 0xffffd18a, 0xffff5a5a, 0xffff9a9a, 0xffc58bff,
                          0xff66e2c4, 0xffffa530, 0xffff5a5a, 0xffc8c8d8 },
                        false };

    // Here fxAccent has the same value as accent, so accent indices 0 and 4 look alike in this
    // theme.
    const Scheme cobalt { "Cobalt", true, true,
                          { 0xff171a21, 0xff1d222b, 0xff53657d, 0xff28394f, 0xff53657d, 0xff278cff, 0xffc9d3e2,
                            0xffffffff, 0xff8bc4ff, 0xffffffff, 0xff28394f, 0xff28394f, 0xff278cff, 0xff278cff,
                            0xffffffff, 0xff71839b, 0xffffb347, 0xffffd18a, 0xffff5a5a, 0xffff9a9a, 0xffc58bff,
                            0xff278cff, 0xffffa530, 0xffff5a5a, 0xffc9d3e2 },
                          false };

    // The one record with the last flag set, and the one whose comboText differs from its text
    // colour.
    const Scheme hardware { "Hardware", true, false,
                            { 0xff4b608b, 0xff2c263c, 0xfff0e8d8, 0xff2c263c, 0xff4a4460, 0xffff8c2a, 0xfff0e8d8,
                              0xfff0e8d8, 0xfff0e8d8, 0xff1c1820, 0xff3d3752, 0xff2c263c, 0xffff8c2a, 0xffff8c2a,
                              0xffffffff, 0xff6a6580, 0xffffd24a, 0xffffe29a, 0xffff5a5a, 0xffff9a9a, 0xffc58bff,
                              0xff66e2c4, 0xffffa530, 0xffff5a5a, 0xffff9a5a },
                            true };

    const Scheme& getScheme (int themeIndex) noexcept
    {
        switch (themeIndex)
        {
            case 0:  return light;
            case 1:  return dark;
            case 2:  return cobalt;
            default: return hardware;
        }
    }

    Role getAccentRole (int accentIndex) noexcept
    {
        switch (accentIndex)
        {
            case 1:  return Role::spectralFill;
            case 2:  return Role::bulkFill;
            case 3:  return Role::modAccent;
            case 4:  return Role::fxAccent;
            default: return Role::accent;
        }
    }

    juce::Colour getAccentColour (const Scheme& scheme, int accentIndex) noexcept
    {
        return scheme.get (getAccentRole (accentIndex));
    }

    namespace
    {
        // Relative luminance as the contrast of text against its ground is measured.
        double luminance (juce::Colour c) noexcept
        {
            // Undoes the sRGB transfer curve, because luminance weights apply to linear light: a
            // channel value of 140 is 0.549 of full scale but only about 0.26 in linear terms.
            const auto linear = [] (juce::uint8 v)
            {
                const auto s = v / 255.0;
                return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
            };

            return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
        }

        double contrast (juce::Colour a, juce::Colour b) noexcept
        {
            const auto la = luminance (a), lb = luminance (b);
            // The lighter colour goes on top, so argument order does not matter and the ratio runs
            // from 1 for equal colours to 21 for black on white (1.05 / 0.05).
            return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
        }
    }

    juce::Colour getTextOnAccent (const Scheme& scheme, juce::Colour fill) noexcept
    {
        const auto onText = scheme.get (Role::buttonTextOn);
        const auto ground = scheme.get (Role::background);
        // A tie keeps the "on" text. On Cobalt's accent 0xff278cff, white reaches about 3.3 and
        // the background 0xff171a21 about 5.2, so the background colour is returned.
        return contrast (onText, fill) >= contrast (ground, fill) ? onText : ground;
    }

    const Scheme& getActiveScheme (const juce::Component& component) noexcept
    {
        // A look-and-feel that is not a SchemeHolder fails the cast and ends at Hardware too, so
        // painters need no check of their own.
        if (auto* holder = dynamic_cast<const SchemeHolder*> (&component.getLookAndFeel()))
            if (holder->scheme != nullptr)
                return *holder->scheme;

        return hardware;
    }
}
