#pragma once

// A plain patch whose every LFO runs one shape fast on the bands, for the
// tests that compare the voices' LFO loops with plain evaluation.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/RenderFixture.h"

/**
    The plain patch with every band sounding (level 100/n), each at its own
    master-LFO rate, position and depth (every ninth band without), and every
    LFO on one shape at about 10 Hz: the master LFO on both spectra, LFOs 2 to
    4 on "Band Levels", per note and (LFO 3) shared. The drawn shapes and the
    steps are jagged and the step counts differ, so steps land inside sub-blocks.
*/
inline void useFastLfoPatch (RenderFixture& f, const char* shape)
{
    f.usePlainPatch();
    auto& p = f.processor;
    for (int b = 0; b < TessavinIds::numBands; ++b)
    {
        f.setParameter (makeHarmonicParamId (b + 1), 100.0f / (float) (b + 1));
        p.setBandLfoSpeed (b, -1.0f + 0.04f * (float) b);
        p.setBandLfoPosition (b, 0.013f * (float) b);
        p.bandLfoDepth[(size_t) b].store (b % 9 == 4 ? 0.0f : 0.6f);
    }
    for (int lfo = 0; lfo < 4; ++lfo)
    {
        for (int i = 0; i < LfoShapes::numDrawnPoints; ++i)
            p.setDrawnShapePoint (lfo, i, std::sin ((float) (i * (lfo + 2)) * 0.31f));
        for (int i = 0; i < LfoShapes::numSteps; ++i)
            p.setSteppedShapeStep (lfo, i, (float) ((i * 7 + lfo) % 11) / 5.0f - 1.0f);
    }

    const auto code = (float) getLfoShapeNames().indexOf (shape);
    const std::pair<const char*, float> master[] = {
        { "lfoWaveform", code }, { "lfoSpeed", 10.0f }, { "lfoSteps", 7.0f }, { "lfoDepthA", 0.8f }, { "lfoDepthB", 0.6f },
    };
    for (const auto& [id, value] : master)
        f.setParameter (id, value);

    const float speeds[] = { 8.3f, 10.0f, 11.7f };
    for (int k = 0; k < 3; ++k)
    {
        const auto prefix = "lfo" + juce::String (k + 2);
        f.setParameter (prefix + "Waveform", code);
        f.setParameter (prefix + "Speed", speeds[k]);
        f.setParameter (prefix + "Mode", k == 1 ? 0.0f : 1.0f);
        f.setParameter (prefix + "Steps", (float) (5 + k));
        f.setParameter (prefix + "Target1", (float) getModTargetNames().indexOf ("Band Levels"));
        f.setParameter (prefix + "Depth1", 0.6f);
    }
}

/** LFOs 2 to 4 all per note or all shared, each also on "Pitch" and "Tilt". */
inline void routeFastLfosToPitchAndTilt (RenderFixture& f, bool perNote)
{
    for (int k = 0; k < 3; ++k)
    {
        const auto prefix = "lfo" + juce::String (k + 2);
        f.setParameter (prefix + "Mode", perNote ? 1.0f : 0.0f);
        f.setParameter (prefix + "Target2", (float) getModTargetNames().indexOf ("Pitch"));
        f.setParameter (prefix + "Depth2", 0.1f);
        f.setParameter (prefix + "Target3", (float) getModTargetNames().indexOf ("Tilt"));
        f.setParameter (prefix + "Depth3", 0.3f);
    }
}

/** Two renders of the same length that must be one to the bit, and not silence. */
inline void expectSameRender (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                              const std::string& context)
{
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << context;
    ASSERT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 1.0e-3f) << context;
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (std::memcmp (actual.getReadPointer (ch), expected.getReadPointer (ch),
                                sizeof (float) * (size_t) expected.getNumSamples()), 0)
            << context << ", channel " << ch;
}
