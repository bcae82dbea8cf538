#include "engine/dsp/DriveStage.h"

#include "engine/dsp/DriveCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int segmentLength = 32;
    constexpr float bypassAmount = 0.001f;

    // Soft's curve; g is the sample's gain. The others are in DriveCurves.
    struct SoftCurve
    {
        float operator() (float x, float g) const noexcept { return (g + 1.0f) * x / (g * std::abs (x) + 1.0f); }
    };
}

//==============================================================================
void DriveStage::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    keptToneCoefficient.forget();
    const int blockSize = juce::jmax (1, maxBlockSize);

    scratch.setSize (2, blockSize);
    oversampler.prepare (1, blockSize);
    fourTimesOversampler.prepare (2, blockSize);

    // Fuzz and Growl, the characters with time constants, run at 2x.
    const double twiceRate = 2.0 * sampleRate;
    const double twoPi = juce::MathConstants<double>::twoPi;
    peakHoldDecay = (float) std::exp (-1.0 / (twiceRate * 0.03));
    envelopeAttack = (float) (1.0 - std::exp (-1.0 / (twiceRate * 0.004)));
    envelopeRelease = (float) (1.0 - std::exp (-1.0 / (twiceRate * 0.25)));
    preEmphasisCoefficient = (float) std::exp (-twoPi * 250.0 / sampleRate);
    crossoverCoefficient = (float) (1.0 - std::exp (-twoPi * 150.0 / twiceRate));
    dcBlockerCoefficient = (float) (1.0 - twoPi * 15.0 / sampleRate);

    screamStage.prepare (sampleRate, blockSize);

    amount.prepare (sampleRate, 0.02);
    mix.prepare (sampleRate, 0.02);
    tone.prepare (sampleRate, 0.02);

    state = DriveState {};
    state.oversamplerIsReset = true;

    // The oversamplers' half-band filters forget within a few milliseconds;
    // the filter states themselves are checked directly.
    idle.prepare ((int) std::ceil (0.01 * sampleRate));
}

void DriveStage::ensureCapacity (int numSamples)
{
    if (scratch.getNumSamples() >= numSamples && scratch.getNumChannels() >= 2)
        return;

    // A host block longer than announced: the one case where the audio thread allocates.
    scratch.setSize (2, numSamples, false, false, true);
    oversampler.prepare (1, numSamples);
    fourTimesOversampler.prepare (2, numSamples);
    state.oversamplerIsReset = true;
    clearDynamicState();
    screamStage.prepare (sampleRate, numSamples);
    idle.wake();
}

void DriveStage::beginBlock (int characterIndex, float crushAmount) noexcept
{
    character = characterIndex;
    crush = juce::jlimit (0.0f, 1.0f, crushAmount);
    dcBlockerCoefficient = (float) (1.0 - juce::MathConstants<double>::twoPi * 15.0 / sampleRate);
}

float DriveStage::toneCoefficient (float toneValue) noexcept
{
    // 800 Hz at 0 up to 20 kHz at 1.
    return keptToneCoefficient.get (toneValue, [this] (float value)
    {
        return (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 800.0
                                        * std::pow (25.0, (double) value) / sampleRate));
    });
}

void DriveStage::clearDynamicState() noexcept
{
    state.envelope = 0.0f;
    state.peakHold = {};
    state.preEmphasisInput = {};
    state.preEmphasisOutput = {};
    state.crossoverLowPass = {};
    state.dcPrimed = false;
    state.crushPhase = 1.0f;
}

float DriveStage::stateMagnitude() const noexcept
{
    float largest = screamStage.stateMagnitude();
    const auto include = [&largest] (float x) { largest = std::max (largest, std::abs (x)); };

    for (size_t c = 0; c < 2; ++c)
    {
        include (state.heldCrush[c]);
        include (state.dcPreviousInput[c]);
        include (state.dcPreviousOutput[c]);
        include (state.peakHold[c]);
        include (state.preEmphasisInput[c]);
        include (state.preEmphasisOutput[c]);
        include (state.crossoverLowPass[c]);
        include (state.toneLowPass[c]);
        include (state.previousInput[c]);
        include (state.previousHigh[c]);
        include (state.previousLow[c]);
    }
    include (state.envelope);
    return largest;
}

