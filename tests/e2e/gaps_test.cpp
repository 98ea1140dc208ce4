// Whole runs of tolmarin on series with one wide spacing: the windows that
// give a row across it keep their rows, and one warning says how many there
// are and where the first is centred; a spacing of exactly the period is no
// gap.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/casename.h"

using namespace tolmarin;

namespace {

const std::string cfg = "Gaps\n&cfg\n fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = 2\n/\n";

// Twenty points one unit apart, then one spacing of wide, then ten more.
std::string series_with(double wide)
{
    std::string s;
    double t = 0.0;
    for (int i = 0; i < 30; ++i) {
        s += std::to_string(t) + " " + std::to_string((i * 7) % 5) + "\n";
        t += i == 19 ? wide : 1.0;
    }
    return s;
}

struct gapcase {
    const char* name;
    double wide;
    std::string err;
};

const gapcase gapcases[] = {
    {"spacing of the period", 4.0, ""},
    {"spacing beyond the period", 4.5,
     "tolmarin: warning: r.plt: 8 rows come from windows that hold two neighbouring points"
     " further apart than filtper = 4 (the first centred at t = 17.75); such a window does not"
     " follow the cycle through its gap\n"},
};

class TolmarinGaps : public ::testing::TestWithParam<gapcase> {};

TEST_P(TolmarinGaps, WarnOnceAndKeepTheRows)
{
    const gapcase& c = GetParam();
    const std::map<std::string, std::string> in{{"s.txt", series_with(c.wide)}, {"g.cfg", cfg}};
    const outcome o = run_prog({"g.cfg"}, in);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.err.empty() ? 0 : 2);
    ASSERT_EQ(o.files.count("r.plt"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, TolmarinGaps, ::testing::ValuesIn(gapcases), casename<gapcase>);

} // namespace
