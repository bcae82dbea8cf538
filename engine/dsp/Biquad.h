#pragma once

#include <algorithm>
#include <array>

#include <emmintrin.h>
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

/**
    A cascade of 2 to 4 sections (each already loaded) run in place on two
    channels, the sections side by side in one vector per channel: section k
    in lane k takes sample t − k at step t, the output of lane k − 1 at the
    step before. Each lane computes exactly what StereoBiquad::process
    computes for its section, so the samples are those of runStereoCascade,
    but a step is one vector's arithmetic for every section: the feedback of
    one section, not the instructions of them all, sets the pace.
*/
template <int numSections>
inline void runStereoPipeline (StereoBiquad* sections, float* left, float* right, int n) noexcept
{
    static_assert (numSections >= 2 && numSections <= 4, "one lane per section");
    constexpr int last = numSections - 1;

    // Coefficients and states by lane, the lanes above the cascade zero (they
    // filter nothing and are never read back).
    alignas (16) float b0[4] {}, b1[4] {}, b2[4] {}, a1[4] {}, a2[4] {};
    alignas (16) float leftS1[4] {}, leftS2[4] {}, rightS1[4] {}, rightS2[4] {};
    for (int k = 0; k < numSections; ++k)
    {
        alignas (16) float value[4];
        const auto lane = [&value] (__m128 v, int i) { _mm_store_ps (value, v); return value[i]; };
        const auto& s = sections[k];
        b0[k] = lane (s.b0, 0);
        b1[k] = lane (s.b1, 0);
        b2[k] = lane (s.b2, 0);
        a1[k] = lane (s.a1, 0);
        a2[k] = lane (s.a2, 0);
        leftS1[k] = lane (s.s1, 0);
        rightS1[k] = lane (s.s1, 1);
        leftS2[k] = lane (s.s2, 0);
        rightS2[k] = lane (s.s2, 1);
    }
    const __m128 kb0 = _mm_load_ps (b0), kb1 = _mm_load_ps (b1), kb2 = _mm_load_ps (b2);
    const __m128 ka1 = _mm_load_ps (a1), ka2 = _mm_load_ps (a2);
    __m128 s1[2] = { _mm_load_ps (leftS1), _mm_load_ps (rightS1) };
    __m128 s2[2] = { _mm_load_ps (leftS2), _mm_load_ps (rightS2) };
    __m128 y[2] = { _mm_setzero_ps(), _mm_setzero_ps() };
    float* const channel[2] = { left, right };

    // One step: each section one sample on. At the edges (while the cascade
    // fills and empties) `valid` keeps the states of the lanes whose sample
    // lies outside the call, whose values nothing reads.
    const auto step = [&] (int t, bool edge, __m128 valid) __attribute__ ((always_inline))
    {
        for (int c = 0; c < 2; ++c)
        {
            const __m128 input = ! edge || t < n ? _mm_load_ss (channel[c] + t) : _mm_setzero_ps();
            const __m128 x = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y[c]), 4)), input);
            const __m128 out = _mm_add_ps (_mm_mul_ps (kb0, x), s1[c]);
            const __m128 nextS1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (kb1, x), _mm_mul_ps (ka1, out)), s2[c]);
            const __m128 nextS2 = _mm_sub_ps (_mm_mul_ps (kb2, x), _mm_mul_ps (ka2, out));
            y[c] = out;
            if (edge)
            {
                s1[c] = _mm_or_ps (_mm_and_ps (valid, nextS1), _mm_andnot_ps (valid, s1[c]));
                s2[c] = _mm_or_ps (_mm_and_ps (valid, nextS2), _mm_andnot_ps (valid, s2[c]));
            }
            else
            {
                s1[c] = nextS1;
                s2[c] = nextS2;
            }
            if (! edge || (t >= last && t - last < n))
                _mm_store_ss (channel[c] + t - last, _mm_shuffle_ps (out, out, _MM_SHUFFLE (last, last, last, last)));
        }
    };

    // Lane k is valid at step t where 0 <= t − k < n.
    const __m128i lanes = _mm_setr_epi32 (0, 1, 2, 3);
    const auto validAt = [&lanes, n] (int t)
    {
        return _mm_castsi128_ps (_mm_and_si128 (_mm_cmpgt_epi32 (_mm_set1_epi32 (t + 1), lanes),
                                                _mm_cmpgt_epi32 (lanes, _mm_set1_epi32 (t - n))));
    };

    const int steps = n + last;
    int t = 0;
    for (; t < std::min (last, steps); ++t)
        step (t, true, validAt (t));
    for (; t < n; ++t)
        step (t, false, __m128 {});
    for (; t < steps; ++t)
        step (t, true, validAt (t));

    // The states back to their sections, by lane.
    _mm_store_ps (leftS1, s1[0]);
    _mm_store_ps (rightS1, s1[1]);
    _mm_store_ps (leftS2, s2[0]);
    _mm_store_ps (rightS2, s2[1]);
    for (int k = 0; k < numSections; ++k)
    {
        sections[k].s1 = _mm_setr_ps (leftS1[k], rightS1[k], 0.0f, 0.0f);
        sections[k].s2 = _mm_setr_ps (leftS2[k], rightS2[k], 0.0f, 0.0f);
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
