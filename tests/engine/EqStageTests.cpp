/*
 * Checks the equaliser by measurement: sines and noise are rendered, and the results are compared
 * with expected gains, an analytic high-cut curve or the input's own samples. The response tests
 * set parameters by id on a ChainFixture and read a sine's level once the filters have had time to
 * settle. The last test drives EqStage objects directly, choosing block length and settings for
 * each call, and compares bits instead of levels.
 */
#include "tests/RenderFixture.h"

namespace
{
    /** Gain in dB that the EQ applies to a sine at the frequency, other settings as given. */
    double measuredGainDb (const std::vector<std::pair<const char*, float>>& settings, double frequency,
                           double rate = 48000.0)
    {
        ChainFixture fixture (rate, 512);
        for (const auto& [id, value] : settings)
            fixture.setParameter (id, value);

        const int length = (int) rate;
        const auto input = TestSignal::sine (length, frequency, rate, 0.1f);
        const auto output = fixture.process (input, 512);
        // Only the second half of the one-second render is measured, so the filters' start-up
        // transient stays out of the result. At 48 kHz that leaves 24000 samples, ten full cycles
        // even at 20 Hz.
        const int start = length / 2;
        // Dividing by the input measured over the same window makes the result independent of the
        // 0.1 test level.
        return juce::Decibels::gainToDecibels (toneAmplitude (output, 0, frequency, rate, start, length - start)
                                               / toneAmplitude (input, 0, frequency, rate, start, length - start));
    }

    /** A fourth-order Butterworth low-pass by the bilinear transform, in dB. */
    double butterworthDb (double frequency, double cutoff, double rate)
    {
        // The bilinear transform warps frequency by a tangent, so both frequencies are warped
        // before taking their ratio. For 4000 Hz against a 2000 Hz cutoff at 48 kHz the ratio is
        // about 2.035, not 2.
        const double ratio = std::tan (juce::MathConstants<double>::pi * frequency / rate)
                           / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
        // Order four gives the power of eight in the squared magnitude. A ratio of 1 yields -3.01
        // dB, and 2.035 yields about -24.7 dB.
        return -10.0 * std::log10 (1.0 + std::pow (ratio, 8.0));
    }
}

