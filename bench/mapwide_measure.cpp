// Size and power of the scan's map-wide test, of the threshold of each
// period's mean amplitude and of --detrend linear, measured on series made
// for them with fixed seeds (`make measure-mapwide`; not part of the tests,
// it runs for a few minutes). Each series: n uneven times (spacings 0.5 to
// 1.5, mean 1), an AR(1) process of unit variance and persistence tau on
// them with Gaussian or Student-t (3 degrees of freedom, scaled to unit
// variance) innovations, plus a cycle or a line where asked; the scan's
// default windows and fit (wfac 3, raised cosine, tolmarin's fit, max gap 1
// period) and its default null (tau estimated, AR(1) surrogates). Prints
// each rate with its 95 % Wilson interval, the number of series and K.
//
//   tolmarin_mapwide_measure [--quick] [--threads N] [--surrogates K]
//                            [--offset N] [--part NAME]
//
// --quick: a tenth of the series, for a look; K: 1000 unless given;
// --offset: other series (N added to each series' seed); --part: one part.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "elem/dturn.h"
#include "elem/logexp.h"
#include "periods/grid.h"
#include "periods/significance.h"
#include "series/detrend.h"
#include "signif/engine.h"
#include "signif/philox.h"
#include "signif/surrogate.h"

using namespace tolmarin;

