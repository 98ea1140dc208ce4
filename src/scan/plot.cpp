// The gnuplot script of a scan.
#include "scan/plot.h"

#include <cmath>
#include <cstdio>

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

} // namespace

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

std::string plot_script(const plotinfo& p)
{
    const std::size_t n = p.periods.size();
    std::vector<double> lo, hi;
    band_edges(p.periods, p.logaxis, lo, hi);

    std::string grid = n == 0 ? std::string("no period")
                              : std::to_string(n) + (n == 1 ? " period, " : " periods, ") +
                                    fnum(p.periods.front()) +
                                    (n == 1 ? "" : " to " + fnum(p.periods.back()));
    std::string settings = "wfac " + fnum(p.wfac) + ", taper " + std::to_string(p.iwin) + " (" +
                           std::string(taper_name(p.iwin)) + "), phases " +
                           (p.unwrap ? "unwrapped" : "not unwrapped");
    std::string s;
    s += "# tolmarin-scan " + std::string(TOLMARIN_VERSION) + ": amplitude and phase maps of " +
         p.series + "\n";
    s += "# " + grid + (p.logaxis ? " (log axis)" : " (linear axis)") + "; " + settings + "\n";
    s += "# The table " + p.tsv + " is read from the folder of this script. Show the maps\n";
    s += "# with: gnuplot -p NAME.plt, or draw a picture with:\n";
    s += "#   gnuplot -e \"set terminal pngcairo size 900,900; set output 'maps.png'\" NAME.plt\n";
    s += "# (gnuplot's plain png terminal keeps the first palette for both maps.)\n";
    s += "here = exists(\"ARG0\") ? ARG0 : \"\"\n";
    s += "cut = strlen(here)\n";
    s += "while (cut > 0 && here[cut:cut] ne \"/\") { cut = cut - 1 }\n";
    s += "table = (cut > 0 ? here[1:cut] : \"\") . " + gp_quote(p.tsv) + "\n";
    // Each period's band on the period axis, found through the period's
    // place in the grid: rows come in grid order, one run of rows per period.
    s += "array plo[" + std::to_string(n > 0 ? n : 1) + "]\n";
    s += "array phi[" + std::to_string(n > 0 ? n : 1) + "]\n";
    for (std::size_t i = 0; i < n; ++i)
        s += "plo[" + std::to_string(i + 1) + "] = " + num(lo[i]) + "; phi[" +
             std::to_string(i + 1) + "] = " + num(hi[i]) + "\n";
    s += "band(p) = (p != lastp ? (k = k + 1, lastp = p) : 0, k)\n";
    // Boxes overlap their neighbours a little (later ones are drawn on top),
    // so that antialiased edges leave no seams between them.
    s += "dx = " + num(p.halfstep * 1.5) + "\n";
    s += "over = 0.3\n";
    s += "wrap(ph) = ph - 360.0 * floor(ph / 360.0)\n";
    s += "set datafile separator \"\\t\"\n";
    s += "set datafile columnheaders\n";
    s += "set style fill solid noborder\n";
    s += "set multiplot layout 2,1 title " + gp_quote(p.series + ": " + settings) +
         " noenhanced\n";
    s += "set xlabel 'Time'\n";
    s += "set ylabel 'Period'\n";
    if (p.logaxis && n > 0) {
        s += "set logscale y\n";
        s += logtics(lo[0], hi[n - 1]);
    }
    s += "set yrange [" + num(n > 0 ? lo[0] : 1.0) + ":" + num(n > 0 ? hi[n - 1] : 2.0) + "]\n";
    s += "set autoscale xfix\n";
    s += "set title 'Amplitude'\n";
    s += "set cblabel 'Amplitude'\n";
    s += "set palette defined (0 '#30123b', 1 '#4686fb', 2 '#1ae4b6', 3 '#a2fc3c', "
         "4 '#faba39', 5 '#e4460a', 6 '#7a0403')\n";
    s += mapplot("3");
    s += "set title 'Phase (degrees, modulo 360)'\n";
    s += "set cblabel 'Phase'\n";
    s += "set cbrange [0:360]\n";
    s += "set cbtics 90\n";
    s += "set palette model HSV defined (0 0 0.8 0.95, 1 1 0.8 0.95)\n";
    s += mapplot("(wrap($4))");
    s += "unset multiplot\n";
    return s;
}

} // namespace tolmarin
