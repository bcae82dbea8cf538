#include "engine/ModulationMatrix.h"
#include "engine/dsp/SpectralShape.h"
#include "engine/dsp/TakeRequest.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

// The performance pad and the mod wheel, audio-thread side.
//
// Once per block the three pad parameters become smoothed positions: a 20 ms
// ramp after an ordinary move, a linear glide of the editor's choosing after a
// jump, or the Orbit and Bounce motions that a throw of the puck starts. The
// voices interpolate between the block's start and end positions per
// sub-block. Each route is placed in its target's own range once per block, so
// applying it per voice is a few multiplications: the pad moves a target by its
// headroom, never past its range.
//
// The editor's requests are atomics taken back here with exchanges, so a
// request made during a block acts at the next one.

namespace
{
    using Processor = TessavinAudioProcessor;

    constexpr int axisX = 0, axisY = 1, axisZ = 2;
    constexpr int motionOff = 0, motionOrbit = 1, motionBounce = 2;

    constexpr float maxThrowSpeed = 3.0f;       // pad units per second
    constexpr float minOrbitRadius = 0.05f;
    constexpr float maxOrbitSpeed = 4.0f * juce::MathConstants<float>::pi;   // two turns per second
    constexpr float tinyLength = 0.0001f;

    /** Curve strengths of the targets a pad route moves on a logarithmic scale. */
    constexpr float bandCountCurve = 49.0f;
    constexpr float bulkPositionCurve = 50.0f;

