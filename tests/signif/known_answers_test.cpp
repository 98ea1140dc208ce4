// Known answers of the red noise, each worked out apart from the code: the
// deviates of fixed (seed, surrogate, point) triples, the AR(1) recursion
// over given coefficients, and the least-squares persistence time of a
// fixed series. A key taken in the wrong order, a step of the recursion
// misplaced or the estimate scaled shows here, however plausible the
// statistics of the result stay.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "signif/surrogate.h"

using namespace tolmarin;

namespace {

struct deviate_case {
    std::uint32_t seed, k, i;
    double z;
};

// Philox4x32-10 written anew in Python from its authors' paper (and checked
// against their known-answer vectors), the uniforms as the header states
// them, and r cos(2 pi u2) or r sin(2 pi u2), r = sqrt(-2 ln u1), in 200-bit
// arithmetic (mpmath), rounded once to double. The first four are the keys
// (1, 2) and (2, 1): swapped, each gives the other's deviates.
const deviate_case deviates[] = {
    {1u, 2u, 0u, 1.5887994863249935},
    {2u, 1u, 0u, -0.5565124864281258},
    {1u, 2u, 1u, 2.2630862197379598},
    {2u, 1u, 1u, 0.8115945491772998},
    {42u, 3u, 17u, -0.06728987321622926},
    {7u, 1000u, 12344u, 0.5507287460899412},
    {4294967295u, 100000u, 99999u, 1.0003204557386933},
};

TEST(KnownAnswers, Deviates)
{
    for (const deviate_case& c : deviates) {
        // The project's logarithm, sine and cosine are within an ulp or two.
        EXPECT_NEAR(normal_deviate(c.seed, c.k, c.i), c.z, 4e-16 * std::max(1.0, std::fabs(c.z)))
            << "seed " << c.seed << " surrogate " << c.k << " point " << c.i;
    }
}

// x_0 = scale_0 e_0 and x_i = rho_i x_{i-1} + scale_i e_i in double, each
// value rounded once to float, over the deviates of seed 1 and surrogate 2
// (1.5887994863249935, 2.2630862197379598, 0.7730368826570668 and
// 1.1767799580973168 by the same Python), worked out there too.
TEST(KnownAnswers, Recursion)
{
    ar1 a;
    a.rho = {0.0, 0.5, 0.25, 0.9};
    a.scale = {2.0, 1.5, 1.0, 0.5};
    std::vector<double> x(4);
    make_process(a, 1u, 2u, x.data());
    const float want[] = {0x1.96bb9p+1f, 0x1.3ef08p+2f, 0x1.026b2p+1f, 0x1.33e3f8p+1f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<float>(x[std::size_t(i)]), want[i]) << "point " << i;
}

// The estimate of tau on a fixed series of 16 uneven points, as the golden
// section finds it: the minimiser of the least-squares cost lies at
// a = 0.67096990506636446, tau = 2.4893637915895666 (found by a root of the
// cost's derivative in 120-bit arithmetic); the search stops within 1e-8 of
// it (at 2.4893637786205813, 5e-9 short), and that answer of the raw
// estimate is held to 1e-12, so that any change to the estimator shows.
TEST(KnownAnswers, PersistenceTime)
{
    const float t[] = {0.0f, 0.7f, 1.9f, 2.4f,  3.8f,  4.1f,  5.6f,  6.0f,
                       7.3f, 8.9f, 9.2f, 10.6f, 11.1f, 12.8f, 13.5f, 14.9f};
    const float x[] = {0.3f, 0.9f, 1.4f, 1.1f, 0.2f, -0.4f, -1.3f, -0.8f,
                       0.1f, 0.7f, 1.6f, 1.2f, 0.4f, -0.6f, -0.9f, -0.2f};
    series s;
    s.t.assign(std::begin(t), std::end(t));
    s.x.assign(std::begin(x), std::end(x));
    const double tau = estimate_tau(s);
    EXPECT_NEAR(tau, 2.4893637915895666, 1e-8 * 2.49);
    EXPECT_NEAR(tau, 2.4893637786205813, 1e-12 * 2.49);
}

} // namespace
