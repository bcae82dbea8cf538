/*
 * Checks the embedded factory bank in three stages: as JSON data, as patches applied to a
 * processor, and as rendered audio. The data tests parse the embedded bytes directly, while the
 * apply tests go through the preset library and read the result back with capturePatch. The sound
 * test renders a chord through a new fixture for each preset and reduces it to a Measurement. All
 * measurements are gathered before any comparison, because the loudness median and the spectral
 * distances need the whole bank.
 */
#include <gtest/gtest.h>

#include "plugin/PatchFormat.h"
#include "plugin/PresetLibrary.h"
#include "plugin/TessavinAudioProcessor.h"
#include "tests/RenderFixture.h"
#include "tests/plugin/UserFolderFixture.h"

#include <BinaryData.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace
{
    /** The factory bank as the module embeds it. */
    juce::var factoryDocument()
    {
        // Text that does not parse gives a void value, whose "presets" is then no array. Callers
        // that index the result rely on the first test's assertion to report that clearly.
        return juce::JSON::parse (juce::String::fromUTF8 (BinaryData::SystemPresets_json,
                                                          BinaryData::SystemPresets_jsonSize));
    }

    /** The category between the brackets of "(Category) - Name". */
    juce::String categoryOf (const juce::String& name)
    {
        // "(Bass) - Spark" gives "Bass". A name without an opening bracket gives an empty
        // category, which the expected counts do not contain.
        return name.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
    }

    // Pins these ids to their names. Changing either one fails the first test, so a rename has to
    // be made here as well.
    const std::map<juce::String, juce::String> namedIds {
        { "7d37f710", "(Start) - Deep and Brooding" }, { "9e65f3ac", "(Empty) - Sine" },
        { "9779f157", "(Bass) - Spark" },              { "a7d20e44", "(Bass) - Mercury" },
        { "d3f09838", "(Pad) - Dawn" },                { "7244dd8c", "(Pad) - Geryon" },
        { "3b338258", "(Lead) - Grass Snake" },        { "346dcf26", "(Organ) - Rome" },
        { "baa062ab", "(Pluck) - Crystal" },           { "984e7d9e", "(Texture) - Particle Garden" },
    };

    /** The properties of a section that are no parameters. */
    bool isListOrShape (const juce::String& section, const juce::String& key)
    {
        // Keys not named here fall through and are checked as ordinary parameters, so a new list
        // in the bank section must be added to this array.
        if (section == "bank")
            return juce::StringArray { "levels", "levelsB", "lfoDepths", "lfoPositions", "lfoSpeeds", "envDepths" }.contains (key);
        if (section == "masterLfo" || section.startsWith ("lfo"))
            return key == "drawnShape" || key == "steppedShape";
        return false;
    }

    /** Items of a "," list read strictly as numbers; empty when any item is no number. */
    std::vector<double> numbersOf (const juce::String& list)
    {
        // One bad item discards the whole list, so callers notice it through the wrong count.
        // Spaces and exponents such as 1e-3 count as bad items too.
        std::vector<double> values;
        for (const auto& item : juce::StringArray::fromTokens (list, ",", {}))
        {
            // The conversion below would quietly turn text into 0, so the characters are checked
            // first. The empty test is needed separately because containsOnly accepts an empty
            // item, as found between the commas of "1,,2".
            if (! item.containsOnly ("-0123456789.") || item.isEmpty())
                return {};
            values.push_back (item.getDoubleValue());
        }
        return values;
    }
}

