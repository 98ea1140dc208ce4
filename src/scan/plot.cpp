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
#include "shared/tsv.h"

namespace tolmarin {

namespace {

std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// A time of the map: with an origin, t + origin as the shortest text that
// reads back as the same double; else as num writes it.
std::string tnum(double t, double origin)
{
    if (origin == 0.0)
        return num(t);
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, t + origin);
    return std::string(buf, r.ptr);
}

std::string fnum(float v)
{
    std::string s;
    add_tsvnum(s, v);
    return s;
}

// 10^e, the nearest double: exact products up to 10^22, one division below.
double tenpow(int e)
{
    double p = 1.0;
    for (int i = 0; i < (e < 0 ? -e : e); ++i)
        p *= 10.0;
    return e < 0 ? 1.0 / p : p;
}

// Tick marks for a log axis from lo to hi: 1, 2, 5 times the powers of ten,
// or more of them when those give fewer than four.
std::string logtics(double lo, double hi)
{
    static const double fine[] = {1, 1.5, 2, 3, 4, 5, 6, 7, 8, 9};
    static const double coarse[] = {1, 2, 5};
    std::vector<double> t;
    for (int pass = 0; pass < 2 && t.size() < 4; ++pass) {
        t.clear();
        const double* m = pass == 0 ? coarse : fine;
        const int nm = pass == 0 ? 3 : 10;
        const double ln10 = dlog(10.0);
        const int elo = static_cast<int>(std::floor(dlog(lo) / ln10));
        const double ehi = dlog(hi) / ln10 + 1.0;
        for (int e = elo; e <= ehi; ++e)
            for (int i = 0; i < nm; ++i) {
                const double v = m[i] * tenpow(e);
                if (v >= lo && v <= hi)
                    t.push_back(v);
            }
    }
    // At most about eight ticks, evenly in log period, so that the labels of
    // a short range (8, 9, 10 at its top) do not run together.
    if (t.size() > 8) {
        const double gap = (dlog(hi) - dlog(lo)) / 8.0;
        std::vector<double> kept{t.front()};
        for (std::size_t i = 1; i < t.size(); ++i)
            if (dlog(t[i]) - dlog(kept.back()) >= gap)
                kept.push_back(t[i]);
        t = std::move(kept);
    }
    if (t.size() < 2)
        return "";
    std::string s = "set ytics (";
    for (std::size_t i = 0; i < t.size(); ++i)
        s += (i ? ", " : "") + num(t[i]);
    return s + ")\n";
}

// Skipped windows on the maps, distinct from data and from the white where
// a period has no window at all.
const std::string skippedgrey = "#c8c8c8";

// One layer of a map: a box per window, across its own time (win, in the
// head) and up its period's band, coloured by the value colour (an
// expression of the row's columns and of kr, the row's band; NaN draws
// nothing) from the palette, or
// in rgb when given; then the box of the last window, which no row after
// it draws (winend).
std::string maplayer(const std::string& colour, const std::string& rgb = {})
{
    const std::string box = ":(bk > 0 ? plo[bk] : NaN):(bx0):(bx1):(bk > 0 ? plo[bk] : NaN)"
                            ":(bk > 0 ? phi[bk] + over * (phi[bk] - plo[bk]) : NaN)";
    const std::string style = rgb.empty() ? ":(bc) with boxxy fc palette notitle"
                                          : " with boxxy fc rgb '" + rgb + "' notitle";
    return "table using (kr = ($1 != lastp ? k + 1 : k), win($1, $2, " + colour + "))" + box + style + ", table every ::0::0 using (winend(0))" +
           box + style;
}

// The commands that draw one map: its skipped windows in grey, then its
// fitted ones coloured by colour.
std::string mapplot(const std::string& colour)
{
    return "plot " + maplayer("(column(6) == 0 ? 1 : NaN)", skippedgrey) + ", " +
           maplayer(colour) + "\n";
}


// The box of each window, from halfway to the window before it to halfway
// to the one after it (the first and last of a period mirror their one
// neighbour's half; a period of one window takes halfstep each side), on
// its period's band. gnuplot reads a row at a time, so each row draws the
// box of the window before it: win(p, t, c) takes the row's period, time
// and colour value, sets bx0, bx1, bc and bk (the band) for the window
// before, and keeps the row's for the next; winend, after the last row,
// sets the last window's and starts afresh. Boxes overlap the next one by
// seam of their spacing and the band above by over (later ones are drawn
// on top), so that antialiased edges leave no seams between them. Values
// are read with val, which gives NaN for the tables' NaN. A box
// not drawn has no coordinates at all (hide), lest it widen the time axis.
std::string boxes_head(double halfstep)
{
    return "dx = " + num(halfstep) + "\n"
           "seam = 0.25\n"
           "over = 0.3\n"
           "pt = 0; ppt = 0; pc = NaN; pk = 0; pv = 0; k = 0; lastp = -1\n"
           "hide(x) = (x == x ? 0 : (bx0 = NaN, bx1 = NaN), x)\n"
           // A NaN read with column() makes gnuplot drop its whole row, and
           // with it the box of the window before.
           "val(i) = strcol(i) eq 'NaN' ? NaN : column(i)\n"
           "win(p, t, c) = (nw = (p != lastp), "
           "bx1 = nw ? (pv ? pt + (pt - ppt) / 2 : pt + dx) : (pt + t) / 2 + seam * (t - pt), "
           "bx0 = pv ? (ppt + pt) / 2 : pt - (nw ? bx1 - pt : (t - pt) / 2), "
           "bc = pc, bk = pk, bx = (pk > 0 && pc == pc) ? pt : NaN, "
           "pv = (!nw && pk > 0), ppt = pt, pt = t, pc = c, "
           "(nw ? (k = k + 1, lastp = p) : 0), pk = k, hide(bx))\n"
           "winend(x) = (bx1 = pv ? pt + (pt - ppt) / 2 : pt + dx, "
           "bx0 = pv ? (ppt + pt) / 2 : pt - dx, bc = pc, bk = pk, "
           "bx = (pk > 0 && pc == pc) ? pt : NaN, "
           "k = 0, lastp = -1, pk = 0, pv = 0, pc = NaN, hide(bx))\n";
}

} // namespace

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

