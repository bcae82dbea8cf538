#include "engine/dsp/ScreamStage.h"

#include "engine/dsp/FastTanh.h"
#include "engine/dsp/PartialKernels.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace
{
    /** What runs at 4x between the up and down stages: the two saturators and the filters between them. */
    struct Clipper
    {
        float gain, bias, offset, drive;   ///< first saturator's gain, bias and its output at rest; second's gain
        float dcCoefficient, lowPassCoefficient;
        float* state;                      ///< {dc input L, R, dc output L, R, low-pass L, R}
    };

    /**
        The 4x samples (both channels interleaved, length a multiple of 8) through
        the biased tanh, the DC blocker and the 6.5 kHz low-pass, and the second
        tanh, a piece of 16 values at a time. The two saturators have no memory
        and run as vector loops; the filters between them are a recursion from
        sample to sample, whose chain sets the pace. Each piece's first
        saturator runs a piece ahead of the filters and its second a piece
        behind, so the processor finds the saturators' arithmetic beside the
        chain, and the wide loads of the second find the recursion's narrow
        stores of a whole piece before already in the cache. Compiled once
        per instruction set with no fused multiply-add, so every build rounds each
        step alike and gives the same samples as the others.
    */
    [[gnu::always_inline]] inline void clipLoop (float* x, int length, const Clipper& c) noexcept
    {
        constexpr int piece = 16;
        const float gain = c.gain, bias = c.bias, offset = c.offset, drive = c.drive;

        __m128 dcIn = _mm_setr_ps (c.state[0], c.state[1], 0.0f, 0.0f);
        __m128 dcOut = _mm_setr_ps (c.state[2], c.state[3], 0.0f, 0.0f);
        __m128 lp = _mm_setr_ps (c.state[4], c.state[5], 0.0f, 0.0f);
        const __m128 dcCoefficientLanes = _mm_set1_ps (c.dcCoefficient);
        const __m128 lowPassLanes = _mm_set1_ps (c.lowPassCoefficient);

        const auto filter = [&] (float* y, int m)
        {
            for (int k = 0; k < m; k += 2)
            {
                const __m128 s = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (y + k)));
                dcOut = _mm_mul_ps (_mm_sub_ps (_mm_add_ps (s, dcOut), dcIn), dcCoefficientLanes);
                dcIn = s;
                lp = _mm_add_ps (lp, _mm_mul_ps (_mm_sub_ps (dcOut, lp), lowPassLanes));
                _mm_storel_pi (reinterpret_cast<__m64*> (y + k), lp);
            }
        };

        const auto saturate = [&] (float* y, int m)
        {
            for (int k = 0; k < m; ++k)
                y[k] = branchFreeTanh (gain * y[k] + bias) - offset;
        };
        const auto saturateAgain = [&] (float* y, int m)
        {
            for (int k = 0; k < m; ++k)
                y[k] = branchFreeTanh (y[k] * drive);
        };

        // Whole pieces in a pipeline: the first saturator a piece ahead of the
        // filters and the second a piece behind them, so each piece's vector
        // work runs beside the filters' chain instead of waiting on it.
        const int pieces = length / piece;
        if (pieces > 0)
            saturate (x, piece);
        for (int i = 0; i < pieces; ++i)
        {
            float* y = x + i * piece;
            if (i + 1 < pieces)
                saturate (y + piece, piece);
            filter (y, piece);
            if (i > 0)
                saturateAgain (y - piece, piece);
        }
        if (pieces > 0)
            saturateAgain (x + (pieces - 1) * piece, piece);

        if (const int start = pieces * piece; start < length)
        {
            float* y = x + start;
            const int m = length - start;
            saturate (y, m);
            filter (y, m);
            saturateAgain (y, m);
        }

        alignas (16) float lanes[3][4];
        _mm_store_ps (lanes[0], dcIn);
        _mm_store_ps (lanes[1], dcOut);
        _mm_store_ps (lanes[2], lp);
        for (int k = 0; k < 3; ++k)
        {
            c.state[2 * k] = lanes[k][0];
            c.state[2 * k + 1] = lanes[k][1];
        }
    }

    namespace baselineBuild
    {
        void clip (float* x, int length, const Clipper& c) noexcept { clipLoop (x, length, c); }
    }

