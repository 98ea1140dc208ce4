// The files of a scan in the programs they are made for: the plot script in
// gnuplot (it draws a PNG without a complaint, from any working directory),
// and the table in pandas and R, each reading every kind of value as the
// number written. Each test is skipped where its program is missing.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "scan/scanrunner.h"
#include "shared/tsv.h"
#include "support/split.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

bool have(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// A python with pandas: the one on the path, or the system's.
std::string pandas_python()
{
    for (const char* py : {"python3", "/usr/bin/python3"})
        if (have(std::string(py) + " -c 'import pandas'"))
            return py;
    return "";
}

TEST(ScanGnuplot, ThePlotScriptDrawsTheMapsFromAnyFolder)
{
    if (!have("command -v gnuplot"))
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    fs::path ex = fs::path(TOLMARIN_SOURCE_DIR) / "examples";
    rundir d = make_dir({{"sunspots_yearly.txt", slurp(ex / "sunspots_yearly.txt")},
                         {"out/.keep", ""}});
    outcome r = run_scan_in(d, {"sunspots_yearly.txt", "--periods", "5:60", "--count", "40",
                                "-o", "out/map"});
    ASSERT_EQ(r.status, 0) << r.err;
    // From the folder of the run, and from the folder of the script.
    for (const std::string& cmd :
         {"cd '" + d.path + "' && gnuplot -e \"set terminal png size 800,800; set output"
                             " 'a.png'\" out/map.plt >gp.out 2>gp.err",
          "cd '" + d.path + "/out' && gnuplot -e \"set terminal png size 800,800; set output"
                             " 'b.png'\" map.plt >gp.out 2>gp.err"}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    fs::path dir(d.path);
    std::string erra = slurp(dir / "gp.err"), errb = slurp(dir / "out" / "gp.err");
    std::string a = slurp(dir / "a.png"), b = slurp(dir / "out" / "b.png");
    remove_dir(d);
    EXPECT_EQ(erra, "");
    EXPECT_EQ(errb, "");
    EXPECT_GT(a.size(), 5000u);
    EXPECT_EQ(a.substr(1, 3), "PNG");
    EXPECT_TRUE(a == b);
}

// The scripts of a scan that fits no window (no colour scale of its own,
// no statistics of the per-period table), of one on a linear axis with the
// weighted fit and periods without windows, and of one whose amplitudes all
// lie below the shortest period (the side panel's statistics look beyond
// the period axis' range), draw without a word.
TEST(ScanGnuplot, ScansWithoutAFittedWindowOrWithEmptyPeriodsDraw)
{
    if (!have("command -v gnuplot"))
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    fs::path ex = fs::path(TOLMARIN_SOURCE_DIR) / "examples";
    std::string small;
    for (int i = 0; i < 300; ++i)
        small += std::to_string(i) + " " + std::to_string(0.01 * std::sin(i * 0.5712)) + "\n";
    rundir d = make_dir({{"sunspots_yearly.txt", slurp(ex / "sunspots_yearly.txt")},
                         {"small.txt", small}});
    outcome none = run_scan_in(d, {"sunspots_yearly.txt", "--periods", "0.5:1.5", "--count",
                                   "5", "-o", "none"});
    outcome tiny = run_scan_in(d, {"small.txt", "--periods", "5:60", "--count", "8", "-o",
                                   "small"});
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    ASSERT_EQ(none.status, 2) << none.err;
    outcome lin = run_scan_in(d, {"sunspots_yearly.txt", "--periods", "2:200", "--count", "12",
                                  "--linear", "--fit", "weighted", "--max-gap", "0.3", "-o",
                                  "lin"});
    ASSERT_EQ(lin.status, 2) << lin.err;
    for (const std::string name : {"none", "lin", "small"}) {
        SCOPED_TRACE(name);
        const std::string cmd = "cd '" + d.path +
                                "' && gnuplot -e \"set terminal png size 600,600; set output '" +
                                name + ".png'\" " + name + ".plt >gp.out 2>gp.err";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(slurp(fs::path(d.path) / "gp.err"), "");
        EXPECT_EQ(slurp(fs::path(d.path) / (name + ".png")).substr(1, 3), "PNG");
    }
    remove_dir(d);
}

// Every kind of float in a table, as the scan writes them.
std::vector<float> kinds()
{
    using lim = std::numeric_limits<float>;
    std::vector<float> v{0.0f, -0.0f, 1.0f, 0.1f, -11.5f, 1e-7f, lim::min(), -lim::max(),
                         lim::max(), lim::denorm_min(), -lim::denorm_min(),
                         std::nextafter(lim::min(), 0.0f), 16777217.0f, 823000.0f, lim::infinity(),
                         -lim::infinity(), lim::quiet_NaN()};
    std::mt19937 gen(7);
    while (v.size() < 400) {
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));
        if (std::isfinite(f))
            v.push_back(f);
    }
    return v;
}

