#pragma once

// Exponentials for the vector loops: inline arithmetic without a library call
// or a branch, so a loop that uses them runs on vectors.

#include <cstdint>
#include <cstring>

/**
    The heart of the single-precision exponentials below and in the vector
    kernels: e^x = 2^n · e^r with n the nearest whole number to x / ln 2, so
    |r| ≤ ln 2 / 2, where a degree-6 polynomial is accurate to single precision.
    Sets e^r and n; the caller scales by 2^n in its own integer type. (Results
    go through references so that vector types cross no function boundary.)
    Works on a float or on a vector of floats; x must lie within ±87. The
    constants are named apart for kernels that write the steps out with
    explicit multiply-adds.
*/
namespace FastExpSteps
{
    constexpr float log2e = 1.44269504088896341f;
    constexpr float roundingShift = 12582912.0f;   // 1.5 · 2^23: added and taken away, rounds to a whole number
    constexpr float ln2High = 0.693359375f;        // ln 2 split in two parts keeps r exact
    constexpr float ln2Low = 2.12194440e-4f;       // added back: ln2High is ln 2 + ln2Low
    constexpr float polynomial[6] { 1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                    4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f };
}

template <typename V>
[[gnu::always_inline]] inline void exponentialOfReduced (const V& x, V& n, V& p) noexcept
{
    using namespace FastExpSteps;
    n = (x * log2e + roundingShift) - roundingShift; // round to nearest
    V r = x - n * ln2High;
    r = r + n * ln2Low;

    p = r * polynomial[0] + polynomial[1];
    p = p * r + polynomial[2];
    p = p * r + polynomial[3];
    p = p * r + polynomial[4];
    p = p * r + polynomial[5];
    p = p * r * r + r + 1.0f;
}

/**
    e^x for x ≤ 0 within about one unit in the last place, 0 below −87
    (where e^x is below the smallest normal float anyway). Branch-free and
    without a library call, so loops over it vectorise.
*/
inline float exponentialOfNonPositive (float x) noexcept
{
    const float clamped = x < -87.0f ? -87.0f : (x > 0.0f ? 0.0f : x);
    float n, p;
    exponentialOfReduced (clamped, n, p);

    const std::int32_t exponentBits = ((std::int32_t) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof (scale));
    return x < -87.0f ? 0.0f : p * scale;
}

/**
    e^x in double precision for |x| ≤ 2.8, relative error below 1e-13: the
    Taylor series of e^(x/8), squared three times. Branch-free and without a
    library call, so a loop over it vectorises; rounded to float it agrees with
    the library's single-precision exponentials within one unit in the last place.
*/
inline double exponentialNearZero (double x) noexcept
{
    const double z = x * 0.125;
    double p = 1.0 / 362880.0;
    p = p * z + 1.0 / 40320.0;
    p = p * z + 1.0 / 5040.0;
    p = p * z + 1.0 / 720.0;
    p = p * z + 1.0 / 120.0;
    p = p * z + 1.0 / 24.0;
    p = p * z + 1.0 / 6.0;
    p = p * z + 0.5;
    p = p * z + 1.0;
    p = p * z + 1.0;
    p = p * p;
    p = p * p;
    return p * p;
}