namespace {

// Stream numbers of the made series' deviates under their seed, apart
// from the surrogates' (which use the scan's seed and numbers from 1).
constexpr std::uint32_t stream_times = 900001u, stream_noise = 900002u;

double uniform01(std::uint32_t seed, std::uint32_t stream, std::uint32_t i)
{
    const philox_ctr c = philox4x32_10({i, 7u, 0u, 0u}, {seed, stream});
    return double(c[0]) / 4294967296.0;
}

// A unit-variance innovation: Gaussian, or t(3) / sqrt(3).
double innovation(bool heavy, std::uint32_t seed, std::uint32_t i)
{
    const double z = normal_deviate(seed, stream_noise, 4u * i);
    if (!heavy)
        return z;
    double chi = 0.0;
    for (std::uint32_t q = 1; q <= 3; ++q) {
        const double g = normal_deviate(seed, stream_noise, 4u * i + q);
        chi += g * g;
    }
    return z / std::sqrt(chi / 3.0) / std::sqrt(3.0);
}

struct made {
    bool as_surrogate = false;  // the values made as the engine makes a surrogate
    int n = 2000;
    double tau = 3.0;
    bool heavy = false;
    double amp = 0.0, period = 40.0;  // amp sin(2 pi t / period)
    double rise = 0.0;                // a line rising by this much over the span
};

series make_series(const made& m, std::uint32_t seed)
{
    series s;
    s.t.resize(std::size_t(m.n));
    s.x.resize(std::size_t(m.n));
    double t = 0.0, x = 0.0;
    std::vector<double> tt(std::size_t(m.n));
    for (int i = 0; i < m.n; ++i) {
        const double dt = 0.5 + uniform01(seed, stream_times, std::uint32_t(i));
        t += dt;
        tt[std::size_t(i)] = t;
        const double e = innovation(m.heavy, seed, std::uint32_t(i));
        const double rho = dexp(-dt / m.tau);
        x = i == 0 ? e : rho * x + std::sqrt(1.0 - rho * rho) * e;
        double v = x;
        if (m.amp != 0.0) {
            const double u = t / m.period;
            v += m.amp * dsin_turn(u - std::floor(u));
        }
        s.x[std::size_t(i)] = static_cast<float>(v);
        s.t[std::size_t(i)] = static_cast<float>(t);
    }
    if (m.as_surrogate)
        make_surrogate(s, 1.0, m.tau, seed, stream_noise, s.x.data());
    if (m.rise != 0.0)
        for (int i = 0; i < m.n; ++i)
            s.x[std::size_t(i)] = static_cast<float>(
                double(s.x[std::size_t(i)]) + m.rise * (tt[std::size_t(i)] - tt[0]) / (t - tt[0]));
    return s;
}

// The Wilson interval of k successes in n at 95 %.
void wilson(long long k, long long n, double& lo, double& hi)
{
    const double z = 1.959963984540054, p = double(k) / double(n), z2 = z * z;
    const double c = (p + z2 / (2.0 * n)) / (1.0 + z2 / n);
    const double h = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / (1.0 + z2 / n);
    lo = c - h;
    hi = c + h;
}

void say(const char* what, long long k, long long n, const std::string& more = "")
{
    double lo = 0.0, hi = 0.0;
    wilson(k, n, lo, hi);
    std::printf("  %-46s %6lld / %-7lld = %6.2f %%  [%5.2f, %5.2f]%s\n", what, k, n,
                100.0 * double(k) / double(n), 100.0 * lo, 100.0 * hi, more.c_str());
    std::fflush(stdout);
}

struct runconf {
    int K = 1000;
    int threads = 4;
    std::vector<double> levels{0.95};
    std::vector<float> periods;  // 24 from 4 to 400, even in log period
    double tau = 0.0;  // given, or 0: estimated
    null_kind null = null_kind::ar1;
};

void run(const series& s, const runconf& rc, std::uint32_t seed, sigmap& m, double& tau)
{
    significance_settings o;
    o.surrogates = rc.K;
    o.seed = seed;
    o.levels = rc.levels;
    o.tau = rc.tau;
    o.null = rc.null;
    bool estimated = false;
    tau = tau_of(s, o, estimated);
    fitopts fit;
    fit.weighted = false;
    fit.maxgap = 1.0;
    run_significance(s, rc.periods, windowing{3.0f, taper::hann, fit}, rc.threads, o, tau,
                     estimated, m);
}

// What one map says.
struct tally {
    bool anymap = false;       // a window above the map-wide threshold
    bool mapnear = false;      // one within a factor 1.25 of the cycle's period
    bool mapaway = false;      // one farther from it
    double farthest = 1.0;     // the largest factor between a marked period and the cycle's
    long long cells = 0, sigcells = 0;       // tested windows, p <= 1 - L
    long long periods = 0, globalper = 0;    // periods with a window above global
    long long meanper = 0, meanabove = 0;    // periods with a mean threshold, above it
};

tally count(const sigmap& m, const std::vector<float>& periods, double cycle)
{
    tally t;
    for (std::size_t i = 0; i < m.per.size(); ++i) {
        const sigperiod& sp = m.per[i];
        bool global = false, tested = false;
        for (std::size_t k = 0; k < sp.p_value.size(); ++k) {
            if (std::isnan(sp.p_value[k]))
                continue;
            tested = true;
            ++t.cells;
            t.sigcells += significant(sp.p_value[k], m.levels[0]);
            global = global || sp.above[k];
            if (sp.above_map[k]) {
                t.anymap = true;
                const double r = double(periods[i]) / cycle;
                (r > 0.8 && r < 1.25 ? t.mapnear : t.mapaway) = true;
                t.farthest = std::max(t.farthest, std::max(r, 1.0 / r));
            }
        }
        t.periods += tested;
        t.globalper += global;
        if (!sp.mean_threshold.empty() && std::isfinite(sp.mean_threshold[0])) {
            ++t.meanper;
            t.meanabove += sp.mean_amp > sp.mean_threshold[0];
        }
    }
    return t;
}

void size_of_map(const char* title, const made& mk, int N, const runconf& rc,
                 std::uint32_t base)
{
    std::printf("%s: %d series of %d points, tau %g (%s), null %s, K = %d, L = %g, %zu periods"
                " %g to %g\n",
                title, N, mk.n, mk.tau, rc.tau == 0.0 ? "estimated" : "given",
                rc.null == null_kind::bootstrap ? "bootstrap" : "ar1", rc.K,
                rc.levels[0], rc.periods.size(), double(rc.periods.front()),
                double(rc.periods.back()));
    long long maps = 0, cells = 0, sig = 0, pers = 0, glob = 0, mper = 0, mab = 0, gmaps = 0;
    for (int j = 0; j < N; ++j) {
        const series s = make_series(mk, base + std::uint32_t(j));
        sigmap m;
        double tau = 0.0;
        run(s, rc, 1u + std::uint32_t(j), m, tau);
        const tally t = count(m, rc.periods, mk.period);
        maps += t.anymap;
        gmaps += t.globalper > 0;
        cells += t.cells;
        sig += t.sigcells;
        pers += t.periods;
        glob += t.globalper;
        mper += t.meanper;
        mab += t.meanabove;
    }
    say("maps marked anywhere (above_map)", maps, N);
    say("maps with a window above its period's global", gmaps, N);
    say("cells at p <= 1 - L (pooled; cells correlated)", sig, cells);
    say("periods with a window above global", glob, pers);
    say("periods whose mean is above mean_threshold", mab, mper);
}

void power_of_map(const made& mk, int N, const runconf& rc, std::uint32_t base)
{
    std::printf("power: a cycle of amplitude %g at period %g in unit red noise, %d series of %d"
                " points, tau %g (%s), K = %d, L = %g, %zu periods %g to %g\n",
                mk.amp, mk.period, N, mk.n, mk.tau, rc.tau == 0.0 ? "estimated" : "given",
                rc.K, rc.levels[0], rc.periods.size(), double(rc.periods.front()),
                double(rc.periods.back()));
    long long near = 0, away = 0, mean = 0, global = 0;
    double farthest = 1.0;
    std::vector<double> taus;
    for (int j = 0; j < N; ++j) {
        const series s = make_series(mk, base + std::uint32_t(j));
        sigmap m;
        double tau = 0.0;
        run(s, rc, 1u + std::uint32_t(j), m, tau);
        const tally t = count(m, rc.periods, mk.period);
        near += t.mapnear;
        away += t.mapaway;
        farthest = std::max(farthest, t.farthest);
        taus.push_back(tau);
        // The period nearest the cycle above its mean threshold.
        std::size_t best = 0;
        for (std::size_t i = 1; i < rc.periods.size(); ++i)
            if (std::fabs(dlog(double(rc.periods[i]) / mk.period)) <
                std::fabs(dlog(double(rc.periods[best]) / mk.period)))
                best = i;
        const sigperiod& sp = m.per[best];
        mean += !sp.mean_threshold.empty() && sp.mean_amp > sp.mean_threshold[0];
        bool g = false;
        for (unsigned char a : sp.above)
            g = g || a;
        global += g;
    }
    std::sort(taus.begin(), taus.end());
    char more[80];
    std::snprintf(more, sizeof more, "; tau median %.3f", taus[taus.size() / 2]);
    say("found map-wide within a factor 1.25 of it", near, N, more);
    say("nearest period above its global threshold", global, N);
    char far[80];
    std::snprintf(far, sizeof far, "; at most a factor %.3f from it", farthest);
    say("marked map-wide farther from it", away, N, far);
    say("nearest period's mean above mean_threshold", mean, N);
}

void detrended(const made& mk, int N, const runconf& rc, std::uint32_t base)
{
    std::printf("trend: AR(1) tau %g plus a rise of %g sd over the span, %d series of %d points,"
                " K = %d, L = %g, %zu periods %g to %g\n",
                mk.tau, mk.rise, N, mk.n, rc.K, rc.levels[0], rc.periods.size(),
                double(rc.periods.front()), double(rc.periods.back()));
    for (bool remove : {false, true}) {
        long long cells = 0, sig = 0;
        std::vector<double> taus, rates;
        for (int j = 0; j < N; ++j) {
            series s = make_series(mk, base + std::uint32_t(j));
            if (remove)
                remove_line(s);
            sigmap m;
            double tau = 0.0;
            run(s, rc, 1u + std::uint32_t(j), m, tau);
            const tally t = count(m, rc.periods, mk.period);
            cells += t.cells;
            sig += t.sigcells;
            taus.push_back(tau);
            rates.push_back(double(t.sigcells) / double(t.cells));
        }
        std::sort(taus.begin(), taus.end());
        double mean = 0.0, sd = 0.0;
        for (double r : rates)
            mean += r / double(N);
        for (double r : rates)
            sd += (r - mean) * (r - mean) / double(N - 1);
        int within = 0;
        double taumean = 0.0;
        for (double t : taus) {
            within += std::fabs(t / mk.tau - 1.0) <= 0.15;
            taumean += t / double(N);
        }
        char more[200];
        std::snprintf(more, sizeof more,
                      "; per series %.2f %% +- %.2f (2 se); tau mean %.3f, median %.3f, %.3f to"
                      " %.3f, within 15 %% in %d of %d",
                      100.0 * mean, 200.0 * std::sqrt(sd / double(N)), taumean,
                      taus[taus.size() / 2], taus.front(), taus.back(), within, N);
        say(remove ? "--detrend linear: cells at p <= 1 - L" : "--detrend none: cells at p <= 1 - L",
            sig, cells, more);
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    std::string part;  // empty: every part
    std::uint32_t offset = 0;  // added to every series' seed: other series
    runconf rc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            rc.threads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--surrogates") == 0 && i + 1 < argc)
            rc.K = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--part") == 0 && i + 1 < argc)
            part = argv[++i];
        else if (std::strcmp(argv[i], "--offset") == 0 && i + 1 < argc)
            offset = std::uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: tolmarin_mapwide_measure [--quick] [--threads N]"
                                 " [--surrogates K] [--offset N] [--part size|exchange|heavy|"
                                 "bootstrap|power|mean|trend]\n");
            return 1;
        }
    }
    gridopts g;
    g.min = 4.0f;
    g.max = 400.0f;
    g.count = 24;
    std::string err;
    if (!make_grid(g, rc.periods, err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    const int scale = quick ? 10 : 1;
    auto want = [&part](const char* p) { return part.empty() || part == p; };
    made red;
    // With the true tau given (docs/significance.md's advice when tau is known).
    runconf given = rc;
    given.tau = 3.0;
    if (want("size")) {
        size_of_map("size, Gaussian red noise", red, 400 / scale, rc, offset + 10000u);
        size_of_map("size, Gaussian red noise", red, 400 / scale, given, offset + 60000u);
    }
    if (want("exchange")) {
        // The same test on series whose values are made exactly as the
        // surrogates are (make_surrogate, unit spread, tau given): the data
        // is then one more surrogate.
        made same;
        same.as_surrogate = true;
        size_of_map("size, series made as a surrogate is", same, 400 / scale, given, offset + 70000u);
        size_of_map("size, Gaussian red noise", red, 400 / scale, given, offset + 70000u);
    }
    if (want("heavy")) {
        made heavy;
        heavy.heavy = true;
        size_of_map("size, red noise with t(3) innovations, default null", heavy, 400 / scale,
                    rc, offset + 20000u);
    }
    if (want("bootstrap")) {
        // The null that suits heavy tails (--null bootstrap).
        made heavy;
        heavy.heavy = true;
        runconf boot = rc;
        boot.null = null_kind::bootstrap;
        size_of_map("size, red noise with t(3) innovations, --null bootstrap", heavy,
                    400 / scale, boot, offset + 20000u);
    }
    if (want("power")) {
        made cyc;
        cyc.amp = 2.0;
        power_of_map(cyc, std::max(20 / scale, 4), rc, offset + 30000u);
        // Given, the cycle does not make the null redder.
        power_of_map(cyc, std::max(20 / scale, 4), given, offset + 30000u);
    }
    if (want("mean")) {
        made mean40;
        size_of_map("mean_threshold, Gaussian red noise", mean40, std::max(40 / scale, 4), rc,
                    40000u);
    }
    if (want("trend")) {
        made trend;
        trend.tau = 5.0;
        trend.rise = 2.0;
        detrended(trend, std::max(40 / scale, 4), rc, offset + 50000u);
    }
    return 0;
}