void DriveStage::fallAsleep() noexcept
{
    // Every filter and curve state to zero; the crush clock and the blocker's
    // priming stay.
    state.heldCrush = {};
    state.dcPreviousInput = {};
    state.dcPreviousOutput = {};
    state.peakHold = {};
    state.envelope = 0.0f;
    state.preEmphasisInput = {};
    state.preEmphasisOutput = {};
    state.crossoverLowPass = {};
    state.toneLowPass = {};
    resetOversamplerOnce();
    screamStage.reset();
}

void DriveStage::reset() noexcept
{
    fallAsleep();
    clearDynamicState();
    idle.wake();
}

void DriveStage::skipSilentBlock (int numSamples) noexcept
{
    // What a processed block of silence would have changed: only the crush's
    // sample-and-hold clock moves (Scream and a bypassed drive restart it).
    const float a = amount.getCurrentValue();
    if (a <= bypassAmount || character == scream)
    {
        state.crushPhase = 1.0f;
        return;
    }

    const float crushStrength = a * crush;
    if (crushStrength <= 0.001f)
        return;

    const float holdStep = 1.0f / (23.0f * std::pow (crushStrength, 1.4f) + 1.0f);
    float phase = state.crushPhase;
    for (int i = 0; i < numSamples; ++i)
    {
        phase += holdStep;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    state.crushPhase = phase;
}

void DriveStage::resetOversamplerOnce() noexcept
{
    if (state.oversamplerIsReset)
        return;

    oversampler.reset();
    fourTimesOversampler.reset();
    state.previousInput = {};
    state.previousHigh = {};
    state.previousLow = {};
    state.oversamplerIsReset = true;
}

//==============================================================================
void DriveStage::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                          float amountTarget, float mixTarget, float toneTarget) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples(), scratch.getNumSamples());
    if (numChannels < 1 || numSamples < 1)
        return;

    amount.setTarget (amountTarget);
    mix.setTarget (mixTarget);
    tone.setTarget (toneTarget);

    const bool stereo = numChannels >= 2;
    const bool ramping = amount.isRamping() || mix.isRamping() || tone.isRamping();

    const float* inputs[2] = { buffer.getReadPointer (0), buffer.getReadPointer (stereo ? 1 : 0) };
    const bool maySleep = ! ramping && isExactlySilent (inputs, stereo ? 2 : 1, numSamples);

    if (idle.isAsleep())
    {
        if (maySleep)
        {
            skipSilentBlock (numSamples);
            return;
        }
        idle.wake();
    }

    processBlock (buffer, stereo, numSamples, ramping);

    if (maySleep)
    {
        // The wet signal before the mix, the output and every state must have died away.
        const float* outputs[2] = { buffer.getReadPointer (0), buffer.getReadPointer (stereo ? 1 : 0) };
        // A bypassed drive leaves the scratch buffer untouched, and its states as
        // they were: it sleeps only once those hold nothing either.
        const float* wet[2] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
        const bool bypassed = amount.getCurrentValue() <= bypassAmount;
        const bool quiet = peakMagnitude (outputs, 2, numSamples) < FxIdleTracker::threshold
                        && (bypassed || peakMagnitude (wet, 2, numSamples) < FxIdleTracker::threshold)
                        && stateMagnitude() < FxIdleTracker::threshold;
        if (idle.update (quiet, numSamples))
            fallAsleep();
    }
    else
    {
        idle.update (false, numSamples);
    }
}

