// The series: times and values, the record that the series stage fills and
// the analysis reads. It is the library's own record (tolmarin/tolmarin.h),
// so that a series handed to the library is the series the core works on.
#pragma once

#include <cstddef>

#include "tolmarin/tolmarin.h"

namespace tolmarin {

// tolmarin's capacity: its reader refuses a file with more pairs. The scan
// and the library take any number of points.
constexpr int maxpts = 25000;

// The number of points (t and x hold as many).
inline int npoints(const series& s)
{
    return static_cast<int>(s.t.size());
}

} // namespace tolmarin
