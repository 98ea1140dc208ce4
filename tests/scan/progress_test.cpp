// The progress bar's measure of work: the point-windows of each period and
// the fixed cost of its windows, counted by the sweep's own window rule,
// and the share of the work done that the time left is estimated from.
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

// The points of every window of the sweep's plan, added up, and their
// number.
double planned(const series& s, float winwidth, int& windows)
{
    plan p;
    make_plan(s, winwidth, 0.01f, 2, p);
    double work = 0.0;
    for (int k = 0; k < nwindows(p); ++k)
        work += double(p.last[std::size_t(k)] - k + 1);
    windows = nwindows(p);
    return work;
}

std::unique_ptr<series> times_of(const std::vector<float>& t)
{
    auto s = std::make_unique<series>();
    s->t = t;
    s->x.assign(t.size(), 1.0f);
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
    double points;  // the point-windows; -1: only as the plan counts them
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

class SweepWork : public ::testing::TestWithParam<workcase> {};

TEST_P(SweepWork, CountsThePointsAndTheWindowsOfTheSweep)
{
    const workcase& c = GetParam();
    auto s = times_of(c.t);
    int windows = 0;
    const double points = planned(*s, c.winwidth, windows);
    if (c.points >= 0.0) {
        EXPECT_EQ(points, c.points) << "the plan itself";
    }
    EXPECT_EQ(sweepwork(*s, c.winwidth), points + windowcost * windows);
}

INSTANTIATE_TEST_SUITE_P(Table, SweepWork, ::testing::ValuesIn(workcases),
                         casename<workcase>);

// The bar's work follows the windows and their points, not the periods'
// number or lengths: on 60 points the longest period has the fewest
// windows.
TEST(MakeProgress, WorkIsThePeriodsPointWindows)
{
    auto s = times_of(with_gap(60, -1, 1.0f));
    const std::vector<float> periods{2.0f, 6.0f, 18.0f};
    progress b = make_progress(periods, *s, 3.0f, stderr, true);
    ASSERT_EQ(b.cum.size(), 4u);
    // Widths 6, 18 and 54: 53 windows of 7 points, 41 of 19, 5 of 55.
    const double w = windowcost;
    const std::vector<double> cum{0.0, 53.0 * (7.0 + w), 53.0 * (7.0 + w) + 41.0 * (19.0 + w),
                                  53.0 * (7.0 + w) + 41.0 * (19.0 + w) + 5.0 * (55.0 + w)};
    EXPECT_EQ(b.cum, cum);
}

// A bar that is not shown counts no work at all.
TEST(MakeProgress, HiddenBarCountsNothing)
{
    auto s = times_of(with_gap(60, -1, 1.0f));
    progress b = make_progress({2.0f, 6.0f}, *s, 3.0f, stderr, false);
    EXPECT_EQ(b.cum, (std::vector<double>{0.0, 0.0, 0.0}));
}

} // namespace
