// The sweep's fit options: every window's largest spacing and the gap test
// after the Nyquist test, the harmonic amplitude, and the weighted fit, which
// recovers a noiseless sinusoid on any sampling and taper where tolmarin's
// fit misreads it.
#include "analysis/sweep.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/series.h"

#include "analysis/fit.h"
#include "sinusoid.h"
#include "support/bits.h"
#include "support/casename.h"

using namespace tolmarin;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

std::unique_ptr<series> with_times(const std::vector<float>& t)
{
    auto s = std::make_unique<series>();
    resize_series(*s, static_cast<int>(t.size()));
    for (int i = 0; i < npoints(*s); ++i) {
        s->t[i] = t[i];
        s->x[i] = static_cast<float>((i * 7) % 5);
    }
    return s;
}

std::vector<window> fit_all(const series& s, float width, float filtfrq, int iwin,
                            const fitopts& f, kernel k = kernel::scalar)
{
    plan p;
    make_plan(s, width, filtfrq, static_cast<taper>(iwin), p, f);
    p.kern = k;
    std::vector<window> w(static_cast<std::size_t>(nwindows(p)));
    fit_windows(s, p, 0, nwindows(p), w.data());
    return w;
}

// The largest spacing of each window by hand, and which test skips it, on
// times 0 1 2 3 | 7 8 9 10 11 11.5 12 13 | 16 17 18 19 20 with width 3 and
// f = 0.25 (period 4): a window whose mean spacing is above 2 fails the
// Nyquist test, one that spans a spacing of g periods fails the gap test
// when g > maxgap.
struct gapcase {
    const char* name;
    double maxgap;
    std::vector<skip> why;
};

const std::vector<float> gaptimes = {0, 1, 2, 3, 7, 8, 9, 10, 11, 11.5f, 12, 13, 16, 17, 18,
                                     19, 20};
// Windows start at points 0 .. 12 and close at points 3, 4, 4, 4, 7, 8, 10,
// 11, 12, 12, 12, 12 and 15; their largest spacings in time:
const float gapsteps[] = {1, 4, 4, 4, 1, 1, 1, 1, 3, 3, 3, 3, 1};
// The windows from t = 2, 3 and 13 have the mean spacings 2.5, 4 and 3.
const skip N = skip::nyquist, G = skip::gap, O = skip::none;

class GapTest : public ::testing::TestWithParam<gapcase> {};

TEST_P(GapTest, SkipsAfterTheNyquistTest)
{
    const gapcase& c = GetParam();
    auto s = with_times(gaptimes);
    fitopts f;
    f.maxgap = c.maxgap;
    const auto w = fit_all(*s, 3.0f, 0.25f, 0, f);
    const auto plain = fit_all(*s, 3.0f, 0.25f, 0, {});
    ASSERT_EQ(w.size(), std::size(gapsteps));
    ASSERT_EQ(w.size(), c.why.size());
    for (std::size_t k = 0; k < w.size(); ++k) {
        SCOPED_TRACE("window " + std::to_string(k));
        EXPECT_EQ(w[k].gap, gapsteps[k] * 0.25f);
        EXPECT_EQ(w[k].why, c.why[k]);
        EXPECT_EQ(w[k].fitted, c.why[k] == skip::none);
        EXPECT_TRUE(samebits(w[k].tc, plain[k].tc));
        if (w[k].fitted) {
            // The gap test takes windows away; the others keep their bits.
            EXPECT_TRUE(samebits(w[k].amp, plain[k].amp));
            EXPECT_TRUE(samebits(w[k].phase, plain[k].phase));
            EXPECT_TRUE(samebits(w[k].harm, plain[k].harm));
        } else {
            EXPECT_EQ(w[k].amp, 0.0f);
            EXPECT_EQ(w[k].harm, 0.0f);
        }
    }
}

const gapcase gapcases[] = {
    {"infinite: only the Nyquist test", inf, {O, O, N, N, O, O, O, O, O, O, O, N, O}},
    {"one period: a spacing of one period stays", 1.0, {O, O, N, N, O, O, O, O, O, O, O, N, O}},
    {"just below one period", 0.99, {O, G, N, N, O, O, O, O, O, O, O, N, O}},
    {"half a period", 0.5, {O, G, N, N, O, O, O, O, G, G, G, N, O}},
    {"zero: every window", 0.0, {G, G, N, N, G, G, G, G, G, G, G, N, G}},
};

INSTANTIATE_TEST_SUITE_P(Sweep, GapTest, ::testing::ValuesIn(gapcases), casename<gapcase>);

// The largest spacing against a plain search of every window, on series
// whose windows hold from two points to hundreds and gaps of every size.
TEST(GapTest, LargestSpacingOfEveryWindow)
{
    std::uint64_t seed = 7;
    for (int run = 0; run < 6; ++run) {
        auto s = std::make_unique<series>();
        resize_series(*s, 1500);
        double t = -200.0;
        for (int i = 0; i < npoints(*s); ++i) {
            const double u = splitmix_uniform(seed);
            // Mostly short spacings, now and then a long one.
            t += u < 0.97 ? 0.05 + u : 5.0 + 60.0 * splitmix_uniform(seed);
            s->t[i] = static_cast<float>(t);
            s->x[i] = static_cast<float>(u);
        }
        const float width = 0.5f + 40.0f * static_cast<float>(run);
        plan p;
        make_plan(*s, width, 0.01f, taper::rect, p);
        ASSERT_GT(nwindows(p), 0);
        for (int k = 0; k < nwindows(p); ++k) {
            float most = 0.0f;
            for (int i = k; i < p.last[k]; ++i)
                most = std::max(most, s->t[i + 1] - s->t[i]);
            ASSERT_EQ(p.maxstep[k], most) << "width " << width << ", window " << k;
        }
    }
}

