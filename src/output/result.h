// The result file: a plot script that carries its data inline, with the
// settings of the run as comment lines, and the result rows it is made from.
#pragma once

#include <string_view>
#include <vector>

#include "io/sink.h"

namespace tolmarin {

// The result rows: row r (from 1) is tout[r-1], amp[r-1], phase[r-1]; the
// four vectors are of one length.
struct rows {
    std::vector<float> tout;
    std::vector<float> amp;
    std::vector<float> phase;
    // 1 where a sine or cosine argument of 823,000 radians or more in the
    // window's fit turned the row's values into not-a-numbers.
    std::vector<unsigned char> beyond_limit;
    int nnyq = 0;   // windows skipped by the local Nyquist test
};

// The number of rows.
inline int nrows(const rows& r)
{
    return static_cast<int>(r.tout.size());
}

// What the header lines record of the run.
struct heading {
    std::string_view fnin;  // the series file's name, without trailing blanks
    float filtper = 0.0f;
    float filtfrq = 0.0f;
    float wfac = 0.0f;
    int iwin = 0;
    bool unwrap = true;
};

// Writes the 15 header lines and one row per result (time, amplitude, phase,
// signal) to the open file f. Returns the number of rows holding
// not-a-numbers because a sine or cosine argument reached 823,000 radians,
// in the window's fit (r.beyond_limit) or in the row's signal.
int write_result(sink& f, const heading& h, const rows& r);

} // namespace tolmarin
