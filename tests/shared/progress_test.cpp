// The progress bar's measure of work: the point-windows of each period and
// the fixed cost of its windows, counted by the sweep's own window rule,
// and the share of the work done that the time left is estimated from.
#include "shared/progress.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
    make_plan(s, winwidth, 0.01f, taper::hann, p);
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

// A scan with surrogates as the model counts it, timed as the model's own
// work count says: each period takes its counted work, times a factor of
// its own between 0.75 and 1.33, and each pass runs at a pace off the
// calibration (the data pass 1.5 times slower or faster than the model's
// ratio of the passes says). From 15% of the run on, the time left that
// the bars show is within a factor 2 of the time really left, in both
// passes, for uneven, gappy and long series, every fit, few and many
// surrogates and periods.
struct runcase {
    const char* name;
    int n;
    float gap;       // a gap of this many mean spacings at a third of the series
    float pmin, pmax;
    int periods;
    int K;
    int iwin;
    bool weighted;
};

const runcase runcases[] = {
    {"hann, 300 periods", 2000, 0.0f, 3.0f, 300.0f, 300, 1000, 2, false},
    {"hann, long series", 25000, 0.0f, 20.0f, 2000.0f, 100, 1000, 2, false},
    {"rect, gappy", 8000, 400.0f, 5.0f, 500.0f, 60, 200, 0, false},
    {"three-term, expansion", 4000, 0.0f, 5.0f, 400.0f, 50, 99, 4, false},
    {"triangle, moments", 4000, 0.0f, 5.0f, 400.0f, 50, 99, 3, true},
    {"weighted", 4000, 50.0f, 5.0f, 400.0f, 50, 500, 2, true},
    {"few surrogates", 3000, 0.0f, 5.0f, 300.0f, 40, 9, 2, false},
};

std::unique_ptr<series> uneven_times(int n, float gap)
{
    std::vector<float> t;
    std::uint32_t r = 12345;
    double now = 0.0;
    for (int i = 0; i < n; ++i) {
        t.push_back(static_cast<float>(now));
        r = r * 1664525u + 1013904223u;
        now += 0.3 + 1.4 * double(r >> 8) / double(1 << 24) + (i == n / 3 ? gap : 0.0);
    }
    return times_of(t);
}

class ModelRun : public ::testing::TestWithParam<runcase> {};

TEST_P(ModelRun, TimeLeftIsWithinAFactorTwoFrom15PercentOn)
{
    const runcase& c = GetParam();
    auto s = uneven_times(c.n, c.gap);
    const std::vector<float> periods = [&] {
        std::vector<float> p;
        for (int i = 0; i < c.periods; ++i)
            p.push_back(static_cast<float>(
                c.pmin * std::pow(double(c.pmax / c.pmin), double(i) / (c.periods - 1))));
        return p;
    }();
    const scanwork w = scan_work(periods, *s, 3.0f, c.K, static_cast<taper>(c.iwin), c.weighted);
    ASSERT_EQ(w.sig.size(), periods.size());
    for (double pace : {1.5, 1.0 / 1.5}) {
        // The periods' true times: the work, a factor of each period's own,
        // the data pass at its pace.
        std::uint32_t r = 99;
        auto jitter = [&r] {
            r = r * 1664525u + 1013904223u;
            return 0.75 * std::pow(1.33 / 0.75, double(r >> 8) / double(1 << 24));
        };
        std::vector<double> tsig, tdata;
        for (double v : w.sig)
            tsig.push_back(v * jitter());
        for (double v : w.data)
            tdata.push_back(v * jitter() * pace);
        double run = 0.0;
        for (double v : tsig)
            run += v;
        const double sigrun = run;
        for (double v : tdata)
            run += v;
        const progress a = sig_progress(w, stderr, true), b = data_progress(w, stderr, true);
        double clock = 0.0;
        int checked = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<double>& t = pass == 0 ? tsig : tdata;
            const progress& bar = pass == 0 ? a : b;
            const double begun = clock;
            for (std::size_t i = 0; i < t.size(); ++i) {
                clock += t[i];
                const double left = run - clock;
                if (clock < 0.15 * run || left <= 0.0)
                    continue;
                const double est = time_left(bar, int(i) + 1, clock - begun);
                ASSERT_GT(est, 0.0);
                EXPECT_LT(est / left, 2.0) << (pass ? "data" : "significance") << " period "
                                           << i << " pace " << pace;
                EXPECT_GT(est / left, 0.5) << (pass ? "data" : "significance") << " period "
                                           << i << " pace " << pace;
                ++checked;
            }
        }
        EXPECT_GT(checked, c.periods / 2);
        EXPECT_GT(sigrun, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ModelRun, ::testing::ValuesIn(runcases), casename<runcase>);

// The share of the work done that the library hands to its progress
// callback: rising period by period, the significance pass first, 1 at
// the end; without surrogates the data pass alone.
TEST(ProgressShare, RisesThroughBothPassesToOne)
{
    auto s = uneven_times(3000, 0.0f);
    const std::vector<float> periods{5.0f, 20.0f, 80.0f, 320.0f};
    const progressshare with(periods, *s, 3.0f, 200, taper::hann, false, true);
    double last = 0.0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        EXPECT_GT(with.sig_done(i), last);
        last = with.sig_done(i);
    }
    EXPECT_LT(last, 1.0);
    for (std::size_t i = 0; i < periods.size(); ++i) {
        EXPECT_GT(with.data_done(i), last);
        last = with.data_done(i);
    }
    EXPECT_DOUBLE_EQ(last, 1.0);
    const progressshare without(periods, *s, 3.0f, 0, taper::hann, false, true);
    EXPECT_DOUBLE_EQ(without.data_done(periods.size() - 1), 1.0);
    EXPECT_LT(without.data_done(0), 1.0);
    const progressshare unwanted(periods, *s, 3.0f, 200, taper::hann, false, false);
    EXPECT_EQ(unwanted.sig_done(0), 1.0);
}

