#include "engine/ModulationMatrix.h"

#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

namespace
{
    float clampTo (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    bool isLfoDepthTarget (int target) noexcept { return target >= modLfo2Depth && target <= modLfo4Depth; }

    /** Near a limit a bipolar pad route fades into turning around over this much headroom. */
    constexpr float turnaroundHeadroom = 0.05f;

    /** True for a route applyModRoutes adds: LFOs reach "Band Levels" per band, at each band's own phase (the voice does that). */
    inline bool addsHere (int target, bool unipolar) noexcept
    {
        return target > modNone && target < TessavinIds::numModTargets && (unipolar || target != modBandLevels);
    }

    /** One route of depth d from the source into the vector or the gain. */
    [[gnu::always_inline]] inline void addRoute (ModulationVector& mod, float& gain, int t, float d, float source,
                                                 bool unipolar) noexcept
    {
        if (t == modPitch)
        {
            mod[(size_t) t] += d * std::abs (d) * source;
        }
        else if (t == modVolume)
        {
            // A positive depth opens the level with the source, a negative one ducks it.
            if (unipolar)
                gain *= clampTo (1.0f - std::abs (d) * (d >= 0.0f ? 1.0f - source : source), 0.0f, 1.0f);
            else
                gain *= clampTo (1.0f - std::abs (d) * (1.0f - (d >= 0.0f ? source : -source)) * 0.5f, 0.0f, 1.0f);
        }
        else
        {
            mod[(size_t) t] += d * source;
        }
    }
}

//==============================================================================
void applyModRoutes (ModulationVector& mod, float& gain, const ModRoutes& routes, float source, bool unipolar) noexcept
{
    for (size_t r = 0; r < routes.target.size(); ++r)
        if (addsHere (routes.target[r], unipolar))
            addRoute (mod, gain, routes.target[r], routes.depth[r], source, unipolar);
}

float LfoModState::getBandLevelsDepth (float depthModulation) const noexcept
{
    float depth = 0.0f;

    for (size_t r = 0; r < routes.target.size(); ++r)
        if (routes.target[r] == modBandLevels)
            depth += modulateSignedDepth (routes.depth[r], depthModulation);

    return depth;
}

void LfoModState::plan() noexcept
{
    numDepthRoutes = numAddedRoutes = 0;

    for (size_t r = 0; r < routes.target.size(); ++r)
    {
        const int t = routes.target[r];
        const float d = routes.depth[r];
        const float rest = modulateSignedDepth (d, 0.0f);

        if (isLfoDepthTarget (t))
            depthRoutes[(size_t) numDepthRoutes++] = { t, d, d, d };
        else if (addsHere (t, false))
            addedRoutes[(size_t) numAddedRoutes++] = { t, d, rest, t == modPitch ? rest * std::abs (rest) : rest };
    }

    restBandLevelsDepth = getBandLevelsDepth (0.0f);
}

float curvedRouteValue (float position, float source, float depth, float low, float high, bool bipolar) noexcept
{
    const float below = std::max (position - low, 0.0f);
    const float above = std::max (high - position, 0.0f);
    const float travel = std::max (below, above) * std::abs (depth);

    const float c = depth < 0.0f ? -source : source;
    const float room = c >= 0.0f ? above : below;
    const float other = c >= 0.0f ? below : above;

    float move = std::min (travel, room) * c;

    if (bipolar && other > room)
    {
        const float turn = clampTo (1.0f - room / turnaroundHeadroom, 0.0f, 1.0f);
        move += (-c * std::min (travel, other) - move) * turn;
    }

    return position + move;
}

//==============================================================================
void TessavinAudioProcessor::applyLfoModulation (ModulationVector& mod, float& gain, const float values[3]) const noexcept
{
    // The depth cross-routes first, so every LFO sees the final depth offsets.
    for (size_t k = 0; k < lfoModStates.size(); ++k)
    {
        const auto& routes = lfoModStates[k].routes;

        for (size_t r = 0; r < routes.target.size(); ++r)
            if (isLfoDepthTarget (routes.target[r]))
                mod[(size_t) routes.target[r]] += routes.depth[r] * values[k];
    }

    for (size_t k = 0; k < lfoModStates.size(); ++k)
    {
        const auto& state = lfoModStates[k];

        if (! state.routes.active)
            continue;

        // Each route's depth moved by the LFO's depth modulation, the depth routes left out (they went first).
        const float depthModulation = mod[(size_t) modLfo2Depth + k];
        const auto& routes = state.routes;

        for (size_t r = 0; r < routes.target.size(); ++r)
        {
            const int t = routes.target[r];
            if (! isLfoDepthTarget (t) && addsHere (t, false))
                addRoute (mod, gain, t, modulateSignedDepth (routes.depth[r], depthModulation), values[k], false);
        }
    }
}

void TessavinAudioProcessor::applyPlannedLfoModulation (ModulationVector& mod, float& gain,
                                                        const float values[3]) const noexcept
{
    // applyLfoModulation's steps in its order, over the planned routes only.
    for (size_t k = 0; k < lfoModStates.size(); ++k)
    {
        const auto& state = lfoModStates[k];
        for (int r = 0; r < state.numDepthRoutes; ++r)
        {
            const auto& route = state.depthRoutes[(size_t) r];
            mod[(size_t) route.target] += route.depth * values[k];
        }
    }

    for (size_t k = 0; k < lfoModStates.size(); ++k)
    {
        const auto& state = lfoModStates[k];

        if (! state.routes.active)
            continue;

        // A modulation of ±0 leaves every depth at its rest value (|d| + −0 is |d|).
        const float depthModulation = mod[(size_t) modLfo2Depth + k];
        const bool resting = depthModulation == 0.0f;

        for (int r = 0; r < state.numAddedRoutes; ++r)
        {
            const auto& route = state.addedRoutes[(size_t) r];
            const int t = route.target;

            if (t == modVolume)
            {
                addRoute (mod, gain, t, resting ? route.restDepth : modulateSignedDepth (route.depth, depthModulation),
                          values[k], false);
            }
            else if (resting)
            {
                mod[(size_t) t] += route.restScale * values[k];
            }
            else
            {
                const float d = modulateSignedDepth (route.depth, depthModulation);
                mod[(size_t) t] += (t == modPitch ? d * std::abs (d) : d) * values[k];
            }
        }
    }
}

ModulationVector TessavinAudioProcessor::getModulationSnapshot() const noexcept
{
    ModulationVector snapshot {};

    for (size_t t = 0; t < snapshot.size(); ++t)
        snapshot[t] = modValues[t].load();

    return snapshot;
}

EnvelopeClock TessavinAudioProcessor::getEnvelopeClock() const noexcept
{
    // A note that ended publishes −1 as its start time but leaves its release
    // time behind: nothing displayed means no release either.
    const double note = noteSeconds.load();
    return { note, note < 0.0 ? -1.0 : releaseSeconds.load() };
}
