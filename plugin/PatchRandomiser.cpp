/*
 * Rolls a random sound in two stages. PatchRandomiser draws one of six styles, then its steps
 * append parameter writes and fill band lists in a RandomPatch, passing what they chose through
 * the shared context so that later steps can avoid clashes and target what is in use.
 * randomizeProcessorPatch() then resets the processor and replays the writes in order; a sound
 * parameter that was not written keeps its reset value. The steps share one generator, so adding,
 * removing or reordering a draw changes the ones after it and thus the result for a given seed.
 */
#include "plugin/PatchRandomiser.h"

#include "plugin/HarmonicShapes.h"
#include "plugin/ParameterLayout.h"
#include "plugin/TessavinAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Per-style ranges, indexed by style 0 to 5.
    struct Span { float low, high; };

    // The style indexes these tables unchecked, so each needs six entries. The pairs set its
    // character: style 0 attacks within 0.001 to 0.005 and sustains at 0.2 at most, while style 5
    // rises over 1 to 3 and holds at 0.85 or more.
    constexpr Span ampAttack[]  { { 0.001f, 0.005f }, { 0.001f, 0.005f }, { 0.001f, 0.01f }, { 0.003f, 0.03f }, { 0.5f, 2.0f },  { 1.0f, 3.0f } };
    constexpr Span ampDecay[]   { { 0.2f, 0.8f },     { 1.0f, 3.0f },     { 0.15f, 0.5f },   { 0.1f, 0.3f },    { 0.5f, 1.5f },  { 0.5f, 1.0f } };
    constexpr Span ampSustain[] { { 0.0f, 0.2f },     { 0.0f, 0.4f },     { 0.5f, 1.0f },    { 0.8f, 1.0f },    { 0.7f, 0.95f }, { 0.85f, 1.0f } };
    constexpr Span ampRelease[] { { 0.1f, 0.5f },     { 0.3f, 1.0f },     { 0.05f, 0.2f },   { 0.15f, 0.4f },   { 1.0f, 3.0f },  { 2.0f, 4.0f } };

    // Both ends are reachable: randomizeSpectrum() adds 1 to the span, as nextInt() excludes its
    // limit.
    constexpr int bandCountLow[]       { 8, 6, 5, 8, 24, 30 };
    constexpr int bandCountHigh[]      { 20, 16, 14, 40, 50, 50 };
    constexpr float bulkPositionLow[]  { 4.0f, 4.0f, 2.0f, 3.0f, 3.0f, 3.0f };
    constexpr float bulkPositionHigh[] { 12.0f, 12.0f, 6.0f, 20.0f, 20.0f, 20.0f };
    // Upper ends only: the detune draw starts at 0, and the stereo spread starts at 0 or, if
    // isSlow(), at 0.6.
    constexpr float detuneCents[]      { 4.0f, 4.0f, 3.0f, 6.0f, 12.0f, 12.0f };
    constexpr float stereoSpreadHigh[] { 0.6f, 0.6f, 0.15f, 0.4f, 1.0f, 1.0f };

    // Band lists are kept to hundredths so they read cleanly in the bank and in presets.
    float roundToHundredths (float value)
    {
        return std::round (100.0f * value) / 100.0f; // halves away from zero
    }

    int itemIndex (const juce::StringArray& items, const char* item)
    {
        // indexOf() gives -1 for an unknown name. That stops a debug build at the assertion, while
        // a release build falls back to item 0.
        const int index = items.indexOf (item);
        jassert (index >= 0);
        return std::max (0, index);
    }

}

//==============================================================================
std::optional<float> RandomPatch::valueOf (const juce::String& id) const
{
    // Searches from the back because the same ID can be written twice and the last write counts:
    // "morph" is first set to 0.5 and may then become 0 or 1. No result means the roll left the
    // parameter alone.
    for (auto it = writes.rbegin(); it != writes.rend(); ++it)
        if (it->id == id)
            return it->value;

    return std::nullopt;
}

//==============================================================================
PatchRandomiser::PatchRandomiser (juce::Random& generator) : random (generator) {}

RandomPatch PatchRandomiser::roll()
{
    patch = RandomPatch();
    patch.bandSpectralDepth.fill (1.0f);
    context = RandomContext();
    context.style = random.nextInt (6);

    // The order carries data: the spectrum sets band count, slope and spectrumBUsed, the Bulk its
    // height and position, the envelopes bulkPositionMoved, the modulation morphFree and
    // masterLfoUsed, and the effects their on flags. randomizePerformance() reads from nearly all
    // of these, so it must come after them.
    randomizeSpectrum();
    randomizeBulk();
    randomizeEnvelopes();
    randomizeVoicing();
    randomizeModulation();
    randomizeEffects();
    randomizePerformance();
    trimOutput();

    patch.context = context;
    return patch;
}

