// The grid of the cross analysis: its cells' spacing from the two series'
// median spacings over their overlap.
#include <algorithm>
#include <cmath>
#include <vector>

#include "coherence/coherence.h"

namespace tolmarin {

double median_spacing(const series& s)
{
    const std::size_t n = s.t.size();
    if (n < 2)
        return 0.0;
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        d[i] = double(s.t[i + 1]) - double(s.t[i]);
    const std::size_t mid = d.size() / 2;
    std::nth_element(d.begin(), d.begin() + std::ptrdiff_t(mid), d.end());
    if (d.size() % 2 == 1)
        return d[mid];
    const double hi = d[mid];
    const double lo = *std::max_element(d.begin(), d.begin() + std::ptrdiff_t(mid));
    return 0.5 * (lo + hi);
}

nogrid cross_grid(const series& a, const series& b, double dt, crossgrid& g)
{
    g = crossgrid{};
    if (a.t.size() < 2 || b.t.size() < 2)
        return nogrid::short_series;
    g.lo = std::max(double(a.t.front()), double(b.t.front()));
    g.hi = std::min(double(a.t.back()), double(b.t.back()));
    if (!(g.hi > g.lo))
        return nogrid::no_overlap;
    g.dt = dt > 0.0 ? dt : std::max(median_spacing(a), median_spacing(b));
    if (!(g.dt > 0.0))
        return nogrid::short_series;
    g.t0 = g.lo;
    // The last time within the overlap; a hair of rounding does not drop it.
    const double steps = std::floor((g.hi - g.lo) / g.dt * (1.0 + 1e-12));
    g.n = static_cast<int>(std::min(steps, 2e9)) + 1;
    return nogrid::none;
}

} // namespace tolmarin
