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
    std::vector<unsigned char> big;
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

// The argument of a result row's signal: omega * tout + phase in radians,
// with omega = filtfrq * 2 pi, each step rounded to single precision.
float signal_theta(float filtfrq, float tout, float phase);

// A result row's signal, amp * fsin(signal_theta(filtfrq, tout, phase))
// rounded to single precision: the result file and the period scan both
// compute it here. The sine of an argument of 823,000 radians or more is a
// not-a-number (see elem/trig.h).
float signal_of(float filtfrq, float tout, float amp, float phase);

// The same signal from the row's argument theta = signal_theta(...), for a
// caller that needs the argument too.
float signal_at(float theta, float amp);

// Writes the 15 header lines and one row per result (time, amplitude, phase,
// signal) to the open file f. Returns the number of rows holding
// not-a-numbers because a sine or cosine argument reached 823,000 radians,
// in the window's fit (r.big) or in the row's signal.
int write_result(sink& f, const heading& h, const rows& r);

} // namespace tolmarin
