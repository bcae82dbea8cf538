// The help registry, the message strip and the editor's 30 Hz timer. The strip
// always says something: the demo tour's caption, the last action for two
// seconds, the notes the audition players sound, the help of the control
// under the pointer, or the idle hint.

#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/HelpTexts.h"
#include "editor/ValueFormatters.h"
#include "plugin/ParameterLayout.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tools/ShotController.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr juce::uint32 announcementLifetimeMs = 2000;

    // Index 1 of the play-mode box is Mono.
    constexpr int monoItemIndex = 1;

    bool isTargetMenuKey (const juce::String& key)
    {
        return key == "lfoTarget" || key == "envTarget" || key == "performanceTarget";
    }

    /** A note with flats and its octave, middle C (60) being C4. */
    juce::String getNoteName (int note)
    {
        static const char* const names[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
        return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
    }

    /**
        The notes of a player's word, lowest first, or empty. The word holds
        note + 1 per byte from the lowest byte up; a zero byte holds no note
        (the players pack their notes without gaps, so that is only the end).
    */
    juce::String getPlayerNotesText (std::uint64_t word)
    {
        std::array<int, 8> notes {};
        int count = 0;

        for (int b = 0; b < 8; ++b)
            if (const auto byte = (int) ((word >> (8 * b)) & 0xff); byte != 0)
                notes[(size_t) count++] = byte - 1;

        std::sort (notes.begin(), notes.begin() + count);

        juce::StringArray names;

        for (int i = 0; i < count; ++i)
            names.add (getNoteName (notes[(size_t) i]));

        return names.joinIntoString (" ");
    }

    /** The limiter lamp's level for the smallest gain of a block: off below 0.1 dB of reduction, full at 6 dB. */
    float getLimiterLevel (float gain)
    {
        const auto decibels = gain > 0.0f ? std::max (20.0f * std::log10 (gain), -100.0f) : -100.0f;
        const auto reduction = -decibels;

        if (reduction < 0.1f)
            return 0.0f;

        return std::min (0.35f + reduction * 0.65f / 6.0f, 1.0f);
    }
}

//==============================================================================
void TessavinAudioProcessorEditor::registerHelp (juce::Component& component, const juce::String& label,
                                                 const juce::String& key, ValueFormatter formatter)
{
    auto& entry = helpRegistry[&component];
    entry.label = label;
    entry.key = key;
    entry.formatValue = std::move (formatter);
    entry.slider = dynamic_cast<juce::Slider*> (&component);

    // A slider announces its own changes while the pointer is on it. Adding
    // twice is harmless: a listener list holds each listener once.
    if (entry.slider != nullptr)
        entry.slider->addListener (this);
}

void TessavinAudioProcessorEditor::copyHelp (juce::Component& target, juce::Component& source)
{
    // Look the source up first: creating the target's entry may rehash the map.
    const auto copy = helpRegistry[&source];
    helpRegistry[&target] = copy;
}

juce::String TessavinAudioProcessorEditor::entryValueText (const HelpEntry& entry)
{
    if (entry.slider == nullptr)
        return {};

    const auto value = entry.slider->getValue();
    return entry.formatValue ? entry.formatValue (value) : entry.slider->getTextFromValue (value);
}

//==============================================================================
void TessavinAudioProcessorEditor::announce (const juce::String& text, const juce::String& key)
{
    const auto help = helpTextFor (key);
    announcement = help.isNotEmpty() ? text + " - " + help : text;
    announcementTime = millisecondClock();
    refreshMessageStrip();
}

void TessavinAudioProcessorEditor::refreshMessageStrip()
{
    // Unsigned difference: the counter wraps after 49.7 days and the age stays right.
    if (announcement.isNotEmpty() && millisecondClock() - announcementTime >= announcementLifetimeMs)
        announcement.clear();

    juce::String text;

    if (demoController != nullptr)
        text = demoCaption;   // the tour speaks alone, even when it says nothing
    else if (announcement.isNotEmpty())
        text = announcement;
    else if (auto notes = getAuditionNotesText(); notes.isNotEmpty())
        text = notes;
    else
        text = getHoverHelpText();

    if (messageStrip.getText() != text)
        messageStrip.setText (text, juce::dontSendNotification);
}

