// The sine LFOs' turns onto the bands' levels (see turnSinesOntoBands), written
// once over a vector of floats V and its comparison mask VM: included in each
// build's namespace of Lfo.cpp through LfoShapesBody.inl (AVX-512 runs it on
// vectors of sixteen and the rest on eight). No build fuses multiply-adds
// here, so every vector width gives the same bits.

template <typename V>
[[gnu::always_inline]] inline V loadLanes (const float* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void storeLanes (float* p, V v) noexcept
{
    __builtin_memcpy (p, &v, sizeof (v));
}

/**
    n sine LFOs per band, each turned on by one step when `turn`, added onto
    the bands' levels in their order, for the bands [from, to) (whole vectors
    of V): the levels and the depth mask are loaded and stored once for all of
    them. A band without depth keeps its level, so the mask picks the held
    level once at the end, as each LFO's own pass would have kept it. The
    pointers are copied first: the stores could alias the record they came from.
*/
template <typename V, typename VM, int n, bool turn>
[[gnu::always_inline]] inline void turnManyOntoBands (const TurnedBandSines& lfos, const float* bandDepth, float* levels,
                                                       int from, int to) noexcept
{
    constexpr int lanesOfV = (int) (sizeof (V) / sizeof (float));
    float* sine[n];
    float* cosine[n];
    const float* turnSine[n];
    const float* turnCosine[n];
    float depth[n];
    for (int j = 0; j < n; ++j)
    {
        sine[j] = lfos.sine[j];
        cosine[j] = lfos.cosine[j];
        turnSine[j] = lfos.turnSine[j];
        turnCosine[j] = lfos.turnCosine[j];
        depth[j] = lfos.depth[j];
    }

    for (int b = from; b + lanesOfV <= to; b += lanesOfV)
    {
        const V held = loadLanes<V> (levels + b);
        V moved = held;
        for (int j = 0; j < n; ++j)
        {
            V s = loadLanes<V> (sine[j] + b);
            if (turn)
            {
                const V c = loadLanes<V> (cosine[j] + b);
                const V ts = loadLanes<V> (turnSine[j] + b), tc = loadLanes<V> (turnCosine[j] + b);
                const V next = s * tc + c * ts;
                storeLanes (cosine[j] + b, c * tc - s * ts);
                s = next;
                storeLanes (sine[j] + b, s);
            }
            moved = moved + s * depth[j];
        }
        storeLanes (levels + b, (VM) (loadLanes<V> (bandDepth + b) == 0.0f) ? held : moved);
    }
}

/** Up to three sine LFOs turned onto the bands [from, to) in one pass, on vectors of V. */
template <typename V, typename VM>
[[gnu::always_inline]] inline void turnOntoBandsOf (const TurnedBandSines& lfos, const float* bandDepth, float* levels,
                                                    int from, int to) noexcept
{
    switch (lfos.count * 2 + (lfos.turn ? 1 : 0))
    {
        case 2:  turnManyOntoBands<V, VM, 1, false> (lfos, bandDepth, levels, from, to); break;
        case 3:  turnManyOntoBands<V, VM, 1, true> (lfos, bandDepth, levels, from, to); break;
        case 4:  turnManyOntoBands<V, VM, 2, false> (lfos, bandDepth, levels, from, to); break;
        case 5:  turnManyOntoBands<V, VM, 2, true> (lfos, bandDepth, levels, from, to); break;
        case 6:  turnManyOntoBands<V, VM, 3, false> (lfos, bandDepth, levels, from, to); break;
        case 7:  turnManyOntoBands<V, VM, 3, true> (lfos, bandDepth, levels, from, to); break;
        default: break;
    }
}
