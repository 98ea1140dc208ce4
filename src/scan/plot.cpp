// The gnuplot script of a scan.
#include "scan/plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "elem/logexp.h"
#include "output/result.h"
#include "periods/grid.h"
#include "scan/options.h"
#include "scan/plotpanels.h"
#include "scan/plotwords.h"
#include "shared/tsv.h"

namespace tolmarin {

std::vector<std::pair<double, double>> map_marks(const sigmap& m,
                                                 const std::vector<float>& periods)
{
    std::vector<std::pair<double, double>> out;
    const std::size_t nlev = m.levels.size();
    for (std::size_t i = 0; i < m.per.size() && i < periods.size() && nlev > 0; ++i) {
        const sigperiod& sp = m.per[i];
        for (std::size_t k = 0; k < sp.time.size() && k * nlev < sp.above_map.size(); ++k)
            if (sp.above_map[k * nlev])
                out.push_back({double(sp.time[k]), double(periods[i])});
    }
    return out;
}

namespace {

std::string settings_of(const plotinfo& p)
{
    const std::string gap = std::isinf(p.maxgap) ? std::string("no gap test")
                                                 : "max gap " + gpnum(p.maxgap) +
                                                       (p.maxgap == 1.0 ? " period" : " periods");
    return "wfac " + fnum(p.wfac) + ", taper " + std::to_string(static_cast<int>(p.shape)) +
           " (" + std::string(taper_name(p.shape)) + "), phases " +
           (p.unwrap ? "unwrapped" : "not unwrapped") + ", fit " +
           (p.weighted ? "weighted" : "tolmarin") + ", " + gap +
           (p.detrended ? ", linear trend removed" : "");
}

// What the significance was tested against, for the titles.
std::string sig_of(const plotinfo& p)
{
    if (!p.sig)
        return "";
    const sigmap& m = *p.sig;
    char tau[40];
    const auto r = std::to_chars(tau, tau + sizeof tau, m.tau, std::chars_format::general, 6);
    return "red noise: tau = " + std::string(tau, r.ptr) +
           (m.estimated ? " (estimated)" : " (given)") + ", " + std::to_string(m.surrogates) +
           " surrogates, seed " + std::to_string(m.seed) +
           (m.null == null_kind::bootstrap ? ", bootstrap null" : "");
}

// The map-wide test's marks as a data block (drawn when it holds one), and
// each period's threshold of
// its mean amplitude at the first level (mthr, NaN where there is none)
// with the largest of them (mtop, 0 when none is finite).
std::string map_head(const plotinfo& p)
{
    const sigmap& m = *p.sig;
    const std::vector<std::pair<double, double>> marks = map_marks(m, p.periods);
    std::string s = "$mapmarks << EOD\ntime\tperiod\n";
    for (const auto& [t, per] : marks)
        s += num(t) + "\t" + num(per) + "\n";
    s += "EOD\n";
    const std::size_t n = p.periods.size();
    s += "array mthr[" + std::to_string(n > 0 ? n : 1) + "]\n";
    double top = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = i < m.per.size() && !m.per[i].mean_threshold.empty()
                             ? m.per[i].mean_threshold.front()
                             : NAN;
        if (std::isfinite(v))
            top = std::max(top, v);
        s += "mthr[" + std::to_string(i + 1) + "] = " + (std::isfinite(v) ? num(v) : "NaN") + "\n";
    }
    s += "mtop = " + num(top) + "\n";
    return s;
}

// The significance's part of the head: the outline as a data block, each
// period's mark of a window above its global threshold, the p-value bound.
std::string sig_head(const plotinfo& p, const std::vector<double>& lo,
                     const std::vector<double>& hi)
{
    const sigmap& m = *p.sig;
    const double level = m.levels.front();
    std::string s = "alpha = " + num((1.0 - level) * (1.0 + 1e-9)) + "\n";
    const std::size_t n = p.periods.size();
    s += "array gsig[" + std::to_string(n > 0 ? n : 1) + "]\n";
    const std::size_t nlev = m.levels.size();
    for (std::size_t i = 0; i < n && i < m.per.size(); ++i) {
        const sigperiod& sp = m.per[i];
        bool any = false;
        for (std::size_t k = 0; k < sp.time.size() && !any; ++k)
            any = sp.above[k * nlev] != 0;
        s += "gsig[" + std::to_string(i + 1) + "] = " + (any ? "1" : "0") + "\n";
    }
    const std::vector<segment> seg = sig_outline(m, level, lo, hi, p.halfstep);
    s += "hasoutline = " + std::string(seg.empty() ? "0" : "1") + "\n";
    s += "$outline << EOD\ntime\tperiod\n";
    for (const segment& g : seg)
        s += tnum(g.t0, p.origin) + "\t" + num(g.p0) + "\n" + tnum(g.t1, p.origin) + "\t" +
             num(g.p1) + "\n\n";
    s += "EOD\n";
    s += map_head(p);
    return s;
}

// The head: what the script draws, where it finds its tables, the bands of
// the period axis and each period's largest amplitude.
std::string head(const plotinfo& p, const std::vector<double>& lo, const std::vector<double>& hi)
{
    const std::size_t n = p.periods.size();
    const std::string grid = n == 0 ? std::string("no period")
                                    : std::to_string(n) + (n == 1 ? " period, " : " periods, ") +
                                          fnum(p.periods.front()) +
                                          (n == 1 ? "" : " to " + fnum(p.periods.back()));
    std::string s;
    s += "# tolmarin-scan " + std::string(TOLMARIN_VERSION) + ": amplitude and phase maps of " +
         p.series + "\n";
    s += "# " + grid + (p.logaxis ? " (log axis)" : " (linear axis)") + "; " + settings_of(p) +
         "\n";
    s += "# The tables " + p.tsv + " and " + p.periodstsv +
         " are read from the folder of this script.\n";
    if (!p.tsvdigest.empty())
        s += "# They are this script's when their SHA-256 digests are these (in that folder:\n"
             "#   sed -n 's/^# sha256 //p' NAME.plt | sha256sum -c):\n"
             "# sha256 " + p.tsvdigest + "  " + p.tsv + "\n# sha256 " + p.perdigest + "  " +
             p.periodstsv + "\n";
    s += "# Show the maps with: gnuplot -p NAME.plt, or draw a picture with:\n";
    s += "#   gnuplot -e \"set terminal pngcairo size 900,900; set output 'maps.png'\" NAME.plt\n";
    s += "# (gnuplot's plain png terminal keeps the first palette for both maps.)\n";
    s += "here = exists(\"ARG0\") ? ARG0 : \"\"\n";
    s += "cut = strlen(here)\n";
    s += "while (cut > 0 && here[cut:cut] ne \"/\") { cut = cut - 1 }\n";
    s += "folder = cut > 0 ? here[1:cut] : \"\"\n";
    s += "table = folder . " + gp_quote(p.tsv) + "\n";
    s += "pertable = folder . " + gp_quote(p.periodstsv) + "\n";
    // Each period's band on the period axis, found through the period's
    // place in the grid: rows come in grid order, one run of rows per period.
    const std::string len = std::to_string(n > 0 ? n : 1);
    s += "array plo[" + len + "]\narray phi[" + len + "]\narray amax[" + len + "]\n";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string at = "[" + std::to_string(i + 1) + "]";
        s += "plo" + at + " = " + num(lo[i]) + "; phi" + at + " = " + num(hi[i]) + "; amax" + at +
             " = " + gpnum(i < p.ampmax.size() ? double(p.ampmax[i]) : NAN) + "\n";
    }
    s += "band(p) = (p != lastp ? (k = k + 1, lastp = p) : 0, k)\n";
    s += boxes_head(p.halfstep);
    s += "wrap(ph) = ph - 360.0 * floor(ph / 360.0)\n";
    s += "frac = " + num(p.phasefraction) + "\n";
    return s;
}

