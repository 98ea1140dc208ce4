// The model of a scan's work, period by period: what a progress bar's
// time left and the library's progress fractions are reckoned with.
#pragma once

#include <cstddef>
#include <vector>

#include "series/series.h"

namespace tolmarin {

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
// The table's data pass: sweepwork at datacost per unit. With surrogates
// the significance pass fits the windows for its tests and the table takes
// them, so that the sweep's work counts in the significance pass and the
// data pass has the rows' text alone, rowcost points of a window's fit per
// window.
constexpr double datacost = 0.6;
constexpr double rowcost = 32.0;
// The significance pass works on K + 1 columns (the data and K
// surrogates) in blocks of 16. With either fit, the rectangular taper
// slides sums from window to window and the raised and the three-term
// cosine slide the sums of an expansion whose terms grow with the log of
// the window's points (the three-term cosine's two rates about tworates
// times the raised cosine's one), and the parabolic and triangular tapers
// slide moments (a few more sums than the rectangular taper's), so a
// period costs about its windows times the columns, with a share per
// window that shrinks as windows grow (the work of a task spread over more
// points); a window the sliding forms cannot serve takes the product of
// its functionals with every column: its points.
double sigwork(const series& s, float winwidth, int surrogates, taper shape, bool weighted);
// Making the K surrogates, before the first period: a few operations per
// point and column.
double surrogatework(const series& s, int surrogates);
constexpr double slidecost = 1.2, expandcost = 0.4, productcost = 0.02, makecost = 5.0;
// Measured (bench/engine_budget.py, K = 1,000): the three-term cosine's
// significance pass takes 1.6 to 1.7 times the raised cosine's CPU.
constexpr double tworates = 1.7;
// Measured likewise against the rectangular taper's pass: the parabola's
// moments take 1.3 times its CPU, the triangle's (twice the sums, over
// the window and over its part before the centre) 1.6 times.
constexpr double parabolarate = 1.3, trianglerate = 1.6;
// A window's fixed share in the sliding sums, in points of its own.
constexpr double slidewindow = 32.0;

// The work of both passes of a scan with surrogates, period by period:
// sig[k] and data[k] for period k, sig[0] also holding surrogatework.
struct scanwork {
    std::vector<double> sig, data;
};
scanwork scan_work(const std::vector<float>& periods, const series& s, float wfac,
                   int surrogates, taper shape, bool weighted);

// The fraction of a scan done after period i of the significance pass
// (when there are surrogates) or of the data pass, by the same model; 1 at
// the end. Counts nothing when not wanted (every fraction then 1).
class progressshare {
public:
    progressshare(const std::vector<float>& periods, const series& s, float wfac,
                  int surrogates, taper shape, bool weighted, bool wanted);
    double sig_done(std::size_t i) const;
    double data_done(std::size_t i) const;

private:
    std::vector<double> sig, data;  // summed from the first period on
    double all = 0.0;
};

} // namespace tolmarin
