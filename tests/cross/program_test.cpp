// Whole runs of tolmarin-cross: the files it leaves and its messages and
// exit status for good runs, the same file twice, series without overlap or
// too short an overlap, bad command lines, and tables that do not depend on
// the thread count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"

using namespace tolmarin;

namespace {

// The directory is gone when this returns, so the tests read the files, messages and status from
// the outcome only. Runs that need a runhow make and remove their directory themselves.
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
    // The times are all drawn before any noise and then sorted, so the file runs forward in time.
    for (double& v : t)
        v = u(gen);
    std::sort(t.begin(), t.end());
    std::string s = "# t x\n";
    char buf[64];
    for (double v : t) {
        // A positive delay moves the cycle later: at P = 25 the crest at 6.25 comes at 11.25 with
        // a delay of 5.
        std::snprintf(buf, sizeof buf, "%.4f %.5f\n", v,
                      amp * std::sin(2 * M_PI * (v - delay) / P) + z(gen));
        s += buf;
    }
    return s;
}

// The cell table's columns are read by number in these tests: 0 period, 1 time, 2 coherence, 3
// phase difference, 4 lag, 6 and 9 the amplitudes of A and B, 8 and 11 why each was skipped.
std::vector<std::string> fields(const std::string& line)
{
    return lines_of(line, "\t");
}

// Built once and shared, so a run's files can be compared with the very inputs it was given. The
// overlap is about 40 to 500, from B's start to A's end, and B runs 5 behind A.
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
    // The cell table, the period table and the plot script; a temporary file left behind would
    // make a fourth. Their common name drops the directory and the extensions of the inputs.
    ASSERT_EQ(w.size(), 3u);
    const std::string& tsv = w.at("a_b.tsv");
    const std::vector<std::string> rows = lines_of(tsv);
    EXPECT_EQ(rows[0], "period\ttime\tcoherence\tphase_diff\tlag\tphase_ci\tamplitude_a\tphase_a"
                       "\tskipped_a\tamplitude_b\tphase_b\tskipped_b");
    // The header is not a cell, hence the - 1. The same number stands for the cells and the tested
    // ones, so this also says that no cell was skipped.
    EXPECT_EQ(r.out, "tolmarin-cross: " + std::to_string(rows.size() - 1) +
                         " cells in a_b.tsv (" + std::to_string(rows.size() - 1) +
                         " tested), periods in a_b.periods.tsv, plot script a_b.plt\n");
    // A leads B by 5 of 25: 72 degrees, at the period of the cycle.
    const std::vector<std::string> per = lines_of(w.at("a_b.periods.tsv"));
    // A header and the three periods of --count.
    ASSERT_EQ(per.size(), 4u);
    EXPECT_EQ(per[0], "period\tcells\ttested\tmean_coherence\tmean_phase_diff\tmean_lag");
    const auto f = fields(per[1]);
    EXPECT_EQ(f[0], "20");
    EXPECT_EQ(fields(per[3])[0], "40");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto c = fields(rows[i]);
        ASSERT_EQ(c.size(), 12u);
        const double t = std::stod(c[1]), P = std::stod(c[0]);
        // A window reaches 1.5 periods to each side and must lie inside the overlap: at period 20
        // the times run from 70 to 470 at most, at 40 from 100 to 440.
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
    // Keeps the loop below from passing on an empty or nearly empty table.
    ASSERT_GT(rows.size(), 100u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto c = fields(rows[i]);
        // Compared as text, so there is no room for rounding: the two sides must come out
        // identical for the same file.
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
    // Each time is computed from its index, not by adding steps, so no error builds up. The values
    // depend on the index alone, whatever t0 and dt are.
    for (int i = 0; i < n; ++i)
        s += std::to_string(t0 + i * dt) + " " + std::to_string(std::sin(0.7 * i)) + "\n";
    return s;
}

