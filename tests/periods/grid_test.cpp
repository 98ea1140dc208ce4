// The period grid: counted and stepped grids in log and linear spacing,
// lists, the end points, single-precision rounding, and the refusals.
#include "periods/grid.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace tolmarin;

namespace {

// Sets only the two ends, the count and the spacing. The other fields keep their defaults, so a
// stepped case passes count 0 here and then sets bystep and step on the result.
gridopts range(float lo, float hi, int count, bool linear = false)
{
    gridopts g;
    g.min = lo;
    g.max = hi;
    g.count = count;
    g.linear = linear;
    return g;
}

// A refusal is reported together with the text in err, but it does not end the test, because
// EXPECT_TRUE lets the function go on to return whatever p holds.
std::vector<float> grid_of(const gridopts& g)
{
    std::vector<float> p;
    std::string err;
    EXPECT_TRUE(make_grid(g, p, err)) << err;
    return p;
}

// Returns the message so that the caller can look for a fragment of it; the contents of p after a
// refusal are not checked.
std::string refusal(const gridopts& g)
{
    std::vector<float> p;
    std::string err;
    EXPECT_FALSE(make_grid(g, p, err));
    return err;
}

TEST(Grid, LogGridRunsFromMinToMaxWithAConstantRatio)
{
    std::vector<float> p = grid_of(range(20.0f, 400.0f, 64));
    ASSERT_EQ(p.size(), 64u);
    EXPECT_EQ(p.front(), 20.0f);
    EXPECT_EQ(p.back(), 400.0f);
    // 64 periods have 63 intervals between them, so the ratio is (400 / 20)^(1/63), about 1.0487.
    // The 20.0 here is that quotient, not MIN.
    const double r = std::pow(20.0, 1.0 / 63.0);
    // Equality is exact: a period is the double-precision result rounded once to float, while the
    // last one must be MAX itself and not a computed value that may miss it.
    for (std::size_t k = 0; k < p.size(); ++k)
        EXPECT_EQ(p[k], k == 63 ? 400.0f : static_cast<float>(20.0 * std::exp(double(k) / 63.0 * std::log(20.0))))
            << k;
    // Both neighbours are already rounded to float, so their quotient meets the ratio only within
    // a tolerance.
    for (std::size_t k = 1; k < p.size(); ++k)
        EXPECT_NEAR(double(p[k]) / double(p[k - 1]), r, 1e-6);
}

TEST(Grid, LinearGridHasEvenSteps)
{
    // 12 periods leave 11 steps of (60 - 5) / 11 = 5, and all of these values are exact in float,
    // so they can be compared for equality.
    std::vector<float> p = grid_of(range(5.0f, 60.0f, 12, true));
    ASSERT_EQ(p.size(), 12u);
    for (std::size_t k = 0; k < p.size(); ++k)
        EXPECT_EQ(p[k], 5.0f + 5.0f * static_cast<float>(k));
}

TEST(Grid, StepsUpToMax)
{
    gridopts g = range(10.0f, 20.0f, 0, true);
    g.bystep = true;
    g.step = 2.5;
    EXPECT_EQ(grid_of(g), (std::vector<float>{10.0f, 12.5f, 15.0f, 17.5f, 20.0f}));
    // Three steps give 19 and a fourth would give 22, beyond MAX, so the grid ends short of MAX
    // instead of adding it.
    g.step = 3.0;
    EXPECT_EQ(grid_of(g), (std::vector<float>{10.0f, 13.0f, 16.0f, 19.0f}));
    // A step that reaches MAX only up to rounding still reaches it.
    g = range(1.0f, 2.0f, 0, true);
    g.bystep = true;
    g.step = 0.1;
    std::vector<float> p = grid_of(g);
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(p.back(), 2.0f);
    // Log: the ratio of neighbours.
    g = range(1.0f, 8.0f, 0);
    g.bystep = true;
    g.step = 2.0;
    EXPECT_EQ(grid_of(g), (std::vector<float>{1.0f, 2.0f, 4.0f, 8.0f}));
}

TEST(Grid, ListIsSortedAndEachPeriodKeptOnce)
{
    // In list mode the ends and the count stay at their defaults and do not stand in the way.
    gridopts g;
    g.list = true;
    g.periods = {41.0f, 11.0f, 22.0f, 11.0f};
    EXPECT_EQ(grid_of(g), (std::vector<float>{11.0f, 22.0f, 41.0f}));
}

TEST(Grid, PeriodsThatRoundToOneFloatAreKeptOnce)
{
    // 1000 periods between two neighbouring floats near 1: only the two.
    const float a = 1.0f, b = std::nextafter(1.0f, 2.0f);
    std::vector<float> p = grid_of(range(a, b, 1000));
    EXPECT_EQ(p, (std::vector<float>{a, b}));
}

TEST(Grid, EqualEndsGiveOnePeriod)
{
    EXPECT_EQ(grid_of(range(11.0f, 11.0f, 100)), (std::vector<float>{11.0f}));
    // A count of 1 is accepted here because the ends are equal; with different ends the refusals
    // below expect an error.
    EXPECT_EQ(grid_of(range(11.0f, 11.0f, 1)), (std::vector<float>{11.0f}));
}

TEST(Grid, Refusals)
{
    EXPECT_NE(refusal(range(60.0f, 5.0f, 10)).find("MIN is greater than MAX"), std::string::npos);
    EXPECT_NE(refusal(range(0.0f, 5.0f, 10)).find("positive"), std::string::npos);
    EXPECT_NE(refusal(range(-1.0f, 5.0f, 10)).find("positive"), std::string::npos);
    EXPECT_NE(refusal(range(1.0f, INFINITY, 10)).find("finite"), std::string::npos);
    EXPECT_NE(refusal(range(NAN, 5.0f, 10)).find("finite"), std::string::npos);
    EXPECT_NE(refusal(range(1.0f, 5.0f, 0)).find("--count"), std::string::npos);
    EXPECT_NE(refusal(range(1.0f, 5.0f, 100001)).find("--count"), std::string::npos);
    EXPECT_NE(refusal(range(1.0f, 5.0f, 1)).find("--count 1"), std::string::npos);
    gridopts g = range(1.0f, 1e6f, 0);
    g.bystep = true;
    // ln(1e6) is about 13.8 and a step adds about 1e-7 to the logarithm, so this grid would need
    // over 100 million periods.
    g.step = 1.0000001;
    EXPECT_NE(refusal(g).find("more than 100000"), std::string::npos);
    // A ratio of 1 would never move on from MIN, just as a difference of 0 would not in the linear
    // case below.
    g.step = 1.0;
    EXPECT_NE(refusal(g).find("ratio"), std::string::npos);
    g.linear = true;
    g.step = 0.0;
    EXPECT_NE(refusal(g).find("difference"), std::string::npos);
    gridopts l;
    l.list = true;
    EXPECT_NE(refusal(l).find("no period"), std::string::npos);
    l.periods = {1.0f, 0.0f};
    EXPECT_NE(refusal(l).find("positive"), std::string::npos);
}

TEST(Grid, BandEdgesMeetHalfwayBetweenPeriods)
{
    std::vector<double> lo, hi;
    band_edges({10.0f, 20.0f, 40.0f}, true, lo, hi);
    ASSERT_EQ(lo.size(), 3u);
    // With true the edges are geometric: sqrt(10 * 20) is about 14.14. The outer edges mirror the
    // inner ones about their period, 10 * 10 / 14.14 = 7.07 below and 40 * 40 / 28.28 = 56.57
    // above.
    EXPECT_NEAR(hi[0], std::sqrt(200.0), 1e-9);
    EXPECT_EQ(lo[1], hi[0]);
    EXPECT_NEAR(lo[0], 100.0 / std::sqrt(200.0), 1e-9);
    EXPECT_NEAR(hi[2], 1600.0 / std::sqrt(800.0), 1e-9);
    // With false the edge is the mean, 15, and the outer edges lie as far out on the other side,
    // at 5 and 25. Comparing whole vectors also shows that the three earlier entries are gone.
    band_edges({10.0f, 20.0f}, false, lo, hi);
    EXPECT_EQ(lo, (std::vector<double>{5.0, 15.0}));
    EXPECT_EQ(hi, (std::vector<double>{15.0, 25.0}));
    // A single period has no neighbour to meet, so its band reaches 5 percent to either side.
    band_edges({10.0f}, true, lo, hi);
    EXPECT_NEAR(lo[0], 9.5, 1e-9);
    EXPECT_NEAR(hi[0], 10.5, 1e-9);
}

} // namespace
