// Field and free renderings of single values. std::to_chars supplies the
// correctly rounded digits of a value's exact binary value (ties to even);
// everything here only moves those characters into their layout.
#include "output/render.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The exact decimal expansion of every float has at most 112 significant
// digits (the longest belong to odd significands times 2^-149), so asking
// for more only adds zeros, which are appended without to_chars.
constexpr int maxdig = 112;

// Leading significant digits of a positive finite value. They are read in
// the text that to_chars wrote ("D.DDD...e+XX"), its first digit moved one
// place on, over the point, so that the digits stand together from text[1].
struct sci {
    char text[maxdig + 6];
    int n;  // digits from text[1] on
    int x;  // power of ten of the first digit, after rounding
};

const char* digits(const sci& r)
{
    return r.text + 1;
}

// The power of ten of a scientific text's exponent: e points at its "e",
// which a sign and at least one digit follow.
int exponent(const char* e, const char* end)
{
    int x = 0;
    for (const char* p = e + 2; p < end; ++p)
        x = 10 * x + (*p - '0');
    return e[1] == '-' ? -x : x;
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

constexpr tens ten = make_tens();

// The most digits short_sci gives: below 10^-6, the spacing of 6-digit
// decimals relative to a value, lies the unit in the last place of every
// normal float (at most 2^-23 of it); subnormals have larger ones.
constexpr int shortdig = 6;

// The first n <= shortdig significant digits of a normal float a > 0 from
// its shortest digits (to_chars without a precision), which read back as a
// and so lie within half a unit in the last place of a (ulp). Rounded to n
// digits they round as a's exact value does, unless a halfway point between
// n-digit decimals lies within ulp/2 of them: a may then lie on its other
// side, and short_sci returns false (r is then not to be used). The test
// asks for a little more than ulp/2, as the distance it compares is a
// double within a few units in its last place (10^-14 of it) of the true
// one. Fewer than n digits always pass it: the nearest halfway points lie
// half an n-digit unit from them, far beyond ulp.
bool short_sci(float a, int n, sci& r)
{
    // At most 9 digits, ".", "e", the sign and two digits: a float's
    // exponent always takes two. The text is written over zeros and its
    // exponent replaced by zeros once read, so that the nine places from the
    // first digit on ("D.DDDDDDDD", or "D0..." for a single digit) hold the
    // shortest digits followed by zeros.
    char* t = r.text;
    std::memset(t, '0', 16);
    char* e = std::to_chars(t, t + 16, a, std::chars_format::scientific).ptr - 4;
    int x = exponent(e, e + 4);
    std::memcpy(e, "0000", 4);
    t[1] = t[0];
    char* dig = t + 1;
    // The digits beyond the n-th, as a number in units of the ninth digit,
    // against the halfway point 50..0.
    long tail = 0;
    long half = 5;
    for (int i = n; i < 9; ++i)
        tail = 10 * tail + (dig[i] - '0');
    for (int i = n + 1; i < 9; ++i)
        half *= 10;
    const float up = std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) + 1);
    const double ulp = double(up) - double(a);  // infinite above the largest float
    const long gap = tail > half ? tail - half : half - tail;
    if (!(double(gap) * ten.v[64 + x - 8] > 0.50001 * ulp))
        return false;
    if (tail > half) {
        int i = n - 1;
        for (; i >= 0 && dig[i] == '9'; --i)
            dig[i] = '0';
        if (i >= 0) {
            ++dig[i];
        } else {
            dig[0] = '1';
            ++x;
        }
    }
    r.n = n;
    r.x = x;
    return true;
}

// The first n (1 to maxdig) significant digits of a > 0, rounded to nearest
// with ties to even. Rounding can carry into a new first digit (9.99 to
// 1.00), which x then reflects.
void get_sci(float a, int n, sci& r)
{
    if (n <= shortdig && a >= std::numeric_limits<float>::min() && short_sci(a, n, r))
        return;
    // "D", ".", n - 1 digits, "e", the exponent's sign and its digits: a
    // float's decimal exponent lies in -45..38, so two digits.
    static_assert(sizeof r.text >= 1 + 1 + (maxdig - 1) + 1 + 1 + 2);
    // Cannot fail: the text holds the longest (above).
    char* t = r.text;
    char* end = std::to_chars(t, t + sizeof r.text, a, std::chars_format::scientific, n - 1).ptr;
    r.x = exponent(n > 1 ? t + 1 + n : t + 1, end);
    t[1] = t[0];
    r.n = n;
}

// n copies of c from p on; the end of them.
char* fill(char* p, char c, int n)
{
    if (n <= 0)
        return p;
    std::memset(p, c, static_cast<std::size_t>(n));
    return p + n;
}

// The exponent's sign and |e| in two digits (every float's fits in two)
// from p on; the end of them.
char* put_exp(char* p, int e)
{
    const int a = e < 0 ? -e : e;
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + a / 10);
    *p++ = static_cast<char>('0' + a % 10);
    return p;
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
    if (v != 0.0f)
        get_sci(std::fabs(v), std::min(d, maxdig), r);
    bool lead = n + 1 <= w;
    p = fill(p, ' ', w - n - (lead ? 1 : 0));
    if (neg)
        *p++ = '-';
    if (lead)
        *p++ = '0';
    *p++ = '.';
    if (v == 0.0f) {
        p = fill(p, '0', d);
        std::memcpy(p, "E+00", 4);
        return p + 4;
    }
    p = copy(p, digits(r), r.n);
    p = fill(p, '0', d - r.n);
    *p++ = 'E';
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
    if (v < 0.0f)
        *p++ = '-';
    float a = std::fabs(v);
    sci r;
    get_sci(a, 9, r);
    // No float lies between 0.1 and its double, so comparing in double is
    // comparing with the exact decimal 0.1; 1e9 is exact in both.
    if (double(a) >= 0.1 && a < 1e9f) {
        if (r.x < 0) {
            // 0.1 <= a < 1 and no carry: all nine digits after "0."
            std::memcpy(p, "0.", 2);
            return copy(p + 2, digits(r), 9);
        }
        int k = r.x + 1;  // integer digits of the rounded value
        int m = std::min(k, 9);
        p = copy(p, digits(r), m);
        p = fill(p, '0', k - m);
        *p++ = '.';
        return copy(p, digits(r) + m, 9 - m);
    }
    *p++ = digits(r)[0];
    *p++ = '.';
    p = copy(p, digits(r) + 1, 8);
    *p++ = 'E';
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
