// The significance of the cross analysis: the surrogates' seeds, each
// surrogate pair's coherence over the boxes, and each cell's and each
// period's count and thresholds against the surrogate pairs.
#include <algorithm>
#include <atomic>
#include <cmath>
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

// Block blk's running sums of the four terms over the cells, per column:
// pre holds N + 1 rows of colblock columns of four, row 0 zero.
void running_sums(const periodjob& job, int blk, std::vector<double>& pre)
{
    const crossperiod& r = job.r;
    const std::size_t N = std::size_t(r.n);
    std::fill(pre.begin(), pre.begin() + colblock * 4, 0.0);
    for (std::size_t i = 0; i < N; ++i) {
        double* p0 = pre.data() + i * colblock * 4;
        double* p1 = p0 + colblock * 4;
        const float* z = job.pw.zf.data() + ((std::size_t(blk) * N + i) * colblock) * 4;
        for (int col = 0; col < colblock; ++col) {
            crossterms t;
            if (r.tested[i])
                t = terms_of(z[col * 4], z[col * 4 + 1], z[col * 4 + 2], z[col * 4 + 3]);
            p1[col * 4 + 0] = p0[col * 4 + 0] + t.re;
            p1[col * 4 + 1] = p0[col * 4 + 1] + t.im;
            p1[col * 4 + 2] = p0[col * 4 + 2] + t.pa;
            p1[col * 4 + 3] = p0[col * 4 + 3] + t.pb;
        }
    }
}

// Block blk's coherence at each tested cell from the running sums of its
// box, and each column's sum over the tested cells.
void box_coherence(const periodjob& job, const boxrange& br, int blk,
                   const std::vector<double>& pre)
{
    const crossperiod& r = job.r;
    periodwork& pw = job.pw;
    double mean[colblock] = {};
    for (int i = 0; i < br.n; ++i) {
        if (!r.tested[std::size_t(i)])
            continue;
        const double* p0 = pre.data() + std::size_t(br.lo(i)) * colblock * 4;
        const double* p1 = pre.data() + std::size_t(br.hi(i) + 1) * colblock * 4;
        float* out =
            pw.coh.data() + std::size_t(i) * std::size_t(job.cols) + std::size_t(blk) * colblock;
        for (int col = 0; col < colblock; ++col) {
            crossterms s;
            s.re = p1[col * 4 + 0] - p0[col * 4 + 0];
            s.im = p1[col * 4 + 1] - p0[col * 4 + 1];
            s.pa = p1[col * 4 + 2] - p0[col * 4 + 2];
            s.pb = p1[col * 4 + 3] - p0[col * 4 + 3];
            const double v = coherence_of(s);
            out[col] = std::isnan(v) ? 0.0f : static_cast<float>(v);
            mean[col] += v;
        }
    }
    for (int col = 0; col < colblock; ++col)
        pw.colmean[std::size_t(blk * colblock + col)] = mean[col];
}

} // namespace

void surrogate_coherence(const periodjob& job, const boxrange& br)
{
    // The surrogates: per column, sums over the boxes by running sums in
    // the order of the cells, then each cell's coherence, blocks handed out
    // to the threads.
    const std::size_t N = std::size_t(job.r.n);
    job.pw.coh.resize(N * std::size_t(job.cols));
    job.pw.colmean.assign(std::size_t(job.cols), 0.0);
    std::atomic<int> next{0};
    on_threads(job.threads, [&](int) {
        std::vector<double> pre((N + 1) * colblock * 4);
        for (int blk = next++; blk < job.blocks; blk = next++) {
            running_sums(job, blk, pre);
            box_coherence(job, br, blk, pre);
        }
    });
}

void cell_thresholds(const periodjob& job, const std::vector<int>& rank)
{
    crossperiod& r = job.r;
    const int K = job.K, n = r.n;
    const std::size_t nl = rank.size();
    std::atomic<int> next{0};
    on_threads(job.threads, [&](int) {
        std::vector<double> v(static_cast<std::size_t>(K));
        for (int c0 = next.fetch_add(64); c0 < n; c0 = next.fetch_add(64))
            for (int i = c0; i < std::min(n, c0 + 64); ++i) {
                const std::size_t ii = std::size_t(i);
                if (!r.tested[ii])
                    continue;
                const float* s = job.pw.coh.data() + ii * std::size_t(job.cols) + 1;
                const double d = r.coherence[ii];
                int above = 0;
                for (int k = 0; k < K; ++k) {
                    v[std::size_t(k)] = double(s[k]);
                    above += double(s[k]) >= d ? 1 : 0;
                }
                r.p_value[ii] = double(1 + above) / double(K + 1);
                for (std::size_t l = 0; l < nl; ++l)
                    r.threshold[ii * nl + l] =
                        rank[l] > K ? inf : rth_smallest(v.data(), K, rank[l]);
            }
    });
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
