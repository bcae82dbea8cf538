#pragma once

// LFO shapes as pure functions of a phase in cycles.
//
// Only the fractional part of the phase picks the point in the cycle; its
// integer part numbers the cycle, which is what the random shapes draw their
// values from. A phase that keeps growing therefore gives a new random value
// every cycle, and the same phase and seed always give the same value: random
// LFOs are repeatable from one render to the next, and the editor can draw
// exactly what the voices play.

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace LfoShapes
{
    constexpr int numDrawnPoints = 128;
    constexpr int numSteps = 16;
    constexpr int minSteps = 2;

    /** Shape codes: the waveform item + 1. */
    enum Code : int { sine = 1, triangle, saw, square, random, sampleAndHold, drawn, stepped, ramped };
}

/**
    A value in [−1, 1) for a step number and a seed. The mixing steps are the
    SplitMix64 finaliser without its last shift, fed with (seed + 1) and the step
    through two odd constants; the top 24 bits become the value.
*/
float hashedRandom (std::int64_t step, int seed) noexcept;

/**
    The random values around the cycle a random shape was last evaluated in.
    A memo, not state: the values are a pure function of the cycle and the seed,
    so a cached evaluation equals an uncached one bit for bit. It only spares
    the hashing while a run of phases stays in one cycle (one per LFO cycle,
    where a plain evaluation hashes four times per sample).
*/
struct LfoCycleCache
{
    std::int64_t cycle = std::numeric_limits<std::int64_t>::min();
    int seed = 0;
    std::array<float, 4> values {};   ///< hashedRandom of cycle − 1 .. cycle + 2
};

/** The analytic shapes (codes 1 to 6; any other code gives the sine) at a phase in cycles. */
float getLfoShapeValue (int shapeCode, double phase, int seed) noexcept;

/** The same, reusing the random values of the cache's cycle when it matches. */
float getLfoShapeValue (int shapeCode, double phase, int seed, LfoCycleCache& cache) noexcept;

/** True for the shapes computed without random values or tables: sine, triangle, saw, square and unknown codes (the sine). */
inline bool isPlainLfoShape (int shapeCode) noexcept
{
    return shapeCode < LfoShapes::random || shapeCode > LfoShapes::ramped;
}

/** True for the shapes whose values come from random values seeded per element (Random and S&H). */
inline bool lfoShapeReadsSeed (int shapeCode) noexcept
{
    return shapeCode == LfoShapes::random || shapeCode == LfoShapes::sampleAndHold;
}

/**
    getLfoShapeValue at many phases at once, bit for bit: out[i] is the value at
    phases[i] with the seed firstSeed + i · seedStep and, when caches is not
    null, the cycle cache caches[i]. The plain shapes run as one vector loop.
*/
void getLfoShapeValues (int shapeCode, const double* phases, int firstSeed, int seedStep, LfoCycleCache* caches,
                        float* out, int count) noexcept;

/**
    Adds a plain-shaped LFO to each band's level: levels[b] += value · depth,
    with the value getLfoShapeValue gives (bit for bit) at the band's phase
    ratio[b] · advance + start[b] + position[b]. Bands whose bandDepth[b] is 0
    keep their level. One vector loop from the phases to the levels.
*/
void addPlainLfoToBands (int shapeCode, double advance, const float* ratio, const double* start, const float* position,
                         const float* bandDepth, float depth, float* levels, int count) noexcept;

/**
    Sines per band, turned on by one step and added to the bands' levels: when
    `turn`, each (sine[b], cosine[b]) is turned by (turnSine[b], turnCosine[b]);
    then levels[b] += sine[b] · depth, except where bandDepth[b] is 0. count is
    a multiple of 8 (the arrays padded to it). A sine LFO's bands move by the
    same angle every sub-block, so a turn replaces evaluating the shape.
*/
void turnSineOntoBands (float* sine, float* cosine, const float* turnSine, const float* turnCosine,
                        const float* bandDepth, float depth, float* levels, int count, bool turn) noexcept;

/** Up to three sine LFOs' bands for turnSinesOntoBands, in their order, all turning or none. */
struct TurnedBandSines
{
    static constexpr int most = 3;
    int count = 0;
    bool turn = false;
    float* sine[most];
    float* cosine[most];
    const float* turnSine[most];
    const float* turnCosine[most];
    float depth[most];
};

