// The voice as a listener hears it: rendered through the processor, analysed
// with a Goertzel filter at the frequencies that matter.

#include "tests/RenderFixture.h"

#include <cfloat>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr float plainLevel = 0.22f;   // one band at level 1 in the plain patch
    constexpr float sqrt2 = 1.41421356f;

    double noteHz (int note) { return juce::MidiMessage::getMidiNoteInHertz (note, 440.0); }

    /** A held note in the plain patch with the given bands (1-based) at level 1. */
    struct PlainNote
    {
        explicit PlainNote (std::initializer_list<int> bands, double sampleRate = rate, int blockSize = 512)
            : fixture (sampleRate, blockSize)
        {
            fixture.usePlainPatch();
            for (int band : bands)
                fixture.setParameter (makeHarmonicParamId (band), 100.0f);
        }

        juce::AudioBuffer<float> play (int note, int numSamples, float velocity = 0.8f)
        {
            return fixture.render (numSamples, RenderFixture::noteOn (note, velocity));
        }

        /** Level of a tone in the steady part (after 0.1 s) of a render. */
        double level (const juce::AudioBuffer<float>& out, int channel, double frequency) const
        {
            const int start = (int) (0.1 * fixture.sampleRate);
            return toneAmplitude (out, channel, frequency, fixture.sampleRate, start, out.getNumSamples() - start);
        }

        RenderFixture fixture;
    };

    /** A synthesiser of one voice of the processor, rendered without block processing around it. */
    struct SingleVoiceSynth : juce::Synthesiser
    {
        explicit SingleVoiceSynth (TessavinAudioProcessor& p) : processor (p)
        {
            addVoice (new TessavinAudioProcessor::Voice (p, false));
            addSound (new TessavinAudioProcessor::Sound());
            setCurrentPlaybackSampleRate (p.getCurrentSampleRate());
        }

        /** Renders one block; `beforeRender` runs after the block's master-LFO data is prepared. */
        juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& midi = {},
                                         const std::function<void()>& beforeRender = {})
        {
            processor.prepareMasterLfoBlockData (numSamples);
            if (beforeRender)
                beforeRender();
            juce::AudioBuffer<float> out (2, numSamples);
            out.clear();
            renderNextBlock (out, midi, 0, numSamples);
            return out;
        }

        TessavinAudioProcessor::Voice& voice() { return static_cast<TessavinAudioProcessor::Voice&> (*getVoice (0)); }

        TessavinAudioProcessor& processor;
    };

    /** True when no sample is a denormal (every value is 0 or at least the smallest normal float). */
    bool noDenormals (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = std::abs (buffer.getSample (c, i));
                if (x != 0.0f && x < FLT_MIN)
                    return false;
            }
        return true;
    }
}

TEST (VoiceRender, OneBandIsASineAtTheNotesFrequencyAndLevel)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        PlainNote plain ({ 1 }, sampleRate);
        const auto out = plain.play (69, (int) (sampleRate * 0.5));
        ASSERT_TRUE (allFinite (out));

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (plain.level (out, channel, 440.0), plainLevel, 0.002) << channel;
            EXPECT_LT (plain.level (out, channel, 880.0), 1.0e-4) << channel;
            EXPECT_LT (plain.level (out, channel, 1320.0), 1.0e-4) << channel;
            EXPECT_NEAR (peak (out, channel, (int) (0.1 * sampleRate)), plainLevel, 0.001) << channel;
        }
    }
}

TEST (VoiceRender, BandsPlayTheirHarmonics)
{
    PlainNote plain ({ 3 });
    const auto out = plain.play (57, 24000);
    EXPECT_NEAR (plain.level (out, 0, 3.0 * 220.0), plainLevel, 0.002);
    EXPECT_LT (plain.level (out, 0, 220.0), 1.0e-4);
}

TEST (VoiceRender, PartialsAboveNyquistAreSilent)
{
    // Note 96 is 2093 Hz: partial 11 is the last below 24 kHz.
    PlainNote above ({ 12, 13, 20, 30, 40, 50 });
    const auto silent = above.play (96, 8192);
    EXPECT_EQ (peak (silent, 0), 0.0f);
    EXPECT_EQ (peak (silent, 1), 0.0f);

    PlainNote edge ({ 11, 12, 30 });
    const auto out = edge.play (96, 24000);
    const double f = noteHz (96);
    EXPECT_NEAR (edge.level (out, 0, 11.0 * f), plainLevel / 3.0, 0.002);   // three bands share the normaliser
    EXPECT_LT (edge.level (out, 0, 48000.0 - 12.0 * f), 1.0e-4);             // no alias of partial 12
}

