#include "engine/ModulationMatrix.h"
#include "engine/dsp/BandPhases.h"
#include "engine/dsp/TakeRequest.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

// One audio block, the driver of the whole sound engine.
//
// The order matters and is fixed: the block's MIDI is gathered first (audition
// players, demo hook, on-screen keyboard, arpeggiator, test chord), then the
// host's tempo and position are read, the modulation that is global to the
// instrument is computed once, the voices render, and the effects, master
// volume, demo hook, limiter and the sound cut's fade follow. The LFO phases
// advance last, so the voices of this block saw the phases of its first
// sample. A cut whose fade reached silence in the block before has the voices
// and the effects cleared first.
//
// Nothing here allocates or locks; parameters come through `bound`.

namespace
{
    using Processor = TessavinAudioProcessor;
    constexpr auto numBands = (size_t) TessavinIds::numBands;

    constexpr std::array<int, 6> voiceLimits { 1, 2, 4, 8, 12, 16 };
    constexpr std::array<int, 5> testChordNotes { 48, 55, 60, 63, 67 };

    /** Phases are pulled toward their targets with this time constant instead of jumping. */
    constexpr double phasePullSeconds = 0.3;
    /** A host position further than this from the predicted one is a jump (quarter notes). */
    constexpr double jumpToleranceQuarters = 0.01;
    /** The master LFO follows the host only while nothing scales its rate. */
    constexpr double unmodulatedRateTolerance = 1.0e-4;

    /** The pull of a block of numSamples, kept while the block length and the rate hold. */
    double pullFactor (Processor& p, int numSamples, double sampleRate) noexcept
    {
        return p.blockPullFactor.get ({ (double) numSamples, sampleRate }, [] (const std::array<double, 2>& in)
                                      { return 1.0 - std::exp (-in[0] / (in[1] * phasePullSeconds)); });
    }

    int shapeCodeOf (const std::atomic<float>* waveform) noexcept
    {
        return loadInt (waveform, 0, TessavinIds::numLfoShapes - 1) + 1;
    }

    //==============================================================================
    /** The editor's "All notes off": everything stops within this block. */
    void panic (Processor& p, juce::MidiBuffer& midi)
    {
        p.arpAuditionOn.exchange (false);
        p.chordsAuditionOn.exchange (false);
        p.bassAuditionOn.exchange (false);
        p.droneAuditionOn.exchange (false);

        p.synth.allNotesOff (0, false);
        p.fxChain.resetRequested.store (true);

        // Whatever the latch, every key is forgotten.
        p.clearKeyboardArpeggiator (midi);
    }

    /** What the bottom of a cut of the whole sound leaves to clear, before anything renders. */
    void clearAfterCut (Processor& p, SoundCut::Reset reset)
    {
        if (reset == SoundCut::Reset::none)
            return;

        if (reset == SoundCut::Reset::everything)
            p.synth.allNotesOff (0, false);

        p.fxChain.silence();
        p.limiter.reset();
    }

    /** MIDI "all sound off" (controller 120) starts a cut of the whole output at its sample. */
    void followAllSoundOff (Processor& p, const juce::MidiBuffer& midi)
    {
        for (const auto metadata : midi)
        {
            const auto* data = metadata.data;
            if (metadata.numBytes == 3 && (data[0] & 0xf0) == 0xb0 && data[1] == 120)
            {
                p.soundCut.startCut (metadata.samplePosition);
                return;
            }
        }
    }

    void runAuditionPlayers (Processor& p, juce::MidiBuffer& midi, int numSamples)
    {
        const bool arpOn = p.arpAuditionOn.load();
        const bool chordsOn = p.chordsAuditionOn.load();
        const bool bassOn = p.bassAuditionOn.load();
        const bool droneOn = p.droneAuditionOn.load();

        // Players that are off let go of their notes in the first block after
        // they stopped. Arp and Bass keep track of that themselves; Chords and
        // Drone are asked only then.
        if (! arpOn)
            p.runArpAudition (midi, numSamples, false);

        if (! chordsOn && p.chordsWasOn)
            p.runChordsAudition (midi, numSamples, false);

        if (! bassOn)
            p.runBassAudition (midi, numSamples, false);

        if (! droneOn && p.droneWasOn)
            p.runDroneAudition (midi, numSamples, false);

        if (arpOn)    p.runArpAudition (midi, numSamples, true);
        if (chordsOn) p.runChordsAudition (midi, numSamples, true);
        if (bassOn)   p.runBassAudition (midi, numSamples, true);
        if (droneOn)  p.runDroneAudition (midi, numSamples, true);
    }

