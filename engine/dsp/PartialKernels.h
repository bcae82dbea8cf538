#pragma once

// The partial pass: everything a voice does per partial and per sample, in one
// loop. It is most of the instrument's work, so it is written for vector units.
//
// A partial is a quadrature oscillator: a (sine, cosine) pair turned by one
// complex multiplication per sample. Per sample each partial also gets its
// target amplitude (the morphed spectra moved by the master LFO and the "Band
// Levels" modulation, times the spectral gain, plus the formant), its smoothed
// amplitude, its character shaping and chorus, and its weighted share of the
// stereo sum.
//
// The loop runs partial-major: a group of partials (two vectors of doubles)
// keeps its oscillators and amplitudes in registers for a whole sub-block of up
// to 32 samples and adds its share into per-sample accumulators. So the state
// is loaded and stored once per sub-block instead of once per sample, and the
// per-partial constants of the sub-block stay close. Everything that does not
// depend on the partial (envelopes, smoothers, the spectral shape) is worked
// out per sample beforehand and read from small arrays.
//
// All arrays are structure-of-arrays, aligned to 32 bytes and padded
// (PartialLayout::stride). Lanes above the partials that turn carry identity
// steps and zero amplitudes and targets, so they neither turn nor add anything.
//
// Character shaping adds a second harmonic as a cosine and a third as a sine:
//     y = (x + ((3 − 4x²)·x·w3 + (1 − 2x²)·w2)·w)·norm
// which is the cubic norm·(w·w2 + (1 + 3w·w3)·x − 2w·w2·x² − 4w·w3·x³). While
// the character holds, its four coefficients per partial are made once
// (computeCharacterCubic) and both banks share them; while it moves, the loop
// makes them per sample.
//
// On x86-64 the pass exists three times, for the baseline (SSE2), for AVX2
// with FMA and for AVX-512, chosen once at start-up by what the processor
// supports. They differ only in rounding (fused multiply-adds, the order of a
// sum's lanes).

namespace PartialKernels
{
    /** The widest vector of the exact pass, in doubles; padded counts are multiples of it. */
    constexpr int maxLanes = 4;

    /**
        The widest group of partials the fast pass takes at once, in floats. A
        build with groups wider than the padding (AVX-512: 16) ends on a group
        half as wide, so the arrays need no more padding than maxLanes gives.
    */
    constexpr int widestGroup = 16;

    /** The most samples one call of the partial pass covers. */
    constexpr int maxSamples = 32;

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

    /** A voice's oscillator banks and partial amplitudes: read at the start of a call, written at its end. */
    struct Bank
    {
        double* sine = nullptr;
        double* cosine = nullptr;
        double* chorusSine = nullptr;
        double* chorusCosine = nullptr;
        float* amplitude = nullptr;
        // Whether the fast pass brings the oscillators it turns back to unit
        // magnitude at the end of the call. One call's turn moves a magnitude
        // by a few units in the last place at most, so a caller may ask for it
        // every few calls only (the exact pass always does it).
        bool renormalise = true;
    };

    /** How the character shapes the oscillators over a call. */
    enum class Character
    {
        none,     ///< w is 0 throughout: the plain sine
        steady,   ///< one cubic for the whole call (Partials::cubic)
        moving    ///< w moves: the cubic is made per sample from the harmonic weights
    };

    /** Per-partial inputs that hold for a sub-block. Arrays padded; the ones a case does not use may be null. */
    struct Partials
    {
        // Rotation per sample of both banks: identity (0, 1) above the partials that turn.
        const double* stepSine = nullptr;
        const double* stepCosine = nullptr;
        const double* chorusStepSine = nullptr;
        const double* chorusStepCosine = nullptr;

        // The rotation of a whole sub-block (the step raised to maxSamples) of
        // each bank, where the caller made it with the steps (null: the pass
        // raises the step itself where a call covers a whole sub-block).
        const double* wholeStepSine = nullptr;
        const double* wholeStepCosine = nullptr;
        const double* chorusWholeStepSine = nullptr;
        const double* chorusWholeStepCosine = nullptr;

