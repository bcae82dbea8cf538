#include "engine/Voice.h"

// Per-band modulation of the voice: the "Band Levels" route of LFOs 2 to 4
// and the master LFO's value per band and sample, with the block frame of
// master LFO values that every voice shares.

#include "engine/dsp/VoiceInternals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using namespace PartialLayout;
using namespace VoiceInternals;

namespace
{
    /** Set by the accuracy tests only (see setExactBandLevels and setExactMasterLfo). */
    std::atomic<bool> exactBandLevels { false }, exactMasterLfo { false };

    /** Cleared by the tests only (see setSharedBandLfoValues). */
    std::atomic<bool> sharedBandLfoValues { true };

    /** The shapes the band-level turn serves: the sine, and the codes that give the sine. */
    bool isSineLfoShape (int shapeCode) noexcept
    {
        return isPlainLfoShape (shapeCode) && shapeCode != LfoShapes::triangle && shapeCode != LfoShapes::saw
            && shapeCode != LfoShapes::square;
    }
}

static_assert (TessavinIds::numBands == numPartials, "a note's band values are its partials'");
static_assert (TessavinAudioProcessor::bandLfoFrameStride == stride, "the frame's rows are read as partial arrays");
static_assert (TessavinAudioProcessor::bandLfoFrameStride <= LfoCycleColumns::capacity, "a memo column per band");

const float* TessavinAudioProcessor::fillBandLfoFrame (int bandLimit) noexcept
{
    if (blockLength <= 0 || (size_t) blockLength > bandLfoFrame.size())
        return nullptr;

    // Each column is filled once per block (every block's preparation clears
    // the flags): the span of bands still missing is computed in one go, and
    // the voices after the first find their bands complete.
    float* frame = bandLfoFrame[0].bands.data();
    const int limit = std::min (bandLimit, (int) TessavinIds::numBands);
    if (limit <= bandLfoFrameLimit)
        return frame;

    // The span's ends, each found from its own side: where the master LFO
    // moves most bands, both lie at once.
    const auto missing = [this] (int band)
    {
        const auto b = (size_t) band;
        return blockBandLfoDepth[b] != 0.0f && ! bandLfoFrameFilled[b];
    };
    int first = bandLfoFrameLimit;
    while (first < limit && ! missing (first))
        ++first;
    int last = limit;
    while (last > first && ! missing (last - 1))
        --last;
    if (first == limit)
        last = 0;

    if (first >= last)
    {
        bandLfoFrameLimit = limit;
        return frame;
    }

    // Every shape straight into the frame, sample by sample across the bands,
    // in whole vectors of eight: the columns this adds hold current values,
    // or the padding's values at phase 0. The sine is turned on from sample to
    // sample, within rounding of its value at every sample. Made exact, the
    // random and table shapes take the rows: one plain call per band and sample.
    const bool exact = exactMasterLfo.load (std::memory_order_relaxed);
    const bool direct = isPlainLfoShape (masterLfoShape) || ! exact;
    if (direct)
    {
        constexpr int lanes = 8;
        static_assert (bandLfoFrameStride % lanes == 0, "whole vectors fill the padded rows");
        first -= first % lanes;
        const int paddedLast = std::min (last + (lanes - last % lanes) % lanes, (int) bandLfoFrameStride);

        alignas (64) std::array<double, bandLfoFrameStride> start {}, step {};
        std::copy (bandLfoStart.begin(), bandLfoStart.end(), start.begin());
        std::copy (bandLfoStep.begin(), bandLfoStep.end(), step.begin());

        if (isSineLfoShape (masterLfoShape) && ! exact)
        {
            fillTurnedSineFrame (start.data(), step.data(), first, paddedLast, blockLength, frame, bandLfoFrameStride,
                                 bandLfoFrameTurns);
        }
        else
        {
            // Band b's seed is b, as in its row.
            LfoShapeSource shape;
            shape.shapeCode = masterLfoShape;
            shape.table = getBlockLfoTable (0, masterLfoShape);
            shape.cycles = &masterLfoCycles;
            shape.seedStep = 1;
            fillLfoFrame (shape, start.data(), step.data(), first, paddedLast, blockLength, frame, bandLfoFrameStride);
        }
        last = std::min (paddedLast, (int) TessavinIds::numBands);
    }

    // A band whose row this block already holds takes the row, so the frame
    // and the rows never disagree. Filled directly with no such row, every
    // band of the span is complete.
    const auto* cachedRows = bandLfoCached.data() + first;
    const auto* cachedEnd = bandLfoCached.data() + last;
    if (direct && std::find (cachedRows, cachedEnd, true) == cachedEnd)
    {
        std::fill (bandLfoFrameFilled.begin() + first, bandLfoFrameFilled.begin() + last, true);
    }
    else
    {
        for (int band = first; band < last; ++band)
        {
            const auto b = (size_t) band;
            const float* row = nullptr;

            if (! direct && blockBandLfoDepth[b] != 0.0f && ! bandLfoFrameFilled[b])
            {
                row = getBandLfoRow (band);
                if (row == nullptr)
                    return nullptr;
            }
            else if (direct && bandLfoCached[b])
            {
                row = getBandLfoRow (band);
            }

            if (row != nullptr)
                for (int i = 0; i < blockLength; ++i)
                    bandLfoFrame[(size_t) i].bands[b] = row[i];

            bandLfoFrameFilled[b] = bandLfoFrameFilled[b] || direct || row != nullptr;
        }
    }

    bandLfoFrameLimit = limit;
    return frame;
}

