// The fast path of the sine and cosine: constants, the exact sequence of
// double operations and the rounding test, as plain inline code so that a
// vector loop can run the same operations lane for lane with the same bits.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tolmarin {

// Operation sequence for a float x with |x| < 2^20. Every step is one IEEE
// double operation rounded to nearest, none fused, in the order written;
// x is converted to double exactly.
//
//   t  = x * invpio2 + shift          k = t - shift is an integer nearest
//   k  = t - shift                      to x 2/pi (a tie may go either way)
//   q  = (low 32 bits of t + off) & 3   k mod 4; off is 0 for the sine and
//                                       1 for the cosine
// reduction, |x| < 32 (the taper's arguments, 0 .. 8 pi):
//   r  = (x - k * near_1) - k * near_2
// reduction, 32 <= |x| < 2^20:
//   r  = ((x - k * pio2_1) - k * pio2_2) - k * pio2_2t
// kernel, with column q of poly (p0 .. p4) and of the masks:
//   m  = (bits of r & mand[q]) ^ mxor[q]      r, 1, -r, -1 for q = 0 .. 3
//   z  = r * r;  z2 = z * z
//   e0 = 1 + z * p0;  e1 = p1 + z * p2;  e2 = p3 + z * p4
//   y  = m * ((e0 + z2 * e1) + (z2 * z2) * e2)
// rounding test:
//   d  = (bits of y + testoff) & testmask     (64-bit integers)
//   the result is float(y) when d > testwidth; otherwise the slow path
//   decides.
//
// No branch depends on the argument: a vector version gathers column q
// (or computes both polynomials and blends by q & 1) and runs the same
// steps. m is exact (r = -0 stays -0), and so is the product with +-1.
//
// The rounding test: float(y) drops the low 29 bits of y's significand,
// which read 2^28 exactly at a float midpoint. y is within 2^11 units of
// its last place of the exact value (relative error below 2^-42, and
// |y| < 2^(e+1) in y's binade), so when those bits lie more than 2^11 from
// 2^28 no midpoint separates y from the exact value and float(y) is the
// correctly rounded result. (The midpoint below a power of two lies 2^27
// units below it, far outside; y = 0 and the sine of a tiny x, y = x,
// pass.) It fails for one argument in 2^19 (8,331 of the 4.9 10^9 sines
// and cosines below 823,000).
//
// Error bound (u = 2^-53; rho = x - k pi/2 exactly). No float below 2^20
// comes closer than |rho| = 2^-27.83 to a nonzero multiple of pi/2 (at
// x = 252.898209; found by scanning them all); for k = 0, r = x exactly.
// - |x| < 32: |k| <= 20 and near_1 holds 45 bits, so k * near_1 and
//   x - k * near_1 (a multiple of 2^-44 below 1) are exact; the second step
//   adds u |r| and at most 20 (u 2^-47 + 2^-103) < 2^-94: |r / rho - 1| <
//   1.01 u.
// - 32 <= |x| < 2^20: |k| < 2^19.4 and pio2_1, pio2_2 hold 30 bits, so both
//   products and x - k * pio2_1 (a multiple of 2^-29) are exact; the two
//   subtractions add u |r| each, k * pio2_2t is off by at most 2^19.4 2^-61 u
//   and pi/2 - pio2_1 - pio2_2 - pio2_2t < 2^-114: |r / rho - 1| < 2.01 u.
// - z carries 5.02 u. e0 is within 1.86 u (cosine) or 0.62 u (sine) plus u
//   of 1 + z p0; z2 e1 and z4 e2 are below 0.016 and their errors below
//   0.2 u; the two sums add 2 u. On a value of at least 0.707 (cosine) or
//   0.897 (sine) that is 7.2 u or 4.1 u; the sine's product with r adds
//   2.01 u + u. So |y / f(x) - 1| < 7.2 u + the polynomials' own error.
// - The polynomials (Remez fits, exhaustive/consts.py) are within 2^-46.76
//   of sin r / r and 2^-42.96 of cos r, relatively, for |r| <= 0.78540.
// In all below 2^-42.96 + 7.2 u < 2^-42.9 < 2^-42.
namespace trigk {

constexpr double shift = 0x1.8p52;
constexpr double invpio2 = 0x1.45f306dc9c883p-1;
// pi/2 = near_1 + near_2 to 2^-103; near_1 holds 45 bits.
constexpr double near_1 = 0x1.921fb54442d00p+0;
constexpr double near_2 = 0x1.8469898cc5170p-48;
// pi/2 = pio2_1 + pio2_2 + pio2_2t to 2^-114; pio2_1, pio2_2 hold 30 bits.
constexpr double pio2_1 = 0x1.921fb54000000p+0;
constexpr double pio2_2 = 0x1.10b4611800000p-30;
constexpr double pio2_2t = 0x1.313198a2e0370p-61;

// sin r = r (1 + z (s1 + z s2 + ... + z^4 s5)), z = r^2.
constexpr double s1 = -0x1.55555555545cep-3;
constexpr double s2 = 0x1.1111110e8b683p-7;
constexpr double s3 = -0x1.a019fb8f591d1p-13;
constexpr double s4 = 0x1.71d88244bef71p-19;
constexpr double s5 = -0x1.a9bb130b10a6bp-26;
// cos r = 1 + z (c1 + z c2 + ... + z^4 c5).
constexpr double c1 = -0x1.fffffffff8bd3p-2;
constexpr double c2 = 0x1.5555554c633c6p-5;
constexpr double c3 = -0x1.6c16b701f6d49p-10;
constexpr double c4 = 0x1.a01069f61baa2p-16;
constexpr double c5 = -0x1.240e0a9da138cp-22;

// The kernel's coefficients by quadrant q (columns): sine, cosine, sine,
// cosine.
constexpr double poly[5][4] = {
    {s1, c1, s1, c1},
    {s2, c2, s2, c2},
    {s3, c3, s3, c3},
    {s4, c4, s4, c4},
    {s5, c5, s5, c5},
};
// The factor in front: r, 1, -r, -1, as bit masks on r.
constexpr std::uint64_t mand[4] = {~0ull, 0ull, ~0ull, 0ull};
constexpr std::uint64_t mxor[4] = {0ull, 0x3ff0000000000000ull, 0x8000000000000000ull,
                                   0xbff0000000000000ull};

// The rounding test: a window of 2^11 units on either side of 2^28.
constexpr std::uint64_t testoff = (0x800u - 0x10000000u) & 0x1fffffffu;
constexpr std::uint64_t testmask = 0x1fffffffu;
constexpr std::uint64_t testwidth = 0x1000u;

// The two reductions' ranges.
constexpr float nearlimit = 32.0f;
constexpr float fastlimit = 0x1p20f;

// The integer nearest x 2/pi, as a double, and its quadrant plus off.
inline double quadrant(double x, unsigned off, unsigned& q)
{
    const double t = x * invpio2 + shift;
    q = (static_cast<unsigned>(std::bit_cast<std::uint64_t>(t)) + off) & 3u;
    return t - shift;
}

// The kernel and the rounding test for the reduced argument r in quadrant
// q; false when the test fails.
inline bool kernel(double r, unsigned q, float& res)
{
    const double m = std::bit_cast<double>((std::bit_cast<std::uint64_t>(r) & mand[q]) ^ mxor[q]);
    const double z = r * r;
    const double z2 = z * z;
    const double e0 = 1.0 + z * poly[0][q];
    const double e1 = poly[1][q] + z * poly[2][q];
    const double e2 = poly[3][q] + z * poly[4][q];
    const double y = m * ((e0 + z2 * e1) + (z2 * z2) * e2);
    const std::uint64_t d = (std::bit_cast<std::uint64_t>(y) + testoff) & testmask;
    res = static_cast<float>(y);
    return d > testwidth;
}

// The fast path for |x| < nearlimit and for |x| < fastlimit: the sine for
// off = 0, the cosine for off = 1.
inline bool near(float x, unsigned off, float& res)
{
    const double xd = x;
    unsigned q;
    const double k = quadrant(xd, off, q);
    return kernel((xd - k * near_1) - k * near_2, q, res);
}

inline bool wide(float x, unsigned off, float& res)
{
    const double xd = x;
    unsigned q;
    const double k = quadrant(xd, off, q);
    return kernel(((xd - k * pio2_1) - k * pio2_2) - k * pio2_2t, q, res);
}

} // namespace trigk

// The fast paths for |x| < 2^20 (trigk::fastlimit): true with the correctly
// rounded sin x or cos x in r, or false when the slow path must decide.
inline bool sin_fast(float x, float& r)
{
    return std::fabs(x) < trigk::nearlimit ? trigk::near(x, 0u, r) : trigk::wide(x, 0u, r);
}

inline bool cos_fast(float x, float& r)
{
    return std::fabs(x) < trigk::nearlimit ? trigk::near(x, 1u, r) : trigk::wide(x, 1u, r);
}

} // namespace tolmarin
