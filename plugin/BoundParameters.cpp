// Binding runs once per processor, so clarity wins over speed here: every
// lookup goes by the parameter's ID, and a missing ID means the layout and
// this record have drifted apart, which must be caught in a debug build.

#include "plugin/BoundParameters.h"

#include <utility>

namespace
{
    using Value = BoundParameters::Value;

    // The returned pointer refers to an atomic held inside the parameter tree, so nothing is
    // copied here and later parameter changes are seen through it. JUCE returns null for an
    // unknown ID; without assertions that null goes straight into the record.
    Value valueOf (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
    {
        auto* value = parameters.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    }

    // Gives the parameter object instead of its value, for callers that need its range or must
    // change it through the host. Two kinds of caller below dereference the result at once to
    // reach the range, so their IDs must exist in the layout.
    juce::RangedAudioParameter* parameterOf (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
    {
        auto* parameter = parameters.getParameter (id);
        jassert (parameter != nullptr);
        return parameter;
    }

    // The routes of one source; `idFor` turns a suffix such as "Target2" into
    // the source's full ID.
    template <typename IdBuilder>
    void bindRoutes (juce::AudioProcessorValueTreeState& parameters,
                     std::array<Value, 3>& targets, std::array<Value, 3>& depths,
                     IdBuilder&& idFor)
    {
        // Routes count from 1 in the IDs and from 0 in the arrays: route 2 binds the "Target2" and
        // "Depth2" suffixes into slot 1.
        for (int route = 1; route <= 3; ++route)
        {
            const juce::String k (route);
            targets[(size_t) route - 1] = valueOf (parameters, idFor ("Target" + k));
            depths[(size_t) route - 1] = valueOf (parameters, idFor ("Depth" + k));
        }
    }

    // Targets that move one parameter. "Cutoff" and "Resonance" are the
    // classic-synth names for the band count and the bulk height, so they
    // share those parameters with "Bands" and "Bulk Height".
    const std::pair<int, const char*> boundTargets[] = {
        { modMorph,         "morph" },
        { modBands,         "bandCount" },
        { modSlope,         "spectralSlope" },
        { modCharacter,     "character" },
        { modBulkPosition,  "spectralBulkPosition" },
        { modBulkWidth,     "spectralBulkWidth" },
        { modBulkHeight,    "spectralBulk" },
        { modDetune,        "detune" },
        { modChorus,        "chorus" },
        { modVoiceDrive,    "voiceDrive" },
        { modStereo,        "stereoSpread" },
        { modSpectralEnv,   "spectralEnvAmount" },
        { modCutoff,        "bandCount" },
        { modResonance,     "spectralBulk" },
        { modDelayLevel,    "delayLevel" },
        { modDelayFeedback, "delayFeedback" },
        { modDelayTone,     "delayTone" },
        { modReverbLevel,   "reverbLevel" },
        { modReverbDecay,   "reverbDecay" },
        { modDriveAmount,   "driveAmount" },
        { modDriveCrush,    "driveCrush" },
        { modDriveTone,     "driveTone" },
    };
}

// The record owns none of what it points to, so the parameter tree must outlive it. Slots that are
// skipped below keep the null from their declaration, and load() and its relatives dereference
// without a null test, so a reader has to know which slots its block really fills.
void bindParameters (BoundParameters& bound, juce::AudioProcessorValueTreeState& parameters)
{
    const auto bind = [&parameters] (const juce::String& id) { return valueOf (parameters, id); };

    // The ID builder gets the band number, counted from 1, while the array is indexed from 0, so
    // band 1 lands in harmonic[0].
    for (int band = 1; band <= TessavinIds::numBands; ++band)
        bound.harmonic[(size_t) band - 1] = bind (makeHarmonicParamId (band));

    // From here to filterRelease the field name and the ID are spelled alike. Nothing but the
    // string ties a field to its parameter, so a swapped pair would compile and pass the assertion
    // in valueOf.
    bound.morph                      = bind ("morph");
    bound.bandCount                  = bind ("bandCount");
    bound.character                  = bind ("character");
    bound.voiceDrive                 = bind ("voiceDrive");
    bound.octave                     = bind ("octave");
    bound.detune                     = bind ("detune");
    bound.chorus                     = bind ("chorus");
    bound.stereoSpread               = bind ("stereoSpread");
    bound.mono                       = bind ("mono");
    bound.voiceCount                 = bind ("voiceCount");
    bound.quality                    = bind ("quality");
    bound.bulkMode                   = bind ("bulkMode");
    bound.masterOctave               = bind ("masterOctave");
    bound.pitchBendRange             = bind ("pitchBendRange");
    bound.modWheelTarget             = bind ("modWheelTarget");
    bound.padGlide                   = bind ("padGlide");
    bound.padReturn                  = bind ("padReturn");
    bound.padMotion                  = bind ("padMotion");
    bound.glide                      = bind ("glide");
    bound.spectralSlope              = bind ("spectralSlope");
    bound.spectralBulk               = bind ("spectralBulk");
    bound.spectralBulkPosition       = bind ("spectralBulkPosition");
    bound.spectralBulkWidth          = bind ("spectralBulkWidth");
    bound.spectralBandsAmount        = bind ("spectralBandsAmount");
    bound.spectralSlopeAmount        = bind ("spectralSlopeAmount");
    bound.spectralBulkPositionAmount = bind ("spectralBulkPositionAmount");
    bound.spectralBulkWidthAmount    = bind ("spectralBulkWidthAmount");
    bound.spectralBulkHeightAmount   = bind ("spectralBulkHeightAmount");
    bound.spectralEnvAmount          = bind ("spectralEnvAmount");
    bound.ampVelocity                = bind ("ampVelocity");
    bound.ampVolume                  = bind ("ampVolume");
    bound.ampPan                     = bind ("ampPan");
    bound.attack                     = bind ("attack");
    bound.decay                      = bind ("decay");
    bound.sustain                    = bind ("sustain");
    bound.release                    = bind ("release");
    bound.filterAttack               = bind ("filterAttack");
    bound.filterDecay                = bind ("filterDecay");
    bound.filterSustain              = bind ("filterSustain");
    bound.filterRelease              = bind ("filterRelease");

    for (int lfoIndex = 0; lfoIndex < (int) bound.lfo.size(); ++lfoIndex)
    {
        auto& lfo = bound.lfo[(size_t) lfoIndex];
        // LFO IDs are built from the zero-based index, unlike the harmonic IDs above, which take a
        // number counted from 1.
        const auto id = [lfoIndex] (const juce::String& suffix) { return makeLfoParamId (lfoIndex, suffix); };

        lfo.waveform = bind (id ("Waveform"));
        lfo.steps    = bind (id ("Steps"));
        lfo.speed    = bind (id ("Speed"));
        lfo.sync     = bind (id ("Sync"));
        lfo.division = bind (id ("Division"));

        // The master LFO acts on the bands directly through its two depths and
        // morph; LFOs 2 to 4 reach their targets through routes instead.
        if (lfoIndex == 0)
        {
            lfo.depthA = bind (id ("DepthA"));
            lfo.depthB = bind (id ("DepthB"));
            lfo.morph  = bind (id ("Morph"));
        }
        else
        {
            // Index 0 never gets here, so its mode, target and depth slots stay null, just as
            // depthA, depthB and morph stay null for indices 1 to 3. Code that walks the four
            // blocks must branch on the index before it loads any of these.
            lfo.mode = bind (id ("Mode"));
            bindRoutes (parameters, lfo.target, lfo.depth, id);
        }
    }

    for (int envIndex = 0; envIndex < (int) bound.env.size(); ++envIndex)
    {
        auto& env = bound.env[(size_t) envIndex];
        const auto id = [envIndex] (const juce::String& suffix) { return makeEnvParamId (envIndex, suffix); };

        env.attack  = bind (id ("Attack"));
        env.decay   = bind (id ("Decay"));
        env.sustain = bind (id ("Sustain"));
        env.release = bind (id ("Release"));
        // Both envelopes have three routes, so this call needs no branch as the LFO loop does.
        bindRoutes (parameters, env.target, env.depth, id);
    }

    // The order fixes the meaning of the index in bound.axis and bound.axisParameters alike; both
    // loops below read this table.
    const char* const axisLetters[] = { "X", "Y", "Z" };

    for (size_t i = 0; i < bound.axis.size(); ++i)
    {
        auto& axis = bound.axis[i];
        // The bare ID is itself a parameter, the position; the route IDs add a suffix to it, as in
        // "performX", "performXTarget" and "performXDepth2".
        const auto id = juce::String ("perform") + axisLetters[i];

        axis.position = bind (id);
        axis.target   = bind (id + "Target");
        axis.depth    = bind (id + "Depth");

        // Z has a single route; its second-route slots stay null.
        if (i < 2)
        {
            axis.target2 = bind (id + "Target2");
            axis.depth2  = bind (id + "Depth2");
        }
    }

    bound.performZVelocity = bind ("performZVelocity");
    bound.masterVolume     = bind ("masterVolume");

    // These are the same parameters as axis[i].position, held as objects because writing to the
    // raw atomic would not notify the host.
    for (size_t i = 0; i < bound.axisParameters.size(); ++i)
        bound.axisParameters[i] = parameterOf (parameters, juce::String ("perform") + axisLetters[i]);

    // The range is copied into the record, so reading it later needs no lookup and no access to
    // the parameter object.
    bound.lfoSpeedRange = parameterOf (parameters, "lfoSpeed")->getNormalisableRange();

    bound.delayFree = bind ("delayFree");
    bound.delayFreeRange = parameterOf (parameters, "delayFree")->getNormalisableRange();

    // Codes missing from the table keep the default entry with a null value, which
    // normalisedPosition asserts against. The code is used directly as an array index, so it must
    // lie below TessavinIds::numModTargets. Two codes may name one ID: modCutoff and modBands then
    // hold equal pointers and ranges.
    for (const auto& [code, id] : boundTargets)
    {
        const auto& range = parameterOf (parameters, id)->getNormalisableRange();
        auto& target = bound.targets[(size_t) code];

        // Only the start and length are kept, not a skew, so normalisedPosition is linear in the
        // parameter's own units. A range of 20 to 70 is stored as start 20 and length 50, and a
        // value of 45 then reads as (45 - 20) / 50 = 0.5. The range must not be empty, because
        // length is the divisor.
        target.value = bind (id);
        target.start = range.start;
        target.length = range.end - range.start;
    }
}
