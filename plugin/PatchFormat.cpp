/*
 * Converts the sound between its parameters and one nested patch value. Capturing sorts parameters
 * into sections by ID alone, then adds the band lists and LFO shapes. Applying raises the write
 * flag, resets the sound, sets the sectioned parameters, then the shapes and last the band lists,
 * and asks the effects to reset. Both directions share the section list and getPatchSectionFor(),
 * so an ID moved to another section is no longer picked up from patches that were stored under the
 * old one.
 */
#include "plugin/PatchFormat.h"

#include "plugin/NumberText.h"
#include "plugin/TessavinAudioProcessor.h"

#include <climits>
#include <cmath>
#include <optional>

namespace
{
    // Positions in getPatchSectionNames(), which must move with that list. LFOs 2 to 4 have to
    // follow the master LFO directly, because their sections are reached as masterLfoSection + 1
    // to + 3.
    enum SectionIndex
    {
        bankSection = 0,
        masterLfoSection = 4
    };

    /** A stored value as a finite number: numbers as they are, texts read strictly; anything else has none. */
    std::optional<double> readFiniteNumber (const juce::var& value)
    {
        if (value.isString())
            return parseFiniteNumber (value.toString());

        if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
        {
            const double number = value;
            if (std::isfinite (number))
                return number;
        }

        return std::nullopt;
    }

    /** A number's whole part, saturated to the int range. */
    int saturatedInt (double number)
    {
        // Casting a double outside the int range is undefined in C++, so both ends are caught
        // before the cast. The argument must not be NaN, which would pass both tests.
        if (number >= (double) INT_MAX) return INT_MAX;
        if (number <= (double) INT_MIN) return INT_MIN;
        return (int) number;
    }

    /** The whole number a text begins with (after blanks, an optional sign); 0 when it begins with none. */
    int leadingInt (const juce::String& text)
    {
        auto p = text.getCharPointer();
        while (p.isWhitespace())
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        long long magnitude = 0;
        while (*p >= '0' && *p <= '9')
        {
            // The cap at INT_MAX + 1 stops long digit runs from overflowing, yet still lets
            // "-2147483648" through exactly. A positive number is cut to INT_MAX by the final
            // limit.
            magnitude = juce::jmin (magnitude * 10 + (long long) (p.getAndAdvance() - '0'), (long long) INT_MAX + 1);
        }

        return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, negative ? -magnitude : magnitude);
    }

    /** The text a stored choice value is looked up by; numbers print without any locale. */
    juce::String choiceText (const juce::var& value)
    {
        if (value.isString())
            return value.toString();
        // A number becomes text first, so a stored 2 finds an item called "2" before it is taken
        // as index 2.
        if (value.isInt() || value.isInt64() || value.isBool())
            return juce::String ((juce::int64) value);
        if (value.isDouble())
            return std::isfinite ((double) value) ? formatShortest ((double) value) : juce::String();
        return {};
    }

    /** The item index a stored choice value selects, or none when it neither names nor numbers an item. */
    std::optional<int> choiceIndexOf (const juce::AudioParameterChoice& choice, const juce::var& value)
    {
        auto text = choiceText (value);

        // Older patches named the master LFO's targets differently.
        if (text == "Master Speed" || text == "LFO 1 Speed")
            text = "Master LFO Speed";
        else if (text == "Master Depth" || text == "LFO 1 Depth")
            text = "Master LFO Depth";

        const int lastItem = choice.choices.size() - 1;
        const int found = choice.choices.indexOf (text, false);
        if (found >= 0)
            return found;

        // An unmatched text is read by its leading digits: "7 steps" gives item 7, or the last
        // item of a shorter list, and a text without digits gives item 0.
        int index = 0;
        if (value.isString())
            index = leadingInt (text);
        else if (const auto number = readFiniteNumber (value))
            index = saturatedInt (*number);
        else if (value.isDouble())
            return std::nullopt; // a non-finite number

        return juce::jlimit (0, juce::jmax (0, lastItem), index);
    }

    void setPlainValue (juce::RangedAudioParameter& parameter, double plain)
    {
        const auto& range = parameter.getNormalisableRange();
        // Limits in double before narrowing, so a value too large for a float never reaches the
        // cast.
        const auto limited = juce::jlimit ((double) range.start, (double) range.end, plain);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) limited));
    }

    void setToDefault (juce::RangedAudioParameter& parameter)
    {
        parameter.setValueNotifyingHost (parameter.getDefaultValue());
    }

    /** Sets the write flags when an apply ends, however it ends. */
    struct PatchWriteFlags
    {
        // Raised on construction and handed over to markPatchReplaced() on destruction, the flag
        // spans a whole apply, early returns included.
        explicit PatchWriteFlags (TessavinAudioProcessor& p) : processor (p) { processor.patchWriteInProgress.exchange (true); }

        ~PatchWriteFlags() { processor.markPatchReplaced(); }

        TessavinAudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE (PatchWriteFlags)
    };
}