    /** The screenshot pass's held chord: five note-ons when requested, five note-offs when no longer. */
    void followTestChord (Processor& p, juce::MidiBuffer& midi)
    {
        const bool requested = p.chordHoldRequested.load();

        if (requested == p.chordHoldActive)
            return;

        p.chordHoldActive = requested;

        for (const int note : testChordNotes)
            midi.addEvent (requested ? juce::MidiMessage::noteOn (1, note, 0.8f)
                                     : juce::MidiMessage::noteOff (1, note, 0.0f),
                           0);
    }

    /** Reads tempo and position (or the demo tour's position); returns true when the position jumped. */
    bool readTransport (Processor& p, int numSamples, double sampleRate)
    {
        p.hostBpm = 120.0;
        p.hostPosition = p.demoTransport;

        if (auto* playHead = p.getPlayHead())
        {
            if (const auto position = playHead->getPosition())
            {
                // A tempo or position that is not a finite number is treated as absent.
                if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
                    p.hostBpm = *bpm;

                if (const auto ppq = position->getPpqPosition();
                    ppq.hasValue() && std::isfinite (*ppq) && position->getIsPlaying())
                    p.hostPosition = { *ppq, true };
            }
        }

        const auto& host = p.hostPosition;
        const bool jumped = host.valid
                            && (! p.predictedPosition.valid
                                || std::abs (host.quarterNotes - p.predictedPosition.quarterNotes) > jumpToleranceQuarters);

        if (host.valid)
            p.predictedPosition = { host.quarterNotes + numSamples * p.hostBpm / 60.0 / sampleRate, true };
        else
            p.predictedPosition = {};

        return jumped;
    }

    /** The screenshot pass holds every LFO at one phase. */
    void freezePhases (Processor& p, double phase)
    {
        const auto& ratio = p.blockBandLfoSpeedRatio;

        p.masterLfoPhase = phase;

        for (auto& shared : p.sharedLfoPhases)
            shared.store (phase);

        for (size_t j = 0; j < numBands; ++j)
        {
            p.bandLfoPhases[j].store (ratio[j] * phase);

            for (auto& perBand : p.bandSharedLfoPhases)
                perBand[j] = ratio[j] * phase;
        }
    }

    /** LFOs 2 to 4 that are synced follow the host's position. */
    void syncSharedLfos (Processor& p, bool jumped, double pull)
    {
        const auto& ratio = p.blockBandLfoSpeedRatio;

        for (size_t k = 0; k < 3; ++k)
        {
            const auto& lfo = p.bound.lfo[k + 1];

            if (! loadBool (lfo.sync))
                continue;

            const double phase = p.pullTowardTempo (p.sharedLfoPhases[k].load(), (int) k + 1, pull);
            p.sharedLfoPhases[k].store (phase);

            if (jumped)
                for (size_t j = 0; j < numBands; ++j)
                    p.bandSharedLfoPhases[k][j] = ratio[j] * phase;
        }
    }

    /** Routes, shape and rate of LFOs 2 to 4 and the routes of envelopes 3 and 4 for this block. */
    void readModulationSources (Processor& p, double sampleRate)
    {
        for (size_t k = 0; k < 3; ++k)
        {
            const auto& lfo = p.bound.lfo[k + 1];
            auto& state = p.lfoModStates[k];

            state.shapeCode = shapeCodeOf (lfo.waveform);
            state.phaseIncrement = p.getLfoRateHz ((int) k + 1) / sampleRate;
            state.phase = p.sharedLfoPhases[k].load();
            state.perNote = loadBool (lfo.mode);
            state.routes.active = false;

            // An LFO with a target is active even at depth 0: its depth target may lift it.
            auto& routes = state.routes;
            for (size_t r = 0; r < 3; ++r)
            {
                routes.target[r] = loadInt (lfo.target[r], 0, TessavinIds::numModTargets - 1);
                routes.depth[r] = load (lfo.depth[r]);
                routes.active = routes.active || routes.target[r] != modNone;
            }
            state.plan();
        }

        ModRoutes* envRoutes[] = { &p.env3Routes, &p.env4Routes };

        for (size_t e = 0; e < 2; ++e)
        {
            const auto& env = p.bound.env[e];
            auto& routes = *envRoutes[e];
            routes.active = false;

            for (size_t r = 0; r < 3; ++r)
            {
                routes.target[r] = loadInt (env.target[r], 0, TessavinIds::numModTargets - 1);
                routes.depth[r] = load (env.depth[r]);
                routes.active = routes.active || (routes.target[r] != modNone && routes.depth[r] != 0.0f);
            }
        }
    }

