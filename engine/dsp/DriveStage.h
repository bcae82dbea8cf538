#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/FxChainIdle.h"
#include "engine/dsp/HalfBandOversampler.h"
#include "engine/dsp/KeptValue.h"
#include "engine/dsp/ParameterSmoother.h"
#include "engine/dsp/ScreamStage.h"

#include <array>
#include <memory>

/**
    The first effect: a waveshaping drive with six characters, bit crush,
    a tone low-pass and a dry/wet mix.

    Five characters are static curves (Soft: rational saturation; Growl: a
    150 Hz band split, highs clipped hard and lows gently; Fold: a triangle
    wavefolder; Fuzz: a power-law clipper with bias and supply sag that follow
    the input's envelope; Roar: a full-wave rectifying curve, shifted so that
    silence gives silence, whose DC the blocker removes). Silence in gives
    exact silence out once a tail has died away, for every character. They
    run at twice the sample rate through a half-band
    IIR oversampler; for the four whose curves have corners or steep knees
    each output is the curve's mean over the step from the previous input
    (DriveCurves: vector loops in single precision), which keeps their
    harmonics far above the oversampled rate from folding back, and Fold and
    Roar, whose harmonics reach furthest, run at four times the rate.
    The crush, tone and DC blocker run at the base rate. The sixth character,
    Scream, is its own 4x processor (ScreamStage).

    Amount, mix and tone are smoothed per sample over 20 ms. While none of them
    moves a block is one segment; while one moves the block is cut into
    32-sample segments and the gain laws are interpolated across each, which
    keeps the costly curves out of the per-sample path.
*/
class DriveStage
{
public:
    enum Character { soft = 0, growl, fold, fuzz, roar, scream };

    /** Allocates the oversamplers and the scratch buffer; computes the rate's coefficients. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Grows the scratch buffer and rebuilds the oversamplers for a longer block (allocates only then). */
    void ensureCapacity (int numSamples);

    /** Per-block values: the character index and the crush amount (0..1, modulation included). */
    void beginBlock (int characterIndex, float crushAmount) noexcept;

    /** Drives channels 0 and 1 (channel 0 alone for a one-channel buffer) in place. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                  float amountTarget, float mixTarget, float toneTarget) noexcept;

    /** Clears every filter, follower and curve state at once; the controls stay where they are. */
    void reset() noexcept;

    /** True while the drive's tail has ended and silent blocks pass without work. */
    bool isAsleep() const noexcept { return idle.isAsleep(); }

    /** Tests only: with false the drive never sleeps. */
    void setIdleDetection (bool enabled) noexcept { idle.setEnabled (enabled); }

private:
    /** One stretch of samples with its start and end values. */
    struct Segment
    {
        int start = 0, length = 0;
        float amountStart = 0.0f, amountEnd = 0.0f;
        float mixStart = 0.0f, mixEnd = 0.0f;
        float toneStart = 1.0f, toneEnd = 1.0f;
        float toneCoefficientStart = 1.0f, toneCoefficientEnd = 1.0f;
        bool toneActive = false;
    };

    /** Everything the characters carry from one sample to the next. */
    struct DriveState
    {
        std::array<float, 2> heldCrush {};
        float crushPhase = 1.0f;
        std::array<float, 2> dcPreviousInput {}, dcPreviousOutput {};
        bool dcPrimed = false;   ///< the blocker ran in the last shaped segment
        std::array<float, 2> peakHold {};
        float envelope = 0.0f;
        std::array<float, 2> preEmphasisInput {}, preEmphasisOutput {};
        std::array<float, 2> crossoverLowPass {};
        std::array<float, 2> toneLowPass {};
        // The last oversampled input of each curve, where the next step's mean starts.
        std::array<float, 2> previousInput {};
        std::array<float, 2> previousHigh {}, previousLow {};   ///< Growl's two branches
        bool oversamplerIsReset = false;
        bool fourTimesInUse = false;   ///< which oversampler the last shaped segment ran through
    };

    void processBlock (juce::AudioBuffer<float>& buffer, bool stereo, int numSamples, bool ramping) noexcept;
    void processSegment (juce::AudioBuffer<float>& buffer, bool stereo, const Segment& segment) noexcept;
    void processScream (juce::AudioBuffer<float>& buffer, bool stereo, const Segment& segment) noexcept;
    void processShaped (juce::AudioBuffer<float>& buffer, bool stereo, const Segment& segment) noexcept;
    void shapeUpsampled (juce::dsp::AudioBlock<float>& up, float gainStart, float gainEnd,
                         float saturation, float fuzzStrength, bool fuzzExtras) noexcept;

    void clearDynamicState() noexcept;
    float stateMagnitude() const noexcept;
    void fallAsleep() noexcept;
    void skipSilentBlock (int numSamples) noexcept;
    void resetOversamplerOnce() noexcept;
    /** The tone's one-pole coefficient, kept while the tone holds (worked out in every call otherwise). */
    float toneCoefficient (float tone) noexcept;

    // Rate and block set-up.
    double sampleRate = 44100.0;
    KeptValue<float, float> keptToneCoefficient;
    juce::AudioBuffer<float> scratch;
    HalfBandOversampler oversampler;            ///< 2x: Soft, Growl, Fuzz
    HalfBandOversampler fourTimesOversampler;   ///< 4x: Fold, Roar
    ScreamStage screamStage;

    // Coefficients fixed per sample rate (Fuzz and Growl run at 2 fs).
    float peakHoldDecay = 0.0f;
    float envelopeAttack = 1.0f;
    float envelopeRelease = 1.0f;
    float preEmphasisCoefficient = 0.0f;
    float crossoverCoefficient = 1.0f;

    // Per block.
    int character = soft;
    float crush = 0.0f;
    float dcBlockerCoefficient = 1.0f;

    // Parameter ramps.
    LinearSmoother amount, mix, tone;

    DriveState state;

    // Sleeps once the tail of a silent input has died away.
    FxIdleTracker idle;
};
