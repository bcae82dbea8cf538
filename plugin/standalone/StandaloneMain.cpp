// The standalone application's entry point: the framework's own, with one
// step before it. The framework's application reads its settings file
// ("~/.config/Tessavin.settings") first thing, and its XML reader descends
// one call per level: a file nested 50,000 levels deep crashed every start,
// and stayed there to crash the next. An unreadable file is moved aside first.

#include <juce_events/juce_events.h>

#include "plugin/SettingsFile.h"

#include <iostream>

// The framework's standalone application (juce_audio_plugin_client_Standalone.cpp).
juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    if (! setAsideUnreadableStandaloneSettings())
        std::cerr << "Tessavin: " << getStandaloneSettingsFile().getFullPathName() << " cannot be read and cannot be moved aside;"
                  << " the audio settings start from their defaults if it can be read at all" << std::endl;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
