// The series' times of both map programs when they were read in double: an
// origin given subtracted before the one rounding to single precision, and
// the warning when that rounding does not keep the times' spacings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/console.h"
#include "series/series.h"

namespace tolmarin {

// With an origin (--origin, given as origintext), the series' times from
// their double values less it; with or without, the warning, naming the
// file name, when single precision does not keep the times' spacings.
void shift_times(const std::string& name, const std::optional<double>& origin,
                 const std::string& origintext, const std::vector<double>& times, console& con,
                 series& s);

} // namespace tolmarin