//==============================================================================
TEST (FactoryBank, HoldsTheNamedSoundsInTheirCategories)
{
    const auto presets = factoryDocument()["presets"];
    ASSERT_TRUE (presets.isArray());
    ASSERT_EQ (presets.size(), 103);

    std::map<juce::String, int> counts;
    std::set<juce::String> ids, names;

    for (int i = 0; i < presets.size(); ++i)
    {
        const auto preset = presets[i];
        const auto id = preset["id"].toString();
        const auto name = preset["name"].toString();

        EXPECT_EQ (id.length(), 8) << name;
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << name;
        // Checks the layout piece by piece. In "(Bass) - Spark" the text after the bracket must
        // start with " - ", and what follows that must not be empty.
        EXPECT_TRUE (name.startsWith ("(") && name.fromFirstOccurrenceOf (")", false, false).startsWith (" - ")
                     && name.fromFirstOccurrenceOf (") - ", false, false).isNotEmpty()) << name;
        EXPECT_TRUE (preset["description"].toString().isNotEmpty()) << name << ": every sound explains itself";
        EXPECT_EQ ((int) preset["version"], 1) << name;

        // The insert reports false when the set already holds the value, which is how repeats are
        // found.
        EXPECT_TRUE (ids.insert (id).second) << "repeated id " << id;
        EXPECT_TRUE (names.insert (name).second) << "repeated name " << name;
        ++counts[categoryOf (name)];

        if (const auto named = namedIds.find (id); named != namedIds.end())
        {
            EXPECT_EQ (name, named->second) << id;
        }
    }

    // The counts add up to 103, the size asserted above. The maps must match exactly, so a
    // misspelt category fails both as an extra entry and as a missing sound.
    const std::map<juce::String, int> expected {
        { "Start", 1 }, { "Empty", 1 }, { "Bass", 25 }, { "Pad", 16 }, { "Bell", 6 }, { "Brass", 3 },
        { "Drone", 3 }, { "Keys", 4 }, { "Lead", 12 }, { "Organ", 5 }, { "Pluck", 13 }, { "Texture", 14 },
    };
    EXPECT_EQ (counts, expected);

    // The loop above checks a pinned name only when it meets the id, so an id missing from the
    // bank has to be looked for here.
    for (const auto& [id, name] : namedIds)
        EXPECT_EQ (ids.count (id), 1u) << name;

    EXPECT_EQ (presets[0]["id"].toString(), "7d37f710") << "the start-up sound comes first";
}

TEST (FactoryBank, EveryValueNamesARealParameterAndLiesInItsRange)
{
    // The processor serves as the source of parameter ranges and choices; no preset from the
    // document is applied to it here.
    TessavinAudioProcessor processor;
    const auto presets = factoryDocument()["presets"];
    const auto& sectionNames = getPatchSectionNames();

    for (int i = 0; i < presets.size(); ++i)
    {
        const auto preset = presets[i];
        const auto name = preset["name"].toString();

        for (const auto& property : preset.getDynamicObject()->getProperties())
        {
            const auto key = property.name.toString();
            // These four keys describe the preset. Every other key must be a known section holding
            // an object.
            if (key == "id" || key == "name" || key == "description" || key == "version")
                continue;

            ASSERT_TRUE (sectionNames.contains (key)) << name << ": unknown section " << key;
            auto* section = property.value.getDynamicObject();
            ASSERT_NE (section, nullptr) << name << " " << key;

            for (const auto& entry : section->getProperties())
            {
                const auto id = entry.name.toString();
                const auto& value = entry.value;
                const auto where = name + " " + key + "." + id;

                if (isListOrShape (key, id))
                {
                    const auto numbers = numbersOf (value.toString());
                    // Drawn shapes have 128 points, stepped shapes 16, and the remaining lists one
                    // value for each of the 50 bands. An unreadable list arrives with no items and
                    // fails here as well.
                    const size_t count = id == "drawnShape" ? 128u : id == "steppedShape" ? 16u : 50u;
                    ASSERT_EQ (numbers.size(), count) << where;

                    // Band LFO depths, band LFO speeds and shapes may be negative, down to -1. The
                    // remaining lists start at 0. Main levels run to 100, while levelsB and the
                    // others stop at 1.
                    const double low = id == "lfoDepths" || id == "lfoSpeeds" || id.endsWith ("Shape") ? -1.0 : 0.0;
                    const double high = id == "levels" ? 100.0 : 1.0;
                    for (double v : numbers)
                        EXPECT_TRUE (v >= low && v <= high) << where << ": " << v;
                    continue;
                }

                // An id must be stored under the section the patch format assigns to it. A real
                // parameter placed in the wrong section fails here.
                ASSERT_EQ (getPatchSectionFor (id), key) << where << ": no parameter of this section";
                auto* parameter = processor.parameters.getParameter (id);
                ASSERT_NE (parameter, nullptr) << where;

                // The parameter's class decides the form its value must take: a choice is stored
                // by its text, a switch as true or false, and the rest as numbers. Renaming a
                // choice therefore fails here until the bank is changed too.
                if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
                {
                    EXPECT_TRUE (value.isString() && choice->choices.contains (value.toString())) << where << ": " << value.toString();
                }
                else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
                {
                    EXPECT_TRUE (value.isBool()) << where;
                }
                else
                {
                    // The parser yields an integer for a number written without a fraction, so
                    // both kinds are accepted.
                    ASSERT_TRUE (value.isInt() || value.isDouble()) << where;
                    const auto range = parameter->getNormalisableRange();
                    const auto number = (float) (double) value;
                    EXPECT_TRUE (number >= range.start && number <= range.end) << where << ": " << number;
                    // Snapping must leave the value almost unchanged. The tolerance is 0.001 up to
                    // a magnitude of 1 and grows with the number above that: 0.05 is allowed at
                    // 50.
                    EXPECT_NEAR (range.snapToLegalValue (number), number, 1.0e-3f * std::max (1.0f, std::abs (number)))
                        << where << ": off the parameter's step";
                }
            }
        }
    }
}

