// The editor's controls, their placement and the switch between the main page
// and the settings page. For now: the panels, the header, the settings dials,
// the page tabs and the message strip.

#include "editor/TessavinAudioProcessorEditor.h"

#include "plugin/TessavinAudioProcessor.h"

void TessavinAudioProcessorEditor::buildControls()
{
    const StatusCallback status = [this] (const juce::String& text, const juce::String& key) { announce (text, key); };
    const ControlRegistrar registrar = [this] (juce::Component& c, const juce::String& label,
                                               const juce::String& key, ValueFormatter formatter)
    {
        registerHelp (c, label, key, std::move (formatter));
    };
    const LabelLinker linker = [this] (juce::Label& label, juce::Slider& slider) { copyHelp (label, slider); };

    setupChoiceSlider (voicesDial, voicesLabel, "Voices", "Voices", "voiceCount", {}, voicesAttachment);
    setupChoiceSlider (masterOctaveDial, masterOctaveLabel, "Octave", "Octave", "masterOctave", {}, masterOctaveAttachment);
    setupChoiceSlider (pitchBendDial, pitchBendLabel, "Pitch Bend", "Pitch Bend", "pitchBendRange", "semitone",
                       pitchBendAttachment);
    setupMillisecondsSlider (padGlideDial, padGlideLabel, "Glide", "Pad Glide", "padGlide", padGlideAttachment);
    setupMillisecondsSlider (padReturnDial, padReturnLabel, "Return", "Pad Return", "padReturn", padReturnAttachment);

    harmonicBank.onStatus = status;
    mainPage.addAndMakeVisible (harmonicBank);
    fxPanel.onStatus = status;
    mainPage.addAndMakeVisible (fxPanel);
    performancePanel.onStatus = status;
    mainPage.addAndMakeVisible (performancePanel);

    mainPage.addAndMakeVisible (randomButton);

    presetBar.onStatus = status;
    presetBar.registerControls (registrar);
    mainPage.addAndMakeVisible (presetBar);

    lfoPanel.onStatus = status;
    envPanel.onStatus = status;
    mainPage.addAndMakeVisible (lfoPanel);
    mainPage.addAndMakeVisible (envPanel);

    for (int i = 0; i < (int) pageTabs.size(); ++i)
    {
        auto& tab = pageTabs[(size_t) i];
        tab.onClick = [this, i]
        {
            presetBar.dismissPresetList();

            if (dropdown != nullptr)
                closeDropdown (0, -1);

            if (settingsPage.isVisible())
                showSettingsPage (false);

            showPage (i);
        };
        canvas.addChildComponent (tab, 0);
        registerHelp (tab, "Page", "action.pageTab", {});
    }

    messageStrip.setJustificationType (juce::Justification::centredLeft);
    messageStrip.setInterceptsMouseClicks (false, false);
    messageStrip.setText (getIdleHelpText(), juce::dontSendNotification);
    canvas.addAndMakeVisible (messageStrip);

    for (TabbedPanel* panel : { (TabbedPanel*) &lfoPanel, (TabbedPanel*) &envPanel,
                                (TabbedPanel*) &fxPanel, (TabbedPanel*) &performancePanel })
        panel->registerControls (registrar, linker);
}

void TessavinAudioProcessorEditor::layoutComponents()
{
    mainPage.setBounds (0, 0, layout->width, layout->height);
    settingsPage.setBounds (0, 0, layout->width, layout->height);

    randomButton.setBounds (layout->randomButton);
    presetBar.setBounds (layout->presetBar);
    settingsButton.setBounds (layout->settingsButton);

    presetBar.listBottomLimit = layout->dropdownBottom;

    for (TabbedPanel* panel : { (TabbedPanel*) &fxPanel, (TabbedPanel*) &lfoPanel,
                                (TabbedPanel*) &performancePanel, (TabbedPanel*) &envPanel })
        panel->menuBottomLimit = layout->panelMenuBottom;

    const auto n = layout->getNumPages();
    const auto& area = layout->pageTabs;
    const auto tabWidth = (area.getWidth() - 4 * n + 4) / n;

    for (int i = 0; i < (int) pageTabs.size(); ++i)
        pageTabs[(size_t) i].setBounds (area.getX() + i * (tabWidth + 4), area.getY(), tabWidth, area.getHeight());

    for (auto& list : slotComponents)
        list.clearQuick();

    placeInSlot (0, harmonicBank, 18, 54, 330, 442, true);
    placeInSlot (3, performancePanel, 371, 54, 330, 510, true);
    placeInSlot (5, lfoPanel, 724, 54, 330, 368, true);
    placeInSlot (6, envPanel, 724, 434, 330, 360, true);
    placeInSlot (7, fxPanel, 1077, 54, 260, 368, true);

    showPage (currentPage);
}

void TessavinAudioProcessorEditor::showSettingsPage (bool show)
{
    presetBar.dismissPresetList();

    if (dropdown != nullptr)
        closeDropdown (0, -1);

    mainPage.setVisible (! show);
    settingsPage.setVisible (show);
    lookAndFeel.showingSettings = show;

    for (int i = 0; i < (int) pageTabs.size(); ++i)
        pageTabs[(size_t) i].setToggleState (i == currentPage && ! show, juce::dontSendNotification);

    updateSettingsButtonImage();
    announcement.clear();
    refreshMessageStrip();
    canvas.repaint();
}

void TessavinAudioProcessorEditor::updateModeControls()
{
    showSettingsPage (false);

    const auto kind = getLayoutKind();
    const auto phone = kind == 2;

    keyboardMode = kind == 1;
    showAudition = juce::JUCEApplicationBase::isStandaloneApp() && kind == 0;
    lookAndFeel.faceplateLayout = ! phone;

    // On a phone the pages let clicks through to the gear, which sits below them.
    mainPage.setInterceptsMouseClicks (! phone, true);
    settingsPage.setInterceptsMouseClicks (! phone, true);

    if (phone)
        settingsButton.toBack();
    else
        settingsButton.toFront (false);

    applyColourScheme();
}

void TessavinAudioProcessorEditor::closeDropdown (int, int)
{
    if (dropdown == nullptr)
        return;

    dropdown->setVisible (false);
    mainPage.removeChildComponent (dropdown.get());
    dropdown.reset();
}
