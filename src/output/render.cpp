// Field and free renderings of single values. std::to_chars supplies the
// correctly rounded digits of a value's exact binary value (ties to even);
// everything here only moves those characters into their layout.
#include "output/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The exact decimal expansion of every float has at most 112 significant
// digits (the longest belong to odd significands times 2^-149), so asking
// for more only adds zeros, which are appended without to_chars.
constexpr int maxdig = 112;

// Leading significant digits of a positive finite value.
struct sci {
    char dig[maxdig];
    int n;  // digits in dig
    int x;  // power of ten of the first digit, after rounding
};

// The first n (1 to maxdig) significant digits of a > 0, rounded to nearest
// with ties to even. Rounding can carry into a new first digit (9.99 to
// 1.00), which x then reflects.
void get_sci(float a, int n, sci& r)
{
    // "D", ".", n - 1 digits, "e", the exponent's sign and its digits: a
    // float's decimal exponent lies in -45..38, so two digits.
    char buf[maxdig + 6];
    static_assert(sizeof buf >= 1 + 1 + (maxdig - 1) + 1 + 1 + 2);
    // Cannot fail: the buffer holds the longest text (above).
    char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, n - 1).ptr;
    r.dig[0] = buf[0];
    const char* e = buf + 1;
    if (n > 1) {
        std::memcpy(r.dig + 1, buf + 2, static_cast<std::size_t>(n - 1));
        e = buf + 1 + n;
    }
    // e points at "e", followed by a sign that from_chars does not take.
    int x = 0;
    std::from_chars(e + 2, end, x);
    r.x = e[1] == '-' ? -x : x;
    r.n = n;
}

// n blanks, zeros or asterisks; nothing for n <= 0, so that a width that
// is already used up needs no test at the caller.
void blanks(std::string& out, int n)
{
    if (n > 0)
        out.append(static_cast<std::size_t>(n), ' ');
}

void zeros(std::string& out, int n)
{
    if (n > 0)
        out.append(static_cast<std::size_t>(n), '0');
}

void stars(std::string& out, int w)
{
    if (w > 0)
        out.append(static_cast<std::size_t>(w), '*');
}

// The n characters from p; nothing for n <= 0.
void add_digits(std::string& out, const char* p, int n)
{
    if (n > 0)
        out.append(p, static_cast<std::size_t>(n));
}

// The exponent's sign and |e| in two digits (every float's fits in two).
void add_exp(std::string& out, int e)
{
    out += e < 0 ? '-' : '+';
    char buf[4];
    char* end = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e).ptr;
    if (end - buf < 2)
        out += '0';
    out.append(buf, end);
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
void add_odd(std::string& out, float v, int w)
{
    std::string_view t = odd_text(v);
    int n = static_cast<int>(t.size());
    if (n > w) {
        stars(out, w);
        return;
    }
    out += t;
    blanks(out, w - n);
}