    float clampTo (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    double rateOf (const Processor& p) noexcept
    {
        return p.currentSampleRate > 0.0 ? p.currentSampleRate : 44100.0;
    }

    /** Reflects a bouncing coordinate back into 0..1, turning its velocity at each wall. */
    void reflect (float& x, float& v) noexcept
    {
        while (x < 0.0f || x > 1.0f)
        {
            x = x < 0.0f ? -x : 2.0f - x;
            v = -v;
        }
    }
}

//==============================================================================
void TessavinAudioProcessor::startPadGlide() noexcept
{
    pad.pendingGlideSeconds.exchange (load (bound.padGlide) / 1000.0f);
}

bool TessavinAudioProcessor::startPadReturn() noexcept
{
    const float seconds = load (bound.padReturn) / 1000.0f;
    pad.pendingGlideSeconds.exchange (seconds);
    return seconds > 0.0f;
}

bool TessavinAudioProcessor::throwPad (float vx, float vy) noexcept
{
    if (loadInt (bound.padMotion, motionOff, motionBounce) == motionOff)
        return false;

    // The velocity is stored before the request, so the audio thread never
    // takes a request without its velocity.
    pad.throwVelocityX.exchange (finiteOrZero (vx));
    pad.throwVelocityY.exchange (finiteOrZero (vy));
    pad.startMotionRequested.exchange (true);
    return true;
}

void TessavinAudioProcessor::stopPadMotion() noexcept
{
    pad.startMotionRequested.exchange (false);
    pad.stopMotionRequested.exchange (true);
}

void TessavinAudioProcessor::markPatchReplaced() noexcept
{
    padPatchReplaced.exchange (true);
    bassPatchReplaced.exchange (true);
    patchWriteInProgress.exchange (false);
}

//==============================================================================
void TessavinAudioProcessor::initOrbit() noexcept
{
    // The orbit keeps the puck's distance from the centre and turns the way it was thrown.
    const float dx = pad.motionX - 0.5f;
    const float dy = pad.motionY - 0.5f;
    const float r = std::hypot (dx, dy);
    const float speed = std::hypot (pad.velocityX, pad.velocityY);
    const float ux = pad.velocityX / std::max (speed, tinyLength);
    const float uy = pad.velocityY / std::max (speed, tinyLength);

    pad.orbitRadius = std::max (r, minOrbitRadius);
    pad.orbitAngle = r > tinyLength ? std::atan2 (dy, dx) : std::atan2 (uy, ux);
    pad.orbitSpeed = std::min (speed / pad.orbitRadius, maxOrbitSpeed) * (uy * dx - ux * dy >= 0.0f ? 1.0f : -1.0f);
}

void TessavinAudioProcessor::stopMotionWithGlide() noexcept
{
    // From the motion's last position the pad glides to the parameters.
    pad.motionMode = motionOff;
    pad.glideSamples = std::max (pad.glideSamples, (double) load (bound.padGlide) / 1000.0 * rateOf (*this));
}

void TessavinAudioProcessor::updatePadMotion (int numSamples)
{
    const int chosen = loadInt (bound.padMotion, motionOff, motionBounce);
    const float paramX = load (bound.axis[axisX].position);
    const float paramY = load (bound.axis[axisY].position);

    if (takeRequest (pad.stopMotionRequested))
        pad.motionMode = motionOff;

    if (takeRequest (pad.startMotionRequested) && chosen != motionOff)
    {
        pad.originX = paramX;
        pad.originY = paramY;
        pad.motionMode = chosen;
        pad.motionX = pad.smoothedAxes[axisX].getCurrentValue();
        pad.motionY = pad.smoothedAxes[axisY].getCurrentValue();

        const float vx = pad.throwVelocityX.load();
        const float vy = pad.throwVelocityY.load();
        const float speed = std::hypot (vx, vy);
        const float scale = std::min (speed, maxThrowSpeed) / std::max (speed, tinyLength);
        pad.velocityX = vx * scale;
        pad.velocityY = vy * scale;

        initOrbit();
        pad.glideSamples = 0.0;
    }

    // A preset or a roll rewrites the pad parameters: the motion belongs to the new values.
    if (takeRequest (padPatchReplaced) || patchWriteInProgress.load())
    {
        pad.originX = paramX;
        pad.originY = paramY;
    }

    if (pad.motionMode == motionOff)
        return;

    if (chosen != motionOff)
    {
        if (chosen != pad.motionMode)
        {
            if (chosen == motionOrbit)
            {
                initOrbit();
            }
            else
            {
                // Bounce leaves the orbit along its tangent.
                const float tangent = pad.orbitSpeed * pad.orbitRadius;
                pad.velocityX = -std::sin (pad.orbitAngle) * tangent;
                pad.velocityY = std::cos (pad.orbitAngle) * tangent;
            }
            pad.motionMode = chosen;
        }

        if (juce::approximatelyEqual (paramX, pad.originX) && juce::approximatelyEqual (paramY, pad.originY))
        {
            const auto dt = (float) (numSamples / rateOf (*this));

            if (pad.motionMode == motionOrbit)
            {
                // Kept within one turn, so a long orbit keeps its precision.
                pad.orbitAngle = std::remainder (pad.orbitAngle + pad.orbitSpeed * dt, juce::MathConstants<float>::twoPi);
                pad.motionX = clampTo (0.5f + pad.orbitRadius * std::cos (pad.orbitAngle), 0.0f, 1.0f);
                pad.motionY = clampTo (0.5f + pad.orbitRadius * std::sin (pad.orbitAngle), 0.0f, 1.0f);
            }
            else
            {
                pad.motionX += pad.velocityX * dt;
                pad.motionY += pad.velocityY * dt;
                reflect (pad.motionX, pad.velocityX);
                reflect (pad.motionY, pad.velocityY);
            }
            return;
        }
    }

    // "Off" was chosen, or the user moved the pad away from the motion's origin.
    stopMotionWithGlide();
}

//==============================================================================
double TessavinAudioProcessor::masterRateFromPosition (float x) const noexcept
{
    const auto position = (double) clampTo (masterLfoBasePosition + x, 0.0f, 1.0f);
    return masterLfoRateMin * std::pow (masterLfoRateMax / masterLfoRateMin, position);
}

float TessavinAudioProcessor::maxRouteDepth (int lfo) const noexcept
{
    // Routes to the LFO depths themselves do not count: they scale the others.
    const auto& block = bound.lfo[(size_t) lfo];
    float largest = 0.0f;

    for (size_t r = 0; r < block.target.size(); ++r)
    {
        const int target = loadInt (block.target[r], 0, TessavinIds::numModTargets - 1);
        if (target != modNone && (target < modLfo2Depth || target > modLfo4Depth))
            largest = std::max (largest, std::abs (load (block.depth[r])));
    }
    return largest;
}

void TessavinAudioProcessor::updatePerformance (juce::MidiBuffer& midi, int numSamples)
{
    const int n = std::max (numSamples, 0);
    const double sampleRate = rateOf (*this);

    // 1. A glide the editor asked for.
    if (const float seconds = takeRequest (pad.pendingGlideSeconds); seconds > 0.0f)
        pad.glideSamples = (double) seconds * sampleRate;

    // 2. Orbit and Bounce.
    updatePadMotion (n);

    // 3. Z velocity.
    zVelocityAmount = load (bound.performZVelocity);
    zVelocitySmoother.setTargetValue (lastNoteVelocity.load());
    zVelocitySmoother.skip (n);

    // 4. The mod wheel moves its axis's parameter, so the host records and shows it.
    applyModWheel (midi);

    // 5. The master LFO's rate range: seven octaves around the tempo when synced,
    // the Speed parameter's range otherwise, both on a logarithmic scale.
    updateMasterLfoRange();

    // 6.
    padBlockLength = std::max (n, 1);

    // 7. Each axis's routes and where their targets stand.
    updatePadRoutes();

    // 8. This block's axis values, at its start and its end.
    updatePadAxes (n);

    // 9. Less than a sample left means the glide has arrived (up to rounding of
    // its length); holding on to it would make the next move jump.
    pad.glideSamples = pad.glideSamples - (double) n >= 1.0 ? pad.glideSamples - (double) n : 0.0;

    // 10. A pad at rest gives every voice the same offsets all block long.
    updatePadHeld();

    // The audio thread alone moves it: a plain store, not a locked addition.
    pad.updateCounter.store (pad.updateCounter.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

void TessavinAudioProcessor::applyModWheel (const juce::MidiBuffer& midi)
{
    if (const int wheelAxis = loadInt (bound.modWheelTarget, 0, 3); wheelAxis != 0)
    {
        auto* parameter = bound.axisParameters[(size_t) wheelAxis - 1];

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (message.isController() && message.getControllerNumber() == 1)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) message.getControllerValue() / 127.0f));
        }
    }
}

