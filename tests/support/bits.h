// Bit-for-bit comparison of floats for the tests: exact output is compared
// exactly, NaNs and signed zeros included.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tolmarin {

inline std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

// The float of these bits, as the tables of cases write them.
inline float flt(std::uint32_t b)
{
    return std::bit_cast<float>(b);
}

// The same bits.
inline bool samebits(float a, float b)
{
    return bits(a) == bits(b);
}

// The same bits, or both not-a-numbers of any sign and payload: for values
// whose NaN the program takes as it comes.
inline bool samevalue(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return samebits(a, b);
}

} // namespace tolmarin
