// The words of the scan's plot script: numbers in gnuplot's text, the axes'
// labels and the frame of a panel.
#pragma once

#include <string>

#include "scan/plot.h"

namespace tolmarin {

// A number as the script writes it: nine significant digits.
std::string num(double v);

// A time of the map: with an origin, t + origin as the shortest text that
// reads back as the same double; else as num writes it.
std::string tnum(double t, double origin);

// A float as the tables write it.
std::string fnum(float v);

// A number for a gnuplot expression: NaN in gnuplot's own spelling.
std::string gpnum(double v);

// An axis' name with the series' time unit when one was given.
std::string unit_label(const std::string& what, const std::string& unit);

// The time axis of a map, with what its blanks mean.
std::string time_label(const plotinfo& p);

// A fraction as a percentage, as num writes it.
std::string percent(double q);

// The frame of one panel, in fractions of the canvas.
std::string margins(double l, double r, double b, double t);

} // namespace tolmarin