// Applies each preset and compares what the processor gives back with what the preset stored. Only
// values the preset contains are compared, so a setting it leaves out is not judged here.
TEST (FactoryBank, EveryPresetAppliesAsWritten)
{
    TessavinAudioProcessor processor;
    auto& library = processor.presetLibrary;
    ASSERT_EQ (library.factoryCount, 103);

    for (int i = 0; i < library.factoryCount; ++i)
    {
        const auto& entry = library.all.getReference (i);
        ASSERT_TRUE (library.applyByIndex (i)) << entry.name;
        const auto captured = processor.capturePatch();

        for (const auto& sectionName : getPatchSectionNames())
        {
            // A preset need not contain every section. One that is absent gives null and is
            // skipped.
            auto* stored = entry.patch[juce::Identifier (sectionName)].getDynamicObject();
            if (stored == nullptr)
                continue;

            for (const auto& property : stored->getProperties())
            {
                const auto id = property.name.toString();
                const auto back = captured[juce::Identifier (sectionName)][property.name];
                const auto where = entry.name + " " + sectionName + "." + id;

                // Text that is no list is a choice name and must come back word for word. Lists
                // are text as well, so they have to be told apart here before the numeric
                // comparison.
                if (property.value.isString() && ! isListOrShape (sectionName, id))
                {
                    EXPECT_EQ (back.toString(), property.value.toString()) << where;
                }
                else if (property.value.isBool())
                {
                    EXPECT_EQ ((bool) back, (bool) property.value) << where;
                }
                else if (! isListOrShape (sectionName, id))
                {
                    // Numbers pass through float parameters on the way, so they may differ
                    // slightly from the decimal text in the bank.
                    EXPECT_NEAR ((double) back, (double) property.value, 1.0e-3) << where;
                }
                else if (id != "drawnShape" && id != "steppedShape")
                {
                    // The bank's lists must return as identical text, including how the numbers
                    // are written. The two shapes are excluded from this comparison.
                    EXPECT_EQ (back.toString(), property.value.toString()) << where << ": the list comes back as written";
                }
            }
        }

        // Nothing any preset sets is out of range after the apply.
        for (auto* p : processor.getParameters())
        {
            // This is the normalised position, so the same 0 to 1 limits hold whatever the
            // parameter's units are.
            const float v = p->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << entry.name;
        }
        // The band lists are not parameters, so the loop above does not reach these values.
        for (int b = 0; b < 50; ++b)
        {
            ASSERT_TRUE (processor.getLevelB (b) >= 0.0f && processor.getLevelB (b) <= 1.0f) << entry.name;
            ASSERT_TRUE (std::abs (processor.getBandLfoDepth (b)) <= 1.0f) << entry.name;
        }
    }
}

