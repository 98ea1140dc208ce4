// The plot script's scales and statements: the amplitude map's colour scale
// from the quantile it names, the phase map's mask from each period's
// largest amplitude, the side panel read from the per-period table.
#include "scan/plot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace tolmarin;

namespace {

plotinfo info()
{
    plotinfo p;
    p.tsv = "map.tsv";
    p.periodstsv = "map.periods.tsv";
    p.series = "core7.dat";
    p.periods = {5.0f, 11.0f, 41.0f};
    p.quantile = 0.99;
    p.colourtop = 70.5f;
    p.phasefraction = 0.5;
    p.ampmax = {12.5f, NAN, 3.0f};
    return p;
}

bool has(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

TEST(PlotScript, ColourScaleFromTheQuantile)
{
    const std::string s = plot_script(info());
    EXPECT_TRUE(has(s, "set cbrange [0:70.5]\n")) << s;
    EXPECT_TRUE(has(s, "set title 'Amplitude (colour scale to 70.5, the 99th percentile)'"));
    // The phase map has its own scale after it.
    EXPECT_LT(s.find("set cbrange [0:70.5]"), s.find("set cbrange [0:360]"));

    plotinfo p = info();
    p.colourtop = NAN;  // nothing fitted: gnuplot's own scale, and no statistics
    const std::string none = plot_script(p);
    EXPECT_FALSE(has(none, "set cbrange [0:nan")) << none;
    EXPECT_FALSE(has(none, "stats "));
    EXPECT_TRUE(has(none, "set title 'Amplitude (no fitted window)'"));
    EXPECT_EQ(none.find("set cbrange"), none.find("set cbrange [0:360]"));
}

TEST(PlotScript, PhaseOnlyWhereTheAmplitudeIsAPartOfItsPeriodsLargest)
{
    const std::string s = plot_script(info());
    // Each period's largest amplitude, NaN in gnuplot's spelling where the
    // period has no fitted window, so that its phases stay blank.
    EXPECT_TRUE(has(s, "; amax[1] = 12.5\n")) << s;
    EXPECT_TRUE(has(s, "amax[2] = NaN\n")) << s;
    EXPECT_TRUE(has(s, "amax[3] = 3\n")) << s;
    EXPECT_TRUE(has(s, "frac = 0.5\n"));
    EXPECT_TRUE(has(s, "win($1, $2, (val(3) >= frac * amax[kr] ? wrap(val(4)) : NaN))"));
    EXPECT_TRUE(has(s, "time zero as reference (where amplitude >= 50% of the period''s largest)"));
}

TEST(PlotScript, SidePanelFromThePerPeriodTable)
{
    plotinfo p = info();
    p.periodstsv = "it's.periods.tsv";
    const std::string s = plot_script(p);
    EXPECT_TRUE(has(s, "pertable = folder . 'it''s.periods.tsv'\n")) << s;
    // Column 6 is amplitude_mean, drawn against the period on the maps' axis.
    EXPECT_TRUE(has(s, "plot pertable using 6:1 with linespoints"));
    EXPECT_TRUE(has(s, "stats [*:*] [*:*] pertable using 6 nooutput\n"));
    EXPECT_TRUE(has(s, "set title 'Mean amplitude'"));
}

TEST(PlotScript, SettingsLine)
{
    plotinfo p = info();
    EXPECT_TRUE(has(plot_script(p), "fit tolmarin, max gap 1 period'"));
    p.weighted = true;
    p.maxgap = 2.5;
    EXPECT_TRUE(has(plot_script(p), "fit weighted, max gap 2.5 periods'"));
    p.maxgap = INFINITY;
    EXPECT_TRUE(has(plot_script(p), "fit weighted, no gap test'"));
}

} // namespace

namespace {

// Two periods of four windows at times 0 to 3: significant at windows 1, 2
// of the lower one and 2, 3 of the upper one (p = 0.01 against 0.5), on the
// bands 1-2 and 2-3, a half step of 0.5.
sigmap two_rows()
{
    sigmap m;
    m.surrogates = 99;
    m.tau = 2.5;
    m.levels = {0.95};
    const double no = 0.5, yes = 0.01;
    for (const std::vector<double>& p : {std::vector<double>{no, yes, yes, no},
                                         std::vector<double>{NAN, no, yes, yes}}) {
        sigperiod sp;
        sp.time = {0.0f, 1.0f, 2.0f, 3.0f};
        sp.p_value = p;
        sp.threshold.assign(4, 1.0);
        sp.above.assign(4, 0);
        sp.global = {2.0};
        m.per.push_back(sp);
    }
    m.per[1].above[3] = 1;
    return m;
}

bool same(const segment& a, const segment& b)
{
    return a.t0 == b.t0 && a.p0 == b.p0 && a.t1 == b.t1 && a.p1 == b.p1;
}

} // namespace

// The outline closes around the significant windows: the lower band's run
// from 0.5 to 2.5, the upper's from 1.5 to 3.5 (beyond its last window by
// the half step), and between the bands only where one is significant.
TEST(PlotSignificance, OutlineOfTheSignificantWindows)
{
    const sigmap m = two_rows();
    const std::vector<segment> want{
        {0.5, 1, 2.5, 1}, {0.5, 1, 0.5, 2}, {2.5, 1, 2.5, 2},   // lower band
        {0.5, 2, 1.5, 2}, {2.5, 2, 3.5, 2},                     // between
        {1.5, 2, 1.5, 3}, {3.5, 2, 3.5, 3},                     // upper band
        {1.5, 3, 3.5, 3}};                                      // its top
    const std::vector<segment> got = sig_outline(m, 0.95, {1.0, 2.0}, {2.0, 3.0}, 0.5);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(same(got[i], want[i])) << i << ": " << got[i].t0 << " " << got[i].p0 << " "
                                           << got[i].t1 << " " << got[i].p1;
    // At 0.995 nothing is significant: no outline at all.
    EXPECT_TRUE(sig_outline(m, 0.995, {1.0, 2.0}, {2.0, 3.0}, 0.5).empty());
    // The same significance on both bands leaves nothing between them.
    sigmap both = m;
    both.per[1].p_value = both.per[0].p_value;
    for (const segment& g : sig_outline(both, 0.95, {1.0, 2.0}, {2.0, 3.0}, 0.5))
        EXPECT_FALSE(g.p0 == 2.0 && g.p1 == 2.0);
}

// With significance the script says tau, outlines the map, marks the
// periods above their global threshold and masks the phase by the p-value.
TEST(PlotSignificance, TitleMarksAndMask)
{
    const sigmap m = two_rows();
    plotinfo p = info();
    p.periods = {5.0f, 11.0f};
    p.ampmax = {1.0f, 2.0f};
    p.sig = &m;
    const std::string s = plot_script(p);
    EXPECT_TRUE(has(s, "'red noise: tau = 2.5 (given), 99 surrogates, seed 1'")) << s;
    EXPECT_TRUE(has(s, "gsig[1] = 0\ngsig[2] = 1\n"));
    EXPECT_TRUE(has(s, "hasoutline = 1\n$outline << EOD\ntime\tperiod\n"));
    EXPECT_TRUE(has(s, "alpha = 0.05"));
    EXPECT_TRUE(has(s, "(val(10) <= alpha ? wrap(val(4)) : NaN)"));
    EXPECT_FALSE(has(s, "frac * amax[kr]"));
    EXPECT_TRUE(has(s, "white outline: p <= 0.05"));
    // Without it, none of this.
    const std::string plain = plot_script(info());
    EXPECT_FALSE(has(plain, "$outline"));
    EXPECT_FALSE(has(plain, "red noise"));
    EXPECT_TRUE(has(plain, "frac * amax[kr]"));
}

// On a grid of many periods the outline keeps only patches that can be
// seen: at least 1% of the time axis and two periods. A lone window and a
// run on one period alone, as chance gives them by the thousand on long
// records, are left out.
TEST(PlotSignificance, OutlineKeepsOnlyPatchesThatCanBeSeen)
{
    sigmap m;
    m.surrogates = 99;
    m.levels = {0.95};
    const int periods = 12, windows = 200;
    std::vector<double> lo, hi;
    for (int i = 0; i < periods; ++i) {
        sigperiod sp;
        for (int k = 0; k < windows; ++k) {
            sp.time.push_back(float(k));
            const bool big = i >= 3 && i <= 8 && k >= 50 && k < 150;
            const bool lone = i == 10 && k == 20;
            const bool flat = i == 1 && k >= 100 && k < 160;
            sp.p_value.push_back(big || lone || flat ? 0.01 : 0.5);
        }
        sp.threshold.assign(windows, 1.0);
        sp.above.assign(windows, 0);
        sp.global = {2.0};
        m.per.push_back(sp);
        lo.push_back(i);
        hi.push_back(i + 1);
    }
    const std::vector<segment> got = sig_outline(m, 0.95, lo, hi, 0.5);
    ASSERT_FALSE(got.empty());
    for (const segment& g : got) {
        EXPECT_GE(std::min(g.t0, g.t1), 49.5) << g.t0 << " " << g.p0;
        EXPECT_LE(std::max(g.t0, g.t1), 149.5) << g.t0 << " " << g.p0;
        EXPECT_GE(std::min(g.p0, g.p1), 3.0);
        EXPECT_LE(std::max(g.p0, g.p1), 9.0);
    }
    // On a grid of two periods, one period's run is a patch of its own.
    sigmap two = m;
    two.per.resize(2);
    EXPECT_FALSE(sig_outline(two, 0.95, {0.0, 1.0}, {1.0, 2.0}, 0.5).empty());
}

// --time-unit on the time and period axes, the series by its file's name
// in the title, and ticks that do not run together: at most about eight on
// the period axis (lynx's 2 to 10 gave 8, 9, 10 at its top), a round step
// of at least half the largest mean amplitude on the side panel.
TEST(PlotScript, UnitsTitleAndTicks)
{
    plotinfo p = info();
    p.series = "/data/cores/core7.dat";
    p.timeunit = "ka BP";
    const std::string s = plot_script(p);
    EXPECT_TRUE(has(s, "set xlabel 'Time (ka BP); grey: windows skipped, white: no window'"));
    EXPECT_TRUE(has(s, "set ylabel 'Period (ka BP)' noenhanced\n"));
    EXPECT_TRUE(has(s, "set multiplot title 'core7.dat: wfac")) << s;
    EXPECT_TRUE(has(s, "# tolmarin-scan " TOLMARIN_VERSION ": amplitude and phase maps of "
                       "/data/cores/core7.dat\n"));
    const std::string plain = plot_script(info());
    EXPECT_TRUE(has(plain, "set xlabel 'Time; grey: windows skipped, white: no window'"));
    EXPECT_TRUE(has(plain, "set ylabel 'Period' noenhanced\n"));

    plotinfo lynx = info();
    lynx.periods = {2.0f, 3.0f, 5.0f, 7.0f, 10.0f};
    const std::string l = plot_script(lynx);
    const std::size_t at = l.find("set ytics (");
    ASSERT_NE(at, std::string::npos) << l;
    const std::string tics = l.substr(at, l.find('\n', at) - at);
    EXPECT_LE(std::count(tics.begin(), tics.end(), ','), 8) << tics;
    EXPECT_EQ(tics.find("8, 9"), std::string::npos) << tics;
    EXPECT_TRUE(has(s, "q = smax > 0 ? smax / 2.5 : 0.4\n"));
    EXPECT_TRUE(has(s, "set xtics 0, (q / e <= 1 ? e : q / e <= 2 ? 2 * e : q / e <= 5 ? 5 * e :"
                       " 10 * e)\n"));
}

// The windows above the map-wide threshold (first level) are marked at
// their time and period and drawn only when there is one; the side panel
// gets each period's mean threshold (NaN where it has none) and its
// largest for the range; a detrended series says so in the title.
TEST(PlotSignificance, MapMarksMeanThresholdAndDetrend)
{
    sigmap m = two_rows();
    m.levels = {0.95, 0.99};
    for (sigperiod& sp : m.per) {
        sp.above.assign(8, 0);
        sp.above_map.assign(8, 0);
        sp.threshold.assign(8, 1.0);
    }
    m.per[0].mean_threshold = {NAN, NAN};
    m.per[1].mean_threshold = {0.75, 0.8};
    m.per[1].above_map[2 * 1] = 1;      // window 1, first level: marked
    m.per[0].above_map[2 * 3 + 1] = 1;  // second level only: not marked
    plotinfo p = info();
    p.periods = {5.0f, 11.0f};
    p.ampmax = {1.0f, 2.0f};
    p.sig = &m;
    const std::string s = plot_script(p);
    EXPECT_TRUE(has(s, "$mapmarks << EOD\ntime\tperiod\n1\t11\nEOD\n")) << s;
    EXPECT_TRUE(has(s, ", $mapmarks using 1:2 with points"));
    EXPECT_TRUE(has(s, "; dots: map-wide'"));
    EXPECT_TRUE(has(s, "set xlabel 'Amplitude' . \"\\n\" . 'ring: above dashed line'\n"));
    EXPECT_TRUE(has(s, "mthr[1] = NaN\nmthr[2] = 0.75\nmtop = 0.75\n"));
    EXPECT_TRUE(has(s, "pertable using (mthr[int(column(0)) + 1]):1 with lines"));
    EXPECT_TRUE(has(s, "smax = STATS_max > mtop ? STATS_max : mtop\n"));
    EXPECT_FALSE(has(s, "linear trend removed"));
    m.per[1].above_map.assign(8, 0);
    p.detrended = true;
    const std::string none = plot_script(p);
    EXPECT_FALSE(has(none, "$mapmarks using"));
    EXPECT_FALSE(has(none, "dots: map-wide"));
    EXPECT_TRUE(has(none, ", linear trend removed'"));
    EXPECT_TRUE(map_marks(m, p.periods).empty());
}