TEST (VoiceRender, PanFollowsItsLaw)
{
    const float pi = juce::MathConstants<float>::pi;
    const struct { float pan, left, right; } cases[] = {
        { -1.0f, sqrt2, 0.0f }, { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, sqrt2 },
        { 0.5f, sqrt2 * std::cos (0.375f * pi), sqrt2 * std::sin (0.375f * pi) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        PlainNote plain ({ 1 });
        plain.fixture.setParameter ("ampPan", c.pan);
        const auto out = plain.play (69, 24000);
        EXPECT_NEAR (plain.level (out, 0, 440.0), plainLevel * c.left, 0.002);
        EXPECT_NEAR (plain.level (out, 1, 440.0), plainLevel * c.right, 0.002);
    }
}

TEST (VoiceRender, SpreadPlacesPartialsAndKeepsTheFundamentalCentred)
{
    PlainNote plain ({ 1, 2, 3 });
    plain.fixture.setParameter ("stereoSpread", 1.0f);
    const auto out = plain.play (57, 24000);
    const float each = plainLevel / 3.0f;

    EXPECT_NEAR (plain.level (out, 0, 220.0), each, 0.002);
    EXPECT_NEAR (plain.level (out, 1, 220.0), each, 0.002);

    for (int p : { 1, 2 })
    {
        const auto gains = computeSpreadGains (p, 1.0f);
        EXPECT_NEAR (plain.level (out, 0, 220.0 * (p + 1)), each * gains.left, 0.002) << p;
        EXPECT_NEAR (plain.level (out, 1, 220.0 * (p + 1)), each * gains.right, 0.002) << p;
    }
    // Partial 2 on the left, partial 3 on the right.
    EXPECT_GT (plain.level (out, 0, 440.0), plain.level (out, 1, 440.0) * 1.5);
    EXPECT_GT (plain.level (out, 1, 660.0), plain.level (out, 0, 660.0) * 1.5);
}

TEST (VoiceRender, MonoOutputCarriesTheSumWithoutPan)
{
    RenderFixture fixture;
    fixture.usePlainPatch();
    fixture.setParameter ("harmonic1", 100.0f);
    fixture.setParameter ("ampPan", -1.0f);

    juce::AudioBuffer<float> out (1, 48 * 512);
    auto midi = RenderFixture::noteOn (69);
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 1, start, 512);
        block.clear();
        fixture.processor.processBlock (block, midi);
        midi.clear();
    }
    ASSERT_TRUE (allFinite (out));
    EXPECT_NEAR (toneAmplitude (out, 0, 440.0, rate, 4800, 19200), plainLevel, 0.002);
}

TEST (VoiceRender, VelocitySensitivity)
{
    const struct { float sensitivity, velocity, level; } cases[] = {
        { 0.0f, 0.3f, plainLevel }, { 0.0f, 1.0f, plainLevel }, { 1.0f, 0.3f, plainLevel * 0.3f },
        { 0.5f, 0.4f, plainLevel * 0.7f },
    };
    for (const auto& c : cases)
    {
        PlainNote plain ({ 1 });
        plain.fixture.setParameter ("ampVelocity", c.sensitivity);
        const auto out = plain.play (69, 24000, c.velocity);
        EXPECT_NEAR (plain.level (out, 0, 440.0), c.level, 0.002) << c.sensitivity << " " << c.velocity;
    }
}

TEST (VoiceRender, VolumeIsSquared)
{
    PlainNote plain ({ 1 });
    plain.fixture.setParameter ("ampVolume", 0.5f);
    const auto out = plain.play (69, 24000);
    EXPECT_NEAR (plain.level (out, 0, 440.0), plainLevel * 0.25f, 0.001);
}

TEST (VoiceRender, CharacterAddsSecondAndThirdHarmonics)
{
    PlainNote plain ({ 1 });
    plain.fixture.setParameter ("character", 1.0f);
    const auto out = plain.play (57, 24000);

    const double norm = 1.0 / std::sqrt (1.34);
    EXPECT_NEAR (plain.level (out, 0, 220.0), plainLevel * norm, 0.002);
    EXPECT_NEAR (plain.level (out, 0, 440.0), plainLevel * norm * 0.5, 0.002);
    EXPECT_NEAR (plain.level (out, 0, 660.0), plainLevel * norm * 0.3, 0.002);
    EXPECT_LT (plain.level (out, 0, 880.0), 1.0e-4);
}

TEST (VoiceRender, DetuneSpreadsEvenAndOddPartialsApart)
{
    PlainNote plain ({ 2, 3 });
    plain.fixture.setParameter ("detune", 25.0f);
    const auto out = plain.play (57, 48000);
    const double d = std::pow (2.0, 25.0 / 1200.0);

    EXPECT_NEAR (plain.level (out, 0, 440.0 / d), plainLevel / 2.0, 0.002);
    EXPECT_NEAR (plain.level (out, 0, 660.0 * d), plainLevel / 2.0, 0.002);
    EXPECT_LT (plain.level (out, 0, 440.0), 0.02);
}

TEST (VoiceRender, ChorusSplitsEachPartialIntoTwo)
{
    PlainNote plain ({ 1 });
    plain.fixture.setParameter ("chorus", 25.0f);
    const auto out = plain.play (69, 48000 * 2);
    const double c = std::pow (2.0, 25.0 / 1200.0);

    EXPECT_NEAR (plain.level (out, 0, 440.0 * c), plainLevel / sqrt2, 0.003);
    EXPECT_NEAR (plain.level (out, 0, 440.0 / c), plainLevel / sqrt2, 0.003);
    EXPECT_LT (plain.level (out, 0, 440.0), 0.01);
}

