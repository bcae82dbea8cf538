// The audio thread's parameter record: each slot must point at the value of the
// parameter it is named after, the slots a source lacks must stay null, and the
// modulation-target entries must carry the moved parameter's range.

#include "plugin/BoundParameters.h"
#include "tests/TestProcessorStub.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace
{
    // GoogleTest builds a new fixture for each test, so a value set in one test does not reach the
    // next. The processor is declared before the record and is therefore destroyed after it, which
    // keeps the record's pointers valid for as long as the record exists.
    class BoundParametersTest : public ::testing::Test
    {
    protected:
        // Binding happens once, before the test body. A test that changes a parameter afterwards
        // is therefore also checking that the slots follow the live value.
        void SetUp() override { bindParameters (bound, processor.parameters); }

        // The tree returns null for an id it does not know, so comparing a slot with this result
        // proves a binding only when the result is not null.
        std::atomic<float>* raw (const juce::String& id) { return processor.parameters.getRawParameterValue (id); }

        // Takes the value in the parameter's own units and converts it, because the host call
        // expects a position from 0 to 1. The id must exist, as the parameter is used without a
        // null check.
        void setValue (const juce::String& id, float value)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        TestProcessorStub processor;
        BoundParameters bound;
    };

    // The position in this list is the index into the record's LFO array. The first prefix carries
    // no number, so the ids cannot be built from the index alone.
    const char* const lfoPrefixes[] = { "lfo", "lfo2", "lfo3", "lfo4" };
    // Envelope 3 is expected in env[0] and envelope 4 in env[1].
    const char* const envPrefixes[] = { "env3", "env4" };
    // The order matters: the axis test treats index 2 as the axis with a single route.
    const char* const axisIds[] = { "performX", "performY", "performZ" };
}

TEST_F (BoundParametersTest, NamedSlotsPointAtTheirParametersValues)
{
    // The table copies the pointers as they stand after SetUp, pairing each with the id it should
    // have been bound to. Two slots swapped in the binding code both fail, each under its own id.
    const std::vector<std::pair<std::atomic<float>*, const char*>> slots = {
        { bound.morph, "morph" },                       { bound.bandCount, "bandCount" },
        { bound.character, "character" },               { bound.voiceDrive, "voiceDrive" },
        { bound.octave, "octave" },                     { bound.detune, "detune" },
        { bound.chorus, "chorus" },                     { bound.stereoSpread, "stereoSpread" },
        { bound.mono, "mono" },                         { bound.voiceCount, "voiceCount" },
        { bound.quality, "quality" },                   { bound.bulkMode, "bulkMode" },
        { bound.masterOctave, "masterOctave" },         { bound.pitchBendRange, "pitchBendRange" },
        { bound.modWheelTarget, "modWheelTarget" },     { bound.padGlide, "padGlide" },
        { bound.padReturn, "padReturn" },               { bound.padMotion, "padMotion" },
        { bound.glide, "glide" },                       { bound.spectralSlope, "spectralSlope" },
        { bound.spectralBulk, "spectralBulk" },         { bound.spectralBulkPosition, "spectralBulkPosition" },
        { bound.spectralBulkWidth, "spectralBulkWidth" }, { bound.spectralBandsAmount, "spectralBandsAmount" },
        { bound.spectralSlopeAmount, "spectralSlopeAmount" },
        { bound.spectralBulkPositionAmount, "spectralBulkPositionAmount" },
        { bound.spectralBulkWidthAmount, "spectralBulkWidthAmount" },
        { bound.spectralBulkHeightAmount, "spectralBulkHeightAmount" },
        { bound.spectralEnvAmount, "spectralEnvAmount" }, { bound.ampVelocity, "ampVelocity" },
        { bound.ampVolume, "ampVolume" },               { bound.ampPan, "ampPan" },
        { bound.attack, "attack" },                     { bound.decay, "decay" },
        { bound.sustain, "sustain" },                   { bound.release, "release" },
        { bound.filterAttack, "filterAttack" },         { bound.filterDecay, "filterDecay" },
        { bound.filterSustain, "filterSustain" },       { bound.filterRelease, "filterRelease" },
        { bound.performZVelocity, "performZVelocity" }, { bound.masterVolume, "masterVolume" },
        { bound.delayFree, "delayFree" },
    };

    for (const auto& [slot, id] : slots)
    {
        // This has to be checked apart from the equality below. With an unknown id and an unbound
        // slot both sides would be null, and the equality alone would pass.
        EXPECT_NE (slot, nullptr) << id;
        EXPECT_EQ (slot, raw (id)) << id;
    }

    // Ids count bands from 1 and the array counts from 0, so "harmonic1" belongs in harmonic[0].
    for (int band = 1; band <= TessavinIds::numBands; ++band)
        EXPECT_EQ (bound.harmonic[(size_t) band - 1], raw ("harmonic" + juce::String (band))) << "band " << band;
}

