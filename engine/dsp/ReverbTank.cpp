/*
 * Runs a stereo reverb of sixteen parallel combs, eight a side, followed by four all-passes in
 * series on each side. processStereo cuts a block into stretches no longer than the shortest comb,
 * so whatever a comb reads in a stretch was written before it began, and the work can go through
 * vector loops. Those loops come from a table of function pointers, one table per instruction set,
 * chosen at each call. The rings' indices, the combs' filter states in last and the gliding
 * parameters carry over from one stretch to the next. setSampleRate sizes the rings and sets the
 * stretch limit, so it has to run before any processing; the constructor sees to that.
 */
#include "engine/dsp/ReverbTank.h"

#include "engine/dsp/PartialKernels.h"
#include "engine/dsp/RingPrefetch.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

#if ! (defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
 #error "The reverb tank's loops are written for GCC on x86 (SSE2, and AVX2 chosen at run time)."
#endif

/** One build's stretch loops (ReverbTankBody.inl). */
struct ReverbTankKernels::Functions
{
    void (*feedInput) (const float*, const float*, float*, float, int) noexcept;
    // Fills the second array from the damping values; the steady path passes 1 - damping as a
    // single number instead.
    void (*undampedFrom) (const float*, float*, int) noexcept;
    // Takes the runs as const and writes only the two sums, so it can read the combs' old contents
    // before they are replaced.
    void (*sumCombs) (const float* const*, float*, float*, int) noexcept;
    // Works on the runs in place and updates one filter state per comb. The three numbers stand in
    // the same order as the arrays of runCombsMoving: undamped, damping, feedback.
    void (*runCombsSteady) (float* const*, float*, const float*, float, float, float, int) noexcept;
    void (*runCombsMoving) (float* const*, float*, const float*, const float*, const float*, const float*,
                            int) noexcept;
    // Changes both arrays, the ring's run and the samples. The caller keeps the run within the
    // ring.
    void (*runAllPass) (float*, float*, int) noexcept;
    // Writes the result over left and right, which still hold the dry input when it is called.
    void (*mixSteady) (float*, float*, const float*, const float*, float, float, float, int) noexcept;
    void (*mixMoving) (float*, float*, const float*, const float*, const float*, const float*, const float*,
                       int) noexcept;
};

namespace
{
    // Combs per side. In combs, entries 0 to 7 are the left side and 8 to 15 the right; the tuning
    // table in setSampleRate needs this many entries.
    constexpr int numCombs = 8;

    // The same loops once per build. Every product is rounded on its own, so
    // both give the same bits: AVX2 here brings no FMA, and contraction is
    // off besides. The AVX-512 build runs the AVX2 loops: sixteen combs in one
    // vector would put them all on one chain of recursions, which waits longer
    // than two side by side.
    namespace baselineBuild
    {
        /** Four lanes (SSE2): the sixteen combs in four vectors. */
        struct Lanes
        {
            using Vector = __m128;
            static constexpr int width = 4;

            // The unaligned form is needed because a run inside a ring starts wherever its index
            // stands, at any float.
            [[gnu::always_inline]] static Vector load (const float* from) noexcept { return _mm_loadu_ps (from); }
            [[gnu::always_inline]] static void store (float* to, Vector x) noexcept { _mm_storeu_ps (to, x); }
            [[gnu::always_inline]] static Vector splat (float x) noexcept { return _mm_set1_ps (x); }
            [[gnu::always_inline]] static Vector add (Vector a, Vector b) noexcept { return _mm_add_ps (a, b); }
            [[gnu::always_inline]] static Vector sub (Vector a, Vector b) noexcept { return _mm_sub_ps (a, b); }
            [[gnu::always_inline]] static Vector mul (Vector a, Vector b) noexcept { return _mm_mul_ps (a, b); }

