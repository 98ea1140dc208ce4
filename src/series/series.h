// The series: times and values of up to 25,000 points, the record that the
// series stage fills and the analysis reads.
#pragma once

#include <array>

namespace tolmarin {

// The capacity of the series, and so of the result rows.
constexpr int maxpts = 25000;

// Point i (from 1) is t[i-1], x[i-1]; entries beyond n are not part of it.
struct series {
    std::array<float, maxpts> t{};
    std::array<float, maxpts> x{};
    int n = 0;
};

} // namespace tolmarin
