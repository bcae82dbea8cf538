// A voice keeps what it worked out for one sub-block (per-sample arrays that
// held one value, rotation steps, master-LFO factors) while its inputs hold.
// A voice that played another note before must therefore sound exactly like a
// fresh one: nothing its last note left behind may reach the next.

#include "tests/RenderFixture.h"

#include <functional>

namespace
{
    constexpr double rate = 48000.0;

    struct Settings
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
        std::function<void (RenderFixture&)> more = {};
    };

    float targetCode (const char* name) { return (float) getModTargetNames().indexOf (name); }

    /** One voice, the plain patch with ten bands, then the settings. */
    void setUp (RenderFixture& f, const Settings& settings)
    {
        f.usePlainPatch();
        f.setParameter ("voiceCount", 0.0f);
        for (int band = 1; band <= 10; ++band)
            f.setParameter (makeHarmonicParamId (band), 100.0f / (float) band);
        for (const auto& [id, value] : settings.values)
            f.setParameter (id, value);
        if (settings.more)
            settings.more (f);
    }

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                    return false;
        return true;
    }

    /** A note of `second` on a voice that played a note of `first` before, against one on a fresh voice. */
    void expectTheSecondNoteSoundsFresh (const Settings& first, const Settings& second)
    {
        RenderFixture reused (rate, 512);
        setUp (reused, first);
        reused.render ((int) (0.4 * rate), RenderFixture::noteOn (57, 0.5f));
        reused.render ((int) (0.2 * rate), RenderFixture::noteOff (57));
        ASSERT_FALSE (reused.voice (0).isVoiceActive()) << "the first note must have ended";

        setUp (reused, second);
        const auto again = reused.render ((int) (0.3 * rate), RenderFixture::noteOn (64, 0.9f));

        RenderFixture fresh (rate, 512);
        setUp (fresh, second);
        const auto expected = fresh.render ((int) (0.3 * rate), RenderFixture::noteOn (64, 0.9f));

        ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f) << "the note must sound";
        EXPECT_TRUE (identical (again, expected));
    }
}

TEST (VoiceReuse, ANoteAfterAnotherSoundsLikeAFreshVoiceBitForBit)
{
    // What the first note settles on, each different from the second note's
    // settings below (the defaults of the plain patch, or the values given).
    const std::vector<Settings> before {
        { "drive", { { "voiceDrive", 0.6f } } },
        { "chorus", { { "chorus", 12.0f } } },
        { "character", { { "character", 0.6f } } },
        { "volume, pan and velocity", { { "ampVolume", 0.5f }, { "ampPan", -0.7f }, { "ampVelocity", 1.0f } } },
        { "detune and octave", { { "detune", 9.0f }, { "octave", 1.0f } } },
        { "LFO 2 on the band levels", { { "lfo2Target1", targetCode ("Band Levels") }, { "lfo2Depth1", 0.5f } } },
        { "master LFO on the bands", { { "lfoDepthA", 1.0f }, { "lfoDepthB", 1.0f } },
          [] (RenderFixture& f)
          {
              for (auto& depth : f.processor.bandLfoDepth)
                  depth.store (0.5f);
          } },
    };
    const std::vector<Settings> after {
        { "plain", {} },
        { "drive and chorus", { { "voiceDrive", 0.2f }, { "chorus", 5.0f }, { "character", 0.3f } } },
    };

    for (const auto& first : before)
        for (const auto& second : after)
        {
            SCOPED_TRACE (std::string (first.name) + " then " + second.name);
            expectTheSecondNoteSoundsFresh (first, second);
        }
}

TEST (VoiceReuse, ANoteWithNothingNearNyquistHearsNothingTheLastNoteLeftThere)
{
    // On the drive's path the partials from the split up are summed apart. A
    // note whose partials all lie below the split (ten bands, the drive on)
    // has nothing there: its drive must not hear the upper sums of the note
    // the voice played before, which had partials up there sounding.
    const Settings everyBand { "the drive over every band", { { "voiceDrive", 0.6f } },
                               [] (RenderFixture& f)
                               {
                                   for (int band = 11; band <= 50; ++band)
                                       f.setParameter (makeHarmonicParamId (band), 100.0f / (float) band);
                               } };
    expectTheSecondNoteSoundsFresh (everyBand, { "ten bands, the drive on", { { "voiceDrive", 0.2f }, { "bandCount", 10.0f } } });
}
