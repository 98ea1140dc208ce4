// The estimate of the persistence time tau on the series' own times, and
// its bias corrected by Monte Carlo on the same times.
#include "signif/surrogate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "elem/logexp.h"
#include "signif/deviates.h"

namespace tolmarin {

namespace {

// Golden-section steps of the estimate of tau: the bracket shrinks by
// 0.618 per step, so 120 steps reach the spacing of doubles near 1.
constexpr int goldsteps = 120;


// The sum of squares of the estimator at a, for z and the scaled spacings d
// (a spacing equal to the one before takes the power found for it).
double tau_cost(const std::vector<double>& z, const std::vector<double>& d, double a)
{
    const double la = dlog(a);
    double sum = 0.0, dprev = -1.0, p = 0.0;
    for (std::size_t i = 1; i < z.size(); ++i) {
        if (d[i] != dprev) {
            dprev = d[i];
            p = expneg(d[i] * la);
        }
        const double r = z[i] - p * z[i - 1];
        sum += r * r;
    }
    return sum;
}

// The bracket of the estimate of a, inside (0, 1), where a^d is defined and
// below 1.
constexpr double alo = 1e-9, ahi = 1.0 - 1e-12;

// The least-squares a of the standardised values z and the scaled spacings
// d by golden section in steps steps; 0 at the lower end of the bracket.
double estimate_a(const std::vector<double>& z, const std::vector<double>& d, int steps)
{
    constexpr double gold = 0.6180339887498949; // (sqrt 5 - 1) / 2
    double lo = alo, hi = ahi;
    double x1 = hi - gold * (hi - lo), x2 = lo + gold * (hi - lo);
    double f1 = tau_cost(z, d, x1), f2 = tau_cost(z, d, x2);
    for (int step = 0; step < steps; ++step) {
        if (f1 <= f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - gold * (hi - lo);
            f1 = tau_cost(z, d, x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + gold * (hi - lo);
            f2 = tau_cost(z, d, x2);
        }
    }
    const double a = 0.5 * (lo + hi);
    return a <= 2.0 * alo ? 0.0 : a;
}

// The key of the correction's series: fixed, so that tau is the series'
// alone and not the seed's.
constexpr std::uint32_t taukey = 0x74617531u;

// The estimates of the correction's series take the same minimum by a
// cheaper road: the sum of squares on a grid of this many values of a
// across the bracket, whose powers a^(d_i) serve every series, then Newton's
// steps from the grid's least value within its neighbours.
constexpr int mcgrid = 64;
constexpr int mcnewton = 8;

} // namespace

double estimate_tau(const series& s)
{
    const int n = npoints(s);
    if (n < 3)
        return 0.0;
    double mean = 0.0, sd = 0.0;
    moments(s, mean, sd);
    const double dbar = (double(s.t[n - 1]) - double(s.t[0])) / (n - 1);
    if (!(sd > 0.0) || !(dbar > 0.0))
        return 0.0;
    std::vector<double> z(n), d(n, 0.0);
    for (int i = 0; i < n; ++i)
        z[i] = (double(s.x[i]) - mean) / sd;
    for (int i = 1; i < n; ++i)
        d[i] = (double(s.t[i]) - double(s.t[i - 1])) / dbar;
    const double a = estimate_a(z, d, goldsteps);
    return a > 0.0 ? -dbar / dlog(a) : 0.0;
}

namespace {

// The grid of the correction's estimates and the powers a^(d_i) at each of
// its values, P[g * n + i].
struct agrid {
    std::vector<double> a, P;
};

void make_agrid(const std::vector<double>& d, agrid& g)
{
    const std::size_t n = d.size();
    g.a.resize(mcgrid);
    g.P.assign(std::size_t(mcgrid) * n, 0.0);
    for (int j = 0; j < mcgrid; ++j) {
        const double a = alo + (ahi - alo) * double(j) / double(mcgrid - 1);
        g.a[std::size_t(j)] = a;
        const double la = dlog(a);
        for (std::size_t i = 1; i < n; ++i)
            g.P[std::size_t(j) * n + i] = expneg(d[i] * la);
    }
}

// The least-squares a of the standardised z on the scaled spacings d, as
// estimate_a finds it, from the grid g: the grid's least sum of squares,
// then Newton's steps on the derivative, kept between the grid value's
// neighbours; 0 at the lower end. With u_i = z_i z_(i-1), v_i = z_(i-1)^2
// and p_i = a^(d_i): S(a) = sum z_i^2 - 2 p_i u_i + p_i^2 v_i.
double estimate_a_grid(const std::vector<double>& z, const std::vector<double>& d,
                       const agrid& g, std::vector<double>& u, std::vector<double>& v)
{
    const std::size_t n = z.size();
    for (std::size_t i = 1; i < n; ++i) {
        u[i] = z[i] * z[i - 1];
        v[i] = z[i - 1] * z[i - 1];
    }
    int best = 0;
    double fbest = 0.0;
    for (int j = 0; j < mcgrid; ++j) {
        const double* P = g.P.data() + std::size_t(j) * n;
        double f = 0.0;
        for (std::size_t i = 1; i < n; ++i)
            f += P[i] * (P[i] * v[i] - 2.0 * u[i]);
        if (j == 0 || f < fbest) {
            best = j;
            fbest = f;
        }
    }
    const double lo = g.a[std::size_t(std::max(0, best - 1))];
    const double hi = g.a[std::size_t(std::min(mcgrid - 1, best + 1))];
    double a = g.a[std::size_t(best)];
    for (int step = 0; step < mcnewton; ++step) {
        const double la = dlog(a);
        double d1 = 0.0, d2 = 0.0; // half the derivatives of S, times a and a^2
        double dprev = -1.0, p = 0.0;
        for (std::size_t i = 1; i < n; ++i) {
            if (d[i] != dprev) {
                dprev = d[i];
                p = expneg(d[i] * la);
            }
            const double r = u[i] - p * v[i];
            d1 -= d[i] * p * r;
            d2 += d[i] * p * (d[i] * p * v[i] - (d[i] - 1.0) * r);
        }
        if (!(d2 > 0.0))
            break;
        const double next = std::clamp(a - a * d1 / d2, lo, hi);
        const bool done = std::fabs(next - a) < 1e-12;
        a = next;
        if (done)
            break;
    }
    return a <= 2.0 * alo ? 0.0 : a;
}

// The correction's mean estimate of a over its series at the true a: the
// AR(1) series of unit variance on the scaled spacings d with the deviates
// e (series m at e[m * n ..]), each standardised and estimated as the data
// is, on threads threads, summed in the order of the series.
double mean_estimate(const std::vector<double>& d, const agrid& g, const std::vector<double>& e,
                     int M, double a, int threads)
{
    const std::size_t n = d.size();
    std::vector<double> rho(n, 0.0), scale(n, 1.0);
    if (a > 0.0) {
        const double la = dlog(a);
        for (std::size_t i = 1; i < n; ++i) {
            rho[i] = expneg(d[i] * la);
            scale[i] = std::sqrt(1.0 - rho[i] * rho[i]);
        }
    }
    std::vector<double> est(std::size_t(M), 0.0);
    std::atomic<int> next{0};
    auto job = [&] {
        std::vector<double> z(n), u(n), v(n);
        for (int m = next++; m < M; m = next++) {
            const double* em = e.data() + std::size_t(m) * n;
            double prev = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                z[i] = prev = rho[i] * prev + scale[i] * em[i];
            est[std::size_t(m)] = standardise(z) ? estimate_a_grid(z, d, g, u, v) : 0.0;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(threads, M); ++t)
        pool.emplace_back(job);
    job();
    for (auto& th : pool)
        th.join();
    double sum = 0.0;
    for (double v : est)
        sum += v;
    return sum / double(M);
}

} // namespace

tau_estimate correct_tau(const series& s, int threads)
{
    tau_estimate r;
    const int n = npoints(s);
    r.raw = estimate_tau(s);
    r.bound = n > 1 ? double(s.t[std::size_t(n - 1)]) - double(s.t[0]) : 0.0;
    r.bounded = r.raw > 0.0 && r.raw >= r.bound;
    r.tau = std::min(r.raw, r.bound);
    if (!(r.tau > 0.0) || n > maxcorrected)
        return r;
    const double dbar = r.bound / double(n - 1);
    std::vector<double> d(std::size_t(n), 0.0);
    for (int i = 1; i < n; ++i)
        d[std::size_t(i)] = (double(s.t[std::size_t(i)]) - double(s.t[std::size_t(i - 1)])) / dbar;
    const int M = n <= 2000 ? 200 : std::max(20, 400000 / n);
    r.series = M;
    std::vector<double> e(std::size_t(M) * std::size_t(n));
    for (int m = 0; m < M; ++m)
        for (int i = 0; i < n; i += 2) {
            double z0 = 0.0, z1 = 0.0;
            normal_pair(taukey, std::uint32_t(m), std::uint32_t(i >> 1), z0, z1, stream_tau);
            e[std::size_t(m) * std::size_t(n) + std::size_t(i)] = z0;
            if (i + 1 < n)
                e[std::size_t(m) * std::size_t(n) + std::size_t(i) + 1] = z1;
        }
    threads = std::max(1, threads);
    // a per mean spacing: the target is the data's, at most the bound's.
    const double amax = dexp(-dbar / r.bound);
    const double target = std::min(dexp(-dbar / r.tau), amax);
    agrid g;
    make_agrid(d, g);
    auto h = [&](double a) {
        return mean_estimate(d, g, e, M, a, threads) - target;
    };
    double lo = target, hlo = h(lo), hi = 0.0, hhi = 0.0, a = target;
    if (hlo < 0.0) {
        hi = amax;
        hhi = h(hi);
        if (hhi <= 0.0)
            a = amax;
    } else if (hlo > 0.0) {
        hi = 0.0;
        hhi = h(hi);
        if (hhi >= 0.0)
            a = 0.0;
    }
    if (hlo != 0.0 && ((hlo < 0.0) != (hhi < 0.0)) && hhi != 0.0) {
        // Regula falsi, Illinois: the end that stays twice has its value halved.
        int side = 0;
        for (int it = 0; it < 16; ++it) {
            a = (lo * hhi - hi * hlo) / (hhi - hlo);
            const double ha = h(a);
            if (std::fabs(ha) < 1e-5 || std::fabs(hi - lo) < 1e-7)
                break;
            if ((ha < 0.0) == (hlo < 0.0)) {
                lo = a;
                hlo = ha;
                if (side == -1)
                    hhi *= 0.5;
                side = -1;
            } else {
                hi = a;
                hhi = ha;
                if (side == 1)
                    hlo *= 0.5;
                side = 1;
            }
        }
    }
    r.tau = a > 0.0 ? std::min(-dbar / dlog(a), r.bound) : 0.0;
    return r;
}

} // namespace tolmarin
