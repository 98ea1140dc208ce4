// Whole runs of tolmarin-scan: the files it leaves and its messages and exit
// status for good runs, bad command lines and bad inputs, failures while
// writing, an interruption, the progress bar, and the rows against those of
// tolmarin itself for periods taken from the table.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "output/render.h"
#include "scan/scanrunner.h"
#include "support/casename.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// The series comes from the source tree that TOLMARIN_SOURCE_DIR names at compile time. The row
// totals expected below (6600, 854, 816) follow from its length, so adding or dropping a year
// there changes them.
std::string sunspots()
{
    return slurp(fs::path(TOLMARIN_SOURCE_DIR) / "examples" / "sunspots_yearly.txt");
}

// n points with uneven times from t0 on, a sinusoid of period 11 and noise.
std::string uneven(int n, double t0 = 0.0, unsigned seed = 1)
{
    // A fixed seed makes the series the same on each run. The standard fixes the numbers of
    // mt19937 but not how uniform_real_distribution turns them into steps, so another standard
    // library may give other times, and with them other row counts where a test expects exact
    // ones, such as the 84 rows of uneven100.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> step(0.3, 1.7);
    std::string s = "# t x\n";
    double t = t0;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        // The step is added before the point is written, so the first time lies after t0. Steps of
        // at least 0.3 keep the times apart even from t0 = 1e6 on, where neighbouring floats are
        // 0.0625 apart, and no point is merged as a duplicate.
        t += step(gen);
        // Only the times are random: the value is the sine plus a steady rise of 0.01 per point.
        std::snprintf(buf, sizeof buf, "%.3f %.5f\n", t, std::sin(2 * M_PI * t / 11.0) + 0.01 * i);
        s += buf;
    }
    return s;
}

std::vector<std::string> fields(const std::string& line)
{
    // A table row is split by the same helper as a whole file, with the tab as the separator.
    return lines_of(line, "\t");
}

// The names of the files a run left, other than its inputs.
std::vector<std::string> left(const outcome& r, const std::map<std::string, std::string>& in)
{
    // Callers compare the result as a whole, order included, which is why the expected lists name
    // periods.tsv, then plt, then tsv. Call this before reading r.files with []: that operator
    // adds an empty entry for a name that is not there, which would then look like a file the run
    // had left.
    std::vector<std::string> v;
    for (const auto& [name, data] : written(r, in))
        v.push_back(name);
    return v;
}

using names = std::vector<std::string>;

TEST(ScanProgram, SunspotsWritesTheTableAndThePlotAndNothingElse)
{
    const std::map<std::string, std::string> in{{"sunspots_yearly.txt", sunspots()}};
    outcome r = run_scan_prog({"sunspots_yearly.txt", "--periods", "5:60", "--count", "30"}, in);
    EXPECT_EQ(r.status, 0) << r.err;
    // stderr is a file here, so no progress bar and nothing else.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(left(r, in), (names{"sunspots_yearly.periods.tsv", "sunspots_yearly.plt",
                                  "sunspots_yearly.tsv"}));
    // The total is over all 30 periods. No count of skipped rows is above zero, and no period is
    // left without a fitted row, so the status is 0.
    EXPECT_EQ(r.out, "tolmarin-scan: 6600 rows in sunspots_yearly.tsv (0 skipped by the local"
                     " Nyquist test, 0 by the gap test, 0 by the conditioning test), periods in"
                     " sunspots_yearly.periods.tsv, plot script sunspots_yearly.plt\n");
    const std::string& tsv = r.files["sunspots_yearly.tsv"];
    // The table ends its lines with a bare line feed, unlike tolmarin's own result file, whose
    // lines end in CR LF and are split that way further down.
    EXPECT_EQ(tsv.find('\r'), std::string::npos);
    std::vector<std::string> rows = lines_of(tsv);
    // One header line and the 6600 rows that the closing line reports; the per-period table below
    // likewise has one header and 30 rows.
    ASSERT_EQ(rows.size(), 6601u);
    EXPECT_EQ(rows[0], "period\ttime\tamplitude\tphase\tsignal\tfitted\tharmonic\tmax_gap"
                       "\tskipped_by\tconditioning");
    // The grid is geometric, yet its ends must come out as exactly the numbers given: an end
    // worked out through logarithms and left unrounded could print as something like 59.999996.
    EXPECT_EQ(fields(rows[1])[0], "5");
    EXPECT_EQ(fields(rows.back())[0], "60");
    for (std::size_t i = 1; i < rows.size(); ++i)
        ASSERT_EQ(fields(rows[i]).size(), 10u) << rows[i];
    std::vector<std::string> per = lines_of(r.files["sunspots_yearly.periods.tsv"]);
    ASSERT_EQ(per.size(), 31u);
    EXPECT_EQ(fields(per[1])[0], "5");
    EXPECT_EQ(fields(per.back())[0], "60");
}

