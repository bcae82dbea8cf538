/*
 * Drives the pad's per-block step by hand and checks the state it leaves behind, mostly without
 * rendering audio. A test writes parameters or posts a throw, glide, return or stop, runs one or
 * more blocks, then reads the pad's fields or asks for the route offsets a voice would get.
 * Requests and parameter changes take effect in the next block, so the order of set, request and
 * step is part of what is tested. The last test renders real MIDI through the whole processor
 * instead.
 */
#include "engine/ModulationMatrix.h"
#include "engine/dsp/SpectralShape.h"
#include "tests/RenderFixture.h"

#include <cstring>

// The performance pad on the audio thread: glides and returns, throws with the
// Orbit and Bounce motions, the mod wheel, the Z velocity, and where each
// route places its target in the target's own range.

namespace
{
    constexpr double rate = 48000.0;
    // Equals 10 ms at 48 kHz only, and is half of the pad's 20 ms ramp. Many expected values below
    // are halves or tenths for that reason.
    constexpr int tenMs = 480;
    constexpr float pi = juce::MathConstants<float>::pi;

    // Written to "padMotion" as floats and compared with the pad's motion mode, so the order must
    // stay that of the parameter's choices.
    enum { motionOff, motionOrbit, motionBounce };

    /** A processor in the plain patch whose pad is stepped block by block. */
    struct PadRig
    {
        // Settling here lets each test start from a pad at rest, with no ramp left over from
        // loading the patch.
        PadRig()
        {
            fixture.usePlainPatch();
            settle();
        }

        void set (const char* id, float value) { fixture.setParameter (id, value); }

        /** One block of the pad's per-block step. */
        void step (int numSamples = tenMs)
        {
            // Empty on purpose: no controller can move an axis, so whatever changes comes from
            // parameters and posted requests.
            juce::MidiBuffer midi;
            p.updatePerformance (midi, numSamples);
        }

        /** Long enough for every 20 ms ramp to end, then a block that starts there. */
        void settle()
        {
            // 4800 samples are 100 ms, five times the ramp. That block still begins at the old
            // value, so the second one is needed for start and end to agree. A glide longer than
            // the 110 ms in total would not be finished here.
            step (4800);
            step();
        }

        /** The pad's routes of this block, as a voice with this velocity sees them at a fraction of the block. */
        std::pair<ModulationVector, float> routes (float velocity = 0.0f, float fraction = 0.0f) const
        {
            // Zero offsets and unity gain are the neutral start, so the result is the pad's
            // contribution alone.
            ModulationVector mod {};
            float gain = 1.0f;
            p.applyPerformanceModulation (mod, gain, velocity, fraction);
            return { mod, gain };
        }

        // Must be declared before the reference below, which is initialised from it; members are
        // constructed in order of declaration.
        RenderFixture fixture { rate, 512 };
        TessavinAudioProcessor& p = fixture.processor;
    };
}

//==============================================================================
TEST (PadRequests, ThrowsStartAMotionOnlyWhenOneIsChosen)
{
    PadRig rig;
    auto& pad = rig.p.pad;

    // The plain patch has no motion chosen, so the throw is refused and must leave neither a
    // request nor a velocity for a later block to find.
    EXPECT_FALSE (rig.p.throwPad (1.0f, 0.0f));
    EXPECT_FALSE (pad.startMotionRequested.load());
    EXPECT_EQ (pad.throwVelocityX.load(), 0.0f) << "nothing posted";

    rig.set ("padMotion", (float) motionBounce);
    EXPECT_TRUE (rig.p.throwPad (10.0f, 0.0f));
    rig.step();
    EXPECT_EQ (pad.motionMode, motionBounce);
    EXPECT_FLOAT_EQ (pad.velocityX, 3.0f) << "at most three pad units per second";
    EXPECT_FLOAT_EQ (pad.velocityY, 0.0f);
    // The first block already moves: 3 units per second for 10 ms takes X from 0.5 to 0.53.
    EXPECT_NEAR (pad.motionX, 0.5f + 3.0f * 0.01f, 1.0e-6f);

    // A throw with a broken velocity starts a motion that stands still.
    rig.p.stopPadMotion();
    // The stop has to be taken by a block of its own, or the next throw would not start from a pad
    // at rest.
    rig.step();
    EXPECT_EQ (pad.motionMode, motionOff);
    EXPECT_TRUE (rig.p.throwPad (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()));
    rig.step();
    // Both broken values become 0. An infinite velocity is not cut to the limit of 3 as a large
    // finite one is.
    EXPECT_EQ (pad.velocityX, 0.0f);
    EXPECT_EQ (pad.velocityY, 0.0f);
    EXPECT_TRUE (std::isfinite (pad.liveX.load()));
}

