// The significance engine: its amplitudes against a plain double
// evaluation of each fit, the counts and order statistics, calibration and
// power on series made for them, and the independence of the results from
// threads and kernels.
#include "signif/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/fit.h"
#include "analysis/taper.h"
#include "signif/kernels.h"
#include "signif/surrogate.h"

using namespace tolmarin;

namespace {

// n uneven times (spacings 0.3 to 1.7 from a fixed walk) carrying an AR(1)
// series of persistence tau and unit spread made under seed, plus
// amp * sin(2 pi t / period).
std::unique_ptr<series> red(int n, double tau, std::uint32_t seed, double amp = 0.0,
                            double period = 1.0)
{
    auto s = std::make_unique<series>();
    s->t.resize(static_cast<std::size_t>(n));
    s->x.resize(static_cast<std::size_t>(n));
    double t = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = std::fabs(normal_deviate(seed, 1000u, std::uint32_t(i)));
        t += 0.3 + 1.4 * std::min(1.0, u / 2.5);
        s->t[i] = static_cast<float>(t);
    }
    // The process itself, not a surrogate rescaled to a given spread.
    std::vector<double> x(static_cast<std::size_t>(n));
    ar1 a;
    make_ar1(*s, 1.0, tau, a);
    make_process(a, seed, 1001u, x.data());
    for (int i = 0; i < n; ++i)
        s->x[i] = static_cast<float>(static_cast<float>(x[std::size_t(i)]) +
                                     amp * std::sin(2.0 * M_PI * double(s->t[i]) / period));
    return s;
}

// Solves the 3 x 3 system m z = r by Gaussian elimination with partial
// pivoting.
void solve3(double m[3][3], double r[3], double z[3])
{
    for (int c = 0; c < 3; ++c) {
        int piv = c;
        for (int i = c + 1; i < 3; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[piv][c]))
                piv = i;
        std::swap(m[c], m[piv]);
        std::swap(r[c], r[piv]);
        for (int i = c + 1; i < 3; ++i) {
            const double f = m[i][c] / m[c][c];
            for (int j = c; j < 3; ++j)
                m[i][j] -= f * m[c][j];
            r[i] -= f * r[c];
        }
    }
    for (int c = 2; c >= 0; --c) {
        double v = r[c];
        for (int j = c + 1; j < 3; ++j)
            v -= m[c][j] * z[j];
        z[c] = v / m[c][c];
    }
}

