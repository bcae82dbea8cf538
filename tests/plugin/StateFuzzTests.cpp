// Feeds many random and damaged saved states and patches to the readers.
// Whatever comes in, nothing may crash or hang, and the sound must stay well
// formed: every parameter inside its range, every band entry and shape point
// finite and inside its range.

#include <gtest/gtest.h>

#include "plugin/PatchFormat.h"
#include "tests/plugin/SoundFixture.h"

#include <climits>
#include <limits>

using namespace SoundFixture;

namespace
{
    // Fixed, so a failing run can be repeated and its iteration number names the same input again.
    // Each test draws everything from one generator, so an extra draw in any helper changes the
    // inputs that follow.
    constexpr int seed = 0x7e55a;
    constexpr int iterations = 1500;

    // Several of these read as non-finite numbers and 1e999 overflows a double, while 1e30 is
    // finite even in a float, so it takes a range check to stop it. The rest are partial,
    // malformed or empty numbers.
    const char* const poisonTexts[] = { "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "1e30", "-1e30", "",
                                        "0,5", "abc", "-", "+", ".", "1e", "0x1p3", " ", ",,", "NaN", "Infinity" };

    juce::String poisonText (juce::Random& random)
    {
        return poisonTexts[random.nextInt ((int) std::size (poisonTexts))];
    }

    /** A list of random length with some poisoned items, as band lists and shapes are stored. */
    juce::String randomList (juce::Random& random)
    {
        // The lengths sit on both sides of 50 and of 128, so lists one item short or long turn up
        // as well as empty ones.
        const int lengths[] = { 0, 1, 16, 49, 50, 51, 127, 128, 129 };
        const int count = lengths[random.nextInt ((int) std::size (lengths))];
        juce::StringArray items;
        // About one item in four is poison; the others lie between -200 and 200, mostly outside
        // the ranges soundIsWellFormed allows. Poison can hold commas itself, so the joined list
        // may have more items than count: a single ",," reads as three empty ones.
        for (int i = 0; i < count; ++i)
            items.add (random.nextInt (4) == 0 ? poisonText (random) : juce::String (random.nextDouble() * 400.0 - 200.0));
        return items.joinIntoString (",");
    }

    // Picks one of 16 kinds, three of which fall to the default and give an ordinary number. The
    // depth bounds the nesting: an array at depth 0 may hold one at depth 1, but at depth 2 the
    // same draw gives a plain 1, so the recursion ends.
    juce::var randomValue (juce::Random& random, int depth = 0)
    {
        switch (random.nextInt (16))
        {
            case 0:  return std::numeric_limits<double>::quiet_NaN();
            case 1:  return std::numeric_limits<double>::infinity() * (random.nextBool() ? 1.0 : -1.0);
            // The exponent runs from -300 to 299, so the value is finite as a double but often far
            // too large or too small for a float.
            case 2:  return (random.nextBool() ? 1.0 : -1.0) * std::pow (10.0, random.nextInt (600) - 300);
            case 3:  return poisonText (random);
            case 4:  return random.nextBool();
            case 5:  return random.nextBool() ? INT_MIN : INT_MAX;
            case 6:  return (juce::int64) random.nextInt64();
            case 7:  return randomList (random);
            case 8:  return juce::var();
            case 9:  return depth < 2 ? juce::var (juce::Array<juce::var> { randomValue (random, depth + 1) }) : juce::var (1);
            case 10: return depth < 2 ? juce::var (new juce::DynamicObject()) : juce::var (2);
            case 11: return getModTargetNames()[random.nextInt (getModTargetNames().size())];
            case 12: return juce::String ("LFO 1 Depth");
            default: return random.nextDouble() * 200.0 - 100.0;
        }
    }

    // Three draws in four give a real parameter ID, so that random values get as far as actual
    // parameters; the rest come from the extras.
    juce::String randomPropertyName (juce::Random& random, TessavinAudioProcessor& processor)
    {
        const char* extras[] = { "levels", "levelsB", "lfoDepths", "lfoPositions", "lfoSpeeds", "envDepths",
                                 "drawnShape", "steppedShape", "version", "id", "name", "x" };
        if (random.nextInt (4) == 0)
            return extras[random.nextInt ((int) std::size (extras))];

        const auto& all = processor.getParameters();
        return dynamic_cast<juce::RangedAudioParameter*> (all[random.nextInt (all.size())])->paramID;
    }

