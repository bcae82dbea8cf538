/*
 * Runs the effects behind the voices on one buffer, with the delay and reverb fed from two send
 * buffers that they overwrite with their wet signal. Parameters are read as atomics, and where a
 * modulation offset exists it is added to the value before use. Block state passes from step to
 * step through members: beginBlock clears the sends, processSends fills them and sets sendsActive,
 * and processDelayReverb uses that flag and tailSamples to decide whether the wet stages run. The
 * tail counter is refreshed after the returns are added, so each block's decision rests on the
 * block before. Calling the steps out of order leaves them working on stale sends or flags.
 */
#include "engine/dsp/FxChain.h"
#include "engine/dsp/TakeRequest.h"

#include <cmath>

namespace
{
    // A modulated level must exceed this before its send opens.
    constexpr float sendGateThreshold = 0.0001f;
    // Wet peaks at or below this, about -80 dB, let the tail counter run down.
    constexpr float tailThreshold = 0.0001f;

    // Relaxed order is enough because each parameter stands alone. No order between two parameters
    // is promised, so a block may see one changed and another not yet.
    float load (std::atomic<float>* value) noexcept
    {
        return value->load (std::memory_order_relaxed);
    }

    /** A choice parameter's item index, rounded and clamped to its list. */
    int loadChoice (std::atomic<float>* value, int numItems) noexcept
    {
        // With 4 items, 2.6 rounds to 3 and 7 is clamped to 3, so the index stays within the list.
        return juce::jlimit (0, numItems - 1, (int) std::lround (load (value)));
    }

    // Applied after an offset is added: 0.8 + 0.5 gives 1, and 0.2 - 0.3 gives 0.
    float clampUnit (float x) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, x);
    }

    // The restrict qualifiers promise that the output overlaps neither wet buffer; the compiler
    // relies on that to vectorise the loop.
    void addReturn (float* __restrict out, const float* __restrict reverbWet, const float* __restrict delayWet,
                    float reverbGain, float delayGain, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] += reverbGain * reverbWet[i] + delayGain * delayWet[i];
    }
}

