#include "engine/Voice.h"
#include "engine/dsp/Lfo.h"
#include "tests/AllocationCounter.h"
#include "tests/RenderFixture.h"

// The modulation sources as a listener hears them: one sine partial in the
// plain patch, moved by the master LFO, by routes of LFOs 2 to 4 and envelopes
// 3 and 4, by the performance pad and the mod wheel; analysed with a Goertzel
// filter or, for a gain, as the ratio to the same render without the change.

namespace
{
    constexpr double rate = 48000.0;
    constexpr float plainLevel = 0.22f;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double smoothingLag = 0.002;   // a partial's amplitude follows its target through a 2 ms one-pole

    /** The plain patch with band 1 sounding. */
    struct OnePartial
    {
        explicit OnePartial (int blockSize = 512) : fixture (rate, blockSize)
        {
            fixture.usePlainPatch();
            fixture.setParameter ("harmonic1", 100.0f);
        }

        void set (const juce::String& id, float value) { fixture.setParameter (id, value); }

        /** Route 1..3 of an LFO or envelope ("lfo2", "env3"), or route 1..2 of a pad axis ("performX"). */
        void route (const juce::String& source, int routeNumber, int target, float depth)
        {
            const auto suffix = source.startsWith ("perform") ? (routeNumber == 1 ? juce::String() : juce::String (routeNumber))
                                                              : juce::String (routeNumber);
            set (source + "Target" + suffix, (float) target);
            set (source + "Depth" + suffix, depth);
        }

        /** An envelope (3 or 4) that holds `level` right after its note starts. */
        void holdEnvelope (const juce::String& env, float level)
        {
            set (env + "Attack", 0.001f);
            set (env + "Decay", 0.001f);
            set (env + "Sustain", level);
        }

        /** LFO 2..4 (index 1..3) held at one value: a stepped shape whose steps all hold it. */
        void holdLfo (int lfo, float value)
        {
            set (makeLfoParamId (lfo, "Waveform"), (float) (LfoShapes::stepped - 1));
            for (int step = 0; step < LfoShapes::numSteps; ++step)
                fixture.processor.setSteppedShapeStep (lfo, step, value);
        }

        /** A source by its name ("lfo2".."lfo4", "env3", "env4") held at one value. */
        void holdSource (const juce::String& source, float value)
        {
            if (source.startsWith ("lfo"))
                holdLfo (source.getTrailingIntValue() - 1, value);
            else
                holdEnvelope (source, value);
        }

        /** Amplitude of a tone over a window centred at a time in seconds. */
        double amplitudeAt (const juce::AudioBuffer<float>& out, double seconds, double frequency = 440.0,
                            int window = 960) const
        {
            const int centre = (int) std::lround (seconds * rate);
            return toneAmplitude (out, 0, frequency, rate, centre - window / 2, window);
        }

        RenderFixture fixture;
    };

    juce::MidiBuffer noteA4() { return RenderFixture::noteOn (69); }
}

//==============================================================================
TEST (ModulationRender, MasterLfoAtOneHertzMovesABandOnItsCurve)
{
    OnePartial one;
    one.set ("lfoDepthA", 0.5f);
    one.fixture.processor.setBandLfoDepth (0, 1.0f);
    const auto out = one.fixture.render (48000, noteA4());

    // Level = (1 + h · depthA · band depth) · 0.22, h = sin(2π t), heard
    // through the partials' 2 ms amplitude smoothing.
    for (const double t : { 0.05, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9 })
        EXPECT_NEAR (one.amplitudeAt (out, t), plainLevel * (1.0 + 0.5 * std::sin (twoPi * (t - smoothingLag))), 0.001) << t << " s";

    // A band without depth stays where it is; band positions shift the phase.
    OnePartial shifted;
    shifted.set ("lfoDepthA", 0.5f);
    shifted.fixture.processor.setBandLfoDepth (0, 1.0f);
    shifted.fixture.processor.setBandLfoPosition (0, 0.25f);
    const auto moved = shifted.fixture.render (24000, noteA4());
    for (const double t : { 0.1, 0.25, 0.4 })
        EXPECT_NEAR (shifted.amplitudeAt (moved, t), plainLevel * (1.0 + 0.5 * std::cos (twoPi * (t - smoothingLag))), 0.001) << t << " s";
}

