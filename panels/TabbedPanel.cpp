#include "panels/TabbedPanel.h"

#include "editor/TessavinLookAndFeel.h"

TabbedPanel::TabbedPanel (TessavinAudioProcessor& owner, const juce::String& panelTitle,
                          const juce::String& statusKey, int accentIndex)
    : processor (owner), title (panelTitle), key (statusKey), accent (accentIndex)
{
}

TabbedPanel::~TabbedPanel() = default;

void TabbedPanel::registerControls (ControlRegistrar, LabelLinker)
{
}

void TabbedPanel::paint (juce::Graphics& g)
{
    // The faceplate prints the panel; elsewhere the panel draws its frame.
    if (auto* laf = dynamic_cast<TessavinLookAndFeel*> (&getLookAndFeel()); laf != nullptr && laf->isFaceplateLook())
        return;

    const auto& scheme = Palette::getActiveScheme (*this);
    const auto frame = getLocalBounds().toFloat().withTrimmedTop (32.0f).reduced (0.5f);

    g.setColour (scheme.get (Palette::Role::panel));
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (scheme.get (Palette::Role::panelOutline));
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);

    g.setColour (scheme.get (Palette::Role::text));
    g.setFont (juce::Font (14.0f));
    g.drawText (title, getLocalBounds().removeFromTop (26).reduced (10, 0), juce::Justification::centredLeft, true);
}
