// The per-band arrays (Spectrum B and the four per-band modulation lists) and
// the drawn and stepped LFO shapes: accessors, copies, resets and the
// comma-separated text forms that saved state and presets carry.
//
// Every entry is written on the message thread and read by the audio thread
// without a lock, so every write clamps: nothing outside an array's range,
// and nothing non-finite, can ever reach the voices.

#include "plugin/TessavinAudioProcessor.h"

#include "plugin/NumberText.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
    constexpr int numDrawnPoints = 128;
    constexpr int numSteps = 16;
    constexpr int numLfos = 4;

    bool isBand (int band) noexcept
    {
        return (unsigned int) band < (unsigned int) TessavinIds::numBands;
    }

    bool isLfo (int lfo) noexcept
    {
        return (unsigned int) lfo < (unsigned int) numLfos;
    }

    /** Clamps into lo..hi; NaN, which would slip through a plain clamp, becomes 0 first. */
    float clampFinite (float lo, float hi, float value) noexcept
    {
        return juce::jlimit (lo, hi, std::isnan (value) ? 0.0f : value);
    }

    /** Default Spectrum B level and master-LFO depth: round(1000 / n) / 1000, in single precision. */
    float defaultBandLevel (int bandNumber) noexcept
    {
        return std::round (1000.0f / (float) bandNumber) / 10.0f / 100.0f;
    }

    /**
        Reads one list item. Strict and locale-independent: the whole item must be
        one number (blanks around it allowed); anything else, "nan" and "inf"
        included, reads as 0. A finite value beyond float range saturates, so the
        caller's clamp still sees its sign.
    */
    float readListItem (const char* first, const char* last)
    {
        const auto item = juce::String (juce::CharPointer_UTF8 (first), juce::CharPointer_UTF8 (last));
        const auto value = parseFiniteNumber (item).value_or (0.0);
        constexpr double largest = (double) std::numeric_limits<float>::max();
        return (float) juce::jlimit (-largest, largest, value);
    }

    /**
        The list's numbers when it has exactly `expected` items; nothing otherwise.
        Items are separated by "," (no quoting, no trimming); an empty text has
        none. Reading stops where an item past the expected count begins, so a
        list costs no more than its expected length, however long the text is:
        a state or preset with millions of items is turned down at once.
    */
    std::optional<std::vector<float>> readList (const juce::String& text, int expected)
    {
        if (text.isEmpty())
            return std::nullopt;

        std::vector<float> values;
        values.reserve ((size_t) expected);

        // Walked as raw UTF-8 bytes: a comma is never part of a multi-byte character.
        const char* item = text.toRawUTF8();

        for (;;)
        {
            if ((int) values.size() == expected)
                return std::nullopt;

            const char* comma = std::strchr (item, ',');
            const char* itemEnd = comma != nullptr ? comma : item + std::strlen (item);
            values.push_back (readListItem (item, itemEnd));

            if (comma == nullptr)
                break;

            item = comma + 1;
        }

        if ((int) values.size() != expected)
            return std::nullopt;

        return values;
    }

    template <typename Value, size_t N>
    juce::String joinFixed (const std::array<Value, N>& values, int decimals)
    {
        juce::StringArray texts;
        texts.ensureStorageAllocated ((int) N);
        for (const auto& v : values)
            texts.add (formatFixed ((double) (float) v, decimals));
        return texts.joinIntoString (",");
    }

    template <size_t N>
    void readShapeRow (std::array<LfoShapePoint, N>& row, const juce::String& text)
    {
        if (const auto values = readList (text, (int) N))
            for (size_t i = 0; i < N; ++i)
                row[i] = clampFinite (-1.0f, 1.0f, (*values)[i]);
    }
}

//==============================================================================
void TessavinAudioProcessor::setBandLfoDepth (int band, float value)
{
    if (isBand (band))
        bandLfoDepth[(size_t) band].store (clampFinite (-1.0f, 1.0f, value));
}

float TessavinAudioProcessor::getBandLfoDepth (int band) const
{
    return isBand (band) ? bandLfoDepth[(size_t) band].load() : 0.0f;
}

void TessavinAudioProcessor::setBandLfoPosition (int band, float value)
{
    if (isBand (band))
        bandLfoPosition[(size_t) band].store (clampFinite (0.0f, 1.0f, value));
}

float TessavinAudioProcessor::getBandLfoPosition (int band) const
{
    return isBand (band) ? bandLfoPosition[(size_t) band].load() : 0.0f;
}

