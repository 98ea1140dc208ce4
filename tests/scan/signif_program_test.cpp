// tolmarin-scan with --surrogates: the significance columns appended to
// rows that stay as they are, their independence of threads and kernels,
// their calibration and power on series made for them, the surrogate
// written out and rerun, and the options it refuses.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "scan/scanrunner.h"
#include "periods/significance.h"
#include "shared/tsv.h"
#include "series/detrend.h"
#include "series/read.h"
#include "signif/engine.h"
#include "signif/surrogate.h"
#include "support/casename.h"
#include "support/split.h"
#include "tolmarin/tolmarin.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<std::string>> rows_of(const std::string& table)
{
    std::vector<std::vector<std::string>> r;
    for (const std::string& line : split(table, '\n'))
        r.push_back(split(line, '\t'));
    return r;
}

double num(const std::string& s)
{
    if (s == "NaN")
        return NAN;
    if (s == "Inf")
        return INFINITY;
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// An AR(1) series of persistence time tau and unit variance on n uneven
// times (spacings 0.6 to 1.4, in a fixed irregular order), plus a sinusoid
// of amplitude amp and period per; the deviates from the project's own
// generator under seed, so the series is the same on every machine; all of
// it times gain.
std::string red_series(int n, double tau, double amp, double per, std::uint32_t seed,
                       double gain = 1.0)
{
    std::string s = "# t x\n";
    double t = 0.0, x = 0.0;
    char buf[80];
    for (int i = 0; i < n; ++i) {
        const double f = i * 0.6180339887498949;
        const double dt = 0.6 + 0.8 * (f - std::floor(f));
        const double rho = std::exp(-dt / tau);
        const double e = normal_deviate(seed, 0, std::uint32_t(i));
        x = i == 0 ? e : rho * x + std::sqrt(1.0 - rho * rho) * e;
        t += dt;
        std::snprintf(buf, sizeof buf, "%.4f %.6f\n", t,
                      gain * (x + amp * std::sin(2.0 * M_PI * t / per)));
        s += buf;
    }
    return s;
}

const std::vector<std::string> base{"s.txt", "--periods", "10:80", "--count", "6"};

// A number's text read as the series reader reads it, straight to float,
// and a float as the shortest text that reads back the same.
float f32(const std::string& v)
{
    float f = 0.0f;
    std::from_chars(v.data(), v.data() + v.size(), f);
    return f;
}

std::string tsvnum(float v)
{
    std::string s;
    add_tsvnum(s, v);
    return s;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more)
{
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

} // namespace

// The rows and the periods' lines keep every byte they have without the
// test, and gain p_value, one threshold and one flag per level, then one
// map-wide flag per level, before their last column (the conditioning); the
// periods' lines one global, one map-wide and one mean threshold per level,
// in that order, before theirs; stderr says tau and the seed.
TEST(ScanSignificance, ColumnsAreAppendedToTheSameRows)
{
    const std::map<std::string, std::string> in{{"s.txt", red_series(700, 3.0, 1.0, 25.0, 5)}};
    outcome plain = run_scan_prog(base, in);
    outcome sig = run_scan_prog(with(base, {"--surrogates", "99", "--level", "0.9,0.95,0.99"}),
                                in);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(sig.status, 0) << sig.err;
    EXPECT_EQ(sig.out, plain.out);
    EXPECT_EQ(sig.err.rfind("tolmarin-scan: significance: 99 red-noise surrogates, seed 1, tau = ",
                            0),
              0u)
        << sig.err;
    EXPECT_NE(sig.err.find("(estimated: least squares"), std::string::npos);
    EXPECT_NE(sig.err.find("; corrected for its bias on short series: the tau whose AR(1)"
                           " series on these times give that estimate on average, 200 series,"
                           " at most the record's span "),
              std::string::npos)
        << sig.err;

    const auto a = rows_of(plain.files["s.tsv"]), b = rows_of(sig.files["s.tsv"]);
    ASSERT_EQ(a.size(), b.size());
    const std::vector<std::string> extra{"p_value",         "threshold_0.9",  "threshold_0.95",
                                         "threshold_0.99",  "above_global_0.9",
                                         "above_global_0.95", "above_global_0.99",
                                         "above_map_0.9", "above_map_0.95", "above_map_0.99"};
    ASSERT_EQ(b[0].size(), a[0].size() + extra.size());
    EXPECT_EQ(std::vector<std::string>(b[0].begin() + long(a[0].size()) - 1, b[0].end() - 1),
              extra);
    int tested = 0;
    for (std::size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(b[r].size(), a[r].size() + extra.size()) << r;
        EXPECT_EQ(std::vector<std::string>(b[r].begin(), b[r].begin() + long(a[r].size()) - 1),
                  std::vector<std::string>(a[r].begin(), a[r].end() - 1));
        EXPECT_EQ(b[r].back(), a[r].back()) << r;
        if (r == 0 || b[r][5] != "1")
            continue;
        // p = (1 + count) / 100; the thresholds grow with the level, and
        // at 0.99 the rank ceil(0.99 * 100) = 99 is the largest surrogate.
        const double p = num(b[r][9]);
        const double count = p * 100.0 - 1.0;
        EXPECT_NEAR(count, std::round(count), 1e-4) << r;
        EXPECT_LE(num(b[r][10]), num(b[r][11])) << r;
        EXPECT_LE(num(b[r][11]), num(b[r][12])) << r;
        // Above the 0.95 threshold means p <= 0.05 (the amplitudes compared
        // in double, so only cells clearly away from the threshold).
        const double amp = num(b[r][2]), thr = num(b[r][11]);
        if (amp > thr * 1.001) {
            EXPECT_LE(p, 0.05 + 1e-9) << r;
        }
        if (amp < thr * 0.999) {
            EXPECT_GT(p, 0.05) << r;
        }
        ++tested;
    }
    EXPECT_GT(tested, 2000);

    const auto pa = rows_of(plain.files["s.periods.tsv"]), pb = rows_of(sig.files["s.periods.tsv"]);
    ASSERT_EQ(pa.size(), 7u);
    ASSERT_EQ(pb.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(pb[0].begin() + 12, pb[0].end()),
              (std::vector<std::string>{"global_threshold_0.9", "global_threshold_0.95",
                                        "global_threshold_0.99", "map_threshold_0.9",
                                        "map_threshold_0.95", "map_threshold_0.99",
                                        "mean_threshold_0.9", "mean_threshold_0.95",
                                        "mean_threshold_0.99", "skipped_conditioning"}));
    for (std::size_t r = 1; r < pa.size(); ++r) {
        ASSERT_EQ(pb[r].size(), 22u);
        EXPECT_EQ(std::vector<std::string>(pb[r].begin(), pb[r].begin() + 12),
                  std::vector<std::string>(pa[r].begin(), pa[r].begin() + 12));
        EXPECT_EQ(pb[r].back(), pa[r].back());
        for (std::size_t c : {12u, 15u, 18u}) {
            EXPECT_LE(num(pb[r][c]), num(pb[r][c + 1])) << r << " " << c;
            EXPECT_LE(num(pb[r][c + 1]), num(pb[r][c + 2])) << r << " " << c;
        }
        // The map's thresholds are at least the global ones; the mean's lie
        // below the period's largest amplitude's threshold.
        for (std::size_t c = 12; c < 15; ++c)
            EXPECT_LE(num(pb[r][c]), num(pb[r][c + 3])) << r << " " << c;
        EXPECT_LT(num(pb[r][19]), num(pb[r][13])) << r;
    }
    // A window is above_map exactly when its amplitude exceeds its period's
    // map_threshold (compared in double: only cells clearly away from it),
    // and never unless it is above its global threshold.
    std::map<std::string, std::vector<double>> mapth;
    for (std::size_t r = 1; r < pb.size(); ++r)
        mapth[pb[r][0]] = {num(pb[r][15]), num(pb[r][16]), num(pb[r][17])};
    int marked = 0;
    for (std::size_t r = 1; r < b.size(); ++r) {
        if (b[r][5] != "1")
            continue;
        const double amp = num(b[r][2]);
        for (std::size_t l = 0; l < 3; ++l) {
            const double thr = mapth.at(b[r][0])[l];
            const bool above = b[r][16 + l] == "1";
            marked += above;
            if (above) {
                EXPECT_EQ(b[r][13 + l], "1") << r;
            }
            if (amp > thr * 1.001) {
                EXPECT_TRUE(above) << r << " " << l;
            }
            if (amp < thr * 0.999 || std::isinf(thr)) {
                EXPECT_FALSE(above) << r << " " << l;
            }
        }
    }
    EXPECT_GT(marked, 0);
}

// One level keeps the bare names; a seed and a tau given are said as given
// and change the test, the rows do not change.
TEST(ScanSignificance, OneLevelSeedAndTauGiven)
{
    const std::map<std::string, std::string> in{{"s.txt", red_series(400, 3.0, 0.0, 25.0, 6)}};
    outcome one = run_scan_prog(with(base, {"--surrogates", "40"}), in);
    outcome seeded = run_scan_prog(with(base, {"--surrogates=40", "--seed", "7", "--tau", "4"}),
                                   in);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(seeded.status, 0) << seeded.err;
    EXPECT_EQ(split(one.files["s.tsv"], '\n')[0],
              "period\ttime\tamplitude\tphase\tsignal\tfitted\tharmonic\tmax_gap\tskipped_by"
              "\tp_value\tthreshold\tabove_global\tabove_map\tconditioning");
    EXPECT_EQ(split(one.files["s.periods.tsv"], '\n')[0].substr(
                  split(one.files["s.periods.tsv"], '\n')[0].rfind("\tdetrend")),
              "\tdetrend\tglobal_threshold\tmap_threshold\tmean_threshold\tskipped_conditioning");
    EXPECT_EQ(seeded.err,
              "tolmarin-scan: significance: 40 red-noise surrogates, seed 7, tau = 4 (given)\n");
    EXPECT_NE(one.files["s.tsv"], seeded.files["s.tsv"]);
    const auto a = rows_of(one.files["s.tsv"]), b = rows_of(seeded.files["s.tsv"]);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r)
        EXPECT_EQ(std::vector<std::string>(a[r].begin(), a[r].begin() + 9),
                  std::vector<std::string>(b[r].begin(), b[r].begin() + 9));
    EXPECT_NE(seeded.files["s.plt"].find("red noise: tau = 4 (given), 40 surrogates, seed 7"),
              std::string::npos);
}

