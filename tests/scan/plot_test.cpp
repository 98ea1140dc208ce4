// The plot script's scales and statements: the amplitude map's colour scale
// from the quantile it names, the phase map's mask from each period's
// largest amplitude, the side panel read from the per-period table.
#include "scan/plot.h"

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
    EXPECT_TRUE(has(s, ":(column(3) >= frac * amax[k] ? wrap(column(4)) : NaN) with boxxy"));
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
    EXPECT_TRUE(has(s, "stats pertable using 6 nooutput\n"));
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
