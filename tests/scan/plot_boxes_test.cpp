// The map's boxes as gnuplot draws them from the script, for an uneven
// record with skipped windows: gnuplot's table mode writes every box the
// amplitude map draws, and each window of the table has exactly one, from
// halfway to the window before it to halfway to the one after it (the first
// and last of a period mirroring their one neighbour), skipped windows in
// the grey layer, fitted ones in the coloured one. Skipped where gnuplot is
// not installed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan/scanrunner.h"
#include "support/split.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// Spacings from 0.1 to 4, log-uniform, and a gap of 30: some windows of the
// short periods fail the Nyquist or the gap test.
std::string uneven_record()
{
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(std::log(0.1), std::log(4.0));
    std::string s;
    double t = 0.0;
    char buf[64];
    for (int i = 0; i < 150; ++i) {
        t += std::exp(u(g)) + (i == 90 ? 30.0 : 0.0);
        std::snprintf(buf, sizeof buf, "%.4f %.4f\n", t, std::sin(t / 3.0));
        s += buf;
    }
    return s;
}

struct box {
    double x, xlow, xhigh, ylow;
};

TEST(PlotBoxes, EachWindowSpansHalfwayToItsNeighbours)
{
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    rundir d = make_dir({{"rec.txt", uneven_record()}});
    const outcome r = run_scan_in(d, {"rec.txt", "--periods", "2,5,12"});
    ASSERT_TRUE(r.status == 0 || r.status == 2) << r.err;
    const std::string cmd = "cd '" + d.path +
                            "' && gnuplot -e \"set terminal dumb; set format x '%.10g';"
                            " set table 'boxes.txt'\" rec.plt >gp.out 2>gp.err";
    const int status = std::system(cmd.c_str());
    const std::string err = slurp(fs::path(d.path) / "gp.err");
    const std::string drawn = slurp(fs::path(d.path) / "boxes.txt");
    const std::string tsv = slurp(fs::path(d.path) / "rec.tsv");
    remove_dir(d);
    ASSERT_EQ(status, 0) << err;

    // The amplitude map is the first plot: its curves until the first
    // "Curve 0" after them.
    std::vector<box> boxes;
    int curves = 0;
    for (const std::string& line : split(drawn, '\n')) {
        if (line.rfind("# Curve 0 of", 0) == 0 && ++curves > 1)
            break;
        if (line.empty() || line[0] == '#')
            continue;
        // x y xlow xhigh ylow yhigh [colour] type; 'u': not drawn.
        box b{};
        double y = 0, yhigh = 0;
        if (line.back() != 'u' && std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf", &b.x, &y,
                                              &b.xlow, &b.xhigh, &b.ylow, &yhigh) == 6)
            boxes.push_back(b);
    }

    // The windows of each period from the table, and what their boxes must be.
    std::map<std::string, std::vector<double>> times;
    std::vector<std::string> order;
    int skipped = 0;
    const std::vector<std::string> rows = split(tsv, '\n');
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> c = split(rows[i], '\t');
        if (!times.count(c[0]))
            order.push_back(c[0]);
        times[c[0]].push_back(std::stod(c[1]));
        skipped += c[5] == "0";
    }
    ASSERT_GT(skipped, 0) << "the record should have skipped windows";
    ASSERT_EQ(boxes.size(), rows.size() - 1) << "one box per window";
    // The grey layer's, then the coloured one's: in the table's order by
    // band (the periods ascend) and time.
    std::sort(boxes.begin(), boxes.end(), [](const box& a, const box& b) {
        return a.ylow != b.ylow ? a.ylow < b.ylow : a.x < b.x;
    });
    std::size_t at = 0;
    const double seam = 0.25;
    for (const std::string& p : order) {
        const std::vector<double>& t = times[p];
        ASSERT_GE(t.size(), 2u);
        for (std::size_t k = 0; k < t.size(); ++k, ++at) {
            const double right = k + 1 < t.size() ? 0.5 * (t[k] + t[k + 1]) + seam * (t[k + 1] - t[k])
                                                  : t[k] + 0.5 * (t[k] - t[k - 1]);
            const double half = k + 1 < t.size() ? 0.5 * (t[k + 1] - t[k]) : 0.5 * (t[k] - t[k - 1]);
            const double left = k > 0 ? 0.5 * (t[k - 1] + t[k]) : t[k] - half;
            const box& b = boxes[at];
            EXPECT_NEAR(b.x, t[k], 1e-6) << "period " << p << " window " << k;
            EXPECT_NEAR(b.xlow, left, 1e-6) << "period " << p << " window " << k;
            EXPECT_NEAR(b.xhigh, right, 1e-6) << "period " << p << " window " << k;
        }
    }
}

} // namespace
