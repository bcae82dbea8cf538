#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/FxChainDelayLine.h"
#include "engine/dsp/FxChainIdle.h"
#include "engine/dsp/KeptValue.h"
#include "engine/dsp/ParameterSmoother.h"

#include <array>

/**
    The send delay: a stereo feedback delay with four modes.

    Normal and Free repeat each side on itself (Normal synced to the tempo,
    Free in milliseconds), Ping Pong feeds the summed input into the left line
    and crosses every repeat to the other side, and Tape adds a slow 0.5 Hz
    wobble of the read position and a tanh in the feedback, so high feedback
    saturates instead of running away. Every repeat passes a one-pole low-pass
    (400 Hz to 16 kHz), which both darkens the echoes and keeps the loop gain
    below the 0.9 feedback ceiling.

    The read position glides over 80 ms when the time changes, which gives the
    familiar pitch bend of an analogue delay instead of a click; feedback and
    tone move over 20 ms.
*/
class DelayStage
{
public:
    enum Mode { normal = 0, free, pingPong, tape };
    static constexpr int numDivisions = 12;

    /** One of the synced delay's note divisions: its item in the "Delay Time" choice list and its length. */
    struct Division
    {
        const char* name;
        double quarterNotes;
    };

    /**
        The note divisions in the order of the "Delay Time" items. The stage
        keeps its own table rather than reading the parameter layout; a test
        checks that the names are the layout's items and the lengths those of
        the LFO sync divisions of the same names.
    */
    static constexpr std::array<Division, numDivisions> divisions { {
        { "1/16", 0.25 }, { "1/16.", 0.375 }, { "1/16T", 1.0 / 6.0 },
        { "1/8", 0.5 },   { "1/8.", 0.75 },   { "1/8T", 1.0 / 3.0 },
        { "1/4", 1.0 },   { "1/4.", 1.5 },    { "1/4T", 2.0 / 3.0 },
        { "1/2", 2.0 },   { "1/2.", 3.0 },    { "1/1", 4.0 }
    } };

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
        output (stereoOutput); otherwise it repeats like Normal. Returns true when the
        stage slept through the block, which leaves the (silent) send untouched.
    */
    bool process (juce::AudioBuffer<float>& send, int numSamples, int mode, bool stereoOutput,
                  float delaySamplesTarget, float feedbackTarget, float toneTarget) noexcept;

    /** While awake: asks for the memory the next numSamples samples touch in the line (see prefetchRing). */
    void prefetch (int numSamples, bool early = false) const noexcept
    {
        if (! idle.isAsleep())
            line.prefetch (numSamples, early);
    }

    /** True while the echoes have died away and silent blocks pass without work. */
    bool isAsleep() const noexcept { return idle.isAsleep(); }

    /** Tests only: with false the delay never sleeps. */
    void setIdleDetection (bool enabled) noexcept { idle.setEnabled (enabled); }

private:
    /** The tone's one-pole coefficient, kept while the tone holds (worked out in every call otherwise). */
    float toneCoefficient (float toneValue) noexcept;

    template <bool isTape>
    void processParallel (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept;
    void processPingPong (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept;
    template <bool isTape>
    bool fillControls (float* readTimes, float* gains, float* tones, const float* wobble, int start, int n,
                       float toneStart, float toneStep) noexcept;
    void filterStretch (float* outLeft, float* outRight, const float* gains, const float* tones, float* feedLeft,
                        float* feedRight, int n, bool crossed) noexcept;
    void advanceTapePhase (int numSamples) noexcept;

    double sampleRate = 44100.0;
    KeptValue<float, float> keptToneCoefficient;
    float maxDelaySamples = 44100.0f * 4.0f - 8.0f;

    // Line and loop state.
    FxDelayLine line;
    float filteredLeft = 0.0f, filteredRight = 0.0f;
    double tapePhase = 0.0;

    // The wobble's steps within a stretch of the parallel loop.
    static constexpr int wobbleStretch = 64;
    std::array<double, wobbleStretch> wobbleStepSine {}, wobbleStepCosine {};

    // Parameter ramps.
    LinearSmoother delayTime, feedback, tone;

    // Sleeps once everything the line holds has died away.
    FxIdleTracker idle;
};
