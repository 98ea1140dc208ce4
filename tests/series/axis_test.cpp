// The time-axis check: every descending place reported before the run ends,
// runs of equal times merged into their first point, and TimeSeries.avg
// written once after all merging, or not touched at all.
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seriesfile/load.h"
#include "output/messages.h"
#include "support/bits.h"
#include "support/casename.h"
#include "support/scratch.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

const std::string avgname = "TimeSeries.avg";
const std::string oldavg = "left by an earlier run\r\n";

series make(const std::vector<float>& t, const std::vector<float>& x)
{
    series s;
    resize_series(s, static_cast<int>(t.size()));
    for (std::size_t i = 0; i < t.size(); ++i) {
        s.t[i] = t[i];
        s.x[i] = x[i];
    }
    return s;
}

void expect_series(const series& s, const std::vector<float>& t, const std::vector<float>& x)
{
    ASSERT_EQ(npoints(s), static_cast<int>(t.size()));
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_TRUE(samevalue(s.t[i], t[i])) << "t of point " << i + 1 << ": " << s.t[i];
        EXPECT_TRUE(samevalue(s.x[i], x[i])) << "x of point " << i + 1 << ": " << s.x[i];
    }
}

std::string dupline(const char* t)
{
    return std::string(" Duplicate time at t = ") + t + " ...averaging data\n";
}

std::string downline(const char* t)
{
    return std::string(" Descending time axis at t = ") + t + "\n";
}

// The check as the run makes it: a descending axis ends the run, a merge
// writes TimeSeries.avg.
bool check(series& s, console& k)
{
    const axischeck a = checkaxis(s, k);
    if (a.descending)
        return false;
    if (a.merged > 0)
        write_avg(s.t, s.x, avgname);
    return true;
}

struct axiscase {
    const char* name;
    std::vector<float> t, x;        // the series given
    std::vector<float> wt, wx;      // the series after the check
    std::string out;                // console
    std::string avg;                // TimeSeries.avg, or oldavg when not touched
};

class CheckAxis : public ::testing::TestWithParam<axiscase> {};

// Runs in a directory that holds an old TimeSeries.avg, so that a file that
// should not be touched shows whether it was.
TEST_P(CheckAxis, MergesEqualTimesAndWritesTheMergedSeries)
{
    const axiscase& c = GetParam();
    scratch dir;
    put_file(avgname, oldavg);
    series s = make(c.t, c.x);
    ran r = run_stage([&](console& k) { return check(s, k); });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    expect_series(s, c.wt, c.wx);
    EXPECT_EQ(get_file(avgname), c.avg);
}

// Series without equal neighbouring times stay as they are.
const axiscase unchanged[] = {
    {"no points", {}, {}, {}, {}, "", oldavg},
    {"one point", {3}, {7}, {3}, {7}, "", oldavg},
    {"increasing", {1, 2, 3}, {10, 20, 30}, {1, 2, 3}, {10, 20, 30}, "", oldavg},
    {"times one bit apart", {1.0f, std::nextafter(1.0f, 2.0f)}, {1, 2},
     {1.0f, std::nextafter(1.0f, 2.0f)}, {1, 2}, "", oldavg},
    {"NaN times are never equal", {1, NAN, NAN}, {1, 2, 3}, {1, NAN, NAN}, {1, 2, 3}, "", oldavg},
};
INSTANTIATE_TEST_SUITE_P(Unchanged, CheckAxis, ::testing::ValuesIn(unchanged), casename<axiscase>);