/**
    turnSineOntoBands for each of the LFOs one after another, bit for bit, in
    one pass: a voice with several sine LFOs on its bands loads and stores the
    levels once for all of them.
*/
void turnSinesOntoBands (const TurnedBandSines& lfos, const float* bandDepth, float* levels, int count) noexcept;

/**
    Sample-major rows of a plain shape, bit for bit as getLfoShapeValue gives them:
    frame[i · rowStride + b] is the value at start[b] + i · step[b], for the
    columns first ≤ b < last and the rows 0 ≤ i < length. One vector loop across
    the columns per row.
*/
void fillPlainLfoFrame (int shapeCode, const double* start, const double* step, int first, int last, int length,
                        float* frame, int rowStride) noexcept;

/**
    fillPlainLfoFrame's sine within rounding, by turning rather than evaluating
    the shape: each column's sine and cosine at its start are turned on by its
    step row by row in double precision, and each row rounded to float: the
    true sine rounded once, for any length, where the shape's float series is
    about one float step of 1 from it; at a fraction of the cost. Phases
    the shape would not read exactly (not finite, or near largestPhase) take
    fillPlainLfoFrame.
*/
void fillTurnedSineFrame (const double* start, const double* step, int first, int last, int length, float* frame,
                          int rowStride) noexcept;

/**
    The turns fillTurnedSineFrame works out per column (the sine and cosine
    of each step), kept from one frame to the next: a column whose step is
    the same, bit for bit, takes its turn from here instead of the library.
*/
struct TurnedSineSteps
{
    static constexpr int columns = 64;   ///< columns from 0 up to this are kept
    std::array<double, columns> step {}, sine {}, cosine {};
    std::array<bool, columns> valid {};
};

/** fillTurnedSineFrame, keeping the columns' turns in `steps` (the same frame, bit for bit). */
void fillTurnedSineFrame (const double* start, const double* step, int first, int last, int length, float* frame,
                          int rowStride, TurnedSineSteps& steps) noexcept;

/**
    One point of a drawn or stepped LFO shape. The editor writes points while
    the audio thread reads them, one point at a time: a relaxed 32-bit atomic
    is never torn and costs a plain load.
*/
class LfoShapePoint
{
public:
    LfoShapePoint (float v = 0.0f) noexcept : value (v) {}
    LfoShapePoint (const LfoShapePoint& other) noexcept : value (other.load()) {}
    LfoShapePoint& operator= (const LfoShapePoint& other) noexcept { store (other.load()); return *this; }
    LfoShapePoint& operator= (float v) noexcept { store (v); return *this; }

    operator float() const noexcept { return load(); }
    float load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (float v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<float> value;
};

/** A drawn shape's points and a stepped shape's steps, as the processor keeps them per LFO. */
using DrawnLfoShape = std::array<LfoShapePoint, LfoShapes::numDrawnPoints>;
using SteppedLfoShape = std::array<LfoShapePoint, LfoShapes::numSteps>;

/** A drawn shape at a phase in cycles: straight between the points, the last blending into the first. */
float getDrawnLfoValue (const DrawnLfoShape& points, double phase) noexcept;

/** getDrawnLfoValue at `count` phases. */
void getDrawnLfoValues (const DrawnLfoShape& points, const double* phases, float* out, int count) noexcept;

/** The first stepCount (2..16) steps of a stepped shape at a phase in cycles, held, or ramped toward the next step. */
float getSteppedLfoValue (const SteppedLfoShape& steps, int stepCount, double phase, bool ramped) noexcept;

/** getSteppedLfoValue at `count` phases. */
void getSteppedLfoValues (const SteppedLfoShape& steps, int stepCount, bool ramped, const double* phases, float* out,
                          int count) noexcept;

/**
    A drawn or stepped shape's points copied for the vector loops: `count`
    points (the 128 drawn ones, or 2 to 16 steps), then the first again, so
    that every point's successor is the next one in the array. The voices copy
    their LFOs' shapes once per block and read the copies.
*/
struct LfoShapeTable
{
    int count = LfoShapes::numDrawnPoints;
    std::array<float, LfoShapes::numDrawnPoints + 1> points {};

