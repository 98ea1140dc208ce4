// Whole runs of tolmarin on series holding pairs whose time or value is not
// a finite number: the rows stay as the fit makes them, and one warning on
// stderr counts the pairs and names the line of the first (exit status 2).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/casename.h"

using namespace tolmarin;

namespace {

const std::string cfg = "Settings\n&cfg\n fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = 1\n/\n";

// The console of a run on nine points at times 0 to 8 with these settings:
// the local Nyquist test looks at the times alone, so values that are not
// numbers change none of these lines.
const std::string tout = lf({"  Tout =  2.00000000", "  Tout =  3.00000000",
                             "  Tout =  4.00000000", "  Tout =  5.00000000"});

struct missingcase {
    const char* name;
    std::string series;
    std::string out;
    std::string err;
    int status;
    bool result;  // r.plt written
};

const missingcase cases[] = {
    {"a value that is not a number", "0 1\n1 2\n2 NaN\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n", tout,
     missing(1, 3), 2, true},
    {"comment lines count in the line number",
     "# core 7\n# t x\n0 1\n1 2\n2 3\n3 4\n4 -inf\n5 6\n6 7\n7 1\n8 2\n", tout, missing(1, 7), 2,
     true},
    {"several, the first one named",
     "0 1\n1 2\n2 3\n3 4\n4 5\n5 inf\n6 7\n7 1e39\n8 nan\n", tout, missing(3, 6), 2, true},
    {"a pair split over two lines is named by its first",
     "0 1\n1 2\n2\nnan\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n", tout,
     "tolmarin: warning: s.txt: the pair that begins on line 3 \"2\" takes its value from a"
     " later line: 1 pair made from two lines\n" +
         missing(1, 3),
     2, true},
    {"a descending axis ends the run before the warning",
     "0 1\n2 nan\n1 3\n3 4\n4 5\n", lf({" Descending time axis at t = 0.200000E+01"}),
     "tolmarin: s.txt: the times descend in 1 place, the first after t = 2; the series must be"
     " in time order (equal times are merged), so nothing is analysed\n",
     1,
     false},
    {"every pair finite: no warning", "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n", tout, "",
     0, true},
};

class Missing : public ::testing::TestWithParam<missingcase> {};

TEST_P(Missing, OneWarningAndTheRowsAsTheyAre)
{
    const missingcase& c = GetParam();
    const std::map<std::string, std::string> in{{"run.cfg", cfg}, {"s.txt", c.series}};
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, c.err));
    EXPECT_EQ(r.status, c.status);
    const auto w = written(r, in);
    EXPECT_EQ(w.count("r.plt"), c.result ? 1u : 0u);
    EXPECT_EQ(w.size(), c.result ? 1u : 0u) << "no Nyq_err.dat, no TimeSeries.avg";
}

INSTANTIATE_TEST_SUITE_P(Table, Missing, ::testing::ValuesIn(cases), casename<missingcase>);

// The rows of a run with a missing value are those of the same run without
// the warning: the file, byte for byte, is the one a series whose value is
// not a number has always given (a NaN row for each window that holds it).
TEST(Missing, TheResultFileIsTheFitsOwn)
{
    const std::map<std::string, std::string> in{
        {"run.cfg", cfg}, {"s.txt", "0 1\n1 2\n2 NaN\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n"}};
    outcome r = run_prog({"run.cfg"}, in);
    const std::vector<std::string> rows = lines_of(r.files["r.plt"], "\r\n");
    ASSERT_EQ(rows.size(), 15u + 4u);
    // Windows from t = 0, 1 and 2 hold the point at t = 2; the one from 3
    // does not.
    for (std::size_t i = 15; i < 18; ++i)
        EXPECT_NE(rows[i].find("NaN"), std::string::npos) << rows[i];
    EXPECT_EQ(rows[18].find("NaN"), std::string::npos) << rows[18];
}

} // namespace
