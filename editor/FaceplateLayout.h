#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

/**
    Where things sit on the faceplate picture. The look-and-feel reads these
    to draw what moves (pointers, levers, the lit lamp) exactly over what the
    picture prints, and the artwork generator reads the same table to print
    it, so the two can never drift apart.

    Artwork units: 5184 of them span the 1355-unit design canvas; a value in
    artwork units times artworkToDesign is a design coordinate. The picture
    itself is drawn at two pixels per design unit.
*/
namespace Faceplate
{
    /** Artwork units to design units (the single-precision value of 1355 / 5184). */
    constexpr float artworkToDesign = 0.26138118f;

    /** The faceplate picture: twice the desktop design size. */
    constexpr int pictureWidth = 2710;
    constexpr int pictureHeight = 1708;
    constexpr int pixelsPerDesignUnit = 2;

    struct ArtworkPoint
    {
        float x, y;
    };

    /** Centres of the 25 printed knobs, in artwork units, in search order. */
    constexpr std::array<ArtworkPoint, 25> knobCentres { {
        { 1666, 1433 }, { 2050, 1433 }, { 2432, 1433 },   // 0-2: pad routes, first row
        { 1665, 1853 }, { 2049, 1853 }, { 2432, 1853 },   // 3-5: pad routes, second row
        { 313, 2398 },  { 697, 2398 },  { 1080, 2398 },   // 6-8: Bands, Slope, Character
        { 312, 2749 },  { 696, 2749 },  { 1080, 2749 },   // 9-11: Position, Width, Height
        { 1666, 2398 }, { 2050, 2398 }, { 2433, 2398 },   // 12-14: Detune, Chorus, Drive
        { 1665, 2750 }, { 2049, 2750 }, { 2433, 2749 },   // 15-17: Stereo, Octave, Glide
        { 3021, 1309 }, { 3402, 1309 }, { 3786, 1309 },   // 18-20: LFO panel
        { 3020, 2398 }, { 3403, 2398 }, { 3787, 2398 },   // 21-23: envelope panel
        { 4387, 1873 }                                    // 24: Master
    } };

    /** A dial whose centre lies this close to a printed knob (design units) uses it. */
    constexpr float knobSnapDistance = 9.0f;

    /** Pixel sizes of the knob pictures; drawn at one pixel per artwork unit. */
    constexpr int knobShadowSize = 441;
    constexpr int knobTicksSize = 281;
    constexpr int knobSize = 241;

    /** Knob pointer: from this radius to the next, in design units. */
    constexpr float pointerInnerRadius = 6.0f;
    constexpr float pointerOuterRadius = 16.0f;
    constexpr float pointerThickness = 2.5f;

    /** The knob's printed sweep, as the framework's default rotary range
        (radians clockwise from twelve o'clock). */
    constexpr float knobStartAngle = 3.14159265f * 1.2f;
    constexpr float knobEndAngle = 3.14159265f * 2.8f;

    /** A ribbon lever's track: the lever's left edge runs from xMin to xMax. */
    struct LeverTrack
    {
        float xMin, xMax, y, leverWidth;
        const char* leverPicture;    // embedded resource names
        const char* shadowPicture;
        const char* leverFile;       // file names in resources/
        const char* shadowFile;
    };

    constexpr float leverHeight = 102.0f;
    constexpr float leverShadowMargin = 30.0f;
    constexpr float leverShadowHeight = 162.0f;

    constexpr LeverTrack abLever { 684, 1050, 2072, 184, "ribbon_lever_ab_png", "ribbon_lever_ab_shadow_png",
                                   "ribbon_lever_ab.png", "ribbon_lever_ab_shadow.png" };
    constexpr LeverTrack zLever { 1542, 2382, 1097, 188, "ribbon_lever_z_png", "ribbon_lever_z_shadow_png",
                                  "ribbon_lever_z.png", "ribbon_lever_z_shadow.png" };

    /** The limiter lamp (design units): the unlit lamp is printed, the lit glow drawn over it. */
    constexpr int lampX = 1249, lampY = 467, lampSize = 44;
    constexpr int lampLitPictureSize = 167;

    /** A legend printed on the faceplate, in design units. */
    struct PrintedLegend
    {
        const char* text;
        int x, y, width, height;
    };

    /** The "Limit" legend under the lamp (not a button). */
    constexpr PrintedLegend limitLegend { "Limit", 1229, 520, 80, 28 };

    /** Buttons printed with their legends: the editor's seven ("Settings" is the gear)
        and the preset strip's three, at their desktop rectangles. */
    constexpr std::array<PrintedLegend, 10> printedButtons { {
        { "Random", 860, 16, 70, 26 },
        { "<", 121, 504, 26, 28 },
        { ">", 249, 504, 26, 28 },
        { "Rand", 281, 504, 67, 28 },
        { "Full", 18, 540, 67, 28 },
        { "A->B", 94, 540, 55, 28 },
        { "Settings", 1281, 16, 56, 26 },
        { "<", 938, 16, 26, 26 },
        { ">", 1183, 16, 26, 26 },
        { "Save", 1217, 16, 56, 26 },
    } };

    /** A printed legend stays inside the middle of its button, and the patch
        source strip (two design units at 9 % of the width) is plain face. */
    constexpr float legendMargin = 0.12f;
    constexpr float patchStripAt = 0.09f;
    constexpr float patchStripWidth = 2.0f;

