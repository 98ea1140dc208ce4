// Real numbers in the program's text forms. A text in the form std::from_chars
// reads (no '+', exponent letter 'e') is read as it stands; any other is
// checked and rewritten into that form. from_chars then rounds it once,
// straight to the nearest float.
#include "series/number.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace tolmarin {

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when s is w (lower case) in any case.
bool same_word(std::string_view s, std::string_view w)
{
    if (s.size() != w.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != w[i])
            return false;
    return true;
}

// Whether a mantissa (digits with an optional point) times ten to the
// exponent is at least 1 in magnitude. from_chars reports only the range
// error, not its direction; every value it cannot hold lies above the largest
// float or below half the smallest subnormal, so the side of 1 decides. The
// mantissa holds a non-zero digit (a zero is always in range); an exponent of
// absurd length is clamped, which keeps its sign and so the answer.
bool at_least_one(std::string_view mant, std::string_view exp)
{
    constexpr std::int64_t clamp = 1'000'000'000'000'000;
    std::int64_t e = 0;
    std::size_t i = 0;
    bool neg = false;
    if (i < exp.size() && (exp[i] == '+' || exp[i] == '-')) {
        neg = exp[i] == '-';
        ++i;
    }
    for (; i < exp.size(); ++i)
        if (e < clamp)
            e = e * 10 + (exp[i] - '0');
    if (neg)
        e = -e;
    // Decimal exponent of the leading non-zero digit.
    std::int64_t before = 0;  // digits before the point
    std::int64_t lead = -1;   // index of the leading non-zero digit
    std::int64_t j = 0;
    for (char c : mant) {
        if (c == '.') {
            before = j;
            continue;
        }
        if (lead < 0 && c != '0')
            lead = j;
        ++j;
    }
    if (mant.find('.') == std::string_view::npos)
        before = j;
    return e + before - 1 - lead >= 0;
}

// A number in one of to_real's forms as it stands in its text: the sign,
// the mantissa (digits with an optional point) and the exponent (its sign
// and digits, without the letter; empty when there is none), and whether
// std::from_chars reads the whole text as it stands.
struct realtext {
    bool neg = false;
    bool plain = true;
    std::string_view mant;
    std::string_view exp;
};

// INF or NAN in any case (rest, after the sign), read by from_chars with
// the sign put back in front.
template <class T>
bool read_word(std::string_view rest, bool neg, T& v)
{
    std::string t = neg ? "-" : "";
    t += rest;
    T r = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
    if (ec != std::errc() || p != t.data() + t.size())
        return false;
    v = r;
    return true;
}

// The mantissa from i on: digits with an optional point, at least one digit.
// Leaves i after it; false when it holds no digit.
bool take_mantissa(std::string_view s, std::size_t& i, realtext& r)
{
    std::size_t m0 = i;
    std::size_t nd = 0;
    while (i < s.size() && digit(s[i])) {
        ++i;
        ++nd;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) {
            ++i;
            ++nd;
        }
    }
    r.mant = s.substr(m0, i - m0);
    return nd > 0;
}

// The exponent from i to the end of s, when anything stands there: a letter
// E, D or Q with an optional sign, or a bare sign, then at least one digit.
// Only the letter e keeps the text plain. False when the rest of s is not
// such an exponent.
bool take_exponent(std::string_view s, std::size_t i, realtext& r)
{
    if (i == s.size())
        return true;
    char c = lower(s[i]);
    std::size_t e0;
    if (c == 'e' || c == 'd' || c == 'q') {
        r.plain = r.plain && c == 'e';
        e0 = ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
    } else if (c == '+' || c == '-') {
        r.plain = false;
        e0 = i++;
    } else {
        return false;
    }
    std::size_t d0 = i;
    while (i < s.size() && digit(s[i]))
        ++i;
    if (i == d0 || i != s.size())
        return false;
    r.exp = s.substr(e0, i - e0);
    return true;
}

// The nearest float to the number r that the text s holds: s itself goes to
// from_chars when it is plain, else the number rewritten in the plain form.
// A value beyond the range of a float, which from_chars refuses, is the
// infinity or the zero of its sign.
template <class T>
bool nearest_float(std::string_view s, const realtext& r, T& v)
{
    std::string t;
    if (!r.plain) {
        if (r.neg)
            t.push_back('-');
        t.append(r.mant);
        if (!r.exp.empty()) {
            t += 'e';
            t += r.exp;
        }
    }
    const std::string_view u = r.plain ? s : std::string_view(t);
    T x = 0;
    auto [p, ec] = std::from_chars(u.data(), u.data() + u.size(), x);
    if (p != u.data() + u.size())
        return false;
    if (ec == std::errc::result_out_of_range) {
        // The nearest float to a value beyond the largest is the infinity;
        // to one below half the smallest subnormal (or exactly half, which
        // ties to the even zero), the zero of its sign.
        x = at_least_one(r.mant, r.exp) ? std::numeric_limits<T>::infinity() : T(0);
        if (r.neg)
            x = -x;
    } else if (ec != std::errc()) {
        return false;
    }
    v = x;
    return true;
}

template <class T>
const char* plain_of(const char* b, const char* e, T& v)
{
    // from_chars also reads INF, INFINITY, NAN and NAN(chars), which are not
    // all forms of ours; a digit or a point first rules every one of them out.
    const char* m = b != e && *b == '-' ? b + 1 : b;
    if (m == e || !(digit(*m) || *m == '.'))
        return b;
    T r = 0;
    auto [p, ec] = std::from_chars(b, e, r);
    if (ec != std::errc())
        return b;
    v = r;
    return p;
}

template <class T>
bool real_of(std::string_view s, T& v)
{
    // Most numbers are written in the plain form: read in one pass, with no
    // rewritten text.
    {
        const char* b = s.data();
        const char* e = b + s.size();
        T y = 0;
        const char* f = plain_of(b, e, y);
        if (f != b && f == e) {
            v = y;
            return true;
        }
    }

    realtext r;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        r.neg = s[i] == '-';
        ++i;
    }
    // Read where it stands: no '+' in front, no exponent or one after 'e'.
    r.plain = s.empty() || s[0] != '+';

    std::string_view rest = s.substr(i);
    if (same_word(rest, "inf") || same_word(rest, "nan"))
        return read_word(rest, r.neg, v);
    if (!take_mantissa(s, i, r) || !take_exponent(s, i, r))
        return false;
    return nearest_float(s, r, v);
}

} // namespace

const char* plain_real(const char* b, const char* e, float& v)
{
    return plain_of(b, e, v);
}

bool to_real(std::string_view s, float& v)
{
    return real_of(s, v);
}

bool to_real(std::string_view s, double& v)
{
    return real_of(s, v);
}

} // namespace tolmarin
