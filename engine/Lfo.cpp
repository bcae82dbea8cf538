#include "engine/Lfo.h"

#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

// The four LFOs: their shapes, rates and phases, and the per-block master-LFO
// rows that every voice shares.

namespace
{
    /** Shapes smooth their edges over this part of the cycle, so no LFO clicks. */
    constexpr double edge = 0.03;

    /** Phases this far from 0 have lost their fraction anyway; they count as 0. */
    constexpr double largestPhase = 1.0e15;

    double clampTo (double x, double lo, double hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    float smoothStep (double x) noexcept
    {
        const auto f = (float) x;
        return (3.0f - 2.0f * f) * f * f;
    }

    /** The cycle number and the position 0 ≤ c < 1 in it. */
    struct CyclePoint
    {
        std::int64_t cycle = 0;
        double c = 0.0;
    };

    /**
        The floor of x for |x| < 2^51: adding and taking away 1.5 · 2^52 rounds to
        the nearest whole number. Exact, without a library call on the baseline
        instruction set and without branches, so loops over it vectorise.
    */
    inline double floorOf (double x) noexcept
    {
        constexpr double magic = 6755399441055744.0;
        const double nearest = (x + magic) - magic;
        return nearest > x ? nearest - 1.0 : nearest;
    }

    CyclePoint splitPhase (double phase) noexcept
    {
        if (! (std::abs (phase) < largestPhase))
            return {};

        const double k = floorOf (phase);
        const double c = phase - k;

        // A tiny negative phase gives c = 1 after rounding: that is the next cycle's start.
        if (c >= 1.0)
            return { (std::int64_t) k + 1, 0.0 };

        return { (std::int64_t) k, c };
    }

    /**
        sin(2πc) for 0 ≤ c < 1 within about 1e-7, without a library call: the sine
        LFO is the default shape of every band's master LFO, evaluated per band and
        sample. The cycle is folded onto πt with |t| ≤ 0.5, where the Taylor series
        to the 13th power is exact to float precision.
    */
    inline float sineOfCycle (double c) noexcept
    {
        float t = (float) (2.0 * (c >= 0.5 ? c - 1.0 : c));
        t = t > 0.5f ? 1.0f - t : (t < -0.5f ? -1.0f - t : t);

        const float x = juce::MathConstants<float>::pi * t;
        const float x2 = x * x;
        float p = 1.0f / 6227020800.0f;
        p = p * x2 - 1.0f / 39916800.0f;
        p = p * x2 + 1.0f / 362880.0f;
        p = p * x2 - 1.0f / 5040.0f;
        p = p * x2 + 1.0f / 120.0f;
        p = p * x2 - 1.0f / 6.0f;
        return x + x * x2 * p;
    }

    /** out[i] = the sine at start + i · step: the same values as one call per sample, four or more at a time. */
    void fillSineRow (double start, double step, float* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const double phase = start + (double) i * step;
            out[i] = sineOfCycle (phase - floorOf (phase));
        }
    }

    int clampLfo (int lfo) noexcept { return juce::jlimit (0, 3, lfo); }

    bool isLfo (int lfo) noexcept { return (unsigned int) lfo < 4u; }
}

//==============================================================================
float hashedRandom (std::int64_t step, int seed) noexcept
{
    // Unsigned arithmetic wraps by definition, as the mixing needs.
    std::uint64_t h = ((std::uint64_t) (std::int64_t) seed + 1u) * 0xD1B54A32D192ED03ull
                      + (std::uint64_t) step * 0x9E3779B97F4A7C15ull;
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;

    // 24 bits fit a float's mantissa exactly, so every step of 2^-23 is reachable.
    return (float) (h >> 40) * (1.0f / 8388608.0f) - 1.0f;
}

namespace
{
    /** Moves the cache to cycle k, hashing only what it does not hold yet. */
    void refillCycle (std::int64_t k, int seed, LfoCycleCache& cache) noexcept
    {
        auto& p = cache.values;

        if (cache.seed == seed && cache.cycle + 1 == k)
        {
            // The next cycle: three values move down, one is new.
            p = { p[1], p[2], p[3], hashedRandom (k + 2, seed) };
        }
        else
        {
            p = { hashedRandom (k - 1, seed), hashedRandom (k, seed), hashedRandom (k + 1, seed), hashedRandom (k + 2, seed) };
        }

        cache.cycle = k;
        cache.seed = seed;
    }

    /** The cache's four values for cycle k; a hit (the common case) costs two comparisons. */
    inline const std::array<float, 4>& cycleValues (std::int64_t k, int seed, LfoCycleCache& cache) noexcept
    {
        if (cache.cycle != k || cache.seed != seed)
            refillCycle (k, seed, cache);
        return cache.values;
    }
}

