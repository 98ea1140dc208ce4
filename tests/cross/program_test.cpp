// Whole runs of tolmarin-cross: the files it leaves and its messages and
// exit status for good runs, the same file twice, series without overlap or
// too short an overlap, bad command lines, and tables that do not depend on
// the thread count.
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"

using namespace tolmarin;

namespace {

outcome run_cross(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& files)
{
    rundir d = make_dir(files);
    outcome r = run_exe(d, TOLMARIN_CROSS_EXE, args);
    remove_dir(d);
    return r;
}

// n uneven points from t0 to t1 of amp sin(2 pi (t - delay) / P) and a
// little noise, as a series file.
std::string seriesfile(int n, double t0, double t1, double P, double amp, double delay,
                       unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(t0, t1);
    std::normal_distribution<double> z(0.0, 0.2);
    std::vector<double> t(static_cast<std::size_t>(n));
    for (double& v : t)
        v = u(gen);
    std::sort(t.begin(), t.end());
    std::string s = "# t x\n";
    char buf[64];
    for (double v : t) {
        std::snprintf(buf, sizeof buf, "%.4f %.5f\n", v,
                      amp * std::sin(2 * M_PI * (v - delay) / P) + z(gen));
        s += buf;
    }
    return s;
}

std::vector<std::string> fields(const std::string& line)
{
    return lines_of(line, "\t");
}

const std::map<std::string, std::string>& pair()
{
    static const std::map<std::string, std::string> f{
        {"core/a.txt", seriesfile(500, 0.0, 500.0, 25.0, 1.0, 0.0, 1)},
        {"b.dat", seriesfile(300, 40.0, 560.0, 25.0, 1.0, 5.0, 2)},
    };
    return f;
}

TEST(CrossProgram, WritesItsTablesAndScript)
{
    const outcome r = run_cross({"core/a.txt", "b.dat", "--periods", "20:40", "--count", "3"},
                                pair());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto w = written(r, pair());
    ASSERT_EQ(w.size(), 3u);
    const std::string& tsv = w.at("a_b.tsv");
    const std::vector<std::string> rows = lines_of(tsv);
    EXPECT_EQ(rows[0], "period\ttime\tcoherence\tphase_diff\tlag\tphase_ci\tamplitude_a\tphase_a"
                       "\tskipped_a\tamplitude_b\tphase_b\tskipped_b");
    EXPECT_EQ(r.out, "tolmarin-cross: " + std::to_string(rows.size() - 1) +
                         " cells in a_b.tsv (" + std::to_string(rows.size() - 1) +
                         " tested), periods in a_b.periods.tsv, plot script a_b.plt\n");
    // A leads B by 5 of 25: 72 degrees, at the period of the cycle.
    const std::vector<std::string> per = lines_of(w.at("a_b.periods.tsv"));
    ASSERT_EQ(per.size(), 4u);
    EXPECT_EQ(per[0], "period\tcells\ttested\tmean_coherence\tmean_phase_diff\tmean_lag");
    const auto f = fields(per[1]);
    EXPECT_EQ(f[0], "20");
    EXPECT_EQ(fields(per[3])[0], "40");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto c = fields(rows[i]);
        ASSERT_EQ(c.size(), 12u);
        const double t = std::stod(c[1]), P = std::stod(c[0]);
        ASSERT_GE(t - 1.5 * P, 40.0);
        ASSERT_LE(t + 1.5 * P, 500.0);
    }
    EXPECT_NE(w.at("a_b.plt").find("table = folder . 'a_b.tsv'"), std::string::npos);
}

TEST(CrossProgram, TheSameFileTwice)
{
    const outcome r = run_cross({"core/a.txt", "core/a.txt", "--periods", "25", "-o", "same"},
                                pair());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines_of(r.files.at("same.tsv"));
    ASSERT_GT(rows.size(), 100u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto c = fields(rows[i]);
        ASSERT_EQ(c[2], "1") << rows[i];
        ASSERT_EQ(c[3], "0") << rows[i];
        ASSERT_EQ(c[4], "0") << rows[i];
        ASSERT_EQ(c[6], c[9]);
    }
}

// Evenly spaced points from t0 in steps of dt, as a series file.
std::string evenfile(int n, double t0, double dt)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string(t0 + i * dt) + " " + std::to_string(std::sin(0.7 * i)) + "\n";
    return s;
}

