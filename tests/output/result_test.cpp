// The result file: its 15 header lines for the settings of a run, the data
// rows with their signal column, and the argument limit of the signal.
#include "output/result.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/casename.h"
#include "e2e/runner.h"
#include "support/tmpsink.h"

using namespace tolmarin;

namespace {

// The defaults are the values that header() has written into its expected lines. The period and
// the frequency are separate inputs, and setting one does not change the other.
struct settings {
    std::string fnin = "series.txt";
    float filtper = 100.0f;
    float filtfrq = 0.01f;
    float wfac = 3.0f;
    int iwin = 2;
    bool unwrap = true;
    int nnyq = 0;
};

// The file written for these settings and rows; nbig receives what
// write_result returns.
std::string written_text(const settings& c, const std::vector<float>& tout,
                         const std::vector<float>& amp, const std::vector<float>& phase,
                         int* nbig = nullptr)
{
    sink f = tmp_sink("result.plt");
    heading h;
    h.fnin = c.fnin;
    h.filtper = c.filtper;
    h.filtfrq = c.filtfrq;
    h.wfac = c.wfac;
    h.iwin = c.iwin;
    h.unwrap = c.unwrap;
    auto r = std::make_unique<rows>();
    r->nnyq = c.nnyq;
    r->tout = tout;
    r->amp = amp;
    r->phase = phase;
    // The list gets one zero for each time. The amplitudes and phases are taken as given, so
    // callers pass three lists of equal length.
    r->big.assign(tout.size(), 0);
    // The write has to come before sink_text, which reads back what the sink then holds.
    const int n = write_result(f, h, *r);
    if (nbig)
        *nbig = n;
    return sink_text(f);
}

std::vector<std::string> header(const settings& c)
{
    // Apart from the file name, these texts are fixed for the default settings and do not follow
    // c, so a test with another period, width or flag cannot use this list.
    return {"# TOLMARIN 5.3",
            "# File = " + c.fnin,
            "# Filter Period = 0.1000E+03",
            "# Filter Frequency = 0.1000E-01",
            "# Wfac =  3.0",
            "# IWin =  2",
            "# Unwrap =  T",
            "# Occurrences of filtfrq > local f_Nyq:   0",
            "set title '" + c.fnin + "'",
            "set xlabel 'Age'",
            "set ylabel 'Signal Amplitude'",
            "set style data lines",
            "plot '-' u 1:4",
            "#                |---Tolmarin---|",
            "#   Time       Amplitude     Phase        Signal"};
}

TEST(WriteResult, HeaderAndRowsOfTheExample)
{
    // The expected signals fit amplitude x sin(2 pi x filtfrq x time + phase), with the phase in
    // degrees. At time 25 the angle is 90 and gives 2; at 50 it is 180 + 90 and gives -1.5; at 75
    // it is 270 - 45 = 225 and gives 0.5 x -0.707107 = -0.353553.
    settings c;
    std::vector<std::string> lines = header(c);
    lines.push_back("0.250000E+02 0.200000E+01 0.000000E+00 0.200000E+01");
    lines.push_back("0.500000E+02 0.150000E+01 0.900000E+02 -.150000E+01");
    lines.push_back("0.750000E+02 0.500000E+00 -.450000E+02 -.353553E+00");
    EXPECT_TRUE(same_bytes(written_text(c, {25, 50, 75}, {2, 1.5f, 0.5f}, {0, 90, -45}),
                           crlf(lines)));
}

TEST(WriteResult, NoRowsGiveTheHeaderOnly)
{
    settings c;
    EXPECT_TRUE(same_bytes(written_text(c, {}, {}, {}), crlf(header(c))));
}

// One header line for each odd setting: line number (from 1) and its text.
struct headcase {
    const char* name;
    settings c;
    int line;
    std::string text;
};

// Starts from the defaults and lets f change them, so a table row names just what differs. A
// lambda converts to this plain function pointer as long as it captures nothing.
settings with(void (*f)(settings&))
{
    settings c;
    f(c);
    return c;
}

// Values too wide for their field show its width: 1000 in three columns, 100 in two and 100.0 in
// four become asterisks, and the line around them stays intact. Settings that affect two lines
// appear in two rows, one for each line.
const headcase headcases[] = {
    {"unwrap false", with([](settings& c) { c.unwrap = false; }), 7, "# Unwrap =  F"},
    {"nnyq 7", with([](settings& c) { c.nnyq = 7; }), 8,
     "# Occurrences of filtfrq > local f_Nyq:   7"},
    {"nnyq 1000", with([](settings& c) { c.nnyq = 1000; }), 8,
     "# Occurrences of filtfrq > local f_Nyq: ***"},
    {"iwin 10", with([](settings& c) { c.iwin = 10; }), 6, "# IWin = 10"},
    {"iwin -1", with([](settings& c) { c.iwin = -1; }), 6, "# IWin = -1"},
    {"iwin 100", with([](settings& c) { c.iwin = 100; }), 6, "# IWin = **"},
    {"wfac 2.5", with([](settings& c) { c.wfac = 2.5f; }), 5, "# Wfac =  2.5"},
    {"wfac 100", with([](settings& c) { c.wfac = 100.0f; }), 5, "# Wfac = ****"},
    {"negative period", with([](settings& c) { c.filtper = -100.0f; c.filtfrq = -0.01f; }), 3,
     "# Filter Period = -.1000E+03"},
    {"negative frequency", with([](settings& c) { c.filtper = -100.0f; c.filtfrq = -0.01f; }),
     4, "# Filter Frequency = -.1000E-01"},
    {"zero period", with([](settings& c) { c.filtper = 0.0f; c.filtfrq = INFINITY; }), 3,
     "# Filter Period = 0.0000E+00"},
    {"infinite frequency", with([](settings& c) { c.filtper = 0.0f; c.filtfrq = INFINITY; }), 4,
     "# Filter Frequency = Inf       "},
    {"period 41000", with([](settings& c) { c.filtper = 41000.0f; }), 3,
     "# Filter Period = 0.4100E+05"},
    {"frequency 1/41000",
     with([](settings& c) { c.filtfrq = static_cast<float>(1.0 / 41000.0); }), 4,
     "# Filter Frequency = 0.2439E-04"},
    {"leading blanks stay in the name", with([](settings& c) { c.fnin = "  data/x.txt"; }), 2,
     "# File =   data/x.txt"},
    {"leading blanks stay in the title", with([](settings& c) { c.fnin = "  data/x.txt"; }), 9,
     "set title '  data/x.txt'"},
    {"empty name", with([](settings& c) { c.fnin = ""; }), 9, "set title ''"},
    {"apostrophes are copied", with([](settings& c) { c.fnin = "it's.dat"; }), 9,
     "set title 'it's.dat'"},
    {"a 60-character name", with([](settings& c) { c.fnin = std::string(60, 'n'); }), 9,
     "set title '" + std::string(60, 'n') + "'"},
};

class WriteResultHeader : public ::testing::TestWithParam<headcase> {};

TEST_P(WriteResultHeader, Line)
{
    const headcase& h = GetParam();
    std::string s = written_text(h.c, {}, {}, {});
    std::size_t b = 0;
    for (int i = 1; i < h.line; ++i)
        b = s.find("\r\n", b) + 2;
    EXPECT_TRUE(same_bytes(s.substr(b, s.find("\r\n", b) - b), h.text));
}

INSTANTIATE_TEST_SUITE_P(Table, WriteResultHeader, ::testing::ValuesIn(headcases),
                         casename<headcase>);

// A not-a-number amplitude with the sign bit set shows in its field and in
// the signal, and the row then ends in blanks.
TEST(WriteResult, NegativeNotANumberAmplitude)
{
    settings c;
    // The minus flips the sign bit of the NaN, which is what turns the expected text from NaN into
    // -NaN.
    float nan = -std::nanf("");
    std::string s = written_text(c, {25}, {nan}, {0});
    // A row is four fields of 12 columns, three blanks between them and the two characters of the
    // line end: 48 + 3 + 2 = 53. The trailing blanks are part of the last field.
    EXPECT_TRUE(same_bytes(s.substr(s.size() - 53),
                           "0.250000E+02 -NaN         0.000000E+00 -NaN        \r\n"));
}

// Signal arguments of 823,000 radians or more give a not-a-number, and the
// row is counted.
TEST(WriteResult, SignalBeyondTheArgumentLimit)
{
    settings c;
    c.filtfrq = 0.1f;
    // Starting from -1 shows that the count was really stored, as write_result would not leave
    // that value for a plain zero or one.
    int nbig = -1;
    // omega * t is about 822,992 and 823,054 radians.
    std::string s = written_text(c, {1309832.0f, 1309930.0f}, {1, 1}, {0, 0}, &nbig);
    EXPECT_EQ(nbig, 1);
    // The time field 0.130993E+07 belongs to the second row; the first, just under the limit, has
    // 0.130983E+07, so the match cannot come from it.
    EXPECT_NE(s.find("0.130993E+07 0.100000E+01 0.000000E+00 NaN         \r\n"),
              std::string::npos);
}

} // namespace
