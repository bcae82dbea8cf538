#pragma once

// How far apart two floats of the same sign are, in units in the last place:
// the measure for batch forms that may round differently from a scalar rule.

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline std::int32_t ulpsBetween (float a, float b) noexcept
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (ia));
    std::memcpy (&ib, &b, sizeof (ib));
    return std::abs (ia - ib);
}
