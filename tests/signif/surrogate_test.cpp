// The normal deviates, the turn's cosine and sine, the AR(1) surrogates on
// uneven times and the estimate of their persistence time.
#include "signif/surrogate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "elem/dturn.h"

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
    std::vector<float> x(101);
    make_surrogate(white, 42u, 3u, x.data());
    for (std::uint32_t i = 0; i < 101; ++i)
        ASSERT_EQ(x[i], static_cast<float>(normal_deviate(42u, 3u, i))) << "point " << i;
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

} // namespace
