// The cross's windows by sums that slide from cell to cell. Works in double.
//
// Why the sums serve the cross's windows exactly. At cell tc a series'
// window holds its points with |t - tc| <= L / 2 (L = wfac P, half = L / 2)
// and its taper is laid over the whole width from tc - L / 2, so the taper's
// rate is the same for every window of a period: its weight at a point is a
// sum of functions of the point alone times numbers of the cell alone,
// u(t) = sum_j tau_j(tc) phi_j(t). With C, S the cosine and sine of
// 2 pi t / L: the rectangular taper phi = (1), the raised cosine (1, C, S)
// with tau = (1/2, cos(2 pi tc / L) / 2, sin(2 pi tc / L) / 2) (the cosine of
// a difference of angles), the three-term cosine adds the double rate
// (C^2 - S^2, 2 S C), and the parabola is a polynomial in the position,
// (1, s, s^2) with s = (t - tref) / half from a reference time of the cells.
// Either fit's a and b are linear in the window's sums of x u, x u cos and
// x u sin (and x alone for tolmarin's fit), the coefficients of a window
// (crosswin::ka, kb, ma, mb) formed once per window from its data-free sums;
// so a and b are sums over q of the fit's ka_q (kb_q) times the taper's
// sums, sum_j tau_j times the sums of x phi_j {1, cos, sin}_q over the
// window's points (less ma (mb) times the plain sum of the values), which gain the points
// coming in and lose those leaving as the cells move on (the engine's
// expansion kernel, its entry expand_ab, which gives the same bits in every
// instruction set). The triangle (two halves) takes the product.
//
// How far they may drift from the direct product, and why. Each sum is a
// running total: after n moves its error is at most about n ulp of the
// largest partial sum it held, where the product's is about M ulp of its
// terms (M the window's points). The sums start again with each chunk of
// cells that a thread takes (chunkcells, 128 cells), so n is at most the
// first window's points plus those that come in and leave over 128 cells,
// a few times M; and each column is taken less its value at the chunk's
// first point (the kernel's v = x - x[0]), which leaves a and b as they
// are (either fit's functionals add up to 0) and keeps the partial sums of
// the order of the values' spread, whatever their mean. The table's rows
// are products of numbers of size at most 1 (|s| <= 1 + 64 dt / half for the
// parabola, the reference at the chunk's middle cell). What remains is the
// cancellation of the centred sums (Xuc - cbar Xu, det), the same as the
// product's functionals have, which the window's tests bound (its points
// go round the cycle). The accuracy test (tests/coherence) holds the
// sliding coefficients to 1e-9 of the largest of the product's for every
// served taper and both fits on a series far from zero mean; measured
// about 1e-13.
//
// The data (block 0's first column) keep the product's chain of fused
// multiply-adds over their functionals, in the kernels' order, so that
// the table's data columns are the product's bits.
#include <algorithm>
#include <cmath>

#include "analysis/taper.h"
#include "coherence/steps.h"
#include "elem/dturn.h"

