// Host-facing parameter layout: order, IDs, names, kinds, ranges, defaults and
// labels. Hosts store automation by position and ID, so any drift here breaks
// saved projects.

#include "plugin/ParameterLayout.h"
#include "tests/TestProcessorStub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Stands for the concrete JUCE parameter class, so that a table row can state the class it
    // expects and be compared with what kindOf finds at run time.
    enum class Kind { Float, Int, Bool, Choice };

    // Turns the kind into text so that a failed comparison prints "int" against "float"; gtest has
    // no readable output for a scoped enum.
    juce::String kindName (Kind kind)
    {
        switch (kind)
        {
            case Kind::Float:  return "float";
            case Kind::Int:    return "int";
            case Kind::Bool:   return "bool";
            case Kind::Choice: return "choice";
        }
        // Reached only by a value outside the enum, as each of the four cases returns.
        return {};
    }

    // Tries the concrete classes in turn. Float is the fallback, not a test of its own, so a null
    // pointer or another kind of ranged parameter also comes out as Float. Check the pointer
    // before relying on the result.
    Kind kindOf (juce::RangedAudioParameter* p)
    {
        if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)    return Kind::Int;
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)   return Kind::Bool;
        if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) return Kind::Choice;
        return Kind::Float;
    }

    // gtest builds a new fixture object for each test, so each one starts with its own processor
    // at its default values. That is what lets rawValue be compared with defaults without a reset.
    class ParameterLayoutTest : public ::testing::Test
    {
    protected:
        TestProcessorStub processor;

        // Gives null for an unknown ID. Use it for IDs the layout must hold, and positionOf for
        // those that may be absent.
        juce::RangedAudioParameter* byId (const juce::String& id) { return processor.parameters.getParameter (id); }

        // Null has two meanings here: the ID is unknown, or it belongs to a parameter that is not
        // a choice.
        juce::AudioParameterChoice* choice (const juce::String& id)
        {
            return dynamic_cast<juce::AudioParameterChoice*> (byId (id));
        }

        // Value in the parameter's own units, as the engine will read it.
        float rawValue (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

        // Default taken back from the normalised default the host sees.
        float hostDefault (juce::RangedAudioParameter* p) { return p->convertFrom0to1 (p->getDefaultValue()); }

        // Position (1-based) of an ID in host order, 0 when absent.
        int positionOf (const juce::String& id)
        {
            // getParameters lists the parameters in host order, so the index plus one is the same
            // 1-based position that parameterAt takes.
            const auto& all = processor.getParameters();
            for (int i = 0; i < all.size(); ++i)
                if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]); p != nullptr && p->paramID == id)
                    return i + 1;
            // Positions start at 1, so 0 cannot be mistaken for a real one.
            return 0;
        }
    };

    // One expected row of the host-facing layout. Bool and choice rows use the range fields too,
    // since these parameters also carry a range: a switch runs from 0 to 1 in steps of 1, and a
    // choice with 9 items from 0 to 8.
    struct PositionCase
    {
        int position;
        const char* id;
        const char* name;
        Kind kind;
        float minimum, maximum, interval, skew; // choice: 0 .. items - 1, step 1
        float defaultValue;                     // choice: item index
        const char* label;
    };

    // A sample of the layout, chosen so that rows fall on the edges of the repeated families: 2
    // and 51 are the first and last harmonic, 100 closes LFO 4 and 101 opens envelope 3. Inserting
    // or removing a parameter shifts those behind it, so later rows fail even if the changed place
    // has no row of its own. The family tests below fill in the positions between. An interval of
    // 0 means the value is continuous and does not snap.
    const PositionCase positionCases[] = {
        {   1, "morph",            "Morph",                  Kind::Float,  0.0f,    1.0f,   0.001f, 1.0f,    0.0f,  "" },
        {   2, "harmonic1",        "Harmonic 1",             Kind::Float,  0.0f,    100.0f, 0.1f,   1.0f,    100.0f, "" },
        {  51, "harmonic50",       "Harmonic 50",            Kind::Float,  0.0f,    100.0f, 0.1f,   1.0f,    2.0f,  "" },
        {  52, "attack",           "Attack",                 Kind::Float,  0.001f,  5.0f,   0.001f, 0.35f,   0.01f, "" },
        {  56, "bandCount",        "Bands",                  Kind::Float,  1.0f,    50.0f,  0.01f,  1.0f,    50.0f, "" },
        {  57, "lfoWaveform",      "LFO Shape",              Kind::Choice, 0.0f,    8.0f,   1.0f,   1.0f,    0.0f,  "" },
        {  58, "lfoSteps",         "LFO Steps",              Kind::Int,    2.0f,    16.0f,  1.0f,   1.0f,    8.0f,  "" },
        {  59, "lfoSpeed",         "LFO Speed",              Kind::Float,  0.05f,   10.0f,  0.005f, 1.0f,    1.0f,  " Hz" },
        {  63, "lfoSync",          "LFO Sync",               Kind::Bool,   0.0f,    1.0f,   1.0f,   1.0f,    0.0f,  "" },
        {  64, "lfoDivision",      "LFO Sync Rate",          Kind::Choice, 0.0f,    15.0f,  1.0f,   1.0f,    6.0f,  "" },
        {  65, "lfo2Waveform",     "LFO 2 Shape",            Kind::Choice, 0.0f,    8.0f,   1.0f,   1.0f,    0.0f,  "" },
        {  70, "lfo2Mode",         "LFO 2 Mode",             Kind::Choice, 0.0f,    1.0f,   1.0f,   1.0f,    0.0f,  "" },
        {  71, "lfo2Target1",      "LFO 2 Target 1",         Kind::Choice, 0.0f,    34.0f,  1.0f,   1.0f,    0.0f,  "" },
        { 100, "lfo4Depth3",       "LFO 4 Depth 3",          Kind::Float,  -1.0f,   1.0f,   0.01f,  1.0f,    0.0f,  "" },
        { 101, "env3Attack",       "Env 3 Attack",           Kind::Float,  0.001f,  5.0f,   0.001f, 0.35f,   0.01f, " s" },
        { 103, "env3Sustain",      "Env 3 Sustain",          Kind::Float,  0.0f,    1.0f,   0.001f, 1.0f,    0.0f,  "" },
        { 120, "env4Depth3",       "Env 4 Depth 3",          Kind::Float,  -1.0f,   1.0f,   0.01f,  1.0f,    0.0f,  "" },
        { 121, "character",        "Character",              Kind::Float,  0.0f,    1.0f,   0.001f, 1.0f,    0.0f,  "" },
        { 123, "octave",           "Octave",                 Kind::Int,    -2.0f,   2.0f,   1.0f,   1.0f,    0.0f,  "" },
        { 124, "voiceCount",       "Voices",                 Kind::Choice, 0.0f,    5.0f,   1.0f,   1.0f,    5.0f,  "" },
        { 130, "padGlide",         "Pad Glide",              Kind::Float,  0.0f,    2000.0f, 1.0f,  0.4f,    120.0f, " ms" },
        { 133, "mono",             "Mono",                   Kind::Bool,   0.0f,    1.0f,   1.0f,   1.0f,    0.0f,  "" },
        { 135, "detune",           "Harmonic Detune",        Kind::Float,  0.0f,    25.0f,  0.1f,   0.5f,    0.0f,  " cents" },
        { 138, "filterAttack",     "Spectral Attack",        Kind::Float,  0.001f,  5.0f,   0.001f, 0.35f,   0.01f, "" },
        { 145, "spectralBulkWidth", "Bulk Width",            Kind::Float,  0.5f,    12.0f,  0.1f,   0.5f,    2.0f,  " bands" },
        { 155, "delayMode",        "Delay Mode",             Kind::Choice, 0.0f,    3.0f,   1.0f,   1.0f,    0.0f,  "" },
        { 156, "delayTime",        "Delay Time",             Kind::Choice, 0.0f,    11.0f,  1.0f,   1.0f,    4.0f,  "" },
        { 157, "delayFree",        "Delay Time Free",        Kind::Float,  5.0f,    2000.0f, 1.0f,  0.35f,   350.0f, " ms" },
        { 164, "reverbPreDelay",   "Reverb Pre-delay",       Kind::Float,  0.0f,    200.0f, 1.0f,   1.0f,    0.0f,  " ms" },
        { 176, "compAttack",       "Comp Attack",            Kind::Float,  0.5f,    100.0f, 0.1f,   0.2951f, 10.0f, " ms" },
        { 177, "compRelease",      "Comp Release",           Kind::Float,  20.0f,   1000.0f, 1.0f,  0.2767f, 100.0f, " ms" },
        { 182, "eqHighFreq",       "EQ High Freq",           Kind::Float,  1000.0f, 18000.0f, 1.0f, 0.3f,    8000.0f, " Hz" },
        { 185, "masterVolume",     "Master Volume",          Kind::Float,  -24.0f,  6.0f,   0.1f,   1.0f,    0.0f,  " dB" },
        { 186, "performX",         "Performance X",          Kind::Float,  0.0f,    1.0f,   0.0f,   1.0f,    0.5f,  "" },
        { 187, "performXTarget",   "Performance X Target",   Kind::Choice, 0.0f,    34.0f,  1.0f,   1.0f,    13.0f, "" },
        { 190, "performXDepth2",   "Performance X Depth 2",  Kind::Float,  -1.0f,   1.0f,   0.0f,   1.0f,    0.5f,  "" },
        { 193, "performYDepth",    "Performance Y Depth",    Kind::Float,  -1.0f,   1.0f,   0.0f,   1.0f,    1.0f,  "" },
        { 196, "performZ",         "Performance Z",          Kind::Float,  0.0f,    1.0f,   0.0f,   1.0f,    0.0f,  "" },
        { 198, "performZDepth",    "Performance Z Depth",    Kind::Float,  -1.0f,   1.0f,   0.0f,   1.0f,    0.5f,  "" },
        { 199, "performZVelocity", "Performance Z Velocity", Kind::Float,  0.0f,    1.0f,   0.01f,  1.0f,    0.0f,  "" },
    };
}