#pragma GCC push_options
#pragma GCC target ("avx2")
    namespace avx2Build
    {
        void clip (float* x, int length, const Clipper& c) noexcept { clipLoop (x, length, c); }
    }
#pragma GCC pop_options

    // AVX-512 brings fused multiply-add with it; contraction stays off so the
    // samples match the other builds exactly.
#pragma GCC push_options
#pragma GCC target ("arch=x86-64-v4", "prefer-vector-width=512")
#pragma GCC optimize ("fp-contract=off")
    namespace avx512Build
    {
        void clip (float* x, int length, const Clipper& c) noexcept { clipLoop (x, length, c); }
    }
#pragma GCC pop_options

    using ClipFunction = void (*) (float*, int, const Clipper&) noexcept;

    ClipFunction chosenClip() noexcept
    {
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512: return avx512Build::clip;
            case PartialKernels::InstructionSet::avx2: return avx2Build::clip;
            case PartialKernels::InstructionSet::baseline: break;
        }
        return baselineBuild::clip;
    }
}

//==============================================================================
void ScreamStage::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    capacity = juce::jmax (1, blockSize);
    upsampled.assign ((size_t) capacity * 8, 0.0f);

    // JUCE's polyphase IIR oversampler, two stages, not the maximum-quality filters:
    // the first stage up with 0.06 and -70 dB, down with 0.075 and -60 dB; the
    // second with twice the width and 8 dB less.
    upFirst.design (0.12f * 0.5f, -70.0f);
    upSecond.design (0.12f, -70.0f + 8.0f);
    downFirst.design (0.15f * 0.5f, -60.0f);
    downSecond.design (0.15f, -60.0f + 8.0f);

    const double fs = sampleRate;
    const double fourTimesRate = 4.0 * fs;
    lowPassCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 6500.0 / fourTimesRate));
    dcCoefficient = (float) (1.0 - juce::MathConstants<double>::twoPi * 10.0 / fourTimesRate);

    // Every fixed frequency is limited to 0.45 fs inside the design functions,
    // so low sample rates cannot push a section past Nyquist.
    constexpr double shelfQ = 0.7071067811865476; // a shelf slope of 1
    postHighPass = BiquadCoefficients::highPass (fs, 90.0, shelfQ);
    lowMidPeak   = BiquadCoefficients::peak (fs, 450.0, 1.0, std::pow (10.0, -2.5 / 20.0));
    presence     = BiquadCoefficients::peak (fs, 2400.0, 1.1, std::pow (10.0, 4.0 / 20.0));
    lowPass1     = BiquadCoefficients::lowPass (fs, 5200.0, 0.5411961);
    lowPass2     = BiquadCoefficients::lowPass (fs, 5200.0, 1.306563);
    voicing = Voicing {};

    isReset = false;
    reset();
}

void ScreamStage::reset() noexcept
{
    if (isReset)
        return;

    clearFilters();
    for (auto* stage : { &upFirst, &upSecond, &downSecond, &downFirst })
        stage->clear();
    std::fill (std::begin (downSecondDelay), std::end (downSecondDelay), 0.0f);
    std::fill (std::begin (downFirstDelay), std::end (downFirstDelay), 0.0f);
    isReset = true;
}

void ScreamStage::clearFilters() noexcept
{
    channels.fill (ChannelState {});
}

float ScreamStage::stateMagnitude() const noexcept
{
    float largest = 0.0f;
    const auto include = [&largest] (float x) { largest = std::max (largest, std::abs (x)); };

    for (const auto& state : channels)
    {
        for (const auto* biquad : { &state.preHighPass, &state.prePeak, &state.postHighPass, &state.lowMidPeak,
                                    &state.presencePeak, &state.lowPass1, &state.lowPass2, &state.lowShelf,
                                    &state.highShelf })
        {
            include (biquad->s1);
            include (biquad->s2);
        }
        include (state.dcInput);
        include (state.dcOutput);
        include (state.lowPass);
    }
    return largest;
}

