// cratan2 bit for bit: the special values of IEEE 754 and C, NaNs, results
// that underflow or sit on a subnormal midpoint, and the hardest pairs found
// by the exhaustive check's hunt (nearest a float midpoint).
#include "elem/elem.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "support/bits.h"

using namespace tolmarin;

namespace {

// The floats nearest pi, pi/2, pi/4 and 3 pi/4.
constexpr std::uint32_t pi = 0x40490fdbu, pio2 = 0x3fc90fdbu, pio4 = 0x3f490fdbu,
                        tpio4 = 0x4016cbe4u;
constexpr std::uint32_t neg = 0x80000000u;

struct pair {
    std::uint32_t y, x, want;
};

// y >= +0 (the sign of y only changes the sign of the result, checked
// below); x of either sign.
const pair specials[] = {
    {0x00000000u, 0x00000000u, 0x00000000u}, // atan2(+0, +0) = +0
    {0x00000000u, 0x80000000u, pi},          // atan2(+0, -0) = pi
    {0x00000000u, 0x3f800000u, 0x00000000u}, // atan2(+0, 1) = +0
    {0x00000000u, 0xbf800000u, pi},          // atan2(+0, -1) = pi
    {0x3f800000u, 0x00000000u, pio2},        // atan2(1, +0)
    {0x3f800000u, 0x80000000u, pio2},        // atan2(1, -0)
    {0x00000001u, 0x00000000u, pio2},
    {0x7f800000u, 0x3f800000u, pio2},        // atan2(inf, finite)
    {0x7f800000u, 0xff7fffffu, pio2},
    {0x7f800000u, 0x7f800000u, pio4},        // atan2(inf, inf)
    {0x7f800000u, 0xff800000u, tpio4},       // atan2(inf, -inf)
    {0x3f800000u, 0x7f800000u, 0x00000000u}, // atan2(finite, inf) = +0
    {0x7f7fffffu, 0x7f800000u, 0x00000000u},
    {0x3f800000u, 0xff800000u, pi},          // atan2(finite, -inf) = pi
    {0x00000000u, 0x7f800000u, 0x00000000u},
    {0x00000000u, 0xff800000u, pi},
    {0x3f800000u, 0x3f800000u, pio4},
    {0x3f800000u, 0xbf800000u, tpio4},
    {0x7f7fffffu, 0x00000001u, pio2},        // the largest ratio
    {0x00800000u, 0xbf800000u, pi},
    {0x40400000u, 0x80000001u, pio2},
};

// Tiny results: atan2(y, x) is just below y / x, which matters where y / x
// is a subnormal midpoint or underflows.
const pair tiny[] = {
    {0x00000001u, 0x40000000u, 0x00000000u}, // 2^-150, a midpoint: down to 0
    {0x00000003u, 0x40000000u, 0x00000001u}, // 1.5 2^-149: down, not to even
    {0x00000014u, 0x41000000u, 0x00000002u}, // 2.5 2^-149
    {0x00000001u, 0x7f7fffffu, 0x00000000u}, // the smallest ratio
    {0x006206e4u, 0x3b27188eu, 0x04962ebbu},
    {0x4f4e29f0u, 0x60b0b18fu, 0x2e155949u},
};

// The hardest pairs met: within 2^-28 units in the last place of a
// midpoint, in every quadrant and octant.
const pair hard[] = {
    {0xb7fc6cffu, 0xb855f6f4u, 0xc026f41eu}, // 2^-33.4
    {0x6b09869eu, 0x6aadb21au, 0x3f80f6e9u}, // 2^-31.9
    {0x98b1b4e1u, 0xa2abf97cu, 0xc0490fd7u}, // 2^-31.7, near -pi
    {0xf08033d3u, 0xf0a98a3fu, 0xc01fa024u}, // 2^-30.6
    {0xb2506743u, 0xb34a169eu, 0xc038e9e1u}, // 2^-30.0
    {0x57bec7efu, 0x5795818eu, 0x3f67f65du}, // 2^-29.9
    {0x2197f27eu, 0xa23f952fu, 0x4030e650u}, // 2^-29.2
    {0x4b278424u, 0x4b98a8efu, 0x3f0076c6u}, // 2^-29.0
    {0xf400e798u, 0x7400e785u, 0xbf490feeu}, // 2^-28.4, |y| just above |x|
    {0x8d2367a1u, 0x0d2367a5u, 0xbf490fd7u}, // |y| just below |x|
    {0x1648c364u, 0x0ce38813u, 0x3fc90fc8u}, // near pi/2
};

// Each pair as listed and with y negated, which negates the result.
void check(const pair* ps, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const pair& p = ps[i];
        for (std::uint32_t sign : {0u, neg}) {
            const float y = flt(p.y ^ sign), x = flt(p.x);
            SCOPED_TRACE(testing::Message() << std::hexfloat << "atan2(" << y << ", " << x << ")");
            EXPECT_EQ(bits(cratan2(y, x)), p.want ^ sign);
        }
    }
}

TEST(Atan2, SpecialValues)
{
    check(specials, std::size(specials));
}

TEST(Atan2, TinyAndUnderflowingResults)
{
    check(tiny, std::size(tiny));
}

TEST(Atan2, HardPairsBitForBit)
{
    check(hard, std::size(hard));
}

// A NaN x comes back as it is even when y is one too; otherwise y's NaN.
TEST(Atan2, NaNs)
{
    const std::uint32_t nans[] = {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffc12345u};
    const float others[] = {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (std::uint32_t n : nans) {
        SCOPED_TRACE(n);
        for (float o : others) {
            EXPECT_EQ(bits(cratan2(o, flt(n))), n);
            EXPECT_EQ(bits(cratan2(flt(n), o)), n);
        }
        EXPECT_EQ(bits(cratan2(flt(0x7fc0abcdu), flt(n))), n);
    }
}

} // namespace
