// The least-squares line of a series and its removal, in double.
#include "series/detrend.h"

#include <cmath>

namespace tolmarin {

trendline fit_line(const series& s)
{
    trendline L;
    const std::size_t n = s.t.size();
    double st = 0.0, sx = 0.0;
    long long m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(s.t[i]) || !std::isfinite(s.x[i]))
            continue;
        st += double(s.t[i]);
        sx += double(s.x[i]);
        ++m;
    }
    if (m < 2)
        return L;
    const double tm = st / double(m), xm = sx / double(m);
    // Centred sums, so that times far from zero lose nothing to the squares.
    double stt = 0.0, stx = 0.0;
    // Skips the same pairs as the first pass; otherwise tm and xm would not be the means of the
    // pairs summed here.
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(s.t[i]) || !std::isfinite(s.x[i]))
            continue;
        const double dt = double(s.t[i]) - tm;
        stt += dt * dt;
        stx += dt * (double(s.x[i]) - xm);
    }
    // Equal times leave no slope to find: times 3 and 3 give tm = 3 and stt = 0, and the division
    // below would be 0/0.
    if (!(stt > 0.0))
        return L;
    L.tmean = tm;
    L.intercept = xm;
    // Pairs (0,1) and (2,5) give means 1 and 3, stt = 2, stx = 4 and slope 2.
    L.slope = stx / stt;
    L.fitted = std::isfinite(L.slope);
    return L;
}

trendline remove_line(series& s)
{
    const trendline L = fit_line(s);
    if (!L.fitted)
        return L;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        // A finite value at a non-finite time also stays unchanged, as the line has no value
        // there.
        if (!std::isfinite(s.t[i]) || !std::isfinite(s.x[i]))
            continue;
        const double line = L.intercept + L.slope * (double(s.t[i]) - L.tmean);
        s.x[i] = static_cast<float>(double(s.x[i]) - line);
    }
    return L;
}

} // namespace tolmarin
