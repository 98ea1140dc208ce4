// Times read in double and stored in single precision: the shift by an
// origin before the one rounding, and what that rounding does to the
// spacings of neighbouring times.
#pragma once

#include <span>
#include <vector>

namespace tolmarin {

// Each time less the origin, worked in double and rounded once to float.
std::vector<float> shifted_times(std::span<const double> t, double origin);

// The spacings of neighbouring times that the rounding changes by more
// than changed_share of themselves: t as read (in double), f as stored,
// origin what was subtracted between them (0 for none).
constexpr double changed_share = 0.01;
struct timeshift {
    long long spacings = 0;  // spacings between distinct neighbouring times
    long long changed = 0;   // of them, changed by more than changed_share
    long long equal = 0;     // of those, made nothing: distinct times become one
    double first = 0.0;      // the time (as read) before the first one changed
};
// An origin to suggest: the whole part of the first time (0 for none).
double suggested_origin(std::span<const double> t);

timeshift check_times(std::span<const double> t, std::span<const float> f, double origin);

} // namespace tolmarin