namespace tolmarin::coherence_steps {

namespace {

// The taper's functions of a point (phi, J of them).
int terms_of(taper shape)
{
    switch (shape) {
    case taper::rect:
        return 1;
    case taper::hann:
    case taper::parabolic:
        return 3;
    case taper::three_term:
        return 5;
    default:
        return 0;
    }
}

// cos and sin of 2 pi v, by the fraction of a turn (as windows.cpp's).
void sincos_turns(double v, double& sn, double& cs)
{
    double f = v - std::floor(v);
    if (!(f >= 0.0 && f < 1.0))
        f = 0.0;
    dsincos_turn(f, sn, cs);
}

// phi_j of point k at time t.
void point_terms(taper shape, const pointtrig& pt, std::size_t k, double s, double* phi)
{
    phi[0] = 1.0;
    if (shape == taper::parabolic) {
        phi[1] = s;
        phi[2] = s * s;
        return;
    }
    if (shape == taper::rect)
        return;
    const double C = pt.hc[k], S = pt.hs[k];
    phi[1] = C;
    phi[2] = S;
    if (shape == taper::three_term) {
        phi[3] = C * C - S * S;
        phi[4] = 2.0 * S * C;
    }
}

// tau_j of the cell at tc (sc its position (tc - tref) / half).
void cell_terms(taper shape, double tc, double half, double sc, double* tau)
{
    tau[0] = 1.0;
    if (shape == taper::rect)
        return;
    if (shape == taper::parabolic) {
        tau[0] = 1.0 - sc * sc;
        tau[1] = 2.0 * sc;
        tau[2] = -1.0;
        return;
    }
    double sn = 0.0, cs = 1.0;
    sincos_turns(tc / (2.0 * half), sn, cs);
    if (shape == taper::hann) {
        tau[0] = 0.5;
        tau[1] = 0.5 * cs;
        tau[2] = 0.5 * sn;
        return;
    }
    tau[0] = double(nut0);
    tau[1] = double(nut1) * cs;
    tau[2] = double(nut1) * sn;
    tau[3] = double(nut2) * (cs * cs - sn * sn);
    tau[4] = double(nut2) * (2.0 * sn * cs);
}

// The row of phi_j {1, cos, sin}_q in the expansion kernel's order: the
// three of phi_0 first, then each pair of functions' six rows, two of each
// q in turn (kernel_expand.h's each_row).
int row_of(int j, int q)
{
    return j == 0 ? q : 3 + 6 * ((j - 1) / 2) + 2 * q + (j - 1) % 2;
}

// The table of the points p0 .. p1-1 (R = 3 J a point: phi_j {1, cos,
// sin}, row_of).
void make_table(const periodjob& job, int x, int p0, int p1, double tref, slidescratch& s)
{
    const series& sr = x == 0 ? job.a : job.b;
    const pointtrig& pt = x == 0 ? job.pw.ta : job.pw.tb;
    const taper shape = job.c.win.shape;
    const int J = terms_of(shape), R = 3 * J;
    s.T.resize(std::size_t(std::max(0, p1 - p0)) * std::size_t(R));
    double phi[5];
    for (int p = p0; p < p1; ++p) {
        const std::size_t k = std::size_t(p);
        point_terms(shape, pt, k, (double(sr.t[k]) - tref) / job.half, phi);
        double* t = s.T.data() + std::size_t(p - p0) * std::size_t(R);
        for (int j = 0; j < J; ++j) {
            t[row_of(j, 0)] = phi[j];
            t[row_of(j, 1)] = phi[j] * pt.c[k];
            t[row_of(j, 2)] = phi[j] * pt.s[k];
        }
    }
}

// The steps that move the sums from cell to cell (at most one point leaves
// a step: a cell whose window loses several takes untested steps before
// its own), each tested window's coefficients (the taper's tau_j of each
// row, the fit's solution of each q and the mean's), and each cell's step.
void make_steps(const periodjob& job, int c0, int n, int x, double tref, slidescratch& s)
{
    const taper shape = job.c.win.shape;
    const int R = 3 * terms_of(shape);
    const int p0 = s.w[x][0].first;
    s.steps.clear();
    s.at.assign(std::size_t(n), -1);
    int lo = 0, hi = 0; // the points in the sums, from p0
    for (int j = 0; j < n; ++j) {
        const crosswin& w = s.w[x][std::size_t(j)];
        const int f = w.first - p0, e = w.last + 1 - p0;
        const int from = std::max(hi, f), to = std::max(e, from);
        const int out = std::min(f, hi);
        expandstep z{.from = from, .to = to, .leave = lo < out ? lo : -1};
        for (int q = lo + 1; q < out; ++q) {
            s.steps.push_back(z);
            z = expandstep{.from = to, .to = to, .leave = q};
        }
        lo = std::max(lo, f);
        hi = to;
        z.tested = w.tested && job.r.tested[std::size_t(c0 + j)];
        z.offset = false;
        s.at[std::size_t(j)] = int(s.steps.size());
        s.steps.push_back(z);
    }
    s.al.resize(std::size_t(R) * std::size_t(n));
    double tau[5];
    for (int j = 0; j < n; ++j) {
        expandstep& z = s.steps[std::size_t(s.at[std::size_t(j)])];
        if (!z.tested)
            continue;
        const crosswin& w = s.w[x][std::size_t(j)];
        const double tc = job.g.t0 + double(job.r.first + c0 + j) * job.g.dt;
        cell_terms(shape, tc, job.half, (tc - tref) / job.half, tau);
        double* gamma = s.al.data() + std::size_t(R) * std::size_t(j);
        for (int r = 0; r < R / 3; ++r)
            for (int q = 0; q < 3; ++q)
                gamma[row_of(r, q)] = tau[r];
        std::copy(w.ka, w.ka + 3, z.A);
        std::copy(w.kb, w.kb + 3, z.B);
        z.mA = w.ma;
        z.mB = w.mb;
        z.gamma = gamma;
    }
}

} // namespace

void slide_plan(const periodjob& job, int c0, int n, int x, slidescratch& s)
{
    const int p0 = s.w[x][0].first, p1 = s.w[x][std::size_t(n - 1)].last + 1;
    const double tref = job.g.t0 + double(job.r.first + c0 + n / 2) * job.g.dt;
    make_table(job, x, p0, p1, tref, s);
    make_steps(job, c0, n, x, tref, s);
    s.out.resize(s.steps.size() * 2 * colblock);
}

void slide_block(const periodjob& job, int x, int blk, slidescratch& s)
{
    const int R = 3 * terms_of(job.c.win.shape);
    const surrogates& su = x == 0 ? job.sa : job.sb;
    s.st.assign(std::size_t(R) * colblock, 0.0);
    job.kt.expand_ab(column_block(su, job.pw.cols[job.slot][x], blk, s.w[x][0].first), s.T.data(),
                     R, s.steps.data(), int(s.steps.size()), s.st.data(), s.out.data());
}

namespace {

// Series x's surrogate coefficients at the n cells from c0, block by
// block, the first column of block 0 the data's.
void slide_series(const periodjob& job, int c0, int n, int x, slidescratch& s)
{
    if (s.w[x][std::size_t(n - 1)].last + 1 <= s.w[x][0].first)
        return;
    slide_plan(job, c0, n, x, s);
    for (int blk = 0; blk < job.blocks; ++blk) {
        slide_block(job, x, blk, s);
        for (int j = 0; j < n; ++j) {
            const std::size_t h = std::size_t(s.at[std::size_t(j)]);
            if (!s.steps[h].tested)
                continue;
            double* o = s.out.data() + h * 2 * colblock;
            if (blk == 0) {
                o[0] = job.pw.zd[std::size_t(c0 + j) * 4 + 2 * std::size_t(x)];
                o[colblock] = job.pw.zd[std::size_t(c0 + j) * 4 + 2 * std::size_t(x) + 1];
            }
            store_surrogates(job, c0 + j, x, blk, o);
        }
    }
}

} // namespace

bool slides(taper shape)
{
    return terms_of(shape) > 0;
}

void slide_cells(const periodjob& job, int c0, int c1, slidescratch& s)
{
    const int n = c1 - c0;
    if (n <= 0)
        return;
    bool any[2] = {false, false};
    for (int x = 0; x < 2; ++x)
        s.w[x].resize(std::size_t(n));
    for (int j = 0; j < n; ++j) {
        cell_pair(job, c0 + j, s.cur[0], s.cur[1]);
        const bool both = job.r.tested[std::size_t(c0 + j)] != 0;
        for (int x = 0; x < 2; ++x) {
            const crosswin& w = s.cur[x];
            if (w.tested) {
                const float* x0 =
                    column_block(x == 0 ? job.sa : job.sb, job.pw.cols[job.slot][x], 0, w.first);
                // The product of block 0, of whose columns the first is the
                // data's: the kernels' chains of multiply-adds, so the
                // product's bits whatever the route.
                double v[2 * colblock];
                job.kt.product(w.fa.data(), w.fb.data(), static_cast<int>(w.fa.size()), x0, v);
                store_data(job, c0 + j, x, v[0], v[colblock]);
                any[x] = any[x] || both;
            }
            // What the sums need of the window, not its functionals.
            crosswin& k = s.w[x][std::size_t(j)];
            k.first = w.first;
            k.last = w.last;
            k.why = w.why;
            k.tested = w.tested;
            std::copy(w.ka, w.ka + 3, k.ka);
            std::copy(w.kb, w.kb + 3, k.kb);
            k.ma = w.ma;
            k.mb = w.mb;
        }
    }
    for (int x = 0; x < 2; ++x)
        if (job.K > 0 && any[x])
            slide_series(job, c0, n, x, s);
}

} // namespace tolmarin::coherence_steps
