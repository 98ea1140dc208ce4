// The time-axis check: reports every place where the series' time axis
// descends and then ends the run; otherwise merges each run of equal times
// into its first point and writes the merged series to TimeSeries.avg.
#include "series/series.h"

#include <cstddef>

#include "output/messages.h"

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
// points down. Writes the duplicate message for each run. True when any run
// was merged. NaN times are never equal, so they stay, and the run ends at
// the first time that differs: with a NaN between equal times the later ones
// are not part of the run.
bool merge(series& s, con& k)
{
    bool dup = false;
    std::size_t n = static_cast<std::size_t>(s.n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (s.t[i] != s.t[i + 1])
            continue;
        dup = true;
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
    return dup;
}

} // namespace

// Checks and mends the time axis of s in place. A descending axis ends the
// run (halt_end) after every descending place was reported, with s untouched
// and no file written. Otherwise each run of equal times is merged and, when
// any was, TimeSeries.avg in the working directory gets the merged series;
// without a merge that file is not opened, so an old one stays.
void checkaxis(series& s, con& k)
{
    if (descending(s, k))
        halt_end(k);
    if (!merge(s, k))
        return;
    // Written only after all merging, so the file holds the final series;
    // without a merge an old file of this name stays as it was.
    sink f;
    open_side(f, "TimeSeries.avg");
    for (std::size_t j = 0; j < static_cast<std::size_t>(s.n); ++j)
        line_avg(f, s.t[j], s.x[j]);
    close_out(f);
}