// The amplitude of window k by the fit's definition: the normal equations
// of (1, cos, sin) over the window's points, weighted by the taper for the
// weighted fit; for tolmarin's fit unweighted, on the values with their
// mean removed and the taper multiplied in, its offset that of the tapered
// values with their own mean removed again.
double direct_amplitude(const series& s, const plan& p, int k, bool weighted)
{
    const int nw = p.last[std::size_t(k)] - k + 1;
    std::vector<float> wt(static_cast<std::size_t>(nw));
    const float g = taperscale(s.t.data() + k, nw, p.shape, wt.data());
    // The raised and the three-term cosine in double, their shape's
    // argument (t - t0) M / span over M - 1 of a turn, with the span in
    // single precision as the sweep's; the parabola and the triangle in
    // double at the same position; the other shapes' weights rounded as the
    // sweep rounds them.
    std::vector<double> uw(static_cast<std::size_t>(nw));
    const float* tw = s.t.data() + k;
    const double span = static_cast<float>(double(tw[nw - 1]) - double(tw[0]));
    double sum = 0.0;
    for (int i = 0; i < nw; ++i) {
        const double x = (double(tw[i]) - double(tw[0])) * nw / span / (nw - 1.0);
        const double v = (x * (nw - 1.0) - (nw / 2.0 - 0.5)) / (nw / 2.0 + 0.5);
        const double c1 = std::cos(2.0 * M_PI * x), c2 = std::cos(4.0 * M_PI * x);
        uw[std::size_t(i)] =
            p.shape == taper::hann         ? 0.5 * (1.0 - c1)
            : p.shape == taper::three_term ? double(nut0) - double(nut1) * c1 + double(nut2) * c2
            : p.shape == taper::parabolic  ? 1.0 - v * v
            : p.shape == taper::triangle   ? 1.0 - std::fabs(v)
                                           : static_cast<float>(double(g) * double(wt[std::size_t(i)]));
        sum += uw[std::size_t(i)];
    }
    if (p.shape != taper::rect)
        for (double& u : uw)
            u *= nw / sum;
    double mean = 0.0;
    for (int i = 0; i < nw; ++i)
        mean += s.x[k + i];
    mean /= nw;
    double m[3][3] = {}, r[3] = {}, z[3] = {};
    for (int i = 0; i < nw; ++i) {
        const double u = uw[std::size_t(i)];
        const double b[3] = {1.0, p.cs[std::size_t(k + i)], p.sn[std::size_t(k + i)]};
        const double q = weighted ? u : 1.0;
        const double y = weighted ? double(s.x[k + i]) : u * (double(s.x[k + i]) - mean);
        for (int a = 0; a < 3; ++a) {
            r[a] += q * b[a] * y;
            for (int c = 0; c < 3; ++c)
                m[a][c] += q * b[a] * b[c];
        }
    }
    solve3(m, r, z);
    if (!weighted) {
        double ybar = 0.0;
        for (int i = 0; i < nw; ++i)
            ybar += uw[std::size_t(i)] * (double(s.x[k + i]) - mean);
        z[0] -= ybar / nw;
    }
    const double R = std::sqrt(z[1] * z[1] + z[2] * z[2]);
    return weighted ? R : std::fabs(z[0]) + R;
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

signifconf conf(int iwin, bool weighted, std::vector<double> levels = {0.95}, int threads = 2)
{
    signifconf c;
    c.win.shape = static_cast<taper>(iwin);
    c.win.fit.weighted = weighted;
    c.levels = levels;
    c.threads = threads;
    return c;
}

// Every tested window's amplitude from the engine, data and surrogates
// alike, against the direct evaluation of its fit, for every taper and both
// fits; the data's also against tolmarin's own single-precision sweep.
TEST(Engine, AmplitudesAgreeWithTheDirectFit)
{
    auto s = red(400, 2.0, 21u, 0.8, 13.0);
    surrogates sur;
    make_surrogates(*s, 3, 77u, 2.0, 2, sur);
    double worst = 0.0;
    for (bool weighted : {false, true}) {
        for (int iwin = 0; iwin <= 4; ++iwin) {
            for (float per : {6.0f, 13.0f, 30.0f}) {
                const signifconf c = conf(iwin, weighted);
                periodsignif out;
                signif_period(*s, sur, per, c, out);
                plan p;
                make_plan(*s, winwidth_of(per, c.win.wfac), filtfrq_of(per),
                          static_cast<taper>(iwin), p);
                ASSERT_EQ(out.win.size(), std::size_t(nwindows(p)));
                ASSERT_GT(out.tested, 0);
                std::vector<double> fitted;
                for (double a : out.amp)
                    if (!std::isnan(a))
                        fitted.push_back(a);
                const double med = median(fitted);
                for (int k = 0; k < nwindows(p); ++k) {
                    if (!out.win[std::size_t(k)].fitted)
                        continue;
                    const double want = direct_amplitude(*s, p, k, weighted);
                    const double got = out.amp[std::size_t(k)];
                    if (std::fabs(want) > 1e-6 * med) {
                        const double relerr = std::fabs(got - want) / std::fabs(want);
                        worst = std::max(worst, relerr);
                        ASSERT_LE(relerr, 1e-9)
                            << "taper " << iwin << " period " << per << " window " << k;
                    }
                    if (!weighted) {
                        // The sweep rounds every step to single precision.
                        EXPECT_NEAR(out.win[std::size_t(k)].amp, got, 2e-3 * med)
                            << "taper " << iwin << " period " << per << " window " << k;
                    }
                }
            }
        }
    }
    RecordProperty("largest_relative_difference", std::to_string(worst * 1e12) + "e-12");
}

// The rectangular taper's running sums, the raised and three-term cosines'
// expansion and the parabolic and triangular tapers' moments, both fits,
// against the product of each window's functionals, on a series long
// enough for several restarts of the sums and far from zero mean, and on
// one whose points come in bursts (several enter a window, or cross its
// centre, at once) with a value that is not finite (its tasks take the
// product): the data's amplitude, and every surrogate's through the
// thresholds and the
// p-value, within the accuracy bound.
TEST(Engine, RunningSumsMatchTheProduct)
{
    double worst = 0.0;
    for (int c = 0; c < 10; ++c) {
        const int iwin = c / 2;
        const bool bursts = c % 2 == 1;
        auto s = red(3000, 4.0, 71u, 0.5, 30.0);
        for (int i = 0; i < npoints(*s); ++i) {
            s->x[i] = static_cast<float>(double(s->x[i]) + 1000.0);
            if (bursts)
                s->t[i] = static_cast<float>(1.5 * (i / 4) + 0.001 * (i % 4) + 0.0001 * (i % 7));
        }
        const int K = 31;
        surrogates sur;
        make_surrogates(*s, K, 72u, 4.0, 3, sur);
        // Not finite in the series, which the engine's plan and its route
        // see, and finite in the columns.
        if (bursts)
            s->x[1700] = std::numeric_limits<float>::quiet_NaN();
        for (bool weighted : {false, true}) {
            for (float per : {4.0f, 30.0f, 150.0f}) {
                const std::vector<double> levels = {0.5, 0.9};
                periodsignif out;
                signif_period(*s, sur, per, conf(iwin, weighted, levels, 3), out);
                int fitted_windows = 0;
                for (const window& o : out.win)
                    fitted_windows += o.fitted ? 1 : 0;
                EXPECT_EQ(out.tested, fitted_windows) << "taper " << iwin << " period " << per;
                plan p;
                make_plan(*s, winwidth_of(per, 3.0f), filtfrq_of(per),
                          static_cast<taper>(iwin), p);
                std::vector<double> fitted;
                for (double a : out.amp)
                    if (!std::isnan(a))
                        fitted.push_back(a);
                const double med = median(fitted);
                for (int k = 0; k < nwindows(p); k += 7) {
                    if (std::isnan(out.amp[std::size_t(k)]))
                        continue;
                    winfun f;
                    window_functionals(*s, p, k, weighted, f);
                    std::vector<double> a(std::size_t(K) + 1);
                    for (int j = 0; j <= K; ++j) {
                        double va = 0.0, vb = 0.0;
                        for (std::size_t i = 0; i < f.fa.size(); ++i) {
                            const double x = sur.v[(std::size_t(j / colblock) * sur.n + k + i) *
                                                       colblock + std::size_t(j % colblock)];
                            va += f.fa[i] * x;
                            vb += f.fb[i] * x;
                        }
                        a[std::size_t(j)] = amplitude_of(f, va, vb);
                    }
                    auto rel = [&](double got, double want) {
                        if (std::fabs(want) <= 1e-6 * med)
                            return 0.0;
                        return std::fabs(got - want) / std::fabs(want);
                    };
                    const double r0 = rel(out.amp[std::size_t(k)], a[0]);
                    worst = std::max(worst, r0);
                    ASSERT_LE(r0, 1e-9) << "taper " << iwin << " period " << per << " window " << k
                                        << " bursts " << bursts;
                    std::vector<double> sorted(a.begin() + 1, a.end());
                    std::sort(sorted.begin(), sorted.end());
                    for (std::size_t l = 0; l < levels.size(); ++l) {
                        const double want = sorted[std::size_t(threshold_rank(levels[l], K) - 1)];
                        const double r = rel(out.threshold[std::size_t(k) * levels.size() + l], want);
                        worst = std::max(worst, r);
                        ASSERT_LE(r, 1e-9) << "taper " << iwin << " period " << per << " window "
                                           << k << " bursts " << bursts;
                    }
                }
            }
        }
    }
    RecordProperty("largest_relative_difference", std::to_string(worst * 1e12) + "e-12");
}

// The weighted fit recovers a noiseless sinusoid on uneven times with every
// taper; tolmarin's fit does not, which is what the weighted fit is for.
TEST(Engine, WeightedFitRecoversASinusoid)
{
    auto s = red(800, 1.0, 5u);
    const float per = 10.0f;
    plan p;
    make_plan(*s, winwidth_of(per, 3.0f), filtfrq_of(per), taper::rect, p);
    // Built from the plan's own sines and cosines: 3 sin(theta + 40 deg).
    const double ph = 40.0 * M_PI / 180.0;
    for (int i = 0; i < npoints(*s); ++i)
        s->x[i] = static_cast<float>(3.0 * (std::cos(ph) * p.sn[std::size_t(i)] +
                                            std::sin(ph) * p.cs[std::size_t(i)]));
    surrogates sur;
    make_surrogates(*s, 1, 1u, 1.0, 1, sur);
    double spread_tolmarin = 0.0;
    for (int iwin = 0; iwin <= 4; ++iwin) {
        periodsignif w, d;
        signif_period(*s, sur, per, conf(iwin, true), w);
        signif_period(*s, sur, per, conf(iwin, false), d);
        for (std::size_t k = 0; k < w.amp.size(); ++k) {
            if (std::isnan(w.amp[k]))
                continue;
            EXPECT_NEAR(w.amp[k], 3.0, 3e-6) << "taper " << iwin << " window " << k;
            spread_tolmarin = std::max(spread_tolmarin, std::fabs(d.amp[k] - 3.0));
        }
    }
    EXPECT_GT(spread_tolmarin, 0.05);
}

TEST(Engine, ThresholdRank)
{
    struct c { double level; int K; int rank; };
    const c cases[] = {{0.95, 1000, 951}, {0.95, 999, 950}, {0.9, 9, 9},   {0.99, 99, 99},
                       {0.99, 98, 99},    {0.5, 1, 1},      {0.999, 100, 101}, {0.01, 10, 1},
                       // 0.68 (K + 1) is 51.00000000000001 in double for K = 74 and
                       // 102.00000000000001 for K = 149: the ranks are still 51 and 102.
                       {0.68, 74, 51},    {0.68, 149, 102}, {0.68, 75, 52},  {0.8, 59, 48}};
    for (const c& k : cases)
        EXPECT_EQ(threshold_rank(k.level, k.K), k.rank) << k.level << " of " << k.K;
}

// The p-value counts the surrogates at or above the data, the threshold is
// their value of the stated rank, so that the data lies above it exactly
// when its p-value is at most 1 - L, and the global threshold bounds every
// window's. For the map-wide test each surrogate keeps its largest
// amplitude and its mean over the tested windows; the mean's threshold is
// the rank among the surrogates' means.
TEST(Engine, CountsAndOrderStatistics)
{
    auto s = red(300, 3.0, 8u, 0.7, 9.0);
    surrogates sur;
    const int K = 59;
    make_surrogates(*s, K, 123u, 3.0, 2, sur);
    const std::vector<double> levels = {0.8, 0.95, 0.99};
    const signifconf c = conf(2, false, levels);
    periodsignif out;
    signif_period(*s, sur, 9.0f, c, out);
    plan p;
    make_plan(*s, winwidth_of(9.0f, c.win.wfac), filtfrq_of(9.0f), taper::hann, p);
    std::vector<double> most(static_cast<std::size_t>(K), 0.0);
    std::vector<double> sums(static_cast<std::size_t>(K) + 1, 0.0);
    int tested = 0;
    for (int k = 0; k < nwindows(p); ++k) {
        if (std::isnan(out.amp[std::size_t(k)]))
            continue;
        ++tested;
        winfun f;
        window_functionals(*s, p, k, false, f);
        std::vector<double> a(static_cast<std::size_t>(K));
        for (int j = 1; j <= K; ++j) {
            double va = 0.0, vb = 0.0;
            for (std::size_t i = 0; i < f.fa.size(); ++i) {
                const double x = sur.v[(std::size_t(j / colblock) * sur.n + k + i) * colblock +
                                       std::size_t(j % colblock)];
                va += f.fa[i] * x;
                vb += f.fb[i] * x;
            }
            a[std::size_t(j - 1)] = amplitude_of(f, va, vb);
            most[std::size_t(j - 1)] = std::max(most[std::size_t(j - 1)], a[std::size_t(j - 1)]);
        }
        const double d = out.amp[std::size_t(k)];
        sums[0] += d;
        for (int j = 0; j < K; ++j)
            sums[std::size_t(j) + 1] += a[std::size_t(j)];
        int ge = 0;
        for (double v : a)
            ge += v >= d * (1 + 1e-12) ? 1 : 0;
        int gt_loose = 0;
        for (double v : a)
            gt_loose += v >= d * (1 - 1e-12) ? 1 : 0;
        const double pv = out.p_value[std::size_t(k)];
        EXPECT_GE(pv, (1.0 + ge) / (K + 1));
        EXPECT_LE(pv, (1.0 + gt_loose) / (K + 1));
        std::sort(a.begin(), a.end());
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const double th = out.threshold[std::size_t(k) * levels.size() + l];
            const int r = threshold_rank(levels[l], K);
            if (r > K) {
                EXPECT_TRUE(std::isinf(th));
            } else {
                EXPECT_NEAR(th, a[std::size_t(r - 1)], 1e-12 * a[std::size_t(r - 1)]);
                EXPECT_EQ(d > th, pv <= 1.0 - levels[l] + 1e-12)
                    << "window " << k << " level " << l;
            }
            EXPECT_GE(out.global[l], th);
        }
    }
    EXPECT_EQ(tested, out.tested);
    ASSERT_EQ(out.surrogate_max.size(), std::size_t(K));
    ASSERT_EQ(out.means.size(), std::size_t(K));
    for (int j = 0; j < K; ++j) {
        EXPECT_NEAR(out.surrogate_max[std::size_t(j)], most[std::size_t(j)], 1e-12 * most[std::size_t(j)]);
        EXPECT_NEAR(out.means[std::size_t(j)], sums[std::size_t(j) + 1] / tested,
                    1e-12 * sums[std::size_t(j) + 1] / tested);
    }
    EXPECT_NEAR(out.mean_amp, sums[0] / tested, 1e-12 * sums[0] / tested);
    std::vector<double> means(sums.begin() + 1, sums.end());
    for (double& v : means)
        v /= tested;
    std::sort(means.begin(), means.end());
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const int r = threshold_rank(levels[l], K);
        if (r <= K)
            EXPECT_NEAR(out.mean_threshold[l], means[std::size_t(r - 1)],
                        1e-12 * means[std::size_t(r - 1)]);
        else
            EXPECT_TRUE(std::isinf(out.mean_threshold[l]));
    }
    std::sort(most.begin(), most.end());
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const int r = threshold_rank(levels[l], K);
        if (r <= K)
            EXPECT_NEAR(out.global[l], most[std::size_t(r - 1)], 1e-12 * most[std::size_t(r - 1)]);
        else
            EXPECT_TRUE(std::isinf(out.global[l]));
    }
}

