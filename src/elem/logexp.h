// Natural logarithm and exponential in double precision, for the period
// grids of the scan: plain IEEE arithmetic in a fixed order, so that a grid
// is the same on every machine. Not correctly rounded; within a few units in
// the last place of double, far below the single precision of a period.
#pragma once

namespace tolmarin {

// ln x for a positive finite x.
double dlog(double x);

// e^x for |x| below about 700.
double dexp(double x);

} // namespace tolmarin
