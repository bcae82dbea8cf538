// Cutting the whole sound without a click: MIDI "all sound off" (controller
// 120) against "all notes off" (123), and a state loaded while notes sound,
// by a host that loads between blocks and by one that loads from another
// thread while its audio thread plays on.

#include "tests/AllocationCounter.h"
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"

#include <atomic>
#include <thread>

using namespace TestInstructionSets;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** A steady chord of ten partials that releases over a second, into a delay and a reverb with long tails. */
    void useRingingPatch (RenderFixture& fixture)
    {
        fixture.usePlainPatch();
        for (int band = 1; band <= 10; ++band)
            fixture.setParameter (makeHarmonicParamId (band), 100.0f / (float) band);

        const std::pair<const char*, float> values[] = {
            { "release", 1.0f }, { "delayLevel", 0.5f }, { "delayFeedback", 0.6f }, { "delayFree", 300.0f },
            { "delayMode", 0.0f }, { "reverbLevel", 0.5f }, { "reverbSize", 0.8f }, { "reverbDecay", 0.8f },
        };
        for (const auto& [id, value] : values)
            fixture.setParameter (id, value);
    }

    juce::MidiBuffer chordOn()
    {
        juce::MidiBuffer midi;
        for (const int note : { 48, 55, 60, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        return midi;
    }

    /** Two renders joined end to end. */
    juce::AudioBuffer<float> joined (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second)
    {
        juce::AudioBuffer<float> both (2, first.getNumSamples() + second.getNumSamples());
        for (int c = 0; c < 2; ++c)
        {
            both.copyFrom (c, 0, first, c, 0, first.getNumSamples());
            both.copyFrom (c, first.getNumSamples(), second, c, 0, second.getNumSamples());
        }
        return both;
    }

    /**
        No click from `from` on: no step between samples larger than the steady
        sound's own largest step (measured over the half second before `from`)
        plus one step of a fade of its peak over fadeLength samples.
    */
    ::testing::AssertionResult noClickFrom (const juce::AudioBuffer<float>& render, int from, int fadeLength)
    {
        const int steadyFrom = std::max (0, from - (int) rate / 2);
        const float steady = largestSampleStep (render, steadyFrom, from);
        const float level = std::max (peak (render, 0, steadyFrom, from - steadyFrom), peak (render, 1, steadyFrom, from - steadyFrom));
        const float around = largestSampleStep (render, from, render.getNumSamples());
        const float allowed = steady + level / (float) fadeLength + 1.0e-6f;
        if (around <= allowed)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a step of " << around << " where the sound's own reach "
                                             << steady << " (click score " << around / steady << ")";
    }

    /**
        Under every build: the ringing chord sounds for a second, then `event`
        happens to the fixture and `check` gets the render before it and the
        render of `after` samples from then on, which may carry MIDI.
    */
    template <typename Event, typename Check>
    void afterTheChord (int after, Event&& event, Check&& check)
    {
        for (const auto set : supportedSets())
        {
            const ScopedInstructionSet scoped (set);
            SCOPED_TRACE (nameOf (set));

            RenderFixture fixture (rate, blockSize);
            useRingingPatch (fixture);
            const auto before = fixture.render (blockSize * 94, chordOn());
            ASSERT_GT (peak (before, 0), 0.05f);

            juce::MidiBuffer midi;
            event (fixture, midi);
            check (fixture, before, fixture.render (after, midi));
        }
    }

    /** The state of a fresh processor with a factory preset applied. */
    juce::MemoryBlock stateOfPreset (const juce::String& name)
    {
        TessavinAudioProcessor source;
        for (int i = 0; i < source.presetLibrary.all.size(); ++i)
            if (source.presetLibrary.all[i].name.endsWith (name))
                source.presetLibrary.applyByIndex (i);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }
}

//==============================================================================
TEST (SoundCut, AllSoundOffCutsEveryVoiceAndEveryTailWithoutAClick)
{
    constexpr int at = 100;
    afterTheChord (2 * (int) rate,
                   [] (RenderFixture&, juce::MidiBuffer& midi) { midi.addEvent (juce::MidiMessage::allSoundOff (1), at); },
                   [] (RenderFixture& fixture, const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after)
    {
        const int fadeLength = fixture.processor.soundCut.getFadeLength();
        EXPECT_TRUE (noClickFrom (joined (before, after), before.getNumSamples(), fadeLength));

        // Voices, delay and reverb: all gone once the fade has run.
        EXPECT_TRUE (fixture.activeNotes().empty());
        EXPECT_GT (peak (after, 0, at, fadeLength / 2), 0.01f) << "the sound fades rather than stopping at once";
        EXPECT_LE (lastSoundingSample (after), at + fadeLength) << "something rings on after the cut";
    });
}

TEST (SoundCut, AllNotesOffReleasesAndLetsTheTailsRing)
{
    afterTheChord ((int) rate,
                   [] (RenderFixture&, juce::MidiBuffer& midi) { midi.addEvent (juce::MidiMessage::allNotesOff (1), 100); },
                   [] (RenderFixture& fixture, const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after)
    {
        EXPECT_TRUE (noClickFrom (joined (before, after), before.getNumSamples(), fixture.processor.soundCut.getFadeLength()));
        EXPECT_EQ (fixture.activeNotes().size(), 4u) << "the notes release over their second";

        // Half a second on, the release and the delay and reverb still sound.
        EXPECT_GT (peak (after, 0, 24000, 4800), 0.1f * peak (before, 0));
    });
}

TEST (SoundCut, ANoteRightAfterAllSoundOffStillSounds)
{
    RenderFixture fixture (rate, blockSize);
    useRingingPatch (fixture);
    fixture.render (blockSize * 20, chordOn());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::allSoundOff (1), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.8f), 200);
    const auto after = fixture.render (blockSize * 20, midi);
    EXPECT_EQ (fixture.activeNotes(), (std::vector<int> { 72 }));

    RenderFixture fresh (rate, blockSize);
    useRingingPatch (fresh);
    fresh.setParameter ("delayLevel", 0.0f);
    fresh.setParameter ("reverbLevel", 0.0f);
    const auto alone = fresh.render (blockSize * 20, RenderFixture::noteOn (72, 0.8f, 200));

    // Past the fade the note plays as it would alone (bar its delay and reverb, cleared with the cut).
    EXPECT_GT (peak (after, 0, 4800, 4800), 0.9f * peak (alone, 0, 4800, 4800));
}

