// Counting and taking out the words of the command line.
#include "run/argwords.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

// The expected values follow from joining the arguments with single blanks and reading the text up
// to column 80. For example, 70 letters and a blank fill columns 1 to 71, so the next word keeps
// columns 72 to 80, the nine characters 123456789. A text that begins with a blank counts 0 and
// has an empty first word, yet a name after the blank is found as word 2.
struct argcase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    int count;
    std::string word1;              // trimmed
    std::string word2;              // trimmed
};

const argcase argcases[] = {
    {"none", {}, 0, "", ""},
    {"one", {"run.cfg"}, 1, "run.cfg", ""},
    {"two", {"run.cfg", "x"}, 2, "run.cfg", "x"},
    {"a blank before the name makes the text empty", {"  run.cfg  "}, 0, "", "run.cfg"},
    {"an empty argument before the name makes the text empty", {"", "run.cfg"}, 0, "",
     "run.cfg"},
    {"only blanks", {"   "}, 0, "", ""},
    {"trailing blanks change nothing", {"run.cfg   "}, 1, "run.cfg", ""},
    {"empty argument", {""}, 0, "", ""},
    {"a blank inside an argument makes two words", {"\"my file\""}, 2, "\"my", "file\""},
    {"quotes are part of the word", {"\"run.cfg\""}, 1, "\"run.cfg\"", ""},
    {"tab, comma and quote are ordinary characters", {"a\tb,c\"d"}, 1, "a\tb,c\"d", ""},
    {"45 characters count 1 and give 40", {std::string(45, 'a')}, 1, std::string(40, 'a'), ""},
    {"a word of 80 or more counts 1", {std::string(90, 'b'), "c"}, 1, std::string(40, 'b'), ""},
    {"a word starting after column 80 is not seen",
     {std::string(79, 'a'), "b", "c"}, 1, std::string(40, 'a'), ""},
    {"a word reaching column 80 counts", {std::string(70, 'a'), "123456789012"}, 2,
     std::string(40, 'a'), "123456789"},
};

class CountArgs : public ::testing::TestWithParam<argcase> {};

TEST_P(CountArgs, CountsAndTakesOutWords)
{
    const argcase& c = GetParam();
    // The first entry stands for the program name, which is not counted. The pointers added below
    // refer to strings owned by the test parameter, so they stay valid during the calls.
    std::vector<const char*> argv{"tolmarin"};
    for (const auto& a : c.args)
        argv.push_back(a.c_str());
    int argc = static_cast<int>(argv.size());
    EXPECT_EQ(count_args(argc, argv.data()), c.count);
    std::string w;
    get_arg(argc, argv.data(), 1, w);
    ASSERT_EQ(w.size(), 40u);
    // A word comes back padded with blanks to 40 characters. Appending 40 blanks and cutting at 40
    // builds the same form, also for an empty word.
    EXPECT_EQ(w, (c.word1 + std::string(40, ' ')).substr(0, 40));
    get_arg(argc, argv.data(), 2, w);
    EXPECT_EQ(w, (c.word2 + std::string(40, ' ')).substr(0, 40));
    // No case has a fifth word, so the result must be all blanks, with nothing left in w from the
    // call before.
    get_arg(argc, argv.data(), 5, w);
    EXPECT_EQ(w, std::string(40, ' '));
}

INSTANTIATE_TEST_SUITE_P(Table, CountArgs, ::testing::ValuesIn(argcases), casename<argcase>);

TEST(ArgWidth, TellsTheUncutLength)
{
    std::string longname(45, 'a');
    const char* argv[] = {"tolmarin", longname.c_str()};
    // The width is that of the whole word, 45, although get_arg hands out 40 characters; this is
    // how a cut can be noticed.
    EXPECT_EQ(arg_width(2, argv, 1), 45);
    const char* none[] = {"tolmarin"};
    EXPECT_EQ(arg_width(1, none, 1), 0);
}

} // namespace
