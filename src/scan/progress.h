// The scan's progress bar: periods written and the time left, drawn on a
// terminal while the table is written. A plain record that the writing
// thread brings up to date, period by period.
#pragma once

#include <chrono>
#include <cstdio>
#include <vector>

#include "series/series.h"

namespace tolmarin {

struct progress {
    bool shown = false;          // drawn at all (the program: stderr is a terminal)
    std::FILE* f = nullptr;      // where it is drawn
    std::vector<double> cum;     // the periods' work summed, from 0 (cum[k]: the first k)
    std::chrono::steady_clock::time_point start, last;  // of the scan, of the last drawing
    std::chrono::milliseconds every{200};  // least time between drawings before the end
    int done = 0;                // periods written, of total
    int total = 0;
    bool drawn = false;          // the bar stands on its line
};

// The work of one period's sweep on s with windows winwidth wide, in the
// cost of one point of a window's fit: the points of all its windows added
// up (point-windows), found by the sweep's window rule, and for each window
// its fixed cost (the Nyquist test, the taper's shape, the solution, the
// phase and the row's text), which costs about what windowcost points do.
// A window's points grow with the period, its windows shrink in number.
double sweepwork(const series& s, float winwidth);

// Measured on 25,000 points, periods of 5 to 5,000: 0.5 us a window against
// 3 to 5 ns a point.
constexpr double windowcost = 128.0;

// A bar for the grid periods of a scan of s with windows wfac periods wide,
// started now. The time left is estimated from the work of the periods
// written against all of it (sweepwork), not from their number or length;
// the work is counted only when the bar is shown.
progress make_progress(const std::vector<float>& periods, const series& s, float wfac,
                       std::FILE* f, bool shown);

// Records that done periods of total are written, and draws the bar when it
// is shown and a drawing is due (always for the last period).
void tick(progress& b, int done, int total);

// Clears the bar's line, if it was drawn.
void clear_progress(progress& b);

} // namespace tolmarin
