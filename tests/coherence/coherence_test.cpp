// The cross analysis of two series: a known lag read back on two different
// uneven axes, swap symmetry to the bit, the same series twice, partial and
// no overlap, the thread count and the kernel, the phase's sign rule and
// the interval's pieces, and a small fixed-seed sample of the test's size
// and power (the full measurement is tolmarin_cross_measure).
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coherence/coherence.h"
#include "signif/engine.h"
#include "signif/surrogate.h"
#include "tolmarin/tolmarin.h"

using namespace tolmarin;

namespace {

constexpr double pi = 3.14159265358979323846;

// n uneven times from t0 to t1 (sorted uniform draws).
std::vector<float> uneven_times(int n, double t0, double t1, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(t0, t1);
    std::vector<double> t(static_cast<std::size_t>(n));
    for (double& v : t)
        v = u(gen);
    std::sort(t.begin(), t.end());
    std::vector<float> f;
    for (double v : t)
        if (f.empty() || float(v) > f.back())
            f.push_back(float(v));
    return f;
}

// amp sin(2 pi (t - delay) / P) on the times t, plus white noise of sd
// noise and AR(1) red noise of persistence tau and sd red.
series sinusoid(std::vector<float> t, double P, double amp, double delay, double noise = 0.0,
                unsigned seed = 7, double red = 0.0, double tau = 1.0)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> z(0.0, 1.0);
    series s;
    s.t = std::move(t);
    double r = 0.0;
    for (std::size_t i = 0; i < s.t.size(); ++i) {
        if (red > 0.0) {
            const double rho =
                i == 0 ? 0.0 : std::exp(-(double(s.t[i]) - double(s.t[i - 1])) / tau);
            r = rho * r + red * std::sqrt(1.0 - rho * rho) * z(gen);
        }
        s.x.push_back(float(amp * std::sin(2.0 * pi * (double(s.t[i]) - delay) / P) +
                            noise * z(gen) + r));
    }
    return s;
}

std::vector<cross_period> run(const series& a, const series& b, const std::vector<float>& p,
                              const cross_settings& c, cross_summary* sum = nullptr)
{
    std::vector<cross_period> out;
    const cross_summary s = cross(a, b, p, c, [&](const cross_period& r) { out.push_back(r); });
    if (sum)
        *sum = s;
    return out;
}