// Periods taken from the table, given to tolmarin as filtper: its result
// rows are the table's rows of that period, rendered as it renders them.
TEST(ScanProgram, EveryPeriodOfTheTableRerunsWithTolmarin)
{
    const std::map<std::string, std::string> in{{"spots.txt", sunspots()}};
    rundir d = make_dir(in);
    outcome r = run_scan_in(d, {"spots.txt", "--periods", "5:60", "--count", "13", "--wfac",
                                "2.5", "--taper", "three-term", "-o", "map"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The key is the period's text exactly as the table prints it. The same text is later pasted
    // into filtper, so the comparison also shows that the printed period reads back as the one the
    // scan used.
    std::map<std::string, std::vector<std::string>> byperiod;  // rendered as tolmarin renders
    std::vector<std::string> order;
    for (const std::string& line : lines_of(r.files["map.tsv"])) {
        std::vector<std::string> f = fields(line);
        // Besides the header this drops the skipped windows, for which tolmarin writes no row in
        // its result file.
        if (f[0] == "period" || f[5] != "1")
            continue;
        std::string row;
        // Columns 1 to 4 are time, amplitude, phase and signal, the four numbers of a tolmarin
        // result row. Each is read back as a float and rendered at width 12 with 6 digits, so the
        // texts match only if the table's shorter numbers hold the value to that precision.
        for (int c = 1; c <= 4; ++c) {
            float v = 0.0f;
            std::from_chars(f[std::size_t(c)].data(), f[std::size_t(c)].data() + f[std::size_t(c)].size(), v);
            row += (c > 1 ? " " : "") + render_expo(v, 12, 6);
        }
        // The map sorts its keys as text, which puts 11 before 5; this list keeps the periods in
        // the table's order.
        if (!byperiod.count(f[0]))
            order.push_back(f[0]);
        byperiod[f[0]].push_back(row);
    }
    // A period that had lost all its windows would be missing here and so would never be compared
    // below.
    ASSERT_EQ(order.size(), 13u);
    for (const std::string& p : order) {
        // The settings have to mirror the scan's command line: wfac = 2.5 goes with --wfac 2.5 and
        // iwin = 4 with --taper three-term. Change one side alone and the rows no longer agree.
        const std::string cfg = "scan check\n&cfg\n fnin = 'spots.txt'\n fnout = 'one.plt'\n"
                                " filtper = " + p + ", wfac = 2.5\n iwin = 4\n/\n";
        rundir t = make_dir({{"spots.txt", sunspots()}, {"one.cfg", cfg}});
        outcome o = run_in(t, {"one.cfg"});
        // The folder is removed before the status is asserted, since a failing ASSERT returns from
        // the test at once.
        remove_dir(t);
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<std::string> res = lines_of(o.files["one.plt"], "\r\n");
        // The first 15 lines of the result file are its header. The size check comes first because
        // begin() + 15 on a shorter file would be out of range.
        ASSERT_GT(res.size(), 15u);
        EXPECT_EQ(std::vector<std::string>(res.begin() + 15, res.end()), byperiod[p])
            << "period " << p;
    }
    remove_dir(d);
}

TEST(ScanProgram, MergedTimesAreToldOnStderrAndNoSideFileIsWritten)
{
    // The 18 pairs hold time 1 twice and time 3 three times, which leaves 15 distinct times. Each
    // run of equal times gets one message, however many points it has, hence two messages for the
    // three points that disappear.
    const std::string series = "0 1\n1 2\n1 4\n2 1\n3 0\n3 2\n3 4\n4 1\n5 2\n6 1\n7 0\n8 1\n"
                               "9 2\n10 1\n11 0\n12 1\n13 2\n14 1\n";
    const std::map<std::string, std::string> in{{"dup.txt", series}};
    outcome r = run_scan_prog({"dup.txt", "--periods", "3,4"}, in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lf({" Duplicate time at t = 0.100000E+01 ...averaging data",
                         " Duplicate time at t = 0.300000E+01 ...averaging data",
                         "tolmarin-scan: merged 2 runs of equal times into one point each (their"
                         " values averaged); 15 points remain"}));
    EXPECT_EQ(left(r, in), (names{"dup.periods.tsv", "dup.plt", "dup.tsv"}));
}

TEST(ScanProgram, SkippedWindowsAreRowsOfNaNAndNoNyquistFileIsWritten)
{
    std::string series;
    double t = 0.0;
    for (int i = 0; i < 200; ++i) {
        // Thirty steps of 6 lie between stretches of 0.5. The longest period, 8, needs a mean
        // spacing of at most 4, so windows that lie in the sparse stretch fail the Nyquist test at
        // each of the three periods. The infinite --max-gap leaves these windows to that test
        // alone.
        t += (i >= 80 && i < 110) ? 6.0 : 0.5;
        series += std::to_string(t) + " " + std::to_string(std::sin(t)) + "\n";
    }
    const std::map<std::string, std::string> in{{"gap.txt", series}};
    outcome r = run_scan_prog({"gap.txt", "--periods", "4:8", "--count", "3", "--max-gap",
                               "inf"}, in);
    // Skipped windows alone are no warning: each period still has fitted rows from the dense
    // stretches, so the status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(left(r, in), (names{"gap.periods.tsv", "gap.plt", "gap.tsv"}));
    int skipped = 0;
    for (const std::string& line : lines_of(r.files["gap.tsv"])) {
        std::vector<std::string> f = fields(line);
        if (f[5] == "0") {
            ++skipped;
            // Joining the texts checks four columns at once: amplitude, phase, signal and
            // harmonic.
            EXPECT_EQ(f[2] + f[3] + f[4] + f[6], "NaNNaNNaNNaN");
            EXPECT_EQ(f[8], "nyquist");
        }
    }
    EXPECT_GT(skipped, 20);
    // The opening bracket ties the number to the first count of the closing line, the Nyquist one,
    // and keeps 25 from matching inside 125.
    EXPECT_NE(r.out.find("(" + std::to_string(skipped) + " skipped"), std::string::npos) << r.out;
}

TEST(ScanProgram, ArgumentLimitRowsAndNoWindowsAreWarnings)
{
    // At t = 1e6 the angle 2 pi t / period is about 1,257,000 radians for period 5 and 898,000 for
    // period 7, so both periods pass the 823000 that the warning names. The rows are still
    // written, with status 2 to tell the user.
    const std::map<std::string, std::string> big{{"far.txt", uneven(200, 1.0e6)}};
    outcome r = run_scan_prog({"far.txt", "--periods", "5,7"}, big);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tolmarin-scan: warning: "), std::string::npos);
    EXPECT_NE(r.err.find("reached 823000 radians"), std::string::npos) << r.err;
    EXPECT_EQ(left(r, big), (names{"far.periods.tsv", "far.plt", "far.tsv"}));

    // With the default factor of 3 the windows are 15 and 21 long, while the series spans only 2.
    // The table is still written, with nothing but its header.
    const std::map<std::string, std::string> tiny{{"tiny.txt", "1 1\n2 2\n3 1\n"}};
    r = run_scan_prog({"tiny.txt", "--periods", "5,7"}, tiny);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tolmarin-scan: warning: no period of the grid has a window: the series"
                     " (3 points) is too short for windows of wfac times the period\n");
    EXPECT_EQ(r.files["tiny.tsv"], "period\ttime\tamplitude\tphase\tsignal\tfitted\tharmonic\t"
                                   "max_gap\tskipped_by\tconditioning\n");
}

// Pairs of points 0.1 apart every 2.5 (too sparse for period 2), then runs
// of five points 0.1 apart every 2.5 (dense enough, but 2.1 apart between
// runs, over a period).
std::string sparse_then_runs()
{
    std::string s;
    double t = 0.0;
    char buf[64];
    for (int run = 0; run < 40; ++run) {
        for (int j = 0; j < (run < 20 ? 2 : 5); ++j) {
            std::snprintf(buf, sizeof buf, "%.2f %.4f\n", t, std::sin(t));
            s += buf;
            t += 0.1;
        }
        // The inner loop also adds 0.1 after the last point of a run, so the empty stretch is 2.5
        // after a pair and 2.2 after a run of five, both longer than the period of 2. Runs start
        // 2.6 apart either way: the mean spacing is 1.3 for pairs, above the Nyquist limit of 1,
        // and 0.52 for fives, below it.
        t += run < 20 ? 2.4 : 2.1;
    }
    return s;
}

// Scans that leave periods without a fitted row, and the gap test: the
// series, the command line, the status, the stdout and stderr lines, and
// the files left (always all three: a scan with warnings has a result).
struct findcase {
    const char* name;
    // A function rather than a string, so that the series is made when its test runs and not while
    // the table is being initialised; one of them reads a file.
    std::string (*series)();
    std::vector<std::string> args;
    int status;
    // Only the middle of the closing line; the test adds the program's name before it and the
    // names of the other two files after it.
    const char* out;
    std::vector<std::string> err;
    // Must agree with the --min-conditioning in args, or with the program's default where args has
    // none: the test uses it to tell which rows ought to be skipped.
    double least = 0.05;  // --min-conditioning
};

// The table holds pointers to functions without parameters. Default arguments are not part of a
// function's type, so uneven itself does not fit.
std::string uneven100()
{
    return uneven(100);
}

// Yearly values with the years 1, 3 and 4 of every five missing: at period
// 5 the mean spacing is the Nyquist limit and no gap reaches a period, but
// every window's points fall on two phases of the cycle.
std::string two_phases()
{
    // The kept years alternate between steps of 2 and 3, a mean of 2.5, which is half of period 5.
    // They give 40 points, and a window of 15 years closes 6 points on, before the last point for
    // 33 starts: the row count expected in the table.
    std::string s;
    for (int y = 1800; y < 1900; ++y)
        if (y % 5 == 0 || y % 5 == 2)
            s += std::to_string(y) + " " + std::to_string(1.0 + 0.1 * (y % 7)) + "\n";
    return s;
}

// These three texts have to stand above findcases: objects at namespace scope in one source file
// are initialised in the order of their definitions, and the table copies the strings.
const std::string nyqwhy = "every window was skipped by the local Nyquist test (too few points"
                           " per period)";
const std::string gapwhy = "every window was skipped by the gap test (neighbouring points more"
                           " than --max-gap periods apart)";

const std::string condwhy = "every window was skipped by the conditioning test (points on too"
                            " few phases of the period; see --min-conditioning)";

// The counts can be checked by hand. For sunspots at periods 2, 3 and 11 the rows are 282 + 279 +
// 255 = 816, as a longer window leaves fewer starts. With --max-gap 0.3 the allowed gaps are 0.6,
// 0.9 and 3.3 years, so yearly points fail at the first two periods: 282 + 279 = 561. Period 2
// just meets the Nyquist limit with a spacing of 1, but its points fall on two phases and fail the
// conditioning test. The grid 0.5:1.5 has the geometric middle 0.8660254, the root of 0.75.
const findcase findcases[] = {
    {"every window too sparse", sunspots, {"--periods", "0.5:1.5", "--count", "3"}, 2,
     "854 rows in s.tsv (854 skipped by the local Nyquist test, 0 by the gap test, 0 by the conditioning test)",
     {"tolmarin-scan: warning: 3 periods (0.5, 0.8660254, 1.5) gave no fitted row: " + nyqwhy}},
    {"a period longer than the series", uneven100, {"--periods", "5,200"}, 2,
     "84 rows in s.tsv (0 skipped by the local Nyquist test, 0 by the gap test, 0 by the conditioning test)",
     {"tolmarin-scan: warning: period 200 gave no fitted row: no window closes before the last"
      " point (the series spans too few periods)"}},
    {"the same with the weighted fit and no gap test", uneven100,
     {"--periods", "5,200", "--fit", "weighted", "--max-gap", "inf"}, 2,
     "84 rows in s.tsv (0 skipped by the local Nyquist test, 0 by the gap test, 0 by the conditioning test)",
     {"tolmarin-scan: warning: period 200 gave no fitted row: no window closes before the last"
      " point (the series spans too few periods)"}},
    {"short periods fail the gap test", sunspots, {"--periods", "2,3,11", "--max-gap", "0.3"}, 2,
     "816 rows in s.tsv (0 skipped by the local Nyquist test, 561 by the gap test, 0 by the conditioning test)",
     {"tolmarin-scan: warning: 2 periods (2, 3) gave no fitted row: " + gapwhy}},
    {"yearly values at period 2 fail the conditioning test", sunspots, {"--periods", "2,3,11"}, 2,
     "816 rows in s.tsv (0 skipped by the local Nyquist test, 0 by the gap test, 282 by the"
     " conditioning test)",
     {"tolmarin-scan: warning: period 2 gave no fitted row: " + condwhy}},
    {"and pass it with no least conditioning", sunspots,
     {"--periods", "2,3,11", "--min-conditioning", "0"}, 0,
     "816 rows in s.tsv (0 skipped by the local Nyquist test, 0 by the gap test, 0 by the"
     " conditioning test)", {}, 0.0},
    {"each window fails one test or the other", sparse_then_runs, {"--periods", "2"}, 2,
     "125 rows in s.tsv (36 skipped by the local Nyquist test, 89 by the gap test, 0 by the conditioning test)",
     {"tolmarin-scan: warning: period 2 gave no fitted row: every window was skipped, by the"
      " local Nyquist test or the gap test"}},
    {"two phases of the period", two_phases, {"--periods", "5"}, 2,
     "33 rows in s.tsv (0 skipped by the local Nyquist test, 0 by the gap test, 33 by the"
     " conditioning test)",
     {"tolmarin-scan: warning: period 5 gave no fitted row: " + condwhy}},
    {"two phases kept with no least conditioning", two_phases,
     {"--periods", "5", "--min-conditioning", "0"}, 0,
     "33 rows in s.tsv (0 skipped by the local Nyquist test, 0 by the gap test, 0 by the"
     " conditioning test)", {}, 0.0},
    {"without the gap test the runs are fitted", sparse_then_runs,
     {"--periods", "2", "--max-gap", "inf"}, 0,
     "125 rows in s.tsv (36 skipped by the local Nyquist test, 0 by the gap test, 0 by the conditioning test)", {}},
};

class ScanFinds : public ::testing::TestWithParam<findcase> {};

// Runs one line of findcases and then checks that the rows, the per-period table and the closing
// line tell the same story about skipped windows.
TEST_P(ScanFinds, WarningsStatusAndFiles)
{
    const findcase& c = GetParam();
    const std::map<std::string, std::string> in{{"s.txt", c.series()}};
    std::vector<std::string> args{"s.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    outcome r = run_scan_prog(args, in);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "tolmarin-scan: " + std::string(c.out) +
                         ", periods in s.periods.tsv, plot script s.plt\n");
    EXPECT_EQ(r.err, lf(c.err));
    EXPECT_EQ(left(r, in), (names{"s.periods.tsv", "s.plt", "s.tsv"}));
    // Every skipped row names its test, and has no harmonic amplitude; the
    // per-period table counts them alike.
    long long nyq = 0, gap = 0, cond = 0;
    for (const std::string& line : lines_of(r.files["s.tsv"])) {
        const std::vector<std::string> f = fields(line);
        if (f[0] == "period")
            continue;
        // The expected value is built from the row itself: a fitted row must say none, gap and
        // conditioning are accepted as they stand on an unfitted one, and anything else there must
        // be nyquist. An unfitted row that says none therefore fails.
        EXPECT_EQ(f[8], f[5] == "1"                                ? "none"
                        : f[8] == "gap" || f[8] == "conditioning" ? f[8]
                                                                  : "nyquist")
            << line;
        if (f[5] == "0") {
            EXPECT_EQ(f[6], "NaN") << line;
        }
        // The conditioning, last: q of every window the first two tests
        // pass, below the default 0.05 exactly when the window is skipped.
        ASSERT_EQ(f.size(), 10u);
        // The conditioning is worked out only for windows that pass the Nyquist and gap tests, so
        // a row skipped by either of them has none to show.
        if (f[8] == "nyquist" || f[8] == "gap") {
            EXPECT_EQ(f[9], "NaN") << line;
        } else {
            const double q = std::stod(f[9]);
            // The comparison is strict: a window whose q equals the limit is kept. With a limit of
            // 0 no q can lie below it, which is how --min-conditioning 0 turns the test off.
            EXPECT_EQ(f[8] == "conditioning", q < c.least) << line;
            EXPECT_TRUE(q >= 0.0 && q <= 1.0) << line;
        }
        nyq += f[8] == "nyquist";
        gap += f[8] == "gap";
        cond += f[8] == "conditioning";
    }
    // The per-period table has one count for each test: columns 3 and 4 and the last one. Their
    // sums over the periods must equal the counts taken from the rows.
    long long pnyq = 0, pgap = 0, pcond = 0;
    for (const std::string& line : lines_of(r.files["s.periods.tsv"])) {
        const std::vector<std::string> f = fields(line);
        if (f[0] == "period")
            continue;
        pnyq += std::stoll(f[3]);
        pgap += std::stoll(f[4]);
        pcond += std::stoll(f.back());
    }
    EXPECT_EQ(pnyq, nyq);
    EXPECT_EQ(pgap, gap);
    EXPECT_EQ(pcond, cond);
}

INSTANTIATE_TEST_SUITE_P(Table, ScanFinds, ::testing::ValuesIn(findcases), casename<findcase>);

// With the gap test off, the rows of a series with a gap are tolmarin's
// rows; with it on, the windows across the gap are skipped by it, and
// every other row is the same.
TEST(ScanProgram, MaxGapInfKeepsEveryWindowTolmarinKeeps)
{
    std::string series;
    double t = 0.0;
    for (int i = 0; i < 300; ++i) {
        // Three steps of 9 are 1.5 times the period of 6, beyond the default --max-gap of 1. The
        // other steps of 0.5 are dense enough that many windows across the gaps still pass the
        // Nyquist test, and these are the ones on which the two runs differ.
        t += (i >= 100 && i < 103) ? 9.0 : 0.5;
        series += std::to_string(t) + " " + std::to_string(std::sin(t / 1.2)) + "\n";
    }
    const std::map<std::string, std::string> in{{"gap.txt", series}};
    outcome all = run_scan_prog({"gap.txt", "--periods", "6", "--max-gap", "inf"}, in);
    outcome cut = run_scan_prog({"gap.txt", "--periods", "6"}, in);
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(cut.status, 0) << cut.err;
    // The values wfac = 3 and iwin = 2 have to match what the scan uses when --wfac and --taper
    // are not given, as in both runs above.
    const std::string cfg = "gap\n&cfg\n fnin = 'gap.txt'\n fnout = 'one.plt'\n"
                            " filtper = 6, wfac = 3\n iwin = 2\n/\n";
    outcome o = run_prog({"one.cfg"}, {{"gap.txt", series}, {"one.cfg", cfg}});
    // tolmarin keeps the windows across the gap and says so once.
    ASSERT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err, "tolmarin: warning: one.plt: 32 rows come from windows that hold two"
                     " neighbouring points further apart than filtper = 6 (the first centred at"
                     " t = 45.75); such a window does not follow the cycle through its gap\n");
    std::vector<std::string> res = lines_of(o.files["one.plt"], "\r\n");
    ASSERT_GT(res.size(), 15u);
    res.erase(res.begin(), res.begin() + 15);
    const std::vector<std::string> a = lines_of(all.files["gap.tsv"]);
    const std::vector<std::string> b = lines_of(cut.files["gap.tsv"]);
    // A skipped window keeps its row, so the two tables have the same length and can be compared
    // line by line.
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::string> rendered;
    int gapped = 0;
    for (std::size_t i = 1; i < a.size(); ++i) {
        const std::vector<std::string> fa = fields(a[i]), fb = fields(b[i]);
        EXPECT_EQ(fa[7], fb[7]);
        // The Nyquist test comes before the gap test, so a window that fails it carries the same
        // reason in both runs, even when it also spans a gap.
        if (fa[5] == "0") {
            EXPECT_EQ(fa[8] + fb[8], "nyquistnyquist") << a[i];
            continue;
        }
        std::string row;
        for (int c = 1; c <= 4; ++c) {
            float v = 0.0f;
            std::from_chars(fa[std::size_t(c)].data(),
                            fa[std::size_t(c)].data() + fa[std::size_t(c)].size(), v);
            row += (c > 1 ? " " : "") + render_expo(v, 12, 6);
        }
        rendered.push_back(row);
        float g = 0.0f;
        std::from_chars(fa[7].data(), fa[7].data() + fa[7].size(), g);
        // The max_gap column is in periods, so above 1 means a gap longer than 6 time units: a
        // step of 9 shows as 1.5.
        if (g > 1.0f) {
            ++gapped;
            EXPECT_EQ(fb[5] + fb[2] + fb[6] + fb[8], "0NaNNaNgap") << b[i];
        } else {
            // Amplitude and harmonic alike; the phase may differ by whole
            // turns after the skipped windows.
            EXPECT_EQ(fb[5] + " " + fb[2] + " " + fb[6], "1 " + fa[2] + " " + fa[6]) << b[i];
        }
    }
    // Same rows, same order, same number: the scan without the gap test neither drops nor adds a
    // window compared with tolmarin.
    EXPECT_EQ(rendered, res);
    EXPECT_GT(gapped, 10);
}