TEST (PadRequests, GlideAndReturnPostTheirTimes)
{
    PadRig rig;
    rig.set ("padGlide", 250.0f);
    rig.set ("padReturn", 0.0f);

    EXPECT_FALSE (rig.p.startPadReturn());
    EXPECT_EQ (rig.p.pad.pendingGlideSeconds.load(), 0.0f);
    rig.step();
    EXPECT_EQ (rig.p.pad.glideSamples, 0.0) << "a zero return starts no glide";

    rig.p.startPadGlide();
    // The parameter is in milliseconds and the request in seconds: 250 becomes 0.25.
    EXPECT_FLOAT_EQ (rig.p.pad.pendingGlideSeconds.load(), 0.25f);
    rig.step();
    EXPECT_EQ (rig.p.pad.pendingGlideSeconds.load(), 0.0f) << "taken back by the block";
    // The block that takes the request also uses it up by its own length: 12000 - 480 = 11520
    // samples remain, although no axis has a new value to go to.
    EXPECT_NEAR (rig.p.pad.glideSamples, 0.25 * rate - tenMs, 1.0e-6);

    rig.set ("padReturn", 400.0f);
    EXPECT_TRUE (rig.p.startPadReturn());
    EXPECT_FLOAT_EQ (rig.p.pad.pendingGlideSeconds.load(), 0.4f);
}

TEST (PadAxes, AGlideIsLinearOverItsLengthAndAPlainMoveRampsOver20ms)
{
    PadRig rig;
    auto& pad = rig.p.pad;
    rig.set ("padGlide", 100.0f);

    // Glide: ten blocks of 10 ms cover 0.5 → 1.0 in equal steps.
    rig.p.startPadGlide();
    // Set after the request but before any block, so the next step sees the glide and its
    // destination together.
    rig.set ("performX", 1.0f);
    for (int block = 1; block <= 10; ++block)
    {
        rig.step();
        EXPECT_NEAR (pad.axisEnd[0], 0.5f + 0.05f * (float) block, 1.0e-5f) << block;
        // Each block starts where the one before ended; a gap here would be a jump in the sound at
        // the block border.
        EXPECT_NEAR (pad.axisStart[0], 0.5f + 0.05f * (float) (block - 1), 1.0e-5f);
        EXPECT_EQ (pad.liveX.load(), pad.axisEnd[0]);
    }
    // Exact on purpose: the glide has to land on the target itself, with no rounding error left
    // from the ten steps.
    EXPECT_EQ (pad.axisEnd[0], 1.0f);
    EXPECT_EQ (pad.glideSamples, 0.0);

    // Without a glide the smoother ramps linearly over floor(0.02 · rate) samples.
    rig.set ("performY", 0.0f);
    // The ramp is 960 samples long. After 240 a quarter is done (0.375), after 720 three quarters
    // (0.125), and after 960 it stands at 0.
    rig.step (240);
    EXPECT_NEAR (pad.axisEnd[1], 0.5f - 0.5f * 0.25f, 1.0e-5f);
    rig.step (480);
    EXPECT_NEAR (pad.axisEnd[1], 0.5f - 0.5f * 0.75f, 1.0e-5f);
    rig.step (240);
    EXPECT_EQ (pad.axisEnd[1], 0.0f);

    // Z ramps too, and a voice interpolates inside the block.
    rig.set ("performZTarget", (float) modMorph);
    rig.set ("performZDepth", 1.0f);
    rig.set ("performZ", 1.0f);
    // Half a ramp, so Z goes from 0 to 0.5 within this block. Fraction 0.5 then reads 0.25,
    // halfway between the block's two ends.
    rig.step (480);
    EXPECT_NEAR (rig.routes (0.0f, 0.0f).first[modMorph], 0.0f, 1.0e-6f);
    EXPECT_NEAR (rig.routes (0.0f, 0.5f).first[modMorph], 0.25f, 1.0e-5f);
    EXPECT_NEAR (rig.routes (0.0f, 1.0f).first[modMorph], 0.5f, 1.0e-5f);
    EXPECT_NEAR (rig.routes (0.0f, 7.0f).first[modMorph], 0.5f, 1.0e-5f) << "the fraction is clamped";

    const int counter = pad.updateCounter.load();
    rig.step (0);
    EXPECT_EQ (pad.updateCounter.load(), counter + 1) << "every block counts, even an empty one";
}

