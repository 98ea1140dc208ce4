// Field and free renderings of single values: the layouts of the fields.
// std::to_chars supplies the correctly rounded digits of a value's exact
// binary value (ties to even), output/digits.h the leading ones of them;
// everything here only moves those characters into their layout.
#include "output/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "output/digits.h"

namespace tolmarin {

namespace {

using decimal::digits;
using decimal::get_sci;
using decimal::load8;
using decimal::low_bytes;
using decimal::maxdig;
using decimal::sci;
using decimal::store8;

// n copies of c from p on; the end of them.
char* fill(char* p, char c, int n)
{
    if (n <= 0)
        return p;
    std::memset(p, c, static_cast<std::size_t>(n));
    return p + n;
}

// "E", the sign and two digits of every power of ten -64 <= e <= 63 (every
// float's exponent lies well inside), looked up rather than divided out.
struct exps {
    char t[128][4];
};

constexpr exps make_exps()
{
    exps x{};
    for (int e = -64; e < 64; ++e) {
        const int a = e < 0 ? -e : e;
        char* t = x.t[e + 64];
        t[0] = 'E';
        t[1] = e < 0 ? '-' : '+';
        t[2] = static_cast<char>('0' + a / 10);
        t[3] = static_cast<char>('0' + a % 10);
    }
    return x;
}

constexpr exps exptext = make_exps();

// "E", the exponent's sign and |e| in two digits from p on; the end of them.
char* put_exp(char* p, int e)
{
    std::memcpy(p, exptext.t[e + 64], 4);
    return p + 4;
}

// "NaN" or "Inf", with "-" when the sign bit is set: the NaN of an invalid
// operation such as 0/0 has it set on x86 and is written "-NaN".
std::string_view odd_text(float v)
{
    bool neg = std::signbit(v);
    if (std::isnan(v))
        return neg ? "-NaN" : "NaN";
    return neg ? "-Inf" : "Inf";
}

// Rule for NaN and infinities in fixed and exponent fields: at the left,
// padded with blanks, asterisks when too long.
char* odd_at(char* p, float v, int w)
{
    std::string_view t = odd_text(v);
    int n = static_cast<int>(t.size());
    if (n > w)
        return fill(p, '*', w);
    std::memcpy(p, t.data(), t.size());
    return fill(p + n, ' ', w - n);
}

// The n characters from q at p; nothing for n <= 0.
char* copy(char* p, const char* q, int n)
{
    if (n <= 0)
        return p;
    std::memcpy(p, q, static_cast<std::size_t>(n));
    return p + n;
}

// Digits of a >= 0 rounded to d >= 0 places after the point but to at most 9
// significant digits, the places below the ninth digit being zeros: ip gets
// the integer digits ("" when the integer part is 0), fp the d fraction
// digits. Rounding happens once, at the coarser of the two places.
void fixed_digits(float a, int d, std::string& ip, std::string& fp)
{
    auto zeros = [](std::string& out, int n) {
        if (n > 0)
            out.append(static_cast<std::size_t>(n), '0');
    };
    auto add_digits = [](std::string& out, const char* q, int n) {
        if (n > 0)
            out.append(q, static_cast<std::size_t>(n));
    };
    ip.clear();
    fp.clear();
    if (a == 0.0f) {
        zeros(fp, d);
        return;
    }
    sci r;
    get_sci(a, 9, r);
    if (r.x - 8 >= -d) {
        // The ninth digit lies at or above the last place asked for. After a
        // carry (x one higher) the nine digits are 1 and zeros, which is also
        // what rounding at a place up to one higher gives.
        if (r.x >= 0) {
            int k = r.x + 1;  // integer digits
            int m = std::min(k, 9);
            add_digits(ip, digits(r), m);
            zeros(ip, k - m);
            add_digits(fp, digits(r) + m, 9 - m);
        } else {
            zeros(fp, -r.x - 1);
            add_digits(fp, digits(r), 9);
        }
        zeros(fp, d - static_cast<int>(fp.size()));
        return;
    }
    // The last place is above the ninth digit, so to_chars rounds there. Then
    // d <= 7 - x with x >= -45, and the text is at most "0." and 52 digits,
    // or (x >= 0) at most 10 characters.
    char buf[64];
    static_assert(sizeof buf >= 2 + 7 + 45);
    char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, d).ptr;
    std::string_view t(buf, static_cast<std::size_t>(end - buf));
    std::size_t dot = t.find('.');  // none when d == 0
    std::string_view i = t.substr(0, dot);
    if (i != "0")
        ip = i;
    if (dot != std::string_view::npos)
        fp = t.substr(dot + 1);
}

} // namespace

char* text_at(char* p, std::string_view s, int w)
{
    int n = static_cast<int>(s.size());
    if (w >= n)
        return copy(fill(p, ' ', w - n), s.data(), n);
    return copy(p, s.data(), w);
}

char* int_at(char* p, int v, int w)
{
    char buf[12];  // "-2147483648"
    char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    int n = static_cast<int>(end - buf);
    if (n > w)
        return fill(p, '*', w);
    return copy(fill(p, ' ', w - n), buf, n);
}

char* flag_at(char* p, int v)
{
    std::memcpy(p, v != 0 ? " T" : " F", 2);
    return p + 2;
}