//==============================================================================
void PatchRandomiser::randomizeSpectrum()
{
    const auto style = (size_t) context.style;

    // Half of all rolls keep the full 50 bands. Otherwise style 0, for example, gets 8 +
    // nextInt(13), which is 8 to 20.
    context.bandCount = random.nextBool() ? RandomPatch::numBands
                                          : bandCountLow[style] + random.nextInt (bandCountHigh[style] - bandCountLow[style] + 1);
    write ("bandCount", (float) context.bandCount);

    context.slope = random.nextBool() ? 0.0f : x() * 12.0f + 4.0f;
    write ("spectralSlope", context.slope);

    const auto spectrumA = randomLevels();
    for (int i = 0; i < RandomPatch::numBands; ++i)
        write (makeHarmonicParamId (i + 1), spectrumA[(size_t) i] * 100.0f);

    if (random.nextInt (3) == 0)
    {
        context.spectrumBUsed = true;
        const auto spectrumB = randomLevels();

        // Tells randomizeProcessorPatch() to copy the list over; without it Spectrum B keeps its
        // reset state.
        patch.levelsBWritten = true;
        for (size_t i = 0; i < spectrumB.size(); ++i)
            patch.levelsB[i] = juce::jlimit (0.0f, 1.0f, spectrumB[i]);

        // Halfway between the spectra. A morph sweep in randomizeModulation() overrides it with an
        // end point.
        write ("morph", 0.5f);
    }

    // The bank's view units become the lists' own: bipolar depth and rate, phase in cycles.
    const auto depth = maybeRandomBlend (viewLfoAmount, 0.9f);
    const auto phase = maybeRandomBlend (viewLfoPhase, 0.75f);
    const auto rate = maybeRandomBlend (viewLfoRate, 0.3f);

    for (size_t i = 0; i < (size_t) RandomPatch::numBands; ++i)
    {
        // 2v - 1 turns 0 to 1 into -1 to 1, so 0.5 is the neutral middle and 0.75 becomes 0.5.
        patch.bandLfoDepth[i] = juce::jlimit (-1.0f, 1.0f, roundToHundredths (2.0f * depth[i] - 1.0f));
        patch.bandLfoPosition[i] = juce::jlimit (0.0f, 1.0f, roundToHundredths (phase[i]));
        patch.bandLfoSpeed[i] = juce::jlimit (-1.0f, 1.0f, roundToHundredths (2.0f * rate[i] - 1.0f));
    }
}

std::array<float, RandomPatch::numBands> PatchRandomiser::randomLevels()
{
    // nextInt(3) yields 0, 1 or 2, so one roll in three takes a single shape and the other two a
    // blend.
    if (random.nextInt (3) > 1)
        return makeRandomShape (viewSpectrumA, RandomPatch::numBands, random).values;

    return makeRandomBlend (viewSpectrumA, RandomPatch::numBands, random).values;
}

std::array<float, RandomPatch::numBands> PatchRandomiser::maybeRandomBlend (int view, float probability)
{
    if (probability > random.nextFloat())
        return makeRandomBlend (view, RandomPatch::numBands, random).values;

    std::array<float, RandomPatch::numBands> flat;
    // The neutral values: 0.5 becomes 0 once the caller maps depth and rate to bipolar, while
    // phase is not mapped and starts at 0.
    flat.fill (view == viewLfoPhase ? 0.0f : 0.5f);
    return flat;
}

//==============================================================================
void PatchRandomiser::randomizeBulk()
{
    // The second draw happens only if the first fails and isSlow() holds, which lifts the chance
    // from 0.4 to 0.4 + 0.6 * 0.5 = 0.7.
    const bool on = x() < 0.4f || (isSlow() && random.nextBool());

    if (! on)
        return;

    context.bulkOn = true;

    const auto style = (size_t) context.style;
    const float position = random.nextBool() ? 3.0f + x() * 17.0f
                                             : uniform (bulkPositionLow[style], bulkPositionHigh[style]);
    const float height = x() * 0.5f + 0.2f;

    context.bulkHeight = height;
    context.bulkPosition = position;

    write ("spectralBulk", height);
    write ("spectralBulkPosition", position);
    write ("spectralBulkWidth", x() * 5.0f + 1.0f);

    if (random.nextInt (4) == 0)
        write ("bulkMode", 1.0f); // "Free"
}

