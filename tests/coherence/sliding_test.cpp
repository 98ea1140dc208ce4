// The cross's windows by sliding sums against the product of each window's
// functionals: within the engine's bound, the same bits in every kernel,
// and the data's columns the product's own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "coherence/coherence.h"
#include "coherence/steps.h"
#include "signif/engine.h"
#include "signif/kernels.h"

namespace tolmarin {
namespace {

using namespace coherence_steps;

// n uneven times (steps 0.3 to 1.7) and values far from zero mean: 5000
// plus a cycle of 37 and noise.
series far_series(int n, unsigned seed)
{
    // One generator feeds both the steps and the noise, so the order of the draws is part of the
    // series: one more draw anywhere changes every later time and value.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> step(0.3, 1.7);
    std::normal_distribution<double> z(0.0, 1.0);
    series s;
    double t = 100.0;
    for (int i = 0; i < n; ++i) {
        t += step(gen);
        // The time is summed in double and rounded only here, so the rounding to float does not
        // build up along the series.
        s.t.push_back(float(t));
        s.x.push_back(float(5000.0 + 2.0 * std::sin(t / 37.0 * 6.283185307179586) + z(gen)));
    }
    return s;
}

// The data and K columns of noise about the same mean, stored.
surrogates far_columns(const series& s, int K, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> z(0.0, 1.0);
    surrogates su;
    su.n = int(s.t.size());
    su.K = K;
    // Rounds K + 1 columns (the data and K surrogates) up to whole blocks. With a colblock of 8,
    // say, K = 20 gives 28 / 8 = 3 blocks: 24 places for 21 columns.
    su.blocks = (K + colblock) / colblock;
    // The places past column K are never written below and stay 0.
    su.v.assign(std::size_t(su.blocks) * std::size_t(su.n) * colblock, 0.0f);
    // Within a block the columns of one point lie side by side, and the points follow each other.
    // With a colblock of 8, column 10 at point 3 of 100 is at (1 * 100 + 3) * 8 + 2 = 826.
    for (int c = 0; c <= K; ++c)
        for (int i = 0; i < su.n; ++i)
            su.v[(std::size_t(c / colblock) * std::size_t(su.n) + std::size_t(i)) * colblock +
                 std::size_t(c % colblock)] = c == 0 ? s.x[std::size_t(i)] : float(5000.0 + z(gen));
    return su;
}

// Compares representations, not values: a NaN equals the same NaN, and 0.0 differs from -0.0, both
// unlike ==.
bool same_bits(double x, double y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// For every served taper and both fits: the sliding sums' a and b of every
// column at every tested cell within 1e-9 of the product's (relative to the
// largest amplitude of the window's block, so that a column whose amplitude
// happens to be near 0 does not stand for the sums' error), and the same
// bits in every kernel this processor runs.
TEST(CrossSliding, SumsKeepTheProductsAccuracyAndBits)
{
    const series s = far_series(1500, 3);
    const int K = 20;
    const surrogates su = far_columns(s, K, 4);
    const float P = 23.0f;
    // Half a window, 3 * 23 / 2 = 34.5. The 3 must stay equal to c.win.wfac below, because half
    // goes by hand into the trig table, the grid and the job.
    const double half = 3.0 * double(P) * 0.5;
    const int n = 300;
    // Starting half a window and 1 past the first point keeps the first window inside the data.
    const crossgrid g{.t0 = double(s.t.front()) + half + 1.0, .dt = 1.7, .n = n};
    double worst = 0.0;
    // The tapers that slides() accepts; the triangle is not among them, as the next test checks.
    for (const taper shape : {taper::rect, taper::hann, taper::three_term, taper::parabolic}) {
        for (const bool weighted : {true, false}) {
            // One number for each combination: odd is the weighted fit, and half of it, rounded
            // down, is the taper.
            SCOPED_TRACE(int(shape) * 2 + (weighted ? 1 : 0));
            crossconf c;
            c.win.shape = shape;
            c.win.wfac = 3.0f;
            c.win.fit.weighted = weighted;
            ASSERT_TRUE(slides(shape));
            periodwork pw;
            // Both sides of the cross are the same series here, so the second table is a copy of
            // the first.
            make_trig(s, P, half, pw.ta);
            pw.tb = pw.ta;
            pw.zd.assign(std::size_t(n) * 4, 0.0);
            crossperiod r;
            r.n = n;
            r.tested.assign(std::size_t(n), 0);
            r.why_a.assign(std::size_t(n), skip::none);
            r.why_b.assign(std::size_t(n), skip::none);
            std::vector<double> ref(2 * colblock);
            std::vector<std::vector<double>> first; // the first kernel's outputs
            // Scalar has to come first: it fills the list of outputs that the other kernels are
            // compared with by position.
            for (const kernel k : {kernel::scalar, kernel::avx2, kernel::avx512}) {
                if (!kernel_ok(k))
                    continue;
                const periodjob job{.a = s,
                                    .b = s,
                                    .sa = su,
                                    .sb = su,
                                    .period = P,
                                    .g = g,
                                    .c = c,
                                    .K = K,
                                    .blocks = su.blocks,
                                    .cols = su.blocks * colblock,
                                    .threads = 1,
                                    .half = half,
                                    .wide = false,
                                    .kt = signif_kernels(k),
                                    .pw = pw,
                                    .r = r,
                                    .q0 = 0,
                                    .q1 = n,
                                    .step = n,
                                    .slot = 0};
                slidescratch ss;
                int tested = 0;
                // Counts tested windows over chunks, blocks and cells. It starts again at 0 for
                // each kernel, so every kernel has to visit them in the same order for first[at]
                // to be the same window.
                std::size_t at = 0;
                // The last chunk may be short: 300 cells in chunks of 128, say, would be 128, 128
                // and 44.
                for (int c0 = 0; c0 < n; c0 += chunkcells) {
                    const int m = std::min(chunkcells, n - c0);
                    ss.w[0].resize(std::size_t(m));
                    ss.w[1].resize(std::size_t(m));
                    // Both series' windows are put in the scratch before the plan, which is handed
                    // that scratch.
                    for (int j = 0; j < m; ++j)
                        cell_pair(job, c0 + j, ss.w[0][std::size_t(j)], ss.w[1][std::size_t(j)]);
                    slide_plan(job, c0, m, 0, ss);
                    for (int blk = 0; blk < su.blocks; ++blk) {
                        // Each block's results land in the same part of ss.out, so they are
                        // compared before the next block is run.
                        slide_block(job, 0, blk, ss);
                        for (int j = 0; j < m; ++j) {
                            // Results are stored by step, not by cell: ss.at leads from the cell
                            // to its step, and each step has 2 * colblock doubles, the a's first
                            // and then the b's.
                            const std::size_t h = std::size_t(ss.at[std::size_t(j)]);
                            if (!ss.steps[h].tested)
                                continue;
                            const crosswin& w = ss.w[0][std::size_t(j)];
                            // The reference: both functionals applied afresh to the window's
                            // points, first and last included, hence the + 1.
                            job.kt.product(w.fa.data(), w.fb.data(), w.last - w.first + 1,
                                           column_block(su, pw.cols[0][0], blk, w.first),
                                           ref.data());
                            const double* o = ss.out.data() + h * 2 * colblock;
                            double amp = 0.0;
                            // The second condition leaves out the places past column K. With a
                            // colblock of 8 and K = 20, block 2 stops after q = 4.
                            for (int q = 0; q < colblock && blk * colblock + q <= K; ++q)
                                amp = std::max(amp, std::hypot(ref[q], ref[colblock + q]));
                            for (int q = 0; q < colblock && blk * colblock + q <= K; ++q) {
                                const double d =
                                    std::max(std::fabs(o[q] - ref[q]),
                                             std::fabs(o[colblock + q] - ref[colblock + q]));
                                worst = std::max(worst, d / amp);
                                ASSERT_LE(d, 1e-9 * amp) << "cell " << c0 + j << " col " << q;
                            }
                            // The whole step is kept and compared by bits, the places past column
                            // K included.
                            std::vector<double> got(o, o + 2 * colblock);
                            if (k == kernel::scalar)
                                first.push_back(got);
                            else {
                                for (int q = 0; q < 2 * colblock; ++q)
                                    ASSERT_TRUE(
                                        same_bits(got[std::size_t(q)], first[at][std::size_t(q)]));
                            }
                            ++at;
                            // A cell comes up once for each block, so only block 0 counts it.
                            tested += blk == 0 ? 1 : 0;
                        }
                    }
                }
                // Without this, a plan that tested no cell would pass, since the comparisons above
                // would never run.
                EXPECT_GT(tested, n / 2);
            }
        }
    }
    std::printf("largest relative difference from the product: %.3g\n", worst);
}

// The triangle keeps the product; for every taper the data's columns are
// the product's bits and the surrogates' thresholds near the product's
// (their coefficients are held in single precision).
TEST(CrossSliding, CrossScanAgreesWithTheProduct)
{
    const series a = far_series(700, 5), b = far_series(650, 6);
    EXPECT_FALSE(slides(taper::triangle));
    crossgrid g;
    ASSERT_EQ(cross_grid(a, b, 0.0, g), nogrid::none);
    surrogates sa, sb;
    // Each surrogate set is made once and given to both scans, so a difference between them comes
    // from the way of summing alone.
    make_surrogates(a, 31, 3, 4.0, 2, sa);
    make_surrogates(b, 31, 4, 4.0, 2, sb);
    const std::vector<float> p{15.0f, 40.0f};
    for (const taper shape : {taper::rect, taper::hann, taper::three_term, taper::parabolic}) {
        for (const bool weighted : {true, false}) {
            SCOPED_TRACE(int(shape) * 2 + (weighted ? 1 : 0));
            std::vector<crossperiod> got[2];
            for (int v = 0; v < 2; ++v) {
                crossconf c;
                c.win.shape = shape;
                c.win.fit.weighted = weighted;
                c.threads = 2;
                // got[0] holds the sliding sums' results, got[1] the product's.
                c.slide = v == 0;
                // The index is ignored: results are paired below by order of arrival, so both
                // scans must report the periods in the same order.
                cross_scan(a, b, sa, sb, p, g, c,
                           [&](std::size_t, const crossperiod& r) { got[v].push_back(r); });
            }
            for (std::size_t i = 0; i < p.size(); ++i) {
                const crossperiod &x = got[0][i], &y = got[1][i];
                ASSERT_EQ(x.n, y.n);
                ASSERT_GT(x.tested_cells, 0);
                for (std::size_t j = 0; j < std::size_t(x.n); ++j) {
                    // These are compared at every cell, tested or not, which is why the bits are
                    // used. A phase of A and an amplitude of B bring in both series.
                    ASSERT_TRUE(same_bits(x.coherence[j], y.coherence[j]));
                    ASSERT_TRUE(same_bits(x.phase_a[j], y.phase_a[j]));
                    ASSERT_TRUE(same_bits(x.amp_b[j], y.amp_b[j]));
                    if (x.tested[j]) {
                        // The tolerance is relative: a threshold of 0.5 may differ by 5e-6.
                        ASSERT_NEAR(x.threshold[j], y.threshold[j], 1e-5 * y.threshold[j]);
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tolmarin