TEST(CrossProgram, NoCellIsAWarning)
{
    const std::map<std::string, std::string> in{
        {"a.txt", evenfile(41, 0.0, 0.25)},
        {"far.txt", evenfile(41, 20.0, 0.25)},
        {"near.txt", evenfile(41, 6.0, 0.25)},
    };
    const std::string per = "period\tcells\ttested\tmean_coherence\tmean_phase_diff\tmean_lag\n"
                            "2\t0\t0\tNaN\tNaN\tNaN\n3\t0\t0\tNaN\tNaN\tNaN\n";
    const std::string head =
        "period\ttime\tcoherence\tphase_diff\tlag\tphase_ci\tamplitude_a\tphase_a"
        "\tskipped_a\tamplitude_b\tphase_b\tskipped_b\n";
    {
        const outcome r = run_cross({"a.txt", "far.txt", "--periods", "2,3"}, in);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tolmarin-cross: warning: the two series do not overlap in time (A: 0"
                         " to 10, B: 20 to 30): no cell\n");
        EXPECT_EQ(r.out, "tolmarin-cross: 0 cells in a_far.tsv (0 tested), periods in"
                         " a_far.periods.tsv, plot script a_far.plt\n");
        EXPECT_TRUE(same_bytes(r.files.at("a_far.tsv"), head));
        EXPECT_TRUE(same_bytes(r.files.at("a_far.periods.tsv"), per));
    }
    {
        // An overlap of 4, windows of 6 and 9.
        const outcome r = run_cross({"a.txt", "near.txt", "--periods", "2,3"}, in);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tolmarin-cross: warning: the overlap of the two series (6 to 10, 4"
                         " long) is shorter than one window (wfac times the period) at every"
                         " period: no cell\n");
        EXPECT_TRUE(same_bytes(r.files.at("a_near.tsv"), head));
        EXPECT_TRUE(same_bytes(r.files.at("a_near.periods.tsv"), per));
    }
    {
        // Windows of 3 fit the overlap at period 1 only.
        const outcome r =
            run_cross({"a.txt", "near.txt", "--periods", "1,2", "-o", "part"}, in);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tolmarin-cross: warning: 1 period has no cell at which both windows"
                         " pass their tests (1 has no cell at all: the overlap is shorter than"
                         " one window there)\n");
    }
}

TEST(CrossProgram, BadCommandLines)
{
    struct bad {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string hint = " (see tolmarin-cross --help)\n";
    const bad cases[] = {
        {{"core/a.txt", "--periods", "20"},
         "tolmarin-cross: one series file given; two are needed" + hint},
        {{"core/a.txt", "b.dat", "b.dat", "--periods", "20"},
         "tolmarin-cross: two series files only; 'b.dat' is one too many" + hint},
        {{"core/a.txt", "b.dat"},
         "tolmarin-cross: --periods is missing (MIN:MAX or a list such as 23,41,100)" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--smooth", "0"},
         "tolmarin-cross: --smooth '0': the smoothing must be a positive, finite number of"
         " periods" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--time-step", "-1"},
         "tolmarin-cross: --time-step '-1': the time step must be a positive, finite number" +
             hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--tau"},
         "tolmarin-cross: option '--tau' is ambiguous" + hint},
        {{"core/a.txt", "nothere.txt", "--periods", "20"},
         "tolmarin-cross: cannot read the series file 'nothere.txt': No such file or"
         " directory\n"},
    };
    for (const bad& b : cases) {
        const outcome r = run_cross(b.args, pair());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, b.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(written(r, pair()).size(), 0u);
    }
}

TEST(CrossProgram, HelpAndVersion)
{
    const outcome h = run_cross({"--help"}, {});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.substr(0, 37), "Usage: tolmarin-cross SERIES_A SERIES");
    EXPECT_NE(h.out.find("positive\nwhen A leads"), std::string::npos);
    const outcome v = run_cross({"-V"}, {});
    EXPECT_EQ(v.out, std::string("tolmarin-cross ") + TOLMARIN_VERSION + "\n");
}

TEST(CrossProgram, SurrogatesAndThreadsGiveTheSameFiles)
{
    const std::vector<std::string> args{"core/a.txt", "b.dat",          "--periods",
                                        "20:40",      "--count",        "3",
                                        "--surrogates", "29",           "--level",
                                        "0.9,0.95",   "--smooth",       "5"};
    // Under the normal null a cycle in white noise on uneven times has
    // heavy-tailed AR(1) innovations (close points give spikes), which the
    // test says for each series; the bootstrap null draws them.
    for (const bool boot : {false, true}) {
        std::vector<std::string> one = args, many = args;
        if (boot)
            for (auto* v : {&one, &many})
                v->insert(v->end(), {"--null", "bootstrap", "--detrend", "linear"});
        one.insert(one.end(), {"--threads", "1"});
        many.insert(many.end(), {"--threads", "5"});
        const outcome a = run_cross(one, pair()), b = run_cross(many, pair());
        EXPECT_EQ(a.status, boot ? 0 : 2) << a.err;
        EXPECT_EQ(a.err, b.err);
        EXPECT_NE(a.err.find("tolmarin-cross: series A (core/a.txt): significance: 29 red-noise"
                             " surrogates, " +
                             std::string(boot ? "the data's innovations drawn again, " : "") +
                             "seed "),
                  std::string::npos);
        for (const char* which : {"A (core/a.txt)", "B (b.dat)"})
            EXPECT_EQ(a.err.find("tolmarin-cross: warning: series " + std::string(which) +
                                 ": the series' innovations are heavy-tailed") !=
                          std::string::npos,
                      !boot)
                << a.err;
        EXPECT_EQ(a.err.find("detrend: removed") != std::string::npos, boot);
        for (const auto& [name, data] : written(a, pair()))
            EXPECT_TRUE(same_bytes(b.files.at(name), data)) << name;
    }
    const outcome a = run_cross(args, pair());
    const auto rows = lines_of(a.files.at("a_b.tsv"));
    EXPECT_EQ(rows[0].substr(rows[0].find("\tskipped_b")),
              "\tskipped_b\tcoherence_p\tcoherence_threshold_0.9\tcoherence_threshold_0.95");
    EXPECT_EQ(lines_of(a.files.at("a_b.periods.tsv"))[0],
              "period\tcells\ttested\tmean_coherence\tmean_phase_diff\tmean_lag"
              "\tmean_coherence_p\tmean_coherence_threshold_0.9"
              "\tmean_coherence_threshold_0.95");
}

