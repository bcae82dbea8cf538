#include "engine/ModulationMatrix.h"
#include "engine/dsp/SpectralShape.h"
#include "tests/RenderFixture.h"

#include <cstring>

// The route rules, the depth cross-routes of LFOs 2 to 4, the pad's curved
// route rule, and the block's global pass: the master LFO's rate, the effect
// offsets and what is published while no voice sounds.

namespace
{
    ModRoutes routes (std::initializer_list<std::pair<int, float>> list)
    {
        ModRoutes r;
        size_t i = 0;
        for (const auto& [target, depth] : list)
        {
            r.target[i] = target;
            r.depth[i] = depth;
            r.active = r.active || target != modNone;
            ++i;
        }
        return r;
    }

    /** One route applied to a fresh vector: the vector and the gain. */
    std::pair<ModulationVector, float> applyOne (int target, float depth, float source, bool unipolar)
    {
        ModulationVector mod {};
        float gain = 1.0f;
        applyModRoutes (mod, gain, routes ({ { target, depth } }), source, unipolar);
        return { mod, gain };
    }

    void setLfoRoute (RenderFixture& f, int lfo, int route, int target, float depth)
    {
        f.setParameter (makeLfoParamId (lfo, "Target" + juce::String (route)), (float) target);
        f.setParameter (makeLfoParamId (lfo, "Depth" + juce::String (route)), depth);
    }

    void setEnvRoute (RenderFixture& f, int env, int route, int target, float depth)
    {
        f.setParameter (makeEnvParamId (env, "Target" + juce::String (route)), (float) target);
        f.setParameter (makeEnvParamId (env, "Depth" + juce::String (route)), depth);
    }

    /** LFO `lfo` (1..3) holds a constant value: a stepped shape whose steps all hold it. */
    void holdLfoAt (RenderFixture& f, int lfo, float value)
    {
        f.setParameter (makeLfoParamId (lfo, "Waveform"), (float) (LfoShapes::stepped - 1));
        for (int step = 0; step < LfoShapes::numSteps; ++step)
            f.processor.setSteppedShapeStep (lfo, step, value);
    }
}

//==============================================================================
TEST (ModRoutes, VolumeOpensOrDucksTheGainByTheSourceAndDepth)
{
    struct Case { float depth, source; bool unipolar; float gain; };
    const Case cases[] = {
        // LFOs (bipolar): depth 1 follows the LFO from 0 at its bottom to 1 at its top; −1 the reverse.
        { 1.0f, 1.0f, false, 1.0f },   { 1.0f, -1.0f, false, 0.0f },  { 1.0f, 0.0f, false, 0.5f },
        { -1.0f, 1.0f, false, 0.0f },  { -1.0f, -1.0f, false, 1.0f }, { 0.5f, -1.0f, false, 0.5f },
        { -0.5f, 0.5f, false, 0.625f },
        // Envelopes (unipolar): depth 1 is closed before the attack and open at the peak.
        { 1.0f, 0.0f, true, 0.0f },    { 1.0f, 1.0f, true, 1.0f },    { -0.5f, 0.0f, true, 1.0f },
        { -0.5f, 1.0f, true, 0.5f },   { 0.25f, 0.0f, true, 0.75f },
    };

    for (const auto& c : cases)
    {
        const auto [mod, gain] = applyOne (modVolume, c.depth, c.source, c.unipolar);
        EXPECT_FLOAT_EQ (gain, c.gain) << c.depth << " " << c.source << " " << c.unipolar;
        EXPECT_EQ (mod[modVolume], 0.0f) << "the Volume entry itself stays 0";
    }

    // Two routes multiply.
    ModulationVector mod {};
    float gain = 1.0f;
    applyModRoutes (mod, gain, routes ({ { modVolume, 1.0f }, { modVolume, 0.5f } }), 0.0f, false);
    EXPECT_FLOAT_EQ (gain, 0.5f * 0.75f);
}