TEST (ModulationRender, SyncedQuarterLfoRunsAtTwoHertzFromTheTransportPosition)
{
    OnePartial one;
    auto& fixture = one.fixture;
    FakePlayHead head;
    head.bpm = 120.0;
    head.ppq = 7.25;
    head.playing = true;
    fixture.processor.setPlayHead (&head);

    one.set ("lfoSync", 1.0f);
    one.set ("lfoDivision", (float) getSyncDivisionNames().indexOf ("1/4"));
    one.set ("lfoSpeed", 7.3f);   // ignored while synced
    one.set ("lfoDepthA", 0.5f);
    fixture.processor.setBandLfoDepth (0, 1.0f);

    // The transport moves on by the block, as a host's does.
    juce::AudioBuffer<float> out (2, 48000);
    for (int start = 0; start < out.getNumSamples(); start += fixture.blockSize)
    {
        const auto block = fixture.render (fixture.blockSize, start == 0 ? noteA4() : juce::MidiBuffer());
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, std::min (fixture.blockSize, out.getNumSamples() - start));
        *head.ppq += fixture.blockSize * 120.0 / 60.0 / rate;
    }
    fixture.processor.setPlayHead (nullptr);

    EXPECT_NEAR (fixture.processor.masterLfoRate, 2.0, 1.0e-5);

    // The phase snapped to the quarter note's fraction (0.25) at the first block: h = cos(4π t).
    for (const double t : { 0.0625, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75 })
        EXPECT_NEAR (one.amplitudeAt (out, t, 440.0, 480), plainLevel * (1.0 + 0.5 * std::cos (2.0 * twoPi * (t - smoothingLag))), 0.001) << t << " s";
}

TEST (ModulationRender, RoutesToPitchBendByTheSquaredDepthWithItsSign)
{
    struct Case { const char* source; float depth, value, octaves; };
    const Case cases[] = {
        { "lfo2", 0.5f, 1.0f, 0.25f },  { "lfo3", -0.5f, 1.0f, -0.25f }, { "lfo4", 1.0f, 1.0f, 1.0f },
        { "lfo2", 0.5f, -1.0f, -0.25f }, { "lfo2", -0.6f, 0.5f, -0.18f }, { "env3", 0.5f, 1.0f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " " + juce::String (c.depth) + " at " + juce::String (c.value));
        OnePartial one;
        const juce::String source (c.source);

        one.holdSource (source, c.value);

        one.route (source, 1, modPitch, c.depth);
        const auto out = one.fixture.render (24000, noteA4());

        const double bent = 440.0 * std::pow (2.0, (double) c.octaves);
        EXPECT_NEAR (one.amplitudeAt (out, 0.3, bent, 9600), plainLevel, 0.003);
        EXPECT_LT (one.amplitudeAt (out, 0.3, 440.0, 9600), 0.003);
    }
}

TEST (ModulationRender, RoutesToVolumeFollowTheGainLaws)
{
    struct Case { const char* source; float depth, value, gain; };
    const Case cases[] = {
        // LFOs: the top opens fully at depth 1, the bottom closes; a negative depth reverses.
        { "lfo2", 1.0f, 1.0f, 1.0f },   { "lfo2", 1.0f, -1.0f, 0.0f },  { "lfo3", 1.0f, 0.0f, 0.5f },
        { "lfo4", -1.0f, 0.5f, 0.25f }, { "lfo2", 0.5f, -1.0f, 0.5f },
        // Envelopes: a positive depth opens with the level, a negative one ducks it.
        { "env3", 1.0f, 0.25f, 0.25f }, { "env4", -0.5f, 1.0f, 0.5f },  { "env3", -1.0f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " " + juce::String (c.depth) + " at " + juce::String (c.value));
        OnePartial one;
        const juce::String source (c.source);

        one.holdSource (source, c.value);

        one.route (source, 2, modVolume, c.depth);
        const auto out = one.fixture.render (24000, noteA4());
        EXPECT_NEAR (one.amplitudeAt (out, 0.3, 440.0, 9600), plainLevel * c.gain, 0.002);
    }
}

TEST (ModulationRender, AnLfoMovesBandLevelsByEachBandsOwnDepth)
{
    OnePartial one;
    one.set ("harmonic3", 100.0f);
    one.holdLfo (2, 1.0f);
    one.route ("lfo3", 1, modBandLevels, 0.5f);
    auto& p = one.fixture.processor;
    p.setBandLfoDepth (0, 1.0f);
    p.setBandLfoDepth (2, -1.0f);
    p.setBandLfoDepth (1, 1.0f);   // silent: band 2 has no level

    const auto out = one.fixture.render (24000, noteA4());

    // Two bands at level 1 share the normaliser 0.22 / 2; the route adds 0.5 × the band's depth.
    EXPECT_NEAR (one.amplitudeAt (out, 0.3, 440.0, 9600), 0.11 * 1.5, 0.002);
    EXPECT_NEAR (one.amplitudeAt (out, 0.3, 1320.0, 9600), 0.11 * 0.5, 0.002);
    EXPECT_LT (one.amplitudeAt (out, 0.3, 880.0, 9600), 0.001);
    EXPECT_NEAR (p.bandLfoMod[0].load(), 0.5f, 1.0e-6f) << "published before the band's depth";
}

