#pragma once

#include <atomic>

/**
    Takes back a request another thread raised (sets the flag; the audio
    thread clears it as it acts): true where one was waiting. The flag is
    looked at first, so a block without a request spends no locked exchange,
    which would wait for every store before it.
*/
inline bool takeRequest (std::atomic<bool>& request) noexcept
{
    return request.load (std::memory_order_relaxed) && request.exchange (false);
}
