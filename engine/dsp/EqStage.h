#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/dsp/Biquad.h"
#include "engine/dsp/FxChainIdle.h"
#include "engine/dsp/ParameterSmoother.h"

#include <array>

/** One EQ band: its coefficients, the settings they were designed for, and two channels of state. */
struct EqSection
{
    BiquadCoefficients coefficients;
    std::array<BiquadState, 2> state {};
    bool active = false;
    float frequency = -1.0f, gain = 0.0f, q = 0.0f;

    void clear() noexcept
    {
        state[0].clear();
        state[1].clear();
    }
};

/**
    The last effect: a three-band EQ and a high cut.

    A low shelf at 120 Hz, a peak (Q 1.5) and a high shelf, each +-15 dB, then
    a fourth-order Butterworth low-pass (two sections, 24 dB per octave) that
    switches itself out at the top of its range. Gains ramp linearly in dB and
    frequencies multiplicatively over 20 ms; while anything ramps, coefficients
    are redesigned once per 32 samples and only for the sections whose
    settings changed. With every gain flat and the cut open, the EQ is skipped.
*/
class EqStage
{
public:
    /** The EQ's controls for one block (gains in dB, frequencies in Hz). */
    struct Settings
    {
        float lowGain = 0.0f;
        float midFrequency = 1000.0f, midGain = 0.0f;
        float highFrequency = 8000.0f, highGain = 0.0f;
        float highCut = 20000.0f;
    };

    /** Sets the ramps for the rate and clears every section. */
    void prepare (double sampleRate);

    /** Filters channel 0 and, with two or more channels, channel 1 in place. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const Settings& settings) noexcept;

    /** Clears every section's state at once; the settings stay where they are. */
    void reset() noexcept
    {
        for (auto& section : sections)
            section.clear();
    }

    /** Tests only: with false the filters' tails after silent input are never cut to zero. */
    void setIdleDetection (bool enabled) noexcept { clearsQuietTails = enabled; }

private:
    enum SectionIndex { lowShelf = 0, midPeak, highShelf, highCut1, highCut2, numSections };

    void processSegment (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length,
                         bool ramping, bool cutSwitchedOut) noexcept;
    float stateMagnitude() const noexcept;
    void updateSection (EqSection& section, int kind, float frequency, float gainDb, float q) noexcept;

    double sampleRate = 44100.0;
    std::array<EqSection, numSections> sections {};

    // Parameter ramps.
    LinearSmoother lowGain, midGain, highGain;
    MultiplicativeSmoother midFrequency, highFrequency, cutFrequency;

    bool clearsQuietTails = true;
};
