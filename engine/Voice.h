#pragma once

#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/SpectralShape.h"
#include "engine/dsp/VoiceDrive.h"
#include "engine/dsp/VoiceEnvelope.h"
#include "engine/dsp/VoiceMaths.h"
#include "plugin/TessavinAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

/**
    One synthesiser voice: a held note rendered as a sum of up to 50 sine
    partials at whole-number multiples of its frequency.

    Each partial is a quadrature oscillator (a sine/cosine pair rotated by one
    complex multiplication per sample, renormalised once per 32-sample
    sub-block), so no sine function runs per sample; the sines run only when
    the pitch, detune, chorus or sample rate change. A second bank, tuned the
    other way, gives the chorus. Levels come from the two spectra, the spectral
    shape, the per-band master LFO and the modulation matrix; each partial's
    amplitude is smoothed over 2 ms so nothing clicks.

    A sub-block is rendered in three steps: everything per sample that does not
    depend on a partial (envelopes, smoothers, the spectral shape, the output
    stage) into small arrays; one partial pass over the banks (PartialKernels),
    which keeps each group of partials in registers for the whole sub-block;
    and the output stage with the voice drive. The per-partial state is kept as
    parallel arrays (structure of arrays). Everything a sub-block can reuse
    (parameters, spectral gains, coefficients) is cached and recomputed only
    when its inputs change.

    Every voice owns a tail voice, which plays a 3 ms fade of a note that was
    cut off (a stolen voice), so stealing never clicks.

    The code is split by concern: Voice.cpp the lifecycle (notes, the tail,
    the render call), VoiceParameters.cpp the snapshot, modulation and derived
    parameters, VoiceBandLevels.cpp the per-band LFO modulation,
    VoiceSubBlock.cpp a sub-block's per-sample preparation, VoiceOutput.cpp
    the partial pass and the output stage; engine/dsp/VoiceMaths.h the free
    arithmetic.
*/
class TessavinAudioProcessor::Voice : public juce::SynthesiserVoice
{
public:
    Voice (TessavinAudioProcessor& ownerProcessor, bool isTailVoice);
    ~Voice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** The voice that plays the fade-out of a cut-off note; null in a tail voice. */
    Voice* getTailVoice() const noexcept { return tail.get(); }

    /** Ends a tail fade at once and forgets the last output. */
    void stopTailFade() noexcept;

    /** Samples left in this tail voice's fade (0 when idle). */
    int getFadeRemaining() const noexcept { return fadeRemaining; }

    /** The current glide frequency in Hz (the pitch of partial 1 before octave, bend and modulation). */
    double getGlideFrequency() const noexcept { return note.glideFrequency; }

    /**
        For the accuracy tests: LFOs 2 to 4 give every band's "Band Levels" value
        from its phase at every sub-block, as the reference, instead of turning
        a sine on from the sub-block before.
    */
    static void setExactBandLevels (bool exact) noexcept;

    /**
        For the accuracy tests: the master LFO's block frame holds the shape's
        value at every sample, as the reference, instead of a sine turned on
        from the sample before.
    */
    static void setExactMasterLfo (bool exact) noexcept;

    /**
        For the tests: whether voices read the "Band Levels" values of the
        shared LFOs (LFOs 2 to 4 not per note; for the turned sine, where a
        chain of turns starts) that the processor makes once per render call
        (getSharedBandLfoValues), and those of per-note LFOs whose band
        phases another voice's equal in the call (getNoteBandLfoValues), or
        each makes its own. The same levels either way.
    */
    static void setSharedBandLfoValues (bool shared) noexcept;

    /**
        For the tests: whether a call's last sub-block takes a plain-shaped
        value of LFOs 2 to 4 from the run made for the calls to come (see
        LfoCallRun), or evaluates it on its own. The same values either way.
    */
    static void setLfoCallRuns (bool runs) noexcept;

    /**
        For the accuracy tests: the voice parameters in their exact forms (the
        tilt by the library's power, every partial's rotation by its own sine
        and cosine, the pitch by pow) instead of the vector approximations.
    */
    static void setExactVoiceParams (bool exact) noexcept;

