// The normal deviates, the turn's cosine and sine, the AR(1) surrogates on
// uneven times, their rescaling and bootstrap, the estimate of their
// persistence time with its bound and correction, and the kurtosis test.
#include "signif/surrogate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "elem/dturn.h"
#include "elem/logexp.h"
#include "signif/engine.h"
#include "signif/philox.h"

using namespace tolmarin;

namespace {

// n times with spacings from 0.3 to 1.7 drawn by a fixed walk, values 0.
std::unique_ptr<series> uneven(int n, std::uint32_t seed = 1u)
{
    auto s = std::make_unique<series>();
    s->t.resize(static_cast<std::size_t>(n));
    s->x.resize(static_cast<std::size_t>(n));
    double t = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = 0.5 * (1.0 + normal_deviate(seed, 999u, std::uint32_t(i)) / 4.0);
        t += 0.3 + 1.4 * std::min(1.0, std::max(0.0, u));
        s->t[i] = static_cast<float>(t);
    }
    return s;
}

TEST(Turn, ExactFractionsAndIdentities)
{
    struct c { double u, cos, sin; };
    const double h = std::sqrt(0.5);
    const c cases[] = {{0.0, 1.0, 0.0},     {0.125, h, h},   {0.25, 0.0, 1.0},
                       {0.375, -h, h},      {0.5, -1.0, 0.0}, {0.625, -h, -h},
                       {0.75, 0.0, -1.0},   {0.875, h, -h}};
    for (const c& k : cases) {
        EXPECT_NEAR(dcos_turn(k.u), k.cos, 2e-16) << k.u;
        EXPECT_NEAR(dsin_turn(k.u), k.sin, 2e-16) << k.u;
    }
    // Over the whole turn: cos^2 + sin^2 = 1, the double angle, and the
    // values at 1/12 of a turn (cos 30 degrees) and its neighbours.
    for (int j = 0; j < 4096; ++j) {
        const double u = (j + 0.37) / 4096.0;
        const double cu = dcos_turn(u), su = dsin_turn(u);
        EXPECT_NEAR(cu * cu + su * su, 1.0, 4e-16) << u;
        double sb = 0.0, cb = 0.0;
        dsincos_turn(u, sb, cb);
        EXPECT_EQ(sb, su) << u;
        EXPECT_EQ(cb, cu) << u;
        if (u < 0.5) {
            EXPECT_NEAR(dcos_turn(2.0 * u), cu * cu - su * su, 8e-16) << u;
            EXPECT_NEAR(dsin_turn(2.0 * u), 2.0 * su * cu, 8e-16) << u;
        }
    }
    EXPECT_NEAR(dcos_turn(1.0 / 12.0), std::sqrt(3.0) / 2.0, 2e-16);
    EXPECT_NEAR(dsin_turn(1.0 / 12.0), 0.5, 2e-16);
}

