#pragma once

// The audio thread's view of the parameters.
//
// Looking a parameter up by ID costs a string comparison and a map search, which
// the audio thread must not pay per block. So the processor caches, once after
// its parameter tree exists, the value pointer of every parameter it renders
// from in this fixed record, plus one range entry per modulation target. Values
// behind the pointers are in the parameters' own units (a choice reads as its
// item index, a bool as 0 or 1). The record is written only while the processor
// is being constructed and is read-only afterwards.

#include "plugin/ParameterLayout.h"

#include <array>
#include <atomic>

/** Which parameter a modulation target moves, and that parameter's range. */
struct ModTargetRange
{
    std::atomic<float>* value = nullptr; ///< null when the target has no single parameter
    float start = 0.0f;                  ///< minimum of the parameter's range
    float length = 1.0f;                 ///< maximum minus minimum of the range
};

/** Value pointers of every parameter the engine reads, grouped as the engine uses them. */
struct BoundParameters
{
    using Value = std::atomic<float>*;

    /** One LFO: index 0 is the master LFO (no mode, no routes), 1 to 3 are LFOs 2 to 4 (no depthA/B, no morph). */
    struct LfoBlock
    {
        Value waveform = nullptr;
        Value steps = nullptr;
        Value speed = nullptr;
        Value sync = nullptr;
        Value division = nullptr;
        Value depthA = nullptr;
        Value depthB = nullptr;
        Value morph = nullptr;
        Value mode = nullptr;
        std::array<Value, 3> target {};
        std::array<Value, 3> depth {};
    };

    /** One modulation envelope: index 0 is envelope 3, index 1 envelope 4. */
    struct EnvBlock
    {
        Value attack = nullptr;
        Value decay = nullptr;
        Value sustain = nullptr;
        Value release = nullptr;
        std::array<Value, 3> target {};
        std::array<Value, 3> depth {};
    };

    /** One performance-pad axis (X, Y, Z); Z has no second route. */
    struct AxisBlock
    {
        Value position = nullptr;
        Value target = nullptr;
        Value target2 = nullptr;
        Value depth = nullptr;
        Value depth2 = nullptr;
    };

    std::array<Value, TessavinIds::numBands> harmonic {};

    Value morph = nullptr;
    Value bandCount = nullptr;
    Value character = nullptr;
    Value voiceDrive = nullptr;
    Value octave = nullptr;
    Value detune = nullptr;
    Value chorus = nullptr;
    Value stereoSpread = nullptr;
    Value mono = nullptr;
    Value voiceCount = nullptr;
    Value quality = nullptr;
    Value bulkMode = nullptr;
    Value masterOctave = nullptr;
    Value pitchBendRange = nullptr;
    Value modWheelTarget = nullptr;
    Value padGlide = nullptr;
    Value padReturn = nullptr;
    Value padMotion = nullptr;
    Value glide = nullptr;
    Value spectralSlope = nullptr;
    Value spectralBulk = nullptr;
    Value spectralBulkPosition = nullptr;
    Value spectralBulkWidth = nullptr;
    Value spectralBandsAmount = nullptr;
    Value spectralSlopeAmount = nullptr;
    Value spectralBulkPositionAmount = nullptr;
    Value spectralBulkWidthAmount = nullptr;
    Value spectralBulkHeightAmount = nullptr;
    Value spectralEnvAmount = nullptr;
    Value ampVelocity = nullptr;
    Value ampVolume = nullptr;
    Value ampPan = nullptr;
    Value attack = nullptr;
    Value decay = nullptr;
    Value sustain = nullptr;
    Value release = nullptr;
    Value filterAttack = nullptr;
    Value filterDecay = nullptr;
    Value filterSustain = nullptr;
    Value filterRelease = nullptr;

    std::array<LfoBlock, 4> lfo {};
    std::array<EnvBlock, 2> env {};
    std::array<AxisBlock, 3> axis {};

    Value performZVelocity = nullptr;
    Value masterVolume = nullptr;

    /** Indexed by ModTargetCode; unbound targets stay at {null, 0, 1}. */
    std::array<ModTargetRange, TessavinIds::numModTargets> targets {};

    /** performX, performY, performZ: the mod wheel moves an axis through these so the host is notified. */
    std::array<juce::RangedAudioParameter*, 3> axisParameters {};

    /** Copy of lfoSpeed's range (the master LFO rate range). */
    juce::NormalisableRange<float> lfoSpeedRange;

    /** The free delay time and a copy of its range, used to normalise the "Delay Time" target. */
    Value delayFree = nullptr;
    juce::NormalisableRange<float> delayFreeRange;
};

/** Fills `bound` from the parameter tree; call once, before the processor is shared with other threads. */
void bindParameters (BoundParameters& bound, juce::AudioProcessorValueTreeState& parameters);

/** Reads a bound value on the audio thread. */
inline float load (const std::atomic<float>* p) noexcept
{
    return p->load();
}

/** Reads a choice or int value rounded to the nearest integer and clamped to lo..hi. */
inline int loadInt (const std::atomic<float>* p, int lo, int hi) noexcept
{
    return juce::jlimit (lo, hi, juce::roundToInt (p->load()));
}

/** Reads a bool parameter. */
inline bool loadBool (const std::atomic<float>* p) noexcept
{
    return p->load() >= 0.5f;
}

/** Where a bound target's parameter currently sits in its range, 0 at the minimum and 1 at the maximum. */
inline float normalisedPosition (const ModTargetRange& target) noexcept
{
    jassert (target.value != nullptr);
    return (target.value->load() - target.start) / target.length;
}