    /**
        For the tests: computeVoiceParams works out every part at every
        sub-block instead of keeping those the pitch, tilt, odd/even, morph,
        pan, shape and band levels do not reach while the rest of its inputs
        hold (and the pan and the shape apart where only they moved), and makes
        the character's weights at once rather than for the next sub-block
        with character; the spectral gains are made again with the formant's
        boosts where those alone would be, and a moving shape's line is judged
        with its quarters at once. So a test can show that keeping them
        changes nothing.
    */
    static void setRecomputeVoiceParams (bool always) noexcept;

    /**
        The per-note band phases of LFOs 2 to 4 are pulled toward their LFO's
        phase after the render call in which this many samples have passed
        since the last pull: after every call for host blocks of this size or
        more, as if the block were this long for smaller ones.
    */
    static constexpr int bandLfoPullPeriod = 512;

    /** This voice's modulation vector for a sub-block starting at startSample of the host block. */
    void evaluateModulation (ModulationVector& mod, int startSample, int samplesRendered, float& gain);

    /** The processor's values a voice reads, as one snapshot (the processor takes it once per block). */
    static void takeParameterSnapshot (const TessavinAudioProcessor& processor, VoiceParamSnapshot& snapshot) noexcept;
    /** Whether two snapshots agree in everything but the spectra (which are compared byte by byte apart). */
    static bool sameVoiceSnapshot (const VoiceParamSnapshot& a, const VoiceParamSnapshot& b) noexcept;
    /** Whether two snapshots' spectra agree byte by byte (a −0 against a 0 only costs a recomputation). */
    static bool sameSpectra (const VoiceParamSnapshot& a, const VoiceParamSnapshot& b) noexcept;

private:
    //==============================================================================
    /** Everything that sounds: handed over whole to the tail when the voice is cut off. */
    struct NoteState
    {
        // Oscillator banks, touched every sample.
        alignas (64) PartialArray<double> sine {};
        alignas (64) PartialArray<double> cosine {};
        alignas (64) PartialArray<double> chorusSine {};
        alignas (64) PartialArray<double> chorusCosine {};
        alignas (64) PartialArray<float> amplitude {};    ///< smoothed amplitude of each partial

        std::array<VoiceEnvelope, 4> envelopes;   ///< amplitude, spectral, envelope 3, envelope 4
        float env3Level = 0.0f, env4Level = 0.0f;

        // Per-note phases of LFOs 2 to 4, and of each band for their "Band Levels" route.
        std::array<double, 3> lfoPhases {};
        std::array<std::array<double, PartialLayout::numPartials>, 3> bandLfoPhases {};
        int seed = 0;

        // The band phases are pulled toward their LFO's phase once at least
        // bandLfoPullPeriod samples have passed, not after every call. Since
        // the last pull each band has moved by its ratio (as taken then) times
        // its LFO's advance, over bandLfoSamples samples.
        std::array<double, 3> bandLfoAdvance {};   ///< cycles
        int bandLfoSamples = 0;
        std::array<float, PartialLayout::numPartials> bandLfoRatios {};
        std::uint64_t bandLfoLayoutSerial = 0;     ///< the processor's band layout serial the ratios are of

        double releaseClock = -1.0;   ///< samples since the key was released, −1 while held
        double noteClock = 0.0;       ///< samples since the note began
        double glideFrequency = 440.0, glideTarget = 440.0;
        double bendRatio = 1.0;

        juce::SmoothedValue<float> character, drive;
        float velocity = 0.0f;

        // The output stage, smoothed by the 2 ms coefficient once primed.
        float normaliser = 0.0f, smoothedVelocity = 0.0f, volumeGain = 0.0f, velocitySensitivity = 0.0f;
        float panLeft = 0.0f, panRight = 0.0f;
        float coefficient = 1.0f;
        float chorusMix = 0.0f;
        bool primed = false;
        int lastActive = 0;   ///< one past the highest partial still sounding
        unsigned passes = 0;  ///< sub-blocks rendered, to renormalise the banks in every sixteenth

        // The drive's oversampled path, per output channel. A note that starts
        // without drive stays off it (and costs nothing) until the drive rises;
        // from then on it keeps it to its end, so its delay never jumps.
        std::array<VoiceDrive::Channel, 2> driveChannels {};
        bool driveEngaged = false;
        /** The last unshaped sums per channel while off the path, to start it from. */
        std::array<std::array<float, VoiceDrive::primeLength>, 2> recentSums {};
    };