TEST (PadMotion, AThrowFromTheCentreOrbitsAtTheSmallestRadiusTheWayItWasThrown)
{
    PadRig rig;
    auto& pad = rig.p.pad;
    rig.set ("padMotion", (float) motionOrbit);

    rig.p.throwPad (0.0f, 2.0f);
    rig.step();
    EXPECT_EQ (pad.motionMode, motionOrbit);
    EXPECT_FLOAT_EQ (pad.orbitRadius, 0.05f);
    // 2 / 0.05 would be 40 radians per second; the limit is 4 pi, about 12.6.
    EXPECT_FLOAT_EQ (pad.orbitSpeed, 4.0f * pi) << "2 / 0.05 turns faster than two turns per second";

    // From the centre there is no angle to keep, so the orbit starts in the direction of the
    // throw, pi / 2, and has turned for 10 ms.
    const float angle = pi / 2.0f + 4.0f * pi * 0.01f;
    EXPECT_NEAR (pad.motionX, 0.5f + 0.05f * std::cos (angle), 1.0e-6f);
    EXPECT_NEAR (pad.motionY, 0.5f + 0.05f * std::sin (angle), 1.0e-6f);
    EXPECT_EQ (pad.liveX.load(), pad.motionX);

    // Off the centre the orbit keeps the distance; thrown the other way it turns clockwise.
    pad.motionMode = motionOff;
    rig.set ("performX", 0.8f);
    rig.set ("performY", 0.5f);
    rig.settle();
    rig.p.throwPad (0.0f, -0.6f);
    rig.step();
    // The distance from the centre is 0.8 - 0.5 = 0.3. The throw of -0.6 is all tangent there,
    // which gives -0.6 / 0.3 = -2 radians per second and -0.02 after 10 ms.
    EXPECT_NEAR (pad.orbitRadius, 0.3f, 1.0e-6f);
    EXPECT_NEAR (pad.orbitSpeed, -2.0f, 1.0e-5f);
    EXPECT_NEAR (pad.orbitAngle, -0.02f, 1.0e-6f);
}

