/*
 * Computes band heights from 0 to 1 for a set of named curves and builds random picks and blends
 * of them, each with a text that describes it. A pick starts from the shapes its view offers,
 * draws a full set of shape parameters, evaluates the curve band by band and then words the
 * description from the same parameters. Evaluation goes through the rate view's own shapes first,
 * then the fixed ramps, then the general formulas with a scaling per view. Evaluation keeps no
 * state; the caller's juce::Random is what changes, so the order of draws decides what a seed
 * produces.
 */
#include "plugin/HarmonicShapes.h"

#include "plugin/NumberText.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
    // Single-precision constants: the shapes are computed in float throughout so
    // a shape looks the same wherever it is drawn.
    constexpr float pi = 3.1415927f;
    constexpr float degreesToRadians = 0.017453292f;
    // Both random makers fill this many slots whatever band count they are given; the band count
    // sets how the curve is stretched and where the neutral value takes over.
    constexpr int numBands = 50;

    bool isOddBandNumber (int band) noexcept { return band % 2 == 0; } // band index 0 is band number 1

    // The C++ remainder takes the sign of the dividend, so -1 % 3 is -1; adding the divisor and
    // reducing again gives 2, a valid table index.
    int positiveModulo (int value, int divisor) noexcept { return ((value % divisor) + divisor) % divisor; }

    // The peak is 1 at the centre and about 0.61 one radius away; it is not scaled to unit area.
    // The radius must not be zero.
    float gaussian (float x, float centre, float radius) noexcept
    {
        const float z = (x - centre) / radius;
        return std::exp (-0.5f * z * z);
    }

    // Two formant peaks on top of a saw: the weights are solved so that the curve
    // reaches 0.9 at the first peak and 0.7 at the second, whatever their overlap.
    float formantValue (float n, const ShapeParameters& params) noexcept
    {
        const auto m = (float) params.formantPeak;
        const auto t = (float) params.formantPeak2;
        // Peaks widen as they move up the bands: a peak at band 4 has radius 1.6, one at band 20
        // has radius 4.
        const float r1 = 0.15f * m + 1.0f;
        const float r2 = 0.15f * t + 1.0f;

        // This is what the saw lacks at the peak. For a single peak at band 4 the saw gives 0.25,
        // so a is 0.65 and the sum is 0.9.
        float a = 0.9f - 1.0f / m;
        float b = 0.0f;

        if (params.formantPeak2 >= 1)
        {
            // Two conditions are solved together: a + b * overlapAtFirst must equal the first
            // peak's gap, and a * overlapAtSecond + b the second's. b has to be computed before a
            // is overwritten, as it needs the original a. Two peaks on the same band would make
            // the determinant zero; makeShapeParameters keeps them at least six bands apart.
            const float d = 0.7f - 1.0f / t;
            const float overlapAtFirst = gaussian (m, t, r2);
            const float overlapAtSecond = gaussian (t, m, r1);
            const float determinant = 1.0f - overlapAtSecond * overlapAtFirst;
            b = (d - a * overlapAtSecond) / determinant;
            a = (a - overlapAtFirst * d) / determinant;
        }

        float f = a * gaussian (n, m, r1) + 1.0f / n;

        if (params.formantPeak2 > 0)
            f += b * gaussian (n, t, r2);

        // The saw is already 1 at band 1, so the tail of a low peak pushes the sum over: a single
        // peak at band 4 gives about 1.11 there before the limit.
        return juce::jlimit (0.0f, 1.0f, f);
    }

    // The harmonic levels of a pulse wave, divided by sin(pi * width) so that band 1 is at 1. A
    // width of 0.25 gives about 0.71 at band 2 and nothing at band 4. At 0.5 the even bands vanish
    // and the odd ones follow 1 / n, as in the square shape.
    float pulseValue (float n, float width) noexcept
    {
        const float denominator = n * std::sin (pi * width);

        // A vanishing width is a single impulse: every band at full level.
        if (std::abs (denominator) < 1.0e-6f)
            return 1.0f;

        return juce::jlimit (0.0f, 1.0f, std::abs (std::sin (n * pi * width)) / denominator);
    }

    // Bands outside the fixed table and the clang list are silent. A clang gain replaces the table
    // value instead of adding to it.
    float bellValue (int bandNumber, const ShapeParameters& params) noexcept
    {
        float f = 0.0f;

        switch (bandNumber)
        {
            case 1:  f = 0.45f; break;
            case 8:  f = 0.6f;  break;
            case 16: f = 1.0f;  break;
            case 19: f = 0.75f; break;
            case 24: f = 0.3f;  break;
            case 32: f = 0.7f;  break;
            case 40: f = 0.35f; break;
            case 48: f = 0.25f; break;
            default: break;
        }

        // The clang partials sit off the bell's main series and give each pick its own colour.
        const int clangs = juce::jlimit (0, (int) params.clangBand.size(), params.clangCount);
        // The loop does not stop at a match, so the last entry wins if a band is listed twice.
        // Lists drawn by makeShapeParameters hold no duplicates.
        for (int k = 0; k < clangs; ++k)
            if (bandNumber == params.clangBand[(size_t) k])
                f = params.clangGain[(size_t) k];

        return f;
    }

    // Drawbars are stored by position, not by band number: band 6 is the fifth entry and reads
    // drawbar[4], while band 5 has no drawbar and is silent.
    float drawbarValue (int bandNumber, const ShapeParameters& params) noexcept
    {
        static constexpr std::array<int, 8> footages { 1, 2, 3, 4, 6, 8, 12, 16 };

        for (size_t k = 0; k < footages.size(); ++k)
            if (bandNumber == footages[k])
                return params.drawbar[k];

        return 0.0f;
    }

    // Peaks and saw are combined by taking the larger, not by adding, so neighbouring peaks cannot
    // pile up above their own gains and the saw remains as a floor between them.
    float formantStackValue (float n, const ShapeParameters& params) noexcept
    {
        float f = 1.0f / n;
        const int peaks = juce::jlimit (0, (int) params.stackCentre.size(), params.stackCount);

        // Just the first stackCount entries count, although makeShapeParameters fills four. A
        // centre at band 11 has a radius of 0.1 * 11 + 0.8 = 1.9.
        for (int k = 0; k < peaks; ++k)
        {
            const auto c = (float) params.stackCentre[(size_t) k];
            const float x = (n - c) / (0.1f * c + 0.8f);
            f = std::max (f, params.stackGain[(size_t) k] * std::exp (-0.5f * x * x));
        }

        return f;
    }

    // The raw shape before the view's own scaling.
    float baseShapeValue (int id, int band, float p, const ShapeParameters& params) noexcept
    {
        const int bandNumber = band + 1;
        const auto n = (float) bandNumber;
        const bool odd = isOddBandNumber (band);

        // cycles counts half-cycles across p from 0 to 1. With cycles at 2 and no phase, the wave
        // goes from 1 through 0 at the middle and back to 1. The lambda defers the cosine to the
        // shapes that use it.
        const auto wave = [&]
        {
            return 0.5f + 0.5f * std::cos (pi * (float) params.cycles * p + (float) params.phaseDegrees * degreesToRadians);
        };

        switch (id)
        {
            case shapeSaw:          return 1.0f / n;
            case shapeSquare:       return odd ? 1.0f / n : 0.0f;
            case shapeTriangle:     return odd ? 1.0f / (n * n) : 0.0f;
            case shapeFalling:      return 1.0f - p;
            case shapeRising:
            case shapeTilt:         return p;
            case shapeAlternating:
            case shapeOdd:          return odd ? 1.0f : 0.0f;
            case shapeEven:         return odd ? 0.0f : 1.0f;
            case shapeWave:         return wave();
            case shapeFallingWave:  return (1.0f - p) * wave();
            case shapeFormant:      return formantValue (n, params);
            case shapeSine:         return bandNumber == 1 ? 1.0f : 0.0f;
            case shapePulse:        return pulseValue (n, params.pulseWidth);
            // Falls as n to the power 1.5, between saw and triangle: at band 4 it gives 0.125,
            // against 0.25 and 0.0625.
            case shapeSoftSaw:      return 1.0f / (n * std::sqrt (n));
            case shapeBell:         return bellValue (bandNumber, params);
            case shapeDrawbars:     return drawbarValue (bandNumber, params);
            case shapeFormantStack: return formantStackValue (n, params);

            case shapeOrgan:
                switch (bandNumber)
                {
                    case 1:  return 1.0f;
                    case 2:  return 0.65f;
                    case 4:  return 0.42f;
                    case 8:  return 0.26f;
                    // Bands without a pipe of their own get a faint floor instead of silence,
                    // about 0.017 at band 9.
                    default: return 0.05f / std::sqrt (n);
                }

            default:                return 0.5f; // Middle, unknown ids and the rate-only shapes elsewhere
        }
    }

    // Shapes that only the LFO Rate view knows; they are rate offsets around "no offset".
    bool rateViewValue (int id, int band, float p, const ShapeParameters& params, float& result) noexcept
    {
        // True means the result is final and shapeValue returns it without further scaling; false
        // leaves the result untouched and lets the common shapes handle the id. Alternating has to
        // be caught here, since the common version would give 1 and 0 where this view needs 0.5
        // and 1.
        switch (id)
        {
            case shapeAlternating: result = isOddBandNumber (band) ? 0.5f : 1.0f; return true;
            case shapeSame:        result = 0.5f; return true;
            // Speed Up climbs from 0.5 to 1 over the bands and Slow Down drops from 0.5 to 0, so
            // both begin at no offset on the first band.
            case shapeSpeedUp:     result = 0.5f + p / 2.0f; return true;
            case shapeSlowDown:    result = 0.5f - p / 2.0f; return true;

            case shapeOctaves:
            {
                // The three steps repeat over the bands: band index 4 gives 4 % 3 = 1 and so 0.5.
                static constexpr std::array<float, 3> steps { 0.0f, 0.5f, 1.0f };
                result = steps[(size_t) positiveModulo (band, 3)];
                return true;
            }

            case shapeTriplets:
            {
                static constexpr std::array<float, 3> steps { 0.5f, 0.7925f, 1.0f };
                result = steps[(size_t) positiveModulo (band, 3)];
                return true;
            }

            case shapeDrift:
                // A small scatter around no offset, so bands drift apart slowly; band 1 stays the reference.
                result = band == 0 ? 0.5f : 0.5f + 0.06f * (driftHash (params.driftSeed, band) - 0.5f);
                return true;

            default:
                return false;
        }
    }

    // Largest-remainder rounding: whole percentages that always add up to 100.
    // Rounding each weight on its own can give 99 or 101 for three or four parts.
    std::vector<int> percentagesOf (const std::vector<float>& weights)
    {
        std::vector<int> percent (weights.size());
        std::vector<double> remainder (weights.size());
        int total = 0;

        for (size_t k = 0; k < weights.size(); ++k)
        {
            // The weights are expected to add up to about 1. Three weights of one third each give
            // 33 with a remainder near 0.33, a total of 99, and one point left to hand out.
            const double exact = 100.0 * (double) juce::jlimit (0.0f, 1.0f, weights[k]);
            percent[k] = (int) std::floor (exact);
            remainder[k] = exact - percent[k];
            total += percent[k];
        }

        std::vector<size_t> order (weights.size());
        std::iota (order.begin(), order.end(), size_t { 0 });
        // Stable sorting gives ties to the earlier part, so equal thirds come out as 34, 33, 33
        // and the same weights give the same label each time.
        std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return remainder[a] > remainder[b]; });

        // A part gains at most one point, and the limit keeps the index inside the order list,
        // also for an empty one. If the total is already above 100, nothing is taken away.
        const int missing = juce::jlimit (0, (int) weights.size(), 100 - total);
        for (int k = 0; k < missing; ++k)
            ++percent[order[(size_t) k]];

        return percent;
    }

    // The caller must keep count within the array behind the pointer; describeShape limits it
    // first. A count of 0 gives an empty text.
    juce::String joinNumbers (const int* values, int count)
    {
        juce::StringArray texts;
        for (int k = 0; k < count; ++k)
            texts.add (juce::String (values[k]));
        return texts.joinIntoString (", ");
    }
}

