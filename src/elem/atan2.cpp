// Correctly rounded atan2 of two floats: the special values, then a
// double evaluation from a table of atan(i/64) with one division, within
// 2^-49.9 of the exact value, and a double-double evaluation for the rare
// undecided case.
#include "elem/elem.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "elem/dd.h"

namespace tolmarin {

namespace {

using elem::dd;
using elem::pio2;

// atan(i/64), i = 0..64, as hi + lo (exhaustive/consts.py).
constexpr dd atantab[] = {
    {0x0.0p+0, 0x0.0p+0},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// (-1)^n / (2n+1), n = 1..7, as hi + lo.
constexpr dd atantaylor[] = {
    {-0x1.5555555555555p-2, -0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {-0x1.2492492492492p-3, -0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {-0x1.745d1745d1746p-4, 0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {-0x1.1111111111111p-4, -0x1.1111111111111p-60},
};

constexpr dd pi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// The fast path's relative error bound, with room for the roundings of
// the test itself (see atan_fast).
constexpr double fasterr = 0x1p-49;

// The quotient n / d < 2^-40 goes to the tiny case of the slow path.
constexpr double tiny = 0x1p-40;

// The first octant: n = min(|y|, |x|) and d = max(|y|, |x|) > 0 (as
// doubles, exact), i = round(64 n / d) and the reduced quotient
// u = (n - c d) / (d + c n) with c = i / 64, so that
// atan(n / d) = atan(c) + atan(u) with |u| <= 1/128 + 2^-50.
// For i >= 1, n / d >= 1/128: n and c d are then multiples of a common
// power of two 2^-30 d or coarser, so n - c d needs at most 31 bits and
// d + c n at most 38, and both are exact.
struct octant {
    double n, d;
    int i;
    double num, den;
};

octant first_octant(double n, double d)
{
    octant o;
    o.n = n;
    o.d = d;
    o.i = static_cast<int>(n / d * 64.0 + 0.5);
    const double c = o.i * 0x1p-6;
    o.num = n - c * d;
    o.den = d + c * n;
    return o;
}

// From the first octant's angle a to the quadrant of (y, x): swap means
// |y| > |x|, west x < 0 (or x = -0), south y < 0 (or y = -0).
struct place {
    bool swap, west, south;
};

// Fast path (u = 2^-53 below, every step one rounding to nearest):
// - u = num / den: one rounding. The series to u^7 leaves out less than
//   u^9 / 9 < 2^-59.2 |u|; its higher terms are below 2^-14 / 3 of u, so
//   t = atan(u) (1 + e) with |e| < 2u + 2^-59.
// - a = hi + (lo + t) with the table entry atan(c) = hi + lo (to 2^-106):
//   for i > 0, |atan(u)| <= atan(c) / 2, so the sum has no cancellation and
//   its error is below 2u |t| + 2u |a| <= 2^-51 |a|; for i = 0 it is t.
// - The turns: pi/2 - a (|y| > |x|) leaves a result of at least pi/4 with
//   an absolute error below 2^-51.35 + 2 2^-53 pi/2 < 2^-50.3; pi - a
//   (x < 0), a result of at least pi/2, below 2^-50.3 + 2 2^-53 pi < 2^-49.3,
//   or 2^-49.97 relatively. pi and pi/2 are hi + lo to 2^-107.
// fasterr = 2^-49 covers that with room for the roundings of a -+ e (2u):
// then float(a - e) == float(a + e) means no float midpoint lies near a.
bool atan_fast(const octant& o, place p, float& r)
{
    const double u = o.num / o.den;
    const double z = u * u;
    const double t = u + u * z * (atantaylor[0].hi + z * (atantaylor[1].hi + z * atantaylor[2].hi));
    double a = atantab[o.i].hi + (atantab[o.i].lo + t);
    if (p.swap)
        a = (pio2.hi - a) + pio2.lo;
    if (p.west)
        a = (pi.hi - a) + pi.lo;
    if (p.south)
        a = -a;
    const double e = std::fabs(a) * fasterr;
    const float lo = static_cast<float>(a - e);
    const float hi = static_cast<float>(a + e);
    r = lo;
    return lo == hi;
}

// Slow path. For n / d < 2^-40 the first octant's angle is
// q - q^3/3 + ..., q = n / d: q is either a float midpoint exactly or,
// being a quotient of two 24-bit numbers, at least 2^-72 q away from every
// midpoint, far more than q^3/3 < 2^-81 q; so q as hi + lo with lo less
// q^3/3 rounds alike (the Taylor term also settles a q that is exactly a
// float or a midpoint). Otherwise u in double-double and the series to
// u^15 (remainder below 2^-112 |u|), with the table and the turns in
// double-double: within 2^-96 in all, 2^-72 units in the last place of the
// result. The nearest pairs to a midpoint that a hunt over 3 10^9 of the
// hardest kinds found lie 2^-33 units away; over all 2^57 distinct ratios
// the nearest is expected near 2^-57, so rounding the double-double value
// settles every pair.
float atan_slow(const octant& o, place p)
{
    dd a;
    if (o.n < o.d * tiny) {
        dd q = elem::div(o.n, o.d);
        a = elem::fast_two_sum(q.hi, q.lo - q.hi * q.hi * q.hi / 3.0);
    } else {
        const dd u = elem::div(o.num, o.den);
        const dd z = elem::mul(u, u);
        dd s = atantaylor[6];
        for (int k = 5; k >= 0; --k)
            s = elem::add(elem::mul(s, z), atantaylor[k]);
        a = elem::add(atantab[o.i], elem::add(u, elem::mul(elem::mul(u, z), s)));
    }
    if (p.swap)
        a = elem::add(pio2, elem::neg(a));
    if (p.west)
        a = elem::add(pi, elem::neg(a));
    if (p.south)
        a = elem::neg(a);
    return elem::round_dd(a);
}

} // namespace

float cratan2(float y, float x)
{
    if (x != x)
        return x;
    if (y != y)
        return y;
    place p = {false, std::bit_cast<std::int32_t>(x) < 0, std::bit_cast<std::int32_t>(y) < 0};
    double ax = x < 0.0f ? -double(x) : double(x);
    double ay = y < 0.0f ? -double(y) : double(y);
    // Infinities: the angle of (1, 1) when both are infinite, else the
    // infinite one counts as 1 against a 0.
    if (std::isinf(ax) || std::isinf(ay)) {
        ax = std::isinf(ax) ? 1.0 : 0.0;
        ay = std::isinf(ay) ? 1.0 : 0.0;
    }
    p.swap = ay > ax;
    if (ay == 0.0 && ax == 0.0)
        ax = 1.0; // atan2(+-0, +-0): the angle of (1, 0), turned to x's side
    const octant o = p.swap ? first_octant(ax, ay) : first_octant(ay, ax);
    float r;
    if (atan_fast(o, p, r))
        return r;
    return atan_slow(o, p);
}

} // namespace tolmarin
