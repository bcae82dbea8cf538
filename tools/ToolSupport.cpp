#include "tools/ToolSupport.h"

#include "editor/TessavinAudioProcessorEditor.h"
#include "plugin/PresetLibrary.h"
#include "panels/TabbedPanel.h"
#include "plugin/TessavinAudioProcessor.h"

void endApplication (int exitCode, bool quit)
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
    {
        app->setApplicationReturnValue (exitCode);

        if (quit)
            juce::JUCEApplicationBase::quit();
    }
}

// The preset strip's list is the one combo box among the strip's children.
static juce::ComboBox* presetList (TessavinAudioProcessorEditor& editor)
{
    for (auto* child : editor.presetBar.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return box;

    return nullptr;
}

bool presetStripShows (TessavinAudioProcessorEditor& editor, int index)
{
    if (auto* box = presetList (editor))
        return box->getSelectedId() == index + 1;

    const auto& all = editor.processor.presetLibrary.all;
    return juce::isPositiveAndBelow (index, all.size()) && all.getReference (index).id == editor.processor.currentPresetId;
}

void choosePresetInStrip (TessavinAudioProcessorEditor& editor, int index)
{
    if (auto* box = presetList (editor))
    {
        if (box->getSelectedId() != index + 1)
            box->setSelectedId (index + 1, juce::sendNotificationSync);
        else if (box->onChange != nullptr)
            box->onChange();

        return;
    }

    // A strip without a list: apply the preset as choosing it would.
    auto& processor = editor.processor;

    if (processor.presetLibrary.applyByIndex (index))
    {
        const auto& entry = processor.presetLibrary.all.getReference (index);
        processor.currentPresetId = entry.id;
        processor.currentPresetIsUser = ! entry.isFactory;
    }
}

void clickPanelTab (TabbedPanel& panel, int tab)
{
    if (! juce::isPositiveAndBelow (tab, panel.getNumTabs()))
        return;

    // The tab's own click handler, run at once as a click would run it.
    auto& button = panel.getTab (tab);

    if (button.onClick != nullptr)
        button.onClick();
}
