// The series reader: comment lines, the free numeric format of the pairs,
// line ends, where the series ends and what is said about it, the capacity
// of the series and the files that cannot be opened.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "seriesfile/load.h"
#include "support/bits.h"
#include "support/casename.h"
#include "support/scratch.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

using pairs = std::vector<std::pair<float, float>>;

const std::string eofmsg =
    "tolmarin: warning: series.txt: end of file before the first data line; the series is empty\n";

// The warning for a series that ends before the file does.
std::string stops(int line, const std::string& text, int n, const std::string& file = "series.txt")
{
    return "tolmarin: warning: " + file + ": the series ends before line " + std::to_string(line) +
           " \"" + text + "\": " + std::to_string(n) +
           (n == 1 ? " non-empty line" : " non-empty lines") + " not read\n";
}

// The warning for a lone carriage return that hides part of a line read.
std::string lonecr(int line)
{
    return "tolmarin: warning: series.txt: line " + std::to_string(line) +
           " holds a carriage return that does not end it; what follows that carriage return"
           " up to the next line feed is not read\n";
}

// The warning for the pairs that take their value from a later line than
// their time, naming the line where the first of them begins.
std::string twolines(int line, const std::string& text, int n, const std::string& file = "series.txt")
{
    return "tolmarin: warning: " + file + ": the pair that begins on line " +
           std::to_string(line) + " \"" + text + "\" takes its value from a later line: " +
           std::to_string(n) + (n == 1 ? " pair" : " pairs") + " made from two lines\n";
}

void expect_series(const series& s, const pairs& want)
{
    ASSERT_EQ(npoints(s), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(samevalue(s.t[i], want[i].first)) << "t of point " << i + 1 << ": " << s.t[i];
        EXPECT_TRUE(samevalue(s.x[i], want[i].second)) << "x of point " << i + 1 << ": " << s.x[i];
    }
}

// Reads the file named fnin into a series that held other points, so that
// what is left of them shows. A refusal is followed by
// the run's error end, a line holding one blank on stderr.
ran read_into(series& s, const std::string& fnin)
{
    s.t.assign(7, 99.0f);
    s.x.assign(7, 99.0f);
    return run_stage([&](console& k) {
        if (read_series(fnin, s, k))
            return true;
        put_err(k, " ");
        return false;
    });
}

struct readcase {
    const char* name;
    std::string data;
    pairs want;
    std::string err;  // all of stderr
};

class ReadSeries : public ::testing::TestWithParam<readcase> {};

TEST_P(ReadSeries, ReadsPairsAndReportsWhereTheSeriesEnds)
{
    const readcase& c = GetParam();
    scratch dir;
    put_file("series.txt", c.data);
    series s;
    ran r = read_into(s, "series.txt");
    expect_series(s, c.want);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.nwarn, std::count(c.err.begin(), c.err.end(), '\n'));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, -1);
}

// Comments only at the top and only with "#" in the first column; the
// end-of-file diagnostic only when no line other than a comment line exists.
const readcase comments[] = {
    {"comment lines are skipped", "#a\n# b\n#\n1 10\n2 20\n", {{1, 10}, {2, 20}}, ""},
    {"a blank before the hash makes a data line", " # x\n1 10\n", {}, stops(1, " # x", 2)},
    {"a tab before the hash makes a data line", "\t#x\n1 10\n", {}, stops(1, "\t#x", 2)},
    {"an empty first line is passed over", "\n1 10\n2 20\n", {{1, 10}, {2, 20}}, ""},
    {"a line of blanks ends the comments", "#a\n   \n1 10\n", {{1, 10}}, ""},
    {"a comment after an empty line is data", "#a\n\n#b\n1 10\n", {}, stops(3, "#b", 2)},
    {"an empty file", "", {}, eofmsg},
    {"comment lines only", "#a\n#b\n", {}, eofmsg},
    {"comment lines only, no last line end", "#a\n#b", {}, eofmsg},
    {"comment lines and an empty line", "#a\n\n", {}, ""},
};
INSTANTIATE_TEST_SUITE_P(Comments, ReadSeries, ::testing::ValuesIn(comments), casename<readcase>);

