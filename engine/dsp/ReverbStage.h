#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/FxChainDelayLine.h"
#include "engine/dsp/FxChainIdle.h"
#include "engine/dsp/ParameterSmoother.h"
#include "engine/dsp/ReverbTank.h"
#include "engine/dsp/ShimmerState.h"

#include <array>
#include <vector>

/**
    The send reverb: JUCE's Freeverb-style reverb (ReverbTank computes it a
    stretch at a time), run fully wet, in seven modes.

    Hall, Room and Plate map size and decay onto the reverb's room size and
    damping differently; Bright adds a 400 Hz high-pass on the output; Shimmer
    feeds octave-up grains of the output back into the input (ShimmerState);
    Ducked and Gated run like Hall at full width, with the return ducked by
    the dry signal or gated after the input stops (the return side of both is
    applied where the returns are mixed, FxChain). A pre-delay of up to 200 ms
    sits in front, gliding over 50 ms when changed.
*/
class ReverbStage
{
public:
    enum Mode { hall = 0, room, plate, bright, shimmer, ducked, gated };

    /** The reverb's controls for one block. */
    struct Settings
    {
        int mode = hall;
        float size = 0.5f;           // 0..1
        float decay = 0.5f;          // 0..1, modulation included
        float width = 1.0f;          // 0..1
        float preDelayMs = 0.0f;     // 0..200
        float shimmerAmount = 0.5f;  // 0..1
        float gateHoldMs = 150.0f;
    };

    /** Allocates the reverb, the pre-delay line, the shimmer buffers and the gate envelope. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Grows the gate-envelope vector for a longer block (allocates only then). */
    void ensureCapacity (int numSamples);

    /** Silences the reverb, the pre-delay (its time jumps to the next target), the shimmer and the filters. */
    void reset() noexcept;

    /**
        Runs the reverb in place on a two-channel send buffer. Returns true when the
        stage slept through the block, which leaves the (silent) send untouched.
    */
    bool process (juce::AudioBuffer<float>& send, int numSamples, const Settings& settings) noexcept;

    /** While awake: asks for the memory the next numSamples samples touch in the lines (see prefetchRing). */
    void prefetch (int numSamples, bool early = false) const noexcept;

    /** Gated mode: the gate's gain per sample of the last block, for the return. */
    const float* getGateEnvelope() const noexcept { return gateEnvelope.data(); }

    /** True while the reverb's tail has died away and silent blocks pass without work. */
    bool isAsleep() const noexcept { return idle.isAsleep(); }

    /** Tests only: with false the reverb never sleeps. */
    void setIdleDetection (bool enabled) noexcept { idle.setEnabled (enabled); }

private:
    static ReverbTank::Parameters makeReverbParameters (const Settings& settings) noexcept;
    bool isQuiet (const juce::AudioBuffer<float>& send, int numSamples, int mode) const noexcept;
    void fallAsleep (int mode) noexcept;
    void skipSilentBlock (int numSamples, int mode) noexcept;
    void processChunk (float* left, float* right, int offset, int length, const Settings& settings) noexcept;

    double sampleRate = 44100.0;

    // The reverb and what sits around it.
    ReverbTank reverb;
    FxDelayLine preDelayLine;
    float maxPreDelaySamples = 0.0f;
    ShimmerState shimmerState;
    int previousMode = hall;

    // Bright's output high-pass, per side.
    float brightLeft = 0.0f, brightRight = 0.0f;
    float brightCoefficient = 0.0f;

    // Gated mode.
    int gateHoldSamples = 0;
    int gateCounter = 0;
    float gateLevel = 0.0f;
    float gateAttack = 1.0f, gateRelease = 1.0f;
    std::vector<float> gateEnvelope;

    // Shimmer loudness: the reverb's gain grows as the room size approaches
    // the reverb's feedback limit, so the grains are scaled against it.
    float shimmerLevelScale = 0.0f;
    float shimmerCeiling = 0.0f;

    // Parameter ramps.
    LinearSmoother preDelay, shimmerLevel;

    // Sleeps once the pre-delay, the reverb and the shimmer hold nothing audible.
    FxIdleTracker idle;

    // The reverb rounds its comb states to a fixed step (its guard against
    // denormals), so a tail never dies out: it ends in a stationary residue of
    // up to about -90 dBFS. Peaks of half-second windows of silent input tell
    // a residue (flat) from a tail (falling at least 5 dB per second).
    bool updateResidue (bool silentAndSettled, float blockPeak, int numSamples, int mode) noexcept;
    int residueWindowLength = 1;
    int residueWindowFill = 0;
    float residueWindowPeak = 0.0f;
    std::array<float, 4> residuePeaks {};
    int residueWindows = 0;
};
