// Double-double arithmetic for the slow paths of src/elem: a value is an
// unevaluated sum hi + lo of two doubles with |lo| <= ulp(hi) / 2, good to
// about 2^-104 relative. Error-free sums and products without fused ops.
#pragma once

#include <bit>
#include <cstdint>

namespace tolmarin {

namespace elem {

struct dd {
    double hi;
    double lo;
};

// pi/2 to about 2^-107, for the reductions of the sine and cosine and the
// quadrant corrections of the arc tangent.
constexpr dd pio2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// a + b exactly, as s + e (any magnitudes).
inline dd two_sum(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// a + b exactly, for |a| >= |b| or a = 0.
inline dd fast_two_sum(double a, double b)
{
    double s = a + b;
    return {s, b - (s - a)};
}

// a * b exactly (Dekker's product); |a|, |b| below 2^995.
inline dd two_prod(double a, double b)
{
    constexpr double split = 134217729.0; // 2^27 + 1
    double ca = split * a, cb = split * b;
    double ah = ca - (ca - a), al = a - ah;
    double bh = cb - (cb - b), bl = b - bh;
    double p = a * b;
    double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

// x + y, relative error below 3 * 2^-106 even with cancellation.
inline dd add(dd x, dd y)
{
    dd s = two_sum(x.hi, y.hi);
    dd t = two_sum(x.lo, y.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

// x * y, relative error below 2^-102.
inline dd mul(dd x, dd y)
{
    dd p = two_prod(x.hi, y.hi);
    p.lo += x.hi * y.lo + x.lo * y.hi;
    return fast_two_sum(p.hi, p.lo);
}

inline dd neg(dd x)
{
    return {-x.hi, -x.lo};
}

// a / b for doubles, relative error below 2^-104: the remainder
// a - q b is exact.
inline dd div(double a, double b)
{
    double q = a / b;
    dd p = two_prod(q, b);
    double rem = (a - p.hi) - p.lo;
    return fast_two_sum(q, rem / b);
}

// hi + lo rounded to the nearest float. hi + lo is first rounded to odd
// at double precision (the odd neighbour of hi toward lo when lo is not
// zero): with 53 >= 24 + 2 bits that keeps the side of every float
// midpoint, so the one rounding to float that follows is correct.
inline float round_dd(dd x)
{
    std::uint64_t b = std::bit_cast<std::uint64_t>(x.hi);
    if (x.lo != 0.0 && (b & 1u) == 0) {
        bool up = (x.lo > 0.0) == (x.hi > 0.0);
        b = up ? b + 1 : b - 1;
    }
    return static_cast<float>(std::bit_cast<double>(b));
}

} // namespace elem

} // namespace tolmarin