// Separators, and the lines a pair takes.
const readcase layout[] = {
    {"a third column is ignored", "1 10 100\n2 20 200\n", {{1, 10}, {2, 20}}, ""},
    {"one number per line", "1\n10\n2\n20\n", {{1, 10}, {2, 20}}, twolines(1, "1", 2)},
    {"a lone last time is dropped", "1\n10\n2\n20\n3\n", {{1, 10}, {2, 20}},
     twolines(1, "1", 2) + stops(5, "3", 1)},
    {"decimal commas", "1,5 2,3\n", {{1, 5}}, ""},
    {"a note after a blank is ignored", "1.0 2.0 # note\n", {{1, 2}}, ""},
    {"blanks and tabs", " \t1\t \t2 \n", {{1, 2}}, ""},
    {"a comma with blanks around it", "1 , 2\n3\t,\t4\n", {{1, 2}, {3, 4}}, ""},
    {"a comma and a line end", "1,\n2\n", {{1, 2}}, twolines(1, "1,", 1)},
    {"a line end and a comma", "1\n,2\n", {{1, 2}}, twolines(1, "1", 1)},
    {"empty lines between time and value", "1\n\n \t\n2\n", {{1, 2}}, twolines(1, "1", 1)},
    {"each pair starts on a new line", "1 2 3 4\n5 6\n", {{1, 2}, {5, 6}}, ""},
    {"no line end after the last pair", "1 2\n3 4", {{1, 2}, {3, 4}}, ""},
    {"blank lines at the end", "1 2\n\n  \n\t\n", {{1, 2}}, ""},
    {"a bad field after the second number is ignored", "1 2 abc\n3 4 ;\n", {{1, 2}, {3, 4}}, ""},
};
INSTANTIATE_TEST_SUITE_P(Layout, ReadSeries, ::testing::ValuesIn(layout), casename<readcase>);

// A line's content ends at its first CR or LF; the next line starts after
// the next LF.
const readcase lineends[] = {
    {"CR LF", "#c\r\n\r\n1 2\r\n3\r\n4\r\n", {{1, 2}, {3, 4}}, twolines(4, "3", 1)},
    {"what follows a lone CR is not read", "1\r2\n3\n", {{1, 3}},
     lonecr(1) + twolines(1, "1", 1)},
    {"CR alone does not end a line", "1 2\r3 4\r5 6\r", {{1, 2}}, lonecr(1)},
    {"a lone CR before blanks only hides nothing", "1 2\r  \n3 4\n", {{1, 2}, {3, 4}}, ""},
    {"a blank line of CR LF at the end", "1 2\r\n\r\n", {{1, 2}}, ""},
    {"the warning quotes the content without CR", "1 2\r\nx y\r\n", {{1, 2}}, stops(2, "x y", 1)},
    {"no line end after a lone CR", "1 2\r3 4", {{1, 2}}, lonecr(1)},
    {"a CR at the end of the file hides nothing", "1 2\n3 4\r", {{1, 2}, {3, 4}}, ""},
    {"CR CR LF", "1 2\r\r\n3 4\r\r\n", {{1, 2}, {3, 4}}, ""},
    {"the lone CR named is the first that hides text", "1 2\r \n3 4\rx\n5 6\ry\n",
     {{1, 2}, {3, 4}, {5, 6}}, lonecr(2)},
    {"a lone CR beyond the series is not looked at", "1 2\nx\r3 4\n", {{1, 2}}, stops(2, "x", 1)},
};
INSTANTIATE_TEST_SUITE_P(LineEnds, ReadSeries, ::testing::ValuesIn(lineends), casename<readcase>);

