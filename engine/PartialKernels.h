#pragma once

// The per-sample loops over a voice's partial bank: about nine tenths of the
// instrument's work, so they are written for vector units.
//
// A partial is a quadrature oscillator: a (sine, cosine) pair turned by one
// complex multiplication per sample. All arrays are structure-of-arrays,
// aligned and padded (PartialLayout::stride), and the summing loop runs over a
// count that is a whole number of vectors; padding lanes carry zero weights
// and identity steps, so they add nothing and do not turn.
//
// Character shaping adds a second harmonic as a cosine and a third as a sine:
//     y = (x + ((3 − 4x²)·x·w3 + (1 − 2x²)·w2)·w)·norm
// which is the cubic norm·(w·w2 + (1 + 3w·w3)·x − 2w·w2·x² − 4w·w3·x³). Its four
// coefficients per partial change only while the character moves, so the
// sample loop evaluates one Horner cubic per bank (both banks share the
// coefficients) instead of the nested form.
//
// On x86-64 each loop exists twice, for the baseline (SSE2) and for AVX2 with
// FMA, chosen once at start-up by what the processor supports. The two differ
// only in rounding (fused multiply-adds).

#include "engine/VectorClones.h"

namespace PartialKernels
{
    /** The widest vector the loops use, in doubles; padded counts are multiples of it. */
    constexpr int maxLanes = 4;

    /** Rounds a partial count up to a whole number of the widest vectors. */
    constexpr int padded (int count) noexcept { return (count + maxLanes - 1) / maxLanes * maxLanes; }

    /** Four Horner coefficients per partial, x⁰ to x³. */
    struct Cubic
    {
        const double* c0 = nullptr;
        const double* c1 = nullptr;
        const double* c2 = nullptr;
        const double* c3 = nullptr;
    };

    /** What one sample of the banks reads and writes. All arrays aligned to 32 bytes. */
    struct Frame
    {
        // Main bank and its per-sample rotation.
        double* sine = nullptr;
        double* cosine = nullptr;
        const double* stepSine = nullptr;
        const double* stepCosine = nullptr;

        // Chorus bank, used when `chorus` is set.
        double* chorusSine = nullptr;
        double* chorusCosine = nullptr;
        const double* chorusStepSine = nullptr;
        const double* chorusStepCosine = nullptr;

        // Character: the cubic both banks go through when `shaped` is set; the
        // chorus mixes the banks as dry·x + wet·y.
        Cubic mainShape;
        double dry = 1.0;
        double wet = 0.0;

        // Per-partial output weights (amplitude × spread gain); right unused in mono.
        const double* weightLeft = nullptr;
        const double* weightRight = nullptr;

        bool shaped = false;
        bool chorus = false;
        bool stereo = true;
    };

    /** Left and right (or mono in left) sums of one sample. */
    struct Sum
    {
        double left = 0.0;
        double right = 0.0;
    };

    /** Sums the weighted partials [0, count) of one sample, then turns their oscillators one step; count is padded. */
    Sum renderSample (const Frame& frame, int count) noexcept;

    /** Turns partials [from, to) one step without summing them; from and to are padded counts. */
    void turn (double* sine, double* cosine, const double* stepSine, const double* stepCosine, int from, int to) noexcept;

    /** Brings partials [0, count) back to unit magnitude (one Newton step toward 1/|z|); any count. */
    void renormalise (double* sine, double* cosine, int count) noexcept;

    /**
        Smooths amplitudes [0, count) toward their targets by a one-pole
        coefficient (or sets them when not primed), snaps a partial heading for
        silence to 0 below 1e-6, and writes each partial's output weights:
        amplitude × spread gain, the gain crossfading from `from` by `step` × fade
        when those are given; mono writes the amplitude alone to weightLeft.
        Returns whether any amplitude changed: once none does and the targets
        hold, the amplitudes and weights stay as they are.
    */
    bool smoothAmplitudes (float* amplitude, const float* target, const float* spreadLeft, const float* spreadRight,
                           const float* fromLeft, const float* stepLeft, const float* fromRight, const float* stepRight,
                           float fade, double* weightLeft, double* weightRight, int count, float coefficient,
                           bool primed, bool stereo) noexcept;

    /** What the target amplitude of each partial depends on, per partial unless noted. */
    struct TargetInputs
    {
        const float* levelsA = nullptr;     ///< Spectrum A level × partial factor
        const float* levelsB = nullptr;     ///< Spectrum B level × partial factor
        const float* factor = nullptr;      ///< odd/even and tilt factor
        const float* gain = nullptr;        ///< spectral gain
        const float* boost = nullptr;       ///< formant boost
        const float* active = nullptr;      ///< 1 where the partial may sound, else 0
        const float* lfo = nullptr;         ///< this sample's master LFO value per band (per-sample form)
        const float* bandLevel = nullptr;   ///< "Band Levels" modulation (per-sample form)
        const float* bandDepth = nullptr;   ///< master LFO depth of each band (per-sample form)
        const float* heldA = nullptr;       ///< LFO factors that hold for the sub-block (held form)
        const float* heldB = nullptr;
        float morph = 0.0f;
        float depthA = 0.0f, depthB = 0.0f; ///< master LFO depths on Spectrum A and B
        bool bulkFree = false;              ///< the formant follows the LFO-moved spectra, not the level
        bool lfoPerSample = false;          ///< the master LFO moves the levels every sample
    };

    /**
        Target amplitudes of partials [0, count): the morph of both spectra, each
        moved by the master LFO and the "Band Levels" modulation, times the spectral
        gain, plus the formant boost; 0 where the partial may not sound.
    */
    void computeTargets (const TargetInputs& inputs, float* target, int count) noexcept;

    /**
        The character cubic of partials [0, count) for weights w2 and w3, amount w,
        normaliser norm and a gain folded in.
    */
    void computeCharacterCubic (const double* w2, const double* w3, double w, double norm, double gain, int count,
                                double* c0, double* c1, double* c2, double* c3) noexcept;

    /** The character shaping of one oscillator value in its nested form (the reference the cubic follows). */
    inline double shapeCharacter (double x, double w2, double w3, double w, double norm) noexcept
    {
        const double x2 = x * x;
        return (x + ((3.0 - 4.0 * x2) * x * w3 + (1.0 - 2.0 * x2) * w2) * w) * norm;
    }
}
