#pragma once

// The effect drive's curves with corners or steep knees (Growl's clips, Fold,
// Fuzz and Roar), as the mean of the curve over each oversampled step: the
// integral of the curve from the previous input to this one, over the step.
// That keeps their harmonics far above the oversampled rate from folding back.
//
// The usual way to that mean, a difference of the curve's antiderivative over
// the step, cancels: two nearly equal values whose difference is divided by a
// small step. Here each mean is written so that nothing cancels, and in single
// precision it agrees with the exact mean to a few units in the last place of
// the output, whatever the step (no fall-back for short steps is needed):
//
//  * Growl's hard clip: the clip's integral in pieces (inside the clip and
//    beyond it), each a product of lengths.
//  * Fold: a triangle is straight between its corners, so over a step with at
//    most one corner the mean is the area of two trapezoids; only steps that
//    cross two corners or more (at least half a period) take the difference of
//    the antiderivative, which then does not cancel.
//  * Roar and Fuzz: the magnitude curve's mean over a step of one sign is
//    written through ln(u)/(u − 1) and (e^y − 1)/y of quantities that are
//    exact near the step's start (the logarithm of a ratio, not a difference
//    of logarithms); a step across zero is the length-weighted sum of the means
//    from zero to each end, and a step beyond full scale adds the flat part.
//
// The loops run on whole arrays with selects instead of branches, so they
// vectorise; like the partial pass they exist once per instruction set
// (baseline, AVX2 with FMA, AVX-512) and differ only in rounding (fused
// multiply-adds).

namespace DriveCurves
{
    /** The most samples the loops take at once; longer calls run in pieces of it. */
    constexpr int maxSamples = 64;

    /**
        Fold, Roar and Fuzz over n oversampled samples in place: x[k] becomes
        the curve's mean from the input before it (x[k − 1], or `previous` for
        the first) to x[k], at the gain gain[k]. `previous` ends as the last
        input. Roar also takes its blend A' (`saturation`).
    */
    void fold (float* x, const float* gain, int n, float& previous) noexcept;
    void roar (float* x, const float* gain, int n, float& previous, float saturation) noexcept;
    void fuzz (float* x, const float* gain, int n, float& previous) noexcept;

    /**
        Growl: x[k] becomes normalise · (the hard clip's mean over the step of
        the highs at 1 + 2.5 g, plus that of the lows at 1 + 0.45 g), the lows
        being lowPass[k] and the highs x[k] − lowPass[k]. The previous high and
        low end as the last ones.
    */
    void growl (float* x, const float* lowPass, const float* gain, int n, float& previousHigh,
                float& previousLow, float normalise) noexcept;

    // One step of each, as the loops work it out in the baseline build (for tests).
    float foldMean (float x0, float x1, float g) noexcept;
    float roarMean (float x0, float x1, float g, float saturation) noexcept;
    float fuzzMean (float x0, float x1, float g) noexcept;
    float clipMean (float z0, float z1) noexcept;
}