// Every file of the run is the same byte for byte on 1, 2 and all threads
// and in each vector kernel, forced in the child's environment.
TEST(ScanSignificance, FilesDoNotDependOnThreadsOrKernel)
{
    const std::map<std::string, std::string> in{{"s.txt", red_series(1500, 4.0, 0.5, 30.0, 7)}};
    const std::vector<std::string> args = with(base, {"--surrogates", "70", "--level",
                                                      "0.9,0.99", "--fit", "weighted"});
    outcome ref = run_scan_prog(with(args, {"--threads", "1"}), in);
    // 70 surrogates cannot serve 0.99: its warning is part of what must not
    // change.
    ASSERT_EQ(ref.status, 2) << ref.err;
    EXPECT_NE(ref.err.find("warning: 70 surrogates are too few for level 0.99"),
              std::string::npos)
        << ref.err;
    EXPECT_GT(ref.files["s.tsv"].size(), 300000u);
    struct variant {
        std::vector<std::string> extra;
        const char* kernel;
    };
    const variant variants[] = {{{"--threads", "2"}, nullptr},
                                {{}, nullptr},
                                {{"--threads", "3"}, "scalar"},
                                {{}, "sse2"},
                                {{"--threads", "2"}, "avx2"},
                                {{"--threads", "4"}, "avx512"}};
    for (const variant& v : variants) {
        // A kernel the processor lacks is refused (Kernels.*).
        kernel k = kernel::scalar;
        if (v.kernel && (!kernel_named(v.kernel, k) || !kernel_ok(k)))
            continue;
        scanrun how;
        if (v.kernel)
            how.env["TOLMARIN_KERNEL"] = v.kernel;
        outcome r = run_scan_prog(with(args, v.extra), in, how);
        SCOPED_TRACE(v.kernel ? v.kernel : "best kernel");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, ref.err);
        EXPECT_TRUE(r.files == ref.files);
    }
}