//==============================================================================
void PatchRandomiser::randomizeEnvelopes()
{
    const auto style = (size_t) context.style;

    write ("attack", uniform (ampAttack[style].low, ampAttack[style].high));
    write ("decay", uniform (ampDecay[style].low, ampDecay[style].high));
    write ("sustain", uniform (ampSustain[style].low, ampSustain[style].high));
    write ("release", uniform (ampRelease[style].low, ampRelease[style].high));
    write ("ampVelocity", isSlow() ? x() * 0.4f + 0.3f : x() * 0.3f + 0.7f);

    // With fewer than 50 bands the spectral envelope can open the band count;
    // with all 50 it closes them instead.
    const bool narrow = context.bandCount < RandomPatch::numBands;
    // Cleared for each roll, since setSpectralEnvelope() raises it and the amounts further down
    // are skipped when no envelope was set.
    spectralEnvelopeSet = false;

    if (context.style == 0 || (context.style == 2 && random.nextBool()))
    {
        const float h = x() * 0.5f + 0.1f;

        // With few bands the envelope starts open and falls back within h. With all 50 it rises
        // over h to a full sustain, taking away 25 to 45 bands for as long as the note is held.
        if (narrow)
            setSpectralEnvelope (0.001f, h, 0.0f, h, x() * 30.0f + 15.0f);
        else
            setSpectralEnvelope (h, h, 1.0f, 5.0f, -(x() * 20.0f + 25.0f));

        if (context.style == 0 && random.nextInt (4) == 0)
        {
            // Keep the lowest bands out of the pluck so the body stays steady.
            patch.spectralDepthBandsWritten = std::min (context.bandCount, 10);
            std::fill_n (patch.bandSpectralDepth.begin(), patch.spectralDepthBandsWritten, 0.0f);
        }
    }
    else if (context.style == 1)
    {
        const float h = x() * 1.5f + 1.0f;
        const float k = x();

        if (narrow)
        {
            // Draws go into locals because C++ leaves the order of evaluating arguments open;
            // several x() calls inside the call could give different sounds for one seed,
            // depending on the compiler.
            const float release = x() * 0.5f + 0.5f;
            const float sustain = x() * 0.2f;
            setSpectralEnvelope (0.001f, h, sustain, release, k * 17.0f + 8.0f);
        }
        else
        {
            const float sustain = x() * 0.2f + 0.8f;
            setSpectralEnvelope (h, h, sustain, 5.0f, -(k * 20.0f + 20.0f));
        }
    }
    else if (isSlow())
    {
        const float k = x();

        if (narrow)
        {
            const float bands = k * 30.0f + 10.0f;
            const float release = x() * 1.5f + 1.5f;
            const float sustain = x() * 0.4f + 0.4f;
            const float decay = x() * 2.0f + 2.0f;
            const float attack = x() * 2.5f + 1.5f;
            setSpectralEnvelope (attack, decay, sustain, release, bands);
        }
        else
        {
            // Here the envelope peaks at once and decays slowly, so the note starts with 20 to 40
            // bands fewer and they return as it falls to the sustain level.
            const float bands = -(k * 20.0f + 20.0f);
            const float release = x() * 1.5f + 1.5f;
            const float sustain = x() * 0.3f;
            const float decay = x() * 2.5f + 1.5f;
            setSpectralEnvelope (0.001f, decay, sustain, release, bands);
        }
    }

    if (! spectralEnvelopeSet)
        return;

    if (narrow && random.nextInt (3) == 0)
    {
        // The slope is pushed down only when there is one; at slope 0 the direction is upward and
        // no coin is drawn.
        const float direction = context.slope > 0.0f && random.nextBool() ? -1.0f : 1.0f;
        write ("spectralSlopeAmount", (x() * 4.0f + 2.0f) * direction);
    }

    if (! context.bulkOn)
        return;

    // In the closing case the Bulk loses between half and all of its height, so it cannot turn
    // negative: 0.4 gives -0.2 to -0.4.
    if (random.nextInt (4) < 3)
        write ("spectralBulkHeightAmount", narrow ? x() * 0.3f + 0.2f
                                                  : -context.bulkHeight * (x() * 0.5f + 0.5f));

    if (random.nextInt (4) < 3)
    {
        // Moving down never takes the Bulk below band 1.
        const float p = x() * 8.0f + 4.0f;
        // A Bulk at 5 with p = 9 moves by -4 and stops at band 1.
        write ("spectralBulkPositionAmount", narrow ? p : -std::min (context.bulkPosition - 1.0f, p));
        // Keeps randomizeBulkMovement() from putting a second mover on the same position.
        context.bulkPositionMoved = true;
    }

    if (random.nextInt (5) == 0)
    {
        // Squaring favours small changes: y = 0.5 gives 1.375, where a straight scale would give
        // 2.25.
        const float y = x();
        const float direction = sign();
        write ("spectralBulkWidthAmount", (3.5f * y * y + 0.5f) * direction);
    }
}

