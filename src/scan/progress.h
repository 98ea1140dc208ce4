// The scan's progress bar: periods written and the time left, drawn on a
// terminal while the table is written. A plain record that the writing
// thread brings up to date, period by period.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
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

// The model of a scan's work, each pass's counted in units that make the
// passes comparable: about a nanosecond of a run on all 15 cores of the
// machine where the constants were fitted to timed runs of both passes
// (bench/progress_bench.cpp prints how well the model foretells a run).
//
// The table's data pass: sweepwork at datacost per unit.
constexpr double datacost = 0.6;
// The significance pass works on K + 1 columns (the data and K
// surrogates) in blocks of 16. With tolmarin's fit, the rectangular taper
// slides sums from window to window and the raised cosine slides the sums
// of an expansion whose terms grow with the log of the window's points,
// so a period costs about its windows times the columns, with a share per
// window that shrinks as windows grow (the work of a task spread over
// more points); every other taper and the weighted fit take the product
// of each window's functionals with every column: its points.
double sigwork(const series& s, float winwidth, int surrogates, int iwin, bool weighted);
// Making the K surrogates, before the first period: a few operations per
// point and column.
double surrogatework(const series& s, int surrogates);
constexpr double slidecost = 1.2, expandcost = 0.4, productcost = 0.02, makecost = 5.0;
// A window's fixed share in the sliding sums, in points of its own.
constexpr double slidewindow = 32.0;

// The work of both passes of a scan with surrogates, period by period:
// sig[k] and data[k] for period k, sig[0] also holding surrogatework.
struct scanwork {
    std::vector<double> sig, data;
};
scanwork scan_work(const std::vector<float>& periods, const series& s, float wfac,
                   int surrogates, int iwin, bool weighted);

// The two bars of a scan with surrogates: the significance pass's, whose
// time left counts the data pass to come, and the data pass's.
progress sig_progress(const scanwork& w, std::FILE* f, bool shown);
progress data_progress(const scanwork& w, std::FILE* f, bool shown);

// The time left that a bar shows, in seconds: the work still to do at the
// pace of the work done, spent seconds after the bar began; -1 before any
// work is done.
double time_left(const progress& b, int done, double spent);

// The fraction of a scan done after period i of the significance pass
// (when there are surrogates) or of the data pass, by the same model; 1 at
// the end. Counts nothing when not wanted (every fraction then 1).
class progressshare {
public:
    progressshare(const std::vector<float>& periods, const series& s, float wfac,
                  int surrogates, int iwin, bool weighted, bool wanted);
    double sig_done(std::size_t i) const;
    double data_done(std::size_t i) const;

private:
    std::vector<double> sig, data;  // summed from the first period on
    double all = 0.0;
};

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
