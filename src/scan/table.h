// The scan's table rows from the engine: rendered in ranges on the scan's
// threads, written in grid order, with the totals the program reports.
#pragma once

#include <vector>

#include "io/sink.h"
#include "periods/engine.h"
#include "shared/perstats.h"
#include "shared/progress.h"
#include "periods/significance.h"
#include "series/series.h"

namespace tolmarin {

// Totals over the periods written.
struct scantally {
    long long rows = 0;     // windows, fitted or skipped
    long long fitted = 0;
    long long skipped = 0;  // by either test
    long long limit_rows = 0; // fitted rows holding not-a-numbers from the 823,000-radian limit
    int nowindow = 0;       // periods whose sweep has no window
    int periods = 0;        // periods written
    std::vector<periodstats> per{};  // each period's statistics, in grid order
    amphist hist{};                  // the fitted windows' amplitudes
};

// Runs the engine (run_periods) and writes one table row per window (tsv.h),
// no header, to out: the rows of P are the rows tolmarin writes for P, in
// its order, with the skipped windows among them. After each period is
// written, the writing thread ticks bar (progress.h) with the periods
// written so far and their total. When out fails (an iofail), the scan
// stops and run_scan throws the failure again once every thread has ended.
// The rows go to out with put_block; what it has not yet handed to the file
// stays in out.buf, for the caller's flush_out. With sig (the significance
// of the same grid, windows and fit), the windows are the ones its pass
// fitted, taken out of it (take_windows) rather than fitted again, and each
// row ends in its window's significance columns (put_sigcols); the rest of
// the row is as without.
scantally run_scan(const series& s, const std::vector<float>& periods, const scanconf& conf,
                   sink& out, progress& bar, sigmap* sig = nullptr,
                   const double* origin = nullptr);

} // namespace tolmarin
