#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/dsp/CompressorStage.h"
#include "engine/dsp/DelayStage.h"
#include "engine/dsp/DriveStage.h"
#include "engine/dsp/EqStage.h"
#include "engine/dsp/ParameterSmoother.h"
#include "engine/dsp/ReverbStage.h"

#include <atomic>

/** Modulation offsets that block processing hands to the effects before every block (-1..1 each). */
struct FxModOffsets
{
    float driveAmount = 0.0f;    ///< target "Drive Amount"
    float driveTone = 0.0f;      ///< target "Drive Tone"
    float delayLevel = 0.0f;     ///< target "Delay Level"
    float reverbLevel = 0.0f;    ///< target "Reverb Level"
    float delayFeedback = 0.0f;  ///< target "Delay Feedback"
    float delayTone = 0.0f;      ///< target "Delay Tone"
    float reverbDecay = 0.0f;    ///< target "Reverb Decay"
    float driveCrush = 0.0f;     ///< target "Drive Crush"
    float delayTime = 0.0f;      ///< target "Delay Time": moves the free delay time
};

/**
    The effects after the voices, in place on the output buffer: drive, then
    the delay and reverb as parallel sends whose returns are added back, then
    the compressor and the EQ.

    The sends are switched on or off (fading over one block) rather than
    scaled: the delay and reverb levels act only at the returns, so moving a
    level never changes what circulates in a feedback loop, and a send turned
    down keeps ringing unheard while its tail lasts. Once both levels are 0 and
    the tail (one second plus the delay time after the last audible output) has
    run out, delay and reverb cost nothing. A reset request (a new patch, a
    panic) fades the returns out over 10 ms before clearing the delay and
    reverb, so it never clicks.

    The stage order is fixed: beginBlock, processDrive, processSends,
    processDelayReverb, processCompressor, processEq; each expects the
    previous one to have run in the same block. Nothing allocates while
    processing, except when a block is longer than the size prepared for.
*/
class FxChain
{
public:
    /** Looks up the effect parameters in the tree (read once per block from then on) and prepares for 44.1 kHz. */
    explicit FxChain (juce::AudioProcessorValueTreeState& parameterTree);
    ~FxChain();

    /** Allocates for the sample rate and the largest block the host announced, and clears everything. */
    void prepare (double sampleRate, int maxBlockSize);

    /**
        Before the voices render: asks for the delay's and the reverb's lines the
        next numSamples samples touch, into the outer cache (see prefetchRing).
    */
    void prefetchLines (int numSamples) const noexcept;

    /** Starts a block of numSamples: grows buffers if needed, takes a pending reset request, clears the sends. */
    void beginBlock (int numSamples);

    /** The drive, in place on channels 0 and 1. */
    void processDrive (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    /** Copies the drive's output into the delay and reverb sends that are on (or fading out). */
    void processSends (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    /** Runs delay and reverb on their sends and adds the returns; bpm is the tempo the synced delay follows. */
    void processDelayReverb (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, double bpm);

    /** The compressor, in place on channels 0 and 1. */
    void processCompressor (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    /** The EQ, in place on channels 0 and 1. */
    void processEq (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    /** Silences delay, reverb and both sends at once (not the drive, compressor or EQ). */
    void reset();

    /**
        Clears every stage's memory at once (delay, reverb, drive, compressor
        and EQ) and drops a pending reset request; for a moment when the
        output is silent anyway. The controls stay where they are.
    */
    void silence() noexcept;

    /**
        Tests only: with false no stage ever sleeps, and tails below -140 dBFS ring
        on instead of ending in exact zeros. On by default.
    */
    void setIdleDetection (bool enabled) noexcept;

    /** True while drive, delay and reverb all sleep (their tails have ended). */
    bool isIdle() const noexcept;

    /** Store true (from any thread) to have the delay and reverb faded out and cleared at the next block. */
    std::atomic<bool> resetRequested { false };

    /** Written by block processing before beginBlock. */
    FxModOffsets modOffsets;

private:
    using Value = std::atomic<float>*;

    /** Value pointers of the 30 effect parameters. */
    struct Parameters
    {
        Value delayMode, delayTime, delayFree, delayFeedback, delayTone, delayLevel;
        Value reverbMode, reverbSize, reverbDecay, reverbPreDelay, reverbWidth, reverbShimmer,
              reverbDuck, reverbGate, reverbLevel;
        Value driveCharacter, driveAmount, driveCrush, driveTone, driveMix;
        Value compAmount, compAttack, compRelease, compMix;
        Value eqLowGain, eqMidFreq, eqMidGain, eqHighFreq, eqHighGain, eqHighCut;
    };

    static Parameters lookUpParameters (juce::AudioProcessorValueTreeState& tree);

    float delayLevelTarget() const noexcept;
    float reverbLevelTarget() const noexcept;
    void addReturns (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int reverbMode,
                     bool wetSilent) noexcept;
    void updateTail (int numSamples, float delaySamples, bool wetSilent) noexcept;

    Parameters params;
    double sampleRate = 44100.0;

    // Sends: the delay's and the reverb's input, and after they run, their wet signal.
    juce::AudioBuffer<float> delaySend, reverbSend;
    bool sendsActive = false;
    float previousDelayGate = 0.0f, previousReverbGate = 0.0f;

    // Returns.
    LinearSmoother delayLevel, reverbLevel, ducking;
    juce::SmoothedValue<float> returnFade { 1.0f };
    float duckFollower = 0.0f;
    float duckAttack = 0.0f, duckRelease = 0.0f;

    // Stages.
    DriveStage drive;
    DelayStage delay;
    ReverbStage reverb;
    CompressorStage compressor;
    EqStage eq;

    // Tail and reset.
    int tailSamples = 0;
    bool resetPending = false;
    bool wetStagesRan = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxChain)
};
