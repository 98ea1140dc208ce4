// The time-axis check: a descending axis is reported, equal times are merged
// into their first point. Keeps no state between calls.
#pragma once

#include <string>

#include "io/console.h"
#include "series/series.h"

namespace tolmarin {

// What checkaxis found.
struct axischeck {
    bool descending = false;  // the axis descends somewhere: s is untouched
    int merged = 0;           // runs of equal times merged into one point
};

// Writes the descending message to k.out, with the time before the drop,
// for every place where the axis descends, and then returns without
// changing s. Otherwise merges each run of equal times into its first point
// (the mean of the values), with the duplicate message for each run. Writes
// no file: the caller writes the merged series where it wants it.
axischeck checkaxis(series& s, con& k);

// Writes the merged series to the file name (created or overwritten), one
// line per point; a failure is an input/output failure (iofail).
void write_avg(const series& s, const std::string& name);

} // namespace tolmarin