// The deviates of a seed and surrogate have the normal's moments and tail
// fractions; those of a neighbouring seed or surrogate, or of the key with
// seed and surrogate swapped, are uncorrelated with them; and they are the
// deviates the surrogates are made of.
TEST(Deviates, NormalMomentsAndTails)
{
    const int n = 200000;
    double m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    int beyond196 = 0, beyond3 = 0;
    for (int i = 0; i < n; ++i) {
        const double z = normal_deviate(42u, 3u, std::uint32_t(i));
        m1 += z;
        m2 += z * z;
        m3 += z * z * z;
        m4 += z * z * z * z;
        beyond196 += std::fabs(z) > 1.959964 ? 1 : 0;
        beyond3 += std::fabs(z) > 3.0 ? 1 : 0;
    }
    m1 /= n;
    m2 /= n;
    m3 /= n;
    m4 /= n;
    EXPECT_NEAR(m1, 0.0, 0.01);
    EXPECT_NEAR(m2, 1.0, 0.01);
    EXPECT_NEAR(m3, 0.0, 0.03);
    EXPECT_NEAR(m4, 3.0, 0.06);
    EXPECT_NEAR(double(beyond196) / n, 0.05, 0.0025);
    EXPECT_NEAR(double(beyond3) / n, 0.0027, 0.0005);
    // Over 20,000 points a correlation beyond 0.03 is 4 standard errors.
    const struct { std::uint32_t seed, k; } others[] = {{42u, 4u}, {43u, 3u}, {3u, 42u}};
    for (const auto& o : others) {
        double sxy = 0.0;
        const int m = 20000;
        for (int i = 0; i < m; ++i)
            sxy += normal_deviate(42u, 3u, std::uint32_t(i)) *
                   normal_deviate(o.seed, o.k, std::uint32_t(i));
        EXPECT_LT(std::fabs(sxy / m), 0.03) << "seed " << o.seed << " surrogate " << o.k;
    }
    // White noise of unit scale is the deviates themselves, rounded once.
    ar1 white;
    white.rho.assign(101, 0.0);
    white.scale.assign(101, 1.0);
    std::vector<double> x(101);
    make_process(white, 42u, 3u, x.data());
    for (std::uint32_t i = 0; i < 101; ++i)
        ASSERT_EQ(x[i], normal_deviate(42u, 3u, i)) << "point " << i;
}

// The surrogate's variance is the series' and its correlation across a
// spacing d is exp(-d / tau), on uneven times; tau = 0 is white.
TEST(Surrogate, VarianceAndCorrelationOnUnevenTimes)
{
    auto s = uneven(20000);
    std::vector<float> x(std::size_t(npoints(*s)));
    for (double tau : {0.0, 1.5, 6.0}) {
        double sxx = 0, sum = 0, lag = 0, pred = 0;
        int pairs = 0;
        for (std::uint32_t k = 1; k <= 4; ++k) {
            make_surrogate(*s, 2.0, tau, 7u, k, x.data());
            for (int i = 0; i < npoints(*s); ++i) {
                sum += x[std::size_t(i)];
                sxx += double(x[std::size_t(i)]) * x[std::size_t(i)];
            }
            for (int i = 1; i < npoints(*s); ++i) {
                const double d = double(s->t[i]) - double(s->t[i - 1]);
                const double rho = tau > 0 ? std::exp(-d / tau) : 0.0;
                lag += double(x[std::size_t(i)]) * x[std::size_t(i - 1)];
                pred += rho * 4.0;
                ++pairs;
            }
        }
        const double m = 4.0 * npoints(*s);
        EXPECT_NEAR(sum / m, 0.0, 0.1) << tau;
        EXPECT_NEAR(sxx / m, 4.0, 0.12) << tau;
        EXPECT_NEAR(lag / pairs, pred / pairs, 0.1) << tau;
    }
}

TEST(Tau, EstimateOnSeriesOfKnownTau)
{
    struct c { double tau; int n; double tol; };
    // Longer series hold the estimate closer; the estimator is biased low
    // by about (1 + 3a) / n in a, a few percent of tau at these lengths.
    const c cases[] = {{0.8, 3000, 0.12}, {3.0, 3000, 0.12}, {12.0, 5000, 0.2}, {40.0, 20000, 0.2}};
    for (const c& k : cases) {
        auto s = uneven(k.n, 5u);
        std::vector<float> x(static_cast<std::size_t>(k.n));
        double sum = 0;
        const int reps = 3;
        for (int r = 0; r < reps; ++r) {
            make_surrogate(*s, 1.0, k.tau, 11u, std::uint32_t(r + 1), x.data());
            for (int i = 0; i < k.n; ++i)
                s->x[i] = x[std::size_t(i)];
            sum += estimate_tau(*s);
        }
        EXPECT_NEAR(sum / reps / k.tau, 1.0, k.tol) << "tau " << k.tau;
    }
}

