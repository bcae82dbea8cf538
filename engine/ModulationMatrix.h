#pragma once

// How modulation sources add into a ModulationVector.
//
// A route adds depth × source to its target. Three targets differ: "Volume"
// multiplies a separate gain (so routes can only open or duck the level, never
// push it past the patch's own), "Pitch" uses the squared depth with its sign
// (fine control near 0, an octave at full depth), and an LFO's "Band Levels"
// route is applied per band at the band's own phase instead of here.

#include "engine/Modulation.h"

/** Adds one source's three routes: unipolar sources (envelopes) run 0..1, bipolar ones (LFOs) −1..1. */
void applyModRoutes (ModulationVector& mod, float& gain, const ModRoutes& routes, float source, bool unipolar) noexcept;

/**
    The performance pad's route rule: a target at `position` in the range
    [low, high] moves by the source (−1..1, or 0..1 when not bipolar) times the
    larger of its headroom up or down times |depth|, never past the range. A
    bipolar route turns around near the limit it is pushed against, fully at the
    limit, so the gesture always does something audible.
*/
float curvedRouteValue (float position, float source, float depth, float low, float high, bool bipolar) noexcept;
