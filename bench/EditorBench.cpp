// What the open editor costs: its 30 Hz timers, and the painting of what each
// tick invalidates, as a window would paint it. Run by hand; CI only builds it.
//
// Each case runs the editor (desktop layout, scale 1, the size of the
// standalone window) for a few hundred ticks of the editor's and the panels'
// timers, with the processor rendering a thirtieth of a second of audio
// between ticks (not timed). "cpuPercent" is the editor's CPU time per second
// of editor time, in percent of one core; "paintedPixels" the invalidated area
// per tick and "rectangles" the rectangles it is made of (a window copies each
// one to the screen on its own). The audio runs on the vector build the process starts on
// (TESSAVIN_INSTRUCTION_SET, see the label); the editor's own work does not
// depend on it.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TessavinAudioProcessorEditor.h"
#include "engine/dsp/InstructionSetChoice.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/editor/EditorTimers.h"
#include "tests/editor/RepaintRecorder.h"

#include <ctime>
#include <memory>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int ticksPerSecond = 30;
    constexpr int warmUpTicks = 30;
    constexpr int measuredTicks = 300;
    constexpr int numVoices = 16;

    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    void setParameter (TessavinAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** The processor, its editor as a host opens it, and the audio between ticks. */
    struct OpenEditor
    {
        OpenEditor (int theme, bool playing)
        {
            processor = std::make_unique<TessavinAudioProcessor>();   // the start sound: its LFOs move every band
            processor->theme = theme;
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);

            if (playing)
            {
                setParameter (*processor, "voiceCount", 5.0f);   // "16"
                setParameter (*processor, "mono", 0.0f);
                setParameter (*processor, "sustain", 1.0f);

                for (int i = 0; i < numVoices; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, 0.8f), 0);
            }

            editor.reset (static_cast<TessavinAudioProcessorEditor*> (processor->createEditor()));
            recorder = &RepaintRecorder::attachTo (*editor);
            image = juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        }

        ~OpenEditor()
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
            processor.reset();
        }

        /** A thirtieth of a second of audio. */
        void renderAudio()
        {
            for (pending += sampleRate / ticksPerSecond; pending >= blockSize; pending -= blockSize)
            {
                processor->processBlock (buffer, midi);
                midi.clear();
            }
        }

        /** One tick of every timer the editor runs, and the painting of what it invalidated. */
        void tick()
        {
            tickEditorTimers (*editor);

            for (const auto& r : recorder->getInvalidArea())
                paintedPixels += (double) r.getWidth() * (double) r.getHeight();

            paintedRectangles += recorder->getInvalidArea().getNumRectangles();

            recorder->paintInvalidArea (image);
        }

        std::unique_ptr<TessavinAudioProcessor> processor;
        std::unique_ptr<TessavinAudioProcessorEditor> editor;
        RepaintRecorder* recorder = nullptr;
        juce::Image image;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        double pending = 0.0;
        double paintedPixels = 0.0;
        double paintedRectangles = 0.0;
    };

    /** Arguments: the theme (0 Light, 1 Dark, 2 Cobalt, 3 Hardware) and 0 idle or 1 with 16 voices. */
    void runOpenEditor (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        OpenEditor open ((int) state.range (0), state.range (1) != 0);

        for (int i = 0; i < warmUpTicks; ++i)
        {
            open.renderAudio();
            open.tick();
        }

        open.paintedPixels = 0.0;
        open.paintedRectangles = 0.0;
        double cpu = 0.0;
        int ticks = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            open.renderAudio();
            state.ResumeTiming();

            const auto start = threadCpuSeconds();
            open.tick();
            cpu += threadCpuSeconds() - start;
            ++ticks;
        }

        const auto editorSeconds = (double) ticks / ticksPerSecond;
        state.counters["cpuPercent"] = 100.0 * cpu / editorSeconds;
        state.counters["paintedPixels"] = open.paintedPixels / juce::jmax (1, ticks);
        state.counters["rectangles"] = open.paintedRectangles / juce::jmax (1, ticks);
        state.SetLabel (juce::String (Palette::getScheme ((int) state.range (0)).name
                                      + juce::String (state.range (1) != 0 ? ", 16 voices" : ", idle")
                                      + ", audio on " + InstructionSetChoice::nameOf (PartialKernels::getInstructionSet())).toStdString());
    }
    BENCHMARK (runOpenEditor)
        ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
        ->Iterations (measuredTicks)
        ->Unit (benchmark::kMillisecond);
}
