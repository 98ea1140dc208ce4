// The maps of the scan's plot script: the period axis' ticks, the boxes of
// the windows on their periods' bands, the layers of a map and the phase map.
#include "scan/plotpanels.h"

#include <cmath>
#include <utility>
#include <vector>

#include "elem/logexp.h"
#include "scan/plotwords.h"
#include "shared/outline.h"

namespace tolmarin {

namespace {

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
    return "table using (kr = ($1 != lastp ? k + 1 : k), win($1, $2, " + colour + "))" + box +
           style + ", table every ::0::0 using (winend(0))" + box + style;
}

} // namespace

// The commands that draw one map: its skipped windows in grey, then its
// fitted ones coloured by colour.
std::string mapplot(const std::string& colour)
{
    return "plot " + maplayer("(column(6) == 0 ? 1 : NaN)", skippedgrey) + ", " + maplayer(colour) +
           "\n";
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
    return "dx = " + num(halfstep) +
           "\n"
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

// The marks of the windows above the map-wide threshold, drawn over the
// amplitude map when there is one.
std::string map_marks_plot(bool any)
{
    return any ? ", $mapmarks using 1:2 with points pt 7 ps 0.2 lc rgb '#000000' notitle" : "";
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

} // namespace tolmarin
