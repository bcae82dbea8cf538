#include "engine/dsp/DelayStage.h"

#include "engine/dsp/FastTanh.h"
#include "engine/dsp/PartialKernels.h"

#include <algorithm>
#include <cmath>

void DelayStage::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    keptToneCoefficient.forget();
    maxDelaySamples = (float) (4.0 * sampleRate - 8.0);

    juce::ignoreUnused (maxBlockSize);
    line.setMaximumDelayInSamples ((int) std::ceil (4.0 * sampleRate) + 4);

    // The tape's wobble turns by 0.5 Hz: the sine and cosine of 1 .. stretch steps.
    for (int j = 0; j < wobbleStretch; ++j)
    {
        const double angle = juce::MathConstants<double>::twoPi * 0.5 * (double) (j + 1) / sampleRate;
        wobbleStepSine[(size_t) j] = std::sin (angle);
        wobbleStepCosine[(size_t) j] = std::cos (angle);
    }

    delayTime.prepare (sampleRate, 0.08);
    feedback.prepare (sampleRate, 0.02);
    tone.prepare (sampleRate, 0.02);

    // An echo may come back from anywhere in the line when the time moves, so
    // the whole line must have been written with silence before it sleeps.
    idle.prepare ((int) std::ceil (4.0 * sampleRate) + 8);

    reset();
}

void DelayStage::reset() noexcept
{
    line.reset();
    filteredLeft = filteredRight = 0.0f;
    tapePhase = 0.0;
    delayTime.requestSnap();

    // A silent line with its time about to snap sounds like a sleeping one.
    idle.sleep();
}

float DelayStage::computeDelaySamples (int mode, int divisionIndex, float freeMilliseconds,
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
        seconds = divisions[division].quarterNotes * 60.0 / tempo;
    }

    return juce::jlimit (1.0f, maxDelaySamples, (float) (seconds * sampleRate));
}

float DelayStage::toneCoefficient (float toneValue) noexcept
{
    // 400 Hz at 0 up to 16 kHz at 1.
    return keptToneCoefficient.get (toneValue, [this] (float value)
    {
        return (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 400.0
                                        * std::pow (40.0, (double) value) / sampleRate));
    });
}

void DelayStage::snapControls (float feedbackTarget, float toneTarget) noexcept
{
    feedback.snapTo (feedbackTarget);
    tone.snapTo (toneTarget);
}

bool DelayStage::process (juce::AudioBuffer<float>& send, int numSamples, int mode, bool stereoOutput,
                          float delaySamplesTarget, float feedbackTarget, float toneTarget) noexcept
{
    if (numSamples < 1 || send.getNumChannels() < 2)
        return false;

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
            return true;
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
    return false;
}

void DelayStage::advanceTapePhase (int numSamples) noexcept
{
    // Step by step, exactly as the processing loop moves it.
    const double phaseStep = 0.5 / sampleRate;
    int i = 0;

    // Far from the wrap the test can never fire: the same additions without it.
    if (tapePhase + (numSamples + 1) * phaseStep < 0.999)
    {
        for (; i < numSamples; ++i)
            tapePhase += phaseStep;
        return;
    }

    for (; i < numSamples; ++i)
    {
        tapePhase += phaseStep;
        if (tapePhase >= 1.0)
            tapePhase -= 1.0;
    }
}

namespace
{
    // Tape's feedback saturation as a vector loop compiled once per instruction
    // set. No build contracts to fused multiply-adds, so all round every step
    // alike and give the same samples.
    [[gnu::always_inline]] inline void saturateLoop (float* __restrict left, float* __restrict right, int n) noexcept
    {
        for (int j = 0; j < n; ++j)
        {
            left[j] = branchFreeTanh (1.3f * left[j]) / 1.3f;
            right[j] = branchFreeTanh (1.3f * right[j]) / 1.3f;
        }
    }

    namespace baselineBuild
    {
        void saturate (float* left, float* right, int n) noexcept { saturateLoop (left, right, n); }
    }

#pragma GCC push_options
#pragma GCC target ("avx2")
    namespace avx2Build
    {
        void saturate (float* left, float* right, int n) noexcept { saturateLoop (left, right, n); }
    }
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4", "prefer-vector-width=512")
#pragma GCC optimize ("fp-contract=off")
    namespace avx512Build
    {
        void saturate (float* left, float* right, int n) noexcept { saturateLoop (left, right, n); }
    }
#pragma GCC pop_options

