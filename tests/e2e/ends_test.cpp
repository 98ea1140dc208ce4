// The error ends of a run: the console's message on stdout as it always was,
// and on stderr the diagnostic that says why, then the line of one blank.
// First the ends before any file is read (a wrong number of arguments, a
// configuration file that cannot be opened), then every other error end with
// the files it leaves.
#include <gtest/gtest.h>

#include "support/casename.h"
#include "e2e/runner.h"

using namespace tolmarin;

namespace {

// Runs the program once for each row of two tables and checks stdout, stderr, exit status 1 and
// the files left. The first table needs no input files. The second supplies a configuration and a
// series where the failure calls for them, so its rows reach later stages, up to creating the
// result file. Both take their expected text from the constants here. These must stay above the
// tables, because objects of one source file are initialized from top to bottom.
const std::string noarg = lf({"", "", " Error - pass config file via the command line!"});
const std::string nocfg = lf({"", "", " Error - Can't open config file!"});

// One run started in a directory without input files. Here err is the whole stderr text, final
// blank line included, whereas filecase holds it as separate lines.
struct endcase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
};

// The diagnostic that says why, then the error end's line of one blank.
std::string why(const std::string& text)
{
    // The first newline closes the diagnostic; the blank and second newline form the closing line.
    // A case that warns first puts its warning, with its own newline, before this text.
    return "tolmarin: " + text + "\n \n";
}

const std::string giveone = ": give one, the configuration file's name, without blanks";

// Arguments are counted as words, not as the shell would pass them: the quote characters in "a
// b.cfg" do not protect the blank, so 1 argument is read as 2 words. The 45-character name is cut
// to 40 and tried, so its warning comes before the diagnostic for the failed open.
const endcase endcases[] = {
    {"no argument", {}, noarg,
     why("no argument came: give one, the configuration file's name (tolmarin --help)")},
    {"two arguments", {"a.cfg", "b"}, noarg, why("2 arguments came" + giveone)},
    {"a quoted name with a blank is two words", {"\"a b.cfg\""}, noarg,
     why("1 argument came, read as 2 words (a blank separates words, within the first 80"
         " columns)" + giveone)},
    {"missing configuration file", {"missing.cfg"}, nocfg,
     why("cannot open 'missing.cfg': No such file or directory (the configuration file)")},
    {"long name cut to 40 and not found", {std::string(45, 'c')}, nocfg,
     "tolmarin: warning: the configuration file name is longer than 40 characters; trying '" +
         std::string(40, 'c') + "'\n" +
         why("cannot open '" + std::string(40, 'c') +
             "': No such file or directory (the configuration file, its name cut at 40"
             " characters of the 45 given)")},
};

class Ends : public ::testing::TestWithParam<endcase> {};

TEST_P(Ends, MessageErrorLineStatusAndNoFiles)
{
    const endcase& c = GetParam();
    // The empty input map means that no configuration file exists, which the cases with a missing
    // name rely on.
    outcome r = run_prog(c.args, {});
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, c.err));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.files.empty());
}

// The name field supplies the test's name, and GoogleTest needs names that are unique within a
// suite, so a new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Table, Ends, ::testing::ValuesIn(endcases), casename<endcase>);

// Nine points one time unit apart; windows of width 4 are centred at 2 to 5.
const std::string nine = "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 1\n8 2\n";
// The width is filtper * wfac = 4 * 1, so windows starting at 0, 1, 2 and 3 have centres 2, 3, 4
// and 5. Rows that fail at the result file expect these lines before the error message, as the
// sweep has already run by then. Changing nine, filtper or wfac in such a row changes this text
// too.
const std::string sweptlines = lf({"  Tout =  2.00000000", "  Tout =  3.00000000",
                                   "  Tout =  4.00000000", "  Tout =  5.00000000"});

std::string group(const std::string& items)
{
    // The title line comes before the group, and the slash that closes the group stands on its own
    // line, so items needs neither.
    return "error ends\n&cfg\n" + items + "\n/\n";
}

// Leaving out left means that the run must write nothing, as in the rows that fail before the
// sweep.
struct filecase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> in;
    std::string out;
    std::vector<std::string> err;  // the stderr lines, the last one " " included
    std::map<std::string, std::string> left = {};  // the files written beside the inputs
};

