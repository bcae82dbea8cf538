#pragma once

// Helpers for tests of whole-sound writes (patches, saved state): set a
// parameter in its own units, give every part of the sound a random non-default
// value, and check that nothing in the sound left its range or went non-finite.

#include <gtest/gtest.h>

#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

namespace SoundFixture
{
    inline juce::RangedAudioParameter& parameter (TessavinAudioProcessor& processor, const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    /** Sets a parameter in its own units through the host-notifying path. */
    inline void setPlain (TessavinAudioProcessor& processor, const juce::String& id, float plain)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    inline float plain (const TessavinAudioProcessor& processor, const juce::String& id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    /** Every parameter, band array and LFO shape to a random value, and a preset id. */
    inline void scrambleSound (TessavinAudioProcessor& processor, juce::Random& random)
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());

        const auto between = [&random] (float lo, float hi) { return lo + (hi - lo) * random.nextFloat(); };
        for (int b = 0; b < TessavinIds::numBands; ++b)
        {
            processor.setLevelB (b, between (0.0f, 1.0f));
            processor.setBandLfoDepth (b, between (-1.0f, 1.0f));
            processor.setBandLfoPosition (b, between (0.0f, 1.0f));
            processor.setBandLfoSpeed (b, between (-1.0f, 1.0f));
            processor.setBandSpectralDepth (b, between (0.0f, 1.0f));
        }

        for (auto& row : processor.lfoShapes.drawn)
            for (auto& point : row)
                point = between (-1.0f, 1.0f);
        for (auto& row : processor.lfoShapes.stepped)
            for (auto& step : row)
                step = between (-1.0f, 1.0f);

        processor.currentPresetId = "c0ffee42";
    }

    /** Every parameter finite and inside its range; every band entry and shape point finite and in range. */
    inline ::testing::AssertionResult soundIsWellFormed (TessavinAudioProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const float normalised = p->getValue();
            const float value = processor.parameters.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            if (! (normalised >= 0.0f && normalised <= 1.0f) || ! (value >= range.start && value <= range.end))
                return ::testing::AssertionFailure() << ranged->paramID << " is " << value;
        }

        const auto inside = [] (float v, float lo, float hi) { return v >= lo && v <= hi; };
        for (int b = 0; b < TessavinIds::numBands; ++b)
        {
            const auto ratio = processor.getBandLfoSpeedRatio (b);
            if (! inside (processor.getLevelB (b), 0.0f, 1.0f) || ! inside (processor.getBandLfoDepth (b), -1.0f, 1.0f)
                || ! inside (processor.getBandLfoPosition (b), 0.0f, 1.0f) || ! inside (processor.getBandLfoSpeed (b), -1.0f, 1.0f)
                || ! inside (processor.getBandSpectralDepth (b), 0.0f, 1.0f)
                || std::abs (ratio - std::pow (2.0f, processor.getBandLfoSpeed (b))) > 1.0e-6f)
                return ::testing::AssertionFailure() << "band " << b << " left its range";
        }

        for (const auto& row : processor.lfoShapes.drawn)
            for (auto point : row)
                if (! inside (point, -1.0f, 1.0f))
                    return ::testing::AssertionFailure() << "drawn point " << point;
        for (const auto& row : processor.lfoShapes.stepped)
            for (auto step : row)
                if (! inside (step, -1.0f, 1.0f))
                    return ::testing::AssertionFailure() << "step " << step;

        return ::testing::AssertionSuccess();
    }

    /** Compact JSON text of a value, for comparing patches. */
    inline juce::String toJson (const juce::var& value)
    {
        return juce::JSON::toString (value, true);
    }

    /** The XML text inside a saved-state blob. */
    inline juce::String stateXmlText (const juce::MemoryBlock& blob)
    {
        if (blob.getSize() <= 8)
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                       (int) juce::jmin ((size_t) blob.getSize() - 8,
                                                         (size_t) juce::ByteOrder::littleEndianInt (blob.begin() + 4)));
    }

    /** The framework's binary state envelope around any text, without parsing it first. */
    inline juce::MemoryBlock rawStateBlobOf (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** Wraps XML text in the framework's binary state envelope. */
    inline juce::MemoryBlock stateBlobOf (const juce::String& xmlText)
    {
        juce::MemoryBlock blob;
        if (auto xml = juce::parseXML (xmlText))
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    }
}
