// Pictures of the bank for a person to look at: every view in every layout
// mode and colour scheme, alone and inside the editor. Disabled in the normal
// run; run with --gtest_also_run_disabled_tests --gtest_filter='PanelRenders.*'
// and TESSAVIN_RENDER_DIR set to the folder for the PNG files.

#include "editor/TessavinLookAndFeel.h"
#include "panels/HarmonicBank.h"
#include "panels/PerformancePanel.h"
#include "plugin/HarmonicShapes.h"
#include "tests/RenderFixture.h"
#include "tests/editor/EditorTestFixture.h"
#include "tests/panels/RenderOutput.h"

#include <gtest/gtest.h>

namespace
{
    /** A patch that gives every view something to show: a saw, a formant, an edge, moved LFO bands. */
    void fillBands (RenderFixture& render)
    {
        auto& p = render.processor;

        for (int i = 0; i < 50; ++i)
        {
            render.setParameter (makeHarmonicParamId (i + 1), 100.0f / (float) (i + 1));
            p.levelsB[(size_t) i].store (i % 2 == 0 ? 0.8f / (float) (i / 2 + 1) : 0.0f);
            p.setBandLfoDepth (i, std::sin ((float) i * 0.3f) * 0.8f);
            p.setBandLfoPosition (i, (float) (i % 10) / 10.0f);
            p.setBandLfoSpeed (i, std::cos ((float) i * 0.2f) * 0.7f);
            p.setBandSpectralDepth (i, (float) i / 49.0f);
        }

        render.setParameter ("bandCount", 34.5f);
        render.setParameter ("spectralSlope", 8.0f);
        render.setParameter ("spectralBulk", 0.6f);
        render.setParameter ("spectralBulkPosition", 12.0f);
        render.setParameter ("spectralBulkWidth", 3.0f);
        render.setParameter ("morph", 0.3f);
        render.setParameter ("lfoDepthA", 0.4f);
        p.lfoPhaseFreeze.store (0.3);
        render.render (4096, RenderFixture::noteOn (48, 0.9f));
    }
}

TEST (PanelRenders, DISABLED_HarmonicBankInEveryViewModeAndScheme)
{
    RenderFixture render;
    render.usePlainPatch();
    fillBands (render);

    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        const auto& scheme = Palette::getScheme (theme);
        TessavinLookAndFeel lookAndFeel;
        lookAndFeel.scheme = &scheme;

        HarmonicBank bank (render.processor);
        bank.setLookAndFeel (&lookAndFeel);
        bank.setBounds (0, 0, 330, 442);

        // One sheet per layout mode: the six views side by side, the edge line showing.
        for (int mode : { 1, 0, 2 })
        {
            bank.setLayoutMode (mode);
            juce::Image sheet (juce::Image::RGB, 6 * 340, 442, true);
            juce::Graphics g (sheet);
            g.fillAll (scheme.get (theme == 3 ? Palette::Role::panel : Palette::Role::background));

            for (int view = 1; view <= 6; ++view)
            {
                bank.setViewMode (view);
                bank.edgeOverlay.activityTime = juce::Time::getMillisecondCounterHiRes() + 1000.0;
                for (int i = 0; i < 10; ++i)
                    bank.refreshLiveValues();

                const juce::Graphics::ScopedSaveState state (g);
                g.setOrigin ((view - 1) * 340, 0);
                bank.paintEntireComponent (g, false);
            }

            writePng (sheet, "bank-" + juce::String (scheme.name) + "-mode" + juce::String (mode));
        }

        bank.setLookAndFeel (nullptr);
    }
}

TEST (PanelRenders, DISABLED_BankAndPadInTheEditor)
{
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        EditorUnderTest editorUnderTest (theme);
        auto& editor = *editorUnderTest.editor;
        editor.setSize (1355, 854);
        writePng (paintComponent (editor), "editor-" + juce::String (Palette::getScheme (theme).name));

        // The keyboard mode's settings page carries the compact pad.
        editor.setKeyboardMode (true);
        editor.showSettingsPage (true);
        writePng (paintComponent (editor), "editor-keyboard-settings-" + juce::String (Palette::getScheme (theme).name));
    }
}

TEST (PanelRenders, DISABLED_PerformancePanelNormalAndCompact)
{
    RenderFixture render;
    render.usePlainPatch();
    render.setParameter ("performX", 0.3f);
    render.setParameter ("performY", 0.7f);
    render.setParameter ("performZ", 0.6f);
    render.setParameter ("performXTarget", (float) modMorph);
    render.setParameter ("performXDepth", 0.5f);
    render.setParameter ("performYTarget2", (float) modTilt);
    render.setParameter ("performZTarget", (float) modBands);

    // Flat and Hardware looks; the Hardware faceplate itself shows in the editor pictures.
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        const auto& scheme = Palette::getScheme (theme);
        TessavinLookAndFeel lookAndFeel;
        lookAndFeel.scheme = &scheme;
        lookAndFeel.faceplateLayout = theme != 3;   // Hardware as on a phone: its own widgets, no faceplate

        juce::Image sheet (juce::Image::RGB, 2 * 340, 520, true);
        juce::Graphics g (sheet);
        g.fillAll (scheme.get (Palette::Role::background));

        for (const bool compact : { false, true })
        {
            PerformancePanel panel (render.processor);
            panel.setLookAndFeel (&lookAndFeel);
            panel.setBounds (0, 0, 330, compact ? 400 : 510);
            panel.setCompact (compact);

            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (compact ? 340 : 0, 0);
            panel.paintEntireComponent (g, false);
            panel.setLookAndFeel (nullptr);
        }

        writePng (sheet, "pad-" + juce::String (scheme.name));
    }
}
