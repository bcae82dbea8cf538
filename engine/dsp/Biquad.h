#pragma once

#include <array>

#include <xmmintrin.h>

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

/**
    One section run on both channels at once, the left channel in lane 0 of an
    SSE register and the right in lane 1.

    Each lane computes exactly what BiquadState::process computes (the same
    products and sums in the same order, and SSE rounds like scalar code), so
    a stereo cascade gives the same samples as two mono ones at half the
    arithmetic. The two channels' chains also run side by side, which matters
    more: a section's feedback makes every sample wait for the previous one.
*/
struct StereoBiquad
{
    __m128 b0, b1, b2, a1, a2;
    __m128 s1, s2;

    /** Takes a section's coefficients and its two channels' states. */
    void load (const BiquadCoefficients& c, const BiquadState& left, const BiquadState& right) noexcept
    {
        b0 = _mm_set1_ps (c.b0);
        b1 = _mm_set1_ps (c.b1);
        b2 = _mm_set1_ps (c.b2);
        a1 = _mm_set1_ps (c.a1);
        a2 = _mm_set1_ps (c.a2);
        s1 = _mm_setr_ps (left.s1, right.s1, 0.0f, 0.0f);
        s2 = _mm_setr_ps (left.s2, right.s2, 0.0f, 0.0f);
    }

    /** Hands the two channels' states back. */
    void store (BiquadState& left, BiquadState& right) const noexcept
    {
        alignas (16) float first[4], second[4];
        _mm_store_ps (first, s1);
        _mm_store_ps (second, s2);
        left = { first[0], second[0] };
        right = { first[1], second[1] };
    }

    __m128 process (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s1);
        s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2);
        s2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }
};

/**
    Runs n samples of two channels in place through a cascade of sections
    (each already loaded), sample by sample through every section, so the
    sections' feedback chains overlap.
*/
template <int numSections>
inline void runStereoCascade (StereoBiquad* sections, float* left, float* right, int n) noexcept
{
    StereoBiquad local[numSections];
    for (int k = 0; k < numSections; ++k)
        local[k] = sections[k];

    for (int i = 0; i < n; ++i)
    {
        __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
        for (int k = 0; k < numSections; ++k)
            x = local[k].process (x);
        _mm_store_ss (left + i, x);
        _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    for (int k = 0; k < numSections; ++k)
    {
        sections[k].s1 = local[k].s1;
        sections[k].s2 = local[k].s2;
    }
}

/** runStereoCascade for a count known only at run time (1 to 8 sections; 0 does nothing). */
inline void runStereoCascade (StereoBiquad* sections, int numSections, float* left, float* right, int n) noexcept
{
    switch (numSections)
    {
        case 1: runStereoCascade<1> (sections, left, right, n); break;
        case 2: runStereoCascade<2> (sections, left, right, n); break;
        case 3: runStereoCascade<3> (sections, left, right, n); break;
        case 4: runStereoCascade<4> (sections, left, right, n); break;
        case 5: runStereoCascade<5> (sections, left, right, n); break;
        case 6: runStereoCascade<6> (sections, left, right, n); break;
        case 7: runStereoCascade<7> (sections, left, right, n); break;
        case 8: runStereoCascade<8> (sections, left, right, n); break;
        default: break;
    }
}
