#include "engine/dsp/ReverbStage.h"

#include <algorithm>
#include <cmath>

void ReverbStage::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;

    reverb.setSampleRate (sampleRate);

    maxPreDelaySamples = (float) (0.2 * sampleRate - 4.0);
    preDelayLine.setMaximumDelayInSamples ((int) std::ceil (0.2 * sampleRate) + 4);

    shimmerState.prepare (sampleRate);
    previousMode = hall;

    brightCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 400.0 / sampleRate));
    gateAttack = (float) (1.0 - std::exp (-1.0 / (0.001 * sampleRate)));
    gateRelease = (float) (1.0 - std::exp (-1.0 / (0.015 * sampleRate)));

    gateEnvelope.assign ((size_t) juce::jmax (1, maxBlockSize), 1.0f);

    preDelay.prepare (sampleRate, 0.05);
    shimmerLevel.prepare (sampleRate, 0.02);

    // Longer than the pre-delay line, the reverb's combs and all-passes and the
    // shimmer's ring buffer together, so nothing audible can hide in any of them.
    idle.prepare ((int) std::ceil (0.5 * sampleRate));
    residueWindowLength = juce::jmax (1, (int) std::ceil (0.5 * sampleRate));

    reset();
}

void ReverbStage::ensureCapacity (int numSamples)
{
    if ((int) gateEnvelope.size() < numSamples)
        gateEnvelope.resize ((size_t) numSamples, 1.0f);
}

void ReverbStage::reset() noexcept
{
    reverb.reset();
    preDelayLine.reset();
    preDelay.requestSnap();
    shimmerState.clear();
    brightLeft = brightRight = 0.0f;
    gateLevel = 0.0f;
    gateCounter = 0;
    idle.wake();
    residueWindows = residueWindowFill = 0;
    residueWindowPeak = 0.0f;
}

ReverbTank::Parameters ReverbStage::makeReverbParameters (const Settings& s) noexcept
{
    const float d = s.decay;
    ReverbTank::Parameters p;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.freezeMode = 0.0f;
    p.roomSize = s.size;
    p.damping = 1.0f - d;
    p.width = s.width;

    switch (s.mode)
    {
        case room:
            p.roomSize = 0.55f * s.size;
            p.damping = 0.4f + 0.6f * (1.0f - d);
            break;
        case plate:
            p.roomSize = 0.3f + 0.5f * s.size;
            p.damping = 0.35f * (1.0f - d);
            break;
        case bright:
            p.damping = 0.3f * (1.0f - d);
            break;
        case shimmer:
        case ducked:
        case gated:
            p.width = 1.0f;
            break;
        case hall:
        default:
            break;
    }

    return p;
}

bool ReverbStage::isQuiet (const juce::AudioBuffer<float>& send, int numSamples, int mode) const noexcept
{
    constexpr float threshold = FxIdleTracker::threshold;
    return peakMagnitude (send.getArrayOfReadPointers(), 2, numSamples) < threshold
        && std::max (std::abs (brightLeft), std::abs (brightRight)) < threshold
        && shimmerState.filterMagnitude() < threshold
        && (mode != gated || (gateCounter == 0 && gateLevel < threshold));
}

void ReverbStage::fallAsleep (int mode) noexcept
{
    reverb.reset();
    preDelayLine.reset();
    shimmerState.silence();
    brightLeft = brightRight = 0.0f;
    if (mode == gated)
        gateLevel = 0.0f;
}

void ReverbStage::skipSilentBlock (int numSamples, int mode) noexcept
{
    // Asleep, nothing rings and no control moves: only the shimmer's positions
    // run on, and the gate's envelope (closed) still feeds the return.
    if (mode == shimmer)
        shimmerState.skip (numSamples, shimmerLevel.getCurrentValue() > 0.001f);

    if (mode == gated)
        std::fill (gateEnvelope.begin(), gateEnvelope.begin() + numSamples, gateLevel);
}

void ReverbStage::prefetch (int numSamples, bool early) const noexcept
{
    if (idle.isAsleep())
        return;

    preDelayLine.prefetch (numSamples, early);
    reverb.prefetch (numSamples, early);
    if (previousMode == shimmer)
        shimmerState.prefetch (numSamples, early);
}

