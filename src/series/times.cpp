// Times read in double, stored in single precision.
#include "series/times.h"

#include <cmath>

namespace tolmarin {

// Takes an origin off double times before rounding them to float, and measures how far that
// rounding alters neighbouring spacings.
std::vector<float> shifted_times(std::span<const double> t, double origin)
{
    std::vector<float> f(t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        f[i] = static_cast<float>(t[i] - origin);
    return f;
}

double suggested_origin(std::span<const double> t)
{
    return t.empty() || !std::isfinite(t[0]) ? 0.0 : std::floor(t[0]);
}

timeshift check_times(std::span<const double> t, std::span<const float> f, double origin)
{
    timeshift r;
    const std::size_t n = t.size() < f.size() ? t.size() : f.size();
    for (std::size_t i = 1; i < n; ++i) {
        // The spacing as read, after the origin's subtraction in double.
        const double d = (t[i] - origin) - (t[i - 1] - origin);
        // Equal neighbours have no spacing to lose, and a spacing that is not finite cannot be
        // compared.
        if (d == 0.0 || !std::isfinite(d))
            continue;
        ++r.spacings;
        const double s = double(f[i]) - double(f[i - 1]);
        // A spacing of 0.5 stored as 0.504 is within the 0.005 allowed. The negated test also
        // counts a NaN s as changed.
        if (!(std::fabs(s - d) > changed_share * std::fabs(d)))
            continue;
        if (r.changed++ == 0)
            r.first = t[i - 1];
        r.equal += s == 0.0;
    }
    return r;
}

} // namespace tolmarin
