// The argument limit of the single-precision sine and cosine.
#include "analysis/trig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The quiet NaN with the sign bit clear, which renders as "NaN".
constexpr std::uint32_t plainnan = 0x7fc00000u;

std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

// The limit is exact: the float just below it still has a sine and cosine,
// the limit itself and anything beyond, of either sign, has none.
TEST(Fsin, RefusesArgumentsFromTheLimitOn)
{
    const float below = std::nextafter(triglimit, 0.0f);
    ASSERT_EQ(below, 822999.9375f);
    EXPECT_TRUE(trig_ok(below));
    EXPECT_TRUE(trig_ok(-below));
    EXPECT_EQ(bits(fsin(below)), bits(std::sin(below)));
    EXPECT_EQ(bits(fcos(-below)), bits(std::cos(-below)));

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

// Below the limit the values are the single-precision library's, bit for bit.
TEST(Fsin, IsTheSinglePrecisionSineBelowTheLimit)
{
    const float args[] = {0.0f, -0.0f, 1.0e-40f, 0.5f, -3.14159274f, 100.0f, 12345.678f};
    for (float a : args) {
        SCOPED_TRACE(a);
        EXPECT_EQ(bits(fsin(a)), bits(std::sin(a)));
        EXPECT_EQ(bits(fcos(a)), bits(std::cos(a)));
    }
}

} // namespace