void ScreamStage::updateVoicing (float a, float t) noexcept
{
    if (a == voicing.amount && t == voicing.tone)
        return;

    const double fs = sampleRate;
    const auto dB = [] (double decibels) { return std::pow (10.0, decibels / 20.0); };
    constexpr double shelfQ = 0.7071067811865476;

    if (a != voicing.amount)
    {
        voicing.preHighPass = BiquadCoefficients::highPass (fs, 80.0 + 40.0 * a, 0.7071068);
        voicing.prePeak     = BiquadCoefficients::peak (fs, 950.0, 0.8, dB (3.0 + 5.0 * a));

        const float preGainDb = 30.0f * a + 8.0f;
        voicing.preGain = std::pow (10.0f, preGainDb / 20.0f);
        voicing.bias = 0.25f * a;
        voicing.biasOffset = branchFreeTanh (voicing.bias);
        voicing.drive2 = 4.5f * a + 1.5f;
        voicing.postGain = std::pow (10.0f, (2.0f - 0.55f * preGainDb) / 20.0f);
    }

    if (t != voicing.tone)
    {
        voicing.lowShelf  = BiquadCoefficients::lowShelf (fs, 350.0, shelfQ, dB (-3.0 * t));
        voicing.highShelf = BiquadCoefficients::highShelf (fs, 2500.0, shelfQ, dB (3.0 * t));
    }

    voicing.amount = a;
    voicing.tone = t;
}

void ScreamStage::process (juce::AudioBuffer<float>& buffer, int n, float amount, float toneOffset) noexcept
{
    if (n < 1 || capacity < 1 || buffer.getNumChannels() < 2 || buffer.getNumSamples() < n)
        return;

    isReset = false;
    updateVoicing (juce::jlimit (0.0f, 1.0f, amount), juce::jlimit (-1.0f, 1.0f, toneOffset));

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    for (int start = 0; start < n; start += capacity)
        processChunk (left + start, right + start, juce::jmin (capacity, n - start));
}

void ScreamStage::processChunk (float* left, float* right, int n) noexcept
{
    auto& l = channels[0];
    auto& r = channels[1];

    // The filters before the clipper (tighten, push the mids) and after it (the
    // cab voicing and the tilt), both channels side by side.
    StereoBiquad pre[2];
    pre[0].load (voicing.preHighPass, l.preHighPass, r.preHighPass);
    pre[1].load (voicing.prePeak, l.prePeak, r.prePeak);

    StereoBiquad post[7];
    post[0].load (postHighPass, l.postHighPass, r.postHighPass);
    post[1].load (lowMidPeak, l.lowMidPeak, r.lowMidPeak);
    post[2].load (presence, l.presencePeak, r.presencePeak);
    post[3].load (lowPass1, l.lowPass1, r.lowPass1);
    post[4].load (lowPass2, l.lowPass2, r.lowPass2);
    post[5].load (voicing.lowShelf, l.lowShelf, r.lowShelf);
    post[6].load (voicing.highShelf, l.highShelf, r.highShelf);

    // Up to 4x; the saturators and the filters between them; back down. The
    // oversampler's filter sizes are fixed by its design: that shape gets a
    // build with its loops unrolled, anything else the general one.
    if (upFirst.sections == 5 && upSecond.sections == 4 && downSecond.sections == 3 && downFirst.sections == 4)
        resample<5, 4, 3, 4> (left, right, n, pre, post);
    else
        resample<0, 0, 0, 0> (left, right, n, pre, post);

    pre[0].store (l.preHighPass, r.preHighPass);
    pre[1].store (l.prePeak, r.prePeak);
    post[0].store (l.postHighPass, r.postHighPass);
    post[1].store (l.lowMidPeak, r.lowMidPeak);
    post[2].store (l.presencePeak, r.presencePeak);
    post[3].store (l.lowPass1, r.lowPass1);
    post[4].store (l.lowPass2, r.lowPass2);
    post[5].store (l.lowShelf, r.lowShelf);
    post[6].store (l.highShelf, r.highShelf);
}