// Columns made on demand from their checkpoints (forced by a budget of one
// byte) give every file of a run whose columns are stored, byte for byte,
// for both nulls and the three routes of the engine.
TEST(ScanSignificance, ColumnsMadeOnDemandGiveTheStoredFiles)
{
    const std::map<std::string, std::string> in{{"s.txt", red_series(1500, 4.0, 0.5, 30.0, 9)}};
    const std::vector<std::vector<std::string>> runs = {
        {"--taper", "2"},
        {"--taper", "0", "--fit", "weighted", "--null", "bootstrap"},
        {"--taper", "4", "--null", "bootstrap", "--detrend", "linear"}};
    for (const auto& extra : runs) {
        const std::vector<std::string> args =
            with(with(base, {"--surrogates", "40", "--level", "0.9,0.95"}), extra);
        const outcome ref = run_scan_prog(args, in);
        ASSERT_LE(ref.status, 2) << ref.err;
        scanrun how;
        how.env["TOLMARIN_COLUMN_BYTES"] = "1";
        const outcome r = run_scan_prog(with(args, {"--threads", "3"}), in, how);
        SCOPED_TRACE(extra[1]);
        EXPECT_EQ(r.status, ref.status);
        EXPECT_EQ(r.err, ref.err);
        EXPECT_TRUE(r.files == ref.files);
    }
}

