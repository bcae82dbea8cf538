#include "engine/dsp/SpectralShape.h"

#include "plugin/TessavinAudioProcessor.h"

#include <algorithm>
#include <cmath>

// The processor's side of the spectral shape: what the parameters and the
// routes make of it, for the editor's bank view.

namespace
{
    using SpectralShapeRange::bandsTravel;
    using SpectralShapeRange::maxBands;

    float clampTo (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }
}

MasterLfoDepths TessavinAudioProcessor::getMasterLfoDepths() const noexcept
{
    const auto& master = bound.lfo[0];
    return { load (master.depthA), load (master.depthB), load (master.morph) };
}

float TessavinAudioProcessor::getEffectiveBandCount() const noexcept
{
    bool envelopeRouted = false;
    float reach = 0.0f;

    // Routes to "Bands" or "Cutoff" add their full depth upward (envelopes only
    // their positive depth); a route to "Spectral Env" opens the envelope fully.
    auto accumulateBandReach = [&] (const std::array<BoundParameters::Value, 3>& targets,
                                    const std::array<BoundParameters::Value, 3>& depths, bool unipolar)
    {
        for (size_t k = 0; k < 3; ++k)
        {
            const int target = loadInt (targets[k], 0, TessavinIds::numModTargets - 1);
            const float depth = load (depths[k]);
            if (target == modSpectralEnv)
                envelopeRouted = true;
            else if (target == modBands || target == modCutoff)
                reach += unipolar ? std::max (depth, 0.0f) : std::abs (depth);
        }
    };

    for (int lfo = 1; lfo <= 3; ++lfo)
        accumulateBandReach (bound.lfo[(size_t) lfo].target, bound.lfo[(size_t) lfo].depth, false);
    for (const auto& env : bound.env)
        accumulateBandReach (env.target, env.depth, true);

    // The pad moves the band count on its logarithmic domain and turns around at
    // the top, so its upward reach is the room left there.
    const float bandCount = load (bound.bandCount);
    auto addPadRoute = [&] (BoundParameters::Value targetValue, BoundParameters::Value depthValue, bool unipolar)
    {
        const int target = loadInt (targetValue, 0, TessavinIds::numModTargets - 1);
        if (target == modSpectralEnv)
        {
            envelopeRouted = true;
            return;
        }
        if (target != modBands && target != modCutoff)
            return;

        const float rawDepth = load (depthValue);
        const float depth = unipolar ? std::max (rawDepth, 0.0f) : std::abs (rawDepth);
        const float b = (bandCount - 1.0f) / bandsTravel;
        const float e = toCurvedDomain (b, bandsTravel);
        const float up = std::max (1.0f - e, 0.0f);
        const float routeReach = std::min (std::max (e, up) * depth, up);
        reach += fromCurvedDomain (e + routeReach, bandsTravel) - b;
    };

    for (size_t axis = 0; axis < 2; ++axis)
    {
        addPadRoute (bound.axis[axis].target, bound.axis[axis].depth, false);
        addPadRoute (bound.axis[axis].target2, bound.axis[axis].depth2, false);
    }
    addPadRoute (bound.axis[2].target, bound.axis[2].depth, true);

    const float envelope = (envelopeRouted ? 1.0f : load (bound.spectralEnvAmount)) * load (bound.spectralBandsAmount);
    const float result = clampTo (bandCount + bandsTravel * reach, 1.0f, maxBands) + std::max (envelope, 0.0f);
    return clampTo (result, 0.0f, maxBands);
}
