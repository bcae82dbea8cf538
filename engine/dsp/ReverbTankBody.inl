// The reverb tank's stretch loops, included once per build by ReverbTank.cpp
// (inside that build's namespace and target options, after that build's
// Lanes: the vector the sixteen combs are spread over).

/** JUCE's guard against denormals, as its reverb applies it: x + 0.1 − 0.1. */
[[gnu::always_inline]] inline float undenormalise (float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

[[gnu::always_inline]] inline Lanes::Vector undenormalise (Lanes::Vector x) noexcept
{
    const auto tenth = Lanes::splat (0.1f);
    return Lanes::sub (Lanes::add (x, tenth), tenth);
}

void feedInput (const float* __restrict left, const float* __restrict right, float* __restrict input, float gain,
                int n) noexcept
{
    for (int i = 0; i < n; ++i)
        input[i] = (left[i] + right[i]) * gain;
}

void undampedFrom (const float* __restrict damp, float* __restrict undamped, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        undamped[i] = 1.0f - damp[i];
}

void sumCombs (const float* const* runs, float* __restrict sumLeft, float* __restrict sumRight, int n) noexcept
{
    // Comb by comb in order, as the sample loop adds them.
    constexpr int half = numCombs;
    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int j = 0; j < half; ++j)
        {
            l += runs[j][i];
            r += runs[half + j][i];
        }
        sumLeft[i] = l;
        sumRight[i] = r;
    }
}

/** One comb sample in each lane: the damping recursion, then what goes back into the comb. */
[[gnu::always_inline]] inline Lanes::Vector combStep (Lanes::Vector& lanes, Lanes::Vector output, Lanes::Vector undamped,
                                                      Lanes::Vector damp, Lanes::Vector room,
                                                      Lanes::Vector input) noexcept
{
    lanes = undenormalise (Lanes::add (Lanes::mul (output, undamped), Lanes::mul (lanes, damp)));
    return undenormalise (Lanes::add (input, Lanes::mul (lanes, room)));
}

/**
    The damping recursions of all sixteen combs: last = output (1 − damp) + last
    damp, then what goes back in is input + last feedback, each through the
    guard. The combs lie across the lanes of 16 / width vectors; all of them go
    through one loop, since each vector's recursion waits on its previous
    sample and several independent ones side by side keep the arithmetic units
    busy. Steady: the damping and the feedback hold still over the stretch,
    so their vectors are made once (the same values each sample would give).
*/
template <bool steady>
[[gnu::always_inline]] inline void combLoop (float* const* runs, float* last, const float* input,
                                             const float* undamped, const float* damp, const float* room,
                                             int n) noexcept
{
    using V = Lanes::Vector;
    constexpr int width = Lanes::width;
    constexpr int groups = 2 * numCombs / width;

    V state[groups];
#pragma GCC unroll 4
    for (int g = 0; g < groups; ++g)
        state[g] = Lanes::load (last + width * g);

    const V steadyUndamped = Lanes::splat (undamped[0]);
    const V steadyDamp = Lanes::splat (damp[0]);
    const V steadyRoom = Lanes::splat (room[0]);

    int i = 0;
    for (; i + width <= n; i += width)
    {
        // This stretch's per-sample values, read before the combs' stores
        // (which the compiler cannot tell apart from them).
        V in[width], u[width], d[width], r[width];
#pragma GCC unroll 8
        for (int k = 0; k < width; ++k)
        {
            in[k] = Lanes::splat (input[i + k]);
            u[k] = steady ? steadyUndamped : Lanes::splat (undamped[i + k]);
            d[k] = steady ? steadyDamp : Lanes::splat (damp[i + k]);
            r[k] = steady ? steadyRoom : Lanes::splat (room[i + k]);
        }

#pragma GCC unroll 4
        for (int g = 0; g < groups; ++g)
        {
            // width samples of width combs, turned so that each vector holds one sample of all of them.
            float* const* group = runs + width * g;
            V rows[width];
#pragma GCC unroll 8
            for (int k = 0; k < width; ++k)
                rows[k] = Lanes::load (group[k] + i);
            Lanes::transpose (rows);
#pragma GCC unroll 8
            for (int k = 0; k < width; ++k)
                rows[k] = combStep (state[g], rows[k], u[k], d[k], r[k], in[k]);
            Lanes::transpose (rows);
#pragma GCC unroll 8
            for (int k = 0; k < width; ++k)
                Lanes::store (group[k] + i, rows[k]);
        }
    }

    for (; i < n; ++i)
    {
        const V in = Lanes::splat (input[i]);
        const V u = steady ? steadyUndamped : Lanes::splat (undamped[i]);
        const V d = steady ? steadyDamp : Lanes::splat (damp[i]);
        const V r = steady ? steadyRoom : Lanes::splat (room[i]);
        for (int g = 0; g < groups; ++g)
        {
            float* const* group = runs + width * g;
            alignas (64) float lanes[width];
            for (int k = 0; k < width; ++k)
                lanes[k] = group[k][i];
            Lanes::store (lanes, combStep (state[g], Lanes::load (lanes), u, d, r, in));
            for (int k = 0; k < width; ++k)
                group[k][i] = lanes[k];
        }
    }

#pragma GCC unroll 4
    for (int g = 0; g < groups; ++g)
        Lanes::store (last + width * g, state[g]);
}

void runCombsSteady (float* const* runs, float* last, const float* input, float undamped, float damp, float room,
                     int n) noexcept
{
    combLoop<true> (runs, last, input, &undamped, &damp, &room, n);
}

void runCombsMoving (float* const* runs, float* last, const float* input, const float* undamped, const float* damp,
                     const float* room, int n) noexcept
{
    combLoop<false> (runs, last, input, undamped, damp, room, n);
}

void runAllPass (float* __restrict held, float* __restrict samples, int n) noexcept
{
    // A run no longer than the delay (and not across the ring's end): every
    // value read was written before the run.
    for (int i = 0; i < n; ++i)
    {
        const float buffered = held[i];
        held[i] = undenormalise (samples[i] + buffered * 0.5f);
        samples[i] = buffered - samples[i];
    }
}

void mixSteady (float* __restrict left, float* __restrict right, const float* __restrict sumLeft,
                const float* __restrict sumRight, float wet1, float wet2, float dry, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float outL = sumLeft[i], outR = sumRight[i];
        left[i]  = outL * wet1 + outR * wet2 + left[i]  * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void mixMoving (float* __restrict left, float* __restrict right, const float* __restrict sumLeft,
                const float* __restrict sumRight, const float* __restrict wet1, const float* __restrict wet2,
                const float* __restrict dry, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float outL = sumLeft[i], outR = sumRight[i];
        left[i]  = outL * wet1[i] + outR * wet2[i] + left[i]  * dry[i];
        right[i] = outR * wet1[i] + outL * wet2[i] + right[i] * dry[i];
    }
}

constexpr ReverbTankKernels::Functions functions { feedInput, undampedFrom, sumCombs, runCombsSteady,
                                                   runCombsMoving, runAllPass, mixSteady, mixMoving };
