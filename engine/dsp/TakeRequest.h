#pragma once

#include <atomic>

/**
    Takes back a request another thread raised (sets the value; the audio
    thread puts it back to zero as it acts): the value that was waiting, or
    zero. The value is looked at first, so a block without a request spends no
    locked exchange, which would wait for every store before it.
*/
template <typename Value>
inline Value takeRequest (std::atomic<Value>& request) noexcept
{
    return request.load (std::memory_order_relaxed) != Value {} ? request.exchange (Value {}) : Value {};
}
