// tolmarin's rendering of a sweep's windows: the result rows, the
// Nyq_err.dat lines and the console's progress lines, in window order.
#pragma once

#include <vector>

#include "analysis/sweep.h"
#include "io/sink.h"
#include "output/result.h"
#include "series/series.h"

namespace tolmarin {

// Appends the windows w[0 .. n-1], in order, to the result rows: one line
// to nyq for each skipped window (counted in r.nnyq), one progress line to
// out for each accepted one, and its row.
void gather(const window* w, int n, rows& r, sink& nyq, sink& out);

// Collects the windows w[0 .. n-1], in order, into the result rows (which
// it empties first) as gather does; then, when unwrap is true, the phases
// are unwrapped.
void collect(const window* w, int n, bool unwrap, rows& r, sink& nyq, sink& out);

// The whole sweep of tolmarin, rendered: sweep_windows, then gather over
// every window; the windows are handed back for what the run says of them.
std::vector<window> sweep_rows(const series& s, float winwidth, float filtfrq, rows& r,
                               bool unwrap, taper shape, sink& nyq, sink& out);

// The windows that give a row but hold two neighbouring points further
// apart than filtper (the spacing formed in single precision): how many,
// and the first one's centre time.
struct widegaps {
    long long n = 0;
    float first = 0.0f;
};
widegaps wide_gaps(const std::vector<window>& w, float filtper);

// The windows that give a row but fail the sampling test (window::ill):
// how many, and the first one's centre time.
widegaps ill_windows(const std::vector<window>& w);

} // namespace tolmarin