bool same_bits(double x, double y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

TEST(Cross, AKnownLagOnTwoUnevenAxes)
{
    struct lagcase {
        double P, lag;
        taper shape;
        fit_method fit;
        double within;  // degrees
    };
    const lagcase cases[] = {
        {50.0, 7.0, taper::hann, fit_method::weighted, 0.5},
        {50.0, -12.5, taper::rect, fit_method::weighted, 0.5},
        {23.0, 9.0, taper::three_term, fit_method::weighted, 0.5},
        {80.0, 30.0, taper::triangle, fit_method::weighted, 0.5},
        {31.0, 4.0, taper::parabolic, fit_method::weighted, 0.5},
        // tolmarin's fit misreads a sinusoid on uneven times (the taper
        // multiplied into the values): near, not exact.
        {50.0, 7.0, taper::hann, fit_method::tolmarin, 5.0},
    };
    const std::vector<float> ta = uneven_times(900, 0.0, 1000.0, 1);
    const std::vector<float> tb = uneven_times(500, 80.0, 1100.0, 2);
    for (const lagcase& k : cases) {
        SCOPED_TRACE("P " + std::to_string(k.P) + ", lag " + std::to_string(k.lag) +
                     ", taper " + std::to_string(int(k.shape)) + ", fit " +
                     std::to_string(int(k.fit)));
        const series a = sinusoid(ta, k.P, 1.0, 0.0);
        const series b = sinusoid(tb, k.P, 2.5, k.lag);
        cross_settings c;
        c.shape = k.shape;
        c.fit = k.fit;
        c.threads = 2;
        const auto r = run(a, b, {float(k.P)}, c);
        ASSERT_EQ(r.size(), 1u);
        ASSERT_GT(r[0].tested_cells, 100);
        double want = 360.0 * k.lag / k.P;
        want -= 360.0 * std::floor((want + 180.0) / 360.0);
        for (std::size_t i = 0; i < r[0].time.size(); ++i) {
            if (!r[0].tested[i])
                continue;
            ASSERT_GT(r[0].coherence[i], 0.99) << "at " << r[0].time[i];
            ASSERT_NEAR(r[0].phase_diff[i], want, k.within) << "at " << r[0].time[i];
            EXPECT_NEAR(r[0].lag[i], r[0].phase_diff[i] / 360.0 * k.P, 1e-9);
        }
        EXPECT_NEAR(r[0].mean_phase_diff, want, k.within);
        // Cells only where both windows lie inside both series.
        const double half = 3.0 * k.P / 2.0;
        EXPECT_GE(r[0].time.front() - half, 80.0 - 1e-3);
        EXPECT_LE(r[0].time.back() + half, double(ta.back()) + 1e-3);
    }
}

// Runs a with b and b with a under c and checks swap symmetry to the bit,
// counting the tested cells checked.
void check_swap(const series& a, const series& b, const std::vector<float>& p,
                const cross_settings& c, long long& checked)
{
    const auto ab = run(a, b, p, c);
    const auto ba = run(b, a, p, c);
    ASSERT_EQ(ab.size(), ba.size());
    checked = 0;
    for (std::size_t k = 0; k < ab.size(); ++k) {
        ASSERT_EQ(ab[k].time.size(), ba[k].time.size());
        for (std::size_t i = 0; i < ab[k].time.size(); ++i) {
            ASSERT_TRUE(same_bits(ab[k].coherence[i], ba[k].coherence[i]));
            ASSERT_TRUE(same_bits(ab[k].coherence_p[i], ba[k].coherence_p[i]));
            if (!ab[k].tested[i])
                continue;
            ++checked;
            const double x = ab[k].phase_diff[i], y = ba[k].phase_diff[i];
            if (x == 180.0) {
                EXPECT_EQ(y, 180.0);
            } else {
                ASSERT_TRUE(same_bits(x, -y)) << x << " " << y;
            }
            if (x != 180.0) {
                ASSERT_TRUE(same_bits(ab[k].lag[i], -ba[k].lag[i]));
            }
            ASSERT_TRUE(same_bits(ab[k].amplitude_a[i], ba[k].amplitude_b[i]));
            for (std::size_t l = 0; l < 2; ++l)
                ASSERT_TRUE(same_bits(ab[k].threshold[i * 2 + l], ba[k].threshold[i * 2 + l]));
        }
        EXPECT_TRUE(same_bits(ab[k].mean_coherence, ba[k].mean_coherence));
        EXPECT_TRUE(same_bits(ab[k].mean_phase_diff, -ba[k].mean_phase_diff));
        EXPECT_TRUE(same_bits(ab[k].mean_threshold[1], ba[k].mean_threshold[1]));
    }
}

TEST(Cross, SwappingTheSeriesNegatesThePhaseToTheBit)
{
    const std::vector<float> ta = uneven_times(700, 0.0, 800.0, 3);
    const std::vector<float> tb = uneven_times(450, 30.0, 900.0, 4);
    const series a = sinusoid(ta, 40.0, 1.0, 0.0, 1.0, 5, 0.8, 6.0);
    const series b = sinusoid(tb, 40.0, 1.0, 11.0, 1.0, 6, 0.8, 6.0);
    cross_settings c;
    c.surrogates = 40;
    c.levels = {0.9, 0.95};
    c.threads = 3;
    const std::vector<float> p{25.0f, 40.0f, 61.0f};
    long long checked = 0;
    check_swap(a, b, p, c, checked);
    EXPECT_GT(checked, 500);
    // Each series' own bootstrap null, both detrended, a stricter sampling
    // test: still symmetric.
    c.null = null_kind::bootstrap;
    c.detrend = detrend_method::linear;
    c.min_conditioning = 0.5;
    check_swap(a, b, p, c, checked);
    EXPECT_GT(checked, 300);
}

TEST(Cross, TheSameSeriesTwiceIsCoherentInPhase)
{
    const series a = sinusoid(uneven_times(600, 0.0, 600.0, 8), 30.0, 1.0, 0.0, 1.0, 9);
    cross_settings c;
    c.surrogates = 19;
    const auto r = run(a, a, {20.0f, 30.0f, 45.0f}, c);
    for (const cross_period& p : r)
        for (std::size_t i = 0; i < p.time.size(); ++i)
            if (p.tested[i]) {
                ASSERT_EQ(p.coherence[i], 1.0);
                ASSERT_EQ(p.phase_diff[i], 0.0);
                ASSERT_EQ(p.phase_ci[i], 0.0);
                // Each series its own surrogates: a pair is not the same noise.
                ASSERT_EQ(p.coherence_p[i], 1.0 / 20.0);
            }
}

TEST(Cross, PartialAndNoOverlap)
{
    const series a = sinusoid(uneven_times(400, 0.0, 400.0, 10), 20.0, 1.0, 0.0);
    const series b = sinusoid(uneven_times(400, 250.0, 650.0, 11), 20.0, 1.0, 3.0);
    cross_settings c;
    c.time_step = 2.0;
    cross_summary s;
    const auto r = run(a, b, {10.0f, 20.0f, 60.0f}, c, &s);
    ASSERT_TRUE(s.overlap);
    EXPECT_EQ(s.time_start, s.overlap_start);
    EXPECT_EQ(s.time_step, 2.0);
    EXPECT_GE(s.overlap_start, 250.0);
    EXPECT_LE(s.overlap_end, 400.0);
    for (const cross_period& p : r) {
        const double half = 1.5 * p.period;
        for (double t : p.time) {
            EXPECT_GE(t - half, s.overlap_start);
            EXPECT_LE(t + half, s.overlap_end);
        }
    }
    // Period 60: windows of 180 in an overlap of less than 150.
    EXPECT_TRUE(r[2].time.empty());
    EXPECT_TRUE(std::isnan(r[2].mean_coherence));
    EXPECT_GT(r[0].tested_cells, 30);

    const series far = sinusoid(uneven_times(100, 500.0, 600.0, 12), 20.0, 1.0, 0.0);
    const auto none = run(a, far, {10.0f, 20.0f}, c, &s);
    EXPECT_FALSE(s.overlap);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].time.empty());
}