// The two bars say which pass they count, and the significance bar's
// last drawing still tells the time left: the data pass's.
TEST(ProgressBars, PassesAreLabelledAndTheFirstCountsTheSecond)
{
    auto s = uneven_times(500, 0.0f);
    const std::vector<float> periods{5.0f, 10.0f, 20.0f};
    const scanwork w = scan_work(periods, *s, 3.0f, 99, taper::hann, false);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    progress a = sig_progress(w, f, true);
    a.every = std::chrono::milliseconds(0);
    a.start -= std::chrono::seconds(100);  // 100 s spent on the first pass
    for (int i = 1; i <= 3; ++i)
        tick(a, i, 3);
    progress b = data_progress(w, f, true);
    b.every = std::chrono::milliseconds(0);
    tick(b, 3, 3);
    ASSERT_EQ(std::fclose(f), 0);
    const std::string drawn(text, size);
    std::free(text);
    EXPECT_NE(drawn.find("] significance 1/3 periods, "), std::string::npos) << drawn;
    // After the first pass: the data pass's work at the first pass's pace.
    double data = 0.0, sig = 0.0;
    for (double v : w.data)
        data += v;
    for (double v : w.sig)
        sig += v;
    const long left = static_cast<long>(100.0 * data / sig + 0.5);
    const std::string m = std::to_string(left / 60) + (left % 60 < 10 ? ":0" : ":") +
                          std::to_string(left % 60) + " left";
    EXPECT_NE(drawn.find("] significance 3/3 periods, " + m), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("] data 3/3 periods  "), std::string::npos) << drawn;
}

// The data pass starts at the significance pass's pace and takes its own
// once it has done a quarter of its work: its first periods, the shortest
// with the threads starting, tell little.
TEST(ProgressBars, TheSecondPassStartsAtTheFirstsPace)
{
    progress b;
    b.cum = {0.0, 10.0, 40.0, 100.0};
    b.prior = 0.5;  // seconds per unit
    // 10 units done in 1 s of a pass of 100: 90 units left at the pace of
    // (1 s + 15 units at 0.5) over 25 units.
    EXPECT_DOUBLE_EQ(time_left(b, 1, 1.0), 90.0 * (1.0 + 15.0 * 0.5) / 25.0);
    // Past a quarter, its own pace alone.
    EXPECT_DOUBLE_EQ(time_left(b, 2, 8.0), 60.0 * 8.0 / 40.0);
    b.prior = 0.0;
    EXPECT_DOUBLE_EQ(time_left(b, 1, 1.0), 9.0);
    EXPECT_EQ(time_left(b, 0, 1.0), -1.0);
    EXPECT_DOUBLE_EQ(pace_of(b, 50.0), 0.5);
}

} // namespace