TEST(CrossProgram, MissingValuesAreNamedByFile)
{
    std::map<std::string, std::string> in = pair();
    in["core/a.txt"] += "600 nan\n";
    const outcome r = run_cross({"core/a.txt", "b.dat", "--periods", "25"}, in);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tolmarin-cross: warning: core/a.txt: 1 pair has"), std::string::npos)
        << r.err;
}

} // namespace

namespace {

// The plot script draws the maps of a run with and without surrogates, and
// of a run without a cell, without a complaint from gnuplot.
TEST(CrossProgram, GnuplotDrawsTheScript)
{
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    const std::vector<std::vector<std::string>> runs{
        {"core/a.txt", "b.dat", "--periods", "20:40", "--count", "4", "-o", "plain"},
        {"core/a.txt", "b.dat", "--periods", "20:40", "--count", "4", "--surrogates", "19",
         "-o", "sig"},
        {"core/a.txt", "b.dat", "--periods", "500,600", "--surrogates", "19", "-o", "empty"},
    };
    for (const auto& args : runs) {
        rundir d = make_dir(pair());
        const outcome r = run_exe(d, TOLMARIN_CROSS_EXE, args);
        const std::string name = args.back();
        const std::string cmd = "cd '" + d.path +
                                "' && gnuplot -e \"set terminal png; set output 'plot.png'\" " +
                                name + ".plt >gp.out 2>gp.err";
        const int status = std::system(cmd.c_str());
        const std::string err = slurp(std::filesystem::path(d.path) / "gp.err");
        const std::string png = slurp(std::filesystem::path(d.path) / "plot.png");
        remove_dir(d);
        EXPECT_LE(r.status, 2) << name;
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(err, "") << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    }
}

} // namespace

namespace {

// Failures while writing, and an interruption, leave no result and the old
// files as they were.
TEST(CrossProgram, FailuresAndInterruptionsLeaveNoResult)
{
    if (std::filesystem::exists("/dev/full")) {
        runhow how;
        how.fullout = true;
        rundir d = make_dir(pair());
        const outcome r = run_exe(d, TOLMARIN_CROSS_EXE,
                                  {"core/a.txt", "b.dat", "--periods", "20:40", "--count", "3"},
                                  how);
        remove_dir(d);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tolmarin-cross: standard output: cannot write: No space left on"
                         " device\n");
        EXPECT_EQ(written(r, pair()).size(), 0u);
    }
    {
        std::map<std::string, std::string> in = pair();
        in["a_b.tsv"] = "old table\n";
        runhow how;
        how.fsize = 20000;
        rundir d = make_dir(in);
        const outcome r = run_exe(d, TOLMARIN_CROSS_EXE,
                                  {"core/a.txt", "b.dat", "--periods", "20:40"}, how);
        remove_dir(d);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tolmarin-cross: a_b.tsv: cannot write: File too large\n");
        EXPECT_EQ(written(r, in).size(), 0u);
        EXPECT_EQ(r.files.at("a_b.tsv"), "old table\n");
    }
    {
        std::map<std::string, std::string> in{
            {"a.txt", seriesfile(25000, 0.0, 25000.0, 80.0, 1.0, 0.0, 5)},
            {"b.txt", seriesfile(25000, 0.0, 25000.0, 80.0, 1.0, 9.0, 6)}};
        runhow how;
        how.interrupt_ms = 400;
        rundir d = make_dir(in);
        const outcome r = run_exe(d, TOLMARIN_CROSS_EXE,
                                  {"a.txt", "b.txt", "--periods", "20:400", "--count", "64",
                                   "--surrogates", "200", "--threads", "1"},
                                  how);
        remove_dir(d);
        EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
        EXPECT_EQ(written(r, in).size(), 0u);
    }
}

} // namespace
