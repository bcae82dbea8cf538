#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A tab of a tab row: the page tabs, the panels' tabs and the preset list's
    System and User tabs. Its fill is exactly its colour, so a tab lit in the
    accent shows the accent that its text was chosen for (the framework's
    button washes every fill out a little), and its text keeps to the tab:
    five tabs share the effects panel's narrow width, where the framework's
    indents would cut "Reverb" short. A legend printed on the faceplate, or
    patched over, is the look-and-feel's to draw.
*/
class TabButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabButton)
};