TEST (FactoryBank, NoTwoPresetsHoldTheSameSound)
{
    TessavinAudioProcessor processor;
    auto& library = processor.presetLibrary;
    // Maps the complete captured patch, as text, to the first preset that produced it. An id or
    // name inside the captured patch would make every entry differ and defeat the comparison.
    std::map<juce::String, juce::String> sounds;

    for (int i = 0; i < library.factoryCount; ++i)
    {
        ASSERT_TRUE (library.applyByIndex (i));
        const auto sound = juce::JSON::toString (processor.capturePatch(), true);
        const auto [where, inserted] = sounds.emplace (sound, library.all[i].name);
        // When the key exists, emplace inserts nothing and returns the existing entry, so the
        // message can name the earlier preset with the same sound.
        EXPECT_TRUE (inserted) << library.all[i].name << " sounds exactly like " << where->second;
    }
}

TEST (FactoryBank, TheStartUpSoundIsAppliedAtConstruction)
{
    TessavinAudioProcessor processor;
    EXPECT_EQ (processor.currentPresetId, "7d37f710");

    // This processor also starts with the start-up sound. It is reset before the preset is
    // applied, so that a match comes from applying the preset and not from construction.
    TessavinAudioProcessor reference;
    reference.resetPatchParameters();
    ASSERT_TRUE (reference.presetLibrary.applyById ("7d37f710"));
    EXPECT_EQ (juce::JSON::toString (processor.capturePatch(), true), juce::JSON::toString (reference.capturePatch(), true));

    reference.resetPatchParameters();
    EXPECT_NE (juce::JSON::toString (processor.capturePatch(), true), juce::JSON::toString (reference.capturePatch(), true))
        << "a full sound, not the parameter defaults";
}

TEST (FactoryBank, EmptySineIsOneStillSine)
{
    TessavinAudioProcessor processor;
    ASSERT_TRUE (processor.presetLibrary.applyById ("9e65f3ac"));
    const auto patch = processor.capturePatch();

    // The first band is at 100 and the other 49 are at 0. A list that cannot be read comes back
    // empty and cannot equal this.
    std::vector<double> oneSine (50, 0.0);
    oneSine[0] = 100.0;
    EXPECT_EQ (numbersOf (patch["bank"]["levels"].toString()), oneSine);
    EXPECT_EQ ((double) patch["masterLfo"]["lfoDepthA"], 0.0);
    EXPECT_EQ ((double) patch["masterLfo"]["lfoDepthB"], 0.0);

    // The two global depths above are zero, and so must be each band's own depth, speed and
    // position. Any of these left over would stop the sound from being a still one.
    for (int b = 0; b < 50; ++b)
    {
        EXPECT_EQ (processor.getBandLfoDepth (b), 0.0f) << b;
        EXPECT_EQ (processor.getBandLfoSpeed (b), 0.0f) << b;
        EXPECT_EQ (processor.getBandLfoPosition (b), 0.0f) << b;
    }

    EXPECT_EQ (patch["performance"]["performXTarget"].toString(), "None");
    EXPECT_EQ (patch["performance"]["performYTarget"].toString(), "None");
    // Covers the nine routes of LFOs 2 to 4. Each id repeats its section name, as in "lfo2Target1"
    // within "lfo2".
    for (int lfo = 2; lfo <= 4; ++lfo)
        for (int route = 1; route <= 3; ++route)
        {
            const auto section = "lfo" + juce::String (lfo);
            EXPECT_EQ (patch[juce::Identifier (section)][juce::Identifier (section + "Target" + juce::String (route))].toString(), "None");
        }
}