TEST (PadMotion, BounceReflectsAtTheWalls)
{
    struct Case { int samples; float x, vx; };
    // From 0.95 at 3 units per second, 10 ms reach 0.98, short of the wall. 50 ms would reach
    // 1.10, so the 0.10 beyond the wall folds back to 0.90 and the velocity changes sign.
    const Case cases[] = { { 480, 0.98f, 3.0f }, { 2400, 0.9f, -3.0f } };

    for (const auto& c : cases)
    {
        PadRig rig;
        auto& pad = rig.p.pad;
        rig.set ("padMotion", (float) motionBounce);
        // The motion is written straight into the pad instead of thrown, so that it starts close
        // to the wall at a known place.
        pad.motionMode = motionBounce;
        pad.motionX = 0.95f;
        pad.motionY = 0.5f;
        pad.velocityX = 3.0f;
        pad.velocityY = 0.0f;
        // The origin equals the untouched pad parameters, as it would after a real throw.
        pad.originX = 0.5f;
        pad.originY = 0.5f;

        rig.step (c.samples);
        EXPECT_NEAR (pad.motionX, c.x, 1.0e-5f) << c.samples;
        EXPECT_EQ (pad.velocityX, c.vx);
        EXPECT_NEAR (pad.liveX.load(), c.x, 1.0e-5f);
    }
}

TEST (PadMotion, MovingThePadStopsTheMotionAndGlidesToTheNewValue)
{
    PadRig rig;
    auto& pad = rig.p.pad;
    rig.set ("padMotion", (float) motionOrbit);
    rig.set ("padGlide", 100.0f);
    rig.p.throwPad (1.0f, 0.5f);
    // Five blocks carry the orbit away from the parameters' position, so a glide that wrongly
    // began at the parameter would show.
    for (int i = 0; i < 5; ++i)
        rig.step();
    ASSERT_EQ (pad.motionMode, motionOrbit);

    const float from = pad.motionX;
    rig.set ("performX", 0.9f);
    rig.step();
    EXPECT_EQ (pad.motionMode, motionOff);
    // The glide starts at the point the orbit had reached, and one 10 ms block covers a tenth of
    // its 100 ms.
    EXPECT_NEAR (pad.axisEnd[0], from + (0.9f - from) * 0.1f, 1.0e-5f);

    for (int i = 0; i < 9; ++i)
        rig.step();
    // Ten blocks complete the glide. Y was not moved, but the orbit had displaced it, so it has to
    // come back to its parameter too.
    EXPECT_NEAR (pad.liveX.load(), 0.9f, 1.0e-6f);
    EXPECT_NEAR (pad.liveY.load(), 0.5f, 1.0e-6f);
}

TEST (PadMotion, LoadingAPresetKeepsAnOrbitGoingAndSwitchingModesKeepsMoving)
{
    PadRig rig;
    auto& pad = rig.p.pad;
    rig.set ("padMotion", (float) motionOrbit);
    rig.set ("performX", 0.7f);
    rig.settle();
    rig.p.throwPad (0.0f, 1.0f);
    rig.step();
    ASSERT_EQ (pad.motionMode, motionOrbit);

    // The patch resets the pad parameters to their defaults: the motion takes
    // the new values as its origin instead of stopping.
    const auto patch = rig.p.capturePatch();
    rig.p.applyPatch (patch);
    // Set again before any block runs, since the patch has reset it; a block that saw "Off" would
    // end the orbit.
    rig.set ("padMotion", (float) motionOrbit);
    rig.set ("padGlide", 100.0f);
    rig.step();
    EXPECT_EQ (pad.motionMode, motionOrbit);
    EXPECT_FLOAT_EQ (pad.originX, rig.fixture.getParameter ("performX"));

    // Bounce leaves the orbit along its tangent, at the orbit's speed.
    const float angle = pad.orbitAngle, tangent = pad.orbitSpeed * pad.orbitRadius;
    // Angle and tangent speed were read before this step, because the switch starts from where the
    // orbit stood at the end of the last block.
    rig.set ("padMotion", (float) motionBounce);
    rig.step();
    EXPECT_EQ (pad.motionMode, motionBounce);
    EXPECT_NEAR (std::hypot (pad.velocityX, pad.velocityY), std::abs (tangent), 1.0e-5f);
    // The derivative of radius * cos (angle) is -sin (angle) * speed * radius. The sign matters:
    // the length checked above would be the same for a point sent off backwards.
    EXPECT_NEAR (pad.velocityX, -std::sin (angle) * tangent, 1.0e-5f);

    // "Off" stops it with a glide back to the parameters.
    rig.set ("padMotion", (float) motionOff);
    rig.step();
    EXPECT_EQ (pad.motionMode, motionOff);
    EXPECT_GT (pad.glideSamples, 0.0);
}