char* fixed_at(char* p, float v, int w, int d)
{
    if (!std::isfinite(v))
        return odd_at(p, v, w);
    if (d < 0)
        return fill(p, '*', w);
    std::string ip;
    std::string fp;
    fixed_digits(std::fabs(v), d, ip, fp);
    bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
    bool neg = std::signbit(v) && !zero;
    int n = (neg ? 1 : 0) + static_cast<int>(ip.size()) + 1 + d;
    if (n > w)
        return fill(p, '*', w);
    bool lead = ip.empty() && n + 1 <= w;
    p = fill(p, ' ', w - n - (lead ? 1 : 0));
    if (neg)
        *p++ = '-';
    if (lead)
        *p++ = '0';
    p = copy(p, ip.data(), static_cast<int>(ip.size()));
    *p++ = '.';
    return copy(p, fp.data(), static_cast<int>(fp.size()));
}

char* expo_at(char* p, float v, int w, int d)
{
    if (!std::isfinite(v))
        return odd_at(p, v, w);
    bool neg = v < 0.0f;  // -0.0 is zero and gets no sign
    // sign, ".", d digits, "E", the exponent's sign and two digits
    int n = (neg ? 1 : 0) + 1 + d + 4;
    if (d < 1 || n > w)
        return fill(p, '*', w);
    sci r;
    if (v != 0.0f) {
        get_sci(std::fabs(v), std::min(d, maxdig), r);
    } else {
        // Zero as no digits, padded with zeros, and the exponent +00.
        store8(r.text + 1, load8("00000000"));
        r.n = 0;
        r.x = -1;
    }
    bool lead = n + 1 <= w;
    p = fill(p, ' ', w - n - (lead ? 1 : 0));
    // The sign and the 0 are written in any case and only counted when they
    // belong there, since the sign is as good as random; what is not counted
    // is written over by the point or the digits.
    *p = '-';
    p += neg ? 1 : 0;
    *p = '0';
    p += lead ? 1 : 0;
    *p++ = '.';
    if (d >= 4 && d <= 8) {
        // The field has d + 4 >= 8 places left, and the eight places from
        // the first digit are all written (get_sci, or zero above): what
        // lies past the d-th digit is written over by the exponent.
        std::memcpy(p, digits(r), 8);
        p += d;
    } else {
        p = copy(p, digits(r), r.n);
        p = fill(p, '0', d - r.n);
    }
    // 0.m1m2... x 10^e puts the exponent one above that of the first digit.
    return put_exp(p, r.x + 1);
}

char* free_at(char* p, float v)
{
    if (!std::isfinite(v)) {
        std::string_view t = odd_text(v);
        return copy(p, t.data(), static_cast<int>(t.size()));
    }
    if (v == 0.0f)
        return copy(p, "0.00000000E+00", 14);
    // At most "-", 9 digits and "." (or "0." and 9 digits), or "-d." with 8
    // digits, "E" and the exponent.
    static_assert(freemax >= 1 + 2 + 9 && freemax >= 1 + 2 + 8 + 4);
    // Written in any case and counted only for a negative value, as in
    // expo_at; a digit always follows.
    *p = '-';
    p += v < 0.0f ? 1 : 0;
    float a = std::fabs(v);
    sci r;
    get_sci(a, 9, r);
    const char* dig = digits(r);
    // No float lies between 0.1 and its double, so comparing in double is
    // comparing with the exact decimal 0.1; 1e9 is exact in both.
    if (double(a) >= 0.1 && a < 1e9f) {
        if (r.x < 0) {
            // 0.1 <= a < 1 and no carry: all nine digits after "0."
            std::memcpy(p, "0.", 2);
            return copy(p + 2, dig, 9);
        }
        // k integer digits of the rounded value and the point among the nine
        // digits: 1 <= k <= 9, as the largest float below 1e9 has nine
        // digits and so no rounding carries it to 1e9. The first eight
        // places are spliced in one word: digits before the point as they
        // are, the others one byte on, and the point between them.
        const int k = r.x + 1;
        const std::uint64_t u = load8(dig);
        const std::uint64_t before = low_bytes(std::min(k, 8));
        const std::uint64_t point = std::uint64_t{'.'} << 4 * k << 4 * k;  // none for k >= 8
        store8(p, (u & before) | (u & ~before) << 8 | point);
        p[8] = k == 8 ? '.' : dig[k == 9 ? 8 : 7];
        p[9] = k == 9 ? '.' : dig[8];
        return p + 10;
    }
    *p++ = dig[0];
    *p++ = '.';
    p = copy(p, dig + 1, 8);
    return put_exp(p, r.x);
}

namespace {

// The text that a writing form writes into a field of at most n characters.
template <class F>
std::string rendered(std::size_t n, F put)
{
    std::string out(n, ' ');
    out.resize(static_cast<std::size_t>(put(out.data()) - out.data()));
    return out;
}

std::size_t width(int w)
{
    return static_cast<std::size_t>(w > 0 ? w : 0);
}

} // namespace

std::string render_text(std::string_view s, int w)
{
    return rendered(width(w), [&](char* p) { return text_at(p, s, w); });
}

std::string render_int(int v, int w)
{
    return rendered(width(w), [&](char* p) { return int_at(p, v, w); });
}

std::string render_flag(int v)
{
    return rendered(2, [&](char* p) { return flag_at(p, v); });
}

std::string render_fixed(float v, int w, int d)
{
    return rendered(width(w), [&](char* p) { return fixed_at(p, v, w, d); });
}

std::string render_expo(float v, int w, int d)
{
    return rendered(width(w), [&](char* p) { return expo_at(p, v, w, d); });
}

std::string render_free(float v)
{
    return rendered(freemax, [&](char* p) { return free_at(p, v); });
}

} // namespace tolmarin