            // Swaps rows and columns in place; rows must point at width vectors.
            [[gnu::always_inline]] static void transpose (Vector* rows) noexcept
            {
                _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
            }
        };

#include "engine/dsp/ReverbTankBody.inl"
    }

#pragma GCC push_options
#pragma GCC target ("avx2")
#pragma GCC optimize ("fp-contract=off")
    namespace avx2Build
    {
        /** Eight lanes (AVX): the sixteen combs in two vectors, each side's eight in one. */
        struct Lanes
        {
            using Vector = __m256;
            static constexpr int width = 8;

            [[gnu::always_inline]] static Vector load (const float* from) noexcept { return _mm256_loadu_ps (from); }
            [[gnu::always_inline]] static void store (float* to, Vector x) noexcept { _mm256_storeu_ps (to, x); }
            [[gnu::always_inline]] static Vector splat (float x) noexcept { return _mm256_set1_ps (x); }
            [[gnu::always_inline]] static Vector add (Vector a, Vector b) noexcept { return _mm256_add_ps (a, b); }
            [[gnu::always_inline]] static Vector sub (Vector a, Vector b) noexcept { return _mm256_sub_ps (a, b); }
            [[gnu::always_inline]] static Vector mul (Vector a, Vector b) noexcept { return _mm256_mul_ps (a, b); }

