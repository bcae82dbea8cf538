// Legibility measured from rendered pictures of the whole editor, in every
// theme, layout and page: every label, button and link against what is painted
// behind it, and
// every tab row's selected tab against the others.
//
// Set TESSAVIN_CONTRAST_REPORT to print every figure and the worst of each view.

#include "tests/editor/EditorTestFixture.h"
#include "tests/editor/Legibility.h"
#include "tests/editor/EditorViews.h"

#include <functional>
#include <iostream>

namespace
{
    constexpr float scale = 2.0f;   // glyph stems several pixels wide, so their cores are whole pixels
    constexpr double textMinimum = 4.5;
    constexpr double stateMinimum = 3.0;

    bool wantsReport() { return juce::SystemStats::getEnvironmentVariable ("TESSAVIN_CONTRAST_REPORT", {}).isNotEmpty(); }

    void collect (juce::Component& parent, std::vector<juce::Component*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            found.push_back (child);
            collect (*child, found);
        }
    }

    /** The text a component draws, with the colour ids that colour it; empty for none. */
    std::pair<juce::String, std::vector<int>> textOf (TessavinAudioProcessorEditor& editor, juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return { label->getText(), { juce::Label::textColourId } };

        if (auto* link = dynamic_cast<juce::HyperlinkButton*> (&c))
            return { link->getButtonText(), { juce::HyperlinkButton::textColourId } };

        // A legend printed on the faceplate is part of the picture, not drawn text.
        if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && ! editor.lookAndFeel.isLegendPrinted (*button))
            return { button->getButtonText(), { juce::TextButton::textColourOffId, juce::TextButton::textColourOnId } };

        return {};
    }

    /** The labels, buttons and links that show text on the canvas; a transparent text
        is a legend the faceplate prints. */
    std::vector<juce::Component*> shownTexts (TessavinAudioProcessorEditor& editor)
    {
        std::vector<juce::Component*> all;
        collect (editor.canvas, all);
        std::vector<juce::Component*> texts;

        for (auto* c : all)
        {
            const auto [text, ids] = textOf (editor, *c);

            if (text.isNotEmpty() && ! c->findColour (ids.back()).isTransparent() && Legibility::isShownIn (*c, editor.canvas)
                && ! Legibility::shownArea (*c, editor.canvas).isEmpty())
                texts.push_back (c);
        }

        return texts;
    }

    /** Paints the canvas with the given components' texts made transparent, then restores them. */
    juce::Image paintWithoutTexts (TessavinAudioProcessorEditor& editor, const std::vector<juce::Component*>& components)
    {
        struct Saved { juce::Component* component; int id; bool specified; juce::Colour colour; };
        std::vector<Saved> saved;

        for (auto* c : components)
        {
            for (const auto id : textOf (editor, *c).second)
            {
                saved.push_back ({ c, id, c->isColourSpecified (id), c->findColour (id) });
                c->setColour (id, juce::Colours::transparentBlack);
            }
        }

        auto image = paintComponent (editor.canvas, scale);

        for (const auto& s : saved)
        {
            if (s.specified)
                s.component->setColour (s.id, s.colour);
            else
                s.component->removeColour (s.id);
        }

        return image;
    }

    juce::String describe (const juce::String& what, const Legibility::TextMeasure& m)
    {
        return what + ": " + juce::String (m.contrast, 2) + ":1, text #" + m.text.toDisplayString (false)
             + " on #" + m.behind.toDisplayString (false);
    }

    /** A row of tabs: the buttons, how to select one, and whether its legend is printed on the faceplate. */
    struct TabRow
    {
        juce::String name;
        std::vector<juce::TextButton*> tabs;
        std::function<void (int)> select;
        int selected = -1;
    };

    std::vector<TabRow> shownTabRows (TessavinAudioProcessorEditor& editor)
    {
        std::vector<TabRow> rows;

        // An open preset list covers the page: its own tabs are the only ones to see.
        if (auto* list = editor.presetBar.openList.get(); list != nullptr && list->areTabsShown())
        {
            rows.push_back ({ "preset list tabs", { &list->getSystemTab(), &list->getUserTab() },
                              [list] (int i) { list->setShowingUser (i == 1); }, list->isShowingUser() ? 1 : 0 });
            return rows;
        }

        TabRow pages { "page tabs", {}, [&editor] (int i) { editor.showPage (i); }, -1 };

        for (auto& tab : editor.pageTabs)
            if (Legibility::isShownIn (tab, editor.canvas))
            {
                if (tab.getToggleState())
                    pages.selected = (int) pages.tabs.size();

                pages.tabs.push_back (&tab);
            }

        if (pages.tabs.size() > 1 && pages.selected >= 0)
            rows.push_back (pages);

        for (auto* panel : { (TabbedPanel*) &editor.lfoPanel, (TabbedPanel*) &editor.envPanel, (TabbedPanel*) &editor.fxPanel })
        {
            if (! Legibility::isShownIn (*panel, editor.canvas) || panel->getNumTabs() < 2)
                continue;

            TabRow row { panel->title + " tabs", {}, [panel] (int i) { panel->setCurrentTab (i); }, panel->currentTab };

            for (int i = 0; i < panel->getNumTabs(); ++i)
                row.tabs.push_back (&panel->getTab (i));

            rows.push_back (row);
        }

        return rows;
    }

    /** The worst figure of each view, printed on request. */
    struct Worst
    {
        double value = 100.0;
        juce::String what;

        void take (double v, const juce::String& w)
        {
            if (v < value)
            {
                value = v;
                what = w;
            }
        }
    };
}