// A section sampled too sparsely for the period and a gap: their windows
// are the sweep's skipped ones (by the Nyquist test, and by the gap test
// when it is asked for), untested, NaN throughout; the rest are tested.
TEST(Engine, SkippedWindowsAreUntested)
{
    auto s = red(400, 2.0, 4u);
    for (int i = 150; i < 250; ++i)
        s->t[i] = static_cast<float>(double(s->t[149]) + 6.0 * (i - 149));
    for (int i = 250; i < 400; ++i)
        s->t[i] = static_cast<float>(double(s->t[i]) + 600.0 + 20.0 * (i >= 330));
    surrogates sur;
    make_surrogates(*s, 19, 5u, 2.0, 1, sur);
    for (double maxgap : {std::numeric_limits<double>::infinity(), 1.0}) {
        signifconf c = conf(2, true, {0.9, 0.95});
        c.win.fit.maxgap = maxgap;
        periodsignif out;
        signif_period(*s, sur, 8.0f, c, out);
        int nyquist = 0, gap = 0, tested = 0;
        for (std::size_t k = 0; k < out.win.size(); ++k) {
            const bool nanrow = std::isnan(out.amp[k]) && std::isnan(out.p_value[k]) &&
                                std::isnan(out.threshold[2 * k]) &&
                                std::isnan(out.threshold[2 * k + 1]);
            if (!out.win[k].fitted) {
                EXPECT_TRUE(nanrow) << k;
                nyquist += out.win[k].why == skip::nyquist ? 1 : 0;
                gap += out.win[k].why == skip::gap ? 1 : 0;
            } else {
                EXPECT_FALSE(std::isnan(out.p_value[k])) << k;
                ++tested;
            }
        }
        EXPECT_GT(nyquist, 10);
        EXPECT_GT(tested, 10);
        EXPECT_EQ(tested, out.tested);
        if (std::isinf(maxgap))
            EXPECT_EQ(gap, 0);
        else
            EXPECT_GT(gap, 3);
    }
}