        // Character: the cubic (steady) or the harmonic weights it is made from (moving).
        Cubic cubic;
        const double* secondWeight = nullptr;
        const double* thirdWeight = nullptr;

        // Target amplitude.
        const float* levelsA = nullptr;     ///< Spectrum A level × partial factor
        const float* levelsB = nullptr;     ///< Spectrum B level × partial factor
        const float* factor = nullptr;      ///< odd/even and tilt factor
        const float* gain = nullptr;        ///< spectral gain (shape steady)
        const float* boost = nullptr;       ///< formant boost (shape steady)
        const float* depth = nullptr;       ///< spectral-envelope depth of each band (shape moving)
        const float* active = nullptr;      ///< 1 where the partial may sound, else 0 (shape steady)
        const float* activeLevel = nullptr; ///< shape moving: 1 where it may sound by its level...
        const float* activeAudible = nullptr; ///< ...or, while a free formant stands, by being audible
        const float* heldA = nullptr;       ///< LFO factors that hold for the sub-block (no master LFO)
        const float* heldB = nullptr;
        const float* bandLevel = nullptr;   ///< "Band Levels" modulation (master LFO per sample)
        const float* bandDepth = nullptr;   ///< master LFO depth of each band (master LFO per sample)
        const float* lfoRows = nullptr;     ///< master LFO value per band, one row of `lfoRowStride` floats per sample
        int lfoRowStride = 0;

        // Shape moving: each band's gains on the sub-block's shape line (see
        // ShapeLine), at the first sample and their step per sample. Given
        // (only where the gains lie on that line, see computeShapeLine), the
        // pass takes every sample's gains on the line instead of working them
        // out; without them (null) it works them out.
        const float* gainFirst = nullptr;
        const float* gainStep = nullptr;
        const float* boostFirst = nullptr;
        const float* boostStep = nullptr;
        // Where the line is a curve (ShapeLine::gainCurve), the gains' term
        // in the square of the sample: null on a straight line.
        const float* gainCurve = nullptr;
        const float* boostCurve = nullptr;

        // Output weights: amplitude × spread gain; during a spread crossfade
        // the gain runs from `spreadFrom` by `spreadStep` × the sample's fade.
        const float* spreadLeft = nullptr;
        const float* spreadRight = nullptr;
        const float* spreadFromLeft = nullptr;
        const float* spreadStepLeft = nullptr;
        const float* spreadFromRight = nullptr;
        const float* spreadStepRight = nullptr;

        /** The partial the arrays start at: a pass over the upper partials alone gets every array from there. */
        int firstPartial = 0;

        float morph = 0.0f;
        float depthA = 0.0f, depthB = 0.0f; ///< master LFO depths on Spectrum A and B
        float baseBandCount = 1.0f;         ///< band count before the envelope (shape moving)
        bool bulkFree = false;              ///< the formant follows the LFO-moved spectra, not the level
    };