// On red noise of known tau without a signal, about the level's share of
// the cells is significant; a sinusoid added stands out at its period in
// most windows and above its global threshold, and is marked in the plot.
TEST(ScanSignificance, CalibrationAndPower)
{
    const std::vector<std::string> args{"s.txt", "--periods", "6:60", "--count", "5",
                                        "--surrogates", "200", "--tau", "3", "--fit",
                                        "weighted", "--threads", "4"};
    outcome null = run_scan_prog(args, {{"s.txt", red_series(6000, 3.0, 0.0, 20.0, 11)}});
    ASSERT_EQ(null.status, 0) << null.err;
    long cells = 0, hits = 0;
    for (const auto& r : rows_of(null.files["s.tsv"]))
        if (r.size() > 9 && r[5] == "1") {
            ++cells;
            hits += num(r[9]) <= 0.05 + 1e-9;
        }
    ASSERT_GT(cells, 20000);
    EXPECT_NEAR(double(hits) / double(cells), 0.05, 0.02) << hits << " of " << cells;

    const std::vector<std::string> pargs{"s.txt", "--periods", "10,20,40", "--surrogates",
                                         "200", "--fit", "weighted", "--threads", "4"};
    outcome sig = run_scan_prog(pargs, {{"s.txt", red_series(3000, 3.0, 3.0, 20.0, 12)}});
    ASSERT_EQ(sig.status, 0) << sig.err;
    std::map<std::string, std::pair<long, long>> per;  // significant, tested
    long above = 0, above40 = 0;
    for (const auto& r : rows_of(sig.files["s.tsv"]))
        if (r.size() > 11 && r[5] == "1") {
            per[r[0]].first += num(r[9]) <= 0.05 + 1e-9;
            ++per[r[0]].second;
            above += r[0] == "20" && r[11] == "1";
            above40 += r[0] == "40" && r[11] == "1";
        }
    EXPECT_GT(double(per["20"].first), 0.9 * double(per["20"].second));
    EXPECT_LT(double(per["40"].first), 0.3 * double(per["40"].second));
    // The global threshold bounds the largest amplitude of a period: a
    // good share of the signal's windows still pass it, few at 40.
    EXPECT_GT(above, per["20"].second / 5);
    EXPECT_LT(above40, per["40"].second / 20);
    // The plot marks the period above its global threshold, and only it.
    EXPECT_NE(sig.files["s.plt"].find("gsig[2] = 1\n"), std::string::npos);
    EXPECT_NE(sig.files["s.plt"].find("gsig[3] = 0\n"), std::string::npos);
}

// The surrogate written out is the very series the engine tested: read back
// it gives its values bit for bit, and a scan of it gives the engine's
// amplitudes of that surrogate to single precision.
TEST(ScanSignificance, SurrogateWrittenOutRerunsToItsAmplitudes)
{
    const std::string text = red_series(500, 3.0, 0.0, 20.0, 13);
    rundir d = make_dir({{"s.txt", text}});
    outcome r = run_scan_in(d, {"s.txt", "--periods", "15", "--fit", "weighted", "--tau", "2.5",
                                "--seed", "9", "--surrogate-out", "12"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("surrogate 12 in s.surrogate12.txt\n"), std::string::npos);
    EXPECT_EQ(r.err, "tolmarin-scan: red noise: seed 9, tau = 2.5 (given)\n");
    EXPECT_EQ(r.files.count("s.tsv"), 1u);
    outcome again = run_scan_in(d, {"s.surrogate12.txt", "--periods", "15", "--fit",
                                    "weighted", "-o", "again"});
    remove_dir(d);
    ASSERT_EQ(again.status, 0) << again.err;

    diagnostics dg;
    series s = parse_series(text, dg, true);
    check_axis(s);
    const std::string file = r.files["s.surrogate12.txt"];
    EXPECT_EQ(file.rfind("# surrogate 12 of s.txt by tolmarin-scan ", 0), 0u);
    series back = parse_series(file, dg, true);
    double mean = 0, sd = 0;
    moments(s, mean, sd);
    std::vector<float> x(s.x.size());
    make_surrogate(s, sd, 2.5, 9, 12, x.data());
    ASSERT_EQ(back.t, s.t);
    ASSERT_EQ(back.x, x);

    // The engine's amplitudes of the surrogate against the rerun's table.
    series sur{s.t, x};
    plan p;
    make_plan(sur, winwidth_of(15.0f, 3.0f), filtfrq_of(15.0f), taper::hann, p,
              fitopts{.weighted = true, .maxgap = 1.0});
    const auto rows = rows_of(again.files["again.tsv"]);
    int compared = 0;
    double worst = 0.0;
    for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
        const auto& row = rows[k + 1];
        if (row.size() < 6 || row[5] != "1")
            continue;
        winfun f;
        window_functionals(sur, p, int(k), true, f);
        double a = 0, b = 0;
        const std::size_t first = k;  // window k starts at point k
        for (std::size_t i = 0; i < f.fa.size(); ++i) {
            a += f.fa[i] * double(x[first + i]);
            b += f.fb[i] * double(x[first + i]);
        }
        const double amp = amplitude_of(f, a, b);
        worst = std::max(worst, std::fabs(num(row[2]) - amp) / amp);
        ++compared;
    }
    EXPECT_GT(compared, 300);
    EXPECT_LT(worst, 1e-5);
}