    /**
        The block's global modulation pass. Returns the final vector; `padOnly`
        receives the vector as it stood after the pad's routes, which is what the
        editor shows while no voice sounds. Sets the master LFO's rate.
    */
    ModulationVector runGlobalModulation (Processor& p, ModulationVector& padOnly)
    {
        ModulationVector mod {};
        float gain = 1.0f;

        p.applyPerformanceModulation (mod, gain, p.zVelocitySmoother.getCurrentValue(), 0.5f);
        padOnly = mod;

        // The pad moves the master LFO along its logarithmic rate range; the
        // other routes then scale that rate by up to two octaves either way.
        const double padRate = p.masterRateFromPosition (mod[modMasterLfoSpeed]);
        mod[modMasterLfoSpeed] = 0.0f;

        if (p.env3Routes.active)
            applyModRoutes (mod, gain, p.env3Routes, p.env3Level, true);

        if (p.env4Routes.active)
            applyModRoutes (mod, gain, p.env4Routes, p.env4Level, true);

        float values[3] {};

        for (size_t k = 0; k < 3; ++k)
        {
            const auto& state = p.lfoModStates[k];

            if (state.routes.active)
                values[k] = p.getLfoValue ((int) k + 1, state.shapeCode, state.phase, 1000 + (int) k);
        }

        p.applyPlannedLfoModulation (mod, gain, values);

        const float octaves = 2.0f * juce::jlimit (-1.0f, 1.0f, mod[modMasterLfoSpeed]);
        p.masterLfoRate = padRate * p.masterRateOctaves.get (octaves, [] (float o) { return std::pow (2.0, (double) o); });
        return mod;
    }

    /** The master LFO follows the host's position while synced and unmodulated. */
    void syncMasterLfo (Processor& p, bool jumped, double pull)
    {
        const auto& lfo = p.bound.lfo[0];

        if (! loadBool (lfo.sync))
            return;

        const double syncedRate = p.getLfoRateHz (0);

        if (! (syncedRate > 0.0) || std::abs (p.masterLfoRate / syncedRate - 1.0) >= unmodulatedRateTolerance)
            return;

        p.masterLfoPhase = p.pullTowardTempo (p.masterLfoPhase, 0, pull);

        if (jumped)
            for (size_t j = 0; j < numBands; ++j)
                p.bandLfoPhases[j].store (p.blockBandLfoSpeedRatio[j] * p.masterLfoPhase);
    }

    void setEffectModulation (FxModOffsets& offsets, const ModulationVector& mod)
    {
        offsets.driveAmount   = mod[modDriveAmount];
        offsets.driveTone     = mod[modDriveTone];
        offsets.delayLevel    = mod[modDelayLevel];
        offsets.reverbLevel   = mod[modReverbLevel];
        offsets.delayFeedback = mod[modDelayFeedback];
        offsets.delayTone     = mod[modDelayTone];
        offsets.reverbDecay   = mod[modReverbDecay];
        offsets.driveCrush    = mod[modDriveCrush];
        offsets.delayTime     = mod[modDelayTime];
    }

    void runEffects (Processor& p, juce::AudioBuffer<float>& buffer, int numSamples)
    {
        const int numChannels = buffer.getNumChannels();
        auto& fx = p.fxChain;

        fx.beginBlock (numSamples);
        fx.processDrive (buffer, numChannels, numSamples);
        fx.processSends (buffer, numChannels, numSamples);
        fx.processDelayReverb (buffer, numChannels, numSamples, p.hostBpm);
        fx.processCompressor (buffer, numChannels, numSamples);
        fx.processEq (buffer, numChannels, numSamples);
    }

