#pragma once

#include "engine/Modulation.h"

/** Adds one source's three routes into mod ("Volume" multiplies gain): unipolar for envelopes, bipolar for LFOs. */
void applyModRoutes (ModulationVector& mod, float& gain, const ModRoutes& routes, float source, bool unipolar);
