// The significance of a scan's grid, run before its rows are written.
#include "periods/significance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <cstdio>
#include <limits>
#include <utility>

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

// A window packed for the rows, and back: every field as it was.
keptwindow packed(const window& o)
{
    keptwindow p{o.amp, o.phase, o.harm, o.step, o.gap, o.cond, 0};
    p.flags = static_cast<unsigned char>((o.fitted ? 1 : 0) | (o.beyond_limit ? 2 : 0) |
                                         (o.ill ? 4 : 0) | (static_cast<int>(o.why) << 3));
    return p;
}

window unpacked(float tc, const keptwindow& p)
{
    window o;
    o.tc = tc;
    o.amp = p.amp;
    o.phase = p.phase;
    o.harm = p.harm;
    o.step = p.step;
    o.gap = p.gap;
    o.cond = p.cond;
    o.fitted = (p.flags & 1) != 0;
    o.beyond_limit = (p.flags & 2) != 0;
    o.ill = (p.flags & 4) != 0;
    o.why = static_cast<skip>(p.flags >> 3);
    return o;
}

// What a period keeps of the engine's results: its windows for the rows,
// and their flags against the global thresholds, decided here on the
// engine's amplitudes.
void keep(const periodsignif& r, std::size_t nlev, sigperiod& out)
{
    out.time.resize(r.win.size());
    out.win.resize(r.win.size());
    for (std::size_t k = 0; k < r.win.size(); ++k) {
        out.time[k] = r.win[k].tc;
        out.win[k] = packed(r.win[k]);
    }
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

// The map-wide test is a max-T test over the periods and two statistics
// of each (Westfall and Young): a period's largest amplitude over its
// windows and its mean amplitude over them, each standardised by the mean
// and standard deviation of the other K columns' (for the data, the K
// surrogates'; for a surrogate, the other surrogates' and the data's), so
// that the data and every surrogate are treated alike and a period's
// statistics weigh alike whatever its count of windows. Per surrogate the
// largest standardised statistic over the map is kept (map_max), per period
// the surrogates' mean and standard deviation of their maxima, its mean's
// standardised value and the amplitude of each window above its global
// threshold at some level: a window's map-wide threshold is never below its
// global one, so no other window can pass it.
struct mapperiod {
    std::vector<std::pair<std::size_t, double>> high;  // window, the data's amplitude
    double centre = std::numeric_limits<double>::quiet_NaN();  // of the surrogates' maxima
    double spread = std::numeric_limits<double>::quiet_NaN();  // their standard deviation
    double mean_z = -std::numeric_limits<double>::infinity();  // the data's mean, standardised
    bool tested = false;  // a window of the period tested
};

// The mean of n values (the K surrogates' and one more, the data's) and
// the sum of their squared deviations from it, from which the mean and
// standard deviation of all but any one of them follow by algebra, so that
// leaving out the data and leaving out a surrogate are the same sums.
struct centred {
    double mean = 0.0, squares = 0.0;
    std::size_t n = 0;
};

centred centre_of(const std::vector<double>& v, double extra)
{
    centred c;
    c.n = v.size() + 1;
    double s = extra;
    for (double x : v)
        s += x;
    c.mean = s / double(c.n);
    c.squares = (extra - c.mean) * (extra - c.mean);
    for (double x : v)
        c.squares += (x - c.mean) * (x - c.mean);
    return c;
}

// x's value standardised by the others': (x - their mean) / their standard
// deviation; -inf when they do not spread.
double standardised(const centred& c, double x)
{
    const double d = x - c.mean, m = double(c.n - 1);
    const double sq = c.squares - d * d * double(c.n) / m;
    const double sd = m > 1.0 && sq > 0.0 ? std::sqrt(sq / (m - 1.0)) : 0.0;
    if (!(sd > 0.0) || !std::isfinite(sd))
        return -std::numeric_limits<double>::infinity();
    return d * double(c.n) / m / sd;
}

void fold_period(const periodsignif& r, std::vector<double>& map_max, mapperiod& p)
{
    p = mapperiod{};
    for (std::size_t k = 0; k < r.amp.size(); ++k)
        if (std::any_of(r.global.begin(), r.global.end(), [&](double g) { return r.amp[k] > g; }))
            p.high.emplace_back(k, r.amp[k]);
    p.tested = r.tested > 0;
    const std::size_t K = map_max.size();
    if (r.tested == 0 || r.surrogate_max.size() != K || K < 2)
        return;
    double top = -std::numeric_limits<double>::infinity();
    for (double a : r.amp)
        if (!std::isnan(a))
            top = std::max(top, a);
    const centred cm = centre_of(r.surrogate_max, top);
    // The surrogates' own mean and deviation: all the columns but the data.
    const double d0 = top - cm.mean, m = double(K);
    const double sq0 = cm.squares - d0 * d0 * double(K + 1) / m;
    p.centre = cm.mean - d0 / m;
    p.spread = sq0 > 0.0 ? std::sqrt(sq0 / (m - 1.0)) : 0.0;
    for (std::size_t q = 0; q < K; ++q)
        map_max[q] = std::max(map_max[q], standardised(cm, r.surrogate_max[q]));
    if (r.means.size() != K || std::isnan(r.mean_amp))
        return;
    const centred cn = centre_of(r.means, r.mean_amp);
    p.mean_z = standardised(cn, r.mean_amp);
    for (std::size_t q = 0; q < K; ++q)
        map_max[q] = std::max(map_max[q], standardised(cn, r.means[q]));
}

// The map-wide test, once every period is known. At level L the critical
// value c is the rank threshold_rank(L, K) of the K surrogates' largest
// standardised statistics (infinity when that rank exceeds K). A window is
// above_map when it is above its period's global threshold and either its
// period's standardised mean exceeds c (a band that stands out as a whole,
// marked where it is above its global threshold) or its own amplitude
// exceeds the surrogates' mean maximum by more than c of their standard
// deviations (a burst by itself); as one amplitude, the period's
// map_threshold is its global threshold in the first case, else the larger
// of the two. So pure red noise, exchangeable with its surrogates, has a
// window above_map anywhere in at most a share 1 - L of maps.
void map_test(std::vector<double>& map_max, std::vector<mapperiod>& per, sigmap& out)
{
    const std::size_t nlev = out.levels.size();
    std::vector<double> c;
    order_thresholds(map_max, out.levels, c);
    // Too few surrogates for a level: infinite, however few (fewer than two
    // standardise nothing).
    const int K = static_cast<int>(map_max.size());
    for (std::size_t l = 0; l < nlev; ++l)
        if (threshold_rank(out.levels[l], K) > K)
            c[l] = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < out.per.size(); ++i) {
        sigperiod& sp = out.per[i];
        const mapperiod& p = per[i];
        sp.above_map.assign(sp.time.size() * nlev, 0);
        sp.map_threshold.assign(nlev, std::numeric_limits<double>::quiet_NaN());
        if (!p.tested)
            continue;
        for (std::size_t l = 0; l < nlev; ++l) {
            const double g = sp.global[l];
            const double own = c[l] == std::numeric_limits<double>::infinity()
                                   ? c[l]
                                   : p.centre + c[l] * p.spread;
            // No critical value when a surrogate met no statistic that spreads.
            const double t = std::isnan(c[l])     ? c[l]
                             : p.mean_z > c[l]    ? g
                                                  : std::max(g, own);
            sp.map_threshold[l] = t;
            for (const auto& [k, a] : p.high)
                sp.above_map[k * nlev + l] = a > t ? 1 : 0;
        }
        per[i] = mapperiod{};
    }
}

} // namespace

