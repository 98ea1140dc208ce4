// What the two programs share above the stages: the series file read from
// disk and the reader's and the time-axis check's findings written to the
// console, with the messages and the bytes that tolmarin has always given.
#pragma once

#include <string>

#include "io/console.h"
#include "series/read.h"
#include "series/series.h"

namespace tolmarin {

// Reads the series file name into s (at most limit bytes, see open_in).
// False, with its console message written to k.out, when the file cannot be
// opened or holds more than o.capacity pairs: the caller then ends the run.
// Otherwise true, having written each of the reader's warnings through k;
// d holds what the reader found, the missing values too, which the caller
// reports when it goes on (missing_warning).
bool load_series(const std::string& name, const readopts& o, std::size_t limit, series& s,
                 diagnostics& d, con& k);

// tolmarin's reader: at most maxpts pairs, pairs that are not finite kept.
bool read_series(const std::string& name, series& s, con& k);

// What checkaxis found.
struct axischeck {
    bool descending = false;  // the axis descends somewhere: s is untouched
    int merged = 0;           // runs of equal times merged into one point
};

// The time-axis check with its console lines: the descending message, with
// the time before the drop, for every place where the axis descends (s is
// then left as it was), or the duplicate message for each run of equal
// times merged. Writes no file: the caller writes the merged series where
// it wants it.
axischeck checkaxis(series& s, con& k);

} // namespace tolmarin