//==============================================================================
TEST (Legibility, EveryLabelButtonAndLinkReadsAgainstWhatIsPaintedBehindIt)
{
    int measured = 0;

    forEveryView ([&measured] (const EditorView& shown)
    {
        auto& editor = shown.editor();
        const auto view = shown.describe();
        const auto texts = shownTexts (editor);
        const auto with = paintComponent (editor.canvas, scale);
        const auto without = paintWithoutTexts (editor, texts);
        Worst worstLabel, worstOther;

        for (auto* c : texts)
        {
            const auto text = textOf (editor, *c).first;
            const auto area = Legibility::toPixels (Legibility::shownArea (*c, editor.canvas), scale);
            const auto m = Legibility::measureText (with, without, area);
            const auto what = describe ("\"" + text.substring (0, 40) + "\"", m);

            EXPECT_TRUE (m.drawn) << view << ": \"" << text << "\" draws nothing";
            EXPECT_GE (m.contrast, textMinimum) << view << ": " << what;
            (dynamic_cast<juce::Label*> (c) != nullptr ? worstLabel : worstOther).take (m.contrast, what);
            ++measured;

            if (wantsReport())
                std::cout << "TEXT | " << view << " | " << (dynamic_cast<juce::Label*> (c) != nullptr ? "label" : "button")
                          << " | " << text << " | " << juce::String (m.contrast, 2) << "\n";
        }

        if (wantsReport())
            std::cout << "LABELS | " << view << " | " << texts.size() << " | " << worstLabel.what << " | " << worstOther.what << "\n";
    });

    EXPECT_GT (measured, 1000);
}

TEST (Legibility, TheSelectedTabStandsOutAndEveryTabReads)
{
    int rowsMeasured = 0;

    const auto measureRows = [&rowsMeasured] (TessavinAudioProcessorEditor& editor, const juce::String& view)
    {
        auto rows = shownTabRows (editor);

        if (rows.empty())
            return;

        // The texts of the tabs as they stand (one selected in each row).
        std::vector<juce::Component*> buttons;

        for (const auto& row : rows)
            buttons.insert (buttons.end(), row.tabs.begin(), row.tabs.end());

        const auto with = paintComponent (editor.canvas, scale);
        const auto without = paintWithoutTexts (editor, buttons);
        Worst worstText, worstState;

        for (auto& row : rows)
        {
            for (auto* tab : row.tabs)
            {
                const auto m = Legibility::measureText (with, without,
                                                        Legibility::toPixels (Legibility::shownArea (*tab, editor.canvas), scale));

                // A legend printed on the faceplate is part of the picture, not drawn text.
                if (editor.lookAndFeel.isLegendPrinted (*tab))
                    continue;

                EXPECT_TRUE (m.drawn) << view << ": " << row.name << " \"" << tab->getButtonText() << "\" draws nothing";
                const auto what = describe (row.name + " \"" + tab->getButtonText() + "\"", m);
                EXPECT_GE (m.contrast, textMinimum) << view << ": " << what;
                worstText.take (m.contrast, what);

                if (wantsReport())
                    std::cout << "TABTEXT | " << view << " | " << row.name << " " << tab->getButtonText() << " | "
                              << juce::String (m.contrast, 2) << "\n";
            }

            // Each tab selected in turn against each of the others.
            const auto original = row.selected;
            juce::Rectangle<int> span;

            for (auto* tab : row.tabs)
                span = span.isEmpty() ? Legibility::shownArea (*tab, editor.canvas)
                                      : span.getUnion (Legibility::shownArea (*tab, editor.canvas));

            for (size_t i = 0; i < row.tabs.size(); ++i)
            {
                row.select ((int) i);
                const auto picture = Legibility::paintArea (editor.canvas, span, scale);

                const auto fill = [&] (size_t t)
                {
                    const auto area = Legibility::shownArea (*row.tabs[t], editor.canvas).reduced (3) - span.getPosition();
                    return Legibility::commonColour (picture, Legibility::toPixels (area, scale));
                };

                for (size_t j = 0; j < row.tabs.size(); ++j)
                {
                    if (j == i)
                        continue;

                    const auto c = Legibility::contrast (fill (i), fill (j));
                    const auto what = row.name + " \"" + row.tabs[i]->getButtonText() + "\" #" + fill (i).toDisplayString (false)
                                    + " against \"" + row.tabs[j]->getButtonText() + "\" #" + fill (j).toDisplayString (false)
                                    + ": " + juce::String (c, 2) + ":1";
                    EXPECT_GE (c, stateMinimum) << view << ": " << what;
                    worstState.take (c, what);

                    if (wantsReport())
                        std::cout << "STATE | " << view << " | " << row.name << " | " << juce::String (c, 2) << "\n";
                }
            }

            row.select (original);
            ++rowsMeasured;
        }

        if (wantsReport())
            std::cout << "TABS | " << view << " | " << worstText.what << " | " << worstState.what << "\n";
    };

    forEveryView ([&measureRows] (const EditorView& shown)
    {
        auto& editor = shown.editor();
        const auto view = shown.describe();
        measureRows (editor, view);

        // The preset list's System and User tabs, open over the page.
        if (! editor.settingsPage.isVisible() && editor.currentPage == 0)
        {
            editor.presetBar.showPresetList();
            measureRows (editor, view + ", preset list");
            editor.presetBar.dismissPresetList();
            runPendingMessages();
        }
    });

    EXPECT_GT (rowsMeasured, 50);
}
