// The gnuplot script of a scan.
#include "scan/plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "elem/logexp.h"
#include "output/result.h"
#include "scan/grid.h"
#include "scan/options.h"
#include "scan/tsv.h"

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
    if (t.size() < 2)
        return "";
    std::string s = "set ytics (";
    for (std::size_t i = 0; i < t.size(); ++i)
        s += (i ? ", " : "") + num(t[i]);
    return s + ")\n";
}

// The commands that draw one map: a box per row, time across and the
// period's band up, coloured by the value colour (a column or an
// expression); the band counter starts again for each map.
std::string mapplot(const std::string& colour)
{
    return "k = 0; lastp = -1\n"
           "plot table using ($2):($1):($2-dx):($2+dx):(plo[band($1)]):(phi[k] + over * (phi[k] - plo[k])):" +
           colour + " with boxxy fc palette notitle\n";
}

using span_t = std::pair<double, double>;

// The time spans of the significant windows of one period, runs of
// neighbours joined.
std::vector<span_t> sig_spans(const sigperiod& sp, double level, double half)
{
    std::vector<span_t> out;
    const std::size_t n = sp.time.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (!significant(sp.p_value[k], level))
            continue;
        const double t = sp.time[k];
        const double a = k > 0 ? 0.5 * (double(sp.time[k - 1]) + t) : t - half;
        const double b = k + 1 < n ? 0.5 * (t + double(sp.time[k + 1])) : t + half;
        if (!out.empty() && out.back().second >= a)
            out.back().second = std::max(out.back().second, b);
        else
            out.push_back({a, b});
    }
    return out;
}

// The time covered by one of a and b but not by both, as spans.
std::vector<span_t> either_not_both(const std::vector<span_t>& a, const std::vector<span_t>& b)
{
    std::vector<std::pair<double, int>> ends;  // time, which set (0 a, 1 b)
    for (const span_t& x : a) {
        ends.push_back({x.first, 0});
        ends.push_back({x.second, 0});
    }
    for (const span_t& x : b) {
        ends.push_back({x.first, 1});
        ends.push_back({x.second, 1});
    }
    std::sort(ends.begin(), ends.end());
    std::vector<span_t> out;
    bool in[2] = {false, false};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        in[ends[i].second] = !in[ends[i].second];
        if (i + 1 == ends.size() || in[0] == in[1] || ends[i + 1].first <= ends[i].first)
            continue;
        if (!out.empty() && out.back().second == ends[i].first)
            out.back().second = ends[i + 1].first;
        else
            out.push_back({ends[i].first, ends[i + 1].first});
    }
    return out;
}

} // namespace

std::vector<segment> sig_outline(const sigmap& m, double level, const std::vector<double>& lo,
                                 const std::vector<double>& hi, double halfstep)
{
    std::vector<segment> out;
    const std::size_t n = std::min(m.per.size(), lo.size());
    if (n == 0)
        return out;
    std::vector<span_t> below;  // the spans of the period beneath
    for (std::size_t i = 0; i <= n; ++i) {
        const std::vector<span_t> here =
            i < n ? sig_spans(m.per[i], level, halfstep)
                  : std::vector<span_t>{};
        const double edge = i < n ? lo[i] : hi[n - 1];
        for (const span_t& x : either_not_both(below, here))
            out.push_back({x.first, edge, x.second, edge});
        for (const span_t& x : here) {
            out.push_back({x.first, lo[i], x.first, hi[i]});
            out.push_back({x.second, lo[i], x.second, hi[i]});
        }
        below = here;
    }
    return out;
}

std::string gp_quote(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "''";
        else if (c == '\n' || c == '\r')
            r += ' ';
        else
            r += c;
    }
    return r + "'";
}

namespace {

// A number for a gnuplot expression: NaN in gnuplot's own spelling.
std::string gpnum(double v)
{
    return std::isnan(v) ? std::string("NaN") : num(v);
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
           (p.weighted ? "weighted" : "tolmarin") + ", " + gap;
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
    // Boxes overlap their neighbours a little (later ones are drawn on top),
    // so that antialiased edges leave no seams between them.
    s += "dx = " + num(p.halfstep * 1.5) + "\n";
    s += "over = 0.3\n";
    s += "wrap(ph) = ph - 360.0 * floor(ph / 360.0)\n";
    s += "frac = " + num(p.phasefraction) + "\n";
    return s;
}

} // namespace