    /** Master volume, ramped linearly across the block from the previous block's gain. */
    void applyMasterVolume (Processor& p, juce::AudioBuffer<float>& buffer, int numSamples)
    {
        const float target = p.masterVolumeGain.get (load (p.bound.masterVolume),
                                                     [] (float decibels) { return std::pow (10.0f, 0.05f * decibels); });
        const float start = p.masterGain;
        p.masterGain = target;

        if (buffer.hasBeenCleared() || numSamples <= 0 || (start == 1.0f && target == 1.0f))
            return;

        const float step = (target - start) / (float) numSamples;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int k = 0; k < numSamples; ++k)
                samples[k] *= start + (float) k * step;
        }
    }

    /** Every LFO phase moves on by the block; each band runs at its own ratio, pulled toward the LFO's phase. */
    void advancePhases (Processor& p, int numSamples, double sampleRate, bool frozen)
    {
        const auto& ratio = p.blockBandLfoSpeedRatio;
        const double pull = pullFactor (p, numSamples, sampleRate);

        const double masterAdvance = frozen ? 0.0 : numSamples * p.masterLfoRate / sampleRate;
        p.masterLfoPhase += masterAdvance;

        // The master LFO's band phases are published for the editor one by one:
        // moved in a copy, each stored without a fence.
        std::array<double, numBands> bandPhases;
        for (size_t j = 0; j < numBands; ++j)
            bandPhases[j] = p.bandLfoPhases[j].load (std::memory_order_relaxed);
        BandPhases::pull (bandPhases.data(), ratio.data(), p.masterLfoPhase, masterAdvance, pull, (int) numBands);
        for (size_t j = 0; j < numBands; ++j)
            p.bandLfoPhases[j].store (bandPhases[j], std::memory_order_relaxed);

        for (size_t k = 0; k < 3; ++k)
        {
            const auto& state = p.lfoModStates[k];
            const double advance = frozen ? 0.0 : numSamples * state.phaseIncrement;
            const double shared = state.phase + advance;
            p.sharedLfoPhases[k].store (shared, std::memory_order_relaxed);
            BandPhases::pull (p.bandSharedLfoPhases[k].data(), ratio.data(), shared, advance, pull, (int) numBands);
        }
    }

    /** The harmonic bank's "Band Levels" display from the shared LFOs, while no voice is displayed. */
    void publishBandDisplay (Processor& p, const ModulationVector& mod)
    {
        float depths[3] {};

        for (size_t k = 0; k < 3; ++k)
        {
            const auto& state = p.lfoModStates[k];
            depths[k] = state.perNote ? 0.0f : state.getPlannedBandLevelsDepth (mod[(size_t) modLfo2Depth + k]);
        }

        // Each LFO across all bands in one batch, summed in the LFOs' order.
        std::array<float, numBands> sums {};
        std::array<double, numBands> phases;
        std::array<float, numBands> values;

        for (size_t k = 0; k < 3; ++k)
        {
            if (depths[k] == 0.0f)
                continue;

            const auto& state = p.lfoModStates[k];
            for (size_t j = 0; j < numBands; ++j)
                phases[j] = (double) p.blockBandLfoPosition[j] + p.bandSharedLfoPhases[k][j];

            p.getLfoValues ((int) k + 1, state.shapeCode, phases.data(), 1000 + (int) k, 3, nullptr, values.data(),
                            (int) numBands);

            for (size_t j = 0; j < numBands; ++j)
                sums[j] += values[j] * depths[k];
        }

        for (size_t j = 0; j < numBands; ++j)
            p.bandLfoMod[j].store (sums[j]);
    }
}

//==============================================================================
void TessavinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Decaying partials and filter tails must not fall into denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const double sampleRate = currentSampleRate > 0.0 ? currentSampleRate : 44100.0;

    buffer.clear();

    if (takeRequest (panicRequested))
        panic (*this, midi);

    clearAfterCut (*this, soundCut.beginBlock (numSamples));

    // MIDI of the block, in the order in which its sources see each other's notes.
    runAuditionPlayers (*this, midi, numSamples);

    if (demoHook != nullptr)
        demoHook->processMidi (midi, numSamples);

    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
    runArpeggiator (midi, numSamples);
    followTestChord (*this, midi);

    const bool jumped = readTransport (*this, numSamples, sampleRate);
    updatePerformance (midi, numSamples);

    const double freeze = lfoPhaseFreeze.load();
    const bool frozen = freeze >= 0.0;
    const bool following = hostPosition.valid && ! frozen;

    // The band positions and rate ratios are read with the master LFO's block
    // data; frozen phases and phases following the host need them before.
    if (frozen || following)
        takeBandLfoLayout();

    if (frozen)
        freezePhases (*this, freeze);

    // After a jump synced phases snap to the host; otherwise they are pulled gently.
    const double pull = jumped ? 1.0 : pullFactor (*this, numSamples, sampleRate);

    if (following)
        syncSharedLfos (*this, jumped, pull);

    readModulationSources (*this, sampleRate);

    ModulationVector padOnly {};
    const auto mod = runGlobalModulation (*this, padOnly);

    if (following)
        syncMasterLfo (*this, jumped, pull);

    setEffectModulation (fxChain.modOffsets, mod);
    prepareMasterLfoBlockData (numSamples);

    synth.setVoiceLimit (voiceLimits[(size_t) loadInt (bound.voiceCount, 0, (int) voiceLimits.size() - 1)]);
    followAllSoundOff (*this, midi);
    fxChain.prefetchLines (numSamples);
    synth.renderNextBlock (buffer, midi, 0, numSamples);

    // While a voice sounds, the displayed voice publishes its own modulation.
    if (! synth.isAnyVoiceActive())
        for (size_t t = 0; t < padOnly.size(); ++t)
            modValues[t].store (padOnly[t]);

    runEffects (*this, buffer, numSamples);
    applyMasterVolume (*this, buffer, numSamples);

    if (demoHook != nullptr)
        demoHook->processAudio (buffer);

    limiter.process (buffer, buffer.getNumChannels(), numSamples);
    soundCut.process (buffer, buffer.getNumChannels(), numSamples);

    advancePhases (*this, numSamples, sampleRate, frozen);

    if (noteSeconds.load() < 0.0)
        publishBandDisplay (*this, mod);
}
