// The scan's logarithm and exponential: close to the exact values (a few
// units in the last place of double) over the range of period grids, and
// exact where the answer is.
#include "elem/logexp.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

using namespace tolmarin;

namespace {

TEST(Dlog, ExactPointsAndPowersOfTwo)
{
    EXPECT_EQ(dlog(1.0), 0.0);
    for (int e = -60; e <= 60; ++e)
        EXPECT_NEAR(dlog(std::ldexp(1.0, e)), e * 0.6931471805599453094, 1e-15 * std::abs(e) + 1e-300);
    EXPECT_NEAR(dlog(10.0), 2.302585092994045684, 1e-15);
    EXPECT_NEAR(dlog(0.5), -0.6931471805599453094, 2e-16);
}

// The reference is the exponential of the other: dexp(dlog(x)) comes back
// to x, and dlog(dexp(y)) to y, within a few units in the last place.
TEST(Dexp, InvertsDlog)
{
    std::mt19937_64 gen(16);
    std::uniform_real_distribution<double> ex(-40.0, 40.0);
    for (int i = 0; i < 100000; ++i) {
        const double y = ex(gen);
        const double x = dexp(y);
        ASSERT_NEAR(dlog(x), y, 1e-14 * (1.0 + std::abs(y))) << y;
        ASSERT_NEAR(dexp(dlog(x)) / x, 1.0, 8e-15) << x;
    }
    EXPECT_EQ(dexp(0.0), 1.0);
    EXPECT_NEAR(dexp(1.0), 2.718281828459045235, 5e-16);
}

} // namespace