TEST (PadMotion, StopRequestEndsTheMotionAtTheNextBlock)
{
    PadRig rig;
    rig.set ("padMotion", (float) motionBounce);
    rig.p.throwPad (1.0f, 1.0f);
    // Both requests are waiting when the block runs, and the later one has to win.
    rig.p.stopPadMotion();
    rig.step();
    EXPECT_EQ (rig.p.pad.motionMode, motionOff) << "a stop after a throw withdraws it";

    rig.p.throwPad (1.0f, 1.0f);
    rig.step();
    EXPECT_EQ (rig.p.pad.motionMode, motionBounce);
    rig.p.stopPadMotion();
    rig.step();
    EXPECT_EQ (rig.p.pad.motionMode, motionOff);
}

//==============================================================================
TEST (PadRoutes, EachTargetMovesWithinItsOwnRange)
{
    struct Case { const char* what; int target; float depth; float x; float expected; };
    // X counts from its middle, as 2x - 1. Bands at 50 have all their room below, so the full move
    // goes down. Morph at 0.25 has 0.75 above: full right adds 0.75, while full left would take
    // 0.75 away and is cut to the 0.25 there is. Pitch keeps the depth's sign when squaring: -0.5
    // gives -0.25.
    const Case cases[] = {
        // At the right edge with full depth the band count turns around: 50 → 1.
        { "Bands from 50", modBands, 1.0f, 1.0f, -1.0f },
        { "Pitch squares the depth", modPitch, 0.5f, 1.0f, 0.25f },
        { "Pitch down", modPitch, -0.5f, 1.0f, -0.25f },
        { "Pan is bipolar around 0", modPan, 1.0f, 0.25f, -0.5f },
        { "Morph from 0.25 by its headroom", modMorph, 1.0f, 1.0f, 0.75f },
        { "Morph down stops at 0", modMorph, 1.0f, 0.0f, -0.25f },
        { "Detune in its own units", modDetune, 0.5f, 1.0f, 0.5f * 0.8f },
    };

    for (const auto& c : cases)
    {
        PadRig rig;
        rig.set ("bandCount", 50.0f);
        rig.set ("morph", 0.25f);
        rig.set ("detune", 5.0f);
        rig.set ("performXTarget", (float) c.target);
        rig.set ("performXDepth", c.depth);
        rig.set ("performX", c.x);
        // Without this X would still be on its ramp, and the route would be read at a point in
        // between.
        rig.settle();
        EXPECT_NEAR (rig.routes().first[(size_t) c.target], c.expected, 1.0e-5f) << c.what;
    }
}

TEST (PadRoutes, BandCountAndBulkPositionMoveOnALogarithmicScale)
{
    PadRig rig;
    rig.set ("bandCount", 8.0f);
    rig.set ("performYTarget", (float) modBands);
    rig.set ("performYDepth", 0.5f);
    rig.set ("performY", 1.0f);
    rig.settle();

    // Half the larger headroom (here the one below), no further than the top.
    const float o = 7.0f / 49.0f;
    // 8 bands are 7 steps of 49 above the lowest. On the curved scale that already lies past the
    // middle, which is why the room below is the larger one.
    const float e = toCurvedDomain (o, 49.0f);
    const float moved = e + std::min (std::max (e, 1.0f - e) * 0.5f, 1.0f - e);
    // The move is made on the curved scale but handed on as an offset on the linear one, hence the
    // way back and the subtraction of the base.
    EXPECT_NEAR (rig.routes().first[modBands], fromCurvedDomain (moved, 49.0f) - o, 1.0e-5f);
    EXPECT_EQ (rig.p.pad.routeRanges[1][0].curve, 49.0f);

    rig.set ("performYTarget", (float) modBulkPosition);
    rig.settle();
    EXPECT_EQ (rig.p.pad.routeRanges[1][0].curve, 50.0f);
    rig.set ("performYTarget", (float) modCutoff);
    rig.settle();
    EXPECT_EQ (rig.p.pad.routeRanges[1][0].curve, 49.0f);
    rig.set ("performYTarget", (float) modSlope);
    rig.settle();
    // Slope is the contrast: it must not keep the curve of the target that held this route before.
    EXPECT_EQ (rig.p.pad.routeRanges[1][0].curve, 0.0f);
}

