// The voice drive without aliasing: notes rendered through the processor and
// measured with an FFT (tests/DriveMeasurement.h).

#include "tests/DriveMeasurement.h"
#include "tests/InstructionSets.h"
#include "tests/RenderFixture.h"

#include "engine/dsp/VoiceDrive.h"

#include <cstdio>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int settle = 4800;   // 0.1 s: the attack and the 2 ms smoothing are over
    constexpr int measured = DriveMeasurement::fftLength;

    double noteHz (int note) { return juce::MidiMessage::getMidiNoteInHertz (note, 440.0); }

    /** A held note of the plain patch with bands 1..bands at full level, rendered long enough to measure. */
    juce::AudioBuffer<float> renderNote (int note, int bands, float drive)
    {
        RenderFixture fixture (rate, 512);
        fixture.usePlainPatch();
        for (int band = 1; band <= bands; ++band)
            fixture.setParameter (makeHarmonicParamId (band), 100.0f);
        fixture.setParameter ("voiceDrive", drive);
        return fixture.render (settle + measured + VoiceDrive::latency, RenderFixture::noteOn (note));
    }

    const char* noteName (int note) { static juce::String name; name = juce::MidiMessage::getMidiNoteName (note, true, true, 4); return name.toRawUTF8(); }
}

TEST (VoiceDrive, AliasingStaysUnderItsCeiling)
{
    // Bands × note × drive → the strongest component below 16 kHz that is not
    // a harmonic, against the strongest harmonic. Without anti-aliasing these
    // measured −39, −17 and −21 dB. In every build the processor runs: each
    // has its own loops on this path.
    const struct { int bands; int note; float drive; double ceiling; } cases[] = {
        { 50, 84, 0.3f, -70.0 },    // C6, the full spectrum reaching Nyquist
        { 50, 84, 1.0f, -50.0 },
        { 1, 108, 1.0f, -50.0 },    // C8, a sine driven to a near square
        { 50, 72, 0.6f, -35.0 },    // C5, half way to the mean over each step
        { 20, 96, 0.5f, -50.0 },    // C7
        { 1, 91, 1.0f, -50.0 },     // G6, the lowest note summed from the split at partial 0 (every partial above it)
    };

    for (const auto set : TestInstructionSets::supportedSets())
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        const char* build = TestInstructionSets::nameOf (set);
        for (const auto& c : cases)
        {
            const auto out = renderNote (c.note, c.bands, c.drive);
            ASSERT_TRUE (allFinite (out)) << build;
            const auto result = DriveMeasurement::measureAliasing (out, 0, settle, noteHz (c.note), rate);
            std::printf ("  %s: voice drive %d bands %s drive %.1f: alias %.1f dB at %.0f Hz\n", build, c.bands,
                         noteName (c.note), (double) c.drive, result.decibels(), result.aliasHz);
            EXPECT_LE (result.decibels(), c.ceiling)
                << build << ": " << c.bands << " bands, note " << c.note << ", drive " << c.drive;
            EXPECT_GT (result.harmonic, 1.0) << build;   // the note sounds
        }
    }
}

TEST (VoiceDrive, LowNotesSoundAsTheStaticCurveMakesThem)
{
    // The drive keeps its curve: below 5 kHz a low note's harmonics are those
    // of the curve applied sample by sample to the undriven note (the drive as
    // it ran without anti-aliasing), once the path's delay is allowed for.
    for (const auto set : TestInstructionSets::supportedSets())
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        const char* build = TestInstructionSets::nameOf (set);
        for (const int note : { 36, 48, 60 })
        {
            const auto undriven = renderNote (note, 50, 0.0f);
            for (const float drive : { 0.1f, 0.3f, 0.6f, 1.0f })
            {
                auto reference = undriven;
                for (int c = 0; c < reference.getNumChannels(); ++c)
                    for (int i = 0; i < reference.getNumSamples(); ++i)
                        reference.setSample (c, i, shapeVoiceDrive (undriven.getSample (c, i), drive));

                const auto driven = renderNote (note, 50, drive);
                const double difference = DriveMeasurement::harmonicDifference (driven, reference, 0, settle, 16384,
                                                                                VoiceDrive::latency, noteHz (note),
                                                                                rate, 5000.0);
                std::printf ("  %s: %s drive %.1f: harmonics below 5 kHz differ by %.1f dB\n", build, noteName (note),
                             (double) drive, difference);
                EXPECT_LE (difference, -40.0) << build << ": note " << note << ", drive " << drive;
            }
        }
    }
}

