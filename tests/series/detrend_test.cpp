// The least-squares line of a series and its removal.
#include "series/detrend.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace tolmarin;

namespace {

series line_plus(const std::vector<float>& t, double a, double b, const std::vector<double>& e)
{
    series s;
    s.t = t;
    for (std::size_t i = 0; i < t.size(); ++i)
        s.x.push_back(static_cast<float>(a + b * double(t[i]) + e[i]));
    return s;
}

} // namespace

// A line plus residuals that are orthogonal to 1 and t leaves the residuals
// (to single precision), at times near zero and far from it alike; the
// values that are not finite, and their pairs, stay out of the fit and as
// they are.
TEST(Detrend, RemovesTheLeastSquaresLine)
{
    for (double t0 : {0.0, 2459000.0}) {
        SCOPED_TRACE(t0);
        // Times symmetric about their middle, residuals even about it and
        // of zero sum: orthogonal to 1 and to t.
        std::vector<float> t;
        std::vector<double> e;
        for (int i = -4; i <= 4; ++i) {
            t.push_back(static_cast<float>(t0 + 8.0 * i));
            e.push_back(i == 0 ? -2.0 : (i == 4 || i == -4) ? 1.0 : 0.0);
        }
        series s = line_plus(t, 5.0, t0 > 0.0 ? 1e-6 : 0.25, e);
        s.t.push_back(static_cast<float>(t0 + 40.0));
        s.x.push_back(std::numeric_limits<float>::quiet_NaN());
        s.t.push_back(std::numeric_limits<float>::infinity());
        s.x.push_back(100.0f);
        const trendline L = remove_line(s);
        ASSERT_TRUE(L.fitted);
        for (std::size_t i = 0; i < e.size(); ++i)
            EXPECT_NEAR(s.x[i], e[i], 1e-5 * (t0 > 0 ? 10 : 1)) << i;
        EXPECT_TRUE(std::isnan(s.x[e.size()]));
        EXPECT_EQ(s.x[e.size() + 1], 100.0f);
        EXPECT_NEAR(L.tmean, t0, 1e-9 * (1.0 + t0));
    }
}

// Fewer than two finite pairs, or one time only: no line, the series as it is.
TEST(Detrend, NoLineWithoutTwoDistinctTimes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const series& given : {series{{1.0f, 2.0f}, {3.0f, nan}}, series{{4.0f, 4.0f}, {1.0f, 2.0f}},
                                series{{}, {}}}) {
        series s = given;
        EXPECT_FALSE(remove_line(s).fitted);
        ASSERT_EQ(s.x.size(), given.x.size());
        for (std::size_t i = 0; i < s.x.size(); ++i)
            EXPECT_TRUE(s.x[i] == given.x[i] || (std::isnan(s.x[i]) && std::isnan(given.x[i])));
    }
}