TEST(Cross, ResultsDoNotDependOnThreadsOrKernel)
{
    const series a = sinusoid(uneven_times(800, 0.0, 700.0, 13), 35.0, 1.0, 0.0, 1.0, 14, 1.0, 5.0);
    const series b = sinusoid(uneven_times(600, 0.0, 700.0, 15), 35.0, 1.0, 4.0, 1.0, 16, 1.0, 5.0);
    const std::vector<float> p{18.0f, 35.0f, 70.0f};
    crossgrid g;
    ASSERT_EQ(cross_grid(a, b, 0.0, g), nogrid::none);
    surrogates sa, sb;
    make_surrogates(a, 35, 3, 5.0, 2, sa);
    make_surrogates(b, 35, 4, 5.0, 2, sb);
    std::vector<crossperiod> ref;
    for (int threads : {1, 2, 7}) {
        for (const kernel k : {kernel::scalar, kernel::avx2, kernel::avx512}) {
            if (!kernel_ok(k))
                continue;
            crossconf c;
            c.threads = threads;
            c.kern = k;
            std::vector<crossperiod> got;
            cross_scan(a, b, sa, sb, p, g, c,
                       [&](std::size_t, const crossperiod& r) { got.push_back(r); });
            if (ref.empty()) {
                ref = got;
                continue;
            }
            SCOPED_TRACE(threads);
            for (std::size_t i = 0; i < p.size(); ++i) {
                ASSERT_EQ(got[i].n, ref[i].n);
                for (int j = 0; j < got[i].n; ++j) {
                    const std::size_t c2 = std::size_t(j);
                    ASSERT_TRUE(same_bits(got[i].coherence[c2], ref[i].coherence[c2]));
                    ASSERT_TRUE(same_bits(got[i].phase[c2], ref[i].phase[c2]));
                    ASSERT_TRUE(same_bits(got[i].p_value[c2], ref[i].p_value[c2]));
                    ASSERT_TRUE(same_bits(got[i].threshold[c2], ref[i].threshold[c2]));
                }
                ASSERT_TRUE(same_bits(got[i].mean_threshold[0], ref[i].mean_threshold[0]));
            }
        }
    }
}

