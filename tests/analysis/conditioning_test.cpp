// The sampling test of a window's fit: q = 2 min(d1, d2) / m at its limit,
// its not-a-numbers, the weighted fit's form, and the sweep's windows that
// it skips or keeps.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/fit.h"
#include "analysis/sweep.h"
#include "support/series.h"

using namespace tolmarin;

namespace {

constexpr float notanumber = std::numeric_limits<float>::quiet_NaN();

// Sums whose orthogonalisation gives d1 = cc and d2 = ss exactly: no mean
// of the cosine or sine, no product of the two.
fitsums sums_of(float cc, float ss)
{
    fitsums s;
    s.Scc = cc;
    s.Sss = ss;
    return s;
}

// The floats next to v, below and above.
float below(float v)
{
    return std::nextafter(v, -1.0f);
}
float above(float v)
{
    return std::nextafter(v, 2.0f * v + 1.0f);
}

} // namespace

// At exactly one fortieth of the points the window is not ill-determined
// and q is the double nearest 0.05, which a least conditioning of 0.05
// does not skip; the float below is ill. Around m / 40 for every m up to
// 10,000 and a few large ones, ill (40 min < m, exact) and q < 0.05 in
// double agree, so that the scan's default skips exactly the windows
// tolmarin warns of; either of d1 and d2 may be the smaller.
TEST(Conditioning, TheLimitIsOneFortiethOfThePointsExactly)
{
    for (int m : {40, 80, 120, 4000}) {
        const float d = static_cast<float>(m / 40);
        for (const fitsums& s : {sums_of(d, 1e6f), sums_of(1e6f, d)}) {
            const fitcond c = fit_conditioning(s, m);
            EXPECT_FALSE(c.ill) << m;
            EXPECT_EQ(c.q, illcond) << m;
            EXPECT_FALSE(c.q < illcond) << m;
        }
        EXPECT_TRUE(fit_conditioning(sums_of(below(d), 1e6f), m).ill) << m;
        EXPECT_TRUE(fit_conditioning(sums_of(1e6f, below(d)), m).ill) << m;
    }
    std::vector<int> ms;
    for (int m = 3; m <= 10000; ++m)
        ms.push_back(m);
    for (int m : {1 << 20, (1 << 24) - 1, (1 << 24) + 3, 123456789, 2147483000})
        ms.push_back(m);
    for (int m : ms) {
        const float near = static_cast<float>(double(m) / 40.0);
        for (float d : {below(below(near)), below(near), near, above(near), above(above(near))}) {
            const fitcond c = fit_conditioning(sums_of(d, 2.0f * d + 1.0f), m);
            const bool want = 40.0L * static_cast<long double>(d) < static_cast<long double>(m);
            ASSERT_EQ(c.ill, want) << "m " << m << ", d " << d;
            ASSERT_EQ(c.q < illcond, want) << "m " << m << ", d " << d;
        }
    }
}

// Not-a-number sines (the argument limit) leave q a not-a-number, which is
// not ill; a d1 of 0, whose reciprocal makes d2 a not-a-number, is.
TEST(Conditioning, NotANumbersAndAZeroD1)
{
    fitsums s = sums_of(10.0f, 10.0f);
    s.Sc = notanumber;
    fitcond c = fit_conditioning(s, 20);
    EXPECT_TRUE(std::isnan(c.q));
    EXPECT_FALSE(c.ill);
    s = sums_of(10.0f, 10.0f);
    s.Ssc = notanumber;
    EXPECT_TRUE(std::isnan(fit_conditioning(s, 20).q));

    c = fit_conditioning(sums_of(0.0f, 10.0f), 20);
    EXPECT_EQ(c.q, 0.0);
    EXPECT_TRUE(c.ill);

    wfitsums w;
    w.W = 20.0;
    w.Wcc = w.Wss = 10.0;
    w.Ws = notanumber;
    c = wfit_conditioning(w);
    EXPECT_TRUE(std::isnan(c.q));
    EXPECT_FALSE(c.ill);
    w.Ws = 0.0;
    w.Wcc = 0.0;
    c = wfit_conditioning(w);
    EXPECT_EQ(c.q, 0.0);
    EXPECT_TRUE(c.ill);
}

// The weighted form: weights that add up to W, the cosine's centred sum of
// squares d1 and the sine's without the cosine d2, q = 2 min(d1, d2) / W,
// whatever the scale of the weights.
TEST(Conditioning, TheWeightedFitsForm)
{
    for (double scale : {1.0, 0.001, 1000.0}) {
        wfitsums w;
        w.W = 40.0 * scale;
        w.Wcc = 1.0 * scale;  // d1 = 1 of 40
        w.Wss = 20.0 * scale;
        fitcond c = wfit_conditioning(w);
        EXPECT_DOUBLE_EQ(c.q, 0.05) << scale;
        w.Wcc = 0.9 * scale;
        EXPECT_TRUE(wfit_conditioning(w).ill) << scale;
        // A cosine that follows the sine leaves the sine nothing: with
        // Wsc^2 = Wcc Wss, d2 = 0.
        w.Wcc = 10.0 * scale;
        w.Wss = 10.0 * scale;
        w.Wsc = 10.0 * scale;
        c = wfit_conditioning(w);
        EXPECT_EQ(c.q, 0.0) << scale;
        EXPECT_TRUE(c.ill);
        // Centred: a mean cosine and sine of 0.5 over the weights.
        w = wfitsums{};
        w.W = 2.0 * scale;
        w.Wc = w.Ws = 1.0 * scale;
        w.Wcc = w.Wss = 1.0 * scale;
        w.Wsc = 0.5 * scale;
        // Ccc = Css = 0.5, Csc = 0: q = 2 * 0.5 / 2.
        EXPECT_DOUBLE_EQ(wfit_conditioning(w).q, 0.5) << scale;
    }
}

