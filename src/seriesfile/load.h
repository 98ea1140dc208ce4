// What the two programs share above the stages: the series file read from
// disk and the reader's and the time-axis check's findings written to the
// console, with the messages and the bytes that tolmarin has always given.
#pragma once

#include <string>

#include "io/console.h"
#include "io/infile.h"
#include "series/read.h"
#include "series/series.h"

namespace tolmarin {

// Why load_series gave no series: the file could not be opened or read
// (err as open_in gives it), or it holds too many pairs.
struct readfail {
    bool toomany = false;
    int err = 0;
};

// Reads the series file name into s (at most limit bytes, see open_in).
// False, with its console message written to con.out and the reason in *why
// when given, when the file cannot be opened or holds more than o.capacity
// pairs: the caller then ends the run.
// Otherwise true, having written each of the reader's warnings through con;
// d holds what the reader found, the missing values too, which the caller
// reports when it goes on (missing_warning).
bool load_series(const std::string& name, const readopts& o, std::size_t limit, series& s,
                 diagnostics& d, console& con, readfail* why = nullptr);

// The series text that open_in has read, parsed and reported as
// load_series does after it has read the file: for a program that says
// itself why a file cannot be read.
bool parse_loaded(const infile& in, const readopts& o, series& s, diagnostics& d, console& con,
                  readfail* why = nullptr);

// tolmarin's reader: at most maxpts pairs, pairs that are not finite kept.
bool read_series(const std::string& name, series& s, console& con, readfail* why = nullptr);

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
axischeck checkaxis(series& s, console& con);

} // namespace tolmarin
