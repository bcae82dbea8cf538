#pragma once

// Builds editors the way a host does and paints them headless into images.

#include <gtest/gtest.h>

#include "editor/TessavinAudioProcessorEditor.h"
#include "plugin/TessavinAudioProcessor.h"

#include <memory>

/** A processor with its editor, deleted in the order a host deletes them. */
struct EditorUnderTest
{
    explicit EditorUnderTest (int theme = 3)
    {
        processor = std::make_unique<TessavinAudioProcessor>();
        processor->theme = theme;
        editor.reset (static_cast<TessavinAudioProcessorEditor*> (processor->createEditor()));
    }

    ~EditorUnderTest()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());

        editor.reset();
        processor.reset();
    }

    /** Deletes the editor now, as a host closing its window. */
    void closeEditor()
    {
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    std::unique_ptr<TessavinAudioProcessor> processor;
    std::unique_ptr<TessavinAudioProcessorEditor> editor;
};

/** Paints a component (at design size) into an RGB image at a scale. */
inline juce::Image paintComponent (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

namespace juce
{
    // The framework's own step of its message loop (the program runs without
    // modal loops, so there is no public dispatch-until call).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Delivers every message already posted, so asynchronous calls get their turn. */
inline void runPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
