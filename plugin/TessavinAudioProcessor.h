#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/AuditionPlayers.h"
#include "engine/dsp/FxChain.h"
#include "engine/dsp/KeptValue.h"
#include "engine/KeyboardArpeggiator.h"
#include "engine/dsp/Lfo.h"
#include "engine/Modulation.h"
#include "engine/dsp/OutputLimiter.h"
#include "engine/dsp/SoundCut.h"
#include "engine/dsp/SpectralShape.h"
#include "engine/dsp/VoiceMaths.h"
#include "plugin/BoundParameters.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PresetLibrary.h"

/**
    The instrument as the host sees it: owns the parameter tree, the
    synthesiser with its voices, the effects chain, the preset library, the
    band arrays and the LFO shapes, and drives the sound engine once per block.
*/
class TessavinAudioProcessor : public juce::AudioProcessor
{
public:
    //==============================================================================
    /** A tool that plays into block processing (the standalone demo tour). */
    class DemoHook
    {
    public:
        virtual ~DemoHook() = default;

        /** Called when installed while the sample rate is known, and on every prepareToPlay. */
        virtual void prepare (double sampleRate, int maximumBlockSize) = 0;

        /** Adds MIDI to the block, before the on-screen keyboard and the arpeggiator. */
        virtual void processMidi (juce::MidiBuffer& midi, int numSamples) = 0;

        /** Shapes the block after the effects and master volume, before the limiter. */
        virtual void processAudio (juce::AudioBuffer<float>& buffer) = 0;
    };

    class Voice;
    class Sound;

    /** One note held in mono play. */
    struct HeldNote
    {
        int channel = 1;
        int note = 0;
        float velocity = 0.0f;
    };

    /** The synthesiser: voice limit, voice choice and mono play on top of JUCE's. */
    class MonoSynth : public juce::Synthesiser
    {
    public:
        explicit MonoSynth (TessavinAudioProcessor& ownerProcessor);
        ~MonoSynth() override;

        void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
        void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
        void allNotesOff (int midiChannel, bool allowTailOff) override;

        /** "All sound off" cuts every voice where it stands, each fading through its tail voice; the rest as the framework does. */
        void handleMidiEvent (const juce::MidiMessage& message) override;

        /** Clamps n to 1..16 and stops surplus voices at once, released and older ones first. */
        void setVoiceLimit (int n);
        int getVoiceLimit() const noexcept { return voiceLimit; }

        /** The active voice that started last, or null when none is active. */
        juce::SynthesiserVoice* findSoundingVoice() const;

        /** True when at least one voice is playing or releasing a note. */
        bool isAnyVoiceActive() const;

        /** Moves a sounding voice to a new note without restarting it (legato glide). */
        void glideToNote (juce::SynthesiserVoice* voice, int midiChannel, int midiNoteNumber, float velocity);

        /** Releases a voice (unless it is already released) and starts the note afresh. */
        void retriggerVoice (juce::SynthesiserVoice* voice, int midiChannel, int midiNoteNumber, float velocity);

        /** True when the glide time is too short to glide: mono notes then retrigger. */
        bool isGlideOff() const noexcept;

        /** The lock that guards the voices and the note stack; the render holds it too. */
        const juce::CriticalSection& getLock() const noexcept { return lock; }

        /** Empties the mono note stack; the caller holds the lock. */
        void clearHeldNotes() noexcept { numHeldNotes = 0; }
        int getNumHeldNotes() const noexcept { return numHeldNotes; }

        /** The most keys the mono note stack holds; beyond it the oldest is dropped. */
        static constexpr int maxHeldNotes = 128;

    protected:
        juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                               int midiNoteNumber, bool stealIfNoneAvailable) const override;

