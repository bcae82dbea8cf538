#pragma once

#include <array>

/**
    Second-order filter sections from the audio-EQ cookbook, run in transposed
    direct form II.

    Coefficients are designed in double precision and stored normalised by a0
    as floats; designing them allocates nothing, so they may be recomputed on
    the audio thread whenever a control moves. Transposed direct form II keeps
    only two states per channel and behaves well when coefficients change
    between samples.
*/
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    /** Normalises {b0, b1, b2, a0, a1, a2} by a0. */
    static BiquadCoefficients fromRaw (const std::array<double, 6>& raw) noexcept;

    /** Design functions; the frequency is limited to 0.45 * sampleRate so the section stays stable. */
    static BiquadCoefficients lowPass (double sampleRate, double frequency, double q) noexcept;
    static BiquadCoefficients highPass (double sampleRate, double frequency, double q) noexcept;
    static BiquadCoefficients peak (double sampleRate, double frequency, double q, double gainFactor) noexcept;
    static BiquadCoefficients lowShelf (double sampleRate, double frequency, double q, double gainFactor) noexcept;
    static BiquadCoefficients highShelf (double sampleRate, double frequency, double q, double gainFactor) noexcept;
};

/** The two states of one channel of one section. */
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    void clear() noexcept { s1 = s2 = 0.0f; }

    float process (const BiquadCoefficients& c, float x) noexcept
    {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};