TEST_F (ParameterLayoutTest, HoldsExactlyTheHostParameterCountWithUniqueIds)
{
    const auto& all = processor.getParameters();
    // Checks the total first; the uniqueness check further down compares against the same
    // constant.
    ASSERT_EQ (all.size(), TessavinIds::numParameters);

    juce::StringArray ids;
    for (auto* p : all)
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);

    // The argument turns off case folding, so two IDs that differ only in case stay separate. The
    // size then matches the constant only if nothing was removed as a repeat.
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), TessavinIds::numParameters);
}

TEST_F (ParameterLayoutTest, PositionsCarryIdNameKindRangeDefaultAndLabel)
{
    for (const auto& c : positionCases)
    {
        // All rows share the same assertion lines, so the trace is what tells a reader which row
        // failed.
        SCOPED_TRACE (juce::String (c.position) + " " + c.id);

        auto* p = processor.parameterAt (c.position);
        // An assertion here ends the whole test rather than one row, because the pointer is
        // dereferenced in the lines that follow.
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->paramID, juce::String (c.id));
        // The argument is a maximum length; 100 is well above the longest name in the table, so no
        // name is cut short.
        EXPECT_EQ (p->getName (100), juce::String (c.name));
        EXPECT_EQ (kindName (kindOf (p)), kindName (c.kind));
        EXPECT_EQ (p->getLabel(), juce::String (c.label));

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.minimum);
        EXPECT_FLOAT_EQ (range.end, c.maximum);
        EXPECT_FLOAT_EQ (range.interval, c.interval);

        // Only Float rows state a skew to be checked. The 1.0 in the other rows is filler.
        if (c.kind == Kind::Float)
        {
            EXPECT_NEAR (range.skew, c.skew, 1.0e-4);
        }

        // The tolerance grows with the default, because single precision and the skewed round trip
        // lose accuracy in proportion to size. A default of 8000 allows 0.8, while defaults up to
        // 1 keep the floor of 0.0001.
        const auto tolerance = 1.0e-4f * std::max (1.0f, std::abs (c.defaultValue));
        // The default is checked along two paths: the raw value the engine reads, found by ID, and
        // the normalised default the host sees, converted back to the parameter's units.
        EXPECT_NEAR (rawValue (c.id), c.defaultValue, tolerance);
        EXPECT_NEAR (hostDefault (p), c.defaultValue, tolerance);
    }
}

