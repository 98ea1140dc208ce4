// The leading decimal digits of a float for the field and free renderings
// (render.cpp): std::to_chars' digits, and for up to six digits of a normal
// float its shortest digits rounded as bytes of one machine word, so that
// neither the rounding nor its carry depends on a branch. Reads and writes
// only the records it is given.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tolmarin {

namespace decimal {

// The exact decimal expansion of every float has at most 112 significant
// digits (the longest belong to odd significands times 2^-149), so asking
// for more only adds zeros, which are appended without to_chars.
inline constexpr int maxdig = 112;

// Leading significant digits of a positive finite value, standing together
// from text[1] on. The full conversion reads them in the text that to_chars
// wrote ("D.DDD...e+XX"), its first digit moved one place on, over the
// point; short_sci writes them there itself.
struct sci {
    char text[maxdig + 6];
    int n;  // digits from text[1] on
    int x;  // power of ten of the first digit, after rounding
};

inline const char* digits(const sci& r)
{
    return r.text + 1;
}

// The power of ten of a float's scientific text that ends at end: "e", the
// sign and two digits, as a float's decimal exponent lies in -45..38.
inline int exponent(const char* end)
{
    // The sign applied without a branch ((x ^ -1) + 1 is -x), as values
    // above and below 1 come mixed.
    const int x = 10 * (end[-2] - '0') + (end[-1] - '0');
    const int neg = end[-3] == '-' ? 1 : 0;
    return (x ^ -neg) + neg;
}

// The digits are handled as the bytes of a word, the first at the lowest
// address in its lowest byte.
static_assert(std::endian::native == std::endian::little);

// Eight bytes at p as one word, the first in its lowest byte, and back.
inline std::uint64_t load8(const char* p)
{
    std::uint64_t u;
    std::memcpy(&u, p, 8);
    return u;
}

inline void store8(char* p, std::uint64_t u)
{
    std::memcpy(p, &u, 8);
}

// The bytes of a word in the opposite order.
inline std::uint64_t swap8(std::uint64_t u)
{
    return __builtin_bswap64(u);
}

inline constexpr std::uint64_t ones = 0x0101010101010101u;  // 1 in every byte

// The low 8k bits of a word, for 0 <= k <= 8 (k = 8 keeps all of them,
// which a single shift by 64 could not say).
inline std::uint64_t low_bytes(int k)
{
    return ~((~std::uint64_t{0} << 4 * k) << 4 * k);
}

// The number that eight decimal digits (byte values 0 to 9, the first and
// most significant in the lowest byte) stand for: pairs, then fours, then
// all eight, each step a multiplication that no carry crosses.
inline std::uint64_t value8(std::uint64_t u)
{
    u = (u * 10 + (u >> 8)) & 0x00FF00FF00FF00FFu;
    u = (u * 100 + (u >> 16)) & 0x0000FFFF0000FFFFu;
    return (u * 10000 + (u >> 32)) & 0xFFFFFFFFu;
}

// 10^e for -64 <= e <= 63, each within a few units in the last place of
// double precision, which is all the test in short_sci needs.
struct tens {
    double v[128];
};

constexpr tens make_tens()
{
    tens t{};
    double p = 1.0;
    for (int e = 0; e < 64; ++e) {
        t.v[64 + e] = p;
        t.v[64 - e] = 1.0 / p;
        p *= 10.0;
    }
    t.v[0] = t.v[1] / 10.0;
    return t;
}

inline constexpr tens ten = make_tens();

// The most digits short_sci gives: below 10^-6, the spacing of 6-digit
// decimals relative to a value, lies the unit in the last place of every
// normal float (at most 2^-23 of it); subnormals have larger ones.
inline constexpr int shortdig = 6;

// halves.v[n] = 5 x 10^(8-n): the halfway point between n-digit decimals in
// units of the ninth digit, for 1 <= n <= shortdig.
struct halfway {
    long v[shortdig + 1];
};

constexpr halfway make_halves()
{
    halfway h{};
    long p = 5;
    for (int n = 8; n >= 1; --n) {
        if (n <= shortdig)
            h.v[n] = p;
        p *= 10;
    }
    return h;
}

inline constexpr halfway halves = make_halves();

// The first n <= shortdig significant digits of a normal float a > 0 from
// its shortest digits (to_chars without a precision), which read back as a
// and so lie within half a unit in the last place of a (ulp). Rounded to n
// digits they round as a's exact value does, unless a halfway point between
// n-digit decimals lies within ulp/2 of them: a may then lie on its other
// side, and short_sci returns false (r is then not to be used). The test
// asks for a little more than ulp/2, as the bound it compares with is a
// double within a few units in its last place (10^-14 of it) of the true
// one. Fewer than n digits always pass it: the nearest halfway points lie
// half an n-digit unit from them, far beyond ulp.
//
// The digits are handled as bytes of one word rather than one at a time, so
// that neither the rounding nor its carry depends on a branch: whether a
// value rounds up is as good as random, and a mispredicted branch costs
// about as much as the rest of the work here. Built into each caller, as
// get_sci is: a call and its sci passed through memory measurably add to it.
[[gnu::always_inline]] inline bool short_sci(float a, int n, sci& r)
{
    // At most 9 digits, ".", "e", the sign and two digits. Cleared first so
    // that the word read below holds no unwritten bytes; they are masked
    // off in any case.
    char t[16] = {};
    const char* end = std::to_chars(t, t + sizeof t, a, std::chars_format::scientific).ptr;
    int x = exponent(end);
    // The digits after the point: none in "De+XX", else all but the first
    // digit, and eight at most. In frac digit i + 1 is byte i, and the bytes
    // past the shortest digits are 0.
    const int f = std::max(static_cast<int>(end - t) - 6, 0);
    const std::uint64_t keep = low_bytes(f);
    const std::uint64_t frac = (load8(t + 2) & keep) - ('0' * ones & keep);
    // The digits beyond the n-th (digits n to 8, bytes n - 1 to 7), as a
    // number in units of the ninth digit, against the halfway point 50..0.
    const long tail = static_cast<long>(value8(frac & ~low_bytes(n - 1)));
    const long half = halves.v[n];
    const float up = std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + 1);
    const double ulp = double(up) - double(a);  // infinite above the largest float
    // The bound in units of the ninth digit, a little more than ulp/2 (see
    // above), is below 61 for every normal float: ulp is at most 2^-23 of a,
    // and a below 10^(x+1). Held to 10^9, which no distance reaches, it is
    // whole and compared as such: a whole gap exceeds a bound exactly when
    // it exceeds the bound's whole part. This keeps the conversions off the
    // path from the digits to the decision.
    const long limit = static_cast<long>(std::min(0.50001 * ulp * ten.v[64 + 8 - x], 1e9));
    const long gap = tail > half ? tail - half : half - tail;
    if (gap <= limit)
        return false;
    // The first n digits with the last in the lowest byte, so that adding 1
    // carries towards the first. Each byte is first raised by 246 so that a
    // 9 carries on as 255 does: those that carried are 0 afterwards, the
    // others keep the 246 in their top bit, and it is taken off them again.
    // A carry out of the first digit (9.99 to 10.0) leaves all of them 0;
    // the digits are then 1 and zeros, one power of ten higher.
    const int s = 64 - 8 * n;
    const std::uint64_t kept = swap8(std::uint64_t(t[0] - '0') | frac << 8) >> s;
    const std::uint64_t raised = 246 * ones >> s;
    std::uint64_t v = kept + raised + (tail > half ? 1 : 0);
    const std::uint64_t carry = v >> (8 * n) & 1;
    v -= (v >> 7 & ones) * 246;
    v |= carry << (8 * n - 8);
    x += static_cast<int>(carry);
    // Back in reading order, the digits past the n-th zeros, as characters.
    store8(r.text + 1, swap8(v << s) + '0' * ones);
    r.n = n;
    r.x = x;
    return true;
}

// The first n (1 to maxdig) significant digits of a > 0, rounded to nearest
// with ties to even. Rounding can carry into a new first digit (9.99 to
// 1.00), which x then reflects. After the n digits come zeros up to
// text[8] when short_sci gave them, else the rest of to_chars' text (the
// exponent's "e+XX" for n > 1).
[[gnu::always_inline]] inline void get_sci(float a, int n, sci& r)
{
    if (n <= shortdig && a >= std::numeric_limits<float>::min() && short_sci(a, n, r))
        return;
    // "D", ".", n - 1 digits, "e", the exponent's sign and its digits: a
    // float's decimal exponent lies in -45..38, so two digits.
    static_assert(sizeof r.text >= 1 + 1 + (maxdig - 1) + 1 + 1 + 2);
    // Cannot fail: the text holds the longest (above).
    char* t = r.text;
    r.x = exponent(std::to_chars(t, t + sizeof r.text, a, std::chars_format::scientific, n - 1).ptr);
    t[1] = t[0];
    r.n = n;
}

} // namespace decimal

} // namespace tolmarin
