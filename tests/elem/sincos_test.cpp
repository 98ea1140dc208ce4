// crsin and crcos bit for bit: the arguments found hardest by the exhaustive
// check (nearest a float midpoint), the nearest to a multiple of pi/2,
// arguments far beyond the limit, and the special values.
#include "elem/elem.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "elem/trigk.h"
#include "support/bits.h"

using namespace tolmarin;

namespace {

// An argument, the correctly rounded sine and cosine (GNU MPFR), and which
// of the two lies within 2^-26 units in the last place of a midpoint
// ('s', 'c' or 0): the fast path must leave that one to the slow path.
struct trigcase {
    std::uint32_t x, sin, cos;
    char hard;
};

const trigcase cases[] = {
    // The hardest sines and cosines below the limit.
    {0x46199998u, 0xbeb1fa5du, 0xbf70090bu, 's'}, // 9830.3984
    {0x4371ade3u, 0x3e62da56u, 0xbf79a393u, 's'}, // 241.679
    {0x3ef3830fu, 0x3eea6f45u, 0x3f63966au, 's'}, // 0.47560
    {0x45a8abb3u, 0x3e51ade2u, 0x3f7a935fu, 's'}, // 5397.46
    {0x3dcf5597u, 0x3dcefaf9u, 0x3f7eb072u, 's'}, // 0.10123
    {0x42d44528u, 0xbf20c9a7u, 0x3f4734ebu, 's'}, // 106.135
    {0x3c107fe6u, 0x3c107f6bu, 0x3f7ffd74u, 'c'}, // 0.0088196
    {0x424790ceu, 0xbebb16d3u, 0x3f6e4c01u, 'c'}, // 49.891
    {0x3a544395u, 0x3a544393u, 0x3f7ffffbu, 'c'}, // 0.00080972
    {0x42378db8u, 0x3f71be54u, 0xbea87a07u, 'c'}, // 45.888
    {0x47a0e238u, 0xbdf8fca4u, 0x3f7e19ddu, 'c'}, // 82372.4
    // cos(2^-12) = 1 - 2^-25 - tiny: just above the midpoint below 1.
    {0x39800000u, 0x39800000u, 0x3f800000u, 'c'},
    // The float nearest a multiple of pi/2 below the limit, 252.898209.
    {0x437ce5f1u, 0x3f800000u, 0xb18fd1deu, 0},
    // Multiples of pi/2 as floats, the taper's range and twice it.
    {0x3fc90fdbu, 0x3f800000u, 0xb33bbd2eu, 0},
    {0x40490fdbu, 0xb3bbbd2eu, 0xbf800000u, 0},
    {0x4096cbe4u, 0xbf800000u, 0x324cde2eu, 0},
    {0x41490fdbu, 0x34bbbd2eu, 0x3f800000u, 0},
    {0x41c90fdbu, 0x353bbd2eu, 0x3f800000u, 0},
    // Tiny arguments: the sine is the argument, the cosine 1.
    {0x00000001u, 0x00000001u, 0x3f800000u, 0},
    {0x00800000u, 0x00800000u, 0x3f800000u, 0},
    {0x397fffffu, 0x397fffffu, 0x3f800000u, 0},
    // The float below the limit; beyond it, up to the largest float.
    {0x4948ed7fu, 0xbd5363bfu, 0xbf7fa8aau, 0},
    {0x4b189680u, 0x3ed7520au, 0xbf6842dfu, 0}, // 1e7
    {0x60ad78ecu, 0x3f281569u, 0x3f411723u, 0}, // 1e20
    {0x7b800000u, 0x3ec171a3u, 0xbf6d0668u, 0}, // 2^120
    {0x7f61b1e6u, 0x3f5ff9c4u, 0xbef7f57cu, 0}, // 3e38
    {0x7f7fffffu, 0xbf0599b3u, 0x3f5a5f96u, 0},
};

// Each case with both signs: the sine is odd and the cosine even, and
// rounding to nearest keeps that.
TEST(Sincos, HardAndSpecialArgumentsBitForBit)
{
    for (const trigcase& c : cases) {
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            const float x = flt(c.x | sign);
            SCOPED_TRACE(testing::Message() << std::hexfloat << x);
            EXPECT_EQ(bits(crsin(x)), c.sin ^ sign);
            EXPECT_EQ(bits(crcos(x)), c.cos);
        }
    }
}

// The fast path's rounding test must refuse the arguments nearest a
// midpoint, or it would round them on an approximation too coarse for them.
TEST(Sincos, FastPathRefusesTheHardest)
{
    for (const trigcase& c : cases) {
        if (c.hard == 0)
            continue;
        const float x = flt(c.x);
        SCOPED_TRACE(testing::Message() << std::hexfloat << x);
        float r;
        EXPECT_FALSE(c.hard == 's' ? sin_fast(x, r) : cos_fast(x, r));
        EXPECT_FALSE(c.hard == 's' ? sin_fast(-x, r) : cos_fast(-x, r));
    }
}

TEST(Sincos, ZerosNaNsAndInfinities)
{
    EXPECT_EQ(bits(crsin(0.0f)), 0x00000000u);
    EXPECT_EQ(bits(crsin(-0.0f)), 0x80000000u);
    EXPECT_EQ(bits(crcos(0.0f)), 0x3f800000u);
    EXPECT_EQ(bits(crcos(-0.0f)), 0x3f800000u);
    // A NaN comes back as it is, sign and payload (a signalling one too).
    for (std::uint32_t nan : {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffa5a5a5u, 0x7fc12345u}) {
        SCOPED_TRACE(nan);
        EXPECT_EQ(bits(crsin(flt(nan))), nan);
        EXPECT_EQ(bits(crcos(flt(nan))), nan);
    }
    // An infinity gives the default NaN of an invalid operation.
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {inf, -inf}) {
        EXPECT_EQ(bits(crsin(x)), 0xffc00000u);
        EXPECT_EQ(bits(crcos(x)), 0xffc00000u);
    }
}

} // namespace