//==============================================================================
float getViewNeutralValue (int view)
{
    // Outside the level views, bands at or above the band count are set to this value, so they
    // have no effect there. Views not listed get 0.
    switch (view)
    {
        case viewLfoAmount:   return 0.5f;  // no movement
        case viewLfoPhase:    return 0.0f;
        case viewLfoRate:     return 0.5f;  // no rate offset
        case viewSpectralMix: return 1.0f;  // full spectral envelope
        default:              return 0.0f;
    }
}

// The answer changes more than scaling: level views skip the phase draw, take the extra draws for
// pulse, stack, drawbars and bell, and let shapes run on past the band count.
bool isLevelView (int view)
{
    return view == viewSpectrumA || view == viewSpectrumB;
}

// The lists are built once, on first use, and the returned reference stays valid afterwards. The
// random makers pick by position, so reordering or extending a list changes what an existing seed
// yields. Each list needs at least two entries, because makeRandomBlend draws from size - 1. Any
// view without a case gets the rate list.
const juce::Array<int>& getShapesForView (int view)
{
    static const juce::Array<int> levels { shapeSaw, shapeSquare, shapeTriangle, shapeFalling, shapeFormant,
                                           shapeAlternating, shapeWave, shapeFallingWave, shapeOrgan, shapeMiddle,
                                           shapeSine, shapeSoftSaw, shapePulse, shapeBell, shapeDrawbars,
                                           shapeFormantStack };
    static const juce::Array<int> lfoAmount { shapeSaw, shapeSquare, shapeTilt, shapeRampUp, shapeRampDown,
                                              shapeAlternating, shapeWave, shapeFull, shapeMiddle };
    static const juce::Array<int> lfoPhase { shapeFalling, shapeRising, shapeAlternating, shapeWave, shapeSync };
    static const juce::Array<int> spectralMix { shapeFull, shapeOff, shapeMiddle, shapeRising, shapeHalfRising,
                                                shapeOdd, shapeEven };
    static const juce::Array<int> lfoRate { shapeSame, shapeRising, shapeFalling, shapeSpeedUp, shapeSlowDown,
                                            shapeAlternating, shapeOctaves, shapeTriplets, shapeWave, shapeDrift };

    switch (view)
    {
        case viewSpectrumA:
        case viewSpectrumB:   return levels;
        case viewLfoAmount:   return lfoAmount;
        case viewLfoPhase:    return lfoPhase;
        case viewSpectralMix: return spectralMix;
        default:              return lfoRate;
    }
}

