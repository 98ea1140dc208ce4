// Whole runs with every taper on one small uneven series, the result file
// held byte for byte against the one the program wrote when the expectation
// was made. The rows carry six digits, so a taper's constant a unit in the
// last place off moves a few of the hundred rows: the tests of the tapers'
// shapes alone cannot see that.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/casename.h"
#include "support/cfgtext.h"

using namespace tolmarin;

namespace {

namespace fs = std::filesystem;

// tests/data/tapers: the series (made by make_series.py there), the console
// output every taper gives (the windows' centres do not depend on the taper)
// and one result file per taper.
std::string stored(const std::string& name)
{
    return slurp(fs::path(TOLMARIN_SOURCE_DIR) / "tests" / "data" / "tapers" / name);
}

struct tapercase {
    const char* name;
    int iwin;
};

const tapercase tapercases[] = {
    {"rectangular", 0}, {"parabolic", 1}, {"raised cosine", 2},
    {"triangular", 3},  {"three-term cosine", 4},
};

class TaperRun : public ::testing::TestWithParam<tapercase> {};

// Period 10 and a window of three periods over 130 points: 100 windows, none
// skipped, so the result file is all the run writes.
TEST_P(TaperRun, WritesTheStoredResultFile)
{
    const tapercase& c = GetParam();
    const std::string series = stored("series.txt");
    const std::string cfg =
        config(" fnin = 'series.txt', fnout = 'taper.plt'\n filtper = 10.0, wfac = 3.0, iwin = " +
               std::to_string(c.iwin));
    const std::map<std::string, std::string> in = {{"run.cfg", cfg}, {"series.txt", series}};
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same_bytes(r.err, ""));
    EXPECT_TRUE(same_bytes(r.out, stored("console.txt")));
    const auto files = written(r, in);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.count("taper.plt"), 1u);
    EXPECT_TRUE(same_bytes(files.at("taper.plt"),
                           stored("taper" + std::to_string(c.iwin) + ".plt")));
}

INSTANTIATE_TEST_SUITE_P(Table, TaperRun, ::testing::ValuesIn(tapercases), casename<tapercase>);

} // namespace
