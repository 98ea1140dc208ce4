// The words of the scan's plot script: numbers in gnuplot's text, the axes'
// labels and the frame of a panel.
#pragma once

#include <string>

#include "scan/plot.h"
#include "shared/plotwords.h"

namespace tolmarin {

// A float as the tables write it.
std::string fnum(float v);

// The time axis of a map, with what its blanks mean.
std::string time_label(const plotinfo& p);

// A fraction as a percentage, as num writes it.
std::string percent(double q);

} // namespace tolmarin