            [[gnu::always_inline]] static void transpose (Vector* rows) noexcept
            {
                // Pairs interleaved, then quadruples, then the 128-bit halves swapped across.
                const Vector t0 = _mm256_unpacklo_ps (rows[0], rows[1]), t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
                const Vector t2 = _mm256_unpacklo_ps (rows[2], rows[3]), t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
                const Vector t4 = _mm256_unpacklo_ps (rows[4], rows[5]), t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
                const Vector t6 = _mm256_unpacklo_ps (rows[6], rows[7]), t7 = _mm256_unpackhi_ps (rows[6], rows[7]);
                // With rows a to h, t0 holds a0 b0 a1 b1 in its low half and t2 holds c0 d0 c1 d1,
                // so u0 becomes a0 b0 c0 d0, with a4 b4 c4 d4 in the high half.
                const Vector u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
                const Vector u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
                const Vector u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
                const Vector u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
                const Vector u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
                const Vector u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
                const Vector u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
                const Vector u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
                // Joins the low halves of u0 and u4 into a0 to h0. Overwriting the rows is fine
                // from here on, as all eight have been read into the t vectors.
                rows[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
                rows[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
                rows[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
                rows[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
                // 0x31 takes the high halves instead, which hold columns 4 to 7.
                rows[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
                rows[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
                rows[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
                rows[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
            }
        };

#include "engine/dsp/ReverbTankBody.inl"
    }
#pragma GCC pop_options

    // AVX-512 shares the AVX2 case; the baseline breaks out to the final return, which also gives
    // the function a result on every path.
    const ReverbTankKernels::Functions& chosenKernels() noexcept
    {
        switch (PartialKernels::getInstructionSet())
        {
            case PartialKernels::InstructionSet::avx512:
            case PartialKernels::InstructionSet::avx2: return avx2Build::functions;
            case PartialKernels::InstructionSet::baseline: break;
        }
        return baselineBuild::functions;
    }
}

//==============================================================================
void ReverbTank::Line::setSize (int newSize)
{
    // A line of one sample where the rate is too low for the tuning (JUCE's would divide by zero).
    newSize = std::max (1, newSize);
    if (newSize != size())
    {
        // The old index could lie beyond the end of a shorter ring. When the size is unchanged the
        // index stays, which is harmless because the ring is zeroed below either way.
        index = 0;
        buffer.assign ((size_t) newSize, 0.0f);
    }
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

// setSampleRate comes second so that its smoother resets settle on the targets just set, and a new
// tank starts with no glide in progress.
ReverbTank::ReverbTank()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void ReverbTank::setParameters (const Parameters& newParameters) noexcept
{
    // JUCE's scaling, expression for expression.
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;
    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    // At full width the second gain is 0 and each side hears only its own combs: wetLevel 1 and
    // width 1 give 3 and 0. Width 0 gives 1.5 and 1.5, the same mix on both sides.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    const bool frozen = newParameters.freezeMode >= 0.5f;
    // The input gain is not smoothed: a freeze cuts the input at once, while damping and feedback
    // glide to 0 and 1.
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;

    // Room sizes 0 to 1 map to feedback 0.7 to 0.98, below 1 so that the tail decays.
    // ReverbStage::process repeats this scale and offset to set its shimmer levels, so change them
    // together.
    const float roomScaleFactor = 0.28f;
    const float roomOffset = 0.7f;
    const float dampScaleFactor = 0.4f;
    damping.setTargetValue (frozen ? 0.0f : parameters.damping * dampScaleFactor);
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * roomScaleFactor + roomOffset);
}

// Allocates where a ring's size changes, and silences every ring in any case.
void ReverbTank::setSampleRate (double sampleRate)
{
    static const short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44.1 kHz
    static const short allPassTunings[] = { 556, 441, 341, 225 };
    const int stereoSpread = 23;
    const int intSampleRate = (int) sampleRate;

    // Only the combs limit the stretch, as runAllPass cuts its own shorter runs. At 8000 Hz the
    // shortest comb has 8000 * 1116 / 44100 = 202 samples, so no stretch there may exceed 202.
    longestStretch = maxStretch;
    for (int i = 0; i < numCombs; ++i)
    {
        combs[(size_t) i].setSize ((intSampleRate * combTunings[i]) / 44100);
        // The right side's delays are 23 samples longer at 44.1 kHz, so the two sides differ.
        // Integer division rounds down: at 48 kHz the first pair has 1214 and 1239 samples.
        combs[(size_t) (numCombs + i)].setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
        longestStretch = std::min ({ longestStretch, combs[(size_t) i].size(), combs[(size_t) (numCombs + i)].size() });
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[(size_t) i].setSize ((intSampleRate * allPassTunings[i]) / 44100);
        allPasses[(size_t) (numAllPasses + i)].setSize ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    last.fill (0.0f);

    const double smoothTime = 0.01;
    // reset also makes each value jump to its target, ending any glide. Later changes take 10 ms,
    // which is 441 samples at 44.1 kHz.
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

// Clears the sound only: ring positions, parameters and glides in progress stay as they are.
void ReverbTank::reset() noexcept
{
    for (auto& line : combs)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    for (auto& line : allPasses)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    last.fill (0.0f);
}

// Advances the glide by n samples, so it must run exactly once per stretch for each value. A glide
// that ends midway gives its target for the rest.
void ReverbTank::fillFrom (juce::SmoothedValue<float>& value, float* destination, int n) noexcept
{
    if (! value.isSmoothing())
    {
        std::fill (destination, destination + n, value.getTargetValue());
        return;
    }
    for (int i = 0; i < n; ++i)
        destination[i] = value.getNextValue();
}

void ReverbTank::prefetch (int numSamples, bool early) const noexcept
{
    for (const auto& line : combs)
        prefetchRing (line.buffer.data(), line.size(), line.index, numSamples, early);
    for (const auto& line : allPasses)
        prefetchRing (line.buffer.data(), line.size(), line.index, numSamples, early);
}

void ReverbTank::processStereo (float* left, float* right, int numSamples) noexcept
{
    const auto& kernels = chosenKernels();
    // The step must be at least 1 for the loop to advance, which Line::setSize helps ensure by
    // never making an empty ring.
    for (int start = 0; start < numSamples; start += longestStretch)
        processStretch (kernels, left + start, right + start, std::min (longestStretch, numSamples - start));
}

void ReverbTank::processStretch (const Kernels& kernels, float* left, float* right, int n) noexcept
{
    // With no glide in progress every sample would be given the targets: then
    // the loops take them as numbers instead of arrays.
    const bool steady = ! damping.isSmoothing() && ! feedback.isSmoothing() && ! dryGain.isSmoothing()
                     && ! wetGain1.isSmoothing() && ! wetGain2.isSmoothing();
    // One gliding value sends all five through the arrays; those at rest are simply filled with
    // their targets.
    if (! steady)
    {
        fillFrom (damping, damp, n);
        fillFrom (feedback, room, n);
        fillFrom (dryGain, dry, n);
        fillFrom (wetGain1, wet1, n);
        fillFrom (wetGain2, wet2, n);
        kernels.undampedFrom (damp, undamped, n);
    }
    kernels.feedInput (left, right, input, gain, n);

    // Each comb's outputs for the stretch: what it wrote one delay ago. A run
    // that does not cross the ring's end is read and written back where it
    // lies; one that does is gathered into combRuns and put back after.
    float* runs[2 * numCombs];
    for (size_t j = 0; j < combs.size(); ++j)
    {
        auto& comb = combs[j];
        // n is at most the ring's size, so a run wraps at most once. With size 1116, index 1100
        // and n 64, 16 samples come from the end and 48 from the start.
        const int first = std::min (n, comb.size() - comb.index);
        if (first == n)
        {
            runs[j] = comb.buffer.data() + comb.index;
            continue;
        }
        runs[j] = combRuns[j];
        std::memcpy (combRuns[j], comb.buffer.data() + comb.index, sizeof (float) * (size_t) first);
        std::memcpy (combRuns[j] + first, comb.buffer.data(), sizeof (float) * (size_t) (n - first));
    }

    // Has to come before the recursions, which overwrite the runs with the combs' new contents.
    kernels.sumCombs (runs, sumLeft, sumRight, n);

    // The damping recursions, which turn each run into what the comb writes back.
    if (steady)
        kernels.runCombsSteady (runs, last.data(), input, 1.0f - damping.getTargetValue(), damping.getTargetValue(),
                                feedback.getTargetValue(), n);
    else
        kernels.runCombsMoving (runs, last.data(), input, undamped, damp, room, n);

    for (size_t j = 0; j < combs.size(); ++j)
    {
        auto& comb = combs[j];
        // The index has not moved since the gathering, so this finds the same split. Runs that did
        // not wrap were changed in the ring itself and need no copy.
        const int first = std::min (n, comb.size() - comb.index);
        if (first < n)
        {
            std::memcpy (comb.buffer.data() + comb.index, combRuns[j], sizeof (float) * (size_t) first);
            std::memcpy (comb.buffer.data(), combRuns[j] + first, sizeof (float) * (size_t) (n - first));
        }
        // One subtraction is enough, since n never exceeds the size: 1100 + 64 = 1164 becomes 48.
        comb.index += n;
        if (comb.index >= comb.size())
            comb.index -= comb.size();
    }

    // Each all-pass takes the previous one's output, in place in the sums.
    for (int j = 0; j < numAllPasses; ++j)
    {
        runAllPass (kernels, allPasses[(size_t) j], sumLeft, n);
        runAllPass (kernels, allPasses[(size_t) (numAllPasses + j)], sumRight, n);
    }

    if (steady)
        kernels.mixSteady (left, right, sumLeft, sumRight, wetGain1.getTargetValue(), wetGain2.getTargetValue(),
                           dryGain.getTargetValue(), n);
    else
        kernels.mixMoving (left, right, sumLeft, sumRight, wet1, wet2, dry, n);
}

// Carries the ring's index on across calls. With size 225, index 200 and n 100 it makes runs of 25
// and 75 and leaves the index at 75.
void ReverbTank::runAllPass (const Kernels& kernels, Line& line, float* samples, int n) noexcept
{
    // Within a run no longer than the delay (and not across the ring's end)
    // every value read was written before the run: a plain vector loop.
    const int size = line.size();
    for (int start = 0; start < n;)
    {
        const int run = std::min (n - start, size - line.index);
        kernels.runAllPass (line.buffer.data() + line.index, samples + start, run);
        start += run;
        line.index += run;
        if (line.index == size)
            line.index = 0;
    }
}
