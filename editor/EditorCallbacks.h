#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The callbacks through which the panels talk to the editor: they report
// edits to the message strip, declare their controls for the hover help, and
// give a dial's name label the dial's help.

/** A control's value as display text. */
using ValueFormatter = std::function<juce::String (double value)>;

/** Reports an action in the message strip: the message and its help key. */
using StatusCallback = std::function<void (const juce::String& text, const juce::String& helpKey)>;

/** Declares a control: the control, its on-screen name, its help key and an optional formatter. */
using ControlRegistrar = std::function<void (juce::Component& control, const juce::String& label,
                                             const juce::String& helpKey, ValueFormatter formatter)>;

/** Gives a dial's name label the dial's help entry. */
using LabelLinker = std::function<void (juce::Label& label, juce::Slider& slider)>;
