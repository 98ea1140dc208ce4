// Philox4x32-10, the counter-based generator of Salmon, Moraes, Dror and
// Shaw (2011): ten rounds of two 32x32->64-bit multiplications over a
// 128-bit counter under a 64-bit key. A block depends on its counter and key
// alone, so any surrogate's value at any point can be formed on any thread,
// in any order, with the same bits.
#pragma once

#include <array>
#include <cstdint>

namespace tolmarin {

using philox_ctr = std::array<std::uint32_t, 4>;
using philox_key = std::array<std::uint32_t, 2>;

// The generator's block for counter c under key k.
philox_ctr philox4x32_10(philox_ctr c, philox_key k);

} // namespace tolmarin
