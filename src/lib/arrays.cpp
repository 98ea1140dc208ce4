// The sweep and the scan of arrays that the caller holds: copied once into
// a series, then as for a series.
#include <span>
#include <vector>

#include "tolmarin/tolmarin.h"

namespace tolmarin {

namespace {

series series_of(std::span<const float> t, std::span<const float> x)
{
    series s;
    s.t.assign(t.begin(), t.end());
    s.x.assign(x.begin(), x.end());
    return s;
}

} // namespace

sweep_result sweep(std::span<const float> t, std::span<const float> x, const settings& c)
{
    return sweep(series_of(t, x), c);
}

void scan(std::span<const float> t, std::span<const float> x, std::span<const float> periods,
          const scan_settings& c, const std::function<void(const sweep_result&)>& on_period,
          const std::function<void(double)>& on_progress)
{
    scan(series_of(t, x), std::vector<float>(periods.begin(), periods.end()), c, on_period,
         on_progress);
}

} // namespace tolmarin