// The table: each value in every number column of one row (harmonic and
// max_gap among them), then one row skipped by the gap test.
std::string table(const std::vector<float>& v)
{
    std::string s(tsv_header);
    for (float f : v)
        add_tsvrow(s, "11", tsvrow{f, f, f, f, f, f, true, skip::none});
    add_tsvrow(s, "11", tsvrow{5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.5f, false, skip::gap});
    return s;
}

// The values a reader printed, one per line, read back as doubles, against
// the values written: each must round to the same float.
void expect_values(const std::string& printed, const std::vector<float>& v)
{
    std::vector<std::string> lines = split(printed, '\n');
    ASSERT_EQ(lines.size(), v.size() + 1) << printed.substr(0, 2000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string& t = lines[i];
        double d = 0.0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == t.data() + t.size()) << "'" << t << "'";
        if (std::isnan(v[i])) {
            EXPECT_TRUE(std::isnan(d)) << t;
            continue;
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(d)),
                  std::bit_cast<std::uint32_t>(v[i]))
            << "row " << i << ": '" << t << "'";
    }
    EXPECT_EQ(lines.back(), "skipped NaN");
}

// Runs the reader command in d, which prints the values it read, removes d,
// and checks that it ran without a word on stderr and read every value of v.
void expect_read(rundir& d, const std::string& command, const std::vector<float>& v)
{
    const std::string cmd = "cd '" + d.path + "' && " + command + " >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    const std::string out = slurp(d.path + "/out.txt"), err = slurp(d.path + "/err.txt");
    remove_dir(d);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    expect_values(out, v);
}

TEST(ScanTable, PandasReadsEveryKindOfValue)
{
    const std::string py = pandas_python();
    if (py.empty())
        GTEST_SKIP() << "python3 with pandas is not installed (apt-get install python3-pandas)";
    const std::vector<float> v = kinds();
    rundir d = make_dir({{"t.tsv", table(v)},
                         {"read.py",
                          "import pandas as pd\n"
                          "d = pd.read_csv('t.tsv', sep='\\t')\n"
                          "assert list(d.columns) == ['period', 'time', 'amplitude', 'phase',"
                          " 'signal', 'fitted', 'harmonic', 'max_gap', 'skipped_by'], d.columns\n"
                          "assert [str(t) for t in d.dtypes] == ['int64'] + ['float64'] * 4 +"
                          " ['int64', 'float64', 'float64', 'object'], d.dtypes\n"
                          "assert d.skipped_by.tolist() == ['none'] * (len(d) - 1) + ['gap']\n"
                          "for c in ['time', 'amplitude', 'phase', 'signal', 'harmonic', 'max_gap']:\n"
                          "    assert (d[c][:-1].astype(str).tolist() ==\n"
                          "            d['time'][:-1].astype(str).tolist())\n"
                          "for x in d['amplitude'][:-1]:\n"
                          "    print(repr(float(x)))\n"
                          "print('skipped', 'NaN' if pd.isna(d['amplitude'].iloc[-1]) else"
                          " 'value')\n"}});
    expect_read(d, py + " read.py", v);
}

