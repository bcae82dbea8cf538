// The plain LFO shapes (sine, triangle, saw, square) and the loops that
// evaluate many phases at once, written once and compiled once per
// instruction set: Lfo.cpp includes this file inside a namespace that defines
//   D          a vector of doubles (lanes of them),
//   F          a vector of twice as many floats,
//   DM, FM     the masks their comparisons give,
//   floorD     the floor per lane, exact for |x| < 2^51 and never −0,
//   toFloats   two D → one F, lane by lane,
//   narrow     two D masks → one F mask, lane by lane,
//   loadWide   lanes floats → one D,
//   anyLane, allLanes   whether a D mask holds any lane, every lane,
//   both, either, firstOnly   a and b, a or b, a and not b, of two D masks,
//   indexes    two D of whole numbers → one FM of ints, lane by lane,
//   lookUpSixteen  table[index] per lane of an FM, for indexes below 16,
//   lookUpPairs    table[i] and table[i + 1] per lane, for whole numbers i in two D,
//   NarrowF, NarrowFM  the vector (and mask) the band turns take past the last
//                  whole F: F itself where a build has no narrower one.
//
// The vector forms run the scalar forms' float and double operations in the
// same order, lane by lane, and no build fuses multiply-adds (AVX2 is built
// without FMA, AVX-512 with contraction off): a loop gives the scalar values
// bit for bit. The scalar forms here are the ones getLfoShapeValue uses.

/** Shapes smooth their edges over this part of the cycle, so no LFO clicks. */
constexpr double edge = 0.03;

/** Phases this far from 0 have lost their fraction anyway; they count as 0. */
constexpr double largestPhase = 1.0e15;

/** The phases one pass of a loop takes: one F of values. */
constexpr int width = 2 * lanes;

//==============================================================================
// Scalar forms.

/**
    The floor of x for |x| < 2^51: adding and taking away 1.5 · 2^52 rounds to
    the nearest whole number. Exact, without a library call on the baseline
    instruction set and without branches.
*/
[[gnu::always_inline]] inline double floorOf (double x) noexcept
{
    constexpr double magic = 6755399441055744.0;
    const double nearest = (x + magic) - magic;
    return nearest > x ? nearest - 1.0 : nearest;
}

/**
    The position 0 ≤ c < 1 of a phase in its cycle; 0 for phases beyond
    largestPhase and for NaN. A tiny negative phase gives c = 1 after rounding:
    that is the next cycle's start, 0.
*/
[[gnu::always_inline]] inline double cyclePosition (double phase) noexcept
{
    if (! (std::abs (phase) < largestPhase))
        return 0.0;

    const double c = phase - floorOf (phase);
    return c >= 1.0 ? 0.0 : c;
}

[[gnu::always_inline]] inline float smoothStep (double x) noexcept
{
    const auto f = (float) x;
    return (3.0f - 2.0f * f) * f * f;
}

/** The odd Taylor series of sin(πt) to the 13th power, for |t| ≤ 0.5. */
template <typename T>
[[gnu::always_inline]] inline T sineSeries (T t) noexcept
{
    const T x = juce::MathConstants<float>::pi * t;
    const T x2 = x * x;
    T p = x2 * (1.0f / 6227020800.0f) - 1.0f / 39916800.0f;
    p = p * x2 + 1.0f / 362880.0f;
    p = p * x2 - 1.0f / 5040.0f;
    p = p * x2 + 1.0f / 120.0f;
    p = p * x2 - 1.0f / 6.0f;
    return x + x * x2 * p;
}

/**
    sin(2πc) for 0 ≤ c < 1 within about 1e-7, without a library call: the sine
    is the default shape of every band's master LFO, evaluated per band and
    sample. The cycle is folded onto πt with |t| ≤ 0.5, where the Taylor series
    to the 13th power is exact to float precision.
*/
[[gnu::always_inline]] inline float sineOfCycle (double c) noexcept
{
    const auto u = (float) (2.0 * (c >= 0.5 ? c - 1.0 : c));
    const float t = u > 0.5f ? 1.0f - u : (u < -0.5f ? -1.0f - u : u);
    return sineSeries (t);
}

[[gnu::always_inline]] inline float triangleOfCycle (double c) noexcept
{
    return 1.0f - 4.0f * std::abs ((float) c - 0.5f);
}

/** Falls from 1 to −0.94, then returns to 1 smoothly in the last 3%. */
[[gnu::always_inline]] inline float sawOfCycle (double c) noexcept
{
    if (c < 1.0 - edge)
        return 1.0f - 2.0f * (float) c;
    return 1.94f * smoothStep ((c - (1.0 - edge)) / edge) - 0.94f;
}

/** 1 for the first half, −1 for the second, each edge smoothed over 3% of the cycle. */
[[gnu::always_inline]] inline float squareOfCycle (double c) noexcept
{
    if (c < 0.5 - edge)
        return 1.0f;
    if (c < 0.5)
        return 1.0f - 2.0f * smoothStep ((c - (0.5 - edge)) / edge);
    if (c < 1.0 - edge)
        return -1.0f;
    return 2.0f * smoothStep ((c - (1.0 - edge)) / edge) - 1.0f;
}

//==============================================================================
// Vector forms: the same operations per lane, choosing by masks.

[[gnu::always_inline]] inline D splatD (double x) noexcept { return D {} + x; }
[[gnu::always_inline]] inline F splatF (float x) noexcept { return F {} + x; }

