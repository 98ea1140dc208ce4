// The per-period statistics on windows made by hand, their table line, the
// amplitude histogram's quantile against a sorted copy, and the warnings of
// periods without a fitted row.
#include "shared/perstats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

window fitted(float amp, float harm)
{
    window w;
    w.amp = amp;
    w.harm = harm;
    w.fitted = true;
    return w;
}

window skipped(skip why)
{
    window w;
    w.amp = 99.0f;  // a skipped window's record is not looked at
    w.harm = 99.0f;
    w.why = why;
    return w;
}

struct statcase {
    const char* name;
    std::vector<window> w;
    long long fitted, nyquist, gap;
    float amp_mean, amp_median, amp_max;
    float harm_mean, harm_median, harm_max;
};

const statcase statcases[] = {
    {"odd count among skipped windows",
     {fitted(3, 2.5f), skipped(skip::nyquist), fitted(1, 0.5f), skipped(skip::gap), fitted(2, 1.5f)},
     3, 1, 1, 2, 2, 3, 1.5f, 1.5f, 2.5f},
    // The median of an even count is the mean of the two middle values.
    {"even count", {fitted(1, 1), fitted(4, 3), fitted(2, 2), fitted(10, 0.25f)},
     4, 0, 0, 4.25f, 3, 10, 1.5625f, 1.5f, 3},
    {"one window", {fitted(0.75f, 0.5f)}, 1, 0, 0, 0.75f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f},
    // A fitted window whose value is not a finite number is left out of
    // that column only.
    {"values that are not numbers", {fitted(nan, 2), fitted(5, inf), fitted(7, 4)},
     3, 0, 0, 6, 6, 7, 3, 3, 4},
    {"every window skipped", {skipped(skip::gap), skipped(skip::nyquist), skipped(skip::gap)},
     0, 1, 2, nan, nan, nan, nan, nan, nan},
    {"no window", {}, 0, 0, 0, nan, nan, nan, nan, nan, nan},
    // The mean is summed in double: single-precision sums of these would
    // lose the small values.
    {"mean in double", {fitted(16777216, 1), fitted(1, 1), fitted(1, 1), fitted(1, 1)},
     4, 0, 0, 4194304.75f, 1, 16777216, 1, 1, 1},
};

class PeriodStats : public ::testing::TestWithParam<statcase> {};

bool same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST_P(PeriodStats, ByHand)
{
    const statcase& c = GetParam();
    std::vector<float> scratch{1, 2, 3};
    const periodstats p =
        period_stats(11.0f, c.w.data(), static_cast<int>(c.w.size()), scratch);
    EXPECT_EQ(p.period, 11.0f);
    EXPECT_EQ(p.windows, static_cast<long long>(c.w.size()));
    EXPECT_EQ(p.fitted, c.fitted);
    EXPECT_EQ(p.nyquist, c.nyquist);
    EXPECT_EQ(p.gap, c.gap);
    EXPECT_PRED2(same, p.amp_mean, c.amp_mean);
    EXPECT_PRED2(same, p.amp_median, c.amp_median);
    EXPECT_PRED2(same, p.amp_max, c.amp_max);
    EXPECT_PRED2(same, p.harm_mean, c.harm_mean);
    EXPECT_PRED2(same, p.harm_median, c.harm_median);
    EXPECT_PRED2(same, p.harm_max, c.harm_max);
}

INSTANTIATE_TEST_SUITE_P(Table, PeriodStats, ::testing::ValuesIn(statcases), casename<statcase>);

TEST(PeriodsTable, HeaderAndLines)
{
    EXPECT_EQ(periods_header,
              "period\twindows\tfitted\tskipped_nyquist\tskipped_gap\tamplitude_mean\t"
              "amplitude_median\tamplitude_max\tharmonic_mean\tharmonic_median\tharmonic_max\n");
    std::vector<float> scratch;
    const std::vector<window> w{fitted(3, 2.5f), skipped(skip::nyquist), fitted(1, 0.5f),
                                skipped(skip::gap), fitted(2, 1.5f)};
    std::string s;
    add_periodsrow(s, period_stats(5.1270885f, w.data(), 5, scratch));
    add_periodsrow(s, period_stats(60.0f, nullptr, 0, scratch));
    EXPECT_EQ(s, "5.1270885\t5\t3\t1\t1\t2\t2\t3\t1.5\t1.5\t2.5\n"
                 "60\t0\t0\t0\t0\tNaN\tNaN\tNaN\tNaN\tNaN\tNaN\n");
}

// The lower edge of the bin whose upper edge is top.
float lower_edge(float top)
{
    const std::uint32_t b = std::bit_cast<std::uint32_t>(top);
    return std::bit_cast<float>(b - (std::uint32_t(1) << 16));
}