TEST (ModulationRender, PerNoteLfosStartWithTheirNoteAndSharedOnesRunOnTheirOwn)
{
    // A 1 Hz two-step LFO (+1, then −1) on "Volume" at depth 1: open for half a
    // cycle, closed for the other half. A second note starts 0.25 s in.
    for (const bool perNote : { true, false })
    {
        SCOPED_TRACE (perNote ? "per note" : "shared");
        OnePartial one;
        one.set ("lfo2Steps", 2.0f);
        one.set ("lfo2Mode", perNote ? 1.0f : 0.0f);
        one.holdLfo (1, -1.0f);
        one.fixture.processor.setSteppedShapeStep (1, 0, 1.0f);
        one.route ("lfo2", 1, modVolume, 1.0f);

        juce::MidiBuffer midi = noteA4();
        midi.addEvent (juce::MidiMessage::noteOn (1, 76, 0.8f), 12000);
        const auto out = one.fixture.render (57600, midi);
        const double second = juce::MidiMessage::getMidiNoteInHertz (76);

        EXPECT_NEAR (one.amplitudeAt (out, 0.25, 440.0, 4800), plainLevel, 0.002);
        EXPECT_LT (one.amplitudeAt (out, 0.75, 440.0, 4800), 0.002);

        // 0.6 s is 0.35 s into the second note: its own LFO is still open, the
        // shared one has closed; 1.1 s is 0.85 s into it: the other way round.
        EXPECT_NEAR (one.amplitudeAt (out, 0.6, second, 4800), perNote ? plainLevel : 0.0, 0.002);
        EXPECT_NEAR (one.amplitudeAt (out, 1.1, second, 4800), perNote ? 0.0 : plainLevel, 0.002);
    }
}

TEST (ModulationRender, PerNoteBandSinesInSmallBlocksFollowTheirPhases)
{
    // A per-note sine LFO on "Band Levels" in blocks of 32 samples (one
    // sub-block each), its band's value published after every block. The
    // voice turns the band's sine on from one call to the next; evaluated
    // at the band's phase in every sub-block instead (the accuracy tests'
    // exact form), the values must agree, also after the rate, the band's
    // speed ratio and its position change between blocks. The ratio changes
    // 256 samples after the band phases were last pulled toward the LFO's:
    // the band goes on from where the old ratio took it, as far in the block
    // as its speed takes it and no further.
    constexpr int blocks = 300, ratioBlock = 40, rateBlock = 90, positionBlock = 150;
    const auto render = [] (bool exact)
    {
        struct ExactBandLevels
        {
            explicit ExactBandLevels (bool on) { TessavinAudioProcessor::Voice::setExactBandLevels (on); }
            ~ExactBandLevels() { TessavinAudioProcessor::Voice::setExactBandLevels (false); }
        } scoped (exact);

        OnePartial one (32);
        one.set ("lfo2Mode", 1.0f);
        one.set ("lfo2Speed", 2.0f);
        one.route ("lfo2", 1, modBandLevels, 1.0f);
        auto& p = one.fixture.processor;
        p.setBandLfoDepth (0, 1.0f);

        std::vector<float> values;
        int block = 0;
        one.fixture.render (blocks * 32, noteA4(), [&]
        {
            values.push_back (p.bandLfoMod[0].load());
            ++block;
            if (block == ratioBlock)
                p.setBandLfoSpeed (0, 1.0f);   // ratio 2
            if (block == rateBlock)
                one.set ("lfo2Speed", 5.0f);
            if (block == positionBlock)
                p.setBandLfoPosition (0, 0.3f);
        });
        return values;
    };

    const auto turned = render (false), exact = render (true);
    ASSERT_EQ (turned.size(), (size_t) blocks);
    ASSERT_EQ (exact.size(), (size_t) blocks);

    for (int i = 0; i < blocks; ++i)
        EXPECT_NEAR (turned[(size_t) i], exact[(size_t) i], 1.0e-5f) << "block " << i;

    // From the last block at ratio 1 to the first at ratio 2 the band moves by one block at ratio 1.
    const auto i = (size_t) ratioBlock;
    EXPECT_LE (std::abs (turned[i] - turned[i - 1]), twoPi * 2.0 * 32.0 / rate + 1.0e-5);
    EXPECT_GT (std::abs (turned[i] - turned[i - 1]), 0.5 * twoPi * 2.0 * 32.0 / rate) << "the band moves";
}