juce::String TessavinAudioProcessorEditor::getAuditionNotesText() const
{
    // The audition players exist only in the standalone application, and the
    // screenshots must not catch whatever happens to be playing.
    if (! juce::JUCEApplicationBase::isStandaloneApp() || isScreenshotAutorun())
        return {};

    static const char* const prefixes[] = { "Arp walking ", "Chords: ", "Bass around ", "Drone: " };
    juce::StringArray players;

    for (int player = 0; player < AuditionNotes::numPlayers; ++player)
    {
        const auto word = processor.auditionNotes.words[(size_t) player].load();

        if (word == 0)
            continue;

        if (const auto notes = getPlayerNotesText (word); notes.isNotEmpty())
            players.add (prefixes[player] + notes);
    }

    return players.joinIntoString (", ");
}

//==============================================================================
juce::String TessavinAudioProcessorEditor::getHoverHelpText() const
{
    auto& desktop = juce::Desktop::getInstance();
    auto* under = desktop.getMainMouseSource().getComponentUnderMouse();

    // On a touch screen the main source may have no component: take the
    // component of any other source (the last one touched).
    for (int i = 0; under == nullptr && i < desktop.getNumMouseSources(); ++i)
        if (auto* source = desktop.getMouseSource (i))
            under = source->getComponentUnderMouse();

    return hoverHelpFor (under);
}

juce::String TessavinAudioProcessorEditor::hoverHelpFor (juce::Component* component) const
{
    for (auto* c = component; c != nullptr && c != this; c = c->getParentComponent())
    {
        // An open list describes the row under the pointer.
        if (auto* list = dynamic_cast<DropdownPanel*> (c); list != nullptr && list->statusText.isNotEmpty())
            return list->statusText;

        if (c == &harmonicBank)
        {
            const auto text = harmonicBank.getHoverText();
            return text.isNotEmpty() ? text : getIdleHelpText();
        }

        const auto found = helpRegistry.find (c);

        if (found == helpRegistry.end())
            continue;

        const auto& entry = found->second;
        const auto head = entry.slider != nullptr ? entry.label + ": " + entryValueText (entry) : entry.label;
        auto key = entry.key;

        if (c == &bankViewBox)
        {
            key = bankViewHelpKey (bankViewBox.getText());
        }
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (c); combo != nullptr && isTargetMenuKey (key))
        {
            // The menu shortens some names ("LFO 1 Speed"); the help is keyed by the full name.
            key = modTargetHelpKey (getModTargetNames()[combo->getSelectedId() - 1]);
        }
        else if (key == "glide" && playModeBox.getSelectedItemIndex() != monoItemIndex)
        {
            key = "glideOff";
        }

        const auto help = helpTextFor (key);
        return help.isNotEmpty() ? head + " - " + help : head;
    }

    return getIdleHelpText();
}

juce::String TessavinAudioProcessorEditor::getIdleHelpText() const
{
    return getLayoutKind() != 0 ? "Touch a control to see what it does."
                                : "Hover over a control to see what it does.";
}

void TessavinAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Only changes the user is making, or watching under the pointer, are
    // announced; automation of a dial elsewhere stays quiet. A touch counts
    // only while it drags.
    if (slider != nullptr && slider->isMouseOverOrDragging (false))
        announceSliderValue (*slider);
}

void TessavinAudioProcessorEditor::announceSliderValue (juce::Slider& slider)
{
    const auto found = helpRegistry.find (&slider);

    if (found == helpRegistry.end())
        return;

    const auto& entry = found->second;
    auto key = entry.key;

    if (key == "glide" && playModeBox.getSelectedItemIndex() != monoItemIndex)
        key = "glideOff";

    announce (entry.label + ": " + entryValueText (entry), key);
}

