// Single-precision sine and cosine with the program's argument limit: from
// 823,000 radians on there is no sine or cosine, only a quiet not-a-number.
// The harmonic fit and the result file's signal column both go through these,
// so the two can never disagree about which arguments are refused.
#pragma once

#include <cmath>
#include <limits>

#include "elem/elem.h"

namespace tolmarin {

// 2 pi as the program's single-precision constant, in the taper, the fit and
// the result file's signal column.
constexpr float twopi = 6.2831855f;

// Arguments of this magnitude or more are refused.
constexpr float triglimit = 823000.0f;

// True when |a| < triglimit; false for an infinity and a not-a-number too.
inline bool trig_ok(float a)
{
    return std::fabs(a) < triglimit;
}

// The sine of a rounded to the nearest float (crsin); for a refused
// argument the quiet NaN with the sign bit clear, which renders as "NaN".
inline float fsin(float a)
{
    return trig_ok(a) ? crsin(a) : std::numeric_limits<float>::quiet_NaN();
}

// The cosine of a rounded to the nearest float, refused arguments as in fsin.
inline float fcos(float a)
{
    return trig_ok(a) ? crcos(a) : std::numeric_limits<float>::quiet_NaN();
}

} // namespace tolmarin
