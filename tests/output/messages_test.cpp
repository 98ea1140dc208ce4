// Every console message and side-file line byte for byte: console lines end
// in LF, file lines in CR LF, names lose the blanks that pad them.
#include "output/messages.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/casename.h"
#include "output/text.h"

using namespace tolmarin;

namespace {

// The two names stand at namespace scope so that the lambdas in msgcases can use them without a
// capture; a lambda that captures does not convert to the plain function pointer msgcase holds.
const std::string series = "series.txt";
const std::string result = "result.plt";

// One row of the message table: write fills a sink, file chooses its line ends, and want is
// everything the sink must then hold. As want is a C string, a text with a NUL byte in it would be
// compared only up to that byte.
struct msgcase {
    const char* name;
    void (*write)(sink&);
    bool file;
    const char* want;
};

// Numbers appear in two forms. In the time-axis messages 5.0 gives 0.500000E+01, and -5.0 gives
// -.500000E+01: the sign takes the place of the leading zero, so both are 12 characters wide. The
// progress and side-file lines show nine significant digits, enough to expose single precision:
// 0.05f comes out as 5.00000007E-02. Zero takes the exponent form there too.
const msgcase msgcases[] = {
    {"no argument", [](sink& s) { msg_noarg(s); }, false,
     "\n\n Error - pass config file via the command line!\n"},
    {"no configuration file", [](sink& s) { msg_nocfg(s); }, false,
     "\n\n Error - Can't open config file!\n"},
    {"series file not opened", [](sink& s) { msg_noopen(s, series); }, false,
     "\n\n Error - Can't open series.txt\n"},
    {"series name keeps its leading blanks", [](sink& s) { msg_noopen(s, "  data/x.txt"); },
     false, "\n\n Error - Can't open   data/x.txt\n"},
    {"blank series name leaves the text's own blank", [](sink& s) { msg_noopen(s, ""); },
     false, "\n\n Error - Can't open \n"},
    {"result file not created", [](sink& s) { msg_nocreate(s, result); }, false,
     "\n\n Error - Can't create result.plt\n"},
    {"too many pairs", [](sink& s) { msg_toomany(s, series, 25000); }, false,
     "\n\n Error - More than 25000 data pairs in series.txt\n"},
    {"iwin out of range", [](sink& s) { msg_iwin(s); }, false,
     "\n\n Error - iwin must be 0 to 4!\n"},
    {"descending", [](sink& s) { msg_descending(s, 5.0f); }, false,
     " Descending time axis at t = 0.500000E+01\n"},
    {"descending at a negative time", [](sink& s) { msg_descending(s, -5.0f); }, false,
     " Descending time axis at t = -.500000E+01\n"},
    {"duplicate", [](sink& s) { msg_duplicate(s, 2.0f); }, false,
     " Duplicate time at t = 0.200000E+01 ...averaging data\n"},
    {"duplicate at a negative time", [](sink& s) { msg_duplicate(s, -2.0f); }, false,
     " Duplicate time at t = -.200000E+01 ...averaging data\n"},
    {"progress", [](sink& s) { msg_progress(s, 150.0f); }, false, "  Tout =  150.000000\n"},
    {"progress at 1234.5", [](sink& s) { msg_progress(s, 1234.5f); }, false,
     "  Tout =  1234.50000\n"},
    {"progress at zero", [](sink& s) { msg_progress(s, 0.0f); }, false,
     "  Tout =  0.00000000E+00\n"},
    {"skipped window", [](sink& s) { line_nyq(s, 150.0f); }, true, " 150.000000 1.00000000\r\n"},
    {"skipped window at 0.05", [](sink& s) { line_nyq(s, 0.05f); }, true,
     " 5.00000007E-02 1.00000000\r\n"},
    {"merged points", [](sink& s) { line_avg(s, 1.0f, 10.0f); line_avg(s, 2.0f, 30.0f); }, true,
     " 1.00000000 10.0000000\r\n 2.00000000 30.0000000\r\n"},
};

class Messages : public ::testing::TestWithParam<msgcase> {};

TEST_P(Messages, WritesTheExactBytes)
{
    const msgcase& c = GetParam();
    sink s;
    // Set before the call, because the line ends go into the buffer together with the text;
    // changing crlf afterwards would not alter lines already built.
    s.crlf = c.file;
    c.write(s);
    EXPECT_EQ(s.buf, c.want);
}

// The last argument supplies the name of each case, and gtest needs these names to be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Table, Messages, ::testing::ValuesIn(msgcases), casename<msgcase>);

// The console of a run with one merged run at t = 2 and three windows.
TEST(MsgProgress, FollowsTheDuplicateMessage)
{
    sink s;
    s.crlf = false;
    msg_duplicate(s, 2.0f);
    for (float t : {5.0f, 6.0f, 7.0f})
        msg_progress(s, t);
    // Both functions append to the same buffer, so this checks the order of the lines as well as
    // their text.
    EXPECT_EQ(s.buf, " Duplicate time at t = 0.200000E+01 ...averaging data\n"
                     "  Tout =  5.00000000\n"
                     "  Tout =  6.00000000\n"
                     "  Tout =  7.00000000\n");
}

// Through a real file: every line, the last one too, ends in CR LF.
TEST(LineNyq, FileHoldsCrLfLines)
{
    sink s = stream_sink(std::tmpfile(), "tmpfile");
    s.crlf = true;
    // Leaves the test if no temporary file could be made, before a line is written or the stream
    // is used.
    ASSERT_NE(s.f, nullptr);
    for (float t : {150.0f, 175.5f, 200.0f})
        line_nyq(s, t);
    // The lines may still be in the sink's buffer, so they are handed over before the file is
    // read. The rewind is needed as well: C allows a read after a write on the same stream only
    // with a flush or a repositioning in between.
    flush_out(s);
    std::rewind(s.f);
    std::string got;
    // An int, so that EOF stays distinct from every byte value.
    for (int ch; (ch = std::fgetc(s.f)) != EOF;)
        got += static_cast<char>(ch);
    std::fclose(s.f);
    EXPECT_EQ(got, " 150.000000 1.00000000\r\n"
                   " 175.500000 1.00000000\r\n"
                   " 200.000000 1.00000000\r\n");
}

// The reasons of the error ends, where they branch: how the arguments and
// words came, the system's reason or the one the program knows, a name cut
// at 40 characters, an empty result name.
struct whycase {
    const char* name;
    // A std::string built while the table is initialised, not a function to call later as in
    // msgcase. It also keeps a NUL byte inside a text, which a C string would end at.
    std::string got;
    std::string want;
};

using namespace std::string_literals;

// Shared ending of two expected texts. It must stay above whycases: objects of one source file are
// initialised in order of definition, and the table reads this string while it is being built.
const std::string one = ": give one, the configuration file's name, without blanks";

// The error numbers are passed in as arguments, so no file has to fail. Some inputs override the
// system's text: a NUL byte in the name, error number 0, and an empty result name even with
// ENOENT. The cut is told from the length given: 7 for 'run.cfg' adds no note, while 52 with a
// name of 40 characters does.
const whycase whycases[] = {
    {"no argument", why_argcount(0, 0),
     "no argument came: give one, the configuration file's name (tolmarin --help)"},
    {"one empty argument", why_argcount(1, 0),
     "1 argument came, but it is empty or begins with a blank, which counts as no argument:"
     " give one, the configuration file's name"},
    {"two, the first empty", why_argcount(2, 0),
     "2 arguments came, but the first is empty or begins with a blank, which counts as no"
     " argument: give one, the configuration file's name"},
    {"two words in two arguments", why_argcount(2, 2), "2 arguments came" + one},
    {"two words in one argument", why_argcount(1, 2),
     "1 argument came, read as 2 words (a blank separates words, within the first 80 columns)" +
         one},
    {"the system's reason", why_noopen("s.txt", "the series file", ENOENT),
     "cannot open 's.txt': No such file or directory (the series file)"},
    {"a NUL byte in the name", why_noopen("s\0x"s, "the series file", EINVAL),
     "cannot open 's\0x': the name holds a NUL byte (the series file)"s},
    {"no reason known", why_noopen("s.txt", "the series file", 0),
     "cannot open 's.txt': the system gives no reason (the series file)"},
    {"series file of a configuration in a folder", why_noseries("s.txt", "cfg/run.cfg", EISDIR),
     "cannot open 's.txt': Is a directory (the series file, fnin in 'cfg/run.cfg')"},
    {"configuration name as given", why_nocfg("run.cfg", 7, ENOENT),
     "cannot open 'run.cfg': No such file or directory (the configuration file)"},
    {"configuration name cut", why_nocfg(std::string(40, 'c'), 52, EACCES),
     "cannot open '" + std::string(40, 'c') +
         "': Permission denied (the configuration file, its name cut at 40 characters of the"
         " 52 given)"},
    {"result file", why_nocreate("out/r.plt", "run.cfg", ENOENT),
     "cannot create 'out/r.plt': No such file or directory (the result file)"},
    {"result name empty", why_nocreate("", "run.cfg", ENOENT),
     "cannot create the result file: fnout is empty or not set in group cfg of 'run.cfg'"},
};

class WhyEnds : public ::testing::TestWithParam<whycase> {};

TEST_P(WhyEnds, SaysTheReason)
{
    // Only compares: the why functions already ran when the table was initialised, so a crash in
    // one of them would appear before the first test and not under its case name.
    EXPECT_EQ(GetParam().got, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Table, WhyEnds, ::testing::ValuesIn(whycases), casename<whycase>);

} // namespace