void PatchRandomiser::setSpectralEnvelope (float attack, float decay, float sustain, float release, float bands)
{
    write ("filterAttack", attack);
    write ("filterDecay", decay);
    write ("filterSustain", sustain);
    write ("filterRelease", release);
    write ("spectralBandsAmount", bands);
    spectralEnvelopeSet = true;
}

//==============================================================================
void PatchRandomiser::randomizeVoicing()
{
    const auto style = (size_t) context.style;
    const bool held = context.style == 2 || context.style == 3;

    const bool subtle = random.nextBool();
    write ("character", subtle ? x() * 0.25f : x());

    if (held)
        write ("voiceDrive", x() * 0.5f);

    if (context.style == 2)
    {
        write ("octave", random.nextInt (3) == 0 ? -2.0f : -1.0f);
    }
    else if (isSlow())
    {
        if (random.nextInt (4) == 0)
            write ("octave", -1.0f);
    }
    else if (context.style == 3)
    {
        if (random.nextInt (4) == 0)
            write ("octave", 1.0f);
    }

    // Style 2 goes mono in three of four rolls, style 3 in two of four. Other styles make no draw
    // here. Glide is written only together with mono.
    if (held && random.nextInt (4) < (context.style == 2 ? 3 : 2))
    {
        write ("mono", 1.0f);

        if (random.nextBool())
            write ("glide", x() * 0.17f + 0.03f);
    }

    if (random.nextInt (3) != 0)
        write ("detune", x() * detuneCents[style]);

    if (isSlow())
        write ("chorus", x() * 9.0f + 5.0f);
    else if (random.nextBool())
        write ("chorus", x() * 6.0f);

    write ("stereoSpread", uniform (isSlow() ? 0.6f : 0.0f, stereoSpreadHigh[style]));
}

//==============================================================================
void PatchRandomiser::randomizeModulation()
{
    // Envelope 4 may sweep from one spectrum to the other; otherwise the morph
    // is free for the master LFO and the pad.
    const bool morphSweep = context.spectrumBUsed && random.nextBool();
    context.morphFree = context.spectrumBUsed && ! morphSweep;
    const bool lfoMorphWanted = context.morphFree && random.nextInt (3) < 2;

    if (morphSweep)
    {
        // The starting point and the sign of the depth go together: from B the morph starts at 1,
        // and a depth of -0.8 leads to 0.2.
        const bool fromB = random.nextBool();
        write ("morph", fromB ? 1.0f : 0.0f);

        if (isSlow())
        {
            write ("env4Attack", x() * 3.0f + 1.0f);
            write ("env4Sustain", 1.0f);
            write ("env4Release", x() * 2.0f + 1.0f);
        }
        else
        {
            write ("env4Attack", 0.001f);
            write ("env4Decay", isShort() ? x() * 1.4f + 0.1f : x() * 0.6f + 0.2f);
        }

        // Targets are written as codes, which equal the item index of the target parameters.
        write ("env4Target1", (float) modMorph);
        write ("env4Depth1", (x() * 0.4f + 0.6f) * (fromB ? -1.0f : 1.0f)); // toward the other spectrum
    }

    randomizeMasterLfo (lfoMorphWanted);
    randomizeLfo2();
    randomizeBulkMovement();
    randomizeLfo4();

    // Envelope 4 is already taken by the sweep, and an accent would overwrite its target and
    // times.
    if (! morphSweep)
        randomizeEnv4Accent();
}

