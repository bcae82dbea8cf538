#pragma once

// The per-sub-block arithmetic of a voice's parameters that runs over every
// partial: the tilt gains and the oscillators' rotation steps. While an LFO
// moves the pitch or the tilt, a voice works these out in every sub-block, so
// they are written for vector units: the sines and cosines by a polynomial on
// whole vectors instead of library calls, the per-partial steps by complex
// multiplication from a few of them, the tilt gains by a single-precision
// exponential.
//
// On x86-64 they exist for the baseline (SSE2) and for AVX2 with FMA, and the
// levels and rotation steps for AVX-512 as well, chosen by the partial pass's
// instruction set (PartialKernels::getInstructionSet); the builds differ only
// in rounding (the AVX-512 steps are those of AVX2, bit for bit).

namespace VoiceParamKernels
{
    /** One sub-block's levels: the inputs. All arrays have PartialLayout::stride entries. */
    struct LevelInputs
    {
        const float* factors = nullptr;   ///< odd/even (and tilt) factors, multiplied by the tilt gain when tilted
        const float* levelsA = nullptr;   ///< spectrum A, zero above the partials
        const float* levelsB = nullptr;   ///< spectrum B, zero above the partials
        float tilt = 0.0f;                ///< −1..1 (clamped)
        bool tilted = false;              ///< whether the factors still take the tilt gain
        float morph = 0.0f;
        int count = 0;                    ///< partials below the band count's reach; the rest are silent
        int audible = 0;                  ///< partials below Nyquist
    };

    /** One sub-block's levels: the outputs (PartialLayout::stride entries each). */
    struct LevelOutputs
    {
        float* factors = nullptr;         ///< the factors with the tilt gain (may be LevelInputs::factors)
        float* partialFactor = nullptr;   ///< the factors below count, 0 above
        float* levelsA = nullptr;         ///< factor × A below count
        float* levelsB = nullptr;         ///< factor × B below count
        float* levels = nullptr;          ///< A and B morphed; null where nobody reads them (not written)
        float* activeAudible = nullptr;   ///< 1 below audible
        float* activeLevel = nullptr;     ///< 1 below audible where the level is not 0
    };

    /**
        Every partial's factor, levels and active flags in one pass over
        vectors. Tilted, partial n's factor takes the gain 10^(dB/20), with
        dB = 12 · tilt · log2(n) / log2(50), by a single-precision exponential:
        within a few units in the last place of the exact gain.
    */
    void computeLevels (const LevelInputs& in, const LevelOutputs& out) noexcept;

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
        identity. Within about 1e-15 of the exact sine and cosine. A mirror,
        if given, receives the same values (a second copy costs only stores).
        With null chorus arrays in `steps` (a voice without chorus, whose
        chorus bank does not turn) only the main bank is made, and the
        mirror's chorus arrays are left as they are. Where `whole` is given,
        it receives the turns of `wholeLength` samples at once (every angle
        that many times larger) in the same way, its chorus arrays null where
        those of `steps` are; made together, the two share the work's waits.
    */
    void fillRotationSteps (double a, double detune, double mainScale, double chorusScale,
                            const RotationSteps& steps, const RotationSteps* mirror = nullptr,
                            const RotationSteps* whole = nullptr, double wholeLength = 0.0) noexcept;

    /**
        The character's weights of the added second and third harmonics for
        partials [from, 50): each fades from its full weight (0.5 and 0.3) to
        0 as the partial's angle per sample, a · n · dt · chorusRatio (dt as in
        fillRotationSteps, inverseDetune = 1 / detune), goes from 0.8 to 1
        times π/2 (second) or π/3 (third). The rest of the arrays (PartialLayout::stride
        entries each) is left as it is. Returns true when any weight changed.
        The same values in every build, without a branch per partial (a moving
        pitch moves them every sub-block).
    */
    bool computeCharacterWeights (double a, double detune, double inverseDetune, double chorusRatio, int from,
                                  double* second, double* third) noexcept;
}