    /** The 128 points of a drawn shape. */
    void copyDrawn (const DrawnLfoShape& shape) noexcept;

    /** The first stepCount steps of a stepped shape (the count clamped to 2..16). */
    void copySteps (const SteppedLfoShape& steps, int stepCount) noexcept;

    /** The shape at a phase in cycles, as getDrawnLfoValue and getSteppedLfoValue give it: held, or straight between the points. */
    float valueAt (double phase, bool straight) const noexcept;
};

/**
    The memo the vector loops keep for the random and table shapes, for up to
    `capacity` elements, in columns: each element's cycle and, for the random
    shapes (as LfoCycleCache), the terms of the shape in that cycle, which are
    a pure function of the cycle and the seed. Element i has the seed
    firstSeed + i · seedStep. A loop with the memo gives what one without it
    gives; it only spares the cycle's split and hashing while an element
    stays in one cycle.
*/
struct LfoCycleColumns
{
    static constexpr int capacity = 64;

    alignas (64) std::array<double, capacity> cycle;                 ///< NaN where nothing is held
    alignas (64) std::array<std::array<float, capacity>, 4> terms {};
    int shapeCode = 0, firstSeed = 0, seedStep = 0;                  ///< what the held terms are for

    LfoCycleColumns() noexcept { forget (0, 0, 0); }

    /** Drops every held cycle; the terms to come are for this shape and these seeds. */
    void forget (int newShapeCode, int newFirstSeed, int newSeedStep) noexcept;
};

/** Any LFO shape as the vector loops take it: its code and what the code reads besides the phase. */
struct LfoShapeSource
{
    int shapeCode = LfoShapes::sine;
    const LfoShapeTable* table = nullptr;   ///< the points the drawn, stepped and ramped codes read
    LfoCycleColumns* cycles = nullptr;      ///< the loops' memo for the random and table codes (none: one plain call per value)
    int firstSeed = 0, seedStep = 0;        ///< element i's seed is firstSeed + i · seedStep
};

/**
    Any shape added to each band's level: levels[b] += value · depth, where the
    value is what getLfoShapeValue (the random and plain codes, with element b's
    seed) or getDrawnLfoValue and getSteppedLfoValue (the table codes, on the
    source's table) give, bit for bit, at the band's phase ratio[b] · advance +
    start[b] + position[b]. Bands whose bandDepth[b] is 0 keep their level.
    One vector loop across the bands; count ≤ LfoCycleColumns::capacity.
*/
void addLfoToBands (const LfoShapeSource& shape, double advance, const float* ratio, const double* start,
                    const float* position, const float* bandDepth, float depth, float* levels, int count) noexcept;

/**
    The values addLfoToBands adds, bit for bit: values[b] is band b's value at
    its phase ratio[b] · advance + start[b] + position[b], for b < count
    (count ≤ LfoCycleColumns::capacity for the random and table codes). With
    addLfoValuesToBands, one set of values serves every voice whose bands sit
    at the same phases: a shared LFO's.
*/
void getLfoBandValues (const LfoShapeSource& shape, double advance, const float* ratio, const double* start,
                       const float* position, float* values, int count) noexcept;

/**
    levels[b] += values[b] · depth, except where bandDepth[b] is 0: with the
    values of getLfoBandValues, what addLfoToBands gives, bit for bit.
*/
void addLfoValuesToBands (const float* values, const float* bandDepth, float depth, float* levels, int count) noexcept;

/**
    fillPlainLfoFrame for any shape, bit for bit as addLfoToBands names the
    values: column b holds element b's values (its seed, its memo) at
    start[b] + i · step[b]. A step shape thus steps at the very sample where
    its phase crosses into the next step. last ≤ LfoCycleColumns::capacity.
*/
void fillLfoFrame (const LfoShapeSource& shape, const double* start, const double* step, int first, int last,
                   int length, float* frame, int rowStride) noexcept;

/**
    A plain shape along a row, bit for bit as getLfoShapeValue gives it:
    row[i] is the value at start + i · step for i < count. One vector loop.
*/
void fillPlainLfoRow (int shapeCode, double start, double step, float* row, int count) noexcept;
