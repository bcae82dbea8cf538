#pragma once

// The arithmetic a voice shares with the rest of the instrument, free of the
// processor: the sizes of the per-partial arrays, the partial factors, the
// stereo and pan gains, the voice drive's curve, and the parameter snapshot
// and derived parameters a voice works from.

#include "engine/dsp/SpectralShape.h"

#include <array>

/** Sizes of the per-partial arrays. */
namespace PartialLayout
{
    constexpr int numPartials = 50;
    /** Per-partial arrays are padded to whole vectors of the widest unit the loops may use. */
    constexpr int stride = 56;
    /** Longest stretch rendered from one set of modulation values and parameters. */
    constexpr int subBlockLength = 32;
}

template <typename T>
using PartialArray = std::array<T, PartialLayout::stride>;

/** A pair of channel gains. */
struct StereoGains
{
    float left = 1.0f;
    float right = 1.0f;
};

/** Odd/even (−1..1) and tilt (−1..1, ±12 dB at partial 50) factor of partial number n (1..50). */
float computePartialFactor (int partialNumber, float oddEven, float tilt) noexcept;

/**
    computePartialFactor of partials 1..count (count ≤ PartialLayout::stride) into
    factors[0..count), as one loop over vectors: the same decibels, and 10^(dB/20)
    within one float ulp of the library's powf.
*/
void computePartialFactors (float oddEven, float tilt, int count, float* factors) noexcept;

/** Partials of a note that stay below Nyquist when partial 1 may reach topFrequency, 0..partialCount. */
int audiblePartialCount (double sampleRate, double topFrequency, int partialCount) noexcept;

/** Constant-power stereo placement of partial index p (0..49) for a spread 0..1; partial 1 stays centred. */
StereoGains computeSpreadGains (int partialIndex, float spread) noexcept;

/** Constant-power pan law for −1..1: √2 on one side at the extremes, 1 and 1 in the centre. */
StereoGains computePanGains (float pan) noexcept;

/** The voice drive's soft clip of a sum x for a drive 0..1 (unshaped at 0.001 or less). */
float shapeVoiceDrive (float x, float drive) noexcept;

/** The parameters a voice reads, copied once per render call. */
struct VoiceParamSnapshot
{
    std::array<float, PartialLayout::numPartials> levelsA {};   ///< harmonic1..50 × 0.01
    std::array<float, PartialLayout::numPartials> levelsB {};   ///< Spectrum B
    float morph = 0.0f;
    float octaveShift = 0.0f;   ///< master octave item − 2, plus octave
    float bandCount = 0.0f;
    float detune = 0.0f;
    float chorus = 0.0f;
    float stereoSpread = 0.0f;
    float spectralSlope = 0.0f;
    float spectralBulk = 0.0f;
    float spectralBulkPosition = 0.0f;
    float spectralBulkWidth = 1.0f;
    float spectralBandsAmount = 0.0f;
    float spectralSlopeAmount = 0.0f;
    float spectralBulkPositionAmount = 0.0f;
    float spectralBulkWidthAmount = 0.0f;
    float spectralBulkHeightAmount = 0.0f;
    float spectralEnvAmount = 1.0f;
    float ampVelocity = 1.0f;
    float ampVolume = 1.0f;
    float ampPan = 0.0f;
    float lfoDepthA = 0.0f;
    float lfoDepthB = 0.0f;
    float lfoMorph = 0.0f;
    bool bulkModeFree = false;
};

/** What a voice derives from a snapshot and a sub-block's modulation. */
struct VoiceParams
{
    // Oscillator coefficients, read every sample: declared first and aligned so
    // the partial loops run on whole vectors.
    alignas (64) PartialArray<double> stepSine {};          ///< main bank, per-sample rotation
    alignas (64) PartialArray<double> stepCosine {};
    alignas (64) PartialArray<double> chorusStepSine {};    ///< chorus bank
    alignas (64) PartialArray<double> chorusStepCosine {};
    alignas (64) PartialArray<double> secondWeight {};      ///< character's second harmonic, faded near Nyquist
    alignas (64) PartialArray<double> thirdWeight {};       ///< character's third harmonic

    alignas (64) PartialArray<float> levelsA {};       ///< Spectrum A × partial factor
    alignas (64) PartialArray<float> levelsB {};       ///< Spectrum B × partial factor
    alignas (64) PartialArray<float> partialFactor {}; ///< odd/even and tilt
    alignas (64) PartialArray<float> spreadLeft {};
    alignas (64) PartialArray<float> spreadRight {};

    float bandCount = 1.0f;     ///< modulated band count, before the envelope
    int partialCount = 1;       ///< partials that may sound, 1..50
    int audibleCount = 0;       ///< partials below Nyquist, 0..partialCount
    bool bulkFree = false;
    float morph = 0.0f;
    float normaliser = 0.22f;

    double pitch = 440.0;       ///< Hz of partial 1
    double detuneRatio = 1.0;
    double inverseDetuneRatio = 1.0;   ///< 1 / detuneRatio, kept while the detune holds
    double chorusRatio = 1.0;
    double inverseChorusRatio = 1.0;   ///< 1 / chorusRatio, kept while the chorus holds
    bool chorusOn = false;

    float panLeft = 1.0f, panRight = 1.0f;
    float gain = 1.0f;
    float velocitySensitivity = 1.0f;
    float depthA = 0.0f, depthB = 0.0f;   ///< master LFO depths after modulation

    SpectralShape shape;                   ///< modulated, before the envelope
    SpectralEnvelopeAmounts envelopeAmounts;
    bool envelopeMovesShape = false;       ///< any envelope amount is not 0
    /** Where shapeHeld, the shape the spectral envelope makes of `shape` at any finite level >= +0. */
    SpectralShape heldShape;
    bool shapeHeld = false;                ///< every envelope amount is ±0, so heldShape holds
};