TEST(CrossProgram, NoCellIsAWarning)
{
    // 41 points in steps of 0.25 are 10 long: A covers 0 to 10, far 20 to 30 and near 6 to 16. So
    // far misses A altogether, and near shares 4 with it.
    const std::map<std::string, std::string> in{
        {"a.txt", evenfile(41, 0.0, 0.25)},
        {"far.txt", evenfile(41, 20.0, 0.25)},
        {"near.txt", evenfile(41, 6.0, 0.25)},
    };
    // Each period asked for keeps its line even without a cell, with counts of 0 and means of NaN.
    const std::string per = "period\tcells\ttested\tmean_coherence\tmean_phase_diff\tmean_lag\n"
                            "2\t0\t0\tNaN\tNaN\tNaN\n3\t0\t0\tNaN\tNaN\tNaN\n";
    const std::string head =
        "period\ttime\tcoherence\tphase_diff\tlag\tphase_ci\tamplitude_a\tphase_a"
        "\tskipped_a\tamplitude_b\tphase_b\tskipped_b\n";
    {
        const outcome r = run_cross({"a.txt", "far.txt", "--periods", "2,3"}, in);
        // Status 2 is a run that warned but still wrote its files; errors give 1, as the bad
        // command lines below do.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tolmarin-cross: warning: the two series do not overlap in time (A: 0"
                         " to 10, B: 20 to 30): no cell\n");
        EXPECT_EQ(r.out, "tolmarin-cross: 0 cells in a_far.tsv (0 tested), periods in"
                         " a_far.periods.tsv, plot script a_far.plt\n");
        EXPECT_TRUE(same_bytes(r.files.at("a_far.tsv"), head));
        EXPECT_TRUE(same_bytes(r.files.at("a_far.periods.tsv"), per));
    }
    {
        // With surrogates too: the periods' thresholds NaN, the files whole.
        const outcome r = run_cross({"a.txt", "far.txt", "--periods", "2,3", "--surrogates", "19"},
                                    in);
        EXPECT_EQ(r.status, 2) << r.err;
        const std::string& p = r.files.at("a_far.periods.tsv");
        // The two further NaN are the mean p-value and the mean threshold, which the surrogates
        // add to the three means.
        EXPECT_NE(p.find("\n2\t0\t0\tNaN\tNaN\tNaN\tNaN\tNaN\n"), std::string::npos) << p;
        for (const auto& [name, data] : r.files)
            EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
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
        // Both periods are without cells in different senses: period 1 has windows of 3 within an
        // overlap of 4, period 2 windows of 6, so only the second is counted here.
        EXPECT_EQ(r.err, "tolmarin-cross: warning: 1 period has no cell at which both windows"
                         " pass their tests (1 has no cell at all: the overlap is shorter than"
                         " one window there)\n");
    }
}

TEST(CrossProgram, BadCommandLines)
{
    // A command line and the whole of standard error it must give, to the last newline.
    struct bad {
        std::vector<std::string> args;
        std::string err;
    };
    // Ends the messages about the command line itself. The last case has none, since its command
    // line is well formed and only the file is absent.
    const std::string hint = " (see tolmarin-cross --help)\n";
    // Apart from the case it tests, each line is complete, so that the message can only come from
    // that one mistake. A prefix is ambiguous when several options begin with it: --ti fits both
    // --time-step and --time-unit.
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
        {{"core/a.txt", "b.dat", "--periods", "20", "--null", "gauss"},
         "tolmarin-cross: --null 'gauss': the null is ar1 or bootstrap" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--detrend=quadratic"},
         "tolmarin-cross: --detrend 'quadratic': the detrending is none or linear" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--min-conditioning", "1.5"},
         "tolmarin-cross: --min-conditioning '1.5': the least conditioning is a number from 0"
         " to 1" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--origin", "nan"},
         "tolmarin-cross: --origin 'nan': the origin must be a finite number, in the series'"
         " time unit" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--time-unit", ""},
         "tolmarin-cross: --time-unit '': the time unit must be a word such as years or days,"
         " on one line" + hint},
        // Prefixes that the new options made ambiguous.
        {{"core/a.txt", "b.dat", "--periods", "20", "--ti", "2"},
         "tolmarin-cross: option '--ti' is ambiguous" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--m", "2"},
         "tolmarin-cross: option '--m' is ambiguous" + hint},
        {{"core/a.txt", "b.dat", "--periods", "20", "--o", "x"},
         "tolmarin-cross: option '--o' is ambiguous" + hint},
        {{"core/a.txt", "nothere.txt", "--periods", "20"},
         "tolmarin-cross: cannot read the series file 'nothere.txt': No such file or"
         " directory\n"},
    };
    // A refused run leaves standard output empty and writes no file, whatever the stage at which
    // it is refused.
    for (const bad& b : cases) {
        const outcome r = run_cross(b.args, pair());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, b.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(written(r, pair()).size(), 0u);
    }
}

