// The ends of a run that come before any series is read: a wrong number of
// arguments and a configuration file that cannot be opened.
#include <gtest/gtest.h>

#include "support/casename.h"
#include "e2e/runner.h"

using namespace tolmarin;

namespace {

const std::string noarg = lf({"", "", " Error - pass config file via the command line!"});
const std::string nocfg = lf({"", "", " Error - Can't open config file!"});

struct endcase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
};

const endcase endcases[] = {
    {"no argument", {}, noarg, " \n"},
    {"two arguments", {"a.cfg", "b"}, noarg, " \n"},
    {"a quoted name with a blank is two words", {"\"a b.cfg\""}, noarg, " \n"},
    {"missing configuration file", {"missing.cfg"}, nocfg, " \n"},
    {"long name cut to 40 and not found", {std::string(45, 'c')}, nocfg,
     "tolmarin: warning: the configuration file name is longer than 40 characters; trying '" +
         std::string(40, 'c') + "'\n \n"},
};

class Ends : public ::testing::TestWithParam<endcase> {};

TEST_P(Ends, MessageErrorLineStatusAndNoFiles)
{
    const endcase& c = GetParam();
    outcome r = run_prog(c.args, {});
    EXPECT_TRUE(same_bytes(r.out, c.out));
    EXPECT_TRUE(same_bytes(r.err, c.err));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Ends, ::testing::ValuesIn(endcases), casename<endcase>);

} // namespace