void TessavinAudioProcessor::updateMasterLfoRange()
{
    if (loadBool (bound.lfo[0].sync))
    {
        const double beatsPerSecond = juce::jlimit (20.0, 999.0, hostBpm) / 60.0;
        masterLfoRateMin = beatsPerSecond * 0.0625;
        masterLfoRateMax = beatsPerSecond * 8.0;
        masterLfoBasePosition = (float) (std::log2 (getLfoRateHz (0) / masterLfoRateMin) / 7.0);
    }
    else
    {
        masterLfoRateMin = std::max ((double) bound.lfoSpeedRange.start, 1.0e-3);
        masterLfoRateMax = std::max ((double) bound.lfoSpeedRange.end, masterLfoRateMin * 2.0);
        masterLfoBasePosition = (float) (std::log ((double) load (bound.lfo[0].speed) / masterLfoRateMin)
                                         / std::log (masterLfoRateMax / masterLfoRateMin));
    }
}

void TessavinAudioProcessor::updatePadRoutes()
{
    for (int axis = axisX; axis <= axisZ; ++axis)
    {
        const auto& block = bound.axis[(size_t) axis];
        auto& routes = pad.axisRoutes[(size_t) axis];
        routes = {};

        const int numRoutes = axis == axisZ ? 1 : 2;

        for (int j = 0; j < numRoutes; ++j)
        {
            const int target = loadInt (j == 0 ? block.target : block.target2, 0, TessavinIds::numModTargets - 1);
            const float depth = load (j == 0 ? block.depth : block.depth2);

            routes.target[(size_t) j] = target;
            routes.depth[(size_t) j] = depth;
            routes.active = routes.active || target != modNone;
            pad.routeRanges[(size_t) axis][(size_t) j] = padRouteRange (target);
        }
    }
}

TessavinAudioProcessor::PadRouteRange TessavinAudioProcessor::padRouteRange (int target) const
{
    PadRouteRange range;

    switch (target)
    {
        case modMasterLfoSpeed:
            range.position = masterLfoBasePosition;
            range.low = 0.0f;
            break;

        case modMasterLfoDepth:
        {
            const auto depths = getMasterLfoDepths();
            range.position = std::max ({ depths.morph, std::abs (depths.depthA), std::abs (depths.depthB) });
            range.low = 0.0f;
            break;
        }

        case modDelayTime:
            range.position = clampTo (bound.delayFreeRange.convertTo0to1 (load (bound.delayFree)), 0.0f, 1.0f);
            range.low = 0.0f;
            break;

        case modLfo2Depth:
        case modLfo3Depth:
        case modLfo4Depth:
            range.position = maxRouteDepth (target - modLfo2Depth + 1);
            range.low = 0.0f;
            break;

        case modVolume:
            range.position = 1.0f;
            range.low = 0.0f;
            break;

        default:
            if (const auto& bounds = bound.targets[(size_t) target]; bounds.value != nullptr)
            {
                const float o = normalisedPosition (bounds);
                range.low = 0.0f;
                range.high = 1.0f;
                range.base = o;
                range.curve = target == modBands || target == modCutoff ? bandCountCurve
                            : target == modBulkPosition                ? bulkPositionCurve
                                                                       : 0.0f;
                range.position = toCurvedDomain (o, range.curve);
            }
            break;
    }

    return range;
}