//==============================================================================
juce::String formatPatchNumber (float x)
{
    if (! std::isfinite (x))
        return "0";

    const double rounded = std::round ((double) x * 10000.0) / 10000.0;
    // After rounding, the smallest magnitude other than zero is 0.0001, so this test catches just
    // zero and negative zero, and no "-0" is stored.
    if (std::abs (rounded) < 0.00005)
        return "0";

    auto text = formatFixed (rounded, 4);
    // Zeros go before the point: 2.5 passes "2.5000" and ends as "2.5", while 10 passes "10.0000"
    // and "10." and ends as "10". The point shields the zeros of the whole part.
    text = text.trimCharactersAtEnd ("0");
    return text.trimCharactersAtEnd (".");
}

juce::String joinPatchNumbers (const std::function<float (int)>& getter)
{
    juce::StringArray texts;
    texts.ensureStorageAllocated (TessavinIds::numBands);
    for (int band = 0; band < TessavinIds::numBands; ++band)
        texts.add (formatPatchNumber (getter (band)));
    return texts.joinIntoString (",");
}

const juce::StringArray& getPatchSectionNames()
{
    // capturePatch() and applyPatch() address "bank" and the four LFO sections by position, so
    // reordering needs the same change in SectionIndex.
    static const juce::StringArray names { "bank", "voice", "ampEnv", "spectralEnv", "masterLfo", "lfo2", "lfo3", "lfo4",
                                           "env3", "env4", "delay", "reverb", "drive", "comp", "eq", "output", "performance" };
    return names;
}

juce::String getPatchSectionFor (const juce::String& id)
{
    // Must come before the "perform" prefix test, which would otherwise place the pad position in
    // "performance".
    if (isPadPositionId (id))
        return {};

    if (id.startsWith ("perform"))
        return "performance";

    // Matched whole, so "spectralSlope" belongs here while "spectralSlopeAmount" falls through to
    // the spectral envelope below.
    static const juce::StringArray bankIds { "morph", "bandCount", "spectralSlope", "spectralBulk",
                                             "spectralBulkPosition", "spectralBulkWidth", "bulkMode" };
    if (bankIds.contains (id, false))
        return "bank";

    static const juce::StringArray voiceIds { "character", "voiceDrive", "octave", "detune", "chorus",
                                              "stereoSpread", "mono", "glide" };
    if (voiceIds.contains (id, false))
        return "voice";

    static const juce::StringArray ampIds { "attack", "decay", "sustain", "release", "ampVelocity", "ampVolume", "ampPan" };
    if (ampIds.contains (id, false))
        return "ampEnv";

    if (id.startsWith ("filter") || (id.startsWith ("spectral") && id.endsWith ("Amount")))
        return "spectralEnv";

    // The numbered LFOs must be tried before the bare "lfo" prefix, or "lfo2Speed" would land in
    // the master LFO section.
    for (const char* prefix : { "lfo2", "lfo3", "lfo4", "env3", "env4" })
        if (id.startsWith (prefix))
            return prefix;

    if (id.startsWith ("lfo"))
        return "masterLfo";

    for (const char* prefix : { "delay", "reverb", "drive", "comp", "eq" })
        if (id.startsWith (prefix))
            return prefix;

    if (id == "masterVolume")
        return "output";

    // Harmonic levels end here too: they have no section because the bank stores them as one list.
    return {};
}

juce::var patchValueOf (const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return parameter.getValue() >= 0.5f;

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, choice->getIndex())];

    if (auto* whole = dynamic_cast<const juce::AudioParameterInt*> (&parameter))
        return whole->get();

    // Going through the text drops float noise: 0.1f widened to double is about 0.1000000015, but
    // it is stored as 0.1.
    const float plain = parameter.convertFrom0to1 (parameter.getValue());
    return parseFiniteNumber (formatPatchNumber (plain)).value_or (0.0);
}

void setParameterFromPatchValue (juce::RangedAudioParameter& parameter, const juce::var& value)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        if (const auto index = choiceIndexOf (*choice, value))
            setPlainValue (parameter, (double) *index);
        else
            setToDefault (parameter);
        return;
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        // NaN and infinity would count as true in the conversion below, hence the default. Texts
        // follow JUCE's rule: "true", "yes" or a non-zero leading number is true.
        if (value.isDouble() && ! std::isfinite ((double) value))
            setToDefault (parameter);
        else
            parameter.setValueNotifyingHost ((bool) value ? 1.0f : 0.0f);
        return;
    }

    if (const auto number = readFiniteNumber (value))
        setPlainValue (parameter, *number);
    else
        setToDefault (parameter);
}

bool isHarmonicId (const juce::String& id)
{
    return id.startsWith ("harmonic") && id.substring (8).containsOnly ("0123456789");
}

bool isPadPositionId (const juce::String& id)
{
    return id == "performX" || id == "performY" || id == "performZ";
}