// Too few surrogates for the level: no surrogate bounds it, the thresholds
// are infinite, no p-value reaches 1 - L and the plot has no outline; one
// warning says so and names the smallest count that serves the level.
TEST(ScanSignificance, TooFewSurrogatesForTheLevel)
{
    outcome r = run_scan_prog(with(base, {"--surrogates", "9"}),
                              {{"s.txt", red_series(300, 2.0, 2.0, 20.0, 2)}});
    ASSERT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("\ntolmarin-scan: warning: 9 surrogates are too few for level 0.95: no"
                         " surrogate bounds it, so the thresholds are infinite and no window is"
                         " marked; it needs at least 19 surrogates\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("warning"), r.err.rfind("warning")) << r.err;
    long tested = 0;
    for (const auto& row : rows_of(r.files["s.tsv"]))
        if (row.size() == 14 && row[5] == "1") {
            ++tested;
            EXPECT_EQ(row[10], "Inf");
            EXPECT_EQ(row[11], "0");
            EXPECT_EQ(row[12], "0");
            EXPECT_GE(num(row[9]), 0.1);
        }
    EXPECT_GT(tested, 100);
    for (const auto& row : rows_of(r.files["s.periods.tsv"]))
        if (row.size() == 16 && row[0] != "period") {
            for (std::size_t c = 12; c < 15; ++c)
                EXPECT_TRUE(row[c] == "Inf" || row[c] == "NaN") << row[c];
        }
    EXPECT_NE(r.files["s.plt"].find("hasoutline = 0\n"), std::string::npos);
}

// Six significant digits, as the program writes tau.
std::string g6(double v)
{
    char buf[40];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr);
}

// A series whose least-squares estimate runs away (a steady rise with a
// little noise reaches a = 1): one warning names the raw estimate and the
// bound, tau is the record's span, and the run ends with status 2; a tau
// given is used as it is, with no such warning.
TEST(ScanSignificance, RunawayEstimateIsBoundedWithAWarning)
{
    std::string text;
    series s;
    for (int i = 0; i < 100; ++i) {
        const double x = 0.3 * i + 0.01 * normal_deviate(1u, 2u, std::uint32_t(i));
        s.t.push_back(float(i));
        s.x.push_back(float(x));
        text += std::to_string(i) + " " + g6(double(float(x))) + "\n";
    }
    for (float& x : s.x)
        x = std::stof(g6(double(x)));
    const double raw = estimate_tau(s);
    ASSERT_GE(raw, 99.0);
    outcome r = run_scan_prog(with(base, {"--periods", "5:20", "--surrogates", "19"}),
                              {{"s.txt", text}});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(", tau = 99 (estimated: least squares of z_i - a^(dt_i / mean dt)"
                         " z_(i-1) on the standardised series, Mudelsee 2002, gave " +
                         g6(raw) + ", beyond the record's span 99: bounded by it; "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\ntolmarin-scan: warning: the least-squares estimate of tau, " +
                         g6(raw) + ", reaches its bound, the record's span 99: the series"
                         " persists beyond its length (a random walk or a trend looks so);"
                         " tau = 99 is used (--tau sets it)\n"),
              std::string::npos)
        << r.err;
    outcome given = run_scan_prog(with(base, {"--periods", "5:20", "--surrogates", "19",
                                              "--tau", "500"}),
                                  {{"s.txt", text}});
    EXPECT_EQ(given.err.rfind("tolmarin-scan: significance: 19 red-noise surrogates, seed 1,"
                              " tau = 500 (given)\n", 0),
              0u)
        << given.err;
    EXPECT_EQ(given.err.find("reaches its bound"), std::string::npos) << given.err;
}

// Red noise with spiky innovations (Student t, 3 degrees of freedom): the
// default null warns of the heavy tails and names --null bootstrap, which
// then runs without a warning, says so on stderr, gives the same files on 1
// and 3 threads, and writes out the very surrogate it tested.
TEST(ScanSignificance, HeavyTailsWarnAndBootstrap)
{
    std::string text = "# t x\n";
    double x = 0.0;
    for (int i = 0; i < 1500; ++i) {
        double chi = 0.0;
        for (std::uint32_t j = 1; j <= 3; ++j)
            chi += std::pow(normal_deviate(5u, j, std::uint32_t(i)), 2);
        const double e = normal_deviate(5u, 0u, std::uint32_t(i)) / std::sqrt(chi / 3.0);
        x = i == 0 ? e : 0.8 * x + 0.6 * e;
        text += std::to_string(i) + " " + g6(x) + "\n";
    }
    const std::map<std::string, std::string> in{{"s.txt", text}};
    outcome normal = run_scan_prog(with(base, {"--surrogates", "39"}), in);
    EXPECT_EQ(normal.status, 2) << normal.err;
    EXPECT_NE(normal.err.find("\ntolmarin-scan: warning: the series' innovations are heavy-tailed"
                              " (kurtosis "),
              std::string::npos)
        << normal.err;
    EXPECT_NE(normal.err.find(" on average for n = 1499: z = "), std::string::npos) << normal.err;
    EXPECT_NE(normal.err.find(" in Anscombe and Glynn's test, above 3.09, level 0.001): normal"
                              " surrogates lack their spikes and the global thresholds come out"
                              " too low; --null bootstrap draws the data's own innovations\n"),
              std::string::npos)
        << normal.err;
    const std::vector<std::string> boot =
        with(base, {"--surrogates", "39", "--null", "bootstrap", "--surrogate-out", "7"});
    outcome one = run_scan_prog(with(boot, {"--threads", "1"}), in);
    outcome three = run_scan_prog(with(boot, {"--threads", "3"}), in);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err.rfind("tolmarin-scan: significance: 39 red-noise surrogates, the data's"
                            " innovations drawn again, seed 1, tau = ", 0),
              0u)
        << one.err;
    EXPECT_EQ(one.err, three.err);
    EXPECT_TRUE(one.files == three.files);
    EXPECT_NE(one.files["s.tsv"], normal.files["s.tsv"]);

    diagnostics dg;
    series s = parse_series(text, dg, true);
    const tau_estimate e = correct_tau(s, 1);
    nullmodel m;
    make_null(s, e.tau, null_kind::bootstrap, m);
    std::vector<float> want(s.x.size());
    make_surrogate(m, 1u, 7u, want.data());
    series back = parse_series(one.files["s.surrogate7.txt"], dg, true);
    EXPECT_EQ(back.x, want);
}

