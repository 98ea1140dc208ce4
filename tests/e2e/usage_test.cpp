// Whole runs for the command-line answers and the guards around a run that
// would give nothing, or nothing sensible: --help and --version, an empty or
// blank-led argument text, a result file named like the series file, and the
// warnings of runs that complete without a meaningful row.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/cfgtext.h"
#include "support/casename.h"

using namespace tolmarin;

namespace {

const std::string noarg = lf({"", "", " Error - pass config file via the command line!"});

// Twenty points one time unit apart.
std::string evenly20()
{
    std::string s;
    for (int i = 0; i < 20; ++i)
        s += std::to_string(i) + " " + std::to_string(i % 3) + "\n";
    return s;
}

const std::string series = evenly20();

struct usagecase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> in;
    std::string out;               // stdout exactly, or its first line for the help
    int status;
    bool err;                      // something on stderr
    std::set<std::string> left;    // every file after the run
    bool outstart = false;         // out is only the start of stdout
};

const usagecase usagecases[] = {
    {"help", {"--help"}, {{"run.cfg", ""}}, "Usage: tolmarin CONFIG\n", 0, false, {"run.cfg"},
     true},
    {"short help", {"-h"}, {}, "Usage: tolmarin CONFIG\n", 0, false, {}, true},
    {"version", {"--version"}, {}, "tolmarin 5.3\n", 0, false, {}},
    {"short version", {"-V"}, {}, "tolmarin 5.3\n", 0, false, {}},
    {"help and another word is two words", {"--help", "x"}, {}, noarg, 1, true, {}},
    {"a configuration named like an option elsewhere", {"--helpme"}, {},
     lf({"", "", " Error - Can't open config file!"}), 1, true, {}},
    {"an empty argument before the name", {"", "run.cfg"},
     {{"run.cfg", config("fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = 1")},
      {"s.txt", series}},
     noarg, 1, true, {"run.cfg", "s.txt"}},
    {"a blank before the name", {" run.cfg"},
     {{"run.cfg", config("fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = 1")},
      {"s.txt", series}},
     noarg, 1, true, {"run.cfg", "s.txt"}},
    {"result file is the series file", {"run.cfg"},
     {{"run.cfg", config("fnin = 's.txt', fnout = 's.txt', filtper = 10, wfac = 2")},
      {"s.txt", series}},
     lf({"", "", " Error - Can't create s.txt"}), 1, true, {"run.cfg", "s.txt", "Nyq_err.dat"}},
    {"result file is the series file by another path", {"run.cfg"},
     {{"run.cfg", config("fnin = 'd/s.txt', fnout = './d/../d/s.txt', filtper = 10,"
                         " wfac = 2")},
      {"d/s.txt", series}},
     lf({"", "", " Error - Can't create ./d/../d/s.txt"}), 1, true,
     {"run.cfg", "d/s.txt", "Nyq_err.dat"}},
    {"period missing", {"run.cfg"},
     {{"run.cfg", config("fnin = 's.txt', fnout = 'r.plt', wfac = 1")}, {"s.txt", series}},
     "", 2, true, {"run.cfg", "s.txt", "r.plt", "Nyq_err.dat"}},
    {"negative window factor", {"run.cfg"},
     {{"run.cfg", config("fnin = 's.txt', fnout = 'r.plt', filtper = 1, wfac = -1")},
      {"s.txt", series}},
     "", 2, true, {"run.cfg", "s.txt", "r.plt", "Nyq_err.dat"}},
    {"every window skipped", {"run.cfg"},
     {{"run.cfg", config("fnin = 's.txt', fnout = 'r.plt', filtper = 1.5, wfac = 2")},
      {"s.txt", series}},
     "", 2, true, {"run.cfg", "s.txt", "r.plt", "Nyq_err.dat"}},
    {"window longer than the series", {"run.cfg"},
     {{"run.cfg", config("fnin = 's.txt', fnout = 'r.plt', filtper = 10, wfac = 2")},
      {"s.txt", series}},
     "", 2, true, {"run.cfg", "s.txt", "r.plt"}},
};

class Usage : public ::testing::TestWithParam<usagecase> {};

TEST_P(Usage, OutputStatusAndFilesLeft)
{
    const usagecase& c = GetParam();
    outcome r = run_prog(c.args, c.in);
    if (c.outstart)
        EXPECT_TRUE(same_bytes(r.out.substr(0, c.out.size()), c.out));
    else
        EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(!r.err.empty(), c.err) << r.err;
    std::set<std::string> left;
    for (const auto& [name, data] : r.files)
        left.insert(name);
    EXPECT_EQ(left, c.left);
    // No input file is changed, the series file above all.
    for (const auto& [name, data] : c.in)
        EXPECT_TRUE(same_bytes(r.files[name], data)) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, Usage, ::testing::ValuesIn(usagecases), casename<usagecase>);

// The usage text names the six settings, the files written and the exit
// statuses.
TEST(Usage, HelpNamesSettingsFilesAndStatuses)
{
    outcome r = run_prog({"--help"}, {});
    for (const char* word : {"fnin", "fnout", "filtper", "wfac", "iwin", "unwrap", "Nyq_err.dat",
                             "TimeSeries.avg", "Exit status: 0", "1 no result", "2 completed"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    EXPECT_EQ(r.err, "");
}

// The warnings say what went wrong, with the numbers.
TEST(Usage, WarningsNameTheCause)
{
    const struct {
        const char* name;
        std::string cfg;
        std::string err;
    } cases[] = {
        {"period missing", config("fnin = 's.txt', fnout = 'r.plt', wfac = 1"),
         "tolmarin: warning: filtper = 0 is not a positive finite number (a setting missing from"
         " group cfg is 0); the run goes on with it\n"
         "tolmarin: warning: r.plt holds no row: all 18 windows were skipped by the local"
         " Nyquist test, the series being sampled too sparsely for the period\n"},
        {"window longer than the series",
         config("fnin = 's.txt', fnout = 'r.plt', filtper = 10, wfac = 2"),
         "tolmarin: warning: r.plt holds no row: no window closes before the last point: the"
         " window width 20 is not less than the span 18 from the first time to the"
         " second-last\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome r = run_prog({"run.cfg"}, {{"run.cfg", c.cfg}, {"s.txt", series}});
        EXPECT_TRUE(same_bytes(r.err, c.err));
    }
}

} // namespace
