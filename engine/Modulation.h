#pragma once

#include <array>
#include <cmath>

// The modulation system's shared records. Routes are read once per block from
// the parameters; the per-voice and global passes add their offsets into a
// ModulationVector indexed by modulation-target code.

/** One value per modulation target; entry 0 ("None") is never written. */
using ModulationVector = std::array<float, 35>;

/**
    Moves a signed depth by an amount: its magnitude grows by m (0..1), its sign
    stays (0 counts as positive). Inline: every voice moves a dozen depths by it
    every sub-block.
*/
inline float modulateSignedDepth (float depth, float amount) noexcept
{
    const float sign = depth < -0.001f ? -1.0f : 1.0f;
    const float magnitude = std::abs (depth) + amount;
    return sign * (magnitude < 0.0f ? 0.0f : (magnitude > 1.0f ? 1.0f : magnitude));
}

/** The three routes of one source: target codes (0 = no route) and signed depths −1..1. */
struct ModRoutes
{
    bool active = false;
    std::array<int, 3> target {};
    std::array<float, 3> depth {};
};

/** The per-block state of one of LFOs 2 to 4. */
struct LfoModState
{
    ModRoutes routes;              ///< active when any target is set, even at depth 0
    int shapeCode = 1;             ///< waveform item + 1
    double phaseIncrement = 0.0;   ///< cycles per sample
    double phase = 0.0;            ///< shared phase at the start of the block
    bool perNote = false;

    /** The summed depth of the routes to "Band Levels", each moved by the LFO's depth modulation. */
    float getBandLevelsDepth (float depthModulation) const noexcept;
};

/** Seconds since the displayed note began and since its key was released; −1 when there is none. */
struct EnvelopeClock
{
    double noteSeconds = -1.0;
    double releaseSeconds = -1.0;
};
