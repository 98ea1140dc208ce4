// AR(1) surrogates on uneven times, their deviates and the estimate of tau.
#include "signif/surrogate.h"

#include <cmath>

#include "elem/dturn.h"
#include "elem/logexp.h"
#include "signif/philox.h"

namespace tolmarin {

namespace {

constexpr double twom53 = 1.0 / 9007199254740992.0; // 2^-53

// Golden-section steps of the estimate of tau: the bracket shrinks by
// 0.618 per step, so 120 steps reach the spacing of doubles near 1.
constexpr int goldsteps = 120;

// e^x for x <= 0; far below the range of dexp the result is 0 (a point a
// gap of hundreds of tau after its neighbour owes it nothing).
double expneg(double x)
{
    return x < -700.0 ? 0.0 : dexp(x);
}

// The sum of squares of the estimator at a, for z and the scaled spacings d.
double tau_cost(const std::vector<double>& z, const std::vector<double>& d, double a)
{
    const double la = dlog(a);
    double sum = 0.0;
    for (std::size_t i = 1; i < z.size(); ++i) {
        const double r = z[i] - expneg(d[i] * la) * z[i - 1];
        sum += r * r;
    }
    return sum;
}

// The deviates of points 2j and 2j + 1.
void normal_pair(std::uint32_t seed, std::uint32_t k, std::uint32_t j, double& z0, double& z1)
{
    const philox_ctr b = philox4x32_10({j, 0u, 0u, 0u}, {seed, k});
    const std::uint64_t m1 = (std::uint64_t(b[0]) << 21) ^ (b[1] >> 11);
    const std::uint64_t m2 = (std::uint64_t(b[2]) << 21) ^ (b[3] >> 11);
    const double u1 = double(m1 + 1) * twom53; // (0, 1]: the logarithm is finite
    const double u2 = double(m2) * twom53;     // [0, 1)
    const double r = std::sqrt(-2.0 * dlog(u1));
    double sn = 0.0, cs = 0.0;
    dsincos_turn(u2, sn, cs);
    z0 = r * cs;
    z1 = r * sn;
}

} // namespace

double normal_deviate(std::uint32_t seed, std::uint32_t k, std::uint32_t i)
{
    double z0 = 0.0, z1 = 0.0;
    normal_pair(seed, k, i >> 1, z0, z1);
    return (i & 1u) != 0 ? z1 : z0;
}

void moments(const series& s, double& mean, double& sd)
{
    double sum = 0.0;
    for (int i = 0; i < npoints(s); ++i)
        sum += s.x[i];
    mean = npoints(s) > 0 ? sum / npoints(s) : 0.0;
    double ss = 0.0;
    for (int i = 0; i < npoints(s); ++i) {
        const double v = double(s.x[i]) - mean;
        ss += v * v;
    }
    sd = npoints(s) > 1 ? std::sqrt(ss / (npoints(s) - 1)) : 0.0;
}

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
    // The bracket stays inside (0, 1), where a^d is defined and below 1.
    constexpr double lo0 = 1e-9, hi0 = 1.0 - 1e-12;
    constexpr double gold = 0.6180339887498949; // (sqrt 5 - 1) / 2
    double lo = lo0, hi = hi0;
    double x1 = hi - gold * (hi - lo), x2 = lo + gold * (hi - lo);
    double f1 = tau_cost(z, d, x1), f2 = tau_cost(z, d, x2);
    for (int step = 0; step < goldsteps; ++step) {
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
    if (a <= 2.0 * lo0)
        return 0.0;
    return -dbar / dlog(a);
}

void make_ar1(const series& s, double sd, double tau, ar1& a)
{
    a.rho.assign(std::size_t(npoints(s)), 0.0);
    a.scale.assign(std::size_t(npoints(s)), sd);
    if (!(tau > 0.0))
        return;
    for (int i = 1; i < npoints(s); ++i) {
        const double rho = expneg(-(double(s.t[i]) - double(s.t[i - 1])) / tau);
        a.rho[std::size_t(i)] = rho;
        a.scale[std::size_t(i)] = sd * std::sqrt(1.0 - rho * rho);
    }
}

void make_surrogate(const ar1& a, std::uint32_t seed, std::uint32_t k, float* x)
{
    double prev = 0.0, e2[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < a.rho.size(); ++i) {
        if ((i & 1u) == 0)
            normal_pair(seed, k, static_cast<std::uint32_t>(i >> 1), e2[0], e2[1]);
        const double e = e2[i & 1u];
        // The process runs on in double; only its stored values are rounded.
        prev = a.rho[i] * prev + a.scale[i] * e;
        x[i] = static_cast<float>(prev);
    }
}

void make_surrogate(const series& s, double sd, double tau, std::uint32_t seed,
                    std::uint32_t k, float* x)
{
    ar1 a;
    make_ar1(s, sd, tau, a);
    make_surrogate(a, seed, k, x);
}

} // namespace tolmarin
