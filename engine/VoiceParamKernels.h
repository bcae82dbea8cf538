#pragma once

// The per-sub-block arithmetic of a voice's parameters that runs over every
// partial: the tilt gains and the oscillators' rotation steps. While an LFO
// moves the pitch or the tilt, a voice works these out in every sub-block, so
// they are written for vector units: the sines and cosines by a polynomial on
// whole vectors instead of library calls, the per-partial steps by complex
// multiplication from a few of them, the tilt gains by a single-precision
// exponential.
//
// On x86-64 they exist for the baseline (SSE2) and for AVX2 with FMA, chosen
// by the partial pass's instruction set (PartialKernels::getInstructionSet);
// the builds differ only in rounding.

namespace VoiceParamKernels
{
    /**
        Multiplies factors[p] by partial p + 1's tilt gain 10^(dB/20), with
        dB = 12 · tilt · log2(p + 1) / log2(50), for p < count (count ≤
        PartialLayout::stride); tilt is clamped to −1..1. Within a few units in
        the last place of the exact gain.
    */
    void applyTilt (float tilt, int count, float* factors) noexcept;

    /**
        sines[k] and cosines[k] of angles[k] for k < count: within about one
        unit in the last place for angles up to 1e6 in magnitude (the reduction
        to a quarter turn loses precision beyond).
    */
    void sineCosine (const double* angles, double* sines, double* cosines, int count) noexcept;

    /** The per-sample rotations of a voice's main and chorus banks, PartialLayout::stride entries each. */
    struct RotationSteps
    {
        double* sine = nullptr;
        double* cosine = nullptr;
        double* chorusSine = nullptr;
        double* chorusCosine = nullptr;
    };

    /**
        Fills the rotation of partial n (index n − 1) per sample: partial 1
        turns by a, an even partial by n · a / detune, an odd one above 1 by
        n · a · detune, each times mainScale in the main bank and chorusScale
        in the chorus bank. The padding above the 50 partials gets the
        identity. Within about 1e-15 of the exact sine and cosine.
    */
    void fillRotationSteps (double a, double detune, double mainScale, double chorusScale,
                            const RotationSteps& steps) noexcept;
}