//==============================================================================
void TessavinAudioProcessor::resetPatchParameters()
{
    // Walks all parameters but resets three groups: those with a section, the harmonic levels and
    // the pad position. The last two need their own tests since they have no section.
    for (auto* p : getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& id = parameter->paramID;
            if (getPatchSectionFor (id).isNotEmpty() || isHarmonicId (id) || isPadPositionId (id))
                setToDefault (*parameter);
        }
    }

    resetBands();
    resetDrawnShapes();
    resetSteppedShapes();
}

juce::var TessavinAudioProcessor::capturePatch() const
{
    const auto& names = getPatchSectionNames();

    juce::Array<juce::DynamicObject::Ptr> sections;
    for (int i = 0; i < names.size(); ++i)
        sections.add (new juce::DynamicObject());

    for (auto* p : getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // An ID without a section gives an empty name, which is not in the list, so indexOf()
            // returns -1 and the parameter is skipped.
            const int section = names.indexOf (getPatchSectionFor (parameter->paramID));
            if (section >= 0)
                sections[section]->setProperty (parameter->paramID, patchValueOf (*parameter));
        }
    }

    auto& bank = *sections[bankSection];
    bank.setProperty ("levels",       joinPatchNumbers ([this] (int b) { return bound.harmonic[(size_t) b]->load(); }));
    bank.setProperty ("levelsB",      joinPatchNumbers ([this] (int b) { return getLevelB (b); }));
    bank.setProperty ("lfoDepths",    joinPatchNumbers ([this] (int b) { return getBandLfoDepth (b); }));
    bank.setProperty ("lfoPositions", joinPatchNumbers ([this] (int b) { return getBandLfoPosition (b); }));
    bank.setProperty ("lfoSpeeds",    joinPatchNumbers ([this] (int b) { return getBandLfoSpeed (b); }));
    bank.setProperty ("envDepths",    joinPatchNumbers ([this] (int b) { return getBandSpectralDepth (b); }));

    for (int lfo = 0; lfo < 4; ++lfo)
    {
        auto& section = *sections[masterLfoSection + lfo];
        section.setProperty ("drawnShape", drawnShapeToText (lfo));
        section.setProperty ("steppedShape", steppedShapeToText (lfo));
    }

    auto* root = new juce::DynamicObject();
    juce::var patch (root);
    root->setProperty ("version", 1);
    for (int i = 0; i < names.size(); ++i)
        root->setProperty (names[i], juce::var (sections[i].get()));

    return patch;
}

void TessavinAudioProcessor::applyPatch (const juce::var& patch)
{
    // Declared ahead of the check below, so even a patch that is no object ends with
    // markPatchReplaced(), with the sound left as it was.
    const PatchWriteFlags flags (*this);

    if (patch.getDynamicObject() == nullptr)
        return;

    // A patch may lack keys; resetting first gives those their defaults instead of leftovers of
    // the previous sound.
    resetPatchParameters();

    const auto& names = getPatchSectionNames();
    for (const auto& sectionName : names)
    {
        const auto section = patch[juce::Identifier (sectionName)];
        auto* object = section.getDynamicObject();
        if (object == nullptr)
            continue;

        for (const auto& property : object->getProperties())
        {
            const auto id = property.name.toString();
            // Skips an ID stored in a foreign section, and with it the lists and shapes: "levels"
            // and "drawnShape" have no section, and "lfoDepths" in the bank resolves to
            // "masterLfo".
            if (getPatchSectionFor (id) != sectionName)
                continue;

            if (auto* parameter = parameters.getParameter (id))
                setParameterFromPatchValue (*parameter, property.value);
        }
    }

    for (int lfo = 0; lfo < 4; ++lfo)
    {
        const auto section = patch[juce::Identifier (names[masterLfoSection + lfo])];
        if (section.getDynamicObject() != nullptr)
        {
            drawnShapeFromText (lfo, section["drawnShape"].toString());
            steppedShapeFromText (lfo, section["steppedShape"].toString());
        }
    }

    const auto bank = patch[juce::Identifier (names[bankSection])];
    if (bank.getDynamicObject() != nullptr)
    {
        splitBandValues (bank["levels"].toString(), [this] (int b, float percent)
        {
            if (auto* parameter = parameters.getParameter (makeHarmonicParamId (b + 1)))
                setPlainValue (*parameter, (double) percent);
        });

        // A must be filled before this copy, and B's own list must come after it, or the copy
        // would wipe it. Bands that the list does not set keep A's level.
        copySpectrumAToB();

        splitBandValues (bank["levelsB"].toString(),      [this] (int b, float v) { setLevelB (b, v); });
        splitBandValues (bank["lfoDepths"].toString(),    [this] (int b, float v) { setBandLfoDepth (b, v); });
        splitBandValues (bank["lfoPositions"].toString(), [this] (int b, float v) { setBandLfoPosition (b, v); });
        splitBandValues (bank["lfoSpeeds"].toString(),    [this] (int b, float v) { setBandLfoSpeed (b, v); });
        splitBandValues (bank["envDepths"].toString(),    [this] (int b, float v) { setBandSpectralDepth (b, v); });
    }

    fxChain.resetRequested.exchange (true);
}
