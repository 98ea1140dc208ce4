// The command line of tolmarin-scan: a table of good command lines and what
// they set, and a table of bad ones and the reason each gives.
#include "scan/options.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

// Runs parse_options on a list of words as a shell would hand them to main. The result and message
// come back through o and err, so a test can look at the return value, the options and the error
// text on their own.
parsed parse(const std::vector<std::string>& args, scanopts& o, std::string& err)
{
    // Index 0 holds the program name, as in a real argv, so the words under test start at index 1.
    std::vector<const char*> argv{"tolmarin-scan"};
    // Pointers into the strings of args are stored, not copies. They stay good through the call
    // below because args is a reference to the caller's vector, which outlives this function.
    for (const auto& a : args)
        argv.push_back(a.c_str());
    // The array has no null pointer after its last word, so the count is its only end mark. The 15
    // is the thread count that Defaults expects back when --threads is absent; change both
    // together.
    return parse_options(static_cast<int>(argv.size()), argv.data(), 15, o, err);
}

// Only the series and --periods are given, the two things a run cannot do without, so every other
// value checked here is a default. The tables below check just the fields their own words touch,
// so a change of default shows up mainly here.
TEST(ScanOptions, Defaults)
{
    scanopts o;
    std::string err;
    // ASSERT stops the test on a refused command line, since the checks that follow mean nothing
    // unless the parse succeeded. The message in err is printed to say why.
    ASSERT_EQ(parse({"data/core7.dat", "--periods", "5:60"}, o, err), parsed::run) << err;
    EXPECT_EQ(o.series, "data/core7.dat");
    // A MIN:MAX range leaves list false and fills min and max; a comma list or a single period
    // sets periods instead, as the cases named list and one period show.
    EXPECT_FALSE(o.grid.list);
    // Exact comparison of floats is fine here, because 5 and 60 have exact binary forms.
    EXPECT_EQ(o.grid.min, 5.0f);
    EXPECT_EQ(o.grid.max, 60.0f);
    // The count of 100 applies when neither --count nor --step is given; bystep staying false
    // below tells the two ways of laying out the range apart.
    EXPECT_EQ(o.grid.count, 100);
    EXPECT_FALSE(o.grid.linear);
    EXPECT_FALSE(o.grid.bystep);
    EXPECT_EQ(o.win.wfac, 3.0f);
    EXPECT_EQ(o.win.shape, taper::hann);
    EXPECT_TRUE(o.unwrap);
    EXPECT_EQ(o.threads, 15);
    // With no -o, the output name comes from the series path without its folder and extension:
    // data/core7.dat gives core7.
    EXPECT_EQ(o.name, "core7");
    // tolmarin's fit; a window with neighbouring points more than one period
    // apart is skipped.
    EXPECT_FALSE(o.win.fit.weighted);
    EXPECT_EQ(o.win.fit.maxgap, 1.0);
    // No test against surrogates; when asked for, the fixed seed, tau
    // estimated, the level 0.95; no surrogate written.
    EXPECT_EQ(o.sig.surrogates, 0);
    // Compared with the named constant rather than a number, so a new default seed needs no edit
    // here.
    EXPECT_EQ(o.sig.seed, default_seed);
    EXPECT_EQ(o.sig.tau, 0.0) << "estimated";
    EXPECT_EQ(o.sig.levels, std::vector<double>{0.95});
    EXPECT_EQ(o.surrogate_out, 0);
    EXPECT_EQ(o.sig.null, null_kind::ar1);
}

// One accepted command line and a function that checks what it set.
struct goodcase {
    const char* name;
    std::vector<std::string> args;
    // A plain function pointer: the lambdas in the table convert to it only because they capture
    // nothing. A check that needs outside data would not compile here.
    void (*check)(const scanopts&);
};

