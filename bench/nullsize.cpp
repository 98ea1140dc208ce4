// The size and power of the scan's test against red noise, measured on
// series made for it with fixed seeds: the share of tested cells (windows)
// at p <= 0.05 and the share of periods with a window above the period's
// global threshold at level 0.95, for the surrogates as the scan makes them
// now (each rescaled to the data's standard deviation, tau estimated with
// its bias corrected and bounded, AR(1) or bootstrap null) and as they were
// made before (the process' standard deviation the data's sample one, tau
// the raw least-squares estimate). Not a test: `make nullsize` runs it and
// prints a table; its figures are docs/significance.md's.
//
//   tolmarin_nullsize [--series N] [--surrogates K] [--threads T] [--quick] [--by-period]
//
// N series per case (default 1,000; a quarter of them for the long series),
// K surrogates (default 200), T threads (default 4);
// --quick a tenth of the series, --by-period the share of cells of each of
// the eight periods too. The cells' interval is over the series (the mean
// of their shares, +- 1.96 standard errors), since a series' cells are not
// independent; the binomial (Wilson) interval of the cells follows it; the
// periods' is the binomial (Wilson) interval.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "periods/significance.h"
#include "signif/engine.h"
#include "signif/philox.h"
#include "signif/surrogate.h"

using namespace tolmarin;

namespace {

// How a case's series are made.
struct scenario {
    const char* name;
    int n;
    double tau;       // the process' persistence time (inf: a random walk)
    bool uneven;
    bool heavy;       // Student-t innovations with 3 degrees of freedom
    double amp = 0.0; // a sinusoid of this amplitude (the noise has unit spread)
};

// How the series are tested.
enum class method { today, given_today, now, given_now, boot };

const char* method_name(method m)
{
    switch (m) {
    case method::today: return "before: raw tau, not rescaled";
    case method::given_today: return "before: true tau given, not rescaled";
    case method::now: return "now: tau corrected, rescaled";
    case method::given_now: return "now: true tau given, rescaled";
    case method::boot: return "now: --null bootstrap, tau corrected";
    }
    return "?";
}

double uniform(std::uint32_t key, std::uint32_t k, std::uint32_t i)
{
    const philox_ctr b = philox4x32_10({i, 7u, 0u, 0u}, {key, k});
    return (double(b[0]) + 0.5) / 4294967296.0;
}

// Series r of case c: times (even, or spacings 0.2 to 1.8 at random), the
// process, and the sinusoid at period p0.
series make_series(const scenario& c, int ci, int r, double p0)
{
    series s;
    s.t.resize(std::size_t(c.n));
    s.x.resize(std::size_t(c.n));
    const std::uint32_t key = 0x5eed0000u + std::uint32_t(ci);
    double t = 0.0;
    for (int i = 0; i < c.n; ++i) {
        if (i > 0)
            t += c.uneven ? 0.2 + 1.6 * uniform(key, std::uint32_t(r), std::uint32_t(i)) : 1.0;
        s.t[std::size_t(i)] = static_cast<float>(t);
    }
    double prev = 0.0;
    for (int i = 0; i < c.n; ++i) {
        double e = normal_deviate(key, std::uint32_t(r), std::uint32_t(i));
        if (c.heavy) {
            double chi = 0.0;
            for (std::uint32_t j = 0; j < 3; ++j) {
                const double g = normal_deviate(key + 0x100u * (j + 1), std::uint32_t(r),
                                                std::uint32_t(i));
                chi += g * g;
            }
            e = e / std::sqrt(chi / 3.0) / std::sqrt(3.0);
        }
        if (i == 0) {
            prev = e;
        } else if (std::isinf(c.tau)) {
            prev += e;
        } else {
            const double rho = std::exp(-(double(s.t[std::size_t(i)]) -
                                          double(s.t[std::size_t(i - 1)])) / c.tau);
            prev = rho * prev + std::sqrt(1.0 - rho * rho) * e;
        }
        s.x[std::size_t(i)] = static_cast<float>(
            prev + c.amp * std::sin(2.0 * M_PI * double(s.t[std::size_t(i)]) / p0));
    }
    return s;
}

// The surrogates as they were made before: the process' standard deviation
// the data's sample one, no rescaling.
void surrogates_before(const series& s, double tau, int K, std::uint32_t seed, surrogates& out)
{
    out.n = npoints(s);
    out.K = K;
    out.blocks = (K + 1 + colblock - 1) / colblock;
    out.seed = seed;
    out.tau = tau;
    double mean = 0.0;
    moments(s, mean, out.sd);
    const std::size_t n = std::size_t(out.n);
    out.v.assign(std::size_t(out.blocks) * n * colblock, 0.0f);
    ar1 a;
    make_ar1(s, out.sd, tau, a);
    std::vector<double> x(n);
    for (int k = 0; k <= K; ++k) {
        if (k == 0)
            std::copy(s.x.begin(), s.x.end(), x.begin());
        else
            make_process(a, seed, std::uint32_t(k), x.data());
        float* block = out.v.data() + std::size_t(k / colblock) * n * colblock;
        for (std::size_t i = 0; i < n; ++i)
            block[i * colblock + std::size_t(k % colblock)] = static_cast<float>(x[i]);
    }
}

struct tally {
    long long cells = 0, low = 0;        // tested cells, those at p <= 0.05
    long long periods = 0, above = 0;    // tested periods, those with a window above global
    long long series = 0, bounded = 0, heavy = 0;
    double sumfrac = 0.0, sumfrac2 = 0.0; // per series: the share of its cells at p <= 0.05
    double sumtau = 0.0;
    std::vector<double> taus;
    long long pc[8] = {}, pl[8] = {};
    long long bcells = 0, blow = 0; // the cells of the series whose raw estimate is at the bound
};

struct outcome1 {
    long long cells = 0, low = 0, periods = 0, above = 0;
    long long pc[8] = {}, pl[8] = {};
    bool bounded = false, heavy = false;
    double tau = 0.0;
};

outcome1 test_series(const series& s, const scenario& c, method m, const std::vector<float>& periods,
                     int K, std::uint32_t seed, bool only_p0, float p0)
{
    outcome1 o;
    significance_settings so;
    so.surrogates = K;
    so.seed = seed;
    so.levels = {0.95};
    if (m == method::given_now || m == method::given_today)
        so.tau = c.tau;
    so.null = m == method::boot ? null_kind::bootstrap : null_kind::ar1;
    surrogates sur;
    if (m == method::today || m == method::given_today) {
        const double tau = m == method::today ? estimate_tau(s) : c.tau;
        o.tau = tau;
        o.bounded = m == method::today && tau >= double(s.t.back()) - double(s.t.front());
        surrogates_before(s, tau, K, seed, sur);
    } else {
        sigmap sm;
        resolve_tau(s, so, 1, sm);
        o.tau = sm.tau;
        o.bounded = sm.estimated && sm.est.bounded;
        o.heavy = sm.kurtosis.heavy;
        nullmodel nm;
        make_null(s, sm.tau, so.null, nm);
        make_surrogates(s, nm, K, seed, 1, sur);
    }
    signifconf cf;
    cf.win.wfac = 3.0f;
    cf.win.shape = taper::hann;
    cf.win.fit = fitopts{.weighted = false, .maxgap = 1.0};
    cf.levels = {0.95};
    cf.threads = 1;
    for (std::size_t pi = 0; pi < periods.size(); ++pi) {
        const float per = periods[pi];
        if (only_p0 && per != p0)
            continue;
        periodsignif r;
        signif_period(s, sur, per, cf, r);
        if (r.tested == 0)
            continue;
        bool any = false;
        for (std::size_t k = 0; k < r.p_value.size(); ++k) {
            if (std::isnan(r.p_value[k]))
                continue;
            ++o.cells;
            o.low += significant(r.p_value[k], 0.95) ? 1 : 0;
            ++o.pc[pi];
            o.pl[pi] += significant(r.p_value[k], 0.95) ? 1 : 0;
            any = any || r.amp[k] > r.global[0];
        }
        ++o.periods;
        o.above += any ? 1 : 0;
    }
    return o;
}

// The Wilson interval of x successes in n at 95 %.
void wilson(long long x, long long n, double& lo, double& hi)
{
    const double z = 1.96, p = n > 0 ? double(x) / double(n) : 0.0, nn = double(n);
    const double c = (p + z * z / (2 * nn)) / (1 + z * z / nn);
    const double h = z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn)) / (1 + z * z / nn);
    lo = c - h;
    hi = c + h;
}