juce::String getShapeName (int id)
{
    // The id is the index, so the order must match the values of the shape ids. Too many names
    // fail to compile, but too few leave null pointers at the end.
    static const char* const names[numShapes] = {
        "Saw", "Square", "Triangle", "Falling", "Rising", "Alternating", "Wave", "Middle",
        "Formant", "Organ", "Tilt", "Ramp Up", "Ramp Down", "Full", "Sync", "Odd",
        "Even", "Off", "Half Rising", "Sine", "Pulse", "Soft Saw", "Bell", "Drawbars",
        "Formant Stack", "Falling Wave", "Same", "Speed Up", "Slow Down", "Octaves", "Triplets", "Drift"
    };

    // This matches baseShapeValue, which draws an unknown id as a flat 0.5, so curve and name
    // agree.
    if (id < 0 || id >= numShapes)
        return "Middle";

    return names[id];
}

// These are the shapes whose formulas read ShapeParameters. A new shape that reads them belongs
// here too, or callers are told that fresh parameters would not alter it.
bool shapeHasRandomParameters (int id)
{
    switch (id)
    {
        case shapeWave:
        case shapeFormant:
        case shapePulse:
        case shapeBell:
        case shapeDrawbars:
        case shapeFormantStack:
        case shapeFallingWave:
        case shapeDrift:
            return true;

        default:
            return false;
    }
}