// In the column 80 case, 79 letters and the separating blank fill columns 1 to 80, so "b" falls in
// column 81. The run then sees one word, passes the argument check and fails on opening the name
// cut to 40. The rows that fail at the result file leave an empty Nyq_err.dat: no window was
// skipped, and the run ends without removing it. './s.txt' is spelled differently from 's.txt' on
// purpose, so comparing the two names as text would not catch the clash.
const filecase filecases[] = {
    {"empty first argument", {""}, {}, noarg,
     {"tolmarin: 1 argument came, but it is empty or begins with a blank, which counts as no"
      " argument: give one, the configuration file's name", " "}},
    {"first argument begins with a blank", {" run.cfg", "x"}, {}, noarg,
     {"tolmarin: 2 arguments came, but the first is empty or begins with a blank, which counts"
      " as no argument: give one, the configuration file's name", " "}},
    {"an empty argument between two", {"a.cfg", "", "b"}, {}, noarg,
     {"tolmarin: 3 arguments came, read as 2 words (a blank separates words, within the first"
      " 80 columns)" + giveone, " "}},
    {"three words in two arguments", {"a.cfg", "b c"}, {}, noarg,
     {"tolmarin: 2 arguments came, read as 3 words (a blank separates words, within the first"
      " 80 columns)" + giveone, " "}},
    {"a second word beyond column 80 is not seen", {std::string(79, 'a'), "b"},
     {}, nocfg,
     {"tolmarin: warning: the configuration file name is longer than 40 characters; trying '" +
          std::string(40, 'a') + "'",
      "tolmarin: cannot open '" + std::string(40, 'a') +
          "': No such file or directory (the configuration file, its name cut at 40 characters"
          " of the 79 given)",
      " "}},
    {"fnin not set", {"run.cfg"}, {{"run.cfg", group(" fnout = 'r.plt', filtper = 4")}},
     lf({"", "", " Error - Can't open "}),
     {"tolmarin: no series file to read: fnin is empty or not set in group cfg of 'run.cfg'",
      " "}},
    {"fnin empty", {"run.cfg"},
     {{"run.cfg", group(" fnin = '', fnout = 'r.plt'")}, {"s.txt", nine}},
     lf({"", "", " Error - Can't open "}),
     {"tolmarin: no series file to read: fnin is empty or not set in group cfg of 'run.cfg'",
      " "}},
    {"series file missing", {"run.cfg"},
     {{"run.cfg", group(" fnin = 'data/nosuch.txt', fnout = 'r.plt'")}},
     lf({"", "", " Error - Can't open data/nosuch.txt"}),
     {"tolmarin: cannot open 'data/nosuch.txt': No such file or directory (the series file,"
      " fnin in 'run.cfg')", " "}},
    {"configuration in a folder names its series", {"cfg/run.cfg"},
     {{"cfg/run.cfg", group(" fnin = 'nosuch.txt'")}},
     lf({"", "", " Error - Can't open nosuch.txt"}),
     {"tolmarin: cannot open 'nosuch.txt': No such file or directory (the series file, fnin in"
      " 'cfg/run.cfg')", " "}},
    {"negative iwin", {"run.cfg"},
     {{"run.cfg", group(" fnin = 's.txt', fnout = 'r.plt', iwin = -1")}, {"s.txt", nine}},
     lf({"", "", " Error - iwin must be 0 to 4!"}),
     {"tolmarin: iwin = -1 in 'run.cfg' is no taper: 0 rectangular, 1 parabolic, 2 raised"
      " cosine, 3 triangular, 4 three-term cosine", " "}},
    {"result in a missing folder", {"run.cfg"},
     {{"run.cfg", group(" fnin = 's.txt', fnout = 'out/r.plt', filtper = 4, wfac = 1")},
      {"s.txt", nine}},
     sweptlines + lf({"", "", " Error - Can't create out/r.plt"}),
     {"tolmarin: cannot create 'out/r.plt': No such file or directory (the result file)", " "},
     {{"Nyq_err.dat", ""}}},
    {"fnout empty", {"run.cfg"},
     {{"run.cfg", group(" fnin = 's.txt', fnout = '', filtper = 4, wfac = 1")},
      {"s.txt", nine}},
     sweptlines + lf({"", "", " Error - Can't create "}),
     {"tolmarin: cannot create the result file: fnout is empty or not set in group cfg of"
      " 'run.cfg'", " "},
     {{"Nyq_err.dat", ""}}},
    // The refusal's own diagnostic says why; no second one follows.
    {"result would be the series file", {"run.cfg"},
     {{"run.cfg", group(" fnin = 's.txt', fnout = './s.txt', filtper = 4, wfac = 1")},
      {"s.txt", nine}},
     sweptlines + lf({"", "", " Error - Can't create ./s.txt"}),
     {"tolmarin: ./s.txt: the result file cannot be the series file, which it would overwrite",
      " "},
     {{"Nyq_err.dat", ""}}},
};

class ErrorEnds : public ::testing::TestWithParam<filecase> {};

TEST_P(ErrorEnds, ConsoleUnchangedReasonOnStderrAndFilesLeft)
{
    const filecase& c = GetParam();
    outcome r = run_prog(c.args, c.in);
    EXPECT_TRUE(same_bytes(r.out, c.out));
    // The last element, " ", becomes the closing line of one blank once lf ends each line with a
    // newline.
    EXPECT_TRUE(same_bytes(r.err, lf(c.err)));
    EXPECT_EQ(r.status, 1);
    std::map<std::string, std::string> left = written(r, c.in);
    // Comparing whole maps checks names and contents together, so an unexpected extra file fails
    // as surely as a missing one.
    EXPECT_EQ(left, c.left);
    // Inputs must survive the failed run unchanged, which matters most where fnout names the
    // series file. A deleted input fails as well: operator[] then yields an empty string, and no
    // input in the table is empty. Since that lookup can add entries to r.files, it comes after
    // written has been called.
    for (const auto& [name, data] : c.in)
        EXPECT_TRUE(same_bytes(r.files[name], data)) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorEnds, ::testing::ValuesIn(filecases), casename<filecase>);

} // namespace
