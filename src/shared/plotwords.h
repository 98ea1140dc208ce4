// The words that both map programs' plot scripts are made of.
#pragma once

#include <string>

namespace tolmarin {

// A number as the scripts write it: nine significant digits.
std::string num(double v);

// A time of a map: with an origin, t + origin as the shortest text that
// reads back as the same double; else as num writes it.
std::string tnum(double t, double origin);

// A number for a gnuplot expression: NaN in gnuplot's own spelling.
std::string gpnum(double v);

// An axis' name with the series' time unit when one was given.
std::string unit_label(const std::string& what, const std::string& unit);

// The frame of one panel, in fractions of the canvas.
std::string margins(double l, double r, double b, double t);

// Tick marks for a log axis from lo to hi ("set ytics (...)"; empty when
// fewer than two fall in it): 1, 2, 5 times the powers of ten, or more of
// them when those give fewer than four, at most about eight.
std::string logtics(double lo, double hi);

} // namespace tolmarin