// The check that the tables are the ones this script was written with:
// gnuplot counts each table's rows and sums a column, and a table that
// another run wrote (as a run stopped between the renames of its files
// leaves) ends the script with an error before anything is drawn.
std::string table_check(const plotinfo& p)
{
    if (p.tsvcheck.empty() && p.percheck.empty())
        return "";
    std::string s = "# A table of another run (left by a run stopped between the renames of its\n"
                    "# files) is refused before anything is drawn.\n";
    s += "notours(f) = sprintf(\"%s is not the table of this plot script: another run wrote it"
         " (run tolmarin-scan again)\", f)\n";
    const auto one = [&](const char* var, const plotinfo::tablecheck& c) {
        if (c.rows <= 0)
            return;
        const int col = c.n > 0 ? c.col : 1;
        s += "stats [*:*] [*:*] " + std::string(var) + " using " + std::to_string(col) +
             " nooutput\n";
        std::string cond = "STATS_records + STATS_invalid != " + std::to_string(c.rows);
        if (c.n > 0) {
            char sum[40];
            const auto r = std::to_chars(sum, sum + sizeof sum, c.sum);
            const std::string v(sum, r.ptr);
            cond += " || STATS_records != " + std::to_string(c.n) + " || abs(STATS_sum - (" + v +
                    ")) > 1e-9 * abs(" + v + ")";
        }
        s += "if (" + cond + ") { exit error notours(" + var + ") }\n";
    };
    for (const plotinfo::tablecheck& c : p.tsvcheck)
        one("table", c);
    for (const plotinfo::tablecheck& c : p.percheck)
        one("pertable", c);
    return s;
}

} // namespace