float getLfoShapeValue (int shapeCode, double phase, int seed) noexcept
{
    LfoCycleCache cache;
    return getLfoShapeValue (shapeCode, phase, seed, cache);
}

float getLfoShapeValue (int shapeCode, double phase, int seed, LfoCycleCache& cache) noexcept
{
    const auto [k, c] = splitPhase (phase);

    switch (shapeCode)
    {
        case LfoShapes::triangle:
            return 1.0f - 4.0f * std::abs ((float) c - 0.5f);

        case LfoShapes::saw:
            // Falls from 1 to −0.94, then returns to 1 smoothly in the last 3%.
            if (c < 1.0 - edge)
                return 1.0f - 2.0f * (float) c;
            return 1.94f * smoothStep ((c - (1.0 - edge)) / edge) - 0.94f;

        case LfoShapes::square:
            if (c < 0.5 - edge)
                return 1.0f;
            if (c < 0.5)
                return 1.0f - 2.0f * smoothStep ((c - (0.5 - edge)) / edge);
            if (c < 1.0 - edge)
                return -1.0f;
            return 2.0f * smoothStep ((c - (1.0 - edge)) / edge) - 1.0f;

        case LfoShapes::random:
        {
            // A Catmull-Rom spline through one random value per cycle: smooth,
            // and it passes through the cycle's own value at its start.
            const auto& p = cycleValues (k, seed, cache);
            const float p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
            const auto t = (float) c;
            const float value = 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                                         + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
            return juce::jlimit (-1.0f, 1.0f, value);
        }

        case LfoShapes::sampleAndHold:
        {
            // Holds one random value per cycle, gliding to it over the first 3%.
            const auto& p = cycleValues (k, seed, cache);
            const float previous = p[0], value = p[1];
            if (c >= edge)
                return value;
            return previous + (value - previous) * smoothStep (c / edge);
        }

        default:
            return sineOfCycle (c);
    }
}

//==============================================================================
float TessavinAudioProcessor::getLfoValue (int lfo, int shapeCode, double phase, int seed) const noexcept
{
    LfoCycleCache cache;
    return getLfoValue (lfo, shapeCode, phase, seed, cache);
}

float TessavinAudioProcessor::getLfoValue (int lfo, int shapeCode, double phase, int seed,
                                           LfoCycleCache& cache) const noexcept
{
    if (shapeCode < LfoShapes::drawn || shapeCode > LfoShapes::ramped)
        return getLfoShapeValue (shapeCode, phase, seed, cache);

    const auto index = (size_t) clampLfo (lfo);
    const double c = splitPhase (phase).c;

    if (shapeCode == LfoShapes::drawn)
    {
        // The last point blends into the first, so the drawn cycle loops seamlessly.
        const auto& p = lfoShapes.drawn[index];
        const double d = c * LfoShapes::numDrawnPoints;
        const int i = juce::jlimit (0, LfoShapes::numDrawnPoints - 1, (int) d);   // d ≥ 0: truncation is the floor
        const float a = p[(size_t) i];
        const float b = p[(size_t) ((i + 1) % LfoShapes::numDrawnPoints)];
        return a + (b - a) * (float) clampTo (d - i, 0.0, 1.0);
    }

    const auto& q = lfoShapes.stepped[index];
    const int n = getLfoStepCount ((int) index);
    const double f = c * n;
    const int i = juce::jlimit (0, n - 1, (int) f);
    const float a = q[(size_t) i];

    if (shapeCode == LfoShapes::stepped)
        return a;

    const float b = q[(size_t) ((i + 1) % n)];
    return a + (b - a) * (float) clampTo (f - i, 0.0, 1.0);
}

double TessavinAudioProcessor::getLfoRateHz (int lfo) const
{
    const auto& block = bound.lfo[(size_t) clampLfo (lfo)];

    if (! loadBool (block.sync))
        return (double) load (block.speed);

    const double bpm = juce::jlimit (20.0, 999.0, hostBpm);
    return bpm / 60.0 / getSyncDivisionQuarterNotes (loadInt (block.division, 0, TessavinIds::numSyncDivisions - 1));
}

double TessavinAudioProcessor::pullTowardTempo (double phase, int lfo, double pullFactor) const noexcept
{
    const auto& block = bound.lfo[(size_t) clampLfo (lfo)];
    const double cycle = getSyncDivisionQuarterNotes (loadInt (block.division, 0, TessavinIds::numSyncDivisions - 1));
    const double d = hostPosition.quarterNotes / cycle - phase;

    // At most half a cycle either way: the LFO never skips a cycle to catch up.
    return phase + (d - std::round (d)) * pullFactor;
}

