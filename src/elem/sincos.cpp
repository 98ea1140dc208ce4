// Correctly rounded sine and cosine of a float: the fast path of trigk.h,
// and for the rare argument it cannot decide (and every |x| >= 2^20) a
// double-double reduction and Taylor series good to about 2^-100.
#include "elem/elem.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "elem/dd.h"
#include "elem/trigk.h"

namespace tolmarin {

namespace {

using elem::dd;
using elem::pio2;

// pi/2 = pio2_1 + pio2_2 + pio2_3 + pio2_4 to 2^-145; the first three hold
// 30 bits each, so their products with an integer below 2^23 are exact.
constexpr double pio2_3 = 0x1.313198a000000p-61;
constexpr double pio2_4 = 0x1.701b839a25205p-92;

// The bits of 2/pi after the binary point, 64 to a word, from the most
// significant on (exhaustive/consts.py).
constexpr std::uint64_t twoopi[] = {
    0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull,
    0xfe5163abdebbc561ull, 0xb7246e3a424dd2e0ull, 0x06492eea09d1921cull,
    0xfe1deb1cb129a73eull, 0xe88235f52ebb4484ull,
};

// (-1)^n / (2n+1)! and (-1)^n / (2n)!, n = 1..13, as hi + lo.
constexpr dd sintaylor[] = {
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
};
constexpr dd costaylor[] = {
    {-0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
};

// The slow path's result is within 2^-96 of the exact value, relatively:
// the reduction to 2^-98 (below 2^20 its tail, k 2^-145.4 < 2^-126, against
// |rho| >= 2^-27.8; above, the bits of 2/pi left out, below 2^-166 turns,
// against |rho| >= 2^-29.2 for any float, by a scan of them all), the
// series' truncation below 2^-101 and its double-double steps below 2^-100.
// That is 2^-72 units in the last place of the float result, while the
// hardest argument below 823,000 lies 2^-30.5 units from a midpoint:
// rounding the double-double value settles them all (the exhaustive check
// against MPFR confirms it for every float, beyond the limit too).

// The reduced argument rho = x - q pi/2 (as hi + lo, |rho| <= pi/4 + tiny)
// and the quadrant q mod 4.
struct reduced {
    dd r;
    unsigned q;
};

// Cody-Waite with four parts of pi/2, for |x| < 2^20: k is below 2^19.4, so
// every product but the last is exact.
reduced reduce_small(double x)
{
    const double t = x * trigk::invpio2 + trigk::shift;
    const double k = t - trigk::shift;
    const unsigned q = static_cast<unsigned>(std::bit_cast<std::uint64_t>(t));
    dd r = elem::two_sum(x - k * trigk::pio2_1, -(k * trigk::pio2_2));
    r = elem::add(r, {-(k * pio2_3), 0.0});
    r = elem::add(r, elem::neg(elem::two_prod(k, pio2_4)));
    return {r, q};
}

// A 64-bit word of 2/pi's bits starting at bit position p (p = 0 is the
// first bit after the binary point; bits before it count as zeros).
std::uint64_t bits_at(int p)
{
    auto word = [](int i) { return i >= 0 && i < 8 ? twoopi[i] : 0ull; };
    const int w = p >= 0 ? p / 64 : -((63 - p) / 64);
    const int o = p - 64 * w;
    if (o == 0)
        return word(w);
    return (word(w) << o) | (word(w + 1) >> (64 - o));
}

// Payne-Hanek for finite |x| >= 2^20: x = m 2^e with a 24-bit integer m;
// x 2/pi mod 4 comes from m times the 192 bits of 2/pi that start two
// places above e's units (bits further up only add multiples of 4; those
// beyond add less than 2^-166).
reduced reduce_large(float x)
{
    const std::uint32_t u = std::bit_cast<std::uint32_t>(x);
    const std::uint64_t m = (u & 0x7fffffu) | 0x800000u;
    const int e = static_cast<int>((u >> 23) & 0xffu) - 150;
    // Bit position j (counted from 1 after the point) carries 2^(e - j);
    // the window starts at j = e - 1, position e - 2.
    const std::uint64_t w0 = bits_at(e - 2), w1 = bits_at(e + 62), w2 = bits_at(e + 126);
    // p = m * (w0 w1 w2) mod 2^192: two integer bits, then the fraction.
    unsigned __int128 p2 = static_cast<unsigned __int128>(m) * w2;
    unsigned __int128 p1 = static_cast<unsigned __int128>(m) * w1 + (p2 >> 64);
    std::uint64_t h = static_cast<std::uint64_t>(m * w0 + static_cast<std::uint64_t>(p1 >> 64));
    std::uint64_t mid = static_cast<std::uint64_t>(p1), low = static_cast<std::uint64_t>(p2);
    // Nearest quadrant: the fraction's top bit says it is above 1/2.
    unsigned q = static_cast<unsigned>(h >> 62) + static_cast<unsigned>((h >> 61) & 1u);
    // The fraction, shifted to the top and read as a signed 192-bit number
    // in units of 2^-192, lies in [-1/2, 1/2).
    std::uint64_t f0 = (h << 2) | (mid >> 62), f1 = (mid << 2) | (low >> 62), f2 = low << 2;
    const bool negative = (f0 >> 63) != 0;
    if (negative) {
        f0 = ~f0;
        f1 = ~f1;
        f2 = ~f2;
        if (++f2 == 0 && ++f1 == 0)
            ++f0;
    }
    // Six exact 32-bit pieces, from the least significant up.
    const std::uint64_t words[] = {f0, f1, f2};
    dd f = {0.0, 0.0};
    double scale = 0x1p-192;
    for (int i = 2; i >= 0; --i) {
        f = elem::add(f, {double(words[i] & 0xffffffffu) * scale, 0.0});
        f = elem::add(f, {double(words[i] >> 32) * (scale * 0x1p32), 0.0});
        scale *= 0x1p64;
    }
    dd r = elem::mul(f, pio2);
    if (negative)
        r = elem::neg(r);
    if (x < 0.0f) {
        r = elem::neg(r);
        q = 0u - q;
    }
    return {r, q};
}

// sin r or cos r for |r| <= pi/4 + tiny, by their Taylor series.
dd sin_dd(dd r)
{
    const dd z = elem::mul(r, r);
    dd p = sintaylor[12];
    for (int i = 11; i >= 0; --i)
        p = elem::add(elem::mul(p, z), sintaylor[i]);
    return elem::add(r, elem::mul(elem::mul(r, z), p));
}

dd cos_dd(dd r)
{
    const dd z = elem::mul(r, r);
    dd p = costaylor[12];
    for (int i = 11; i >= 0; --i)
        p = elem::add(elem::mul(p, z), costaylor[i]);
    return elem::add({1.0, 0.0}, elem::mul(z, p));
}

// The slow path, off as in trigk::near.
[[gnu::noinline]] float trig_slow(float x, unsigned off)
{
    const reduced rd = std::fabs(x) < trigk::fastlimit ? reduce_small(x) : reduce_large(x);
    const unsigned q = rd.q + off;
    dd y = (q & 1u) ? cos_dd(rd.r) : sin_dd(rd.r);
    if (q & 2u)
        y = elem::neg(y);
    return elem::round_dd(y);
}

// NaN in: the same NaN; an infinity: the default NaN.
float notfinite(float x)
{
    return x != x ? x : std::bit_cast<float>(0xffc00000u);
}

bool finite(float x)
{
    return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) != 0x7f800000u;
}

// The fast path by range, then the slow path: off 0 for the sine, 1 for
// the cosine (inlined into each, so that off is a constant there).
inline float trig(float x, unsigned off)
{
    float r;
    const float ax = std::fabs(x);
    if (ax < trigk::nearlimit) [[likely]] {
        if (trigk::near(x, off, r))
            return r;
    } else if (ax < trigk::fastlimit) {
        if (trigk::wide(x, off, r))
            return r;
    } else if (!finite(x)) {
        return notfinite(x);
    }
    return trig_slow(x, off);
}

} // namespace

float crsin(float x)
{
    return trig(x, 0u);
}

float crcos(float x)
{
    return trig(x, 1u);
}

} // namespace tolmarin
