// The gnuplot script of tolmarin-cross: the coherence map (time on x,
// period on y) with the outline of the cells significant at the first level,
// beside it each period's mean coherence against period (with its
// threshold), and beneath it the phase difference in a cyclic colour map,
// shown where the coherence is significant (without surrogates: where it is
// at least 0.5). Untested cells are left blank.
#pragma once

#include <string>
#include <vector>

#include "coherence/coherence.h"

namespace tolmarin {

struct crossplot {
    std::string tsv, periodstsv;    // the tables' file names, without folder
    std::string series_a, series_b; // as given
    std::vector<float> periods;
    bool logaxis = true;
    float wfac = 3.0f;
    taper shape = taper::hann;
    bool weighted = true;
    double smooth = 3.0;
    double dt = 1.0;                // the evaluation grid's step
    double t0 = 0.0;                // its first time
    long long times = 0;            // its times (0: no grid)
    bool anycell = false;           // some cell is tested
    int surrogates = 0;
    std::vector<double> levels;
    // Per period: the cells' times and p-values (for the outline), the mean
    // coherence's threshold at the first level.
    std::vector<std::vector<float>> time;
    std::vector<std::vector<double>> p_value;
    double origin = 0.0;     // --origin's T0, added to every time the script holds
    std::string timeunit;    // --time-unit U, on the time and period axes
    bool detrend = false;    // --detrend linear, said in the title
};

// The script, LF line ends; it finds the tables in its own folder.
std::string cross_plot_script(const crossplot& p);

} // namespace tolmarin
