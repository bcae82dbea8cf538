// The whole instrument in every build of its vector loops: each factory sound
// plays a short phrase through the processor (effects and limiter included)
// under each build the processor supports, and every build must sound as the
// baseline does to within rounding. A fault confined to one build's loops (a
// path the widest build never takes) shows here on whatever processor runs it.
//
// The drive's crush is left out: it rounds to a grid of levels, so a last-bit
// difference at a level's edge becomes a whole step there (−75 dBFS in (Texture)
// - Radio Ghost) between any two renderers that round differently. Its loop is
// the same code in every build.

#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"

#include <cmath>
#include <cstdio>

using namespace TestInstructionSets;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int phraseSamples = (int) (0.7 * rate);

    /** How far one render lies from another, in dB of full scale. */
    struct Difference
    {
        double rmsDb = -400.0, peakDb = -400.0;

        /** How close it comes to the bound: the nearer of its two figures, in dB below it. */
        double margin() const { return std::min (-100.0 - rmsDb, -80.0 - peakDb); }
    };

    /**
        A held low note, a chord, and a run up to C8 over them (from G6 up, a
        driven voice sums every partial above its split). Events fall inside
        the voices' sub-blocks, so calls of every length run.
    */
    juce::MidiBuffer phrase()
    {
        juce::MidiBuffer midi;
        const auto at = [] (double seconds) { return (int) (seconds * rate); };
        const auto note = [&midi, &at] (int number, double on, double off, float velocity)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, number, velocity), at (on) + 5);
            midi.addEvent (juce::MidiMessage::noteOff (1, number), at (off) + 11);
        };
        note (48, 0.0, 0.5, 0.8f);                        // held
        for (const int chordNote : { 64, 67, 72 })
            note (chordNote, 0.01, 0.25, 0.7f);           // chord
        note (84, 0.12, 0.24, 0.9f);                      // run to C8
        note (96, 0.19, 0.31, 0.9f);
        note (108, 0.26, 0.42, 1.0f);
        return midi;
    }

    struct Render
    {
        juce::String name;
        juce::AudioBuffer<float> audio;
    };

    Render renderPreset (int index, InstructionSet set)
    {
        const ScopedInstructionSet chosen (set);
        RenderFixture fixture (rate, 512);
        auto& library = fixture.processor.presetLibrary;
        library.applyByIndex (index);
        fixture.setParameter ("driveCrush", 0.0f);
        return { library.all[index].name, fixture.render (phraseSamples, phrase()) };
    }

    Difference differenceOf (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0, largest = 0.0;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const double d = (double) a.getSample (c, i) - (double) b.getSample (c, i);
                sum += d * d;
                largest = std::max (largest, std::abs (d));
            }
        const auto db = [] (double level) { return 20.0 * std::log10 (std::max (level, 1.0e-20)); };
        return { db (std::sqrt (sum / ((double) a.getNumChannels() * a.getNumSamples()))), db (largest) };
    }

    /** The factory bank in slices, so that ctest runs them side by side. */
    constexpr int slices = 4;

    int factoryCount()
    {
        static const int count = TessavinAudioProcessor().presetLibrary.factoryCount;
        return count;
    }
}

class FactoryBankAcrossBuilds : public ::testing::TestWithParam<int>
{
};

TEST_P (FactoryBankAcrossBuilds, EveryBuildSoundsAsTheBaseline)
{
    const auto sets = supportedSets();
    if (sets.size() < 2)
        GTEST_SKIP() << "this processor runs the baseline build only";

    const int count = factoryCount();
    ASSERT_EQ (count, 103);
    const int slice = GetParam();
    std::vector<std::pair<std::string, Difference>> worst (sets.size());

    for (int index = slice * count / slices; index < (slice + 1) * count / slices; ++index)
    {
        const auto [name, baseline] = renderPreset (index, sets[0]);
        ASSERT_TRUE (allFinite (baseline)) << name;
        ASSERT_GT (std::max (peak (baseline, 0), peak (baseline, 1)), 0.01f) << name << ": the phrase must sound";

        for (size_t s = 1; s < sets.size(); ++s)
        {
            const auto d = differenceOf (renderPreset (index, sets[s]).audio, baseline);
            std::printf ("  %s, %s: RMS %.1f dB, peak %.1f dB of full scale\n", nameOf (sets[s]), name.toRawUTF8(),
                         d.rmsDb, d.peakDb);
            EXPECT_LE (d.rmsDb, -100.0) << nameOf (sets[s]) << ", " << name << ": RMS difference from the baseline";
            EXPECT_LE (d.peakDb, -80.0) << nameOf (sets[s]) << ", " << name << ": peak difference from the baseline";
            if (worst[s].first.empty() || d.margin() < worst[s].second.margin())
                worst[s] = { name.toStdString(), d };
        }
    }

    for (size_t s = 1; s < sets.size(); ++s)
        std::printf ("[%s] worst in slice %d: %s, RMS %.1f dB, peak %.1f dB\n", nameOf (sets[s]), slice,
                     worst[s].first.c_str(), worst[s].second.rmsDb, worst[s].second.peakDb);
}

INSTANTIATE_TEST_SUITE_P (Slices, FactoryBankAcrossBuilds, ::testing::Range (0, slices));