template <int up1, int up2, int down2, int down1>
void ScreamStage::resample (float* left, float* right, int n, StereoBiquad* preFilters, StereoBiquad* postFilters) noexcept
{
    float* x = upsampled.data();
    const int length = 8 * n;   // 4 samples per base-rate sample, two channels each

    // The filters before the clipper run in the same loop as the way up: each
    // filter's feedback makes every sample wait for the one before, and with
    // both chains in one loop the processor runs them side by side. (The filters
    // after the clipper stay a loop of their own: taken into the way down they
    // need more registers than there are.) Each sample still gets the arithmetic
    // of a loop per stage.
    //
    // Up: each input sample gives two at 2x (the two paths of the first stage),
    // each of those two at 4x. Stored as {L0, R0, L1, R1, L2, R2, L3, R3}.
    {
        StereoBiquad pre[2] = { preFilters[0], preFilters[1] };
        HalfBandChain<up1> first (upFirst);
        HalfBandChain<up2> second (upSecond);
        for (int i = 0; i < n; ++i)
        {
            __m128 filtered = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            for (auto& section : pre)
                filtered = section.process (filtered);
            const __m128 in = _mm_movelh_ps (filtered, filtered);   // {L, R, L, R}
            const __m128 twice = first.run (in);   // {even L, even R, odd L, odd R}
            _mm_store_ps (x + 8 * i, second.run (_mm_movelh_ps (twice, twice)));
            _mm_store_ps (x + 8 * i + 4, second.run (_mm_movehl_ps (twice, twice)));
        }
        first.finish();
        second.finish();
        for (int k = 0; k < 2; ++k)
        {
            preFilters[k].s1 = pre[k].s1;
            preFilters[k].s2 = pre[k].s2;
        }
    }

    {
        auto& l = channels[0];
        auto& r = channels[1];
        float state[6] = { l.dcInput, r.dcInput, l.dcOutput, r.dcOutput, l.lowPass, r.lowPass };
        const Clipper clipper { voicing.preGain, voicing.bias, voicing.biasOffset, voicing.drive2,
                                dcCoefficient, lowPassCoefficient, state };
        chosenClip() (x, length, clipper);
        l.dcInput = state[0];
        r.dcInput = state[1];
        l.dcOutput = state[2];
        r.dcOutput = state[3];
        l.lowPass = state[4];
        r.lowPass = state[5];
    }

    // Down: each stage's direct path takes the even sample, its delayed path the
    // odd one, and the output is the mean of the direct output and the delayed
    // output of the previous pair.
    {
        HalfBandChain<down2> second (downSecond);
        HalfBandChain<down1> first (downFirst);
        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 postGain = _mm_set1_ps (voicing.postGain);
        __m128 delaySecond = _mm_load_ps (downSecondDelay);
        __m128 delayFirst = _mm_load_ps (downFirstDelay);
        for (int i = 0; i < n; ++i)
        {
            const __m128 a = second.run (_mm_load_ps (x + 8 * i));
            const __m128 twiceEven = _mm_mul_ps (_mm_add_ps (delaySecond, a), half);
            const __m128 b = second.run (_mm_load_ps (x + 8 * i + 4));
            const __m128 twiceOdd = _mm_mul_ps (_mm_add_ps (_mm_movehl_ps (a, a), b), half);
            delaySecond = _mm_movehl_ps (b, b);

            const __m128 c = first.run (_mm_movelh_ps (twiceEven, twiceOdd));
            const __m128 out = _mm_mul_ps (_mm_add_ps (delayFirst, c), half);
            delayFirst = _mm_movehl_ps (c, c);

            const __m128 voiced = _mm_mul_ps (out, postGain);
            _mm_store_ss (left + i, voiced);
            _mm_store_ss (right + i, _mm_shuffle_ps (voiced, voiced, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        second.finish();
        first.finish();
        _mm_store_ps (downSecondDelay, delaySecond);
        _mm_store_ps (downFirstDelay, delayFirst);
    }

    // The cab voicing and the tilt (the level before them is applied on the way down).
    runStereoCascade<7> (postFilters, left, right, n);
    for (int i = 0; i < n; ++i)
    {
        left[i] *= 0.57f;
        right[i] *= 0.57f;
    }
}
