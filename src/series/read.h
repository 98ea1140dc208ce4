// The series reader: the series file's comment lines at the top, then
// time-value pairs in free numeric format, read from the file's text in
// memory. Writes nothing: what it finds to say is collected for the caller.
// Keeps no state between calls, so several threads may each read a series.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "series/series.h"

namespace tolmarin {

struct readopts {
    // The most pairs the series may take (tolmarin's is maxpts).
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    // Pairs whose time or value is not a finite number are left out.
    bool drop_missing = false;
    // When given, the time of every pair kept is also read to the nearest
    // double into *times (as many as the series' points), for the times
    // that single precision cannot hold apart (a shift by an origin).
    std::vector<double>* times = nullptr;
};

enum class readend {
    done,     // the series is read, the warnings are in the collector
    toomany,  // one pair more than the capacity could be read: s holds
              // the first capacity pairs and the caller ends the run
};

// Reads the text of the series file name into s (replacing what it held).
// Appends to d.warnings one line, "warning: NAME: ...", for each of these:
// the file holds no line but comment lines; a lone CR hides text on a line
// of the series; a pair was taken from two lines; lines that are not blank
// remain where the series stopped. Counts in d the pairs whose time or value
// is not a finite number as read (kept, or left out with drop_missing) and
// the line of the first, without a warning of its own (missing_warning).
readend parse_series_text(std::string_view text, std::string_view name, const readopts& o,
                          series& s, diagnostics& d);

// The warning for the pairs d counts as missing values ("" when none):
// dropped says whether they were left out of the series.
std::string missing_warning(std::string_view name, const diagnostics& d, bool dropped);

} // namespace tolmarin