const TessavinAudioProcessor::BandLfoTurnSteps& TessavinAudioProcessor::getBandLfoTurnSteps (int lfo,
                                                                                          double increment) noexcept
{
    auto& steps = bandLfoTurnSteps[(size_t) lfo];
    const auto layout = blockBandLfoLayoutSerial;
    if (increment == steps.increment && layout == steps.layoutSerial)
        return steps;

    // A layout that only looks different just works the turns out again.
    steps.increment = increment;
    steps.layoutSerial = layout;
    for (size_t b = 0; b < (size_t) numPartials; ++b)
    {
        const double angle = twoPi * (double) blockBandLfoSpeedRatio[b] * (double) subBlockLength * increment;
        steps.sine[b] = (float) std::sin (angle);
        steps.cosine[b] = (float) std::cos (angle);
    }
    return steps;
}

inline bool TessavinAudioProcessor::Voice::turnBandLfo (size_t lfo, double increment, double advance,
                                                        const double* start, int index, bool perNote,
                                                        bool followed, int samplesRendered) noexcept
{
    auto& t = bandLfoTurns[lfo];
    const auto layout = owner.blockBandLfoLayoutSerial;

    // One sub-block on, every band turns by its own step: sixteen turns in
    // single precision stay within about 1e-6 of the shape, and a chain has
    // fewer than 2 · bandLfoPullPeriod / subBlockLength of them unless the
    // call is longer. Within a call the rate and the layout hold; from one
    // call to the next they must not have changed.
    const bool turn = t.heldIndex >= 0 && index == t.heldIndex + subBlockLength && perNote == t.perNote
                      && increment == t.turnIncrement && layout == t.turnLayoutSerial;
    if (! turn)
        startBandLfoChain (lfo, increment, advance, start, perNote, followed, index, samplesRendered);
    t.heldIndex = index;

    return turn;
}