// The cells taken in steps of any size and the surrogates' columns stored or
// made on demand from their checkpoints give the same bits, for both nulls.
TEST(Cross, ResultsDoNotDependOnStepsOrColumns)
{
    const series a = sinusoid(uneven_times(900, 0.0, 700.0, 23), 35.0, 1.0, 0.0, 1.0, 24, 1.0, 5.0);
    const series b = sinusoid(uneven_times(700, 0.0, 700.0, 25), 35.0, 1.0, 4.0, 1.0, 26, 1.0, 5.0);
    const std::vector<float> p{6.0f, 35.0f};
    crossgrid g;
    ASSERT_EQ(cross_grid(a, b, 0.0, g), nogrid::none);
    ASSERT_GT(g.n, 600);
    for (null_kind kind : {null_kind::ar1, null_kind::bootstrap}) {
        nullmodel ma, mb;
        make_null(a, 5.0, kind, ma);
        make_null(b, 5.0, kind, mb);
        std::vector<crossperiod> ref;
        for (int v = 0; v < 4; ++v) {
            // Stored in one step; made on demand in steps of 32, 100 (96) and one.
            surrogates sa, sb;
            const std::size_t budget = v == 0 ? stored_columns_bytes : 0;
            make_surrogates(a, ma, 35, 3, 2, sa, budget);
            make_surrogates(b, mb, 35, 4, 2, sb, budget);
            ASSERT_EQ(sa.stored(), v == 0);
            crossconf c;
            c.threads = 3;
            c.step_cells = v == 1 ? 32 : v == 2 ? 100 : 100000;
            std::vector<crossperiod> got;
            cross_scan(a, b, sa, sb, p, g, c,
                       [&](std::size_t, const crossperiod& r) { got.push_back(r); });
            if (ref.empty()) {
                ref = got;
                continue;
            }
            SCOPED_TRACE(v);
            for (std::size_t i = 0; i < p.size(); ++i) {
                ASSERT_EQ(got[i].n, ref[i].n);
                EXPECT_GT(got[i].tested_cells, 100);
                for (int j = 0; j < got[i].n; ++j) {
                    const std::size_t c2 = std::size_t(j);
                    ASSERT_TRUE(same_bits(got[i].coherence[c2], ref[i].coherence[c2]));
                    ASSERT_TRUE(same_bits(got[i].phase[c2], ref[i].phase[c2]));
                    ASSERT_TRUE(same_bits(got[i].p_value[c2], ref[i].p_value[c2]));
                    ASSERT_TRUE(same_bits(got[i].threshold[c2], ref[i].threshold[c2]));
                }
                ASSERT_TRUE(same_bits(got[i].mean_threshold[0], ref[i].mean_threshold[0]));
                ASSERT_TRUE(same_bits(got[i].mean_p, ref[i].mean_p));
            }
        }
    }
}

TEST(Cross, PhaseIsOddAndHalfOpen)
{
    struct pc {
        double y, x, want;
    };
    const pc cases[] = {{0.0, 1.0, 0.0},  {1.0, 0.0, 90.0},   {-1.0, 0.0, -90.0},
                        {0.0, -1.0, 180.0}, {-0.0, -1.0, 180.0}, {-1e-300, -1.0, 180.0},
                        {1.0, 1.0, 45.0},  {0.0, 0.0, 0.0}};
    for (const pc& k : cases)
        EXPECT_NEAR(phase_of(k.y, k.x), k.want, 1e-4) << k.y << " " << k.x;
    EXPECT_EQ(phase_of(-1e-300, -1.0), 180.0);
    std::mt19937 gen(1);
    std::normal_distribution<double> z;
    for (int i = 0; i < 10000; ++i) {
        const double y = z(gen), x = z(gen);
        const double p = phase_of(y, x);
        ASSERT_GT(p, -180.0);
        ASSERT_LE(p, 180.0);
        ASSERT_TRUE(same_bits(phase_of(-y, x), -p) || p == 180.0);
    }
}

