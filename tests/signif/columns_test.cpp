// The surrogates' columns made on demand from their checkpoints against the
// stored matrix: the same floats for any stretch of points of any block,
// the same engine results for every taper and fit, and the memory the
// estimate reckons for each layout.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "periods/significance.h"
#include "signif/engine.h"
#include "signif/surrogate.h"

using namespace tolmarin;

namespace {

// n uneven times (spacings 0.3 to 1.7) and a red series with a cycle of
// period 20 on them.
series uneven(int n, std::uint32_t seed)
{
    series s;
    double t = 0.0;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        t += 0.3 + 1.4 * std::min(1.0, std::fabs(normal_deviate(seed, 7u, std::uint32_t(i))) / 2.5);
        s.t.push_back(static_cast<float>(t));
    }
    ar1 a;
    make_ar1(s, 1.0, 3.0, a);
    make_process(a, seed, 8u, x.data());
    for (int i = 0; i < n; ++i)
        s.x.push_back(static_cast<float>(x[std::size_t(i)] +
                                         0.5 * std::sin(2.0 * M_PI * double(s.t[std::size_t(i)]) / 20.0)));
    return s;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Any stretch of points of any block, made again from the checkpoints, is
// the stored floats bit for bit: stretches that start on a checkpoint, just
// after one, at the first and last point, across several, for both nulls,
// whatever the threads of the first pass.
TEST(Columns, MadeOnDemandAreTheStoredFloats)
{
    const series s = uneven(1000, 3u);
    const int K = 40; // three blocks, the last with unused columns
    for (null_kind kind : {null_kind::ar1, null_kind::bootstrap}) {
        nullmodel m;
        make_null(s, 3.0, kind, m);
        surrogates whole, lazy;
        make_surrogates(s, m, K, 11u, 3, whole, stored_columns_bytes);
        make_surrogates(s, m, K, 11u, 5, lazy, 0);
        ASSERT_TRUE(whole.stored());
        ASSERT_FALSE(lazy.stored());
        ASSERT_TRUE(lazy.v.empty());
        const int stretches[][2] = {{0, 1000}, {0, 1}, {1, 2},     {255, 257}, {256, 700},
                                    {513, 514}, {767, 1000}, {999, 1000}};
        colrange r;
        for (const auto& st : stretches) {
            for (int b0 = 0; b0 < lazy.blocks; ++b0) {
                make_columns(lazy, b0, lazy.blocks - b0, st[0], st[1], r);
                for (int b = b0; b < lazy.blocks; ++b) {
                    const float* got = column_block(lazy, r, b, st[0]);
                    const float* want = column_block(whole, r, b, st[0]);
                    const std::size_t bytes = std::size_t(st[1] - st[0]) * colblock * sizeof(float);
                    EXPECT_EQ(std::memcmp(got, want, bytes), 0)
                        << int(kind) << " points " << st[0] << ".." << st[1] << " block " << b;
                }
            }
        }
    }
}

// The engine's every result is the same whether its columns are stored or
// made on demand, for every taper and both fits, on one thread or several
// (tasks taken in rows), with the scalar kernel or the best one.
TEST(Columns, EngineResultsDoNotDependOnTheLayout)
{
    const series s = uneven(1500, 5u);
    surrogates whole, lazy;
    make_surrogates(s, 37, 12u, 3.0, 2, whole, stored_columns_bytes);
    make_surrogates(s, 37, 12u, 3.0, 2, lazy, 1);
    ASSERT_FALSE(lazy.stored());
    const std::vector<float> periods = {4.0f, 30.0f, 150.0f};
    for (bool weighted : {false, true}) {
        for (int iwin = 0; iwin <= 4; ++iwin) {
            signifconf c;
            c.win.shape = static_cast<taper>(iwin);
            c.win.fit.weighted = weighted;
            c.levels = {0.9, 0.99};
            c.threads = 1;
            std::vector<periodsignif> want(periods.size());
            signif_scan(s, whole, periods, c,
                        [&](std::size_t i, const periodsignif& r) { want[i] = r; });
            for (kernel kern : {kernel::scalar, best_kernel()}) {
                c.kern = kern;
                c.threads = kern == kernel::scalar ? 1 : 5;
                signif_scan(s, lazy, periods, c, [&](std::size_t i, const periodsignif& got) {
                    const periodsignif& w = want[i];
                    const std::string at = "taper " + std::to_string(iwin) +
                                           (weighted ? " weighted" : " tolmarin") + " period " +
                                           std::to_string(i);
                    EXPECT_EQ(w.tested, got.tested) << at;
                    EXPECT_TRUE(same_bits(w.amp, got.amp)) << at;
                    EXPECT_TRUE(same_bits(w.p_value, got.p_value)) << at;
                    EXPECT_TRUE(same_bits(w.threshold, got.threshold)) << at;
                    EXPECT_TRUE(same_bits(w.global, got.global)) << at;
                    EXPECT_TRUE(same_bits(w.surrogate_max, got.surrogate_max)) << at;
                    EXPECT_TRUE(same_bits(w.means, got.means)) << at;
                    EXPECT_TRUE(same_bits(w.mean_threshold, got.mean_threshold)) << at;
                    EXPECT_TRUE(same_bits({w.mean_amp}, {got.mean_amp})) << at;
                });
            }
        }
    }
}

// The memory reckoned before a run follows the layout: the whole matrix up
// to the budget, beyond it checkpoints and each thread's columns, so that a
// million points with 1,000 surrogates need far less than their 4 GB
// matrix, and the estimate of the significance refuses by the same figure.
TEST(Columns, BytesFollowTheLayout)
{
    const double whole = 63.0 * 25000.0 * colblock * 4.0; // K = 1000: 63 blocks
    EXPECT_EQ(columns_bytes(25000, 1000, 15, stored_columns_bytes), whole);
    EXPECT_EQ(columns_bytes(1000000, 0, 15, stored_columns_bytes), 1000000.0 * colblock * 4.0);
    const double big = columns_bytes(1000000, 1000, 15, stored_columns_bytes);
    EXPECT_GT(big, 1000.0 * (1000000.0 / checkpoint_every) * 8.0);
    EXPECT_LT(big, 0.5e9);
    // Forced low, the capacity's columns are made on demand, at the cost of
    // each thread's columns: the reason they are stored there.
    EXPECT_GT(columns_bytes(25000, 1000, 15, 0), whole);
    // The significance's estimate holds the columns as they are kept: below
    // the matrix alone of a million points, and above it by the rest at the
    // capacity.
    const double matrix = 63.0 * 1e6 * colblock * 4.0;
    const double est = signif_bytes(1000000, 1000, 4, 15, 1);
    EXPECT_GT(est, big);
    EXPECT_LT(est, matrix);
    EXPECT_EQ(memory_refusal(est, matrix, 1000, 1000000), "");
    EXPECT_NE(memory_refusal(est, big, 1000, 1000000), "");
    EXPECT_GT(signif_bytes(25000, 1000, 64, 15, 1), whole);
}

} // namespace