// Each run of equal times becomes its first point with the mean of the
// run's values; the file gets the merged series once.
const axiscase merged[] = {
    {"a run at the end", {1, 2, 2}, {10, 20, 40}, {1, 2}, {10, 30},
     dupline("0.200000E+01"), " 1.00000000 10.0000000\r\n 2.00000000 30.0000000\r\n"},
    {"the last pair", {1, 2, 3, 3}, {1, 2, 3, 4}, {1, 2, 3}, {1, 2, 3.5f},
     dupline("0.300000E+01"),
     " 1.00000000 1.00000000\r\n 2.00000000 2.00000000\r\n 3.00000000 3.50000000\r\n"},
    {"two equal points", {4, 4}, {1, 2}, {4}, {1.5f}, dupline("0.400000E+01"),
     " 4.00000000 1.50000000\r\n"},
    {"four equal points", {5, 5, 5, 5}, {1, 2, 3, 6}, {5}, {3}, dupline("0.500000E+01"),
     " 5.00000000 3.00000000\r\n"},
    {"two runs", {1, 1, 2, 3, 3, 3, 4}, {1, 2, 5, 6, 7, 11, 9}, {1, 2, 3, 4}, {1.5f, 5, 8, 9},
     dupline("0.100000E+01") + dupline("0.300000E+01"),
     " 1.00000000 1.50000000\r\n 2.00000000 5.00000000\r\n 3.00000000 8.00000000\r\n"
     " 4.00000000 9.00000000\r\n"},
    {"later points keep their order and values", {1, 1, 2, 3}, {2, 4, 7, 5}, {1, 2, 3}, {3, 7, 5},
     dupline("0.100000E+01"),
     " 1.00000000 3.00000000\r\n 2.00000000 7.00000000\r\n 3.00000000 5.00000000\r\n"},
    {"a negative time", {-2, -2}, {1, 3}, {-2}, {2}, dupline("-.200000E+01"),
     " -2.00000000 2.00000000\r\n"},
    // In single precision 1 + 2^-24 + 2^-24 would stay 1.
    {"the sum is held in double", {1, 1, 1}, {1.0f, 0x1p-24f, 0x1p-24f}, {1},
     {static_cast<float>((1.0 + 0x1p-23) / 3.0)}, dupline("0.100000E+01"),
     " 1.00000000 0.333333373\r\n"},
    {"infinite times are equal", {INFINITY, INFINITY}, {1, 2}, {INFINITY}, {1.5f},
     dupline(("Inf" + std::string(9, ' ')).c_str()), " Inf 1.50000000\r\n"},
    {"a NaN value makes the mean NaN", {1, 1}, {NAN, 2}, {1}, {NAN}, dupline("0.100000E+01"),
     " 1.00000000 NaN\r\n"},
    {"a run ends at a NaN time", {1, 1, NAN, 1}, {2, 4, 6, 8}, {1, NAN, 1}, {3, 6, 8},
     dupline("0.100000E+01"),
     " 1.00000000 3.00000000\r\n NaN 6.00000000\r\n 1.00000000 8.00000000\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Merged, CheckAxis, ::testing::ValuesIn(merged), casename<axiscase>);

// Every descending place is reported, with the time before the drop, and
// then the run ends: nothing merged, no file written.
TEST(CheckAxis, ReportsEveryDescendingPlaceThenEnds)
{
    const struct {
        const char* name;
        std::vector<float> t;
        std::string out;
    } cases[] = {
        {"two places", {1, 3, 2, 5, 4}, downline("0.300000E+01") + downline("0.500000E+01")},
        {"a duplicate before the drop is not reported", {1, 3, 3, 2}, downline("0.300000E+01")},
        {"a drop after a merged run", {1, 1, 0.5f}, downline("0.100000E+01")},
        {"a negative time", {-1, -2}, downline("-.100000E+01")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch dir;
        std::vector<float> x(c.t.size(), 1.0f);
        series s = make(c.t, x);
        ran r = run_stage([&](console& k) { return check(s, k); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        expect_series(s, c.t, x);
        EXPECT_FALSE(std::filesystem::exists(avgname));
    }
}

// A comparison with a NaN is not a drop: the check goes on past it.
TEST(CheckAxis, NaNTimesAreNotDescending)
{
    scratch dir;
    series s = make({2, NAN, 1, 3}, {1, 2, 3, 4});
    ran r = run_stage([&](console& k) { return check(s, k); });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, "");
    expect_series(s, {2, NAN, 1, 3}, {1, 2, 3, 4});
}

// An old, longer TimeSeries.avg is overwritten and ends after this run's
// lines.
TEST(CheckAxis, OverwritesAnOldFile)
{
    scratch dir;
    put_file(avgname, std::string(1000, 'z'));
    series s = make({2, 2}, {1, 3});
    ran r = run_stage([&](console& k) { return check(s, k); });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(get_file(avgname), " 2.00000000 2.00000000\r\n");
}

// Equality is that of the single-precision times as read: 1.00000001 is
// read as 1.0 and merged with it.
TEST(CheckAxis, TimesEqualAsReadAreMerged)
{
    scratch dir;
    put_file("series.txt", "1.0 10\n1.00000001 20\n1.0000001 40\n");
    series s;
    ran r = run_stage([&](console& k) {
        return read_series("series.txt", s, k) && check(s, k);
    });
    EXPECT_EQ(r.out, dupline("0.100000E+01"));
    expect_series(s, {1.0f, 1.0000001f}, {15, 40});
    EXPECT_EQ(get_file(avgname), " 1.00000000 15.0000000\r\n 1.00000012 40.0000000\r\n");
}

} // namespace