// Each entry must parse without error before its check runs. Limits that are still accepted stand
// here, such as a count of 100000, and the first value beyond them, 100001, stands in badcases;
// move both when a limit changes.
const goodcase goodcases[] = {
    {"significance", {"s.txt", "--periods", "5:60", "--surrogates", "1000", "--seed=42",
                      "--tau", "12.5", "--level", "0.9,0.99,0.95"},
     [](const scanopts& o) {
         EXPECT_EQ(o.sig.surrogates, 1000);
         EXPECT_EQ(o.sig.seed, 42u);
         EXPECT_EQ(o.sig.tau, 12.5);
         // Levels keep the order they were typed in, 0.9, 0.99, 0.95, and are not sorted. The
         // outer parentheses are needed because the macro would otherwise split its arguments at
         // the commas inside the braces.
         EXPECT_EQ(o.sig.levels, (std::vector<double>{0.9, 0.99, 0.95}));
     }},
    {"largest seed and surrogates", {"s.txt", "--periods", "5:60", "--surrogates", "100000",
                                     "--seed", "4294967295"},
     [](const scanopts& o) {
         EXPECT_EQ(o.sig.surrogates, 100000);
         // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value, so reading the seed through
         // a signed 32-bit integer would break this case.
         EXPECT_EQ(o.sig.seed, 4294967295u);
     }},
    {"surrogate out alone", {"s.txt", "--periods", "5:60", "--surrogate-out=3", "--level=0.5"},
     [](const scanopts& o) {
         // Asking for surrogates to be written does not switch on the test against them: the two
         // counts are set independently, and this one stays 0.
         EXPECT_EQ(o.sig.surrogates, 0);
         EXPECT_EQ(o.surrogate_out, 3);
         EXPECT_EQ(o.sig.levels, std::vector<double>{0.5});
     }},
    {"prefixes of the new options", {"s.txt", "--periods", "5:60", "--surrogates", "9", "--se", "5",
                                     "--tau", "3", "--le", "0.8", "--surrogate-", "2"},
     [](const scanopts& o) {
         EXPECT_EQ(o.sig.seed, 5u);
         EXPECT_EQ(o.sig.tau, 3.0);
         EXPECT_EQ(o.sig.levels, std::vector<double>{0.8});
         // The trailing dash in --surrogate- is what makes the prefix unique, since --surrogates
         // shares all the letters before it. The shorter --surr is refused as ambiguous in
         // badcases.
         EXPECT_EQ(o.surrogate_out, 2);
     }},
    {"null bootstrap", {"s.txt", "--periods", "5:60", "--null", "bootstrap"},
     [](const scanopts& o) { EXPECT_EQ(o.sig.null, null_kind::bootstrap); }},
    {"null ar1 by a prefix", {"s.txt", "--periods", "5:60", "--nu=bootstrap", "--null", "ar1"},
     [](const scanopts& o) { EXPECT_EQ(o.sig.null, null_kind::ar1); }},
    {"count with equals", {"s.txt", "--periods=5:60", "--count=7"},
     [](const scanopts& o) { EXPECT_EQ(o.grid.count, 7); }},
    {"count apart", {"s.txt", "--periods", "5:60", "--count", "7"},
     [](const scanopts& o) { EXPECT_EQ(o.grid.count, 7); }},
    {"options before the series", {"--count", "7", "--periods", "5:60", "s.txt"},
     [](const scanopts& o) { EXPECT_EQ(o.series, "s.txt"); }},
    {"step and linear", {"s.txt", "--periods", "5:60", "--step", "5", "--linear"},
     [](const scanopts& o) {
         // Giving --step sets bystep as well as the step itself. With --linear the step is a
         // difference between periods; without it, as in the next case, it is a ratio such as 1.1.
         EXPECT_TRUE(o.grid.bystep);
         EXPECT_TRUE(o.grid.linear);
         EXPECT_EQ(o.grid.step, 5.0);
     }},
    {"log step ratio", {"s.txt", "--periods", "5:60", "--step=1.1"},
     [](const scanopts& o) { EXPECT_EQ(o.grid.step, 1.1); }},
    {"list", {"s.txt", "--periods", "11,22,41"},
     [](const scanopts& o) {
         EXPECT_TRUE(o.grid.list);
         // Periods are stored as floats in the order given, and the parentheses again protect the
         // commas from the macro.
         EXPECT_EQ(o.grid.periods, (std::vector<float>{11.0f, 22.0f, 41.0f}));
     }},
    {"one period", {"s.txt", "--periods", "11"},
     [](const scanopts& o) { EXPECT_EQ(o.grid.periods, (std::vector<float>{11.0f})); }},
    {"exponent forms", {"s.txt", "--periods", "1e1:4.1e1", "--wfac", "2.5e0"},
     [](const scanopts& o) {
         // Exponents are read on both sides of the colon: 1e1:4.1e1 becomes 10 to 41.
         EXPECT_EQ(o.grid.min, 10.0f);
         EXPECT_EQ(o.grid.max, 41.0f);
         EXPECT_EQ(o.win.wfac, 2.5f);
     }},
    {"taper by number", {"s.txt", "--periods", "5:60", "--taper", "4"},
     [](const scanopts& o) { EXPECT_EQ(o.win.shape, taper::three_term); }},
    {"taper by name", {"s.txt", "--periods", "5:60", "--taper=rect"},
     [](const scanopts& o) { EXPECT_EQ(o.win.shape, taper::rect); }},
    {"taper three-term", {"s.txt", "--periods", "5:60", "--taper", "three-term"},
     [](const scanopts& o) { EXPECT_EQ(o.win.shape, taper::three_term); }},
    {"no unwrap", {"s.txt", "--periods", "5:60", "--no-unwrap"},
     [](const scanopts& o) { EXPECT_FALSE(o.unwrap); }},
    {"threads", {"s.txt", "--periods", "5:60", "--threads", "3"},
     [](const scanopts& o) { EXPECT_EQ(o.threads, 3); }},
    {"output short", {"s.txt", "--periods", "5:60", "-o", "out/map"},
     [](const scanopts& o) { EXPECT_EQ(o.name, "out/map"); }},
    {"output joined", {"s.txt", "--periods", "5:60", "-omap"},
     [](const scanopts& o) { EXPECT_EQ(o.name, "map"); }},
    {"output long", {"s.txt", "--periods", "5:60", "--output=map"},
     [](const scanopts& o) { EXPECT_EQ(o.name, "map"); }},
    {"unique prefix", {"s.txt", "--per", "5:60", "--th=2", "--no-u"},
     [](const scanopts& o) {
         // --th is long enough to exclude --taper and --tau, and --no-u to exclude --null. A new
         // option sharing one of these beginnings would make the prefix ambiguous and fail this
         // case.
         EXPECT_EQ(o.threads, 2);
         EXPECT_FALSE(o.unwrap);
     }},
    {"last one counts", {"s.txt", "--periods", "5:60", "--wfac", "2", "--wfac", "4"},
     [](const scanopts& o) { EXPECT_EQ(o.win.wfac, 4.0f); }},
    {"double dash", {"--periods", "5:60", "--", "-odd.txt"},
     [](const scanopts& o) {
         // After a bare -- a word beginning with a dash is taken as the series, not as an option.
         // The derived output name keeps that dash and loses only .txt.
         EXPECT_EQ(o.series, "-odd.txt");
         EXPECT_EQ(o.name, "-odd");
     }},
    {"lone dash is a file", {"--periods", "5:60", "-"},
     [](const scanopts& o) { EXPECT_EQ(o.series, "-"); }},
    {"equal ends, count 1", {"s.txt", "--periods", "11:11", "--count", "1"},
     [](const scanopts& o) { EXPECT_EQ(o.grid.count, 1); }},
    {"count 100000", {"s.txt", "--periods", "1:2", "--count", "100000"},
     [](const scanopts& o) { EXPECT_EQ(o.grid.count, 100000); }},
    {"weighted fit", {"s.txt", "--periods", "5:60", "--fit", "weighted"},
     [](const scanopts& o) {
         EXPECT_TRUE(o.win.fit.weighted);
         // Choosing the weighted fit leaves the gap limit at its default of 1.0; the max gap case
         // below checks the same independence the other way round.
         EXPECT_EQ(o.win.fit.maxgap, 1.0);
     }},
    {"tolmarin fit after weighted", {"s.txt", "--periods", "5:60", "--fit=weighted", "--fi",
                                     "tolmarin"},
     [](const scanopts& o) { EXPECT_FALSE(o.win.fit.weighted); }},
    {"max gap", {"s.txt", "--periods", "5:60", "--max-gap", "2.5"},
     [](const scanopts& o) {
         EXPECT_EQ(o.win.fit.maxgap, 2.5);
         EXPECT_FALSE(o.win.fit.weighted);
     }},
    {"max gap below one", {"s.txt", "--periods", "5:60", "--max=0.25"},
     [](const scanopts& o) { EXPECT_EQ(o.win.fit.maxgap, 0.25); }},
    {"max gap inf", {"s.txt", "--periods", "5:60", "--max-gap", "inf"},
     [](const scanopts& o) {
         // std::isinf is also true for minus infinity, so the sign is checked separately; -inf is
         // refused in badcases.
         EXPECT_TRUE(std::isinf(o.win.fit.maxgap) && o.win.fit.maxgap > 0.0);
     }},
    {"max gap infinity", {"s.txt", "--periods", "5:60", "--max-gap=infinity", "--fit",
                          "weighted"},
     [](const scanopts& o) {
         EXPECT_TRUE(std::isinf(o.win.fit.maxgap));
         EXPECT_TRUE(o.win.fit.weighted);
     }},
    {"least conditioning by default", {"s.txt", "--periods", "5:60"},
     [](const scanopts& o) { EXPECT_EQ(o.win.fit.mincond, 0.05); }},
    {"least conditioning 0 and tolmarin's windows",
     {"s.txt", "--periods", "5:60", "--max-gap", "inf", "--min-conditioning", "0"},
     [](const scanopts& o) {
         // Zero is the lower end of the accepted range 0 to 1 and must be kept as given, not
         // mistaken for an option left unset, whose value would be 0.05.
         EXPECT_EQ(o.win.fit.mincond, 0.0);
         EXPECT_TRUE(std::isinf(o.win.fit.maxgap));
     }},
    {"least conditioning 1, by a prefix", {"s.txt", "--periods", "5:60", "--mi=1"},
     [](const scanopts& o) { EXPECT_EQ(o.win.fit.mincond, 1.0); }},
    {"max gap by --ma", {"s.txt", "--periods", "5:60", "--ma", "3", "--min-c", "0.2"},
     [](const scanopts& o) {
         // Two letters separate --max-gap from --min-conditioning: --ma and --mi are each unique,
         // while --m alone is refused as ambiguous.
         EXPECT_EQ(o.win.fit.maxgap, 3.0);
         EXPECT_EQ(o.win.fit.mincond, 0.2);
     }},
};

