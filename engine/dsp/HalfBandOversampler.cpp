#include "engine/dsp/HalfBandOversampler.h"

#include <algorithm>
#include <vector>

void HalfBandStage::design (float transitionWidth, float stopbandDb)
{
    // The design's even-numbered coefficients form the direct path, the
    // odd-numbered the delayed one.
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                                          stopbandDb);
    const std::vector<double> designed (structure.alpha.begin(), structure.alpha.end());
    std::vector<float> alphas;
    for (size_t i = 0; i < designed.size(); i += 2)
        alphas.push_back ((float) designed[i]);
    for (size_t i = 1; i < designed.size(); i += 2)
        alphas.push_back ((float) designed[i]);

    // The first half (rounded up) is the direct path, the rest the delayed one.
    const int total = juce::jmin ((int) alphas.size(), 2 * maxSteps);
    const int direct = total - total / 2;
    *this = HalfBandStage {};
    sections = total;
    for (int k = 0; k < direct; ++k)
    {
        const float delayed = direct + k < total ? alphas[(size_t) (direct + k)] : 0.0f;
        const float lanes[4] = { alphas[(size_t) k], alphas[(size_t) k], delayed, delayed };
        std::copy (lanes, lanes + 4, alpha[k]);
    }
}

void HalfBandStage::clear() noexcept
{
    for (auto& step : state)
        std::fill (step, step + 4, 0.0f);
}

//==============================================================================
void HalfBandOversampler::prepare (int stageCount, int maxBlockSize)
{
    stages = stageCount > 1 ? 2 : 1;
    const int n = juce::jmax (1, maxBlockSize);

    // As juce::dsp::Oversampling designs them: the first stage up with 0.06
    // and -70 dB, down with 0.075 and -60 dB; the second with twice the width
    // and 8 dB less.
    upFirst.design (0.12f * 0.5f, -70.0f);
    downFirst.design (0.15f * 0.5f, -60.0f);
    upSecond.design (0.12f, -70.0f + 8.0f);
    downSecond.design (0.15f, -60.0f + 8.0f);

    twice.setSize (2, 2 * n);
    fourTimes.setSize (2, stages > 1 ? 4 * n : 1);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto* stage : { &upFirst, &upSecond, &downSecond, &downFirst })
        stage->clear();
    std::fill (std::begin (downSecondDelay), std::end (downSecondDelay), 0.0f);
    std::fill (std::begin (downFirstDelay), std::end (downFirstDelay), 0.0f);
    twice.clear();
    fourTimes.clear();
}

bool HalfBandOversampler::designedShape() const noexcept
{
    return upFirst.sections == 5 && upSecond.sections == 4 && downSecond.sections == 3 && downFirst.sections == 4;
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const float* left, const float* right, int n) noexcept
{
    if (designedShape())
        up<5, 4, 3, 4> (left, right, n);
    else
        up<0, 0, 0, 0> (left, right, n);

    auto& top = stages > 1 ? fourTimes : twice;
    return juce::dsp::AudioBlock<float> (top).getSubBlock (0, (size_t) (n * (stages > 1 ? 4 : 2)));
}

void HalfBandOversampler::processSamplesDown (float* left, float* right, int n) noexcept
{
    if (designedShape())
        down<5, 4, 3, 4> (left, right, n);
    else
        down<0, 0, 0, 0> (left, right, n);
}

template <int up1, int up2, int down2, int down1>
void HalfBandOversampler::up (const float* left, const float* right, int n) noexcept
{
    // Each input sample gives two at 2x (the direct path's, then the delayed
    // path's), each of those two at 4x.
    float* twiceLeft = twice.getWritePointer (0);
    float* twiceRight = twice.getWritePointer (1);
    HalfBandChain<up1> first (upFirst);
    if (stages == 1)
    {
        alignas (16) float lanes[4];
        for (int i = 0; i < n; ++i)
        {
            const __m128 pair = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            _mm_store_ps (lanes, first.run (_mm_movelh_ps (pair, pair)));
            twiceLeft[2 * i] = lanes[0];
            twiceRight[2 * i] = lanes[1];
            twiceLeft[2 * i + 1] = lanes[2];
            twiceRight[2 * i + 1] = lanes[3];
        }
        first.finish();
        return;
    }

    float* fourLeft = fourTimes.getWritePointer (0);
    float* fourRight = fourTimes.getWritePointer (1);
    HalfBandChain<up2> second (upSecond);
    alignas (16) float lanes[4], even[4], odd[4];
    for (int i = 0; i < n; ++i)
    {
        const __m128 pair = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
        const __m128 halves = first.run (_mm_movelh_ps (pair, pair));   // {even L, even R, odd L, odd R}
        _mm_store_ps (lanes, halves);
        twiceLeft[2 * i] = lanes[0];
        twiceRight[2 * i] = lanes[1];
        twiceLeft[2 * i + 1] = lanes[2];
        twiceRight[2 * i + 1] = lanes[3];
        _mm_store_ps (even, second.run (_mm_movelh_ps (halves, halves)));
        _mm_store_ps (odd, second.run (_mm_movehl_ps (halves, halves)));
        fourLeft[4 * i] = even[0];
        fourRight[4 * i] = even[1];
        fourLeft[4 * i + 1] = even[2];
        fourRight[4 * i + 1] = even[3];
        fourLeft[4 * i + 2] = odd[0];
        fourRight[4 * i + 2] = odd[1];
        fourLeft[4 * i + 3] = odd[2];
        fourRight[4 * i + 3] = odd[3];
    }
    first.finish();
    second.finish();
}

namespace
{
    /**
        One stage down: its direct path takes the even sample, its delayed path
        the odd one, and each output is the mean of the direct output and the
        delayed output of the pair before.
    */
    template <int sections>
    void stageDown (HalfBandStage& stage, float* delayLanes, const float* inLeft, const float* inRight,
                    float* outLeft, float* outRight, int count) noexcept
    {
        const __m128 half = _mm_set1_ps (0.5f);
        alignas (16) float lanes[4];
        HalfBandChain<sections> chain (stage);
        __m128 delay = _mm_load_ps (delayLanes);
        for (int i = 0; i < count; ++i)
        {
            const __m128 in = _mm_setr_ps (inLeft[2 * i], inRight[2 * i], inLeft[2 * i + 1], inRight[2 * i + 1]);
            const __m128 paths = chain.run (in);
            _mm_store_ps (lanes, _mm_mul_ps (_mm_add_ps (delay, paths), half));
            delay = _mm_movehl_ps (paths, paths);
            outLeft[i] = lanes[0];
            outRight[i] = lanes[1];
        }
        chain.finish();
        _mm_store_ps (delayLanes, delay);
    }
}

template <int up1, int up2, int down2, int down1>
void HalfBandOversampler::down (float* left, float* right, int n) noexcept
{
    float* twiceLeft = twice.getWritePointer (0);
    float* twiceRight = twice.getWritePointer (1);

    // 4x to 2x first, into the first stage's samples as JUCE's class does.
    if (stages > 1)
        stageDown<down2> (downSecond, downSecondDelay, fourTimes.getReadPointer (0), fourTimes.getReadPointer (1),
                          twiceLeft, twiceRight, 2 * n);
    stageDown<down1> (downFirst, downFirstDelay, twiceLeft, twiceRight, left, right, n);
}