void TessavinAudioProcessor::setBandLfoSpeed (int band, float octaves)
{
    if (! isBand (band))
        return;

    // Offset first, then its ratio: the LFO reads only the ratio, and two
    // separate stores are all a lock-free reader can be given anyway.
    const auto clamped = clampFinite (-1.0f, 1.0f, octaves);
    bandLfoSpeed[(size_t) band].store (clamped);
    bandLfoSpeedRatio[(size_t) band].store (std::pow (2.0f, clamped));
}

float TessavinAudioProcessor::getBandLfoSpeed (int band) const
{
    return isBand (band) ? bandLfoSpeed[(size_t) band].load() : 0.0f;
}

float TessavinAudioProcessor::getBandLfoSpeedRatio (int band) const
{
    return isBand (band) ? bandLfoSpeedRatio[(size_t) band].load() : 1.0f;
}

void TessavinAudioProcessor::setBandSpectralDepth (int band, float value)
{
    if (isBand (band))
        bandSpectralDepth[(size_t) band].store (clampFinite (0.0f, 1.0f, value));
}

float TessavinAudioProcessor::getBandSpectralDepth (int band) const
{
    return isBand (band) ? bandSpectralDepth[(size_t) band].load() : 0.0f;
}

void TessavinAudioProcessor::setLevelB (int band, float value)
{
    if (isBand (band))
        levelsB[(size_t) band].store (clampFinite (0.0f, 1.0f, value));
}

float TessavinAudioProcessor::getLevelB (int band) const
{
    return isBand (band) ? levelsB[(size_t) band].load() : 0.0f;
}

//==============================================================================
void TessavinAudioProcessor::copySpectrumAToB()
{
    for (int band = 0; band < TessavinIds::numBands; ++band)
        setLevelB (band, bound.harmonic[(size_t) band]->load() * 0.01f);
}

void TessavinAudioProcessor::copySpectrumBToA()
{
    for (int band = 0; band < TessavinIds::numBands; ++band)
    {
        if (auto* parameter = parameters.getParameter (makeHarmonicParamId (band + 1)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (levelsB[(size_t) band].load() * 100.0f));
            parameter->endChangeGesture();
        }
    }
}

//==============================================================================
void TessavinAudioProcessor::resetBands()
{
    for (int band = 0; band < TessavinIds::numBands; ++band)
    {
        const auto level = defaultBandLevel (band + 1);
        setBandLfoDepth (band, level);
        setBandLfoPosition (band, 0.0f);
        setBandLfoSpeed (band, 0.0f);
        setBandSpectralDepth (band, 1.0f);
        setLevelB (band, level);
    }
}

void TessavinAudioProcessor::resetDrawnShapes()
{
    // Computed in single precision, so the point at half a cycle is the sine
    // of float pi: a tiny negative number that prints as -0.00000.
    for (auto& row : lfoShapes.drawn)
        for (size_t j = 0; j < row.size(); ++j)
            row[j] = juce::jlimit (-1.0f, 1.0f, std::sin ((float) j * 6.2831855f * 0.0078125f));
}

void TessavinAudioProcessor::resetSteppedShapes()
{
    for (auto& row : lfoShapes.stepped)
        for (auto& step : row)
            step = 0.0f;
}

//==============================================================================
juce::String TessavinAudioProcessor::joinBandValues (const std::function<float (int)>& getter)
{
    std::array<float, TessavinIds::numBands> values {};
    for (int band = 0; band < TessavinIds::numBands; ++band)
        values[(size_t) band] = getter (band);
    return joinFixed (values, 4);
}

void TessavinAudioProcessor::splitBandValues (const juce::String& text, const std::function<void (int, float)>& setter)
{
    if (const auto values = readList (text, TessavinIds::numBands))
        for (int band = 0; band < TessavinIds::numBands; ++band)
            setter (band, (*values)[(size_t) band]);
}

juce::String TessavinAudioProcessor::drawnShapeToText (int lfo) const
{
    return isLfo (lfo) ? joinFixed (lfoShapes.drawn[(size_t) lfo], 5) : juce::String();
}

void TessavinAudioProcessor::drawnShapeFromText (int lfo, const juce::String& text)
{
    static_assert (std::tuple_size<std::decay_t<decltype (lfoShapes.drawn[0])>>::value == numDrawnPoints);
    if (isLfo (lfo))
        readShapeRow (lfoShapes.drawn[(size_t) lfo], text);
}

juce::String TessavinAudioProcessor::steppedShapeToText (int lfo) const
{
    return isLfo (lfo) ? joinFixed (lfoShapes.stepped[(size_t) lfo], 5) : juce::String();
}

void TessavinAudioProcessor::steppedShapeFromText (int lfo, const juce::String& text)
{
    static_assert (std::tuple_size<std::decay_t<decltype (lfoShapes.stepped[0])>>::value == numSteps);
    if (isLfo (lfo))
        readShapeRow (lfoShapes.stepped[(size_t) lfo], text);
}
