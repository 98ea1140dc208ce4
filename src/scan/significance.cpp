// The significance of a scan's grid, run before its rows are written.
#include "scan/significance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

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
}

} // namespace

double signif_bytes(std::size_t n, int K, std::size_t nperiods, int threads,
                    std::size_t nlevels)
{
    const double pts = double(n), k = double(K), t = double(std::max(1, threads));
    const double cols = std::ceil((k + 1.0) / double(colblock)) * double(colblock);
    const double levels = double(nlevels);
    // The data and the surrogates, float, colblock columns a point.
    const double columns = cols * pts * 4.0;
    // A thread's: the amplitudes of a stretch of windows and the running
    // sums of every column (double), the sorted amplitudes and the levels'
    // bands (K doubles each), the window functionals and tables of a task.
    const double thread = cols * 8.0 * 70.0 + k * 8.0 * 6.0 + pts * 8.0 * 16.0;
    // Three periods in flight: each surrogate's largest amplitude and every
    // window's results.
    const double inflight = 3.0 * (k * 8.0 + pts * (64.0 + 8.0 * (2.0 + levels)));
    // Kept for the rows: a window's time, p-value, thresholds and flags.
    const double kept = double(nperiods) * pts * (4.0 + 8.0 + 9.0 * levels);
    return columns + t * thread + inflight + kept;
}

double memory_limit()
{
    double lim = std::numeric_limits<double>::infinity();
    struct rlimit rl {};
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        // What the process holds already counts against its limit.
        lim = double(rl.rlim_cur);
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            unsigned long long pages = 0;
            if (std::fscanf(f, "%llu", &pages) == 1)
                lim = std::max(0.0, lim - double(pages) * double(sysconf(_SC_PAGESIZE)));
            std::fclose(f);
        }
    }
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        lim = std::min(lim, double(pages) * double(size));
    return lim;
}

namespace {

// Bytes as gigabytes (or megabytes below one), three significant digits.
std::string gigabytes(double b)
{
    const bool mega = b < 1e9;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, b / (mega ? 1e6 : 1e9),
                                 std::chars_format::general, 3);
    return std::string(buf, r.ptr) + (mega ? " MB" : " GB");
}

} // namespace

std::string memory_refusal(double bytes, double limit, int K, std::size_t n)
{
    if (!(bytes > limit))
        return "";
    return "the significance needs about " + gigabytes(bytes) + " of memory (" +
           std::to_string(K) + (K == 1 ? " surrogate of " : " surrogates of ") +
           std::to_string(n) + (n == 1 ? " point" : " points") + "), more than the " +
           gigabytes(limit) +
           " this process may have (the smaller of what its address-space limit leaves and the"
           " machine's memory): use fewer surrogates";
}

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
    signif_scan(s, sur, periods, c, [&](std::size_t i, const periodsignif& r) {
        keep(r, nlev, out.per[i]);
        if (done)
            done(i);
    });
}

} // namespace tolmarin