// The smallest count that serves a level is the first K whose threshold's
// rank is at most K, the rank taken within 1e-9 as the threshold takes it.
TEST(ScanSignificance, SmallestCountForALevel)
{
    const struct {
        double level;
        int K;
    } cases[] = {{0.5, 1}, {0.8, 4}, {0.9, 9}, {0.95, 19}, {0.99, 99}, {0.999, 999},
                 {0.9999, 9999}, {0.97, 33}};
    for (const auto& c : cases) {
        EXPECT_EQ(surrogates_for(c.level), c.K) << c.level;
        EXPECT_LE(threshold_rank(c.level, c.K), c.K) << c.level;
        if (c.K > 1) {
            EXPECT_GT(threshold_rank(c.level, c.K - 1), c.K - 1) << c.level;
        }
    }
}

// A surrogate file that cannot be written ends the run with its name and
// the reason; a folder in its place is found before anything is written.
TEST(ScanSignificance, SurrogateFileThatCannotBeWritten)
{
    outcome r = run_scan_prog({"s.txt", "--periods", "15", "--surrogate-out", "4"},
                              {{"s.txt", red_series(100, 2.0, 0.0, 10.0, 1)},
                               {"s.surrogate4.txt/.keep", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tolmarin-scan: s.surrogate4.txt: cannot create: it is a folder\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.files.count("s.tsv"), 0u);
}

struct badsig {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

const badsig badsigs[] = {
    {"too many surrogates", {"--surrogates", "100001"},
     "--surrogates '100001': the surrogates are 0 (none) to 100000"},
    {"negative surrogates", {"--surrogates", "-1"},
     "--surrogates '-1': the surrogates are 0 (none) to 100000"},
    {"level one", {"--surrogates", "9", "--level", "1"},
     "--level '1': '1' is not a level between 0 and 1 (give L or a list such as 0.9,0.95,0.99)"},
    {"level zero", {"--level=0"},
     "--level '0': '0' is not a level between 0 and 1 (give L or a list such as 0.9,0.95,0.99)"},
    {"level in a list", {"--level", "0.9,1.5"},
     "--level '0.9,1.5': '1.5' is not a level between 0 and 1 (give L or a list such as "
     "0.9,0.95,0.99)"},
    {"empty item", {"--level", "0.9,,0.99"},
     "--level '0.9,,0.99': '' is not a level between 0 and 1 (give L or a list such as "
     "0.9,0.95,0.99)"},
    {"level twice", {"--level", "0.9,0.95,0.9"},
     "--level '0.9,0.95,0.9': the level '0.9' is given twice"},
    {"tau zero", {"--tau", "0"},
     "--tau '0': the persistence time must be a positive, finite number"},
    {"tau negative", {"--tau=-2"},
     "--tau '-2': the persistence time must be a positive, finite number"},
    {"tau inf", {"--tau", "inf"},
     "--tau 'inf': the persistence time must be a positive, finite number"},
    {"seed too large", {"--seed", "4294967296"},
     "--seed '4294967296': the seed is a whole number from 0 to 4294967295"},
    {"surrogate out zero", {"--surrogate-out", "0"},
     "--surrogate-out '0': the surrogate to write is 1 to 100000"},
    {"ambiguous surrogate", {"--surrogate", "5"}, "option '--surrogate' is ambiguous"},
    {"detrend unknown", {"--detrend", "quadratic"},
     "--detrend 'quadratic': the detrending is none or linear"},
    {"detrend empty", {"--detrend="}, "--detrend '': the detrending is none or linear"},
};

class ScanSignificanceBad : public ::testing::TestWithParam<badsig> {};

TEST_P(ScanSignificanceBad, OneLineExitOneNoFile)
{
    const badsig& c = GetParam();
    outcome r = run_scan_prog(with({"s.txt", "--periods", "5:60"}, c.args),
                              {{"s.txt", red_series(100, 2.0, 0.0, 10.0, 1)}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolmarin-scan: " + std::string(c.message) +
                         " (see tolmarin-scan --help)\n");
    EXPECT_EQ(r.files.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, ScanSignificanceBad, ::testing::ValuesIn(badsigs),
                         casename<badsig>);

// --detrend linear: the rows are those of the series with its least-squares
// line removed by hand (written as the shortest text of each float, so that
// it reads back as the same values), the periods' lines say linear, stderr
// says the line, and the significance is that of the detrended series.
TEST(ScanSignificance, DetrendIsTheScanOfTheDetrendedSeries)
{
    const std::string text = red_series(600, 4.0, 0.5, 25.0, 21);
    // The same series with a rise of 6 over its span.
    series s;
    std::string risen = "# t x\n";
    for (const std::string& line : split(text, '\n')) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto f = split(line, ' ');
        const float t = f32(f[0]);
        const float x = static_cast<float>(double(f32(f[1])) + 0.01 * double(t));
        s.t.push_back(t);
        s.x.push_back(x);
        risen += tsvnum(t) + " " + tsvnum(x) + "\n";
    }
    remove_line(s);
    std::string flat = "# t x\n";
    for (std::size_t i = 0; i < s.t.size(); ++i)
        flat += tsvnum(s.t[i]) + " " + tsvnum(s.x[i]) + "\n";
    const std::vector<std::string> sig{"--surrogates", "30", "--level", "0.9,0.95"};
    outcome lin = run_scan_prog(with(with(base, sig), {"--detrend", "linear"}), {{"s.txt", risen}});
    outcome hand = run_scan_prog(with(base, sig), {{"s.txt", flat}});
    outcome none = run_scan_prog(with(with(base, sig), {"--detrend=none"}), {{"s.txt", risen}});
    ASSERT_EQ(lin.status, 0) << lin.err;
    ASSERT_EQ(hand.status, 0) << hand.err;
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(lin.files["s.tsv"], hand.files["s.tsv"]);
    EXPECT_NE(lin.files["s.tsv"], none.files["s.tsv"]);
    const auto pl = rows_of(lin.files["s.periods.tsv"]), ph = rows_of(hand.files["s.periods.tsv"]);
    ASSERT_EQ(pl.size(), ph.size());
    for (std::size_t r = 0; r < pl.size(); ++r) {
        auto a = pl[r], b = ph[r];
        ASSERT_GT(a.size(), 11u);
        EXPECT_EQ(a[11], r == 0 ? "detrend" : "linear");
        EXPECT_EQ(b[11], r == 0 ? "detrend" : "none");
        a.erase(a.begin() + 11);
        b.erase(b.begin() + 11);
        EXPECT_EQ(a, b) << r;
    }
    EXPECT_EQ(rows_of(none.files["s.periods.tsv"])[1][11], "none");
    // The line is said before the significance, whose tau is the flat
    // series'.
    const std::string said = "tolmarin-scan: detrend: removed the least-squares line ";
    EXPECT_EQ(lin.err.rfind(said, 0), 0u) << lin.err;
    EXPECT_EQ(lin.err.substr(lin.err.find('\n') + 1), hand.err);
    EXPECT_EQ(none.err.find("detrend"), std::string::npos);
}

// The map-wide test on runs made for it: a strong cycle is marked map-wide
// at its period and nowhere far from it; pure red noise is marked in few
// maps, and its periods' mean amplitudes lie above their thresholds at
// about 1 - L of periods. Small runs with fixed seeds, to catch a test that
// has lost its level (taken per cell, or over one period only), not to
// measure it (make measure-mapwide does).
TEST(ScanSignificance, MapWideAndMeanThresholdsHoldTheirLevel)
{
    auto flags = [](outcome& r, std::size_t col) {
        std::vector<std::pair<double, int>> out;  // period, above_map
        for (const auto& row : rows_of(r.files["s.tsv"]))
            if (row[0] != "period" && row[5] == "1")
                out.push_back({num(row[0]), row[col] == "1" ? 1 : 0});
        return out;
    };
    const std::vector<std::string> grid{"s.txt", "--periods", "6:60", "--count", "8",
                                        "--surrogates", "99", "--tau", "3"};
    {
        // The null takes the data's spread, the cycle's share of it too, so
        // the cycle must stand well out of noise that is not too red.
        std::vector<std::string> g = grid;
        g.back() = "1";
        outcome r = run_scan_prog(g, {{"s.txt", red_series(1500, 1.0, 1.5, 40.0, 31)}});
        ASSERT_EQ(r.status, 0) << r.err;
        int near = 0, far = 0;
        for (const auto& [per, a] : flags(r, 12)) {
            near += a && per > 28.0 && per < 57.0;
            far += a && per < 20.0;
        }
        EXPECT_GT(near, 100);
        EXPECT_EQ(far, 0);
    }
    {
        // A cycle at a long period of a wide grid, whose short periods hold
        // most of red noise's chances to look large: found map-wide by its
        // band, where each window alone falls short of it.
        outcome r = run_scan_prog({"s.txt", "--periods", "4:400", "--count", "24",
                                   "--surrogates", "99", "--tau", "3"},
                                  {{"s.txt", red_series(2000, 3.0, 2.0, 40.0, 43)}});
        ASSERT_EQ(r.status, 0) << r.err;
        int near = 0, far = 0;
        for (const auto& [per, a] : flags(r, 12)) {
            near += a && per > 32.0 && per < 50.0;
            far += a && (per < 25.0 || per > 64.0);
        }
        EXPECT_GT(near, 0);
        EXPECT_EQ(far, 0);
        // There the band's mean passes: the map's threshold is the global one.
        int band = 0;
        for (const auto& row : rows_of(r.files["s.periods.tsv"]))
            if (row[0] != "period" && num(row[0]) > 32.0 && num(row[0]) < 50.0)
                band += row[13] == row[12];
        EXPECT_GT(band, 0);
    }
    {
        // A short burst at period 10 (four cycles of amplitude 3 from t =
        // 600): marked map-wide by itself at its time (and the periods
        // beside it, which its few cycles leak into), though its
        // period's mean amplitude does not pass, so that the period's
        // map_threshold lies above its global one.
        std::string in = "# t x\n";
        for (const std::string& line : split(red_series(1500, 1.0, 0.0, 20.0, 9), '\n')) {
            const std::vector<std::string> row = split(line, ' ');
            if (row.size() != 2 || row[0][0] == '#')
                continue;
            const double t = num(row[0]);
            double x = num(row[1]);
            if (t >= 600.0 && t < 640.0)
                x += 3.0 * std::sin(2.0 * 3.141592653589793 * t / 10.0);
            in += row[0] + " " + tsvnum(static_cast<float>(x)) + "\n";
        }
        outcome r = run_scan_prog({"s.txt", "--periods", "5:40", "--count", "10",
                                   "--surrogates", "99", "--tau", "1"},
                                  {{"s.txt", in}});
        ASSERT_EQ(r.status, 0) << r.err;
        int near = 0, far = 0;
        for (const auto& row : rows_of(r.files["s.tsv"])) {
            if (row[0] == "period" || row[12] != "1")
                continue;
            const double per = num(row[0]), t = num(row[1]);
            (per > 7.0 && per < 14.0 && t > 570.0 && t < 670.0 ? near : far) += 1;
        }
        EXPECT_GT(near, 0);
        EXPECT_EQ(far, 0);
        for (const auto& row : rows_of(r.files["s.periods.tsv"]))
            if (row[0] != "period" && num(row[0]) > 9.0 && num(row[0]) < 11.0) {
                EXPECT_GT(num(row[13]), num(row[12])) << row[0];
            }
    }
    int maps = 0, periods = 0, above = 0;
    const int N = 20;
    for (int j = 0; j < N; ++j) {
        outcome r = run_scan_prog(grid, {{"s.txt", red_series(400, 3.0, 0.0, 20.0, 100 + j)}});
        ASSERT_EQ(r.status, 0) << r.err;
        int any = 0;
        for (const auto& f : flags(r, 12))
            any |= f.second;
        maps += any;
        for (const auto& row : rows_of(r.files["s.periods.tsv"])) {
            if (row[0] == "period" || row[14] == "NaN")
                continue;
            ++periods;
            above += num(row[5]) > num(row[14]);
        }
    }
    EXPECT_LE(maps, 4) << "of " << N;
    EXPECT_EQ(periods, N * 8);
    EXPECT_GE(above, 2);
    EXPECT_LE(above, 16);
}

// The script with significance draws without a word from gnuplot (the
// values scaled so that the mean amplitudes lie within the period axis's
// range, where the side panel's statistics look for them).
TEST(ScanSignificance, ThePlotDraws)
{
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    rundir d = make_dir({{"s.txt", red_series(800, 3.0, 1.5, 20.0, 14, 20.0)}});
    // With an outline, the map-wide marks and a trend removed; with none of
    // them (too few surrogates for the level).
    for (const char* k : {"50", "9"}) {
        SCOPED_TRACE(k);
        const bool many = k[0] == '5';
        outcome r = run_scan_in(d, {"s.txt", "--periods", "8:60", "--count", "12",
                                    "--surrogates", k, "--level", many ? "0.9,0.95" : "0.95,0.9",
                                    "--detrend", many ? "linear" : "none"});
        // Nine surrogates serve 0.9 but not 0.95, and say so.
        ASSERT_EQ(r.status, many ? 0 : 2) << r.err;
        EXPECT_NE(r.files["s.plt"].find(many ? "hasoutline = 1\n" : "hasoutline = 0\n"),
                  std::string::npos);
        EXPECT_EQ(r.files["s.plt"].find("$mapmarks using") != std::string::npos, many);
        EXPECT_EQ(r.files["s.plt"].find(", linear trend removed") != std::string::npos, many);
        const std::string cmd = "cd '" + d.path +
                                "' && gnuplot -e \"set terminal png size 800,800; set output"
                                " 'a.png'\" s.plt >gp.out 2>gp.err";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(slurp(fs::path(d.path) / "gp.err"), "");
        EXPECT_GT(slurp(fs::path(d.path) / "a.png").size(), 5000u);
    }
    remove_dir(d);
}