TEST(Cross, IntervalPieces)
{
    neffs e;
    // Windows farther apart than their width are independent.
    make_neffs(taper::hann, 10.0, 11.0, 5, e);
    EXPECT_DOUBLE_EQ(neff_of(e, 7), 7.0);
    EXPECT_EQ(neff_of(e, 1), 1.0);
    // Rectangular windows half overlapping: r = 1/2 at one step.
    make_neffs(taper::rect, 10.0, 5.0, 3, e);
    EXPECT_NEAR(neff_of(e, 2), 2.0 / (1.0 + 2.0 * 0.5 * 0.25), 1e-3);
    // Student's quantiles, of whole and fractional degrees of freedom.
    EXPECT_NEAR(t_quantile(0.975, 3.0), 3.182446305, 1e-7);
    EXPECT_NEAR(t_quantile(0.975, 1.2), 8.648826523, 1e-6);
    EXPECT_NEAR(t_quantile(0.95, 40.0), 1.683851011, 1e-7);
    EXPECT_EQ(phase_halfwidth(1.0, 3.0, 0.95), 0.0);
    EXPECT_EQ(phase_halfwidth(0.0, 3.0, 0.95), 180.0);
    EXPECT_EQ(phase_halfwidth(0.9, 1.0, 0.95), 180.0);
    // nu = 12, c = (6 0.8 - 1) / 5 = 0.76: arcsin(t_10 sqrt(0.24 / (10 0.76))).
    EXPECT_NEAR(phase_halfwidth(0.8, 6.0, 0.95),
                std::asin(2.228138852 * std::sqrt(0.24 / 7.6)) * 180.0 / pi, 1e-4);
    // Below 1 / neff the corrected coherence is none.
    EXPECT_EQ(phase_halfwidth(0.15, 6.0, 0.95), 180.0);
}

// A small sample: 12 pairs of independent red noise, and 12 sharing a
// cycle, K = 39 at level 0.9. The full measurement (size near 5 %, power,
// interval coverage) is tolmarin_cross_measure's, in docs/cross.md.
TEST(Cross, SmallSampleOfSizeAndPower)
{
    cross_settings c;
    c.surrogates = 39;
    c.levels = {0.9};
    c.smooth = 6.0;
    c.threads = 2;
    long long cells = 0, sig = 0, scells = 0, ssig = 0;
    for (unsigned k = 0; k < 12; ++k) {
        const auto ta = uneven_times(300, 0.0, 400.0, 100 + k);
        const auto tb = uneven_times(250, 0.0, 400.0, 200 + k);
        for (int shared = 0; shared < 2; ++shared) {
            const double amp = shared ? 1.5 : 0.0;
            const series a = sinusoid(ta, 25.0, amp, 0.0, 0.3, 300 + k, 1.0, 4.0);
            const series b = sinusoid(tb, 25.0, amp, 5.0, 0.3, 400 + k, 1.0, 4.0);
            const auto r = run(a, b, {25.0f}, c);
            for (std::size_t i = 0; i < r[0].time.size(); ++i) {
                if (!r[0].tested[i])
                    continue;
                const bool s = r[0].coherence_p[i] <= 0.1 + 1e-9;
                (shared ? scells : cells) += 1;
                (shared ? ssig : sig) += s ? 1 : 0;
            }
        }
    }
    ASSERT_GT(cells, 1000);
    const double size = double(sig) / double(cells), power = double(ssig) / double(scells);
    EXPECT_LT(size, 0.25) << "size at 10 %";
    EXPECT_GT(power, 0.6) << "power at 10 %";
}

