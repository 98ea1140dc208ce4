// Whole runs whose rows come from windows that the sampling cannot settle:
// every row and file as before, one warning on stderr after the sweep,
// exit status 2.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/casename.h"
#include "support/cfgtext.h"

using namespace tolmarin;

namespace {

// Yearly values from 1821, 12 of them: at period 2 every window's points
// fall on two phases of the cycle.
const std::string yearly = "1821 0\n1822 37\n1823 13\n1824 50\n1825 26\n1826 2\n1827 39\n"
                           "1828 15\n1829 52\n1830 28\n1831 4\n1832 41\n";

// Seven yearly points, then points 0.3 apart: at period 2 only the first
// window holds two phases alone.
const std::string onebad = "0 0\n1 2\n2 4\n3 1\n4 3\n5 0\n6 2\n6.3 4\n6.6 1\n6.9 3\n7.2 0\n"
                           "7.5 2\n7.8 4\n8.1 1\n8.4 3\n8.7 0\n";

std::vector<std::string> head(const std::string& fnin, const std::string& per,
                              const std::string& frq)
{
    return {"# TOLMARIN 5.3", "# File = " + fnin, "# Filter Period = " + per,
            "# Filter Frequency = " + frq, "# Wfac =  3.0", "# IWin =  2", "# Unwrap =  T",
            "# Occurrences of filtfrq > local f_Nyq:   0", "set title '" + fnin + "'",
            "set xlabel 'Age'", "set ylabel 'Signal Amplitude'", "set style data lines",
            "plot '-' u 1:4", "#                |---Tolmarin---|",
            "#   Time       Amplitude     Phase        Signal"};
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The series, filtper, and what the run gives: status, stdout, stderr and
// the result file r.plt (the rows are those the program wrote before it
// had the test, byte for byte).
struct condcase {
    const char* name;
    const std::string* series;
    const char* filtper;
    int status;
    std::vector<std::string> out;
    std::string err;
    std::vector<std::string> result;
};

const condcase condcases[] = {
    {"yearly values at period 2", &yearly, "2", 2,
     {"  Tout =  1824.00000", "  Tout =  1825.00000", "  Tout =  1826.00000",
      "  Tout =  1827.00000", "  Tout =  1828.00000"},
     illrows("r.plt", 5, "1824"),
     plus(head("s.txt", "0.2000E+01", "0.5000E+00"),
          {"0.182400E+04 0.307038E+06 0.179990E+03 -.446679E+02",
           "0.182500E+04 0.479455E+06 0.179991E+03 0.740225E+02",
           "0.182600E+04 0.387193E+06 0.179993E+03 -.632277E+02",
           "0.182700E+04 0.137500E+06 0.359985E+03 0.422354E+02",
           "0.182800E+04 0.308431E+06 0.359988E+03 0.586094E+02"})},
    {"yearly values at period 3", &yearly, "3", 0,
     {"  Tout =  1825.50000", "  Tout =  1826.50000"},
     "",
     plus(head("s.txt", "0.3000E+01", "0.3333E+00"),
          {"0.182550E+04 0.239659E+02 0.558034E+02 -.198229E+02",
           "0.182650E+04 0.212507E+02 0.703054E+02 0.380536E+01"})},
    {"one window of two phases", &onebad, "2", 2,
     {"  Tout =  3.00000000", "  Tout =  4.09999990", "  Tout =  5.05000019"},
     "tolmarin: warning: r.plt: 1 row comes from a window whose points fall on too few phases"
     " of the period to settle the fit (2 min(d1, d2) / m below 0.05, the first centred at"
     " t = 3); its amplitude and phase can be far from the data's, and tolmarin-scan skips"
     " such windows\n",
     plus(head("s.txt", "0.2000E+01", "0.5000E+00"),
          {"0.300000E+01 0.225283E+06 0.257222E-03 -.107961E+01",
           "0.410000E+01 0.182604E+01 0.897417E+02 0.173919E+01",
           "0.505000E+01 0.161128E+01 0.748716E+02 -.160207E+01"})},
};

class IllRows : public ::testing::TestWithParam<condcase> {};

TEST_P(IllRows, KeptAndWarnedOfOnce)
{
    const condcase& c = GetParam();
    const std::map<std::string, std::string> in = {
        {"run.cfg", config(std::string(" fnin = 's.txt', fnout = 'r.plt', filtper = ") +
                           c.filtper + ", wfac = 3, iwin = 2")},
        {"s.txt", *c.series},
    };
    outcome r = run_prog({"run.cfg"}, in);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(same_bytes(r.out, lf(c.out)));
    EXPECT_TRUE(same_bytes(r.err, c.err));
    const auto left = written(r, in);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(same_bytes(left.at("r.plt"), crlf(c.result)));
}

INSTANTIATE_TEST_SUITE_P(Table, IllRows, ::testing::ValuesIn(condcases), casename<condcase>);

} // namespace
