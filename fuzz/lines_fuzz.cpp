// Fuzz target for the line builders: the input's bytes, four at a time, are
// floats (and integers) rendered into every field the program writes, and
// whole result files and console lines built from them. No field may be
// wider or narrower than its width, and each rendering must agree with an
// independent one made by the C library.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/sink.h"
#include "output/messages.h"
#include "output/render.h"
#include "output/result.h"

using namespace tolmarin;

namespace {

// Rows of one result file; a memory sink keeps every line.
constexpr std::size_t maxrows = 256;

void fail(const char* what, float v, std::string_view got, std::string_view want)
{
    std::fprintf(stderr, "lines_fuzz: %s for %a: got '%.*s', want '%.*s'\n", what,
                 static_cast<double>(v), static_cast<int>(got.size()), got.data(),
                 static_cast<int>(want.size()), want.data());
    std::abort();
}

// Rule N: "NaN" or "Inf", "-" when the sign bit is set, at the left of w
// columns; asterisks when it does not fit.
std::string odd_want(float v, int w)
{
    std::string t = std::signbit(v) ? "-" : "";
    t += std::isnan(v) ? "NaN" : "Inf";
    if (static_cast<int>(t.size()) > w)
        return std::string(static_cast<std::size_t>(w), '*');
    return t + std::string(static_cast<std::size_t>(w) - t.size(), ' ');
}

std::string right(const std::string& t, int w)
{
    if (static_cast<int>(t.size()) > w)
        return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

// expo(w,d) from printf's %e, which also rounds the exact binary value to
// nearest with ties to even.
std::string expo_want(float v, int w, int d)
{
    if (!std::isfinite(v))
        return odd_want(v, w);
    bool neg = v < 0.0f;
    std::string digits(static_cast<std::size_t>(d), '0');
    int e = 0;
    if (v != 0.0f) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(static_cast<double>(v)));
        digits = std::string(1, buf[0]) + std::string(buf + 2, static_cast<std::size_t>(d - 1));
        e = std::atoi(buf + d + 2) + 1;  // 0.m1m2... puts it one higher
    }
    char ex[8];
    std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    std::string t = "." + digits + ex;
    int n = (neg ? 1 : 0) + static_cast<int>(t.size());
    if (n + 1 <= w)
        t = "0" + t;
    return right((neg ? "-" : "") + t, w);
}

// fixed(w,d) from printf's %f, for fields too narrow for the 9-digit limit
// to matter (the program's only one is fixed(4,1)).
std::string fixed_want(float v, int w, int d)
{
    if (!std::isfinite(v))
        return odd_want(v, w);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(static_cast<double>(v)));
    std::string t = buf;
    bool zero = t.find_first_not_of("0.") == std::string::npos;
    bool neg = std::signbit(v) && !zero;
    if (t.rfind("0.", 0) == 0 && static_cast<int>(t.size()) + (neg ? 1 : 0) > w)
        t.erase(0, 1);
    return right((neg ? "-" : "") + t, w);
}

std::string int_want(int i, int w)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", i);
    return right(buf, w);
}

// The free rendering: at most 15 characters ("-1.23456789E+38"), fixed-point
// without an exponent for 0.1 <= |v| < 1e9, and 9 significant digits, which
// always read back to the same float.
void check_free(float v)
{
    std::string s = render_free(v);
    if (s.size() > 15)
        fail("free rendering longer than 15", v, s, "");
    if (!std::isfinite(v)) {
        std::string want = odd_want(v, 4);
        while (want.back() == ' ')
            want.pop_back();
        if (s != want)
            fail("free rendering", v, s, want);
        return;
    }
    float a = std::fabs(v);
    bool plain = static_cast<double>(a) >= 0.1 && a < 1e9f;
    if (plain != (s.find('E') == std::string::npos))
        fail("free rendering in the wrong notation", v, s, "");
    std::size_t ndig = 0;
    std::size_t lead = s.find_first_of("123456789");
    for (std::size_t i = lead; plain && i < s.size(); ++i)
        ndig += s[i] >= '0' && s[i] <= '9';
    if (plain && ndig != 9)
        fail("free rendering without 9 significant digits", v, s, "");
    float back = std::strtof(s.c_str(), nullptr);
    if (v == 0.0f ? back != 0.0f : std::memcmp(&back, &v, sizeof v) != 0)
        fail("free rendering does not read back", v, s, "");
}

