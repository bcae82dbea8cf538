// Pictures of the envelope, effects and LFO panels for a person to look at:
// every tab in every colour scheme inside the editor, on the faceplate and on
// the phone layouts. Disabled in the normal run; run with
// --gtest_also_run_disabled_tests --gtest_filter='TabbedPanelRenders.*'
// and TESSAVIN_RENDER_DIR set to the folder for the PNG files.

#include "plugin/ParameterLayout.h"
#include "tests/editor/EditorTestFixture.h"
#include "tests/panels/RenderOutput.h"

#include <cmath>

namespace
{
    void setPlain (TessavinAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Something on every page: each LFO another kind of shape, routes, a synced LFO, a reverb option. */
    void preparePatch (TessavinAudioProcessor& processor)
    {
        setPlain (processor, "lfo2Waveform", 7.0f);   // Stepped
        setPlain (processor, "lfo3Waveform", 4.0f);   // Random
        setPlain (processor, "lfo4Waveform", 6.0f);   // Drawn
        setPlain (processor, "lfo3Sync", 1.0f);
        setPlain (processor, "lfo2Target1", (float) modOddEven);
        setPlain (processor, "env3Target1", (float) modMasterLfoSpeed);
        setPlain (processor, "reverbMode", 4.0f);

        for (int i = 0; i < 16; ++i)
            processor.setSteppedShapeStep (1, i, std::sin ((float) i * 0.7f) * 0.9f);

        for (int i = 0; i < 128; ++i)
            processor.setDrawnShapePoint (3, i, std::sin ((float) i * 0.1f) * 0.8f);

        processor.noteSeconds = 0.8;   // a note held into the sustain
    }

    void showTab (TessavinAudioProcessorEditor& editor, int tab)
    {
        for (TabbedPanel* panel : { (TabbedPanel*) &editor.lfoPanel, (TabbedPanel*) &editor.envPanel,
                                    (TabbedPanel*) &editor.fxPanel })
        {
            panel->setCurrentTab (juce::jmin (tab, panel->getNumTabs() - 1));
            panel->timerCallback();
        }
    }
}

TEST (TabbedPanelRenders, DISABLED_EveryTabInEveryScheme)
{
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        EditorUnderTest test (theme);
        auto& editor = *test.editor;
        preparePatch (*test.processor);

        // The three panels' column of the desktop canvas, one picture per tab.
        for (int tab = 0; tab < 5; ++tab)
        {
            showTab (editor, tab);
            juce::Image image (juce::Image::RGB, 1355, 854, true);
            {
                juce::Graphics g (image);
                editor.canvas.paintEntireComponent (g, false);
            }
            writePng (image.getClippedImage ({ 700, 40, 655, 770 }),
                      "panels-" + juce::String (Palette::getScheme (theme).name) + "-tab" + juce::String (tab));
        }
    }
}

TEST (TabbedPanelRenders, DISABLED_PhoneLayouts)
{
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        for (const auto* layout : { &getPortraitLayout(), &getLandscapeLayout() })
        {
            EditorUnderTest test (theme);
            auto& editor = *test.editor;
            preparePatch (*test.processor);
            editor.lookAndFeel.faceplateLayout = false;   // a phone shows no faceplate
            editor.setLayout (layout);
            editor.sendLookAndFeelChange();

            for (int page = 1; page < layout->getNumPages(); ++page)
            {
                editor.showPage (page);

                for (int tab = 0; tab < 2; ++tab)
                {
                    showTab (editor, tab * 2);
                    juce::Image image (juce::Image::RGB, layout->width, layout->height, true);
                    {
                        juce::Graphics g (image);
                        editor.canvas.paintEntireComponent (g, false);
                    }
                    writePng (image, "panels-" + juce::String (Palette::getScheme (theme).name) + "-"
                                         + juce::String (layout->width) + "-page" + juce::String (page)
                                         + "-tab" + juce::String (tab * 2));
                }
            }
        }
    }
}
