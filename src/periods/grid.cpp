// The period grid: counted, stepped or listed periods in single precision.
#include "periods/grid.h"

#include <algorithm>
#include <cmath>

#include "elem/logexp.h"

namespace tolmarin {

namespace {

// Tolerance for a stepped grid's last period: MAX is reached when rounding
// alone keeps a step short of it.
constexpr double slack = 1e-9;

// Sorting comes first because std::unique drops only neighbouring duplicates.
void unique_sorted(std::vector<float>& p)
{
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
}

} // namespace

// The periods are usable only when this returns true: a refused list may leave its raw copy in
// them.
bool make_grid(const gridopts& g, std::vector<float>& periods, std::string& err)
{
    periods.clear();
    if (g.list) {
        periods = g.periods;
        for (float p : periods)
            if (!(std::isfinite(p) && p > 0.0f)) {
                err = "every period must be positive and finite";
                return false;
            }
        if (periods.empty()) {
            err = "--periods names no period";
            return false;
        }
        // Counted before duplicates go, so a list over the limit is refused even if its distinct
        // periods would fit.
        if (periods.size() > static_cast<std::size_t>(maxperiods)) {
            err = "--periods lists more than " + std::to_string(maxperiods) + " periods";
            return false;
        }
        unique_sorted(periods);
        return true;
    }
    if (!(std::isfinite(g.min) && g.min > 0.0f && std::isfinite(g.max) && g.max > 0.0f)) {
        err = "the periods MIN and MAX must be positive and finite";
        return false;
    }
    if (g.min > g.max) {
        err = "MIN is greater than MAX in --periods";
        return false;
    }
    const double lo = g.min, hi = g.max;
    // A single-period range is settled before count and step are looked at, so --count 1 passes
    // here and both spans below are above zero.
    if (lo == hi) {
        periods.push_back(g.min);
        return true;
    }
    long n = 0;
    if (g.bystep) {
        // A ratio of 1 would divide by a zero logarithm below, and a smaller one would never climb
        // to MAX.
        const bool ok = g.linear ? (std::isfinite(g.step) && g.step > 0.0)
                                 : (std::isfinite(g.step) && g.step > 1.0);
        if (!ok) {
            err = g.linear ? "--step must be a positive, finite difference of periods"
                           : "--step must be a finite ratio of periods above 1 (log grid)";
            return false;
        }
        const double span = g.linear ? (hi - lo) / g.step : dlog(hi / lo) / dlog(g.step);
        // Written negated so that a NaN is refused too, and placed before the cast to long, which
        // a huge span would overflow.
        if (!(span < double(maxperiods))) {
            err = "--step makes more than " + std::to_string(maxperiods) + " periods";
            return false;
        }
        // Whole steps plus the starting period: 10 to 80 by ratio 2 spans 3 steps and gives 4
        // periods. With 1 to 2 by 0.3 the span is 3.33, so the grid ends at 1.9, short of MAX.
        n = static_cast<long>(std::floor(span + slack)) + 1;
        for (long k = 0; k < n; ++k) {
            const double p = g.linear ? lo + double(k) * g.step : lo * dexp(double(k) * dlog(g.step));
            // The cap stops the last step from rounding past MAX.
            periods.push_back(k == 0 ? g.min : static_cast<float>(std::min(p, hi)));
        }
    } else {
        if (g.count < 1 || g.count > maxperiods) {
            err = "--count must be 1 to " + std::to_string(maxperiods);
            return false;
        }
        if (g.count == 1) {
            err = "--count 1 needs MIN equal to MAX";
            return false;
        }
        n = g.count;
        const double lr = dlog(hi / lo);
        for (long k = 0; k < n; ++k) {
            // The divisor is at least 1, as a count of 1 was refused above.
            const double f = double(k) / double(n - 1);
            const double p = g.linear ? lo + f * (hi - lo) : lo * dexp(f * lr);
            // Both ends are copied rather than computed, so rounding cannot shift them.
            periods.push_back(k == 0 ? g.min : k == n - 1 ? g.max : static_cast<float>(p));
        }
    }
    // A dense grid over a narrow range can therefore hold fewer periods than asked for.
    unique_sorted(periods);
    return true;
}

// Expects ascending, positive periods. For 10, 20, 40 on a log axis the inner edges are 14.14 and
// 28.28, the outer ones 7.07 and 56.57.
void band_edges(const std::vector<float>& periods, bool logaxis, std::vector<double>& lo,
                std::vector<double>& hi)
{
    const std::size_t n = periods.size();
    lo.assign(n, 0.0);
    hi.assign(n, 0.0);
    if (n == 0)
        return;
    if (n == 1) {
        lo[0] = double(periods[0]) * 0.95;
        hi[0] = double(periods[0]) * 1.05;
        return;
    }
    auto mid = [&](double a, double b) { return logaxis ? std::sqrt(a * b) : 0.5 * (a + b); };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double m = mid(periods[i], periods[i + 1]);
        hi[i] = m;
        lo[i + 1] = m;
    }
    const double p0 = periods[0], pn = periods[n - 1];
    lo[0] = logaxis ? p0 * p0 / hi[0] : 2.0 * p0 - hi[0];
    hi[n - 1] = logaxis ? pn * pn / lo[n - 1] : 2.0 * pn - lo[n - 1];
    // Linear mirroring can fall to zero or below: periods 1 and 5 meet at 3, giving -1, replaced
    // by 0.5.
    if (lo[0] <= 0.0)
        lo[0] = 0.5 * p0;
}

} // namespace tolmarin
