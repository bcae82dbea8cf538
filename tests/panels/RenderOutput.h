#pragma once

// Where the disabled picture tests write what they paint, for looking at:
// TESSAVIN_RENDER_DIR, or /tmp/tessavin-renders.

#include <juce_gui_basics/juce_gui_basics.h>

inline juce::File renderFolder()
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("TESSAVIN_RENDER_DIR", "/tmp/tessavin-renders"));
    folder.createDirectory();
    return folder;
}

/** Writes an image as <render folder>/<name>.png, replacing an older one. */
inline void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = renderFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