TEST (ModRoutes, PitchUsesTheSquaredDepthWithItsSignAndOtherTargetsAddDepthTimesSource)
{
    EXPECT_FLOAT_EQ (applyOne (modPitch, 0.5f, 1.0f, false).first[modPitch], 0.25f) << "a quarter octave";
    EXPECT_FLOAT_EQ (applyOne (modPitch, -0.5f, 1.0f, true).first[modPitch], -0.25f);
    EXPECT_FLOAT_EQ (applyOne (modPitch, 1.0f, -0.5f, false).first[modPitch], -0.5f);
    EXPECT_FLOAT_EQ (applyOne (modMorph, 0.4f, -0.5f, false).first[modMorph], -0.2f);
    EXPECT_FLOAT_EQ (applyOne (modDelayLevel, -0.3f, 1.0f, true).first[modDelayLevel], -0.3f);

    // An LFO reaches "Band Levels" per band instead; an envelope adds to the entry.
    EXPECT_EQ (applyOne (modBandLevels, 1.0f, 1.0f, false).first[modBandLevels], 0.0f);
    EXPECT_FLOAT_EQ (applyOne (modBandLevels, 0.5f, 0.5f, true).first[modBandLevels], 0.25f);

    const auto [none, gain] = applyOne (modNone, 1.0f, 1.0f, true);
    EXPECT_EQ (none, ModulationVector {}) << "entry 0 is never written";
    EXPECT_EQ (gain, 1.0f);
}

TEST (LfoModulation, DepthCrossRoutesScaleTheOtherRoutesKeepingTheirSigns)
{
    RenderFixture fixture;
    auto& p = fixture.processor;
    auto& lfo2 = p.lfoModStates[0].routes;
    auto& lfo3 = p.lfoModStates[1].routes;
    lfo2 = routes ({ { modLfo3Depth, 1.0f } });
    lfo3 = routes ({ { modMorph, 0.25f }, { modSlope, -0.5f }, { modPitch, 0.0f } });
    p.lfoModStates[2].routes = {};

    ModulationVector mod {};
    float gain = 1.0f;
    const float values[3] = { 1.0f, 0.5f, 0.0f };
    p.applyLfoModulation (mod, gain, values);

    // Every LFO 3 depth rises by 1 (clamped) with its sign; 0 counts as positive.
    EXPECT_FLOAT_EQ (mod[modLfo3Depth], 1.0f);
    EXPECT_FLOAT_EQ (mod[modMorph], 1.0f * 0.5f);
    EXPECT_FLOAT_EQ (mod[modSlope], -1.0f * 0.5f);
    EXPECT_FLOAT_EQ (mod[modPitch], 1.0f * 0.5f);

    // An LFO whose only route has depth 0 is still active: raising its own depth makes it act.
    lfo2 = routes ({ { modMorph, 0.0f } });
    lfo3 = routes ({ { modLfo2Depth, 0.6f } });
    mod = {};
    const float values2[3] = { 1.0f, 1.0f, 0.0f };
    p.applyLfoModulation (mod, gain, values2);
    EXPECT_FLOAT_EQ (mod[modLfo2Depth], 0.6f);
    EXPECT_FLOAT_EQ (mod[modMorph], 0.6f);

    // An inactive LFO adds nothing, even with a value.
    lfo2.active = false;
    mod = {};
    p.applyLfoModulation (mod, gain, values2);
    EXPECT_EQ (mod[modMorph], 0.0f);
}

TEST (LfoModulation, ThePlannedPassGivesTheRoutesOwnValuesBitForBit)
{
    // Route sets with every kind of target, depths near 0 on both sides,
    // cross-routes to the depths, and depth modulation already in the vector
    // (from the pad or an envelope) of +0, −0 and either sign: the planned
    // pass and the band-levels depth give the plain pass's bits.
    RenderFixture fixture;
    auto& p = fixture.processor;
    const std::array<ModRoutes, 3> sets[] = {
        { routes ({ { modBandLevels, 0.4f }, { modPitch, 0.1f }, { modTilt, 0.3f } }),
          routes ({ { modBandLevels, -0.2f }, { modPitch, -0.35f }, { modTilt, 0.0f } }),
          routes ({ { modVolume, 0.6f }, { modPitch, -0.0005f }, { modMorph, -0.0f } }) },
        { routes ({ { modLfo3Depth, 0.5f }, { modVolume, -0.8f }, { modBandLevels, 0.7f } }),
          routes ({ { modMorph, -0.25f }, { modLfo4Depth, -0.4f }, { modPitch, 1.0f } }),
          routes ({ { modTilt, 0.9f }, { modNone, 0.5f }, { modLfo2Depth, 0.3f } }) },
        { routes ({ { modNone, 0.0f }, { modTilt, 0.0005f }, { modNone, 0.0f } }),
          ModRoutes {},
          routes ({ { modPitch, -1.0f }, { modPitch, 0.2f }, { modBandLevels, -1.0f } }) },
    };
    const float values[][3] = { { 1.0f, -0.5f, 0.25f }, { -0.731f, 0.0f, 0.999f }, { 0.0f, 0.0f, 0.0f } };
    const float depthOffsets[] = { 0.0f, -0.0f, 0.3f, -0.45f };
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    for (size_t s = 0; s < std::size (sets); ++s)
    {
        for (size_t k = 0; k < 3; ++k)
        {
            p.lfoModStates[k].routes = sets[s][k];
            p.lfoModStates[k].plan();
        }

        for (const auto& v : values)
            for (const float offset : depthOffsets)
            {
                ModulationVector plain {};
                plain[modLfo2Depth] = offset;
                plain[modLfo4Depth] = -offset;
                plain[modMorph] = 0.125f;
                auto planned = plain;
                float plainGain = 0.9f, plannedGain = 0.9f;
                p.applyLfoModulation (plain, plainGain, v);
                p.applyPlannedLfoModulation (planned, plannedGain, v);
                EXPECT_TRUE (same (plain, planned)) << "set " << s << ", offset " << offset << ", value " << v[0];
                EXPECT_TRUE (same (plainGain, plannedGain)) << "set " << s << ", offset " << offset;

                for (const auto& state : p.lfoModStates)
                {
                    const float a = state.getBandLevelsDepth (offset), b = state.getPlannedBandLevelsDepth (offset);
                    EXPECT_TRUE (same (a, b)) << "set " << s << ", offset " << offset;
                }
            }
    }
}

