#include "plugin/PatchRandomiser.h"
#include "tests/RenderFixture.h"
#include "tests/TestSeeds.h"

// Every sound the Random action can roll must be playable: it sounds, stays
// finite and never gets past the output limiter's ceiling.

TEST (RandomPatchRender, EveryRollSoundsFiniteAndBelowTheCeiling)
{
    constexpr float limiterMaximum = 0.891f;   // ceiling plus the soft knee, about -1 dBFS
    constexpr int rolls = 24;

    for (int roll = 0; roll < rolls; ++roll)
    {
        RenderFixture fixture (48000.0, 512);
        auto random = makeTestRandom (roll);
        randomizeProcessorPatch (fixture.processor, random);

        juce::MidiBuffer chord;
        for (int note : { 48, 60, 64, 67 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        // Slow attacks and envelopes are part of the game: hold the chord for two seconds.
        const auto held = fixture.render (96000, chord);

        juce::MidiBuffer release;
        for (int note : { 48, 60, 64, 67 })
            release.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        const auto tail = fixture.render (48000, release);

        SCOPED_TRACE ("roll " + std::to_string (roll));
        ASSERT_TRUE (allFinite (held));
        ASSERT_TRUE (allFinite (tail));

        const float loudest = std::max ({ peak (held, 0), peak (held, 1), peak (tail, 0), peak (tail, 1) });
        EXPECT_GT (loudest, 1.0e-3f) << "a rolled patch is audible";
        EXPECT_LE (loudest, limiterMaximum);
    }
}
