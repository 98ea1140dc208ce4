// Whole runs of the program: the files a run leaves, byte for byte, its
// console output and exit status, and the ends after the series is read.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/cfgtext.h"

using namespace tolmarin;

namespace {

// Times 0, 1, ..., n-1 and a sinusoid of period 10, amplitude 2 and phase 30
// degrees on an offset of 5.
std::string sinusoid(int n)
{
    std::string s = "# t x\n";
    for (int i = 0; i < n; ++i) {
        double x = 5.0 + 2.0 * std::sin(2.0 * M_PI * 0.1 * i + M_PI / 6.0);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d %.7f\n", i, x);
        s += buf;
    }
    return s;
}

std::string header(const std::string& fnin, const std::string& per, const std::string& frq,
                   const std::string& wfac, int iwin, bool unwrap, const std::string& nnyq)
{
    return crlf({"# TOLMARIN 5.3", "# File = " + fnin, "# Filter Period = " + per,
                 "# Filter Frequency = " + frq, "# Wfac = " + wfac,
                 "# IWin =  " + std::to_string(iwin), std::string("# Unwrap =  ") + (unwrap ? "T" : "F"),
                 "# Occurrences of filtfrq > local f_Nyq: " + nnyq, "set title '" + fnin + "'",
                 "set xlabel 'Age'", "set ylabel 'Signal Amplitude'", "set style data lines",
                 "plot '-' u 1:4", "#                |---Tolmarin---|",
                 "#   Time       Amplitude     Phase        Signal"});
}

// A clean run: no window skipped, so an old Nyq_err.dat is removed; the fit
// finds the sinusoid's phase in every window.
TEST(Run, CleanRunWritesTheResultOnly)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'sine.txt', fnout = 'sine.plt'\nfiltper = 10, wfac = 2\n"
                           "iwin = 0, unwrap = T")},
        {"sine.txt", sinusoid(60)},
        {"Nyq_err.dat", "old lines\r\n"},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same_bytes(r.err, ""));
    std::vector<std::string> progress;
    for (int i = 10; i <= 48; ++i)
        progress.push_back("  Tout =  " + std::to_string(i) + ".0000000");
    EXPECT_TRUE(same_bytes(r.out, lf(progress)));
    ASSERT_EQ(r.files.count("Nyq_err.dat"), 0u);
    ASSERT_EQ(r.files.count("sine.plt"), 1u);
    EXPECT_EQ(r.files.size(), 3u);

    const std::string& res = r.files["sine.plt"];
    std::string head = header("sine.txt", "0.1000E+02", "0.1000E+00", " 2.0", 0, true, "  0");
    ASSERT_TRUE(same_bytes(res.substr(0, head.size()), head));
    std::vector<std::string> data = lines_of(res.substr(head.size()), "\r\n");
    ASSERT_EQ(data.size(), 39u);
    for (int i = 0; i < 39; ++i) {
        SCOPED_TRACE(data[i]);
        ASSERT_EQ(data[i].size(), 51u);
        char want[16];
        std::snprintf(want, sizeof want, "0.%d0000E+02", 10 + i);
        EXPECT_EQ(data[i].substr(0, 12), want);
        double amp = std::stod(data[i].substr(13, 12));
        double phase = std::stod(data[i].substr(26, 12));
        // The offset term adds at most 2/21 of the amplitude (21 points, one
        // more than two whole periods), and the series has 7 decimals.
        EXPECT_GE(amp, 1.9999);
        EXPECT_LE(amp, 2.1);
        EXPECT_NEAR(phase, 30.0, 1e-3);
    }
}

// A gap makes some windows too sparse: Nyq_err.dat lists their centres and
// the header counts them. The period is twice the spacing, so the rows
// that remain are ill-determined and said so.
TEST(Run, SparseWindowsKeepNyqErr)
{
    std::string series = "0 1\n1 2\n2 1\n3 0\n4 1\n20 2\n21 1\n22 0\n23 1\n24 2\n25 1\n";
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'gap.txt'\nfnout = 'gap.plt'\nfiltper = 2\nwfac = 1.5")},
        {"gap.txt", series},
        {"Nyq_err.dat", "lines of an earlier run\r\n"},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.err, illrows("gap.plt", 4, "1.5")));
    EXPECT_TRUE(same_bytes(r.out, lf({"  Tout =  1.50000000", "  Tout =  2.50000000",
                                      "  Tout =  21.5000000", "  Tout =  22.5000000"})));
    EXPECT_TRUE(same_bytes(r.files["Nyq_err.dat"],
                           crlf({" 11.0000000 1.00000000", " 11.5000000 1.00000000",
                                 " 12.0000000 1.00000000"})));
    std::string head = header("gap.txt", "0.2000E+01", "0.5000E+00", " 1.5", 0, true, "  3");
    EXPECT_TRUE(same_bytes(r.files["gap.plt"].substr(0, head.size()), head));
    EXPECT_EQ(lines_of(r.files["gap.plt"], "\r\n").size(), 19u);
}

