#pragma once

#include <array>
#include <atomic>

// The modulation system's shared records. Routes are set once per block from
// the parameters; the per-voice and global passes add their offsets into a
// ModulationVector indexed by modulation-target code.

/** One value per modulation target; entry 0 ("None") is never written. */
using ModulationVector = std::array<float, 35>;

/** One route of a modulation source: a target code and a signed depth. */
struct ModRoute
{
    int target = 0;
    float depth = 0.0f;
};

/** The three routes of one source, and whether any of them does anything. */
struct ModRoutes
{
    std::array<ModRoute, 3> routes {};
    bool active = false;
};

/** The per-block state of one of LFOs 2 to 4. */
struct LfoModState
{
    ModRoutes routes;
    int shapeCode = 1;
    double phaseIncrement = 0.0;   // cycles per sample
    double phase = 0.0;            // shared phase at the start of the block
    bool perNote = false;

    /** The summed depth of the routes to "Band Levels", each moved by the LFO's depth modulation. */
    float getBandLevelsDepth (float depthModulation) const noexcept;
};