// Parameters are drawn without knowing which shape will use them, so the chosen id does not affect
// the draws. Fields that a branch does not set keep the defaults of ShapeParameters.
ShapeParameters makeShapeParameters (int view, juce::Random& random, int bandCount)
{
    // The draws are taken in a fixed order so that one seed always gives one pick.
    ShapeParameters params;

    static constexpr std::array<int, 4> cycleChoices { 2, 3, 4, 6 };
    // In half-cycles, so these stand for 1, 1.5, 2 and 3 full cycles.
    params.cycles = cycleChoices[(size_t) random.nextInt (4)];
    params.driftSeed = (juce::uint32) random.nextInt();

    if (! isLevelView (view))
    {
        static constexpr std::array<int, 3> phaseChoices { 0, 90, 180 };
        params.phaseDegrees = phaseChoices[(size_t) random.nextInt (3)];
    }

    // Half of the picks have two peaks. About 35 percent have one low peak at bands 4 to 12, and
    // about 15 percent one at bands 13 to 20. Both single-peak branches leave formantPeak2 at its
    // default, and formantValue and describeShape tell the cases apart by whether it is above
    // zero.
    if (! random.nextBool())
    {
        // Two peaks: a low one and a second at least six bands above it.
        const int d = random.nextInt (5);
        // The shared d moves both peaks together: the first falls on bands 4 to 8 and the second 6
        // to 14 bands higher.
        params.formantPeak = d + 4;
        params.formantPeak2 = d + random.nextInt (9) + 10;
    }
    else if (random.nextFloat() < 0.7f)
    {
        params.formantPeak = random.nextInt (9) + 4;
    }
    else
    {
        params.formantPeak = random.nextInt (8) + 13;
    }

    // The remaining shapes are offered in the level views only.
    if (! isLevelView (view))
        return params;

    // Widths run from 0.1 to just under 0.45, which keeps the sine in pulseValue's denominator
    // well above zero and stays short of the square wave at 0.5.
    params.pulseWidth = random.nextFloat() * 0.35f + 0.1f;
    params.stackCount = random.nextInt (2) + 3;

    for (int k = 0; k < 4; ++k)
    {
        // The centres fall in separate ranges, 3 to 8, 11 to 16, 19 to 24 and 27 to 32, so they
        // rise with k and cannot coincide. All four are drawn even when stackCount is 3, so the
        // number of draws here does not depend on it.
        params.stackCentre[(size_t) k] = random.nextInt (6) + 8 * k + 3;
        params.stackGain[(size_t) k] = random.nextFloat() * 0.5f + 0.45f;
    }

    // Half of the drawbars are silent on average, and the others get a lower ceiling the higher
    // they sit: at k = 4 the divisor is the square root of 2, so the limit drops from 0.9 to about
    // 0.64.
    for (int k = 0; k < 8; ++k)
        params.drawbar[(size_t) k] = random.nextBool() ? 0.0f
                                                       : (random.nextFloat() * 0.65f + 0.25f) / std::sqrt (1.0f + 0.25f * (float) k);

    // The fundamental, octave and second octave always sound, like an organ's main drawbars.
    params.drawbar[0] = 1.0f;
    // These assignments replace what the loop drew for the same slots; the loop's draws still
    // advance the generator. Slot 1 ends up between 0.45 and 0.85, slot 3 between 0.3 and 0.7.
    params.drawbar[1] = random.nextFloat() * 0.4f + 0.45f;
    params.drawbar[3] = random.nextFloat() * 0.4f + 0.3f;

    // Clang partials: inharmonic-sounding prime bands, only those inside the band count.
    juce::Array<int> candidates;
    for (int band : { 11, 13, 23, 29, 37, 43 })
        if (band <= bandCount)
            candidates.add (band);

    // Two to four clangs are wanted, but no more than there are candidates. With 20 bands only 11
    // and 13 qualify, and below 11 bands n is 0 and the steps that follow do nothing.
    const int n = std::min (candidates.size(), random.nextInt (3) + 2);

    for (int k = 0; k < n; ++k)
    {
        // Removing the pick from the candidates rules out duplicates.
        const int pick = random.nextInt (candidates.size());
        params.clangBand[(size_t) k] = candidates.removeAndReturn (pick);
    }

    // Sorting comes before the gains are drawn, so that the falling ceiling follows band order.
    // Only the first n entries are sorted; the rest are unused.
    std::sort (params.clangBand.begin(), params.clangBand.begin() + n);

    // The ceiling starts at 0.45 and shrinks by a fifth per clang, reaching about 0.23 for the
    // fourth.
    for (int k = 0; k < n; ++k)
        params.clangGain[(size_t) k] = (random.nextFloat() * 0.2f + 0.25f) * std::pow (0.8f, (float) k);

    params.clangCount = n;
    return params;
}