// Every field of the program for one value.
void check_value(float v, int i)
{
    struct expofield {
        int w, d;
    };
    for (expofield f : {expofield{12, 6}, expofield{10, 4}}) {
        std::string s = render_expo(v, f.w, f.d);
        std::string want = expo_want(v, f.w, f.d);
        if (s != want)
            fail("expo", v, s, want);
    }
    std::string s = render_fixed(v, 4, 1);
    std::string want = fixed_want(v, 4, 1);
    if (s != want)
        fail("fixed(4,1)", v, s, want);
    for (int w : {2, 3}) {
        s = render_int(i, w);
        want = int_want(i, w);
        if (s != want)
            fail("int", static_cast<float>(i), s, want);
    }
    check_free(v);
}

std::vector<std::string_view> lines_of(std::string_view buf, std::string_view end)
{
    std::vector<std::string_view> v;
    std::size_t b = 0;
    for (std::size_t e; (e = buf.find(end, b)) != std::string_view::npos; b = e + end.size())
        v.push_back(buf.substr(b, e - b));
    if (b != buf.size())
        fail("text after the last line end", 0.0f, buf.substr(b), "");
    return v;
}

// A result file of the values: header widths and 51-column rows.
void check_result(const std::vector<float>& x, int iwin, int nnyq)
{
    std::size_t nout = x.size() < 3 ? 0 : std::min(maxrows, (x.size() - 3) / 3);
    std::vector<float> tout(nout), amp(nout), phase(nout);
    for (std::size_t k = 0; k < nout; ++k) {
        tout[k] = x[3 + 3 * k];
        amp[k] = x[4 + 3 * k];
        phase[k] = x[5 + 3 * k];
    }
    float filtper = x.empty() ? 0.0f : x[0];
    float filtfrq = x.size() < 2 ? 0.0f : x[1];
    float wfac = x.size() < 3 ? 0.0f : x[2];
    auto r = std::make_unique<rows>();
    r->nnyq = nnyq;
    r->tout = tout;
    r->amp = amp;
    r->phase = phase;
    r->beyond_limit.assign(nout, 0);
    sink f = memory_sink("fuzz.plt");
    write_result(f, {"fuzz.txt", filtper, filtfrq, wfac, iwin, nnyq % 2 == 0}, *r);
    std::vector<std::string_view> l = lines_of(f.buf, "\r\n");
    if (l.size() != 15 + nout)
        fail("wrong number of result lines", 0.0f, f.buf, "");
    const std::size_t width[15] = {14, 17, 28, 31, 13, 11, 13, 43, 20, 16, 29, 20, 14, 33, 48};
    for (std::size_t j = 0; j < 15; ++j)
        if (l[j].size() != width[j])
            fail("header line of the wrong width", filtper, l[j], "");
    if (l[2].substr(18) != expo_want(filtper, 10, 4) ||
        l[3].substr(21) != expo_want(filtfrq, 10, 4) || l[4].substr(9) != fixed_want(wfac, 4, 1) ||
        l[5].substr(9) != int_want(iwin, 2) || l[7].substr(40) != int_want(nnyq, 3))
        fail("header value", filtper, f.buf.substr(0, 200), "");
    for (std::size_t k = 0; k < nout; ++k) {
        std::string_view row = l[15 + k];
        std::string want = expo_want(tout[k], 12, 6) + " " + expo_want(amp[k], 12, 6) + " " +
                           expo_want(phase[k], 12, 6) + " ";
        if (row.size() != 51 || row.substr(0, 39) != want)
            fail("result row", tout[k], row, want);
    }
}

// The console and side-file lines of one or two values.
void check_messages(float t, float x)
{
    sink s = memory_sink("console", false);
    msg_descending(s, t);
    msg_duplicate(s, t);
    msg_progress(s, t);
    line_nyq(s, t);
    line_avg(s, t, x);
    std::vector<std::string_view> l = lines_of(s.buf, "\n");
    std::string e = expo_want(t, 12, 6);
    std::string ft = render_free(t);
    std::string want[5] = {" Descending time axis at t = " + e,
                           " Duplicate time at t = " + e + " ...averaging data",
                           "  Tout =  " + ft, " " + ft + " 1.00000000",
                           " " + ft + " " + render_free(x)};
    if (l.size() != 5)
        fail("wrong number of message lines", t, s.buf, "");
    for (int j = 0; j < 5; ++j)
        if (l[static_cast<std::size_t>(j)] != want[j])
            fail("message line", t, l[static_cast<std::size_t>(j)], want[j]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<float> x(size / 4);
    std::vector<int> n(size / 4);
    for (std::size_t j = 0; j < x.size(); ++j) {
        std::memcpy(&x[j], data + 4 * j, 4);
        std::memcpy(&n[j], data + 4 * j, 4);
        check_value(x[j], n[j]);
    }
    if (x.size() >= 2)
        check_messages(x[0], x[1]);
    check_result(x, n.empty() ? 0 : n[0], n.size() < 2 ? 0 : n[1]);
    return 0;
}