TEST_F (BoundParametersTest, LfoBlocksBindTheirOwnMembersAndLeaveTheRestNull)
{
    for (size_t i = 0; i < 4; ++i)
    {
        const juce::String prefix (lfoPrefixes[i]);
        const auto& lfo = bound.lfo[i];
        SCOPED_TRACE (prefix);

        EXPECT_EQ (lfo.waveform, raw (prefix + "Waveform"));
        EXPECT_EQ (lfo.steps, raw (prefix + "Steps"));
        EXPECT_EQ (lfo.speed, raw (prefix + "Speed"));
        EXPECT_EQ (lfo.sync, raw (prefix + "Sync"));
        EXPECT_EQ (lfo.division, raw (prefix + "Division"));

        // The first LFO has two fixed depths and a morph where the others have a mode and three
        // routes. Each kind must leave the other kind's slots null.
        if (i == 0)
        {
            EXPECT_EQ (lfo.depthA, raw ("lfoDepthA"));
            EXPECT_EQ (lfo.depthB, raw ("lfoDepthB"));
            EXPECT_EQ (lfo.morph, raw ("lfoMorph"));
            EXPECT_EQ (lfo.mode, nullptr);

            for (size_t k = 0; k < 3; ++k)
            {
                EXPECT_EQ (lfo.target[k], nullptr);
                EXPECT_EQ (lfo.depth[k], nullptr);
            }
        }
        else
        {
            EXPECT_EQ (lfo.depthA, nullptr);
            EXPECT_EQ (lfo.depthB, nullptr);
            EXPECT_EQ (lfo.morph, nullptr);
            EXPECT_EQ (lfo.mode, raw (prefix + "Mode"));

            for (size_t k = 0; k < 3; ++k)
            {
                // Route numbers in the ids start at 1: for the second LFO, k = 0 gives
                // "lfo2Target1" and "lfo2Depth1".
                const juce::String route ((int) k + 1);
                EXPECT_EQ (lfo.target[k], raw (prefix + "Target" + route)) << "route " << route;
                EXPECT_EQ (lfo.depth[k], raw (prefix + "Depth" + route)) << "route " << route;
            }
        }
    }
}

// Both envelopes have the same layout, four stages and three numbered routes, so no slot is
// expected to be null here.
TEST_F (BoundParametersTest, EnvelopeBlocksBindStagesAndRoutes)
{
    for (size_t i = 0; i < 2; ++i)
    {
        const juce::String prefix (envPrefixes[i]);
        const auto& env = bound.env[i];
        SCOPED_TRACE (prefix);

        EXPECT_EQ (env.attack, raw (prefix + "Attack"));
        EXPECT_EQ (env.decay, raw (prefix + "Decay"));
        EXPECT_EQ (env.sustain, raw (prefix + "Sustain"));
        EXPECT_EQ (env.release, raw (prefix + "Release"));

        for (size_t k = 0; k < 3; ++k)
        {
            const juce::String route ((int) k + 1);
            EXPECT_EQ (env.target[k], raw (prefix + "Target" + route)) << "route " << route;
            EXPECT_EQ (env.depth[k], raw (prefix + "Depth" + route)) << "route " << route;
        }
    }
}