// The result is finite but not limited to 0..1; shapeValueClamped and the blend do the limiting.
float shapeValue (int view, int id, int band, int count, const ShapeParameters& params)
{
    // p runs from 0 at the first band to 1 at the last one within count. Past count it exceeds 1:
    // with a count of 11, band index 20 gives 2, and the falling shape becomes -1. Counts below 2
    // use 0, which avoids dividing by zero.
    const float p = count >= 2 ? (float) band / (float) (count - 1) : 0.0f;

    if (view == viewLfoRate)
    {
        float result = 0.0f;
        if (rateViewValue (id, band, p, params, result))
            return result;
    }

    // These shapes already stand at their final height, so they return before the scaling that
    // follows.
    switch (id)
    {
        case shapeRampUp:
        case shapeHalfRising: return 0.5f + p / 2.0f;
        case shapeRampDown:   return 1.0f - p / 2.0f;
        case shapeFull:       return 1.0f;
        case shapeSync:
        case shapeOff:        return 0.0f;
        default:              break;
    }

    const float f = baseShapeValue (id, band, p, params);
    float result = f;

    if (view == viewLfoPhase)
    {
        // Phases are spread over one cycle; a band count below 1 counts as 1.
        const auto phaseCount = (float) std::max (1, count);

        // The general formulas would reach 1, which on a cycle is the same phase as 0, so these
        // two are spaced by count instead. With 8 bands, Falling goes from 0.875 down to 0 and
        // Rising from 0 up to 0.875. Other shapes are halved, which puts Alternating at 0 and 0.5,
        // half a cycle apart.
        if (id == shapeFalling)
            result = 1.0f - (float) (band + 1) / phaseCount;
        else if (id == shapeRising)
            result = (float) band / phaseCount;
        else
            result = f / 2.0f;
    }
    else if (view == viewLfoAmount || view == viewLfoRate)
    {
        // The harmonic series shapes sit above "no movement" / "no offset".
        if (id == shapeSaw || id == shapeSquare || id == shapeTriangle)
            result = 0.5f + f / 2.0f;
    }

    // Hand-made parameters (a zero formant peak) must never put a non-finite value into a band.
    return std::isfinite (result) ? result : 0.0f;
}