void PatchRandomiser::randomizeMasterLfo (bool lfoMorphWanted)
{
    const auto& shapes = getLfoShapeNames();
    // One draw decides both the tremolo and, further down, the strength of the movement.
    const float roll = x();
    float depthA = 0.0f, depthB = 0.0f;
    bool on = false;

    if (isSlow())
    {
        static const char* const waveforms[] = { "Sine", "Triangle", "Random" };
        writeChoice ("lfoWaveform", shapes, waveforms[random.nextInt (3)]);
        write ("lfoSpeed", x() * 0.45f + 0.05f);
        depthA = x() * 0.6f + 0.3f;
        depthB = random.nextInt (3) == 0 ? -depthA : depthA;
        on = true;
    }
    else if (context.style == 1 && roll < 0.3f)
    {
        // A tremolo: every band moves together, in phase, at the same rate.
        write ("lfoSpeed", x() * 2.5f + 3.5f);
        depthA = x() * 0.3f + 0.3f;
        // Replaces the random band lists that randomizeSpectrum() made; with mixed phases or rates
        // the bands would drift apart and the level would not pulse as one.
        patch.bandLfoDepth.fill (0.5f);
        patch.bandLfoPosition.fill (0.0f);
        patch.bandLfoSpeed.fill (0.0f);
        depthB = depthA;
        on = true;
    }
    else
    {
        // Thresholds on the roll: the chance of any movement (o + l), of a strong one (h), of a clear one (l).
        struct Thresholds { float o, l, h, m; };
        // Style 1 arrives here with a roll of 0.3 or more, so m shifts it back to start at 0. For
        // style 3, a roll of 0.1 is strong (0.5 to 0.9), 0.5 is clear, 0.8 is faint, and from
        // about 0.9 there is no movement.
        const Thresholds t = context.style == 3 ? Thresholds { 0.2f, 0.7f, 0.2f, 0.0f }
                           : context.style == 1 ? Thresholds { 0.075f, 0.55f, 0.0f, 0.3f }
                                                : Thresholds { 0.1875f, 0.625f, 0.0f, 0.0f };
        const float r = roll - t.m;

        if (t.o + t.l > r)
        {
            static const char* const waveforms[] = { "Sine", "Triangle", "Random", "S&H" };
            writeChoice ("lfoWaveform", shapes, waveforms[random.nextInt (4)]);
            write ("lfoSpeed", x() * 5.5f + 0.5f);
            depthA = t.h > r ? x() * 0.4f + 0.5f
                   : t.l > r ? x() * 0.35f + 0.15f
                             : x() * 0.1f + 0.05f;
            depthB = random.nextInt (3) == 0 ? -depthA : depthA;
            on = true;
        }
    }

    float morphAmount = 0.0f;

    if (lfoMorphWanted)
    {
        morphAmount = x() * 0.3f + 0.2f;

        // Nothing has set up this LFO yet, so the morph needs a waveform and speed of its own; the
        // level depths stay 0.
        if (! on)
        {
            writeChoice ("lfoWaveform", shapes, random.nextInt (2) == 0 ? "Sine" : "Triangle");
            write ("lfoSpeed", x() * 2.8f + 0.2f);
        }
    }

    if (! context.spectrumBUsed)
        depthB = 0.0f;

    write ("lfoDepthA", depthA);
    write ("lfoDepthB", depthB);
    write ("lfoMorph", morphAmount);
    context.masterLfoUsed = on || lfoMorphWanted;
}

void PatchRandomiser::randomizeLfo2()
{
    if (context.style == 3)
    {
        // Vibrato that restarts with each note.
        write ("lfo2Speed", x() * 2.0f + 4.5f);
        write ("lfo2Mode", 1.0f); // "Per note"
        write ("lfo2Target1", (float) modPitch);
        write ("lfo2Depth1", x() * 0.1f + 0.08f);

        if (random.nextInt (4) == 0)
        {
            const float direction = sign();
            write ("lfo2Target2", (float) modTilt);
            write ("lfo2Depth2", (x() * 0.15f + 0.1f) * direction);
        }
    }
    else if (isSlow())
    {
        static constexpr int targets[] = { modOddEven, modTilt, modPan };
        const int k = random.nextInt (3);
        write ("lfo2Speed", x() * 0.25f + 0.05f);
        write ("lfo2Target1", (float) targets[k]);
        const float direction = sign();
        write ("lfo2Depth1", (x() * 0.45f + 0.25f) * direction);

        if (random.nextInt (4) == 0)
        {
            const int j = random.nextInt (2);
            // Picks one of the two other targets: k = 2 and j = 1 give (2 + 1 + 1) % 3 = 1. As j +
            // 1 is 1 or 2, the result never returns to k.
            write ("lfo2Target2", (float) targets[(k + j + 1) % 3]);
            const float depth = x() * 0.2f + 0.15f;
            write ("lfo2Depth2", depth * sign());
        }
    }
}