TEST_F (BoundParametersTest, AxisBlocksBindPositionAndRoutesWithZHavingOne)
{
    for (size_t i = 0; i < 3; ++i)
    {
        const juce::String id (axisIds[i]);
        const auto& axis = bound.axis[i];
        SCOPED_TRACE (id);

        EXPECT_EQ (axis.position, raw (id));
        EXPECT_EQ (axis.target, raw (id + "Target"));
        EXPECT_EQ (axis.depth, raw (id + "Depth"));

        // The first route's ids have no number and the second's end in 2, as in "performXTarget"
        // and "performXTarget2". Z has no second route, and its slots must stay null.
        if (i < 2)
        {
            EXPECT_EQ (axis.target2, raw (id + "Target2"));
            EXPECT_EQ (axis.depth2, raw (id + "Depth2"));
        }
        else
        {
            EXPECT_EQ (axis.target2, nullptr);
            EXPECT_EQ (axis.depth2, nullptr);
        }

        // The mod wheel writes the axis through the parameter object, so it
        // must be the one the tree owns, not a copy.
        EXPECT_EQ (bound.axisParameters[i], processor.parameters.getParameter (id));
    }
}

TEST_F (BoundParametersTest, TargetEntriesCarryTheMovedParametersRange)
{
    // The length is the end of the range minus its start. The band count runs from 1 to 50, so its
    // row holds 1 and 49.
    struct TargetCase
    {
        ModTargetCode code;
        const char* id; // nullptr: the target has no single parameter
        float start, length;
    };

    // Targets without a parameter of their own expect a null value and the unit range 0 to 1. Two
    // codes may share a parameter: modBands and modCutoff both read "bandCount", and modBulkHeight
    // and modResonance both read "spectralBulk".
    const TargetCase cases[] = {
        { modNone, nullptr, 0.0f, 1.0f },
        { modBandLevels, nullptr, 0.0f, 1.0f },
        { modMorph, "morph", 0.0f, 1.0f },
        { modBands, "bandCount", 1.0f, 49.0f },
        { modSlope, "spectralSlope", 0.0f, 24.0f },
        { modCharacter, "character", 0.0f, 1.0f },
        { modBulkPosition, "spectralBulkPosition", 0.0f, 50.0f },
        { modBulkWidth, "spectralBulkWidth", 0.5f, 11.5f },
        { modBulkHeight, "spectralBulk", 0.0f, 1.0f },
        { modDetune, "detune", 0.0f, 25.0f },
        { modChorus, "chorus", 0.0f, 25.0f },
        { modVoiceDrive, "voiceDrive", 0.0f, 1.0f },
        { modStereo, "stereoSpread", 0.0f, 1.0f },
        { modMasterLfoSpeed, nullptr, 0.0f, 1.0f },
        { modMasterLfoDepth, nullptr, 0.0f, 1.0f },
        { modLfo2Depth, nullptr, 0.0f, 1.0f },
        { modLfo3Depth, nullptr, 0.0f, 1.0f },
        { modLfo4Depth, nullptr, 0.0f, 1.0f },
        { modVolume, nullptr, 0.0f, 1.0f },
        { modPan, nullptr, 0.0f, 1.0f },
        { modSpectralEnv, "spectralEnvAmount", 0.0f, 1.0f },
        { modOddEven, nullptr, 0.0f, 1.0f },
        { modTilt, nullptr, 0.0f, 1.0f },
        { modCutoff, "bandCount", 1.0f, 49.0f },
        { modResonance, "spectralBulk", 0.0f, 1.0f },
        { modPitch, nullptr, 0.0f, 1.0f },
        { modDelayLevel, "delayLevel", 0.0f, 1.0f },
        { modDelayTime, nullptr, 0.0f, 1.0f },
        { modDelayFeedback, "delayFeedback", 0.0f, 1.0f },
        { modDelayTone, "delayTone", 0.0f, 1.0f },
        { modReverbLevel, "reverbLevel", 0.0f, 1.0f },
        { modReverbDecay, "reverbDecay", 0.0f, 1.0f },
        { modDriveAmount, "driveAmount", 0.0f, 1.0f },
        { modDriveCrush, "driveCrush", 0.0f, 1.0f },
        { modDriveTone, "driveTone", 0.0f, 1.0f },
    };

    // A target added to the code list without a row here stops the test at this point.
    ASSERT_EQ ((int) std::size (cases), TessavinIds::numModTargets);

    for (const auto& c : cases)
    {
        // The target code is itself the index into the entries and into the names, so the rows
        // above may stand in any order.
        const auto& entry = bound.targets[(size_t) c.code];
        SCOPED_TRACE (getModTargetNames()[c.code]);

        EXPECT_EQ (entry.value, c.id != nullptr ? raw (c.id) : nullptr);
        EXPECT_FLOAT_EQ (entry.start, c.start);
        EXPECT_FLOAT_EQ (entry.length, c.length);
    }
}

