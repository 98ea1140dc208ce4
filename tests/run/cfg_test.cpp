// Reading group cfg: every item form, the markers, comments and line ends,
// what a problem leaves in the settings, and which lines the diagnostics name.
#include "run/cfg.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

// Expected where a real is written as an infinity or is too large for float: 1e39 becomes infinity
// without a diagnostic.
constexpr float inf = std::numeric_limits<float>::infinity();

// What one read leaves behind. lines and texts grow together, so the same index in both belongs to
// the same diagnostic, while err keeps the raw output for tests that compare the wording and for
// failure messages.
struct outcome {
    cfg c;
    std::vector<int> lines;          // line number named by each diagnostic
    std::vector<std::string> texts;  // each diagnostic after "line N: "
    std::string err;                 // all of stderr
    int nwarn = 0;
};

// Reads text as the configuration file "run.cfg" into c and collects the
// diagnostics, checking that each is one line naming the file and a line.
outcome read_text(const std::string& text, cfg c = cfg{})
{
    // The text is handed over in memory, so no file is needed. The name given here must agree with
    // the one in head below, or the prefix check fails for each diagnostic.
    infile f{"run.cfg", text};
    console k;
    // Capturing must start before the read and is ended by GetCapturedStderr after it; diagnostics
    // written outside these two calls would not be seen.
    testing::internal::CaptureStderr();
    read_cfg(f, c, k);
    outcome r;
    r.err = testing::internal::GetCapturedStderr();
    // c is this function's own copy, changed by read_cfg, so the caller's record stays as it was
    // and the result is reached through the outcome.
    r.c = c;
    r.nwarn = k.nwarn;
    const std::string head = "tolmarin: run.cfg, line ";
    std::size_t p = 0;
    // Cuts the captured output into lines, with p at the start of the next one. Output without
    // diagnostics skips the loop and leaves both vectors empty.
    while (p < r.err.size()) {
        std::size_t e = r.err.find('\n', p);
        // Without a final line end e is npos, and substr then takes all that remains; the next
        // statement moves p to the end, so the loop stops.
        std::string line = r.err.substr(p, e - p);
        p = e == std::string::npos ? r.err.size() : e + 1;
        EXPECT_EQ(line.compare(0, head.size(), head), 0) << line;
        // The search starts behind the prefix because the prefix itself holds a colon and a blank,
        // after the program name.
        std::size_t colon = line.find(": ", head.size());
        EXPECT_NE(colon, std::string::npos) << line;
        // atoi stops at the colon, so a line that goes on with '12: ...' after the prefix gives
        // 12.
        r.lines.push_back(std::atoi(line.c_str() + head.size()));
        r.texts.push_back(colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    // The console's own count must match the lines printed. This catches a warning that is counted
    // but not written, and a message that runs over two lines.
    EXPECT_EQ(r.nwarn, static_cast<int>(r.lines.size()));
    return r;
}

// One text and what must come of it. The defaults are the settings of a fresh cfg, so a row names
// only what its text changes or reports. The rows use designated initializers, which must follow
// the order of declaration, so moving a member here means reordering the rows as well.
struct cfgcase {
    const char* name;
    const char* text;
    const char* fnin = "";
    const char* fnout = "";
    float filtper = 0.0f;
    float wfac = 0.0f;
    int iwin = 0;
    // A fresh record already holds true, so a row that expects true would also pass if the item
    // were ignored; the rows that expect false are the ones that show the value was stored.
    bool unwrap = true;
    std::vector<int> diags = {};  // line of each diagnostic, in order
};

// Four tables run through this one fixture, each under its own instantiation prefix, which keeps
// their test names apart.
class ReadCfg : public ::testing::TestWithParam<cfgcase> {};

TEST_P(ReadCfg, GivesTheSettingsAndDiagnostics)
{
    const cfgcase& t = GetParam();
    // The read starts from a fresh cfg, because no record is passed; keeping earlier settings is
    // tested separately further down.
    outcome r = read_text(t.text);
    EXPECT_EQ(r.c.fnin, t.fnin);
    EXPECT_EQ(r.c.fnout, t.fnout);
    EXPECT_EQ(r.c.filtper, t.filtper);
    EXPECT_EQ(r.c.wfac, t.wfac);
    EXPECT_EQ(r.c.iwin, t.iwin);
    EXPECT_EQ(r.c.unwrap, t.unwrap);
    // Comparing the whole vectors checks the number of diagnostics, their lines and their order at
    // once. The captured output is printed on failure, since line numbers alone do not tell what
    // was reported.
    EXPECT_EQ(r.lines, t.diags) << r.err;
}

// The title on the first line lies before the group and must be passed over without a message. The
// tables keep pointers into this string and the ones below, so these must be defined before the
// tables: objects in one source file are initialized in order of definition, and a pointer taken
// earlier would not refer to a finished string.
const std::string example = "Settings for core 7, period 41 kyr\n"
                            "&cfg\n"
                            "fnin = 'core7.dat'\n"
                            "fnout = 'core7_41.plt'\n"
                            "filtper = 41.0, wfac = 3.0\n"
                            "iwin = 2\n"
                            "unwrap = .true.\n"
                            "/\n";
// Two different letters make the cut visible: the first 60 characters are 35 a and 25 b, so
// keeping the wrong end or the wrong length would show.
const std::string long70 = std::string(35, 'a') + std::string(35, 'b');
const std::string fnout70 = "&cfg\nfnout = '" + long70 + "'\n/\n";
const std::string first60 = long70.substr(0, 60);

// The edge cases every reader of the group must get right.
const cfgcase edges[] = {
    {.name = "the example file", .text = example.c_str(), .fnin = "core7.dat",
     .fnout = "core7_41.plt", .filtper = 41.0f, .wfac = 3.0f, .iwin = 2},
    {.name = "only the start marker and a slash", .text = "&cfg\n/\n"},
    {.name = "upper and mixed case",
     .text = "&CFG\n FNIN = 'Core7.DAT', FnOut = 'x.plt'\n FILTPER = 4.1E1 WFAC = 3\n"
             " IWIN = 1 UnWrap = .FALSE.\n&END\n",
     .fnin = "Core7.DAT", .fnout = "x.plt", .filtper = 41.0f, .wfac = 3.0f, .iwin = 1,
     .unwrap = false},
    {.name = "cfgx never starts the group", .text = "&cfgx\nfnin = 'a.dat'\n/\n", .diags = {3}},
    {.name = "end marker in place of the slash",
     .text = "&cfg\nfnin = 'a.dat'\n&end\nfnout = 'b.plt'\n/\n", .fnin = "a.dat"},
    {.name = "two items on a line with a comma", .text = "&cfg\nfiltper = 41.0, wfac = 3.0\n/\n",
     .filtper = 41.0f, .wfac = 3.0f},
    {.name = "value on the line after the equals sign",
     .text = "&cfg\nfnin =\n\n   'a.dat'\nwfac =\n 2\n/\n", .fnin = "a.dat", .wfac = 2.0f},
    {.name = "name alone with its equals sign on the next line",
     .text = "&cfg\nfnin = 'a.dat'\nfnout\n= 'b.plt'\niwin = 3\n/\n", .fnin = "a.dat",
     .diags = {3}},
    {.name = "unwrap F", .text = "&cfg unwrap = F /", .unwrap = false},
    {.name = "unwrap .false.", .text = "&cfg unwrap = .false. /", .unwrap = false},
    {.name = "unquoted name with a slash ends the group",
     .text = "&cfg\nfnin = data/core7.dat\nfnout = 'b.plt'\n/\n", .fnin = "data", .diags = {2}},
    {.name = "quoted text of 70 characters", .text = fnout70.c_str(), .fnout = first60.c_str(),
     .diags = {2}},
    {.name = "invalid character in a real", .text = "&cfg\nwfac = 3x\n/\n", .wfac = 30.0f,
     .diags = {2}},
    {.name = "real without a decimal point", .text = "&cfg filtper = 41 /", .filtper = 41.0f},
    {.name = "unknown item between fnin and fnout",
     .text = "&cfg\nfnin = 'a.dat'\nperiod = 41\nfnout = 'b.plt'\niwin = 1\n/\n",
     .fnin = "a.dat", .diags = {3}},
};

// Some rows depend on where reading stops. In 'fnin = data/core7.dat' the slash ends the group,
// which leaves 'data' and an unread fnout. A name whose equals sign stands on the next line is
// reported at the line of the name, 3, and the iwin after it is not read. The group that never
// starts because of '&cfgx' is reported at the last line of the file.
INSTANTIATE_TEST_SUITE_P(EdgeCases, ReadCfg, ::testing::ValuesIn(edges), casename<cfgcase>);

// Builds the example with CR LF line ends from the same text, so that both forms must give the
// same settings. The lambda is called on the spot, which lets the string be const.
const std::string crlf_example = [] {
    std::string s;
    for (char c : example) {
        // The CR goes in before the LF is copied below, so each LF becomes the pair CR LF.
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}();
// The longest text that is kept whole; it must pass without a diagnostic.
const std::string exactly60 = "&cfg fnin = '" + std::string(60, 'x') + "' /";
// 55 letters and 15 blanks make 70 characters, but only blanks lie beyond column 60. Nothing of
// the name is lost, so no cut is reported, and the trailing blanks are dropped to leave 55
// characters.
const std::string blanks_beyond60 = "&cfg fnin = '" + std::string(55, 'x') + std::string(15, ' ') + "' /";
// The expected texts are named objects because the tables store bare pointers; the c_str() of a
// temporary string would dangle as soon as its row was built.
const std::string x60(60, 'x');
// Expected by two rows: the one with blanks beyond column 60, which is silent, and the one cut at
// 60, which is reported because letters are lost.
const std::string x55(55, 'x');
// 55 characters, 10 blanks and 5 more: cut to 60, then its blanks dropped.
const std::string blanks_at60 = "&cfg\nfnin = '" + x55 + std::string(10, ' ') + "yyyyy'\n/\n";

// Line ends, markers, separators and comments.
const cfgcase layout[] = {
    {.name = "CR LF line ends", .text = crlf_example.c_str(), .fnin = "core7.dat",
     .fnout = "core7_41.plt", .filtper = 41.0f, .wfac = 3.0f, .iwin = 2},
    {.name = "what follows a lone CR on its line is not seen",
     .text = "&cfg fnin = 'a.dat'\rfnout = 'b.plt'\n/\n", .fnin = "a.dat"},
    {.name = "a lone CR after the start marker",
     .text = "&cfg\r fnin = 'x.dat'\nfnin = 'a.dat' /\n", .fnin = "a.dat"},
    {.name = "a file with CR line ends only is one line",
     .text = "&cfg\rfnin = 'a.dat'\r/\r", .diags = {1}},
    {.name = "a lone CR before blanks only", .text = "&cfg iwin = 1\r  \nwfac = 2 /\n",
     .wfac = 2.0f, .iwin = 1},
    {.name = "CR CR LF", .text = "&cfg\r\r\niwin = 1\r\r\n/\r\r\n", .iwin = 1},
    {.name = "a CR at the end of the file", .text = "&cfg iwin = 1 /\r", .iwin = 1},
    {.name = "text and other groups before the group",
     .text = "&other x = 1 /\nnote &cfg iwin = 9 /\n  \t&cfg iwin = 3 /\n", .iwin = 3},
    {.name = "start marker directly followed by a slash", .text = "&cfg/\n", .diags = {1}},
    {.name = "blank between the ampersand and the name", .text = "& cfg iwin = 1 /\n",
     .diags = {1}},
    {.name = "empty file", .text = "", .diags = {1}},
    {.name = "items on the start marker line", .text = "&cfg fnin = 'a.dat', iwin = 1 /",
     .fnin = "a.dat", .iwin = 1},
    {.name = "tabs and blanks around names and commas",
     .text = "&cfg\tiwin\t=\t2\t,  wfac=1\t/", .wfac = 1.0f, .iwin = 2},
    {.name = "blanks and tabs inside names are ignored",
     .text = "&cfg\nf nin = 'a.dat'\nfilt\tper = 2\n/\n", .fnin = "a.dat", .filtper = 2.0f},
    {.name = "repeated item, the last wins", .text = "&cfg fnin = 'a.dat' fnin = 'b.dat' /",
     .fnin = "b.dat", .diags = {1}},
    {.name = "comments after values and on lines of their own",
     .text = "&cfg\nfnin = 'a.dat' ! the series\n! a note\n   ! an indented note\n"
             "fnout = 'b.plt', ! after a comma\nwfac =\n! between the equals sign and the value\n"
             " 2\n/\n",
     .fnin = "a.dat", .fnout = "b.plt", .wfac = 2.0f},
    {.name = "a comment needs a blank before it", .text = "&cfg\niwin = 2!x\n/\n", .iwin = 200,
     .diags = {2}},
    {.name = "a comment line before the first item", .text = "&cfg\n! settings\nfnin = 'a.dat'\n/\n",
     .diags = {2}},
    {.name = "a comment on the start marker line",
     .text = "&cfg ! settings\nfnin = 'a.dat' /\n", .diags = {1}},
    {.name = "slash directly after a real", .text = "&cfg wfac = 3.0/\n", .wfac = 3.0f},
    {.name = "slash directly after a logical", .text = "&cfg unwrap = .false./", .unwrap = false},
    {.name = "slash directly after a quoted text", .text = "&cfg fnin = 'a.dat'/", .fnin = "a.dat"},
    {.name = "slash and a comment", .text = "&cfg iwin = 2 / ! done\niwin = 3\n", .iwin = 2},
    {.name = "more after the slash", .text = "&cfg wfac = 3.0/ iwin = 2\n", .wfac = 3.0f,
     .diags = {1}},
    {.name = "more after the end marker", .text = "&cfg iwin = 2 &END iwin = 3\n", .iwin = 2,
     .diags = {1}},
    {.name = "nothing after the group is read",
     .text = "&cfg iwin = 2 /\n garbage = = \n&cfg iwin = 3 /\n", .iwin = 2},
    {.name = "unquoted texts end at a comma and an ampersand",
     .text = "&cfg fnin = a.dat,fnout=b.plt&end", .fnin = "a.dat", .fnout = "b.plt"},
    {.name = "end marker directly after a number", .text = "&cfg iwin = 2&end\niwin = 3 /",
     .iwin = 2},
    {.name = "the file ends inside the group", .text = "&cfg\nfnin = 'a.dat'\n", .fnin = "a.dat",
     .diags = {2}},
    {.name = "the file ends inside the group without a line end",
     .text = "&cfg\nfnin = 'a.dat'", .fnin = "a.dat", .diags = {2}},
    {.name = "another group starts inside the group", .text = "&cfg\niwin = 2\n&other x = 1 /\n",
     .iwin = 2, .diags = {3}},
};

// The numbers in these rows can be traced. In 'iwin = 2!x' there is no blank before the '!', so it
// is no comment; '!' and 'x' are each read as the digit 0 and the value is 200. A lone CR hides
// the rest of its line, so a file with CR line ends only has one line and shows nothing after
// '&cfg'. A file that ends inside the group is reported at its last line, 2, with or without a
// final line end.
INSTANTIATE_TEST_SUITE_P(Layout, ReadCfg, ::testing::ValuesIn(layout), casename<cfgcase>);

// Values of every kind, and what a bad one leaves.
const cfgcase values[] = {
    {.name = "real forms", .text = "&cfg filtper = 4.1d+01 wfac = 4.1+1 /", .filtper = 41.0f,
     .wfac = 41.0f},
    {.name = "infinities", .text = "&cfg filtper = 1e39 wfac = -INF /", .filtper = inf,
     .wfac = -inf},
    {.name = "letters in a real are zeros", .text = "&cfg filtper = x1.5 /", .filtper = 1.5f,
     .diags = {1}},
    {.name = "a real that cannot be read", .text = "&cfg\nfiltper = 1.2.3\nwfac = 4.1e\n/",
     .diags = {2, 3}},
    {.name = "integer forms", .text = "&cfg iwin = -3 /", .iwin = -3},
    {.name = "integer with plus", .text = "&cfg iwin = +4 /", .iwin = 4},
    {.name = "largest integer", .text = "&cfg iwin = 2147483647 /", .iwin = 2147483647},
    {.name = "smallest integer", .text = "&cfg iwin = -2147483648 /", .iwin = -2147483647 - 1},
    {.name = "a point in an integer is a zero", .text = "&cfg\niwin = 2.5\n/", .iwin = 205,
     .diags = {2}},
    {.name = "integer beyond 32 bits", .text = "&cfg\niwin = 1\niwin = 99999999999\n/", .iwin = 1,
     .diags = {3, 3}},
    {.name = "a sign after the digits of an integer", .text = "&cfg\niwin = 3-\n/", .diags = {2}},
    {.name = "logical forms", .text = "&cfg unwrap = .F. unwrap = t /", .unwrap = true,
     .diags = {1}},
    {.name = "logical words", .text = "&cfg unwrap = FALSE, unwrap = true, unwrap = f /",
     .unwrap = false, .diags = {1}},
    {.name = "unreadable logical", .text = "&cfg\nunwrap = F\nunwrap = 1\niwin = 2\n/\n",
     .iwin = 2, .unwrap = false, .diags = {3, 3}},
    {.name = "doubled delimiters",
     .text = "&cfg fnin = 'it''s.dat' fnout = \"say \"\"hi\"\".plt\" /", .fnin = "it's.dat",
     .fnout = "say \"hi\".plt"},
    {.name = "the other delimiter inside a quoted text",
     .text = "&cfg fnin = \"it's.dat\" fnout = 'a\"b' /", .fnin = "it's.dat", .fnout = "a\"b"},
    {.name = "a line end inside quotes adds nothing", .text = "&cfg\nfnin = 'core\n7.dat'\n/\n",
     .fnin = "core7.dat"},
    {.name = "a CR LF inside quotes adds nothing",
     .text = "&cfg\r\nfnin = 'core\r\n7.dat'\r\n/\r\n", .fnin = "core7.dat"},
    {.name = "quoted text with a slash and a blank", .text = "&cfg fnin = 'data/core 7.dat' /",
     .fnin = "data/core 7.dat"},
    {.name = "empty quoted text", .text = "&cfg fnin = 'a.dat' fnin = '' /", .diags = {1}},
    {.name = "an unquoted text may hold an equals sign", .text = "&cfg fnin = a=b.dat /",
     .fnin = "a=b.dat"},
    {.name = "text of exactly 60 characters", .text = exactly60.c_str(), .fnin = x60.c_str()},
    {.name = "only blanks beyond column 60", .text = blanks_beyond60.c_str(), .fnin = x55.c_str()},
    {.name = "blanks before the cut at 60 are dropped", .text = blanks_at60.c_str(),
     .fnin = x55.c_str(), .diags = {2}},
    {.name = "trailing blanks are dropped where the name is read",
     .text = "&cfg fnin = 'a.dat   ' fnout = \"b.plt \" /", .fnin = "a.dat", .fnout = "b.plt"},
    {.name = "leading blanks stay", .text = "&cfg fnin = '  a.dat ' /", .fnin = "  a.dat"},
    {.name = "a trailing tab stays", .text = "&cfg fnin = 'a.dat\t' /", .fnin = "a.dat\t"},
    {.name = "a name of blanks is empty", .text = "&cfg fnin = 'a.dat' fnin = '   ' /",
     .diags = {1}},
    {.name = "quoted text for a real, an integer and a logical",
     .text = "&cfg\nfiltper = '41'\niwin = \"2\"\nunwrap = 'F'\nwfac = 3\n/\n", .wfac = 3.0f,
     .diags = {2, 3, 4}},
    {.name = "the file ends inside a quoted text",
     .text = "&cfg\nfnout = 'b.plt'\nfnin = 'a.dat\n/\n", .fnout = "b.plt", .diags = {4}},
};

INSTANTIATE_TEST_SUITE_P(Values, ReadCfg, ::testing::ValuesIn(values), casename<cfgcase>);

// Item forms this program does not take: each is reported, never silent.
const cfgcase forms[] = {
    {.name = "surplus values, reported once",
     .text = "&cfg\nfnin = 'a.dat' 'b.dat', fnout = 'c.plt'\nwfac = 1 2 3\n/\n", .fnin = "a.dat",
     .fnout = "c.plt", .wfac = 1.0f, .diags = {2}},
    {.name = "empty values",
     .text = "&cfg\nfnin = , fnout = 'b.plt'\nfiltper =\nwfac = 3\niwin = /\n",
     .fnout = "b.plt", .wfac = 3.0f, .diags = {2, 3, 5}},
    {.name = "two commas", .text = "&cfg fnin = 'a.dat',, fnout = 'b.plt' /", .fnin = "a.dat",
     .fnout = "b.plt", .diags = {1}},
    {.name = "a comma before the first item", .text = "&cfg , iwin = 2 /", .iwin = 2,
     .diags = {1}},
    {.name = "a setting name where the value belongs",
     .text = "&cfg\nfnin =\nfnout = 'b.plt'\n/\n", .fnout = "b.plt", .diags = {2}},
    {.name = "repeat counts",
     .text = "&cfg\niwin = 2*3, wfac = 2\nfnin = 2*'a.dat'\nfnout = 2*b.plt\n/\n", .fnout = "2*b.plt",
     .wfac = 2.0f, .diags = {2, 3}},
    {.name = "subscript", .text = "&cfg\nfnin(1) = 'a.dat'\nfnout = 'b.plt'\n/\n", .diags = {2}},
    {.name = "component name", .text = "&cfg\niwin = 1\nfnin%a = 'a.dat'\nfnout = 'b.plt'\n/\n",
     .iwin = 1, .diags = {3}},
    {.name = "no name before the equals sign", .text = "&cfg\niwin = 1\n= 3\nwfac = 2\n/",
     .iwin = 1, .diags = {3}},
    {.name = "an ampersand where a value belongs", .text = "&cfg\niwin = &x\nwfac = 2\n/",
     .diags = {2}},
    {.name = "a name ended by a slash", .text = "&cfg iwin = 1 fnout / fnin = 'a.dat'\n",
     .iwin = 1, .diags = {1}},
};

INSTANTIATE_TEST_SUITE_P(UnsupportedForms, ReadCfg, ::testing::ValuesIn(forms), casename<cfgcase>);

// A setting the group does not name, or names with a value that cannot be
// stored, keeps what the record held before.
TEST(ReadCfg, KeepsWhatTheGroupDoesNotSet)
{
    // The starting values all differ from those of a fresh cfg, so a setting that was reset
    // instead of kept would show. That is also why unwrap starts as false.
    cfg c;
    c.fnin = "old.dat";
    c.fnout = "old.plt";
    c.filtper = 5.0f;
    c.wfac = 6.0f;
    c.iwin = 7;
    c.unwrap = false;
    // Each line fails in its own way: a quoted text for a real, an empty value, an integer beyond
    // 32 bits and a word that is no logical. fnin and fnout are not mentioned at all.
    outcome r = read_text("&cfg\nfiltper = '1'\nwfac = ,\niwin = 99999999999\nunwrap = x\n/\n", c);
    EXPECT_EQ(r.c.fnin, "old.dat");
    EXPECT_EQ(r.c.fnout, "old.plt");
    EXPECT_EQ(r.c.filtper, 5.0f);
    EXPECT_EQ(r.c.wfac, 6.0f);
    EXPECT_EQ(r.c.iwin, 7);
    EXPECT_FALSE(r.c.unwrap);
    // One message a line also shows that a value that cannot be stored does not end the group,
    // since the lines after it are still read and reported.
    EXPECT_EQ(r.lines, (std::vector<int>{2, 3, 4, 5}));
}

// The wording tells the user what stood there, what was expected and what
// the reader did about it.
TEST(ReadCfg, SaysWhatWentWrongAndWhatFollows)
{
    const struct {
        const char* name;
        // A string and not a pointer, like err below, because some rows are put together at run
        // time from first60 and x55 and have to own the result.
        std::string text;
        std::string err;
    } rows[] = {
        {"slash in an unquoted name", "&cfg\nfnin = data/core7.dat\nfnout = 'b.plt'\n/\n",
         "tolmarin: run.cfg, line 2: the group ends at the '/', so the rest of the line,"
         " 'core7.dat', is not read; a file name that contains '/' must be quoted\n"},
        {"cut to 60", fnout70,
         "tolmarin: run.cfg, line 2: the value of fnout is longer than 60 characters; it is cut"
         " to '" + first60 + "'\n"},
        {"cut to 60, then trimmed", blanks_at60,
         "tolmarin: run.cfg, line 2: the value of fnin is longer than 60 characters; it is cut"
         " to '" + x55 + "'\n"},
        {"unknown name", "&cfg\nfnin = 'a.dat'\nperiod = 41\n/\n",
         "tolmarin: run.cfg, line 3: 'period' is not a setting of group cfg (the settings are"
         " fnin, fnout, filtper, wfac, iwin and unwrap); the rest of the group is not read\n"},
        {"no equals sign", "&cfg\nfnout\n= 'b.plt'\n/\n",
         "tolmarin: run.cfg, line 2: 'fnout' stands where a setting name was expected, but no"
         " '=' follows it on its line; this item and the rest of the group are not read\n"},
        {"invalid character", "&cfg\nwfac = 3x\n/\n",
         "tolmarin: run.cfg, line 2: the value '3x' of wfac holds characters that cannot belong"
         " to a number; each is read as the digit 0, giving 30\n"},
        {"surplus value", "&cfg\nfnin = 'a.dat' 'b.dat' 'c.dat'\n/\n",
         "tolmarin: run.cfg, line 2: fnin holds one value; the surplus value 'b.dat' is skipped,"
         " and so is any further surplus value in this group\n"},
        {"no group", "note\n&cfgx\n",
         "tolmarin: run.cfg, line 2: the file ends before a line that starts group cfg with"
         " '&cfg'; every setting keeps its initial value\n"},
        {"no end marker", "&cfg\niwin = 2\n",
         "tolmarin: run.cfg, line 2: the file ends inside group cfg, before its end marker '/' or"
         " '&end'; the settings read so far are used\n"},
        {"quoted text for a real", "&cfg\nfiltper = '41'\n/\n",
         "tolmarin: run.cfg, line 2: a quoted text stands where filtper needs a real number;"
         " filtper is left as it was\n"},
        // Once the group is read, each setting given more than once, in the
        // order of the repeats, at the line of its last occurrence.
        {"settings given more than once", "&cfg\nwfac = 1\niwin = 2, wfac = 2\niwin = 3\n"
         "wfac = ,\n/\n",
         "tolmarin: run.cfg, line 5: the item wfac = has no value (an empty value is not"
         " supported); wfac is left as it was\n"
         "tolmarin: run.cfg, line 5: wfac is given 3 times in group cfg, on lines 2, 3 and 5;"
         " the last value read is used\n"
         "tolmarin: run.cfg, line 4: iwin is given 2 times in group cfg, on lines 3 and 4; the"
         " last value read is used\n"},
        {"unreadable logical", "&cfg\nunwrap = yes\n/\n",
         "tolmarin: run.cfg, line 2: the value 'yes' of unwrap is neither true (T) nor false (F);"
         " unwrap is left as it was\n"},
        {"empty value", "&cfg\nwfac = , iwin = 1\n/\n",
         "tolmarin: run.cfg, line 2: the item wfac = has no value (an empty value is not"
         " supported); wfac is left as it was\n"},
        {"unclosed quote", "&cfg\nwfac = 2\nfnin = 's.dat\niwin = 3\n/\n",
         "tolmarin: run.cfg, line 5: the file ends inside the quoted text that begins on line 3,"
         " which is never closed; the settings read before it are used\n"},
        {"end marker after a blank gets no quoting hint", "&cfg\nwfac = 3 / iwin = 2\n",
         "tolmarin: run.cfg, line 2: the group ends at the '/', so the rest of the line,"
         " 'iwin = 2', is not read\n"},
        {"a blank inside an unquoted name", "&cfg\nfnin = my data.dat\n/\n",
         "tolmarin: run.cfg, line 2: 'data.dat' stands where a setting name was expected, but no"
         " '=' follows it on its line (if it belongs to the value before it, a value that holds"
         " blanks must be quoted); this item and the rest of the group are not read\n"},
        {"comment before the first item", "&cfg\n! settings\n/\n",
         "tolmarin: run.cfg, line 2: '! settings' stands where a setting name was expected, but"
         " no '=' follows it on its line (a comment can only follow a value and a blank, or begin"
         " a line after the first item); this item and the rest of the group are not read\n"},
    };
    for (const auto& row : rows) {
        // Adds the row's name to any failure in this pass, including those raised inside
        // read_text, where the row would otherwise be unknown.
        SCOPED_TRACE(row.name);
        outcome r = read_text(row.text);
        // The whole output is compared, with its line ends, so an extra message, a missing one or
        // a changed order fails as surely as a changed word. A mismatch does not keep the
        // remaining rows from running.
        EXPECT_EQ(r.err, row.err);
    }
}

} // namespace