void report(const scenario& c, method m, const tally& t, int K, bool power, bool byperiod)
{
    double plo = 0, phi = 0;
    wilson(t.above, t.periods, plo, phi);
    const double N = double(t.series);
    const double mean = t.sumfrac / N;
    const double sd = std::sqrt(std::max(0.0, t.sumfrac2 / N - mean * mean));
    const double half = 1.96 * sd / std::sqrt(std::max(1.0, N - 1.0));
    double clo = 0, chi = 0;
    wilson(t.low, t.cells, clo, chi);
    std::vector<double> taus = t.taus;
    std::sort(taus.begin(), taus.end());
    const double med = taus.empty() ? 0.0 : taus[taus.size() / 2];
    std::printf("%-34s %-38s N=%4lld K=%d  cells %5.1f %% [%4.1f, %4.1f] (Wilson %4.1f-%4.1f)  "
                "%s %5.1f %% [%4.1f, %4.1f] of %lld  median tau %.3g",
                c.name, method_name(m), t.series, K, 100.0 * double(t.low) / double(t.cells),
                100.0 * (mean - half), 100.0 * (mean + half), 100.0 * clo, 100.0 * chi,
                power ? "series above global at P0" : "periods above global",
                100.0 * double(t.above) / double(t.periods), 100.0 * plo, 100.0 * phi,
                t.periods, med);
    if (t.bounded > 0)
        std::printf("  raw at bound: %lld series, their cells %.1f %%", t.bounded,
                    100.0 * double(t.blow) / double(std::max(1LL, t.bcells)));
    if (m != method::today && m != method::given_today)
        std::printf("  heavy-tail warnings: %lld", t.heavy);
    std::printf("\n");
    if (byperiod) {
        std::printf("    by period:");
        for (int j = 0; j < 8; ++j)
            std::printf(" %.1f", t.pc[j] ? 100.0 * double(t.pl[j]) / double(t.pc[j]) : 0.0);
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int N = 1000, K = 200, threads = 4;
    bool quick = false, byperiod = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--series" && i + 1 < argc)
            N = std::atoi(argv[++i]);
        else if (a == "--surrogates" && i + 1 < argc)
            K = std::atoi(argv[++i]);
        else if (a == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (a == "--quick")
            quick = true;
        else if (a == "--by-period")
            byperiod = true;
        else {
            std::fprintf(stderr, "usage: tolmarin_nullsize [--series N] [--surrogates K]"
                                 " [--threads T] [--quick] [--by-period]\n");
            return 1;
        }
    }
    const double inf = std::numeric_limits<double>::infinity();
    struct run {
        scenario c;
        std::vector<method> ms;
        int series;
        bool power = false;
    };
    const std::vector<method> size_all{method::today, method::now, method::given_today,
                                       method::given_now};
    std::vector<run> runs;
    for (int n : {100, 200})
        for (double tau : {20.0, 40.0})
            for (bool uneven : {false, true})
                runs.push_back({{nullptr, n, tau, uneven, false}, size_all, N});
    runs.push_back({{"2000 uneven points, tau 5", 2000, 5.0, true, false}, size_all, N / 4});
    runs.push_back({{"2000 even points, tau 20", 2000, 20.0, false, false}, size_all, N / 4});
    runs.push_back({{"power: 100 uneven, tau 20, amp 0.5", 100, 20.0, true, false, 0.5},
                    {method::today, method::now}, N, true});
    runs.push_back({{"power: 100 uneven, tau 20, amp 1", 100, 20.0, true, false, 1.0},
                    {method::today, method::now}, N, true});
    runs.push_back({{"power: 2000 uneven, tau 5, amp 0.5", 2000, 5.0, true, false, 0.5},
                    {method::today, method::now}, N / 4, true});
    runs.push_back({{"power: 2000 uneven, tau 5, amp 1", 2000, 5.0, true, false, 1.0},
                    {method::today, method::now}, N / 4, true});
    runs.push_back({{"runaway: random walk, 100 even", 100, inf, false, false},
                    {method::today, method::now}, N});
    runs.push_back({{"t(3) innovations, 2000 uneven, tau 5", 2000, 5.0, true, true},
                    {method::today, method::now, method::boot}, N / 4});
    runs.push_back({{"t(3) innovations, 200 uneven, tau 20", 200, 20.0, true, true},
                    {method::now, method::boot}, N});
    std::vector<std::string> labels;
    int li = 0;
    for (int n : {100, 200})
        for (double tau : {20.0, 40.0})
            for (bool uneven : {false, true})
                labels.push_back(std::to_string(n) + (uneven ? " uneven" : " even") +
                                 " points, tau " + std::to_string(int(tau)));
    for (run& r : runs)
        if (r.c.name == nullptr)
            r.c.name = labels[std::size_t(li++)].c_str();
    if (quick)
        for (run& r : runs)
            r.series = std::max(8, r.series / 10);

    for (std::size_t ci = 0; ci < runs.size(); ++ci) {
        const run& r = runs[ci];
        const scenario& c = r.c;
        // Eight periods from 4 mean spacings to a quarter of the span, and
        // for power the sinusoid's period among them.
        std::vector<float> periods;
        const double span = double(c.n - 1), lo = 4.0, hi = span / 4.0;
        for (int j = 0; j < 8; ++j)
            periods.push_back(static_cast<float>(lo * std::pow(hi / lo, j / 7.0)));
        const float p0 = periods[3];
        for (method m : r.ms) {
            std::vector<outcome1> res(std::size_t(r.series));
            std::atomic<int> next{0};
            std::vector<std::thread> pool;
            for (int th = 0; th < threads; ++th)
                pool.emplace_back([&] {
                    for (int i = next++; i < r.series; i = next++) {
                        const series s = make_series(c, int(ci), i, double(p0));
                        res[std::size_t(i)] = test_series(s, c, m, periods, K,
                                                          std::uint32_t(1000 + i), r.power, p0);
                    }
                });
            for (auto& th : pool)
                th.join();
            tally t;
            for (const outcome1& o : res) {
                if (o.cells == 0)
                    continue;
                ++t.series;
                t.cells += o.cells;
                t.low += o.low;
                t.periods += o.periods;
                t.above += o.above;
                t.bounded += o.bounded;
                if (o.bounded) {
                    t.bcells += o.cells;
                    t.blow += o.low;
                }
                t.heavy += o.heavy;
                const double f = double(o.low) / double(o.cells);
                t.sumfrac += f;
                t.sumfrac2 += f * f;
                t.taus.push_back(o.tau);
                for (int j = 0; j < 8; ++j) {
                    t.pc[j] += o.pc[j];
                    t.pl[j] += o.pl[j];
                }
            }
            report(c, m, t, K, r.power, byperiod);
        }
    }
    return 0;
}