void PatchRandomiser::randomizeBulkMovement()
{
    if (! context.bulkOn || context.bulkPositionMoved)
        return;

    // LFO 3 drifts the Bulk continuously, whereas envelope 3 pushes it at the note start and
    // decays over 0.2 to 0.7.
    if (isSlow() && random.nextBool())
    {
        write ("lfo3Speed", x() * 0.34f + 0.06f);
        write ("lfo3Target1", (float) modBulkPosition);
        write ("lfo3Depth1", x() * 0.25f + 0.15f);
    }
    else if ((context.style == 0 || context.style == 2) && random.nextBool())
    {
        write ("env3Attack", 0.001f);
        write ("env3Decay", x() * 0.5f + 0.2f);
        write ("env3Target1", (float) modBulkPosition);
        write ("env3Depth1", x() * 0.3f + 0.25f);
    }
}

void PatchRandomiser::randomizeLfo4()
{
    if (random.nextInt (3) != 0)
        return;

    // Depth ranges differ by target; the sign is drawn separately, so pan moves by 0.2 to 0.5
    // either way.
    struct Row { int target; float low, high; };
    static constexpr Row rows[] = {
        { modPan, 0.2f, 0.5f }, { modStereo, 0.15f, 0.4f }, { modChorus, 0.05f, 0.2f },
        { modCharacter, 0.1f, 0.3f }, { modSlope, 0.08f, 0.25f }
    };
    static const char* const waveforms[] = { "Sine", "Triangle", "Random" };

    const auto& row = rows[random.nextInt (5)];
    writeChoice ("lfo4Waveform", getLfoShapeNames(), waveforms[random.nextInt (3)]);
    write ("lfo4Speed", x() * 0.25f + 0.05f);
    write ("lfo4Target1", (float) row.target);
    const float y = x();
    const float direction = sign();
    write ("lfo4Depth1", direction * (row.low + y * (row.high - row.low)));
}

void PatchRandomiser::randomizeEnv4Accent()
{
    if (! isShort() || random.nextInt (3) != 0)
        return;

    // A short blip at each note start: a pitch chirp, a drive bite or a detune smear.
    static constexpr int targets[] = { modPitch, modVoiceDrive, modDetune };
    const int v = random.nextInt (3);

    write ("env4Attack", 0.001f);
    // The pitch chirp decays in 0.02 to 0.08, far shorter than the 0.1 to 0.5 of the others; a
    // longer one would be heard as a glide.
    write ("env4Decay", v == 0 ? x() * 0.06f + 0.02f : x() * 0.4f + 0.1f);
    write ("env4Target1", (float) targets[v]);

    if (v == 0)
    {
        const float direction = sign();
        write ("env4Depth1", (x() * 0.25f + 0.2f) * direction);
    }
    else
    {
        write ("env4Depth1", v == 1 ? x() * 0.3f + 0.2f : x() * 0.2f + 0.1f);
    }
}