float shapeValueClamped (int view, int id, int band, int count, const ShapeParameters& params)
{
    // In a level view with a count of 10, Saw still gives 1/21 at band index 20; in the LFO amount
    // view the same band gets 0.5.
    if (band >= count && ! isLevelView (view))
        return getViewNeutralValue (view);

    return juce::jlimit (0.0f, 1.0f, shapeValue (view, id, band, count, params));
}

// The same seed and band give the same number, so a drift pattern can be redrawn from its seed
// alone. Arithmetic is unsigned on purpose, since wrapping is then well defined. rateViewValue
// turns the result into an offset value between 0.47 and 0.53. Changing a constant or a step
// reshuffles the pattern of each existing seed.
float driftHash (juce::uint32 seed, int band)
{
    juce::uint32 h = seed - (juce::uint32) (band + 1) * 1640531527u;
    h ^= h >> 16;
    h *= 2146121005u;
    h ^= h >> 15;
    h *= 2221713035u;
    h ^= h >> 16;
    // Scales 32 bits down to 0..1. Float keeps 24 significant bits, so the largest hashes round up
    // to exactly 1.
    return (float) h * 0x1p-32f;
}

// Must be given the parameters the curve was computed with, or the text will not fit the drawing.
// Shapes without details to show return the bare name.
juce::String describeShape (int id, const ShapeParameters& params)
{
    auto text = getShapeName (id);

    switch (id)
    {
        case shapeWave:
        case shapeFallingWave:
        {
            // Cycles are counted in half-cycles; an odd count shows the half.
            const auto fullCycles = params.cycles % 2 == 0 ? juce::String (params.cycles / 2)
                                                           : formatFixed (params.cycles / 2.0, 1);
            // The singular is used for exactly one full cycle, which is two half-cycles; three
            // half-cycles are worded as 1.5 cycles.
            text << " (" << fullCycles << (params.cycles == 2 ? " cycle, " : " cycles, ")
                 << params.phaseDegrees << " degrees)";
            break;
        }

        case shapeFormant:
            if (params.formantPeak2 > 0)
                text << " (bands " << params.formantPeak << ", " << params.formantPeak2 << ")";
            else
                text << " (band " << params.formantPeak << ")";
            break;

        case shapePulse:
            text << " (width " << (int) std::lround (params.pulseWidth * 100.0f) << "%)";
            break;

        case shapeBell:
        {
            // The same limit as in bellValue, so the text lists exactly the clangs that are used.
            const int clangs = juce::jlimit (0, (int) params.clangBand.size(), params.clangCount);
            if (clangs >= 1)
                text << " (clang " << joinNumbers (params.clangBand.data(), clangs) << ")";
            break;
        }

        case shapeFormantStack:
        {
            // Mirrors the limit in formantStackValue; with stackCount at 3 the fourth centre,
            // though drawn, is not listed.
            const int peaks = juce::jlimit (0, (int) params.stackCentre.size(), params.stackCount);
            text << " (bands " << joinNumbers (params.stackCentre.data(), peaks) << ")";
            break;
        }

        default:
            break;
    }

    return text;
}

