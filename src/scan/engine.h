// The scan engine: the sweep of tolmarin for every period of a grid, on a
// number of threads, written as table rows in grid order.
//
// The work is cut into tasks: making a period's plan, fitting a range of
// its windows, and rendering a range of its rows. Threads take the next
// task as they come free, the earliest period first, so every thread is busy
// whether the grid has three periods or thousands. A period's rows are
// handed to the writer as soon as it and every period before it are done;
// only a bounded number of periods are in flight at once. What is written
// does not depend on the number of threads: every window is fitted by the
// same call on the same plan, the phases are unwrapped in order, and the
// ranges are cut the same way whatever the thread count.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/sweep.h"
#include "io/sink.h"
#include "scan/perstats.h"
#include "scan/progress.h"
#include "series/series.h"

namespace tolmarin {

struct scanconf {
    float wfac = 3.0f;
    int iwin = 2;
    bool unwrap = true;
    int threads = 1;
    fitopts fit{};  // the fit and the gap test; the default keeps tolmarin's windows
    // Bytes that the periods in flight may take together (plans, windows and
    // rendered rows); at least one period is always in flight.
    std::size_t budget = std::size_t(32) << 20;
};

// Totals over the periods written.
struct scantally {
    long long rows = 0;     // windows, fitted or skipped
    long long fitted = 0;
    long long skipped = 0;  // by either test
    long long big = 0;      // fitted rows holding not-a-numbers from the 823,000-radian limit
    int nowindow = 0;       // periods whose sweep has no window
    int periods = 0;        // periods written
    std::vector<periodstats> per{};  // each period's statistics, in grid order
    amphist hist{};                  // the fitted windows' amplitudes
};

// Runs the sweep of each period P of periods on the series s (strictly
// increasing times, as the time-axis check leaves them) with
// filtper = P, the conf's wfac, taper and unwrapping, and writes one table
// row per window (tsv.h), no header, to out. The rows of P are the rows
// tolmarin writes for P, in its order, with the skipped windows among them.
// After each period is written, the writing thread ticks bar (progress.h)
// with the periods written so far and their total.
// When out fails (an iofail), the scan stops and run_scan throws the
// failure again once every thread has ended. The rows go to out with
// put_block; what it has not yet handed to the file stays in out.buf, for
// the caller's flush_out.
scantally run_scan(const series& s, const std::vector<float>& periods, const scanconf& conf,
                   sink& out, progress& bar);

// Fit ranges hold fitblock windows (sweep.h), as the sweep's blocks do.
// Render ranges hold this many rows.
constexpr int rowchunk = 2048;

} // namespace tolmarin
