// Silence is exact: with no note ever played the instrument puts out exact
// zeros whatever its effects, and once the last note has ended every effect
// setting reaches exact zeros within its tail, so a host's silence detection
// can let the instrument sleep.

#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"

using namespace TestInstructionSets;

namespace
{
    using Settings = std::vector<std::pair<juce::String, float>>;

    constexpr double rate = 48000.0;

    void apply (RenderFixture& fixture, const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            fixture.setParameter (id, value);
    }

    /** The effect settings that make or hold sound of their own: each character, delay mode and reverb mode at its strongest. */
    std::vector<std::pair<std::string, Settings>> effectSettings()
    {
        std::vector<std::pair<std::string, Settings>> cases;
        for (int character = 0; character < 6; ++character)
        {
            const auto name = getDriveCharacterNames()[character].toStdString();
            cases.push_back ({ name + " at 0.45, mix 0.7", { { "driveCharacter", (float) character }, { "driveAmount", 0.45f },
                                                           { "driveMix", 0.7f } } });
            cases.push_back ({ name + " at full drive with crush and tone",
                               { { "driveCharacter", (float) character }, { "driveAmount", 1.0f }, { "driveMix", 1.0f },
                                 { "driveCrush", 0.6f }, { "driveTone", 0.4f } } });
        }
        for (int mode = 0; mode < 4; ++mode)
            cases.push_back ({ "delay " + getDelayModeNames()[mode].toStdString(),
                               { { "delayMode", (float) mode }, { "delayLevel", 0.8f }, { "delayFeedback", 0.6f },
                                 { "delayTone", 1.0f } } });
        for (int mode = 0; mode < 7; ++mode)
            cases.push_back ({ "reverb " + getReverbModeNames()[mode].toStdString(),
                               { { "reverbMode", (float) mode }, { "reverbLevel", 0.8f }, { "reverbSize", 1.0f },
                                 { "reverbDecay", 1.0f }, { "reverbShimmer", 1.0f }, { "reverbPreDelay", 50.0f } } });
        cases.push_back ({ "compressor and EQ at their strongest",
                           { { "compAmount", 1.0f }, { "compAttack", 0.5f }, { "compRelease", 1000.0f },
                             { "eqLowGain", 15.0f }, { "eqMidGain", 15.0f }, { "eqHighGain", 15.0f }, { "eqHighCut", 1000.0f } } });
        cases.push_back ({ "Roar into delay, compressor and EQ",
                           { { "driveCharacter", 4.0f }, { "driveAmount", 1.0f }, { "driveMix", 1.0f }, { "delayLevel", 0.5f },
                             { "compAmount", 1.0f }, { "eqLowGain", 12.0f } } });
        return cases;
    }

    /** Renders second after second until the output has been exactly zero for two seconds; the seconds it took, or -1. */
    double secondsToExactSilence (RenderFixture& fixture, int limitSeconds)
    {
        const int second = (int) fixture.sampleRate;
        int lastSounding = 0;
        for (int s = 0; s < limitSeconds; ++s)
        {
            if (lastSoundingSample (fixture.render (second)) >= 0)
                lastSounding = s + 1;
            else if (s >= lastSounding + 2)
                return lastSounding;
        }
        return -1.0;
    }

    /** A chord and a held low note that reach from C2 to C8, then every key let go. */
    juce::MidiBuffer phrase (int releaseAt)
    {
        juce::MidiBuffer midi;
        for (const int note : { 36, 60, 64, 67, 108 })
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), note == 36 ? 0 : 4800);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), releaseAt);
        }
        return midi;
    }
}

TEST (Silence, EveryDriveCharacterGivesExactZerosWithoutANote)
{
    // Roar's curve turns silence into an offset, which its blocker never quite
    // removed; the start, a step the oversampler rang on, came out as a burst.
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet scoped (set);
        for (const auto& [name, settings] : effectSettings())
        {
            if (name.find ("delay") == 0 || name.find ("reverb") == 0)
                continue;

            // Set while playing (the amount ramps in) and set before the host prepares.
            for (const bool beforePrepare : { false, true })
            {
                RenderFixture fixture (rate, 512);
                apply (fixture, settings);
                if (beforePrepare)
                    fixture.processor.prepareToPlay (rate, 512);

                const auto out = fixture.render (2 * (int) rate);
                EXPECT_EQ (lastSoundingSample (out), -1)
                    << name << (beforePrepare ? ", set before prepare" : ", set while playing") << ", " << nameOf (set)
                    << ": " << peak (out, 0) << " in the first 10 ms " << peak (out, 0, 0, 480);
            }
        }
    }
}

TEST (Silence, EveryEffectSettingIsExactlySilentBeforeANoteAndWithinItsTailAfter)
{
    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet scoped (set);
        for (const auto& [name, settings] : effectSettings())
        {
            SCOPED_TRACE (name + ", " + nameOf (set));
            RenderFixture fixture (rate, 512);
            apply (fixture, settings);
            for (int band = 1; band <= 50; ++band)
                fixture.setParameter (makeHarmonicParamId (band), 100.0f / (float) band);
            fixture.setParameter ("release", 0.05f);

            EXPECT_EQ (lastSoundingSample (fixture.render ((int) rate)), -1) << "sound before any note";

            const auto played = fixture.render ((int) rate, phrase ((int) rate / 2));
            ASSERT_GT (peak (played, 0), 0.01f);

            // The longest tails here (the delay at 0.6 feedback, the reverbs at full size and decay) end within 20 s.
            EXPECT_GE (secondsToExactSilence (fixture, 30), 0.0) << "never reaches exact zeros";
        }
    }
}

TEST (Silence, GirderMercuryAndQuicksilverReachExactZerosAfterTheirLastNote)
{
    // Three Roar presets whose floors stayed at -99.6, -109.2 and -96.9 dBFS.
    const std::pair<const char*, int> presets[] = { { "Girder", 1 }, { "Mercury", 1 }, { "Quicksilver", 15 } };

    for (const auto set : supportedSets())
    {
        const ScopedInstructionSet scoped (set);
        for (const auto& [name, tailSeconds] : presets)
        {
            SCOPED_TRACE (juce::String (name) + ", " + nameOf (set));
            RenderFixture fixture (rate, 512);
            auto& library = fixture.processor.presetLibrary;
            for (int i = 0; i < library.all.size(); ++i)
                if (library.all[i].name.endsWith (name))
                    library.applyByIndex (i);

            const auto played = fixture.render (2 * (int) rate, phrase ((int) rate));
            ASSERT_GT (peak (played, 0), 0.01f);
            const double seconds = secondsToExactSilence (fixture, 40);
            EXPECT_GE (seconds, 0.0) << "never reaches exact zeros";
            EXPECT_LE (seconds, tailSeconds) << "seconds after the last second that held the notes";
        }
    }
}
