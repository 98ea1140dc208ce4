// The result file is a script for gnuplot: a real run's result must load and
// draw without a complaint. Skipped where gnuplot is not installed.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/runner.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

TEST(Gnuplot, LoadsTheResultOfARealRun)
{
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    fs::path ex = fs::path(TOLMARIN_SOURCE_DIR) / "examples";
    rundir d = make_dir({{"sunspots.cfg", slurp(ex / "sunspots.cfg")},
                         {"sunspots_yearly.txt", slurp(ex / "sunspots_yearly.txt")}});
    outcome r = run_in(d, {"sunspots.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.files.count("sunspots_11.plt"), 1u);

    std::string cmd = "cd '" + d.path +
                      "' && gnuplot -e \"set terminal png; set output 'plot.png'\" "
                      "sunspots_11.plt >gp.out 2>gp.err";
    int status = std::system(cmd.c_str());
    fs::path dir(d.path);
    std::string err = slurp(dir / "gp.err");
    std::uintmax_t size = fs::exists(dir / "plot.png") ? fs::file_size(dir / "plot.png") : 0;
    std::string png = slurp(dir / "plot.png");
    remove_dir(d);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    EXPECT_GT(size, 1000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

} // namespace