//==============================================================================
FxChain::Parameters FxChain::lookUpParameters (juce::AudioProcessorValueTreeState& tree)
{
    const auto get = [&tree] (const char* id)
    {
        // Each id must exist in the tree: the assertion checks this in debug builds only, and
        // load() dereferences the pointer without a test.
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    // The values are matched to the struct's fields by position alone. All have the same type, so
    // a swapped pair would compile and silently cross two controls; keep this order equal to the
    // declaration in Parameters.
    return { get ("delayMode"), get ("delayTime"), get ("delayFree"), get ("delayFeedback"), get ("delayTone"),
             get ("delayLevel"),
             get ("reverbMode"), get ("reverbSize"), get ("reverbDecay"), get ("reverbPreDelay"), get ("reverbWidth"),
             get ("reverbShimmer"), get ("reverbDuck"), get ("reverbGate"), get ("reverbLevel"),
             get ("driveCharacter"), get ("driveAmount"), get ("driveCrush"), get ("driveTone"), get ("driveMix"),
             get ("compAmount"), get ("compAttack"), get ("compRelease"), get ("compMix"),
             get ("eqLowGain"), get ("eqMidFreq"), get ("eqMidGain"), get ("eqHighFreq"), get ("eqHighGain"),
             get ("eqHighCut") };
}

FxChain::FxChain (juce::AudioProcessorValueTreeState& parameterTree)
    : params (lookUpParameters (parameterTree))
{
    // Ready for 44.1 kHz straight away, so a block that arrives before the
    // host's prepareToPlay finds sized lines and buffers.
    prepare (44100.0, 512);
}

FxChain::~FxChain() = default;

//==============================================================================
void FxChain::prepare (double newSampleRate, int maxBlockSize)
{
    // A zero, negative, infinite or NaN rate falls back to 44.1 kHz, since the ramp lengths and
    // exponents below divide by it or scale with it.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    const int blockSize = juce::jmax (1, maxBlockSize);

    delaySend.setSize (2, blockSize);
    reverbSend.setSize (2, blockSize);
    delaySend.clear();
    reverbSend.clear();

    drive.prepare (sampleRate, blockSize);
    delay.prepare (sampleRate, blockSize);
    reverb.prepare (sampleRate, blockSize);
    compressor.prepare (sampleRate);
    eq.prepare (sampleRate);

    delayLevel.prepare (sampleRate, 0.02);
    reverbLevel.prepare (sampleRate, 0.02);
    ducking.prepare (sampleRate, 0.02);
    // The fade length is in samples: 441 at 44.1 kHz.
    returnFade.reset ((int) std::floor (0.01 * sampleRate));
    returnFade.setCurrentAndTargetValue (1.0f);

    // One-pole coefficients with time constants of 5 ms and 150 ms. At 44.1 kHz the attack covers
    // 220.5 samples, giving about 0.9955, the share of the old follower value kept per sample.
    duckAttack = (float) std::exp (-1.0 / (0.005 * sampleRate));
    duckRelease = (float) std::exp (-1.0 / (0.15 * sampleRate));
    duckFollower = 0.0f;

    // Everything is cleared here anyway, so a request still waiting would only cause a second
    // clear.
    resetRequested.store (false);
    resetPending = false;
    reset();
}

void FxChain::reset()
{
    delay.reset();
    reverb.reset();
    delaySend.clear();
    reverbSend.clear();
    // With the old gates at 0, a send that is on in the next block fades in from silence instead
    // of starting at full level.
    previousDelayGate = previousReverbGate = 0.0f;
    // No tail means the wet stages are skipped until a send runs again.
    tailSamples = 0;
}

// Unlike reset(), this also puts the return gain back to 1, because a fade for a pending reset may
// have stopped partway.
void FxChain::silence() noexcept
{
    reset();
    drive.reset();
    compressor.reset();
    eq.reset();
    duckFollower = 0.0f;
    resetRequested.store (false);
    resetPending = false;
    returnFade.setCurrentAndTargetValue (1.0f);
}

void FxChain::setIdleDetection (bool enabled) noexcept
{
    drive.setIdleDetection (enabled);
    delay.setIdleDetection (enabled);
    reverb.setIdleDetection (enabled);
    compressor.setIdleDetection (enabled);
    eq.setIdleDetection (enabled);
}

bool FxChain::isIdle() const noexcept
{
    // When the last block skipped the wet stages they count as idle, whatever their own sleep
    // flags say.
    return drive.isAsleep() && (! wetStagesRan || (delay.isAsleep() && reverb.isAsleep()));
}

//==============================================================================
void FxChain::prefetchLines (int numSamples) const noexcept
{
    if (tailSamples > 0 && numSamples > 0)
    {
        delay.prefetch (numSamples, true);
        reverb.prefetch (numSamples, true);
    }
}

void FxChain::beginBlock (int numSamples)
{
    numSamples = juce::jmax (0, numSamples);

    // A block longer than announced: grow (the one case of allocation while playing).
    for (auto* send : { &delaySend, &reverbSend })
        if (send->getNumSamples() < numSamples || send->getNumChannels() < 2)
            send->setSize (2, numSamples, false, true);
    // The stages have buffers of their own that must hold the longer block too.
    reverb.ensureCapacity (numSamples);
    drive.ensureCapacity (numSamples);

    if (takeRequest (resetRequested))
    {
        // Without a tail the wet stages did not run on any recent send, so there is nothing to
        // fade and the clear can happen at once.
        if (tailSamples <= 0)
        {
            reset();
        }
        else
        {
            // The fade moves forward in addReturns, one step per sample. With 441 steps and
            // 256-sample blocks it ends inside the second block, and the third call of beginBlock
            // does the clearing.
            resetPending = true;
            returnFade.setTargetValue (0.0f);
        }
    }

    // The tail test is needed because a skipped wet path no longer advances the fade; waiting for
    // the fade alone could leave the request pending forever.
    if (resetPending && (! returnFade.isSmoothing() || tailSamples <= 0))
    {
        reset();
        resetPending = false;
        // The gain can jump back to 1 without a click because the lines and sends have just been
        // emptied.
        returnFade.setCurrentAndTargetValue (1.0f);
    }

    // processSends relies on this: a closed send or a silent source is left unwritten, and last
    // block's wet signal would otherwise be fed back in.
    delaySend.clear (0, numSamples);
    reverbSend.clear (0, numSamples);
    sendsActive = false;

    // The delay's and the reverb's lines are fetched while the drive runs.
    if (tailSamples > 0)
    {
        delay.prefetch (numSamples);
        reverb.prefetch (numSamples);
    }

    drive.beginBlock (loadChoice (params.driveCharacter, 6),
                      clampUnit (load (params.driveCrush) + modOffsets.driveCrush));
}

//==============================================================================
void FxChain::processDrive (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    drive.process (buffer, numChannels, numSamples,
                   clampUnit (load (params.driveAmount) + modOffsets.driveAmount),
                   load (params.driveMix),
                   clampUnit (load (params.driveTone) + modOffsets.driveTone));
}

// Both the send gate and the return ramp use this value, so modulation alone can open or close the
// send. It is read anew each time; a parameter that changes in between reaches the gate one block
// later.
float FxChain::delayLevelTarget() const noexcept
{
    return clampUnit (load (params.delayLevel) + modOffsets.delayLevel);
}

float FxChain::reverbLevelTarget() const noexcept
{
    return clampUnit (load (params.reverbLevel) + modOffsets.reverbLevel);
}

void FxChain::processSends (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    // The sends may be shorter than the request if beginBlock announced fewer samples.
    numSamples = juce::jmin (numSamples, buffer.getNumSamples(), delaySend.getNumSamples());
    if (numSamples <= 0)
        return;

    // The gate is 1 or 0, never the level itself, so the send carries the source at full strength.
    const float delayGate = delayLevelTarget() > sendGateThreshold ? 1.0f : 0.0f;
    const float reverbGate = reverbLevelTarget() > sendGateThreshold ? 1.0f : 0.0f;

    bool computed = false;

    if (numChannels > 0)
    {
        // A mono buffer supplies channel 0 for both sides.
        const float* sources[2] = { buffer.getReadPointer (0), buffer.getReadPointer (juce::jmin (1, numChannels - 1)) };
        const bool silentSource = isExactlySilent (sources, 2, numSamples);

        const auto fill = [&] (juce::AudioBuffer<float>& send, float previous, float gate)
        {
            // Set even for a silent source: an open send keeps the wet stages running and the tail
            // renewed.
            computed = true;

            // Silence in leaves the send as beginBlock cleared it.
            if (silentSource)
                return;

            // A block-long fade when the send switches on or off.
            const float step = (gate - previous) / (float) numSamples;
            // Going from 0 to 1 over 256 samples, sample i gets i / 256, ending at 255 / 256; the
            // next block carries on at 1. With an unchanged gate the step is 0 and this is a plain
            // copy or silence.
            for (int c = 0; c < 2; ++c)
            {
                const float* source = buffer.getReadPointer (juce::jmin (c, numChannels - 1));
                float* destination = send.getWritePointer (c);
                for (int i = 0; i < numSamples; ++i)
                    destination[i] = (previous + step * (float) i) * source[i];
            }
        };

        // The previous gate is tested too, so a send that has just closed still gets its fade-out
        // block.
        if (delayGate > 0.0f || previousDelayGate > 0.0f)
            fill (delaySend, previousDelayGate, delayGate);
        if (reverbGate > 0.0f || previousReverbGate > 0.0f)
            fill (reverbSend, previousReverbGate, reverbGate);
    }

    previousDelayGate = delayGate;
    previousReverbGate = reverbGate;
    sendsActive = computed;
}

void FxChain::processDelayReverb (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, double bpm)
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples(), delaySend.getNumSamples());

    // The full setting gives 0.9, which keeps the feedback target below unity.
    const float feedbackTarget = clampUnit (load (params.delayFeedback) + modOffsets.delayFeedback) * 0.9f;
    const float delayToneTarget = clampUnit (load (params.delayTone) + modOffsets.delayTone);

    // The wet stages run when there are samples to process and either a send is active or a tail
    // remains.
    wetStagesRan = ! ((! sendsActive && tailSamples <= 0) || numSamples <= 0);
    if (! wetStagesRan)
    {
        // While the stages are skipped the ramps follow their targets directly, so on restart they
        // don't glide from an outdated value.
        delayLevel.snapTo (delayLevelTarget());
        reverbLevel.snapTo (reverbLevelTarget());
        delay.snapControls (feedbackTarget, delayToneTarget);
        return;
    }

    const int delayMode = loadChoice (params.delayMode, 4);
    const float delaySamples = delay.computeDelaySamples (delayMode, loadChoice (params.delayTime, DelayStage::numDivisions),
                                                          load (params.delayFree), modOffsets.delayTime, bpm);
    const bool delaySlept = delay.process (delaySend, numSamples, delayMode, numChannels >= 2, delaySamples, feedbackTarget, delayToneTarget);

    ReverbStage::Settings settings;
    settings.mode = loadChoice (params.reverbMode, 7);
    settings.size = load (params.reverbSize);
    settings.decay = clampUnit (load (params.reverbDecay) + modOffsets.reverbDecay);
    settings.width = load (params.reverbWidth);
    settings.preDelayMs = load (params.reverbPreDelay);
    settings.shimmerAmount = load (params.reverbShimmer);
    settings.gateHoldMs = load (params.reverbGate);
    const bool reverbSlept = reverb.process (reverbSend, numSamples, settings);

    // In other modes the depth drops to 0, so a return to ducking ramps it in from nothing.
    if (settings.mode == ReverbStage::ducked)
        ducking.setTarget (load (params.reverbDuck));
    else
        ducking.snapTo (0.0f);

    // Sleeping stages leave their sends silent: nothing to add and no tail to
    // measure. Two stages that slept through the block need no look at the sends.
    const bool wetSilent = (delaySlept && reverbSlept)
                        || (isExactlySilent (delaySend.getArrayOfReadPointers(), 2, numSamples)
                            && isExactlySilent (reverbSend.getArrayOfReadPointers(), 2, numSamples));
    addReturns (buffer, numChannels, numSamples, settings.mode, wetSilent);
    updateTail (numSamples, delaySamples, wetSilent);
}