TEST_F (BoundParametersTest, BandsTargetNormalisesTheLiveBandCount)
{
    // The position is (value - start) / length. For 13.25 that is 12.25 / 49 = 0.25, and for 25.5
    // it is 24.5 / 49 = 0.5. The fractional counts also show that the parameter is not rounded to
    // whole bands.
    const struct { float bandCount; float position; } cases[] = {
        { 1.0f, 0.0f }, { 13.25f, 0.25f }, { 25.5f, 0.5f }, { 50.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        setValue ("bandCount", c.bandCount);

        EXPECT_FLOAT_EQ (load (bound.bandCount), c.bandCount);
        // The tolerance covers float rounding, since the value is turned into a 0 to 1 position
        // and back before it is read.
        EXPECT_NEAR (normalisedPosition (bound.targets[modBands]), c.position, 1.0e-5f) << c.bandCount;
        EXPECT_NEAR (normalisedPosition (bound.targets[modCutoff]), c.position, 1.0e-5f) << c.bandCount;
    }
}

// These ranges are held in the record by value, so nothing ties them to the parameters after
// binding. Each field is compared because a dropped interval or skew would leave both ends looking
// right.
TEST_F (BoundParametersTest, RangeCopiesMatchLfoSpeedAndFreeDelayTime)
{
    EXPECT_FLOAT_EQ (bound.lfoSpeedRange.start, 0.05f);
    EXPECT_FLOAT_EQ (bound.lfoSpeedRange.end, 10.0f);
    EXPECT_FLOAT_EQ (bound.lfoSpeedRange.interval, 0.005f);

    EXPECT_FLOAT_EQ (bound.delayFreeRange.start, 5.0f);
    EXPECT_FLOAT_EQ (bound.delayFreeRange.end, 2000.0f);
    EXPECT_FLOAT_EQ (bound.delayFreeRange.interval, 1.0f);
    EXPECT_FLOAT_EQ (bound.delayFreeRange.skew, 0.35f);

    // The copy must map positions exactly as the parameter itself does.
    const auto& own = processor.parameters.getParameter ("delayFree")->getNormalisableRange();
    // The midpoint shows whether the skew took effect: at 0.35 it lands near 280, where a linear
    // range would give 1002.5.
    EXPECT_FLOAT_EQ (bound.delayFreeRange.convertFrom0to1 (0.5f), own.convertFrom0to1 (0.5f));
}

TEST (BoundParameterReads, LoadIntRoundsToNearestAndClamps)
{
    // Negative values tell rounding from truncation: -1.6 must become -2, while cutting off the
    // fraction would give -1. -3 and 9 lie outside their limits and must come back as 0 and 5.
    const struct { float stored; int lo, hi, expected; } cases[] = {
        { 3.0f, 0, 5, 3 }, { 2.4f, 0, 5, 2 }, { 2.6f, 0, 5, 3 }, { -0.4f, 0, 5, 0 },
        { -3.0f, 0, 5, 0 }, { 9.0f, 0, 5, 5 }, { -1.6f, -2, 2, -2 }, { 1.7f, -2, 2, 2 },
    };

    for (const auto& c : cases)
    {
        // The reader needs nothing but a pointer to an atomic, so this test runs without a
        // processor.
        std::atomic<float> value { c.stored };
        EXPECT_EQ (loadInt (&value, c.lo, c.hi), c.expected) << c.stored;
    }
}

TEST_F (BoundParametersTest, ChoiceAndBoolSlotsReadTheirIndexAndState)
{
    // A choice parameter's plain value is its index, so 3.0 selects the entry at index 3.
    setValue ("voiceCount", 3.0f);
    setValue ("mono", 1.0f);

    EXPECT_EQ (loadInt (bound.voiceCount, 0, 5), 3);
    EXPECT_TRUE (loadBool (bound.mono));
    // Nothing in this test sets the sync switch, so this reads the state it has in a new
    // processor.
    EXPECT_FALSE (loadBool (bound.lfo[0].sync));
}