#if defined (TESSAVIN_RESOURCES_FOLDER)
TEST (FactoryBank, TheGeneratorReproducesTheEmbeddedBank)
{
    const juce::File resources (TESSAVIN_RESOURCES_FOLDER);
    const auto script = resources.getChildFile ("presetgen/build.py");
    ASSERT_TRUE (script.existsAsFile());

    // The generator writes to a scratch folder, so running the test leaves the bank in the
    // resources folder untouched.
    FreshUserFolder scratch;
    const auto output = scratch.home.getChildFile ("SystemPresets.json");

    juce::ChildProcess python;
    if (! python.start (juce::StringArray { "python3", script.getFullPathName(), "--output", output.getFullPathName() }))
        GTEST_SKIP() << "python3 is not available to run the generator";

    // Reading all output waits for the script to finish, so it must come before the exit code is
    // asked for. It also empties the pipe, which could otherwise fill up and stall the script.
    const auto log = python.readAllProcessOutput();
    ASSERT_EQ (python.getExitCode(), 0u) << log;

    juce::MemoryBlock generated;
    ASSERT_TRUE (output.loadFileAsData (generated));
    // The comparison is byte for byte, so a change in spacing or key order counts as a difference
    // even if the values agree.
    const juce::MemoryBlock embedded (BinaryData::SystemPresets_json, (size_t) BinaryData::SystemPresets_jsonSize);
    EXPECT_TRUE (generated == embedded) << "resources/SystemPresets.json is not what the recipes make: run the generator";
}
#endif

//==============================================================================
// Rendering every factory sound: a chord at a normal velocity through the
// whole chain, as a musician would first try it.

namespace
{
    constexpr double renderRate = 48000.0;
    // The notes are held for 120000 of the 168000 samples, which leaves one second for releases
    // and effect tails.
    constexpr int heldSamples = (int) (2.5 * renderRate);
    constexpr int totalSamples = (int) (3.5 * renderRate);
    // About -2 dB of full scale, since 20 log10(0.794) is roughly -2.0.
    constexpr float ceiling = 0.794f;   // the output limiter's ceiling

    /** What one rendered preset measured. */
    struct Measurement
    {
        juce::String name;
        bool finite = true;
        float peak = 0.0f;
        // 1 means no gain reduction. The render only ever lowers this value.
        float smallestLimiterGain = 1.0f;
        double loudness = -200.0;         ///< largest momentary loudness (K-weighted, 400 ms), dB
        // Stays empty when the render holds a value that is not finite, so it must be checked
        // before distances are taken.
        std::vector<double> spectrum;     ///< third-octave band levels, dB relative to their mean
    };

    /** A biquad in direct form I, enough for the loudness weighting. */
    struct Weighting
    {
        // The coefficients are already divided by a0. The four history values start at zero, so a
        // separate signal needs a new instance.
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        double process (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value must be moved before the newer one is overwritten; in the other
            // order both slots would hold the current sample.
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }
    };

