// Whole runs of tolmarin-scan on series holding pairs whose time or value is
// not a finite number: they are left out as missing values before the
// time-axis check, with one warning, and the table and plot are those of
// the series without them.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "scan/scanrunner.h"
#include "support/casename.h"

using namespace tolmarin;

namespace {

// The lines of a series of n points with uneven times and a cycle of 11.
std::vector<std::string> points(int n)
{
    std::vector<std::string> v;
    double t = 0.0;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        t += 0.4 + 0.9 * ((i * 37) % 11) / 10.0;
        std::snprintf(buf, sizeof buf, "%.3f %.4f", t, ((i * 53) % 17) / 4.0 - 2.0);
        v.push_back(buf);
    }
    return v;
}

std::string text(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

std::string dropped(int n, int line)
{
    return "tolmarin-scan: warning: s.txt: " + std::to_string(n) +
           (n == 1 ? " pair has" : " pairs have") +
           " a time or value that is not a finite number, the first on line " +
           std::to_string(line) +
           (n == 1 ? "; it is left out as a missing value\n"
                   : "; they are left out as missing values\n");
}

struct dropcase {
    const char* name;
    std::map<int, std::string> put;  // lines (from 0) of the series inserted before line k
    std::string err;                 // stderr beyond the clean series' own
};

const dropcase cases[] = {
    {"a value that is not a number", {{40, "41.5 NaN"}}, dropped(1, 41)},
    {"a time that is not a number", {{3, "nan 2"}}, dropped(1, 4)},
    {"infinities and an overflow, the first named",
     {{10, "7.1 inf"}, {100, "-INF 3"}, {150, "1e39 1"}, {151, "80 -1e40"}}, dropped(4, 11)},
    {"a missing value at the end", {{200, "500 nan"}}, dropped(1, 201)},
};

class ScanMissing : public ::testing::TestWithParam<dropcase> {};

// The series with the pairs inserted against the series without them: the
// same table and plot script, byte for byte, and stderr with one line more.
TEST_P(ScanMissing, TheMapIsTheMapWithoutThem)
{
    const dropcase& c = GetParam();
    const std::vector<std::string> clean = points(200);
    std::vector<std::string> with;
    for (int i = 0; i <= 200; ++i) {
        for (const auto& [at, line] : c.put)
            if (at == i)
                with.push_back(line);
        if (i < 200)
            with.push_back(clean[std::size_t(i)]);
    }
    const std::vector<std::string> args{"s.txt", "--periods", "5:40", "--count", "12", "-o", "m"};
    outcome a = run_scan_prog(args, {{"s.txt", text(with)}});
    outcome b = run_scan_prog(args, {{"s.txt", text(clean)}});
    EXPECT_EQ(a.status, 2);
    EXPECT_EQ(b.status, 0);
    EXPECT_TRUE(same_bytes(a.err, c.err + b.err));
    EXPECT_TRUE(same_bytes(a.out, b.out));
    ASSERT_EQ(b.files.count("m.tsv"), 1u);
    EXPECT_TRUE(same_bytes(a.files["m.tsv"], b.files["m.tsv"]));
    EXPECT_TRUE(same_bytes(a.files["m.plt"], b.files["m.plt"]));
}

INSTANTIATE_TEST_SUITE_P(Table, ScanMissing, ::testing::ValuesIn(cases), casename<dropcase>);

// Left out before the time-axis check: equal times that a missing pair kept
// apart are merged, and a pair whose time is not a number cannot make the
// axis descend or hide a descent.
TEST(ScanMissing, LeftOutBeforeTheTimeAxisCheck)
{
    std::string s = "0 1\n1 2\n2 3\nnan 9\n2 5\n3 1\n";
    for (int i = 4; i < 40; ++i)
        s += std::to_string(i) + " " + std::to_string(i % 5) + "\n";
    outcome r = run_scan_prog({"s.txt", "--periods", "4:8", "--count", "3"}, {{"s.txt", s}});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same_bytes(r.err, dropped(1, 4) + " Duplicate time at t = 0.200000E+01"
                                                 " ...averaging data\n"
                                                 "tolmarin-scan: merged 1 run of equal times into"
                                                 " one point each (their values averaged); 40"
                                                 " points remain\n"));

    r = run_scan_prog({"s.txt", "--periods", "4:8"}, {{"s.txt", "0 1\n2 2\nnan 3\n1 4\n3 5\n"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(r.err, dropped(1, 3) + " Descending time axis at t = 0.200000E+01\n"));
    EXPECT_EQ(r.files.size(), 1u) << "no table, no plot";
}

} // namespace
