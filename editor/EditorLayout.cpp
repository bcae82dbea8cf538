/*
 * Keeps the coordinate tables for three canvas designs and the process-wide layout mode with its
 * window size. Each make function overwrites a record, and the matching getter holds one finished
 * copy for the whole process. Slots may leave a size at zero, which is resolved against the
 * desktop table only when the bounds are asked for. The mode is taken from the environment the
 * first time any code asks for the state; applyLayoutMode then changes that same state, which the
 * mode, kind and size getters read.
 */
#include "editor/EditorLayout.h"

namespace
{
    using R = juce::Rectangle<int>;

    // The typed parameter lets callers pass bare braces: the outer pair for the std::array, the
    // next for its inner array, then one pair per Slot in the order page, x, y, width, inset,
    // height.
    void setSlots (EditorLayout& layout, const std::array<EditorLayout::Slot, EditorLayout::numSlots>& slots)
    {
        layout.slots = slots;
    }

    // The integer at the start of a text, as far as it goes, saturated well
    // above any screen size so that huge numbers never overflow.
    juce::int64 leadingInteger (const juce::String& text)
    {
        auto t = text.trimStart().getCharPointer();
        bool negative = false;

        // Either sign is consumed, but only a minus negates.
        if (*t == '-' || *t == '+')
            negative = (t.getAndAdvance() == '-');

        juce::int64 value = 0;

        while (t.isDigit())
        {
            // The cap of 2^40 is about 1.1e12, so the next multiplication stays near 1.1e13, well
            // inside 64 bits.
            value = juce::jmin ((juce::int64) 1 << 40, value * 10 + (t.getAndAdvance() - '0'));
        }

        return negative ? -value : value;
    }
}

juce::Rectangle<int> EditorLayout::getSlotBounds (int slot) const noexcept
{
    const auto& s = slots[(size_t) juce::jlimit (0, numSlots - 1, slot)];
    const auto d = getDefaultSlotBounds (slot);
    // Width and height fall back separately: landscape slot 6 stores width 0 and height 368,
    // giving 412, 54, 330 x 368. The inset is not applied here.
    return { s.x, s.y, s.width > 0 ? s.width : d.getWidth(), s.height > 0 ? s.height : d.getHeight() };
}

juce::Rectangle<int> getDefaultSlotBounds (int slot) noexcept
{
    // The phone layouts borrow these sizes wherever they store 0, so resizing a slot here resizes
    // it there too. The corners are repeated in makeDesktopLayout and must be changed in both
    // places.
    switch (slot)
    {
        case 0:  return { 18, 54, 330, 442 };
        case 1:  return { 18, 504, 330, 64 };
        case 2:  return { 18, 576, 330, 218 };
        case 3:  return { 371, 54, 330, 510 };
        case 4:  return { 371, 576, 330, 218 };
        case 5:  return { 724, 54, 330, 368 };
        case 6:  return { 724, 434, 330, 360 };
        case 7:  return { 1077, 54, 260, 368 };
        default: return { 1077, 434, 260, 130 };
    }
}

void makeDesktopLayout (EditorLayout& layout)
{
    layout.width = 1355;
    layout.height = 854;
    layout.randomButton = R (860, 16, 70, 26);
    layout.presetBar = R (938, 16, 335, 26);
    layout.settingsButton = R (1281, 16, 56, 26);
    layout.pageTabs = R (0, 0, 0, 0);
    // No names means one page; clearing matters when the record held a phone layout before.
    layout.pageNames.clear();
    // Columns are 330 wide with gaps of 23, so they start at 18, 371, 724 and 1077. The last is
    // 260 wide and ends at 1337, leaving the same margin of 18 as on the left.
    setSlots (layout, { { { 0, 18, 54, 0, 0, 0 },   { 0, 18, 504, 0, 0, 0 },  { 0, 18, 576, 0, 0, 0 },
                          { 0, 371, 54, 0, 0, 0 },  { 0, 371, 576, 0, 0, 0 }, { 0, 724, 54, 0, 0, 0 },
                          { 0, 724, 434, 0, 0, 0 }, { 0, 1077, 54, 0, 0, 0 }, { 0, 1077, 434, 0, 0, 0 } } });
    layout.messageStrip = { R (28, 806, 1299, 32) };
    layout.settingsSections = { R (18, 54, 330, 286), R (18, 352, 330, 214), R (371, 54, 683, 250) };
    // Drop-down lists stop 8 above the message strip, whose top is 806; the panel menus may reach
    // the strip itself.
    layout.dropdownBottom = 798;
    layout.panelMenuBottom = 806;
}