//==============================================================================
void TessavinAudioProcessor::setDrawnShapePoint (int lfo, int point, float value) noexcept
{
    if (isLfo (lfo) && (unsigned int) point < (unsigned int) LfoShapes::numDrawnPoints)
        lfoShapes.drawn[(size_t) lfo][(size_t) point] = juce::jlimit (-1.0f, 1.0f, std::isnan (value) ? 0.0f : value);
}

void TessavinAudioProcessor::setSteppedShapeStep (int lfo, int step, float value) noexcept
{
    if (isLfo (lfo) && (unsigned int) step < (unsigned int) LfoShapes::numSteps)
        lfoShapes.stepped[(size_t) lfo][(size_t) step] = juce::jlimit (-1.0f, 1.0f, std::isnan (value) ? 0.0f : value);
}

int TessavinAudioProcessor::getLfoStepCount (int lfo) const noexcept
{
    return loadInt (bound.lfo[(size_t) clampLfo (lfo)].steps, LfoShapes::minSteps, LfoShapes::numSteps);
}

int TessavinAudioProcessor::getLfoShapeCode (int lfo) const noexcept
{
    return loadInt (bound.lfo[(size_t) clampLfo (lfo)].waveform, 0, TessavinIds::numLfoShapes - 1) + 1;
}

double TessavinAudioProcessor::getLfoPhase (int lfo) const noexcept
{
    if (lfo == 0)
        return bandLfoPhases[0].load() + (double) bandLfoPosition[0].load();

    if (lfo >= 1 && lfo <= 3)
        return sharedLfoPhases[(size_t) lfo - 1].load();

    return 0.0;
}

double TessavinAudioProcessor::getBandLfoPhase (int band) const noexcept
{
    return (unsigned int) band < (unsigned int) TessavinIds::numBands ? bandLfoPhases[(size_t) band].load() : 0.0;
}

void TessavinAudioProcessor::initBandLfoPhases() noexcept
{
    for (auto& phase : bandLfoPhases)
        phase.store (0.0);
}

//==============================================================================
float TessavinAudioProcessor::getBandLfoValue (int band, int sampleIndex) const noexcept
{
    const auto b = (size_t) band;
    return getLfoValue (0, masterLfoShape, bandLfoStart[b] + (double) sampleIndex * bandLfoStep[b], band);
}

const float* TessavinAudioProcessor::getBandLfoRow (int band) noexcept
{
    // One row per band and block, filled by the first voice that needs it, so
    // sixteen voices cost one LFO evaluation per band and sample between them.
    if ((unsigned) band >= (unsigned) TessavinIds::numBands || blockLength > bandLfoCache.getNumSamples())
        return nullptr;

    float* row = bandLfoCache.getWritePointer (band);
    auto& cached = bandLfoCached[(size_t) band];

    if (! cached)
    {
        const auto b = (size_t) band;
        const double start = bandLfoStart[b], step = bandLfoStep[b];
        const bool plainSine = masterLfoShape == LfoShapes::sine || masterLfoShape < 1 || masterLfoShape > LfoShapes::ramped;

        if (plainSine && std::abs (start) < largestPhase && std::abs (start + blockLength * step) < largestPhase)
        {
            fillSineRow (start, step, row, blockLength);
        }
        else
        {
            LfoCycleCache cycle;
            for (int i = 0; i < blockLength; ++i)
                row[i] = getLfoValue (0, masterLfoShape, start + (double) i * step, band, cycle);
        }
        cached = true;
    }
    return row;
}

float TessavinAudioProcessor::getMasterLfoBlockValue (int sampleIndex) const noexcept
{
    const double phase = masterLfoPhase + (double) sampleIndex * masterLfoRate / currentSampleRate;
    return getLfoValue (0, masterLfoShape, phase, 0);
}

void TessavinAudioProcessor::prepareMasterLfoBlockData (int numSamples) noexcept
{
    blockLength = numSamples;
    masterLfoShape = getLfoShapeCode (0);
    masterLfoValue.exchange (getLfoValue (0, masterLfoShape, masterLfoPhase, 0));
    bandLfoCached.fill (false);

    const double increment = masterLfoRate / (currentSampleRate > 0.0 ? currentSampleRate : 44100.0);

    for (size_t band = 0; band < (size_t) TessavinIds::numBands; ++band)
    {
        const float position = bandLfoPosition[band].load();
        const float ratio = bandLfoSpeedRatio[band].load();
        bandLfoStart[band] = (double) position + bandLfoPhases[band].load();
        bandLfoStep[band] = increment * (double) ratio;
        blockBandLfoPosition[band] = position;
        blockBandLfoSpeedRatio[band] = ratio;
        blockBandLfoDepth[band] = bandLfoDepth[band].load();
        blockBandSpectralDepth[band] = bandSpectralDepth[band].load();
    }
}