TEST(Tau, DegenerateSeries)
{
    auto s = uneven(2);
    s->x[0] = 1.0f;
    s->x[1] = 2.0f;
    EXPECT_EQ(estimate_tau(*s), 0.0);     // too short
    auto c = uneven(100);
    for (int i = 0; i < 100; ++i)
        c->x[i] = 3.0f;
    EXPECT_EQ(estimate_tau(*c), 0.0);     // constant: no spread
    // White noise: tau comes out far below the spacing.
    auto w = uneven(5000);
    std::vector<float> x(5000);
    make_surrogate(*w, 1.0, 0.0, 3u, 1u, x.data());
    for (int i = 0; i < 5000; ++i)
        w->x[i] = x[std::size_t(i)];
    EXPECT_LT(estimate_tau(*w), 0.3);
}

// The surrogate depends on the seed, its number and the times, and on
// nothing else: made twice, it is the same bits.
TEST(Surrogate, Reproducible)
{
    auto s = uneven(500);
    std::vector<float> a(500), b(500), c(500);
    make_surrogate(*s, 1.0, 2.0, 9u, 5u, a.data());
    make_surrogate(*s, 1.0, 2.0, 9u, 5u, b.data());
    make_surrogate(*s, 1.0, 2.0, 9u, 6u, c.data());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), 500 * sizeof(float)));
    EXPECT_NE(0, std::memcmp(a.data(), c.data(), 500 * sizeof(float)));
}

// The series of n points (even times, or the walk's uneven ones) driven by
// the innovations e(i) under tau: x_1 = e(0), x_i = rho x_(i-1) + sqrt(1 -
// rho^2) e(i); tau infinite is a random walk. The project's own exponential,
// so that the known answers below hold on every machine.
template <class E>
std::unique_ptr<series> driven(int n, bool even, double tau, E e)
{
    auto s = even ? std::make_unique<series>() : uneven(n, 3u);
    if (even) {
        s->t.resize(std::size_t(n));
        s->x.resize(std::size_t(n));
        for (int i = 0; i < n; ++i)
            s->t[std::size_t(i)] = static_cast<float>(i);
    }
    double prev = 0.0;
    for (int i = 0; i < n; ++i) {
        const double rho =
            i == 0 ? 0.0
                   : std::isinf(tau) ? 1.0
                                     : dexp(-(double(s->t[std::size_t(i)]) -
                                              double(s->t[std::size_t(i - 1)])) / tau);
        prev = i == 0 ? e(i) : rho * prev + (std::isinf(tau) ? 1.0 : std::sqrt(1 - rho * rho)) * e(i);
        s->x[std::size_t(i)] = static_cast<float>(prev);
    }
    return s;
}

std::unique_ptr<series> red_of(int n, bool even, double tau, std::uint32_t seed)
{
    return driven(n, even, tau, [seed](int i) { return normal_deviate(seed, 77u, std::uint32_t(i)); });
}

double sample_sd(const double* x, std::size_t n)
{
    double m = 0.0, ss = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        m += x[i];
    m /= double(n);
    for (std::size_t i = 0; i < n; ++i)
        ss += (x[i] - m) * (x[i] - m);
    return std::sqrt(ss / double(n - 1));
}