namespace {

std::unique_ptr<series> yearly(int n)
{
    auto s = std::make_unique<series>();
    resize_series(*s, n);
    for (int i = 0; i < n; ++i) {
        s->t[i] = static_cast<float>(1821 + i);
        s->x[i] = static_cast<float>(100 + (i * 37) % 61);
    }
    return s;
}

std::vector<window> windows_of(const series& s, float period, const fitopts& f, kernel k)
{
    plan p;
    make_plan(s, winwidth_of(period, 3.0f), filtfrq_of(period), taper::hann, p, f);
    p.kern = k;
    std::vector<window> w(static_cast<std::size_t>(nwindows(p)));
    fit_windows(s, p, 0, nwindows(p), w.data());
    return w;
}

} // namespace

// Yearly values at period 2 (every window's points on two phases): each
// window passes the Nyquist test (a tie), is ill-determined and, with a
// least conditioning, skipped with its q kept and its fit's values 0; the
// amplitude that tolmarin keeps is far beyond the data. At period 3 and
// beyond nothing is ill. In every kernel.
TEST(Conditioning, YearlyValuesAtTheNyquistPeriod)
{
    auto s = yearly(114);
    for (kernel k : {kernel::scalar, kernel::sse2, kernel::avx2}) {
        if (!kernel_ok(k))
            continue;
        SCOPED_TRACE(static_cast<int>(k));
        fitopts keep, skipping;
        skipping.mincond = illcond;
        const auto kept = windows_of(*s, 2.0f, keep, k);
        const auto cut = windows_of(*s, 2.0f, skipping, k);
        ASSERT_EQ(kept.size(), cut.size());
        ASSERT_GT(kept.size(), 100u);
        float most = 0.0f;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(kept[i].fitted && kept[i].ill) << i;
            EXPECT_LT(kept[i].cond, 1e-6f) << i;
            most = std::max(most, kept[i].amp);
            EXPECT_FALSE(cut[i].fitted);
            EXPECT_EQ(cut[i].why, skip::conditioning);
            EXPECT_EQ(cut[i].cond, kept[i].cond);
            EXPECT_TRUE(cut[i].ill);
            EXPECT_EQ(cut[i].amp, 0.0f);
            EXPECT_EQ(cut[i].tc, kept[i].tc);
        }
        EXPECT_GT(most, 1e4f);
        for (float period : {3.0f, 4.0f, 7.5f, 11.0f}) {
            for (const window& o : windows_of(*s, period, skipping, k)) {
                EXPECT_TRUE(o.fitted) << period;
                EXPECT_FALSE(o.ill) << period;
                EXPECT_GT(o.cond, 0.5f) << period;
            }
        }
    }
}

// Windows skipped by the Nyquist or gap test carry no q; the sampling test
// comes after both, so such a window is never skipped by it.
TEST(Conditioning, ComesAfterTheNyquistAndGapTests)
{
    auto s = std::make_unique<series>();
    const std::vector<float> t = {0, 1, 2, 3, 7, 8, 9, 10, 11, 11.5f, 12, 13, 16, 17, 18, 19, 20};
    resize_series(*s, static_cast<int>(t.size()));
    for (std::size_t i = 0; i < t.size(); ++i) {
        s->t[i] = t[i];
        s->x[i] = static_cast<float>(i % 3);
    }
    fitopts f;
    f.maxgap = 0.5;
    f.mincond = 2.0;  // q is at most 1: everything the other tests pass is skipped
    plan p;
    make_plan(*s, 3.0f, 0.25f, taper::rect, p, f);
    std::vector<window> w(static_cast<std::size_t>(nwindows(p)));
    fit_windows(*s, p, 0, nwindows(p), w.data());
    int n = 0, g = 0, c = 0;
    for (const window& o : w) {
        EXPECT_FALSE(o.fitted);
        if (o.why == skip::conditioning) {
            ++c;
            EXPECT_FALSE(std::isnan(o.cond));
        } else {
            EXPECT_TRUE(std::isnan(o.cond));
            n += o.why == skip::nyquist;
            g += o.why == skip::gap;
        }
    }
    EXPECT_GT(n, 0);
    EXPECT_GT(g, 0);
    EXPECT_GT(c, 0);
}
