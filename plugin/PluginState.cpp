// Saving and restoring the plug-in with the host's project.
//
// The state is the parameter tree as XML, plus a "Bands" child with the five
// band arrays that are no parameters, a "LfoShapes" child with the eight LFO
// shapes, and the current preset's id, all in the framework's binary XML
// envelope. Everything read back is checked before it reaches the sound: a
// blob that is not ours changes nothing, and a number that is not a finite
// number never reaches a parameter or an array.

#include "plugin/TessavinAudioProcessor.h"

#include "plugin/NestingCheck.h"
#include "plugin/NumberText.h"

#include <cmath>
#include <optional>

namespace
{
    /**
        The deepest state we write: "PARAMETERS" holding "PARAM", "Bands" and
        "LfoShapes", none of which has children. The framework's XML reader
        descends one call per level, so a crafted blob of nested elements would
        run the host's stack out; nothing deeper than this is ours anyway.
    */
    constexpr int maxStateDepth = 2;

    /**
        A state is about 15 KB (199 parameters, five band lists, eight shapes).
        Far larger blobs are refused before they are parsed: a few hundred
        thousand elements or list items would keep the host busy for minutes.
    */
    constexpr int maxStateBytes = 1 << 20;

    /** Used when a restored state names no preset. */
    constexpr const char* fallbackPresetId = "9e65f3ac";

    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
    const juce::Identifier presetIdProperty ("presetId");
    const juce::Identifier bandsType ("Bands");
    const juce::Identifier shapesType ("LfoShapes");

    /** The names of the five band-array attributes of "Bands", in the order they are written. */
    enum class BandList { levelsB, lfoDepth, lfoPosition, lfoSpeed, spectralDepth };

    const char* bandListName (BandList list)
    {
        switch (list)
        {
            case BandList::levelsB:       return "levelsB";
            case BandList::lfoDepth:      return "lfoDepth";
            case BandList::lfoPosition:   return "lfoPosition";
            case BandList::lfoSpeed:      return "lfoSpeed";
            case BandList::spectralDepth: return "spectralDepth";
        }
        return "";
    }

    juce::String drawnShapeName (int lfo)   { return "lfo" + juce::String (lfo + 1); }
    juce::String steppedShapeName (int lfo) { return "lfo" + juce::String (lfo + 1) + "Steps"; }

    /** A stored property as a finite number: texts are read strictly; anything else has none. */
    std::optional<double> readStoredNumber (const juce::var& value)
    {
        if (value.isString())
            return parseFiniteNumber (value.toString());

        if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
            if (const double number = value; std::isfinite (number))
                return number;

        return std::nullopt;
    }

    /**
        True when the data is the binary XML envelope with text that is complete
        UTF-8 up to its end or its first zero byte. The framework's decoder reads
        past the end of a truncated multi-byte sequence, so a damaged blob must
        stop here.
    */
    bool isReadableEnvelope (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8)
            return false;

        const auto* bytes = static_cast<const unsigned char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
            return false;

        const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);
        const auto length = (size_t) juce::jmin ((juce::uint32) (sizeInBytes - 8), declared);
        const auto* text = bytes + 8;

        for (size_t i = 0; i < length && text[i] != 0;)
        {
            const auto lead = text[i];
            size_t extra = 0;
            if (lead < 0x80)                extra = 0;
            else if ((lead & 0xe0) == 0xc0) extra = 1;
            else if ((lead & 0xf0) == 0xe0) extra = 2;
            else if (lead >= 0xf0 && lead <= 0xf4) extra = 3;
            else return false;

            if (length - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
                if ((text[i + k] & 0xc0) != 0x80)
                    return false;

            i += extra + 1;
        }

        return true;
    }

    /** True when the envelope's XML is of a size and shape that the framework's reader handles safely. */
    bool isStateXmlSafeToParse (const void* data, int sizeInBytes)
    {
        if (sizeInBytes > maxStateBytes)
            return false;

        const auto* bytes = static_cast<const char*> (data);
        const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);
        const auto length = (size_t) juce::jmin ((juce::uint32) (sizeInBytes - 8), declared);
        return isPlainXmlWithin (bytes + 8, length, maxStateDepth);
    }

    void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild (i).hasType (type))
                tree.removeChild (i, nullptr);
    }
}

