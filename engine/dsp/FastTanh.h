#pragma once

#include "engine/dsp/FastExp.h"

#include <cmath>

/**
    tanh for the saturators, to float precision (absolute error about 1e-7,
    the same as std::tanh's) at roughly a third of the C library's cost.

    glibc computes tanhf through expm1f, which dominates the cost of the
    oversampled drive stages. Here |x| above 9 is exactly +-1 in float, small
    |x| takes the Taylor series (where 1 - 2 / (e^2x + 1) would cancel), and the
    rest uses one expf.
*/
inline float fastTanh (float x) noexcept
{
    const float magnitude = std::abs (x);

    if (magnitude < 0.0625f)
    {
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    }

    const float result = magnitude > 9.0f ? 1.0f : 1.0f - 2.0f / (std::exp (2.0f * magnitude) + 1.0f);
    return std::copysign (result, x);
}

/**
    tanh to the same accuracy as fastTanh (absolute error about 1e-7), written
    without branches or library calls so that a loop over it runs on vectors:
    the odd Taylor series below |x| = 0.0625, (1 − e^−2|x|) / (1 + e^−2|x|)
    with the sign of x above.
*/
inline float branchFreeTanh (float x) noexcept
{
    const float x2 = x * x;
    const float series = x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));

    const float magnitude = std::abs (x);
    const float e = exponentialOfNonPositive (-2.0f * magnitude);
    const float ratio = std::copysign ((1.0f - e) / (1.0f + e), x);
    return magnitude < 0.0625f ? series : ratio;
}