    /** Per-sub-block inputs of the partial pass that do not belong to the note. */
    struct SubBlockScratch
    {
        // Rotation steps of this sub-block: the params' steps below the turning
        // count, identity (0, 1) above it, so whole-vector loops leave those alone.
        alignas (64) PartialArray<double> turnSine {};
        alignas (64) PartialArray<double> turnCosine {};
        alignas (64) PartialArray<double> chorusTurnSine {};
        alignas (64) PartialArray<double> chorusTurnCosine {};

        // The turns of a whole sub-block (the steps raised to the sub-block's
        // length), made with the steps where they are made in one go: the
        // partial pass takes them instead of raising the steps itself (see
        // wholeTurnsValid).
        alignas (64) PartialArray<double> wholeTurnSine {};
        alignas (64) PartialArray<double> wholeTurnCosine {};
        alignas (64) PartialArray<double> chorusWholeTurnSine {};
        alignas (64) PartialArray<double> chorusWholeTurnCosine {};

        // Character cubic shared by both banks (x⁰..x³ per partial).
        alignas (64) std::array<PartialArray<double>, 4> mainCubic {};

        alignas (64) PartialArray<float> bandLevelMod {};   ///< "Band Levels" modulation of each band
        alignas (64) PartialArray<float> lfoA {}, lfoB {};   ///< master LFO factors when they hold for the sub-block
        alignas (64) PartialArray<float> activeLevel {};     ///< 1 where a partial sounds by its level
        alignas (64) PartialArray<float> activeAudible {};   ///< 1 below the audible count (a free formant)
        alignas (64) PartialArray<float> spreadFromLeft {};  ///< spread gains a crossfade starts from
        alignas (64) PartialArray<float> spreadFromRight {};
        alignas (64) PartialArray<float> spreadStepLeft {};  ///< new minus old spread gains
        alignas (64) PartialArray<float> spreadStepRight {};
        alignas (64) PartialArray<float> monoLeft {}, monoRight {};   ///< spread gains of a one-channel output
        /** The master LFO's value per sample of the sub-block (row) and band (column), when the block's frame cannot serve. */
        alignas (64) std::array<PartialArray<float>, PartialLayout::subBlockLength> lfoTile {};
        std::array<bool, PartialLayout::numPartials> lfoColumnZero {};   ///< the band's column holds only 0
        const float* lfoRows = nullptr;   ///< this sub-block's master LFO rows: the block's frame or lfoTile
        bool spreadCrossfade = false;
        bool lfoPerSample = false;

        // A moving shape's line over the sub-block (see PartialKernels::ShapeLine).
        alignas (64) PartialArray<float> shapeGainFirst {}, shapeGainStep {}, shapeBoostFirst {}, shapeBoostStep {};
        alignas (64) PartialArray<float> shapeGainLast {}, shapeBoostLast {}, shapeGainBefore {}, shapeBoostBefore {};
        alignas (64) PartialArray<float> shapeGainCurve {}, shapeBoostCurve {};

        /** The partial pass's inputs besides the samples: renderPartials sets every field each sub-block. */
        PartialKernels::Partials partials;

        // Per sample: what the partial pass reads (its sums are in the shared VoiceWorkspace).
        PartialKernels::Samples samples;

        // While the drive's path runs: the partials from `driveSplit` on summed
        // apart, once on the samples and once half a step later (a copy of the
        // banks turned on by half a step). With the split at or above the
        // partials that turn, renderPartials makes them silent.
        int driveSplit = PartialLayout::stride;
        PartialKernels::Sums highSums, highMidpointSums;
        alignas (64) PartialArray<double> midSine {}, midCosine {}, midChorusSine {}, midChorusCosine {};
        alignas (64) PartialArray<float> midAmplitude {};

