/*
 * Pins the palette's colours to literal values and checks the lookups on top of them: a scheme by
 * index, a colour by role, an accent by index, and the scheme a component should paint with.
 * Colours are compared as ARGB integers, so a mismatch in the big table reports its theme and
 * role. Where a lookup has to fall back, the address of the returned scheme is compared, not its
 * colours. The tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include "editor/Palette.h"

namespace
{
    // The four themes' colours, typed here from the design table on their own
    // (not copied from the code), one row per role: Light, Dark, Cobalt, Hardware.
    const juce::uint32 expectedColours[25][4] = {
        { 0xffffffff, 0xff323e44, 0xff171a21, 0xff4b608b },   // background
        { 0xffebebeb, 0xff202036, 0xff1d222b, 0xff2c263c },   // panel
        { 0xffc0c0c0, 0xff404060, 0xff53657d, 0xfff0e8d8 },   // panelOutline
        { 0xffdedede, 0xff3a3a5c, 0xff28394f, 0xff2c263c },   // control
        { 0xff999999, 0xff555577, 0xff53657d, 0xff4a4460 },   // controlOutline
        { 0xff2070d0, 0xff00d4ff, 0xff278cff, 0xffff8c2a },   // accent
        { 0xff1f3a5c, 0xffc8c8d8, 0xffc9d3e2, 0xfff0e8d8 },   // text
        { 0xff1f3a5c, 0xffc8c8d8, 0xffffffff, 0xfff0e8d8 },   // labelText
        { 0xff1f3a5c, 0xffc8c8d8, 0xff8bc4ff, 0xfff0e8d8 },   // buttonText
        { 0xffffffff, 0xff000000, 0xffffffff, 0xff1c1820 },   // buttonTextOn
        { 0xffd2d2d2, 0xff3a3a5c, 0xff28394f, 0xff3d3752 },   // selection
        { 0xffebebeb, 0xff202036, 0xff28394f, 0xff2c263c },   // bankTrack
        { 0xff1aa2e8, 0xff00d4ff, 0xff278cff, 0xffff8c2a },   // bankBar
        { 0xff1d89dc, 0xff00d4ff, 0xff278cff, 0xffff8c2a },   // value
        { 0xff0b1626, 0xffffffff, 0xffffffff, 0xffffffff },   // marker
        { 0xff999999, 0xff7a7a9c, 0xff71839b, 0xff6a6580 },   // liveLine
        { 0xffe08a00, 0xffffb347, 0xffffb347, 0xffffd24a },   // spectralFill
        { 0xffe08a00, 0xffffd18a, 0xffffd18a, 0xffffe29a },   // spectralThumb
        { 0xffd83c3c, 0xffff5a5a, 0xffff5a5a, 0xffff5a5a },   // bulkFill
        { 0xffd83c3c, 0xffff9a9a, 0xffff9a9a, 0xffff9a9a },   // bulkThumb
        { 0xff8a4fd8, 0xffc58bff, 0xffc58bff, 0xffc58bff },   // modAccent
        { 0xff12a184, 0xff66e2c4, 0xff278cff, 0xff66e2c4 },   // fxAccent
        { 0xffe07800, 0xffffa530, 0xffffa530, 0xffffa530 },   // lampLit
        { 0xffd03030, 0xffff5a5a, 0xffff5a5a, 0xffff5a5a },   // danger
        { 0xff1f3a5c, 0xffc8c8d8, 0xffc9d3e2, 0xffff9a5a },   // comboText
    };
}

TEST (Palette, EveryRoleOfEveryThemeHasItsDesignColour)
{
    // The role number picks the row and the theme number the column, so rows must stay in the
    // order of the Role enum and columns in scheme order. Role 5 in theme 3, for instance, reads
    // 0xffff8c2a, the Hardware accent. A new role needs a row and a new scheme a column before the
    // loops may reach them.
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
        for (int role = 0; role < Palette::numRoles; ++role)
            EXPECT_EQ (Palette::getScheme (theme).get ((Palette::Role) role).getARGB(), expectedColours[role][theme])
                << "theme " << theme << ", role " << role;
}

TEST (Palette, ThemesInIndexOrderWithTheirFlags)
{
    // Rows are filled by position and the three flags are all bools, so two swapped values would
    // still compile.
    struct Row { const char* name; bool dark, standardWidgets, hardware; juce::uint32 background; };
    const Row rows[] = { { "Light", false, false, false, 0xffffffff }, { "Dark", true, false, false, 0xff323e44 },
                         { "Cobalt", true, true, false, 0xff171a21 },  { "Hardware", true, false, true, 0xff4b608b } };

    for (int i = 0; i < 4; ++i)
    {
        const auto& scheme = Palette::getScheme (i);
        // Compares the characters of the names; EXPECT_EQ would compare the pointers.
        EXPECT_STREQ (scheme.name, rows[i].name);
        EXPECT_EQ (scheme.dark, rows[i].dark) << rows[i].name;
        EXPECT_EQ (scheme.standardWidgets, rows[i].standardWidgets) << rows[i].name;
        EXPECT_EQ (scheme.hardware, rows[i].hardware) << rows[i].name;
        EXPECT_EQ (scheme.get (Palette::Role::background).getARGB(), rows[i].background) << rows[i].name;
    }

    // Reads the scheme through its own name, not an index, which ties Palette::hardware to the
    // last column of the table.
    EXPECT_EQ (Palette::hardware.get (Palette::Role::accent).getARGB(), 0xffff8c2au);
    EXPECT_EQ (Palette::hardware.get (Palette::Role::comboText).getARGB(), 0xffff9a5au);
}

TEST (Palette, AThemeIndexOutsideTheFourGivesHardware)
{
    // -1 and 4 sit just outside the valid range of 0 to 3. Comparing addresses means an equal copy
    // of the Hardware scheme would not pass.
    for (int index : { -1, 4, 99, std::numeric_limits<int>::min() })
        EXPECT_EQ (&Palette::getScheme (index), &Palette::hardware) << index;
}

TEST (Palette, AccentIndexPicksItsRole)
{
    // Index 0 and the out-of-range 5 and -1 all give the plain accent.
    const std::pair<int, Palette::Role> cases[] = {
        { 0, Palette::Role::accent },   { 1, Palette::Role::spectralFill }, { 2, Palette::Role::bulkFill },
        { 3, Palette::Role::modAccent }, { 4, Palette::Role::fxAccent },    { 5, Palette::Role::accent },
        { -1, Palette::Role::accent },
    };

    for (const auto& [index, role] : cases)
    {
        EXPECT_EQ (Palette::getAccentRole (index), role) << index;
        // Dark gives these five roles five different colours, so a wrong role shows up here. In
        // Cobalt, accent and fxAccent are both 0xff278cff and a mix-up would go unnoticed.
        EXPECT_EQ (Palette::getAccentColour (Palette::dark, index), Palette::dark.get (role)) << index;
    }
}

TEST (Palette, APainterWithoutASchemeHolderUsesHardware)
{
    juce::Component plain;
    juce::LookAndFeel_V4 otherLookAndFeel;
    plain.setLookAndFeel (&otherLookAndFeel);
    EXPECT_EQ (&Palette::getActiveScheme (plain), &Palette::hardware);
    // Both look-and-feels are declared after the component and so are destroyed before it. Each
    // has to be detached first, as JUCE asserts when one is deleted while still in use.
    plain.setLookAndFeel (nullptr);

    struct Holder : juce::LookAndFeel_V4, Palette::SchemeHolder {} holder;
    // The holder keeps a pointer, so the same Cobalt object must come back from the lookup.
    holder.scheme = &Palette::cobalt;
    plain.setLookAndFeel (&holder);
    EXPECT_EQ (&Palette::getActiveScheme (plain), &Palette::cobalt);
    plain.setLookAndFeel (nullptr);
}

TEST (Palette, BankTablesAndFixedColours)
{
    // Samples the first and eighth entries of each table. The fourth level colour is also the
    // Hardware accent.
    EXPECT_EQ (Palette::bankBulkColours[0], 0xff8a1226u);
    EXPECT_EQ (Palette::bankBulkColours[7], 0xffb01434u);
    EXPECT_EQ (Palette::bankLevelColours[0], 0xffb42c1au);
    EXPECT_EQ (Palette::bankLevelColours[3], 0xffff8c2au);
    EXPECT_EQ (Palette::bankLevelColours[7], 0xffd8341eu);
    EXPECT_EQ (Palette::legendInk, 0xff2a2030u);
    EXPECT_EQ (Palette::knobPointer, 0xff1c1820u);
}