// Julian dates whose steps single precision cannot hold: with --origin the
// cells are those of the series shifted by hand, each time written in
// double as the cell's time plus the origin; without, the reader's warning
// names the file and the option.
TEST(CrossProgram, AnOriginKeepsJulianDatesApart)
{
    // Times k / 64 days, exact in double as 2459000 + k / 64 too.
    auto files = [](unsigned seed, int n, int kmax, double delay, double origin) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> u(0, kmax);
        std::normal_distribution<double> z(0.0, 0.3);
        std::vector<int> k(static_cast<std::size_t>(n));
        for (int& v : k)
            v = u(gen);
        std::sort(k.begin(), k.end());
        // Draws repeat, and unique drops only neighbours that are equal, so the sort has to come
        // first. The file then holds fewer than n points, all at different times.
        k.erase(std::unique(k.begin(), k.end()), k.end());
        std::string s;
        char buf[80];
        for (int v : k) {
            const double t = v / 64.0;
            // Six decimals print a multiple of 1/64 (0.015625) exactly. The origin enters only the
            // printed time, so the same seed gives the same values and noise with or without it.
            std::snprintf(buf, sizeof buf, "%.6f %.5f\n", origin + t,
                          std::sin(2 * M_PI * (t - delay) / 3.0) + z(gen));
            s += buf;
        }
        return s;
    };
    const std::map<std::string, std::string> in{
        {"a.txt", files(1, 900, 2000, 0.0, 0.0)},
        {"b.txt", files(2, 700, 2100, 0.4, 0.0)},
        {"jda.txt", files(1, 900, 2000, 0.0, 2459000.0)},
        {"jdb.txt", files(2, 700, 2100, 0.4, 2459000.0)},
    };
    const std::vector<std::string> common{"--periods", "2,3,4", "--surrogates", "19",
                                          "--null", "bootstrap", "-o", "out"};
    std::vector<std::string> args{"a.txt", "b.txt"}, jd{"jda.txt", "jdb.txt"};
    args.insert(args.end(), common.begin(), common.end());
    jd.insert(jd.end(), common.begin(), common.end());
    // Run before --origin is added to jd below. Between 2^21 and 2^22 floats lie 0.25 apart, so
    // sixteen steps of 1/64 fall between one float and the next.
    const outcome raw = run_cross(jd, in);
    EXPECT_EQ(raw.status, 2);
    for (const char* f : {"jda.txt", "jdb.txt"})
        EXPECT_NE(raw.err.find(std::string("tolmarin-cross: warning: ") + f +
                               ": single precision changes"),
                  std::string::npos)
            << raw.err;
    EXPECT_NE(raw.err.find("give --origin T0"), std::string::npos);
    jd.insert(jd.end(), {"--origin", "2459000", "--time-unit", "days"});
    const outcome by_hand = run_cross(args, in), shifted = run_cross(jd, in);
    ASSERT_EQ(by_hand.status, 0) << by_hand.err;
    ASSERT_EQ(shifted.status, 0) << shifted.err;
    std::string said = shifted.err;
    // Only the first mention of each name is replaced. A name that is missing makes replace throw,
    // and one that comes twice makes the comparison fail, so each file must be named exactly once.
    for (const auto& [from, to] : {std::pair{"jda.txt", "a.txt"}, std::pair{"jdb.txt", "b.txt"}})
        said.replace(said.find(from), std::strlen(from), to);
    EXPECT_EQ(by_hand.err, said);
    // The period table holds no times, so the origin may not change a byte of it.
    EXPECT_TRUE(same_bytes(shifted.files.at("out.periods.tsv"), by_hand.files.at("out.periods.tsv")));
    const auto want = lines_of(by_hand.files.at("out.tsv"));
    const auto got = lines_of(shifted.files.at("out.tsv"));
    ASSERT_EQ(want.size(), got.size());
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(want[0], got[0]);
    for (std::size_t i = 1; i < want.size(); ++i) {
        auto w = fields(want[i]), g = fields(got[i]);
        ASSERT_EQ(w.size(), g.size());
        // The time: the cell's in double plus the origin, within a float's
        // rounding of the time written without one.
        const double t = std::strtod(g[1].c_str(), nullptr) - 2459000.0;
        const float f = std::strtof(w[1].c_str(), nullptr);
        // The bound is the distance from f to the next float above it: near 20 that is 2^-19,
        // about 0.0000019.
        ASSERT_LE(std::fabs(t - double(f)), std::nextafter(f, 1e30f) - f) << got[i];
        // The times span about 33 days, so with the origin added each still begins with 2459.
        ASSERT_EQ(g[1].substr(0, 4), "2459");
        // The time has been checked, so it is made equal and the remaining fields are compared as
        // text.
        w[1] = g[1];
        ASSERT_EQ(w, g) << i;
    }
    const std::string& plt = shifted.files.at("out.plt");
    EXPECT_NE(plt.find("set xlabel 'Time (days)' noenhanced\n"), std::string::npos);
    EXPECT_NE(plt.find("set ylabel 'Period (days)' noenhanced\n"), std::string::npos);
    // The plot's time axis carries the origin as well.
    EXPECT_NE(plt.find("set xrange [245"), std::string::npos);
    EXPECT_NE(by_hand.files.at("out.plt").find("set xlabel 'Time'\n"), std::string::npos);
}