TEST (VoiceRender, OctavesAndPitchBendMoveThePitch)
{
    const struct { const char* id; float value; double frequency; } cases[] = {
        { "octave", 1.0f, 880.0 }, { "octave", -2.0f, 110.0 }, { "masterOctave", 1.0f, 220.0 }, { "masterOctave", 4.0f, 1760.0 },
    };
    for (const auto& c : cases)
    {
        PlainNote plain ({ 1 });
        plain.fixture.setParameter (c.id, c.value);
        const auto out = plain.play (69, 24000);
        EXPECT_NEAR (plain.level (out, 0, c.frequency), plainLevel, 0.002) << c.id << " " << c.value;
    }

    // Full wheel up with a 12-semitone range, sent while the note plays.
    PlainNote plain ({ 1 });
    plain.fixture.setParameter ("pitchBendRange", 6.0f);
    auto events = RenderFixture::noteOn (69);
    events.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 10);
    const auto out = plain.fixture.render (24000, events);
    EXPECT_NEAR (plain.level (out, 0, 440.0 * std::pow (2.0, 8191.0 / 8192.0)), plainLevel, 0.002);
}

TEST (VoiceRender, ANewNoteStartsFromTheWheelsCurrentPosition)
{
    // The synthesiser sends wheel messages only to voices that play: a wheel
    // that comes back to centre while nothing sounds never reaches the idle
    // voice, which must take the position it is started with. Bend range 2
    // semitones; the second note lands on the voice that played the first.
    constexpr int wheelUp = 16383, wheelDown = 0, centre = 8192;
    const struct
    {
        const char* name;
        int note;
        int wheelWhileFirstPlays;   ///< -1: no first note
        int wheelAtStart;           ///< where the wheel stands when the measured note starts
    } cases[] = {
        { "bent up, released, centred", 57, wheelUp, centre },
        { "bent down, released, centred", 64, wheelDown, centre },
        { "wheel held up before the note", 69, -1, wheelUp },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlainNote plain ({ 1 });
        auto& fixture = plain.fixture;

        juce::MidiBuffer events;
        if (c.wheelWhileFirstPlays >= 0)
        {
            events.addEvent (juce::MidiMessage::noteOn (1, c.note, 0.8f), 0);
            events.addEvent (juce::MidiMessage::pitchWheel (1, c.wheelWhileFirstPlays), 100);
            events.addEvent (juce::MidiMessage::noteOff (1, c.note), 4800);
        }
        events.addEvent (juce::MidiMessage::pitchWheel (1, c.wheelAtStart), 9600);
        events.addEvent (juce::MidiMessage::noteOn (1, c.note, 0.8f), 14400);
        const auto out = fixture.render (14400 + 24000, events);
        ASSERT_TRUE (allFinite (out));

        const double expected = noteHz (c.note) * std::pow (2.0, (c.wheelAtStart - 8192) / 8192.0 * 2.0 / 12.0);
        EXPECT_NEAR (measuredFrequency (out, 0, rate, 14400 + 4800, 19200), expected, 0.05);
    }
}

TEST (VoiceRender, MorphBlendsTheSpectra)
{
    PlainNote plain ({ 1 });
    plain.fixture.processor.levelsB[0].store (0.5f);
    plain.fixture.processor.levelsB[2].store (1.0f);
    plain.fixture.setParameter ("morph", 0.5f);
    const auto out = plain.play (57, 24000);

    // Levels 0.75 and 0.5 sum to 1.25, which the normaliser divides out.
    EXPECT_NEAR (plain.level (out, 0, 220.0), plainLevel * 0.75 / 1.25, 0.002);
    EXPECT_NEAR (plain.level (out, 0, 660.0), plainLevel * 0.5 / 1.25, 0.002);
}

TEST (VoiceRender, FormantBoostsItsBandByItsDepth)
{
    for (const float depth : { 0.0f, 1.0f })
    {
        PlainNote plain ({});
        auto& p = plain.fixture.processor;
        plain.fixture.setParameter ("harmonic5", 10.0f);
        plain.fixture.setParameter ("spectralBulk", 1.0f);
        plain.fixture.setParameter ("spectralBulkPosition", 5.0f);
        plain.fixture.setParameter ("spectralBulkWidth", 0.5f);
        p.bandSpectralDepth[4].store (depth);

        const auto out = plain.play (45, 24000);
        // Level 0.1 alone: the normaliser leaves it (sum below 1); the full formant adds 15 times the level.
        EXPECT_NEAR (plain.level (out, 0, 5.0 * 110.0), plainLevel * 0.1 * (depth == 0.0f ? 1.0 : 16.0), 0.003) << depth;
    }
}

