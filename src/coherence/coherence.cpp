// Coherence and phase difference of two series, period by period: the
// cells of a period, the products of both series' windows with the data and
// surrogate columns, then the smoothing (smoothing.cpp) and the counts
// against the surrogates (significance.cpp) in turn.
#include "coherence/coherence.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "coherence/steps.h"
#include "signif/kernels.h"

namespace tolmarin {

namespace coherence_steps {

namespace {

// The product of a window's functionals with a block of columns, by the
// engine's kernel of the cross.
inline void product(const signifkernels& kt, const crosswin& w, const float* x, double* out)
{
    kt.product(w.fa.data(), w.fb.data(), w.last - w.first + 1, x, out);
}

// The cells: the grid's times whose windows lie inside both series; the
// record's columns sized for them.
void init_period(float period, const crossgrid& g, const crossconf& c, int K, double half,
                 crossperiod& r)
{
    const std::size_t nl = c.levels.size();
    r = crossperiod{};
    r.period = period;
    int first = -1, n = 0;
    for (int i = 0; i < g.n; ++i) {
        const double tc = g.t0 + double(i) * g.dt;
        if (tc - half >= g.lo && tc + half <= g.hi) {
            if (first < 0)
                first = i;
            ++n;
        }
    }
    r.first = std::max(first, 0);
    r.n = n;
    const std::size_t N = std::size_t(n);
    r.tested.assign(N, 0);
    for (auto* v :
         {&r.coherence, &r.phase, &r.lag, &r.phase_ci, &r.amp_a, &r.phase_a, &r.amp_b, &r.phase_b})
        v->assign(N, nan);
    r.why_a.assign(N, skip::none);
    r.why_b.assign(N, skip::none);
    r.box.assign(N, 0);
    if (K > 0) {
        r.p_value.assign(N, nan);
        r.threshold.assign(N * nl, nan);
        r.mean_threshold.assign(nl, nan);
    }
}

// A thread's windows and products of two neighbouring cells.
struct pairscratch {
    crosswin w[2][2]; // [cell of the two][series]
    std::vector<double> pad[2];
    double v[2][2][2 * colblock];
};

} // namespace

void cell_pair(const periodjob& job, int cc, crosswin& wa, crosswin& wb)
{
    crossperiod& r = job.r;
    const std::size_t c = std::size_t(cc);
    const double tc = job.g.t0 + double(r.first + cc) * job.g.dt;
    make_window(job.kt, job.a, job.pw.ta, tc, job.half, job.period, job.c, wa);
    make_window(job.kt, job.b, job.pw.tb, tc, job.half, job.period, job.c, wb);
    r.why_a[c] = wa.why;
    r.why_b[c] = wb.why;
    r.tested[c] = wa.tested && wb.tested ? 1 : 0;
}

namespace {

// The windows of both series at cells ci and ci + 1 (m of them, one or
// two), their reasons and whether both were tested; nblk[j] the blocks of
// columns cell j needs.
void cell_windows(const periodjob& job, int ci, int m, pairscratch& s, int nblk[2])
{
    for (int j = 0; j < m; ++j) {
        cell_pair(job, ci + j, s.w[j][0], s.w[j][1]);
        nblk[j] = job.r.tested[std::size_t(ci + j)] && job.K > 0 ? job.blocks : 1;
    }
}

// Two windows of one series as the pair kernel takes them.
struct pairplan {
    bool pair = false;
    const double *fa0 = nullptr, *fb0 = nullptr;
    const double *fa1 = nullptr, *fb1 = nullptr;
    int nw0 = 0, nw1 = 0, from = 0;
};

// Two windows of one series as a pair: the second starts one point after
// the first once leading zeros (exact in the chain of multiply-adds) fill
// the difference.
pairplan plan_pair(bool wide, crosswin& w0, crosswin* w1, std::vector<double> (&pad)[2])
{
    pairplan pp;
    const int d = w1 ? w1->first - w0.first : -1;
    pp.pair =
        wide && w1 && w0.tested && w1->tested && (d >= 1 || (d == 0 && w0.first >= 1)) && d <= 16;
    pp.fa0 = w0.fa.data();
    pp.fb0 = w0.fb.data();
    pp.nw0 = w0.last - w0.first + 1;
    pp.from = w0.first;
    if (!pp.pair)
        return pp;
    const int lead = d == 0 ? 1 : d - 1;
    crosswin& p = d == 0 ? w0 : *w1;
    const int np = p.last - p.first + 1;
    for (int q = 0; q < 2; ++q) {
        pad[q].assign(std::size_t(lead), 0.0);
        const std::vector<double>& f = q == 0 ? p.fa : p.fb;
        pad[q].insert(pad[q].end(), f.begin(), f.end());
    }
    if (d == 0) {
        pp.fa0 = pad[0].data();
        pp.fb0 = pad[1].data();
        pp.nw0 = np + 1;
        pp.from = w0.first - 1;
        pp.fa1 = w1->fa.data();
        pp.fb1 = w1->fb.data();
        pp.nw1 = w1->last - w1->first + 1;
    } else {
        pp.fa1 = pad[0].data();
        pp.fb1 = pad[1].data();
        pp.nw1 = np + lead;
    }
    return pp;
}

} // namespace

void store_data(const periodjob& job, int cc, int x, double a, double b)
{
    crossperiod& r = job.r;
    const std::size_t c = std::size_t(cc);
    job.pw.zd[c * 4 + 2 * std::size_t(x)] = a;
    job.pw.zd[c * 4 + 2 * std::size_t(x) + 1] = b;
    (x == 0 ? r.amp_a : r.amp_b)[c] = std::sqrt(a * a + b * b);
    (x == 0 ? r.phase_a : r.phase_b)[c] = phase_of(a, b);
}

void store_surrogates(const periodjob& job, int cc, int x, int blk, const double* o)
{
    const std::size_t row = (std::size_t(job.slot) * std::size_t(job.blocks) + std::size_t(blk)) *
                                std::size_t(job.step) +
                            std::size_t(cc) - std::size_t(job.q0);
    float* z = job.pw.zf.data() + (row * 4 + 2 * std::size_t(x)) * colblock;
    for (int q = 0; q < 2 * colblock; ++q)
        z[q] = static_cast<float>(o[q]);
}

namespace {

// Block blk's products of series x's windows at the m cells from ci: the
// data's coefficients, amplitude and phase from block 0, the surrogates'
// coefficients in single precision for the tested cells.
void store_products(const periodjob& job, int ci, int m, int x, int blk, const int need[2],
                    const pairscratch& s)
{
    for (int j = 0; j < m; ++j) {
        if (blk >= need[j])
            continue;
        const double* o = s.v[j][x];
        if (blk == 0)
            store_data(job, ci + j, x, o[0], o[colblock]);
        if (job.K > 0 && job.r.tested[std::size_t(ci + j)])
            store_surrogates(job, ci + j, x, blk, o);
    }
}

// The products of series x's windows at the m cells from ci with every
// block of columns they need, a pair of windows at once where it can.
void series_products(const periodjob& job, int ci, int m, int x, const int nblk[2], pairscratch& s)
{
    const surrogates& su = x == 0 ? job.sa : job.sb;
    crosswin& w0 = s.w[0][x];
    crosswin* w1 = m == 2 ? &s.w[1][x] : nullptr;
    const pairplan pp = plan_pair(job.wide, w0, w1, s.pad);
    const int need[2] = {w0.tested ? nblk[0] : 0, w1 && w1->tested ? nblk[1] : 0};
    const colrange& cr = job.pw.cols[job.slot][x];
    for (int blk = 0; blk < std::max(need[0], need[1]); ++blk) {
        if (pp.pair && blk < need[0] && blk < need[1]) {
            job.kt.product_pair(pp.fa0, pp.fb0, pp.nw0, pp.fa1, pp.fb1, pp.nw1,
                                column_block(su, cr, blk, pp.from), s.v[0][x], s.v[1][x]);
        } else {
            if (blk < need[0])
                product(job.kt, w0, column_block(su, cr, blk, w0.first), s.v[0][x]);
            if (blk < need[1])
                product(job.kt, *w1, column_block(su, cr, blk, w1->first), s.v[1][x]);
        }
        store_products(job, ci, m, x, blk, need, s);
    }
}

// Series x's columns for the step's cells when they are made on demand,
// sized: the points within half of their times, and two more each side for
// the pair kernel's leading point.
void size_step(const periodjob& job, int x)
{
    const surrogates& su = x == 0 ? job.sa : job.sb;
    if (su.stored())
        return;
    const series& sr = x == 0 ? job.a : job.b;
    const double lo = job.g.t0 + double(job.r.first + job.q0) * job.g.dt - job.half;
    const double hi = job.g.t0 + double(job.r.first + job.q1 - 1) * job.g.dt + job.half;
    auto at = [&sr](double t) {
        return static_cast<int>(std::lower_bound(sr.t.begin(), sr.t.end(), t,
                                                 [](float u, double v) { return double(u) < v; }) -
                                sr.t.begin());
    };
    const int from = std::max(0, at(lo) - 2), to = std::max(from, std::min(su.n, at(hi) + 2));
    size_columns(su, 0, su.blocks, from, to, job.pw.cols[job.slot][x]);
}

// The windows of both series at the cells c0 .. c1-1, and their products
// with every column, taken two at a time, so that the neighbouring windows
// of a series read their columns once.
void chunk_products(const periodjob& job, int c0, int c1, pairscratch& s, slidescratch& ss)
{
    if (job.c.slide && slides(job.c.win.shape)) {
        slide_cells(job, c0, c1, ss);
        return;
    }
    for (int ci = c0; ci < c1; ci += 2) {
        const int m = std::min(2, c1 - ci);
        int nblk[2] = {0, 0};
        cell_windows(job, ci, m, s, nblk);
        for (int x = 0; x < 2; ++x)
            series_products(job, ci, m, x, nblk, s);
    }
}

// The cells' steps on the threads (run_steps): the windows and products,
// then the surrogates' running sums and coherence of the cells whose boxes
// each step completes, then those cells' data sums, p-values and
// thresholds, the levels' ranks given.
template <class JobOf>
void run_cells(const JobOf& job_of, const periodjob& whole, const boxrange& br,
               const std::vector<int>& rank)
{
    const int n = whole.r.n, step = whole.step;
    stepplan sp{.n = n,
                .step = step,
                .steps = (n + step - 1) / step,
                .blocks = whole.blocks,
                .threads = whole.threads,
                .fill = !whole.sa.stored() || !whole.sb.stored(),
                .coherence = whole.K > 0,
                .tests = std::vector<int>(std::size_t((n + step - 1) / step) + 1, 0)};
    // Each step's cells whose boxes it completes: of at most span cells.
    std::vector<int>& e = sp.tests;
    int span = 0;
    for (int s = 0; s < sp.steps; ++s) {
        const int q1 = std::min(n, (s + 1) * step);
        e[std::size_t(s) + 1] = q1 == n ? n : std::max(e[std::size_t(s)], q1 - br.h);
        span = std::max(span, e[std::size_t(s) + 1] - e[std::size_t(s)]);
    }
    std::vector<pairscratch> scratch(std::size_t(sp.threads));
    std::vector<boxscratch> bscratch(std::size_t(sp.threads));
    std::vector<slidescratch> slide(std::size_t(sp.threads));
    stepwork w;
    w.size = [&](int s) {
        for (int x = 0; x < 2; ++x)
            size_step(job_of(s), x);
    };
    w.fill = [&](int s, int x, int blk) {
        const periodjob job = job_of(s);
        fill_columns(x == 0 ? job.sa : job.sb, blk, job.pw.cols[job.slot][x]);
    };
    w.products = [&](int s, int c0, int c1, int t) {
        chunk_products(job_of(s), c0, c1, scratch[std::size_t(t)], slide[std::size_t(t)]);
    };
    w.coherence = [&](int s, int blk) {
        block_coherence(job_of(s), br, blk, e[std::size_t(s)], e[std::size_t(s) + 1]);
    };
    w.thresholds = [&](int s, int c0, int c1, int t) {
        cell_thresholds(job_of(s), br, rank, e[std::size_t(s)], c0, c1,
                        bscratch[std::size_t(t)]);
    };
    if (sp.coherence)
        start_coherence(whole, span);
    run_steps(sp, w);
}

void one_period(const series& a, const series& b, const surrogates& sa, const surrogates& sb,
                float period, const crossgrid& g, const crossconf& c, periodwork& pw,
                crossperiod& r)
{
    const int K = sa.K;
    const int blocks = K > 0 ? sa.blocks : 1;
    const std::size_t nl = c.levels.size();
    const double half = double(c.win.wfac) * double(period) * 0.5;
    const double smooth = std::isnan(c.smooth) ? double(c.win.wfac) : c.smooth;
    init_period(period, g, c, K, half, r);
    const int n = r.n;
    if (n == 0)
        return;
    const std::size_t N = std::size_t(n);

    // The engine's kernels, chosen once; two windows at a time where its
    // vectors hold both windows' chains (AVX-512).
    const signifkernels& kt = signif_kernels(c.kern);
    const bool wide = kt.product_pair != nullptr;
    make_trig(a, period, half, pw.ta);
    make_trig(b, period, half, pw.tb);
    pw.zd.assign(N * 4, 0.0);
    // The boxes: the tested cells within h of each cell.
    const boxrange br{smooth_halfcount(smooth, period, g.dt), n};
    const int step = std::min(n, (std::max(1, c.step_cells) + chunkcells - 1) / chunkcells * chunkcells);
    if (K > 0) {
        pw.zf.resize(std::size_t(stepslots) * std::size_t(blocks) * std::size_t(step) * colblock * 4);
        pw.rows = static_cast<int>(std::min<long long>(n + 1, 2LL * br.h + 2));
        pw.ring.resize(std::size_t(blocks) * std::size_t(pw.rows) * colblock * 4);
    }
    auto job_of = [&](int s) {
        return periodjob{.a = a,
                         .b = b,
                         .sa = sa,
                         .sb = sb,
                         .period = period,
                         .g = g,
                         .c = c,
                         .K = K,
                         .blocks = blocks,
                         .cols = blocks * colblock,
                         .threads = std::max(1, c.threads),
                         .half = half,
                         .wide = wide,
                         .kt = kt,
                         .pw = pw,
                         .r = r,
                         .q0 = s * step,
                         .q1 = std::min(n, (s + 1) * step),
                         .step = step,
                         .slot = s % stepslots};
    };
    const periodjob job = job_of(0);
    // With surrogates each tested cell's count and thresholds over its K
    // surrogate pairs are found in the step that completes its box.
    std::vector<int> rank(nl);
    for (std::size_t l = 0; l < nl && K > 0; ++l)
        rank[l] = threshold_rank(c.levels[l], K);
    pw.sm.assign(N, crossterms{});
    run_cells(job_of, job, br, rank);
    if (K == 0)
        smooth_data(job, br);
    box_counts(br, r);
    neffs ne;
    make_neffs(c.win.shape, 2.0 * half, g.dt, std::min(br.h, n), ne);
    data_coherence(job, ne);
    if (K > 0 && r.tested_cells > 0)
        mean_threshold(job, rank);
}

} // namespace

} // namespace coherence_steps

void cross_scan(const series& a, const series& b, const surrogates& sa, const surrogates& sb,
                const std::vector<float>& periods, const crossgrid& g, const crossconf& c,
                const std::function<void(std::size_t, const crossperiod&)>& done)
{
    coherence_steps::periodwork pw;
    crossperiod r;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        coherence_steps::one_period(a, b, sa, sb, periods[i], g, c, pw, r);
        done(i, r);
    }
}

} // namespace tolmarin