// A time that is not a number makes the spacings it touches, and so the
// largest of every window that holds it, one; such a window is not skipped
// by the gap test (as the Nyquist test lets it pass), while the windows
// before it are.
TEST(GapTest, NotANumberTimeGivesNotANumberGap)
{
    auto s = with_times({0, 1, 2, 3, 4, 5, std::nanf(""), 7, 8, 9, 10, 11, 12});
    fitopts f;
    f.maxgap = 0.1;
    const auto w = fit_all(*s, 1.5f, 0.2f, 0, f);
    // The window from the NaN holds every later point and ends the sweep.
    ASSERT_EQ(w.size(), 6u);
    for (std::size_t k = 0; k < w.size(); ++k) {
        SCOPED_TRACE("window " + std::to_string(k));
        if (k < 4) {
            EXPECT_EQ(w[k].gap, 0.2f);
            EXPECT_EQ(w[k].why, skip::gap);
        } else {
            EXPECT_TRUE(std::isnan(w[k].gap));
            EXPECT_EQ(w[k].why, skip::none);
            EXPECT_TRUE(w[k].fitted);
        }
    }
}

// The default fit's harmonic amplitude is R without the offset's |c0|, the
// weighted fit's is its amplitude.
TEST(HarmonicAmplitude, IsTheAmplitudeWithoutTheOffset)
{
    auto s = sinusoid(true);
    for (int iwin = 0; iwin <= 4; ++iwin) {
        SCOPED_TRACE("iwin " + std::to_string(iwin));
        const auto plain = fit_all(*s, 30.0f, 0.1f, iwin, {});
        fitopts f;
        f.weighted = true;
        const auto weighted = fit_all(*s, 30.0f, 0.1f, iwin, f);
        int offset = 0;
        for (std::size_t k = 0; k < plain.size(); ++k) {
            ASSERT_TRUE(plain[k].fitted);
            EXPECT_LE(plain[k].harm, plain[k].amp);
            offset += plain[k].harm < plain[k].amp;
            EXPECT_TRUE(samebits(weighted[k].harm, weighted[k].amp));
        }
        EXPECT_GT(offset, static_cast<int>(plain.size()) / 2);
    }
}

// The noiseless sinusoid on even and uneven times (two seeds), every taper:
// the weighted fit recovers amplitude and phase to rounding, in every window.
TEST(WeightedFit, RecoversTheSinusoidWithEveryTaper)
{
    struct sampling {
        const char* name;
        std::unique_ptr<series> s;
    };
    sampling cases[] = {{"even", sinusoid(false)},
                        {"uneven", sinusoid(true)},
                        {"uneven, another seed", sinusoid(true, 2026)}};
    fitopts f;
    f.weighted = true;
    for (const sampling& c : cases) {
        for (int iwin = 0; iwin <= 4; ++iwin) {
            SCOPED_TRACE(std::string(c.name) + ", iwin " + std::to_string(iwin));
            const sinerange r = sine_sweep(*c.s, iwin, f);
            ASSERT_GT(r.fitted, 700);
            for (int e = 0; e < 2; ++e) {
                EXPECT_LE(std::fabs(r.amp[e] / sine_amplitude - 1.0), 1e-4);
                EXPECT_LE(std::fabs(r.harm[e] / sine_amplitude - 1.0), 1e-4);
                EXPECT_LE(std::fabs(r.phase[e] - sine_phase), 0.01);
            }
        }
    }
}

// tolmarin's fit on the same series: the ranges that `make sinetable` prints
// for docs/cycle.md, to its rounding. On even times they are the ones measured
// when the weighted fit was proposed; on uneven times the tapers misread
// the cycle by up to a quarter in amplitude and 9 degrees in phase.
TEST(DefaultFit, MisreadsTheSinusoidAsTheTableSays)
{
    struct row {
        float amp[2], phase[2], evenamp[2], evenphase[2];
    };
    const row table[] = {
        {{3.0001f, 3.4052f}, {40.00f, 40.00f}, {3.0067f, 3.0939f}, {40.00f, 40.00f}},
        {{2.7220f, 3.5443f}, {34.41f, 45.41f}, {3.0207f, 3.1254f}, {38.12f, 41.82f}},
        {{2.6046f, 3.6852f}, {32.09f, 48.23f}, {3.0220f, 3.1008f}, {38.37f, 41.46f}},
        {{2.7045f, 3.6498f}, {33.79f, 46.26f}, {3.0337f, 3.1064f}, {38.44f, 41.39f}},
        {{2.5209f, 3.7727f}, {31.00f, 49.36f}, {3.0227f, 3.1024f}, {38.36f, 41.48f}},
    };
    const auto uneven = sinusoid(true), even = sinusoid(false);
    for (int iwin = 0; iwin <= 4; ++iwin) {
        SCOPED_TRACE("iwin " + std::to_string(iwin));
        const sinerange u = sine_sweep(*uneven, iwin, {}), e = sine_sweep(*even, iwin, {});
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(u.amp[k], table[iwin].amp[k], 0.5e-4);
            EXPECT_NEAR(u.phase[k], table[iwin].phase[k], 0.005);
            EXPECT_NEAR(e.amp[k], table[iwin].evenamp[k], 0.5e-4);
            EXPECT_NEAR(e.phase[k], table[iwin].evenphase[k], 0.005);
        }
    }
}

} // namespace