void TessavinAudioProcessor::Voice::prepareBandLevels (const ModulationVector& mod, int hostStart, int samplesRendered)
{
    // The pad's and envelopes' "Band Levels" value is the same for every band;
    // LFOs 2 to 4 add their own per band, each at the band's phase and rate.
    auto& bandLevel = scratch.bandLevelMod;
    const float common = mod[modBandLevels];
    std::array<float, 3> depths {};
    bool perBand = false;
    for (size_t k = 0; k < 3; ++k)
    {
        depths[k] = owner.lfoModStates[k].getPlannedBandLevelsDepth (mod[modLfo2Depth + k]);
        perBand = perBand || depths[k] != 0.0f;
    }

    // Without LFOs 2 to 4 every band takes the common value: unchanged, it stays.
    if (! perBand && bandLevelsCommon && std::memcmp (&common, &bandLevelsCommonValue, sizeof (float)) == 0)
        return;

    std::fill (bandLevel.begin(), bandLevel.begin() + numPartials, common);
    std::fill (bandLevel.begin() + numPartials, bandLevel.end(), 0.0f);
    bandLevelsCommon = ! perBand;
    bandLevelsCommonValue = common;
    lfoFactorsStale = true;

    // All bands at once: the plain shapes in one vector pass from the phases
    // to the levels, the others through a batch of phases. A band without
    // master-LFO depth keeps its level.
    const auto& ratio = owner.blockBandLfoSpeedRatio;
    const auto& position = owner.blockBandLfoPosition;

    // Sine LFOs next to each other in the order are turned onto the levels in
    // one pass; any other shape adds its values after those before it. The
    // cosines are needed only where a later sub-block may turn on from this
    // one: one that follows in this call, or, for a per-note LFO, the next
    // call's first while no pull comes between.
    const bool followedInCall = samplesRendered + subBlockLength < callSamples;
    const bool followedAfterCall = callSamples - samplesRendered == subBlockLength
                                   && note.bandLfoSamples + callSamples < bandLfoPullPeriod;
    // Out of line, so the voices without per-note LFOs on the bands keep their code.
    const auto noteBandLfoValues = [this, hostStart, samplesRendered] (int k, double advance, const double* start,
                                                                       int firstSeed)
        __attribute__ ((noinline))
    {
        NoteBandLfoInputs in;
        in.advanceBefore = note.bandLfoAdvance[(size_t) k];
        in.advance = advance;
        in.start = start;
        in.cycles = &bandLfoCycles[(size_t) k];
        in.firstSeed = firstSeed;
        return owner.getNoteBandLfoValues (k, hostStart, samplesRendered, in, noteLfoGroups[(size_t) k]);
    };

    TurnedBandSines turned;
    const auto addTurned = [&]
    {
        if (turned.count > 0)
            turnSinesOntoBands (turned, owner.blockBandLfoDepth.data(), bandLevel.data(), stride);
        turned.count = 0;
    };

    for (int k = 0; k < 3; ++k)
    {
        const auto& lfo = owner.lfoModStates[(size_t) k];
        const float depth = depths[(size_t) k];
        if (depth == 0.0f)
            continue;

        // A per-note LFO's bands have moved since their last pull by the calls
        // before this one (note.bandLfoAdvance) and the samples of this call.
        const double advance = lfo.perNote ? note.bandLfoAdvance[(size_t) k] + (double) samplesRendered * lfo.phaseIncrement
                                           : (double) hostStart * lfo.phaseIncrement;
        const auto& start = lfo.perNote ? note.bandLfoPhases[(size_t) k] : owner.bandSharedLfoPhases[(size_t) k];

        if (isSineLfoShape (lfo.shapeCode) && ! exactBandLevels.load (std::memory_order_relaxed))
        {
            const int index = lfo.perNote ? note.bandLfoSamples + samplesRendered : hostStart;
            const bool followed = followedInCall || (lfo.perNote && followedAfterCall);
            const bool turn = turnBandLfo ((size_t) k, lfo.phaseIncrement, advance, start.data(), index, lfo.perNote,
                                           followed, samplesRendered);
            // One pass takes LFOs that all turn or all start afresh.
            if (turned.count > 0 && turn != turned.turn)
                addTurned();
            // The turns are the processor's: made for this block's rate and
            // layout before the voices render, or by the chain's start.
            auto& t = bandLfoTurns[(size_t) k];
            const auto& steps = owner.bandLfoTurnSteps[(size_t) k];
            const auto j = (size_t) turned.count++;
            turned.turn = turn;
            turned.sine[j] = t.sine.data();
            turned.cosine[j] = t.cosine.data();
            turned.turnSine[j] = steps.sine.data();
            turned.turnCosine[j] = steps.cosine.data();
            turned.depth[j] = depth;
            continue;
        }

        addTurned();

        // Every shape in one vector pass; made exact, the random and table
        // shapes take one plain call per band.
        const int firstSeed = (lfo.perNote ? note.seed : 1000) + k;
        if (isPlainLfoShape (lfo.shapeCode) || ! exactBandLevels.load (std::memory_order_relaxed))
        {
            // A shared LFO's bands move alike in every voice: their values
            // come from the first voice at this sample, the depth is this one's.
            // A per-note LFO's do so in the voices of notes that began
            // together, where the shape reads no seed.
            if (sharedBandLfoValues.load (std::memory_order_relaxed))
            {
                const float* values = nullptr;
                if (! lfo.perNote)
                {
                    values = owner.getSharedBandLfoValues (k, hostStart, samplesRendered);
                }
                else if (! lfoShapeReadsSeed (lfo.shapeCode))
                {
                    values = noteBandLfoValues (k, advance, start.data(), firstSeed);
                }
                if (values != nullptr)
                {
                    addLfoValuesToBands (values, owner.blockBandLfoDepth.data(), depth, bandLevel.data(), numPartials);
                    continue;
                }
            }

            LfoShapeSource shape;
            shape.shapeCode = lfo.shapeCode;
            shape.table = owner.getBlockLfoTable (k + 1, lfo.shapeCode);
            shape.cycles = &bandLfoCycles[(size_t) k];
            shape.firstSeed = firstSeed;
            shape.seedStep = 3;
            addLfoToBands (shape, advance, ratio.data(), start.data(), position.data(), owner.blockBandLfoDepth.data(),
                           depth, bandLevel.data(), numPartials);
            continue;
        }

        addExactLfoToBands (k, advance, start.data(), firstSeed, depth);
    }
    addTurned();
}