//==============================================================================
void PatchRandomiser::randomizeEffects()
{
    const int style = context.style;
    bool delay = false, reverb = false;

    // isSlow() always brings reverb. Otherwise style 2 never gets a delay and gets reverb in one
    // of four rolls, while the remaining styles get each in half.
    if (isSlow())
    {
        delay = random.nextInt (4) == 0;
        reverb = true;
    }
    else
    {
        delay = style != 2 && random.nextBool();
        reverb = random.nextInt (4) < (style == 2 ? 1 : 2);
    }

    if (delay)
    {
        context.delayOn = true;

        static const char* const modes[] = { "Normal", "Ping Pong", "Tape" };
        static const char* const slowTimes[] = { "1/4", "1/4.", "1/2" };
        static const char* const times[] = { "1/8", "1/8.", "1/4" };

        // The table is named before it is indexed: GCC 12 with the undefined-behaviour
        // sanitizer builds the subscript of a conditional array wrongly.
        const char* const* const delayTimes = isSlow() ? slowTimes : times;

        writeChoice ("delayMode", getDelayModeNames(), modes[random.nextInt (3)]);
        writeChoice ("delayTime", getDelaySyncNames(), delayTimes[random.nextInt (3)]);
        write ("delayFeedback", x() * 0.25f + 0.25f);
        write ("delayTone", x() * 0.3f + 0.55f);
        write ("delayLevel", isSlow() ? x() * 0.1f + 0.12f : x() * 0.15f + 0.2f);
    }

    if (reverb)
    {
        context.reverbOn = true;

        // Modes are looked up by name, so the item order may change without touching these tables,
        // but a renamed item trips the assertion in itemIndex().
        const auto& modes = getReverbModeNames();
        static const char* const slowModes[] = { "Hall", "Shimmer" };
        static const char* const tightModes[] = { "Room", "Plate", "Ducked" };
        static const char* const quickModes[] = { "Room", "Plate", "Bright", "Ducked" };
        static const char* const shortModes[] = { "Room", "Plate", "Bright" };

        if (isSlow())
            writeChoice ("reverbMode", modes, slowModes[random.nextInt (2)]);
        else if (style == 2)
            writeChoice ("reverbMode", modes, tightModes[random.nextInt (3)]);
        else if (style == 3)
            writeChoice ("reverbMode", modes, quickModes[random.nextInt (4)]);
        else
            writeChoice ("reverbMode", modes, shortModes[random.nextInt (3)]);

        write ("reverbSize", x() * 0.4f + 0.3f);
        write ("reverbDecay", x() * 0.35f + 0.3f);
        write ("reverbLevel", isSlow() ? 0.2f + x() * 0.2f : 0.2f + x() * 0.1f);
    }

    // Styles 2 and 3 get drive in half the rolls, 0 and 1 in one of five, 4 and 5 never, without a
    // draw.
    const bool drive = (style == 2 || style == 3) ? random.nextBool()
                     : style <= 1                ? random.nextInt (5) == 0
                                                 : false;
    if (drive)
    {
        context.driveOn = true;
        const auto& characters = getDriveCharacterNames();

        // The harder characters are rarer and get less amount, 0.15 to 0.35 against 0.2 to 0.5.
        if (random.nextInt (4) == 0)
        {
            static const char* const hard[] = { "Fold", "Fuzz", "Roar", "Scream" };
            writeChoice ("driveCharacter", characters, hard[random.nextInt (4)]);
            write ("driveAmount", x() * 0.2f + 0.15f);
        }
        else
        {
            static const char* const soft[] = { "Soft", "Growl" };
            writeChoice ("driveCharacter", characters, soft[random.nextInt (2)]);
            write ("driveAmount", x() * 0.3f + 0.2f);
        }

        write ("driveMix", x() * 0.3f + 0.5f);
    }

    if ((style == 0 || style == 2) && random.nextBool())
        write ("compAmount", x() * 0.2f + 0.3f);

    if (random.nextFloat() < 0.15f)
    {
        const float gain = x() * 2.0f + 1.0f;

        if (style == 2)
        {
            write ("eqLowGain", gain);
        }
        else if (style <= 1)
        {
            write ("eqHighGain", gain);
        }
        else
        {
            // n covers three cases: 0 lifts the lows, 1 lifts the highs and 2 lowers the highs, by
            // 1 to 3.
            const int n = random.nextInt (3);
            write (n == 0 ? "eqLowGain" : "eqHighGain", n == 2 ? -gain : gain);
        }
    }
}

// Writes -2 to -4 with drive, else -2 if isSlow(). It has to run after the effects step, which
// decides driveOn; other rolls leave the volume at its default.
void PatchRandomiser::trimOutput()
{
    // Drive and the slow styles' stacked reverb add level: leave headroom for the limiter.
    if (context.driveOn)
        write ("masterVolume", -(x() * 2.0f + 2.0f));
    else if (isSlow())
        write ("masterVolume", -2.0f);
}