[[gnu::always_inline]] inline D loadD (const double* p) noexcept
{
    D v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline F loadF (const float* p) noexcept
{
    F v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void storeF (float* p, F v) noexcept { __builtin_memcpy (p, &v, sizeof (v)); }

/** m ? x : 0 per lane. */
[[gnu::always_inline]] inline D keepD (DM m, D x) noexcept { return (D) (m & (DM) x); }

/**
    cyclePosition per lane, except that a tiny negative phase may give 1 in
    place of 0: for the shapes whose vector form gives the same at 1 as at 0.
*/
[[gnu::always_inline]] inline D cyclePositionsUpToOne (D phase) noexcept
{
    const D magnitude = (D) ((DM) phase & 0x7fffffffffffffffLL);
    return keepD ((DM) (magnitude < largestPhase), phase - floorD (phase));
}

/** cyclePosition per lane. */
[[gnu::always_inline]] inline D cyclePositions (D phase) noexcept
{
    const D c = cyclePositionsUpToOne (phase);
    return keepD ((DM) (c < 1.0), c);
}

[[gnu::always_inline]] inline F smoothSteps (F f) noexcept { return (3.0f - 2.0f * f) * f * f; }

/** c − 1 where c ≥ 0.5, doubled; c − 0 is c exactly, so this is the scalar form's choice. */
[[gnu::always_inline]] inline D twiceCentred (D c) noexcept
{
    return 2.0 * (c - keepD ((DM) (c >= 0.5), splatD (1.0)));
}

/** The phases ratio · advance + start + position of the 2 · lanes bands from b, as two vectors of doubles. */
[[gnu::always_inline]] inline void bandPhasesFrom (int b, double advance, const float* ratio, const double* start,
                                                   const float* position, D& low, D& high) noexcept
{
    low = loadWide (ratio + b) * advance + loadD (start + b) + loadWide (position + b);
    high = loadWide (ratio + b + lanes) * advance + loadD (start + b + lanes) + loadWide (position + b + lanes);
}

/** The series' argument t per lane, as sineOfCycle folds it. */
[[gnu::always_inline]] inline F sineArguments (D low, D high) noexcept
{
    const F u = toFloats (twiceCentred (low), twiceCentred (high));
    return (FM) (u > 0.5f) ? 1.0f - u : ((FM) (u < -0.5f) ? -1.0f - u : u);
}

[[gnu::always_inline]] inline F sinesOfCycles (D low, D high) noexcept
{
    return sineSeries (sineArguments (low, high));
}

[[gnu::always_inline]] inline F trianglesOfCycles (D low, D high) noexcept
{
    const F d = toFloats (low, high) - 0.5f;
    const F magnitude = (F) ((FM) d & 0x7fffffff);
    return 1.0f - 4.0f * magnitude;
}

[[gnu::always_inline]] inline F sawsOfCycles (D low, D high) noexcept
{
    const F falling = 1.0f - 2.0f * toFloats (low, high);
    const F rising = 1.94f * smoothSteps (toFloats ((low - (1.0 - edge)) / edge, (high - (1.0 - edge)) / edge)) - 0.94f;
    return narrow ((DM) (low < 1.0 - edge), (DM) (high < 1.0 - edge)) ? falling : rising;
}

[[gnu::always_inline]] inline F squaresOfCycles (D low, D high) noexcept
{
    const F down = 1.0f - 2.0f * smoothSteps (toFloats ((low - (0.5 - edge)) / edge, (high - (0.5 - edge)) / edge));
    const F up = 2.0f * smoothSteps (toFloats ((low - (1.0 - edge)) / edge, (high - (1.0 - edge)) / edge)) - 1.0f;
    const FM beforeFall = narrow ((DM) (low < 0.5 - edge), (DM) (high < 0.5 - edge));
    const FM beforeHalf = narrow ((DM) (low < 0.5), (DM) (high < 0.5));
    const FM beforeRise = narrow ((DM) (low < 1.0 - edge), (DM) (high < 1.0 - edge));
    return beforeFall ? splatF (1.0f) : (beforeHalf ? down : (beforeRise ? splatF (-1.0f) : up));
}

// Each shape gives one value (one), a vector of them (many), and many in two
// steps for the loops that run two passes: begin, from the cycle positions
// that positions gives to a float per lane, then finish.

struct SineShape
{
    static float one (double c) noexcept { return sineOfCycle (c); }
    [[gnu::always_inline]] static F many (D low, D high) noexcept { return sinesOfCycles (low, high); }
    [[gnu::always_inline]] static F begin (D low, D high) noexcept { return sineArguments (low, high); }
    // 2 · (1 − 1) and 2 · (0 − 0) are both +0: the position 1 needs no wrap.
    [[gnu::always_inline]] static D positions (D phase) noexcept { return cyclePositionsUpToOne (phase); }
    [[gnu::always_inline]] static F finish (F t) noexcept { return sineSeries (t); }
};

struct TriangleShape
{
    static float one (double c) noexcept { return triangleOfCycle (c); }
    [[gnu::always_inline]] static F many (D low, D high) noexcept { return trianglesOfCycles (low, high); }
    [[gnu::always_inline]] static F begin (D low, D high) noexcept { return trianglesOfCycles (low, high); }
    [[gnu::always_inline]] static D positions (D phase) noexcept { return cyclePositions (phase); }
    [[gnu::always_inline]] static F finish (F value) noexcept { return value; }
};

struct SawShape
{
    static float one (double c) noexcept { return sawOfCycle (c); }
    [[gnu::always_inline]] static F many (D low, D high) noexcept { return sawsOfCycles (low, high); }
    [[gnu::always_inline]] static F begin (D low, D high) noexcept { return sawsOfCycles (low, high); }
    [[gnu::always_inline]] static D positions (D phase) noexcept { return cyclePositions (phase); }
    [[gnu::always_inline]] static F finish (F value) noexcept { return value; }
};

struct SquareShape
{
    static float one (double c) noexcept { return squareOfCycle (c); }
    [[gnu::always_inline]] static F many (D low, D high) noexcept { return squaresOfCycles (low, high); }
    [[gnu::always_inline]] static F begin (D low, D high) noexcept { return squaresOfCycles (low, high); }
    [[gnu::always_inline]] static D positions (D phase) noexcept { return cyclePositions (phase); }
    [[gnu::always_inline]] static F finish (F value) noexcept { return value; }
};

//==============================================================================
// The loops: whole vectors, then the rest one at a time.

template <typename Shape>
[[gnu::always_inline]] inline void shapeAtPhases (const double* phases, float* out, int count) noexcept
{
    if (count < width)
    {
        for (int i = 0; i < count; ++i)
            out[i] = Shape::one (cyclePosition (phases[i]));
        return;
    }

    // Whole vectors, and the rest as one more vector ending at count (its
    // first lanes repeat values already written), in two passes over up to
    // `chunk` vectors, as in shapeOntoBands.
    const int vectors = count / width;
    const int total = vectors + (vectors * width < count ? 1 : 0);
    const auto indexOf = [=] (int v) { return v < vectors ? v * width : count - width; };

    constexpr int chunk = 8;
    F arguments[chunk];
    for (int v = 0; v < total; v += chunk)
    {
        const int n = std::min (chunk, total - v);
        for (int j = 0; j < n; ++j)
        {
            const int i = indexOf (v + j);
            arguments[j] = Shape::begin (Shape::positions (loadD (phases + i)), Shape::positions (loadD (phases + i + lanes)));
        }
        for (int j = 0; j < n; ++j)
            storeF (out + indexOf (v + j), Shape::finish (arguments[j]));
    }
}

template <typename Shape>
[[gnu::always_inline]] inline void shapeAlongRow (double start, double step, float* out, int count) noexcept
{
    D index {};
    for (int k = 0; k < lanes; ++k)
        index[k] = (double) k;

    int i = 0;
    for (; i + width <= count; i += width)
    {
        const D low = index + (double) i, high = index + (double) (i + lanes);
        storeF (out + i, Shape::many (cyclePositions (start + low * step), cyclePositions (start + high * step)));
    }
    for (; i < count; ++i)
        out[i] = Shape::one (cyclePosition (start + (double) i * step));
}

template <typename Shape>
[[gnu::always_inline]] inline void shapeIntoFrame (const double* start, const double* step, int first, int last,
                                                   int length, float* frame, int rowStride) noexcept
{
    // Whole vectors of columns from first on, then, where the columns span a
    // vector, the rest as one more ending at last (its first lanes write the
    // values already there again); columns short of a vector one at a time.
    const int vectors = (last - first) / width;
    const bool tail = vectors > 0 && first + vectors * width < last;
    const int total = vectors + (tail ? 1 : 0);
    const int oneByOne = vectors > 0 ? last : first;
    const auto columnOf = [=] (int v) { return v < vectors ? first + v * width : last - width; };

    for (int i = 0; i < length; ++i)
    {
        const auto index = (double) i;
        float* row = frame + (size_t) i * (size_t) rowStride;

        // Two passes over up to `chunk` vectors, as in shapeOntoBands.
        constexpr int chunk = 8;
        F arguments[chunk];

        for (int v = 0; v < total; v += chunk)
        {
            const int n = std::min (chunk, total - v);
            for (int j = 0; j < n; ++j)
            {
                const int at = columnOf (v + j);
                const D low = loadD (start + at) + index * loadD (step + at);
                const D high = loadD (start + at + lanes) + index * loadD (step + at + lanes);
                arguments[j] = Shape::begin (Shape::positions (low), Shape::positions (high));
            }
            for (int j = 0; j < n; ++j)
                storeF (row + columnOf (v + j), Shape::finish (arguments[j]));
        }
        for (int b = oneByOne; b < last; ++b)
            row[b] = Shape::one (cyclePosition (start[b] + index * step[b]));
    }
}

template <typename Shape>
[[gnu::always_inline]] inline void shapeOntoBands (double advance, const float* ratio, const double* start,
                                                   const float* position, const float* bandDepth, float depth,
                                                   float* levels, int count) noexcept
{
    if (count < width)
    {
        for (int b = 0; b < count; ++b)
        {
            const float value = Shape::one (cyclePosition ((double) ratio[b] * advance + start[b] + (double) position[b]));
            levels[b] = bandDepth[b] == 0.0f ? levels[b] : levels[b] + value * depth;
        }
        return;
    }

    const auto beginAt = [=] (int b)
    {
        D low, high;
        bandPhasesFrom (b, advance, ratio, start, position, low, high);
        return Shape::begin (Shape::positions (low), Shape::positions (high));
    };

    // Two passes over up to `chunk` vectors at a time: the phases to the
    // shape's float argument, then the rest of the shape and the levels. One
    // pass through all of it is a chain of dependent steps too long for the
    // processor to overlap more than about two vectors; the two shorter
    // chains let it overlap many. The values are the same.
    constexpr int chunk = 8;
    F arguments[chunk + 1];
    const int whole = count - count % width;
    const int tailStart = count - width;

    for (int b = 0;;)
    {
        const int n = std::min (chunk, (whole - b) / width);
        const bool last = b + n * width == whole;
        const bool withTail = last && whole < count;

        for (int j = 0; j < n; ++j)
            arguments[j] = beginAt (b + j * width);
        // The rest as one more vector ending at count.
        if (withTail)
            arguments[n] = beginAt (tailStart);

        for (int j = 0; j < n; ++j)
        {
            const int at = b + j * width;
            const F held = loadF (levels + at);
            const F moved = held + Shape::finish (arguments[j]) * depth;
            storeF (levels + at, (FM) (loadF (bandDepth + at) == 0.0f) ? held : moved);
        }

        // Its bands past the whole vectors one at a time: a vector load of
        // levels overlapping the last vector store would wait for that store.
        if (withTail)
        {
            float values[width];
            storeF (values, Shape::finish (arguments[n]));
            for (int i = whole; i < count; ++i)
                levels[i] = bandDepth[i] == 0.0f ? levels[i] : levels[i] + values[i - tailStart] * depth;
        }

        b += n * width;
        if (last)
            break;
    }
}

/** The values shapeOntoBands adds to the levels, into values (see getLfoBandValues). */
template <typename Shape>
[[gnu::always_inline]] inline void shapeBandValues (double advance, const float* ratio, const double* start,
                                                    const float* position, float* values, int count) noexcept
{
    if (count < width)
    {
        for (int b = 0; b < count; ++b)
            values[b] = Shape::one (cyclePosition ((double) ratio[b] * advance + start[b] + (double) position[b]));
        return;
    }

    const auto beginAt = [=] (int b)
    {
        D low, high;
        bandPhasesFrom (b, advance, ratio, start, position, low, high);
        return Shape::begin (Shape::positions (low), Shape::positions (high));
    };

    // In two passes over up to `chunk` vectors, as shapeOntoBands; the rest
    // as one more vector ending at count.
    constexpr int chunk = 8;
    F arguments[chunk];
    const int whole = count - count % width;
    for (int b = 0; b < whole; b += chunk * width)
    {
        const int n = std::min (chunk, (whole - b) / width);
        for (int j = 0; j < n; ++j)
            arguments[j] = beginAt (b + j * width);
        for (int j = 0; j < n; ++j)
            storeF (values + b + j * width, Shape::finish (arguments[j]));
    }
    if (whole < count)
        storeF (values + count - width, Shape::finish (beginAt (count - width)));
}

/** The plain shape's values at the bands' phases (see getLfoBandValues). */
void plainBandValues (int shapeCode, double advance, const float* ratio, const double* start, const float* position,
                      float* values, int count) noexcept
{
    switch (shapeCode)
    {
        case LfoShapes::triangle: shapeBandValues<TriangleShape> (advance, ratio, start, position, values, count); break;
        case LfoShapes::saw:      shapeBandValues<SawShape> (advance, ratio, start, position, values, count); break;
        case LfoShapes::square:   shapeBandValues<SquareShape> (advance, ratio, start, position, values, count); break;
        default:                  shapeBandValues<SineShape> (advance, ratio, start, position, values, count); break;
    }
}

/** levels[b] += values[b] · depth where bandDepth[b] is not 0 (see addLfoValuesToBands). */
void valuesOntoBands (const float* values, const float* bandDepth, float depth, float* levels, int count) noexcept
{
    int b = 0;
    for (; b + width <= count; b += width)
    {
        const F held = loadF (levels + b);
        const F moved = held + loadF (values + b) * depth;
        storeF (levels + b, (FM) (loadF (bandDepth + b) == 0.0f) ? held : moved);
    }
    for (; b < count; ++b)
        levels[b] = bandDepth[b] == 0.0f ? levels[b] : levels[b] + values[b] * depth;
}

/** The plain shape added to the bands' levels at their phases (see addPlainLfoToBands). */
void plainOntoBands (int shapeCode, double advance, const float* ratio, const double* start, const float* position,
                     const float* bandDepth, float depth, float* levels, int count) noexcept
{
    switch (shapeCode)
    {
        case LfoShapes::triangle: shapeOntoBands<TriangleShape> (advance, ratio, start, position, bandDepth, depth, levels, count); break;
        case LfoShapes::saw:      shapeOntoBands<SawShape> (advance, ratio, start, position, bandDepth, depth, levels, count); break;
        case LfoShapes::square:   shapeOntoBands<SquareShape> (advance, ratio, start, position, bandDepth, depth, levels, count); break;
        default:                  shapeOntoBands<SineShape> (advance, ratio, start, position, bandDepth, depth, levels, count); break;
    }
}

/** out[i] = the plain shape at phases[i]. */
void plainAtPhases (int shapeCode, const double* phases, float* out, int count) noexcept
{
    switch (shapeCode)
    {
        case LfoShapes::triangle: shapeAtPhases<TriangleShape> (phases, out, count); break;
        case LfoShapes::saw:      shapeAtPhases<SawShape> (phases, out, count); break;
        case LfoShapes::square:   shapeAtPhases<SquareShape> (phases, out, count); break;
        default:                  shapeAtPhases<SineShape> (phases, out, count); break;
    }
}

/** out[i] = the plain shape at start + i · step. */
void plainAlongRow (int shapeCode, double start, double step, float* out, int count) noexcept
{
    switch (shapeCode)
    {
        case LfoShapes::triangle: shapeAlongRow<TriangleShape> (start, step, out, count); break;
        case LfoShapes::saw:      shapeAlongRow<SawShape> (start, step, out, count); break;
        case LfoShapes::square:   shapeAlongRow<SquareShape> (start, step, out, count); break;
        default:                  shapeAlongRow<SineShape> (start, step, out, count); break;
    }
}

/** frame[i · rowStride + b] = the plain shape at start[b] + i · step[b], for first ≤ b < last and i < length. */
void plainIntoFrame (int shapeCode, const double* start, const double* step, int first, int last, int length,
                     float* frame, int rowStride) noexcept
{
    switch (shapeCode)
    {
        case LfoShapes::triangle: shapeIntoFrame<TriangleShape> (start, step, first, last, length, frame, rowStride); break;
        case LfoShapes::saw:      shapeIntoFrame<SawShape> (start, step, first, last, length, frame, rowStride); break;
        case LfoShapes::square:   shapeIntoFrame<SquareShape> (start, step, first, last, length, frame, rowStride); break;
        default:                  shapeIntoFrame<SineShape> (start, step, first, last, length, frame, rowStride); break;
    }
}

#include "engine/dsp/LfoBandTurnsBody.inl"

/** Up to three sine LFOs turned onto the bands' levels in one pass (see turnSinesOntoBands). */
void turnOntoBands (const TurnedBandSines& lfos, const float* bandDepth, float* levels, int count) noexcept
{
    const int whole = count / width * width;
    turnOntoBandsOf<F, FM> (lfos, bandDepth, levels, 0, whole);

    constexpr int narrowLanes = (int) (sizeof (NarrowF) / sizeof (float));
    if (narrowLanes < width)
        turnOntoBandsOf<NarrowF, NarrowFM> (lfos, bandDepth, levels, whole, count / narrowLanes * narrowLanes);
}

//==============================================================================
// Sines turned row by row (see fillTurnedSineFrame).

/**
    sin (2πc) and cos (2πc) in double precision, c the place of each phase in
    its cycle (cyclePosition), within about one unit in the last place; count
    a multiple of lanes. The nearest quarter cycle q/4 is taken off exactly
    (c − q/4 is exact for |c − q/4| ≤ 1/8), the rest, at most π/4, goes
    through the minimax series of the sine and the cosine, and the quarter
    swaps and signs the results. The same operations in every build, none
    fused: the same bits.
*/
void sinesAndCosinesAtPhases (const double* phases, double* sines, double* cosines, int count) noexcept
{
    constexpr double shifter = 6755399441055744.0;   // 1.5 · 2^52: adding it rounds to a whole number
    for (int k = 0; k < count; k += lanes)
    {
        const D c = cyclePositions (loadD (phases + k));
        const D shifted = c * 4.0 + shifter;
        const D q = shifted - shifter;
        const D x = (c - q * 0.25) * (2.0 * juce::MathConstants<double>::pi);
        const D z = x * x;

        D ps = z * 1.58962301576546568060e-10 - 2.50507477628578072866e-8;
        ps = ps * z + 2.75573136213857245213e-6;
        ps = ps * z - 1.98412698295895385996e-4;
        ps = ps * z + 8.33333333332211858878e-3;
        ps = ps * z - 1.66666666666666307295e-1;
        const D sineOfX = x + x * z * ps;

        D pc = z * -1.13585365213876817300e-11 + 2.08757008419747316778e-9;
        pc = pc * z - 2.75573141792967388112e-7;
        pc = pc * z + 2.48015872888517045348e-5;
        pc = pc * z - 1.38888888888730564116e-3;
        pc = pc * z + 4.16666666666665929218e-2;
        const D cosineOfX = 1.0 - 0.5 * z + z * z * pc;

        // The quarter q mod 4 (in the sum's low bits): odd ones swap sine and
        // cosine; the sine is negative in quarters 2 and 3, the cosine in 1 and 2.
        const DM quarter = (DM) shifted & 3;
        const DM swap = -(quarter & 1);
        const DM sineSign = (quarter & 2) << 62;
        const DM cosineSign = ((quarter + 1) & 2) << 62;
        const DM sineBits = (DM) sineOfX, cosineBits = (DM) cosineOfX;
        const D s = (D) (((sineBits & ~swap) | (cosineBits & swap)) ^ sineSign);
        const D co = (D) (((cosineBits & ~swap) | (sineBits & swap)) ^ cosineSign);
        __builtin_memcpy (sines + k, &s, sizeof (s));
        __builtin_memcpy (cosines + k, &co, sizeof (co));
    }
}

/**
    n vectors of columns from b on. The first two rows are the sines and the
    sines turned once by their steps; from there each column runs the
    second-order recurrence s(i+1) = 2 cos t · s(i) − s(i−1): a product and a
    difference a row, where turning (sine, cosine) took four products and two
    sums. Its rounding grows with the square of the rows (about 1e-11 after
    4000), far below a float step. The n chains are independent, so the
    processor overlaps them; there is no multiply-add, so every build rounds
    alike.
*/
template <int n>
[[gnu::always_inline]] inline void turnColumns (const double* sine, const double* cosine, const double* turnSine,
                                                const double* turnCosine, int b, int length, float* frame,
                                                int rowStride) noexcept
{
    typedef float Narrow __attribute__ ((vector_size (lanes * sizeof (float))));
    // Twice the cosines are read from memory where they are multiplied: in
    // registers, they would leave room for fewer chains.
    D s[n], before[n];
    alignas (64) double twiceCosine[n * lanes];
    for (int j = 0; j < n; ++j)
    {
        const D s0 = loadD (sine + b + j * lanes), c0 = loadD (cosine + b + j * lanes);
        const D ts = loadD (turnSine + b + j * lanes), tc = loadD (turnCosine + b + j * lanes);
        before[j] = s0;
        s[j] = s0 * tc + c0 * ts;
        const D twice = tc + tc;
        __builtin_memcpy (twiceCosine + j * lanes, &twice, sizeof (twice));
    }

    const auto store = [] (float* at, D x)
    {
        const Narrow narrowed = __builtin_convertvector (x, Narrow);
        __builtin_memcpy (at, &narrowed, sizeof (narrowed));
    };

    float* row = frame + b;
    if (length > 0)
        for (int j = 0; j < n; ++j)
            store (row + j * lanes, before[j]);
    row += rowStride;

    // Two rows a step, the two values of each column taking turns as the
    // newer one: each row's value goes over the older, no value is moved.
    int i = 1;
    for (; i + 1 < length; i += 2, row += 2 * rowStride)
    {
        for (int j = 0; j < n; ++j)
        {
            store (row + j * lanes, s[j]);
            before[j] = loadD (twiceCosine + j * lanes) * s[j] - before[j];
        }
        for (int j = 0; j < n; ++j)
        {
            store (row + rowStride + j * lanes, before[j]);
            s[j] = loadD (twiceCosine + j * lanes) * before[j] - s[j];
        }
    }
    if (i < length)
        for (int j = 0; j < n; ++j)
            store (row + j * lanes, s[j]);
}

/** The most vectors one pass of turnedSineIntoFrame turns: enough chains to hide a step's latency, their two values each in registers. */
constexpr int turnPassVectors = sizeof (D) >= 64 ? 12 : 7;

/** The columns first ≤ b < last of a turned sine frame, from their first row's sines and cosines. */
void turnedSineIntoFrame (const double* sine, const double* cosine, const double* turnSine, const double* turnCosine, int first,
                          int last, int length, float* frame, int rowStride) noexcept
{
    // The whole vectors in as few passes as they need, sized alike: a pass of
    // few vectors waits on its chains' latency, more keep the units busy.
    int b = first;
    for (int vectors = (last - first) / lanes; vectors > 0;)
    {
        const int passes = (vectors + turnPassVectors - 1) / turnPassVectors;
        const int n = (vectors + passes - 1) / passes;
        switch (n)
        {
            case 12: turnColumns<12> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 11: turnColumns<11> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 10: turnColumns<10> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 9:  turnColumns<9> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 8:  turnColumns<8> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 7:  turnColumns<7> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 6:  turnColumns<6> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 5:  turnColumns<5> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 4:  turnColumns<4> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 3:  turnColumns<3> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            case 2:  turnColumns<2> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
            default: turnColumns<1> (sine, cosine, turnSine, turnCosine, b, length, frame, rowStride); break;
        }
        b += n * lanes;
        vectors -= n;
    }

    // The last columns one at a time, with the same operations as a lane.
    for (; b < last; ++b)
    {
        double before = sine[b];
        double s = before * turnCosine[b] + cosine[b] * turnSine[b];
        const double twiceCosine = turnCosine[b] + turnCosine[b];
        if (length > 0)
            frame[(size_t) b] = (float) before;
        for (int i = 1; i < length; ++i)
        {
            frame[(size_t) i * (size_t) rowStride + (size_t) b] = (float) s;
            const double next = twiceCosine * s - before;
            before = s;
            s = next;
        }
    }
}

//==============================================================================
// The random and table shapes (random, S&H, drawn, stepped, ramped) across
// many elements: each lane splits its phase into the cycle and the position
// in it as getLfoShapeValue does, then reads its element's memo (the random
// shapes: a cycle's terms, worked out again only when the lane's cycle
// changes) or the table (the drawn and stepped shapes: the point the
// position falls on and the next), and runs the scalar forms' float and
// double operations in the same order.

/** The random and table shapes as the loops tell them apart: steps held or ramped, and drawn points. */
enum class Shaped { random, sampleAndHold, steps, ramp, drawn };

/**
    splitPhase per lane: the cycle number (a whole double, +0 for phases beyond
    largestPhase and NaN) and the position 0 ≤ c < 1 in it; a tiny negative
    phase whose position rounds to 1 is the next cycle's start.
*/
[[gnu::always_inline]] inline void splitPhases (D phase, D& cycle, D& c) noexcept
{
    const D magnitude = (D) ((DM) phase & 0x7fffffffffffffffLL);
    const DM inRange = (DM) (magnitude < largestPhase);
    const D k = floorD (phase);
    const D position = phase - k;
    const DM wraps = (DM) (position >= 1.0);
    cycle = keepD (inRange, k + keepD (wraps, splatD (1.0)));
    c = keepD (firstOnly (inRange, wraps), position);
}

[[gnu::always_inline]] inline D clampUnit (D x) noexcept
{
    return (DM) (x < 0.0) ? splatD (0.0) : ((DM) (x > 1.0) ? splatD (1.0) : x);
}

/** The lanes whose cycle the memo does not hold get it (and their terms); then every lane's are there. */
[[gnu::noinline]] inline void refillCycles (LfoCycleColumns& memo, int at, D low, D high) noexcept
{
    for (int j = 0; j < lanes; ++j)
    {
        if (! (low[j] == memo.cycle[(size_t) (at + j)]))
            holdCycle (memo, at + j, low[j]);
        if (! (high[j] == memo.cycle[(size_t) (at + lanes + j)]))
            holdCycle (memo, at + lanes + j, high[j]);
    }
}

/** Lanes whose phase is at or after its held cycle start, and less than a cycle on: c is phase − held. */
[[gnu::always_inline]] inline DM staysInCycle (D phase, D held, D c) noexcept
{
    return both (both ((DM) (phase >= held), (DM) (c < 1.0)), (DM) (phase > -largestPhase));
}

/**
    The position in the cycle per lane, as splitPhases gives it, and the memo
    holding every lane's cycle (and, for the random shapes, its terms). A
    phase at or after its lane's held cycle start and less than a cycle on is
    still in that cycle, and its position is the plain difference, which is
    exact there: the common case costs a subtraction and three comparisons.
    Other lanes (a new cycle, a position that rounds to the next cycle's
    start, a phase beyond largestPhase) take splitPhases and refill the memo.
*/
[[gnu::always_inline]] inline void positionsFromMemo (LfoCycleColumns& memo, int at, D low, D high, D& cLow,
                                                      D& cHigh) noexcept
{
    const D heldLow = loadD (memo.cycle.data() + at), heldHigh = loadD (memo.cycle.data() + at + lanes);
    cLow = low - heldLow;
    cHigh = high - heldHigh;

    if (allLanes (both (staysInCycle (low, heldLow, cLow), staysInCycle (high, heldHigh, cHigh))))
        return;

    D cycleLow, cycleHigh;
    splitPhases (low, cycleLow, cLow);
    splitPhases (high, cycleHigh, cHigh);
    refillCycles (memo, at, cycleLow, cycleHigh);
}

/** The shape at the phases of elements at .. at + width − 1. */
template <Shaped kind>
[[gnu::always_inline]] inline F shapedMany (const ShapedInputs& in, int at, D low, D high) noexcept
{
    auto& memo = *in.cycles;
    D cLow, cHigh;
    positionsFromMemo (memo, at, low, high, cLow, cHigh);

    if constexpr (kind == Shaped::random || kind == Shaped::sampleAndHold)
    {
        const F a = loadF (memo.terms[0].data() + at);
        const F b = loadF (memo.terms[1].data() + at);
        const F d = loadF (memo.terms[2].data() + at);

        if constexpr (kind == Shaped::random)
        {
            // The Catmull-Rom cubic, its terms summed in the scalar form's order.
            const F e = loadF (memo.terms[3].data() + at);
            const F t = toFloats (cLow, cHigh);
            const F value = 0.5f * (a + b * t + d * t * t + e * t * t * t);
            return (FM) (value < -1.0f) ? splatF (-1.0f) : ((FM) (1.0f < value) ? splatF (1.0f) : value);
        }
        else
        {
            // Held after the glide: the terms are the last value, this one and
            // their difference. Most of the time no lane glides, and the
            // glide's divisions are left out.
            if (! anyLane (either ((DM) (cLow < edge), (DM) (cHigh < edge))))
                return b;
            const F glide = a + d * smoothSteps (toFloats (cLow / edge, cHigh / edge));
            return narrow ((DM) (cLow >= edge), (DM) (cHigh >= edge)) ? b : glide;
        }
    }
    else
    {
        // The point a position falls on: truncated (positions are not negative), at most the last.
        const D dLow = cLow * in.count, dHigh = cHigh * in.count;
        const D last = splatD (in.count - 1.0);
        const D pointLow = floorD (dLow), pointHigh = floorD (dHigh);
        const D iLow = (DM) (pointLow > last) ? last : pointLow;
        const D iHigh = (DM) (pointHigh > last) ? last : pointHigh;

        // Up to 16 steps, then the first again: the point and the next are in
        // the first 17 of the table. A drawn shape reads each point with the next.
        F a, b;
        if constexpr (kind == Shaped::drawn)
        {
            lookUpPairs (in.points, iLow, iHigh, a, b);
        }
        else
        {
            const FM index = indexes (iLow, iHigh);
            a = lookUpSixteen (in.points, index);
            if constexpr (kind == Shaped::steps)
                return a;
            b = lookUpSixteen (in.points + 1, index);
        }
        return a + (b - a) * toFloats (clampUnit (dLow - iLow), clampUnit (dHigh - iHigh));
    }
}

/**
    frame[i · rowStride + b] for the whole vectors of columns from first on,
    and the rest as one more vector ending at last (its first lanes give the
    values and memo columns already there again); returns the first column left.
*/
template <Shaped kind>
[[gnu::always_inline]] inline int shapedIntoFrame (const ShapedInputs& in, const double* start, const double* step,
                                                   int first, int last, int length, float* frame,
                                                   int rowStride) noexcept
{
    if (last - first < width)
        return first;

    // Row by row, so the stores fill each row's lines one after another.
    const int end = first + (last - first) / width * width;
    const int tailStart = last - width;
    float* row = frame;
    for (int i = 0; i < length; ++i, row += rowStride)
    {
        const auto index = (double) i;
        const auto valuesAt = [&] (int b) __attribute__ ((always_inline))
        {
            const D low = loadD (start + b) + index * loadD (step + b);
            const D high = loadD (start + b + lanes) + index * loadD (step + b + lanes);
            storeF (row + b, shapedMany<kind> (in, b, low, high));
        };
        for (int b = first; b < end; b += width)
            valuesAt (b);
        if (end < last)
            valuesAt (tailStart);
    }
    return last;
}

/** The shape added to the bands' levels (see addLfoToBands), for count ≥ width. */
template <Shaped kind>
[[gnu::always_inline]] inline void shapedOntoBands (const ShapedInputs& in, double advance, const float* ratio,
                                                    const double* start, const float* position,
                                                    const float* bandDepth, float depth, float* levels,
                                                    int count) noexcept
{
    // Inlined by force: GCC would call it once per vector, storing and
    // loading the vectors around each call.
    const auto valuesAt = [&] (int b) __attribute__ ((always_inline))
    {
        D low, high;
        bandPhasesFrom (b, advance, ratio, start, position, low, high);
        return shapedMany<kind> (in, b, low, high);
    };

    // The bands past the whole vectors as one more vector ending at count,
    // first, while no store is pending on its levels; they are written last.
    const int whole = count - count % width;
    const int tailStart = count - width;
    float tail[width];
    if (whole < count)
        storeF (tail, loadF (levels + tailStart) + valuesAt (tailStart) * depth);

    for (int b = 0; b < whole; b += width)
    {
        const F held = loadF (levels + b);
        const F moved = held + valuesAt (b) * depth;
        storeF (levels + b, (FM) (loadF (bandDepth + b) == 0.0f) ? held : moved);
    }

    for (int i = whole; i < count; ++i)
        levels[i] = bandDepth[i] == 0.0f ? levels[i] : tail[i - tailStart];
}

/** The values shapedOntoBands adds to the levels, into values, for count ≥ width. */
template <Shaped kind>
[[gnu::always_inline]] inline void shapedIntoBandValues (const ShapedInputs& in, double advance, const float* ratio,
                                                         const double* start, const float* position, float* values,
                                                         int count) noexcept
{
    const auto valuesAt = [&] (int b) __attribute__ ((always_inline))
    {
        D low, high;
        bandPhasesFrom (b, advance, ratio, start, position, low, high);
        return shapedMany<kind> (in, b, low, high);
    };

    // As shapedOntoBands: the vector ending at count first, then the whole vectors.
    const int whole = count - count % width;
    const int tailStart = count - width;
    F tail {};
    if (whole < count)
        tail = valuesAt (tailStart);
    for (int b = 0; b < whole; b += width)
        storeF (values + b, valuesAt (b));
    if (whole < count)
        storeF (values + tailStart, tail);
}

/** How a random or table code is computed; the plain codes are not for these loops. */
template <typename Run>
[[gnu::always_inline]] inline auto runShaped (int shapeCode, Run&& run)
{
    switch (shapeCode)
    {
        case LfoShapes::random:        return run (std::integral_constant<Shaped, Shaped::random> {});
        case LfoShapes::sampleAndHold: return run (std::integral_constant<Shaped, Shaped::sampleAndHold> {});
        case LfoShapes::stepped:       return run (std::integral_constant<Shaped, Shaped::steps> {});
        case LfoShapes::ramped:        return run (std::integral_constant<Shaped, Shaped::ramp> {});
        default:                       return run (std::integral_constant<Shaped, Shaped::drawn> {});
    }
}

/** The whole vectors of a random or table shape's frame (see fillLfoFrame); returns the first column left. */
int shapedFrame (int shapeCode, const ShapedInputs& in, const double* start, const double* step, int first, int last,
                 int length, float* frame, int rowStride) noexcept
{
    return runShaped (shapeCode, [&] (auto kind)
    {
        return shapedIntoFrame<decltype (kind)::value> (in, start, step, first, last, length, frame, rowStride);
    });
}

/** A random or table shape onto the bands (see addLfoToBands), for count ≥ width. */
void shapedBands (int shapeCode, const ShapedInputs& in, double advance, const float* ratio, const double* start,
                  const float* position, const float* bandDepth, float depth, float* levels, int count) noexcept
{
    runShaped (shapeCode, [&] (auto kind)
    {
        shapedOntoBands<decltype (kind)::value> (in, advance, ratio, start, position, bandDepth, depth, levels, count);
    });
}

/** A random or table shape's values at the bands' phases (see getLfoBandValues), for count ≥ width. */
void shapedBandValues (int shapeCode, const ShapedInputs& in, double advance, const float* ratio, const double* start,
                       const float* position, float* values, int count) noexcept
{
    runShaped (shapeCode, [&] (auto kind)
    {
        shapedIntoBandValues<decltype (kind)::value> (in, advance, ratio, start, position, values, count);
    });
}

/** This build's loops, for the choice in Lfo.cpp. */
constexpr Loops loops { plainAtPhases, plainOntoBands, turnOntoBands, plainIntoFrame, sinesAndCosinesAtPhases,
                        turnedSineIntoFrame, plainAlongRow, shapedFrame, shapedBands, plainBandValues,
                        shapedBandValues, valuesOntoBands, width };