void TessavinAudioProcessor::Voice::addExactLfoToBands (int lfoIndex, double advance, const double* start,
                                                        int firstSeed, float depth) noexcept
{
    const auto& lfo = owner.lfoModStates[(size_t) lfoIndex];
    const auto& ratio = owner.blockBandLfoSpeedRatio;
    const auto& position = owner.blockBandLfoPosition;
    auto& bandLevel = scratch.bandLevelMod;

    alignas (64) std::array<double, numPartials> phases;
    alignas (64) std::array<float, numPartials> values;
    for (size_t b = 0; b < (size_t) numPartials; ++b)
        phases[b] = (double) ratio[b] * advance + start[b] + (double) position[b];

    owner.getLfoValues (lfoIndex + 1, lfo.shapeCode, phases.data(), firstSeed, 3, nullptr, values.data(), numPartials);

    for (size_t b = 0; b < (size_t) numPartials; ++b)
    {
        const float held = bandLevel[b];
        const float moved = held + values[b] * depth;
        bandLevel[b] = owner.blockBandLfoDepth[b] == 0.0f ? held : moved;
    }
}

void TessavinAudioProcessor::Voice::setExactBandLevels (bool exact) noexcept
{
    exactBandLevels.store (exact, std::memory_order_relaxed);
}

void TessavinAudioProcessor::Voice::setExactMasterLfo (bool exact) noexcept
{
    exactMasterLfo.store (exact, std::memory_order_relaxed);
}

void TessavinAudioProcessor::Voice::setSharedBandLfoValues (bool shared) noexcept
{
    sharedBandLfoValues.store (shared, std::memory_order_relaxed);
}

