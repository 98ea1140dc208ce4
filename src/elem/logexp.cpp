// ln and exp in double from the binary exponent and a short series: ln by
// the series of atanh of (m - 1) / (m + 1) for m in [sqrt(1/2), sqrt(2)),
// exp by a reduction to |r| <= ln 2 / 2 and Taylor's series.
#include "elem/logexp.h"

#include <cmath>

namespace tolmarin {

namespace {

// ln 2 in two parts: the first has 32 significant bits, so that k * ln2hi is
// exact for every |k| < 2^20.
constexpr double ln2hi = 0x1.62e42feep-1;
constexpr double ln2lo = 0x1.a39ef35793c76p-33;
constexpr double sqrthalf = 0x1.6a09e667f3bcdp-1;

} // namespace

double dlog(double x)
{
    int e = 0;
    double m = std::frexp(x, &e);  // x = m 2^e, m in [1/2, 1)
    if (m < sqrthalf) {
        m *= 2.0;
        --e;
    }
    // ln m = 2 (s + s^3/3 + s^5/5 + ...), |s| <= 0.1716, s^2 <= 0.0295: the
    // twelfth term is below 2^-57 of the first.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double sum = 0.0;
    for (int k = 23; k >= 3; k -= 2)
        sum = (sum + 1.0 / double(k)) * z;
    const double lnm = 2.0 * s + 2.0 * s * sum;
    return (double(e) * ln2hi + lnm) + double(e) * ln2lo;
}

double dexp(double x)
{
    const double k = std::nearbyint(x / (ln2hi + ln2lo));
    const double r = (x - k * ln2hi) - k * ln2lo;  // |r| <= 0.347
    // Taylor's series to r^17 / 17!: the next term is below 2^-60.
    double sum = 1.0;
    for (int n = 17; n >= 1; --n)
        sum = 1.0 + sum * r / double(n);
    return std::ldexp(sum, static_cast<int>(k));
}

} // namespace tolmarin
