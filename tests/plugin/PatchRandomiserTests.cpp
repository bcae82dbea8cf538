// The patch randomiser over many seeds: every value inside its parameter's
// range, each style's character, the coherence rules between groups, exact
// reproduction from a seed, and the whole-sound write into the processor.

#include "plugin/HarmonicShapes.h"
#include "plugin/PatchRandomiser.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/TestProcessorStub.h"
#include "tests/TestSeeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace
{
    // The seeds run from 1 to 3000. The Bulk test also derives its limits from this count, so
    // changing it moves those limits too.
    constexpr int numSeeds = 3000;

    // The generator and the randomiser are built anew on each call, so nothing carries over from
    // one roll to the next and the seed alone picks the result. The reproducibility test calls
    // this twice with one seed and relies on that.
    RandomPatch rollWithSeed (int seed)
    {
        auto random = makeTestRandom (seed);
        return PatchRandomiser (random).roll();
    }

    /** Runs a check on the rolls of many seeds, naming the seed and style on failure. */
    template <typename Check>
    void forManyRolls (Check&& check)
    {
        for (int seed = 1; seed <= numSeeds; ++seed)
        {
            const auto patch = rollWithSeed (seed);
            // The trace lives until the end of the loop body, so it labels failures raised inside
            // the check. An ASSERT or a return in the check leaves only that call, and the next
            // seed still runs.
            SCOPED_TRACE ("seed " + std::to_string (seed) + ", style " + std::to_string (patch.context.style));
            check (patch);
        }
    }

    // Tells whether the roll wrote the parameter at all. A write that happens to equal the default
    // still counts, which finalValue cannot show.
    bool written (const RandomPatch& patch, const juce::String& id) { return patch.valueOf (id).has_value(); }

    /** The written value, or the parameter's default when the roll left it alone. */
    float finalValue (const RandomPatch& patch, const juce::String& id)
    {
        if (const auto value = patch.valueOf (id))
            return *value;

        // Built on first need and then shared by later calls, since thousands of rolls ask for
        // defaults. Only defaults are read from it, so sharing it does not tie one test to
        // another.
        static TestProcessorStub defaults;
        const auto* parameter = defaults.parameters.getParameter (id);
        // getDefaultValue is normalised to 0..1, while the writes are in the parameter's own
        // units, so it is converted before the two can be compared.
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    // Demands a write, not just a fitting default. The ASSERT returns from this helper before the
    // empty optional would be read, and the calling check carries on. The small margin absorbs
    // float rounding at the ends of the range.
    void expectWithin (const RandomPatch& patch, const char* id, float low, float high)
    {
        const auto value = patch.valueOf (id);
        ASSERT_TRUE (value.has_value()) << id << " was not written";
        EXPECT_GE (*value, low - 1.0e-5f) << id;
        EXPECT_LE (*value, high + 1.0e-5f) << id;
    }

    // Most hundredths have no exact float, so the distance to the nearest whole number is compared
    // with a small margin. 0.37 gives about 37 and passes; 0.375 gives 37.5, which is 0.5 away
    // from 38, and fails.
    bool isHundredths (float value) { return std::abs (value * 100.0f - std::round (value * 100.0f)) < 1.0e-3f; }

    // Looks at a whole group of parameters through the start of their ids: "lfo2" catches
    // lfo2Target1 and its siblings without a list to keep up to date.
    bool anyWriteStartsWith (const RandomPatch& patch, const char* prefix)
    {
        for (const auto& w : patch.writes)
            if (w.id.startsWith (prefix))
                return true;
        return false;
    }
}

TEST (PatchRandomiser, EveryWriteIsAPatchParameterInsideItsRange)
{
    TestProcessorStub stub;
    // The settings a roll must leave out of its writes. The whole-sound test below checks the
    // other half: the first eight keep the player's values, while performX goes back to its
    // default.
    const std::set<juce::String> notInAPatch { "voiceCount", "quality", "masterOctave", "pitchBendRange", "modWheelTarget",
                                               "padGlide", "padReturn", "padMotion", "performX", "performY", "performZ" };

    forManyRolls ([&] (const RandomPatch& patch)
    {
        for (const auto& w : patch.writes)
        {
            // An unknown id gives a null pointer, and the cast keeps it null, so the ASSERT below
            // catches a misspelt write before the range is read.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (stub.parameters.getParameter (w.id));
            ASSERT_NE (parameter, nullptr) << w.id;
            EXPECT_EQ (notInAPatch.count (w.id), 0u) << w.id;
            ASSERT_TRUE (std::isfinite (w.value)) << w.id;

            // The range is in plain units, as are the writes, so the two compare without
            // conversion.
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (w.value, range.start - 1.0e-5f) << w.id;
            EXPECT_LE (w.value, range.end + 1.0e-5f) << w.id;

            // Choices, ints and bools are written as whole indices.
            if (dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr)
            {
                EXPECT_EQ (w.value, std::round (w.value)) << w.id;
            }
        }
    });
}

TEST (PatchRandomiser, BandListsAreHundredthsInsideTheirRanges)
{
    forManyRolls ([] (const RandomPatch& patch)
    {
        // The depth and speed lists are signed, from -1 to 1, while position and Spectrum B's
        // levels run from 0 to 1. The levels are held to their range but not to hundredths.
        for (size_t b = 0; b < (size_t) RandomPatch::numBands; ++b)
        {
            EXPECT_TRUE (isHundredths (patch.bandLfoDepth[b]));
            EXPECT_TRUE (isHundredths (patch.bandLfoPosition[b]));
            EXPECT_TRUE (isHundredths (patch.bandLfoSpeed[b]));
            EXPECT_GE (patch.bandLfoDepth[b], -1.0f);
            EXPECT_LE (patch.bandLfoDepth[b], 1.0f);
            EXPECT_GE (patch.bandLfoPosition[b], 0.0f);
            EXPECT_LE (patch.bandLfoPosition[b], 1.0f);
            EXPECT_GE (patch.bandLfoSpeed[b], -1.0f);
            EXPECT_LE (patch.bandLfoSpeed[b], 1.0f);
            EXPECT_GE (patch.levelsB[b], 0.0f);
            EXPECT_LE (patch.levelsB[b], 1.0f);
        }

        // Only a style-0 pluck mutes the spectral envelope, and only on the lowest bands.
        if (patch.spectralDepthBandsWritten > 0)
        {
            EXPECT_EQ (patch.context.style, 0);
            // The muted count stops at 10 and cannot pass the bands in use: with 8 bands it is 8,
            // with 20 bands it is 10.
            EXPECT_EQ (patch.spectralDepthBandsWritten, std::min (patch.context.bandCount, 10));
        }

        for (int b = 0; b < RandomPatch::numBands; ++b)
        {
            // With 8 bands muted, indices 0 to 7 hold 0 and the rest hold 1. With none muted the
            // whole list must be 1, so this also covers the rolls that skip the block above.
            EXPECT_EQ (patch.bandSpectralDepth[(size_t) b], b < patch.spectralDepthBandsWritten ? 0.0f : 1.0f);
        }
    });
}

TEST (PatchRandomiser, StylesKeepTheirEnvelopesAndVoicing)
{
    // The tables below are indexed by style, 0 to 5, so a new style needs an entry in each of
    // them.
    struct Span { float low, high; };
    const Span attack[]  { { 0.001f, 0.005f }, { 0.001f, 0.005f }, { 0.001f, 0.01f }, { 0.003f, 0.03f }, { 0.5f, 2.0f },  { 1.0f, 3.0f } };
    const Span decay[]   { { 0.2f, 0.8f },     { 1.0f, 3.0f },     { 0.15f, 0.5f },   { 0.1f, 0.3f },    { 0.5f, 1.5f },  { 0.5f, 1.0f } };
    const Span sustain[] { { 0.0f, 0.2f },     { 0.0f, 0.4f },     { 0.5f, 1.0f },    { 0.8f, 1.0f },    { 0.7f, 0.95f }, { 0.85f, 1.0f } };
    const Span release[] { { 0.1f, 0.5f },     { 0.3f, 1.0f },     { 0.05f, 0.2f },   { 0.15f, 0.4f },   { 1.0f, 3.0f },  { 2.0f, 4.0f } };
    const int bandsLow[] { 8, 6, 5, 8, 24, 30 };
    const int bandsHigh[] { 20, 16, 14, 40, 50, 50 };
    const float detuneMax[] { 4.0f, 4.0f, 3.0f, 6.0f, 12.0f, 12.0f };
    const float spreadHigh[] { 0.6f, 0.6f, 0.15f, 0.4f, 1.0f, 1.0f };

    forManyRolls ([&] (const RandomPatch& patch)
    {
        const int style = patch.context.style;
        const auto s = (size_t) style;
        // Styles 4 and 5 are the slow ones, 2 and 3 the held ones; 0 and 1 are neither. The rules
        // below lean on this split.
        const bool slow = style >= 4;
        const bool held = style == 2 || style == 3;

        const int bands = patch.context.bandCount;
        // A roll may use the full 50 bands in any style, or else stay in the style's own span.
        // Style 2 may have 5 to 14 bands or exactly 50, but not 30.
        EXPECT_TRUE (bands == 50 || (bands >= bandsLow[s] && bands <= bandsHigh[s])) << bands;
        // The context must agree with what was written, because the coherence checks read the band
        // count from the context. An empty optional equals no number, so this also fails when the
        // write is absent.
        EXPECT_EQ (patch.valueOf ("bandCount"), (float) bands);

        // Read without a check, so each roll has to write the slope. It is either off at 0 or from
        // 4 up to, but not including, 16.
        const float slope = *patch.valueOf ("spectralSlope");
        EXPECT_TRUE (slope == 0.0f || (slope >= 4.0f && slope < 16.0f)) << slope;

        expectWithin (patch, "attack", attack[s].low, attack[s].high);
        expectWithin (patch, "decay", decay[s].low, decay[s].high);
        expectWithin (patch, "sustain", sustain[s].low, sustain[s].high);
        expectWithin (patch, "release", release[s].low, release[s].high);
        expectWithin (patch, "ampVelocity", slow ? 0.3f : 0.7f, slow ? 0.7f : 1.0f);

        // Held and quick sounds have no spectral sweep of their own.
        if (style == 3)
        {
            EXPECT_FALSE (anyWriteStartsWith (patch, "filter"));
        }
        else if (style != 2)
        {
            // Styles 0, 1, 4 and 5 must write their sweep. Style 2 is held to neither rule here.
            EXPECT_TRUE (written (patch, "filterAttack"));
        }

        EXPECT_EQ (written (patch, "voiceDrive"), held);
        // For the styles that do not write the drive this tests the default, which must respect
        // the same ceiling.
        EXPECT_LE (finalValue (patch, "voiceDrive"), 0.5f);

        // Styles 2 to 5 are judged by the final value, so an octave left at its default passes if
        // it is in the style's pair. Styles 0 and 1 are stricter and may not write the octave at
        // all.
        const float octave = finalValue (patch, "octave");
        switch (style)
        {
            case 2:  EXPECT_TRUE (octave == -2.0f || octave == -1.0f) << octave; break;
            case 3:  EXPECT_TRUE (octave == 0.0f || octave == 1.0f) << octave; break;
            case 4:
            case 5:  EXPECT_TRUE (octave == 0.0f || octave == -1.0f) << octave; break;
            default: EXPECT_FALSE (written (patch, "octave")); break;
        }

        if (! held)
        {
            EXPECT_FALSE (written (patch, "mono"));
        }
        // Glide needs mono, and mono needs a held style, so the two checks together also keep
        // glide out of styles 0, 1, 4 and 5.
        if (! written (patch, "mono"))
        {
            EXPECT_FALSE (written (patch, "glide"));
        }

        EXPECT_LE (finalValue (patch, "detune"), detuneMax[s]);

        if (slow)
            expectWithin (patch, "chorus", 5.0f, 14.0f);
        else
        {
            EXPECT_LE (finalValue (patch, "chorus"), 6.0f);
        }

        // The spread has to be written in each style. The slow ones lie between 0.6 and 1, while
        // the others start at 0 and end at their own limit, 0.15 for style 2.
        expectWithin (patch, "stereoSpread", slow ? 0.6f : 0.0f, spreadHigh[s]);

        // Only the held-quick style bends pitch by LFO 2; the short styles leave LFO 2 alone.
        if (style <= 2)
        {
            EXPECT_FALSE (anyWriteStartsWith (patch, "lfo2"));
        }
        if (style == 3)
        {
            // Choices are written as their index in a float, hence the cast. An unwritten target
            // fails as well, since an empty optional equals no value.
            EXPECT_EQ (patch.valueOf ("lfo2Target1"), (float) modPitch);
        }

        // The rule runs one way: a slow style may leave LFO 3 alone, but no other style may write
        // to it. Envelope 3 below works the same way for styles 0 and 2.
        if (anyWriteStartsWith (patch, "lfo3"))
        {
            EXPECT_TRUE (slow);
        }
        if (anyWriteStartsWith (patch, "env3"))
        {
            EXPECT_TRUE (style == 0 || style == 2);
        }
    });
}

TEST (PatchRandomiser, StylesKeepTheirEffects)
{
    forManyRolls ([] (const RandomPatch& patch)
    {
        const int style = patch.context.style;
        const bool slow = style >= 4;
        const auto& c = patch.context;

        // The flags and the writes must agree in both directions. An effect that is on without a
        // level, or a level written for an effect that is off, fails here.
        EXPECT_EQ (written (patch, "delayLevel"), c.delayOn);
        EXPECT_EQ (written (patch, "reverbLevel"), c.reverbOn);
        EXPECT_EQ (written (patch, "driveAmount"), c.driveOn);

        if (style == 2)
        {
            EXPECT_FALSE (c.delayOn);
        }
        if (slow)
        {
            EXPECT_TRUE (c.reverbOn);
            EXPECT_FALSE (c.driveOn);
        }

        if (c.delayOn)
            expectWithin (patch, "delayLevel", slow ? 0.12f : 0.2f, slow ? 0.22f : 0.35f);
        if (c.reverbOn)
            expectWithin (patch, "reverbLevel", 0.2f, slow ? 0.4f : 0.3f);

        if (written (patch, "compAmount"))
        {
            EXPECT_TRUE (style == 0 || style == 2);
        }

        // A gentle EQ touch of 1 to 3 dB, on the side the style calls for.
        const float low = finalValue (patch, "eqLowGain");
        const float high = finalValue (patch, "eqHighGain");
        // At most one of the two gains may move. Style 2 may touch only the low one, styles 0 and
        // 1 only the high one, and the remaining styles either.
        EXPECT_TRUE (low == 0.0f || high == 0.0f);
        if (style == 2)
        {
            EXPECT_EQ (high, 0.0f);
        }
        if (style <= 1)
        {
            EXPECT_EQ (low, 0.0f);
        }
        for (float gain : { low, high })
        {
            // The size is tested apart from the sign, so a high gain of -2 passes and 0.5 fails.
            // The low gain may only be raised, which the check after the loop adds.
            EXPECT_TRUE (gain == 0.0f || (std::abs (gain) >= 1.0f && std::abs (gain) <= 3.0f)) << gain;
        }
        EXPECT_GE (low, 0.0f);

        // Output trim: headroom after drive, a little for the slow swells, none otherwise.
        const float volume = finalValue (patch, "masterVolume");
        if (c.driveOn)
        {
            EXPECT_GE (volume, -4.0f);
            EXPECT_LE (volume, -2.0f);
        }
        else
        {
            EXPECT_EQ (volume, slow ? -2.0f : 0.0f);
        }
    });
}

TEST (PatchRandomiser, BulkOffLeavesTheBulkAlone)
{
    // Counts across all seeds, which is why the check captures by reference. The totals are judged
    // once the rolls are done.
    int rollsWithBulk = 0;

    forManyRolls ([&] (const RandomPatch& patch)
    {
        const auto& c = patch.context;

        if (c.bulkOn)
        {
            ++rollsWithBulk;
            expectWithin (patch, "spectralBulk", 0.2f, 0.7f);
            expectWithin (patch, "spectralBulkPosition", 2.0f, 20.0f);
            expectWithin (patch, "spectralBulkWidth", 1.0f, 6.0f);
            EXPECT_EQ (patch.valueOf ("spectralBulk"), c.bulkHeight);
            EXPECT_EQ (patch.valueOf ("spectralBulkPosition"), c.bulkPosition);

            // A downward sweep never moves the Bulk below band 1.
            const float move = finalValue (patch, "spectralBulkPositionAmount");
            // The move is signed and added to the starting position: from 4 it may go down by 3 at
            // most, to land on 1. An unwritten move counts with its default.
            EXPECT_GE (c.bulkPosition + move, 1.0f - 1.0e-4f);
            return;
        }

        // The prefix also takes in the Bulk's position, width and position amount, so no part of
        // the group may be written while it is off.
        EXPECT_FALSE (anyWriteStartsWith (patch, "spectralBulk"));
        EXPECT_FALSE (written (patch, "bulkMode"));
        EXPECT_FALSE (c.bulkPositionMoved);

        // Read through finalValue, so a default that points at the Bulk would fail just like a
        // written one.
        for (const char* target : { "performXTarget", "performYTarget", "performZTarget", "performXTarget2",
                                    "performYTarget2", "lfo3Target1", "env3Target1" })
        {
            const float value = finalValue (patch, target);
            EXPECT_NE (value, (float) modBulkPosition) << target;
            EXPECT_NE (value, (float) modBulkHeight) << target;
        }
    });

    // Between 600 and 2400 of the 3000 rolls must use the Bulk, both ends excluded. Without this,
    // a roll that stopped choosing one side would leave half of the check above untested and still
    // pass.
    EXPECT_GT (rollsWithBulk, numSeeds / 5);
    EXPECT_LT (rollsWithBulk, numSeeds * 4 / 5);
}

TEST (PatchRandomiser, WithoutSpectrumBNothingMorphs)
{
    forManyRolls ([] (const RandomPatch& patch)
    {
        const auto& c = patch.context;
        EXPECT_EQ (patch.levelsBWritten, c.spectrumBUsed);

        if (c.spectrumBUsed)
        {
            const float morph = finalValue (patch, "morph");
            EXPECT_TRUE (morph == 0.5f || morph == 0.0f || morph == 1.0f) << morph;

            // The sweep starts on one spectrum and runs toward the other.
            if (patch.valueOf ("env4Target1") == (float) modMorph)
            {
                // With morph at 0 the bracket is -0.5, so the depth must be positive; at 1 it is
                // 0.5 and the depth must be negative. At 0.5 the product is 0 and the check fails,
                // so a morph sweep may not start in the middle.
                EXPECT_LT (finalValue (patch, "env4Depth1") * (morph - 0.5f), 0.0f);
            }
            return;
        }

        EXPECT_FALSE (written (patch, "morph"));
        EXPECT_FALSE (c.morphFree);
        // These two zeros must be written out. Leaving the parameters to their defaults would not
        // pass, because an empty optional does not equal 0.
        EXPECT_EQ (patch.valueOf ("lfoDepthB"), 0.0f);
        EXPECT_EQ (patch.valueOf ("lfoMorph"), 0.0f);

        for (const char* target : { "performXTarget", "performYTarget", "env4Target1" })
        {
            EXPECT_NE (finalValue (patch, target), (float) modMorph) << target;
        }
    });
}

TEST (PatchRandomiser, ThePadFollowsWhatTheRollChose)
{
    forManyRolls ([] (const RandomPatch& patch)
    {
        const auto& c = patch.context;
        // Both targets are read without a check, so each roll must write X and Y. Z is optional
        // and is tested for further down.
        const float xTarget = *patch.valueOf ("performXTarget");
        const float yTarget = *patch.valueOf ("performYTarget");

        if (xTarget == (float) modMasterLfoSpeed)
        {
            EXPECT_TRUE (c.masterLfoUsed);
        }
        // X and Y may each move the morph, but not both in one patch.
        EXPECT_FALSE (xTarget == (float) modMorph && yTarget == (float) modMorph);

        if (written (patch, "performXTarget2"))
        {
            EXPECT_TRUE (c.delayOn);
        }
        if (written (patch, "performYTarget2"))
        {
            EXPECT_TRUE (c.reverbOn);
        }

        if (const auto z = patch.valueOf ("performZTarget"))
        {
            if (*z == (float) modBands)
            {
                EXPECT_LT (c.bandCount, 50);
            }
            if (*z == (float) modVoiceDrive)
            {
                // The same two styles that must write a voice drive in the style test, so the pad
                // moves it only where the patch uses it.
                EXPECT_TRUE (c.style == 2 || c.style == 3);
            }
            expectWithin (patch, "performZVelocity", 0.5f, 1.0f);
        }
    });
}

TEST (PatchRandomiser, ASeededRollIsReproducible)
{
    std::set<int> styles;

    // 200 seeds must also be enough to meet all six styles, which the count after the loop checks.
    for (int seed = 1; seed <= 200; ++seed)
    {
        const auto first = rollWithSeed (seed);
        const auto second = rollWithSeed (seed);
        styles.insert (first.context.style);

        // An ASSERT, because the loop indexes the second list by the length of the first. The
        // writes are compared in place, so their order has to match as well.
        ASSERT_EQ (first.writes.size(), second.writes.size());
        for (size_t i = 0; i < first.writes.size(); ++i)
        {
            EXPECT_EQ (first.writes[i].id, second.writes[i].id);
            EXPECT_EQ (first.writes[i].value, second.writes[i].value);
        }

        EXPECT_EQ (first.levelsB, second.levelsB);
        EXPECT_EQ (first.bandLfoDepth, second.bandLfoDepth);
        EXPECT_EQ (first.bandLfoPosition, second.bandLfoPosition);
        EXPECT_EQ (first.bandLfoSpeed, second.bandLfoSpeed);
        EXPECT_EQ (first.bandSpectralDepth, second.bandSpectralDepth);
    }

    EXPECT_EQ (styles.size(), 6u);

    // Different seeds give different sounds.
    const auto spectrumOf = [] (const RandomPatch& patch)
    {
        std::vector<float> levels;
        // Harmonic ids count from 1, unlike the band arrays, and each roll must write the whole
        // run of them.
        for (int band = 1; band <= RandomPatch::numBands; ++band)
            levels.push_back (*patch.valueOf ("harmonic" + juce::String (band)));
        return levels;
    };
    EXPECT_NE (spectrumOf (rollWithSeed (1)), spectrumOf (rollWithSeed (2)));
}

//==============================================================================
namespace
{
    /** Records change gestures and which parameter changes happen inside one. */
    struct GestureRecorder : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            // Only a change whose own parameter has an open gesture counts. One made with no
            // gesture, or during another parameter's gesture, leaves the counter alone.
            if (open.count (index) != 0)
                ++changesInGesture;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            EXPECT_TRUE (open.empty()) << "one gesture at a time";
            open.insert (index);
            ++begun;
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            // erase returns how many entries it removed, so an end without a matching begin gives
            // 0 and fails.
            EXPECT_EQ (open.erase (index), 1u);
            ++ended;
        }

        // The indices of the parameters whose gesture has begun and not yet ended.
        std::set<int> open;
        int begun = 0, ended = 0, changesInGesture = 0;
    };

    float plainValue (TessavinAudioProcessor& processor, const juce::String& id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // The host call takes a normalised value, so the plain one is converted first. No gesture is
    // opened here.
    void setPlain (TessavinAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

TEST (PatchRandomiser, SetParameterInGestureClampsSnapsAndIgnoresTheUnknown)
{
    TestProcessorStub stub;
    GestureRecorder recorder;
    stub.addListener (&recorder);

    // Four cases in turn: 40 is above the range and ends at its top, 12; 0.12345 snaps to 0.123;
    // the unknown id does nothing; and the NaN leaves decay at its default, 0.2.
    setParameterInGesture (stub.parameters, "spectralBulkWidth", 40.0f);
    setParameterInGesture (stub.parameters, "sustain", 0.12345f);
    setParameterInGesture (stub.parameters, "noSuchParameter", 1.0f);
    setParameterInGesture (stub.parameters, "decay", std::nanf (""));

    EXPECT_EQ (stub.parameters.getRawParameterValue ("spectralBulkWidth")->load(), 12.0f);
    EXPECT_NEAR (stub.parameters.getRawParameterValue ("sustain")->load(), 0.123f, 1.0e-6f);
    EXPECT_FLOAT_EQ (stub.parameters.getRawParameterValue ("decay")->load(), 0.2f);
    // Only the two usable calls may open a gesture. The unknown id and the NaN must be turned away
    // before that, or the host would see an empty edit.
    EXPECT_EQ (recorder.begun, 2);
    EXPECT_EQ (recorder.ended, 2);
    EXPECT_EQ (recorder.changesInGesture, 2);

    // The recorder is destroyed before the stub, having been declared after it, so it has to be
    // taken off the listener list first.
    stub.removeListener (&recorder);
}

TEST (PatchRandomiser, ARollReplacesTheWholeSoundAndKeepsThePlayerSettings)
{
    TessavinAudioProcessor processor;

    // Player settings that a roll must keep, and sound settings it must reset.
    const std::map<juce::String, float> playerSettings {
        { "voiceCount", 2.0f }, { "quality", 1.0f }, { "masterOctave", 4.0f }, { "pitchBendRange", 6.0f },
        { "modWheelTarget", 1.0f }, { "padGlide", 500.0f }, { "padReturn", 250.0f }, { "padMotion", 2.0f }
    };
    for (const auto& [id, value] : playerSettings)
        setPlain (processor, id, value);
    setPlain (processor, "reverbPreDelay", 80.0f);
    // The pad position is not among a roll's writes, so only the reset to defaults can clear this
    // 0.9.
    setPlain (processor, "performX", 0.9f);

    // Attached after the settings above, so that their changes do not reach the counters.
    GestureRecorder recorder;
    processor.addListener (&recorder);

    constexpr int seed = 1216;
    auto random = makeTestRandom (seed);
    randomizeProcessorPatch (processor, random);
    processor.removeListener (&recorder);

    // A second generator with the same seed gives the same roll, so this is the patch the
    // processor should now hold.
    const auto expected = rollWithSeed (seed);

    // One gesture per write, each around its own change.
    EXPECT_EQ (recorder.begun, (int) expected.writes.size());
    // The writes account for all the gestures, so a parameter that merely returns to its default,
    // such as performX, is reset without one.
    EXPECT_EQ (recorder.ended, recorder.begun);
    EXPECT_EQ (recorder.changesInGesture, recorder.begun);

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (parameter, nullptr);
        const auto id = parameter->getParameterID();
        const float value = plainValue (processor, id);

        // Player settings are looked up first, so a roll that wrote to one would fail here instead
        // of passing as an ordinary write.
        if (const auto setting = playerSettings.find (id); setting != playerSettings.end())
        {
            EXPECT_EQ (value, setting->second) << id;
        }
        else if (const auto w = expected.valueOf (id))
        {
            // The parameter holds a normalised value and may snap it, so the expected number takes
            // the same way there and back before it is compared.
            EXPECT_NEAR (value, parameter->convertFrom0to1 (parameter->convertTo0to1 (*w)), 1.0e-4f) << id;
        }
        else
        {
            EXPECT_NEAR (value, parameter->convertFrom0to1 (parameter->getDefaultValue()), 1.0e-6f) << id;
        }
    }

    for (size_t b = 0; b < (size_t) RandomPatch::numBands; ++b)
    {
        EXPECT_EQ (processor.bandLfoDepth[b].load(), expected.bandLfoDepth[b]);
        EXPECT_EQ (processor.bandLfoPosition[b].load(), expected.bandLfoPosition[b]);
        EXPECT_EQ (processor.bandLfoSpeed[b].load(), expected.bandLfoSpeed[b]);
        // The speed is an exponent of two: -1 plays at half speed, 0 gives a ratio of 1, and 1
        // doubles it. The stored ratio must follow the stored speed.
        EXPECT_FLOAT_EQ (processor.bandLfoSpeedRatio[b].load(), std::exp2 (expected.bandLfoSpeed[b]));
        if (expected.levelsBWritten)
        {
            EXPECT_EQ (processor.levelsB[b].load(), expected.levelsB[b]);
        }
    }

    // The audio thread is told that a whole sound was replaced, and that the write is over.
    EXPECT_TRUE (processor.fxChain.resetRequested.load());
    // The test processes no audio, so requests meant for the audio thread are still standing when
    // they are read here.
    EXPECT_TRUE (processor.padPatchReplaced.load());
    EXPECT_TRUE (processor.bassPatchReplaced.load());
    EXPECT_FALSE (processor.patchWriteInProgress.load());
}