TEST (VoiceDrive, ThePathIsFlatAndDelaysByItsLatency)
{
    // With the drive off the path passes the sum: each tone comes out at its
    // level and phase, `latency` samples later. Partials below the split only.
    const struct { double hz; float tolerance; } tones[] = {
        { 50.0, 0.0005f }, { 440.0, 0.0005f }, { 2000.0, 0.0005f }, { 5000.0, 0.0005f },   // −66 dB
        { 9000.0, 0.003f }, { 11500.0, 0.003f },                                            // 0.026 dB
    };
    for (const auto set : TestInstructionSets::supportedSets())
    for (const auto [hz, tolerance] : tones)
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        constexpr int length = 8192;
        std::vector<float> input (length), output (length);
        for (int i = 0; i < length; ++i)
            input[(size_t) i] = (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

        VoiceDrive::Channel channel;
        alignas (32) float gain[VoiceDrive::maxSamples] {}, scale[VoiceDrive::maxSamples] {};
        for (int start = 0; start < length; start += VoiceDrive::maxSamples)
        {
            VoiceDrive::Input in;
            in.whole = input.data() + start;
            VoiceDrive::process (channel, in, { gain, scale, 0.22f }, output.data() + start, VoiceDrive::maxSamples);
        }

        float largest = 0.0f;
        for (int i = 1024; i < length; ++i)
            largest = std::max (largest, std::abs (output[(size_t) i] - input[(size_t) (i - VoiceDrive::latency)]));
        // Its level and phase, `latency` later.
        EXPECT_LT (largest, 0.2f * tolerance) << TestInstructionSets::nameOf (set) << ", " << hz << " Hz";
    }
}

TEST (VoiceDrive, TheMeanOverAStepFollowsTheCurve)
{
    // The mean of tanh between two inputs against a fine numerical integral,
    // from steps too small for the antiderivative's quotient to steps across
    // zero and deep into saturation.
    const auto integral = [] (double w0, double w1)
    {
        if (w0 == w1)
            return std::tanh (w0);
        constexpr int steps = 20000;
        double sum = 0.0;
        for (int i = 0; i < steps; ++i)
            sum += std::tanh (w0 + (w1 - w0) * (i + 0.5) / steps);
        return sum / steps;
    };

    const std::pair<float, float> steps[] = {
        { 0.0f, 0.0f }, { 0.3f, 0.3f }, { 0.3f, 0.30001f }, { 0.5f, 0.53f }, { 0.5f, 0.56f }, { -0.2f, 0.4f },
        { 1.0f, 3.0f }, { -2.0f, -1.9f }, { 11.0f, 12.0f }, { -12.0f, 12.0f }, { 40.0f, 41.0f }, { 0.01f, -0.02f },
    };
    for (const auto& [w0, w1] : steps)
        EXPECT_NEAR (VoiceDrive::meanOfTanh (w0, w1), integral (w0, w1), 2.0e-6) << w0 << " to " << w1;

    for (float x = 0.0f; x <= 1.0f; x += 0.0137f)
        EXPECT_NEAR (VoiceDrive::logOnePlus (x), std::log1p (x), 1.0e-7f) << x;
}

