// The scan's plot script: a gnuplot script that reads the tables and draws
// the amplitude map (time on x, period on y, amplitude as colour) with the
// mean amplitude of each period beside it, on the same period axis, above
// the phase map (phase modulo 360 degrees, a cyclic palette, shown only
// where the amplitude is a good part of its period's largest). Skipped
// windows are left blank.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "periods/significance.h"
#include "shared/outline.h"

namespace tolmarin {

struct plotinfo {
    std::string tsv;             // the table's file name, without its folder
    std::string periodstsv;      // the per-period table's, likewise
    std::string series;          // the series file, as given
    std::vector<float> periods;  // the grid
    bool logaxis = true;         // period axis logarithmic
    float wfac = 3.0f;
    taper shape = taper::hann;
    bool unwrap = true;
    bool weighted = false;       // the fit
    double maxgap = 1.0;         // the gap test's limit, in periods
    double halfstep = 0.5;       // half the mean spacing of the series' times
    // The amplitude map's colour scale runs from 0 to colourtop, the
    // quantile's amplitude (NaN: the scale is left to gnuplot).
    double quantile = 0.99;
    float colourtop = 0.0f;
    // The phase map shows a window's phase where its amplitude is at least
    // phasefraction times ampmax of its period (one per period of the grid;
    // NaN for a period without a fitted window).
    double phasefraction = 0.5;
    std::vector<float> ampmax;
    // With the significance of the same grid: tau in the title, the outline
    // of the windows significant at the first level on the amplitude map,
    // the periods with a window above their global threshold marked beside
    // it, and the phase shown only where significant.
    const sigmap* sig = nullptr;
    // The identity of the two tables this script belongs to: their SHA-256
    // digests, named in its head (empty: none), and what gnuplot checks
    // before it draws, so that a table of another run is refused: each
    // table's rows and, of a column (from 1; 0: none), the count of its
    // finite cells and their sum, as gnuplot's stats finds them.
    std::string tsvdigest, perdigest;
    struct tablecheck {
        long long rows = -1;  // -1: no check
        int col = 0;
        long long n = 0;
        double sum = 0.0;
    };
    std::vector<tablecheck> tsvcheck, percheck;
    // The least-squares line was removed from the values first (said in
    // the title).
    bool detrended = false;
    // --origin's T0, added to the times of the windows that the script
    // holds itself (the tables' times have it already); 0 for none.
    double origin = 0.0;
    // --time-unit's U, on the time and period axes; empty for none.
    std::string timeunit;
};

// The windows above the map-wide threshold at the first level, marked on
// the amplitude map: each one's centre time and period.
std::vector<std::pair<double, double>> map_marks(const sigmap& m,
                                                 const std::vector<float>& periods);

// The script, LF line ends. It finds the tables in its own folder
// (gnuplot's ARG0), or in the working directory when it is read from
// standard input.
std::string plot_script(const plotinfo& p);

} // namespace tolmarin