TEST (SoundCut, AStateLoadedBetweenBlocksWhileNotesSoundDoesNotClick)
{
    // A host that loads the state on the thread that renders can wait for no
    // fade: the old sound ends at the next block, its last sample ramping out.
    const auto state = stateOfPreset ("Quicksilver");

    afterTheChord (blockSize * 8,
                   [&state] (RenderFixture& fixture, juce::MidiBuffer&)
                   { fixture.processor.setStateInformation (state.getData(), (int) state.getSize()); },
                   [] (RenderFixture& fixture, const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after)
    {
        EXPECT_TRUE (noClickFrom (joined (before, after), before.getNumSamples(), fixture.processor.soundCut.getFadeLength()));
        EXPECT_EQ (fixture.getParameter ("driveCharacter"), 4.0f) << "the new state is in place";
        EXPECT_TRUE (fixture.activeNotes().empty());
    });
}

TEST (SoundCut, AStateLoadedWhileTheAudioThreadPlaysFadesTheOldSoundFirst)
{
    // As a host does it: the audio thread renders block after block while the
    // message thread loads a state. The load waits until the old sound has
    // faded to silence, and the recording shows no click anywhere.
    const auto state = stateOfPreset ("Quicksilver");

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet scoped (set);
        SCOPED_TRACE (nameOf (set));

        RenderFixture fixture (rate, blockSize);
        useRingingPatch (fixture);
        auto& processor = fixture.processor;

        constexpr int capacity = 20 * (int) rate;
        juce::AudioBuffer<float> recording (2, capacity);
        recording.clear();
        std::atomic<int> recorded { 0 };
        std::atomic<bool> stop { false };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi = chordOn();
            while (! stop.load() && recorded.load() + blockSize <= capacity)
            {
                block.clear();
                processor.processBlock (block, midi);
                midi.clear();
                const int at = recorded.load();
                for (int c = 0; c < 2; ++c)
                    recording.copyFrom (c, at, block, c, 0, blockSize);
                recorded.store (at + blockSize);
            }
        });

        const auto waitFor = [&] (int samples)
        {
            while (recorded.load() < samples && recorded.load() + blockSize <= capacity)
                std::this_thread::yield();
        };

        waitFor ((int) rate);
        const int loadStarted = recorded.load();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        const int loadEnded = recorded.load();
        waitFor (loadEnded + (int) rate / 4);
        stop.store (true);
        audio.join();

        const auto render = [&]
        {
            juce::AudioBuffer<float> r (2, recorded.load());
            for (int c = 0; c < 2; ++c)
                r.copyFrom (c, 0, recording, c, 0, r.getNumSamples());
            return r;
        }();

        ASSERT_GT (peak (render, 0, loadStarted - blockSize, blockSize), 0.05f) << "the chord sounds when the load begins";
        EXPECT_TRUE (noClickFrom (render, loadStarted - blockSize, processor.soundCut.getFadeLength()));
        EXPECT_EQ (fixture.getParameter ("driveCharacter"), 4.0f) << "the new state is in place";
        EXPECT_TRUE (fixture.activeNotes().empty());

        // By the time the load returned, the old sound had faded out.
        EXPECT_EQ (peak (render, 0, loadEnded, render.getNumSamples() - loadEnded), 0.0f);
        EXPECT_EQ (peak (render, 1, loadEnded, render.getNumSamples() - loadEnded), 0.0f);
    }
}

TEST (SoundCut, CuttingAndLoadingAllocateNothingOnTheAudioThread)
{
    RenderFixture fixture (rate, blockSize);
    useRingingPatch (fixture);
    const auto state = stateOfPreset ("Girder");
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    const auto play = [&] (bool cut)
    {
        midi.clear();
        if (cut)
            midi.addEvent (juce::MidiMessage::allSoundOff (1), 50);
        else
            for (const int note : { 48, 55, 60 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        block.clear();
        fixture.processor.processBlock (block, midi);
    };

    for (int round = 0; round < 3; ++round)
    {
        play (false);
        play (true);
        play (false);
    }

    long allocations = 0;
    for (int round = 0; round < 4; ++round)
    {
        {
            AllocationScope counter;
            play (false);
            play (true);
            for (int b = 0; b < 3; ++b)
                play (false);
            allocations += counter.getCount();
        }

        // A load from this thread: the old sound ends at the next block.
        fixture.processor.setStateInformation (state.getData(), (int) state.getSize());
        AllocationScope counter;
        for (int b = 0; b < 3; ++b)
            play (false);
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
}
