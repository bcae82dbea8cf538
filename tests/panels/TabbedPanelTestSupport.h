#pragma once

// Tabbed panels under test over a real processor's parameter tree: a parent that
// target lists open in, the status messages posted, change gestures counted,
// and hand-built mouse events.

#include <gtest/gtest.h>

#include "panels/TabbedPanel.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/editor/EditorTestFixture.h"

#include <memory>
#include <vector>

/** Counts a parameter's change gestures and value changes. */
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter* watched) : parameter (watched)
    {
        parameter->addListener (this);
    }

    ~GestureCounter() override { parameter->removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
            ++begins;
        else
            ++ends;

        open += starting ? 1 : -1;
        everUnbalanced = everUnbalanced || open < 0 || open > 1;
    }

    juce::AudioProcessorParameter* parameter;
    int values = 0, begins = 0, ends = 0, open = 0;
    bool everUnbalanced = false;
};

/** What the panel reported to the message strip. */
struct Status
{
    juce::String text, key;
};

/** A panel of type P in a parent component, reporting into `posted`. */
template <typename P>
struct PanelUnderTest
{
    PanelUnderTest (int width = 330, int height = 368)
    {
        parent.setBounds (0, 0, 700, 600);
        parent.addAndMakeVisible (*panel);
        panel->setBounds (20, 40, width, height);
        panel->onStatus = [this] (const juce::String& text, const juce::String& key) { posted.push_back ({ text, key }); };
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** The menu bound to a parameter. */
    TabbedPanel::Menu& menu (const juce::String& id)
    {
        for (int i = 0; i < panel->getNumMenus(); ++i)
            if (panel->getMenu (i).paramId == id)
                return panel->getMenu (i);

        ADD_FAILURE() << "no menu for " << id;
        return panel->getMenu (0);
    }

    /** The dial bound to a parameter (found by its attachment's parameter). */
    TabbedPanel::DialSlider& dial (const juce::String& description)
    {
        for (int i = 0; i < panel->getNumDials(); ++i)
            if (panel->getDial (i).description == description)
                return panel->getDial (i);

        ADD_FAILURE() << "no dial " << description;
        return panel->getDial (0);
    }

    TessavinAudioProcessor processor;
    juce::Component parent;
    std::unique_ptr<P> panel = std::make_unique<P> (processor);
    std::vector<Status> posted;
};

/** A mouse event on a component at a point, pressed at another, from a mouse source. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> pressedAt, juce::MouseInputSource source)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, pressedAt, now, 1, false);
}

inline juce::MouseInputSource mainMouse()
{
    return juce::Desktop::getInstance().getMainMouseSource();
}
