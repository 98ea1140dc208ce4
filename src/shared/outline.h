// The pieces of the plot scripts that tolmarin-scan and tolmarin-cross
// share: the outline of the significant windows and gnuplot's quoting.
#pragma once

#include <string>
#include <vector>

#include "periods/significance.h"

namespace tolmarin {

// A straight piece of the outline, from (t0, p0) to (t1, p1).
struct segment {
    double t0, p0, t1, p1;
};

// The outline of the windows significant at level on the amplitude map:
// each window of period i spans the band lo[i] .. hi[i] and the time from
// midway to its neighbours (halfstep beyond the first and last).
std::vector<segment> sig_outline(const sigmap& m, double level, const std::vector<double>& lo,
                                 const std::vector<double>& hi, double halfstep);

// s as a gnuplot string in single quotes (a quote doubled).
std::string gp_quote(const std::string& s);

} // namespace tolmarin
