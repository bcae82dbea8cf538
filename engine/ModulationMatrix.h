#pragma once

// How modulation sources add into a ModulationVector. The routes' full rules
// arrive with the modulation-matrix work; until then every source adds nothing.

#include "engine/Modulation.h"

/** Adds one source's three routes: unipolar sources (envelopes) run 0..1, bipolar ones (LFOs) −1..1. */
void applyModRoutes (ModulationVector& mod, float& gain, const ModRoutes& routes, float source, bool unipolar) noexcept;