void DriveStage::processBlock (juce::AudioBuffer<float>& buffer, bool stereo, int numSamples, bool ramping) noexcept
{
    if (! ramping)
    {
        Segment segment;
        segment.start = 0;
        segment.length = numSamples;
        segment.amountStart = segment.amountEnd = amount.getCurrentValue();
        segment.mixStart = segment.mixEnd = mix.getCurrentValue();
        segment.toneStart = segment.toneEnd = tone.getCurrentValue();
        segment.toneCoefficientStart = segment.toneCoefficientEnd = toneCoefficient (segment.toneStart);
        segment.toneActive = segment.toneStart < 0.99f;
        processSegment (buffer, stereo, segment);
        return;
    }

    for (int start = 0; start < numSamples; start += segmentLength)
    {
        Segment segment;
        segment.start = start;
        segment.length = juce::jmin (segmentLength, numSamples - start);
        segment.amountStart = amount.getCurrentValue();
        segment.mixStart = mix.getCurrentValue();
        segment.toneStart = tone.getCurrentValue();
        segment.amountEnd = amount.skip (segment.length);
        segment.mixEnd = mix.skip (segment.length);
        segment.toneEnd = tone.skip (segment.length);
        segment.toneCoefficientStart = toneCoefficient (segment.toneStart);
        segment.toneCoefficientEnd = segment.toneEnd == segment.toneStart ? segment.toneCoefficientStart
                                                                         : toneCoefficient (segment.toneEnd);
        segment.toneActive = std::min (segment.toneStart, segment.toneEnd) < 0.99f;
        processSegment (buffer, stereo, segment);
    }
}

void DriveStage::processSegment (juce::AudioBuffer<float>& buffer, bool stereo, const Segment& segment) noexcept
{
    if (std::max (segment.amountStart, segment.amountEnd) <= bypassAmount)
    {
        clearDynamicState();
        resetOversamplerOnce();
        screamStage.reset();
        return;
    }

    if (character == scream)
        processScream (buffer, stereo, segment);
    else
        processShaped (buffer, stereo, segment);
}

void DriveStage::processScream (juce::AudioBuffer<float>& buffer, bool stereo, const Segment& segment) noexcept
{
    clearDynamicState();
    resetOversamplerOnce();

    const int n = segment.length;
    float* left = buffer.getWritePointer (0, segment.start);
    float* right = stereo ? buffer.getWritePointer (1, segment.start) : nullptr;

    scratch.copyFrom (0, 0, left, n);
    scratch.copyFrom (1, 0, right != nullptr ? right : left, n);
    screamStage.process (scratch, n, segment.amountEnd, segment.toneEnd - 1.0f);

    const float* wetLeft = scratch.getReadPointer (0);
    const float* wetRight = scratch.getReadPointer (1);
    const float mixStep = (segment.mixEnd - segment.mixStart) / (float) n;

    for (int i = 0; i < n; ++i)
    {
        const float m = segment.mixStart + mixStep * (float) (i + 1);
        left[i] = wetLeft[i] * m + left[i] * (1.0f - m);
        if (right != nullptr)
            right[i] = wetRight[i] * m + right[i] * (1.0f - m);
    }
}

