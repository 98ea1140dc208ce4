// The series reader: the series file's comment lines at the top, then
// time-value pairs in free numeric format. Keeps no state between calls, so
// several threads may each read a series.
#pragma once

#include <string>

#include "io/console.h"
#include "series/series.h"

namespace tolmarin {

// Why read_series gave no series: the file could not be opened or read
// (err as open_in gives it), or it holds too many pairs.
struct readfail {
    bool toomany = false;
    int err = 0;
};

// Reads the file named name, as given (no blank is dropped), into s (s.n
// pairs; entries beyond them are left as they were). False, with its console
// message written to k.out and the reason in *why when given, when the file
// cannot be opened or holds one pair more than the series can take: the
// caller then ends the run. Otherwise true, having warned once through k for
// each of these: the file holds no line but comment lines; a lone CR hides
// text on a line of the series; a pair was taken from two lines; lines that
// are not blank remain where the series stopped.
bool read_series(const std::string& name, series& s, con& k, readfail* why = nullptr);

} // namespace tolmarin