void TessavinAudioProcessor::Voice::startBandLfoChain (size_t lfo, double increment, double advance,
                                                       const double* start, bool perNote, bool followed, int index,
                                                       int samplesRendered) noexcept
{
    auto& t = bandLfoTurns[lfo];
    const auto& ratio = owner.blockBandLfoSpeedRatio;
    const auto layout = owner.blockBandLfoLayoutSerial;

    // A chain's first sub-block: the shape's values at the bands' phases
    // (the cosine a quarter cycle on, when a sub-block may turn on from
    // it), and the rate and layout the chain turns at.
    t.perNote = perNote;
    t.turnIncrement = increment;
    t.turnLayoutSerial = layout;
    owner.getBandLfoTurnSteps ((int) lfo, increment);

    // A shared LFO's chains start at the same sines in every voice (with
    // small host blocks, in every sub-block): the first voice makes them.
    const float* shared = nullptr;
    if (! perNote && sharedBandLfoValues.load (std::memory_order_relaxed))
        shared = owner.getSharedBandLfoValues ((int) lfo, index, samplesRendered);
    if (shared != nullptr)
        std::copy (shared, shared + numPartials, t.sine.begin());
    if (shared != nullptr && ! followed)
        return;

    alignas (64) std::array<double, numPartials> phases;
    alignas (64) std::array<double, numPartials> quarterOn;
    const auto& position = owner.blockBandLfoPosition;
    for (size_t b = 0; b < (size_t) numPartials; ++b)
    {
        phases[b] = (double) ratio[b] * advance + start[b] + (double) position[b];
        quarterOn[b] = phases[b] + 0.25;
    }
    if (shared == nullptr)
        getLfoShapeValues (LfoShapes::sine, phases.data(), 0, 0, nullptr, t.sine.data(), numPartials);
    if (followed)
        getLfoShapeValues (LfoShapes::sine, quarterOn.data(), 0, 0, nullptr, t.cosine.data(), numPartials);
}

void TessavinAudioProcessor::Voice::prepareMasterLfo (int hostStart, int length, int partialLimit)
{
    // The master LFO moves a band only when the band has a depth and A or B has one.
    // The depths hold for the whole call, so the first band with one was found once.
    const bool movedBands = firstLfoDepthBand < partialLimit;
    scratch.lfoPerSample = movedBands && (params.depthA != 0.0f || params.depthB != 0.0f);

    if (! scratch.lfoPerSample)
    {
        // Without a master LFO the factors hold for the whole sub-block, and
        // from one sub-block to the next while the band levels and depths do.
        if (! lfoFactorsStale)
            return;
        lfoFactorsStale = false;

        for (int p = 0; p < stride; ++p)
        {
            const auto i = (size_t) p;
            const float moved = scratch.bandLevelMod[i] * owner.blockBandLfoDepth[i] + 1.0f;
            scratch.lfoA[i] = moved > 0.0f ? moved : 0.0f;
            scratch.lfoB[i] = scratch.lfoA[i];
        }
        return;
    }

    // This sub-block's values per sample and band: rows of the block's frame,
    // shared by every voice, when the stretch lies inside the block.
    const bool inBlock = hostStart >= 0 && hostStart + length <= owner.blockLength;
    if (const float* frame = inBlock ? owner.getBandLfoFrame (partialLimit) : nullptr)
    {
        scratch.lfoRows = frame + (size_t) hostStart * (size_t) stride;
        return;
    }

    // Otherwise computed here; a band the master LFO does not move reads 0.
    scratch.lfoRows = scratch.lfoTile[0].data();
    for (int p = 0; p < numPartials; ++p)
    {
        const auto i = (size_t) p;
        const bool moved = p < partialLimit && owner.blockBandLfoDepth[i] != 0.0f;

        if (! moved)
        {
            if (! scratch.lfoColumnZero[i])
                for (auto& row : scratch.lfoTile)
                    row[i] = 0.0f;
            scratch.lfoColumnZero[i] = true;
            continue;
        }

        scratch.lfoColumnZero[i] = false;
        for (int k = 0; k < length; ++k)
            scratch.lfoTile[(size_t) k][i] = owner.getBandLfoValue (p, hostStart + k);
    }
}