// The quantile is the upper edge of the bin that holds the value of rank
// ceil(q n): above that value, and its bin's lower edge at or below it.
TEST(AmplitudeQuantile, TheBinOfTheRankedValue)
{
    std::mt19937 gen(11);
    std::lognormal_distribution<float> amp(2.0f, 1.5f);
    std::vector<float> v;
    for (int i = 0; i < 20001; ++i)
        v.push_back(amp(gen));
    v.push_back(5.0e6f);  // a handful of extreme windows
    v.push_back(7.0e6f);
    v.push_back(0.0f);
    amphist h;
    for (float x : v)
        add_amp(h, x);
    EXPECT_EQ(h.n, v.size());
    std::vector<float> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (double q : {0.01, 0.5, 0.9, 0.99, 0.999, 1.0}) {
        SCOPED_TRACE(q);
        const std::size_t rank = static_cast<std::size_t>(std::ceil(q * double(v.size())));
        const float x = sorted[rank - 1];
        const float top = amp_quantile(h, q);
        EXPECT_GT(top, x);
        EXPECT_LE(lower_edge(top), x);
        EXPECT_LE(top, x * (1.0f + 1.0f / 128.0f) + 1e-30f);
    }
    // The extreme values do not reach the 99th percentile.
    EXPECT_LT(amp_quantile(h, 0.99), 1000.0f);

    // The same count in any order.
    std::shuffle(v.begin(), v.end(), gen);
    amphist again;
    for (float x : v)
        add_amp(again, x);
    EXPECT_TRUE(again.bins == h.bins);
}

TEST(AmplitudeQuantile, SmallCountsAndValuesLeftOut)
{
    amphist h;
    EXPECT_TRUE(std::isnan(amp_quantile(h, 0.99)));
    for (float x : {nan, inf, -inf, -1.0f})
        add_amp(h, x);
    EXPECT_EQ(h.n, 0u);
    EXPECT_TRUE(std::isnan(amp_quantile(h, 0.99)));
    // 1 to 100: rank 99 of 100 at q 0.99; rank 1 at the smallest q.
    for (int i = 1; i <= 100; ++i)
        add_amp(h, float(i));
    const float top = amp_quantile(h, 0.99);
    EXPECT_GT(top, 99.0f);
    EXPECT_LT(top, 100.0f);
    EXPECT_GT(amp_quantile(h, 1e-9), 1.0f);
    EXPECT_LT(amp_quantile(h, 1e-9), 1.01f);
    EXPECT_GT(amp_quantile(h, 1.0), 100.0f);
    // One value.
    amphist one;
    add_amp(one, 0.0f);
    EXPECT_GT(amp_quantile(one, 0.5), 0.0f);
    EXPECT_LT(amp_quantile(one, 0.5), 1e-37f);
}

periodstats per(float p, long long windows, long long fitted, long long nyq, long long gap)
{
    periodstats s;
    s.period = p;
    s.windows = windows;
    s.fitted = fitted;
    s.nyquist = nyq;
    s.gap = gap;
    return s;
}

struct warncase {
    const char* name;
    std::vector<periodstats> per;
    std::vector<std::string> lines;
};

const std::string nowin = "no window closes before the last point (the series spans too few"
                          " periods)";
const std::string bynyq = "every window was skipped by the local Nyquist test (too few points"
                          " per period)";
const std::string bygap = "every window was skipped by the gap test (neighbouring points more"
                          " than --max-gap periods apart)";
const std::string byboth = "every window was skipped, by the local Nyquist test or the gap test";

const warncase warncases[] = {
    {"every period has a row", {per(5, 10, 1, 9, 0), per(6, 10, 10, 0, 0)}, {}},
    {"one period of each reason",
     {per(1, 10, 0, 10, 0), per(2, 10, 0, 0, 10), per(3, 10, 0, 4, 6), per(4, 9, 9, 0, 0),
      per(500, 0, 0, 0, 0)},
     {"warning: period 500 gave no fitted row: " + nowin,
      "warning: period 1 gave no fitted row: " + bynyq,
      "warning: period 2 gave no fitted row: " + bygap,
      "warning: period 3 gave no fitted row: " + byboth}},
    {"up to six periods are named",
     {per(1, 5, 0, 5, 0), per(1.5f, 5, 0, 5, 0), per(2, 5, 0, 5, 0), per(2.5f, 5, 0, 5, 0),
      per(3, 5, 0, 5, 0), per(3.5f, 5, 0, 5, 0), per(4, 5, 5, 0, 0)},
     {"warning: 6 periods (1, 1.5, 2, 2.5, 3, 3.5) gave no fitted row: " + bynyq}},
    {"more: the first three and the last",
     {per(1, 5, 0, 0, 5), per(1.5f, 5, 0, 0, 5), per(2, 5, 0, 0, 5), per(2.5f, 5, 0, 0, 5),
      per(3, 5, 0, 0, 5), per(3.5f, 5, 0, 0, 5), per(4.25f, 5, 0, 0, 5)},
     {"warning: 7 periods (1, 1.5, 2, ..., 4.25) gave no fitted row: " + bygap}},
};

class NoRowWarnings : public ::testing::TestWithParam<warncase> {};

TEST_P(NoRowWarnings, Lines)
{
    EXPECT_EQ(norow_warnings(GetParam().per), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Table, NoRowWarnings, ::testing::ValuesIn(warncases), casename<warncase>);

} // namespace