// The sampling test: a series evenly spaced at half the period has its
// points on two phases of it; its windows are skipped by the test, and no
// cell is tested, though the other series' windows pass.
TEST(CrossProgram, TheSamplingTestSkipsCells)
{
    // At period 2 the even series' steps of 1 fall on two phases only, 0 and 1/2; at 2.5 they fall
    // on five. The steps of b.dat go 0.48, 0.48, 0.15 in turn, and both series cover about 0 to
    // 399.
    const std::map<std::string, std::string> in{
        {"even.txt", evenfile(400, 0.0, 1.0)},
        {"b.dat", [] {
             std::string f;
             for (int i = 0; i < 1080; ++i) {
                 const double t = 0.37 * i + 0.11 * (i % 3);
                 f += std::to_string(t) + " " + std::to_string(std::sin(2 * M_PI * t / 25)) + "\n";
             }
             return f;
         }()},
    };
    const outcome r = run_cross({"even.txt", "b.dat", "--periods", "2,2.5"}, in);
    EXPECT_EQ(r.status, 2);
    // Period 2 does have cells, so it counts as a period where no cell passes but not as one
    // without any cell.
    EXPECT_EQ(r.err, "tolmarin-cross: warning: 1 period has no cell at which both windows"
                     " pass their tests (0 have no cell at all: the overlap is shorter than"
                     " one window there)\n");
    const auto rows = lines_of(r.files.at("even_b.tsv"));
    long long at2 = 0, at25 = 0, bpass = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto c = fields(rows[i]);
        if (c[0] == "2") {
            ++at2;
            // With A skipped, the coherence and A's own amplitude are NaN, while B's amplitude
            // stays if B's window passes.
            ASSERT_EQ(c[8], "conditioning") << rows[i];
            ASSERT_EQ(c[2], "NaN");
            ASSERT_EQ(c[6], "NaN");
            if (c[11] == "none") {  // B passes, its amplitude kept
                ++bpass;
                ASSERT_NE(c[9], "NaN");
            }
        } else {
            ++at25;
            ASSERT_EQ(c[8], "none") << rows[i];
        }
    }
    // These counts make sure that the row checks above really ran, for both periods and for B's
    // passing windows.
    EXPECT_GT(at2, 300);
    EXPECT_GT(at25, 300);
    EXPECT_GT(bpass, 250);
    // 0 keeps every window the tests before it pass: the fit's own guard
    // against a singular system then skips them (as nyquist).
    const outcome z =
        run_cross({"even.txt", "b.dat", "--periods", "2", "--min-conditioning", "0"}, in);
    // Looks at the first cell's row: with the least conditioning at 0, that reason may no longer
    // be given.
    EXPECT_EQ(lines_of(z.files.at("even_b.tsv"))[1].find("conditioning"), std::string::npos);
}

