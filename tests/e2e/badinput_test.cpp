// Whole runs on bad input: files of binary garbage and NUL bytes, lines of
// 10 MB, lone carriage returns, directories and devices in place of files,
// long and odd names, a full disk, too many pairs and values beyond the float
// range. Each case gives its console text, diagnostics, exit status and the
// exact set of files it leaves, and must end within a second.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/casename.h"
#include "e2e/runner.h"
#include "support/cfgtext.h"

using namespace tolmarin;

namespace fs = std::filesystem;

using namespace std::string_literals;

namespace {

// The bound on one run; the sanitizers make the program several times
// slower, so there the bound only catches a hang.
#if defined(__SANITIZE_ADDRESS__)
constexpr long limitms = 10000;
#else
constexpr long limitms = 1000;
#endif

// Deterministic bytes of every value, line ends included.
std::string garbage(std::size_t n, std::uint32_t seed)
{
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

const std::string cfgok = config(" fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = 1");

// Nine points one time unit apart: a width of 4 gives four windows, centred
// at 2, 3, 4 and 5.
const std::string seriesok = "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n";
const std::string progress = lf({"  Tout =  2.00000000", "  Tout =  3.00000000",
                                 "  Tout =  4.00000000", "  Tout =  5.00000000"});

std::string noopen(const std::string& name)
{
    return lf({"", "", " Error - Can't open " + name});
}

const std::string nocfg = lf({"", "", " Error - Can't open config file!"});

// The stderr of an error end: the diagnostic that says why, then the line
// of one blank.
std::string errend(const std::string& why)
{
    return "tolmarin: " + why + "\n \n";
}

const std::string nofnin =
    errend("no series file to read: fnin is empty or not set in group cfg of 'run.cfg'");

std::string cannot(const std::string& name, const std::string& reason, const std::string& role)
{
    return errend("cannot open '" + name + "': " + reason + " (" + role + ")");
}

std::string noseries(const std::string& name, const std::string& reason)
{
    return cannot(name, reason, "the series file, fnin in 'run.cfg'");
}

std::string noresult(const std::string& name, const std::string& reason)
{
    return errend("cannot create '" + name + "': " + reason + " (the result file)");
}

std::string nocreate(const std::string& name)
{
    return lf({"", "", " Error - Can't create " + name});
}

std::string nogroup(int line)
{
    return "tolmarin: run.cfg, line " + std::to_string(line) +
           ": the file ends before a line that starts group cfg with '&cfg'; every setting"
           " keeps its initial value\n";
}

std::string unread(int line, const std::string& text, int n)
{
    return "tolmarin: warning: s.txt: the series ends before line " + std::to_string(line) +
           " \"" + text + "\": " + std::to_string(n) +
           (n == 1 ? " non-empty line" : " non-empty lines") + " not read\n";
}

// The warning of a run whose result file r.plt holds no row, and why.
std::string norow(const std::string& why)
{
    return "tolmarin: warning: r.plt holds no row: " + why + "\n";
}

std::string nowindow(const std::string& width, const std::string& span)
{
    return norow("no window closes before the last point: the window width " + width +
                 " is not less than the span " + span + " from the first time to the second-last");
}

std::string fewpoints(int n)
{
    return norow("the series has " + std::to_string(n) + (n == 1 ? " point" : " points") +
                 ", and a window needs at least 3");
}

std::string badsetting(const std::string& name, const std::string& value)
{
    return "tolmarin: warning: " + name + " = " + value + " is not a positive finite number" +
           (value == "0" ? " (a setting missing from group cfg is 0)" : "") +
           "; the run goes on with it\n";
}

// The reason on stderr of a run ended by a descending time axis, which is
// no error end: no line of one blank follows.
std::string descends(int n, const std::string& first)
{
    return "tolmarin: s.txt: the times descend in " + std::to_string(n) +
           (n == 1 ? " place" : " places") + ", the first after t = " + first +
           "; the series must be in time order (equal times are merged), so nothing is"
           " analysed\n";
}

// What a run must give. The result file, when there is one, is checked for
// its 15 header lines and its number of rows of 51 columns; every other file
// the run writes is compared byte for byte.
struct expect {
    std::string out = "";
    std::string err = "";
    int status = 0;
    int rows = -1;  // rows of the result file; -1: the run writes none
    std::string result = "r.plt";
    std::map<std::string, std::string> made = {};  // the other files written
};

// Runs the program in a fresh directory holding the files `in` and the
// empty directories `dirs`, with the files `locked` made unreadable, and
// checks everything it leaves there.
void check_run(const std::vector<std::string>& args, const std::map<std::string, std::string>& in,
               const std::vector<std::string>& dirs, const expect& e,
               const std::vector<std::string>& locked = {})
{
    rundir d = make_dir(in);
    for (const auto& name : dirs)
        fs::create_directory(fs::path(d.path) / name);
    for (const auto& name : locked)
        fs::permissions(fs::path(d.path) / name, fs::perms::none);
    auto start = std::chrono::steady_clock::now();
    outcome r = run_in(d, args);
    auto took = std::chrono::steady_clock::now() - start;
    remove_dir(d);

    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), limitms);
    EXPECT_TRUE(same_bytes(r.out, e.out));
    EXPECT_TRUE(same_bytes(r.err, e.err));
    EXPECT_EQ(r.status, e.status);
    for (const auto& [name, data] : in)
        EXPECT_EQ(r.files.count(name), 1u) << name << " is gone";

