// What the open editor repaints on each tick of its timers, counted as a
// window would collect it: nothing when nothing changed, only the moving part
// of what moved, nothing for what is hidden; and what a window shows after
// many partial repaints is what a fresh painting shows.

#include "tests/editor/EditorTestFixture.h"
#include "tests/editor/EditorTimers.h"
#include "tests/editor/RepaintRecorder.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** An open editor whose repaints are recorded, with audio rendered between ticks. */
    struct RecordedEditor : EditorUnderTest
    {
        explicit RecordedEditor (int theme, float scale = 1.0f) : EditorUnderTest (theme), paintScale (scale)
        {
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            recorder = &RepaintRecorder::attachTo (*editor);
            setSize (editor->getWidth(), editor->getHeight());
        }

        /** Sizes the editor and the window's picture of it (the whole of it to be painted). */
        void setSize (int width, int height)
        {
            editor->setSize (width, height);
            editor->repaint();
            window = juce::Image (juce::Image::RGB, juce::roundToInt ((float) width * paintScale),
                                  juce::roundToInt ((float) height * paintScale), true);
        }

        void setParameter (const juce::String& id, float value)
        {
            auto* parameter = processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        void playChord (int notes)
        {
            setParameter ("voiceCount", 5.0f);   // "16"
            setParameter ("sustain", 1.0f);

            for (int i = 0; i < notes; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, 0.8f), 0);
        }

        /** A thirtieth of a second of audio, as runs between two ticks. */
        void renderAudio()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int i = 0; i < 3; ++i)
            {
                processor->processBlock (buffer, midi);
                midi.clear();
            }
        }

        /** One tick of the timers, and the window painting what it invalidated. */
        void tickAndPaint()
        {
            tickEditorTimers (*editor);
            recorder->paintInvalidArea (window, paintScale);
        }

        /** Ticks without audio until the display has caught up (the pad shows its
            parameters again six ticks after the audio stops). */
        void settle()
        {
            for (int i = 0; i < 8; ++i)
                tickAndPaint();
        }

        juce::Rectangle<int> areaOf (juce::Component& c) const
        {
            return editor->getLocalArea (&c, c.getLocalBounds());
        }

        juce::String describeInvalidArea() const
        {
            juce::StringArray rectangles;

            for (const auto& r : recorder->getInvalidArea())
                rectangles.add (r.toString());

            return rectangles.joinIntoString ("; ");
        }

        float paintScale;
        RepaintRecorder* recorder = nullptr;
        juce::Image window;
        juce::MidiBuffer midi;
    };

    /** Pixels whose colour differs by more than a tolerance in any channel. */
    int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                    || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                    ++count;
            }
        }

        return count;
    }

    const char* themeName (int theme) { return Palette::getScheme (theme).name; }
}

TEST (EditorRepaint, ATickWithNothingChangedRepaintsNothing)
{
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        RecordedEditor open (theme);
        open.playChord (4);
        open.renderAudio();
        open.settle();

        // No audio ran since the last tick: nothing the editor shows has moved.
        open.recorder->clear();
        tickEditorTimers (*open.editor);
        EXPECT_TRUE (open.recorder->getInvalidArea().isEmpty()) << themeName (theme) << ": " << open.describeInvalidArea();
    }
}

TEST (EditorRepaint, AMovingLfoRepaintsOnlyAroundItsMarker)
{
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        // The plain sound: only the master LFO moves, and it moves no band.
        RecordedEditor open (theme);
        open.processor->resetPatchParameters();
        open.setParameter ("lfoSpeed", 2.0f);

        for (int band = 0; band < HarmonicBank::numBands; ++band)
            open.processor->setBandLfoDepth (band, 0.0f);

        open.renderAudio();
        open.settle();

        auto& display = open.editor->lfoPanel.pages[0].display;
        const auto displayArea = open.areaOf (display);

        for (int tick = 0; tick < 5; ++tick)
        {
            open.renderAudio();
            open.recorder->clear();
            tickEditorTimers (*open.editor);

            const auto& invalid = open.recorder->getInvalidArea();
            ASSERT_FALSE (invalid.isEmpty()) << themeName (theme);
            EXPECT_TRUE (displayArea.contains (invalid.getBounds())) << themeName (theme) << ": " << open.describeInvalidArea();

            // The marker's old and new places, not the whole wave.
            juce::int64 pixels = 0;
            for (const auto& r : invalid)
                pixels += (juce::int64) r.getWidth() * r.getHeight();
            EXPECT_LT (pixels, (juce::int64) displayArea.getWidth() * displayArea.getHeight() / 2) << themeName (theme);

            open.recorder->paintInvalidArea (open.window);
        }
    }
}