// FNV-1a over the bits of the values.
std::uint64_t checksum(const std::vector<float>& x)
{
    std::uint64_t h = 1469598103934665603ull;
    for (float v : x) {
        std::uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        for (int k = 0; k < 4; ++k) {
            h ^= (b >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// Each surrogate, of either null, has the data's sample standard deviation
// (divisor n - 1) in double to rounding, whatever its own draw: the
// process' is well below it on a short persistent series; the rescaled
// surrogate is the process times one factor.
TEST(Surrogate, RescaledToTheDataStandardDeviation)
{
    auto s = red_of(100, false, 20.0, 5u);
    double mean = 0.0, sd = 0.0;
    moments(*s, mean, sd);
    for (null_kind kind : {null_kind::ar1, null_kind::bootstrap}) {
        nullmodel m;
        make_null(*s, 20.0, kind, m);
        EXPECT_EQ(m.sd, sd);
        std::vector<double> x(100), raw(100);
        double below = 0.0;
        for (std::uint32_t k = 1; k <= 20; ++k) {
            make_surrogate(m, 4u, k, x.data());
            EXPECT_NEAR(sample_sd(x.data(), 100) / sd, 1.0, 1e-14) << int(kind) << " " << k;
            if (kind == null_kind::ar1) {
                make_process(m.a, 4u, k, raw.data());
                const double f = x[0] / raw[0];
                for (std::size_t i = 0; i < 100; ++i)
                    EXPECT_NEAR(x[i], f * raw[i], 1e-12 * std::fabs(f * raw[i]) + 1e-300);
                below += sample_sd(raw.data(), 100);
            }
        }
        // The unit process' own spread, on average.
        if (kind == null_kind::ar1) {
            EXPECT_LT(below / 20.0, 0.9);
        }
    }
}

// Known answers: one whole surrogate of each null for a fixed series and
// seed, bit for bit (a change of the generator, the recursion, the draws or
// the rescaling changes them).
TEST(Surrogate, KnownAnswerOfAWholeSurrogate)
{
    auto s = red_of(257, false, 6.0, 9u);
    std::vector<float> x(257);
    nullmodel m;
    make_null(*s, 6.0, null_kind::ar1, m);
    make_surrogate(m, 2027u, 3u, x.data());
    EXPECT_EQ(checksum(x), 0x84e9d2e00b907c79ull) << std::hex << checksum(x);
    make_null(*s, 6.0, null_kind::bootstrap, m);
    make_surrogate(m, 2027u, 3u, x.data());
    EXPECT_EQ(checksum(x), 0xfe1fac83b416d0ebull) << std::hex << checksum(x);
}

// The bootstrap draws the data's own innovations: a series driven by
// innovations of two values (+1 and -1) on even times gives surrogates whose
// innovations take no more than the pool's two values, where normal ones
// take a value at every point; the columns are the same bits on 1 and 3
// threads.
TEST(Surrogate, BootstrapDrawsTheDataInnovations)
{
    const double tau = 4.0;
    auto s = driven(301, true, tau, [](int i) {
        return (philox4x32_10({std::uint32_t(i), 9u, 0u, 0u}, {1u, 2u})[0] & 1u) != 0 ? 1.0 : -1.0;
    });
    for (null_kind kind : {null_kind::bootstrap, null_kind::ar1}) {
        nullmodel m;
        make_null(*s, tau, kind, m);
        std::vector<double> x(301), r;
        make_surrogate(m, 8u, 1u, x.data());
        for (std::size_t i = 1; i < 301; ++i)
            r.push_back((x[i] - m.a.rho[i] * x[i - 1]) / m.a.scale[i]);
        std::sort(r.begin(), r.end());
        int distinct = 1;
        for (std::size_t i = 1; i < r.size(); ++i)
            distinct += r[i] - r[i - 1] > 1e-5 * std::fabs(r[i]) ? 1 : 0;
        if (kind == null_kind::bootstrap)
            EXPECT_EQ(distinct, 2);
        else
            EXPECT_GT(distinct, 290);
    }
    nullmodel m;
    make_null(*s, tau, null_kind::bootstrap, m);
    surrogates one, three;
    make_surrogates(*s, m, 40, 8u, 1, one);
    make_surrogates(*s, m, 40, 8u, 3, three);
    ASSERT_EQ(one.v.size(), three.v.size());
    EXPECT_EQ(0, std::memcmp(one.v.data(), three.v.data(), one.v.size() * sizeof(float)));
}

// The estimate of tau: bounded by the span, corrected on short persistent
// series towards the truth (the raw estimate is low by about a half at 100
// points and tau 20), and the same on any number of threads.
TEST(Tau, CorrectedAndBounded)
{
    // A rise with a little noise reaches the bound: tau is the span, and
    // bounded says so.
    auto walk = driven(100, true, std::numeric_limits<double>::infinity(), [](int i) {
        return i == 0 ? 0.0 : 0.3 + 0.01 * normal_deviate(1u, 2u, std::uint32_t(i));
    });
    const tau_estimate w = correct_tau(*walk, 2);
    EXPECT_GE(w.raw, 99.0);
    EXPECT_TRUE(w.bounded);
    EXPECT_EQ(w.bound, 99.0);
    EXPECT_EQ(w.tau, 99.0);
    double rawsum = 0.0, sum = 0.0;
    for (std::uint32_t r = 0; r < 12; ++r) {
        auto s = red_of(100, r % 2 == 0, 20.0, 40u + r);
        const tau_estimate e = correct_tau(*s, 1);
        EXPECT_FALSE(e.bounded);
        EXPECT_EQ(e.series, 200);
        EXPECT_EQ(e.raw, estimate_tau(*s));
        EXPECT_GT(e.tau, e.raw);
        EXPECT_LE(e.tau, e.bound);
        EXPECT_EQ(correct_tau(*s, 3).tau, e.tau);
        rawsum += std::log(e.raw / 20.0);
        sum += std::log(e.tau / 20.0);
    }
    EXPECT_LT(rawsum / 12, std::log(0.75));
    EXPECT_LT(std::fabs(sum / 12), std::fabs(rawsum / 12) / 2);
    // Long series are taken as they are.
    auto big = red_of(maxcorrected + 1, true, 3.0, 2u);
    const tau_estimate b = correct_tau(*big, 2);
    EXPECT_EQ(b.series, 0);
    EXPECT_EQ(b.tau, b.raw);
}

// The kurtosis test: b2 and its normal mean and spread as stated; normal
// innovations pass, spiky ones (t with 3 degrees of freedom) fail, and
// fewer than 20 innovations are never called heavy.
TEST(Kurtosis, NormalPassesSpikyFails)
{
    const kurtosis_test two = test_kurtosis({1.0, -1.0, 1.0, -1.0});
    EXPECT_EQ(two.b2, 1.0);
    EXPECT_DOUBLE_EQ(two.mean, 3.0 * 3.0 / 5.0);
    EXPECT_DOUBLE_EQ(two.sd, std::sqrt(24.0 * 4 * 2 * 1 / (25.0 * 7 * 9)));
    EXPECT_FALSE(two.heavy);
    int heavy = 0, falsely = 0;
    for (std::uint32_t r = 0; r < 20; ++r) {
        std::vector<double> g, t;
        for (std::uint32_t i = 0; i < 400; ++i) {
            g.push_back(normal_deviate(r, 5u, i));
            double chi = 0.0;
            for (std::uint32_t j = 0; j < 3; ++j)
                chi += std::pow(normal_deviate(r, 6u + j, i), 2);
            t.push_back(g.back() / std::sqrt(chi / 3.0));
        }
        falsely += test_kurtosis(g).heavy;
        heavy += test_kurtosis(t).heavy;
    }
    EXPECT_EQ(falsely, 0);
    EXPECT_GE(heavy, 17);
    std::vector<double> few(19, 0.0);
    few[0] = 100.0;
    EXPECT_FALSE(test_kurtosis(few).heavy);
    // Light tails lie on the other side: a two-valued series (b2 = 1) and a
    // sinusoid's values (b2 = 1.5), where the transform's denominator falls
    // below zero, are far from heavy.
    for (const double c : {0.0, 0.25}) {
        std::vector<double> light;
        for (int i = 0; i < 400; ++i)
            light.push_back(c == 0.0 ? (i % 2 ? 1.0 : -1.0) : std::sin(c * i));
        const kurtosis_test k = test_kurtosis(light);
        EXPECT_FALSE(k.heavy) << c;
        EXPECT_LT(k.z, 0.0) << c;
    }
}

} // namespace