TEST_F (ParameterLayoutTest, CentredSkewsPutTheCentreAtHalfTravel)
{
    // Reading back through the range rather than the stored skew catches a
    // skew set with the wrong formula or left symmetric.
    const struct { const char* id; float centre; } cases[] = { { "compAttack", 10.0f }, { "compRelease", 100.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& range = byId (c.id)->getNormalisableRange();
        // The range raises the linear proportion to the power of the skew. For compAttack, (10 -
        // 0.5) / (100 - 0.5) is about 0.0955, and 0.0955 to the power 0.2951 is 0.5. For
        // compRelease, 80 / 980 is about 0.0816, and with 0.2767 it also lands on 0.5. Changing
        // either end of a range therefore calls for a new skew, or the centre moves.
        EXPECT_NEAR (range.convertTo0to1 (c.centre), 0.5f, 1.0e-4f);
    }
}

TEST_F (ParameterLayoutTest, EveryParameterCarriesVersionHintOneAndNoSymmetricSkew)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (ranged->paramID);

        // JUCE uses the hint when it orders parameters for Audio Unit hosts, so a different hint
        // on one parameter could move it there even though its place in this layout is unchanged.
        EXPECT_EQ (ranged->getVersionHint(), 1);

        if (kindOf (ranged) == Kind::Float)
        {
            // A symmetric skew bends the travel outwards from the middle of the range instead of
            // from its start, so the same skew number would give a different curve.
            EXPECT_FALSE (ranged->getNormalisableRange().symmetricSkew);
        }

        if (kindOf (ranged) == Kind::Bool)
        {
            // Switches must start in the off state. The raw value of a switch is a float, and zero
            // is exact, so no tolerance is needed.
            EXPECT_EQ (rawValue (ranged->paramID), 0.0f);
        }
    }
}