// Red noise without a signal: with surrogates of the true persistence,
// about 5 % of the cells have p <= 0.05 over many series and periods; with
// white surrogates (tau 0) the long periods of a red series are
// significant far too often, which is the fault a wrong null would make.
TEST(Engine, CalibrationOnRedNoise)
{
    const double tau = 3.0;
    long long cells = 0, low = 0, cells_white = 0, low_white = 0;
    for (std::uint32_t rep = 0; rep < 40; ++rep) {
        auto s = red(300, tau, 500u + rep);
        surrogates sur, white;
        make_surrogates(*s, 199, 900u + rep, tau, 2, sur);
        for (float per : {5.0f, 12.0f, 25.0f}) {
            periodsignif out;
            signif_period(*s, sur, per, conf(2, false), out);
            for (double pv : out.p_value) {
                if (std::isnan(pv))
                    continue;
                ++cells;
                low += pv <= 0.05 ? 1 : 0;
            }
        }
        if (rep < 10) {
            make_surrogates(*s, 199, 900u + rep, 0.0, 2, white);
            periodsignif out;
            signif_period(*s, white, 25.0f, conf(2, false), out);
            for (double pv : out.p_value) {
                if (std::isnan(pv))
                    continue;
                ++cells_white;
                low_white += pv <= 0.05 ? 1 : 0;
            }
        }
    }
    const double frac = double(low) / double(cells);
    RecordProperty("fraction_p_le_0.05", std::to_string(frac));
    EXPECT_NEAR(frac, 0.05, 0.015) << cells << " cells";
    EXPECT_GT(double(low_white) / double(cells_white), 0.3);
}

