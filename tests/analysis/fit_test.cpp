// The harmonic fit: amplitude and phase of the sinusoid at one frequency,
// over a window's own uneven times, and its degenerate windows; and the
// weighted fit against the normal equations solved plainly.
#include "analysis/fit.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elem/trig.h"
#include "sinusoid.h"
#include "support/bits.h"
#include "support/reference.h"

using namespace tolmarin;

namespace {

// 5 + 2 sin(2 pi 0.1 t + 30 degrees), rounded once to single precision.
std::vector<float> sinusoid(const std::vector<float>& t)
{
    std::vector<float> y;
    for (float ti : t)
        y.push_back(static_cast<float>(
            5.0 + 2.0 * std::sin(2.0 * std::numbers::pi * 0.1 * double(ti) + std::numbers::pi / 6)));
    return y;
}

// v rounded to four decimals, as the worked example quotes it.
std::string four(float v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return std::string(buf, r.ptr);
}

// A float in [0, 1) from 24 bits of the engine; the same on every platform.
float unit(std::mt19937& rng)
{
    return float(rng() >> 8) / 16777216.0f;
}

// Sums over ten or eleven points and the coefficients carry single-precision
// rounding (about 6e-8 relative per step, inputs included), so "amplitude 2,
// phase 30" holds to a few millionths of the amplitude and about 1e-5 degree.
constexpr double amptol = 1e-6;
constexpr double phasetol = 1e-4;

// Evenly spaced times: the fitted sinusoid averages to zero, so the amplitude
// is the sinusoid's own.
TEST(Harmfit, EvenTimes)
{
    std::vector<float> t{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<float> y = sinusoid(t);
    float amp, ph;
    harmfit(0.1f, y.data(), t.data(), 10, amp, ph);
    EXPECT_NEAR(amp, 2.0, 2.0 * amptol);  // to single-precision rounding
    EXPECT_NEAR(ph, 30.0, phasetol);      // to single-precision rounding
}

// Uneven times: the offset c0 is minus the mean of the sinusoid over these
// times (-0.3652), and the amplitude is |c0| + 2.
TEST(Harmfit, UnevenTimes)
{
    std::vector<float> t{0, 1.3f, 2.1f, 3.7f, 4.4f, 5.9f, 7.2f, 8.0f, 9.5f, 10.6f, 11.1f};
    std::vector<float> y = sinusoid(t);
    double mean = 0.0;
    for (float ti : t)
        mean += 2.0 * std::sin(2.0 * std::numbers::pi * 0.1 * double(ti) + std::numbers::pi / 6);
    mean /= double(t.size());
    float amp, ph;
    harmfit(0.1f, y.data(), t.data(), 11, amp, ph);
    EXPECT_EQ(four(amp), "2.3652");
    EXPECT_NEAR(amp, 2.0 + std::fabs(mean), 2.4 * amptol);  // to single-precision rounding
    EXPECT_NEAR(ph, 30.0, phasetol);                        // to single-precision rounding
}

// A pure negative cosine: amplitude 3 and phase -90, exactly.
TEST(Harmfit, NegativeCosine)
{
    std::vector<float> t, y;
    for (int i = 0; i < 10; ++i) {
        t.push_back(float(i));
        y.push_back(static_cast<float>(-3.0 * std::cos(2.0 * std::numbers::pi * 0.1 * i)));
    }
    float amp, ph;
    harmfit(0.1f, y.data(), t.data(), 10, amp, ph);
    EXPECT_EQ(amp, 3.0f);
    EXPECT_EQ(ph, -90.0f);
}

// The phase is referred to time zero of the series, not to the window's
// first point: a window starting 10.3 periods in still reports 30.
TEST(Harmfit, PhaseReferredToTimeZero)
{
    std::vector<float> t;
    for (int i = 0; i < 10; ++i)
        t.push_back(103.0f + float(i));
    std::vector<float> y = sinusoid(t);
    float amp, ph;
    harmfit(0.1f, y.data(), t.data(), 10, amp, ph);
    // theta near 70 radians is rounded to 8e-6 radians, and 6.2831855 * 0.1
    // differs from 2 pi 0.1 by 5e-8 relative, which over 110 time units
    // shifts the phase by about 2e-4 degree.
    EXPECT_NEAR(amp, 2.0, 1e-5);
    EXPECT_NEAR(ph, 30.0, 1e-3);
}

// Constant values leave nothing after the mean removal: every coefficient is
// 0, so amplitude and phase are exactly 0.
TEST(Harmfit, ConstantValues)
{
    const float consts[] = {5.0f, -0.1f, 0.0f};
    std::vector<float> t{0, 1.3f, 2.1f, 3.7f, 4.4f, 5.9f, 7.2f};
    for (float v : consts) {
        SCOPED_TRACE(v);
        std::vector<float> y(t.size(), v);
        float amp = -1, ph = -1;
        harmfit(0.1f, y.data(), t.data(), int(t.size()), amp, ph);
        EXPECT_EQ(bits(amp), bits(0.0f));
        EXPECT_EQ(bits(ph), bits(0.0f));
    }
}

// The mean is removed from y in place.
TEST(Harmfit, LeavesValuesWithMeanRemoved)
{
    float t[4] = {0, 1, 2, 3};
    float y[4] = {1, 2, 3, 4};
    float amp, ph;
    harmfit(0.1f, y, t, 4, amp, ph);
    EXPECT_EQ(y[0], -1.5f);
    EXPECT_EQ(y[1], -0.5f);
    EXPECT_EQ(y[2], 0.5f);
    EXPECT_EQ(y[3], 1.5f);
}

// At f = 0.5 the times -1, 0, 1 give theta = -pi, 0, pi (pi as a float):
// cosines -1, 1, -1 and sines that cancel exactly, so Scy = 0 and e = 0.
// With values -1, 0, 1 the cosine coefficient is exactly 0 and the sine
// coefficient negative: the phase is +180, exactly.
TEST(Harmfit, ZeroCosineNegativeSineGivesPlus180)
{
    float t[3] = {-1, 0, 1};
    float y[3] = {-1, 0, 1};
    float amp, ph;
    harmfit(0.5f, y, t, 3, amp, ph);
    EXPECT_EQ(ph, 180.0f);
    EXPECT_GT(amp, 0.0f);
}

// The same points with tiny values, and a fourth point at the negative time
// nearest zero: e becomes a tiny negative, the cosine coefficient -b r1^2 e
// underflows to -0, and that zero still enters the arc tangent as +0, giving
// +180 and not -180.
TEST(Harmfit, NegativeZeroCosineCountsAsPlusZero)
{
    float t[4] = {-1, 0, 1, -std::numeric_limits<float>::denorm_min()};
    float y[4] = {-1e-8f, 0, 1e-8f, 0};
    float amp, ph;
    harmfit(0.5f, y, t, 4, amp, ph);
    EXPECT_EQ(ph, 180.0f);
}

struct degenerate {
    const char* name;
    float f;
    std::vector<float> t;
};

// Windows whose sampled cosine is constant (d1 = 0), and windows with a point
// at 823,000 radians or more: amplitude and phase are not finite, and the
// fit returns normally.
const degenerate degenerates[] = {
    {"points a whole number of periods apart", 0.5f, {0, 2, 4}},
    {"zero frequency", 0.0f, {0, 1, 2.5f}},
    {"a point beyond the sine limit", 0.1f, {0, 1, 2, 1.4e6f}},
};

TEST(Harmfit, DegenerateWindowsGiveNonFiniteResults)
{
    for (const degenerate& d : degenerates) {
        SCOPED_TRACE(d.name);
        std::vector<float> t = d.t;
        std::vector<float> y{1, 2, 4, 8};
        y.resize(t.size());
        float amp = 0, ph = 0;
        harmfit(d.f, y.data(), t.data(), int(t.size()), amp, ph);
        EXPECT_FALSE(std::isfinite(amp));
        EXPECT_FALSE(std::isfinite(ph));
    }
}

// Just below the limit the same window still gets finite results.
TEST(Harmfit, PointJustBelowTheSineLimitIsFitted)
{
    float t[4] = {0, 1, 2, 1.3e6f};
    ASSERT_TRUE(trig_ok(harmtheta(harmomega(0.1f), t[3])));
    float y[4] = {1, 2, 4, 8};
    float amp, ph;
    harmfit(0.1f, y, t, 4, amp, ph);
    EXPECT_TRUE(std::isfinite(amp));
    EXPECT_TRUE(std::isfinite(ph));
}

// harmfit_sc with sines and cosines formed once per point gives the same bits
// as harmfit, for ordinary, degenerate and refused windows alike.
TEST(HarmfitSc, BitIdenticalToHarmfit)
{
    std::mt19937 rng(20240611u);
    for (int k = 0; k < 300; ++k) {
        SCOPED_TRACE(k);
        int m = 2 + int(rng() % 40);
        float f = k % 50 == 0 ? 0.0f : 0.01f + unit(rng);
        float t0 = k % 7 == 0 ? 1.0e6f : 1000.0f * unit(rng) - 500.0f;
        std::vector<float> t(m), y(m), y2(m), sn(m), cs(m);
        float ti = t0;
        for (int i = 0; i < m; ++i) {
            ti += 0.05f + 3.0f * unit(rng);
            t[i] = ti;
            y[i] = y2[i] = 10.0f * unit(rng) - 5.0f;
        }
        float omega = harmomega(f);
        for (int i = 0; i < m; ++i) {
            float theta = harmtheta(omega, t[i]);
            sn[i] = fsin(theta);
            cs[i] = fcos(theta);
        }
        float amp, ph, amp2, ph2;
        harmfit(f, y.data(), t.data(), m, amp, ph);
        harmfit_sc(sn.data(), cs.data(), y2.data(), m, amp2, ph2);
        EXPECT_EQ(bits(amp), bits(amp2));
        EXPECT_EQ(bits(ph), bits(ph2));
        for (int i = 0; i < m; ++i)
            EXPECT_EQ(bits(y[i]), bits(y2[i]));
    }
}

// The weighted fit of one window against the normal equations solved
// plainly (3 x 3, long double) on noisy values, uneven times and uneven
// weights; and its degenerate windows.
TEST(WeightedFit, SolvesTheWeightedNormalEquations)
{
    std::uint64_t seed = 99;
    for (int m : {3, 4, 17, 400}) {
        SCOPED_TRACE("m " + std::to_string(m));
        std::vector<float> sn(m), cs(m), u(m), x(m);
        double t = 0.0;
        for (int i = 0; i < m; ++i) {
            t += 0.2 + splitmix_uniform(seed);
            const float th = harmtheta(harmomega(0.13f), static_cast<float>(t));
            sn[i] = static_cast<float>(std::sin(double(th)));
            cs[i] = static_cast<float>(std::cos(double(th)));
            u[i] = static_cast<float>(0.05 + splitmix_uniform(seed));
            x[i] = static_cast<float>(4.0 + 2.0 * cs[i] - 1.5 * sn[i] +
                                      splitmix_uniform(seed) - 0.5);
        }
        float amp, phase, harm;
        wfitwindow(sn.data(), cs.data(), u.data(), x.data(), 4.25f, m, amp, phase, harm);
        long double A[3][4] = {};
        for (int i = 0; i < m; ++i) {
            const long double f[3] = {1.0L, cs[i], sn[i]};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    A[r][c] += u[i] * f[r] * f[c];
                A[r][3] += u[i] * f[r] * x[i];
            }
        }
        for (int p = 0; p < 3; ++p) {
            for (int r = p + 1; r < 3; ++r) {
                const long double q = A[r][p] / A[p][p];
                for (int c = p; c < 4; ++c)
                    A[r][c] -= q * A[p][c];
            }
        }
        const long double b = A[2][3] / A[2][2];
        const long double a = (A[1][3] - A[1][2] * b) / A[1][1];
        const double R = std::sqrt(double(a * a + b * b));
        EXPECT_NEAR(amp, R, 2e-6 * R);
        EXPECT_TRUE(samebits(amp, harm));
        EXPECT_NEAR(phase, std::atan2(double(a), double(b)) * 180.0 / 3.14159265358979, 1e-4);
    }
    // Weights that add up to zero and points whose cosine is constant leave
    // nothing to solve: the results are not finite.
    const float sn[] = {0.0f, 0.0f, 0.0f}, cs[] = {1.0f, 1.0f, 1.0f}, x[] = {1.0f, 2.0f, 3.0f};
    const float zero[] = {0.0f, 0.0f, 0.0f}, one[] = {1.0f, 1.0f, 1.0f};
    for (const float* u : {zero, one}) {
        float amp, phase, harm;
        wfitwindow(sn, cs, u, x, 2.0f, 3, amp, phase, harm);
        EXPECT_FALSE(std::isfinite(amp));
        EXPECT_FALSE(std::isfinite(harm));
    }
}

} // namespace