TEST (VoiceRender, SpectralEnvelopeOpensBandsByTheirDepth)
{
    for (const float depth : { 0.0f, 1.0f })
    {
        PlainNote plain ({ 1, 20 });
        plain.fixture.setParameter ("bandCount", 10.0f);
        plain.fixture.setParameter ("spectralEnvAmount", 1.0f);
        plain.fixture.setParameter ("spectralBandsAmount", 20.0f);
        for (auto& d : plain.fixture.processor.bandSpectralDepth)
            d.store (depth);

        const auto out = plain.play (45, 24000);
        // Band count 10 holds band 20 silent; the envelope at its sustain of 1 opens 20 more
        // bands. The normaliser counts the bands under the count before the envelope.
        EXPECT_NEAR (plain.level (out, 0, 20.0 * 110.0), depth == 0.0f ? 0.0 : plainLevel, 0.003) << depth;
        EXPECT_NEAR (plain.level (out, 0, 110.0), plainLevel, 0.003) << depth;
    }
}

TEST (VoiceRender, LegatoGlideFollowsItsCurveAndSnaps)
{
    PlainNote plain ({ 1 });
    auto& fixture = plain.fixture;
    auto& processor = fixture.processor;
    fixture.setParameter ("glide", 0.5f);
    fixture.render (512, RenderFixture::noteOn (57));

    auto* voice = fixture.voicePlaying (57);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->getGlideFrequency(), 220.0);

    {
        // What the synthesiser does for a legato note: restart the sounding voice with the flag raised.
        const juce::ScopedLock sl (processor.synth.getLock());
        processor.legatoStart = true;
        voice->stopNote (0.0f, false);
        voice->startNote (69, 0.8f, processor.synth.getSound (0).get(), 8192);
        processor.legatoStart = false;
    }
    EXPECT_TRUE (voice->isVoiceActive());
    EXPECT_EQ (voice->getGlideFrequency(), 220.0);

    // τ = 0.125 s: after 0.5 s the pitch is 1 − e⁻⁴ = 98.2 % of the way, in octaves.
    fixture.render (24000);
    const double travelled = std::log2 (voice->getGlideFrequency() / 220.0);
    EXPECT_NEAR (travelled, 1.0 - std::exp (-4.0), 1.0e-6);

    // Within a cent of the target (after about 0.4 s more) it snaps, and the voice plays the new pitch.
    const auto out = fixture.render (48000);
    EXPECT_EQ (voice->getGlideFrequency(), 440.0);
    EXPECT_NEAR (toneAmplitude (out, 0, 440.0, rate, 28800, 19200), plainLevel, 0.002);
}

TEST (VoiceRender, AFreshNoteNeverGlides)
{
    PlainNote plain ({ 1 });
    plain.fixture.setParameter ("glide", 1.0f);
    plain.fixture.render (512, RenderFixture::noteOn (57));
    plain.fixture.render (512, RenderFixture::noteOn (69));

    auto* voice = plain.fixture.voicePlaying (69);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->getGlideFrequency(), 440.0);
}

TEST (VoiceRender, AStolenVoiceFadesOverThreeMilliseconds)
{
    for (const double sampleRate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (sampleRate);
        const int fadeLength = (int) std::lround (0.003 * sampleRate);   // 144 and 132 samples

        // Two identical renders; in one the voice is cut off after 1024 samples.
        PlainNote reference ({ 1, 2, 5 }, sampleRate);
        PlainNote stolen ({ 1, 2, 5 }, sampleRate);
        reference.play (60, 1024);
        stolen.play (60, 1024);

        auto* voice = stolen.fixture.voicePlaying (60);
        ASSERT_NE (voice, nullptr);
        {
            const juce::ScopedLock sl (stolen.fixture.processor.synth.getLock());
            voice->stopNote (0.0f, false);
        }
        EXPECT_FALSE (voice->isVoiceActive());
        EXPECT_EQ (voice->getTailVoice()->getFadeRemaining(), fadeLength);

        const auto expected = reference.fixture.render (1024);
        const auto faded = stolen.fixture.render (1024);

        float largestStep = 0.0f, steadyStep = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < 1024; ++i)
            {
                const float gain = i < fadeLength ? (float) (fadeLength - i) / (float) fadeLength : 0.0f;
                EXPECT_NEAR (faded.getSample (channel, i), expected.getSample (channel, i) * gain, 1.0e-6f) << i;

                if (i > 0)
                {
                    largestStep = std::max (largestStep, std::abs (faded.getSample (channel, i) - faded.getSample (channel, i - 1)));
                    steadyStep = std::max (steadyStep, std::abs (expected.getSample (channel, i) - expected.getSample (channel, i - 1)));
                }
            }
        }

        // No step larger than the sound's own plus one fade step of its peak.
        EXPECT_LE (largestStep, steadyStep + peak (expected, 0) / (float) fadeLength + 1.0e-6f);
        EXPECT_EQ (voice->getTailVoice()->getFadeRemaining(), 0);
    }
}

