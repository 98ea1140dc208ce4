// The statistics of tolmarin-cross's test against red noise, measured on
// series made for it (fixed seeds): each pair two uneven series on their own
// times (A 400 points over 0..500, B 300 points over 20..520), each with its
// own AR(1) red noise (tau 4, sd 1) and white noise (sd 0.3).
// - size: independent noise; the share of tested cells with coherence_p
//   <= 0.05 at periods 20 and 40 (cells of one pair are not independent:
//   the interval is over the pairs' shares), the share of the pairs whose
//   middle cell at period 40 is significant, and the per-period test of the
//   mean coherence, each with its Wilson 95 % interval over the pairs;
// - power: the same noise plus a shared cycle of period 40, amplitude amp,
//   B later than A by 5 (45 degrees): the share of cells at period 40 with
//   coherence_p <= 0.05;
// - coverage: of those significant cells, the share whose phase_ci holds
//   the true phase difference of 45 degrees.
// Usage: tolmarin_cross_measure [PAIRS [K [SMOOTH [MIN_CONDITIONING]]]] (default
// 300 199 3 0.05).
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "tolmarin/tolmarin.h"

using namespace tolmarin;

namespace {

constexpr double pi = 3.14159265358979323846;

series make(int n, double t0, double t1, double amp, double delay, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(t0, t1);
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<double> t(static_cast<std::size_t>(n));
    for (double& v : t)
        v = u(gen);
    std::sort(t.begin(), t.end());
    series s;
    double r = 0.0, last = t[0];
    for (double v : t) {
        if (!s.t.empty() && float(v) <= s.t.back())
            continue;
        const double rho = std::exp(-(v - last) / 4.0);
        r = s.t.empty() ? z(gen) : rho * r + std::sqrt(1.0 - rho * rho) * z(gen);
        last = v;
        s.t.push_back(float(v));
        s.x.push_back(float(amp * std::sin(2.0 * pi * (v - delay) / 40.0) + r + 0.3 * z(gen)));
    }
    return s;
}

// Wilson's 95 % interval of k successes in n.
void wilson(long long k, long long n, double& lo, double& hi)
{
    const double z = 1.959964, p = n > 0 ? double(k) / double(n) : 0.0;
    const double d = 1.0 + z * z / double(n);
    const double c = (p + z * z / (2.0 * double(n))) / d;
    const double h = z * std::sqrt(p * (1.0 - p) / double(n) + z * z / (4.0 * double(n) * n)) / d;
    lo = c - h;
    hi = c + h;
}

// The mean of the pairs' shares and its 95 % interval (normal, over pairs).
void over_pairs(const std::vector<double>& v, double& mean, double& half)
{
    double s = 0.0, ss = 0.0;
    for (double x : v)
        s += x;
    mean = v.empty() ? 0.0 : s / double(v.size());
    for (double x : v)
        ss += (x - mean) * (x - mean);
    half = v.size() > 1 ? 1.959964 * std::sqrt(ss / double(v.size() - 1) / double(v.size())) : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 300;
    const int K = argc > 2 ? std::atoi(argv[2]) : 199;
    const double smooth = argc > 3 ? std::atof(argv[3]) : 3.0;
    cross_settings c;
    if (argc > 4)
        c.min_conditioning = std::atof(argv[4]);
    c.surrogates = K;
    c.smooth = smooth;
    c.levels = {0.95};
    const std::vector<float> periods{20.0f, 40.0f};
    std::printf("tolmarin-cross's test: %d pairs per experiment, K = %d, level 0.95, wfac 3,"
                " hann, smoothing %g periods, min_conditioning %g\n", pairs, K, smooth,
                c.min_conditioning);
    for (double amp : {0.0, 0.5, 1.0}) {
        std::vector<double> share20, share40;
        long long mid = 0, midn = 0, mean40 = 0, covered = 0, sigcells = 0;
        std::vector<double> cover, errs, cis;
        for (int k = 0; k < pairs; ++k) {
            const unsigned seed = 1000u + 17u * unsigned(k) + (amp > 0.0 ? 500000u : 0u) +
                                  unsigned(amp * 1000.0);
            const series a = make(400, 0.0, 500.0, amp, 0.0, seed);
            const series b = make(300, 20.0, 520.0, amp, 5.0, seed + 7u);
            c.seed = seed;
            cross(a, b, periods, c, [&](const cross_period& r) {
                long long n = 0, s = 0, cv = 0;
                for (std::size_t i = 0; i < r.time.size(); ++i) {
                    if (!r.tested[i])
                        continue;
                    ++n;
                    const bool sig = r.coherence_p[i] <= 0.05 * (1.0 + 1e-9);
                    s += sig;
                    if (sig && r.period == 40.0f) {
                        double e = r.phase_diff[i] - 45.0;
                        e -= 360.0 * std::floor((e + 180.0) / 360.0);
                        cv += std::fabs(e) <= r.phase_ci[i];
                        errs.push_back(e);
                        cis.push_back(r.phase_ci[i]);
                    }
                }
                if (n == 0)
                    return;
                (r.period == 20.0f ? share20 : share40).push_back(double(s) / double(n));
                if (r.period == 40.0f) {
                    const std::size_t m = r.time.size() / 2;
                    if (r.tested[m]) {
                        ++midn;
                        mid += r.coherence_p[m] <= 0.05 * (1.0 + 1e-9);
                    }
                    mean40 += r.mean_coherence_p <= 0.05 * (1.0 + 1e-9);
                    sigcells += s;
                    covered += cv;
                    if (s > 0)
                        cover.push_back(double(cv) / double(s));
                }
            });
        }
        double m20, h20, m40, h40, lo, hi, mlo, mhi;
        over_pairs(share20, m20, h20);
        over_pairs(share40, m40, h40);
        wilson(mid, midn, lo, hi);
        wilson(mean40, pairs, mlo, mhi);
        if (amp == 0.0) {
            std::printf("size, independent red noise:\n");
            std::printf("  cells with p <= 0.05: period 20: %.2f %% +- %.2f, period 40:"
                        " %.2f %% +- %.2f (95 %% over pairs)\n",
                        100 * m20, 100 * h20, 100 * m40, 100 * h40);
            std::printf("  middle cell at period 40: %lld of %lld = %.2f %% (Wilson 95 %%:"
                        " %.2f-%.2f %%)\n", mid, midn, 100.0 * double(mid) / double(midn),
                        100 * lo, 100 * hi);
            std::printf("  mean coherence of period 40 significant: %lld of %d = %.2f %%"
                        " (Wilson 95 %%: %.2f-%.2f %%)\n", mean40, pairs,
                        100.0 * double(mean40) / pairs, 100 * mlo, 100 * mhi);
        } else {
            double cm, ch;
            over_pairs(cover, cm, ch);
            std::printf("shared cycle of period 40, amplitude %g, B 45 degrees later:\n", amp);
            std::printf("  power, cells at period 40 with p <= 0.05: %.2f %% +- %.2f (95 %% over"
                        " pairs); at period 20 (no cycle): %.2f %% +- %.2f\n",
                        100 * m40, 100 * h40, 100 * m20, 100 * h20);
            std::printf("  middle cell at period 40: %lld of %lld = %.2f %% (Wilson 95 %%:"
                        " %.2f-%.2f %%); mean coherence: %lld of %d\n", mid, midn,
                        100.0 * double(mid) / double(midn), 100 * lo, 100 * hi, mean40, pairs);
            std::printf("  phase_ci covers 45 degrees in %lld of %lld significant cells ="
                        " %.2f %% (over the %zu pairs with one: %.2f %% +- %.2f)\n",
                        covered, sigcells, sigcells ? 100.0 * double(covered) / double(sigcells)
                                                    : 0.0,
                        cover.size(), 100 * cm, 100 * ch);
            double me = 0.0;
            for (double e : errs)
                me += e;
            me /= errs.empty() ? 1.0 : double(errs.size());
            std::vector<double> ae;
            for (double e : errs)
                ae.push_back(std::fabs(e));
            std::sort(ae.begin(), ae.end());
            std::sort(cis.begin(), cis.end());
            if (!ae.empty())
                std::printf("  the significant cells' phase error: mean %.2f degrees, median |error|"
                            " %.2f, 90th percentile %.2f; median phase_ci %.2f\n", me,
                            ae[ae.size() / 2], ae[ae.size() * 9 / 10], cis[cis.size() / 2]);
        }
        std::fflush(stdout);
    }
    return 0;
}