        // Per sample: the character amount, the spectral shape and the output stage.
        std::array<double, PartialLayout::subBlockLength> characterW {};
        // The spectral shape: at the first sample, and per sample while it follows the spectral envelope
        // (its band count is samples.count).
        SpectralShape firstShape;
        SpectralShape lastShape;   ///< at the last sample, while the shape follows a moving level
        alignas (32) std::array<float, PartialLayout::subBlockLength> shapeSlope {}, shapeHeight {}, shapePosition {},
            shapeWidth {};
        // The spectral envelope's levels of the sub-block, and whether the moving
        // shape's inputs are so far only at the samples its line is judged on
        // (the first, the last and the one halfway).
        alignas (32) std::array<float, PartialLayout::subBlockLength> spectralLevels {};
        bool shapeAtProbesOnly = false;
        // The line the last sub-block's gains were taken on (its end in
        // shapeGainLast and shapeBoostLast), and what they were made from: the
        // next sub-block goes on from it where only the level moved since.
        bool lineTaken = false;
        float lineLevel = 0.0f;   ///< the spectral envelope's level at its end
        SpectralShape lineShape;
        SpectralEnvelopeAmounts lineAmounts;
        float lineBaseCount = 0.0f;
        int lineCount = 0;
        bool lineFormant = false, lineBulkFree = false;
        // Whether that line went on from the one before it, over how many
        // samples, and the spectral envelope's extremes over it (its start
        // included), the shape at each and whether a formant sounded: a line
        // going on from it may then be judged through both (throughBefore, see
        // PartialKernels::continueShapeLine), where the shape crawls over both.
        bool lineWentOn = false;
        // Whether that line curved (see PartialKernels::computeShapeLine): a
        // shape gliding so goes on bending, so the next line is judged afresh.
        bool lineCurved = false;
        int lineLength = 0;
        float lineLowest = 0.0f, lineHighest = 0.0f;
        SpectralShape lineLowestShape, lineHighestShape;
        bool lineFormantScaled = false;
        bool throughBefore = false;
        // A moving shape's first partial (index) whose gain and formant boost
        // are 0 at every sample of the sub-block (see prepareMovingShape).
        int shapeSilentFrom = 0;
        std::array<float, PartialLayout::subBlockLength> normaliser {}, amp {}, panLeft {}, panRight {};
        std::array<float, PartialLayout::subBlockLength> driveK {};
        std::array<float, PartialLayout::subBlockLength> driveScale {};   ///< 0 while the drive is off
        bool driveRises = false;   ///< some driveScale of the sub-block is not 0
    };

    /**
        What one per-sample array holds when the last sub-block filled it with a
        single value: a sub-block that needs the same value (the same bits) over
        no more samples leaves the array as it is. Settled voices spend most of
        their preparation refilling arrays that already hold what they need.
    */
    template <typename T>
    struct HeldValue
    {
        T value {};
        int length = 0;   ///< [0, length) holds value; 0 once the array is written sample by sample

        void fill (T* array, int n, T x) noexcept
        {
            if (n <= length && std::memcmp (&x, &value, sizeof (T)) == 0)
                return;
            std::fill (array, array + n, x);
            value = x;
            length = n;
        }

        void forget() noexcept { length = 0; }
    };

    /** The held values of the per-sample arrays prepareSamples fills. */
    struct HeldArrays
    {
        HeldValue<double> norm, w, characterW, wet, dry;
        HeldValue<float> coefficient, driveK, driveScale, normaliser, panLeft, panRight, amp;
    };

    /**
        A sine LFO's value in every band, turned on from one sub-block to the
        next: the bands' phases move by the same amount every sub-block, so one
        rotation per band replaces evaluating the shape. A shared LFO's chain
        of turns starts from the shape's own values in every render call (its
        phases move between calls); a per-note LFO's goes on into the next call
        until its band phases are pulled (see NoteState::bandLfoAdvance), so
        small host blocks evaluate the shape no more often than large ones.
        A chain breaks where the rate, the bands' ratios or their positions change.
    */
    struct BandLfoTurn
    {
        alignas (64) PartialArray<float> sine {}, cosine {};   ///< of 2π · each band's phase
        // The turn by one sub-block is the processor's (getBandLfoTurnSteps), shared by every voice.
        double turnIncrement = -1.0;            ///< the LFO's increment the chain turns at
        std::uint64_t turnLayoutSerial = 0;     ///< and the band layout serial
        int heldIndex = -1;        ///< the sub-block start (samples) the values are for; −1 for none
        bool perNote = false;      ///< a per-note LFO's chain, counted from the last pull
    };

