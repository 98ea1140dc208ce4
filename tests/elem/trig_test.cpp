// The argument limit of the single-precision sine and cosine, and their
// values below it.
#include "elem/trig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "support/bits.h"

using namespace tolmarin;

namespace {

// The quiet NaN with the sign bit clear, which renders as "NaN".
constexpr std::uint32_t plainnan = 0x7fc00000u;

// The limit is exact: the float just below it still has a sine and cosine,
// the limit itself and anything beyond, of either sign, has none.
TEST(Fsin, RefusesArgumentsFromTheLimitOn)
{
    const float below = std::nextafter(triglimit, 0.0f);
    ASSERT_EQ(below, 822999.9375f);
    EXPECT_TRUE(trig_ok(below));
    EXPECT_TRUE(trig_ok(-below));
    EXPECT_EQ(bits(fsin(below)), 0xbd5363bfu);
    EXPECT_EQ(bits(fcos(-below)), 0xbf7fa8aau);

    const float refused[] = {triglimit, -triglimit, 1.0e7f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::quiet_NaN()};
    for (float a : refused) {
        SCOPED_TRACE(a);
        EXPECT_FALSE(trig_ok(a));
        EXPECT_EQ(bits(fsin(a)), plainnan);
        EXPECT_EQ(bits(fcos(a)), plainnan);
    }
}

// Below the limit the values are the correctly rounded sine and cosine, bit
// for bit (expected values from GNU MPFR).
TEST(Fsin, IsTheCorrectlyRoundedSineBelowTheLimit)
{
    struct sample {
        float a;
        std::uint32_t sin, cos;
    };
    const sample samples[] = {
        {0.0f, 0x00000000u, 0x3f800000u},
        {-0.0f, 0x80000000u, 0x3f800000u},
        {1.0e-40f, 0x000116c2u, 0x3f800000u},
        {0.5f, 0x3ef57744u, 0x3f60a940u},
        {-3.14159274f, 0x33bbbd2eu, 0xbf800000u},
        {100.0f, 0xbf01a12eu, 0x3f5cc0eeu},
        {12345.678f, 0xbf344b08u, 0x3f35be20u},
    };
    for (const sample& c : samples) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(bits(fsin(c.a)), c.sin);
        EXPECT_EQ(bits(fcos(c.a)), c.cos);
        EXPECT_EQ(bits(fsin(c.a)), bits(crsin(c.a)));
        EXPECT_EQ(bits(fcos(c.a)), bits(crcos(c.a)));
    }
}

} // namespace