    // Builds up to 19 sections of up to 39 properties. Names can repeat and setProperty
    // overwrites, so fewer may remain; with no sections the patch is an empty object.
    juce::var randomPatch (juce::Random& random, TessavinAudioProcessor& processor)
    {
        auto* root = new juce::DynamicObject();
        // The var shares ownership by reference count, so root stays usable for as long as patch
        // lives.
        juce::var patch (root);
        const int sections = random.nextInt (20);
        for (int s = 0; s < sections; ++s)
        {
            const auto& names = getPatchSectionNames();
            const auto name = random.nextInt (8) == 0 ? juce::String ("junk") : names[random.nextInt (names.size())];
            if (random.nextInt (10) == 0)
            {
                root->setProperty (name, randomValue (random));
                continue;
            }

            auto* section = new juce::DynamicObject();
            const int properties = random.nextInt (40);
            // The names don't depend on the section, so any parameter can turn up in any section,
            // "junk" included.
            for (int p = 0; p < properties; ++p)
                section->setProperty (randomPropertyName (random, processor), randomValue (random));
            root->setProperty (name, juce::var (section));
        }
        return patch;
    }

    /** A captured patch with some property values replaced by poison. */
    juce::var poisonedPatch (juce::Random& random, const juce::String& capturedJson)
    {
        // Parsed anew on each call, so poison from one iteration is not carried into the next.
        auto patch = juce::JSON::parse (capturedJson);
        for (auto& section : patch.getDynamicObject()->getProperties())
        {
            if (auto* object = section.value.getDynamicObject())
            {
                // The names are copied out first, so the loop that writes does not walk the set it
                // is changing.
                juce::Array<juce::Identifier> names;
                for (const auto& property : object->getProperties())
                    names.add (property.name);
                for (const auto& name : names)
                    if (random.nextInt (6) == 0)
                        object->setProperty (name, randomValue (random));
            }
        }
        return patch;
    }

    /** Text with a few characters replaced, inserted or deleted. */
    juce::String mutateText (juce::Random& random, juce::String text)
    {
        const char alphabet[] = "0123456789.,-+eE\"<>/= nafiAZ{}[]:";
        // Stops early once the text is empty, because nextInt needs a bound above zero.
        const int edits = 1 + random.nextInt (8);
        for (int e = 0; e < edits && text.isNotEmpty(); ++e)
        {
            const int at = random.nextInt (text.length());
            const auto c = juce::String::charToString ((juce::juce_wchar) alphabet[random.nextInt ((int) sizeof (alphabet) - 1)]);
            switch (random.nextInt (3))
            {
                case 0:  text = text.substring (0, at) + c + text.substring (at + 1); break;
                case 1:  text = text.substring (0, at) + c + text.substring (at); break;
                // Deletes 1 to 20 characters, or fewer when the text ends sooner.
                default: text = text.substring (0, at) + text.substring (at + 1 + random.nextInt (20)); break;
            }
        }
        return text;
    }

    /** Replaces one attribute value of the state's XML text with poison. */
    juce::String poisonOneValue (juce::Random& random, const juce::String& xmlText)
    {
        // Holds the position of the last closing quote passed; each round skips one attribute
        // value. In a="1" b="2" the first round ends at index 4 and the second at 10; the last
        // quote before 10 is at 8, so the 2 between them is replaced. When the attributes run out,
        // the last one is taken.
        int quote = -1;
        for (int tries = random.nextInt (300); tries >= 0; --tries)
        {
            const int next = xmlText.indexOfChar (quote + 1, '"');
            if (next < 0)
                break;
            quote = xmlText.indexOfChar (next + 1, '"');
            if (quote < 0)
                return xmlText;
        }
        if (quote < 0)
            return xmlText;
        const int open = xmlText.substring (0, quote).lastIndexOfChar ('"');
        return xmlText.substring (0, open + 1) + (random.nextBool() ? poisonText (random) : randomList (random)) + xmlText.substring (quote);
    }

    // Descends into nested objects; whole numbers, booleans and text count as finite.
    bool allNumbersFinite (const juce::var& value)
    {
        if (value.isDouble())
            return std::isfinite ((double) value);
        if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
                if (! allNumbersFinite (property.value))
                    return false;
        return true;
    }