// A number for a gnuplot expression: NaN in gnuplot's own spelling.
std::string gpnum(double v)
{
    return std::isnan(v) ? std::string("NaN") : num(v);
}

// An axis' name with the series' time unit when one was given.
std::string unit_label(const std::string& what, const std::string& unit)
{
    return unit.empty() ? what : what + " (" + unit + ")";
}

// The time axis of a map, with what its blanks mean.
std::string time_label(const plotinfo& p)
{
    return "set xlabel " + gp_quote(unit_label("Time", p.timeunit) +
                                    "; grey: windows skipped, white: no window") +
           " noenhanced\n";
}

std::string percent(double q)
{
    return num(q * 100.0);
}

// The frame of one panel, in fractions of the canvas.
std::string margins(double l, double r, double b, double t)
{
    return "set lmargin at screen " + num(l) + "; set rmargin at screen " + num(r) +
           "\nset bmargin at screen " + num(b) + "; set tmargin at screen " + num(t) + "\n";
}

std::string settings_of(const plotinfo& p)
{
    const std::string gap = std::isinf(p.maxgap) ? std::string("no gap test")
                                                 : "max gap " + gpnum(p.maxgap) +
                                                       (p.maxgap == 1.0 ? " period" : " periods");
    return "wfac " + fnum(p.wfac) + ", taper " + std::to_string(p.iwin) + " (" +
           std::string(taper_name(p.iwin)) + "), phases " +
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
           " surrogates, seed " + std::to_string(m.seed);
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

namespace {

// The side panel's threshold of the mean amplitude (dashed, through the
// periods that have one) and a ring around each period whose mean
// amplitude (column 6) lies above it.
std::string mean_threshold_plot()
{
    return ", pertable using (mthr[int(column(0)) + 1]):1 with lines dt 2 lw 1.5"
           " lc rgb '#555555' notitle"
           ", pertable using 6:(column(6) > mthr[int(column(0)) + 1] ? column(1) : NaN)"
           " with points pt 6 ps 1.6 lw 1.5 lc rgb '#000000' notitle";
}

// Beside the amplitude map, on the same period axis: each period's mean
// amplitude, the periods above their global threshold marked when sig.
std::string side_panel(const plotinfo& p, bool top, bool sig)
{
    std::string s;
    // Beside it, on the same period axis: each period's mean amplitude.
    // Two or three round ticks on its narrow amplitude axis.
    s += margins(0.80, 0.97, 0.56, 0.91);
    s += sig ? "set title 'Mean amplitude' . \"\\n\" . " +
                   gp_quote("red: above global " + level_text(p.sig->levels.front())) +
                   " noenhanced\n"
             : "set title 'Mean amplitude'\n";
    // The mean's threshold is said below the panel, its title has no room.
    s += sig ? "set xlabel 'Amplitude' . \"\\n\" . 'ring: above dashed line'\n"
             : "set xlabel 'Amplitude'\n";
    s += "unset ylabel\n";
    s += "set format y ''\n";
    s += "set grid y\n";
    if (top) {
        // The ranges given: stats would keep only the values inside the
        // period axis' range otherwise, and amplitudes below the shortest
        // period would leave it nothing.
        s += "stats [*:*] [*:*] pertable using 6 nooutput\n";
        // The smallest round step (1, 2 or 5 times a power of ten) of at
        // least 0.4 times the largest: two or three ticks, whose labels do
        // not run together on the narrow panel (with significance, the
        // largest of the means and of their thresholds).
        if (sig)
            s += "smax = STATS_max > mtop ? STATS_max : mtop\n";
        else
            s += "smax = STATS_max\n";
        s += "q = smax > 0 ? smax / 2.5 : 0.4\n";
        s += "e = 10.0 ** floor(log10(q))\n";
        s += "set xtics 0, (q / e <= 1 ? e : q / e <= 2 ? 2 * e : q / e <= 5 ? 5 * e : 10 * e)\n";
        s += "set xrange [0:smax > 0 ? 1.05 * smax : 1.0]\n";
    } else {
        s += "set xrange [0:1]\n";
    }
    s += "plot pertable using 6:1 with linespoints lw 2 pt 7 ps 0.4 lc rgb '#30123b' notitle";
    if (sig)
        s += ", pertable using 6:(gsig[int(column(0)) + 1] ? column(1) : NaN) with points pt 7"
             " ps 1.1 lc rgb '#e4460a' notitle";
    if (sig)
        s += mean_threshold_plot();
    s += "\n";
    s += "unset grid\n";
    s += "set format y '% h'\n";
    s += "set ylabel " + gp_quote(unit_label("Period", p.timeunit)) + " noenhanced\n";
    s += "set xtics autofreq\n";
    s += "set xrange [*:*]\n";

    return s;
}

// The marks of the windows above the map-wide threshold, drawn over the
// amplitude map when there is one.
std::string map_marks_plot(bool any)
{
    return any ? ", $mapmarks using 1:2 with points pt 7 ps 0.2 lc rgb '#000000' notitle"
               : "";
}

// The phase map, masked by significance when sig, else by amplitude.
std::string phase_panel(const plotinfo& p, bool sig, const std::string& pcut)
{
    std::string s;
    // The phase map, below the amplitude map and as wide.
    s += margins(0.08, 0.66, 0.07, 0.42);
    s += time_label(p);
    s += "set xrange [tmin:tmax]\n";
    s += "set title " +
         gp_quote(sig ? "Phase, time zero as reference (where " + pcut + " against red noise)"
                      : "Phase, time zero as reference (where amplitude >= " +
                            percent(p.phasefraction) + "% of the period's largest)") +
         " noenhanced\n";
    s += "set cblabel 'Phase of A sin(2 pi t / P + phase), degrees mod 360' noenhanced\n";
    s += "set cbrange [0:360]\n";
    s += "set cbtics 90\n";
    s += "set palette model HSV defined (0 0 0.8 0.95, 1 1 0.8 0.95)\n";
    s += mapplot(sig ? "(val(10) <= alpha ? wrap(val(4)) : NaN)"
                     : "(val(3) >= frac * amax[kr] ? wrap(val(4)) : NaN)");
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
    s += margins(0.08, 0.66, 0.56, 0.91);
    s += time_label(p);
    s += "set autoscale xfix\n";
    if (top) {
        s += "set title " +
             gp_quote("Amplitude (colour scale to " + fnum(p.colourtop) + ", the " +
                      percent(p.quantile) + "th percentile)" +
                      (sig ? "; white outline: " + pcut : "") +
                      (marks ? "; dots: map-wide" : "")) +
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