TEST(ScanProgram, HelpAndVersion)
{
    outcome r = run_scan_prog({"--help"}, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the help begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: tolmarin-scan SERIES --periods MIN:MAX", 0), 0u);
    for (const char* word : {"--fit tolmarin|weighted", "--max-gap G", "NAME.periods.tsv",
                             "skipped_by"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    r = run_scan_prog({"-V"}, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tolmarin-scan 5.3\n");
    // The same version as tolmarin's --version and the first line of its
    // result file.
    outcome v = run_prog({"--version"}, {});
    EXPECT_EQ(v.out, "tolmarin 5.3\n");
    outcome t = run_prog({"a.cfg"}, {{"s.txt", uneven(50)},
                                     {"a.cfg", "&cfg fnin = 's.txt', fnout = 'a.plt',"
                                               " filtper = 11, wfac = 3 /\n"}});
    ASSERT_EQ(t.status, 0) << t.err;
    // The 16 characters are the 14 of the title and version and the CR LF after them. A longer
    // version number needs a larger count here as well as new texts above.
    EXPECT_EQ(t.files["a.plt"].substr(0, 16), "# TOLMARIN 5.3\r\n");
}

struct usagecase {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // the whole line, before the hint
};

// Values are given both as --wfac=nan and as --wfac -1, which shows that a negative number after a
// space is taken as the value and not as an option. The counts 0 and 100001 lie just outside the
// allowed range. Each message quotes the value as it was typed.
const usagecase usagecases[] = {
    {"unknown option", {"s.txt", "--periods", "5:60", "--bogus"}, "unknown option '--bogus'"},
    {"missing value", {"s.txt", "--periods", "5:60", "--wfac"}, "option '--wfac' needs a value"},
    {"min above max", {"s.txt", "--periods", "60:5"}, "--periods '60:5': MIN is greater than MAX"},
    {"zero period", {"s.txt", "--periods", "0,11"}, "--periods '0,11': periods must be positive and finite"},
    {"infinite period", {"s.txt", "--periods", "5:inf"}, "--periods '5:inf': periods must be positive and finite"},
    {"nan wfac", {"s.txt", "--periods", "5:60", "--wfac=nan"},
     "--wfac 'nan': the window factor must be a positive, finite number"},
    {"negative wfac", {"s.txt", "--periods", "5:60", "--wfac", "-1"},
     "--wfac '-1': the window factor must be a positive, finite number"},
    {"count zero", {"s.txt", "--periods", "5:60", "--count=0"}, "--count '0': the count must be 1 to 100000"},
    {"count too many", {"s.txt", "--periods", "5:60", "--count", "100001"},
     "--count '100001': the count must be 1 to 100000"},
    {"threads zero", {"s.txt", "--periods", "5:60", "--threads", "0"},
     "--threads '0': the thread count must be 1 to 1024"},
    {"no series", {"--periods", "5:60"}, "no series file given"},
    {"no periods", {"s.txt"}, "--periods is missing (MIN:MAX or a list such as 11,22,41)"},
};

class ScanUsage : public ::testing::TestWithParam<usagecase> {};

TEST_P(ScanUsage, OneLineExitOneNoFile)
{
    const usagecase& c = GetParam();
    // The series exists and is readable in each case, so the error can only come from the command
    // line.
    const std::map<std::string, std::string> in{{"s.txt", uneven(100)}};
    outcome r = run_scan_prog(c.args, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolmarin-scan: " + std::string(c.message) +
                         " (see tolmarin-scan --help)\n");
    EXPECT_EQ(left(r, in), names{});
}

INSTANTIATE_TEST_SUITE_P(Table, ScanUsage, ::testing::ValuesIn(usagecases), casename<usagecase>);

TEST(ScanProgram, UnreadableSeries)
{
    outcome r = run_scan_prog({"nope.txt", "--periods", "5:60"}, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolmarin-scan: cannot read the series file 'nope.txt': No such file or"
                     " directory\n");
    EXPECT_TRUE(r.files.empty());

    // The input dir/x is there to make dir a folder; the single file counted below is that input.
    r = run_scan_prog({"dir", "--periods", "5:60"}, {{"dir/x", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolmarin-scan: cannot read the series file 'dir': it is a folder\n");
    EXPECT_EQ(r.files.size(), 1u);

}

// tolmarin's capacity of 25,000 pairs is its own: the scan takes one pair
// more, and every point of it makes a window of the table.
TEST(ScanProgram, TakesMorePairsThanTolmarin)
{
    std::string many;
    // The loop includes 25000, which makes 25001 pairs. The range 5:5 has equal ends and yields a
    // grid of one period.
    for (int i = 0; i <= 25000; ++i)
        many += std::to_string(i) + " 1\n";
    const std::map<std::string, std::string> in{{"many.txt", many}};
    outcome r = run_scan_prog({"many.txt", "--periods", "5:5", "--wfac", "2"}, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(left(r, in), (names{"many.periods.tsv", "many.plt", "many.tsv"}));
    // Windows of 10 time units on a step of 1 close 10 points on: the last
    // one that closes before the last point starts at 25000 - 11.
    const std::string& tsv = r.files["many.tsv"];
    // The header, then one row for each start from 0 to 24989.
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), 1 + 24990);
}

TEST(ScanProgram, DescendingAxisLeavesAnOldTableAsItWas)
{
    // The time falls from 2 to 1.5, and the message names the time before the fall. Output goes to
    // map.tsv, which already exists, so the test would notice if the old table were emptied before
    // the series had been checked.
    const std::map<std::string, std::string> in{{"down.txt", "1 1\n2 2\n1.5 3\n3 1\n"},
                                                {"map.tsv", "old table\n"}};
    outcome r = run_scan_prog({"down.txt", "--periods", "5:60", "-o", "map"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, " Descending time axis at t = 0.200000E+01\n");
    EXPECT_EQ(left(r, in), names{});
    EXPECT_EQ(r.files["map.tsv"], "old table\n");
}

TEST(ScanProgram, OutputThatCannotBeCreated)
{
    const std::map<std::string, std::string> in{{"s.txt", uneven(100)}};
    outcome r = run_scan_prog({"s.txt", "--periods", "5:60", "-o", "no/such/map"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolmarin-scan: no/such/map.tsv: cannot create: No such file or directory\n");
    EXPECT_EQ(left(r, in), names{});

    std::map<std::string, std::string> withdir = in;
    // A file inside map.tsv makes that name a folder, which the table cannot replace.
    withdir["map.tsv/x"] = "";
    r = run_scan_prog({"s.txt", "--periods", "5:60", "-o", "map"}, withdir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolmarin-scan: map.tsv: cannot create: it is a folder\n");
    EXPECT_EQ(left(r, withdir), names{});
}

// A file-size limit stops the table half-way: one line, status 1, and
// neither the table, the plot nor a temporary file stays.
TEST(ScanProgram, AWriteFailureLeavesNoPartialFile)
{
    const std::map<std::string, std::string> in{{"s.txt", uneven(3000)},
                                                {"map.tsv", "old table\n"}};
    scanrun how;
    // The limit, in bytes, has to stay below the size of the whole table, or the run would
    // succeed. The old map.tsv must survive, so a failed write may not touch the file under its
    // final name.
    how.fsize = 200000;
    outcome r = run_scan_prog({"s.txt", "--periods", "5:60", "-o", "map"}, in, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolmarin-scan: map.tsv: cannot write: File too large\n");
    EXPECT_EQ(left(r, in), names{});
    EXPECT_EQ(r.files["map.tsv"], "old table\n");
}

// A standard output that refuses the closing line: no result, no file.
TEST(ScanProgram, AFullStandardOutputLeavesNoFile)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "this machine has no /dev/full";
    // On /dev/full each write fails as on a full disk. The scan itself succeeds here, so the test
    // requires that the files are not left behind unless the closing line got out too.
    const std::map<std::string, std::string> in{{"s.txt", uneven(300)}};
    scanrun how;
    how.fullout = true;
    outcome r = run_scan_prog({"s.txt", "--periods", "5:60", "--count", "5"}, in, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolmarin-scan: standard output: cannot write: No space left on device\n");
    EXPECT_EQ(left(r, in), names{});
}

TEST(ScanProgram, AnInterruptedScanLeavesNoFile)
{
    // The long series, 64 periods and a single thread keep the scan busy well past the 400 ms
    // after which the interrupt is sent. If the work is made smaller, the run may finish first and
    // the status is no longer that of an interruption.
    const std::map<std::string, std::string> in{{"cap.txt", uneven(25000)}};
    scanrun how;
    how.interrupt_ms = 400;
    outcome r = run_scan_prog({"cap.txt", "--periods", "20:400", "--count", "64", "--threads",
                               "1"}, in, how);
    // 128 plus the signal number is the shell's convention for a program ended by a signal: 130
    // for SIGINT on Linux.
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_EQ(left(r, in), names{});
}

TEST(ScanProgram, TheTableDoesNotDependOnTheThreadCount)
{
    const std::map<std::string, std::string> in{{"s.txt", uneven(3000)}};
    outcome one = run_scan_prog({"s.txt", "--periods", "5:200", "--count", "20", "--threads", "1"}, in);
    outcome many = run_scan_prog({"s.txt", "--periods", "5:200", "--count", "20", "--threads=7"}, in);
    outcome all = run_scan_prog({"s.txt", "--periods", "5:200", "--count", "20"}, in);
    ASSERT_EQ(one.status, 0) << one.err;
    // Reading a missing file through [] gives an empty text, and two empty texts are equal. The
    // size check rules that out for the table and makes sure there is enough work to share among
    // threads.
    EXPECT_GT(one.files["s.tsv"].size(), 500000u);
    // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a failure from printing two
    // tables of more than 500,000 characters.
    EXPECT_TRUE(one.files["s.tsv"] == many.files["s.tsv"]);
    EXPECT_TRUE(one.files["s.tsv"] == all.files["s.tsv"]);
    EXPECT_TRUE(one.files["s.plt"] == many.files["s.plt"]);
    EXPECT_TRUE(one.files["s.periods.tsv"] == many.files["s.periods.tsv"]);
    EXPECT_TRUE(one.files["s.periods.tsv"] == all.files["s.periods.tsv"]);
}

TEST(ScanProgram, ProgressBarOnlyOnATerminal)
{
    const std::map<std::string, std::string> in{{"s.txt", uneven(4000)}};
    const std::vector<std::string> args{"s.txt", "--periods", "5:300", "--count", "30",
                                        "--threads", "2"};
    scanrun tty;
    tty.tty = true;
    outcome t = run_scan_prog(args, in, tty);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.err.find("30/30 periods"), std::string::npos) << t.err;
    // A carriage return takes the bar back to the start of its line to be drawn again.
    EXPECT_NE(t.err.find('\r'), std::string::npos);
    // The bar's line is cleared at the end.
    EXPECT_EQ(t.err.substr(t.err.size() - 4), "\r\033[K");
    outcome f = run_scan_prog(args, in);
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.err, "");
    // The bar goes to standard error only, and drawing it must not change the table.
    EXPECT_TRUE(t.files["s.tsv"] == f.files["s.tsv"]);
}

} // namespace