std::string plot_script(const plotinfo& p)
{
    const std::size_t n = p.periods.size();
    std::vector<double> lo, hi;
    band_edges(p.periods, p.logaxis, lo, hi);
    const bool top = std::isfinite(p.colourtop) && p.colourtop > 0.0f;

    std::string s = head(p, lo, hi);
    const bool sig = p.sig && !p.sig->levels.empty();
    const std::string pcut = sig ? "p <= " + num(1.0 - p.sig->levels.front()) : "";
    const bool marks = sig && !map_marks(*p.sig, p.periods).empty();
    if (sig)
        s += sig_head(p, lo, hi);
    s += "set datafile separator \"\\t\"\n";
    s += "set datafile columnheaders\n";
    s += table_check(p);
    s += "set style fill solid noborder\n";
    // The series by its file's name: its folder says nothing of the map.
    const std::string named = std::filesystem::path(p.series).filename().string();
    s += "set multiplot title " + gp_quote(named + ": " + settings_of(p)) +
         (sig ? " . \"\\n\" . " + gp_quote(sig_of(p)) : std::string()) + " noenhanced\n";
    s += "set ylabel " + gp_quote(unit_label("Period", p.timeunit)) + " noenhanced\n";
    if (p.logaxis && n > 0) {
        s += "set logscale y\n";
        s += logtics(lo[0], hi[n - 1]);
    }
    s += "set yrange [" + num(n > 0 ? lo[0] : 1.0) + ":" + num(n > 0 ? hi[n - 1] : 2.0) + "]\n";

    // The amplitude map, top left.
    s += margins(0.08, 0.66, 0.56, 0.86);
    s += time_label(p);
    s += "set autoscale xfix\n";
    if (top) {
        // The significance's marks on a line of their own, so that the
        // title stays within the map's width.
        s += "set title " +
             gp_quote("Amplitude (colour scale to " + fnum(p.colourtop) + ", the " +
                      percent(p.quantile) + "th percentile)") +
             (sig ? " . \"\\n\" . " +
                        gp_quote("white outline: " + pcut + (marks ? "; dots: map-wide" : ""))
                  : std::string()) +
             " noenhanced\n";
        s += "set cbrange [0:" + num(p.colourtop) + "]\n";
    } else {
        s += "set title 'Amplitude (no fitted window)'\n";
    }
    s += "set cblabel " +
         gp_quote(top ? "Amplitude (larger ones in the top colour)" : "Amplitude") + "\n";
    s += "set palette defined (0 '#30123b', 1 '#4686fb', 2 '#1ae4b6', 3 '#a2fc3c', "
         "4 '#faba39', 5 '#e4460a', 6 '#7a0403')\n";
    if (sig) {
        std::string m = mapplot("val(3)");
        m.pop_back();
        s += "if (hasoutline) {\n" + m +
             ", $outline using 1:2 with lines lw 1 lc rgb '#30ffffff' notitle" +
             map_marks_plot(marks) + "\n} else {\n" + m + map_marks_plot(marks) + "\n}\n";
    } else {
        s += mapplot("val(3)");
    }

    // The phase map below keeps the amplitude map's time axis.
    s += "tmin = GPVAL_X_MIN; tmax = GPVAL_X_MAX\n";
    s += side_panel(p, top, sig);
    s += phase_panel(p, sig, pcut);
    s += "unset multiplot\n";
    return s;
}

} // namespace tolmarin