TEST (VoiceDrive, RisingMidNoteComesInWithoutAStep)
{
    // A note that starts undriven takes the path when its drive rises: the
    // change crossfades over one sub-block, so no sample jumps further than the
    // note itself moves per sample. C7 engages with every partial above the split.
    for (const auto set : TestInstructionSets::supportedSets())
    for (const int note : { 48, 84, 96 })
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        RenderFixture fixture (rate, 512);
        fixture.usePlainPatch();
        for (int band = 1; band <= 20; ++band)
            fixture.setParameter (makeHarmonicParamId (band), 100.0f);

        const auto before = fixture.render (4800, RenderFixture::noteOn (note));
        fixture.setParameter ("voiceDrive", 0.8f);
        const auto after = fixture.render (4800);
        ASSERT_TRUE (allFinite (after)) << TestInstructionSets::nameOf (set);

        const auto largestStep = [] (const juce::AudioBuffer<float>& b, int from, int to, float previous)
        {
            float step = 0.0f;
            for (int i = from; i < to; ++i)
            {
                step = std::max (step, std::abs (b.getSample (0, i) - previous));
                previous = b.getSample (0, i);
            }
            return step;
        };
        const float steady = largestStep (before, 2400, 4800, before.getSample (0, 2399));
        const float change = largestStep (after, 0, 2400, before.getSample (0, 4799));
        const float driven = largestStep (after, 2400, 4800, after.getSample (0, 2399));
        EXPECT_LT (change, 1.1f * std::max (steady, driven)) << TestInstructionSets::nameOf (set) << ": note " << note;
    }
}

TEST (VoiceDrive, EveryBuildShapesAlike)
{
    // The path's loops exist once per instruction set; each one the processor
    // runs shapes a loud, busy sum as the baseline does, in both ways of
    // shaping (the plain curve, the mean over each step), with the drive
    // moving and a split sum, over calls of every length.
    const auto sets = TestInstructionSets::supportedSets();
    if (sets.size() < 2)
        GTEST_SKIP() << "this processor runs the baseline build only";

    constexpr int length = 4096;
    std::vector<float> whole (length), low (length), highMidpoint (length), gain (length), scale (length);
    for (int i = 0; i < length; ++i)
    {
        const auto u = (size_t) i;
        const double t = i / rate;
        low[u] = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                          + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 3100.0 * t));
        const float high = (float) (0.05 * std::sin (juce::MathConstants<double>::twoPi * 15000.0 * t));
        whole[u] = low[u] + high;
        highMidpoint[u] = (float) (0.05 * std::sin (juce::MathConstants<double>::twoPi * 15000.0 * (t + 0.5 / rate)));
        const float drive = 0.2f + 0.7f * (float) i / (float) length;
        gain[u] = 12.0f * drive * drive;
        scale[u] = i % 1000 < 100 ? 0.0f : 0.22f / std::tanh (gain[u]);   // off now and then
    }

    const auto shapeWith = [&] (PartialKernels::InstructionSet set, float meanShare)
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        VoiceDrive::Channel channel;
        std::vector<float> out (length);
        for (int start = 0, n = 1; start < length; start += n, n = (n + 6) % VoiceDrive::maxSamples + 1)
        {
            const int count = std::min (n, length - start);
            VoiceDrive::Input in { whole.data() + start, low.data() + start, highMidpoint.data() + start };
            VoiceDrive::process (channel, in, { gain.data() + start, scale.data() + start, 0.22f, meanShare },
                                 out.data() + start, count);
        }
        return out;
    };

    for (const float meanShare : { 0.0f, 1.0f })
    {
        const auto baseline = shapeWith (sets[0], meanShare);
        for (size_t s = 1; s < sets.size(); ++s)
        {
            const auto other = shapeWith (sets[s], meanShare);
            float largest = 0.0f, peak = 0.0f;
            for (size_t i = 0; i < (size_t) length; ++i)
            {
                largest = std::max (largest, std::abs (other[i] - baseline[i]));
                peak = std::max (peak, std::abs (baseline[i]));
            }
            EXPECT_GT (peak, 0.1f);
            EXPECT_LT (largest, 2.0e-6f) << TestInstructionSets::nameOf (sets[s]) << ", mean share " << meanShare;
        }
    }
}

