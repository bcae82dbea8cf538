#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/FxChainDelayLine.h"
#include "engine/dsp/FxChainIdle.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/ParameterSmoother.h"

#include <array>

/**
    The send delay as it was first built (its Tape mode on the library's sin and
    the scalar tanh): kept here as the reference the delay is measured against.
*/
class ReferenceDelayStage
{
public:
    enum Mode { normal = 0, free, pingPong, tape };
    static constexpr int numDivisions = 12;

    /** Reads the note-division lengths of the delay's sync choices. */
    ReferenceDelayStage();

    /** Allocates the line (4 seconds plus a margin) and sets the ramps for the rate. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Silences the line and the filters; the delay time jumps to its next target. */
    void reset() noexcept;

    /**
        The delay in samples: a note division at the tempo, or for Free the free
        time moved by the "Delay Time" modulation inside its skewed range.
        Limited to 1 .. 4 fs - 8 samples.
    */
    float computeDelaySamples (int mode, int divisionIndex, float freeMilliseconds,
                               float timeModulation, double bpm) const noexcept;

    /** While the delay is idle: feedback and tone follow their targets without ramps. */
    void snapControls (float feedbackTarget, float toneTarget) noexcept;

    /**
        Runs the delay in place on a two-channel send buffer. Ping Pong needs a stereo
        output (stereoOutput); otherwise it repeats like Normal.
    */
    void process (juce::AudioBuffer<float>& send, int numSamples, int mode, bool stereoOutput,
                  float delaySamplesTarget, float feedbackTarget, float toneTarget) noexcept;

    /** True while the echoes have died away and silent blocks pass without work. */
    bool isAsleep() const noexcept { return idle.isAsleep(); }

    /** Tests only: with false the delay never sleeps. */
    void setIdleDetection (bool enabled) noexcept { idle.setEnabled (enabled); }

private:
    float toneCoefficient (float toneValue) const noexcept;

    template <bool isTape>
    void processParallel (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept;
    void processPingPong (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept;
    void advanceTapePhase (int numSamples) noexcept;

    std::array<double, numDivisions> divisionQuarterNotes {};

    double sampleRate = 44100.0;
    float maxDelaySamples = 44100.0f * 4.0f - 8.0f;

    // Line and loop state.
    FxDelayLine line;
    float filteredLeft = 0.0f, filteredRight = 0.0f;
    double tapePhase = 0.0;

    // Parameter ramps.
    LinearSmoother delayTime, feedback, tone;

    // Sleeps once everything the line holds has died away.
    FxIdleTracker idle;
};

#include "plugin/ParameterLayout.h"

#include <cmath>

inline ReferenceDelayStage::ReferenceDelayStage()
{
    // The delay's divisions are a subset of the LFO sync divisions: look each one
    // up by name, so the two lists can never disagree on a length.
    const auto& delayNames = getDelaySyncNames();
    const auto& syncNames = getSyncDivisionNames();
    jassert (delayNames.size() == numDivisions);

    for (int i = 0; i < numDivisions; ++i)
    {
        const int syncIndex = syncNames.indexOf (delayNames[i]);
        jassert (syncIndex >= 0);
        divisionQuarterNotes[(size_t) i] = getSyncDivisionQuarterNotes (syncIndex);
    }
}

inline void ReferenceDelayStage::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    maxDelaySamples = (float) (4.0 * sampleRate - 8.0);

    juce::ignoreUnused (maxBlockSize);
    line.setMaximumDelayInSamples ((int) std::ceil (4.0 * sampleRate) + 4);

    delayTime.prepare (sampleRate, 0.08);
    feedback.prepare (sampleRate, 0.02);
    tone.prepare (sampleRate, 0.02);

    // An echo may come back from anywhere in the line when the time moves, so
    // the whole line must have been written with silence before it sleeps.
    idle.prepare ((int) std::ceil (4.0 * sampleRate) + 8);

    reset();
}

inline void ReferenceDelayStage::reset() noexcept
{
    line.reset();
    filteredLeft = filteredRight = 0.0f;
    tapePhase = 0.0;
    delayTime.requestSnap();

    // A silent line with its time about to snap sounds like a sleeping one.
    idle.sleep();
}

inline float ReferenceDelayStage::computeDelaySamples (int mode, int divisionIndex, float freeMilliseconds,
                                       float timeModulation, double bpm) const noexcept
{
    double seconds = 0.0;

    if (mode == free)
    {
        double ms = freeMilliseconds;
        if (timeModulation != 0.0f)
        {
            // Modulation moves the time along the control's own skewed scale, so
            // a given depth sounds alike at short and long times.
            constexpr double skew = 0.35;
            const double position = std::pow (juce::jlimit (0.0, 1.0, (ms - 5.0) / 1995.0), skew);
            const double moved = juce::jlimit (0.0, 1.0, position + (double) timeModulation);
            ms = std::pow (moved, 1.0 / skew) * 1995.0 + 5.0;
        }
        seconds = ms * 0.001;
    }
    else
    {
        // A host may report nonsense tempo; the delay then runs at 120 bpm.
        const double tempo = std::isfinite (bpm) ? juce::jlimit (20.0, 999.0, bpm) : 120.0;
        const auto division = (size_t) juce::jlimit (0, numDivisions - 1, divisionIndex);
        seconds = divisionQuarterNotes[division] * 60.0 / tempo;
    }

    return juce::jlimit (1.0f, maxDelaySamples, (float) (seconds * sampleRate));
}

inline float ReferenceDelayStage::toneCoefficient (float toneValue) const noexcept
{
    // 400 Hz at 0 up to 16 kHz at 1.
    return (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 400.0
                                    * std::pow (40.0, (double) toneValue) / sampleRate));
}

