// The gnuplot script of tolmarin-cross, with the scan's period bands and
// significance outline (shared/outline.h, periods/grid.h).
#include "cross/plot.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "periods/grid.h"
#include "shared/optvalue.h"
#include "shared/outline.h"
#include "shared/plotwords.h"
#include "periods/significance.h"
#include "shared/tsv.h"

namespace tolmarin {

namespace {

// An axis' label line ("set xlabel 'Time'"), with the series' time unit
// when one was given.
std::string axis_label(const char* axis, const std::string& what, const std::string& unit)
{
    // The unit is the user's text, so it is quoted by gp_quote and drawn with noenhanced, which
    // keeps characters such as _ and ^ from being typeset as markup.
    return std::string("set ") + axis + "label " +
           (unit.empty() ? "'" + what + "'" : gp_quote(what + " (" + unit + ")") + " noenhanced") +
           "\n";
}

// One map: a box per cell, time across and the period's band up.
std::string mapplot(const std::string& colour, const std::string& extra, bool any)
{
    // The constant lies far above the y range, so only the empty frame and the label appear. The
    // label is removed again, or the next panel would show it too.
    if (!any)
        return "set label 1 'no tested cell' at graph 0.5, 0.5 center\n"
               "plot 1e30 notitle\nunset label 1\n";
    // Each map reads the table from the top, so the band search must restart: k goes back to 0 and
    // lastp to a value no positive period equals. The box's lower edge calls band, which sets k,
    // and the upper edge then reads phi[k], so these two columns must keep their order.
    return "k = 0; lastp = -1\n"
           "plot table using ($2):($1):($2-dx):($2+dx):(plo[band($1)]):(phi[k]):" +
           colour + " with boxxy fc palette notitle" + extra + "\n";
}

// The times' axis: the cells' extent when there are any.
std::string time_range(const crossplot& p)
{
    // Half a step is added at both ends so the outer boxes fit whole: t0 = 0, dt = 2 and 5 times
    // give cells at 0 to 8 and a range of -1 to 9.
    if (p.times > 0)
        return "set xrange [" + tnum(p.t0 - 0.5 * p.dt, p.origin) + ":" +
               tnum(p.t0 + (double(p.times) - 0.5) * p.dt, p.origin) + "]\n";
    return "set autoscale xfix\n";
}

// The head: what the script draws, where it finds its tables, the periods'
// bands and the functions that find a row's band.
std::string script_head(const crossplot& p, const std::vector<double>& lo,
                        const std::vector<double>& hi, double level)
{
    const std::size_t n = p.periods.size();
    std::string s;
    s += "# tolmarin-cross " + std::string(TOLMARIN_VERSION) + ": coherence and phase difference of " +
         p.series_a + " (A) and " + p.series_b + " (B)\n";
    s += "# The tables " + p.tsv + " and " + p.periodstsv +
         " are read from the folder of this script.\n";
    s += "# Show the maps with: gnuplot -p NAME.plt, or draw a picture with:\n";
    s += "#   gnuplot -e \"set terminal pngcairo size 1100,800; set output 'cross.png'\" NAME.plt\n";
    s += "here = exists(\"ARG0\") ? ARG0 : \"\"\n";
    s += "cut = strlen(here)\n";
    // Walks back to the last slash and keeps it: out/run.plt stops at cut = 4 and gives the folder
    // out/. Without a slash the folder is empty and the tables are sought in the current
    // directory.
    s += "while (cut > 0 && here[cut:cut] ne \"/\") { cut = cut - 1 }\n";
    s += "folder = cut > 0 ? here[1:cut] : \"\"\n";
    s += "table = folder . " + gp_quote(p.tsv) + "\n";
    s += "pertable = folder . " + gp_quote(p.periodstsv) + "\n";
    const std::string len = std::to_string(n > 0 ? n : 1);
    s += "np = " + std::to_string(n) + "\n";
    s += "array pp[" + len + "]\narray plo[" + len + "]\narray phi[" + len + "]\n";
    for (std::size_t i = 0; i < n; ++i) {
        std::string per;
        // find compares pp with the table's period by ==, so this text has to read back as exactly
        // the value that stands in the table.
        add_tsvnum(per, p.periods[i]);
        const std::string at = "[" + std::to_string(i + 1) + "]";
        s += "pp" + at + " = " + per + "; plo" + at + " = " + gpnum(lo[i]) + "; phi" + at + " = " +
             gpnum(hi[i]) + "\n";
    }
    // Rows come in grid order, a run of rows per period that has cells:
    // the band of a new period is the next of the grid with its value.
    s += "find(q, j) = (j >= np || pp[j] == q) ? j : find(q, j + 1)\n";
    // Searches only when the period changes, and only forward from k + 1. If the second period has
    // no rows, the third one's first row moves k from 1 to 3.
    s += "band(q) = (q != lastp ? (k = find(q, k + 1), lastp = q) : 0, k)\n";
    s += "dx = " + gpnum(p.dt * 0.5) + "\n";
    // The slight surplus absorbs rounding: in double precision 1 - 0.9 falls just below 0.1, and a
    // cell with p = 0.1 would otherwise miss the level 0.9.
    s += "alpha = " + gpnum((1.0 - level) * (1.0 + 1e-9)) + "\n";
    s += "wrap(ph) = ph - 360.0 * floor(ph / 360.0)\n";
    return s;
}

// The outline of the significant cells at the level as a data block; hasoutline
// whether it holds a segment.
std::string outline_block(const crossplot& p, const std::vector<double>& lo,
                          const std::vector<double>& hi, double level, bool& hasoutline)
{
    const std::size_t n = p.periods.size();
    sigmap m;
    m.levels = p.levels;
    // The bound on p.time also guards p.p_value, which must therefore hold at least as many
    // periods.
    for (std::size_t i = 0; i < n && i < p.time.size(); ++i) {
        sigperiod sp;
        sp.time = p.time[i];
        sp.p_value = p.p_value[i];
        m.per.push_back(std::move(sp));
    }
    const std::vector<segment> seg = sig_outline(m, level, lo, hi, p.dt * 0.5);
    hasoutline = !seg.empty();
    // frame turns on columnheaders, so gnuplot takes the block's first line as a header; without
    // one, the first point would be lost. The blank line after each segment keeps it from being
    // joined to the next.
    std::string s = "$outline << EOD\ntime\tperiod\n";
    for (const segment& g : seg)
        s += tnum(g.t0, p.origin) + "\t" + gpnum(g.p0) + "\n" + tnum(g.t1, p.origin) + "\t" +
             gpnum(g.p1) + "\n\n";
    s += "EOD\n";
    return s;
}

// The tables' format, the title over the panels and the axes they share.
std::string frame(const crossplot& p, const std::vector<double>& lo,
                  const std::vector<double>& hi, bool sig)
{
    const std::size_t n = p.periods.size();
    std::string s;
    s += "set datafile separator \"\\t\"\n";
    s += "set datafile columnheaders\n";
    s += "set style fill solid noborder\n";
    char w[40];
    std::snprintf(w, sizeof w, "%g", double(p.wfac));
    char sm[40];
    std::snprintf(sm, sizeof sm, "%g", p.smooth);
    s += "set multiplot title " +
         gp_quote("A = " + p.series_a + ", B = " + p.series_b + ": wfac " + w + ", taper " +
                  std::string(taper_name(p.shape)) + ", fit " +
                  (p.weighted ? "weighted" : "tolmarin") + ", smoothing " + sm + " periods" +
                  (p.detrend ? ", detrended" : "") +
                  (sig ? ", " + std::to_string(p.surrogates) + " surrogate pairs" : "")) +
         " noenhanced\n";
    s += axis_label("y", "Period", p.timeunit);
    if (p.logaxis && n > 0) {
        s += "set logscale y\n";
        s += logtics(lo[0], hi[n - 1]);
    }
    // Without periods lo and hi have no element to read, so a fixed range stands in.
    s += "set yrange [" + gpnum(n > 0 ? lo[0] : 1.0) + ":" + gpnum(n > 0 ? hi[n - 1] : 2.0) + "]\n";
    s += time_range(p);
    return s;
}

// The coherence map, top left.
std::string coherence_map(const crossplot& p, bool sig, const std::string& cut, bool hasoutline)
{
    std::string s;
    s += margins(0.08, 0.66, 0.56, 0.88);
    s += axis_label("x", "Time", p.timeunit);
    s += "set title " +
         gp_quote(std::string("Coherence") + (sig ? "; black outline: " + cut : "")) +
         " noenhanced\n";
    s += "set cbrange [0:1]\n";
    s += "set cblabel 'Coherence'\n";
    s += "set palette defined (0 '#30123b', 1 '#4686fb', 2 '#1ae4b6', 3 '#a2fc3c', "
         "4 '#faba39', 5 '#e4460a', 6 '#7a0403')\n";
    // The outline is named only when it holds a segment; without a significance test the script
    // does not define $outline at all.
    s += mapplot("3",
                 hasoutline ? ", $outline using 1:2 with lines lw 2 lc rgb 'black' notitle"
                            : "",
                 p.anycell);
    return s;
}

// Beside it: each period's mean coherence, with its threshold.
std::string mean_panel(const crossplot& p, bool sig, double level)
{
    std::string s;
    s += margins(0.80, 0.97, 0.56, 0.88);
    s += "set title " +
         (sig ? gp_quote("Mean coherence") + " . \"\\n\" . " +
                    gp_quote("(dashed: threshold " + level_text(level) + ")")
              : gp_quote("Mean coherence")) +
         " noenhanced\n";
    s += "set xlabel 'Coherence'\nset xrange [0:1]\nset xtics 0.5\nunset colorbox\n";
    s += "set ylabel ''\nset format y ''\nset xrange [0:1]\n";
    if (!p.anycell)
        s += "plot 1e30 notitle";
    else
        s += "plot pertable using 4:1 with linespoints pt 7 ps 0.5 lc rgb '#30123b' notitle";
    // Continues the plot command begun above, which is why the line end comes only afterwards.
    if (sig && p.anycell)
        s += ", pertable using 8:1 with lines dt 2 lc rgb '#e4460a' notitle";
    // Undoes this panel's settings, as gnuplot carries them over: the phase map beneath needs its
    // colour box, period labels and, from time_range, the time axis again.
    s += "\nset colorbox\nset xtics autofreq\n" + axis_label("y", "Period", p.timeunit) +
         "set format y '% h'\n";
    s += time_range(p);
    return s;
}

// The phase difference, beneath.
std::string phase_map(const crossplot& p, bool sig, const std::string& cut)
{
    std::string s;
    s += margins(0.08, 0.66, 0.08, 0.43);
    s += axis_label("x", "Time", p.timeunit);
    s += "set title " +
         gp_quote("Phase difference of A on B (positive: A leads), where " + cut) +
         " noenhanced\n";
    s += "set cblabel 'Phase difference, degrees'\n";
    s += "set cbrange [-180:180]\nset cbtics 90\n";
    // Hue 0 and hue 1 are the same red, so -180 and 180 degrees, which are the same phase, look
    // alike.
    s += "set palette model HSV defined (0 0 0.8 0.95, 1 1 0.8 0.95)\n";
    // NaN leaves a cell blank. The condition must agree with the words in cut, which the title
    // quotes.
    s += mapplot(sig ? "(column(13) <= alpha ? column(4) : NaN)"
                     : "(column(3) >= 0.5 ? column(4) : NaN)",
                 "", p.anycell);
    return s;
}

} // namespace

// The order of the pieces matters: the head defines the tables, bands and functions that the
// panels use, the outline block must exist before the coherence map draws it, and frame opens the
// multiplot that the last line closes.
std::string cross_plot_script(const crossplot& p)
{
    std::vector<double> lo, hi;
    band_edges(p.periods, p.logaxis, lo, hi);
    const bool sig = p.surrogates > 0 && !p.levels.empty();
    // The fallback only gives alpha a value; without a significance test no panel reads it.
    const double level = sig ? p.levels.front() : 0.95;
    std::string s = script_head(p, lo, hi, level);
    bool hasoutline = false;
    if (sig)
        s += outline_block(p, lo, hi, level, hasoutline);
    const std::string cut = sig ? "p <= " + gpnum(1.0 - level) + " against red noise"
                                : "coherence >= 0.5; no significance test";
    s += frame(p, lo, hi, sig);
    s += coherence_map(p, sig, cut, hasoutline);
    s += mean_panel(p, sig, level);
    s += phase_map(p, sig, cut);
    s += "unset multiplot\n";
    return s;
}

} // namespace tolmarin
