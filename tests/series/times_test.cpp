// Times read in double: the reader's double times beside its floats, the
// shift by an origin, and the check of what single precision does to the
// spacings, on made-up times and on every bundled example.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "series/read.h"
#include "series/times.h"
#include "support/slurp.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

series read_with_times(const std::string& text, std::vector<double>& times)
{
    series s;
    diagnostics d;
    readopts o;
    o.drop_missing = true;
    o.times = &times;
    parse_series_text(text, "s.txt", o, s, d);
    return s;
}

TEST(SeriesTimes, TheReaderKeepsEachTimeInDoubleBesideItsFloat)
{
    std::vector<double> t;
    // Plain numbers, an exponent in D, a repeat, a missing pair left out, a
    // time left at zero by an empty field.
    const series s = read_with_times("# c\n2459000.01 1\n2.45900002D6 2\n2*3.5\nnan 4\n,5\n", t);
    ASSERT_EQ(t.size(), s.t.size());
    EXPECT_EQ(t, (std::vector<double>{2459000.01, 2459000.02, 3.5, 0.0}));
    EXPECT_EQ(s.t[0], 2459000.01f);
    EXPECT_EQ(s.t[1], 2459000.02f);
    EXPECT_EQ(s.t[0], s.t[1]);  // one float: what the check is for
}

struct timecase {
    const char* name;
    double t0, step;
    int n;
    double origin;
    long long changed, equal;
};

// Julian dates in steps of 0.01 make nearly every neighbour one float; an
// origin near them keeps every spacing; a spacing of 0.013 near 1e5 is not
// lost but changed by up to 40 percent; steps of 1 near 2^24 are exact.
const timecase timecases[] = {
    {"JulianDates", 2459000.0, 0.01, 401, 0.0, 400, 384},
    {"JulianDatesLessAnOrigin", 2459000.0, 0.01, 401, 2459000.0, 0, 0},
    {"SpacingsChangedNotLost", 100000.0, 0.013, 200, 0.0, 199, 0},
    {"WholeStepsNear2To24", 16777000.0, 1.0, 200, 0.0, 0, 0},
    {"AnOriginTooFarAway", 2459000.0, 0.01, 50, -2459000.0, 49, 48},
};

class TimesCheck : public ::testing::TestWithParam<timecase> {};

TEST_P(TimesCheck, CountsTheSpacingsSinglePrecisionChanges)
{
    const timecase& c = GetParam();
    std::vector<double> t;
    for (int i = 0; i < c.n; ++i)
        t.push_back(c.t0 + c.step * i);
    const std::vector<float> f = shifted_times(t, c.origin);
    for (std::size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ(f[i], static_cast<float>(t[i] - c.origin));
    const timeshift r = check_times(t, f, c.origin);
    EXPECT_EQ(r.spacings, c.n - 1);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.equal, c.equal);
    if (c.changed > 0) {
        EXPECT_EQ(r.first, t[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TimesCheck, ::testing::ValuesIn(timecases),
                         [](const auto& i) { return std::string(i.param.name); });

// The warning must never fire on a bundled example.
TEST(SeriesTimes, NoBundledExampleLosesItsSpacings)
{
    int seen = 0;
    for (const auto& e : fs::directory_iterator(fs::path(TOLMARIN_SOURCE_DIR) / "examples")) {
        if (e.path().extension() != ".txt")
            continue;
        std::vector<double> t;
        const series s = read_with_times(slurp(e.path()), t);
        ASSERT_GT(s.t.size(), 10u) << e.path();
        const timeshift r = check_times(t, s.t, 0.0);
        EXPECT_EQ(r.changed, 0) << e.path() << ": first after " << r.first;
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

TEST(SeriesTimes, TheSuggestedOriginIsTheFirstTimesWholePart)
{
    EXPECT_EQ(suggested_origin(std::vector<double>{2459000.73, 2459001.0}), 2459000.0);
    EXPECT_EQ(suggested_origin(std::vector<double>{-12.5}), -13.0);
    EXPECT_EQ(suggested_origin(std::vector<double>{}), 0.0);
}

} // namespace