    /** Per-sample inputs of a sub-block, indexed by the sample. */
    struct Samples
    {
        // Amplitude smoothing: the one-pole coefficient, 1 before the voice is primed.
        alignas (32) float coefficient[maxSamples] {};
        // The coefficient holds one value over samples [0, coefficientHeldTo), as
        // its writer knows (0 when it does not say): a call within it need not look.
        int coefficientHeldTo = 0;
        // Spread crossfade position, (k + 1) / sub-block length.
        alignas (32) float fade[maxSamples] {};
        // Chorus: dry·main + wet·chorus.
        alignas (32) double dry[maxSamples] {};
        alignas (32) double wet[maxSamples] {};
        // Character: its amount w per sample (always), and while it moves the
        // cubic's terms per sample: norm, norm·w, 3w, −2w, −4w.
        alignas (32) double w[maxSamples] {};
        alignas (32) double norm[maxSamples] {};
        alignas (32) double normW[maxSamples] {};
        alignas (32) double threeW[maxSamples] {};
        alignas (32) double minusTwoW[maxSamples] {};
        alignas (32) double minusFourW[maxSamples] {};
        // Spectral shape while it moves: band count, 1 / max(1, slope), formant
        // scale (16^height − 1, or 0 without a formant), formant centre
        // (position − 1), 1 / width, and whether a free formant makes every
        // audible partial sound.
        alignas (32) float count[maxSamples] {};
        alignas (32) float inverseSlope[maxSamples] {};
        alignas (32) float boostScale[maxSamples] {};
        alignas (32) float centre[maxSamples] {};
        alignas (32) float inverseWidth[maxSamples] {};
        bool formantSounds[maxSamples] {};
        // The shape's inputs lie on a line over samples [0, shapeOnLineTo)
        // (set with the sub-block's shape line); where a call reaches past it,
        // the pass looks itself.
        int shapeOnLineTo = 0;

        // The fast pass's own: the smoothing's decay over a call, (1 − c)^(j + 1)
        // for sample j of the call, and the line's steady lag per unit of slope,
        // −(1 − c) / c, for the coefficient c they were worked out for. A voice's
        // coefficient holds from its first sub-blocks on, so the pass works them
        // out once rather than in every call.
        struct Decay
        {
            alignas (32) float decay[maxSamples] {};
            float lineToLag = 0.0f;
            float coefficient = -1.0f;   ///< none yet
        };
        mutable Decay decay;
    };

    /** The variant of the pass for a call. */
    struct Options
    {
        Character character = Character::none;
        bool chorus = false;         ///< the chorus bank sounds and turns
        bool lfoPerSample = false;   ///< the master LFO moves the targets every sample
        bool shapeMoves = false;     ///< the spectral shape moves every sample
        bool crossfade = false;      ///< the spread gains crossfade over the sub-block
        bool formant = true;         ///< a formant boost may be above 0 (false: every boost is 0)

        /**
            The partials from this one on (counted from the call's first) are
            silent over the call: their amplitudes are 0 and so is each target
            at every sample of the call. The fast pass then sounds only the
            whole groups below (see soundingCount, so those groups take the
            form they take in the whole pass) and only turns the banks above:
            the same sums and oscillators as the whole pass, without the
            per-sample work on partials that add nothing. The exact pass
            sounds every partial.
        */
        int silentFrom = 1 << 30;
    };

    /** The whole groups (a power of 2) the build in use may stop its fast pass after (see soundingCount). */
    int soundingStep() noexcept;

    /** soundingCount where the build in use may stop its pass after whole groups of `step` (its soundingStep). */
    constexpr int soundingCountFor (int step, const Options& options, int count) noexcept
    {
        if (options.silentFrom >= count)
            return count;
        const int whole = (options.silentFrom + step - 1) & -step;
        const int sounding = whole > step ? whole : step;
        return sounding < count ? sounding : count;
    }

    /**
        How many of a call's `count` partials (a padded count) the fast pass
        sounds under options.silentFrom, the rest only turned: up to whole
        groups of the build's own (soundingStep; where the pass chooses its
        oscillators per block of widestGroup, it still judges each block by
        all of the call's partials); at most count, at least one group.
        Partials from there on are not read but for their banks (their shape
        line, say, need not be made).
    */
    inline int soundingCount (const Options& options, int count) noexcept
    {
        return soundingCountFor (soundingStep(), options, count);
    }

    /** Left and right sums per sample of a call. */
    struct Sums
    {
        alignas (32) double left[maxSamples] {};
        alignas (32) double right[maxSamples] {};

        // Working space: two partial sums per side and sample, one vector each.
        alignas (32) double lanes[maxSamples][4][maxLanes] {};

