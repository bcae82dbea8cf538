#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/**
    A per-sample parameter ramp that jumps to the first value it is given.

    Effects read their controls once per block and ramp towards them sample by
    sample, so automation never clicks. The very first value after preparing
    (or after the owner asks for a fresh start) is taken as is: a ramp from a
    stale or default value would be heard as a sweep when playback starts.
*/
template <typename SmoothingType>
class ParameterSmoother
{
public:
    /** Sets the ramp to floor (seconds * sampleRate) samples; the next target snaps. */
    void prepare (double sampleRate, double rampSeconds) noexcept
    {
        smoother.reset ((int) std::floor (rampSeconds * sampleRate));
        primed = false;
    }

    /** Ramps to the target, or jumps there when this is the first target since prepare or requestSnap. */
    void setTarget (float target) noexcept
    {
        if (primed)
        {
            smoother.setTargetValue (target);
        }
        else
        {
            smoother.setCurrentAndTargetValue (target);
            primed = true;
        }
    }

    /** Jumps to a value at once; later targets ramp from it. */
    void snapTo (float value) noexcept
    {
        smoother.setCurrentAndTargetValue (value);
        primed = true;
    }

    /** Makes the next target jump instead of ramp. */
    void requestSnap() noexcept { primed = false; }

    float getNextValue() noexcept { return smoother.getNextValue(); }

    /** Advances n samples at once and returns the value reached. */
    float skip (int numSamples) noexcept { return smoother.skip (numSamples); }

    float getCurrentValue() const noexcept { return smoother.getCurrentValue(); }
    float getTargetValue() const noexcept { return smoother.getTargetValue(); }
    bool isRamping() const noexcept { return smoother.isSmoothing(); }

private:
    juce::SmoothedValue<float, SmoothingType> smoother;
    bool primed = false;
};

using LinearSmoother = ParameterSmoother<juce::ValueSmoothingTypes::Linear>;
using MultiplicativeSmoother = ParameterSmoother<juce::ValueSmoothingTypes::Multiplicative>;
