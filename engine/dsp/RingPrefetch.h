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
*/
constexpr int ringPrefetchLimit = 64;

inline void prefetchRing (const float* data, int size, int first, int count) noexcept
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
            __builtin_prefetch (from + i);
        __builtin_prefetch (from + length - 1);
    };

    const int before = std::min (count, size - first);
    run (data + first, before);
    if (count > before)
        run (data, count - before);
}