// The shape is drawn before its parameters; swapping the two would change the result of every
// seed.
ShapeValues makeRandomShape (int view, int bandCount, juce::Random& random)
{
    const auto& shapes = getShapesForView (view);
    const int id = shapes[random.nextInt (shapes.size())];
    const auto params = makeShapeParameters (view, random, bandCount);

    ShapeValues result;
    for (int i = 0; i < numBands; ++i)
        result.values[(size_t) i] = shapeValueClamped (view, id, i, bandCount, params);

    result.description = describeShape (id, params);
    return result;
}

// Mixes one or two shapes from the view's list with a smooth random curve, and may lay a tilt
// under the whole. The draws, including some whose result goes unused, happen in a fixed sequence
// that a seed depends on.
ShapeValues makeRandomBlend (int view, int bandCount, juce::Random& random)
{
    const auto& shapes = getShapesForView (view);
    const int size = shapes.size();

    const int primaryIndex = random.nextInt (size);
    const int primary = shapes[primaryIndex];
    // Without a second shape, this weight stands and the random curve takes the rest, so 0.3 here
    // leaves 0.7 for the curve.
    float primaryWeight = random.nextFloat();
    float secondWeight = 0.0f;
    int second = -1;

    if (random.nextBool())
    {
        // Steps 1 to size - 1 places on from the primary and wraps around, so it cannot land on
        // the primary again. With 5 shapes and primary index 3, the candidates are 4, 0, 1 and 2.
        second = shapes[(random.nextInt (size - 1) + primaryIndex + 1) % size];
        const float f1 = random.nextFloat();
        const float f2 = random.nextFloat();
        const float f3 = random.nextFloat();
        // The floor prevents a division by zero if all three draws are 0. Draws of 0.2, 0.6 and
        // 0.4 become weights of about 0.17, 0.5 and 0.33, the last one going to the curve.
        const float sum = std::max (f1 + f2 + f3, 0.001f);
        primaryWeight = f1 / sum;
        secondWeight = f2 / sum;
    }

    const float curveWeight = 1.0f - primaryWeight - secondWeight;

    // Each shape has its own parameters, so two waves in one blend may differ in cycles. The
    // second set is drawn even when there is no second shape.
    const auto primaryParams = makeShapeParameters (view, random, bandCount);
    const auto secondParams = makeShapeParameters (view, random, bandCount);

    const int segmentLength = random.nextInt (8) + 1;
    RandomCurvePoints points {};
    for (auto& point : points)
        point = random.nextFloat();

    // A fixed tilt may be laid under the mix so random spectra still fall or rise overall.
    const bool third = view != viewLfoPhase && view != viewLfoRate && random.nextBool();
    // keep is the share of the mix and at least 0.5, so the tilt never outweighs it. Without a
    // tilt it is 1, which cancels the third term in the loop below although its shape is still
    // evaluated.
    const int thirdShape = view == viewSpectralMix ? shapeRising : (random.nextBool() ? shapeSaw : shapeFalling);
    const float keep = third ? random.nextFloat() * 0.5f + 0.5f : 1.0f;

    ShapeValues result;

    for (int i = 0; i < numBands; ++i)
    {
        auto& value = result.values[(size_t) i];

        if (i >= bandCount && ! isLevelView (view))
        {
            value = getViewNeutralValue (view);
            continue;
        }

        // The parts are added unclamped and limited once at the end, so a part outside 0..1 past
        // the band count can still be offset by the others.
        float g = shapeValue (view, primary, i, bandCount, primaryParams) * primaryWeight
                + randomCurveValue (points, i, segmentLength) * curveWeight;

        if (second >= 0)
            g += shapeValue (view, second, i, bandCount, secondParams) * secondWeight;

        value = juce::jlimit (0.0f, 1.0f, shapeValue (view, thirdShape, i, bandCount, primaryParams) * (1.0f - keep) + g * keep);
    }

    // The draw is made in every view, but it changes nothing in the phase, rate and spectral mix
    // views. The description does not mention a pinned band.
    if (random.nextBool())
    {
        // Now and then the fundamental is pinned: full level, or no LFO movement.
        if (isLevelView (view))
            result.values[0] = 1.0f;
        else if (view == viewLfoAmount)
            result.values[0] = 0.5f;
    }

    // Weights and names are filled in step, since the labels pair them by index. The weights again
    // add up to 1, as percentagesOf expects: keep 0.8 with 0.5, 0.2 and 0.3 gives 40, 16 and 24
    // percent, and the tilt gets the remaining 20.
    std::vector<float> weights { keep * primaryWeight };
    juce::StringArray names { getShapeName (primary) };

    if (second >= 0)
    {
        weights.push_back (keep * secondWeight);
        names.add (getShapeName (second));
    }

    weights.push_back (keep * curveWeight);
    names.add ("random");

    if (third)
    {
        weights.push_back (1.0f - keep);
        names.add (getShapeName (thirdShape));
    }

    const auto percent = percentagesOf (weights);
    juce::StringArray items;
    for (size_t k = 0; k < percent.size(); ++k)
        items.add (percentLabel (percent[k], names[(int) k]));

    result.description = items.joinIntoString (", ");
    return result;
}