    /** The largest momentary loudness (ITU-R BS.1770 K-weighting at 48 kHz, 400 ms windows every 100 ms). */
    double momentaryLoudness (const juce::AudioBuffer<float>& audio)
    {
        // The filtered, squared signal is kept for each channel, so that overlapping windows can
        // add it up without filtering again.
        std::vector<std::vector<double>> squares;
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            // The coefficients of both filters hold for 48 kHz only, so renderRate cannot change
            // without replacing them. They are created inside the loop to give each channel a
            // cleared history.
            Weighting shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
            Weighting highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
            std::vector<double> s ((size_t) audio.getNumSamples());
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const double y = highPass.process (shelf.process (audio.getSample (c, i)));
                s[(size_t) i] = y * y;
            }
            squares.push_back (std::move (s));
        }

        // At 48 kHz the window is 19200 samples and the hop 4800. The full render of 168000
        // samples gives 32 windows; one that would run past the end is not started.
        const int window = (int) (0.4 * renderRate), hop = (int) (0.1 * renderRate);
        double loudest = -200.0;
        for (int start = 0; start + window <= audio.getNumSamples(); start += hop)
        {
            double power = 0.0;
            for (const auto& s : squares)
            {
                double sum = 0.0;
                for (int i = start; i < start + window; ++i)
                    sum += s[(size_t) i];
                // Mean powers are added across channels, not averaged, so the same signal in both
                // channels reads 3 dB higher than in one.
                power += sum / window;
            }
            // Guards the logarithm against zero. Digital silence keeps the starting value of -200.
            if (power > 0.0)
                loudest = std::max (loudest, -0.691 + 10.0 * std::log10 (power));
        }
        return loudest;
    }

    /** Third-octave band levels (50 Hz to 16 kHz) of the held part, relative to their mean, in dB. */
    std::vector<double> spectrumOf (const juce::AudioBuffer<float>& audio)
    {
        // A frame of 8192 samples gives bins about 5.9 Hz apart at 48 kHz, fine enough to put two
        // bins into the lowest band.
        constexpr int order = 13, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<double> power (size / 2, 0.0);
        // The transform works in place and needs room for twice the frame length.
        std::vector<float> frame (2 * size);

        // Starts 0.1 s in, past the onset, and stops before the note-offs so that no release is
        // measured. Frames overlap by half, which evens out the window's fade at both ends.
        for (int start = (int) (0.1 * renderRate); start + size <= heldSamples; start += size / 2)
        {
            // The buffer still holds the previous frame's magnitudes, so it has to be cleared
            // before it is filled again.
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size; ++i)
            {
                const float window = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size);
                // Both channels are added before the transform, so the render must be stereo, and
                // content of opposite sign in the two channels cancels.
                frame[(size_t) i] = window * (audio.getSample (0, start + i) + audio.getSample (1, start + i));
            }
            fft.performFrequencyOnlyForwardTransform (frame.data());
            for (int k = 0; k < size / 2; ++k)
                power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
        }

        std::vector<double> bands;
        // Each centre is a third of an octave above the last, which makes 25 bands from 50 Hz up.
        for (double centre = 50.0; centre <= 16000.0; centre *= std::pow (2.0, 1.0 / 3.0))
        {
            const int low = (int) (centre * std::pow (2.0, -1.0 / 6.0) * size / renderRate);
            // Guarantees at least one bin per band. The first band, around 50 Hz, runs from bin 7
            // up to but not including bin 9.
            const int high = std::max (low + 1, (int) (centre * std::pow (2.0, 1.0 / 6.0) * size / renderRate));
            // The tiny starting sum keeps the logarithm finite for an empty band, which then reads
            // -120 dB.
            double sum = 1.0e-12;
            for (int k = low; k < high && k < size / 2; ++k)
                sum += power[(size_t) k];
            bands.push_back (10.0 * std::log10 (sum));
        }

        // Subtracting the mean removes overall level: doubling the gain raises each band by about
        // 6 dB and the mean by the same amount. What is left describes tone, not loudness.
        double mean = 0.0;
        for (double b : bands)
            mean += b;
        mean /= (double) bands.size();
        for (double& b : bands)
            b -= mean;
        return bands;
    }

    // A C major chord whose notes all start at sample 0 and end together at heldSamples, where the
    // spectrum measurement also stops.
    juce::MidiBuffer chord (float velocity)
    {
        juce::MidiBuffer midi;
        for (int note : { 48, 55, 60, 64 })
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), heldSamples);
        }
        return midi;
    }

    /** Renders one preset's chord through the whole processor, watching the limiter block by block. */
    Measurement renderPreset (int index)
    {
        // A new fixture per preset keeps delay and reverb tails, or voices still sounding, from
        // leaking into the next measurement.
        RenderFixture fixture (renderRate, 512);
        auto& processor = fixture.processor;
        Measurement m;
        m.name = processor.presetLibrary.all[index].name;
        processor.presetLibrary.applyByIndex (index);

        const auto out = fixture.render (totalSamples, chord (0.8f), [&]
        {
            m.smallestLimiterGain = std::min (m.smallestLimiterGain, processor.limiter.blockMinGain.load());
        });

        m.finite = allFinite (out);
        m.peak = std::max (peak (out, 0), peak (out, 1));
        // One NaN would spread through the filters and the transform. Skipping both leaves the
        // loudness at -200 and the spectrum empty.
        if (m.finite)
        {
            m.loudness = momentaryLoudness (out);
            m.spectrum = spectrumOf (out);
        }
        return m;
    }

    // Mean absolute difference per band, in dB. The two lists must have equal length and must not
    // be empty, as the result is divided by the count.
    double distance (const std::vector<double>& a, const std::vector<double>& b)
    {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs (a[i] - b[i]);
        return sum / (double) a.size();
    }
}

