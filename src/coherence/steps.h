// The parts of one period's cross analysis that its files share: the
// threads, each series' windows at a cell (windows.cpp), a cell's sums and
// coherence and the boxes they are smoothed over (smoothing.cpp), the phase
// interval's half-width (phaseci.cpp), the working memory of a period and
// the steps that coherence.cpp's one_period runs in turn, the counts against
// the surrogates among them (significance.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "coherence/coherence.h"
#include "signif/kernels.h"

namespace tolmarin::coherence_steps {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

// Cells that a thread takes at a time (stepper.cpp), from a multiple of it:
// the sliding sums start again with each (sliding.cpp), so their start does
// not depend on the steps or the threads.
inline constexpr int chunkcells = 128;

// Steps in flight at most, each with its own slot of buffers (slot s % this).
inline constexpr int stepslots = 3;

// Runs job(t) for t = 0 .. threads-1 on as many threads, the first on the
// calling one; the first exception thrown by a job is thrown again once all
// have ended.
template <class F>
void on_threads(int threads, F job)
{
    std::exception_ptr err;
    std::mutex m;
    auto guarded = [&](int t) {
        try {
            job(t);
        } catch (...) {
            std::lock_guard<std::mutex> l(m);
            if (!err)
                err = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(guarded, t);
    guarded(0);
    for (auto& th : pool)
        th.join();
    if (err)
        std::rethrow_exception(err);
}

// One series' window at one cell: its points first .. last, its tests and,
// when tested, its functionals.
struct crosswin {
    int first = 0, last = -1;
    skip why = skip::none;
    bool tested = false;
    std::vector<double> fa, fb;
    // When tested, the fit as the sliding sums take it (sliding.cpp): a =
    // ka . (sum u x, sum u x cos, sum u x sin) - ma sum x, u the taper's
    // weight, b likewise with kb and mb (ma and mb, the functionals' mean,
    // for tolmarin's fit; 0 for the weighted one).
    double ka[3] = {}, kb[3] = {};
    double ma = 0.0, mb = 0.0;
};

// The sines and cosines of 2 pi t / P at every point of a series, and of
// pi t / half for the taper (half the window's width).
struct pointtrig {
    std::vector<double> c, s;
    std::vector<double> hc, hs;
};

// The taper's weight at u = (t - tc) / (wfac P / 2), in [-1, 1]: each
// shape laid symmetrically over the window's whole width.
double taper_at(taper shape, double u);

// The sines and cosines of every point of s at the period and at half the
// window's width half.
void make_trig(const series& s, float period, double half, pointtrig& p);

// The window of s at tc, half-width half, with its tests and functionals
// (the weighted fit's through the engine's kernels kt).
void make_window(const signifkernels& kt, const series& s, const pointtrig& pt, double tc,
                 double half, float period, const crossconf& c, crosswin& w);

// A cell's four sums: Re and Im of Z_A conj(Z_B), |Z_A|^2, |Z_B|^2, from
// the two windows' coefficients (Z = b + i a).
struct crossterms {
    double re = 0.0, im = 0.0, pa = 0.0, pb = 0.0;
};

inline crossterms terms_of(double aA, double bA, double aB, double bB)
{
    crossterms r;
    r.re = bA * bB + aA * aB;
    r.im = aA * bB - bA * aB;
    r.pa = bA * bA + aA * aA;
    r.pb = bB * bB + aB * aB;
    return r;
}

inline double coherence_of(const crossterms& s)
{
    if (!(s.pa > 0.0 && s.pb > 0.0))
        return nan;
    const double c = (s.re * s.re + s.im * s.im) / (s.pa * s.pb);
    return std::min(1.0, c);
}

// The cells that a cell's box holds: those within h of it, of the n cells.
struct boxrange {
    int h = 0, n = 0;
    int lo(int i) const { return std::max(0, i - h); }
    int hi(int i) const { return std::min(n - 1, i + h); }
};

// The phase interval's half-width in degrees from the coherence, nu - 2 and
// the quantile t of Student's t with nu - 2 degrees of freedom.
double halfwidth_from(double coh, double nu2, double t);

// Working memory of one period, reused from period to period.
struct periodwork {
    pointtrig ta, tb;
    // The data's coefficients per cell (aA, bA, aB, bB), in double.
    std::vector<double> zd;
    // The surrogates' per slot (of the steps in flight), block and cell of
    // the step: aA, bA, aB, bB, each of colblock columns, in single
    // precision: index (((slot *
    // blocks + b) * step + c - q0) * 4 + q) * colblock + col.
    std::vector<float> zf;
    // Each block's running sums over the cells (the last rows of them: row i
    // at i mod rows), four terms of colblock columns a row (Re, Im, |Z_A|^2,
    // |Z_B|^2: crossterms's, each colblock wide).
    std::vector<double> ring;
    int rows = 0;
    // Each series' columns of the step's points, when made on demand, per
    // slot: cols[slot][series].
    colrange cols[stepslots][2];
    // The surrogates' coherence per slot, cell of those a step tests (at
    // most span of them) and column: index (slot * span + i - e0) * cols +
    // col; and the sum over the period's tested cells per column.
    std::vector<float> coh;
    std::size_t cohoff = 0;  // where they start in coh: a cache line's start
    int span = 0;
    std::vector<double> colmean;
    // The data's sums over each tested cell's box.
    std::vector<crossterms> sm;
};

// One period's task: the two series, their surrogates, the grid and the
// settings, what follows from them, and where its results go.
struct periodjob {
    const series& a;
    const series& b;
    const surrogates& sa;
    const surrogates& sb;
    float period;
    const crossgrid& g;
    const crossconf& c;
    int K;      // surrogate pairs
    int blocks; // blocks of colblock columns (one without surrogates)
    int cols;   // blocks * colblock
    int threads;
    double half; // half the window's width
    bool wide;   // pairs of windows through the engine's pair kernel (AVX-512)
    const signifkernels& kt;  // the engine's kernels, chosen once
    periodwork& pw;
    crossperiod& r;
    // The cells of this step, q0 .. q1-1, of at most step cells, and the
    // slot of its buffers (pw.zf, pw.cols).
    int q0 = 0, q1 = 0;
    int step = 0;
    int slot = 0;
};

// The number of tested cells in each cell's box (r.box).
void box_counts(const boxrange& br, crossperiod& r);

// A thread's cells' terms and sums of runs of them, for box_sums.
struct boxscratch {
    std::vector<crossterms> cell, runs;
    std::vector<double> v;  // K coherences, for the order statistics
    // Each level's band around the threshold of the thread's cell before
    // (the first maxbands levels), the values found in it, and the columns'
    // largest values, which the engine's counts keep (not used).
    double lo[maxbands] = {}, hi[maxbands] = {};
    double halfwidth[maxbands] = {0.01, 0.01, 0.01, 0.01};
    bool have[maxbands] = {};
    std::vector<double> band[maxbands];
    std::vector<double> column_max;
};

// The data's sums over the boxes of the tested cells c0 .. c1-1 into
// pw.sm, from the coefficients of the cells in their boxes (pw.zd): each
// box summed in the order of the cells, whole runs of 64 cells (from a
// multiple of 64) by their sums, so that a wide box costs little more than
// a narrow one; the same bits whatever the cells asked for together.
void box_sums(const periodjob& job, const boxrange& br, int c0, int c1, boxscratch& bs);

// The data's sums over each tested cell's box (pw.sm), on the threads.
void smooth_data(const periodjob& job, const boxrange& br);

// Each tested cell's coherence, phase, lag and phase interval from its
// box's sums (pw.sm), and the period's mean coherence, phase and lag.
void data_coherence(const periodjob& job, const neffs& ne);

// The surrogates' coherence of the in-flight steps' tested cells, span cells each
// (pw.coh), and their sums over the period's tested cells (pw.colmean)
// sized, the sums set to zero.
void start_coherence(const periodjob& job, int span);

// The step's cells q0 .. q1-1 into block blk's running sums (pw.ring, a
// box's reach deep), and each of its surrogate pairs' coherence at the
// tested cells e0 .. e1-1, whose boxes end before q1, as soon as the row
// that ends each box is in (pw.coh of the step's slot), and their sums
// over the tested cells (pw.colmean, carried from step to step in the
// cells' order).
void block_coherence(const periodjob& job, const boxrange& br, int blk, int e0, int e1);

// The data's box sums (box_sums) of the cells c0 .. c1-1 of those the step
// tests, e0 .. e1-1, once every block's coherence of the step is in
// pw.coh, and each tested cell's p-value and thresholds over its K
// surrogate pairs, the levels' ranks given.
void cell_thresholds(const periodjob& job, const boxrange& br, const std::vector<int>& rank,
                     int e0, int c0, int c1, boxscratch& bs);

// A period's cells in steps of step cells (n in all, steps of them), on
// threads: for each step its columns made on demand (fill: two series'
// blocks, after size(s)), the products of its cells in chunks (products(s,
// c0, c1, t) on thread t, once its columns are made), then each block's
// coherence (coherence(s, b), after every chunk of the step and the block's
// coherence of the step before), then the thresholds of the cells whose
// boxes the step completes, tests[s] .. tests[s+1]-1, in chunks
// (thresholds(s, c0, c1, t), after every block's coherence of the step).
// stepslots steps are in flight at most, so that a step's buffers (slot
// s % stepslots) are free again when the step that reuses them starts. No barrier between the
// steps: a thread takes the first item that is ready.
struct stepplan {
    int n = 0, step = 0, steps = 0, blocks = 0, threads = 1;
    bool fill = false;       // columns made on demand
    bool coherence = false;  // surrogates
    std::vector<int> tests;  // with surrogates: steps + 1 cell indices
};
struct stepwork {
    std::function<void(int)> size;
    std::function<void(int, int, int)> fill;  // step, series, block
    std::function<void(int, int, int, int)> products;
    std::function<void(int, int)> coherence;
    std::function<void(int, int, int, int)> thresholds;
};
void run_steps(const stepplan& p, const stepwork& w);

// Both series' windows at cell cc (wa, wb), their reasons and whether the
// cell is tested, into r.
void cell_pair(const periodjob& job, int cc, crosswin& wa, crosswin& wb);

// Series x's window at cell cc into the results: the data's a and b (block
// 0's first column) with its amplitude and phase (store_data), block blk's
// surrogate coefficients from out (a of column c at out[c], b at
// out[colblock + c]) in single precision (store_surrogates).
void store_data(const periodjob& job, int cc, int x, double a, double b);
void store_surrogates(const periodjob& job, int cc, int x, int blk, const double* out);

// A thread's memory for the sliding sums of a chunk of cells (sliding.cpp).
struct slidescratch {
    crosswin cur[2];             // the cell's windows, with their functionals
    std::vector<crosswin> w[2];  // the chunk's, without
    std::vector<double> T, al, st, out;
    std::vector<expandstep> steps;
    std::vector<int> at;  // each cell's step
};

// Whether the sliding sums serve the taper (the rows of its weight); the
// others take the product.
bool slides(taper shape);

// Series x's sliding sums over the n cells from c0 (their windows in
// s.w[x], made): the table of the points, the steps and each tested
// window's coefficients (slide_plan); then block blk's a and b at the
// tested cells (those of both series) into s.out, cell j's at s.out + 2
// colblock s.at[j] (a of column c at c, b at colblock + c) where
// s.steps[s.at[j]].tested (slide_block).
void slide_plan(const periodjob& job, int c0, int n, int x, slidescratch& s);
void slide_block(const periodjob& job, int x, int blk, slidescratch& s);

// The cells c0 .. c1-1 of a period whose taper slides: both series'
// windows, each tested window's data coefficients by the product's chain
// of multiply-adds (so the same bits as the product), the surrogates'
// by the sums sliding from cell to cell, started again with each call.
void slide_cells(const periodjob& job, int c0, int c1, slidescratch& s);

// The period's mean coherence against the surrogate pairs' means.
void mean_threshold(const periodjob& job, const std::vector<int>& rank);

} // namespace tolmarin::coherence_steps