TEST(ScanTable, RReadsEveryKindOfValue)
{
    if (!have("command -v Rscript"))
        GTEST_SKIP() << "R is not installed (apt-get install r-base-core)";
    const std::vector<float> v = kinds();
    rundir d = make_dir({{"t.tsv", table(v)},
                         {"read.R",
                          "d <- read.delim('t.tsv')\n"
                          "stopifnot(identical(names(d), c('period', 'time', 'amplitude',"
                          " 'phase', 'signal', 'fitted', 'harmonic', 'max_gap', 'skipped_by')))\n"
                          "stopifnot(all(sapply(d[-9], is.numeric)))\n"
                          "n <- nrow(d)\n"
                          "stopifnot(identical(d$skipped_by, c(rep('none', n - 1), 'gap')))\n"
                          "stopifnot(identical(d$time[-n], d$signal[-n]))\n"
                          "stopifnot(identical(d$time[-n], d$harmonic[-n]))\n"
                          "stopifnot(identical(d$time, c(d$max_gap[-n], 5)))\n"
                          "cat(sprintf('%.17g', d$amplitude[-n]), sep = '\\n')\n"
                          "cat('skipped', if (is.nan(d$amplitude[n])) 'NaN' else 'value', '\\n',"
                          " sep = c(' ', ''))\n"}});
    expect_read(d, "Rscript read.R", v);
}

// Real tables, as pandas and R load them, each in one call: one row per
// window, skipped windows as NaN, and one row per period whose counts add
// up to the window table's.
TEST(ScanTable, RealTablesLoadInOneCall)
{
    const std::string py = pandas_python();
    const bool r = have("command -v Rscript");
    if (py.empty() && !r)
        GTEST_SKIP() << "neither pandas nor R is installed";
    std::string series;
    double t = 0.0;
    for (int i = 0; i < 300; ++i) {
        t += (i >= 100 && i < 130) ? 6.0 : 0.5;
        series += std::to_string(t) + " " + std::to_string(std::sin(t)) + "\n";
    }
    rundir d = make_dir({{"gap.txt", series}});
    outcome o = run_scan_in(d, {"gap.txt", "--periods", "3:9", "--count", "7"});
    ASSERT_EQ(o.status, 0) << o.err;
    long rows = -1, skipped = 0;
    for (const std::string& line : split(o.files["gap.tsv"], '\n')) {
        ++rows;
        skipped += rows > 0 && split(line, '\t').at(5) == "0";
    }
    ASSERT_GT(skipped, 10);
    // rows, skipped rows; periods, their windows, fitted and skipped windows.
    const std::string expect = std::to_string(rows) + " " + std::to_string(skipped) + " 7 " +
                               std::to_string(rows) + " " + std::to_string(rows - skipped) +
                               " " + std::to_string(skipped) + "\n";
    if (!py.empty()) {
        const std::string cmd =
            "cd '" + d.path + "' && " + py +
            " -c \"import pandas as pd; d = pd.read_csv('gap.tsv', sep='\\t');"
            " p = pd.read_csv('gap.periods.tsv', sep='\\t');"
            " print(len(d), int(d.amplitude.isna().sum()), len(p), p.windows.sum(),"
            " p.fitted.sum(), p.skipped_nyquist.sum() + p.skipped_gap.sum())\" >py.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(slurp(d.path + "/py.txt"), expect);
    }
    if (r) {
        const std::string cmd =
            "cd '" + d.path +
            "' && Rscript -e \"d <- read.delim('gap.tsv'); p <- read.delim('gap.periods.tsv');"
            " stopifnot(all(sapply(p[names(p) != 'detrend'], is.numeric)));"
            " cat(nrow(d), sum(is.nan(d\\$amplitude)), nrow(p), sum(p\\$windows), sum(p\\$fitted),"
            " sum(p\\$skipped_nyquist + p\\$skipped_gap), '\\n', sep = c(rep(' ', 5), ''))\""
            " >r.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(slurp(d.path + "/r.txt"), expect);
    }
    remove_dir(d);
}

} // namespace