    using SaturateFunction = void (*) (float*, float*, int) noexcept;

    SaturateFunction chosenSaturate() noexcept
    {
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return avx512Build::saturate;
            case PartialKernels::InstructionSet::avx2: return avx2Build::saturate;
            case PartialKernels::InstructionSet::baseline: break;
        }
        return baselineBuild::saturate;
    }

    /**
        sin (2 pi turns) for turns in 0..1, to double precision (the series to
        x^23 after folding into a quarter turn, where the folding is exact).
        Branch-free, so a loop over it runs on vectors.
    */
    inline double sineOfTurns (double turns) noexcept
    {
        const double half = turns < 0.5 ? turns : turns - 1.0;                              // -1/2 .. 1/2
        const double quarter = half > 0.25 ? 0.5 - half : (half < -0.25 ? -0.5 - half : half); // -1/4 .. 1/4
        const double x = quarter * juce::MathConstants<double>::twoPi;
        const double x2 = x * x;
        double p = 1.0 - x2 * (1.0 / 506.0);
        p = 1.0 - x2 * (1.0 / 420.0) * p;
        p = 1.0 - x2 * (1.0 / 342.0) * p;
        p = 1.0 - x2 * (1.0 / 272.0) * p;
        p = 1.0 - x2 * (1.0 / 210.0) * p;
        p = 1.0 - x2 * (1.0 / 156.0) * p;
        p = 1.0 - x2 * (1.0 / 110.0) * p;
        p = 1.0 - x2 * (1.0 / 72.0) * p;
        p = 1.0 - x2 * (1.0 / 42.0) * p;
        p = 1.0 - x2 * (1.0 / 20.0) * p;
        p = 1.0 - x2 * (1.0 / 6.0) * p;
        return x * p;
    }
}

template <bool isTape>
bool DelayStage::fillControls (float* readTimes, float* gains, float* tones, const float* wobble, int start, int n,
                               float toneStart, float toneStep) noexcept
{
    // A stretch's controls (Tape's read times wobbled and kept in range), and
    // whether every read reaches back beyond the stretch's start. With the time
    // and the feedback at rest each sample would be given their targets: then
    // the same values come from vector loops.
    if (! delayTime.isRamping() && ! feedback.isRamping())
    {
        const float time = delayTime.getTargetValue(), gain = feedback.getTargetValue();
        int shortReads = 0;
        for (int j = 0; j < n; ++j)
        {
            gains[j] = gain;
            tones[j] = toneStart + toneStep * (float) (start + j + 1);
            readTimes[j] = isTape ? juce::jlimit (1.0f, maxDelaySamples, time * wobble[j]) : time;
            shortReads |= readTimes[j] >= (float) n ? 0 : 1;
        }
        return shortReads == 0;
    }

    bool readsBeforeStretch = true;
    for (int j = 0; j < n; ++j)
    {
        const float time = delayTime.getNextValue();
        gains[j] = feedback.getNextValue();
        tones[j] = toneStart + toneStep * (float) (start + j + 1);
        readTimes[j] = isTape ? juce::jlimit (1.0f, maxDelaySamples, time * wobble[j]) : time;
        readsBeforeStretch = readsBeforeStretch && readTimes[j] >= (float) n;
    }
    return readsBeforeStretch;
}

