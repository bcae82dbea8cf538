/*
 * Runs a buffer in place through a chain of biquad sections: a low shelf, a mid peak, a high shelf
 * and two low-passes that together form the high cut. Each block sets six smoothed targets, then
 * takes one of three paths: return early when the settings are flat or the silence has no tail,
 * one segment while the values hold, or short segments while one moves. Each segment first
 * refreshes the coefficients that changed, then filters with the sections that still have an
 * effect. Filter states live in the sections and carry over between segments and blocks, so
 * prepare must run first to set the rate and clear them.
 */
#include "engine/dsp/EqStage.h"

#include <algorithm>
#include <cmath>

namespace
{
    // While a parameter moves, coefficients are recomputed once per segment instead of per sample:
    // a 100-sample block runs as 32, 32, 32 and 4.
    constexpr int segmentLength = 32;
    constexpr float lowShelfFrequency = 120.0f;
    constexpr float shelfQ = 0.707f;
    constexpr float peakQ = 1.5f;
    // These are the two Q values of a fourth-order Butterworth low-pass split into two biquads, 1
    // / (2 cos 22.5°) and 1 / (2 cos 67.5°). They only give that flat response as a pair at the
    // same frequency.
    constexpr float butterworthQ1 = 0.5412f;
    constexpr float butterworthQ2 = 1.3066f;
    constexpr float cutOpenFrequency = 19990.0f;

    // At -100 dB or below the factor is exactly zero; above that, -20 dB gives 10^-1 = 0.1.
    float decibelsToFactor (float decibels) noexcept
    {
        return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
    }

    /**
        Whether a section must run on its first channels. A flat peak (a band
        at 0 dB, the usual middle band) has b0 = 1, b1 = a1 and b2 = a2: with
        its states at zero it gives y = x (a −0 comes out +0) and its states
        stay zero (b1·x − a1·y is x's product less itself), so skipping it
        changes no value.
    */
    bool runs (const EqSection& section, int channels) noexcept
    {
        if (! section.active)
            return false;
        const auto& k = section.coefficients;
        const bool identity = k.b0 == 1.0f && k.b1 == k.a1 && k.b2 == k.a2;
        if (! identity)
            return true;
        // A peak that has just returned to 0 dB can still hold a tail in its states, so it keeps
        // running until they reach exactly zero. Dropping it sooner would cut that tail off.
        for (int c = 0; c < channels; ++c)
            if (section.state[(size_t) c].s1 != 0.0f || section.state[(size_t) c].s2 != 0.0f)
                return true;
        return false;
    }
}

void EqStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    lowGain.prepare (sampleRate, 0.02);
    midGain.prepare (sampleRate, 0.02);
    highGain.prepare (sampleRate, 0.02);
    midFrequency.prepare (sampleRate, 0.02);
    highFrequency.prepare (sampleRate, 0.02);
    cutFrequency.prepare (sampleRate, 0.02);

    for (auto& section : sections)
    {
        section.clear();
        // Being inactive is what makes updateSection recompute for the new rate, since the rate is
        // not among the values it compares.
        section.active = false;
        section.frequency = -1.0f;
    }
}

void EqStage::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const Settings& settings) noexcept
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Keeps the moving frequencies below half the sample rate: at 44.1 kHz the limit is 19845 Hz,
    // so a cut set to 20000 Hz is smoothed towards 19845.
    const float nyquistLimit = (float) (0.45 * sampleRate);
    lowGain.setTarget (settings.lowGain);
    midGain.setTarget (settings.midGain);
    highGain.setTarget (settings.highGain);
    midFrequency.setTarget (juce::jmin (settings.midFrequency, nyquistLimit));
    highFrequency.setTarget (juce::jmin (settings.highFrequency, nyquistLimit));
    cutFrequency.setTarget (juce::jmin (settings.highCut, nyquistLimit));

    const bool ramping = lowGain.isRamping() || midGain.isRamping() || highGain.isRamping()
                      || midFrequency.isRamping() || highFrequency.isRamping() || cutFrequency.isRamping();
    // Tests the setting before the limit above is applied, because at 44.1 kHz the limited value
    // could never reach 19990. The cut stays in until its frequency has finished moving, so it
    // opens gradually before it is removed.
    const bool cutSwitchedOut = settings.highCut >= cutOpenFrequency && ! cutFrequency.isRamping();

    // Gains are in decibels here; 0.05 dB is a change of about 0.6 percent. Clearing the sections
    // lets them start from rest when a band is next used.
    if (! ramping && cutSwitchedOut
        && std::abs (lowGain.getCurrentValue()) < 0.05f
        && std::abs (midGain.getCurrentValue()) < 0.05f
        && std::abs (highGain.getCurrentValue()) < 0.05f)
    {
        for (auto& section : sections)
        {
            section.clear();
            section.active = false;
        }
        return;
    }

    if (! ramping)
    {
        // Silence through filters at rest stays silence; a tail that silent input
        // leaves below 1e-7 is cut to zero, after which silent blocks cost nothing.
        const float* inputs[2] = { buffer.getReadPointer (0), buffer.getReadPointer (numChannels >= 2 ? 1 : 0) };
        const bool silentInput = isExactlySilent (inputs, numChannels >= 2 ? 2 : 1, numSamples);
        if (silentInput && stateMagnitude() == 0.0f)
            return;

        processSegment (buffer, numChannels, 0, numSamples, false, cutSwitchedOut);

        // The segment was filtered in place, so these pointers now read the output. Both it and
        // the states must be quiet, as either one alone could hide a tail that is still sounding.
        const float* outputs[2] = { buffer.getReadPointer (0), buffer.getReadPointer (numChannels >= 2 ? 1 : 0) };
        if (silentInput && clearsQuietTails && stateMagnitude() < FxIdleTracker::threshold
            && peakMagnitude (outputs, numChannels >= 2 ? 2 : 1, numSamples) < FxIdleTracker::threshold)
            for (auto& section : sections)
                section.clear();
        return;
    }

    for (int start = 0; start < numSamples; start += segmentLength)
        processSegment (buffer, numChannels, start, juce::jmin (segmentLength, numSamples - start), true, cutSwitchedOut);
}