// A field that is not a number ends the series before the line where the
// failed pair began; the warning names that line and counts the non-empty
// lines from there on.
const readcase badfields[] = {
    {"a hash glued to the value", "1 10\n1.0 2.0#note\n3 30\n", {{1, 10}}, stops(2, "1.0 2.0#note", 2)},
    {"a semicolon", "1.0;2.0\n", {}, stops(1, "1.0;2.0", 1)},
    {"letters", "1 10\nabc def\n", {{1, 10}}, stops(2, "abc def", 1)},
    {"a quoted text", "'1' 2\n", {}, stops(1, "'1' 2", 1)},
    {"a sign alone", "- 5\n", {}, stops(1, "- 5", 1)},
    {"a number with a trailing letter", "1 10\n2 20x\n", {{1, 10}}, stops(2, "2 20x", 1)},
    {"the count starts at a lone time", "1 10\n2\nx\n3 30\n", {{1, 10}}, stops(2, "2", 3)},
    {"empty lines are not counted", "1 10\n\n abc\n\n3 30\n \n", {{1, 10}}, stops(3, " abc", 2)},
    {"a long line is quoted in 80 characters", "1 10\n" + std::string(100, 'x') + "\n",
     {{1, 10}}, stops(2, std::string(80, 'x'), 1)},
    {"a lone time at the end after a comma", "1 10\n2,\n", {{1, 10}}, stops(2, "2,", 1)},
};
INSTANTIATE_TEST_SUITE_P(BadFields, ReadSeries, ::testing::ValuesIn(badfields), casename<readcase>);

// A slash ends the pair and empty fields leave their item at 0.0, the pair
// counting; r*c gives c r times, r* r empty fields.
const readcase forms[] = {
    {"a slash after the time", "5 /\n6 60\n", {{5, 0}, {6, 60}}, ""},
    {"a slash directly after the time", "5/\n", {{5, 0}}, ""},
    {"a slash alone", "/\n6 60\n", {{0, 0}, {6, 60}}, ""},
    {"a slash on the value's line", "5\n/\n6 60\n", {{5, 0}, {6, 60}}, twolines(1, "5", 1)},
    {"what follows a slash is not read", "5 / abc\n6 60\n", {{5, 0}, {6, 60}}, ""},
    {"a slash inside a field ends it", "1/2 3\n", {{1, 0}}, ""},
    {"an empty field between commas", "1,,2\n3 4\n", {{1, 0}, {3, 4}}, ""},
    {"blanks between the commas", "1, \t,2\n", {{1, 0}}, ""},
    {"a line end between the commas", "1,\n,2\n3 4\n", {{1, 0}, {3, 4}}, twolines(1, "1,", 1)},
    {"a comma before the time", ",5\n", {{0, 5}}, ""},
    {"a repeat count", "2*1.5\n", {{1.5f, 1.5f}}, ""},
    {"a repeat count of one", "1*3 4\n", {{3, 4}}, ""},
    {"repeats beyond the pair are dropped", "3*7 9\n1 2\n", {{7, 7}, {1, 2}}, ""},
    {"a huge repeat count", "99999999999999999999999*7\n", {{7, 7}}, ""},
    {"repeated empty fields", "2*\n1 2\n", {{0, 0}, {1, 2}}, ""},
    {"an empty field by count, then the value", "1* 5\n", {{0, 5}}, ""},
    {"a zero repeat count", "0*5\n", {}, stops(1, "0*5", 1)},
    {"a repeat count with a point", "1.5*2\n", {}, stops(1, "1.5*2", 1)},
    {"a repeat of a bad value", "2*x\n", {}, stops(1, "2*x", 1)},
};
INSTANTIATE_TEST_SUITE_P(SlashAndRepeats, ReadSeries, ::testing::ValuesIn(forms), casename<readcase>);

