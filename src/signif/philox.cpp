// Philox4x32-10: the round function and key schedule with the published
// multipliers and Weyl increments.
#include "signif/philox.h"

namespace tolmarin {

namespace {

constexpr std::uint32_t mul0 = 0xD2511F53u;
constexpr std::uint32_t mul1 = 0xCD9E8D57u;
constexpr std::uint32_t weyl0 = 0x9E3779B9u; // golden ratio
constexpr std::uint32_t weyl1 = 0xBB67AE85u; // sqrt(3) - 1

philox_ctr round(const philox_ctr& c, const philox_key& k)
{
    const std::uint64_t p0 = std::uint64_t(mul0) * c[0];
    const std::uint64_t p1 = std::uint64_t(mul1) * c[2];
    const auto hi0 = static_cast<std::uint32_t>(p0 >> 32), lo0 = static_cast<std::uint32_t>(p0);
    const auto hi1 = static_cast<std::uint32_t>(p1 >> 32), lo1 = static_cast<std::uint32_t>(p1);
    return {hi1 ^ c[1] ^ k[0], lo1, hi0 ^ c[3] ^ k[1], lo0};
}

} // namespace

philox_ctr philox4x32_10(philox_ctr c, philox_key k)
{
    c = round(c, k);
    for (int r = 1; r < 10; ++r) {
        k[0] += weyl0;
        k[1] += weyl1;
        c = round(c, k);
    }
    return c;
}

} // namespace tolmarin