void TessavinAudioProcessor::updatePadAxes (int n)
{
    for (int axis = axisX; axis <= axisZ; ++axis)
    {
        const auto a = (size_t) axis;
        const float parameter = load (bound.axis[a].position);
        auto& smoother = pad.smoothedAxes[a];
        const bool planar = axis != axisZ;
        const float start = smoother.getCurrentValue();
        float end;

        if (planar && pad.motionMode != motionOff)
        {
            end = axis == axisX ? pad.motionX : pad.motionY;
            smoother.setCurrentAndTargetValue (end);
        }
        else if (planar && pad.glideSamples > 0.0)
        {
            // Linear: each block covers n / remaining of the remaining distance.
            end = start + (parameter - start) * (float) std::min ((double) n / pad.glideSamples, 1.0);
            smoother.setCurrentAndTargetValue (end);
        }
        else
        {
            if (! juce::approximatelyEqual (parameter, smoother.getTargetValue()))
                smoother.setTargetValue (parameter);
            end = smoother.skip (n);
        }

        pad.axisStart[a] = start;
        pad.axisEnd[a] = end;

        if (axis == axisX)
            pad.liveX.exchange (end);
        else if (axis == axisY)
            pad.liveY.exchange (end);
    }
}

void TessavinAudioProcessor::updatePadHeld()
{
    bool resting = true;
    for (int axis = axisX; axis <= axisZ; ++axis)
        resting = resting && (! pad.axisRoutes[(size_t) axis].active || pad.axisStart[(size_t) axis] == pad.axisEnd[(size_t) axis]);
    padHeld = resting && ! pad.axisRoutes[axisZ].active;
    padResting = resting && pad.axisRoutes[axisZ].active;
    restingPadCount = 0;
    if (padHeld)
    {
        padHeldMod.fill (0.0f);
        padHeldGain = 1.0f;
        applyPerformanceModulation (padHeldMod, padHeldGain, 0.0f, 0.0f);
    }
}

const TessavinAudioProcessor::RestingPadOffsets& TessavinAudioProcessor::restingPadOffsets (float velocity) noexcept
{
    for (int i = 0; i < restingPadCount; ++i)
        if (restingPad[(size_t) i].velocity == velocity)
            return restingPad[(size_t) i];

    // With every slot taken, the last one serves the newest velocity.
    auto& offsets = restingPad[(size_t) std::min (restingPadCount, (int) restingPad.size() - 1)];
    restingPadCount = std::min (restingPadCount + 1, (int) restingPad.size());
    offsets.velocity = velocity;
    offsets.mod.fill (0.0f);
    offsets.gain = 1.0f;
    applyPerformanceModulation (offsets.mod, offsets.gain, velocity, 0.0f);
    return offsets;
}

//==============================================================================
void TessavinAudioProcessor::applyPerformanceModulation (ModulationVector& mod, float& gain, float velocity,
                                                         float fraction) const noexcept
{
    const float f = clampTo (fraction, 0.0f, 1.0f);

    for (int axis = axisX; axis <= axisZ; ++axis)
    {
        const auto a = (size_t) axis;
        const auto& routes = pad.axisRoutes[a];

        if (! routes.active)
            continue;

        const bool planar = axis != axisZ;
        const float b = pad.axisStart[a] + (pad.axisEnd[a] - pad.axisStart[a]) * f;

        // X and Y swing both ways around the centre; Z rises from 0, and a
        // note's velocity lifts it toward 1.
        const float source = planar ? 2.0f * b - 1.0f : b + (1.0f - b) * zVelocityAmount * velocity;

        for (size_t j = 0; j < (planar ? 2u : 1u); ++j)
        {
            const int t = routes.target[j];
            if (t == modNone)
                continue;

            const float d = routes.depth[j];
            const auto& range = pad.routeRanges[a][j];

            if (! planar && t == modVolume)
            {
                gain *= clampTo (1.0f - std::abs (d) * (d >= 0.0f ? 1.0f - source : source), 0.0f, 1.0f);
                continue;
            }

            const float moved = curvedRouteValue (range.position, source, t == modPitch ? std::abs (d) * d : d,
                                                  range.low, range.high, planar);

            if (t == modVolume)
                gain *= moved;
            else if (range.curve > 0.0f)
                mod[(size_t) t] += fromCurvedDomain (moved, range.curve) - range.base;
            else
                mod[(size_t) t] += moved - range.position;
        }
    }
}