TEST (VoiceRender, AStealDuringAFadeStaysContinuous)
{
    // One voice, so every new note takes it from the one before: the second steal
    // comes 64 samples after the first, while the first fade still runs.
    PlainNote plain ({ 1 });
    auto& processor = plain.fixture.processor;
    SingleVoiceSynth synth (processor);

    std::vector<float> left;
    auto play = [&] (int numSamples, int note)
    {
        juce::MidiBuffer midi;
        if (note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        const auto out = synth.render (numSamples, midi);
        for (int i = 0; i < numSamples; ++i)
            left.push_back (out.getSample (0, i));
    };

    play (2048, 60);
    play (64, 64);
    EXPECT_EQ (synth.voice().getTailVoice()->getFadeRemaining(), 144 - 64);
    play (64, 67);
    EXPECT_EQ (synth.voice().getTailVoice()->getFadeRemaining(), 144 - 64);
    play (2048, -1);

    float largestStep = 0.0f;
    for (size_t i = 1; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i]));
        largestStep = std::max (largestStep, std::abs (left[i] - left[i - 1]));
    }

    // A click would jump by about the peak; the sine itself moves at most 0.011 per sample here.
    EXPECT_LT (largestStep, 0.25f * plainLevel);
    EXPECT_NEAR (toneAmplitude (synth.render (9600), 0, noteHz (67), rate, 0, 9600), plainLevel, 0.002);
}

TEST (VoiceRender, NothingLingersAfterANoteEnds)
{
    PlainNote plain ({ 1, 2, 3, 10, 40 });
    auto& fixture = plain.fixture;
    fixture.setParameter ("release", 0.05f);
    fixture.setParameter ("character", 0.7f);
    fixture.setParameter ("chorus", 10.0f);
    fixture.setParameter ("voiceDrive", 0.5f);

    fixture.render (4096, RenderFixture::noteOn (48));
    EXPECT_GE (fixture.processor.noteSeconds.load(), 0.0);

    const auto released = fixture.render (48000, RenderFixture::noteOff (48));
    ASSERT_TRUE (allFinite (released));
    EXPECT_TRUE (noDenormals (released));

    // Released within 50 ms; from then on exact silence.
    EXPECT_EQ (peak (released, 0, 4800), 0.0f);
    EXPECT_EQ (peak (released, 1, 4800), 0.0f);
    for (int i = 0; i < fixture.processor.synth.getNumVoices(); ++i)
    {
        EXPECT_FALSE (fixture.voice (i).isVoiceActive());
        EXPECT_EQ (fixture.voice (i).getTailVoice()->getFadeRemaining(), 0);
    }

    // The displayed note published its end.
    EXPECT_EQ (fixture.processor.noteSeconds.load(), -1.0);
    EXPECT_EQ (fixture.processor.spectralEnvLevel.load(), 0.0f);
    for (auto& value : fixture.processor.modValues)
        EXPECT_EQ (value.load(), 0.0f);

    const auto after = fixture.render (4096);
    EXPECT_EQ (peak (after, 0), 0.0f);
}

TEST (VoiceRender, FadingPartialsKeepTurningWhenTheCountDrops)
{
    // Band 30 alone; then the band count drops to 10 and the partial fades over
    // its 2 ms smoothing. It must fade as a tone, not as a frozen (DC) value.
    PlainNote plain ({ 30 });
    auto& fixture = plain.fixture;
    fixture.render (4096, RenderFixture::noteOn (45));   // 30 × 110 Hz = 3300 Hz
    fixture.setParameter ("bandCount", 10.0f);
    const auto out = fixture.render (2048);

    int crossings = 0;
    double mean = 0.0;
    for (int i = 1; i < 192; ++i)
    {
        crossings += (out.getSample (0, i - 1) < 0.0f) != (out.getSample (0, i) < 0.0f) ? 1 : 0;
        mean += out.getSample (0, i);
    }
    mean /= 191.0;

    EXPECT_GE (crossings, 20);                             // 3300 Hz over 4 ms: about 26 crossings
    EXPECT_LT (std::abs (mean), 0.01 * plainLevel);
    // Below 1e-6 (after about 1330 samples of the 2 ms smoothing) it stops for good.
    EXPECT_GT (peak (out, 0, 1000, 100), 0.0f);
    EXPECT_EQ (peak (out, 0, 1400), 0.0f);
}

TEST (VoiceRender, TheDisplayedVoicePublishesItsClock)
{
    PlainNote plain ({ 1 });
    auto& processor = plain.fixture.processor;
    EXPECT_EQ (processor.noteSeconds.load(), -1.0);

    plain.fixture.render (4800, RenderFixture::noteOn (60));
    EXPECT_NEAR (processor.noteSeconds.load(), 0.1, 1e-9);
    EXPECT_EQ (processor.releaseSeconds.load(), -1.0);
    EXPECT_FLOAT_EQ (processor.spectralEnvLevel.load(), 1.0f);
    EXPECT_NEAR (processor.lastNoteVelocity.load(), 0.8f, 0.5f / 127.0f);   // MIDI carries 7 bits

    plain.fixture.setParameter ("release", 1.0f);
    plain.fixture.render (2400, RenderFixture::noteOff (60, 0));
    EXPECT_NEAR (processor.releaseSeconds.load(), 0.05, 1e-9);
    EXPECT_NEAR (processor.noteSeconds.load(), 0.15, 1e-9);
}