//==============================================================================
void PatchRandomiser::randomizePerformance()
{
    // X works down a list by what the sound contains: master LFO speed, then a free morph, then
    // the Bulk position, and last a tone colour that needs no other part. A used LFO is passed
    // over in one of five rolls unless isSlow().
    int xTarget = modNone;
    float xDepth = 1.0f;

    if (context.masterLfoUsed && (isSlow() || random.nextInt (5) < 4))
    {
        xTarget = modMasterLfoSpeed;
        xDepth = random.nextInt (10) == 0 ? x() * 0.5f + 0.5f : 1.0f;
    }
    else if (context.morphFree)
    {
        xTarget = modMorph;
        xDepth = 1.0f;
    }
    else if (context.bulkOn)
    {
        xTarget = modBulkPosition;
        xDepth = x() * 0.3f + 0.3f;
    }
    else
    {
        static constexpr int colours[] = { modDetune, modChorus, modCharacter, modSlope };

        if (random.nextInt (10) == 0)
            xTarget = random.nextBool() ? modOddEven : modTilt;
        else
            xTarget = colours[random.nextInt (4)];

        xDepth = x() * 0.3f + 0.3f;
    }

    write ("performXTarget", (float) xTarget);
    write ("performXDepth", xDepth);

    // Drawn ahead of the branches, though just the bands case uses it. Moving it would shift the
    // draws that follow.
    const float d = x();
    int yTarget = modBands;
    float yDepth = 1.0f;

    // Two axes on the morph would fight, so Y takes it only when X has not.
    if (context.morphFree && xTarget != modMorph && random.nextBool())
    {
        yTarget = modMorph;
        yDepth = 1.0f;
    }
    else if (context.bulkOn && random.nextInt (10) < 3)
    {
        yTarget = modBulkHeight;
        yDepth = x() * 0.4f + 0.4f;
    }
    else
    {
        yTarget = modBands;
        yDepth = d * 0.5f + 0.5f;

        if (random.nextInt (10) == 0)
            yTarget = random.nextBool() ? modOddEven : modTilt;
    }

    write ("performYTarget", (float) yTarget);
    write ("performYDepth", yDepth);

    if (context.delayOn && random.nextBool())
    {
        write ("performXTarget2", (float) modDelayLevel);
        write ("performXDepth2", x() * 0.2f + 0.3f);
    }

    if (context.reverbOn && random.nextBool())
    {
        write ("performYTarget2", (float) modReverbLevel);
        write ("performYDepth2", x() * 0.2f + 0.3f);
    }

    if (random.nextInt (4) >= (isSlow() ? 1 : 2))
        return;

    struct Candidate { int target; float low, high; };
    std::vector<Candidate> candidates;

    if (context.bandCount < RandomPatch::numBands)
        candidates.push_back ({ modBands, 0.3f, 0.7f });
    if (context.bulkOn)
        candidates.push_back ({ modBulkHeight, 0.3f, 0.6f });
    if (context.style == 2 || context.style == 3)
        candidates.push_back ({ modVoiceDrive, 0.3f, 0.6f });

    // A roll with all 50 bands, no Bulk and a style other than 2 or 3 leaves the list empty, and
    // nextInt() needs a limit above 0.
    if (candidates.empty())
        return;

    const auto& z = candidates[(size_t) random.nextInt ((int) candidates.size())];
    write ("performZTarget", (float) z.target);
    write ("performZDepth", uniform (z.low, z.high));
    write ("performZVelocity", x() * 0.5f + 0.5f);
}

//==============================================================================
void PatchRandomiser::write (const juce::String& id, float value)
{
    // Appends without looking for an earlier entry; replay runs in order, so the last value
    // stands.
    patch.writes.push_back ({ id, value });
}

void PatchRandomiser::writeChoice (const juce::String& id, const juce::StringArray& items, const char* item)
{
    write (id, (float) itemIndex (items, item));
}

float PatchRandomiser::x()
{
    // At least 0 and below 1, so x() * 9 + 5 covers 5 up to just under 14.
    return random.nextFloat();
}

float PatchRandomiser::uniform (float low, float high)
{
    return low + x() * (high - low);
}

float PatchRandomiser::sign()
{
    return random.nextBool() ? 1.0f : -1.0f;
}

//==============================================================================
void setParameterInGesture (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);

    // NaN fails ordered comparisons and could slip through range limits, so it is stopped here. An
    // unknown ID is ignored, too.
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;

    // convertTo0to1 clamps to the range and snaps to its step.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

void randomizeProcessorPatch (TessavinAudioProcessor& processor, juce::Random& random)
{
    processor.patchWriteInProgress.exchange (true);

    // However the write ends, the pad motion and the Bass player must take their
    // references afresh and the write must be marked over, or they would stay frozen.
    const juce::ScopeGuard writeFinished { [&processor] { processor.markPatchReplaced(); } };

    // The roll writes just what it chose, so leftovers of the previous sound would show through
    // without this reset.
    processor.resetPatchParameters();

    const auto patch = PatchRandomiser (random).roll();

    for (const auto& w : patch.writes)
        setParameterInGesture (processor.parameters, w.id, w.value);

    for (int b = 0; b < RandomPatch::numBands; ++b)
    {
        const auto i = (size_t) b;

        if (patch.levelsBWritten)
            processor.setLevelB (b, patch.levelsB[i]);

        processor.setBandLfoDepth (b, patch.bandLfoDepth[i]);
        processor.setBandLfoPosition (b, patch.bandLfoPosition[i]);
        processor.setBandLfoSpeed (b, patch.bandLfoSpeed[i]);

        // Bands beyond the written count keep the depth the reset gave them. With a count of 0
        // none is touched.
        if (b < patch.spectralDepthBandsWritten)
            processor.setBandSpectralDepth (b, patch.bandSpectralDepth[i]);
    }

    processor.fxChain.resetRequested.exchange (true);
}

void TessavinAudioProcessor::randomizePatch()
{
    // JUCE's shared generator is not thread-safe, so this must not run alongside other users of it
    // on another thread.
    randomizeProcessorPatch (*this, juce::Random::getSystemRandom());
}