// Times 0 to 99 with a width of 10: 89 windows. At the frequency 0.5 the
// local Nyquist frequency of every window ties and passes (and every row is
// ill-determined, points on two phases of the period); at 0.6 every window
// is skipped.
std::string evenly100()
{
    std::string s;
    for (int i = 0; i < 100; ++i)
        s += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
    return s;
}

TEST(Run, EveryWindowTiesAndPasses)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'e.txt', fnout = 'e.plt', filtper = 2, wfac = 5")},
        {"e.txt", evenly100()},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.err, illrows("e.plt", 89, "5")));
    std::vector<std::string> progress;
    for (int i = 5; i <= 93; ++i)
        progress.push_back("  Tout =  " + std::to_string(i) +
                           (i < 10 ? ".00000000" : ".0000000"));
    EXPECT_TRUE(same_bytes(r.out, lf(progress)));
    EXPECT_EQ(r.files.count("Nyq_err.dat"), 0u);
    EXPECT_EQ(lines_of(r.files["e.plt"], "\r\n").size(), 15u + 89u);
}

TEST(Run, EveryWindowIsTooSparse)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'e.txt', fnout = 'e.plt', filtper = 1.6666666, wfac = 6")},
        {"e.txt", evenly100()},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: warning: e.plt holds no row: all 89 windows were"
                                  " skipped by the local Nyquist test, the series being sampled"
                                  " too sparsely for the period\n"));
    std::vector<std::string> nyq;
    for (int i = 5; i <= 93; ++i)
        nyq.push_back(" " + std::to_string(i) + (i < 10 ? ".00000000" : ".0000000") +
                      " 1.00000000");
    EXPECT_TRUE(same_bytes(r.files["Nyq_err.dat"], crlf(nyq)));
    EXPECT_TRUE(same_bytes(r.files["e.plt"], header("e.txt", "0.1667E+01", "0.6000E+00",
                                                    " 6.0", 0, true, " 89")));
}

// The result file cannot be Nyq_err.dat: it would be deleted at the end of
// a run without skipped windows.
TEST(Run, ResultNamedLikeNyqErrIsRefused)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'e.txt', fnout = './Nyq_err.dat', filtper = 2, wfac = 5")},
        {"e.txt", evenly100()},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: ./Nyq_err.dat: the result file cannot be"
                                  " Nyq_err.dat, which the run writes itself\n \n"));
    EXPECT_TRUE(same_bytes(r.out.substr(r.out.size() - 38),
                           "\n\n Error - Can't create ./Nyq_err.dat\n"));
    EXPECT_TRUE(same_bytes(r.files["Nyq_err.dat"], ""));
    EXPECT_EQ(written(r, in).size(), 1u);
}

// A run that completes but had something to say on stderr ends with 2.
TEST(Run, ConfigurationDiagnosticGivesStatusTwo)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'two.txt', fnout = 'two.plt', filtper = 10, wfac = 1\n"
                           "period = 41")},
        {"two.txt", "1 2\n3 4\n"},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: run.cfg, line 4: 'period' is not a setting of group"
                                  " cfg (the settings are fnin, fnout, filtper, wfac, iwin and"
                                  " unwrap); the rest of the group is not read\n" "tolmarin: warning: two.plt holds no row: the series has 2 points, and a window"
                                  " needs at least 3\n"));
    EXPECT_EQ(r.files.count("two.plt"), 1u);
}