//==============================================================================
void TessavinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    for (auto child : state)
        if (child.hasType (paramType) && child.hasProperty (valueProperty))
            child.setProperty (valueProperty, formatShortest ((float) child[valueProperty]), nullptr);

    const std::pair<BandList, std::function<float (int)>> bandLists[] = {
        { BandList::levelsB,       [this] (int b) { return getLevelB (b); } },
        { BandList::lfoDepth,      [this] (int b) { return getBandLfoDepth (b); } },
        { BandList::lfoPosition,   [this] (int b) { return getBandLfoPosition (b); } },
        { BandList::lfoSpeed,      [this] (int b) { return getBandLfoSpeed (b); } },
        { BandList::spectralDepth, [this] (int b) { return getBandSpectralDepth (b); } },
    };

    juce::ValueTree bands (bandsType);
    for (const auto& [list, getter] : bandLists)
        bands.setProperty (bandListName (list), joinBandValues (getter), nullptr);
    state.appendChild (bands, nullptr);

    juce::ValueTree shapes (shapesType);
    for (int lfo = 0; lfo < 4; ++lfo)
    {
        shapes.setProperty (drawnShapeName (lfo), drawnShapeToText (lfo), nullptr);
        shapes.setProperty (steppedShapeName (lfo), steppedShapeToText (lfo), nullptr);
    }
    state.appendChild (shapes, nullptr);

    state.setProperty (presetIdProperty, currentPresetId, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessavinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The standalone application starts from its start preset every time; its
    // wrapper would otherwise bring back the last session's sound.
    if (wrapperType == wrapperType_Standalone)
        return;

    restoreState (data, sizeInBytes);
}

void TessavinAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (! isReadableEnvelope (data, sizeInBytes) || ! isStateXmlSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // Exact: the framework's own tag test ignores case.
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // The sound playing now fades out before any of it changes, and the new
    // one starts from silence once everything is in place.
    const SoundCut::Hold silentWhileReplaced (soundCut);

    const auto presetId = tree.getProperty (presetIdProperty).toString();
    tree.removeProperty (presetIdProperty, nullptr);

    // Band arrays other than Spectrum B: defaults first, so a missing or
    // malformed list leaves its array at the default.
    resetBands();
    const auto bands = tree.getChildWithName (bandsType);
    const auto bandText = [&bands] (BandList list) { return bands.getProperty (bandListName (list)).toString(); };
    splitBandValues (bandText (BandList::lfoDepth),      [this] (int b, float v) { setBandLfoDepth (b, v); });
    splitBandValues (bandText (BandList::lfoPosition),   [this] (int b, float v) { setBandLfoPosition (b, v); });
    splitBandValues (bandText (BandList::lfoSpeed),      [this] (int b, float v) { setBandLfoSpeed (b, v); });
    splitBandValues (bandText (BandList::spectralDepth), [this] (int b, float v) { setBandSpectralDepth (b, v); });
    removeChildrenOfType (tree, bandsType);

    resetDrawnShapes();
    resetSteppedShapes();
    const auto shapes = tree.getChildWithName (shapesType);
    for (int lfo = 0; lfo < 4; ++lfo)
    {
        drawnShapeFromText (lfo, shapes.getProperty (drawnShapeName (lfo)).toString());
        steppedShapeFromText (lfo, shapes.getProperty (steppedShapeName (lfo)).toString());
    }
    removeChildrenOfType (tree, shapesType);

    // Every stored parameter value becomes a finite number inside its range
    // before the framework sees it; one that is no number reads as the default.
    for (auto child : tree)
    {
        if (! child.hasType (paramType) || ! child.hasProperty (valueProperty))
            continue;

        if (auto* parameter = parameters.getParameter (child[idProperty].toString()))
        {
            const auto& range = parameter->getNormalisableRange();
            const auto stored = readStoredNumber (child[valueProperty]);
            const double value = stored ? juce::jlimit ((double) range.start, (double) range.end, *stored)
                                        : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
            child.setProperty (valueProperty, value, nullptr);
        }
    }

    // States from before these parameters existed play with all voices and Spectrum A.
    const std::pair<const char*, double> forced[] = { { "voiceCount", 5.0 }, { "morph", 0.0 } };
    for (const auto& [id, value] : forced)
    {
        if (! tree.getChildWithProperty (idProperty, id).isValid())
        {
            juce::ValueTree param (paramType);
            param.setProperty (idProperty, id, nullptr);
            param.setProperty (valueProperty, value, nullptr);
            tree.appendChild (param, nullptr);
        }
    }

    parameters.replaceState (tree);

    // Spectrum B follows the restored Spectrum A unless the state carries its own.
    copySpectrumAToB();
    splitBandValues (bandText (BandList::levelsB), [this] (int b, float v) { setLevelB (b, v); });

    fxChain.resetRequested.exchange (true);
    currentPresetId = presetId.isNotEmpty() ? presetId : juce::String (fallbackPresetId);
}
