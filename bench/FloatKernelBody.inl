// The float kernel, written once and compiled once per build: FloatKernel.h
// includes this file inside a namespace that defines
//   V       a vector of floats,
//   Tail    the vector the last partials take: V, or half of it where the
//           partials end mid-vector (AVX-512: 56 = 3 × 16 + 8),
//   group   how many vectors of oscillators one pass keeps in registers.
// Arithmetic is written with the vector operators, so the compiler fuses the
// multiply-adds where the build has them.

constexpr int lanes = (int) (sizeof (V) / sizeof (float));

template <typename W>
[[gnu::always_inline]] inline W load (const float* p) noexcept
{
    W w;
    std::memcpy (&w, p, sizeof w);
    return w;
}

template <typename W>
[[gnu::always_inline]] inline void store (float* p, W w) noexcept
{
    std::memcpy (p, &w, sizeof w);
}

/**
    `count` vectors of W from partial `first` turned for numSamples samples,
    their weighted sines added into the per-sample sums (a slot of `lanes`
    floats per sample; W may fill only its start), then renormalised.
*/
template <typename W, int count>
[[gnu::always_inline]] inline void turnGroup (FloatKernelBank& bank, int first, float* sumLeft, float* sumRight,
                                              int numSamples) noexcept
{
    constexpr int width = (int) (sizeof (W) / sizeof (float));
    W s[count], c[count], stepS[count], stepC[count], wl[count], wr[count];
    for (int i = 0; i < count; ++i)
    {
        const int at = first + i * width;
        s[i] = load<W> (bank.sine + at);
        c[i] = load<W> (bank.cosine + at);
        stepS[i] = load<W> (bank.stepSine + at);
        stepC[i] = load<W> (bank.stepCosine + at);
        wl[i] = load<W> (bank.weightLeft + at);
        wr[i] = load<W> (bank.weightRight + at);
    }

    for (int k = 0; k < numSamples; ++k)
    {
        W l = load<W> (sumLeft + k * lanes), r = load<W> (sumRight + k * lanes);
        for (int i = 0; i < count; ++i)
        {
            l += wl[i] * s[i];
            r += wr[i] * s[i];
            const W turned = s[i] * stepC[i] + c[i] * stepS[i];
            c[i] = c[i] * stepC[i] - s[i] * stepS[i];
            s[i] = turned;
        }
        store (sumLeft + k * lanes, l);
        store (sumRight + k * lanes, r);
    }

    // One Newton step toward 1/|z|. A padded lane (0, 1) keeps its value exactly.
    for (int i = 0; i < count; ++i)
    {
        const W gain = 1.5f - (s[i] * s[i] + c[i] * c[i]) * 0.5f;
        const int at = first + i * width;
        store (bank.sine + at, s[i] * gain);
        store (bank.cosine + at, c[i] * gain);
    }
}

/**
    Every bank for numSamples (at most renormaliseEvery) samples, added to
    left and right. `sums` holds two sides of renormaliseEvery × widestLanes floats.
*/
inline void renderBanks (FloatKernelBank* banks, int numBanks, float* sums, float* left, float* right,
                         int numSamples) noexcept
{
    constexpr int tailLanes = (int) (sizeof (Tail) / sizeof (float));
    constexpr int end = (KernelBank::partials + tailLanes - 1) / tailLanes * tailLanes;
    static_assert (end <= FloatKernelBank::stride, "the banks are padded for every build");

    float* sumLeft = sums;
    float* sumRight = sums + renormaliseEvery * widestLanes;
    for (int i = 0; i < numSamples * lanes; ++i)
        sumLeft[i] = sumRight[i] = 0.0f;

    for (int b = 0; b < numBanks; ++b)
    {
        auto& bank = banks[b];
        int first = 0;
        for (; first + group * lanes <= end; first += group * lanes)
            turnGroup<V, group> (bank, first, sumLeft, sumRight, numSamples);
        for (; first + lanes <= end; first += lanes)
            turnGroup<V, 1> (bank, first, sumLeft, sumRight, numSamples);
        if constexpr (tailLanes < lanes)
            if (first < end)
                turnGroup<Tail, 1> (bank, first, sumLeft, sumRight, numSamples);
    }

    for (int k = 0; k < numSamples; ++k)
    {
        const V l = load<V> (sumLeft + k * lanes), r = load<V> (sumRight + k * lanes);
        float totalLeft = 0.0f, totalRight = 0.0f;
        for (int i = 0; i < lanes; ++i)
        {
            totalLeft += l[i];
            totalRight += r[i];
        }
        left[k] += totalLeft;
        right[k] += totalRight;
    }
}
