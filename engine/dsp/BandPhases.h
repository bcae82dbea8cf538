#pragma once

// The per-band phases of an LFO that runs in every band at the band's own
// speed ratio: moved on by a stretch of samples and pulled back toward their
// whole-cycle relation to the LFO's own phase. The master LFO's band phases
// and those of LFOs 2 to 4 (shared, and per note in every voice) all move this
// way after every render call, so small host blocks run it often: it runs on
// the widest vectors the chosen build has, bit for bit the same in every build.

namespace BandPhases
{
    /**
        For each band b < count: q = phases[b] + advance · ratios[b], then
        phases[b] = q + (d − round (d)) · pull with d = ratios[b] · lfoPhase − q
        (round: half away from zero), every product and sum rounded on its own.
        The arrays must not overlap.
    */
    void pull (double* phases, const float* ratios, double lfoPhase, double advance, double pull, int count) noexcept;
}
