// The removal of a linear trend from a series' values, before a scan, the
// estimate of its persistence time and its surrogates.
#pragma once

#include "series/series.h"

namespace tolmarin {

// The least-squares line through the pairs of s whose time and value are
// finite numbers: x = intercept + slope (t - tmean), worked in double.
struct trendline {
    double tmean = 0.0;
    double intercept = 0.0;
    double slope = 0.0;
    bool fitted = false;  // at least two finite pairs at distinct times
};

trendline fit_line(const series& s);

// Removes the line from every finite value of s: x_i - (intercept + slope
// (t_i - tmean)) in double, rounded once to single precision. The mean
// goes with it. Values that are not finite stay as they are, and a series
// whose line cannot be fitted is left as it is. Returns the line.
trendline remove_line(series& s);

} // namespace tolmarin
