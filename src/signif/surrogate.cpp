// AR(1) surrogates on uneven times, their deviates and innovations.
#include "signif/surrogate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "elem/dturn.h"
#include "elem/logexp.h"
#include "signif/deviates.h"
#include "signif/philox.h"

namespace tolmarin {

namespace {

constexpr double twom53 = 1.0 / 9007199254740992.0; // 2^-53

} // namespace

// e^x for x <= 0; far below the range of dexp the result is 0 (a point a
// gap of hundreds of tau after its neighbour owes it nothing).
double expneg(double x)
{
    return x < -700.0 ? 0.0 : dexp(x);
}

// The values standardised in place (mean 0, standard deviation 1, divisor
// n - 1); false when they have no spread.
bool standardise(std::vector<double>& z)
{
    const std::size_t n = z.size();
    double sum = 0.0;
    for (double v : z)
        sum += v;
    const double mean = sum / double(n);
    double ss = 0.0;
    for (double v : z)
        ss += (v - mean) * (v - mean);
    const double sd = n > 1 ? std::sqrt(ss / double(n - 1)) : 0.0;
    if (!(sd > 0.0))
        return false;
    for (double& v : z)
        v = (v - mean) / sd;
    return true;
}

// The deviates of points 2j and 2j + 1.
void normal_pair(std::uint32_t seed, std::uint32_t k, std::uint32_t j, double& z0, double& z1,
                 std::uint32_t stream)
{
    const philox_ctr b = philox4x32_10({j, stream, 0u, 0u}, {seed, k});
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

std::vector<double> innovations(const series& s, double tau)
{
    const int n = npoints(s);
    double mean = 0.0, sd = 0.0;
    moments(s, mean, sd);
    std::vector<double> e;
    if (!(sd > 0.0))
        return e;
    e.reserve(std::size_t(n));
    double zprev = (double(s.x[0]) - mean) / sd;
    for (int i = 1; i < n; ++i) {
        const double z = (double(s.x[std::size_t(i)]) - mean) / sd;
        const double rho =
            !(tau > 0.0)
                ? 0.0
                : expneg(-(double(s.t[std::size_t(i)]) - double(s.t[std::size_t(i - 1)])) / tau);
        const double q = 1.0 - rho * rho;
        if (q > 1e-9)
            e.push_back((z - rho * zprev) / std::sqrt(q));
        zprev = z;
    }
    if (!standardise(e))
        e.clear();
    return e;
}

kurtosis_test test_kurtosis(const std::vector<double>& e)
{
    kurtosis_test k;
    k.n = static_cast<int>(e.size());
    if (k.n < 4)
        return k;
    double mean = 0.0;
    for (double v : e)
        mean += v;
    mean /= double(k.n);
    double m2 = 0.0, m4 = 0.0;
    for (double v : e) {
        const double q = (v - mean) * (v - mean);
        m2 += q;
        m4 += q * q;
    }
    m2 /= double(k.n);
    m4 /= double(k.n);
    if (!(m2 > 0.0))
        return k;
    const double n = double(k.n);
    k.b2 = m4 / (m2 * m2);
    k.mean = 3.0 * (n - 1.0) / (n + 1.0);
    k.sd = std::sqrt(24.0 * n * (n - 2.0) * (n - 3.0) /
                     ((n + 1.0) * (n + 1.0) * (n + 3.0) * (n + 5.0)));
    // Anscombe and Glynn (1983): the standardised b2 made near normal by a
    // cube root that follows its skewness.
    const double x = (k.b2 - k.mean) / k.sd;
    const double sb1 = 6.0 * (n * n - 5.0 * n + 2.0) / ((n + 7.0) * (n + 9.0)) *
                       std::sqrt(6.0 * (n + 3.0) * (n + 5.0) / (n * (n - 2.0) * (n - 3.0)));
    const double A = 6.0 + 8.0 / sb1 * (2.0 / sb1 + std::sqrt(1.0 + 4.0 / (sb1 * sb1)));
    // The denominator falls to zero and below only for b2 far under its
    // normal mean (x < -sqrt((A - 4) / 2): light tails, as of a sinusoid or
    // a two-valued series): z goes to minus infinity there, never heavy.
    const double den = 1.0 + x * std::sqrt(2.0 / (A - 4.0));
    if (!(den > 0.0)) {
        k.z = -std::numeric_limits<double>::infinity();
        return k;
    }
    const double q = (1.0 - 2.0 / A) / den;
    k.z = (1.0 - 2.0 / (9.0 * A) - dexp(dlog(q) / 3.0)) / std::sqrt(2.0 / (9.0 * A));
    k.heavy = k.n >= 20 && k.z > heavy_z;
    return k;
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

void make_process(const ar1& a, std::uint32_t seed, std::uint32_t k, double* x)
{
    double prev = 0.0, e2[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < a.rho.size(); ++i) {
        if ((i & 1u) == 0)
            normal_pair(seed, k, static_cast<std::uint32_t>(i >> 1), e2[0], e2[1]);
        prev = a.rho[i] * prev + a.scale[i] * e2[i & 1u];
        x[i] = prev;
    }
}

namespace {

// The process of surrogate k from point from (even) to point to - 1, from
// its value state at point from - 1, each value handed to put(i, x_i): the
// one recursion that both the whole surrogate and a stretch of it run, so
// that a stretch made again from a checkpoint has the whole one's bits.
template <class Put>
void run_process(const nullmodel& m, std::uint32_t seed, std::uint32_t k, std::size_t from,
                 double state, std::size_t to, Put put)
{
    double prev = state;
    if (m.kind == null_kind::bootstrap && !m.pool.empty()) {
        // The upper half of the 96-bit product of a 64-bit word and the
        // pool's size (below 2^32): uh N + (ul N >> 32), shifted by 32.
        const std::uint64_t N = m.pool.size();
        auto pick = [N](std::uint32_t uh, std::uint32_t ul) {
            return static_cast<std::size_t>((std::uint64_t(uh) * N + ((std::uint64_t(ul) * N) >> 32)) >> 32);
        };
        philox_ctr b{};
        for (std::size_t i = from; i < to; ++i) {
            if ((i & 1u) == 0)
                b = philox4x32_10({static_cast<std::uint32_t>(i >> 1), stream_draw, 0u, 0u},
                                  {seed, k});
            const std::size_t j = (i & 1u) == 0 ? pick(b[0], b[1]) : pick(b[2], b[3]);
            prev = m.a.rho[i] * prev + m.a.scale[i] * m.pool[j];
            put(i, prev);
        }
        return;
    }
    double e2[2] = {0.0, 0.0};
    for (std::size_t i = from; i < to; ++i) {
        if ((i & 1u) == 0)
            normal_pair(seed, k, static_cast<std::uint32_t>(i >> 1), e2[0], e2[1]);
        prev = m.a.rho[i] * prev + m.a.scale[i] * e2[i & 1u];
        put(i, prev);
    }
}

} // namespace

void make_null(const series& s, double tau, null_kind kind, nullmodel& m)
{
    m.kind = kind;
    m.tau = tau;
    double mean = 0.0;
    moments(s, mean, m.sd);
    make_ar1(s, 1.0, tau, m.a);
    m.pool.clear();
    if (kind == null_kind::bootstrap)
        m.pool = innovations(s, tau);
}

void make_unscaled(const nullmodel& m, std::uint32_t seed, std::uint32_t k, double* x)
{
    run_process(m, seed, k, 0, 0.0, m.a.rho.size(), [x](std::size_t i, double v) { x[i] = v; });
}

double rescale_factor(const nullmodel& m, const double* x)
{
    const std::size_t n = m.a.rho.size();
    // One point has no spread to match: the process at the data's scale.
    if (n < 2)
        return m.sd;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += x[i];
    const double mean = sum / double(n);
    double ss = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        ss += (x[i] - mean) * (x[i] - mean);
    const double sd = std::sqrt(ss / double(n - 1));
    return sd > 0.0 ? m.sd / sd : 1.0;
}

void make_surrogate(const nullmodel& m, std::uint32_t seed, std::uint32_t k, double* x)
{
    make_unscaled(m, seed, k, x);
    // A factor of 1 (no spread) leaves every value as it is.
    const double f = rescale_factor(m, x);
    for (std::size_t i = 0; i < m.a.rho.size(); ++i)
        x[i] *= f;
}

void surrogate_stretch(const nullmodel& m, std::uint32_t seed, std::uint32_t k, int from,
                       double state, int i0, int i1, double f, float* out, std::size_t stride)
{
    const std::size_t lo = std::size_t(i0);
    run_process(m, seed, k, std::size_t(from), state, std::size_t(i1),
                [=](std::size_t i, double v) {
                    if (i >= lo)
                        out[(i - lo) * stride] = static_cast<float>(v * f);
                });
}

void make_surrogate(const nullmodel& m, std::uint32_t seed, std::uint32_t k, float* x)
{
    std::vector<double> v(m.a.rho.size());
    make_surrogate(m, seed, k, v.data());
    // Made and rescaled in double; only its stored values are rounded.
    for (std::size_t i = 0; i < v.size(); ++i)
        x[i] = static_cast<float>(v[i]);
}

void make_surrogate(const series& s, double sd, double tau, std::uint32_t seed,
                    std::uint32_t k, float* x)
{
    nullmodel m;
    make_null(s, tau, null_kind::ar1, m);
    m.sd = sd;
    make_surrogate(m, seed, k, x);
}

} // namespace tolmarin
