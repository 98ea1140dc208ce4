// The side panel of the scan's plot script: each period's mean amplitude
// beside the amplitude map, on the same period axis.
#include "scan/plotpanels.h"

#include "scan/options.h"
#include "scan/plotwords.h"
#include "shared/outline.h"

namespace tolmarin {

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

} // namespace

// Beside the amplitude map, on the same period axis: each period's mean
// amplitude, the periods above their global threshold marked when sig.
std::string side_panel(const plotinfo& p, bool top, bool sig)
{
    std::string s;
    // Beside it, on the same period axis: each period's mean amplitude.
    // Two or three round ticks on its narrow amplitude axis.
    s += margins(0.80, 0.97, 0.56, 0.86);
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

} // namespace tolmarin