TEST (ModulationRender, APadMoveRampsOverTwentyMilliseconds)
{
    // Two identical renders, one with performX pushed from the centre to the
    // right edge at a block boundary; X routed to "Volume" at depth 1 turns
    // the note down to 0 as X reaches the edge. Their ratio is the gain.
    auto play = [] (bool push)
    {
        OnePartial one;
        one.route ("performX", 1, modVolume, 1.0f);
        auto before = one.fixture.render (4096, noteA4());
        if (push)
            one.set ("performX", 1.0f);
        return one.fixture.render (2048);
    };

    const auto steady = play (false);
    const auto pushed = play (true);

    std::vector<std::pair<int, float>> gains;
    for (int i = 0; i < steady.getNumSamples(); ++i)
        if (std::abs (steady.getSample (0, i)) > 0.1f)
            gains.push_back ({ i, pushed.getSample (0, i) / steady.getSample (0, i) });

    const auto gainNear = [&gains] (int sample)
    {
        const auto it = std::lower_bound (gains.begin(), gains.end(), std::make_pair (sample, -1.0e9f));
        return it == gains.end() ? -1.0f : it->second;
    };

    // 960 samples is 20 ms at 48 kHz: the pad moves linearly (in 32-sample
    // steps) and the voice's gain follows behind its 2 ms smoothing, so half of
    // the change is heard after 10 ms and a little more. A jump would be half
    // done within 2 ms.
    const auto half = std::find_if (gains.begin(), gains.end(), [] (auto g) { return g.second < 0.5f; });
    ASSERT_NE (half, gains.end());
    EXPECT_GT (half->first, 400);
    EXPECT_LT (half->first, 750);
    EXPECT_GT (gainNear (96), 0.9f);
    EXPECT_GT (gainNear (720), 0.2f) << "not over before 20 ms";
    EXPECT_LT (gainNear (1440), 0.005f);

    float previous = 1.0f;
    for (const auto& [sample, gain] : gains)
    {
        ASSERT_LE (gain, previous + 1.0e-3f) << "at " << sample;
        previous = gain;
    }
}

TEST (ModulationRender, TheModWheelPlaysThroughItsAxis)
{
    OnePartial one;
    one.set ("modWheelTarget", 3.0f);   // "Z"
    one.route ("performZ", 1, modVolume, 1.0f);

    juce::MidiBuffer midi = noteA4();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 0);
    const auto closed = one.fixture.render (9600, midi);
    EXPECT_LT (one.amplitudeAt (closed, 0.15, 440.0, 2400), 0.001);

    juce::MidiBuffer wheel;
    wheel.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    const auto open = one.fixture.render (9600, wheel);
    EXPECT_FLOAT_EQ (one.fixture.getParameter ("performZ"), 1.0f);
    EXPECT_NEAR (one.amplitudeAt (open, 0.15, 440.0, 2400), plainLevel, 0.002);
}

