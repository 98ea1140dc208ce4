// The progress bar's measure of work: the point-windows of each period,
// counted by the sweep's own window rule, and the share of the work done
// that the time left is estimated from.
#include "scan/progress.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/sweep.h"
#include "support/casename.h"

using namespace tolmarin;

namespace {

// The points of every window of the sweep's plan, added up.
double planned(const series& s, float winwidth)
{
    plan p;
    make_plan(s, winwidth, 0.01f, 2, p);
    double work = 0.0;
    for (int k = 0; k < nwindows(p); ++k)
        work += double(p.last[std::size_t(k)] - k + 1);
    return work;
}

std::unique_ptr<series> times_of(const std::vector<float>& t)
{
    auto s = std::make_unique<series>();
    for (std::size_t i = 0; i < t.size(); ++i) {
        s->t[i] = t[i];
        s->x[i] = 1.0f;
    }
    s->n = static_cast<int>(t.size());
    return s;
}

// Times 0, 1, 2, ... with a gap of g after point at.
std::vector<float> with_gap(int n, int at, float g)
{
    std::vector<float> t;
    float now = 0.0f;
    for (int i = 0; i < n; ++i) {
        t.push_back(now);
        now += i == at ? g : 1.0f;
    }
    return t;
}

struct workcase {
    const char* name;
    std::vector<float> t;
    float winwidth;
    double work;  // -1: only as the plan counts it
};

const float nan = std::numeric_limits<float>::quiet_NaN();

const workcase workcases[] = {
    // Times 0 .. 99, width 10: 89 windows of 11 points.
    {"evenly spaced", with_gap(100, -1, 1.0f), 10.0f, 89.0 * 11.0},
    {"width zero: windows of two points", with_gap(50, -1, 1.0f), 0.0f, 48.0 * 2.0},
    {"a point exactly the width away closes the window", {0, 1, 2, 3, 4}, 2.0f, 2 * 3.0},
    {"too short for any window", {0, 1, 2, 3}, 5.0f, 0.0},
    {"two points", {0, 1}, 0.5f, 0.0},
    {"no point", {}, 1.0f, 0.0},
    {"a gap", with_gap(200, 120, 40.0f), 12.0f, -1},
    {"a time that is not a number", {0, 1, 2, nan, 4, 5, 6, 7, 8, 9}, 3.0f, -1},
    {"width not a number", with_gap(20, -1, 1.0f), nan, -1},
};

class PointWindows : public ::testing::TestWithParam<workcase> {};

TEST_P(PointWindows, CountsThePointsOfTheSweepsWindows)
{
    const workcase& c = GetParam();
    auto s = times_of(c.t);
    const double want = planned(*s, c.winwidth);
    if (c.work >= 0.0) {
        EXPECT_EQ(want, c.work) << "the plan itself";
    }
    EXPECT_EQ(pointwindows(*s, c.winwidth), want);
}

INSTANTIATE_TEST_SUITE_P(Table, PointWindows, ::testing::ValuesIn(workcases),
                         casename<workcase>);

// The bar's work follows the point-windows, not the periods' lengths: on
// 60 points the longest period has the fewest windows, so the first two of
// the three periods hold most of the work.
TEST(MakeProgress, WorkIsThePeriodsPointWindows)
{
    auto s = times_of(with_gap(60, -1, 1.0f));
    const std::vector<float> periods{2.0f, 6.0f, 18.0f};
    progress b = make_progress(periods, *s, 3.0f, stderr, true);
    ASSERT_EQ(b.cum.size(), 4u);
    // Widths 6, 18 and 54: 53 windows of 7 points, 41 of 19, 5 of 55.
    const std::vector<double> cum{0.0, 53.0 * 7.0, 53.0 * 7.0 + 41.0 * 19.0,
                                  53.0 * 7.0 + 41.0 * 19.0 + 5.0 * 55.0};
    EXPECT_EQ(b.cum, cum);
    // Two thirds of the periods, and 80% of the work.
    EXPECT_NEAR(b.cum[2] / b.cum[3], 0.80, 0.01);
}

// A bar that is not shown counts no work at all.
TEST(MakeProgress, HiddenBarCountsNothing)
{
    auto s = times_of(with_gap(60, -1, 1.0f));
    progress b = make_progress({2.0f, 6.0f}, *s, 3.0f, stderr, false);
    EXPECT_EQ(b.cum, (std::vector<double>{0.0, 0.0, 0.0}));
}

} // namespace
