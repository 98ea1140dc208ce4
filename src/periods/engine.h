// The scan engine: the sweep of tolmarin for every period of a grid, on a
// number of threads, handed over period by period in grid order.
//
// The work is cut into tasks: making a period's plan, fitting a range of
// its windows, and (when the caller asks for it) turning a range of its
// finished windows into the caller's rows. Threads take the next task as
// they come free, the earliest period first, so every thread is busy
// whether the grid has three periods or thousands. A period is handed over
// as soon as it and every period before it are done; only a bounded number
// of periods are in flight at once. What is handed over does not depend on
// the number of threads: every window is fitted by the same call on the
// same plan, the phases are unwrapped in order, and the ranges are cut the
// same way whatever the thread count.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "analysis/sweep.h"
#include "series/series.h"

namespace tolmarin {

struct scanconf {
    windowing win; // the default keeps tolmarin's windows
    bool unwrap = true;
    int threads = 1;
    // Bytes that the periods in flight may take together (plans and
    // windows); at least one period is always in flight. The rendered rows
    // are held in a few ranges at a time beside them.
    std::size_t budget = std::size_t(32) << 20;
};

// A period whose windows are all fitted and whose phases are unwrapped.
struct scanperiod {
    int index = 0;          // in the grid, from 0
    float period = 0.0f;
    float filtfrq = 0.0f;   // filtfrq_of(period)
    std::vector<window> w;  // every window, as sweep_windows gives them
};

// What the rows hook leaves of one range of a period's windows for the
// writer: text (its first `used` bytes count) and two counts of its own.
struct rowrange {
    std::string text;
    std::size_t used = 0;
    long long fitted = 0;
    long long limit_rows = 0;
};

struct scanhooks {
    // Optional. When given, the windows of period index come from it in
    // place of the engine's own plan and fit: every window of the period as
    // sweep_windows has it before its phases are unwrapped (fit_windows on
    // make_plan's plan with the conf's settings), in its order; the engine
    // unwraps them as it unwraps its own. Called on any of the scan's
    // threads, several at once for different periods.
    std::function<void(int index, std::vector<window>& w)> windows;
    // Optional. Called on any of the scan's threads, several at once, for
    // the windows k0 .. k1-1 (ranges of rowchunk windows) of a finished
    // period; what it leaves in the range record reaches write. The record
    // is reused from range to range, its memory kept.
    std::function<void(const scanperiod& p, int k0, int k1, rowrange& out)> rows;
    // Optional. Called with each range the rows hook filled, in grid order
    // and the ranges' order, by one thread at a time, as soon as the range
    // and every one before it are made: the table is streamed as it is
    // rendered, and only a few ranges are held at once.
    std::function<void(const scanperiod& p, const rowrange& r)> write;
    // Called once per period in grid order, by one thread at a time, after
    // write has had every range of the period.
    std::function<void(const scanperiod& p)> emit;
};

// Runs the sweep of each period P of periods on the series s (strictly
// increasing times, as the time-axis check leaves them) with filtper = P,
// the conf's wfac, taper and unwrapping: the windows of P are those of
// sweep_windows for P, in its order, with the skipped windows among them
// (fitted here, or handed in by the windows hook).
// An exception thrown by a hook stops the scan; run_periods throws it
// again once every thread has ended.
void run_periods(const series& s, const std::vector<float>& periods, const scanconf& conf,
                 const scanhooks& hooks);

// Fit ranges hold fitblock windows (sweep.h), as the sweep's blocks do.
// Row ranges hold this many windows.
constexpr int rowchunk = 2048;

} // namespace tolmarin