    /** What the per-sample preparation of a sub-block found. */
    struct SubBlockPlan
    {
        int requested = 0;       ///< samples asked for
        int length = 0;          ///< samples to render: fewer than asked when the note ends
        int chorusLength = 0;    ///< the chorus bank sounds for samples [0, chorusLength)
        bool ended = false;      ///< the amplitude envelope ended at the last sample
        bool shapeMoves = false; ///< the spectral shape changes within the sub-block
        PartialKernels::Character character = PartialKernels::Character::none;
        double w = 0.0;          ///< the character amount at the first sample
    };

    /** The envelopes' values over a sub-block, as the steps of prepareSamples read them. */
    struct SubBlockEnvelopes
    {
        alignas (32) std::array<float, PartialLayout::subBlockLength> ampLevels;   ///< unless the envelope holds
        float ampHeld = 0.0f;        ///< the amplitude envelope's level while it holds
        bool ampHolds = false;
        float spectralHeld = 0.0f;   ///< the spectral envelope's level while it holds, else at the first sample
        bool spectralHolds = false;
    };

    //==============================================================================
    void computeVoiceParams (const VoiceParamSnapshot& q, const ModulationVector& mod, float volumeGain,
                             float morphOffset);
    // The steps of computeVoiceParams, one per part of the parameters it derives
    // (inline, defined beside it, so that each call compiles into it).
    inline void computeRestOfParams (const VoiceParamSnapshot& q, const ModulationVector& mod) noexcept;
    /** The modulated shape, and what follows from it with the envelope's amounts (the rest's). */
    inline void computeShapeParams (const VoiceParamSnapshot& q, const ModulationVector& mod) noexcept;
    inline void computeMorphAndPitch (const VoiceParamSnapshot& q, const ModulationVector& mod, float morphOffset,
                                      bool exact, double sampleRate) noexcept;
    /** The levels of the block's snapshot (the processor's padded spectra) with the odd/even and tilt factors. */
    inline void computeLevelsAndFactors (const ModulationVector& mod, bool exact) noexcept;
    inline void computeNormaliser (const VoiceParamSnapshot& q, bool exact, bool sameSpectra) noexcept;
    inline void computeOscillatorCoefficients (bool exact, double sampleRate, bool wasValid) noexcept;
    /** The character's second and third harmonic weights, faded near Nyquist, for a rotation of a per sample. */
    inline void computeCharacterWeights (double a, double D, bool wasValid) noexcept;
    /** The character's weights for the latest oscillator coefficients, where those moved since they were made. */
    void updateCharacterWeights() noexcept;
    inline void computeStereoAndGain (const VoiceParamSnapshot& q, const ModulationVector& mod, float volumeGain,
                                      bool wasValid) noexcept;
    inline void computePan (const VoiceParamSnapshot& q, const ModulationVector& mod) noexcept;
    void refreshEnvelopes (bool force) noexcept;
    /** The bend ratio of a wheel position 0..16383 (8192 centred) under the current bend range. */
    double bendRatioForWheel (int wheelPosition) const noexcept;
    /** The rotation steps of every partial from its own angle by the library's sine and cosine. */
    void fillExactRotation (double a, double detune, double mainScale, double chorusScale) noexcept;
    void prepareRotation (int turning) noexcept;
    void updateCharacterCubics (double w, double norm, int count) noexcept;
    void handOverToTail() noexcept;

