// tolmarin-scan --origin: Julian dates in steps of 0.01, which single
// precision merges, scanned with an origin give the rows of the same series
// shifted by hand, their times with the origin added back in double; the
// warning without it names the option; a bad origin is a usage error.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan/scanrunner.h"
#include "support/split.h"

using namespace tolmarin;

namespace {

constexpr double jd0 = 2459000.0;

// 401 Julian dates from jd0 in steps of 0.01 and a cycle of 0.5 days, the
// times as a user writes them; with shifted, the same times less jd0, each
// as the float that --origin makes of it (the shortest text of that float).
std::string julian(bool shifted)
{
    std::string s = "# jd x\n";
    char buf[64];
    for (int i = 0; i <= 400; ++i) {
        const double t = jd0 + 0.01 * i;
        std::snprintf(buf, sizeof buf, "%.2f", t);
        const double read = std::strtod(buf, nullptr);
        std::string ts = buf;
        if (shifted) {
            char f[32];
            ts.assign(f, std::to_chars(f, f + sizeof f, static_cast<float>(read - jd0)).ptr);
        }
        std::snprintf(buf, sizeof buf, " %.5f\n", std::sin(2 * M_PI * (0.01 * i) / 0.5) + 0.001 * i);
        s += ts + buf;
    }
    return s;
}

TEST(ScanOrigin, RowsWithAnOriginAreTheRowsOfTheSeriesShiftedByHand)
{
    const std::vector<std::string> grid = {"--periods", "0.2:1.2", "--count", "12"};
    std::vector<std::string> a = {"jd.txt", "--origin", "2459000"};
    a.insert(a.end(), grid.begin(), grid.end());
    const outcome r = run_scan_prog(a, {{"jd.txt", julian(false)}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> b = {"rel.txt"};
    b.insert(b.end(), grid.begin(), grid.end());
    const outcome h = run_scan_prog(b, {{"rel.txt", julian(true)}});
    EXPECT_EQ(h.status, 0) << h.err;

    const std::vector<std::string> rows = split(r.files.at("jd.tsv"), '\n');
    const std::vector<std::string> hand = split(h.files.at("rel.tsv"), '\n');
    ASSERT_EQ(rows.size(), hand.size());
    ASSERT_GT(rows.size(), 1000u);
    EXPECT_EQ(rows[0], hand[0]);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::vector<std::string> c = split(rows[i], '\t'), d = split(hand[i], '\t');
        ASSERT_EQ(c.size(), d.size());
        // The time: the window's float time plus the origin, in double, as
        // the shortest text that reads back the same.
        float rel = 0.0f;
        std::from_chars(d[1].data(), d[1].data() + d[1].size(), rel);
        char want[32];
        const std::string t(want, std::to_chars(want, want + sizeof want, double(rel) + jd0).ptr);
        ASSERT_EQ(c[1], t) << "row " << i;
        c[1] = d[1];
        ASSERT_EQ(c, d) << "row " << i;
    }
    EXPECT_EQ(r.files.at("jd.periods.tsv"), h.files.at("rel.periods.tsv"));
}

TEST(ScanOrigin, WithoutItTheMergedJulianDatesAreToldWhatToGive)
{
    const outcome r = run_scan_prog({"jd.txt", "--periods", "0.2:2", "--count", "3"},
                                    {{"jd.txt", julian(false)}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tolmarin-scan: warning: jd.txt: single precision changes 400 of the"
                         " 400 spacings between neighbouring times by more than 1% (384 of them"
                         " to nothing: distinct times become one), the first after t = 2459000;"
                         " give --origin T0, a time near the series' (such as --origin"
                         " 2459000), to subtract it before the rounding\n"),
              std::string::npos)
        << r.err;
    // An origin that does not bring the times near zero is said to fail.
    const outcome far = run_scan_prog(
        {"jd.txt", "--periods", "0.2:2", "--count", "3", "--origin=-2459000"},
        {{"jd.txt", julian(false)}});
    EXPECT_EQ(far.status, 2);
    EXPECT_NE(far.err.find(", even with --origin -2459000 subtracted: the times lie too far from"
                           " the origin for their spacings\n"),
              std::string::npos)
        << far.err;
}

TEST(ScanOrigin, TheSurrogateFileKeepsTheTimesAsRead)
{
    const outcome r = run_scan_prog({"jd.txt", "--periods", "0.5", "--origin", "2459000",
                                     "--surrogates", "9", "--level", "0.9",
                                     "--surrogate-out", "2"},
                                    {{"jd.txt", julian(false)}});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = split(r.files.at("jd.surrogate2.txt"), '\n');
    ASSERT_EQ(lines.size(), 402u);
    EXPECT_EQ(lines[1].substr(0, lines[1].find(' ')), "2459000");
    // float(0.01) + 2459000 in double is the double nearest 2459000.01.
    EXPECT_EQ(lines[2].substr(0, lines[2].find(' ')), "2459000.01");
    // Each the float of its time less the origin, plus the origin in double.
    char want[32];
    const double t3 = double(static_cast<float>(2459000.03 - jd0)) + jd0;
    EXPECT_EQ(lines[4].substr(0, lines[4].find(' ')),
              std::string(want, std::to_chars(want, want + sizeof want, t3).ptr));
    EXPECT_NE(t3, 2459000.03);
}

TEST(ScanOrigin, AnOriginThatIsNotAFiniteNumberIsAUsageError)
{
    for (const char* v : {"abc", "inf", "1e400", ""}) {
        const outcome r = run_scan_prog({"jd.txt", "--periods", "1", "--origin", v},
                                        {{"jd.txt", julian(false)}});
        EXPECT_EQ(r.status, 1) << v;
        EXPECT_EQ(r.err, "tolmarin-scan: --origin '" + std::string(v) +
                             "': the origin must be a finite number, in the series' time unit"
                             " (see tolmarin-scan --help)\n");
    }
}

} // namespace

namespace {

// --time-unit reaches the plot's axes; an empty unit is a usage error.
TEST(ScanTimeUnit, NamesTheAxesOfThePlot)
{
    const outcome r = run_scan_prog({"jd.txt", "--periods", "0.5", "--origin", "2459000",
                                     "--time-unit", "days"},
                                    {{"jd.txt", julian(false)}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.files.at("jd.plt").find("set ylabel 'Period (days)'"), std::string::npos);
    EXPECT_NE(r.files.at("jd.plt").find("set xlabel 'Time (days);"), std::string::npos);
    const outcome bad = run_scan_prog({"jd.txt", "--periods", "0.5", "--time-unit="},
                                      {{"jd.txt", julian(false)}});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tolmarin-scan: --time-unit '': the time unit must be a word such as"
                       " years or days, on one line (see tolmarin-scan --help)\n");
}

} // namespace
