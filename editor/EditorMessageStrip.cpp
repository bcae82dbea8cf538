// The help registry and the message strip. For now the strip shows the last
// announcement for two seconds and otherwise the idle hint.

#include "editor/TessavinAudioProcessorEditor.h"

namespace
{
    constexpr juce::uint32 announcementLifetimeMs = 2000;
}

void TessavinAudioProcessorEditor::registerHelp (juce::Component& component, const juce::String& label,
                                                 const juce::String& key, ValueFormatter formatter)
{
    auto& entry = helpRegistry[&component];
    entry.label = label;
    entry.key = key;
    entry.formatValue = std::move (formatter);
    entry.slider = dynamic_cast<juce::Slider*> (&component);
}

void TessavinAudioProcessorEditor::announce (const juce::String& text, const juce::String&)
{
    announcement = text;
    announcementTime = juce::Time::getMillisecondCounter();
    refreshMessageStrip();
}

void TessavinAudioProcessorEditor::refreshMessageStrip()
{
    if (announcement.isNotEmpty()
        && juce::Time::getMillisecondCounter() - announcementTime >= announcementLifetimeMs)
        announcement.clear();

    const auto text = announcement.isNotEmpty() ? announcement : getIdleHelpText();

    if (messageStrip.getText() != text)
        messageStrip.setText (text, juce::dontSendNotification);
}

juce::String TessavinAudioProcessorEditor::getIdleHelpText() const
{
    return getLayoutKind() != 0 ? "Touch a control to see what it does."
                                : "Hover over a control to see what it does.";
}

void TessavinAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
}

void TessavinAudioProcessorEditor::timerCallback()
{
}