    /** Renders one sub-block; returns the samples rendered (fewer when the note ends). */
    int renderSubBlock (juce::AudioBuffer<float>& buffer, int hostStart, int samplesRendered, int length,
                        bool saveCpu, bool& ended);
    void prepareBandLevels (const ModulationVector& mod, int hostStart, int samplesRendered);
    /**
        Readies an LFO's sines for this sub-block (see BandLfoTurn); the caller
        adds them to the levels, turned on by one step when this returns true.
        The bands' phases are ratio · advance + start + position; index counts
        the sub-block's first sample (from the call's start for a shared LFO,
        from the last pull for a per-note one); `followed`: a later sub-block
        may turn on from this one; samplesRendered: the sub-block's first
        sample in the call.
    */
    inline bool turnBandLfo (size_t lfo, double increment, double advance, const double* start, int index,
                             bool perNote, bool followed, int samplesRendered) noexcept;
    /**
        turnBandLfo's start of a chain: the shape's values at the bands' phases
        (and the turns, where they moved); a shared LFO's, whose index is the
        sub-block's host sample, from the processor's (getSharedBandLfoValues).
    */
    void startBandLfoChain (size_t lfo, double increment, double advance, const double* start, bool perNote,
                            bool followed, int index, int samplesRendered) noexcept;
    /** Adds an LFO's values at the bands' phases one plain call per band (the exact random and table shapes). */
    void addExactLfoToBands (int lfoIndex, double advance, const double* start, int firstSeed, float depth) noexcept;
    /** Pulls the per-note band phases toward their LFOs' phases over the samples since the last pull. */
    void pullBandLfoPhases() noexcept;
    void prepareMasterLfo (int hostStart, int length, int partialLimit);
    SubBlockPlan prepareSamples (int length, bool saveCpu) noexcept;
    // The steps of prepareSamples, one per quantity it prepares (inline, defined
    // beside it, so that each call compiles into it).
    /** With spectralPerSample false, only the spectral envelope's first and last levels are made. */
    inline void prepareEnvelopes (SubBlockPlan& plan, SubBlockEnvelopes& envelopes, bool spectralPerSample) noexcept;
    inline void prepareCharacter (SubBlockPlan& plan) noexcept;
    inline void prepareShape (SubBlockPlan& plan, const SubBlockEnvelopes& envelopes, bool saveCpu) noexcept;
    inline void prepareChorusMix (SubBlockPlan& plan, bool primedBefore) noexcept;
    inline void preparePartialAmplitudes (int n, bool primedBefore) noexcept;
    inline void prepareVoiceDrive (int n) noexcept;
    inline void prepareOutputSmoothers (int n, bool primedBefore, SubBlockEnvelopes& envelopes) noexcept;
    bool prepareMovingShape (int length) noexcept;
    /** The moving shape's inputs at sample k (see PartialKernels::Samples) from its shape and formant scale there. */
    void setShapeInputs (int k, const SpectralShape& shape, float scale) noexcept;
    void fillMovingShape (int length) noexcept;
    void renderPartials (const SubBlockPlan& plan, int turningPadded, bool stereo, bool formant) noexcept;
    /** The first partial from which every one is silent over the sub-block (see PartialKernels::Options::silentFrom). */
    int silentPartialsFrom (const SubBlockPlan& plan, int turningPadded, bool formant) const noexcept;
    /**
        Where a moving shape's gains lie on a line over the sub-block, gives the
        pass that line's ends, made for partials [0, reach) (the rest silent).
    */
    void takeShapeLine (const SubBlockPlan& plan, PartialKernels::Partials& in, int turningPadded, int reach,
                        bool formant) noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int hostStart, int length) noexcept;
    /** True when the drive shapes this sub-block: on its path already, or rising above its threshold. */
    bool drivesThisSubBlock() const noexcept { return note.driveEngaged || scratch.driveRises; }
    int driveSplitPartial() const noexcept;
    void prepareMidpointBank (int first, int count) noexcept;
    void driveChannels (int channelCount, float* shapedLeft, float* shapedRight, int length) noexcept;
    void updateSpectralShape (const SpectralShape& shape, int partialLimit);
    /** Whether the tests ask for every part worked out afresh (see setRecomputeVoiceParams). */
    static bool recomputesEveryPart() noexcept;
    /** The formant's gaussians (computeBulkGaussians) for partials below partialLimit, kept while the formant holds. */
    const float* bulkGaussiansFor (float position, float width, int partialLimit) noexcept;
    void finishCall (int samplesRendered, bool ended);
    void publishDisplayValues();
    void clearDisplayValues();
    bool isDisplayed() const noexcept;

    //==============================================================================
    NoteState note;
    VoiceParams params;
    SubBlockScratch scratch;
    HeldArrays heldArrays;

    TessavinAudioProcessor& owner;
    VoiceWorkspace& work;   ///< the owner's, shared by every voice
    const bool isTail;
    bool hasRendered = false;
    std::unique_ptr<Voice> tail;
    bool tailFading = false;   ///< the tail may still fade: set by the hand-over, cleared once it has ended
    int fadeRemaining = 0;
    int fadeLength = 1;
    std::array<float, 2> lastOutput {};
    std::array<float, 2> fadeCarry {};

    bool paramsValid = false;
    bool shapeValid = false;

    // The processor's snapshot of this block; the inputs the cached params
    // were computed from, and the snapshot serial they are known to agree
    // with; and whether this call's snapshot (and its spectra) differ from them.
    const VoiceParamSnapshot& snapshot;
    VoiceParamSnapshot cachedSnapshot;
    std::uint64_t cachedSnapshotSerial = 0;
    bool snapshotChanged = true, spectraChanged = true;
    std::uint64_t bandDepthSerial = 0;   ///< the processor's band depth serial spectralDepths and firstLfoDepthBand are of
    std::uint64_t envelopeSerial = 0;    ///< the processor's envelope serial the envelopes were last set at
    int callSamples = 0;                 ///< the samples this render call asks for
    ModulationVector cachedMod {};
    float cachedVolumeGain = 1.0f, cachedMorphOffset = 0.0f;
    double cachedGlideFrequency = 0.0, cachedBendRatio = 0.0;

    // Inputs of the cached oscillator coefficients and spread gains.
    double characterValue = 0.0, characterNorm = 1.0;
    double coefficientSampleRate = 0.0, coefficientChorusRatio = 0.0, coefficientDetuneRatio = 0.0,
           coefficientPitch = 0.0;
    bool coefficientChorusOn = false;
    float spreadValue = -1.0f;

    // The modulation (but pitch, tilt, odd/even, morph and band levels) and the gain
    // the rest of the cached parameters were made from.
    ModulationVector restModulation {};
    float restVolumeGain = 0.0f;

    // The odd/even and tilt factors of partials 1..50, and the values they are for.
    alignas (64) PartialArray<float> partialFactors {};
    float factorsOddEven = 0.0f, factorsTilt = 0.0f;
    bool factorsValid = false, factorsExact = false, coefficientsExact = false;

    // The odd/even factors alone, which a moving tilt multiplies, and the odd/even they are for.
    alignas (64) PartialArray<float> oddEvenFactors {};
    float oddEvenFactorsInput = 0.0f;
    bool oddEvenFactorsValid = false;

    // Values kept while their inputs hold: the detune and chorus ratios (by
    // their cents), the pan gains (by the pan), and the raw level sum under the
    // normaliser (by the spectra, the morph, the band count and the count).
    float ratioDetuneCents = -1.0f, ratioChorusCents = -1.0f;
    double detuneRatioValue = 1.0, chorusRatioValue = 1.0;
    float panGainsInput = std::numeric_limits<float>::quiet_NaN();
    float levelSum = 0.0f, levelSumMorph = -1.0f, levelSumBandCount = -1.0f;
    int levelSumCount = -1;

    // The raw level sum split by the morph (Σw·A and Σw·(B − A)), and the band
    // count and count it is for.
    double levelSplitA = 0.0, levelSplitDifference = 0.0;
    float levelSplitBandCount = -1.0f;
    int levelSplitCount = -1;

    // Spectral state: the shape the gains were computed for, and the gains.
    SpectralShape cachedShape;
    float cachedBaseBandCount = -1.0f;
    float boostScale = 0.0f;
    SpectralShape currentShape;
    alignas (64) PartialArray<float> spectralDepths {};
    alignas (64) PartialArray<float> gains {};
    alignas (64) PartialArray<float> boosts {};
    alignas (64) PartialArray<float> gaussians {};
    int gainsComputed = 0;       ///< gains and boosts hold for partials below this
    int gaussiansComputed = 0;   ///< gaussians hold for partials below this
    float gaussianPosition = -1.0f, gaussianWidth = -1.0f;

    // What the scratch arrays hold from earlier sub-blocks: the rotation steps
    // for this turning count (−1 after new coefficients), band levels that are
    // all one common value, and whether the held master-LFO factors must be
    // worked out again (the band levels or the bands' LFO depths changed).
    int rotationTurning = -1;
    /** The latest steps of the main (chorus) bank are in the turns only, not yet in the params. */
    bool stepsInTurns = false, chorusStepsInTurns = false;
    /**
        The whole-sub-block turns of the main (chorus) bank match the turns,
        and below how many partials they hold those of the params' steps (the
        rest the identity), for a new turning count to take them.
    */
    bool wholeTurnsValid = false, chorusWholeTurnsValid = false;
    int wholeTurnsKnown = 0, chorusWholeTurnsKnown = 0;
    bool bandLevelsCommon = false;
    float bandLevelsCommonValue = 0.0f;
    bool lfoFactorsStale = true;
    int firstLfoDepthBand = PartialLayout::numPartials;   ///< the lowest band with a master-LFO depth this call

    // Inputs of the character cubic in the scratch arrays.
    double cubicW = -1.0, cubicNorm = 0.0;
    int cubicCount = 0;
    int cubicsStaleFrom = 0;   ///< while not valid: the first partial whose weights changed
    int weightsFull = -1;      ///< the partials below it have the character's full weights
    // The rotation (a per sample, detune) the weights are next made for, and
    // whether they must be: made only for a sub-block with character.
    double weightsAngle = 0.0, weightsDetune = 1.0;
    bool weightsStale = false, weightsReset = true;
    bool cubicsValid = false;

    // The output smoothers' decay over a sub-block, (1 − c)^(k+1) at sample k, for the coefficient c.
    alignas (32) std::array<float, PartialLayout::subBlockLength> smootherDecay {};
    float smootherDecayCoefficient = -1.0f;

    // Drive shaping: tanh(k) of the current drive.
    float driveValue = -1.0f, driveK = 0.0f, driveScale = 0.0f;

    int noteSerial = 0;
    ModulationVector lastMod {};   ///< the last sub-block's modulation, published when displayed

    std::array<BandLfoTurn, 3> bandLfoTurns {};

    /** The random LFO shapes' values of LFOs 2..4 for the vector's routes, kept while the LFO stays in one cycle. */
    std::array<LfoCycleCache, 3> lfoValueCycles {};

    /**
        The plain-shaped values of LFOs 2..4 for the vector's routes at the
        starts of a run of the call's sub-blocks, made in one vector pass per
        LFO instead of one library-free but scalar evaluation per sub-block
        (the same values: the vector loops give the scalar form's bits).
    */
    struct LfoValueRun
    {
        static constexpr int length = 16;   ///< sub-blocks made at once
        std::array<std::array<float, length>, 3> values {};
        int from = -1;    ///< the call's sample the first sub-block starts at; −1 for none this call
        int count = 0;    ///< sub-blocks made
    };
    LfoValueRun lfoValueRun;
    /** Makes lfoValueRun from the sub-block that starts at the call's sample samplesRendered. */
    void makeLfoValueRun (int startSample, int samplesRendered) noexcept;

    /**
        The same for a call's last sub-block, which small host blocks make the
        only one: a plain-shaped LFO's values at the phases the calls to come
        will take there while their length and the LFO's rate hold (its phase
        moves by the call's length times the increment after every call), in
        one vector pass instead of a scalar evaluation per call. A value is
        taken only where the call's phase equals, bit for bit, the one it was
        made at, so any call the run did not foresee makes its own.
    */
    struct LfoCallRun
    {
        static constexpr int length = 16;   ///< calls made at once
        std::array<double, length> phases {};
        std::array<float, length> values {};
        double following = 0.0;   ///< the phase of the call after the last one made
        int shapeCode = 0;
        int next = 0;    ///< the first value not yet taken
        int count = 0;   ///< values made
    };
    std::array<LfoCallRun, 3> lfoCallRuns {};
    /** Makes LFO k's call run from this call, whose phase is base + increment · offset; returns its first value. */
    float makeLfoCallRun (int k, double base, int offset) noexcept;

    /** The band loops' memo of each band's cycle per LFO 2..4 (see LfoCycleColumns). */
    std::array<LfoCycleColumns, 3> bandLfoCycles {};

    /** The groups of getNoteBandLfoValues this call's per-note LFOs 2..4 fall in; forgotten at every call. */
    std::array<NoteLfoGroupRef, 3> noteLfoGroups {};
    float spectralLevel = 0.0f;    ///< the spectral envelope's last level

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Voice)
};

/**
    What a voice's sub-block writes before it reads it, and never keeps for
    the next one: the partial pass's sums and working space. Every voice of a
    processor renders in it in turn.
*/
struct TessavinAudioProcessor::VoiceWorkspace
{
    PartialKernels::Sums sums;
};

/** The instrument's one sound: every note on every channel. */
class TessavinAudioProcessor::Sound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