bool ReverbStage::process (juce::AudioBuffer<float>& send, int numSamples, const Settings& settings) noexcept
{
    if (numSamples < 1 || send.getNumChannels() < 2)
        return false;

    const int requestedSamples = numSamples;

    numSamples = juce::jmin (numSamples, (int) gateEnvelope.size());

    const int mode = settings.mode;

    if (mode == shimmer)
        shimmerLevel.setTarget (settings.shimmerAmount);
    else
        shimmerLevel.snapTo (0.0f);

    if (mode == gated)
        gateHoldSamples = (int) (settings.gateHoldMs * 0.001 * sampleRate);

    const bool modeChanged = mode != previousMode;
    if (modeChanged)
    {
        shimmerState.clear();
        brightLeft = brightRight = 0.0f;
        previousMode = mode;
    }

    // The reverb glides its own gains over 10 ms after a change (and is told
    // only then); a stage only sleeps through blocks in which nothing changed.
    const auto parameters = makeReverbParameters (settings);
    const auto& previous = reverb.getParameters();
    const bool parametersChanged = parameters.roomSize != previous.roomSize || parameters.damping != previous.damping
                                || parameters.wetLevel != previous.wetLevel || parameters.dryLevel != previous.dryLevel
                                || parameters.width != previous.width || parameters.freezeMode != previous.freezeMode;
    if (parametersChanged)
        reverb.setParameters (parameters);

    const float preDelayTarget = juce::jlimit (0.0f, maxPreDelaySamples,
                                               (float) (settings.preDelayMs * 0.001 * sampleRate));
    preDelay.setTarget (preDelayTarget);

    const bool maySleep = ! modeChanged && ! parametersChanged && ! preDelay.isRamping() && ! shimmerLevel.isRamping()
                       && isExactlySilent (send.getArrayOfReadPointers(), 2, numSamples);

    if (idle.isAsleep())
    {
        if (maySleep)
        {
            skipSilentBlock (numSamples, mode);
            return numSamples == requestedSamples;
        }
        idle.wake();
    }

    // The shimmer's reverb gain G follows from the feedback the reverb derives
    // from its room size; the grain level and ceiling are set against it.
    const float feedbackAmount = juce::jlimit (0.0f, 0.99f, 0.28f * settings.size + 0.7f);
    const float reverbGain = 0.36f / (1.0f - feedbackAmount);
    shimmerLevelScale = 0.85f / (reverbGain * 1.15f * 1.2f);
    shimmerCeiling = 0.4f / reverbGain;

    // Process in chunks no longer than the shimmer's safe read distance, so its
    // taps never read a stretch of the ring buffer that this block has yet to
    // write. Every other step runs sample by sample, so chunking changes nothing.
    float* left = send.getWritePointer (0);
    float* right = send.getWritePointer (1);
    const int chunk = shimmerState.maxChunkLength();

    for (int offset = 0; offset < numSamples; offset += chunk)
        processChunk (left, right, offset, juce::jmin (chunk, numSamples - offset), settings);

    const float blockPeak = maySleep ? peakMagnitude (send.getArrayOfReadPointers(), 2, numSamples) : 0.0f;
    if (updateResidue (maySleep, blockPeak, numSamples, mode))
    {
        fallAsleep (mode);
        idle.sleep();
    }
    else if (idle.update (maySleep && isQuiet (send, numSamples, mode), numSamples))
    {
        fallAsleep (mode);
    }
    return false;
}

