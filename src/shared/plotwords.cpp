// The words that both map programs' plot scripts are made of: numbers in
// gnuplot's text, an axis' name with its unit, a panel's frame and the
// ticks of a logarithmic period axis.
#include "shared/plotwords.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "elem/logexp.h"

namespace tolmarin {

namespace {

// 10^e, the nearest double: exact products up to 10^22, one division below.
double tenpow(int e)
{
    double p = 1.0;
    for (int i = 0; i < (e < 0 ? -e : e); ++i)
        p *= 10.0;
    return e < 0 ? 1.0 / p : p;
}

} // namespace

std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// A time of the map: with an origin, t + origin as the shortest text that
// reads back as the same double; else as num writes it.
std::string tnum(double t, double origin)
{
    if (origin == 0.0)
        return num(t);
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, t + origin);
    return std::string(buf, r.ptr);
}

// A number for a gnuplot expression: NaN in gnuplot's own spelling.
std::string gpnum(double v)
{
    return std::isnan(v) ? std::string("NaN") : num(v);
}

// An axis' name with the series' time unit when one was given.
std::string unit_label(const std::string& what, const std::string& unit)
{
    return unit.empty() ? what : what + " (" + unit + ")";
}

// The frame of one panel, in fractions of the canvas.
std::string margins(double l, double r, double b, double t)
{
    return "set lmargin at screen " + num(l) + "; set rmargin at screen " + num(r) +
           "\nset bmargin at screen " + num(b) + "; set tmargin at screen " + num(t) + "\n";
}

// Tick marks for a log axis from lo to hi: 1, 2, 5 times the powers of ten,
// or more of them when those give fewer than four.
std::string logtics(double lo, double hi)
{
    static const double fine[] = {1, 1.5, 2, 3, 4, 5, 6, 7, 8, 9};
    static const double coarse[] = {1, 2, 5};
    std::vector<double> t;
    for (int pass = 0; pass < 2 && t.size() < 4; ++pass) {
        t.clear();
        const double* m = pass == 0 ? coarse : fine;
        const int nm = pass == 0 ? 3 : 10;
        const double ln10 = dlog(10.0);
        const int elo = static_cast<int>(std::floor(dlog(lo) / ln10));
        const double ehi = dlog(hi) / ln10 + 1.0;
        for (int e = elo; e <= ehi; ++e)
            for (int i = 0; i < nm; ++i) {
                const double v = m[i] * tenpow(e);
                if (v >= lo && v <= hi)
                    t.push_back(v);
            }
    }
    // At most about eight ticks, evenly in log period, so that the labels of
    // a short range (8, 9, 10 at its top) do not run together.
    if (t.size() > 8) {
        const double gap = (dlog(hi) - dlog(lo)) / 8.0;
        std::vector<double> kept{t.front()};
        for (std::size_t i = 1; i < t.size(); ++i)
            if (dlog(t[i]) - dlog(kept.back()) >= gap)
                kept.push_back(t[i]);
        t = std::move(kept);
    }
    if (t.size() < 2)
        return "";
    std::string s = "set ytics (";
    for (std::size_t i = 0; i < t.size(); ++i)
        s += (i ? ", " : "") + num(t[i]);
    return s + ")\n";
}

} // namespace tolmarin