TEST (VoiceRender, OddBlockSizesAndRatesStayFiniteAndInTune)
{
    const struct { double rate; int block; } cases[] = { { 44100.0, 7 }, { 22050.0, 1 }, { 192000.0, 1000 }, { 48000.0, 33 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " / " << c.block);
        PlainNote plain ({ 1, 2 }, c.rate, c.block);
        plain.fixture.setParameter ("character", 0.5f);
        plain.fixture.setParameter ("chorus", 5.0f);
        const auto out = plain.play (69, (int) (c.rate * 0.3));
        ASSERT_TRUE (allFinite (out));
        EXPECT_GT (plain.level (out, 0, 880.0 / std::pow (2.0, 5.0 / 1200.0)), 0.02);
    }

    // A block of no samples renders nothing and breaks nothing.
    PlainNote plain ({ 1 });
    plain.play (69, 512);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    plain.fixture.processor.processBlock (empty, midi);
    EXPECT_TRUE (allFinite (plain.fixture.render (512)));
}

TEST (VoiceRender, SaveCpuFollowsTheRunningEnvelopeInSubBlockSteps)
{
    // A spectral envelope opening 40 bands over half a second: "Best" moves the
    // shape every sample, "Save CPU" once per 32 samples; the 2 ms smoothing
    // makes the two sound nearly alike.
    auto render = [] (float quality)
    {
        PlainNote plain ({ 1, 10, 20, 30 });
        auto& fixture = plain.fixture;
        fixture.setParameter ("quality", quality);
        fixture.setParameter ("bandCount", 1.0f);
        fixture.setParameter ("spectralEnvAmount", 1.0f);
        fixture.setParameter ("spectralBandsAmount", 40.0f);
        fixture.setParameter ("spectralSlopeAmount", 8.0f);
        fixture.setParameter ("filterAttack", 0.5f);
        for (auto& depth : fixture.processor.bandSpectralDepth)
            depth.store (1.0f);
        return plain.play (45, 36000);
    };

    const auto best = render (0.0f);
    const auto saveCpu = render (1.0f);
    ASSERT_TRUE (allFinite (saveCpu));

    double difference = 0.0, energy = 0.0;
    for (int i = 0; i < 24000; ++i)
    {
        const double d = saveCpu.getSample (0, i) - best.getSample (0, i);
        difference += d * d;
        energy += best.getSample (0, i) * best.getSample (0, i);
    }
    EXPECT_GT (difference, 0.0);
    EXPECT_LT (difference, energy * 1.0e-3);

    // Once the envelope holds, both play the same four open bands.
    for (int band : { 1, 10, 20, 30 })
        EXPECT_NEAR (toneAmplitude (saveCpu, 0, band * 110.0, rate, 28800, 7200),
                     toneAmplitude (best, 0, band * 110.0, rate, 28800, 7200), 1.0e-5) << band;
}

TEST (VoiceRender, MasterLfoMovesEachBandByItsDepths)
{
    // The block's per-band LFO values come from the shared cache: fill band 1's
    // row with a constant, so the level follows (h·depth + 1)·level.
    const struct { float h, depthA, depthB, morph, bandDepth, level; } cases[] = {
        { 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 1.5f },
        { 0.5f, -0.5f, 0.0f, 0.0f, 1.0f, 0.75f },
        { 0.5f, 1.0f, 0.0f, 0.0f, 0.5f, 1.25f },
        { -1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f },       // never below silence
        { -2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f },
        { 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1.5f * 0.5f },  // Spectrum B (0.5) at full morph
        { 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f },         // a band without depth stays put
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.h << " " << c.depthA << " " << c.depthB << " " << c.morph << " " << c.bandDepth);
        PlainNote plain ({ 1 });
        auto& processor = plain.fixture.processor;
        plain.fixture.setParameter ("lfoDepthA", c.depthA);
        plain.fixture.setParameter ("lfoDepthB", c.depthB);
        plain.fixture.setParameter ("morph", c.morph);
        processor.levelsB[0].store (0.5f);
        processor.bandLfoDepth[0].store (c.bandDepth);

        SingleVoiceSynth synth (processor);
        const auto fillRow = [&processor, h = c.h]
        {
            auto* row = processor.bandLfoCache.getWritePointer (0);
            for (int i = 0; i < processor.blockLength; ++i)
                row[i] = h;
            processor.bandLfoCached[0] = true;
        };

        synth.render (512, RenderFixture::noteOn (69), fillRow);
        juce::AudioBuffer<float> out (2, 9 * 512);
        for (int block = 0; block < 9; ++block)
        {
            const auto part = synth.render (512, {}, fillRow);
            for (int channel = 0; channel < 2; ++channel)
                out.copyFrom (channel, block * 512, part, channel, 0, 512);
        }

        // The normaliser counts the spectra without the LFO.
        const float raw = 1.0f + (0.5f - 1.0f) * c.morph;
        EXPECT_NEAR (toneAmplitude (out, 0, 440.0, rate, 512, 8 * 512), plainLevel / std::max (raw, 1.0f) * c.level, 0.002);
    }
}