void DriveStage::processShaped (juce::AudioBuffer<float>& buffer, bool stereo, const Segment& segment) noexcept
{
    screamStage.reset();
    state.oversamplerIsReset = false;

    const int n = segment.length;
    const bool isFuzz = character == fuzz;
    const bool isRoar = character == roar;

    // Gain laws: 8 a^2, with Fuzz reaching 4x further at the top of its range.
    const auto gainFor = [isFuzz] (float a)
    {
        const float g = 8.0f * a * a;
        return isFuzz ? g * std::pow (4.0f, std::pow (a, 8.0f)) : g;
    };
    const float gainStart = gainFor (segment.amountStart);
    const float gainEnd = gainFor (segment.amountEnd);
    const float saturation = gainEnd / (gainEnd + 1.0f);

    const float fuzzStrength = isFuzz ? saturation : 0.0f;
    const bool fuzzExtras = fuzzStrength > 0.0001f;
    if (! fuzzExtras)
    {
        state.envelope = 0.0f;
        state.peakHold = {};
        state.preEmphasisInput = {};
        state.preEmphasisOutput = {};
    }
    const bool dcBlocks = fuzzExtras || isRoar;

    // Crush: fewer levels and longer holds as amount * crush rises.
    const float crushStrength = segment.amountEnd * crush;
    const bool crushes = crushStrength > 0.001f;
    const float levels = crushes ? std::pow (2.0f, 15.0f - 13.0f * std::pow (crushStrength, 0.45f)) : 1.0f;
    const float holdStep = crushes ? 1.0f / (23.0f * std::pow (crushStrength, 1.4f) + 1.0f) : 1.0f;

    // Every curve gives silence for silence (Roar's is shifted to), so the
    // blocker starts from rest.
    if (dcBlocks && ! state.dcPrimed)
    {
        state.dcPreviousInput = {};
        state.dcPreviousOutput = {};
    }
    state.dcPrimed = dcBlocks;

    float* dry[2] = { buffer.getWritePointer (0, segment.start),
                      stereo ? buffer.getWritePointer (1, segment.start) : nullptr };
    scratch.copyFrom (0, 0, dry[0], n);
    scratch.copyFrom (1, 0, dry[1] != nullptr ? dry[1] : dry[0], n);

    if (fuzzExtras)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* x = scratch.getWritePointer (c);
            float xPrevious = state.preEmphasisInput[(size_t) c];
            float yPrevious = state.preEmphasisOutput[(size_t) c];
            for (int i = 0; i < n; ++i)
            {
                const float input = x[i];
                yPrevious = (input + yPrevious - xPrevious) * preEmphasisCoefficient;
                xPrevious = input;
                x[i] = input + fuzzStrength * (yPrevious - input);
            }
            state.preEmphasisInput[(size_t) c] = xPrevious;
            state.preEmphasisOutput[(size_t) c] = yPrevious;
        }
    }

    // Growl, Fold, Fuzz and Roar give each output as the curve's mean over the
    // step from the previous input, which keeps the harmonics of their corners
    // and knees from folding back; Fold's corners and Roar's steep knee reach
    // so far up that they also run at 4x.
    const bool fourTimes = character == fold || character == roar;
    auto& rateChanger = fourTimes ? fourTimesOversampler : oversampler;
    if (fourTimes != state.fourTimesInUse)
    {
        // Switching rates: the oversampler taken over starts from silence, not from where it was left.
        rateChanger.reset();
        state.previousInput = {};
        state.previousHigh = {};
        state.previousLow = {};
        state.fourTimesInUse = fourTimes;
    }
    auto up = rateChanger.processSamplesUp (scratch.getReadPointer (0), scratch.getReadPointer (1), n);
    shapeUpsampled (up, gainStart, gainEnd, saturation, fuzzStrength, fuzzExtras);
    rateChanger.processSamplesDown (scratch.getWritePointer (0), scratch.getWritePointer (1), n);

    const float* wet[2] = { scratch.getReadPointer (0), scratch.getReadPointer (1) };
    const float invN = 1.0f / (float) n;
    const float mixStep = (segment.mixEnd - segment.mixStart) * invN;
    const float toneStep = (segment.toneCoefficientEnd - segment.toneCoefficientStart) * invN;

    for (int i = 0; i < n; ++i)
    {
        const float ramp = (float) (i + 1);
        const float m = segment.mixStart + mixStep * ramp;
        const float toneCoefficientNow = segment.toneCoefficientStart + toneStep * ramp;

        bool takeCrushSample = false;
        if (crushes)
        {
            state.crushPhase += holdStep;
            if (state.crushPhase >= 1.0f)
            {
                state.crushPhase -= 1.0f;
                takeCrushSample = true;
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            const auto side = (size_t) c;
            float y = wet[c][i];

            if (dcBlocks)
            {
                const float blocked = (y + state.dcPreviousOutput[side] - state.dcPreviousInput[side]) * dcBlockerCoefficient;
                state.dcPreviousInput[side] = y;
                state.dcPreviousOutput[side] = blocked;
                y = blocked;
            }

            if (crushes)
            {
                if (takeCrushSample)
                    state.heldCrush[side] = std::round (y * levels) / levels;
                y = state.heldCrush[side];
            }

            if (segment.toneActive)
            {
                state.toneLowPass[side] += (y - state.toneLowPass[side]) * toneCoefficientNow;
                y = state.toneLowPass[side];
            }

            if (c == 0)
                dry[0][i] = y * m + dry[0][i] * (1.0f - m);
            else if (dry[1] != nullptr)
                dry[1][i] = y * m + dry[1][i] * (1.0f - m);
        }
    }
}

