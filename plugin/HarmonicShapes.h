#pragma once

// The harmonic shape generator: fills all 50 bands of one bands view at once,
// either with a named shape (saw, formant, bell, drawbars, octaves ...) whose
// free parameters may be drawn at random, or with a random blend of shapes and
// a smooth random curve.
//
// Everything works in view units, 0 to 1; the caller maps them onto the view's
// data (harmonic percent, Spectrum B levels, per-band LFO depth, phase and rate,
// spectral-envelope depth) and writes them. The generator keeps no state and
// draws only from the juce::Random it is handed, in a fixed order, so a seeded
// generator reproduces a pick exactly.

#include <juce_core/juce_core.h>

#include <array>

/** The six bands views of the harmonic bank; any other code behaves like an LFO Rate view. */
enum BandsView : int
{
    viewSpectrumA = 1,
    viewSpectrumB,
    viewLfoAmount,
    viewLfoPhase,
    viewLfoRate,
    viewSpectralMix
};

/** Shape ids: the position in the shape name table. */
enum ShapeId : int
{
    shapeSaw = 0,
    shapeSquare,
    shapeTriangle,
    shapeFalling,
    shapeRising,
    shapeAlternating,
    shapeWave,
    shapeMiddle,
    shapeFormant,
    shapeOrgan,
    shapeTilt,
    shapeRampUp,
    shapeRampDown,
    shapeFull,
    shapeSync,
    shapeOdd,
    shapeEven,
    shapeOff,
    shapeHalfRising,
    shapeSine,
    shapePulse,
    shapeSoftSaw,
    shapeBell,
    shapeDrawbars,
    shapeFormantStack,
    shapeFallingWave,
    shapeSame,
    shapeSpeedUp,
    shapeSlowDown,
    shapeOctaves,
    shapeTriplets,
    shapeDrift,
    numShapes
};

/** The free parameters of one shape pick; the defaults are the shapes' fixed forms. */
struct ShapeParameters
{
    int cycles = 4;                 // half-cycles of Wave and Falling Wave across the bands
    int phaseDegrees = 0;           // phase of Wave and Falling Wave
    int formantPeak = 6;            // band number of the Formant's first peak
    int formantPeak2 = 0;           // band number of its second peak, 0 for none
    float pulseWidth = 0.25f;       // width of Pulse
    int stackCount = 3;             // number of Formant Stack peaks in use
    std::array<int, 4> stackCentre { 4, 10, 18, 28 };
    std::array<float, 4> stackGain { 0.9f, 0.7f, 0.5f, 0.4f };
    std::array<float, 8> drawbar { 1.0f, 0.65f, 0.0f, 0.42f, 0.0f, 0.26f, 0.0f, 0.15f }; // bands 1, 2, 3, 4, 6, 8, 12, 16
    juce::uint32 driftSeed = 0;     // seed of Drift
    int clangCount = 2;             // number of Bell clang partials in use
    std::array<int, 4> clangBand { 13, 29, 0, 0 };
    std::array<float, 4> clangGain { 0.4f, 0.3f, 0.0f, 0.0f };
};

/** The result of a pick: one value per band in view units, and the text that names it. */
struct ShapeValues
{
    std::array<float, 50> values {};
    juce::String description;
};

/** Control points of the random curve that a blend mixes in (one segment needs four). */
using RandomCurvePoints = std::array<float, 53>;

//==============================================================================
/** The value beyond the band count of a view that has one (LFO Amount 0.5, LFO Phase 0, LFO Rate 0.5, Spectral Mix 1); 0 otherwise. */
float getViewNeutralValue (int view);

/** True for the two level views, Spectrum A and Spectrum B. */
bool isLevelView (int view);

/** The shape ids a view offers, in list order; built once and kept for the life of the module. */
const juce::Array<int>& getShapesForView (int view);

/** The shape's name; an unknown id is named "Middle". */
juce::String getShapeName (int id);

/** True for the shapes whose parameters are drawn anew on every pick. */
bool shapeHasRandomParameters (int id);

/** Draws the parameters of one pick for a view; bandCount limits the Bell's clang partials. */
ShapeParameters makeShapeParameters (int view, juce::Random& random, int bandCount);

/** The unclamped value of 0-based band `band` when `count` bands are in use. */
float shapeValue (int view, int id, int band, int count, const ShapeParameters& params);

/** shapeValue clamped to 0..1, or the view's neutral value beyond the band count (level views have none). */
float shapeValueClamped (int view, int id, int band, int count, const ShapeParameters& params);

/** A hashed value 0..1 per seed and 0-based band, the Drift shape's scatter. */
float driftHash (juce::uint32 seed, int band);

/** The shape's name with the parameters that set it apart, e.g. "Wave (1.5 cycles, 180 degrees)". */
juce::String describeShape (int id, const ShapeParameters& params);

/** One shape of the view's list, with freshly drawn parameters. */
ShapeValues makeRandomShape (int view, int bandCount, juce::Random& random);

/** A weighted mix of one or two shapes of the view's list, a random curve and sometimes a fixed tilt. */
ShapeValues makeRandomBlend (int view, int bandCount, juce::Random& random);

/** The random curve at a 0-based band: Catmull-Rom through the points, `segmentLength` bands per segment, clamped to 0..1. */
float randomCurveValue (const RandomCurvePoints& points, int band, int segmentLength);

/** "36% Saw": a whole percent, "% " and a name. */
juce::String percentLabel (int percent, const juce::String& name);
