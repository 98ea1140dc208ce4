// The significance of a scan's grid, run before its rows are written.
#include "periods/significance.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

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
    return estimated ? correct_tau(s, 1).tau : o.tau;
}

void resolve_tau(const series& s, const sigopts& o, int threads, sigmap& m)
{
    m = sigmap{};
    m.surrogates = o.surrogates;
    m.seed = o.seed;
    m.levels = o.levels;
    m.null = o.null;
    m.estimated = std::isnan(o.tau);
    if (m.estimated) {
        m.est = correct_tau(s, threads);
        m.tau = m.est.tau;
    } else {
        m.tau = o.tau;
    }
    m.kurtosis = test_kurtosis(innovations(s, m.tau));
}

int surrogates_for(double level)
{
    // The rank grows by one as K does and stays near L (K + 1): the first
    // K whose rank is at most K lies near L / (1 - L).
    int K = std::max(1, static_cast<int>(std::floor(level / (1.0 - level))) - 2);
    while (threshold_rank(level, K) > K)
        ++K;
    return K;
}

std::vector<std::string> sig_warnings(const sigmap& m)
{
    std::vector<std::string> w;
    if (m.estimated && m.est.bounded)
        w.push_back("warning: the least-squares estimate of tau, " + num6(m.est.raw) +
                    ", reaches its bound, the record's span " + num6(m.est.bound) +
                    ": the series persists beyond its length (a random walk or a trend"
                    " looks so); tau = " + num6(m.tau) + " is used (--tau sets it)");
    if (m.null == null_model::ar1 && m.kurtosis.heavy)
        w.push_back("warning: the series' innovations are heavy-tailed (kurtosis " +
                    num6(m.kurtosis.b2) + " where normal ones give " + num6(m.kurtosis.mean) +
                    " on average for n = " + std::to_string(m.kurtosis.n) + ": z = " +
                    num6(m.kurtosis.z) + " in Anscombe and Glynn's test, above " +
                    num6(heavy_z) + ", level 0.001): normal surrogates lack their spikes and"
                    " the global thresholds come out too low; --null bootstrap draws the"
                    " data's own innovations");
    if (m.surrogates > 0) {
        std::string names;
        int count = 0, need = 0;
        for (double l : m.levels)
            if (threshold_rank(l, m.surrogates) > m.surrogates) {
                names += (count > 0 ? ", " : "") + num6(l);
                ++count;
                need = std::max(need, surrogates_for(l));
            }
        if (count > 0)
            w.push_back("warning: " + std::to_string(m.surrogates) +
                        (m.surrogates == 1 ? " surrogate is" : " surrogates are") +
                        " too few for level" + (count > 1 ? "s " : " ") + names +
                        ": no surrogate bounds " + (count > 1 ? "them" : "it") +
                        ", so the thresholds are infinite and no window is marked; " +
                        (count > 1 ? "they need" : "it needs") + " at least " +
                        std::to_string(need) + " surrogates");
    }
    return w;
}

std::string tau_line(const series& s, const sigmap& m)
{
    // Without surrogates to test, only the one written out is made.
    std::string line = m.surrogates > 0
                           ? "significance: " + std::to_string(m.surrogates) +
                                 (m.surrogates == 1 ? " red-noise surrogate" : " red-noise surrogates") + ", "
                           : std::string("red noise: ");
    if (m.null == null_model::bootstrap)
        line += "the data's innovations drawn again, ";
    line += "seed " + std::to_string(m.seed) + ", tau = " + num6(m.tau);
    if (!m.estimated)
        return line + " (given)";
    line += " (estimated: least squares of z_i - a^(dt_i / mean dt) z_(i-1) on the standardised"
            " series, Mudelsee 2002";
    const int n = npoints(s);
    if (!(m.est.raw > 0.0) || n < 3)
        return line + "; no persistence found: white noise)";
    line += ", gave " + num6(m.est.raw);
    if (m.est.bounded)
        line += ", beyond the record's span " + num6(m.est.bound) + ": bounded by it";
    if (m.est.series == 0)
        return line + "; taken as it is: on " + std::to_string(n) +
               " points its bias is below 0.0002 per mean spacing)";
    line += "; corrected for its bias on short series: the tau whose AR(1) series on these"
            " times give that estimate on average, " +
            std::to_string(m.est.series) + " series";
    if (!(m.tau > 0.0))
        return line + ": none persists, white noise)";
    return line + (m.tau >= m.est.bound ? ": the record's span, its bound)"
                                        : ", at most the record's span " + num6(m.est.bound) + ")");
}

void run_significance(const series& s, const std::vector<float>& periods, float wfac, int iwin,
                      const fitopts& fit, int threads, const sigopts& o, double tau,
                      bool estimated, sigmap& out, const std::function<void(std::size_t)>& done)
{
    // What resolve_tau found stays; the rest is set again.
    out.surrogates = o.surrogates;
    out.seed = o.seed;
    out.tau = tau;
    out.estimated = estimated;
    out.levels = o.levels;
    out.null = o.null;
    out.per.assign(periods.size(), sigperiod{});
    nullmodel nm;
    make_null(s, tau, o.null, nm);
    surrogates sur;
    make_surrogates(s, nm, o.surrogates, o.seed, threads, sur);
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