float EqStage::stateMagnitude() const noexcept
{
    float largest = 0.0f;
    for (const auto& section : sections)
        for (const auto& state : section.state)
            largest = std::max ({ largest, std::abs (state.s1), std::abs (state.s2) });
    return largest;
}

void EqStage::updateSection (EqSection& section, int kind, float frequency, float gainDb, float q) noexcept
{
    // The comparison is exact, so held parameters cost no trigonometry. Only coefficients are
    // replaced below; the states stay, which lets a moving filter carry on without restarting.
    if (section.active && section.frequency == frequency && section.gain == gainDb && section.q == q)
        return;

    const double fs = sampleRate;
    switch (kind)
    {
        case lowShelf:  section.coefficients = BiquadCoefficients::lowShelf (fs, frequency, q, decibelsToFactor (gainDb)); break;
        case midPeak:   section.coefficients = BiquadCoefficients::peak (fs, frequency, q, decibelsToFactor (gainDb)); break;
        case highShelf: section.coefficients = BiquadCoefficients::highShelf (fs, frequency, q, decibelsToFactor (gainDb)); break;
        // Both high-cut sections land here and differ only in q; their gain is unused.
        default:        section.coefficients = BiquadCoefficients::lowPass (fs, frequency, q); break;
    }

    section.frequency = frequency;
    section.gain = gainDb;
    section.q = q;
    section.active = true;
}

void EqStage::processSegment (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length,
                              bool ramping, bool cutSwitchedOut) noexcept
{
    // Every smoother must advance by the segment's length, including the cut's while it is
    // switched out, or the parameters would drift apart in time. The value after the skip holds
    // for the whole segment.
    const auto next = [ramping, length] (auto& smoother)
    {
        return ramping ? smoother.skip (length) : smoother.getCurrentValue();
    };

    const float low = next (lowGain);
    const float mid = next (midGain);
    const float high = next (highGain);
    const float midHz = next (midFrequency);
    const float highHz = next (highFrequency);
    const float cutHz = next (cutFrequency);

    updateSection (sections[lowShelf], lowShelf, lowShelfFrequency, low, shelfQ);
    updateSection (sections[midPeak], midPeak, midHz, mid, peakQ);
    updateSection (sections[highShelf], highShelf, highHz, high, shelfQ);

    if (cutSwitchedOut)
    {
        for (auto index : { highCut1, highCut2 })
        {
            sections[(size_t) index].clear();
            sections[(size_t) index].active = false;
        }
    }
    else
    {
        updateSection (sections[highCut1], highCut1, cutHz, 0.0f, butterworthQ1);
        updateSection (sections[highCut2], highCut2, cutHz, 0.0f, butterworthQ2);
    }

    if (numChannels >= 2)
    {
        // Both channels through every active section in one pass, sample by sample.
        StereoBiquad stereo[numSections];
        EqSection* running[numSections];
        int count = 0;
        // Sections are collected in chain order, and running remembers where each loaded state
        // came from, since skipped sections leave gaps in the numbering.
        for (auto& section : sections)
            if (runs (section, 2))
            {
                running[count] = &section;
                stereo[count++].load (section.coefficients, section.state[0], section.state[1]);
            }

        // Up to four sections side by side in one vector per channel, the
        // fifth (where every band and the cut run) after them: the same samples.
        float* const left = buffer.getWritePointer (0, start);
        float* const right = buffer.getWritePointer (1, start);
        // With none or one running, the default case handles it; with five, the last section
        // filters what the first four have already written.
        switch (count)
        {
            case 2: runStereoPipeline<2> (stereo, left, right, length); break;
            case 3: runStereoPipeline<3> (stereo, left, right, length); break;
            case 4: runStereoPipeline<4> (stereo, left, right, length); break;
            case 5:
                runStereoPipeline<4> (stereo, left, right, length);
                runStereoCascade<1> (stereo + 4, left, right, length);
                break;
            default: runStereoCascade (stereo, count, left, right, length); break;
        }

        // Filtering advanced the states held in stereo, so they go back to their sections here;
        // otherwise the next segment would resume from old states and click.
        for (int k = 0; k < count; ++k)
            stereo[k].store (running[k]->state[0], running[k]->state[1]);
        return;
    }

    // One channel: each section over the whole segment in turn.
    float* x = buffer.getWritePointer (0, start);
    for (auto& section : sections)
    {
        if (! runs (section, 1))
            continue;

        // Local copies: the compiler cannot keep state that x might alias in registers.
        auto s = section.state[0];
        const auto k = section.coefficients;
        for (int i = 0; i < length; ++i)
            x[i] = s.process (k, x[i]);
        section.state[0] = s;
    }
}