TEST (VoiceRender, KeptShapeWorkMatchesAFullRecomputeWhereTheShapeGlides)
{
    // What the voice spares while the shape moves: the spectral gains kept
    // where only the formant moved (its boosts made again alone), and a moving
    // shape's line first judged straight, its quarter-way inputs made only
    // where that fails. Each must sound exactly as the full recompute, which
    // makes every gain afresh and judges every line with its quarters. Cases
    // where lines go straight and then bend (a formant or an edge gliding
    // with the spectral envelope through its corners) and where LFOs move the
    // formant alone, free and following the level.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
    };
    const std::vector<Case> cases = {
        { "free formant gliding up and back",
          { { "bulkMode", 1.0f }, { "spectralBulk", 0.4f }, { "spectralBulkPosition", 4.0f },
            { "spectralBulkWidth", 1.5f }, { "spectralBulkPositionAmount", 20.0f } } },
        { "formant gliding slowly, then faster",
          { { "spectralBulk", 0.3f }, { "spectralBulkPosition", 8.0f }, { "spectralBulkWidth", 2.5f },
            { "spectralBulkPositionAmount", 6.0f }, { "spectralBulkWidthAmount", 2.0f },
            { "spectralBulkHeightAmount", 0.4f } } },
        { "edge gliding while an LFO moves a silent formant",
          { { "spectralBandsAmount", 10.0f }, { "spectralSlopeAmount", 4.0f }, { "spectralBulkPosition", 7.0f },
            { "lfo3Target1", (float) modBulkPosition }, { "lfo3Depth1", 0.3f }, { "lfo3Target2", (float) modTilt },
            { "lfo3Depth2", 0.3f } } },
        { "LFOs on a free formant's place and width",
          { { "bulkMode", 1.0f }, { "spectralBulk", 0.45f }, { "spectralBulkPosition", 7.0f },
            { "spectralEnvAmount", 0.0f }, { "lfo3Target1", (float) modBulkPosition }, { "lfo3Depth1", 0.4f },
            { "lfo3Target2", (float) modBulkWidth }, { "lfo3Depth2", 0.5f } } },
        { "an LFO on the height of a formant that follows the level",
          { { "spectralBulk", 0.15f }, { "spectralBulkPosition", 5.0f }, { "spectralBulkWidth", 3.0f },
            { "spectralEnvAmount", 0.0f }, { "lfo3Target1", (float) modBulkHeight }, { "lfo3Depth1", 0.4f },
            { "lfo3Target2", (float) modBulkPosition }, { "lfo3Depth2", 0.2f } } },
    };

    const auto render = [] (const Case& c, bool recompute)
    {
        struct Recompute
        {
            explicit Recompute (bool always) { TessavinAudioProcessor::Voice::setRecomputeVoiceParams (always); }
            ~Recompute() { TessavinAudioProcessor::Voice::setRecomputeVoiceParams (false); }
        } scoped (recompute);

        RenderFixture f (48000.0, 512);
        f.usePlainPatch();
        auto& p = f.processor;
        for (int band = 1; band <= TessavinIds::numBands; ++band)
        {
            const auto i = (size_t) band - 1;
            f.setParameter (makeHarmonicParamId (band), 100.0f / (float) band);
            p.bandSpectralDepth[i].store (band % 2 == 0 ? 0.9f : 0.6f);
        }
        const std::pair<const char*, float> patch[] = {
            { "bandCount", 30.0f }, { "spectralSlope", 10.0f }, { "spectralEnvAmount", 1.0f },
            { "filterAttack", 0.15f }, { "filterDecay", 0.2f }, { "filterSustain", 0.4f }, { "filterRelease", 0.2f },
            { "chorus", 6.0f }, { "lfo3Speed", 3.3f }, { "release", 0.3f },
        };
        for (const auto& [id, value] : patch)
            f.setParameter (id, value);
        for (const auto& [id, value] : c.values)
            f.setParameter (id, value);

        // Released halfway, so the spectral envelope turns at each of its corners.
        juce::MidiBuffer notes;
        for (const int note : { 45, 57, 64 })
        {
            notes.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            notes.addEvent (juce::MidiMessage::noteOff (1, note), 12 * 512 + 100);
        }
        return f.render (24 * 512, notes);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto kept = render (c, false);
        const auto full = render (c, true);
        for (int channel = 0; channel < 2; ++channel)
        {
            int firstDifference = -1;
            for (int i = 0; i < kept.getNumSamples() && firstDifference < 0; ++i)
                if (std::memcmp (kept.getReadPointer (channel, i), full.getReadPointer (channel, i), sizeof (float)) != 0)
                    firstDifference = i;
            EXPECT_EQ (firstDifference, -1) << "channel " << channel;
        }
        EXPECT_GT (kept.getMagnitude (0, kept.getNumSamples()), 1.0e-3f) << "sounds";
    }
}