// A pair whose value stands on a later line than its time: one warning for
// the file, naming the line where the first such pair begins and counting
// them; the pairs are read all the same.
const readcase twoline[] = {
    {"the first is named, all are counted", "1 10\n2\n20\n3 30\n4\n\n40\n",
     {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, twolines(2, "2", 2)},
    {"lines are counted from the top of the file", "#h\n#h\n1 10\n2\n20\n", {{1, 10}, {2, 20}},
     twolines(4, "2", 1)},
    {"an empty time and the value on the next line", ",\n5\n", {{0, 5}}, twolines(1, ",", 1)},
    {"a pair over three lines", "1\n,\n2\n", {{1, 2}}, twolines(1, "1", 1)},
    {"a lone time that ends the series is no pair", "1 10\n2\n", {{1, 10}}, stops(2, "2", 1)},
    {"before the series ends", "1\n2\nabc\n", {{1, 2}}, twolines(1, "1", 1) + stops(3, "abc", 1)},
    {"the line is quoted in 80 characters", "5" + std::string(100, ' ') + "\n50\n", {{5, 50}},
     twolines(1, "5" + std::string(79, ' '), 1)},
};
INSTANTIATE_TEST_SUITE_P(TwoLines, ReadSeries, ::testing::ValuesIn(twoline), casename<readcase>);

// Every real-number form, each field taken whole.
const readcase numbers[] = {
    {"exponent forms", "4.1E1 4.1d+01\n4.1+1 41.\n4.1q1 410e-1\n", {{41, 41}, {41, 41}, {41, 41}}, ""},
    {"signs and whole numbers", "+5 -3\n-0 7\n", {{5, -3}, {-0.0f, 7}}, ""},
    {"infinity and not-a-number", "inf -INF\nNaN 1\n", {{INFINITY, -INFINITY}, {NAN, 1}}, ""},
    {"nearest single-precision value", "1.00000001 0.1\n", {{1.0f, 0.1f}}, ""},
    {"points at either end", "-.5 5.\n", {{-0.5f, 5}}, ""},
    {"beyond the range of a float", "1e39 -1e-50\n", {{INFINITY, -0.0f}}, ""},
    {"a number followed by a comma and a tab", "1e1,\t-2E-1\n", {{10, -0.2f}}, ""},
    // Where a number's start is followed by anything but a separator, the
    // field is taken whole.
    {"an exponent letter without digits", "1e 5\n", {}, stops(1, "1e 5", 1)},
    {"a hexadecimal number", "1 0x10\n", {}, stops(1, "1 0x10", 1)},
    {"the word infinity", "1 infinity\n", {}, stops(1, "1 infinity", 1)},
    {"a NaN with a payload", "nan(1) 2\n", {}, stops(1, "nan(1) 2", 1)},
};
INSTANTIATE_TEST_SUITE_P(Numbers, ReadSeries, ::testing::ValuesIn(numbers), casename<readcase>);

// Small files that show a case whole.
struct filecase {
    const char* name;
    const char* file;  // under tests/data/series
    pairs want;
    std::string err;   // with NAME for the file's path
};

const filecase filecases[] = {
    {"three comment lines and ten pairs", "comments.txt",
     {{1, 4.12f}, {2, 4.08f}, {3, 3.95f}, {4, 3.99f}, {5, 4.20f},
      {6, 4.31f}, {7, 4.02f}, {8, 3.87f}, {9, 3.90f}, {10, 4.11f}},
     ""},
    {"a comment line after ten pairs", "midcomment.txt",
     {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}, {8, 80}, {9, 90}, {10, 100}},
     stops(11, "# second core", 6, "NAME")},
    {"CR LF lines", "crlf.txt", {{1, 10}, {2, 20}, {3, 30}}, twolines(4, "2.0", 1, "NAME")},
    {"a stray character inside the record", "stray.txt", {{1, 10}, {2, 20}},
     stops(4, "3.0 2.0#note", 4, "NAME")},
};

class ReadSeriesFile : public ::testing::TestWithParam<filecase> {};