void FxChain::addReturns (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int reverbMode,
                          bool wetSilent) noexcept
{
    // Targets are set before the ramp tests below, so a level changed in this very block counts as
    // ramping and isn't skipped.
    delayLevel.setTarget (delayLevelTarget());
    reverbLevel.setTarget (reverbLevelTarget());

    const int channels = juce::jmin (2, numChannels);
    if (channels <= 0)
        return;

    // Silent returns add nothing; the loop only has to run to move a ramp or the
    // ducking follower along.
    if (wetSilent && reverbMode != ReverbStage::ducked
        && ! delayLevel.isRamping() && ! reverbLevel.isRamping() && ! returnFade.isSmoothing())
        return;

    float* out[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    const float* delayWet[2] = { delaySend.getReadPointer (0), delaySend.getReadPointer (1) };
    const float* reverbWet[2] = { reverbSend.getReadPointer (0), reverbSend.getReadPointer (1) };
    // One gain per sample, used only in gated mode.
    const float* gate = reverb.getGateEnvelope();

    // No ramp, fade or follower moves: every sample's gains are the same
    // products, so they are made once and the sum runs as a vector loop.
    if (reverbMode != ReverbStage::ducked && reverbMode != ReverbStage::gated
        && ! delayLevel.isRamping() && ! reverbLevel.isRamping() && ! returnFade.isSmoothing())
    {
        // With nothing smoothing, the target equals the current value, and no ramp needs
        // advancing.
        const float fade = returnFade.getTargetValue();
        const float delayGain = delayLevel.getTargetValue() * fade;
        const float reverbGain = reverbLevel.getTargetValue() * fade;   // the modifier is 1
        for (int c = 0; c < channels; ++c)
            addReturn (out[c], reverbWet[c], delayWet[c], reverbGain, delayGain, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float modifier = 1.0f;

        if (reverbMode == ReverbStage::ducked)
        {
            // The dry signal (before this sample's returns) pushes the reverb down;
            // a follower value of 0.25 ducks by the full amount.
            float dry = std::abs (out[0][i]);
            if (out[1] != nullptr)
                dry = std::max (dry, std::abs (out[1][i]));
            const float a = dry > duckFollower ? duckAttack : duckRelease;
            duckFollower = (1.0f - a) * dry + a * duckFollower;
            // A follower at 0.125 with depth 0.8 gives 1 - 0.5 * 0.8 = 0.6. The min keeps loud
            // input from ducking beyond the depth.
            modifier = 1.0f - std::min (1.0f, 4.0f * duckFollower) * ducking.getNextValue();
        }
        else if (reverbMode == ReverbStage::gated)
        {
            modifier = gate[i];
        }

        // Each ramp advances once per sample, outside the channel loop; inside it, stereo would
        // ramp twice as fast and the sides would differ.
        const float fade = returnFade.getNextValue();
        const float delayGain = delayLevel.getNextValue() * fade;
        const float reverbGain = reverbLevel.getNextValue() * modifier * fade;

        for (int c = 0; c < channels; ++c)
            out[c][i] += reverbGain * reverbWet[c][i] + delayGain * delayWet[c][i];
    }
}

void FxChain::updateTail (int numSamples, float delaySamples, bool wetSilent) noexcept
{
    // While the sends run the tail starts afresh whatever the returns hold:
    // their magnitudes are looked at only once the sends have stopped.
    float magnitude = 0.0f;
    // The loop runs zero times when the answer is already known, which saves scanning both sends.
    // The peaks are taken before the return levels apply, so a level turned down doesn't cut the
    // tail short.
    for (int c = 0; c < (wetSilent || sendsActive ? 0 : 2); ++c)
    {
        magnitude = std::max (magnitude, reverbSend.getMagnitude (c, 0, numSamples));
        magnitude = std::max (magnitude, delaySend.getMagnitude (c, 0, numSamples));
    }

    // The delay time is included because the gap between two echoes can be silent that long. At 48
    // kHz with 24000 delay samples the counter starts at 72000 and, in blocks of 512, reaches 0
    // after 141 quiet blocks.
    if (sendsActive || magnitude > tailThreshold)
        tailSamples = (int) sampleRate + (int) delaySamples;
    else
        tailSamples = juce::jmax (0, tailSamples - numSamples);
}

//==============================================================================
void FxChain::processCompressor (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // The compressor and EQ have no modulation offsets, so their parameters are passed on
    // unchanged.
    compressor.process (buffer, numChannels, numSamples,
                        load (params.compAmount), load (params.compAttack),
                        load (params.compRelease), load (params.compMix));
}

void FxChain::processEq (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    EqStage::Settings settings;
    settings.lowGain = load (params.eqLowGain);
    settings.midFrequency = load (params.eqMidFreq);
    settings.midGain = load (params.eqMidGain);
    settings.highFrequency = load (params.eqHighFreq);
    settings.highGain = load (params.eqHighGain);
    settings.highCut = load (params.eqHighCut);
    eq.process (buffer, numChannels, numSamples, settings);
}
