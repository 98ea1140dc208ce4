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
    // Lines that look like decimal commas are warned of (comma_warning):
    // the scan's and the library's rule; tolmarin's own reader is silent.
    bool warn_comma = false;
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

// A line whose pair was read from two numbers that a blank parts while a
// comma stands between two digits, "100 1,5", most likely means a decimal
// comma, which the reader takes for a separator (100 and 1 here). With
// readopts::warn_comma, parse_series_text appends this warning when such
// lines occur: their count, the first line's number and its content.
std::string comma_warning(std::string_view name, long long lines, long long first,
                          std::string_view text);

// The warning for the pairs d counts as missing values ("" when none):
// dropped says whether they were left out of the series.
std::string missing_warning(std::string_view name, const diagnostics& d, bool dropped);

} // namespace tolmarin