TEST (EditorRepaint, HiddenPartsDoNoWorkAndPaintNothing)
{
    // The start sound moves every band and the master LFO; the settings page hides them.
    RecordedEditor open (3);
    open.editor->showSettingsPage (true);
    open.renderAudio();
    open.settle();
    const auto bankRepaints = open.editor->harmonicBank.liveRepaints;

    for (int tick = 0; tick < 5; ++tick)
    {
        open.renderAudio();
        open.recorder->clear();
        tickEditorTimers (*open.editor);
        EXPECT_TRUE (open.recorder->getInvalidArea().isEmpty()) << open.describeInvalidArea();
    }

    EXPECT_EQ (open.editor->harmonicBank.liveRepaints, bankRepaints);

    // Back on the main page the bank follows the sound again.
    open.editor->showSettingsPage (false);
    open.renderAudio();
    open.tickAndPaint();
    EXPECT_GT (open.editor->harmonicBank.liveRepaints, bankRepaints);
}

TEST (EditorRepaint, AWindowPaintedOnlyWhereTicksInvalidatedShowsAFreshPainting)
{
    // Sixteen voices of the start sound: the bands, the LFO marker, the envelope's
    // live dot and the limiter all move, and each repaints only part of itself.
    // The editor at its design size paints at a scale of 1, where the bank's strips
    // come from pictures; the others paint at fractional scales.
    for (const auto& [theme, scale] : { std::pair (0, 1.0f), std::pair (1, 1.0f), std::pair (2, 1.0f),
                                        std::pair (3, 1.0f), std::pair (3, 0.8f), std::pair (0, 1.25f) })
    {
        RecordedEditor open (theme, scale);
        open.setSize (1355, 854);
        open.playChord (16);

        for (int tick = 0; tick < 40; ++tick)
        {
            open.renderAudio();
            open.tickAndPaint();
        }

        // A stale marker or strip would differ by far more than the renderer's rounding
        // at the edges of a clip.
        const auto fresh = paintComponent (*open.editor, scale);
        EXPECT_EQ (countDifferentPixels (open.window, fresh, 8), 0) << themeName (theme) << " at " << scale;
    }
}

TEST (EditorRepaint, TheBackdropIsDrawnOnceAndIsTheCanvasPainting)
{
    for (int theme = 0; theme < Palette::numSchemes; ++theme)
    {
        RecordedEditor open (theme);
        auto& editor = *open.editor;
        open.renderAudio();
        open.settle();

        // Ticks with the whole sound moving draw the backdrop from its picture.
        const auto renders = editor.canvasBackdrop.renderCount;

        for (int tick = 0; tick < 10; ++tick)
        {
            open.renderAudio();
            open.tickAndPaint();
        }

        EXPECT_EQ (editor.canvasBackdrop.renderCount, renders) << themeName (theme);

        // The picture is the canvas's own painting, on either page and at any scale
        // (to the renderer's rounding); a change of page draws it anew.
        for (const bool settings : { false, true })
        {
            editor.showSettingsPage (settings);

            for (const float scale : { 1.0f, 1.5f, 0.7f })
            {
                const auto w = juce::roundToInt ((float) editor.canvas.getWidth() * scale);
                const auto h = juce::roundToInt ((float) editor.canvas.getHeight() * scale);
                juce::Image cached (juce::Image::RGB, w, h, true), direct (juce::Image::RGB, w, h, true);

                {
                    juce::Graphics g (cached);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    editor.paintCanvasFromCache (g);
                }
                {
                    juce::Graphics g (direct);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    editor.paintCanvas (g);
                }

                EXPECT_EQ (countDifferentPixels (cached, direct, 1), 0)
                    << themeName (theme) << (settings ? " settings" : " main") << " at " << scale;
            }
        }

        EXPECT_GT (editor.canvasBackdrop.renderCount, renders) << themeName (theme);
    }
}