// Empty fixture: it gives the table its parameter type and a suite name of its own.
class GoodOptions : public ::testing::TestWithParam<goodcase> {};

// Runs once for each entry of goodcases.
TEST_P(GoodOptions, Set)
{
    const goodcase& c = GetParam();
    // A fresh scanopts for each case, so nothing set by one entry can leak into the next.
    scanopts o;
    std::string err;
    ASSERT_EQ(parse(c.args, o, err), parsed::run) << err;
    // Reached only after a successful parse. A failed EXPECT inside the lambda is reported at the
    // lambda's own line, and the test name tells which entry it was.
    c.check(o);
}

// casename supplies the test names, which gtest requires to be distinct within a suite and made of
// letters, digits and underscores, so give a new entry a name unlike the others.
INSTANTIATE_TEST_SUITE_P(Table, GoodOptions, ::testing::ValuesIn(goodcases), casename<goodcase>);

// Asking for help or the version excuses a missing series and missing --periods, which would
// otherwise be errors. It does not excuse an unknown option: -h followed by --bogus=1 still gives
// an error.
TEST(ScanOptions, HelpAndVersionWinOverEverythingElse)
{
    // The same o and err pass through all the calls below without being reset, so only the return
    // values are checked.
    scanopts o;
    std::string err;
    EXPECT_EQ(parse({"--help"}, o, err), parsed::help);
    EXPECT_EQ(parse({"-h", "--bogus=1"}, o, err), parsed::error);  // options are read in order
    EXPECT_EQ(parse({"s.txt", "-h"}, o, err), parsed::help);
    EXPECT_EQ(parse({"-V"}, o, err), parsed::version);
    // Prefixes work for --version as they do for options that take a value.
    EXPECT_EQ(parse({"--vers"}, o, err), parsed::version);
    // Looks for the start of the usage line anywhere in the text, so the rest of the help can be
    // reworded freely.
    EXPECT_NE(help_text().find("Usage: tolmarin-scan SERIES --periods MIN:MAX"), std::string::npos);
}