//==============================================================================
void TessavinAudioProcessorEditor::syncPlayMode()
{
    const auto* mono = processor.bound.mono;
    const auto wanted = mono != nullptr && mono->load() >= 0.5f ? monoItemIndex : 0;

    if (playModeBox.getSelectedItemIndex() != wanted)
    {
        playModeBox.setSelectedItemIndex (wanted, juce::dontSendNotification);
        glideDial.setAlpha (wanted == monoItemIndex ? 1.0f : 0.4f);
    }
}

void TessavinAudioProcessorEditor::syncAuditionButtons()
{
    const std::atomic<bool>* switches[] = { &processor.arpAuditionOn, &processor.chordsAuditionOn,
                                            &processor.bassAuditionOn, &processor.droneAuditionOn };

    for (size_t i = 0; i < auditionButtons.size(); ++i)
        auditionButtons[i].setToggleState (switches[i]->load(), juce::dontSendNotification);
}

void TessavinAudioProcessorEditor::timerCallback()
{
    refreshMessageStrip();
    syncPlayMode();
    syncAuditionButtons();

    if (keyboardMode)
    {
        const auto& words = processor.arpKeyMasks.words;
        const std::array<juce::uint64, 2> sounding { words[ArpKeyMasks::soundingLow].load(),
                                                     words[ArpKeyMasks::soundingHigh].load() };
        const std::array<juce::uint64, 2> marked { words[ArpKeyMasks::keySetLow].load(),
                                                   words[ArpKeyMasks::keySetHigh].load() };

        if (sounding != playKeyboard.soundingNotes || marked != playKeyboard.markedNotes)
        {
            playKeyboard.soundingNotes = sounding;
            playKeyboard.markedNotes = marked;
            playKeyboard.repaint();
        }
    }

    // A hidden bank catches up on the first tick after it shows again.
    if (isShownInWindow (harmonicBank))
        harmonicBank.refreshLiveValues();
    syncShapeBox();

    if (const auto level = getLimiterLevel (processor.limiter.blockMinGain.load()); level != limiterLight.level)
    {
        limiterLight.level = level;
        limiterLight.repaint();
    }
}

//==============================================================================
void TessavinAudioProcessorEditor::setupChoiceSlider (juce::Slider& slider, juce::Label& label,
                                                      const juce::String& labelText, const juce::String& helpLabel,
                                                      const juce::String& parameterId, const juce::String& unit,
                                                      std::unique_ptr<SliderAttachment>& attachment)
{
    juce::StringArray items;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (parameterId)))
        items = choice->choices;

    setupSettingsDial (slider, label, labelText, helpLabel, parameterId, formatChoiceItem (items, unit), attachment);
}

void TessavinAudioProcessorEditor::setupMillisecondsSlider (juce::Slider& slider, juce::Label& label,
                                                            const juce::String& labelText, const juce::String& helpLabel,
                                                            const juce::String& parameterId,
                                                            std::unique_ptr<SliderAttachment>& attachment)
{
    setupSettingsDial (slider, label, labelText, helpLabel, parameterId, formatMillisecondsOrOff, attachment);
}

void TessavinAudioProcessorEditor::setupSettingsDial (juce::Slider& slider, juce::Label& label,
                                                      const juce::String& labelText, const juce::String& helpLabel,
                                                      const juce::String& parameterId, ValueFormatter formatter,
                                                      std::unique_ptr<SliderAttachment>& attachment)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    settingsPage.addAndMakeVisible (slider);
    attachment = std::make_unique<SliderAttachment> (processor.parameters, parameterId, slider);

    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);

    registerHelp (slider, helpLabel, parameterId, std::move (formatter));
    copyHelp (label, slider);
}