TEST(CrossProgram, HelpAndVersion)
{
    const outcome h = run_cross({"--help"}, {});
    EXPECT_EQ(h.status, 0);
    // 37 is the length of the text compared with, so the two must be changed together.
    EXPECT_EQ(h.out.substr(0, 37), "Usage: tolmarin-cross SERIES_A SERIES");
    // The newline is part of the text sought, so breaking the help's lines elsewhere fails here.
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
        // The two command lines differ in --threads alone, so any difference in the files comes
        // from the threads.
        std::vector<std::string> one = args, many = args;
        if (boot)
            for (auto* v : {&one, &many})
                v->insert(v->end(), {"--null", "bootstrap", "--detrend", "linear"});
        one.insert(one.end(), {"--threads", "1"});
        many.insert(many.end(), {"--threads", "5"});
        const outcome a = run_cross(one, pair()), b = run_cross(many, pair());
        // The heavy-tail warning alone makes the status 2 under the normal null; the bootstrap run
        // has no warning and gives 0.
        EXPECT_EQ(a.status, boot ? 0 : 2) << a.err;
        EXPECT_EQ(a.err, b.err);
        // The text stops after "seed ", so the seed's value is not fixed here.
        EXPECT_NE(a.err.find("tolmarin-cross: series A (core/a.txt): significance: 29 red-noise"
                             " surrogates, " +
                             std::string(boot ? "the data's innovations drawn again, " : "") +
                             "seed "),
                  std::string::npos);
        // Compares two truths: the warning must be there for each series under the normal null,
        // and must be absent under the bootstrap null.
        for (const char* which : {"A (core/a.txt)", "B (b.dat)"})
            EXPECT_EQ(a.err.find("tolmarin-cross: warning: series " + std::string(which) +
                                 ": the series' innovations are heavy-tailed") !=
                          std::string::npos,
                      !boot)
                << a.err;
        EXPECT_EQ(a.err.find("detrend: removed") != std::string::npos, boot);
        // A file that the other run did not write makes at() throw, which fails the test too.
        for (const auto& [name, data] : written(a, pair()))
            EXPECT_TRUE(same_bytes(b.files.at(name), data)) << name;
        // The columns made on demand from their checkpoints (a budget of
        // one byte) give the same files.
        rundir d = make_dir(pair());
        // Run by hand because run_cross takes no environment. It uses five threads and is compared
        // with the run on one, so the files may depend on neither the budget nor the threads.
        runhow how;
        how.env["TOLMARIN_COLUMN_BYTES"] = "1";
        const outcome c = run_exe(d, TOLMARIN_CROSS_EXE, many, how);
        remove_dir(d);
        EXPECT_EQ(c.err, a.err);
        for (const auto& [name, data] : written(a, pair()))
            EXPECT_TRUE(same_bytes(c.files.at(name), data)) << name;
    }
    const outcome a = run_cross(args, pair());
    const auto rows = lines_of(a.files.at("a_b.tsv"));
    // The surrogates' columns come after the last plain one, one threshold for each level, so the
    // numbers of the plain columns stay as they are.
    EXPECT_EQ(rows[0].substr(rows[0].find("\tskipped_b")),
              "\tskipped_b\tcoherence_p\tcoherence_threshold_0.9\tcoherence_threshold_0.95");
    EXPECT_EQ(lines_of(a.files.at("a_b.periods.tsv"))[0],
              "period\tcells\ttested\tmean_coherence\tmean_phase_diff\tmean_lag"
              "\tmean_coherence_p\tmean_coherence_threshold_0.9"
              "\tmean_coherence_threshold_0.95");
}

