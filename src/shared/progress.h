// The scan's progress bar: periods written and the time left, drawn on a
// terminal while the table is written. A plain record that the writing
// thread brings up to date, period by period.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "periods/work.h"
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
    // With two passes (significance, then the table's data), the pass's
    // name before its count, and the work of the passes still to come, in
    // the units of cum, so that the time left is the whole run's.
    std::string label;
    double after = 0.0;
    // The pace (seconds per unit of work) that the pass before measured, 0
    // for none: until this pass has done a share priorshare of its own work,
    // its pace is taken as partly that one, since its first periods (the
    // shortest, and the threads starting) tell little.
    double prior = 0.0;
};
constexpr double priorshare = 0.25;

// The pace of a bar's pass when it ended spent seconds after it began.
double pace_of(const progress& b, double spent);

// The two bars of a scan with surrogates: the significance pass's, whose
// time left counts the data pass to come, and the data pass's.
progress sig_progress(const scanwork& w, std::FILE* f, bool shown);
progress data_progress(const scanwork& w, std::FILE* f, bool shown);

// The time left that a bar shows, in seconds: the work still to do at the
// pace of the work done, spent seconds after the bar began; -1 before any
// work is done.
double time_left(const progress& b, int done, double spent);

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