namespace {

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
    s += "set xlabel 'Amplitude'\n";
    s += "unset ylabel\n";
    s += "set format y ''\n";
    s += "set grid y\n";
    if (top) {
        // The ranges given: stats would keep only the values inside the
        // period axis' range otherwise, and amplitudes below the shortest
        // period would leave it nothing.
        s += "stats [*:*] [*:*] pertable using 6 nooutput\n";
        s += "half = STATS_max > 0 ? STATS_max / 2.0 : 1.0\n";
        s += "e = 10.0 ** floor(log10(half))\n";
        s += "set xtics 0, (half / e >= 5 ? 5 * e : half / e >= 2 ? 2 * e : e)\n";
        s += "set xrange [0:STATS_max > 0 ? 1.05 * STATS_max : 1.0]\n";
    } else {
        s += "set xrange [0:1]\n";
    }
    s += "plot pertable using 6:1 with linespoints lw 2 pt 7 ps 0.4 lc rgb '#30123b' notitle";
    if (sig)
        s += ", pertable using 6:(gsig[int(column(0)) + 1] ? column(1) : NaN) with points pt 7"
             " ps 1.1 lc rgb '#e4460a' notitle";
    s += "\n";
    s += "unset grid\n";
    s += "set format y '% h'\n";
    s += "set ylabel 'Period'\n";
    s += "set xtics autofreq\n";
    s += "set xrange [*:*]\n";

    return s;
}

// The phase map, masked by significance when sig, else by amplitude.
std::string phase_panel(const plotinfo& p, bool sig, const std::string& pcut)
{
    std::string s;
    // The phase map, below the amplitude map and as wide.
    s += margins(0.08, 0.66, 0.07, 0.42);
    s += "set xlabel 'Time'\n";
    s += "set autoscale xfix\n";
    s += "set title " +
         gp_quote(sig ? "Phase, time zero as reference (where " + pcut + " against red noise)"
                      : "Phase, time zero as reference (where amplitude >= " +
                            percent(p.phasefraction) + "% of the period's largest)") +
         " noenhanced\n";
    s += "set cblabel 'Phase of A sin(2 pi t / P + phase), degrees mod 360' noenhanced\n";
    s += "set cbrange [0:360]\n";
    s += "set cbtics 90\n";
    s += "set palette model HSV defined (0 0 0.8 0.95, 1 1 0.8 0.95)\n";
    s += mapplot(sig ? "(column(10) <= alpha ? wrap(column(4)) : NaN)"
                     : "(column(3) >= frac * amax[k] ? wrap(column(4)) : NaN)");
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
    if (sig)
        s += sig_head(p, lo, hi);
    s += "set datafile separator \"\\t\"\n";
    s += "set datafile columnheaders\n";
    s += "set style fill solid noborder\n";
    s += "set multiplot title " + gp_quote(p.series + ": " + settings_of(p)) +
         (sig ? " . \"\\n\" . " + gp_quote(sig_of(p)) : std::string()) + " noenhanced\n";
    s += "set ylabel 'Period'\n";
    if (p.logaxis && n > 0) {
        s += "set logscale y\n";
        s += logtics(lo[0], hi[n - 1]);
    }
    s += "set yrange [" + num(n > 0 ? lo[0] : 1.0) + ":" + num(n > 0 ? hi[n - 1] : 2.0) + "]\n";

    // The amplitude map, top left.
    s += margins(0.08, 0.66, 0.56, 0.91);
    s += "set xlabel 'Time'\n";
    s += "set autoscale xfix\n";
    if (top) {
        s += "set title " +
             gp_quote("Amplitude (colour scale to " + fnum(p.colourtop) + ", the " +
                      percent(p.quantile) + "th percentile)" +
                      (sig ? "; white outline: " + pcut : "")) +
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
        std::string m = mapplot("3");
        m.pop_back();
        s += "if (hasoutline) {\n" + m +
             ", $outline using 1:2 with lines lw 1.5 lc rgb 'white' notitle\n} else {\n" +
             mapplot("3") + "}\n";
    } else {
        s += mapplot("3");
    }

    s += side_panel(p, top, sig);
    s += phase_panel(p, sig, pcut);
    s += "unset multiplot\n";
    return s;
}

} // namespace tolmarin
