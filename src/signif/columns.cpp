// The data and its surrogates as the engine's columns, made on threads:
// stored whole, or, beyond the budget, their checkpoints, from which the
// columns a task reads are made again.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "signif/surrogate.h"
#include "signif/task.h"

namespace tolmarin {

std::size_t columns_budget()
{
    const char* e = std::getenv("TOLMARIN_COLUMN_BYTES");
    // An empty variable counts as unset.
    if (e == nullptr || *e == '\0')
        return stored_columns_bytes;
    std::size_t v = 0;
    const char* end = e + std::strlen(e);
    const auto r = std::from_chars(e, end, v);
    // The whole text must be a number that fits: 1e9 stops at the e and falls back to
    // stored_columns_bytes, as does an overflow. A plain 0 is accepted and sends every run with
    // surrogates to checkpoints.
    return r.ec == std::errc() && r.ptr == end ? v : stored_columns_bytes;
}

double columns_bytes(std::size_t n, int K, int threads, std::size_t budget)
{
    // The data take a column beside the K surrogates, and the count is rounded up to whole blocks:
    // K = colblock gives two.
    const double blocks = double((K + 1 + colblock - 1) / colblock);
    // This size and the test below repeat those of make_surrogates and must change with them, or
    // the estimate would describe the other way of holding the columns. Doubles keep the product
    // from overflowing.
    const double whole = blocks * double(n) * colblock * 4.0;
    if (K == 0 || whole <= double(budget))
        return whole;
    const double marks = std::ceil(double(n) / checkpoint_every);
    const double thread = std::max(double(n) * 8.0, made_columns_bytes);
    // Each surrogate keeps its checkpoints and one rescaling factor as doubles, the data are held
    // once in 4 bytes a value, and each thread has its own working room.
    return double(K) * (marks + 1.0) * 8.0 + double(n) * 4.0 +
           double(std::max(1, threads)) * thread;
}

void make_surrogates(const series& s, int K, std::uint32_t seed, double tau, int threads,
                     surrogates& out, std::size_t budget)
{
    nullmodel m;
    make_null(s, tau, null_kind::ar1, m);
    make_surrogates(s, m, K, seed, threads, out, budget);
}

namespace {

// The columns stored whole. A thread fills whole blocks, so that no two
// threads write the same cache line. Each surrogate is made and rescaled in
// double, then rounded once as it is stored.
void store_columns(const series& s, const nullmodel& m, int threads, surrogates& out)
{
    const std::size_t n = std::size_t(out.n);
    // Every value is written below, the zeros of the last block's unused
    // columns too.
    out.v.resize(std::size_t(out.blocks) * n * colblock);
    // The threads draw block numbers from this counter, so each block is written by one thread and
    // no lock is needed.
    std::atomic<int> next{0};
    on_threads(std::max(1, threads), [&](int) {
        std::vector<double> x(n);
        for (int b = next++; b < out.blocks; b = next++) {
            float* block = out.v.data() + std::size_t(b) * n * colblock;
            for (int c = 0; c < colblock; ++c) {
                // Column 0 is the data, 1 to K are the surrogates, and the rest of the last block
                // is zeros.
                const int k = b * colblock + c;
                if (k > out.K)
                    std::fill(x.begin(), x.end(), 0.0);
                else if (k == 0)
                    std::copy(s.x.begin(), s.x.end(), x.begin());
                else
                    make_surrogate(m, out.seed, static_cast<std::uint32_t>(k), x.data());
                // The columns of a block are interleaved: the colblock values of one point lie
                // side by side.
                for (std::size_t i = 0; i < n; ++i)
                    block[i * colblock + std::size_t(c)] = static_cast<float>(x[i]);
            }
        }
    });
}

// The first pass of columns made on demand: each surrogate whole in double,
// once, for its rescaling factor and its process at the checkpoints.
void mark_columns(const series& s, const nullmodel& m, int threads, surrogates& out)
{
    auto z = std::make_shared<lazycolumns>();
    z->m = m;
    z->seed = out.seed;
    z->every = checkpoint_every;
    // The number of checkpoints is rounded up, so a last stretch shorter than checkpoint_every has
    // one too.
    const std::size_t n = std::size_t(out.n), nc = (n + checkpoint_every - 1) / checkpoint_every;
    z->checkpoints = nc;
    z->data.assign(s.x.begin(), s.x.end());
    z->factor.assign(std::size_t(out.K), 1.0);
    z->state.assign(std::size_t(out.K) * nc, 0.0);
    // Counting starts at 1 because column 0, the data, is copied whole above and needs no
    // checkpoints.
    std::atomic<int> next{1};
    on_threads(std::max(1, threads), [&](int) {
        std::vector<double> x(n);
        for (int k = next++; k <= out.K; k = next++) {
            // The states are taken from the process before rescaling; the factor is kept apart and
            // handed over with them when a stretch is made again.
            make_unscaled(m, out.seed, static_cast<std::uint32_t>(k), x.data());
            z->factor[std::size_t(k - 1)] = rescale_factor(m, x.data());
            double* st = z->state.data() + std::size_t(k - 1) * nc;
            // Checkpoint q holds the value of the point just before q * checkpoint_every, from
            // which the process goes on. Checkpoint 0 has no point before it and keeps its 0.
            for (std::size_t q = 1; q < nc; ++q)
                st[q] = x[q * checkpoint_every - 1];
        }
    });
    out.made = std::move(z);
}

} // namespace

void make_surrogates(const series& s, const nullmodel& m, int K, std::uint32_t seed,
                     int threads, surrogates& out, std::size_t budget)
{
    out.n = npoints(s);
    out.K = K;
    out.blocks = (K + 1 + colblock - 1) / colblock;
    out.seed = seed;
    out.tau = m.tau;
    out.sd = m.sd;
    // Both forms are dropped first, so that an object used again does not keep the columns of an
    // earlier call beside the new ones.
    out.v.clear();
    out.made.reset();
    const double whole = double(out.blocks) * double(out.n) * colblock * 4.0;
    // Without surrogates there is only the data's block, which is stored whatever the budget.
    if (K == 0 || whole <= double(budget))
        store_columns(s, m, threads, out);
    else
        mark_columns(s, m, threads, out);
}

void size_columns(const surrogates& sur, int b0, int nb, int from, int to, colrange& r)
{
    // With stored columns r is left untouched, so its fields mean nothing then.
    if (sur.stored())
        return;
    r.from = from;
    r.len = to - from;
    r.b0 = b0;
    r.nb = nb;
    // Resizing may leave values of an earlier range in place; they are valid only once
    // fill_columns has run for each block.
    r.v.resize(std::size_t(nb) * std::size_t(r.len) * colblock);
}

void fill_columns(const surrogates& sur, int b, colrange& r)
{
    // r must have been sized by size_columns for a range of blocks that includes b. An empty range
    // returns before any checkpoint is looked up.
    if (sur.stored() || r.len <= 0)
        return;
    const lazycolumns& z = *sur.made;
    const std::size_t len = std::size_t(r.len), from = std::size_t(r.from);
    // The last checkpoint at or before the range: with from = 2 * every + 5 it is 2, and the
    // process restarts at point 2 * every, five points early.
    const int mark = r.from / z.every;
    float* block = r.v.data() + std::size_t(b - r.b0) * len * colblock;
    for (int c = 0; c < colblock; ++c) {
        const int k = b * colblock + c;
        float* col = block + c;
        if (k > sur.K) {
            for (std::size_t i = 0; i < len; ++i)
                col[i * colblock] = 0.0f;
        } else if (k == 0) {
            for (std::size_t i = 0; i < len; ++i)
                col[i * colblock] = z.data[from + i];
        } else {
            // Surrogates are numbered from 1, their factors and rows of checkpoints from 0.
            const std::size_t q = std::size_t(k - 1);
            // The stride colblock puts the values into this column's places among the interleaved
            // ones.
            surrogate_stretch(z.m, z.seed, static_cast<std::uint32_t>(k), mark * z.every,
                              z.state[q * z.checkpoints + std::size_t(mark)], r.from,
                              r.from + r.len, z.factor[q], col, colblock);
        }
    }
}

void make_columns(const surrogates& sur, int b0, int nb, int from, int to, colrange& r)
{
    size_columns(sur, b0, nb, from, to, r);
    // The blocks fill separate parts of r.v, so their order does not matter; with stored columns
    // the loop ends before its first step.
    for (int b = b0; b < b0 + nb && !sur.stored(); ++b)
        fill_columns(sur, b, r);
}

} // namespace tolmarin