// A sinusoid in red noise: its period is significant in most windows,
// in many at the global threshold too, and a period away from it is not. The null
// is fitted to the data, sinusoid included (its spread and tau grow with
// it), so the sinusoid is made to stand well out.
TEST(Engine, PowerOnASinusoidInRedNoise)
{
    auto s = red(600, 2.0, 31u, 3.0, 20.0);
    surrogates sur;
    make_surrogates(*s, 199, 32u, estimate_tau(*s), 2, sur);
    for (bool weighted : {false, true}) {
        periodsignif at, off;
        signif_period(*s, sur, 20.0f, conf(2, weighted), at);
        signif_period(*s, sur, 7.0f, conf(2, weighted), off);
        int sig = 0, above = 0, sig_off = 0;
        for (std::size_t k = 0; k < at.amp.size(); ++k) {
            if (std::isnan(at.p_value[k]))
                continue;
            sig += at.p_value[k] <= 0.05 ? 1 : 0;
            above += at.amp[k] > at.global[0] ? 1 : 0;
        }
        for (double pv : off.p_value)
            sig_off += !std::isnan(pv) && pv <= 0.05 ? 1 : 0;
        EXPECT_GT(sig, 0.95 * at.tested) << weighted;
        // The global threshold bounds the largest of each surrogate over
        // all the period's windows: far stricter, yet passed often.
        EXPECT_GT(above, 0.25 * at.tested) << weighted;
        EXPECT_LT(sig_off, 0.2 * off.tested) << weighted;
    }
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    // An empty vector may have no storage, and memcmp takes no null pointer.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The number of tested windows of one period.
int tested_windows(const series& s, const surrogates& sur, float per)
{
    periodsignif out;
    signif_period(s, sur, per, conf(2, false), out);
    return out.tested;
}

// 1, 2, 5 and 16 threads and every kernel the processor runs give the same
// bits, for the surrogates and for every result of both fits.
TEST(Engine, IndependentOfThreadsAndKernel)
{
    auto s = red(700, 2.5, 61u, 0.4, 15.0);
    surrogates ref;
    make_surrogates(*s, 37, 62u, 2.5, 1, ref);
    for (int threads : {2, 5, 16}) {
        surrogates other;
        make_surrogates(*s, 37, 62u, 2.5, threads, other);
        ASSERT_EQ(ref.v, other.v) << threads;
    }
    for (bool weighted : {false, true}) {
        for (int iwin : {0, 1, 2, 3, 4}) {
            periodsignif want;
            signifconf c = conf(iwin, weighted, {0.9, 0.99}, 1);
            c.kern = kernel::scalar;
            signif_period(*s, ref, 15.0f, c, want);
            for (kernel kern : {kernel::scalar, kernel::sse2, kernel::avx2, kernel::avx512}) {
                if (!kernel_ok(kern))
                    continue;
                {
                    for (int threads : {1, 2, 5, 16}) {
                        periodsignif got;
                        c.kern = kern;
                        c.threads = threads;
                        signif_period(*s, ref, 15.0f, c, got);
                        EXPECT_TRUE(same_bits(want.amp, got.amp));
                        EXPECT_TRUE(same_bits(want.p_value, got.p_value));
                        EXPECT_TRUE(same_bits(want.threshold, got.threshold));
                        EXPECT_TRUE(same_bits(want.global, got.global));
                        EXPECT_EQ(want.tested, got.tested);
                        // The map-wide test's maxima and means, the means
                        // summed task by task in task order.
                        EXPECT_TRUE(same_bits(want.surrogate_max, got.surrogate_max));
                        EXPECT_TRUE(same_bits(want.means, got.means));
                        EXPECT_TRUE(same_bits(want.mean_threshold, got.mean_threshold));
                        EXPECT_TRUE(same_bits({want.mean_amp}, {got.mean_amp}));
                    }
                }
            }
        }
    }
}

// The polynomial tapers' moments kernel in every kernel against a plain
// sum over each window's points and over the part before its centre, on
// moves of every kind: several points in at once, none, one in and one
// out, the centre's part growing by several, not at all, and shrinking
// (the centre moving back), and a window not tested between tested ones;
// the parabola's single set of 9 rows and the triangle's two of 6.
TEST(Engine, MomentsKernelMovesBothWays)
{
    struct move {
        int from, to, leave, hfrom, hto;
        bool tested;
    };
    const std::vector<move> moves = {
        {0, 10, -1, 0, 5, true},  {10, 12, 0, 5, 4, true}, {12, 12, 1, 4, 7, true},
        {12, 13, 2, 7, 8, true},  {13, 13, 3, 8, 8, false}, {13, 20, 4, 8, 6, true},
        {20, 21, 5, 6, 7, true},  {21, 21, 6, 7, 7, true},
    };
    const int n = 24;
    std::vector<float> x(std::size_t(n) * colblock);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(3.0 + normal_deviate(91u, 0u, std::uint32_t(i)));
    for (int R : {9, 6}) {
        const int H = R == 6 ? R : 0;
        std::vector<double> T(std::size_t(n) * std::size_t(R)), coef;
        for (std::size_t i = 0; i < T.size(); ++i)
            T[i] = normal_deviate(92u, 0u, std::uint32_t(i));
        std::vector<momentstep> steps(moves.size());
        coef.resize(moves.size() * 2 * std::size_t(R + H));
        for (std::size_t i = 0; i < coef.size(); ++i)
            coef[i] = normal_deviate(93u, 0u, std::uint32_t(i));
        std::vector<double> want(moves.size() * colblock, 0.0);
        for (std::size_t h = 0; h < moves.size(); ++h) {
            const move& m = moves[h];
            momentstep& z = steps[h];
            z.win.from = m.from;
            z.win.to = m.to;
            z.win.leave = m.leave;
            z.win.tested = m.tested;
            z.win.alpha = coef.data() + h * 2 * std::size_t(R + H);
            z.win.beta = z.win.alpha + R + H;
            z.win.ca = 0.25;
            z.win.cb = -0.5;
            z.hfrom = m.hfrom;
            z.hto = m.hto;
            // The window is the points from m.leave + 1 to m.to - 1, its part
            // before the centre those up to m.hto - 1.
            for (int c = 0; c < colblock; ++c) {
                double a = 0.0, b = 0.0;
                for (int set = 0; set < (H > 0 ? 2 : 1); ++set) {
                    const int end = set == 0 ? m.to : m.hto;
                    for (int i = m.leave + 1; i < end; ++i) {
                        const double v = double(x[std::size_t(i) * colblock + std::size_t(c)]) -
                                         double(x[std::size_t(c)]);
                        for (int r = 0; r < R; ++r) {
                            a += z.win.alpha[set * R + r] * v * T[std::size_t(i * R + r)];
                            b += z.win.beta[set * R + r] * v * T[std::size_t(i * R + r)];
                        }
                    }
                }
                want[h * colblock + std::size_t(c)] =
                    std::fabs(0.25 * a - 0.5 * b) + std::sqrt(a * a + b * b);
            }
        }
        std::vector<double> ref;
        for (kernel kern : {kernel::scalar, kernel::avx2, kernel::avx512}) {
            if (!kernel_ok(kern))
                continue;
            std::vector<double> st(std::size_t(R + H) * colblock, 0.0);
            std::vector<double> got(moves.size() * colblock, -1.0);
            signif_kernels(kern).moments(x.data(), T.data(), R, H, steps.data(),
                                         static_cast<int>(steps.size()), st.data(), got.data(),
                                         colblock);
            for (std::size_t h = 0; h < moves.size(); ++h)
                for (int c = 0; c < colblock; ++c) {
                    const double g = got[h * colblock + std::size_t(c)];
                    const double w = want[h * colblock + std::size_t(c)];
                    if (moves[h].tested)
                        EXPECT_NEAR(g, w, 1e-12 * w) << "R " << R << " window " << h;
                    else
                        EXPECT_EQ(g, -1.0) << "R " << R << " window " << h;
                }
            if (ref.empty())
                ref = got;
            EXPECT_TRUE(same_bits(ref, got)) << "R " << R << " " << kernel_name(kern);
        }
    }
}

// One window's counts in every kernel against a plain count: ties with the
// data's amplitude and with either edge of a band, a band holding nothing,
// one holding everything, and lengths that leave a partial vector at the
// end.
TEST(Engine, WindowCountsAndBands)
{
    struct band_case {
        const char* what;
        int K;
        double d;
        std::vector<double> lo, hi;
    };
    const std::vector<band_case> cases = {
        {"no bands", 9, 0.5, {}, {}},
        {"edges on values", 13, 0.5, {0.25, 0.5}, {0.5, 0.75}},
        {"empty band, ties with d", 16, 0.75, {0.3, 2.0}, {0.3001, 3.0}},
        {"four bands, one holding all", 1001, 0.1, {-1.0, 0.2, 0.4, 0.6}, {2.0, 0.3, 0.5, 0.6}},
        {"one value", 1, 1.0, {0.0}, {1.0}},
    };
    for (const band_case& t : cases) {
        // Values in quarters, so that many lie exactly on d and on the edges.
        std::vector<double> a(std::size_t(t.K)), most0(std::size_t(t.K));
        for (int q = 0; q < t.K; ++q) {
            a[std::size_t(q)] = double((q * 7) % 5) * 0.25;
            most0[std::size_t(q)] = double((q * 3) % 4) * 0.25;
        }
        const int bands = static_cast<int>(t.lo.size());
        int want_above = 0;
        for (double v : a)
            want_above += v >= t.d ? 1 : 0;
        for (kernel kern : {kernel::scalar, kernel::avx2, kernel::avx512}) {
            if (!kernel_ok(kern))
                continue;
            std::vector<double> most = most0;
            std::vector<std::vector<double>> store(maxbands, std::vector<double>(a.size() + 3));
            double* vals[maxbands];
            for (int b = 0; b < maxbands; ++b)
                vals[b] = store[std::size_t(b)].data();
            int over[maxbands] = {}, in[maxbands] = {};
            const int above = signif_kernels(kern).counts(a.data(), t.K, t.d, most.data(), bands,
                                                          t.lo.data(), t.hi.data(), over, vals, in);
            EXPECT_EQ(above, want_above) << t.what;
            for (int q = 0; q < t.K; ++q)
                EXPECT_EQ(most[std::size_t(q)], std::max(most0[std::size_t(q)], a[std::size_t(q)]))
                    << t.what;
            for (int b = 0; b < bands; ++b) {
                int gt = 0;
                std::vector<double> inside;
                for (double v : a) {
                    gt += v > t.hi[std::size_t(b)] ? 1 : 0;
                    if (v >= t.lo[std::size_t(b)] && v <= t.hi[std::size_t(b)])
                        inside.push_back(v);
                }
                EXPECT_EQ(over[b], gt) << t.what << " band " << b;
                ASSERT_EQ(in[b], static_cast<int>(inside.size())) << t.what << " band " << b;
                EXPECT_TRUE(std::equal(inside.begin(), inside.end(), vals[b]))
                    << t.what << " band " << b;
            }
        }
    }
}

// A scan of many periods hands each period over once, in order, with the
// results of that period alone, on any number of threads; a failure in the
// receiver stops the scan and comes back to its caller.
TEST(Engine, ScanDeliversPeriodsInOrder)
{
    auto s = red(900, 2.0, 81u, 0.6, 12.0);
    surrogates sur;
    make_surrogates(*s, 23, 82u, 2.0, 4, sur);
    // Periods with many windows, with none (longer than the series) and
    // with windows all skipped (far below the spacing).
    const std::vector<float> periods = {0.4f, 5.0f, 12.0f, 40.0f, 5000.0f, 80.0f, 7.5f};
    for (int iwin : {0, 2}) {
        signifconf c = conf(iwin, false, {0.9, 0.95}, 1);
        std::vector<periodsignif> want(periods.size());
        for (std::size_t i = 0; i < periods.size(); ++i)
            signif_period(*s, sur, periods[i], c, want[i]);
        for (int threads : {1, 3, 8}) {
            c.threads = threads;
            std::vector<std::size_t> order;
            signif_scan(*s, sur, periods, c, [&](std::size_t i, const periodsignif& r) {
                order.push_back(i);
                EXPECT_TRUE(same_bits(r.amp, want[i].amp)) << i;
                EXPECT_TRUE(same_bits(r.p_value, want[i].p_value)) << i;
                EXPECT_TRUE(same_bits(r.threshold, want[i].threshold)) << i;
                EXPECT_TRUE(same_bits(r.global, want[i].global)) << i;
                EXPECT_EQ(r.tested, want[i].tested) << i;
            });
            ASSERT_EQ(order.size(), periods.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                EXPECT_EQ(order[i], i);
        }
    }
    EXPECT_EQ(tested_windows(*s, sur, 5000.0f), 0);
    EXPECT_EQ(tested_windows(*s, sur, 0.4f), 0);
    std::vector<std::size_t> seen;
    signifconf c = conf(2, true, {0.95}, 4);
    EXPECT_THROW(signif_scan(*s, sur, periods, c,
                             [&](std::size_t i, const periodsignif&) {
                                 seen.push_back(i);
                                 if (i == 2)
                                     throw std::runtime_error("stop");
                             }),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
}

// Column 0 is the data, columns 1 .. K the surrogates by number, the rest
// of the last block zeros.
TEST(Engine, SurrogateColumns)
{
    auto s = red(50, 1.0, 2u);
    surrogates sur;
    make_surrogates(*s, 20, 9u, 1.5, 3, sur);
    ASSERT_EQ(sur.blocks, 2);
    std::vector<float> x(50);
    auto at = [&](int col, int i) {
        return sur.v[(std::size_t(col / colblock) * 50 + std::size_t(i)) * colblock +
                     std::size_t(col % colblock)];
    };
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(at(0, i), s->x[i]);
    for (int k : {1, 15, 16, 20}) {
        make_surrogate(*s, sur.sd, 1.5, 9u, std::uint32_t(k), x.data());
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(at(k, i), x[std::size_t(i)]) << k;
    }
    for (int k = 21; k < 32; ++k)
        EXPECT_EQ(at(k, 7), 0.0f);
}

} // namespace