    /** A panel tab printed on the faceplate, with its lit picture (artwork units). */
    struct PrintedLegendEntry
    {
        const char* name;
        const char* picture;     // embedded resource name of the lit tab
        const char* file;        // its file name in resources/
        int x, y, width, height;
    };

    constexpr std::array<PrintedLegendEntry, 13> printedTabs { {
        { "Master",   "tab_lfo_Master_lit_png",   "tab_lfo_Master_lit.png",   2778, 207, 300, 106 },
        { "LFO 2",    "tab_lfo_LFO2_lit_png",     "tab_lfo_LFO2_lit.png",     3095, 207, 300, 106 },
        { "LFO 3",    "tab_lfo_LFO3_lit_png",     "tab_lfo_LFO3_lit.png",     3412, 207, 300, 106 },
        { "LFO 4",    "tab_lfo_LFO4_lit_png",     "tab_lfo_LFO4_lit.png",     3729, 207, 300, 106 },
        { "Delay",    "tab_fx_Delay_lit_png",     "tab_fx_Delay_lit.png",     4129, 206, 184, 108 },
        { "Reverb",   "tab_fx_Reverb_lit_png",    "tab_fx_Reverb_lit.png",    4328, 206, 184, 108 },
        { "Drive",    "tab_fx_Drive_lit_png",     "tab_fx_Drive_lit.png",     4527, 206, 184, 108 },
        { "Comp",     "tab_fx_Comp_lit_png",      "tab_fx_Comp_lit.png",      4726, 206, 184, 108 },
        { "EQ",       "tab_fx_EQ_lit_png",        "tab_fx_EQ_lit.png",        4925, 206, 184, 108 },
        { "Amp",      "tab_env_Amp_lit_png",      "tab_env_Amp_lit.png",      2775, 1661, 301, 104 },
        { "Spectral", "tab_env_Spectral_lit_png", "tab_env_Spectral_lit.png", 3093, 1661, 301, 104 },
        { "Env 3",    "tab_env_Env3_lit_png",     "tab_env_Env3_lit.png",     3411, 1661, 301, 104 },
        { "Env 4",    "tab_env_Env4_lit_png",     "tab_env_Env4_lit.png",     3729, 1661, 301, 104 },
    } };

    /** Places of the picture (in picture pixels) that the canvas covers with the
        mirrored strip beside them; the artwork keeps both plain. */
    struct Patch
    {
        int x, y, width, height;
        bool fromLeft;   // the strip lies left of the patch
    };

    constexpr std::array<Patch, 9> patches { {
        { 47, 100, 33, 900, true },
        { 772, 124, 21, 25, true },
        { 1355, 538, 17, 24, false },
        { 775, 593, 17, 24, true },
        { 862, 646, 18, 24, true },
        { 1063, 645, 18, 25, true },
        { 1264, 646, 16, 24, true },
        { 317, 1098, 18, 25, false },
        { 669, 1098, 15, 24, true },
    } };

    /** Embedded names and files of the other pictures. */
    constexpr const char* faceplatePicture = "faceplate_2x_jpg";
    constexpr const char* faceplateFile = "faceplate_2x.jpg";
    constexpr const char* knobShadowPicture = "knob_shadow_png";
    constexpr const char* knobTicksPicture = "knob_ticks_png";
    constexpr const char* knobPicture = "knob_png";
    constexpr const char* lampLitPicture = "lamp_limit_lit_png";

    /** A point in artwork units as a design point. */
    inline juce::Point<float> toDesign (ArtworkPoint p) noexcept
    {
        return { p.x * artworkToDesign, p.y * artworkToDesign };
    }

    /** The settings gear in a 20 x 20 box: eight teeth (32 points, radius 10 when
        i mod 4 is 1 or 2, else 7.5) and a 7 x 7 hole under the even-odd rule. */
    inline juce::Path makeGearPath()
    {
        juce::Path gear;

        for (int i = 0; i < 32; ++i)
        {
            const auto a = (float) i * juce::MathConstants<float>::twoPi / 32.0f;
            const auto r = (i % 4 == 1 || i % 4 == 2) ? 10.0f : 7.5f;
            const juce::Point<float> p (10.0f + r * std::sin (a), 10.0f + r * std::cos (a));

            if (i == 0)
                gear.startNewSubPath (p);
            else
                gear.lineTo (p);
        }

        gear.closeSubPath();
        gear.addEllipse (6.5f, 6.5f, 7.0f, 7.0f);
        gear.setUsingNonZeroWinding (false);
        return gear;
    }

    /** Where a button with an image on its background shows the gear (design
        units): the framework's image bounds for the button, the gear fitted
        and centred in them. */
    inline juce::Rectangle<float> gearBoundsInButton (juce::Rectangle<float> button) noexcept
    {
        const auto w = (int) button.getWidth(), h = (int) button.getHeight();
        const auto indentX = juce::jmax (w / 4, juce::jmin (5, juce::roundToInt ((float) w * 0.3f)));
        const auto indentY = juce::jmax (h / 4, juce::jmin (5, juce::roundToInt ((float) h * 0.3f)));
        const auto area = button.reduced ((float) indentX, (float) indentY);
        const auto side = juce::jmin (area.getWidth(), area.getHeight());
        return juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    }
}