TEST(CrossProgram, MissingValuesAreNamedByFile)
{
    // A copy, since the shared pair must not change. A's times end by 500, so the line at 600
    // keeps the file in order.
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
    // The shell's own lookup decides: a nonzero status means no gnuplot on the path, and the test
    // is skipped, not failed.
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    // The value of -o must stay last, because the loop takes the script's name from args.back().
    // Periods of 500 and 600 need windows of 1500 and 1800, far longer than the overlap of about
    // 460, so the last run has no cell.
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
        // The cd makes the script's files findable by their plain names. The -e commands come
        // before the script, so its drawing goes to plot.png instead of a window.
        const std::string cmd = "cd '" + d.path +
                                "' && gnuplot -e \"set terminal png; set output 'plot.png'\" " +
                                name + ".plt >gp.out 2>gp.err";
        const int status = std::system(cmd.c_str());
        const std::string err = slurp(std::filesystem::path(d.path) / "gp.err");
        const std::string png = slurp(std::filesystem::path(d.path) / "plot.png");
        // Removed only after the messages and the picture have been read into memory.
        remove_dir(d);
        // A run that only warns, such as the one without a cell, gives 2 and still leaves a script
        // to draw.
        EXPECT_LE(r.status, 2) << name;
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(err, "") << name;
        // A PNG begins with a byte that is not a letter, then these three.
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
        // Every write to /dev/full fails for lack of space. The run fails when it reports on
        // standard output, and the tables must not stay behind even then.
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
        // The limit is smaller than the cell table of this run, so the write of a_b.tsv fails part
        // of the way. The old table can only survive if the new one does not go over it before it
        // is complete.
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
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    {
        // Beyond the address-space limit the run is refused before its
        // surrogates are made, and the old table stays.
        std::map<std::string, std::string> in = pair();
        in["a_b.tsv"] = "old table\n";
        rundir d = make_dir(in);
        // sh takes the program as $0 and the rest as "$@"; exec puts the program in the shell's
        // place, so the status is its own. The limit is in KiB, about 154 MB, while 100000
        // surrogates of 800 points at four bytes a value are 320 MB.
        std::vector<std::string> sh{"-c", "ulimit -v 150000 && exec \"$0\" \"$@\"",
                                    TOLMARIN_CROSS_EXE, "core/a.txt", "b.dat", "--periods",
                                    "20:40", "--surrogates", "100000", "--threads", "4"};
        const outcome r = run_exe(d, "/bin/sh", sh);
        remove_dir(d);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string head = "tolmarin-cross: the significance needs about ";
        const std::string tail = " this process may have (the smaller of what its address-space"
                                 " limit leaves and the machine's memory): use fewer surrogates\n";
        // The amounts of memory depend on the machine, so the message is checked by its beginning,
        // a part in the middle and its end. Searching backwards from position 0 finds the head
        // only at the very start.
        EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(" of memory (100000 surrogates of 800 points), more than the "),
                  std::string::npos)
            << r.err;
        // The sizes are compared first because they are unsigned: a message shorter than the tail
        // would wrap the subtraction around.
        EXPECT_TRUE(r.err.size() > tail.size() &&
                    r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
            << r.err;
        EXPECT_EQ(written(r, in).size(), 0u);
        EXPECT_EQ(r.files.at("a_b.tsv"), "old table\n");
    }
#endif
    {
        // With SIGXFSZ as the system has it, the limit ends the run by that
        // signal, and its temporary files go with it.
        std::map<std::string, std::string> in = pair();
        in["a_b.tsv"] = "old table\n";
        rundir d = make_dir(in);
        // POSIX counts this limit in blocks of 512 bytes, so 8 blocks are 4096 bytes, less than
        // the table needs.
        std::vector<std::string> sh{"-c", "ulimit -f 8 && exec \"$0\" \"$@\"", TOLMARIN_CROSS_EXE,
                                    "core/a.txt", "b.dat", "--periods", "20:40"};
        const outcome r = run_exe(d, "/bin/sh", sh);
        remove_dir(d);
        // 128 plus the number is how an end by a signal shows in the status, unlike the 1 of a
        // reported write error.
        EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
        EXPECT_EQ(written(r, in).size(), 0u);
        EXPECT_EQ(r.files.at("a_b.tsv"), "old table\n");
    }
    {
        // Long series, 64 periods, 200 surrogates and a single thread keep the run busy well past
        // the interrupt at 400 ms. A run that finished earlier would give another status and fail
        // the check below.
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
        // Neither results nor temporary files may be left after the interrupt.
        EXPECT_EQ(written(r, in).size(), 0u);
    }
}

} // namespace
