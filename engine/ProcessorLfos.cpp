#include "engine/dsp/Lfo.h"

#include "plugin/TessavinAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The processor's four LFOs: their rates and phases, their drawn and stepped
// points, and the per-block master-LFO rows that every voice shares. The shapes
// themselves are the pure functions of engine/dsp/Lfo.h.

namespace
{
    int clampLfo (int lfo) noexcept { return juce::jlimit (0, 3, lfo); }

    bool isLfo (int lfo) noexcept { return (unsigned int) lfo < 4u; }
}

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

    if (shapeCode == LfoShapes::drawn)
        return getDrawnLfoValue (lfoShapes.drawn[index], phase);

    return getSteppedLfoValue (lfoShapes.stepped[index], getLfoStepCount ((int) index), phase,
                               shapeCode == LfoShapes::ramped);
}

void TessavinAudioProcessor::getLfoValues (int lfo, int shapeCode, const double* phases, int firstSeed, int seedStep,
                                           LfoCycleCache* caches, float* out, int count) const noexcept
{
    if (shapeCode < LfoShapes::drawn || shapeCode > LfoShapes::ramped)
    {
        getLfoShapeValues (shapeCode, phases, firstSeed, seedStep, caches, out, count);
        return;
    }

    // The table and the step count are looked up once; the points are read one at a time, as the editor writes them.
    const auto index = (size_t) clampLfo (lfo);

    if (shapeCode == LfoShapes::drawn)
        getDrawnLfoValues (lfoShapes.drawn[index], phases, out, count);
    else
        getSteppedLfoValues (lfoShapes.stepped[index], getLfoStepCount ((int) index), shapeCode == LfoShapes::ramped,
                             phases, out, count);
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
        if (isPlainLfoShape (masterLfoShape))
        {
            fillPlainLfoRow (masterLfoShape, start, step, row, blockLength);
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

const LfoShapeTable* TessavinAudioProcessor::getBlockLfoTable (int lfo, int shapeCode) const noexcept
{
    const auto index = (size_t) clampLfo (lfo);
    if (shapeCode == LfoShapes::drawn)
        return &blockDrawnTables[index];
    if (shapeCode == LfoShapes::stepped || shapeCode == LfoShapes::ramped)
        return &blockSteppedTables[index];
    return nullptr;
}

float TessavinAudioProcessor::getBlockLfoValue (int lfo, int shapeCode, double phase, int seed,
                                                LfoCycleCache& cache) const noexcept
{
    if (const auto* table = getBlockLfoTable (lfo, shapeCode))
        return table->valueAt (phase, shapeCode != LfoShapes::stepped);
    return getLfoShapeValue (shapeCode, phase, seed, cache);
}

float TessavinAudioProcessor::getMasterLfoBlockValue (int sampleIndex) const noexcept
{
    const double phase = masterLfoPhase + (double) sampleIndex * masterLfoRate / currentSampleRate;
    return getLfoValue (0, masterLfoShape, phase, 0);
}

//==============================================================================
void TessavinAudioProcessor::prepareSharedLfos (int maximumSamples)
{
    auto& shared = sharedLfoCall;
    const int subBlocks = (std::max (maximumSamples, 1) + PartialLayout::subBlockLength - 1) / PartialLayout::subBlockLength;
    shared.subBlocks = subBlocks;
    shared.bandValues.assign ((size_t) (3 * subBlocks * sharedBandValuesStride), 0.0f);
    shared.bandValuesMade.assign ((size_t) (3 * subBlocks), 0);
    shared.keys = {};

    auto& notes = noteLfoCall;
    notes.subBlocks = subBlocks;
    const auto slots = (size_t) (3 * NoteLfoCall::groups * subBlocks);
    notes.bandValues.assign (slots * (size_t) sharedBandValuesStride, 0.0f);
    notes.bandValuesMade.assign (slots, 0);
    notes.keys = {};
    notes.groupCount = {};
}

namespace
{
    /** An LFO's band values of a call are dropped: the key names those to come. */
    [[gnu::noinline]] void dropSharedLfoValues (TessavinAudioProcessor::SharedLfoCall& shared, int lfo,
                                                const TessavinAudioProcessor::SharedLfoCall::Key& key) noexcept
    {
        shared.keys[(size_t) lfo] = key;
        const auto first = (std::ptrdiff_t) lfo * shared.subBlocks;
        std::fill_n (shared.bandValuesMade.begin() + first, shared.subBlocks, 0);
    }
}

static_assert (TessavinAudioProcessor::sharedBandValuesStride >= TessavinIds::numBands, "a band value per band");

int TessavinAudioProcessor::sharedLfoSlot (int lfo, int hostStart, int samplesRendered) noexcept
{
    auto& shared = sharedLfoCall;
    const auto subBlock = (unsigned) samplesRendered / (unsigned) PartialLayout::subBlockLength;
    if (samplesRendered % PartialLayout::subBlockLength != 0 || subBlock >= (unsigned) shared.subBlocks || hostStart < 0)
        return -1;

    // Every voice renders the same calls of a block, each from its first
    // sample in sub-blocks of the same length, so the call's start and the
    // sub-block's number name the sample; the values there are those of the
    // LFO's rate and shape, and of the block's band phases, layout and points.
    const auto key = lfoCallKey (lfo, hostStart - samplesRendered);
    if (! (shared.keys[(size_t) lfo] == key))
        dropSharedLfoValues (shared, lfo, key);
    return lfo * shared.subBlocks + (int) subBlock;
}

const float* TessavinAudioProcessor::getSharedBandLfoValues (int lfo, int hostStart, int samplesRendered) noexcept
{
    auto& shared = sharedLfoCall;
    const int slot = sharedLfoSlot (lfo, hostStart, samplesRendered);
    if (slot < 0)
        return nullptr;

    float* values = shared.bandValues.data() + (size_t) slot * (size_t) sharedBandValuesStride;
    if (! shared.bandValuesMade[(size_t) slot])
    {
        const auto& state = lfoModStates[(size_t) lfo];
        LfoShapeSource shape;
        shape.shapeCode = state.shapeCode;
        shape.table = getBlockLfoTable (lfo + 1, state.shapeCode);
        shape.cycles = &shared.bandCycles[(size_t) lfo];
        shape.firstSeed = 1000 + lfo;
        shape.seedStep = 3;
        getLfoBandValues (shape, (double) hostStart * state.phaseIncrement, blockBandLfoSpeedRatio.data(),
                          bandSharedLfoPhases[(size_t) lfo].data(), blockBandLfoPosition.data(), values,
                          TessavinIds::numBands);
        shared.bandValuesMade[(size_t) slot] = 1;
    }
    return values;
}

namespace
{
    bool sameBits (const double* a, const double* b, int count) noexcept
    {
        return std::memcmp (a, b, sizeof (double) * (size_t) count) == 0;
    }

    /**
        The group of notes whose band phases start at `start` with this advance
        before the call: one already made in the call, or a new one, or −1
        when every group is taken. The first band tells most differing notes
        apart; the advance before the whole comparison.
    */
    [[gnu::noinline]] int findNoteLfoGroup (TessavinAudioProcessor::NoteLfoCall& notes, int lfo,
                                            double advanceBefore, const double* start) noexcept
    {
        auto& groups = notes.group[(size_t) lfo];
        auto& count = notes.groupCount[(size_t) lfo];
        constexpr int bands = TessavinIds::numBands;
        for (int g = 0; g < count; ++g)
        {
            const auto& group = groups[(size_t) g];
            if (sameBits (&group.advanceBefore, &advanceBefore, 1) && sameBits (group.start.data(), start, 1)
                && sameBits (group.start.data(), start, bands))
                return g;
        }

        if (count >= TessavinAudioProcessor::NoteLfoCall::groups)
            return -1;

        auto& group = groups[(size_t) count];
        group.advanceBefore = advanceBefore;
        std::copy (start, start + bands, group.start.begin());
        const auto first = ((std::ptrdiff_t) lfo * TessavinAudioProcessor::NoteLfoCall::groups + count) * notes.subBlocks;
        std::fill_n (notes.bandValuesMade.begin() + first, notes.subBlocks, 0);
        return count++;
    }
}

const float* TessavinAudioProcessor::getNoteBandLfoValues (int lfo, int hostStart, int samplesRendered,
                                                           const NoteBandLfoInputs& in, NoteLfoGroupRef& ref) noexcept
{
    auto& notes = noteLfoCall;
    const auto subBlock = (unsigned) samplesRendered / (unsigned) PartialLayout::subBlockLength;
    if (samplesRendered % PartialLayout::subBlockLength != 0 || subBlock >= (unsigned) notes.subBlocks)
        return nullptr;

    // A voice forgets its groups at every call and renders the call's
    // sub-blocks one after another, so a group it holds from an earlier
    // sub-block, while the LFO's groups have not been dropped since, is of
    // this call: only its first sub-block looks the group up.
    const auto& state = lfoModStates[(size_t) lfo];
    if (ref.serial == 0 || ref.serial != notes.serials[(size_t) lfo])
    {
        // As for the shared LFOs, the call's start and the block name the
        // sample and what the values are of besides the note's own phases:
        // the LFO's rate and shape, and the block's band ratios, positions
        // and points.
        if (hostStart < 0)
            return nullptr;
        const auto key = lfoCallKey (lfo, hostStart - samplesRendered);
        if (! (notes.keys[(size_t) lfo] == key))
        {
            notes.keys[(size_t) lfo] = key;
            notes.serials[(size_t) lfo] = ++noteLfoSerial;
            notes.groupCount[(size_t) lfo] = 0;
        }

        // Within the call a note's phases and its advance before the call hold.
        ref.serial = notes.serials[(size_t) lfo];
        ref.group = lfoShapeReadsSeed (state.shapeCode) ? -1 : findNoteLfoGroup (notes, lfo, in.advanceBefore, in.start);
    }
    if (ref.group < 0)
        return nullptr;

    const auto slot = ((size_t) lfo * NoteLfoCall::groups + (size_t) ref.group) * (size_t) notes.subBlocks + subBlock;
    float* values = notes.bandValues.data() + slot * (size_t) sharedBandValuesStride;
    if (! notes.bandValuesMade[slot])
    {
        LfoShapeSource shape;
        shape.shapeCode = state.shapeCode;
        shape.table = getBlockLfoTable (lfo + 1, state.shapeCode);
        shape.cycles = in.cycles;
        shape.firstSeed = in.firstSeed;
        shape.seedStep = 3;
        getLfoBandValues (shape, in.advance, blockBandLfoSpeedRatio.data(), in.start, blockBandLfoPosition.data(),
                          values, TessavinIds::numBands);
        notes.bandValuesMade[slot] = 1;
    }
    return values;
}

void TessavinAudioProcessor::prepareMasterLfoBlockData (int numSamples) noexcept
{
    blockLength = numSamples;
    ++lfoBlockSerial;
    masterLfoShape = getLfoShapeCode (0);
    masterLfoValue.store (getLfoValue (0, masterLfoShape, masterLfoPhase, 0), std::memory_order_release);
    bandLfoCached.fill (false);
    bandLfoFrameFilled.fill (false);
    bandLfoFrameLimit = 0;

    // The voices read the points once per block from these copies. Only the
    // table of the shape an LFO has this block is read (getBlockLfoTable takes
    // the block's shape codes), so only that one is copied: with small host
    // blocks, copying all eight every block would cost more than the voices'
    // reads of them.
    for (size_t lfo = 0; lfo < 4; ++lfo)
    {
        const int shapeCode = lfo == 0 ? masterLfoShape : lfoModStates[lfo - 1].shapeCode;
        if (shapeCode == LfoShapes::drawn)
            blockDrawnTables[lfo].copyDrawn (lfoShapes.drawn[lfo]);
        else if (shapeCode == LfoShapes::stepped || shapeCode == LfoShapes::ramped)
            blockSteppedTables[lfo].copySteps (lfoShapes.stepped[lfo], getLfoStepCount ((int) lfo));
    }

    const double increment = masterLfoRate / (currentSampleRate > 0.0 ? currentSampleRate : 44100.0);

    takeBandLfoLayout();
    for (size_t band = 0; band < (size_t) TessavinIds::numBands; ++band)
    {
        bandLfoStart[band] = (double) blockBandLfoPosition[band] + bandLfoPhases[band].load();
        bandLfoStep[band] = increment * (double) blockBandLfoSpeedRatio[band];
    }

    prepareVoiceBlockData();
}