        /** The framework's stealing rules, without the allocation its own version makes on every steal. */
        juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                  int midiNoteNumber) const override;

    private:
        bool isMonoOn() const noexcept;

        TessavinAudioProcessor& owner;
        int voiceLimit = 16;

        /** Puts a key on top of the stack: a key already held moves up rather than being added again. */
        void pushHeldNote (const HeldNote& held) noexcept;

        /** Takes a key off the stack, wherever it is; false when it was not there. */
        bool removeHeldNote (int midiNoteNumber) noexcept;

        // Keys held in mono play, the most recent last, in fixed storage: each key
        // is there at most once, so the 128 MIDI keys always fit and the audio
        // thread never allocates, however many note-ons come without a note-off.
        std::array<HeldNote, maxHeldNotes> heldNotes {};
        int numHeldNotes = 0;

        // Scratch list for choosing a voice to steal, reserved once.
        mutable std::vector<juce::SynthesiserVoice*> stealCandidates;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoSynth)
    };

    /** A quarter-note position that may or may not be known. */
    struct TransportPosition
    {
        double quarterNotes = 0.0;
        bool valid = false;
    };

    //==============================================================================
    TessavinAudioProcessor();
    ~TessavinAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Installs (or with null removes) the demo hook; safe while audio runs. */
    void setDemoHook (DemoHook* hook);

    /** Changes the colour theme (clamped to 0..3) and stores it for the user. */
    void setTheme (int index);

    //==============================================================================
    // Band arrays and LFO shapes. Band index 0..49 is band 1..50; indices outside
    // read as 0 (the speed ratio as 1) and are ignored on write. Setters clamp.

    /** Master-LFO depth of a band, -1..1. */
    void setBandLfoDepth (int band, float value);
    float getBandLfoDepth (int band) const;
    /** Master-LFO phase offset of a band in cycles, 0..1. */
    void setBandLfoPosition (int band, float value);
    float getBandLfoPosition (int band) const;
    /** Master-LFO rate offset of a band in octaves, -1..1; also stores its ratio 2^octaves. */
    void setBandLfoSpeed (int band, float octaves);
    float getBandLfoSpeed (int band) const;
    /** The rate multiplier 2^speed of a band, 0.5..2. */
    float getBandLfoSpeedRatio (int band) const;
    /** Spectral-envelope depth of a band, 0..1. */
    void setBandSpectralDepth (int band, float value);
    float getBandSpectralDepth (int band) const;
    /** Spectrum B level of a band, 0..1. */
    void setLevelB (int band, float value);
    float getLevelB (int band) const;

    /** Spectrum B = the harmonic levels / 100 (message thread; the host is not told). */
    void copySpectrumAToB();
    /** Every harmonic level = Spectrum B × 100, one change gesture per band. */
    void copySpectrumBToA();

    /** Spectrum B and the per-band arrays back to their defaults. */
    void resetBands();
    /** Every drawn LFO shape back to one sine cycle. */
    void resetDrawnShapes();
    /** Every step of every stepped LFO shape back to 0. */
    void resetSteppedShapes();

    /** The 50 values of a getter as "," joined text with four decimals. */
    static juce::String joinBandValues (const std::function<float (int)>& getter);
    /** Calls the setter for every band, only when the text holds exactly 50 items; bad items read 0. */
    static void splitBandValues (const juce::String& text, const std::function<void (int, float)>& setter);

    /**
        The 128 drawn points of LFO 0..3, "," joined, each with five decimals or,
        where five do not read back as the same float, as many more as it takes:
        the shape read back is exactly the shape in memory.
    */
    juce::String drawnShapeToText (int lfo) const;
    /** Reads 128 points into LFO 0..3 (clamped to -1..1); any other count changes nothing. */
    void drawnShapeFromText (int lfo, const juce::String& text);
    /** The 16 steps of LFO 0..3, written as the drawn points are. */
    juce::String steppedShapeToText (int lfo) const;
    /** Reads 16 steps into LFO 0..3 (clamped to -1..1); any other count changes nothing. */
    void steppedShapeFromText (int lfo, const juce::String& text);

    //==============================================================================
    // Patches and saved state (message thread).

    /** Every sound parameter, the harmonic levels and the pad position to their defaults; bands and shapes reset. */
    void resetPatchParameters();
    /** The current sound as a new patch object. */
    juce::var capturePatch() const;
    /** Resets the sound, then applies what the patch holds; a non-object only raises the write flags. */
    void applyPatch (const juce::var& patch);
    /** Rolls a new sound across every section from the shared system random generator. */
    void randomizePatch();

    /**
        Restores a state written by getStateInformation, whatever the wrapper.
        setStateInformation calls it except in the standalone application, whose
        tools call it directly to put back a state they saved.
    */
    void restoreState (const void* data, int sizeInBytes);

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    //==============================================================================
    // Engine steps that block processing runs on the audio thread.

    /** Keyboard arpeggiator: takes the held keys out of the block's MIDI and adds its own notes. */
    void runArpeggiator (juce::MidiBuffer& midi, int numSamples);
    /** Writes the arpeggiator's key set and sounding notes into arpKeyMasks. */
    void publishArpKeys();
    /** The arpeggiator after the voices were silenced: held keys and pattern forgotten, latched keys kept while latch is on. */
    void prepareKeyboardArpeggiator();
    /** Panic: the arpeggiator stops what it sounds (note-offs ahead of the block's events) and forgets every key. */
    void clearKeyboardArpeggiator (juce::MidiBuffer& midi);

    /** Audition players: each adds its notes to the block while on, and lets go of them once it is off. */
    void runArpAudition (juce::MidiBuffer& midi, int numSamples, bool on);
    void runChordsAudition (juce::MidiBuffer& midi, int numSamples, bool on);
    void runBassAudition (juce::MidiBuffer& midi, int numSamples, bool on);
    void runDroneAudition (juce::MidiBuffer& midi, int numSamples, bool on);

    /** Note-offs at a sample position for every sounding chord note; the slots become empty. */
    void releaseChordsAudition (juce::MidiBuffer& midi, int samplePosition);
    /** Note-offs at a sample position for every sounding drone note; the slots become empty. */
    void releaseDroneNotes (juce::MidiBuffer& midi, int samplePosition);
    /** Every player back to its start state after the voices were silenced; a running pad sweep gives the pad back. */
    void prepareAuditionPlayers();

    /** Performance pad and mod wheel: this block's pad positions, route ranges and master LFO rate range. */
    void updatePerformance (juce::MidiBuffer& midi, int numSamples);
    /** The pad's Orbit or Bounce motion for one block; updatePerformance runs it first. */
    void updatePadMotion (int numSamples);
    /** The master LFO rate for a position offset x on its logarithmic range (the pad's route moves x). */
    double masterRateFromPosition (float x) const noexcept;

    /** An LFO's rate in Hz: lfo 0 is the master LFO, 1 to 3 are LFOs 2 to 4; synced ones follow hostBpm (20..999). */
    double getLfoRateHz (int lfo) const;
    /** A synced LFO's phase moved toward the host position by a pull factor 0..1 (1 snaps). */
    double pullTowardTempo (double phase, int lfo, double pullFactor) const noexcept;

    // Sound engine: the rules and per-block values the voices read.

    /** The master LFO's depths A and B and its morph amount, as the parameters stand. */
    MasterLfoDepths getMasterLfoDepths() const noexcept;

    /** The largest band count the current routes and the spectral envelope can reach, 0..50. */
    float getEffectiveBandCount() const noexcept;

    /** An LFO's output (lfo 0 = master, 1..3 = LFOs 2..4) for a shape code 1..9, a phase in cycles and a seed. */
    float getLfoValue (int lfo, int shapeCode, double phase, int seed) const noexcept;
    /** The same, sparing the random shapes' hashing while the cache's cycle matches (same result). */
    float getLfoValue (int lfo, int shapeCode, double phase, int seed, LfoCycleCache& cache) const noexcept;
    /** getLfoValue at many phases, bit for bit: seeds firstSeed + i · seedStep, caches one per element or null. */
    void getLfoValues (int lfo, int shapeCode, const double* phases, int firstSeed, int seedStep, LfoCycleCache* caches,
                       float* out, int count) const noexcept;

    /**
        This block's master-LFO values of one band (0..49), one per sample of the
        block, computed on first use in the block and shared by every voice; null
        when the block is longer than the cache holds.
    */
    const float* getBandLfoRow (int band) noexcept;

    /** The master LFO's value of one band at a sample of this block, computed directly. */
    float getBandLfoValue (int band, int sampleIndex) const noexcept;

    /**
        This block's master-LFO values sample by sample: one row of bandLfoFrameStride
        floats per sample of the block, a column per band. The columns of the bands
        below bandLimit that the master LFO moves are filled on first use in the
        block (from the row where getBandLfoRow already holds one); the others hold
        stale but finite values. Null when the block is longer than the frame holds.
        Every voice after the first finds the columns it needs complete: answered
        here, without the call that fills them.
    */
    const float* getBandLfoFrame (int bandLimit) noexcept
    {
        if (bandLfoFrameLimit > 0 && bandLimit <= bandLfoFrameLimit)
            return bandLfoFrame[0].bands.data();
        return fillBandLfoFrame (bandLimit);
    }
    /** getBandLfoFrame's filling of the columns still missing. */
    const float* fillBandLfoFrame (int bandLimit) noexcept;

    /**
        This block's copy of an LFO's (0..3) drawn points or steps, for the
        shape code that reads them (drawn, or stepped and ramped); null for the
        other codes. prepareMasterLfoBlockData copies only the table of the
        shape each LFO has this block (the master LFO's shape, and LFOs 2 to
        4's as lfoModStates hold them): ask for that one.
    */
    const LfoShapeTable* getBlockLfoTable (int lfo, int shapeCode) const noexcept;

    /** getLfoValue as the voices take it during a block: from this block's copies of the points, with a cycle cache. */
    float getBlockLfoValue (int lfo, int shapeCode, double phase, int seed, LfoCycleCache& cache) const noexcept;

    /** The master LFO's own value (no band offset, seed 0) at a sample of this block. */
    float getMasterLfoBlockValue (int sampleIndex) const noexcept;

    /**
        A shared (not per-note) LFO's (0..2 for LFOs 2 to 4) values per band
        (numBands of them) at a voice's sub-block from hostStart, as
        addLfoToBands adds them for "Band Levels" (getLfoBandValues, the seeds
        1000 + lfo + 3 · band). Every voice's bands sit at the same phases at
        the same sample, so the first voice to ask in a render call makes them
        and the others read them. Null where the call holds more sub-blocks
        than prepareToPlay's block size gives room for.
    */
    const float* getSharedBandLfoValues (int lfo, int hostStart, int samplesRendered) noexcept;

    /** Which of getNoteBandLfoValues' groups a voice's notes of one LFO fall in for the call (see NoteLfoCall). */
    struct NoteLfoGroupRef
    {
        std::uint64_t serial = 0;   ///< the groups' serial the index is of (0: not looked up this call)
        int group = -1;             ///< −1: no room, the voice makes its own values
    };

    /** What getNoteBandLfoValues reads of a voice's per-note LFO: its band phases now and where they start. */
    struct NoteBandLfoInputs
    {
        double advanceBefore = 0.0;              ///< the note's advance since its last pull, at the call's start
        double advance = 0.0;                    ///< and at this sub-block, as the voice adds its values
        const double* start = nullptr;           ///< the note's band phases (numBands) as of its last pull
        LfoCycleColumns* cycles = nullptr;       ///< the voice's memo, for making the values
        int firstSeed = 0;
    };

    /**
        A per-note LFO's (0..2 for LFOs 2 to 4) values per band at a voice's
        sub-block from hostStart, as addLfoToBands adds them for "Band
        Levels", for the shapes that read no seed (all but Random and S&H):
        notes that began on one sample, as a chord does, hold the same band
        phases and advance, so the first voice with them makes the values of
        each sub-block and the others read them. Null where the shape reads
        the note's seed, past the call's room, or when every group of the
        call is taken by other phases (the voice then makes its own).
    */
    const float* getNoteBandLfoValues (int lfo, int hostStart, int samplesRendered, const NoteBandLfoInputs& in,
                                       NoteLfoGroupRef& ref) noexcept;

    /** Adds the routes of LFOs 2 to 4 with their current values into a modulation vector. */
    void applyLfoModulation (ModulationVector& mod, float& gain, const float values[3]) const noexcept;

    /** applyLfoModulation bit for bit from the routes planned for the block (LfoModState::plan), in fewer steps. */
    void applyPlannedLfoModulation (ModulationVector& mod, float& gain, const float values[3]) const noexcept;

    /** Adds the performance pad's routes for a note velocity at a fraction 0..1 of the block. */
    void applyPerformanceModulation (ModulationVector& mod, float& gain, float velocity, float fraction) const noexcept;

    /** Prepares the per-block master-LFO data and band snapshots the voices read; call before rendering. */
    void prepareMasterLfoBlockData (int numSamples) noexcept;

    /** The block's band depths and parameter snapshot the voices read, with their serials; prepareMasterLfoBlockData runs it. */
    void prepareVoiceBlockData() noexcept;

    /** Reads the bands' LFO positions and speed ratios into their block snapshots, moving their serial on a change. */
    void takeBandLfoLayout() noexcept;

    //==============================================================================
    // LFOs, modulation and the performance pad as the editor sees them (any thread).

    /** Point 0..127 of an LFO's (0..3) drawn shape, clamped to −1..1; anything out of range is ignored. */
    void setDrawnShapePoint (int lfo, int point, float value) noexcept;
    /** Step 0..15 of an LFO's (0..3) stepped shape, clamped to −1..1; anything out of range is ignored. */
    void setSteppedShapeStep (int lfo, int step, float value) noexcept;
    /** The LFO's Steps parameter, 2..16. */
    int getLfoStepCount (int lfo) const noexcept;
    /** The LFO's waveform item + 1, 1..9. */
    int getLfoShapeCode (int lfo) const noexcept;
    /** The master LFO's phase of band 1 with its position (lfo 0), or the shared phase of LFO 2..4 (1..3); else 0. */
    double getLfoPhase (int lfo) const noexcept;
    /** The master LFO's phase of a band (0..49) without its position; 0 outside. */
    double getBandLfoPhase (int band) const noexcept;
    /** Every band's master-LFO phase back to 0. */
    void initBandLfoPhases() noexcept;

    /** A copy of the published modulation values. */
    ModulationVector getModulationSnapshot() const noexcept;
    /** The displayed note's clock; {−1, −1} when no note is displayed. */
    EnvelopeClock getEnvelopeClock() const noexcept;

    /** The pad glides to its next position over padGlide (the editor calls this before a jump). */
    void startPadGlide() noexcept;
    /** The pad glides back over padReturn; false (and no glide) when that is 0. */
    bool startPadReturn() noexcept;
    /** Starts the Orbit or Bounce motion with a throw velocity in pad units per second; false when padMotion is "Off". */
    bool throwPad (float vx, float vy) noexcept;
    /** Stops a running pad motion at the next block. */
    void stopPadMotion() noexcept;
    /** A patch write has finished: the pad and the Bass player take their references afresh. */
    void markPatchReplaced() noexcept;

    //==============================================================================
    // Members shared with the engine, the editor and the tools. Their order is
    // construction order: later members may rely on earlier ones.

    juce::AudioProcessorValueTreeState parameters;
    FxChain fxChain;
    OutputLimiter limiter;
    /** Fades the whole output out and back in for "all sound off" and for a state put in place while sounding. */
    SoundCut soundCut;
    PresetLibrary presetLibrary;
    bool currentPresetIsUser = false;
    juce::String currentPresetId;
    int theme = 3;

    juce::MidiKeyboardState keyboardState;

    // Keyboard arpeggiator settings, written by the editor and read once per block.
    std::atomic<bool> arpOn { false };
    std::atomic<bool> arpLatch { false };
    std::atomic<int> arpRateItem { ArpTables::defaultRate };      ///< index into getArpRateNames()
    std::atomic<int> arpOctaves { ArpTables::defaultOctaves };    ///< 1..4
    std::atomic<int> arpModeItem { ArpTables::defaultMode };      ///< index into getArpModeNames()
    std::atomic<int> arpChordItem { ArpTables::defaultChord };    ///< index into getChordTypeNames()

    ArpKeyMasks arpKeyMasks;

    BoundParameters bound;
    MonoSynth synth;
    bool legatoStart = false;

    std::atomic<bool> arpAuditionOn { false };
    std::atomic<bool> panicRequested { false };

    // Keyboard arpeggiator running state (audio thread).
    ArpRunningState arpState;

    // Audition players (audio thread; the on flags are written by the editor and tools).
    juce::Random auditionRandom;  ///< shared by the Arp, Chords and Drone players and the pad sweep
    ArpAuditionPlayer arpAudition;
    ChordsAuditionPlayer chordsAudition;
    std::atomic<bool> chordsAuditionOn { false };
    bool chordsWasOn = false;
    BassAuditionPlayer bassAudition;
    std::atomic<bool> bassAuditionOn { false };
    DroneAuditionPlayer droneAudition;
    std::atomic<bool> droneAuditionOn { false };
    bool droneWasOn = false;
    PadSweep padSweep;

    /** The audition players' notes for the editor, one word per player. */
    AuditionNotes auditionNotes;

    std::atomic<bool> chordHoldRequested { false };
    bool chordHoldActive = false;

    /** A value of 0 or more holds every LFO phase there; −1 means no freeze. */
    std::atomic<double> lfoPhaseFreeze { -1.0 };

    DemoHook* demoHook = nullptr;
    double currentSampleRate = 44100.0;

    // Band arrays, first group (written on the message thread, read per block).
    std::array<std::atomic<float>, TessavinIds::numBands> bandLfoDepth {};
    std::array<std::atomic<float>, TessavinIds::numBands> bandLfoPosition {};
    std::array<std::atomic<float>, TessavinIds::numBands> bandLfoSpeed {};
    std::array<std::atomic<float>, TessavinIds::numBands> bandLfoSpeedRatio {};

    std::array<std::atomic<double>, TessavinIds::numBands> bandLfoPhases {};
    double masterLfoPhase = 0.0;
    std::array<std::atomic<double>, 3> sharedLfoPhases {};
    std::array<LfoModState, 3> lfoModStates {};
    std::array<std::array<double, TessavinIds::numBands>, 3> bandSharedLfoPhases {};

    // Block snapshots of the band arrays, first group, and a serial that
    // moves whenever either changes by a bit.
    std::array<float, TessavinIds::numBands> blockBandLfoPosition {};
    std::array<float, TessavinIds::numBands> blockBandLfoSpeedRatio {};
    std::uint64_t blockBandLfoLayoutSerial = 1;

    /** Each band's "Band Levels" modulation, published for the harmonic bank. */
    std::array<std::atomic<float>, TessavinIds::numBands> bandLfoMod {};

    ModRoutes env3Routes, env4Routes;

    /**
        Where a pad route's target stands and how far it may move, in the route's
        own domain: a bound target's normalised value (on a logarithmic scale of
        strength `curve` for the band count and bulk position), and its start
        value `base` in plain normalised units.
    */
    struct PadRouteRange
    {
        float position = 0.0f;
        float low = -1.0f;
        float high = 1.0f;
        float curve = 0.0f;
        float base = 0.0f;
    };

    /** Performance pad (audio thread, except the editor's requests and the published position). */
    struct PadState
    {
        // Axes X, Y, Z: smoothed positions, this block's values at its start and end, routes.
        std::array<juce::SmoothedValue<float>, 3> smoothedAxes;
        std::array<float, 3> axisStart {}, axisEnd {};
        std::array<ModRoutes, 3> axisRoutes {};                    ///< X and Y use two routes, Z one
        std::array<std::array<PadRouteRange, 2>, 3> routeRanges {};

        // Linear glide toward the parameters.
        std::atomic<float> pendingGlideSeconds { 0.0f };           ///< posted by the editor
        double glideSamples = 0.0;                                 ///< left of the running glide

        // Orbit and Bounce.
        int motionMode = 0;                                        ///< 0 none, 1 Orbit, 2 Bounce
        float motionX = 0.0f, motionY = 0.0f;                      ///< 0..1
        float velocityX = 0.0f, velocityY = 0.0f;                  ///< pad units per second (Bounce)
        float orbitAngle = 0.0f, orbitRadius = 0.0f, orbitSpeed = 0.0f;   ///< radians, pad units, radians/s
        float originX = 0.0f, originY = 0.0f;                      ///< performX/Y the motion belongs to

        // Requests from the editor.
        std::atomic<float> throwVelocityX { 0.0f }, throwVelocityY { 0.0f };
        std::atomic<bool> startMotionRequested { false }, stopMotionRequested { false };

        // Published for the editor.
        std::atomic<float> liveX { 0.5f }, liveY { 0.5f };
        std::atomic<int> updateCounter { 0 };                      ///< advances once per block
    };
    PadState pad;

    /**
        While no axis moves within the block and Z (which follows each note's
        velocity) has no route, the pad gives every voice and sub-block the same
        offsets: worked out once per block into a zero vector and a gain of 1,
        as a voice starts its own.
    */
    bool padHeld = false;
    ModulationVector padHeldMod {};
    float padHeldGain = 1.0f;

    /**
        While no axis moves within the block but Z has a route, a voice's
        offsets follow its velocity alone: worked out once per velocity and
        block, a few velocities at a time (a chord struck alike takes one).
    */
    struct RestingPadOffsets
    {
        float velocity = 0.0f;
        ModulationVector mod {};
        float gain = 1.0f;
    };
    bool padResting = false;
    std::array<RestingPadOffsets, 4> restingPad {};
    int restingPadCount = 0;
    /** The pad's offsets for a voice of this velocity while the pad rests, as from a zero vector and a gain of 1. */
    const RestingPadOffsets& restingPadOffsets (float velocity) noexcept;

    float masterGain = 1.0f;

    // Per-block values kept while their inputs rest: the LFO phases' pull over
    // a block (by its length and the rate), the master volume's gain and the
    // master LFO rate's factor for its modulation in octaves.
    KeptValue<std::array<double, 2>, double> blockPullFactor;
    KeptValue<float, float> masterVolumeGain;
    KeptValue<float, double> masterRateOctaves;

    // Master LFO under the pad.
    float masterLfoBasePosition = 0.0f;
    double masterLfoRateMin = 0.05, masterLfoRateMax = 10.0;
    int padBlockLength = 1;

    // Z velocity: the last note's velocity (published), smoothed for the global pass.
    std::atomic<float> lastNoteVelocity { 0.0f };
    juce::SmoothedValue<float> zVelocitySmoother;
    float zVelocityAmount = 0.0f;   ///< this block's performZVelocity

    // The displayed voice: its serial and envelope levels (audio thread only) and its note clock.
    int latestNoteSerial = 0;
    float env3Level = 0.0f, env4Level = 0.0f;
    std::atomic<double> noteSeconds { -1.0 }, releaseSeconds { -1.0 };

    double masterLfoRate = 1.0;

    // Per-block master-LFO data read by the voices.
    juce::AudioBuffer<float> bandLfoCache;
    std::array<bool, TessavinIds::numBands> bandLfoCached {};
    std::array<double, TessavinIds::numBands> bandLfoStart {};
    std::array<double, TessavinIds::numBands> bandLfoStep {};

    // The same values sample-major, in the voices' padded partial layout.
    static constexpr int bandLfoFrameStride = 56;
    struct alignas (32) BandLfoFrameRow { std::array<float, bandLfoFrameStride> bands {}; };
    std::vector<BandLfoFrameRow> bandLfoFrame;
    std::array<bool, TessavinIds::numBands> bandLfoFrameFilled {};
    int bandLfoFrameLimit = 0;   ///< the bands below it are complete in this block's frame
    TurnedSineSteps bandLfoFrameTurns;   ///< the sine frame's turns per column, kept while the steps hold

    /**
        The turn of LFOs 2 to 4's "Band Levels" sines by one sub-block in each
        band (see Voice::BandLfoTurn). It depends only on the LFO's rate and
        the band layout, so one table serves every voice: read from voice to
        voice, it stays in the cache, where each voice's own copy had to come
        back from further out at every short render call.
    */
    struct BandLfoTurnSteps
    {
        alignas (64) std::array<float, bandLfoFrameStride> sine {}, cosine {};
        double increment = -1.0;          ///< the LFO's increment the turns are for
        std::uint64_t layoutSerial = 0;   ///< and the band layout serial
    };
    std::array<BandLfoTurnSteps, 3> bandLfoTurnSteps {};
    /** LFO lfo's (0..2) turns for this increment and the block's band layout, worked out where they are for others. */
    const BandLfoTurnSteps& getBandLfoTurnSteps (int lfo, double increment) noexcept;

    // Block snapshots of the band arrays, second group, and a serial that
    // moves whenever either changes by a bit. Padded with zeros to the
    // voices' partial layout, in which the voices read them every sub-block:
    // one copy for all, which stays in the cache from voice to voice.
    alignas (64) std::array<float, bandLfoFrameStride> blockBandLfoDepth {};
    alignas (64) std::array<float, bandLfoFrameStride> blockBandSpectralDepth {};
    std::uint64_t blockBandDepthSerial = 1;

    /** The voices' parameters for this block, and a serial that moves whenever they change. */
    VoiceParamSnapshot blockVoiceSnapshot;
    std::uint64_t blockVoiceSnapshotSerial = 1;
    /** Its spectra padded with zeros to the voices' partial layout, for their level pass (one copy for all). */
    alignas (64) std::array<float, bandLfoFrameStride> blockLevelsA {}, blockLevelsB {};

    /** The four envelopes' attack, decay, sustain and release of this block, and a serial that moves with them. */
    std::array<float, 16> blockEnvelopeTimes {};
    std::uint64_t blockEnvelopeSerial = 1;

    int masterLfoShape = 1;
    int blockLength = 0;

    /** The master LFO frame's memo of each band's cycle (see LfoCycleColumns), kept from block to block. */
    LfoCycleColumns masterLfoCycles;

    /**
        The voices' working space for one sub-block (defined with the voice):
        they render one after another, so one copy serves them all and stays
        in the cache from voice to voice, as it would in one voice's own.
    */
    struct VoiceWorkspace;
    std::unique_ptr<VoiceWorkspace> voiceWorkspace;

    /**
        The shared LFOs' band values of one render call (see
        getSharedBandLfoValues): per LFO and sub-block of the call, marked
        once made. An LFO's are dropped when the call, the block or the LFO's
        rate or shape differ from those they were made for. Sized by
        prepareToPlay: nothing is allocated on the audio thread.
    */
    struct SharedLfoCall
    {
        struct Key
        {
            std::uint64_t block = 0;
            int callStart = -1;
            int shapeCode = 0;
            double increment = 0.0;

            bool operator== (const Key& other) const noexcept
            {
                return block == other.block && callStart == other.callStart && shapeCode == other.shapeCode
                       && increment == other.increment;
            }
        };
        std::array<Key, 3> keys {};
        int subBlocks = 0;                          ///< sub-blocks a call may hold
        std::vector<float> bandValues;              ///< sharedBandValuesStride per lfo · subBlocks + sub-block
        std::vector<std::uint8_t> bandValuesMade;
        std::array<LfoCycleColumns, 3> bandCycles {};
    };
    static constexpr int sharedBandValuesStride = 56;
    SharedLfoCall sharedLfoCall;

    /**
        The per-note LFOs' band values of one render call (see
        getNoteBandLfoValues): per LFO, a few groups of notes whose band
        phases start alike, each with its phases and advance and its values
        per sub-block, marked once made. Compared once per voice and call:
        with staggered notes the look-up costs a comparison or two and the
        voices make their own. An LFO's groups are dropped as the shared
        ones are; sized by prepareToPlay.
    */
    struct NoteLfoCall
    {
        static constexpr int groups = 4;
        struct Group
        {
            double advanceBefore = 0.0;
            std::array<double, TessavinIds::numBands> start {};
        };
        std::array<SharedLfoCall::Key, 3> keys {};
        std::array<std::uint64_t, 3> serials {};   ///< each LFO's groups' serial, moved whenever they are dropped
        std::array<int, 3> groupCount {};
        std::array<std::array<Group, groups>, 3> group {};
        int subBlocks = 0;
        std::vector<float> bandValues;              ///< sharedBandValuesStride per ((lfo · groups + group) · subBlocks + sub-block)
        std::vector<std::uint8_t> bandValuesMade;
    };
    NoteLfoCall noteLfoCall;
    std::uint64_t noteLfoSerial = 0;
    std::uint64_t lfoBlockSerial = 0;   ///< moves with every block's preparation

    /** What an LFO's (0..2) band values of a call are of besides the bands: the block, the call and its rate and shape. */
    SharedLfoCall::Key lfoCallKey (int lfo, int callStart) const noexcept
    {
        const auto& state = lfoModStates[(size_t) lfo];
        return { lfoBlockSerial, callStart, state.shapeCode, state.phaseIncrement };
    }

    /** Sizes sharedLfoCall for calls of up to maximumSamples. */
    void prepareSharedLfos (int maximumSamples);
    /** The index of an LFO's sub-block in sharedLfoCall (the call's LFO values dropped if stale), or −1 past its size. */
    int sharedLfoSlot (int lfo, int hostStart, int samplesRendered) noexcept;

    /** Each LFO's drawn points and steps as they stood when the block began (see getBlockLfoTable). */
    std::array<LfoShapeTable, 4> blockDrawnTables {}, blockSteppedTables {};

    /** Drawn (128 points) and stepped (16 steps) shapes of the four LFOs, values −1..1. */
    struct LfoShapeTables
    {
        std::array<std::array<LfoShapePoint, LfoShapes::numDrawnPoints>, 4> drawn {};
        std::array<std::array<LfoShapePoint, LfoShapes::numSteps>, 4> stepped {};
    };
    LfoShapeTables lfoShapes;

    std::atomic<float> masterLfoValue { 0.0f };

    double hostBpm = 120.0;
    TransportPosition hostPosition, demoTransport, predictedPosition;

    // Band arrays, second group.
    std::array<std::atomic<float>, TessavinIds::numBands> levelsB {};
    std::array<std::atomic<float>, TessavinIds::numBands> bandSpectralDepth {};

    std::atomic<float> spectralEnvLevel { 0.0f };
    std::array<std::atomic<float>, TessavinIds::numModTargets> modValues {};

    // Whole-sound writes (patch apply, randomiser).
    std::atomic<bool> patchWriteInProgress { false };
    std::atomic<bool> padPatchReplaced { false };
    std::atomic<bool> bassPatchReplaced { false };

private:
    void initOrbit() noexcept;
    void stopMotionWithGlide() noexcept;
    float maxRouteDepth (int lfo) const noexcept;

    // updatePerformance's steps, in the order it runs them.
    /** The mod wheel (controller 1) sets the parameter of the axis it is routed to. */
    void applyModWheel (const juce::MidiBuffer& midi);
    /** The master LFO's rate range and the Speed parameter's place on it. */
    void updateMasterLfoRange();
    /** Each axis's routes, and for each route its target's range and where the target stands on it. */
    void updatePadRoutes();
    /** A route's range for a target as the parameters stand. */
    PadRouteRange padRouteRange (int target) const;
    /** Each axis's value at the start and the end of a block of n samples: the motion, a glide or the 20 ms ramp. */
    void updatePadAxes (int n);
    /** Whether the pad gives every voice the same offsets all block long, and if so those offsets. */
    void updatePadHeld();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavinAudioProcessor)
};