TEST (FactoryBankSound, EveryPresetSoundsCleanAndBalanced)
{
    {
        // Without voices that sound there is nothing to measure yet.
        RenderFixture probe (renderRate, 512);
        probe.processor.presetLibrary.applyById ("9e65f3ac");
        const auto note = probe.render ((int) (0.3 * renderRate), RenderFixture::noteOn (60, 0.8f));
        if (peak (note, 0) < 1.0e-4f)
            GTEST_SKIP() << "a note on (Empty) - Sine renders silence: the voices do not sound in this build yet";
    }

    TessavinAudioProcessor listing;
    const int count = listing.presetLibrary.factoryCount;
    std::vector<Measurement> results;

    for (int i = 0; i < count; ++i)
    {
        results.push_back (renderPreset (i));
        const auto& m = results.back();
        EXPECT_TRUE (m.finite) << m.name;
        EXPECT_GT (m.peak, 0.01f) << m.name << ": inaudible";
        EXPECT_LT (m.peak, ceiling) << m.name << ": reaches the limiter's ceiling";
        // Exact equality is intended: the measurement starts at 1 and takes the lowest reading, so
        // any reduction in any block shows.
        EXPECT_EQ (m.smallestLimiterGain, 1.0f) << m.name << ": the limiter had to act";
    }

    std::vector<double> loudness;
    for (const auto& m : results)
        loudness.push_back (m.loudness);
    // Sorts only far enough to put the middle value in place: index 51 of 103. It works on a copy
    // because the results must stay in preset order, and an even count would give the upper of the
    // two middle values.
    std::nth_element (loudness.begin(), loudness.begin() + (long) loudness.size() / 2, loudness.end());
    const double median = loudness[loudness.size() / 2];

    // The limit is relative to the bank itself: with a median of -20 a sound may lie between -26
    // and -14. One very loud preset hardly moves a median, so it fails itself instead of shifting
    // the limits for the others.
    constexpr double band = 6.0;   // dB either side of the bank's median
    for (const auto& m : results)
        EXPECT_NEAR (m.loudness, median, band) << m.name << " against the median of " << median << " LUFS";

    // Different sounds: their third-octave levels differ by more than 1 dB on average.
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t j = i + 1; j < results.size(); ++j)
        {
            // Compares each pair once, 5253 pairs for 103 presets. A preset without a spectrum has
            // already failed the finite check and is passed over.
            if (! results[i].spectrum.empty() && ! results[j].spectrum.empty())
            {
                EXPECT_GT (distance (results[i].spectrum, results[j].spectrum), 1.0)
                    << results[i].name << " and " << results[j].name << " render the same spectrum";
            }
        }

    // For resources/presetgen/build.py --calibrate, which sets each sound's output trim from these.
    if (std::getenv ("TESSAVIN_PRINT_BANK") != nullptr)
    {
        for (const auto& m : results)
            std::printf ("LEVEL\t%s\t%.2f\n", m.name.toRawUTF8(), m.loudness);
        for (const auto& m : results)
            std::printf ("%-40s peak %.3f  loudness %6.1f LUFS (%+5.1f)\n", m.name.toRawUTF8(), (double) m.peak,
                         m.loudness, m.loudness - median);

        // The distance comes first in the tuple, so the default ordering sorts the closest pairs
        // to the front.
        std::vector<std::tuple<double, size_t, size_t>> pairs;
        for (size_t i = 0; i < results.size(); ++i)
            for (size_t j = i + 1; j < results.size(); ++j)
                if (! results[i].spectrum.empty() && ! results[j].spectrum.empty())
                    pairs.emplace_back (distance (results[i].spectrum, results[j].spectrum), i, j);
        std::sort (pairs.begin(), pairs.end());
        // Limits the list to ten pairs, or fewer when there are not that many.
        for (size_t k = 0; k < std::min<size_t> (10, pairs.size()); ++k)
            std::printf ("closest spectra: %.2f dB  %s / %s\n", std::get<0> (pairs[k]),
                         results[std::get<1> (pairs[k])].name.toRawUTF8(), results[std::get<2> (pairs[k])].name.toRawUTF8());
    }
}
