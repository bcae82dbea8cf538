#pragma once

// The whole-patch Random action: rolls a new sound across every section.
//
// A roll draws one of six styles (0 short and percussive, 1 long decay, 2 held
// with a tight release, 3 held and quick, 4 slow swell, 5 slowest swell) and
// then lets seven groups, in a fixed order, choose the spectrum, the Bulk, the
// envelopes, the voicing, the modulation, the effects and the performance pad.
// Later groups read what earlier ones chose (a RandomContext), so the result
// stays coherent: no pad route to Bulk Height while the Bulk is off, no morph
// movement without a Spectrum B.
//
// PatchRandomiser itself only computes: it turns the generator's draws into an
// ordered list of parameter writes and the per-band lists, which makes a roll
// testable and exactly reproducible from a seeded generator. Every value it
// produces lies inside its parameter's range. randomizeProcessorPatch() writes
// a roll into the processor as one whole-sound write.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <vector>

class TessavinAudioProcessor;

/** The choices a roll has made so far, handed from group to group. */
struct RandomContext
{
    int style = 0;                  // 0 to 5, drawn once per roll
    int bandCount = 0;              // spectrum: the band count chosen
    float slope = 0.0f;             // spectrum: the slope chosen
    bool spectrumBUsed = false;     // spectrum: Spectrum B was filled
    bool bulkOn = false;            // Bulk: switched on
    float bulkHeight = 0.0f;        // Bulk: the values chosen
    float bulkPosition = 0.0f;
    bool bulkPositionMoved = false; // envelopes: the spectral envelope moves the Bulk position
    bool morphFree = false;         // modulation: Spectrum B is used and envelope 4 does not sweep the morph
    bool masterLfoUsed = false;     // modulation: the master LFO moves the bands or the morph
    bool delayOn = false;           // effects: that effect was set up
    bool reverbOn = false;
    bool driveOn = false;
};

/** One parameter write of a roll, in the parameter's own units; choices and bools as their index. */
struct ParameterWrite
{
    juce::String id;
    float value = 0.0f;
};

/** Everything one roll sets; whatever it does not set stays at the value of the patch reset. */
struct RandomPatch
{
    static constexpr int numBands = 50;
    using BandList = std::array<float, numBands>;

    RandomContext context;

    /** Parameter writes in the order they were drawn; a parameter may be written more than once. */
    std::vector<ParameterWrite> writes;

    /** Spectrum B levels 0..1, set only when Spectrum B is used. */
    bool levelsBWritten = false;
    BandList levelsB {};

    /** The master LFO's per-band depth (-1..1), phase (0..1) and rate offset in octaves (-1..1): always set. */
    BandList bandLfoDepth {}, bandLfoPosition {}, bandLfoSpeed {};

    /** Spectral-envelope depth 0..1; only the first spectralDepthBandsWritten bands are set. */
    int spectralDepthBandsWritten = 0;
    BandList bandSpectralDepth {};

    /** The last value written to a parameter, if the roll wrote it. */
    std::optional<float> valueOf (const juce::String& id) const;
};

//==============================================================================
/** Turns a generator's draws into a coherent random patch. */
class PatchRandomiser
{
public:
    /** The roll draws from this generator only; the caller keeps it alive. */
    explicit PatchRandomiser (juce::Random& generator);

    /** Rolls one patch: the style, then the seven groups in order, then the output trim. */
    RandomPatch roll();

private:
    // The groups, in the order a roll runs them.
    void randomizeSpectrum();
    void randomizeBulk();
    void randomizeEnvelopes();
    void randomizeVoicing();
    void randomizeModulation();
    void randomizeEffects();
    void randomizePerformance();
    void trimOutput();

    // Parts of the modulation group.
    void randomizeMasterLfo (bool lfoMorphWanted);
    void randomizeLfo2();
    void randomizeBulkMovement();
    void randomizeLfo4();
    void randomizeEnv4Accent();

    /** A random level spectrum: one named shape or a blend. */
    std::array<float, RandomPatch::numBands> randomLevels();

    /** With the given probability a random blend of the view, otherwise the view's flat "no movement" values. */
    std::array<float, RandomPatch::numBands> maybeRandomBlend (int view, float probability);

    void setSpectralEnvelope (float attack, float decay, float sustain, float release, float bands);
    void write (const juce::String& id, float value);
    void writeChoice (const juce::String& id, const juce::StringArray& items, const char* item);

    // Draws.
    float x();                                  // a fresh uniform 0..1
    float uniform (float low, float high);      // low + x × (high - low)
    float sign();                               // +1 or -1 by a fresh bool

    bool isSlow() const noexcept  { return context.style >= 4; }
    bool isShort() const noexcept { return context.style <= 2; }

    juce::Random& random;
    RandomContext context;
    RandomPatch patch;
    bool spectralEnvelopeSet = false;
};

//==============================================================================
/** Sets a parameter's plain value (clamped and snapped) inside its own change gesture; unknown IDs and non-finite values are ignored. */
void setParameterInGesture (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float plainValue);

/**
    Rolls a new sound from the generator and writes it into the processor: the
    patch reset, every parameter in its own change gesture, the band lists, and
    the flags that tell the audio thread a whole sound was replaced.
*/
void randomizeProcessorPatch (TessavinAudioProcessor& processor, juce::Random& random);
