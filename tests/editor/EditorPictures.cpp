// Pictures of the whole editor, for looking at: every theme, both pages, every
// layout mode. Run by hand (it is disabled in the suite):
//   TESSAVIN_PICTURES=/tmp/pictures ./tessavin_tests --gtest_also_run_disabled_tests
//       --gtest_filter='EditorPictures.*'

#include "tests/editor/EditorViews.h"

TEST (EditorPictures, DISABLED_EveryThemePageAndLayout)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("TESSAVIN_PICTURES", {});

    if (folderName.isEmpty())
        GTEST_SKIP() << "TESSAVIN_PICTURES names no folder";

    const juce::File folder (folderName);
    folder.createDirectory();

    forEveryView ([&folder] (const EditorView& view)
    {
        auto& editor = view.editor();
        const auto name = juce::String (view.modeName) + "-" + Palette::getScheme (view.theme).name + "-"
                          + (view.settings ? juce::String ("settings") : "page" + juce::String (view.page)) + ".png";
        const auto write = [&folder, &editor] (const juce::String& fileName)
        {
            const auto file = folder.getChildFile (fileName);
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (paintComponent (editor.canvas), stream);
        };

        write (name);

        // The shape list, open over the page that shows the band strip.
        if (! view.settings && editor.layout->slots[1].page == view.page)
        {
            editor.openDropdown (1);
            write (name.replace (".png", "-shapes.png"));
            editor.closeDropdown (1, -1);
            runPendingMessages();
        }

        // The preset list open on a preset in the middle of the bank, a long
        // message in the strip, and the pad's puck in a corner.
        if (! view.settings && view.page == 0)
        {
            auto& bar = editor.presetBar;
            const auto middle = bar.comboBox.getNumItems() / 2;
            bar.comboBox.setSelectedId (middle, juce::sendNotificationSync);
            bar.showPresetList();
            editor.announce ("Loaded preset: (Pad) - An Extraordinarily Long Preset Name That Somebody Typed In One Go", {});
            write (name.replace (".png", "-presets.png"));
            bar.dismissPresetList();
            runPendingMessages();

            editor.announce ("Page: Sound", "action.pageTab");
            editor.performancePanel.pad.showParameters = true;

            for (const auto& [id, value] : { std::pair { "performX", 1.0f }, { "performY", 0.0f } })
                if (auto* parameter = view.test.processor->parameters.getParameter (id))
                    parameter->setValueNotifyingHost (value);

            write (name.replace (".png", "-edges.png"));
        }
    });
}
