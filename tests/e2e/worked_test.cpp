// The worked example of the estimator (docs/cycle.md): its numpy lines, run
// on the example series, give every row of tolmarin's result to the six
// digits the result file shows; and the page holds those lines as they are
// tested.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"

using namespace tolmarin;

namespace {

const std::string examples = std::string(TOLMARIN_SOURCE_DIR) + "/examples/";

// Time, amplitude and phase of each row.
struct row {
    double time, amp, phase;
};

// The rows of a result file (after its header, up to the "#" line before
// them) or of the snippet's output: numbers separated by blanks.
std::vector<row> rows_of(const std::string& text, bool result)
{
    std::vector<row> r;
    std::istringstream in(text);
    std::string line;
    bool inside = !result;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (result && !inside) {
            inside = line.rfind("#   Time", 0) == 0;
            continue;
        }
        std::istringstream l(line);
        row x{};
        if (l >> x.time >> x.amp >> x.phase)
            r.push_back(x);
    }
    return r;
}

bool near(double got, double want)
{
    // Six significant digits either side, and the float arithmetic of the
    // program against double.
    return std::fabs(got - want) <= 2e-5 * std::max(1.0, std::fabs(want));
}

TEST(WorkedExample, NumpyLinesGiveTheProgramsRows)
{
    if (std::system("/usr/bin/python3 -c 'import numpy' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 with numpy is not installed (apt-get install "
                        "python3-numpy)";
    const std::string py = slurp(examples + "worked.py");
    ASSERT_FALSE(py.empty());
    rundir d = make_dir({{"worked.cfg", slurp(examples + "worked.cfg")},
                         {"worked.txt", slurp(examples + "worked.txt")},
                         {"worked.py", py}});
    outcome r = run_in(d, {"worked.cfg"});
    const std::string cmd =
        "cd '" + d.path + "' && /usr/bin/python3 worked.py > numpy.out 2> numpy.err";
    const int status = std::system(cmd.c_str());
    const std::string out = slurp(d.path + "/numpy.out"), err = slurp(d.path + "/numpy.err");
    remove_dir(d);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(status, 0) << err;
    const std::vector<row> want = rows_of(r.files["worked_10.plt"], true);
    const std::vector<row> got = rows_of(out, false);
    ASSERT_EQ(want.size(), 10u);
    ASSERT_EQ(got.size(), want.size()) << out;
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_TRUE(near(got[i].time, want[i].time)) << got[i].time << " " << want[i].time;
        EXPECT_TRUE(near(got[i].amp, want[i].amp)) << got[i].amp << " " << want[i].amp;
        EXPECT_TRUE(near(got[i].phase, want[i].phase)) << got[i].phase << " " << want[i].phase;
    }
}

// The manual's page on the estimator shows the lines that the test above
// runs, indented as code.
TEST(WorkedExample, ManualHoldsTheTestedLines)
{
    const std::string readme = slurp(std::string(TOLMARIN_SOURCE_DIR) + "/docs/cycle.md");
    std::istringstream in(slurp(examples + "worked.py"));
    std::string block, line;
    while (std::getline(in, line))
        block += "    " + line + "\n";
    ASSERT_FALSE(block.empty());
    EXPECT_NE(readme.find(block), std::string::npos) << block;
}

} // namespace