    std::map<std::string, std::string> w = written(r, in);
    // The runner cannot read them back either.
    for (const auto& name : locked)
        w.erase(name);
    if (e.rows >= 0) {
        auto it = w.find(e.result);
        ASSERT_NE(it, w.end()) << "no result file " << e.result;
        const std::string& res = it->second;
        std::size_t nlines = 0;
        for (std::size_t b = 0, p; (p = res.find("\r\n", b)) != std::string::npos; b = p + 2) {
            ++nlines;
            if (nlines > 15) {
                EXPECT_EQ(p - b, 51u) << "row " << nlines - 15;
            }
        }
        EXPECT_EQ(res.rfind("# TOLMARIN 5.3\r\n", 0), 0u);
        EXPECT_EQ(nlines, 15u + static_cast<std::size_t>(e.rows));
        w.erase(it);
    }
    for (const auto& [name, data] : e.made) {
        auto it = w.find(name);
        if (it == w.end()) {
            ADD_FAILURE() << "no file " << name;
            continue;
        }
        EXPECT_TRUE(same_bytes(it->second, data)) << name;
        w.erase(it);
    }
    for (const auto& [name, data] : w)
        ADD_FAILURE() << "a file that no run may leave: " << name;
}

struct badcase {
    const char* name;
    std::map<std::string, std::string> in;
    expect e;
    std::vector<std::string> args = {"run.cfg"};
    std::vector<std::string> dirs = {};
    const char* needs = nullptr;  // a path that must exist, else the case is skipped
};

// Names longer than their 60 columns, with blanks, quotes and apostrophes,
// and the first 60 characters that are used of each.
const std::string longin = "the series of core 7, \"deep\" part (it's long) with more words.txt";
const std::string longout = "the result for core 7, \"deep\" part (it's long), more words.plt";
const std::string cutin = longin.substr(0, 60);
const std::string cutout = longout.substr(0, 60);

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// One line of bytes 128 to 255.
std::string highbytes(std::size_t n, std::uint32_t seed)
{
    std::string s = garbage(n, seed);
    for (char& c : s)
        c = static_cast<char>(c | '\x80');
    return s;
}

const std::string bin = highbytes(200, 7);

// Its first line holds 75 bytes, and 17 of its lines are not empty.
const std::string gseries = garbage(4096, 2);

