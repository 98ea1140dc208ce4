// The significance of the cross analysis: the surrogates' seeds, each
// surrogate pair's coherence over the boxes, and each cell's and each
// period's count and thresholds against the surrogate pairs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "coherence/steps.h"

namespace tolmarin {

std::uint64_t series_digest(const series& s)
{
    // FNV-1a over the bits of every time and value.
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&](float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        for (int k = 0; k < 4; ++k) {
            h ^= (u >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    for (std::size_t i = 0; i < s.t.size(); ++i) {
        add(s.t[i]);
        add(i < s.x.size() ? s.x[i] : 0.0f);
    }
    return h;
}

void cross_seeds(const series& a, const series& b, std::uint32_t seed, std::uint32_t& seed_a,
                 std::uint32_t& seed_b)
{
    const std::uint32_t other = seed + 0x80000000u;
    const bool afirst = series_digest(a) <= series_digest(b);
    seed_a = afirst ? seed : other;
    seed_b = afirst ? other : seed;
}

namespace coherence_steps {

namespace {

// The r-th smallest of v[0 .. K-1] (r from 1), v reordered.
double rth_smallest(double* v, int K, int r)
{
    std::nth_element(v, v + (r - 1), v + K);
    return v[r - 1];
}

// Block blk's ring of running sums of the four terms, per column (row i
// holds the sums over the cells before i, row 0 zeros; the ring keeps the
// last rows of the period: row i at i mod pw.rows).
double* ring_of(const periodjob& job, int blk)
{
    return job.pw.ring.data() + std::size_t(blk) * std::size_t(job.pw.rows) * colblock * 4;
}

double* ring_row(const periodjob& job, double* ring, std::size_t i)
{
    return ring + (i % std::size_t(job.pw.rows)) * colblock * 4;
}

// Cell i's terms added to row i of block blk's running sums into row i +
// 1, through the engine's kernel, which forms them lane by lane as
// terms_of does.
void running_sum(const periodjob& job, double* ring, int blk, std::size_t i)
{
    const float* z =
        job.pw.zf.data() + (((std::size_t(job.slot) * std::size_t(job.blocks) + std::size_t(blk)) *
                                 std::size_t(job.step) +
                             i - std::size_t(job.q0)) *
                            colblock) *
                               4;
    job.kt.cross_sums(z, job.r.tested[i] != 0, ring_row(job, ring, i), ring_row(job, ring, i + 1));
}

// Block blk's coherence at tested cell i (of those the step tests, from
// e0) from the running sums of its box, and each column's sum over the
// tested cells, carried on in the cells' order: the kernel forms each as
// coherence_of does.
void box_coherence(const periodjob& job, const boxrange& br, double* ring, int blk, int e0, int i)
{
    periodwork& pw = job.pw;
    float* out = pw.coh.data() + pw.cohoff +
                 (std::size_t(job.slot) * std::size_t(pw.span) + std::size_t(i - e0)) *
                     std::size_t(job.cols) +
                 std::size_t(blk) * colblock;
    job.kt.cross_coherence(ring_row(job, ring, std::size_t(br.lo(i))),
                           ring_row(job, ring, std::size_t(br.hi(i) + 1)), out,
                           pw.colmean.data() + std::size_t(blk) * colblock);
}

} // namespace

void start_coherence(const periodjob& job, int span)
{
    job.pw.span = span;
    // From a cache line's start (a block's colblock floats are a line), so
    // that no line holds two blocks' coherence, which other threads write.
    job.pw.coh.resize(std::size_t(stepslots) * std::size_t(span) * std::size_t(job.cols) + colblock);
    const auto at = reinterpret_cast<std::uintptr_t>(job.pw.coh.data());
    job.pw.cohoff = (64 - at % 64) % 64 / sizeof(float);
    job.pw.colmean.assign(std::size_t(job.cols), 0.0);
}

void block_coherence(const periodjob& job, const boxrange& br, int blk, int e0, int e1)
{
    double* ring = ring_of(job, blk);
    if (job.q0 == 0)
        std::fill(ring, ring + colblock * 4, 0.0);
    // Each cell's box as soon as its last row is in (the cells e0 .. e1-1
    // are those whose boxes end in the step), in the cells' order: the ring
    // need only hold a box's rows, 2 h + 2 of them, and they are near at
    // hand.
    int e = e0;
    for (int i = job.q0; i < job.q1; ++i) {
        running_sum(job, ring, blk, std::size_t(i));
        for (; e < e1 && br.hi(e) <= i; ++e)
            if (job.r.tested[std::size_t(e)])
                box_coherence(job, br, ring, blk, e0, e);
    }
}

namespace {

// A tested cell's thresholds th (one per level, rank[l] the level's rank)
// among the K surrogate pairs' coherences v, and how many of them are at
// least the data's d. As the scan's counts search theirs: each of the first
// maxbands levels in a narrow band around the thread's cell before, where
// one pass counts the values above the band and gathers those inside, and a
// small selection among those gives the exact order statistic; where a band
// misses, every value is searched and the band widens for the next cell.
// The route never changes what is found.
int cell_levels(const periodjob& job, const std::vector<int>& rank, double d, double* th,
                boxscratch& bs)
{
    const int K = job.K;
    double* v = bs.v.data();
    double lo[maxbands], hi[maxbands];
    double* bandv[maxbands];
    int over[maxbands] = {}, in[maxbands] = {};
    int live = 0;
    const std::size_t nb = std::min(rank.size(), std::size_t(maxbands));
    for (std::size_t l = 0; l < nb; ++l) {
        if (rank[l] > K || !bs.have[l])
            continue;
        lo[live] = bs.lo[l];
        hi[live] = bs.hi[l];
        bandv[live] = bs.band[l].data();
        ++live;
    }
    const int above =
        job.kt.counts(v, K, d, bs.column_max.data(), live, lo, hi, over, bandv, in);
    int q = 0;
    for (std::size_t l = 0; l < rank.size(); ++l) {
        if (rank[l] > K) {
            th[l] = inf;
            continue;
        }
        bool found = false;
        if (l < nb && bs.have[l]) {
            // The r-th smallest is the m-th largest.
            const int m = K - rank[l] + 1;
            if (over[q] < m && m <= over[q] + in[q]) {
                const int at = in[q] - (m - over[q]);
                std::nth_element(bandv[q], bandv[q] + at, bandv[q] + in[q]);
                th[l] = bandv[q][at];
                found = true;
                if (in[q] > 64)
                    bs.halfwidth[l] *= 0.5;
            }
            ++q;
        }
        if (!found) {
            if (l < nb)
                bs.halfwidth[l] = std::min(2.0 * bs.halfwidth[l], 0.25);
            th[l] = rth_smallest(v, K, rank[l]);
        }
    }
    for (std::size_t l = 0; l < nb; ++l) {
        bs.have[l] = std::isfinite(th[l]) && th[l] > 0.0;
        bs.lo[l] = th[l] * (1.0 - bs.halfwidth[l]);
        bs.hi[l] = th[l] * (1.0 + bs.halfwidth[l]);
    }
    return above;
}

} // namespace

void cell_thresholds(const periodjob& job, const boxrange& br, const std::vector<int>& rank,
                     int e0, int c0, int c1, boxscratch& bs)
{
    crossperiod& r = job.r;
    const int K = job.K;
    const std::size_t nl = rank.size();
    box_sums(job, br, c0, c1, bs);
    bs.v.resize(std::size_t(K));
    bs.column_max.resize(std::size_t(K));
    for (std::size_t l = 0; l < std::min(nl, std::size_t(maxbands)); ++l)
        bs.band[l].resize(std::size_t(K) + 4);
    double* v = bs.v.data();
    for (int i = c0; i < c1; ++i) {
        const std::size_t ii = std::size_t(i);
        if (!r.tested[ii])
            continue;
        const float* s = job.pw.coh.data() + job.pw.cohoff +
                         (std::size_t(job.slot) * std::size_t(job.pw.span) + std::size_t(i - e0)) *
                             std::size_t(job.cols) +
                         1;
        for (int k = 0; k < K; ++k)
            v[k] = double(s[k]);
        // The data's coherence as data_coherence finds it.
        const int above =
            cell_levels(job, rank, coherence_of(job.pw.sm[ii]), &r.threshold[ii * nl], bs);
        r.p_value[ii] = double(1 + above) / double(K + 1);
    }
}

void mean_threshold(const periodjob& job, const std::vector<int>& rank)
{
    crossperiod& r = job.r;
    const int K = job.K;
    std::vector<double> m(static_cast<std::size_t>(K));
    int above = 0;
    for (int k = 0; k < K; ++k) {
        m[std::size_t(k)] = job.pw.colmean[std::size_t(k + 1)] / double(r.tested_cells);
        above += m[std::size_t(k)] >= r.mean_coherence ? 1 : 0;
    }
    r.mean_p = double(1 + above) / double(K + 1);
    for (std::size_t l = 0; l < rank.size(); ++l)
        r.mean_threshold[l] = rank[l] > K ? inf : rth_smallest(m.data(), K, rank[l]);
}

} // namespace coherence_steps

} // namespace tolmarin
