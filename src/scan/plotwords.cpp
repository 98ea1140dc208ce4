// The words of the scan's plot script.
#include "scan/plotwords.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "shared/outline.h"
#include "shared/tsv.h"

namespace tolmarin {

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

std::string fnum(float v)
{
    std::string s;
    add_tsvnum(s, v);
    return s;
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

// The time axis of a map, with what its blanks mean.
std::string time_label(const plotinfo& p)
{
    return "set xlabel " +
           gp_quote(unit_label("Time", p.timeunit) + "; grey: windows skipped, white: no window") +
           " noenhanced\n";
}

std::string percent(double q)
{
    return num(q * 100.0);
}

// The frame of one panel, in fractions of the canvas.
std::string margins(double l, double r, double b, double t)
{
    return "set lmargin at screen " + num(l) + "; set rmargin at screen " + num(r) +
           "\nset bmargin at screen " + num(b) + "; set tmargin at screen " + num(t) + "\n";
}

} // namespace tolmarin