double signif_bytes(std::size_t n, int K, std::size_t nperiods, int threads,
                    std::size_t nlevels)
{
    const double pts = double(n), k = double(K), t = double(std::max(1, threads));
    const double cols = std::ceil((k + 1.0) / double(colblock)) * double(colblock);
    const double levels = double(nlevels);
    // The data and the surrogates as the engine keeps them: float,
    // colblock columns a point, or beyond its budget their checkpoints and
    // each thread's columns made on demand (columns_bytes).
    const double columns = columns_bytes(n, K, threads, columns_budget());
    // A thread's: the amplitudes of a stretch of windows and the running
    // sums of every column (double), the sorted amplitudes and the levels'
    // bands (K doubles each), the window functionals and tables of a task.
    const double thread = cols * 8.0 * 70.0 + k * 8.0 * 6.0 + pts * 8.0 * 16.0;
    // Three periods in flight: each surrogate's largest amplitude and every
    // window's results.
    const double inflight = 3.0 * (k * 8.0 + pts * (64.0 + 8.0 * (2.0 + levels)));
    // Kept for the rows: a window's packed record, time, p-value,
    // thresholds and flags, and room for its amplitude for the map-wide
    // test (kept only above a global threshold).
    const double kept =
        double(nperiods) * pts * (double(sizeof(keptwindow)) + 4.0 + 8.0 + 8.0 + 10.0 * levels);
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

double tau_of(const series& s, const significance_settings& o, bool& estimated)
{
    estimated = !(o.tau > 0.0);
    return estimated ? correct_tau(s, 1).tau : o.tau;
}

void resolve_tau(const series& s, const significance_settings& o, int threads, sigmap& m)
{
    m = sigmap{};
    m.surrogates = o.surrogates;
    m.seed = o.seed;
    m.levels = o.levels;
    m.null = o.null;
    m.estimated = !(o.tau > 0.0);
    if (m.estimated) {
        m.est = correct_tau(s, threads);
        m.tau = m.est.tau;
    } else {
        m.tau = o.tau;
    }
    m.kurtosis = test_kurtosis(innovations(s, m.tau));
}

void take_windows(sigmap& m, std::size_t i, std::vector<window>& w)
{
    sigperiod& sp = m.per[i];
    w.resize(sp.win.size());
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = unpacked(sp.time[k], sp.win[k]);
    sp.win = std::vector<keptwindow>{};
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

std::vector<std::string> sig_warnings(const sigmap& m, bool keywords)
{
    std::vector<std::string> w;
    if (m.estimated && m.est.bounded)
        w.push_back("warning: the least-squares estimate of tau, " + num6(m.est.raw) +
                    ", reaches its bound, the record's span " + num6(m.est.bound) +
                    ": the series persists beyond its length (a random walk or a trend"
                    " looks so); tau = " + num6(m.tau) + " is used (" +
                    (keywords ? "tau=" : "--tau") + " sets it)");
    if (m.null == null_kind::ar1 && m.kurtosis.heavy)
        w.push_back("warning: the series' innovations are heavy-tailed (kurtosis " +
                    num6(m.kurtosis.b2) + " where normal ones give " + num6(m.kurtosis.mean) +
                    " on average for n = " + std::to_string(m.kurtosis.n) + ": z = " +
                    num6(m.kurtosis.z) + " in Anscombe and Glynn's test, above " +
                    num6(heavy_z) + ", level 0.001): normal surrogates lack their spikes and"
                    " the global thresholds come out too low; " +
                    (keywords ? "null=\"bootstrap\"" : "--null bootstrap") +
                    " draws the data's own innovations");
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
    if (m.null == null_kind::bootstrap)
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

void run_significance(const series& s, const std::vector<float>& periods, const windowing& win,
                      int threads, const significance_settings& o, double tau, bool estimated,
                      sigmap& out, const std::function<void(std::size_t)>& done)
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
    c.win = win;
    c.levels = o.levels;
    c.threads = threads;
    const std::size_t nlev = o.levels.size();
    std::vector<double> map_max(std::size_t(o.surrogates),
                                -std::numeric_limits<double>::infinity());
    std::vector<mapperiod> mp(periods.size());
    signif_scan(s, sur, periods, c, [&](std::size_t i, const periodsignif& r) {
        keep(r, nlev, out.per[i]);
        fold_period(r, map_max, mp[i]);
        if (done)
            done(i);
    });
    map_test(map_max, mp, out);
}

} // namespace tolmarin