// Runs a Catmull-Rom spline through the random points, so neighbouring bands change smoothly. The
// curve meets points[j + 1] at the start of a segment and heads for points[j + 2], where the next
// segment takes over without a jump.
float randomCurveValue (const RandomCurvePoints& points, int band, int segmentLength)
{
    const int length = std::max (1, segmentLength);
    // A segment reads four consecutive points, so the last one may start no later than four from
    // the end.
    const int lastSegment = (int) points.size() - 4;
    // With a length of 5, band 13 falls in segment 2 at u = 0.6. Bands past the last segment
    // repeat it, because j stops there while u goes on cycling.
    const int j = juce::jlimit (0, lastSegment, band / length);
    const float u = (float) (band % length) / (float) length;

    const float c0 = points[(size_t) j];
    const float c1 = points[(size_t) j + 1];
    const float c2 = points[(size_t) j + 2];
    const float c3 = points[(size_t) j + 3];

    const float curve = 0.5f * (2.0f * c1
                                + (c2 - c0) * u
                                + (2.0f * c0 - 5.0f * c1 + 4.0f * c2 - c3) * u * u
                                + (3.0f * (c1 - c2) + c3 - c0) * u * u * u);

    // The spline can overshoot its points: 0, 1, 1, 0 gives 1.125 halfway through the segment.
    return juce::jlimit (0.0f, 1.0f, curve);
}

juce::String percentLabel (int percent, const juce::String& name)
{
    return juce::String (percent) + "% " + name;
}