    /** The framework's envelope around any text, valid XML or not. */
    juce::MemoryBlock envelopeAround (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The length is taken from the altered text, in bytes, so the header still matches and the
        // damage reaches the XML reader.
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Picks one of six kinds of damage with equal chance, from raw noise to a valid envelope
    // around rearranged XML, so that different depths of the reader are reached. goodXml must be
    // the text inside good.
    juce::MemoryBlock damagedBlob (juce::Random& random, const juce::MemoryBlock& good, const juce::String& goodXml)
    {
        switch (random.nextInt (6))
        {
            case 0:
            {
                juce::MemoryBlock bytes ((size_t) random.nextInt (3000));
                for (size_t i = 0; i < bytes.getSize(); ++i)
                    bytes[i] = (char) random.nextInt (256);
                // Borrowing the first 4 bytes gives noise the right marker, and 8 bytes the good
                // state's length as well, which may exceed what follows.
                if (bytes.getSize() >= 8 && random.nextBool())
                    bytes.copyFrom (good.getData(), 0, (size_t) (random.nextBool() ? 4 : 8));
                return bytes;
            }
            case 1:
            {
                auto bytes = good;
                for (int flips = 1 + random.nextInt (20); --flips >= 0;)
                    bytes[(size_t) random.nextInt ((int) bytes.getSize())] = (char) random.nextInt (256);
                return bytes;
            }
            case 2:
            {
                juce::MemoryBlock bytes (good.getData(), (size_t) random.nextInt ((int) good.getSize()));
                // 0xe2 opens a three-byte UTF-8 sequence, so with two bytes the text ends in the
                // middle of a character.
                if (random.nextBool())
                    bytes.append ("\xe2\x82", 2);
                return bytes;
            }
            case 3:  return envelopeAround (mutateText (random, goodXml));
            case 4:  return envelopeAround (poisonOneValue (random, goodXml));
            default:
            {
                auto xml = juce::parseXML (goodXml);
                // Makes 1 to 10 edits, each of which may remove a child, so the good state needs
                // at least ten children for every pick to find one.
                for (int edits = 1 + random.nextInt (10); --edits >= 0;)
                {
                    auto* child = xml->getChildElement (random.nextInt (xml->getNumChildElements()));
                    switch (random.nextInt (4))
                    {
                        case 0:  xml->removeChildElement (child, true); break;
                        case 1:  xml->addChildElement (new juce::XmlElement (*child)); break;
                        case 2:  child->setTagName (random.nextBool() ? "Bands" : "LfoShapes"); break;
                        default: child->setAttribute (random.nextBool() ? "value" : "id", poisonText (random)); break;
                    }
                }
                juce::MemoryBlock bytes;
                juce::AudioProcessor::copyXmlToBinary (*xml, bytes);
                return bytes;
            }
        }
    }
}

// The target is not reset between iterations, so each blob meets whatever the earlier ones left
// behind.
TEST (StateFuzz, DamagedAndRandomBlobsNeverBreakTheSound)
{
    juce::Random random (seed);
    TessavinAudioProcessor source, target;
    scrambleSound (source, random);
    juce::MemoryBlock good;
    source.getStateInformation (good);
    const auto goodXml = stateXmlText (good);

    for (int i = 0; i < iterations; ++i)
    {
        const auto blob = damagedBlob (random, good, goodXml);
        target.setStateInformation (blob.getData(), (int) blob.getSize());
        ASSERT_TRUE (soundIsWellFormed (target)) << "iteration " << i;
    }

    // The instance still works: a good state restores exactly.
    target.setStateInformation (good.getData(), (int) good.getSize());
    juce::MemoryBlock again;
    target.getStateInformation (again);
    // Equal bytes show that nothing from the damaged blobs survives a good restore.
    EXPECT_EQ (again, good);
}

TEST (PatchFuzz, RandomAndPoisonedPatchesNeverBreakTheSound)
{
    juce::Random random (seed + 1);
    TessavinAudioProcessor source, target;
    scrambleSound (source, random);
    const auto captured = toJson (source.capturePatch());

    for (int i = 0; i < iterations; ++i)
    {
        juce::var patch;
        // The three sources take turns, 500 iterations each.
        switch (i % 3)
        {
            case 0:  patch = randomPatch (random, target); break;
            case 1:  patch = poisonedPatch (random, captured); break;
            // Mutated text often no longer parses; applyPatch then gets a void value instead of an
            // object.
            default: patch = juce::JSON::parse (mutateText (random, captured)); break;
        }

        target.applyPatch (patch);
        ASSERT_TRUE (soundIsWellFormed (target)) << "iteration " << i << ": " << toJson (patch).substring (0, 2000);
        // The flag has to be down again after every call, however little of the patch was usable.
        ASSERT_FALSE (target.patchWriteInProgress.load());

        // Checks the way out too: JSON has no form for NaN or infinity, so a captured patch must
        // not hold one.
        ASSERT_TRUE (allNumbersFinite (target.capturePatch())) << "iteration " << i;
    }

    target.applyPatch (juce::JSON::parse (captured));
    EXPECT_EQ (toJson (target.capturePatch()), captured);
}