void makePortraitLayout (EditorLayout& layout)
{
    layout.width = 477;
    layout.height = 924;
    layout.randomButton = R (18, 16, 91, 26);
    layout.presetBar = R (113, 16, 346, 26);
    layout.settingsButton = R (403, 54, 56, 26);
    layout.pageTabs = R (18, 54, 377, 26);
    layout.pageNames = { "Bands", "Play", "Mod", "FX" };
    setSlots (layout, { { { 0, 18, 100, 441, 14, 0 }, { 0, 18, 550, 441, 14, 0 }, { 0, 18, 634, 441, 0, 0 },
                          { 1, 18, 92, 441, 0, 0 },   { 1, 18, 614, 441, 0, 0 },  { 2, 18, 92, 441, 0, 0 },
                          { 2, 18, 472, 441, 0, 0 },  { 3, 108, 92, 0, 0, 0 },    { 3, 108, 472, 0, 0, 0 } } });
    // The strip needs one entry per page name, even though all four are equal.
    layout.messageStrip = { R (28, 864, 421, 44), R (28, 864, 421, 44), R (28, 864, 421, 44), R (28, 864, 421, 44) };
    layout.settingsSections = { R (18, 92, 441, 286), R (18, 390, 441, 214), R (18, 616, 441, 142) };
    layout.dropdownBottom = 856;
    layout.panelMenuBottom = 856;
}

void makeLandscapeLayout (EditorLayout& layout)
{
    layout.width = 1154;
    layout.height = 586;
    layout.randomButton = R (682, 16, 70, 26);
    layout.presetBar = R (760, 16, 335, 26);
    layout.settingsButton = R (291, 16, 56, 26);
    layout.pageTabs = R (59, 16, 228, 26);
    layout.pageNames = { "Sound", "Mod and FX" };
    setSlots (layout, { { { 0, 59, 54, 0, 0, 0 },  { 0, 59, 504, 0, 0, 0 }, { 0, 765, 54, 0, 0, 0 },
                          { 0, 412, 54, 0, 0, 0 }, { 0, 765, 284, 0, 0, 0 }, { 1, 59, 54, 0, 0, 0 },
                          { 1, 412, 54, 0, 0, 368 }, { 1, 800, 54, 0, 0, 0 }, { 1, 800, 434, 0, 0, 0 } } });
    // On the first page, slots 1 and 3 reach down to 568 and 564, so the strip fits only under the
    // third column. On the second page it runs below slots 5 and 6, which both end at 422.
    layout.messageStrip = { R (775, 524, 310, 44), R (69, 536, 663, 32) };
    layout.settingsSections = { R (59, 54, 330, 286), R (412, 54, 330, 214), R (765, 54, 330, 142) };
    // One limit serves both pages, so it follows the higher strip: 524 - 8 = 516.
    layout.dropdownBottom = 516;
    layout.panelMenuBottom = 516;
}

const EditorLayout& getDesktopLayout()
{
    static const EditorLayout layout = [] { EditorLayout l; makeDesktopLayout (l); return l; }();
    return layout;
}

const EditorLayout& getPortraitLayout()
{
    static const EditorLayout layout = [] { EditorLayout l; makePortraitLayout (l); return l; }();
    return layout;
}

