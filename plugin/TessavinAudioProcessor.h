#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/FxChain.h"
#include "engine/Modulation.h"
#include "engine/OutputLimiter.h"
#include "engine/SpectralShape.h"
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

        /** Clamps n to 1..16 and stops surplus voices at once. */
        void setVoiceLimit (int n);
        int getVoiceLimit() const noexcept { return voiceLimit; }

        /** The lock that guards the voices and the note stack; the render holds it too. */
        const juce::CriticalSection& getLock() const noexcept { return lock; }

        /** Empties the mono note stack; the caller holds the lock. */
        void clearHeldNotes() noexcept { heldNotes.clearQuick(); }
        int getNumHeldNotes() const noexcept { return heldNotes.size(); }

    protected:
        juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                               int midiNoteNumber, bool stealIfNoneAvailable) const override;

    private:
        TessavinAudioProcessor& owner;
        int voiceLimit = 16;
        juce::Array<HeldNote> heldNotes;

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

    /** Spectrum B and per-band arrays: defaults. */
    void resetBands();
    /** Every drawn LFO shape back to one sine cycle. */
    void resetDrawnShapes();

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    //==============================================================================
    // Sound engine: the rules and per-block values the voices read.

    /** The master LFO's depths A and B and its morph amount, as the parameters stand. */
    MasterLfoDepths getMasterLfoDepths() const noexcept;

    /** The largest band count the current routes and the spectral envelope can reach, 0..50. */
    float getEffectiveBandCount() const noexcept;

    /** An LFO's output (lfo 0 = master, 1..3 = LFOs 2..4) for a shape code 1..9, a phase in cycles and a seed. */
    float getLfoValue (int lfo, int shapeCode, double phase, int seed) const noexcept;

    /**
        This block's master-LFO values of one band (0..49), one per sample of the
        block, computed on first use in the block and shared by every voice; null
        when the block is longer than the cache holds.
    */
    const float* getBandLfoRow (int band) noexcept;

    /** The master LFO's value of one band at a sample of this block, computed directly. */
    float getBandLfoValue (int band, int sampleIndex) const noexcept;

    /** The master LFO's own value (no band offset, seed 0) at a sample of this block. */
    float getMasterLfoBlockValue (int sampleIndex) const noexcept;

    /** Adds the routes of LFOs 2 to 4 with their current values into a modulation vector. */
    void applyLfoModulation (ModulationVector& mod, float& gain, const float values[3]) const noexcept;

    /** Adds the performance pad's routes for a note velocity at a fraction 0..1 of the block. */
    void applyPerformanceModulation (ModulationVector& mod, float& gain, float velocity, float fraction) const noexcept;

    /** Prepares the per-block master-LFO data and band snapshots the voices read; call before rendering. */
    void prepareMasterLfoBlockData (int numSamples) noexcept;

    //==============================================================================
    // Members shared with the engine, the editor and the tools. Their order is
    // construction order: later members may rely on earlier ones.

    juce::AudioProcessorValueTreeState parameters;
    FxChain fxChain;
    OutputLimiter limiter;
    PresetLibrary presetLibrary;
    bool currentPresetIsUser = false;
    juce::String currentPresetId;
    int theme = 3;

    juce::MidiKeyboardState keyboardState;

    // Keyboard arpeggiator settings (written by the editor).
    bool arpOn = false;
    bool arpLatch = false;
    int arpRateItem = 5;
    int arpOctaves = 1;
    int arpModeItem = 0;
    int arpChordItem = 0;

    /** The arpeggiator's keys for the editor's keyboard: held/latched and sounding, two words each. */
    struct ArpKeyMasks
    {
        std::array<std::atomic<std::uint64_t>, 2> keySet {};
        std::array<std::atomic<std::uint64_t>, 2> sounding {};
    };
    ArpKeyMasks arpKeyMasks;

    BoundParameters bound;
    MonoSynth synth;
    bool legatoStart = false;

    std::atomic<bool> arpAuditionOn { false };
    std::atomic<bool> panicRequested { false };

    // Keyboard arpeggiator running state (audio thread).
    struct ArpRunningState
    {
        std::array<bool, 128> held {};
        std::array<bool, 128> latched {};
        int heldCount = 0;
        juce::Random random;
        int stepIndex = -1;
        double samplesToNextStep = 0.0;
        int soundingNote = -1;
        juce::Array<juce::MidiMessage> events;
    };
    ArpRunningState arpState;

    // Audition players (audio thread; the on flags are written by the editor and tools).
    struct ArpAuditionPlayer { int step = 0; int soundingNote = -1; double timer = 0.0; juce::Random random; };
    struct ChordsAuditionPlayer { int stepCounter = 4; int currentChord = -1; std::array<int, 5> notes { -1, -1, -1, -1, -1 }; double countdown = 0.0; juce::Random random; };
    struct BassStep { float offset = 0.0f; float velocity = 0.8f; float length = 0.6f; bool on = true; };
    struct BassAuditionPlayer { std::array<BassStep, 16> pattern {}; int step = 0; int soundingNote = -1; double countdown = -1.0; float generatorValue = 0.5f; bool wasOn = false; juce::Random random; };
    struct DroneAuditionPlayer { int rootIndex = -1; std::array<int, 4> notes { -1, -1, -1, -1 }; double countdown = 0.0; juce::Random random; };

    ArpAuditionPlayer arpAudition;
    ChordsAuditionPlayer chordsAudition;
    std::atomic<bool> chordsAuditionOn { false };
    bool chordsWasOn = false;
    BassAuditionPlayer bassAudition;
    std::atomic<bool> bassAuditionOn { false };
    DroneAuditionPlayer droneAudition;
    std::atomic<bool> droneAuditionOn { false };
    bool droneWasOn = false;

    /** The audition players' notes for the editor, one word per player. */
    struct AuditionNotes
    {
        std::array<std::atomic<std::uint64_t>, 4> words {};
    };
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

    // Block snapshots of the band arrays, first group.
    std::array<float, TessavinIds::numBands> blockBandLfoPosition {};
    std::array<float, TessavinIds::numBands> blockBandLfoSpeedRatio {};

    /** Each band's "Band Levels" modulation, published for the harmonic bank. */
    std::array<std::atomic<float>, TessavinIds::numBands> bandLfoMod {};

    ModRoutes env3Routes, env4Routes;

    // Performance pad (audio thread, except the published position).
    struct PadRouteRange { float base = 0.0f, low = -1.0f, high = 1.0f, offset = 0.0f, span = 0.0f; };
    struct PadState
    {
        std::array<juce::SmoothedValue<float>, 3> smoothedAxes;
        std::array<float, 3> blockStart {}, blockEnd {};
        std::array<float, 3> glideFrom {}, glideTo {};
        double glideElapsed = 0.0, motionPhase = 0.0;
        std::atomic<bool> throwRequested { false };
        float throwX = 0.0f, throwY = 0.0f;
        std::atomic<float> publishedX { 0.5f }, publishedY { 0.5f };
        std::atomic<std::uint32_t> updateCounter { 0 };
        std::array<std::array<PadRouteRange, 2>, 3> routeRanges {};
    };
    PadState pad;

    float masterGain = 1.0f;

    // Master LFO under the pad.
    float masterLfoBasePosition = 0.0f;
    double masterLfoRateMin = 0.05, masterLfoRateMax = 10.0;
    int padBlockLength = 1;

    // Z velocity.
    std::atomic<float> zVelocitySource { 0.0f };
    juce::SmoothedValue<float> zVelocitySmoother;
    float zVelocityAmount = 0.0f;

    // Published by the displayed voice.
    std::atomic<int> latestNoteSerial { 0 };
    std::atomic<float> env3Level { 0.0f }, env4Level { 0.0f };
    std::atomic<double> noteClockSeconds { -1.0 }, releaseClockSeconds { -1.0 };

    double masterLfoRate = 1.0;

    // Per-block master-LFO data read by the voices.
    juce::AudioBuffer<float> bandLfoCache;
    std::array<bool, TessavinIds::numBands> bandLfoCached {};
    std::array<double, TessavinIds::numBands> bandLfoStart {};
    std::array<double, TessavinIds::numBands> bandLfoStep {};

    // Block snapshots of the band arrays, second group.
    std::array<float, TessavinIds::numBands> blockBandLfoDepth {};
    std::array<float, TessavinIds::numBands> blockBandSpectralDepth {};

    int masterLfoShape = 1;
    int blockLength = 0;

    /** Drawn (128 points) and stepped (16 steps) shapes of the four LFOs, values −1..1. */
    struct LfoShapeTables
    {
        std::array<std::array<float, 128>, 4> drawn {};
        std::array<std::array<float, 16>, 4> stepped {};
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
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavinAudioProcessor)
};
