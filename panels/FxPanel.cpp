/*
 * Fills five pages with cells of dials and menus and decides which control of a cell is on screen.
 * The constructor builds the cells once; resized gives the alternatives of a cell the same place,
 * and updateVisibility shows one of them, asking the cell's selector, which reads the mode
 * parameter. A choice in a menu runs updateVisibility directly, while a mode changed elsewhere is
 * picked up by the timer through syncMenus. The free functions at the top turn parameter values
 * into the text of the dials.
 */
#include "panels/FxPanel.h"

#include "editor/ValueFormatters.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

namespace
{
    constexpr int dialAccent = 4;
    constexpr int columnWidth = 124;
    constexpr int rowHeight = 100;
    constexpr float highCutOff = 19990.0f;   // the top of the range switches the filter off

    // delayMode 1 is "Free"; reverbMode 4..6 are "Shimmer", "Ducked" and "Gated".
    constexpr int freeDelayMode = 1;
    // selectReverbOption turns these modes into an index by subtraction, so they have to stay
    // adjacent and in the order in which the option cell's alternatives are added.
    constexpr int firstReverbOptionMode = 4;
    constexpr int lastReverbOptionMode = 6;
}

//==============================================================================
juce::String formatWholeMilliseconds (double value)
{
    return juce::String (TabbedPanel::roundToEven (value)) + " ms";
}

juce::String formatWholeHertz (double value)
{
    return juce::String (TabbedPanel::roundToEven (value)) + " Hz";
}

juce::String formatToneFrequency (double value)
{
    // An exponential scale: 0 gives 400 Hz, 0.5 gives about 2530 Hz (shown as "2.5 kHz") and 1
    // gives 400 * 40 = 16000 Hz.
    const auto f = 400.0f * std::pow (40.0f, (float) value);

    if (f >= 1000.0f)
        return juce::String (f / 1000.0f, 1) + " kHz";

    return juce::String (TabbedPanel::roundToEven (f)) + " Hz";
}

juce::String formatTenthMilliseconds (double value)
{
    return juce::String (value, 1) + " ms";
}

juce::String formatHighCut (double value)
{
    if ((float) value >= highCutOff)
        return "Off";

    return juce::String (TabbedPanel::roundToEven (value)) + " Hz";
}

//==============================================================================
FxPanel::FxPanel (TessavinAudioProcessor& owner)
    : TabbedPanel (owner, "FX", "action.fxTab", 0)
{
    // Tabs and pages are matched by position: updateVisibility compares currentTab with the index
    // into pages, so the addTab calls have to come in page order.
    addTab ("Delay");
    {
        pages[0].push_back (dialCell ("delayLevel", "Level", "Delay level", formatPercent));
        pages[0].push_back (menuCell ("delayMode", "Mode", "Delay mode"));

        auto time = menuCell ("delayTime", "Time", "Delay time");
        // dialCell returns a cell with one alternative; only that control and label pair is taken
        // over, as index 1 beside the synced menu at index 0.
        time.alternatives.push_back (dialCell ("delayFree", "Time", "Delay time", formatWholeMilliseconds)
                                         .alternatives.front());
        time.selector = [this] { return selectDelayTime(); };
        pages[0].push_back (std::move (time));

        pages[0].push_back (dialCell ("delayFeedback", "Feedback", "Delay feedback", formatPercent));
        pages[0].push_back (dialCell ("delayTone", "Tone", "Delay tone", formatToneFrequency));
    }

    addTab ("Reverb");
    {
        pages[1].push_back (dialCell ("reverbLevel", "Level", "Reverb level", formatPercent));
        pages[1].push_back (menuCell ("reverbMode", "Mode", "Reverb mode"));
        pages[1].push_back (dialCell ("reverbSize", "Size", "Reverb size", formatPercent));
        pages[1].push_back (dialCell ("reverbDecay", "Decay", "Reverb decay", formatPercent));
        pages[1].push_back (dialCell ("reverbPreDelay", "Pre delay", "Reverb pre delay", formatWholeMilliseconds));

        // The order is the contract with selectReverbOption: 0 is Width, then 1 to 3 follow reverb
        // modes 4 to 6.
        Cell option;
        option.alternatives.push_back (dialCell ("reverbWidth", "Width", "Reverb width", formatPercent).alternatives.front());
        option.alternatives.push_back (dialCell ("reverbShimmer", "Amount", "Shimmer amount", formatPercent).alternatives.front());
        option.alternatives.push_back (dialCell ("reverbDuck", "Ducking", "Reverb ducking", formatPercent).alternatives.front());
        option.alternatives.push_back (dialCell ("reverbGate", "Hold", "Gate hold", formatWholeMilliseconds).alternatives.front());
        option.selector = [this] { return selectReverbOption(); };
        pages[1].push_back (std::move (option));
    }

    addTab ("Drive");
    pages[2].push_back (dialCell ("driveAmount", "Amount", "Drive amount", formatPercent));
    pages[2].push_back (dialCell ("driveMix", "Mix", "Drive mix", formatPercent));
    pages[2].push_back (menuCell ("driveCharacter", "Character", "Drive character"));
    pages[2].push_back (dialCell ("driveCrush", "Crush", "Drive crush", formatPercent));
    pages[2].push_back (dialCell ("driveTone", "Tone", "Drive tone", formatPercent));

    addTab ("Comp");
    pages[3].push_back (dialCell ("compAmount", "Amount", "Comp amount", formatPercent));
    pages[3].push_back (dialCell ("compMix", "Mix", "Comp mix", formatPercent));
    pages[3].push_back (dialCell ("compAttack", "Attack", "Comp attack", formatTenthMilliseconds));
    pages[3].push_back (dialCell ("compRelease", "Release", "Comp release", formatWholeMilliseconds));

    addTab ("EQ");
    pages[4].push_back (dialCell ("eqMidFreq", "Mid Hz", "EQ mid freq", formatWholeHertz));
    pages[4].push_back (dialCell ("eqMidGain", "Mid dB", "EQ mid gain", formatSignedDecibels));
    pages[4].push_back (dialCell ("eqHighFreq", "High Hz", "EQ high freq", formatWholeHertz));
    pages[4].push_back (dialCell ("eqHighGain", "High dB", "EQ high gain", formatSignedDecibels));
    pages[4].push_back (dialCell ("eqLowGain", "Low dB", "EQ low gain", formatSignedDecibels));
    pages[4].push_back (dialCell ("eqHighCut", "High cut", "EQ high cut", formatHighCut));

    setCurrentTab (0);
    // Sets how often a mode change that did not come from a menu is looked for.
    startTimerHz (30);
}

