#pragma once

#include <algorithm>

/**
    Asks the processor for the cache lines of `count` floats of a ring of
    `size` floats, from index `first` on (taken modulo the size; the run may
    wrap past the ring's end), ahead of a loop that reads or writes them.

    The effects call this for their delay lines at the start of the effects
    chain: with small host blocks every line is touched for only a few cache
    lines per block, after the voices have pushed it out of the near caches,
    and each such run would otherwise wait on memory in turn. At most
    `ringPrefetchLimit` floats are asked for per run: longer runs are streams
    the processor's own prefetcher follows.

    `early`: asked for before the voices render, into the outer cache only,
    which the voices' state does not push it out of; the effects' own ask then
    finds it there rather than in memory.
*/
constexpr int ringPrefetchLimit = 64;

/**
    One cache line's prefetch that the compiler keeps: GCC drops
    __builtin_prefetch from these inline loops altogether (it takes them for
    code without effect), so on x86 the instruction is written out.
*/
template <bool early>
inline void prefetchLine (const float* at) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (early)
        asm volatile ("prefetcht1 %0" : : "m" (*at));
    else
        asm volatile ("prefetcht0 %0" : : "m" (*at));
#else
    __builtin_prefetch (at, 0, early ? 2 : 3);
#endif
}

template <bool early>
inline void prefetchRingRuns (const float* data, int size, int first, int count) noexcept
{
    constexpr int lineFloats = 16;
    count = std::min ({ count, size, ringPrefetchLimit });
    if (count <= 0 || data == nullptr)
        return;

    first %= size;
    if (first < 0)
        first += size;

    const auto run = [] (const float* from, int length)
    {
        for (int i = 0; i < length; i += lineFloats)
            prefetchLine<early> (from + i);
        prefetchLine<early> (from + length - 1);
    };

    const int before = std::min (count, size - first);
    run (data + first, before);
    if (count > before)
        run (data, count - before);
}

inline void prefetchRing (const float* data, int size, int first, int count, bool early = false) noexcept
{
    if (early)
        prefetchRingRuns<true> (data, size, first, count);
    else
        prefetchRingRuns<false> (data, size, first, count);
}
