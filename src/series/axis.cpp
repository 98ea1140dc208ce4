// The time-axis check: reports every place where the series' time axis
// descends; otherwise merges each run of equal times into its first point.
// Writes nothing: the caller says what it found where it wants.
#include "series/axis.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tolmarin {

namespace {

// The time before the drop, for every i where t(i) < t(i-1). A NaN on
// either side compares as not descending.
std::vector<float> descents(const series& s)
{
    std::vector<float> down;
    for (std::size_t i = 1; i < s.t.size(); ++i) {
        if (s.t[i] < s.t[i - 1])
            down.push_back(s.t[i - 1]);
    }
    return down;
}

// Merges each run of equal neighbouring times into the run's first point,
// whose value becomes the mean of the run's values, and moves the later
// points down. Returns the time of each run merged. NaN times are never equal, so they stay, and the run ends at
// the first time that differs: with a NaN between equal times the later ones
// are not part of the run.
std::vector<float> merge(series& s)
{
    std::vector<float> runs;
    std::size_t n = s.t.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (s.t[i] != s.t[i + 1])
            continue;
        runs.push_back(s.t[i]);
        std::size_t m = 1;
        while (i + m + 1 < n && s.t[i + m + 1] == s.t[i])
            ++m;
        // The sum runs in double in series order and the mean is rounded
        // once, when it is stored.
        double sum = double(s.x[i]);
        for (std::size_t j = i + 1; j <= i + m; ++j)
            sum += double(s.x[j]);
        s.x[i] = static_cast<float>(sum / double(m + 1));
        for (std::size_t j = i + 1; j + m < n; ++j) {
            s.t[j] = s.t[j + m];
            s.x[j] = s.x[j + m];
        }
        n -= m;
    }
    s.t.resize(n);
    s.x.resize(n);
    return runs;
}

} // namespace

axis_result check_axis(series& s)
{
    if (s.t.size() != s.x.size())
        throw error("check_axis: the series has " + std::to_string(s.t.size()) + " times and " +
                    std::to_string(s.x.size()) + " values");
    axis_result r;
    r.descents = descents(s);
    if (r.descents.empty())
        r.merged = merge(s);
    return r;
}

} // namespace tolmarin
