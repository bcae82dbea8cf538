// The band phase loop, included once per build by BandPhases.cpp (inside that
// build's namespace and target options).

/**
    std::round (half away from zero) without a branch, so the loop runs on
    vectors: the nearest whole number by the 2^52 shift (ties to even), a tie
    that went down raised by one. Exact: y − r is exact for whole r within ½ of
    y, and from 2^52 on every double is whole already.
*/
[[gnu::always_inline]] inline double roundHalfAway (double x) noexcept
{
    constexpr double shift = 4503599627370496.0;   // 2^52
    const double y = std::abs (x);
    double r = (y + shift) - shift;
    r += (y - r == 0.5) ? 1.0 : 0.0;
    r = y < shift ? r : y;
    return std::copysign (r, x);
}

void pull (double* __restrict phases, const float* __restrict ratios, double lfoPhase, double advance, double pull,
           int count) noexcept
{
    for (int band = 0; band < count; ++band)
    {
        const double ratio = ratios[band];
        const double q = phases[band] + advance * ratio;
        const double d = ratio * lfoPhase - q;
        phases[band] = q + (d - roundHalfAway (d)) * pull;
    }
}
