// The period grid of a scan: N periods from MIN to MAX, spaced evenly in log
// period or in period, or a list of periods. Every period is a
// single-precision value, as tolmarin's filtper is.
#pragma once

#include <string>
#include <vector>

#include "periods/limits.h"

namespace tolmarin {

struct gridopts {
    bool list = false;          // the periods are given one by one in `periods`
    float min = 0.0f;           // otherwise the range MIN:MAX
    float max = 0.0f;
    bool linear = false;        // even spacing in period instead of log period
    int count = 100;            // number of periods, or
    bool bystep = false;        // a step between neighbours instead of a count:
    double step = 0.0;          // a difference (linear) or a ratio (log)
    std::vector<float> periods; // the list
};

// Makes the grid: ascending, every period positive and finite, each once.
// MIN and MAX are the first and last periods of a counted grid; the k-th of
// N periods (from 0) is MIN * (MAX / MIN)^(k / (N-1)) (log) or
// MIN + k (MAX - MIN) / (N-1) (linear), computed in double and rounded to
// single precision. A stepped grid runs MIN, MIN * S, MIN * S^2, ... (log) or
// MIN, MIN + S, ... (linear) up to MAX. A list is sorted. Neighbours that
// round to the same single-precision period are kept once. False, with a
// one-line reason in err, when the options make no grid.
bool make_grid(const gridopts& g, std::vector<float>& periods, std::string& err);

// Lower and upper edges of each period's band in a map: halfway to the
// neighbouring periods (geometric halfway on a log axis), the outer edges as
// far out as the inner ones; a lone period gets 5% on either side.
void band_edges(const std::vector<float>& periods, bool logaxis, std::vector<double>& lo,
                std::vector<double>& hi);

} // namespace tolmarin