TEST_P(ReadSeriesFile, ReadsTheFixture)
{
    const filecase& c = GetParam();
    std::string name = std::string(TOLMARIN_SOURCE_DIR) + "/tests/data/series/" + c.file;
    series s;
    ran r = read_into(s, name);
    expect_series(s, c.want);
    std::string err = c.err;
    for (std::size_t p; (p = err.find("NAME")) != std::string::npos;)
        err.replace(p, 4, name);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, -1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadSeriesFile, ::testing::ValuesIn(filecases), casename<filecase>);

// A file that cannot be opened: the message with the name without its
// trailing blanks, then the error end.
TEST(ReadSeries, FileThatCannotBeOpenedEndsTheRun)
{
    scratch dir;
    std::filesystem::create_directory("adir");
    const struct {
        const char* name;
        const char* fnin;
        const char* out;
    } cases[] = {
        {"missing", "nosuch.txt", "\n\n Error - Can't open nosuch.txt\n"},
        {"empty name", "", "\n\n Error - Can't open \n"},
        {"a directory", "adir", "\n\n Error - Can't open adir\n"},
        {"leading blanks stay", "  nosuch.txt", "\n\n Error - Can't open   nosuch.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        series s;
        ran r = read_into(s, c.fnin);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, " \n");
        EXPECT_EQ(r.status, 1);
    }
}

// The capacity: exactly maxpts pairs are read whole, whatever follows them
// unless it is one more pair, which ends the run.
TEST(ReadSeries, CapacityOf25000Pairs)
{
    scratch dir;
    std::string full = "# generated\n";
    for (int i = 1; i <= maxpts; ++i)
        full += std::to_string(i) + " " + std::to_string(i) + ".5\n";
    const struct {
        const char* name;
        std::string tail;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"exactly 25000", "", "", "", -1},
        {"25000 and blank lines", "\n \n", "", "", -1},
        {"25000 and a lone time", "25001\n", "", stops(25002, "25001", 1), -1},
        {"25000 and a bad line", "x 1\n", "", stops(25002, "x 1", 1), -1},
        {"25001", "25001 0\n", "\n\n Error - More than 25000 data pairs in series.txt\n", " \n", 1},
        {"25001 made by a slash", "/\n", "\n\n Error - More than 25000 data pairs in series.txt\n",
         " \n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_file("series.txt", full + c.tail);
        series s;
        ran r = read_into(s, "series.txt");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        if (c.status == -1) {
            ASSERT_EQ(npoints(s), maxpts);
            EXPECT_EQ(s.t[0], 1.0f);
            EXPECT_EQ(s.x[0], 1.5f);
            EXPECT_EQ(s.t[maxpts - 1], 25000.0f);
            EXPECT_EQ(s.x[maxpts - 1], 25000.5f);
        }
    }
}

} // namespace

namespace {

// A line that looks like a decimal comma: the scan's and the library's
// reader say so, tolmarin's reads it as it always has, without a word; the
// pairs are the same either way.
TEST(ReadSeries, DecimalCommaWarnedOnlyWhenAsked)
{
    const std::string text = "# t x\n1 1,5\n2 2\n3 30,25 x\n4,5 6\n5 7, 8\n6\n7,5\n";
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        readopts o;
        o.warn_comma = asked;
        series s;
        diagnostics d;
        ASSERT_EQ(parse_series_text(text, "s.txt", o, s, d), readend::done);
        EXPECT_EQ(s.t, (std::vector<float>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(s.x, (std::vector<float>{1, 2, 30, 5, 7, 7}));
        const std::string split = "warning: s.txt: the pair that begins on line 7 \"6\" takes its"
                                  " value from a later line: 1 pair made from two lines";
        // "4,5 6" and "5 7, 8" do not count, nor the pair from two lines.
        std::vector<std::string> want{split};
        if (asked)
            want.push_back("warning: s.txt: line 2 \"1 1,5\" holds a comma between two digits,"
                           " which the reader takes for a separator, not a decimal comma (1,5"
                           " reads as 1 and 5): write decimals with a point; 1 more line like it");
        EXPECT_EQ(d.warnings, want);
    }
}

} // namespace