// Each series' null resolved as the scan resolves it: tau estimated,
// bounded and corrected as a scan of that series finds it, and the scan's
// warnings named by series and by its own tau setting; the levels that
// the pairs cannot serve said once; a trend's runaway estimate gone with
// detrending.
TEST(Cross, EachSeriesHasTheScansNullAndWarnings)
{
    const series a = sinusoid(uneven_times(300, 0.0, 300.0, 21), 30.0, 1.0, 0.0, 0.3, 22, 1.0, 4.0);
    series b = sinusoid(uneven_times(200, 0.0, 300.0, 23), 30.0, 0.3, 2.0, 0.05, 24);
    for (std::size_t i = 0; i < b.x.size(); ++i)
        b.x[i] = float(double(b.x[i]) + 0.05 * double(b.t[i]));  // a rise of 15
    cross_settings c;
    c.surrogates = 10;
    c.levels = {0.95, 0.99};
    c.threads = 2;
    cross_summary sum;
    run(a, b, {30.0f}, c, &sum);
    for (const series* s : {&a, static_cast<const series*>(&b)}) {
        scan_settings sc;
        sc.significance.surrogates = 1;
        sc.threads = 2;
        double tau = 0.0;
        scan(*s, {30.0f}, sc, [&](const sweep_result& r) { tau = r.significance.tau; });
        EXPECT_TRUE(same_bits(s == &a ? sum.tau_a : sum.tau_b, tau));
    }
    EXPECT_TRUE(sum.tau_a_estimated && sum.tau_b_estimated);
    auto said = [](const cross_summary& m, const std::string& what) {
        int n = 0;
        for (const std::string& w : m.warnings)
            n += w.find(what) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(said(sum, "warning: series B: the least-squares estimate of tau"), 1);
    EXPECT_EQ(said(sum, "(--tau-b sets it)"), 1);
    EXPECT_EQ(said(sum, "series A: the least-squares"), 0);
    EXPECT_EQ(said(sum, "warning: 10 surrogates are too few for levels 0.95, 0.99"), 1);
    EXPECT_EQ(said(sum, "it needs at least") + said(sum, "they need at least 99"), 1);
    // Given, the tau is taken as it is and no estimate is warned of.
    c.tau_b = 40.0;
    run(a, b, {30.0f}, c, &sum);
    EXPECT_EQ(sum.tau_b, 40.0);
    EXPECT_FALSE(sum.tau_b_estimated);
    EXPECT_EQ(said(sum, "series B: the least-squares"), 0);
    c.tau_b = 0.0;
    c.detrend = detrend_method::linear;
    run(a, b, {30.0f}, c, &sum);
    EXPECT_EQ(said(sum, "series B: the least-squares"), 0);
    EXPECT_LT(sum.tau_b, 100.0);
    EXPECT_EQ(said(sum, "too few"), 1);
}

// The sampling test: a series on whole numbers has its points on two
// phases of period 2, so every window of it fails the test and no cell is
// tested, while the other series' windows pass; 0 keeps them for the fit's
// own guard.
TEST(Cross, TheSamplingTestSkipsWindowsOfEitherSeries)
{
    std::vector<float> te;
    for (int i = 0; i <= 300; ++i)
        te.push_back(float(i));
    const series even = sinusoid(te, 7.0, 1.0, 0.0, 0.2);
    const series b = sinusoid(uneven_times(1500, 0.0, 300.0, 31), 7.0, 1.0, 0.0, 0.2);
    cross_settings c;
    for (const bool swapped : {false, true}) {
        const auto r = swapped ? run(b, even, {2.0f, 2.5f}, c) : run(even, b, {2.0f, 2.5f}, c);
        ASSERT_EQ(r.size(), 2u);
        const auto& ill = swapped ? r[0].skipped_b : r[0].skipped_a;
        const auto& other = swapped ? r[0].skipped_a : r[0].skipped_b;
        EXPECT_EQ(r[0].tested_cells, 0);
        long long passed = 0;
        for (std::size_t i = 0; i < ill.size(); ++i) {
            ASSERT_EQ(ill[i], skip_reason::conditioning);
            passed += other[i] == skip_reason::none ? 1 : 0;
        }
        EXPECT_GT(passed, 200);
        EXPECT_GT(r[1].tested_cells, 200);
    }
    c.min_conditioning = 0.0;
    const auto z = run(even, b, {2.0f}, c);
    for (skip_reason w : z[0].skipped_a)
        ASSERT_NE(w, skip_reason::conditioning);
    c.min_conditioning = 1.5;
    EXPECT_THROW(run(even, b, {2.0f}, c), error);
}

TEST(Cross, BadSettingsAndSeries)
{
    const series a = sinusoid(uneven_times(100, 0.0, 100.0, 1), 20.0, 1.0, 0.0);
    series bad = a;
    bad.x.pop_back();
    EXPECT_THROW(run(a, bad, {20.0f}, {}), error);
    series desc = a;
    std::swap(desc.t[3], desc.t[4]);
    EXPECT_THROW(run(a, desc, {20.0f}, {}), error);
    cross_settings c;
    c.levels = {1.0};
    EXPECT_THROW(run(a, a, {20.0f}, c), error);
    c = {};
    c.smooth = -1.0;
    EXPECT_THROW(run(a, a, {20.0f}, c), error);
    EXPECT_THROW(run(a, a, {0.0f}, {}), error);
}

} // namespace