// A configuration name longer than 40 characters is cut; when the cut name
// exists the run goes on, and says which name it used.
TEST(Run, LongConfigurationNameIsCutAndSaid)
{
    std::string name40(40, 'c');
    std::map<std::string, std::string> in = {
        {name40, config("fnin = 'two.txt', fnout = 'two.plt', filtper = 10, wfac = 1")},
        {"two.txt", "1 2\n3 4\n"},
    };
    outcome r = run_prog({name40 + "ccccc"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: warning: the configuration file name is longer"
                                  " than 40 characters; trying '" + name40 + "'\n" "tolmarin: warning: two.plt holds no row: the series has 2 points, and a window"
                                  " needs at least 3\n"));
    EXPECT_EQ(r.files.count("two.plt"), 1u);
}

// Blanks after the argument change nothing; a blank before it makes the
// argument text empty, so the configuration is missing.
TEST(Run, BlankPaddedArgument)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'two.txt', fnout = 'two.plt', filtper = 10, wfac = 1")},
        {"two.txt", "1 2\n3 4\n"},
    };
    outcome r = run_prog({"run.cfg  "}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: warning: two.plt holds no row: the series has 2 points, and a window"
                                  " needs at least 3\n"));
    EXPECT_EQ(r.files.count("two.plt"), 1u);
    r = run_prog({"  run.cfg  "}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(r.out, lf({"", "", " Error - pass config file via the command line!"})));
    EXPECT_EQ(r.files.count("two.plt"), 0u);
}

// The result file cannot be created: the message, the error end, and
// Nyq_err.dat stays with this run's lines (here none).
TEST(Run, ResultInMissingDirectory)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'sine.txt', fnout = 'nodir/sine.plt'\nfiltper = 10\n"
                           "wfac = 5")},
        {"sine.txt", sinusoid(52)},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: cannot create 'nodir/sine.plt': No such file or"
                                  " directory (the result file)\n \n"));
    EXPECT_TRUE(same_bytes(r.out, lf({"  Tout =  25.0000000", "", "",
                                      " Error - Can't create nodir/sine.plt"})));
    EXPECT_TRUE(same_bytes(r.files["Nyq_err.dat"], ""));
    EXPECT_EQ(written(r, in).size(), 1u);
}

// A write that fails (a full disk) is a failure of the run, never a success.
TEST(Run, ResultOnFullDisk)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "this machine has no /dev/full";
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'sine.txt', fnout = '/dev/full'\nfiltper = 10\nwfac = 2")},
        {"sine.txt", sinusoid(30)},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("tolmarin: /dev/full: cannot write: ", 0), 0u) << r.err;
    EXPECT_TRUE(written(r, in).size() <= 1u);
}

// Fewer than three points: no window, a result file of header lines only,
// and no Nyq_err.dat.
TEST(Run, TwoPointsGiveHeaderOnly)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'two.txt', fnout = 'two.plt', filtper = 10, wfac = 1")},
        {"two.txt", "1 2\n3 4\n"},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: warning: two.plt holds no row: the series has 2 points, and a window"
                                  " needs at least 3\n"));
    EXPECT_TRUE(same_bytes(r.files["two.plt"],
                           header("two.txt", "0.1000E+02", "0.1000E+00", " 1.0", 0, true, "  0")));
    EXPECT_EQ(written(r, in).size(), 1u);
}

// filtper = 0: the frequency is infinite and the width zero, so every window
// has two points and none is dense enough.
TEST(Run, ZeroPeriod)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 's.txt', fnout = 's.plt', unwrap = F")},
        {"s.txt", "1 1\n2 2\n3 3\n4 4\n"},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.out, ""));
    EXPECT_TRUE(same_bytes(r.err,
                           "tolmarin: warning: filtper = 0 is not a positive finite number (a"
                           " setting missing from group cfg is 0); the run goes on with it\n"
                           "tolmarin: warning: wfac = 0 is not a positive finite number (a"
                           " setting missing from group cfg is 0); the run goes on with it\n"
                           "tolmarin: warning: s.plt holds no row: all 2 windows were skipped by"
                           " the local Nyquist test, the series being sampled too sparsely for"
                           " the period\n"));
    EXPECT_TRUE(same_bytes(r.files["Nyq_err.dat"],
                           crlf({" 1.50000000 1.00000000", " 2.50000000 1.00000000"})));
    EXPECT_TRUE(same_bytes(r.files["s.plt"],
                           header("s.txt", "0.0000E+00", "Inf       ", " 0.0", 0, false, "  2")));
}

