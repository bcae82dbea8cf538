#pragma once

#include "engine/dsp/ModulationVector.h"

#include <array>

// The modulation system's shared records. Routes are read once per block from
// the parameters; the per-voice and global passes add their offsets into a
// ModulationVector indexed by modulation-target code.

/** The three routes of one source: target codes (0 = no route) and signed depths −1..1. */
struct ModRoutes
{
    bool active = false;
    std::array<int, 3> target {};
    std::array<float, 3> depth {};
};

/**
    One LFO route as the voices run it every sub-block: its target and depth,
    and what the depth becomes while the LFO's depth modulation is 0 (the
    squared form for "Pitch").
*/
struct PlannedRoute
{
    int target = 0;
    float depth = 0.0f;
    float restDepth = 0.0f;   ///< modulateSignedDepth (depth, 0)
    float restScale = 0.0f;   ///< restDepth, or restDepth · |restDepth| for "Pitch"
};

/** The per-block state of one of LFOs 2 to 4. */
struct LfoModState
{
    ModRoutes routes;              ///< active when any target is set, even at depth 0
    int shapeCode = 1;             ///< waveform item + 1
    double phaseIncrement = 0.0;   ///< cycles per sample
    double phase = 0.0;            ///< shared phase at the start of the block
    bool perNote = false;

    /**
        The routes sorted once per block by plan(), in their order: those to
        the LFO depths, and those the vector takes (not "Band Levels", which
        the voice applies per band). Sixteen voices run them every sub-block.
    */
    std::array<PlannedRoute, 3> depthRoutes {}, addedRoutes {};
    int numDepthRoutes = 0, numAddedRoutes = 0;
    float restBandLevelsDepth = 0.0f;   ///< getBandLevelsDepth (0)

    /** Works out the planned routes from `routes`; call whenever they change. */
    void plan() noexcept;

    /** The summed depth of the routes to "Band Levels", each moved by the LFO's depth modulation. */
    float getBandLevelsDepth (float depthModulation) const noexcept;

    /** getBandLevelsDepth from the plan: the same value, without the routes' sums while the modulation is 0. */
    float getPlannedBandLevelsDepth (float depthModulation) const noexcept
    {
        return depthModulation == 0.0f ? restBandLevelsDepth : getBandLevelsDepth (depthModulation);
    }
};

/** Seconds since the displayed note began and since its key was released; −1 when there is none. */
struct EnvelopeClock
{
    double noteSeconds = -1.0;
    double releaseSeconds = -1.0;
};