TEST (VoiceRender, KeptVoiceParametersMatchAFullRecomputeForEveryDestination)
{
    // A sub-block where only the pitch, tilt, odd/even, morph, pan, shape or
    // band levels moved keeps the voice's other parameters; that must sound exactly as
    // working them all out again. Every destination is moved by LFO 3 while
    // LFO 2 moves the pitch (so the pitch-only path is tempted every sub-block),
    // and a few parameters are automated block by block; a patch in which each
    // destination is heard. A destination missing from what the voice compares
    // would hold a stale value and the two renders would part.
    struct Case
    {
        int target;                    // LFO 3's destination, or modNone
        const char* automated;         // a parameter moved after every block, or null
        float from, by;
    };
    std::vector<Case> cases;
    for (int target = modNone + 1; target < TessavinIds::numModTargets; ++target)
        cases.push_back ({ target, nullptr, 0.0f, 0.0f });
    for (const Case automated : { Case { modNone, "detune", 2.0f, 0.37f }, Case { modNone, "chorus", 3.0f, 0.41f },
                                  Case { modNone, "stereoSpread", 0.2f, 0.03f }, Case { modNone, "ampPan", -0.3f, 0.05f },
                                  Case { modNone, "ampVolume", 0.5f, 0.02f }, Case { modNone, "bandCount", 20.0f, 0.7f },
                                  Case { modNone, "spectralBulk", 0.1f, 0.04f }, Case { modNone, "lfoDepthA", 0.2f, 0.05f },
                                  // None for a few blocks while the pitch moves, then rising again.
                                  Case { modNone, "character", -0.3f, 0.1f },
                                  // A route to the band count gone after the first block, then back.
                                  Case { modBands, "lfo3Depth1", -0.05f, 0.05f } })
        cases.push_back (automated);

    // The spectral envelope moving the shape, and with every amount at 0,
    // where the voice keeps the shape it makes at a sub-block's start.
    const auto render = [] (const Case& c, bool recompute, bool envelopeShapes)
    {
        struct Recompute
        {
            explicit Recompute (bool always) { TessavinAudioProcessor::Voice::setRecomputeVoiceParams (always); }
            ~Recompute() { TessavinAudioProcessor::Voice::setRecomputeVoiceParams (false); }
        } scoped (recompute);

        RenderFixture f (rate, 512);
        f.usePlainPatch();
        auto& p = f.processor;
        for (int band = 1; band <= TessavinIds::numBands; ++band)
        {
            const auto i = (size_t) band - 1;
            f.setParameter (makeHarmonicParamId (band), 100.0f / (float) band);
            p.levelsB[i].store (1.0f / std::sqrt ((float) band));
            p.bandLfoDepth[i].store (band % 3 == 0 ? 0.6f : -0.3f);
            p.bandSpectralDepth[i].store (band % 2 == 0 ? 0.8f : 0.4f);
        }
        const std::pair<const char*, float> patch[] = {
            { "morph", 0.3f }, { "bandCount", 30.0f }, { "character", 0.4f }, { "voiceDrive", 0.2f },
            { "detune", 4.0f }, { "chorus", 6.0f }, { "stereoSpread", 0.5f }, { "ampPan", 0.2f },
            { "ampVolume", 0.8f }, { "spectralSlope", 4.0f }, { "spectralBulk", 0.3f },
            { "spectralBulkPosition", 12.0f }, { "spectralBulkWidth", 3.0f }, { "spectralEnvAmount", 0.5f },
            { "spectralBandsAmount", envelopeShapes ? -5.0f : 0.0f },
            { "spectralBulkHeightAmount", envelopeShapes ? 0.2f : 0.0f },
            { "lfoDepthA", 0.5f }, { "lfoDepthB", 0.3f }, { "lfoSpeed", 2.3f },
            { "lfo2Speed", 3.1f }, { "lfo3Speed", 4.3f },
            { "lfo2Target1", (float) modPitch }, { "lfo2Depth1", 0.1f },
            { "lfo3Target1", (float) c.target }, { "lfo3Depth1", c.target == modNone ? 0.0f : 0.5f },
        };
        for (const auto& [id, value] : patch)
            f.setParameter (id, value);

        juce::MidiBuffer notes;
        for (const int note : { 45, 57, 64 })
            notes.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        int block = 0;
        return f.render (14 * 512, notes, [&]
        {
            ++block;
            if (c.automated != nullptr)
                f.setParameter (c.automated, c.from + c.by * (float) block);
        });
    };

    for (const bool envelopeShapes : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.automated != nullptr ? juce::String ("automated ") + c.automated
                                                 : "LFO 3 on " + getModTargetNames()[c.target]);
            SCOPED_TRACE (envelopeShapes ? "spectral envelope on the shape" : "spectral envelope amounts at 0");
            const auto kept = render (c, false, envelopeShapes);
            const auto full = render (c, true, envelopeShapes);
            for (int channel = 0; channel < 2; ++channel)
            {
                int firstDifference = -1;
                for (int i = 0; i < kept.getNumSamples() && firstDifference < 0; ++i)
                    if (std::memcmp (kept.getReadPointer (channel, i), full.getReadPointer (channel, i),
                                     sizeof (float)) != 0)
                        firstDifference = i;
                EXPECT_EQ (firstDifference, -1) << "channel " << channel;
            }
        }
    }
}