TEST (VoiceDrive, OutputDoesNotDependOnHowCallsSplitTheStream)
{
    // A whole sub-block of the plain curve runs in registers from the voice's
    // double sums; calls of other lengths, and the mean over each step, take
    // the general loops. Every way must shape a stream to the same bit, in
    // every build, with the split sum, a moving drive and the drive off now
    // and then, for one channel and for two.
    constexpr int length = 4096;
    std::vector<double> sums[2], highSums[2], midpointSums[2];
    std::vector<float> normaliser (length), gain (length), scale (length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double high = 0.3 * std::sin (juce::MathConstants<double>::twoPi * (15000.0 + 100.0 * c) * t);
            highSums[c].push_back (high);
            sums[c].push_back (high + 3.0 * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 5.0 * c) * t)
                               + 1.5 * std::sin (juce::MathConstants<double>::twoPi * 3100.0 * t + c));
            midpointSums[c].push_back (
                0.3 * std::sin (juce::MathConstants<double>::twoPi * (15000.0 + 100.0 * c) * (t + 0.5 / rate)));
        }
    for (int i = 0; i < length; ++i)
    {
        const auto u = (size_t) i;
        normaliser[u] = 0.06f + 0.01f * (float) std::sin (i * 0.001);
        const float drive = i < length / 2 ? 0.4f : 0.2f + 0.8f * (float) (i - length / 2) / (float) length;
        gain[u] = 12.0f * drive * drive;
        scale[u] = i % 1000 < 100 ? 0.0f : 0.22f / std::tanh (gain[u]);
    }

    enum class Way { wholeSubBlocks, unevenCalls, floatInputs };
    const auto shape = [&] (Way way, bool split, int channelCount, float meanShare)
    {
        std::array<VoiceDrive::Channel, 2> channels {};
        std::array<std::vector<float>, 2> out { std::vector<float> (length), std::vector<float> (length) };
        for (int start = 0, call = 0; start < length; ++call)
        {
            const int n = way == Way::unevenCalls ? std::min (1 + (call * 7) % VoiceDrive::maxSamples, length - start)
                                                  : VoiceDrive::maxSamples;
            const auto at = (size_t) start;
            const VoiceDrive::Shape driveShape { gain.data() + at, scale.data() + at, 0.22f, meanShare };
            if (way == Way::floatInputs)
            {
                for (int c = 0; c < channelCount; ++c)
                {
                    alignas (32) float whole[VoiceDrive::maxSamples], low[VoiceDrive::maxSamples],
                        highMidpoint[VoiceDrive::maxSamples];
                    VoiceDrive::normalise (sums[c].data() + at, split ? highSums[c].data() + at : nullptr,
                                           midpointSums[c].data() + at, normaliser.data() + at, whole, low,
                                           highMidpoint, n);
                    const VoiceDrive::Input in { whole, split ? low : nullptr, split ? highMidpoint : nullptr };
                    VoiceDrive::process (channels[(size_t) c], in, driveShape, out[(size_t) c].data() + at, n);
                }
            }
            else
            {
                VoiceDrive::Sums voiceSums[2];
                float* outs[2];
                for (int c = 0; c < 2; ++c)
                {
                    voiceSums[c] = { sums[c].data() + at, split ? highSums[c].data() + at : nullptr,
                                     split ? midpointSums[c].data() + at : nullptr };
                    outs[c] = out[(size_t) c].data() + at;
                }
                VoiceDrive::processVoice (channels.data(), voiceSums, channelCount, normaliser.data() + at,
                                          driveShape, outs, n);
            }
            start += n;
        }
        return out;
    };

    for (const auto set : TestInstructionSets::supportedSets())
    {
        const TestInstructionSets::ScopedInstructionSet chosen (set);
        for (const bool split : { false, true })
            for (const int channelCount : { 1, 2 })
                for (const float meanShare : { 0.0f, 1.0f })
                {
                    const auto reference = shape (Way::unevenCalls, split, channelCount, meanShare);
                    for (const auto way : { Way::wholeSubBlocks, Way::floatInputs })
                    {
                        const auto other = shape (way, split, channelCount, meanShare);
                        for (int c = 0; c < channelCount; ++c)
                        {
                            const auto& a = reference[(size_t) c];
                            const auto& b = other[(size_t) c];
                            EXPECT_GT (*std::max_element (a.begin(), a.end()), 0.1f);
                            size_t differing = 0;
                            for (size_t i = 0; i < a.size(); ++i)
                                differing += a[i] != b[i] ? 1 : 0;
                            EXPECT_EQ (differing, 0u) << TestInstructionSets::nameOf (set) << ", split " << split
                                                      << ", channels " << channelCount << ", mean share " << meanShare
                                                      << ", channel " << c << ", way " << (int) way;
                        }
                    }
                }
    }
}