TEST (PadRoutes, VolumeByXOrYOnlyLowersAndZFollowsTheEnvelopeRule)
{
    struct Case { int axis; float depth, position, gain; };
    // For X the distance from the middle lowers the gain, whatever the depth's sign: depth -1 at
    // 0.75 gives 1 - 0.5 = 0.5, and the middle leaves 1. Z at depth 1 opens from silence to full,
    // and at -0.5 its top takes half away.
    const Case cases[] = {
        { 0, 1.0f, 1.0f, 0.0f }, { 0, 1.0f, 0.0f, 0.0f }, { 0, 0.5f, 1.0f, 0.5f }, { 0, -1.0f, 0.75f, 0.5f },
        { 0, 1.0f, 0.5f, 1.0f }, { 2, 1.0f, 0.0f, 0.0f }, { 2, 1.0f, 1.0f, 1.0f }, { 2, -0.5f, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        PadRig rig;
        // Any axis other than 0 is read as Z; the table uses just 0 and 2.
        const juce::String axis = c.axis == 0 ? "performX" : "performZ";
        rig.set ((axis + "Target").toRawUTF8(), (float) modVolume);
        rig.set ((axis + "Depth").toRawUTF8(), c.depth);
        rig.set (axis.toRawUTF8(), c.position);
        rig.settle();
        const auto [mod, gain] = rig.routes();
        EXPECT_NEAR (gain, c.gain, 1.0e-6f) << axis << " " << c.depth << " " << c.position;
        // Volume travels in the gain alone. An offset here as well would apply it twice.
        EXPECT_EQ (mod[modVolume], 0.0f);
    }
}

TEST (PadRoutes, ARestingPadHoldsForTheBlockWhatEveryVoiceWouldWorkOut)
{
    // Voices copy the held offsets instead of running the routes: they must be
    // the routes' own values, bit for bit, at any velocity and point of the
    // block; while an axis moves, or Z (which follows the velocity) has a
    // route, nothing is held.
    PadRig rig;
    rig.set ("performXTarget", (float) modPitch);
    rig.set ("performXDepth", -0.7f);
    rig.set ("performX", 0.8f);
    rig.set ("performYTarget", (float) modVolume);
    rig.set ("performYDepth", 0.6f);
    rig.set ("performY", 0.3f);
    rig.settle();

    ASSERT_TRUE (rig.p.padHeld);
    for (const float velocity : { 0.0f, 0.4f, 1.0f })
        for (const float fraction : { 0.0f, 0.37f, 1.0f })
        {
            const auto [mod, gain] = rig.routes (velocity, fraction);
            // Compared as bytes, since a float comparison would let 0 and -0 pass as equal.
            EXPECT_EQ (std::memcmp (mod.data(), rig.p.padHeldMod.data(), sizeof (mod)), 0) << velocity << ", " << fraction;
            EXPECT_EQ (std::memcmp (&gain, &rig.p.padHeldGain, sizeof (gain)), 0) << velocity << ", " << fraction;
        }
    // Guards against a match of two neutral results. By the rules tested above, pitch is -0.49 *
    // 0.6, about -0.29, and the gain is 1 - 0.6 * 0.4 = 0.76.
    EXPECT_NE (rig.p.padHeldMod[modPitch], 0.0f);
    EXPECT_LT (rig.p.padHeldGain, 1.0f);

    rig.set ("performX", 0.2f);
    // One block is half the ramp, so X is still moving when it ends.
    rig.step();
    EXPECT_FALSE (rig.p.padHeld) << "X is on its way";
    rig.settle();
    EXPECT_TRUE (rig.p.padHeld);

    rig.set ("performZTarget", (float) modMorph);
    rig.settle();
    EXPECT_FALSE (rig.p.padHeld) << "Z follows each voice's velocity";
}

TEST (PadRoutes, ZVelocityLiftsTheSourceTowardOne)
{
    PadRig rig;
    // With morph at 0 the whole range lies above, so the offset equals the source itself.
    rig.set ("morph", 0.0f);
    rig.set ("performZTarget", (float) modMorph);
    rig.set ("performZDepth", 1.0f);
    rig.set ("performZ", 0.0f);
    rig.set ("performZVelocity", 1.0f);
    rig.settle();
    EXPECT_NEAR (rig.routes (0.8f).first[modMorph], 0.8f, 1.0e-6f);

    rig.set ("performZVelocity", 0.5f);
    rig.set ("performZ", 0.5f);
    rig.settle();
    // The velocity fills part of what is missing to 1: 0.5 + 0.5 * (0.5 * 0.8) = 0.7.
    EXPECT_NEAR (rig.routes (0.8f).first[modMorph], 0.5f + 0.5f * 0.5f * 0.8f, 1.0e-6f);

    // The global pass uses the last note's velocity through a 20 ms smoother.
    rig.p.lastNoteVelocity.store (1.0f);
    rig.step (480);
    // Half of the 960-sample ramp from 0 to 1.
    EXPECT_NEAR (rig.p.zVelocitySmoother.getCurrentValue(), 0.5f, 1.0e-5f);
    rig.step (480);
    EXPECT_NEAR (rig.p.zVelocitySmoother.getCurrentValue(), 1.0f, 1.0e-5f);
}

TEST (PadRoutes, SpecialTargetsStartFromWhereTheirSourceStands)
{
    PadRig rig;
    auto& ranges = rig.p.pad.routeRanges;
    rig.set ("lfoDepthA", -0.7f);
    rig.set ("lfoDepthB", 0.2f);
    rig.set ("lfoMorph", 0.4f);
    rig.set ("lfo3Target1", (float) modMorph);
    rig.set ("lfo3Depth1", -0.35f);
    rig.set ("lfo3Target2", (float) modLfo2Depth);   // does not count
    // Larger than the 0.35 expected below, so counting this route by mistake would show; the depth
    // of 1 on the route without a target does the same.
    rig.set ("lfo3Depth2", 0.9f);
    rig.set ("lfo3Target3", (float) modNone);         // nor does a route without a target
    rig.set ("lfo3Depth3", 1.0f);
    rig.set ("delayFree", 350.0f);

    rig.set ("performXTarget", (float) modMasterLfoDepth);
    rig.set ("performXTarget2", (float) modLfo3Depth);
    rig.set ("performYTarget", (float) modDelayTime);
    rig.set ("performYTarget2", (float) modVolume);
    rig.set ("performZTarget", (float) modOddEven);
    rig.settle();

    // The largest magnitude among -0.7, 0.2 and 0.4, with the sign dropped. Ranges are indexed by
    // axis, then by the axis's first or second route.
    EXPECT_FLOAT_EQ (ranges[0][0].position, 0.7f);
    EXPECT_EQ (ranges[0][0].low, 0.0f);
    EXPECT_FLOAT_EQ (ranges[0][1].position, 0.35f);
    const auto delayRange = rig.p.parameters.getParameter ("delayFree")->getNormalisableRange();
    // Converted by the parameter's own range, so the test holds for whatever limits and skew that
    // range has.
    EXPECT_FLOAT_EQ (ranges[1][0].position, delayRange.convertTo0to1 (350.0f));
    EXPECT_EQ (ranges[1][1].position, 1.0f);
    EXPECT_EQ (ranges[2][0].position, 0.0f);
    EXPECT_EQ (ranges[2][0].low, -1.0f);
    EXPECT_EQ (ranges[2][0].high, 1.0f);
}

TEST (PadRoutes, MasterLfoRateRangeIsTheSpeedRangeOrSevenOctavesAroundTheTempo)
{
    PadRig rig;
    rig.set ("lfoSpeed", 1.0f);
    rig.step();
    EXPECT_NEAR (rig.p.masterLfoRateMin, 0.05, 1.0e-8);
    EXPECT_NEAR (rig.p.masterLfoRateMax, 10.0, 1.0e-8);
    // 1 Hz lies 20 times above the lowest rate in a range that spans a factor of 200, about 0.57
    // of the way on a logarithmic scale.
    EXPECT_NEAR (rig.p.masterLfoBasePosition, std::log (20.0) / std::log (200.0), 1.0e-6);
    // The argument is an offset from the base position: 0 gives back the set speed, and 1 runs
    // past the top.
    EXPECT_NEAR (rig.p.masterRateFromPosition (0.0f), 1.0, 1.0e-5);
    EXPECT_NEAR (rig.p.masterRateFromPosition (1.0f), 10.0, 1.0e-9) << "clamped to the top";

    rig.set ("lfoSync", 1.0f);
    // Looked up by name, so the test does not depend on the order of the divisions.
    rig.set ("lfoDivision", (float) getSyncDivisionNames().indexOf ("1/4"));
    rig.step();
    EXPECT_DOUBLE_EQ (rig.p.masterLfoRateMin, 0.125);
    EXPECT_DOUBLE_EQ (rig.p.masterLfoRateMax, 16.0);
    // The base rate is 2 Hz, four octaves above 0.125 and three below 16.
    EXPECT_NEAR (rig.p.masterLfoBasePosition, 4.0f / 7.0f, 1.0e-6f);
    EXPECT_NEAR (rig.p.masterRateFromPosition (0.0f), 2.0, 1.0e-5);
}

//==============================================================================
TEST (ModWheel, WritesTheChosenAxisParameterAndTellsTheHost)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> changes;
    };

    // Indexed by the parameter's value. Entry 0 is never read, as that case leaves the loop early.
    const char* const axes[] = { nullptr, "performX", "performY", "performZ" };

    for (int target = 0; target <= 3; ++target)
    {
        SCOPED_TRACE (target);
        RenderFixture fixture;
        fixture.usePlainPatch();
        fixture.setParameter ("modWheelTarget", (float) target);
        fixture.render (512);

        Listener listener;
        // Added after the setup and its first block, so the list holds just what the controller
        // block causes.
        fixture.processor.addListener (&listener);

        juce::MidiBuffer midi;
        // Channel 5 shows that the wheel is not tied to the first channel. 64 / 127 is about
        // 0.504, which the comparison below can tell from the resting 0.5.
        midi.addEvent (juce::MidiMessage::controllerEvent (5, 1, 64), 10);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, 127), 20);   // not the mod wheel
        fixture.render (512, midi);
        // The listener is destroyed before the fixture, so the processor must let go of it first.
        fixture.processor.removeListener (&listener);

        if (target == 0)
        {
            EXPECT_TRUE (listener.changes.empty());
            EXPECT_FLOAT_EQ (fixture.getParameter ("performY"), 0.5f);
            continue;
        }

        EXPECT_FLOAT_EQ (fixture.getParameter (axes[target]), 64.0f / 127.0f);
        // Stops here unless there is exactly one change: the next line reads the first entry, and
        // the other controller must not have added one.
        ASSERT_EQ (listener.changes.size(), 1u);
        EXPECT_EQ (listener.changes[0].first, fixture.processor.bound.axisParameters[(size_t) target - 1]->getParameterIndex());
    }
}