inline void ReferenceDelayStage::snapControls (float feedbackTarget, float toneTarget) noexcept
{
    feedback.snapTo (feedbackTarget);
    tone.snapTo (toneTarget);
}

inline void ReferenceDelayStage::process (juce::AudioBuffer<float>& send, int numSamples, int mode, bool stereoOutput,
                          float delaySamplesTarget, float feedbackTarget, float toneTarget) noexcept
{
    if (numSamples < 1 || send.getNumChannels() < 2)
        return;

    delayTime.setTarget (delaySamplesTarget);
    feedback.setTarget (feedbackTarget);
    tone.setTarget (toneTarget);

    float* left = send.getWritePointer (0);
    float* right = send.getWritePointer (1);
    const bool maySleep = ! delayTime.isRamping() && ! feedback.isRamping() && ! tone.isRamping()
                       && isExactlySilent (send.getArrayOfReadPointers(), 2, numSamples);

    if (idle.isAsleep())
    {
        if (maySleep)
        {
            // The line holds only zeros: the send stays silent, the tape keeps turning.
            if (mode == tape)
                advanceTapePhase (numSamples);
            return;
        }
        idle.wake();
    }

    const float toneStart = toneCoefficient (tone.getCurrentValue());
    const float toneEnd = tone.isRamping() ? toneCoefficient (tone.skip (numSamples)) : toneStart;
    const float toneStep = (toneEnd - toneStart) / (float) numSamples;

    if (mode == pingPong && stereoOutput)
        processPingPong (left, right, numSamples, toneStart, toneStep);
    else if (mode == tape)
        processParallel<true> (left, right, numSamples, toneStart, toneStep);
    else
        processParallel<false> (left, right, numSamples, toneStart, toneStep);

    // With a silent send, what is written into the line is at most the fed-back
    // output, so a quiet output means the line fills with quiet material.
    const bool quiet = maySleep && peakMagnitude (send.getArrayOfReadPointers(), 2, numSamples) < FxIdleTracker::threshold;
    if (idle.update (quiet, numSamples))
    {
        line.reset();
        filteredLeft = filteredRight = 0.0f;
    }
}

inline void ReferenceDelayStage::advanceTapePhase (int numSamples) noexcept
{
    // Step by step, exactly as the processing loop moves it.
    const double phaseStep = 0.5 / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        tapePhase += phaseStep;
        if (tapePhase >= 1.0)
            tapePhase -= 1.0;
    }
}

template <bool isTape>
inline void ReferenceDelayStage::processParallel (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept
{
    const double phaseStep = 0.5 / sampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        const float time = delayTime.getNextValue();
        const float gain = feedback.getNextValue();
        const float k = toneStart + toneStep * (float) (i + 1);

        float readTime = time;
        float feedLeft = gain * filteredLeft;
        float feedRight = gain * filteredRight;

        if constexpr (isTape)
        {
            tapePhase += phaseStep;
            if (tapePhase >= 1.0)
                tapePhase -= 1.0;

            readTime = juce::jlimit (1.0f, maxDelaySamples,
                                     time * (1.0f + 0.002f * (float) std::sin (juce::MathConstants<double>::twoPi * tapePhase)));
            feedLeft = fastTanh (1.3f * feedLeft) / 1.3f;
            feedRight = fastTanh (1.3f * feedRight) / 1.3f;
        }

        line.pushSample (0, left[i] + feedLeft);
        filteredLeft += (line.popSample (0, readTime) - filteredLeft) * k;
        left[i] = filteredLeft;

        line.pushSample (1, right[i] + feedRight);
        filteredRight += (line.popSample (1, readTime) - filteredRight) * k;
        right[i] = filteredRight;
    }
}

inline void ReferenceDelayStage::processPingPong (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float time = delayTime.getNextValue();
        const float gain = feedback.getNextValue();
        const float k = toneStart + toneStep * (float) (i + 1);

        // The input enters on the left; each repeat crosses to the other side.
        line.pushSample (0, (left[i] + right[i]) * 0.5f + gain * filteredRight);
        line.pushSample (1, gain * filteredLeft);

        filteredLeft += (line.popSample (0, time) - filteredLeft) * k;
        filteredRight += (line.popSample (1, time) - filteredRight) * k;

        left[i] = filteredLeft;
        right[i] = filteredRight;
    }
}
