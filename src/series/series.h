// The series: times and values of up to 25,000 points, read from the series
// file and then given a strictly increasing time axis.
#pragma once

#include <array>
#include <string>

#include "output/io.h"

constexpr int maxpts = 25000;

// Point i (from 1) is t[i-1], x[i-1]; entries beyond n are not part of it.
struct series {
    std::array<float, maxpts> t{};
    std::array<float, maxpts> x{};
    int n = 0;
};

// Reads the file named by fnin (a 60-column field; trailing blanks are not
// part of the name) into s. A file that cannot be opened gets its console
// message and the error end; more than 25,000 pairs end the run the same way.
void read_series(const std::string& fnin, series& s, con& k);

// Reports every place where the time axis descends and then ends the run
// (halt_end); otherwise merges each run of equal times into its first point
// (mean of the values) and, if any was merged, writes TimeSeries.avg.
void checkaxis(series& s, con& k);