        // Working space between groups' amplitudes and their vectors: the
        // amplitudes per sample of two groups or, while the spread gains
        // crossfade, the weights (amplitude × gain) per sample, vector and side.
        alignas (32) float amplitudes[2][maxSamples][2 * maxLanes] {};
        alignas (32) double weightsLeft[maxSamples][2][maxLanes] {};
        alignas (32) double weightsRight[maxSamples][2][maxLanes] {};

        // Working space of the fast pass: the partial sums per sample and side, one group of floats each.
        alignas (64) float fastLanes[maxSamples][2][widestGroup] {};
    };

    /**
        Renders samples [from, to) of a sub-block (to ≤ maxSamples) for the
        partials [0, count), count a padded count (none: the sums are silent
        and nothing turns): each partial's target, smoothed amplitude, shaped
        oscillator value and weighted share, summed into sums.left[k] and
        sums.right[k]; the oscillators turn one step per
        sample (the chorus bank only with options.chorus), and at the end of
        the call those that turn come back to unit magnitude (see renormalise;
        in the fast pass only where bank.renormalise asks for it).
        Amplitudes heading for silence snap to 0 below 1e-6.

        The pass runs in single precision with the targets taken at the call's
        first and last sample (see PartialKernelsBody.inl); the banks stay in
        double and are turned on exactly between calls. Its difference to the
        double-precision pass with targets every sample is far below hearing
        (the accuracy tests bound it). Where the smoothing coefficient changes
        within the call (the first samples of a note), the exact pass runs.
    */
    void renderPartials (const Bank& bank, const Partials& partials, const Samples& samples, const Options& options,
                         int count, int from, int to, Sums& sums) noexcept;

    /** The double-precision pass with a target every sample; renderPartials uses it where the fast one cannot run. */
    void renderPartialsExact (const Bank& bank, const Partials& partials, const Samples& samples,
                              const Options& options, int count, int from, int to, Sums& sums) noexcept;

    /** A partial pass with renderPartials' contract. */
    using PassFunction = void (*) (const Bank&, const Partials&, const Samples&, const Options&, int, int, int,
                                   Sums&) noexcept;

    /**
        For tests: renders every pass through the given function instead (a
        reference to compare the engine with); nullptr restores the engine's own.
        Not while audio runs.
    */
    void setPassOverride (PassFunction pass) noexcept;

    /** True while a pass override renders every pass (the voice then prepares every input per sample). */
    bool hasPassOverride() noexcept;

    /**
        The voice's output before its gain and pan: normaliser × sum per sample,
        through the voice drive's soft clip tanh(gain·x / headroom)·scale where
        the drive scale is not 0 (scale = headroom / tanh(gain), 0 while the
        drive is off).
    */
    void shapeOutput (const double* sums, const float* normaliser, const float* driveGain, const float* driveScale,
                      float headroom, float* shaped, int length) noexcept;

    /**
        Where computeShapeLine and continueShapeLine write a sub-block's shape
        line, per partial. For the pass: the line's value at the first sample
        and its step per sample, of the gain and of the formant boost apart
        while the formant is free (Partials::bulkFree), else of their sum
        (gain + boost, what the level is multiplied by), and then 0 where the
        partial may not sound (Partials::active's rule for the sub-block).
        Kept for the next sub-block: the line's end, the gain and the boost
        at the last sample (their sum in gainLast while the formant is not free),
        and where the line went on from the one before (continueShapeLine), its
        start in gainBefore and boostBefore alike. Where gainCurve is given
        (computeShapeLine), the line may be a curve: the value at sample k is
        first + (step + curve·k)·k, the curve 0 where the gains go straight.
    */
    struct ShapeLine
    {
        float* gainFirst = nullptr;
        float* gainStep = nullptr;
        float* boostFirst = nullptr;
        float* boostStep = nullptr;
        float* gainLast = nullptr;
        float* boostLast = nullptr;
        float* gainBefore = nullptr;
        float* boostBefore = nullptr;
        float* gainCurve = nullptr;
        float* boostCurve = nullptr;
    };