// One refused command line and the words its message must contain. A short reason leaves the rest
// of the wording free; a longer one, quoting the option and its value, pins that too.
struct badcase {
    const char* name;
    std::vector<std::string> args;
    const char* reason;  // part of the message
};

// The reasons tell near neighbours apart. In 1:inf the end reads as a number and fails as not
// finite, but 1e39 is beyond the largest float, about 3.4e38, and fails as not a number at all.
// The list 11,,41 has an empty middle item, quoted as ''. A count of 7.5 is not whole, while one
// of 23 digits is out of range. Option names may be shortened but their values may not: --fi is
// accepted above, weigh is refused here.
const badcase badcases[] = {
    {"no arguments", {}, "no series file given"},
    {"no periods", {"s.txt"}, "--periods is missing"},
    {"unknown long", {"s.txt", "--periods", "5:60", "--colour"}, "unknown option '--colour'"},
    {"unknown short", {"s.txt", "--periods", "5:60", "-x"}, "unknown option '-x'"},
    {"ambiguous prefix", {"s.txt", "--periods", "5:60", "--t", "2"}, "'--t' is ambiguous"},
    {"taper or tau", {"s.txt", "--periods", "5:60", "--ta", "2"}, "'--ta' is ambiguous"},
    {"surrogates or surrogate-out", {"s.txt", "--periods", "5:60", "--surr", "2"},
     "'--surr' is ambiguous"},
    {"max-gap or min-conditioning", {"s.txt", "--periods", "5:60", "--m", "2"},
     "'--m' is ambiguous"},
    {"least conditioning negative", {"s.txt", "--periods", "5:60", "--min-conditioning", "-0.1"},
     "--min-conditioning '-0.1': the least conditioning is a number from 0 to 1"},
    {"least conditioning above 1", {"s.txt", "--periods", "5:60", "--min-conditioning=1.5"},
     "from 0 to 1"},
    {"least conditioning nan", {"s.txt", "--periods", "5:60", "--min-conditioning", "nan"},
     "from 0 to 1"},
    {"least conditioning words", {"s.txt", "--periods", "5:60", "--min-conditioning", "low"},
     "from 0 to 1"},
    {"no-unwrap or null", {"s.txt", "--periods", "5:60", "--n"}, "'--n' is ambiguous"},
    {"null unknown", {"s.txt", "--periods", "5:60", "--null", "ranks"},
     "--null 'ranks': the null is ar1 or bootstrap"},
    {"missing value", {"s.txt", "--periods"}, "'--periods' needs a value"},
    {"missing count", {"s.txt", "--periods", "5:60", "--count"}, "'--count' needs a value"},
    {"missing -o", {"s.txt", "--periods", "5:60", "-o"}, "'-o' needs a value"},
    {"value for a flag", {"s.txt", "--periods", "5:60", "--linear=yes"}, "'--linear' takes no value"},
    {"two series", {"a.txt", "b.txt", "--periods", "5:60"}, "'b.txt' is one too many"},
    {"min above max", {"s.txt", "--periods", "60:5"}, "MIN is greater than MAX"},
    {"zero period", {"s.txt", "--periods", "0:5"}, "positive and finite"},
    {"negative period", {"s.txt", "--periods", "-1:5"}, "positive and finite"},
    {"infinite period", {"s.txt", "--periods", "1:inf"}, "positive and finite"},
    {"nan period", {"s.txt", "--periods", "nan:5"}, "positive and finite"},
    {"overflowing period", {"s.txt", "--periods", "1:1e39"}, "two numbers"},
    {"period not a number", {"s.txt", "--periods", "5:sixty"}, "two numbers"},
    {"list item not a number", {"s.txt", "--periods", "11,,41"}, "'' is not a number"},
    {"list zero", {"s.txt", "--periods", "11,0"}, "positive and finite"},
    {"count zero", {"s.txt", "--periods", "5:60", "--count", "0"}, "1 to 100000"},
    {"count too many", {"s.txt", "--periods", "5:60", "--count", "100001"}, "1 to 100000"},
    {"count huge", {"s.txt", "--periods", "5:60", "--count", "99999999999999999999999"}, "1 to 100000"},
    {"count not whole", {"s.txt", "--periods", "5:60", "--count", "7.5"}, "not a whole number"},
    {"count one with a range", {"s.txt", "--periods", "5:60", "--count", "1"}, "--count 1 needs MIN equal to MAX"},
    {"count and step", {"s.txt", "--periods", "5:60", "--count", "7", "--step", "2"}, "exclude each other"},
    {"count with a list", {"s.txt", "--periods", "11,22", "--count", "7"}, "needs --periods MIN:MAX"},
    {"step zero", {"s.txt", "--periods", "5:60", "--step", "0", "--linear"}, "positive, finite"},
    {"log step not above 1", {"s.txt", "--periods", "5:60", "--step", "0.5"}, "ratio of neighbouring periods"},
    {"wfac zero", {"s.txt", "--periods", "5:60", "--wfac", "0"}, "window factor"},
    {"wfac negative", {"s.txt", "--periods", "5:60", "--wfac=-3"}, "window factor"},
    {"wfac infinite", {"s.txt", "--periods", "5:60", "--wfac", "inf"}, "window factor"},
    {"wfac nan", {"s.txt", "--periods", "5:60", "--wfac", "nan"}, "window factor"},
    {"taper 5", {"s.txt", "--periods", "5:60", "--taper", "5"}, "the taper is 0 to 4"},
    {"taper unknown name", {"s.txt", "--periods", "5:60", "--taper", "gauss"}, "the taper is 0 to 4"},
    {"threads zero", {"s.txt", "--periods", "5:60", "--threads", "0"}, "1 to 1024"},
    {"threads negative", {"s.txt", "--periods", "5:60", "--threads=-2"}, "1 to 1024"},
    {"threads too many", {"s.txt", "--periods", "5:60", "--threads", "5000"}, "1 to 1024"},
    {"output a folder", {"s.txt", "--periods", "5:60", "-o", "out/"}, "NAME must name a file"},
    {"output empty", {"s.txt", "--periods", "5:60", "--output="}, "NAME must name a file"},
    {"no stem", {"dir/", "--periods", "5:60"}, "give -o NAME"},
    {"fit unknown", {"s.txt", "--periods", "5:60", "--fit", "ols"},
     "--fit 'ols': the fit is tolmarin or weighted"},
    {"fit prefix of a name", {"s.txt", "--periods", "5:60", "--fit", "weigh"},
     "the fit is tolmarin or weighted"},
    {"fit empty", {"s.txt", "--periods", "5:60", "--fit="}, "the fit is tolmarin or weighted"},
    {"missing fit", {"s.txt", "--periods", "5:60", "--fit"}, "'--fit' needs a value"},
    {"max gap zero", {"s.txt", "--periods", "5:60", "--max-gap", "0"},
     "--max-gap '0': the largest gap is a positive number of periods, or inf"},
    {"max gap negative", {"s.txt", "--periods", "5:60", "--max-gap=-1"}, "positive number of periods"},
    {"max gap minus inf", {"s.txt", "--periods", "5:60", "--max-gap", "-inf"}, "positive number of periods"},
    {"max gap nan", {"s.txt", "--periods", "5:60", "--max-gap", "nan"}, "positive number of periods"},
    {"max gap words", {"s.txt", "--periods", "5:60", "--max-gap", "one"}, "positive number of periods"},
    {"max gap trailing", {"s.txt", "--periods", "5:60", "--max-gap", "1p"}, "positive number of periods"},
    {"m is no short option", {"s.txt", "--periods", "5:60", "-m", "2"}, "unknown option '-m'"},
};

// A separate fixture from GoodOptions because its parameter type differs; gtest ties one type to
// each parameterised suite.
class BadOptions : public ::testing::TestWithParam<badcase> {};

// Checks the result and the message only. What o holds after a refused command line is not
// checked, so no caller should rely on it from these tests.
TEST_P(BadOptions, Refused)
{
    const badcase& c = GetParam();
    scanopts o;
    std::string err;
    // A command line accepted by mistake ends the test here, before an empty or unrelated message
    // is searched.
    ASSERT_EQ(parse(c.args, o, err), parsed::error);
    // A substring search, so text around the reason may change without breaking the case.
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // The message must be a single line with no line end of its own, not even a trailing one.
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
}

// As for goodcases, the names made from the entries must be distinct within this suite; the same
// name may appear in both tables because the suites differ.
INSTANTIATE_TEST_SUITE_P(Table, BadOptions, ::testing::ValuesIn(badcases), casename<badcase>);

} // namespace