// The defaults are percentages, 100 / band, rounded in tenths: band 6 gives 166.67 tenths, which
// becomes 167 and so 16.7. Band 33 gives 30.3 tenths, which becomes 30 and so 3.0.
TEST (HarmonicDefaults, AreOneOverBandRoundedToOneDecimalWithHalvesAwayFromZero)
{
    // Band 16 is the one exact half in range (62.5): a round-half-to-even
    // implementation would give 6.2.
    const struct { int band; float expected; } cases[] = {
        { 1, 100.0f }, { 2, 50.0f }, { 3, 33.3f }, { 4, 25.0f }, { 5, 20.0f }, { 6, 16.7f },
        { 7, 14.3f }, { 16, 6.3f }, { 33, 3.0f }, { 50, 2.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (getHarmonicDefault (c.band), c.expected) << "band " << c.band;
}

TEST_F (ParameterLayoutTest, HarmonicFamilyFollowsMorphInBandOrder)
{
    for (int band = 1; band <= TessavinIds::numBands; ++band)
    {
        SCOPED_TRACE (band);
        // Morph holds position 1, so band 1 sits at 2 and band 50 at 51.
        auto* p = processor.parameterAt (band + 1);

        EXPECT_EQ (p->paramID, "harmonic" + juce::String (band));
        EXPECT_EQ (p->getName (100), "Harmonic " + juce::String (band));
        // Compares with the function rather than with literals; the test above ties that function
        // to fixed numbers, so the two together fix the real defaults.
        EXPECT_NEAR (rawValue (p->paramID), getHarmonicDefault (band), 1.0e-4f);
    }
}

TEST_F (ParameterLayoutTest, ModulationLfoFamiliesRepeatTwelveParametersPerLfo)
{
    // The order of these rows is the order in the layout, because the row index is used as the
    // offset within a family. Moving a row here means that the host positions have moved.
    const struct { const char* idSuffix; const char* nameSuffix; } members[] = {
        { "Waveform", " Shape" }, { "Steps", " Steps" }, { "Speed", " Speed" }, { "Sync", " Sync" },
        { "Division", " Sync Rate" }, { "Mode", " Mode" },
        { "Target1", " Target 1" }, { "Depth1", " Depth 1" },
        { "Target2", " Target 2" }, { "Depth2", " Depth 2" },
        { "Target3", " Target 3" }, { "Depth3", " Depth 3" },
    };

    // Starts at 2 because the first LFO has no number in its IDs and has a different set of
    // parameters, as the membership test below shows.
    for (int lfo = 2; lfo <= 4; ++lfo)
    {
        for (int k = 0; k < 12; ++k)
        {
            // LFO 2 starts at 65, LFO 3 at 77 and LFO 4 at 89. The last offset, 11, ends at 100,
            // right before the first envelope parameter at 101.
            const int position = 65 + (lfo - 2) * 12 + k;
            SCOPED_TRACE (position);
            auto* p = processor.parameterAt (position);

            EXPECT_EQ (p->paramID, "lfo" + juce::String (lfo) + members[k].idSuffix);
            EXPECT_EQ (p->getName (100), "LFO " + juce::String (lfo) + members[k].nameSuffix);
        }
    }
}

TEST_F (ParameterLayoutTest, EnvelopeFamiliesRepeatTenParametersPerEnvelope)
{
    // Labels are part of this table since they differ within the family: the three times are in
    // seconds, while sustain, targets and depths have no unit.
    const struct { const char* idSuffix; const char* nameSuffix; const char* label; } members[] = {
        { "Attack", " Attack", " s" }, { "Decay", " Decay", " s" },
        { "Sustain", " Sustain", "" }, { "Release", " Release", " s" },
        { "Target1", " Target 1", "" }, { "Depth1", " Depth 1", "" },
        { "Target2", " Target 2", "" }, { "Depth2", " Depth 2", "" },
        { "Target3", " Target 3", "" }, { "Depth3", " Depth 3", "" },
    };

    for (int env = 3; env <= 4; ++env)
    {
        for (int k = 0; k < 10; ++k)
        {
            // Envelope 3 takes 101 to 110 and envelope 4 takes 111 to 120. Envelope numbers start
            // at 3, hence the subtraction.
            const int position = 101 + (env - 3) * 10 + k;
            SCOPED_TRACE (position);
            auto* p = processor.parameterAt (position);

            EXPECT_EQ (p->paramID, "env" + juce::String (env) + members[k].idSuffix);
            EXPECT_EQ (p->getName (100), "Env " + juce::String (env) + members[k].nameSuffix);
            EXPECT_EQ (p->getLabel(), juce::String (members[k].label));
        }
    }
}

TEST_F (ParameterLayoutTest, PerformanceAxesAreThirteenParametersWithZLackingASecondRoute)
{
    const char* expected[] = {
        "performX", "performXTarget", "performXDepth", "performXTarget2", "performXDepth2",
        "performY", "performYTarget", "performYDepth", "performYTarget2", "performYDepth2",
        "performZ", "performZTarget", "performZDepth",
    };

    for (int k = 0; k < 13; ++k)
    {
        // Covers 186 to 198: five for X, five for Y and three for Z. Position 199, the velocity
        // amount for Z, follows the axes and is checked in the position table instead.
        auto* p = processor.parameterAt (186 + k);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, juce::String (expected[k])) << "position " << 186 + k;
    }

    // The loop compares IDs only, so two display names are sampled here, one of them with a second
    // route number.
    EXPECT_EQ (byId ("performY")->getName (100), "Performance Y");
    EXPECT_EQ (byId ("performXTarget2")->getName (100), "Performance X Target 2");
}

TEST_F (ParameterLayoutTest, FamiliesOnlyHaveTheirOwnMembers)
{
    // The master LFO modulates through depth A/B and morph, LFOs 2 to 4
    // through routes; neither gets the other's parameters, and Z has one route.
    const struct { const char* id; bool present; } cases[] = {
        { "lfoDepthA", true }, { "lfoDepthB", true }, { "lfoMorph", true },
        { "lfoMode", false }, { "lfoTarget1", false }, { "lfoDepth1", false },
        { "lfo2DepthA", false }, { "lfo3DepthB", false }, { "lfo4Morph", false },
        { "lfo4Mode", true }, { "lfo4Target3", true },
        { "performXTarget2", true }, { "performXDepth2", true },
        { "performYTarget2", true }, { "performYDepth2", true },
        { "performZTarget2", false }, { "performZDepth2", false },
        { "env3Mode", false }, { "env5Attack", false },
    };

    // Goes through positionOf because absence is a valid answer here; dereferencing a lookup by ID
    // would not work for the rows that expect nothing.
    for (const auto& c : cases)
        EXPECT_EQ (positionOf (c.id) != 0, c.present) << c.id;
}

TEST_F (ParameterLayoutTest, LabelsFollowUnits)
{
    // Amplitude and spectral envelope stages show their own formatting and
    // carry no label; the modulation envelopes' times do.
    const struct { const char* id; const char* label; } cases[] = {
        { "attack", "" }, { "release", "" }, { "filterDecay", "" }, { "filterRelease", "" },
        { "env4Release", " s" }, { "env4Sustain", "" }, { "glide", " s" },
        { "chorus", " cents" }, { "padReturn", " ms" }, { "reverbGate", " ms" },
        { "lfo3Speed", " Hz" }, { "eqHighCut", " Hz" }, { "eqLowGain", " dB" },
        { "spectralSlope", " bands" }, { "spectralBulkWidthAmount", " bands" },
        { "spectralBulkHeightAmount", "" }, { "lfoSteps", "" }, { "voiceCount", "" },
    };

    // The comparison includes the leading space in labels such as " Hz", so dropping that space
    // counts as a change.
    for (const auto& c : cases)
        EXPECT_EQ (byId (c.id)->getLabel(), juce::String (c.label)) << c.id;
}

TEST_F (ParameterLayoutTest, ChoiceDefaultsPointAtTheIntendedItem)
{
    // Gives the default by its text and not by its index, so reordering a list is caught even when
    // the stored index stays the same. The item count catches an entry added or removed elsewhere
    // in the list. For example, lfoDivision has default index 6, which has to read "1/4" among 16
    // items.
    const struct { const char* id; const char* item; int numItems; } cases[] = {
        { "voiceCount", "16", 6 },          { "quality", "Best", 2 },
        { "bulkMode", "Relative", 2 },      { "masterOctave", "0", 5 },
        { "pitchBendRange", "2", 8 },       { "modWheelTarget", "Z", 4 },
        { "padMotion", "Off", 3 },          { "delayTime", "1/8.", 12 },
        { "delayMode", "Normal", 4 },       { "reverbMode", "Hall", 7 },
        { "driveCharacter", "Soft", 6 },    { "lfoDivision", "1/4", 16 },
        { "lfo3Division", "1/4", 16 },      { "lfo2Mode", "Shared", 2 },
        { "lfoWaveform", "Sine", 9 },       { "lfo4Waveform", "Sine", 9 },
        { "env4Target2", "None", 35 },      { "performXTarget", "Master LFO Speed", 35 },
        { "performYTarget", "Odd/Even", 35 }, { "performZTarget", "None", 35 },
        { "performYTarget2", "None", 35 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = choice (c.id);
        // The helper returns null if the parameter exists but is no longer a choice, and the
        // assertion stops the test before the list is read.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->choices.size(), c.numItems);
        EXPECT_EQ (p->getCurrentChoiceName(), juce::String (c.item));
    }
}

TEST_F (ParameterLayoutTest, LiteralChoiceItemsAreExact)
{
    // Order matters as much as wording. A choice parameter's value is an item index, so swapping
    // two items would give a stored value another meaning without any error.
    const struct { const char* id; juce::StringArray items; } cases[] = {
        { "voiceCount", { "1", "2", "4", "8", "12", "16" } },
        { "quality", { "Best", "Save CPU" } },
        { "bulkMode", { "Relative", "Free" } },
        { "masterOctave", { "-2", "-1", "0", "+1", "+2" } },
        { "pitchBendRange", { "1", "2", "3", "4", "5", "7", "12", "24" } },
        { "modWheelTarget", { "Off", "X", "Y", "Z" } },
        { "padMotion", { "Off", "Orbit", "Bounce" } },
        { "lfo3Mode", { "Shared", "Per note" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (choice (c.id)->choices, c.items) << c.id;
}

TEST_F (ParameterLayoutTest, ChoiceParametersUseTheSharedLists)
{
    // The engine and the editor read choices through the shared lists, so the
    // parameters must hold the very same items.
    for (auto* p : processor.getParameters())
    {
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
        // Parameters of other kinds have no item list and are passed over.
        if (c == nullptr)
            continue;

        const auto& id = c->paramID;
        SCOPED_TRACE (id);

        // Route IDs end in a number in some families, such as lfo2Target1 and performXTarget2, so
        // this looks for the word anywhere in the ID, while the branches below can test the
        // ending. modWheelTarget also contains the word but has its own four items, which the
        // literal list test checks.
        if (id.contains ("Target") && id != "modWheelTarget")
        {
            EXPECT_EQ (c->choices, getModTargetNames());
        }
        else if (id.endsWith ("Waveform"))
        {
            EXPECT_EQ (c->choices, getLfoShapeNames());
        }
        else if (id.endsWith ("Division"))
        {
            EXPECT_EQ (c->choices, getSyncDivisionNames());
        }
    }

    // These IDs match none of the patterns in the loop, so each is compared with its list by name.
    EXPECT_EQ (choice ("delayMode")->choices, getDelayModeNames());
    EXPECT_EQ (choice ("delayTime")->choices, getDelaySyncNames());
    EXPECT_EQ (choice ("reverbMode")->choices, getReverbModeNames());
    EXPECT_EQ (choice ("driveCharacter")->choices, getDriveCharacterNames());
}

// The test above only shows that parameters and shared lists agree, and it would still pass if
// both changed together. Spelling the items out here fixes their wording and order.
TEST (SharedChoiceLists, HaveTheirFixedItems)
{
    EXPECT_EQ (getDelayModeNames(), juce::StringArray ({ "Normal", "Free", "Ping Pong", "Tape" }));
    // Not the same list as the LFO sync divisions, so an index must not be carried from one to the
    // other: 4 is "1/8." here but "1/2." there.
    EXPECT_EQ (getDelaySyncNames(), juce::StringArray ({ "1/16", "1/16.", "1/16T", "1/8", "1/8.", "1/8T",
                                                         "1/4", "1/4.", "1/4T", "1/2", "1/2.", "1/1" }));
    EXPECT_EQ (getReverbModeNames(), juce::StringArray ({ "Hall", "Room", "Plate", "Bright", "Shimmer", "Ducked", "Gated" }));
    EXPECT_EQ (getDriveCharacterNames(), juce::StringArray ({ "Soft", "Growl", "Fold", "Fuzz", "Roar", "Scream" }));
    EXPECT_EQ (getLfoShapeNames(), juce::StringArray ({ "Sine", "Triangle", "Saw", "Square", "Random",
                                                        "S&H", "Drawn", "Stepped", "Ramped" }));
}

TEST (SharedChoiceLists, ModTargetCodesIndexTheTargetNames)
{
    // The number of names must match the constant before single entries are looked up.
    ASSERT_EQ (getModTargetNames().size(), TessavinIds::numModTargets);

    // A code serves directly as an index into the names, and so as the value of a target choice. A
    // name inserted without its code would shift those behind it. The sample includes the first
    // entry, None, and codes spread through the rest of the list.
    const struct { ModTargetCode code; const char* name; } cases[] = {
        { modNone, "None" },                { modBandLevels, "Band Levels" },   { modBands, "Bands" },
        { modBulkHeight, "Bulk Height" },   { modStereo, "Stereo" },            { modMasterLfoSpeed, "Master LFO Speed" },
        { modLfo4Depth, "LFO 4 Depth" },    { modVolume, "Volume" },            { modSpectralEnv, "Spectral Env" },
        { modOddEven, "Odd/Even" },         { modCutoff, "Cutoff" },            { modResonance, "Resonance" },
        { modPitch, "Pitch" },              { modDelayTime, "Delay Time" },     { modReverbDecay, "Reverb Decay" },
        { modDriveTone, "Drive Tone" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getModTargetNames()[c.code], juce::String (c.name)) << "code " << (int) c.code;
}

TEST (SharedChoiceLists, SyncDivisionsPairNamesWithCycleLengths)
{
    // Lengths are in quarter notes, with four to a bar, so 4 bars give 16. A dotted value lasts
    // one and a half times the plain one, as in 2 to 3 for "1/2.", and a triplet two thirds of it,
    // as in 2 to 4/3 for "1/2T". The rows must stay in index order, and a row has to be added here
    // whenever numSyncDivisions grows, because the loop below runs up to that constant.
    const struct { const char* name; double quarterNotes; } divisions[] = {
        { "4 bars", 16.0 },     { "2 bars", 8.0 },   { "1/1", 4.0 },          { "1/2", 2.0 },
        { "1/2.", 3.0 },        { "1/2T", 4.0 / 3 }, { "1/4", 1.0 },          { "1/4.", 1.5 },
        { "1/4T", 2.0 / 3 },    { "1/8", 0.5 },      { "1/8.", 0.75 },        { "1/8T", 1.0 / 3 },
        { "1/16", 0.25 },       { "1/16.", 0.375 },  { "1/16T", 1.0 / 6 },    { "1/32", 0.125 },
    };

    ASSERT_EQ (getSyncDivisionNames().size(), TessavinIds::numSyncDivisions);

    for (int i = 0; i < TessavinIds::numSyncDivisions; ++i)
    {
        EXPECT_EQ (getSyncDivisionNames()[i], juce::String (divisions[i].name)) << "index " << i;
        EXPECT_DOUBLE_EQ (getSyncDivisionQuarterNotes (i), divisions[i].quarterNotes) << "index " << i;
    }

    // Out-of-range indices come from unclamped parameter reads; they must not
    // read past the table.
    EXPECT_DOUBLE_EQ (getSyncDivisionQuarterNotes (-1), 16.0);
    // The last valid index is 15, so 16 falls back to the final entry, 1/32 with 0.125, just as -1
    // above falls back to the first.
    EXPECT_DOUBLE_EQ (getSyncDivisionQuarterNotes (16), 0.125);
}

TEST (ParameterIds, BuildersComposeFamilyIds)
{
    // The builders count differently. Harmonics take the band number itself, starting at 1. LFOs
    // take an index from 0, where 0 adds no number and 1 gives "lfo2". Envelopes also start from
    // 0, but index 0 gives "env3". Passing a displayed LFO or envelope number instead of its index
    // would build the ID of another family member, or one that does not exist.
    const struct { juce::String actual; const char* expected; } cases[] = {
        { makeHarmonicParamId (1), "harmonic1" },
        { makeHarmonicParamId (50), "harmonic50" },
        { makeLfoParamId (0, "Speed"), "lfoSpeed" },
        { makeLfoParamId (0, "Waveform"), "lfoWaveform" },
        { makeLfoParamId (1, "Speed"), "lfo2Speed" },
        { makeLfoParamId (3, "Target2"), "lfo4Target2" },
        { makeEnvParamId (0, "Attack"), "env3Attack" },
        { makeEnvParamId (0, "Sustain"), "env3Sustain" },
        { makeEnvParamId (1, "Depth3"), "env4Depth3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, juce::String (c.expected));
}