const badcase badcases[] = {
    // Configuration files. The garbage holds 22 lines, none of them "&cfg".
    {"configuration of binary garbage",
     {{"run.cfg", garbage(4096, 1)}, {"s.txt", seriesok}},
     {noopen(""), nogroup(22) + nofnin, 1}},
    {"configuration of NUL bytes",
     {{"run.cfg", std::string(1000, '\0')}, {"s.txt", seriesok}},
     {noopen(""), nogroup(1) + nofnin, 1}},
    {"setting name of NUL and high bytes",
     {{"run.cfg", config(" f\0\xff = 1"s)}, {"s.txt", seriesok}},
     {noopen(""),
      "tolmarin: run.cfg, line 3: 'f\0\xff' is not a setting of group cfg (the settings are"
      " fnin, fnout, filtper, wfac, iwin and unwrap); the rest of the group is not read\n"s +
          nofnin,
      1}},
    {"NUL byte in a number",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'r.plt', filtper = 4\0, wfac = 1"s)},
      {"s.txt", seriesok}},
     {"",
      "tolmarin: run.cfg, line 3: the value '4\0' of filtper holds characters that cannot"
      " belong to a number; each is read as the digit 0, giving 40\n"s + nowindow("40", "7"),
      2, 0}},
    {"lone carriage returns in the configuration",
     {{"run.cfg", "&cfg\r fnin = 's.txt', fnout = 'r.plt'\r filtper = 4, wfac = 1\r/\r"},
      {"s.txt", seriesok}},
     {noopen(""),
      "tolmarin: run.cfg, line 1: the file ends inside group cfg, before its end marker '/' or"
      " '&end'; the settings read so far are used (a carriage return without a line feed does"
      " not end a line, and what follows it up to the next line feed is not read)\n" +
          nofnin,
      1}},
    {"configuration file is a directory",
     {{"s.txt", seriesok}},
     {nocfg, cannot("cdir", "Is a directory", "the configuration file"), 1},
     {"cdir"},
     {"cdir"}},
    {"configuration name longer than 40 characters",
     {{std::string(40, 'c'), cfgok}, {"s.txt", seriesok}},
     {progress,
      "tolmarin: warning: the configuration file name is longer than 40 characters; trying '" +
          std::string(40, 'c') + "'\n",
      2, 4},
     {std::string(40, 'c') + ".cfg"}},
    {"configuration name with quotes and an apostrophe",
     {{"it's\"a\".cfg", cfgok}, {"s.txt", seriesok}},
     {progress, "", 0, 4},
     {"it's\"a\".cfg"}},
    {"file names longer than 60 characters with blanks and quotes",
     {{"run.cfg", config(" fnin = " + quoted(longin) + "\n fnout = " + quoted(longout) +
                         "\n filtper = 4, wfac = 1")},
      {cutin, seriesok}},
     {progress,
      "tolmarin: run.cfg, line 3: the value of fnin is longer than 60 characters; it is cut to '" +
          cutin + "'\ntolmarin: run.cfg, line 4: the value of fnout is longer than 60"
          " characters; it is cut to '" + cutout + "'\n",
      2, 4, cutout}},

    // Series files.
    {"series of binary garbage",
     {{"run.cfg", cfgok}, {"s.txt", gseries}},
     {"", unread(1, gseries.substr(0, 75), 17) + fewpoints(0), 2, 0}},
    {"series of high bytes on one line",
     {{"run.cfg", cfgok}, {"s.txt", bin}},
     {"", unread(1, bin.substr(0, 80), 1) + fewpoints(0), 2, 0}},
    {"series of NUL bytes",
     {{"run.cfg", cfgok}, {"s.txt", std::string(1000, '\0')}},
     {"", unread(1, std::string(80, '\0'), 1) + fewpoints(0), 2, 0}},
    {"NUL byte inside a data line",
     {{"run.cfg", cfgok}, {"s.txt", std::string("0 1\n1 2\n2 3\n3\0 4\n4 5\n", 20)}},
     {"", unread(4, "3\0 4"s, 2) + nowindow("4", "1"), 2, 0}},
    // The line rule hides all but the first line of a file whose lines end
    // in a lone CR; a warning says so.
    {"lone carriage returns in the series",
     {{"run.cfg", cfgok}, {"s.txt", "0 1\r1 2\r2 3\r3 4\r4 5\r5 6\r6 7\r7 1\r8 2\r"}},
     {"",
      "tolmarin: warning: s.txt: line 1 holds a carriage return that does not end it; what"
      " follows that carriage return up to the next line feed is not read\n" +
          fewpoints(1),
      2, 0}},
    {"series file is a directory",
     {{"run.cfg", config(" fnin = 'sdir', fnout = 'r.plt'")}},
     {noopen("sdir"), noseries("sdir", "Is a directory"), 1},
     {"run.cfg"},
     {"sdir"}},

    // Result files.
    {"result file is a directory",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'rdir', filtper = 4, wfac = 1")},
      {"s.txt", seriesok}},
     {progress + nocreate("rdir"), noresult("rdir", "Is a directory"), 1, -1, "",
      {{"Nyq_err.dat", ""}}},
     {"run.cfg"},
     {"rdir"}},
    {"result file name missing",
     {{"run.cfg", config(" fnin = 's.txt', filtper = 4, wfac = 1")}, {"s.txt", seriesok}},
     {progress + nocreate(""),
      errend("cannot create the result file: fnout is empty or not set in group cfg of"
             " 'run.cfg'"),
      1, -1, "", {{"Nyq_err.dat", ""}}}},
    {"result file in a missing directory",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'nodir/r.plt', filtper = 4, wfac = 1")},
      {"s.txt", seriesok}},
     {progress + nocreate("nodir/r.plt"), noresult("nodir/r.plt", "No such file or directory"),
      1, -1, "", {{"Nyq_err.dat", ""}}}},
    {"result file on a full disk",
     {{"run.cfg", config(" fnin = 's.txt', fnout = '/dev/full', filtper = 4, wfac = 1")},
      {"s.txt", seriesok}},
     {progress, "tolmarin: /dev/full: cannot write: No space left on device\n", 1, -1, "",
      {{"Nyq_err.dat", ""}}},
     {"run.cfg"},
     {},
     "/dev/full"},

    // Values beyond the float range, not-a-numbers and infinities.
    {"period beyond the float range",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'r.plt', filtper = 1e39, wfac = 1")},
      {"s.txt", seriesok}},
     {"", badsetting("filtper", "inf") + nowindow("inf", "7"), 2, 0}},
    {"period below the float range",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'r.plt', filtper = 1e-50, wfac = 1")},
      {"s.txt", seriesok}},
     {"",
      badsetting("filtper", "0") +
          norow("all 7 windows were skipped by the local Nyquist test, the series being"
                " sampled too sparsely for the period"),
      2, 0, "r.plt",
      {{"Nyq_err.dat", crlf({" 0.500000000 1.00000000", " 1.50000000 1.00000000",
                             " 2.50000000 1.00000000", " 3.50000000 1.00000000",
                             " 4.50000000 1.00000000", " 5.50000000 1.00000000",
                             " 6.50000000 1.00000000"})}}}},
    {"period not a number",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'r.plt', filtper = NaN, wfac = 1")},
      {"s.txt", seriesok}},
     {"", badsetting("filtper", "nan") + nowindow("nan", "7"), 2, 0}},
    {"infinite window factor",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = inf")},
      {"s.txt", seriesok}},
     {"", badsetting("wfac", "inf") + nowindow("inf", "7"), 2, 0}},
    {"negative infinite window factor",
     {{"run.cfg", config(" fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = -INF")},
      {"s.txt", seriesok}},
     {lf({"  Tout =  0.500000000", "  Tout =  1.50000000", "  Tout =  2.50000000",
          "  Tout =  3.50000000", "  Tout =  4.50000000", "  Tout =  5.50000000",
          "  Tout =  6.50000000"}),
      badsetting("wfac", "-inf") + illrows("r.plt", 7, "0.5"), 2, 7}},
    {"time not a number",
     {{"run.cfg", cfgok}, {"s.txt", "0 1\n1 2\n2 3\nnan 4\n4 5\n5 6\n6 7\n7 1\n8 2\n"}},
     {lf({"  Tout =  2.00000000", "  Tout =  3.00000000", "  Tout =  4.00000000"}),
      missing(1, 4), 2, 3}},
    {"infinite last time",
     {{"run.cfg", cfgok}, {"s.txt", "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 1\nInf 2\n"}},
     {progress, missing(1, 9), 2, 4}},
    {"negative infinite time",
     {{"run.cfg", cfgok}, {"s.txt", "0 1\n1 2\n-inf 3\n3 4\n"}},
     {lf({" Descending time axis at t = 0.100000E+01"}), descends(1, "1"), 1}},
    {"times below the float range",
     {{"run.cfg", cfgok}, {"s.txt", "1e-50 1\n-1e-60 3\n1e-45 2\n3e-45 3\n1 4\n2 5\n"}},
     {lf({" Duplicate time at t = 0.000000E+00 ...averaging data"}), nowindow("4", "1"), 2, 0,
      "r.plt",
      {{"TimeSeries.avg", crlf({" 0.00000000E+00 2.00000000", " 1.40129846E-45 2.00000000",
                                " 2.80259693E-45 3.00000000", " 1.00000000 4.00000000",
                                " 2.00000000 5.00000000"})}}}},
    {"values beyond the float range and infinite",
     {{"run.cfg", cfgok},
      {"s.txt", "0 3e38\n1 -3e38\n2 3e38\n3 -3e38\n4 1e39\n5 1e-50\n6 -Inf\n7 nan\n8 3e38\n"}},
     {progress, missing(3, 5), 2, 4}},
};