bool ReverbStage::updateResidue (bool silentAndSettled, float blockPeak, int numSamples, int mode) noexcept
{
    // Above this a flat tail is taken for sound, not for the reverb's residue.
    constexpr float residueCeiling = 1.0e-4f;

    if (! silentAndSettled || ! (blockPeak < residueCeiling))
    {
        residueWindows = residueWindowFill = 0;
        residueWindowPeak = 0.0f;
        return false;
    }

    residueWindowPeak = std::max (residueWindowPeak, blockPeak);
    residueWindowFill += numSamples;
    if (residueWindowFill < residueWindowLength)
        return false;

    std::rotate (residuePeaks.begin(), residuePeaks.begin() + 1, residuePeaks.end());
    residuePeaks.back() = residueWindowPeak;
    residueWindows = std::min (residueWindows + 1, (int) residuePeaks.size());
    residueWindowFill = 0;
    residueWindowPeak = 0.0f;

    // A tail falls by 5 dB or more in the 1.5 s between the first and the last
    // window; the residue does not fall by 6.
    const bool flat = residueWindows == (int) residuePeaks.size() && residuePeaks.back() >= 0.5f * residuePeaks.front();
    return flat && (mode != gated || gateCounter == 0) && idle.isEnabled();
}

void ReverbStage::processChunk (float* left, float* right, int offset, int length, const Settings& settings) noexcept
{
    float* l = left + offset;
    float* r = right + offset;
    const int mode = settings.mode;

    // The pre-delay, a stretch at a time. Where every read of a stretch
    // reaches back beyond its start, all it reads was written before it: the
    // reads of both channels in one pass, then the writes. Shorter times take
    // the plain loop; either way each sample is the same.
    constexpr int stretch = 64;
    float times[stretch], delayedLeft[stretch], delayedRight[stretch];
    for (int start = 0; start < length; start += stretch)
    {
        const int n = std::min (stretch, length - start);
        float* sl = l + start;
        float* sr = r + start;

        // A time that holds still is given to every sample as it is.
        const bool steady = ! preDelay.isRamping();
        const float steadyTime = preDelay.getTargetValue();
        bool readsBeforeStretch = steadyTime >= (float) n;
        if (! steady)
        {
            readsBeforeStretch = true;
            for (int j = 0; j < n; ++j)
            {
                times[j] = preDelay.getNextValue();
                readsBeforeStretch = readsBeforeStretch && times[j] >= (float) n;
            }
        }
        else if (! readsBeforeStretch)
        {
            std::fill (times, times + n, steadyTime);
        }

        if (! readsBeforeStretch)
        {
            for (int j = 0; j < n; ++j)
            {
                preDelayLine.pushSample (0, sl[j]);
                preDelayLine.pushSample (1, sr[j]);
                sl[j] = preDelayLine.popSample (0, times[j]);
                sr[j] = preDelayLine.popSample (1, times[j]);
            }
            continue;
        }

        if (steady)
            preDelayLine.popStereo (steadyTime, delayedLeft, delayedRight, n);
        else
            preDelayLine.popStereo (times, delayedLeft, delayedRight, n);
        preDelayLine.pushStereo (sl, sr, n);
        std::copy (delayedLeft, delayedLeft + n, sl);
        std::copy (delayedRight, delayedRight + n, sr);
    }

    if (mode == gated)
    {
        float* envelope = gateEnvelope.data() + offset;
        for (int i = 0; i < length; ++i)
        {
            if (std::max (std::abs (l[i]), std::abs (r[i])) > 0.01f)
                gateCounter = gateHoldSamples;

            float target = 0.0f;
            if (gateCounter > 0)
            {
                target = 1.0f;
                --gateCounter;
            }

            gateLevel += (target - gateLevel) * (target > gateLevel ? gateAttack : gateRelease);
            envelope[i] = gateLevel;
            l[i] *= gateLevel;
            r[i] *= gateLevel;
        }
    }

    const float levelStart = shimmerLevel.getCurrentValue();
    const float levelEnd = shimmerLevel.skip (length);
    if (mode == shimmer && std::max (levelStart, levelEnd) > 0.001f)
        shimmerState.addShiftedFeedback (l, r, length, shimmerLevelScale * levelStart,
                                         shimmerLevelScale * levelEnd, shimmerCeiling);

    reverb.processStereo (l, r, length);

    if (mode == bright)
    {
        for (int i = 0; i < length; ++i)
        {
            const float x = l[i], y = r[i];
            l[i] = x - brightLeft;
            r[i] = y - brightRight;
            brightLeft += (x - brightLeft) * brightCoefficient;
            brightRight += (y - brightRight) * brightCoefficient;
        }
    }

    if (mode == shimmer)
        shimmerState.write (l, r, length, settings.decay);
}