FxPanel::~FxPanel()
{
    // Ends the callbacks before the pages are destroyed, since timerCallback walks them.
    stopTimer();
}

FxPanel::Cell FxPanel::dialCell (const juce::String& parameterId, const juce::String& labelText,
                                 const juce::String& description, ValueFormatter formatter)
{
    // The cell holds plain pointers to the dial and its label and leaves the selector empty, which
    // updateVisibility reads as alternative 0.
    auto* dial = addDial (parameterId, labelText, description, dialAccent, std::move (formatter), {});
    Cell cell;
    cell.alternatives.push_back ({ dial, &dial->nameLabel });
    return cell;
}

FxPanel::Cell FxPanel::menuCell (const juce::String& parameterId, const juce::String& labelText,
                                 const juce::String& description)
{
    auto* menu = addChoiceMenu (parameterId, labelText, description);
    Cell cell;
    cell.alternatives.push_back ({ &menu->box, &menu->nameLabel });
    return cell;
}

TabbedPanel::Menu* FxPanel::addChoiceMenu (const juce::String& parameterId, const juce::String& labelText,
                                           const juce::String& description)
{
    // Stays empty when the parameter is not a choice parameter, and the menu is then built without
    // items.
    juce::StringArray choices;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (parameterId)))
        choices = choice->choices;

    // The ID is captured by value because the callback runs long after the caller's string may be
    // gone.
    return addMenu (parameterId, choices, labelText, description, {}, [this, parameterId] (Menu& menu)
    {
        // A mode decides which alternatives show: switch them at once.
        updateVisibility();
        postStatus (menu.description + ": " + menu.box.getText(), parameterId);
    });
}

int FxPanel::selectDelayTime() const
{
    // The parameter value is a float, so it is rounded to a mode number before the comparison.
    // Mode 1 selects the free dial, the others the synced menu.
    return roundToEven (getParameterValue ("delayMode")) == freeDelayMode ? 1 : 0;
}

int FxPanel::selectReverbOption() const
{
    // Mode 5 gives 5 - 4 + 1 = 2, the Ducking dial; a mode outside 4 to 6, such as 2, falls back
    // to 0, the Width dial.
    const auto mode = roundToEven (getParameterValue ("reverbMode"));

    if (mode >= firstReverbOptionMode && mode <= lastReverbOptionMode)
        return mode - firstReverbOptionMode + 1;

    return 0;
}

//==============================================================================
void FxPanel::resized()
{
    layoutTabs();

    for (auto& page : pages)
    {
        for (size_t i = 0; i < page.size(); ++i)
        {
            // Cells fill the grid row by row: cell 3 goes to column 1 of row 1, so its origin is
            // (124, 100).
            const auto cx = (int) (i % 2) * columnWidth;
            const auto cy = (int) (i / 2) * rowHeight;

            // Every alternative takes the same place.
            for (auto [control, label] : page[i].alternatives)
            {
                // Both kinds share one centre, 68 px right of and 88 px below the cell's origin,
                // so a menu and a dial that replace each other do not seem to jump.
                if (dynamic_cast<juce::ComboBox*> (control) != nullptr)
                    control->setBounds (cx + 14, cy + 74, 108, 28);
                else
                    control->setBounds (cx + 38, cy + 58, 60, 60);

                label->setBounds (cx + 10, cy + 120, 116, 16);
            }
        }
    }
}

void FxPanel::updateVisibility()
{
    for (size_t p = 0; p < pages.size(); ++p)
    {
        for (auto& cell : pages[p])
        {
            const auto shown = cell.selector ? cell.selector() : 0;

            for (size_t j = 0; j < cell.alternatives.size(); ++j)
            {
                // Cells of the other pages are visited too, since this is also what hides the page
                // that was left.
                const auto visible = (int) p == currentTab && (int) j == shown;
                cell.alternatives[j].first->setVisible (visible);
                cell.alternatives[j].second->setVisible (visible);
            }
        }
    }
}

void FxPanel::timerCallback()
{
    // A mode changed by automation or a preset switches its alternatives here.
    if (syncMenus())
        updateVisibility();
}