// A setting given twice takes the last value, as it always did, but says
// so, naming each line: the run completes with status 2, and its result is
// that of the last value alone.
TEST(Run, SettingGivenTwiceIsNamedWithItsLines)
{
    const std::string items = "fnin = 'sine.txt', fnout = 'sine.plt'\nfiltper = 12, wfac = 2\n";
    std::map<std::string, std::string> in = {
        {"run.cfg", config(items + "filtper = 10")},
        {"sine.txt", sinusoid(30)},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: run.cfg, line 5: filtper is given 2 times in group"
                                  " cfg, on lines 4 and 5; the last value read is used\n"));
    in["run.cfg"] = config("fnin = 'sine.txt', fnout = 'sine.plt'\nfiltper = 10, wfac = 2\n");
    outcome once = run_prog({"run.cfg"}, in);
    EXPECT_EQ(once.status, 0);
    EXPECT_TRUE(same_bytes(r.out, once.out));
    EXPECT_TRUE(same_bytes(r.files["sine.plt"], once.files["sine.plt"]));
}

// A descending time axis: every place is reported, then the run ends with
// no file written; stderr says why too, but no line of one blank follows,
// for this is not an error end.
TEST(Run, DescendingAxisWritesNothing)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'd.txt', fnout = 'd.plt', filtper = 1, wfac = 1")},
        {"d.txt", "1 0\n3 0\n2 0\n5 0\n4 0\n"},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: d.txt: the times descend in 2 places, the first after"
                                  " t = 3; the series must be in time order (equal times are"
                                  " merged), so nothing is analysed\n"));
    EXPECT_TRUE(same_bytes(r.out, lf({" Descending time axis at t = 0.300000E+01",
                                      " Descending time axis at t = 0.500000E+01"})));
    EXPECT_TRUE(written(r, in).empty());
}

// Equal times are merged before the sweep and the merged series is written.
TEST(Run, DuplicatesAreMergedAndWritten)
{
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'd.txt', fnout = 'd.plt', filtper = 10, wfac = 1")},
        {"d.txt", "1 10\n2 20\n2 40\n"},
        {"TimeSeries.avg", "old\r\n"},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.out, lf({" Duplicate time at t = 0.200000E+01 ...averaging data"})));
    EXPECT_TRUE(same_bytes(r.err, "tolmarin: warning: d.plt holds no row: the series has 2"
                                  " points, and a window needs at least 3\n"));
    EXPECT_TRUE(same_bytes(r.files["TimeSeries.avg"],
                           crlf({" 1.00000000 10.0000000", " 2.00000000 30.0000000"})));
}

// Errors before the sweep: the message, the error end and no file written.
// The bad selector is refused before the series is opened.
TEST(Run, ErrorsBeforeTheSweepWriteNothing)
{
    const struct {
        const char* name;
        std::string cfg;
        std::string out;
        std::string err;
    } cases[] = {
        {"selector out of range", config("fnin = 'missing.txt', fnout = 'x.plt', iwin = 5"),
         lf({"", "", " Error - iwin must be 0 to 4!"}),
         "tolmarin: iwin = 5 in 'run.cfg' is no taper: 0 rectangular, 1 parabolic, 2 raised"
         " cosine, 3 triangular, 4 three-term cosine\n \n"},
        {"missing series file", config("fnin = 'missing.txt', fnout = 'x.plt'"),
         lf({"", "", " Error - Can't open missing.txt"}),
         "tolmarin: cannot open 'missing.txt': No such file or directory (the series file,"
         " fnin in 'run.cfg')\n \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> in = {{"run.cfg", c.cfg}};
        outcome r = run_prog({"run.cfg"}, in);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(same_bytes(r.out, c.out));
        EXPECT_TRUE(same_bytes(r.err, c.err));
        EXPECT_TRUE(written(r, in).empty());
    }
}

// Rows beyond the sine's argument limit: the run completes, says how many
// rows it touched, and ends with status 2.
TEST(Run, ArgumentLimitIsReported)
{
    std::string s;
    for (int i = 0; i < 40; ++i)
        s += std::to_string(1309830 + i) + " " + std::to_string(i % 4) + "\n";
    std::map<std::string, std::string> in = {
        {"run.cfg", config("fnin = 'big.txt', fnout = 'big.plt', filtper = 10, wfac = 0.5")},
        {"big.txt", s},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("rows hold not-a-numbers"), std::string::npos) << r.err;
    EXPECT_NE(r.files["big.plt"].find("NaN"), std::string::npos);
}

} // namespace