void DriveStage::shapeUpsampled (juce::dsp::AudioBlock<float>& up, float gainStart, float gainEnd,
                                 float saturation, float fuzzStrength, bool fuzzExtras) noexcept
{
    float* sides[2] = { up.getChannelPointer (0), up.getChannelPointer (1) };
    const int length = (int) up.getNumSamples();
    const float gainStep = (gainEnd - gainStart) / (float) length;

    if (character != growl && character != fold && character != fuzz && character != roar)
    {
        const SoftCurve curve;
        for (int k = 0; k < length; ++k)
        {
            const float g = gainStart + gainStep * (float) (k + 1);
            sides[0][k] = curve (sides[0][k], g);
            sides[1][k] = curve (sides[1][k], g);
        }
        return;
    }

    // The others give each output as the curve's mean over the step from the
    // previous input (DriveCurves), a piece at a time: first what runs from
    // sample to sample (gains, filters, followers), then the means.
    constexpr int piece = DriveCurves::maxSamples;
    alignas (32) float gain[piece];

    for (int start = 0; start < length; start += piece)
    {
        const int n = std::min (piece, length - start);
        for (int k = 0; k < n; ++k)
            gain[k] = gainStart + gainStep * (float) (start + k + 1);

        switch (character)
        {
            case growl:
            {
                // Highs clip hard, lows gently; the two halves are summed back at a level
                // that keeps the loudness close to the input's.
                const float normalise = (gainEnd + 1.0f) / (2.0f * gainEnd + 1.0f);
                alignas (32) float lowPass[piece];
                for (size_t c = 0; c < 2; ++c)
                {
                    float* x = sides[c] + start;
                    float low = state.crossoverLowPass[c];
                    for (int k = 0; k < n; ++k)
                    {
                        low += (x[k] - low) * crossoverCoefficient;
                        lowPass[k] = low;
                    }
                    state.crossoverLowPass[c] = low;
                    DriveCurves::growl (x, lowPass, gain, n, state.previousHigh[c], state.previousLow[c], normalise);
                }
                break;
            }

            case fold:
                for (size_t c = 0; c < 2; ++c)
                    DriveCurves::fold (sides[c] + start, gain, n, state.previousInput[c]);
                break;

            case roar:
                for (size_t c = 0; c < 2; ++c)
                {
                    // The curve gives -A' for silence. Taken out here, before the
                    // down-sampler, silence stays exactly silent: no step for the
                    // down-sampler's filters to ring on at the start, and no constant
                    // left for the blocker, whose rounding never lets a large constant
                    // go all the way (it held about 1e-5 for ever).
                    float* x = sides[c] + start;
                    DriveCurves::roar (x, gain, n, state.previousInput[c], saturation);
                    for (int k = 0; k < n; ++k)
                        x[k] += saturation;
                }
                break;

            case fuzz:
            default:
            {
                if (fuzzExtras)
                {
                    // Bias grows with each side's recent peak, and the gain sags with the
                    // stereo envelope, like a starved transistor fuzz. The mean runs over
                    // the biased input at each sample's sagged gain.
                    const float biasDepth = 0.3f * fuzzStrength;
                    const float sagDepth = 0.85f * fuzzStrength;
                    float* left = sides[0] + start;
                    float* right = sides[1] + start;
                    float peakLeft = state.peakHold[0], peakRight = state.peakHold[1], envelope = state.envelope;
                    for (int k = 0; k < n; ++k)
                    {
                        const float xl = left[k], xr = right[k];
                        peakLeft = std::max (peakHoldDecay * peakLeft, std::abs (xl));
                        peakRight = std::max (peakHoldDecay * peakRight, std::abs (xr));
                        const float target = std::max (std::abs (xl), std::abs (xr));
                        envelope += (target - envelope) * (envelope < target ? envelopeAttack : envelopeRelease);
                        // The curve treats anything from full scale up alike; so does the sag,
                        // which would otherwise turn the gain negative on a hot input.
                        gain[k] *= 1.0f - sagDepth * std::min (1.0f, envelope);
                        left[k] = xl + biasDepth * peakLeft;
                        right[k] = xr + biasDepth * peakRight;
                    }
                    state.peakHold = { peakLeft, peakRight };
                    state.envelope = envelope;
                }
                for (size_t c = 0; c < 2; ++c)
                    DriveCurves::fuzz (sides[c] + start, gain, n, state.previousInput[c]);
                break;
            }
        }
    }
}
