// The voice as a listener hears it: rendered through the processor, analysed
// with a Goertzel filter at the frequencies that matter.

#include "tests/RenderFixture.h"

#include <cfloat>

namespace
{
    constexpr double rate = 48000.0;
    constexpr float plainLevel = 0.22f;   // one band at level 1 in the plain patch

    double noteHz (int note) { return juce::MidiMessage::getMidiNoteInHertz (note, 440.0); }

    /** Renders a held note in the plain patch with the given bands (1-based) at level 1. */
    struct PlainNote
    {
        explicit PlainNote (std::initializer_list<int> bands, double sampleRate = rate)
            : fixture (sampleRate)
        {
            fixture.usePlainPatch();
            for (int band : bands)
                fixture.setParameter (makeHarmonicParamId (band), 100.0f);
        }

        juce::AudioBuffer<float> play (int note, int numSamples, float velocity = 0.8f)
        {
            return fixture.render (numSamples, RenderFixture::noteOn (note, velocity));
        }

        RenderFixture fixture;
    };
}

TEST (VoiceRender, OneBandIsASineAtTheNotesFrequencyAndLevel)
{
    PlainNote plain ({ 1 });
    const auto out = plain.play (69, 24000);
    ASSERT_TRUE (allFinite (out));

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_NEAR (toneAmplitude (out, channel, 440.0, rate, 4800, 19200), plainLevel, 0.002) << channel;
        EXPECT_LT (toneAmplitude (out, channel, 880.0, rate, 4800, 19200), 1.0e-4) << channel;
        EXPECT_LT (toneAmplitude (out, channel, 1320.0, rate, 4800, 19200), 1.0e-4) << channel;
        EXPECT_NEAR (peak (out, channel, 4800, 19200), plainLevel, 0.001) << channel;
    }
}