const EditorLayout& getLandscapeLayout()
{
    static const EditorLayout layout = [] { EditorLayout l; makeLandscapeLayout (l); return l; }();
    return layout;
}

//==============================================================================
LayoutModeState parseLayoutOverride (bool standalone, const juce::String& layoutText,
                                     const juce::String& screenText)
{
    LayoutModeState state;

    if (! standalone)
        return state;

    const auto layoutName = layoutText.trim();
    const auto screen = screenText.trim();

    // "WIDTHxHEIGHT", the x in either case. A side outside 1..maximumScreenSide
    // makes the whole screen invalid: the mode then keeps its default size
    // instead of feeding an absurd number into the window arithmetic.
    const int split = screen.indexOfIgnoreCase ("x");
    // Without an x the height becomes 0, which fails the range check below.
    const auto w = leadingInteger (split >= 0 ? screen.substring (0, split) : screen);
    const auto h = split >= 0 ? leadingInteger (screen.substring (split + 1)) : 0;
    // The check runs on 64-bit values, so the later casts to int lose nothing.
    const bool screenValid = w >= 1 && w <= maximumScreenSide && h >= 1 && h <= maximumScreenSide;

    if (layoutName.equalsIgnoreCase ("tablet"))
        state.mode = 1;
    else if (layoutName.equalsIgnoreCase ("phone"))
        state.mode = (screenValid && h < w) ? 2 : 3;

    // Desktop ignores even a valid screen and stays at 0 x 0.
    if (screenValid && state.mode != 0)
    {
        state.width = (int) w;
        state.height = (int) h;
    }
    else
    {
        const auto size = getDefaultLayoutSize (state.mode);
        state.width = size.x;
        state.height = size.y;
    }

    return state;
}

LayoutModeState readLayoutOverride()
{
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return {};

    return parseLayoutOverride (true,
                                juce::SystemStats::getEnvironmentVariable ("TESSAVIN_LAYOUT", {}),
                                juce::SystemStats::getEnvironmentVariable ("TESSAVIN_SCREEN", {}));
}

LayoutModeState& getLayoutModeState()
{
    // The environment is read once; later changes to the variables have no effect.
    static LayoutModeState state = readLayoutOverride();
    return state;
}

int getLayoutMode() { return getLayoutModeState().mode; }

int getLayoutKindOfMode (int mode) noexcept
{
    if (mode == 1)
        return 1;

    return (mode == 2 || mode == 3) ? 2 : 0;
}

int getLayoutKind() { return getLayoutKindOfMode (getLayoutMode()); }

juce::Point<int> getLayoutSize()
{
    // The size comes from the state, not the default table, so one given by TESSAVIN_SCREEN is
    // kept until applyLayoutMode replaces it.
    const auto& state = getLayoutModeState();
    return { state.width, state.height };
}

void applyLayoutMode (int mode)
{
    auto& state = getLayoutModeState();
    const auto size = getDefaultLayoutSize (mode);
    state.mode = mode;
    state.width = size.x;
    state.height = size.y;
}

int nextLayoutMode (int mode) noexcept
{
    switch (mode)
    {
        case 0:  return 1;
        case 1:  return 2;
        case 2:  return 3;
        default: return 0;
    }
}

juce::String getLayoutModeName (int mode)
{
    switch (mode)
    {
        case 1:  return "iPad";
        case 2:  return "iPhone landscape";
        case 3:  return "iPhone portrait";
        default: return "Desktop";
    }
}

juce::Point<int> getDefaultLayoutSize (int mode) noexcept
{
    // The phone sizes agree with the orientation rule in parseLayoutOverride: 750 x 381 is wider
    // than tall, 402 x 778 is not.
    switch (mode)
    {
        case 1:  return { 1194, 790 };
        case 2:  return { 750, 381 };
        case 3:  return { 402, 778 };
        default: return { 0, 0 };
    }
}