void PrintTo(const badcase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<badcase> {};

TEST_P(BadInput, MessageStatusAndFilesLeft)
{
    const badcase& c = GetParam();
    if (c.needs && !fs::exists(c.needs))
        GTEST_SKIP() << "this machine has no " << c.needs;
    check_run(c.args, c.in, c.dirs, c.e);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(badcases), casename<badcase>);

// The system takes a name only up to a NUL byte: the run read s.txt for a
// series file named "s.txt\0x" and wrote the result to "r" for "r\0.plt".
TEST(BadInput, NulByteInNameOpenedAnotherFile)
{
    check_run({"run.cfg"},
              {{"run.cfg", config(" fnin = 's.txt\0x', fnout = 'r.plt'"s)}, {"s.txt", seriesok}},
              {}, {noopen("s.txt\0x"s), noseries("s.txt\0x"s, "the name holds a NUL byte"), 1});
    check_run({"run.cfg"},
              {{"run.cfg", config(" fnin = 's.txt', fnout = 'r\0.plt', filtper = 4, wfac = 1"s)},
               {"s.txt", seriesok}},
              {},
              {progress + nocreate("r\0.plt"s), noresult("r\0.plt"s, "the name holds a NUL byte"),
               1, -1, "", {{"Nyq_err.dat", ""}}});
}

// A device that never ends was read until the memory ran out, and the run
// died of it.
TEST(BadInput, EndlessDeviceExhaustedMemory)
{
    if (!fs::exists("/dev/zero"))
        GTEST_SKIP() << "this machine has no /dev/zero";
    const std::string big = "tolmarin: /dev/zero: cannot read: File too large\n";
    check_run({"/dev/zero"}, {}, {}, {nocfg, big + " \n", 1});
    check_run({"run.cfg"}, {{"run.cfg", config(" fnin = '/dev/zero'")}}, {},
              {noopen("/dev/zero"), big + " \n", 1});
}

// Lines of 10 MB, in both files, where the reading must stay linear.
TEST(BadInput, TenMegabyteLines)
{
    const std::size_t mb10 = 10u << 20;
    const std::string cut = std::string(60, 'a');
    const std::string junk = highbytes(mb10, 3);
    struct longcase {
        const char* name;
        std::map<std::string, std::string> in;
        expect e;
    };
    const longcase cases[] = {
        {"notes of 10 MB above the group",
         {{"run.cfg", std::string(mb10, 'n') + "\n" + cfgok}, {"s.txt", seriesok}},
         {progress, "", 0, 4}},
        {"configuration of one 10 MB line without a line end",
         {{"run.cfg", std::string(mb10, 'x')}, {"s.txt", seriesok}},
         {noopen(""), nogroup(1) + nofnin, 1}},
        {"comment of 10 MB after a value",
         {{"run.cfg", "&cfg fnin = 's.txt', fnout = 'r.plt', filtper = 4, wfac = 1 !" +
                          std::string(mb10, 'c') + "\n/\n"},
          {"s.txt", seriesok}},
         {progress, "", 0, 4}},
        {"quoted file name of 10 MB",
         {{"run.cfg", config(" fnin = '" + std::string(mb10, 'a') + "'")}, {"s.txt", seriesok}},
         {noopen(cut),
          "tolmarin: run.cfg, line 3: the value of fnin is longer than 60 characters; it is cut"
          " to '" + cut + "'\n" + noseries(cut, "No such file or directory"),
          1}},
        {"comment line of 10 MB at the top of the series",
         {{"run.cfg", cfgok}, {"s.txt", "#" + std::string(mb10, '#') + "\n" + seriesok}},
         {progress, "", 0, 4}},
        {"note of 10 MB after the first pair",
         {{"run.cfg", cfgok},
          {"s.txt", "0 1 " + std::string(mb10, 'n') + "\n" + seriesok.substr(4)}},
         {progress, "", 0, 4}},
        {"number of 10 MB digits",
         {{"run.cfg", cfgok}, {"s.txt", std::string(mb10, '1') + " 1\n2 2\n3 3\n"}},
         {lf({" Descending time axis at t = Inf         "}), descends(1, "inf"), 1}},
        {"line of 10 MB of high bytes after the pairs",
         {{"run.cfg", cfgok}, {"s.txt", seriesok + junk + "\n"}},
         {progress, unread(10, junk.substr(0, 80), 1), 2, 4}},
    };
    for (const longcase& c : cases) {
        SCOPED_TRACE(c.name);
        check_run({"run.cfg"}, c.in, {}, c.e);
    }
}

// The series holds at most 25,000 pairs: a file of exactly that many is
// read whole, one pair more ends the run before any file is written.
TEST(BadInput, TwentyFiveThousandPairs)
{
    std::string s;
    for (int i = 0; i < 25000; ++i)
        s += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
    // Windows of width 4 on times 0 to 24999 are centred at 2 to 24996.
    std::string out;
    for (int i = 2; i <= 24996; ++i) {
        std::string t = std::to_string(i);
        out += "  Tout =  " + t + "." + std::string(9 - t.size(), '0') + "\n";
    }
    check_run({"run.cfg"}, {{"run.cfg", cfgok}, {"s.txt", s}}, {}, {out, "", 0, 24995});
    check_run({"run.cfg"}, {{"run.cfg", cfgok}, {"s.txt", s + "25000 1\n"}}, {},
              {lf({"", "", " Error - More than 25000 data pairs in s.txt"}),
               errend("'s.txt' holds more than 25000 pairs, the most a series can have;"
                      " nothing is analysed"),
               1});

    // 12,500 runs of two equal times: each merge moves the rest of the
    // series down, which must still take well under a second.
    std::string dup;
    for (int i = 0; i < 25000; ++i)
        dup += std::to_string(i / 2) + " " + std::to_string(i % 5) + "\n";
    rundir d = make_dir({{"run.cfg", cfgok}, {"s.txt", dup}});
    auto start = std::chrono::steady_clock::now();
    outcome r = run_in(d, {"run.cfg"});
    auto took = std::chrono::steady_clock::now() - start;
    remove_dir(d);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), limitms);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same_bytes(r.err, ""));
    std::size_t merged = 0, windows = 0;
    for (std::size_t b = 0, e; (e = r.out.find('\n', b)) != std::string::npos; b = e + 1) {
        merged += r.out.compare(b, 22, " Duplicate time at t =") == 0;
        windows += r.out.compare(b, 10, "  Tout =  ") == 0;
    }
    EXPECT_EQ(merged, 12500u);
    EXPECT_EQ(windows, 12495u);
    EXPECT_EQ(r.files.size(), 4u);  // run.cfg, s.txt, r.plt, TimeSeries.avg
    EXPECT_EQ(r.files.count("TimeSeries.avg"), 1u);
    EXPECT_EQ(r.files.count("r.plt"), 1u);
}

// Files the program may not read. Root reads them all the same.
TEST(BadInput, UnreadableFiles)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, for whom read permissions do not hold";
    check_run({"run.cfg"}, {{"run.cfg", cfgok}, {"s.txt", seriesok}}, {},
              {nocfg, cannot("run.cfg", "Permission denied", "the configuration file"), 1},
              {"run.cfg"});
    check_run({"run.cfg"}, {{"run.cfg", cfgok}, {"s.txt", seriesok}}, {},
              {noopen("s.txt"), noseries("s.txt", "Permission denied"), 1}, {"s.txt"});
}

} // namespace
