// The time-axis check: reports every place where the series' time axis
// descends; otherwise merges each run of equal times into its first point.
// The merged series is written to a file of the caller's choosing.
#include "series/axis.h"

#include <cstddef>

#include "output/messages.h"

namespace tolmarin {

namespace {

// Writes the descending message, with the time before the drop, for every
// i where t(i) < t(i-1). True when there was any. A NaN on either side
// compares as not descending.
bool descending(const series& s, con& k)
{
    bool down = false;
    for (std::size_t i = 1; i < static_cast<std::size_t>(s.n); ++i) {
        if (s.t[i] < s.t[i - 1]) {
            msg_descending(k.out, s.t[i - 1]);
            down = true;
        }
    }
    return down;
}

// Merges each run of equal neighbouring times into the run's first point,
// whose value becomes the mean of the run's values, and moves the later
// points down. Writes the duplicate message for each run. Returns the number
// of runs merged. NaN times are never equal, so they stay, and the run ends at
// the first time that differs: with a NaN between equal times the later ones
// are not part of the run.
int merge(series& s, con& k)
{
    int runs = 0;
    std::size_t n = static_cast<std::size_t>(s.n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (s.t[i] != s.t[i + 1])
            continue;
        ++runs;
        msg_duplicate(k.out, s.t[i]);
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
    s.n = static_cast<int>(n);
    return runs;
}

} // namespace

axischeck checkaxis(series& s, con& k)
{
    axischeck r;
    r.descending = descending(s, k);
    if (!r.descending)
        r.merged = merge(s, k);
    return r;
}

void write_avg(const series& s, const std::string& name)
{
    sink f;
    open_side(f, name);
    for (std::size_t j = 0; j < static_cast<std::size_t>(s.n); ++j)
        line_avg(f, s.t[j], s.x[j]);
    close_out(f);
}

} // namespace tolmarin