TEST (Eq, BandsReachTheirGainsAtTheirFrequencies)
{
    struct Case { const char* name; std::vector<std::pair<const char*, float>> settings; double frequency; double expectedDb; double tolerance; };
    // Rows that set no frequency rely on the fixture's starting values, such as 1000 Hz for the
    // mid band. A shelf reaches half its decibels at its corner, hence 6 dB for a gain of 12. The
    // peak's skirt is still present two octaves away, so that row has a wide tolerance.
    const Case cases[] = {
        { "peak at its centre",        { { "eqMidGain", 12.0f } },                               1000.0, 12.0, 0.05 },
        { "moved peak at its centre",  { { "eqMidGain", -9.0f }, { "eqMidFreq", 3000.0f } },     3000.0, -9.0, 0.05 },
        { "peak two octaves away",       { { "eqMidGain", 12.0f } },                               4000.0, 0.0, 1.5 },
        { "low shelf deep down",       { { "eqLowGain", 12.0f } },                               20.0, 12.0, 0.3 },
        { "low shelf at 120 Hz",       { { "eqLowGain", 12.0f } },                               120.0, 6.0, 0.2 },
        { "low shelf far above",       { { "eqLowGain", -12.0f } },                              5000.0, 0.0, 0.1 },
        { "high shelf at its corner",  { { "eqHighGain", 12.0f } },                              8000.0, 6.0, 0.2 },
        { "high shelf far below",      { { "eqHighGain", 12.0f } },                              200.0, 0.0, 0.1 },
        { "high cut at its corner",    { { "eqHighCut", 2000.0f } },                             2000.0, -3.01, 0.05 },
        { "high cut an octave up",     { { "eqHighCut", 2000.0f } },                             4000.0, butterworthDb (4000.0, 2000.0, 48000.0), 0.1 },
        { "high cut an octave down",   { { "eqHighCut", 2000.0f } },                             1000.0, butterworthDb (1000.0, 2000.0, 48000.0), 0.02 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (measuredGainDb (c.settings, c.frequency), c.expectedDb, c.tolerance) << c.name;
}

TEST (Eq, HighCutSwitchesOutOnlyAtTheTopOfItsRange)
{
    constexpr double rate = 44100.0;
    const auto input = TestSignal::noise (8192, 0.5f);

    ChainFixture open (rate, 512);
    open.setParameter ("eqHighCut", 19990.0f);
    // Bit identity shows the cut is bypassed from 19990 Hz on; a filter that was merely almost
    // flat would fail here.
    EXPECT_TRUE (bitIdentical (input, open.process (input, 512)));

    // Just below, the cut is on, held at 0.45 fs = 19845 Hz.
    EXPECT_NEAR (measuredGainDb ({ { "eqHighCut", 19989.0f } }, 19845.0, rate), -3.01, 0.1);
    EXPECT_NEAR (measuredGainDb ({ { "eqHighCut", 19989.0f } }, 1000.0, rate), 0.0, 0.01);
}

TEST (Eq, StaysStableAtLowSampleRatesWithEveryFrequencyAtItsTop)
{
    for (double rate : { 8000.0, 11025.0 })
    {
        // Nyquist is 4000 or 5512.5 Hz here, so each frequency set below lies above it.
        ChainFixture fixture (rate, 256);
        for (const auto& [id, value] : std::vector<std::pair<const char*, float>> {
                 { "eqLowGain", 15.0f }, { "eqMidFreq", 8000.0f }, { "eqMidGain", 15.0f },
                 { "eqHighFreq", 18000.0f }, { "eqHighGain", 15.0f }, { "eqHighCut", 19000.0f } })
            fixture.setParameter (id, value);

        const auto output = fixture.process (TestSignal::noise ((int) rate, 0.5f), 256);
        ASSERT_TRUE (allFinite (output)) << rate;
        // A single 15 dB boost already lifts 0.5 to about 2.8, so the bound leaves room for real
        // gain and catches runaway growth.
        EXPECT_LT (peak (output, 0), 20.0f) << rate;
    }
}

TEST (Eq, OneChannelIsFilteredAlone)
{
    ChainFixture fixture;
    fixture.setParameter ("eqMidGain", 12.0f);
    const auto input = TestSignal::sine (48000, 1000.0, 48000.0, 0.1f, 1);
    const auto output = fixture.process (input, 512);
    EXPECT_NEAR (toneAmplitude (output, 0, 1000.0, 48000.0, 24000, 24000),
                 0.1 * juce::Decibels::decibelsToGain (12.0), 1.0e-3);
}

TEST (Eq, StereoFiltersEachChannelExactlyAsOneChannelAlone)
{
    // Two channels run through the sections side by side (and the sections
    // side by side in one vector); each must come out bit for bit as the same
    // channel filtered alone, section after section, through steady settings
    // of one to five sections, ramps, the cut switching in and out, and odd
    // block lengths.
    constexpr double rate = 48000.0;
    const auto input = TestSignal::noise (24000, 0.8f, 3);

    EqStage stereo, left, right;
    for (auto* stage : { &stereo, &left, &right })
        stage->prepare (rate);

    // The fields run low gain, mid frequency and gain, high frequency and gain, then high cut.
    // Each band that isn't flat takes one section and the cut takes two, so the first row uses all
    // five.
    const EqStage::Settings settings[] = {
        { 6.0f, 1000.0f, -4.0f, 8000.0f, 5.0f, 12000.0f },
        { -15.0f, 300.0f, 15.0f, 2000.0f, -15.0f, 19990.0f },   // cut switched out
        { 0.0f, 1000.0f, 0.0f, 8000.0f, 0.0f, 500.0f },          // the cut alone
        { 15.0f, 12000.0f, 9.0f, 15000.0f, 15.0f, 20000.0f },
        { 0.0f, 1000.0f, 0.0f, 8000.0f, 0.0f, 20000.0f },        // flat: skipped
        { 2.0f, 1000.0f, 0.0f, 6500.0f, -1.5f, 11000.0f },       // four sections, the middle band flat
        { 0.0f, 1000.0f, 0.0f, 8000.0f, 3.0f, 20000.0f },        // one section
    };

    juce::AudioBuffer<float> both (2, input.getNumSamples()), one (1, 1000), other (1, 1000);
    both.makeCopyOf (input);
    juce::Random random (5);
    int start = 0, block = 0;
    while (start < input.getNumSamples())
    {
        const int n = juce::jmin (1 + random.nextInt (700), input.getNumSamples() - start);
        // Each setting lasts four blocks. Blocks hold at most 700 samples, so the input needs at
        // least 35 of them, enough to pass through all seven settings and wrap around.
        const auto& s = settings[(block++ / 4) % std::size (settings)];

        // This buffer refers to the memory of both, so the stereo stage filters it in place.
        juce::AudioBuffer<float> part (both.getArrayOfWritePointers(), 2, start, n);
        stereo.process (part, 2, n, s);

        for (auto [stage, channel, buffer] : { std::tuple { &left, 0, &one }, std::tuple { &right, 1, &other } })
        {
            buffer->copyFrom (0, 0, input, channel, start, n);
            // The mono stages get the same block lengths and settings as the stereo one, so that
            // their ramps and filter states stay in step.
            stage->process (*buffer, 1, n, s);
            ASSERT_EQ (std::memcmp (buffer->getReadPointer (0), both.getReadPointer (channel, start), sizeof (float) * (size_t) n), 0)
                << "channel " << channel << ", block " << block;
        }
        start += n;
    }
}