template <bool isTape>
void DelayStage::processParallel (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept
{
    // A stretch at a time: the controls (and Tape's wobble, which follows the
    // tape's phase alone) for the whole stretch first. When every read of the
    // stretch reaches back beyond its start, all it reads was written before
    // it: the reads come first, then the one recursion (the tone low-pass),
    // then the feedback (Tape's tanh as a vector loop), then the writes. Shorter
    // delays take the plain loop. Either way each sample gets the same arithmetic.
    constexpr int stretch = 64;
    static_assert (stretch == wobbleStretch);
    const double phaseStep = 0.5 / sampleRate;
    float wobble[stretch], readTimes[stretch], gains[stretch], tones[stretch];
    float outLeft[stretch], outRight[stretch], feedLeft[stretch], feedRight[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);
        float* l = left + start;
        float* r = right + start;

        if constexpr (isTape)
        {
            // The wobble at the stretch's start, carried on by the angle sum
            // (sin (a + b) from the sine and cosine of a and the steps' table),
            // which agrees with the series at each phase to double rounding.
            const double startTurns = tapePhase;
            for (int j = 0; j < n; ++j)
            {
                tapePhase += phaseStep;
                if (tapePhase >= 1.0)
                    tapePhase -= 1.0;
            }
            const double startSine = sineOfTurns (startTurns);
            const double startCosine = sineOfTurns (startTurns + 0.25);
            for (int j = 0; j < n; ++j)
                wobble[j] = 1.0f + 0.002f * (float) (startSine * wobbleStepCosine[(size_t) j]
                                                     + startCosine * wobbleStepSine[(size_t) j]);
        }

        if (! fillControls<isTape> (readTimes, gains, tones, wobble, start, n, toneStart, toneStep))
        {
            for (int j = 0; j < n; ++j)
            {
                float fedLeft = gains[j] * filteredLeft;
                float fedRight = gains[j] * filteredRight;
                if constexpr (isTape)
                {
                    fedLeft = branchFreeTanh (1.3f * fedLeft) / 1.3f;
                    fedRight = branchFreeTanh (1.3f * fedRight) / 1.3f;
                }

                line.pushSample (0, l[j] + fedLeft);
                filteredLeft += (line.popSample (0, readTimes[j]) - filteredLeft) * tones[j];
                l[j] = filteredLeft;

                line.pushSample (1, r[j] + fedRight);
                filteredRight += (line.popSample (1, readTimes[j]) - filteredRight) * tones[j];
                r[j] = filteredRight;
            }
            continue;
        }

        line.popStereo (readTimes, outLeft, outRight, n);
        filterStretch (outLeft, outRight, gains, tones, feedLeft, feedRight, n, false);

        if constexpr (isTape)
            chosenSaturate() (feedLeft, feedRight, n);

        for (int j = 0; j < n; ++j)
        {
            feedLeft[j] += l[j];
            feedRight[j] += r[j];
            l[j] = outLeft[j];
            r[j] = outRight[j];
        }
        line.pushStereo (feedLeft, feedRight, n);
    }
}

void DelayStage::filterStretch (float* outLeft, float* outRight, const float* gains, const float* tones,
                                float* feedLeft, float* feedRight, int n, bool crossed) noexcept
{
    // The feedback from the outputs before each sample's tone low-pass (each
    // side's own, or, crossed, the other side's), then the low-passes over
    // the stretch read back: the one recursion of a stretch.
    for (int j = 0; j < n; ++j)
    {
        feedLeft[j] = gains[j] * (crossed ? filteredRight : filteredLeft);
        feedRight[j] = gains[j] * (crossed ? filteredLeft : filteredRight);
        filteredLeft += (outLeft[j] - filteredLeft) * tones[j];
        filteredRight += (outRight[j] - filteredRight) * tones[j];
        outLeft[j] = filteredLeft;
        outRight[j] = filteredRight;
    }
}

void DelayStage::processPingPong (float* left, float* right, int numSamples, float toneStart, float toneStep) noexcept
{
    // A stretch at a time, as processParallel runs: where every read of the
    // stretch reaches back beyond its start, the reads come first, then the
    // recursion (the tone low-passes), then the writes; shorter delays take
    // the plain loop. Either way each sample gets the same arithmetic.
    constexpr int stretch = 64;
    float readTimes[stretch], gains[stretch], tones[stretch];
    float outLeft[stretch], outRight[stretch], feedLeft[stretch], feedRight[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int n = std::min (stretch, numSamples - start);
        float* l = left + start;
        float* r = right + start;

        if (! fillControls<false> (readTimes, gains, tones, nullptr, start, n, toneStart, toneStep))
        {
            for (int j = 0; j < n; ++j)
            {
                // The input enters on the left; each repeat crosses to the other side.
                line.pushSample (0, (l[j] + r[j]) * 0.5f + gains[j] * filteredRight);
                line.pushSample (1, gains[j] * filteredLeft);

                filteredLeft += (line.popSample (0, readTimes[j]) - filteredLeft) * tones[j];
                filteredRight += (line.popSample (1, readTimes[j]) - filteredRight) * tones[j];

                l[j] = filteredLeft;
                r[j] = filteredRight;
            }
            continue;
        }

        line.popStereo (readTimes, outLeft, outRight, n);
        filterStretch (outLeft, outRight, gains, tones, feedLeft, feedRight, n, true);

        for (int j = 0; j < n; ++j)
        {
            feedLeft[j] += (l[j] + r[j]) * 0.5f;
            l[j] = outLeft[j];
            r[j] = outRight[j];
        }
        line.pushStereo (feedLeft, feedRight, n);
    }
}
