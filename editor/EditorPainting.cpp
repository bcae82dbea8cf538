// Painting of the canvas and the application of the colour scheme to the
// editor's controls. For now: the background, the faceplate picture and the
// look-and-feel's colours.

#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/FaceplateLayout.h"
#include "plugin/TessavinAudioProcessor.h"

void TessavinAudioProcessorEditor::paintCanvas (juce::Graphics& g)
{
    const auto& scheme = Palette::getActiveScheme (*this);
    g.fillAll (scheme.get (Palette::Role::background));

    if (scheme.hardware && lookAndFeel.faceplateLayout && ! settingsPage.isVisible())
        if (const auto picture = getEmbeddedImage (Faceplate::faceplatePicture); picture.isValid())
            g.drawImage (picture, canvas.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void TessavinAudioProcessorEditor::applyColourScheme()
{
    using Role = Palette::Role;
    const auto& scheme = Palette::getScheme (processor.theme);

    lookAndFeel.scheme = &scheme;
    lookAndFeel.setColourScheme (scheme.dark ? juce::LookAndFeel_V4::getDarkColourScheme()
                                             : juce::LookAndFeel_V4::getLightColourScheme());

    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, scheme.get (Role::background));
    lookAndFeel.setColour (juce::Label::textColourId, scheme.get (Role::labelText));

    if (! scheme.standardWidgets)
    {
        lookAndFeel.setColour (juce::TextButton::buttonColourId, scheme.get (Role::control));
        lookAndFeel.setColour (juce::TextButton::buttonOnColourId, scheme.get (Role::accent));
        lookAndFeel.setColour (juce::TextButton::textColourOffId, scheme.get (Role::buttonText));
        lookAndFeel.setColour (juce::TextButton::textColourOnId, scheme.get (Role::buttonTextOn));
        lookAndFeel.setColour (juce::ComboBox::backgroundColourId, scheme.get (Role::control));
        lookAndFeel.setColour (juce::ComboBox::outlineColourId, scheme.get (Role::controlOutline));
        lookAndFeel.setColour (juce::ComboBox::textColourId, scheme.get (Role::comboText));
        lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, scheme.get (Role::panel));
        lookAndFeel.setColour (juce::PopupMenu::textColourId, scheme.get (Role::text));
        lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, scheme.get (Role::accent));
        lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, scheme.get (Role::buttonTextOn));
        lookAndFeel.setColour (juce::Slider::backgroundColourId, scheme.get (Role::panelOutline));
        lookAndFeel.setColour (juce::Slider::trackColourId, scheme.get (Role::value));
        lookAndFeel.setColour (juce::Slider::thumbColourId, scheme.get (Role::value));
        lookAndFeel.setColour (juce::ScrollBar::thumbColourId, scheme.get (Role::controlOutline));
    }

    updateSettingsButtonImage();
    messageStrip.setColour (juce::Label::textColourId, scheme.get (Role::text));

    sendLookAndFeelChange();
    repaint();
}

void TessavinAudioProcessorEditor::updateSettingsButtonImage()
{
    // Where the faceplate prints the gear, the button's own gear must vanish.
    const auto colour = lookAndFeel.isLegendPrinted (settingsButton)
                            ? juce::Colours::transparentBlack
                            : Palette::getActiveScheme (*this).get (Palette::Role::buttonText);

    gearIcon.setFill (colour);
    settingsButton.setImages (&gearIcon);
}
