#pragma once

#include "panels/TabbedPanel.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

/**
    The effects section: one page per stage of the effects chain (Delay,
    Reverb, Drive, Comp, EQ), each a grid of cells two columns wide. A cell
    shows one control with its name label; two cells hold alternatives that
    the stage's mode chooses between: the delay's synced Time menu or free
    Time dial, and the reverb's Width, Shimmer amount, Ducking or Gate hold.
*/
class FxPanel : public TabbedPanel
{
public:
    /** One place of a page's grid: its alternatives and which of them shows. */
    struct Cell
    {
        std::vector<std::pair<juce::Component*, juce::Label*>> alternatives;   // control, name label
        std::function<int()> selector;   // empty: alternative 0
    };

    static constexpr int numPages = 5;

    explicit FxPanel (TessavinAudioProcessor& processor);
    ~FxPanel() override;

    /** A menu over the items of a choice parameter; a change re-chooses the shown alternatives. */
    Menu* addChoiceMenu (const juce::String& parameterId, const juce::String& labelText,
                         const juce::String& description);

    void resized() override;
    void timerCallback() override;

    std::array<std::vector<Cell>, numPages> pages;

protected:
    void updateVisibility() override;

private:
    Cell dialCell (const juce::String& parameterId, const juce::String& labelText,
                   const juce::String& description, ValueFormatter formatter);
    Cell menuCell (const juce::String& parameterId, const juce::String& labelText, const juce::String& description);
    int selectDelayTime() const;
    int selectReverbOption() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPanel)
};

//==============================================================================
/** round(v) and " ms" (350 ms). */
juce::String formatWholeMilliseconds (double value);
/** round(v) and " Hz". */
juce::String formatWholeHertz (double value);
/** The tone dial's 0..1 as its corner frequency, 400 Hz to 16.0 kHz. */
juce::String formatToneFrequency (double value);
/** v with one decimal and " ms" (10.0 ms). */
juce::String formatTenthMilliseconds (double value);
/** "Off" at the top of the range (19990 Hz and above), else the whole frequency. */
juce::String formatHighCut (double value);