//==============================================================================
namespace
{
    /** Every modulation source at work: random shapes, per-note and shared LFOs, envelopes, pad motion, mod wheel. */
    void busyModulation (OnePartial& one)
    {
        auto& p = one.fixture.processor;
        for (int band = 2; band <= 12; ++band)
            one.set (makeHarmonicParamId (band), 100.0f / (float) band);

        one.set ("lfoWaveform", (float) (LfoShapes::random - 1));
        one.set ("lfoSpeed", 3.0f);
        one.set ("lfoDepthA", 0.8f);
        one.set ("lfoDepthB", -0.4f);
        one.set ("lfoMorph", 0.3f);
        for (int band = 0; band < 12; ++band)
        {
            p.setBandLfoDepth (band, 0.6f);
            p.setBandLfoPosition (band, (float) band / 12.0f);
            p.setBandLfoSpeed (band, (float) (band % 3) * 0.5f - 0.5f);
        }

        one.set ("lfo2Waveform", (float) (LfoShapes::random - 1));
        one.set ("lfo2Mode", 1.0f);
        one.set ("lfo2Speed", 4.0f);
        one.route ("lfo2", 1, modBandLevels, 0.7f);
        one.route ("lfo2", 2, modPitch, 0.1f);
        one.set ("lfo3Waveform", (float) (LfoShapes::sampleAndHold - 1));
        one.set ("lfo3Speed", 6.0f);
        one.route ("lfo3", 1, modMorph, 0.5f);
        one.route ("lfo3", 2, modLfo2Depth, 0.4f);
        one.route ("lfo3", 3, modDelayLevel, 0.3f);
        one.set ("lfo4Waveform", (float) (LfoShapes::ramped - 1));
        one.set ("lfo4Mode", 1.0f);
        one.route ("lfo4", 1, modPan, 0.6f);
        one.route ("lfo4", 2, modVolume, 0.3f);
        one.route ("lfo4", 3, modMasterLfoSpeed, 0.2f);
        for (int step = 0; step < 16; ++step)
            p.setSteppedShapeStep (3, step, step % 2 == 0 ? 0.8f : -0.6f);

        one.set ("env3Attack", 0.05f);
        one.set ("env3Sustain", 0.4f);
        one.route ("env3", 1, modSlope, 0.3f);
        one.route ("env3", 2, modBandLevels, -0.2f);
        one.set ("env4Decay", 0.2f);
        one.route ("env4", 1, modTilt, -0.5f);
        one.route ("env4", 2, modVolume, 0.4f);

        one.route ("performX", 1, modBands, 0.6f);
        one.route ("performX", 2, modOddEven, 0.5f);
        one.route ("performY", 1, modBulkPosition, 0.7f);
        one.route ("performY", 2, modCharacter, 0.5f);
        one.route ("performZ", 1, modMorph, 0.8f);
        one.set ("performZVelocity", 0.7f);
        one.set ("modWheelTarget", 3.0f);
        one.set ("padMotion", 1.0f);
        one.set ("spectralBulk", 0.4f);
        one.set ("spectralBulkPosition", 6.0f);
        p.setLevelB (3, 1.0f);
    }

    /** A phrase of notes with wheel moves and a throw of the pad part-way. */
    juce::AudioBuffer<float> playBusyPhrase (OnePartial& one)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 45 + 5 * i, 0.3f + 0.08f * (float) i), 3000 * i + 17);
            midi.addEvent (juce::MidiMessage::noteOff (1, 45 + 5 * i), 3000 * i + 9000);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10 + 13 * i), 3000 * i + 100);
        }

        auto first = one.fixture.render (12000, midi);
        one.fixture.processor.throwPad (1.2f, -0.7f);

        juce::MidiBuffer later;
        for (const auto metadata : midi)
            if (metadata.samplePosition >= 12000)
                later.addEvent (metadata.getMessage(), metadata.samplePosition - 12000);
        auto second = one.fixture.render (24000, later);

        juce::AudioBuffer<float> out (2, 36000);
        for (int c = 0; c < 2; ++c)
        {
            out.copyFrom (c, 0, first, c, 0, 12000);
            out.copyFrom (c, 12000, second, c, 0, 24000);
        }
        return out;
    }
}

TEST (ModulationRender, SameSettingsAndMidiRenderBitIdenticalAudio)
{
    OnePartial a, b;
    busyModulation (a);
    busyModulation (b);
    const auto first = playBusyPhrase (a);
    const auto second = playBusyPhrase (b);

    ASSERT_TRUE (allFinite (first));
    EXPECT_GT (peak (first, 0), 0.05f);
    EXPECT_TRUE (bitIdentical (first, second));
    EXPECT_EQ (a.fixture.processor.pad.motionMode, 1) << "the orbit ran";

    // The random shapes are seeded, not drawn from a clock: another processor
    // that waited before playing still hears the same notes.
    OnePartial c;
    busyModulation (c);
    juce::Thread::sleep (20);
    EXPECT_TRUE (bitIdentical (playBusyPhrase (c), first));
}

TEST (ModulationRender, EveryModulationSourceAtOnceAllocatesNothing)
{
    for (const int blockSize : { 32, 512 })
    {
        SCOPED_TRACE (blockSize);
        OnePartial one (blockSize);
        busyModulation (one);
        auto& p = one.fixture.processor;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        auto playBlocks = [&] (int first, int count)
        {
            for (int block = first; block < first + count; ++block)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (block * 5) % 30, 0.6f), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + ((block - 4) * 5) % 30), blockSize / 2);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), blockSize / 3);
                if (block % 20 == 0)
                    p.throwPad (0.8f, 0.3f);
                buffer.clear();
                p.processBlock (buffer, midi);
            }
        };

        playBlocks (4, 64);
        AllocationScope allocations;
        playBlocks (68, 64);
        EXPECT_EQ (allocations.getCount(), 0);
        EXPECT_TRUE (allFinite (buffer));
    }
}