    /**
        The moving shape's gains and formant boosts of partials [0, count) (a
        padded count, arrays from partials.firstPartial; the values the pass
        works out per sample, the boosts 0 without `formant`) at the
        sub-block's first sample and at sample `last`, as a line (see
        ShapeLine), and true when those halfway (sample last / 2) lie on the
        line between them within 1e-5 of the larger end or of a unit gain:
        then the pass may take every sample's gains on that line. The inputs
        of `samples` are read at these three samples only. One look halfway
        tells for gains that bend one way over the call and for one corner in
        it (either lies off the line halfway by at least half its largest
        distance from it); the caller makes sure nothing moves fast enough to
        bend both ways (see Voice::prepareMovingShape). A narrow formant
        crossing a band, the edge passing one, bend the gains where the
        shape's inputs move on lines, so the line is judged on the gains (on
        their sum where the pass takes the sum).

        With line.gainCurve (and `last` at least 4), a group whose gains lie
        off the line halfway takes the parabola through the three samples
        instead, where the gains at samples last / 4 and 3·last / 4 lie on it
        by the same rule (the inputs of `samples` are then read there too):
        a formant or an edge gliding steadily bends the gains a little, one
        way, over a sub-block, which the parabola follows where the line
        cannot, and the pass need not work out every sample's gains.
        `curved` (where given) tells whether some group took its parabola.
    */
    bool computeShapeLine (const Partials& partials, const Samples& samples, bool formant, int last, int count,
                           const ShapeLine& line, bool* curved = nullptr) noexcept;

    /**
        computeShapeLine for a sub-block that follows one whose line was taken,
        with nothing but the shape's level changed between them (the formant
        as free as before): line.gainLast and line.boostLast hold on entry the
        line's end at the sample before this sub-block, and the line runs from
        there to sample `last` (looked at halfway between, at sample last / 2).
        One evaluation of the gains fewer. The inputs of `samples` are read at
        samples last / 2 and `last` only.

        `throughBefore`: the line before went on from its own sub-block before
        too, over as many samples as this one (line.gainBefore and
        line.boostBefore hold its start), and the caller makes sure the gains
        bend no more than one way over both lines. The gains at this line's
        start, which lie halfway from that start to this line's end, are looked
        at first, by the same rule; where they lie on that longer line, so do
        the gains between, and only a group off it looks at last / 2 too (a
        partial is then off the line where it is off both). One evaluation of
        the gains fewer again where the shape crawls.
    */
    bool continueShapeLine (const Partials& partials, const Samples& samples, bool formant, int last, int count,
                            const ShapeLine& line, bool throughBefore = false) noexcept;

    /** The same inputs for the partials from `first` on (a multiple of 2 × maxLanes, so every array stays aligned). */
    Partials partialsFrom (const Partials& partials, int first) noexcept;

    /** The same bank from partial `first` on. */
    Bank bankFrom (const Bank& bank, int first) noexcept;

    /** Brings partials [0, count) back to unit magnitude (one Newton step toward 1/|z|); any count. */
    void renormalise (double* sine, double* cosine, int count) noexcept;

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

    /** The builds of the partial pass. */
    enum class InstructionSet
    {
        baseline,   ///< SSE2, every x86-64 processor
        avx2,       ///< AVX2 with FMA
        avx512      ///< AVX-512 (F, VL, DQ, BW) with AVX2 and FMA; its exact pass is the AVX2 one
    };

    /**
        The build in use: the widest the processor supports, or the one
        TESSAVIN_INSTRUCTION_SET names (see InstructionSetChoice), unless a
        test chose another.
    */
    InstructionSet getInstructionSet() noexcept;

    /** True when this processor can run the build. */
    bool isSupported (InstructionSet set) noexcept;

    /** Switches the build (for tests that compare them); an unsupported one leaves the choice alone. Not while audio runs. */
    void setInstructionSet (InstructionSet set) noexcept;
}