TEST (LfoModulation, BandLevelsDepthSumsTheRoutesToBandLevels)
{
    LfoModState state;
    state.routes = routes ({ { modBandLevels, 0.5f }, { modMorph, 1.0f }, { modBandLevels, -0.25f } });
    EXPECT_FLOAT_EQ (state.getBandLevelsDepth (0.0f), 0.25f);
    EXPECT_FLOAT_EQ (state.getBandLevelsDepth (0.5f), 1.0f - 0.75f);
    state.routes.active = false;
    EXPECT_FLOAT_EQ (state.getBandLevelsDepth (0.0f), 0.25f) << "the active flag is not consulted";
}

TEST (CurvedRoute, MovesByTheLargerHeadroomAndTurnsAroundAtALimit)
{
    struct Case { float e, c, d, low, high; bool bipolar; float expected; };
    const Case cases[] = {
        { 1.0f, 1.0f, 0.5f, 0.0f, 1.0f, true, 0.5f },     // at the top the route turns around
        { 1.0f, -1.0f, 0.5f, 0.0f, 1.0f, true, 0.5f },
        { 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, true, 1.0f },
        { 0.5f, -0.5f, 1.0f, 0.0f, 1.0f, true, 0.25f },
        { 0.2f, 1.0f, 0.5f, 0.0f, 1.0f, true, 0.6f },     // travel is half of the larger headroom (0.8)
        { 0.2f, -1.0f, 0.5f, 0.0f, 1.0f, true, 0.0f },    // no further than the range
        { 0.2f, 1.0f, -0.5f, 0.0f, 1.0f, true, 0.0f },    // a negative depth reverses the source
        { 0.98f, 1.0f, 1.0f, 0.0f, 1.0f, true, 0.98f + (0.02f + (-0.98f - 0.02f) * 0.6f) },   // fading into the turn
        { 1.0f, 1.0f, 0.5f, 0.0f, 1.0f, false, 1.0f },    // a unipolar route stops at the limit
        { 0.0f, 0.5f, 1.0f, -1.0f, 1.0f, false, 0.5f },
        { 0.3f, 0.0f, 1.0f, 0.0f, 1.0f, true, 0.3f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (curvedRouteValue (c.e, c.c, c.d, c.low, c.high, c.bipolar), c.expected, 1.0e-6f)
            << c.e << " " << c.c << " " << c.d << " " << c.bipolar;
}

TEST (EnvelopeClock, IsUnsetBeforeAnyNoteAndFollowsTheDisplayedNote)
{
    RenderFixture fixture;
    fixture.usePlainPatch();
    fixture.setParameter ("harmonic1", 100.0f);
    auto& p = fixture.processor;

    EXPECT_EQ (p.getEnvelopeClock().noteSeconds, -1.0);
    EXPECT_EQ (p.getEnvelopeClock().releaseSeconds, -1.0);

    fixture.render (4800, RenderFixture::noteOn (60));
    EXPECT_NEAR (p.getEnvelopeClock().noteSeconds, 0.1, 1.0e-9);
    EXPECT_EQ (p.getEnvelopeClock().releaseSeconds, -1.0);

    fixture.render (2400, RenderFixture::noteOff (60));
    // The 1 ms release ends inside this render: nothing is displayed any more.
    EXPECT_EQ (p.getEnvelopeClock().noteSeconds, -1.0);
    EXPECT_EQ (p.getEnvelopeClock().releaseSeconds, -1.0);
}

//==============================================================================
TEST (GlobalModulation, RoutesScaleTheMasterLfoRateByUpToTwoOctaves)
{
    struct Case { int source; float depth, value, expectedRatio; };
    const Case cases[] = {
        { 1, 0.5f, 1.0f, 2.0f }, { 1, 1.0f, -1.0f, 0.25f }, { 1, 1.0f, 0.25f, std::sqrt (2.0f) },
        { 3, -0.5f, 1.0f, 0.5f }, { 1, 1.0f, 1.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        RenderFixture fixture;
        fixture.usePlainPatch();
        fixture.setParameter ("lfoSync", 0.0f);
        fixture.setParameter ("lfoSpeed", 2.0f);
        holdLfoAt (fixture, c.source, c.value);
        setLfoRoute (fixture, c.source, 2, modMasterLfoSpeed, c.depth);
        fixture.render (fixture.blockSize);
        EXPECT_NEAR (fixture.processor.masterLfoRate, 2.0 * c.expectedRatio, 2.0e-5) << c.depth << " " << c.value;
    }

    // Envelope 3 opened by the displayed voice's level: the global pass reads the published level.
    RenderFixture fixture;
    fixture.usePlainPatch();
    fixture.setParameter ("harmonic1", 100.0f);
    fixture.setParameter ("lfoSync", 0.0f);
    fixture.setParameter ("lfoSpeed", 1.0f);
    fixture.setParameter ("env3Attack", 0.001f);
    fixture.setParameter ("env3Sustain", 1.0f);
    setEnvRoute (fixture, 0, 1, modMasterLfoSpeed, 1.0f);
    fixture.render (fixture.blockSize, RenderFixture::noteOn (60));
    fixture.render (fixture.blockSize);
    EXPECT_EQ (fixture.processor.env3Level, 1.0f);
    EXPECT_NEAR (fixture.processor.masterLfoRate, 4.0, 1.0e-5);
}

TEST (GlobalModulation, APadRouteMovesTheMasterLfoAlongItsLogarithmicRange)
{
    RenderFixture fixture;
    fixture.usePlainPatch();
    fixture.setParameter ("lfoSync", 0.0f);
    fixture.setParameter ("lfoSpeed", 1.0f);
    fixture.setParameter ("performXTarget", (float) modMasterLfoSpeed);
    fixture.setParameter ("performXDepth", 1.0f);
    fixture.setParameter ("performX", 1.0f);
    fixture.render (48000);   // the 20 ms pad ramp is long over

    // 1 Hz sits at ln(20)/ln(200) of 0.05..10 Hz; a full push covers the larger headroom, up to the top.
    EXPECT_NEAR (fixture.processor.masterLfoRate, 10.0, 1.0e-4);

    fixture.setParameter ("performX", 0.25f);
    fixture.render (48000);
    const double base = std::log (20.0) / std::log (200.0);
    const double expected = 0.05 * std::pow (200.0, base - 0.5 * base);
    EXPECT_NEAR (fixture.processor.masterLfoRate, expected, 1.0e-4 * expected);
}

TEST (GlobalModulation, ASyncedMasterLfoFollowsTheHostOnlyWhileNothingModulatesItsRate)
{
    for (const bool modulated : { false, true })
    {
        SCOPED_TRACE (modulated ? "modulated" : "unmodulated");
        RenderFixture fixture;
        FakePlayHead head;
        head.bpm = 120.0;
        head.ppq = 7.25;
        head.playing = true;
        fixture.processor.setPlayHead (&head);
        fixture.usePlainPatch();
        fixture.setParameter ("lfoSync", 1.0f);
        fixture.setParameter ("lfoDivision", (float) getSyncDivisionNames().indexOf ("1/4"));
        holdLfoAt (fixture, 1, 0.5f);
        setLfoRoute (fixture, 1, 1, modMasterLfoSpeed, modulated ? 0.5f : 0.0f);

        fixture.render (fixture.blockSize);
        const double atBlockStart = fixture.processor.masterLfoPhase
                                    - fixture.blockSize * fixture.processor.masterLfoRate / fixture.sampleRate;
        const double distance = std::abs (atBlockStart - 7.25 - std::round (atBlockStart - 7.25));

        if (modulated)
            EXPECT_GT (distance, 0.1);
        else
            EXPECT_LT (distance, 1.0e-9);

        fixture.processor.setPlayHead (nullptr);
    }
}

TEST (GlobalModulation, EffectOffsetsComeFromTheFinalVector)
{
    RenderFixture fixture;
    fixture.usePlainPatch();
    holdLfoAt (fixture, 2, -0.5f);
    setLfoRoute (fixture, 2, 1, modDelayLevel, 0.8f);
    setLfoRoute (fixture, 2, 2, modDriveTone, -1.0f);
    fixture.setParameter ("performZTarget", (float) modReverbDecay);
    fixture.setParameter ("performZDepth", 1.0f);
    fixture.setParameter ("performZ", 0.5f);
    fixture.setParameter ("reverbDecay", 0.5f);
    fixture.render (9600);

    const auto& offsets = fixture.processor.fxChain.modOffsets;
    EXPECT_FLOAT_EQ (offsets.delayLevel, -0.4f);
    EXPECT_FLOAT_EQ (offsets.driveTone, 0.5f);
    EXPECT_NEAR (offsets.reverbDecay, 0.25f, 1.0e-6f) << "Z at 0.5 moves half its headroom";
    EXPECT_EQ (offsets.delayTime, 0.0f);
}

TEST (GlobalModulation, WithoutVoicesThePadIsPublishedAndSharedLfosDriveTheBandDisplay)
{
    for (const bool perNote : { false, true })
    {
        SCOPED_TRACE (perNote ? "per note" : "shared");
        RenderFixture fixture;
        auto& p = fixture.processor;
        fixture.usePlainPatch();
        fixture.setParameter ("performYTarget", (float) modMorph);
        fixture.setParameter ("performYDepth", 1.0f);
        fixture.setParameter ("performY", 1.0f);
        fixture.setParameter ("morph", 0.25f);
        fixture.setParameter ("lfo2Mode", perNote ? 1.0f : 0.0f);
        fixture.setParameter ("lfo2Waveform", 0.0f);
        fixture.setParameter ("lfo2Sync", 0.0f);
        fixture.setParameter ("lfo2Speed", 1.0f);
        setLfoRoute (fixture, 1, 1, modBandLevels, 0.5f);
        setLfoRoute (fixture, 1, 2, modMorph, 1.0f);   // after the pad: not published
        p.setBandLfoPosition (4, 0.25f);

        fixture.render (48000);

        EXPECT_NEAR (p.getModulationSnapshot()[modMorph], 0.75f, 1.0e-6f) << "the pad's headroom, nothing of LFO 2";

        // Band 5 shows LFO 2 at its own phase: the shared per-band phase plus the band's position.
        const double phase = 0.25 + p.bandSharedLfoPhases[0][4];
        const float expected = perNote ? 0.0f : 0.5f * p.getLfoValue (1, 1, phase, 3 * 4 + 1000);
        EXPECT_NEAR (p.bandLfoMod[4].load(), expected, 1.0e-5f);
        if (! perNote)
        {
            EXPECT_GT (std::abs (p.bandLfoMod[4].load()), 0.01f);
        }
    }
}

TEST (LfoModulation, AVoicePublishesItsLastSubBlocksValuesOfItsPlainLfosInLongCalls)
{
    // Calls of 1000 samples: 32 sub-blocks each, the last of 8 samples, so the
    // LFOs' values reach past the 16 sub-blocks a voice works out at once.
    // Each shape goes straight onto "Tilt" at depth 1, so the published tilt
    // is the LFO's own value at the last sub-block's first sample: at 22.05
    // kHz and 10 Hz, 0.45 of a cycle after the first call and 0.90 after the
    // second, so every shape gives two different values.
    for (const int waveform : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (waveform);
        RenderFixture fixture (22050.0, 1000);
        auto& p = fixture.processor;
        fixture.usePlainPatch();
        fixture.setParameter ("harmonic1", 100.0f);
        fixture.setParameter ("lfo2Mode", 1.0f);
        fixture.setParameter ("lfo2Waveform", (float) waveform);
        fixture.setParameter ("lfo2Speed", 10.0f);
        setLfoRoute (fixture, 1, 1, modTilt, 1.0f);

        fixture.render (1000, RenderFixture::noteOn (60));
        const double increment = p.lfoModStates[0].phaseIncrement;
        ASSERT_GT (increment, 0.0);
        const float first = p.getLfoValue (1, waveform + 1, 0.0 + increment * 992, 0);
        EXPECT_EQ (p.getModulationSnapshot()[modTilt], first);

        // The second call goes on from the first call's 1000 samples.
        fixture.render (1000);
        const float second = p.getLfoValue (1, waveform + 1, (0.0 + 1000.0 * increment) + increment * 992, 0);
        EXPECT_EQ (p.getModulationSnapshot()[modTilt], second);
        EXPECT_NE (first, second);
    }
}