// Digits of a >= 0 rounded to d >= 0 places after the point but to at most 9
// significant digits, the places below the ninth digit being zeros: ip gets
// the integer digits ("" when the integer part is 0), fp the d fraction
// digits. Rounding happens once, at the coarser of the two places.
void fixed_digits(float a, int d, std::string& ip, std::string& fp)
{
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
            add_digits(ip, r.dig, m);
            zeros(ip, k - m);
            add_digits(fp, r.dig + m, 9 - m);
        } else {
            zeros(fp, -r.x - 1);
            add_digits(fp, r.dig, 9);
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

void add_text(std::string& out, std::string_view s, int w)
{
    int n = static_cast<int>(s.size());
    if (w >= n) {
        blanks(out, w - n);
        out += s;
    } else if (w > 0) {
        out += s.substr(0, static_cast<std::size_t>(w));
    }
}

void add_int(std::string& out, int v, int w)
{
    char buf[12];  // "-2147483648"
    char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    int n = static_cast<int>(end - buf);
    if (n > w) {
        stars(out, w);
        return;
    }
    blanks(out, w - n);
    out.append(buf, end);
}

void add_flag(std::string& out, int v)
{
    out += v != 0 ? " T" : " F";
}

void add_fixed(std::string& out, float v, int w, int d)
{
    if (!std::isfinite(v)) {
        add_odd(out, v, w);
        return;
    }
    if (d < 0) {
        stars(out, w);
        return;
    }
    std::string ip;
    std::string fp;
    fixed_digits(std::fabs(v), d, ip, fp);
    bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
    bool neg = std::signbit(v) && !zero;
    int n = (neg ? 1 : 0) + static_cast<int>(ip.size()) + 1 + d;
    if (n > w) {
        stars(out, w);
        return;
    }
    bool lead = ip.empty() && n + 1 <= w;
    blanks(out, w - n - (lead ? 1 : 0));
    if (neg)
        out += '-';
    if (lead)
        out += '0';
    out += ip;
    out += '.';
    out += fp;
}

void add_expo(std::string& out, float v, int w, int d)
{
    if (!std::isfinite(v)) {
        add_odd(out, v, w);
        return;
    }
    bool neg = v < 0.0f;  // -0.0 is zero and gets no sign
    // sign, ".", d digits, "E", the exponent's sign and two digits
    int n = (neg ? 1 : 0) + 1 + d + 4;
    if (d < 1 || n > w) {
        stars(out, w);
        return;
    }
    bool lead = n + 1 <= w;
    blanks(out, w - n - (lead ? 1 : 0));
    if (neg)
        out += '-';
    if (lead)
        out += '0';
    out += '.';
    if (v == 0.0f) {
        zeros(out, d);
        out += "E+00";
        return;
    }
    sci r;
    get_sci(std::fabs(v), std::min(d, maxdig), r);
    add_digits(out, r.dig, r.n);
    zeros(out, d - r.n);
    out += 'E';
    // 0.m1m2... x 10^e puts the exponent one above that of the first digit.
    add_exp(out, r.x + 1);
}

void add_free(std::string& out, float v)
{
    if (!std::isfinite(v)) {
        out += odd_text(v);
        return;
    }
    if (v == 0.0f) {
        out += "0.00000000E+00";
        return;
    }
    if (v < 0.0f)
        out += '-';
    float a = std::fabs(v);
    sci r;
    get_sci(a, 9, r);
    // No float lies between 0.1 and its double, so comparing in double is
    // comparing with the exact decimal 0.1; 1e9 is exact in both.
    if (double(a) >= 0.1 && a < 1e9f) {
        if (r.x < 0) {
            // 0.1 <= a < 1 and no carry: all nine digits after "0."
            out += "0.";
            add_digits(out, r.dig, 9);
            return;
        }
        int k = r.x + 1;  // integer digits of the rounded value
        int m = std::min(k, 9);
        add_digits(out, r.dig, m);
        zeros(out, k - m);
        out += '.';
        add_digits(out, r.dig + m, 9 - m);
        return;
    }
    out += r.dig[0];
    out += '.';
    add_digits(out, r.dig + 1, 8);
    out += 'E';
    add_exp(out, r.x);
}

std::string render_text(std::string_view s, int w)
{
    std::string out;
    add_text(out, s, w);
    return out;
}

std::string render_int(int v, int w)
{
    std::string out;
    add_int(out, v, w);
    return out;
}

std::string render_flag(int v)
{
    std::string out;
    add_flag(out, v);
    return out;
}

std::string render_fixed(float v, int w, int d)
{
    std::string out;
    add_fixed(out, v, w, d);
    return out;
}

std::string render_expo(float v, int w, int d)
{
    std::string out;
    add_expo(out, v, w, d);
    return out;
}

std::string render_free(float v)
{
    std::string out;
    add_free(out, v);
    return out;
}
