// The sliding-window sweep: every data point in turn starts a window of fixed
// width in time; windows sampled densely enough for the analysis frequency
// are tapered and fitted, the others are logged to Nyq_err.dat.
#pragma once

#include <array>

#include "output/io.h"
#include "series/series.h"

// The result rows: row r (from 1) is tout[r-1], amp[r-1], phase[r-1].
struct rows {
    std::array<float, maxpts> tout{};
    std::array<float, maxpts> amp{};
    std::array<float, maxpts> phase{};
    // 1 where a sine or cosine argument of 823,000 radians or more turned
    // the row's values into not-a-numbers.
    std::array<unsigned char, maxpts> big{};
    int nout = 0;   // rows filled
    int nnyq = 0;   // windows skipped by the local Nyquist test
};

// Slides the window over the series s (strictly increasing times). Writes one
// line to nyq for each skipped window and one progress line to the console
// for each accepted window, before its fit. Fills rows 1..nout of r, with the
// phases unwrapped when unwrap is true. A series of fewer than three points
// gives no window. Infinite and not-a-number results of degenerate windows
// are stored like any other value.
void sweep(const series& s, float winwidth, float filtfrq, rows& r, bool unwrap, int iwin,
           sink& nyq, con& k);

// Adds or removes a full turn wherever the uncorrected phase jumps by more
// than 180 degrees between neighbouring rows; the offset carries over.
void unwrap_phases(float* phase, int nout);
