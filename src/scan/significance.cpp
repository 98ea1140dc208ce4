// The significance of a scan's grid, run before its rows are written.
#include "scan/significance.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>

#include "elem/logexp.h"
#include "signif/engine.h"
#include "signif/surrogate.h"

namespace tolmarin {

namespace {

// Six significant digits: enough to rerun with --tau, short enough to read.
std::string num6(double v)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// What a period keeps of the engine's results: its windows' flags against
// the global thresholds are decided here, on the engine's amplitudes.
void keep(const periodsignif& r, std::size_t nlev, sigperiod& out)
{
    out.time.resize(r.win.size());
    for (std::size_t k = 0; k < r.win.size(); ++k)
        out.time[k] = r.win[k].tc;
    out.p_value = r.p_value;
    out.threshold = r.threshold;
    out.global = r.global;
    out.above.assign(r.amp.size() * nlev, 0);
    for (std::size_t k = 0; k < r.amp.size(); ++k)
        for (std::size_t l = 0; l < nlev; ++l)
            out.above[k * nlev + l] = r.amp[k] > r.global[l] ? 1 : 0;
    out.mean_threshold = r.mean_threshold;
    out.mean_amp = r.mean_amp;
}

// The map-wide test, once every period is known: each surrogate's largest
// normalised amplitude over the whole map (mapmost, folded in period by
// period), the levels' thresholds of those maxima, and each window's flag
// from its normalised amplitude (norm, per period; released here).
void map_test(std::vector<double>& mapmost, std::vector<std::vector<double>>& norm,
              sigmap& out)
{
    const std::size_t nlev = out.levels.size();
    order_thresholds(mapmost, out.levels, out.map_threshold);
    for (std::size_t i = 0; i < out.per.size(); ++i) {
        sigperiod& sp = out.per[i];
        const std::vector<double>& v = norm[i];
        sp.above_map.assign(v.size() * nlev, 0);
        for (std::size_t k = 0; k < v.size(); ++k)
            for (std::size_t l = 0; l < nlev; ++l)
                sp.above_map[k * nlev + l] = v[k] > out.map_threshold[l] ? 1 : 0;
        std::vector<double>().swap(norm[i]);
    }
}

} // namespace

double tau_of(const series& s, const sigopts& o, bool& estimated)
{
    estimated = std::isnan(o.tau);
    return estimated ? estimate_tau(s) : o.tau;
}

std::string tau_line(const series& s, const sigmap& m)
{
    // Without surrogates to test, only the one written out is made.
    std::string line = m.surrogates > 0
                           ? "significance: " + std::to_string(m.surrogates) +
                                 (m.surrogates == 1 ? " red-noise surrogate" : " red-noise surrogates") + ", "
                           : std::string("red noise: ");
    line += "seed " + std::to_string(m.seed) + ", tau = " + num6(m.tau);
    if (!m.estimated)
        return line + " (given)";
    line += " (estimated: least squares of z_i - a^(dt_i / mean dt) z_(i-1) on the standardised"
            " series, Mudelsee 2002";
    const int n = npoints(s);
    if (!(m.tau > 0.0) || n < 3)
        return line + "; no persistence found: white noise)";
    const double dbar = (double(s.t[std::size_t(n - 1)]) - double(s.t[0])) / double(n - 1);
    const double a = dexp(-dbar / m.tau);
    return line + "; biased low on short series: on even times its a = " + num6(a) +
           " per mean spacing is low by about (1 + 3a) / n = " +
           num6((1.0 + 3.0 * a) / double(n)) + " for n = " + std::to_string(n) + ")";
}

void run_significance(const series& s, const std::vector<float>& periods, float wfac, int iwin,
                      const fitopts& fit, int threads, const sigopts& o, double tau,
                      bool estimated, sigmap& out, const std::function<void(std::size_t)>& done)
{
    out = sigmap{};
    out.surrogates = o.surrogates;
    out.seed = o.seed;
    out.tau = tau;
    out.estimated = estimated;
    out.levels = o.levels;
    out.per.resize(periods.size());
    surrogates sur;
    make_surrogates(s, o.surrogates, o.seed, tau, threads, sur);
    signifconf c;
    c.wfac = wfac;
    c.iwin = iwin;
    c.fit = fit;
    c.levels = o.levels;
    c.threads = threads;
    const std::size_t nlev = o.levels.size();
    std::vector<double> mapmost(std::size_t(o.surrogates), -std::numeric_limits<double>::infinity());
    std::vector<std::vector<double>> norm(periods.size());
    signif_scan(s, sur, periods, c, [&](std::size_t i, const periodsignif& r) {
        keep(r, nlev, out.per[i]);
        norm[i] = r.norm;
        for (std::size_t q = 0; q < mapmost.size() && q < r.most_norm.size(); ++q)
            mapmost[q] = std::max(mapmost[q], r.most_norm[q]);
        if (done)
            done(i);
    });
    map_test(mapmost, norm, out);
}

} // namespace tolmarin
