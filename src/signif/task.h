// The significance engine's inner parts, shared by its files: the working
// arrays of a thread, the four ways of forming a task's amplitudes
// (product.cpp, sliding.cpp, expansion.cpp, moments.cpp), and the counts
// of each window (counts.cpp) that each of them hands its windows to. Not
// for use outside src/signif.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "signif/engine.h"
#include "signif/kernels.h"

namespace tolmarin {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
} // namespace

// Windows per task of a period: few for the product, whose cost grows with
// the windows' length, many for the sliding sums, which start again with
// each task (the expansion's are set by the windows' length, start_job). Multiples of fitgroup, so that the sweep's own fit of each
// task's windows runs as the scan runs it.
constexpr int taskwindows = 4 * fitgroup;
constexpr int runningwindows = 32 * fitgroup;

// Windows of a task whose sliding sums move on together, block after block
// (amps_sliding).
constexpr int slidewindows = 4 * fitgroup;

// Runs job(t) for t = 0 .. threads-1 on as many threads, the first on the
// calling one.
template <class F>
void on_threads(int threads, F job)
{
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(job, t);
    job(0);
    for (auto& th : pool)
        th.join();
}

struct worker;
inline const float* task_block(const surrogates& sur, const worker& w, int b, int i);

// Runs the windows k0 .. k1-1 of a task in stretches of slidewindows, block
// after block, so that a block's values are read in order and the
// stretch's amplitudes stay near at hand: step(k, c0, end, z) makes window
// k's step z (the points 0 .. end-1 from k0 on are in the sums), move(x, b,
// steps, n) moves block b's sums (x its values from k0 on) along the
// stretch's n windows, and count(c0, c1, steps) counts the stretch's
// windows c0 .. c1-1.
template <class Step, class MakeStep, class Move, class Count>
void run_stretches(const surrogates& sur, const worker& w, int k0, int k1, MakeStep step,
                   Move move, Count count)
{
    Step steps[slidewindows];
    int end = 0;
    for (int c0 = k0; c0 < k1; c0 += slidewindows) {
        const int c1 = std::min(k1, c0 + slidewindows);
        for (int k = c0; k < c1; ++k)
            step(k, c0, end, steps[k - c0]);
        for (int b = 0; b < sur.blocks; ++b)
            move(task_block(sur, w, b, k0), b, steps, c1 - c0);
        count(c0, c1, steps);
    }
}

// An allocator of storage that starts on a cache line, so that the vector
// kernels' loads of a worker's arrays do not straddle two lines by the
// chance of where an earlier allocation left them.
template <class T>
struct line_alloc {
    using value_type = T;
    line_alloc() noexcept = default;
    template <class U>
    line_alloc(const line_alloc<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64}));
    }
    void deallocate(T* p, std::size_t) noexcept
    {
        ::operator delete(p, std::align_val_t{64});
    }
    template <class U>
    bool operator==(const line_alloc<U>&) const noexcept
    {
        return true;
    }
};

using lines = std::vector<double, line_alloc<double>>;

// The working arrays of one thread.
struct worker {
    std::vector<winfun> f;      // the task's windows' functionals
    std::vector<char> task_tested;   // whether each of the task's windows is tested
    lines trig_sums;    // running sums of the cosines and sines
    lines sliding_sums; // the sliding sums of every block
    lines amps;                 // the task's windows x columns
    std::vector<double> sorted; // one window's surrogate amplitudes
    std::vector<double> column_max;     // each column's largest amplitude so far
    std::vector<double> band[maxbands]; // the values in each level's band
    lines table, ones, coef, rate; // the expansion's (amps_expanded)
    lines moments_table, moments;  // and the weighted fit's moments
    std::vector<char> direct;   // windows the expansion leaves to the product
    int tested = 0;
    std::vector<double> sums;   // each column's sum of amplitudes over the task's windows
    std::vector<window> win;
    colrange cols;              // the columns of the task's points, made on demand
};

// Block b's values from point i on, for the task that w runs: the routes
// read every column through it, stored or made on demand (make_columns
// fills w.cols with the points of the task, or of the tasks it runs in a
// row, before they start).
inline const float* task_block(const surrogates& sur, const worker& w, int b, int i)
{
    return column_block(sur, w.cols, b, i);
}

// The ranks of the levels for K values (threshold_rank), lowest first,
// each with its level's place in the list.
using rankorder = std::vector<std::pair<int, std::size_t>>;

rankorder rank_order(const std::vector<double>& levels, int K);

// The thresholds of the ranks rk from the values v[0 .. n-1], which are
// reordered, into out (by level): the K - n values left out of v all lie
// below every value in it. Returns false, with nothing stored, when the
// values left out reach the lowest rank.
bool thresholds(std::vector<double>& v, int n, int K, const rankorder& rk, double* out);

// The counts of a task's windows, in order: each level's threshold is
// looked for in a narrow band around the neighbouring window's (counts.cpp
// says how), so the search carries from one window to the next.
struct windowcount {
    const signifkernels* kt = nullptr;
    int K = 0;
    std::size_t nl = 0;      // levels
    rankorder rk;
    std::size_t nb = 0;      // levels searched in a band
    double lo[maxbands] = {}, hi[maxbands] = {};
    double halfwidth[maxbands] = {};  // each band's, relative to its threshold
    bool have[maxbands] = {};
    int cnt[maxbands] = {}, inband[maxbands] = {};
    worker* w = nullptr;
    periodsignif* out = nullptr;
};

// The search of a task's first window, for K surrogates and the levels.
void start_count(const signifkernels& kt, int K, const std::vector<double>& levels, worker& w,
                 periodsignif& out, windowcount& wc);

// Window k's count and thresholds from its amplitudes a (the data's
// first), the windows in order, into the period's results and the worker's
// maxima and sums.
void count_window(windowcount& wc, int k, const double* a);

// Whether window k's functionals are finite, into f (window_functionals).
bool finite_functionals(const series& s, const plan& p, int k, bool weighted, winfun& f);

// The fraction of u in [0, 1), for the cosines and sines by the turn.
double turn_fraction(double u);

// The raised cosine's rate in turns per time unit of the window tw[0 ..
// m-1]: its weight at time t is (1 - cos(2 pi rate (t - tw[0]))) / 2.
double raised_rate(const float* tw, int m);

// The amplitudes of every column of the tested windows k0 .. k1-1 by the
// product of each window's functionals (w.f) with each block of columns,
// into w.amps (a row of columns per window from k0 on).
void amps_product(const surrogates& sur, const signifkernels& kt, int k0, int k1, worker& w);

// The amplitudes of window k's columns by the product of its functionals f,
// into row.
void window_amps(const surrogates& sur, const worker& w, const signifkernels& kt, int k,
                 const winfun& f, double* row);

// The windows c0 .. c1-1 of a stretch of the task from k0 counted in
// order, their amplitudes in w.amps (a row of columns per window from c0
// on): those whose sliding sums gave them (slid[k - c0]) as they are, those
// the sums left to the product (w.direct) by their own functionals.
void count_stretch(const series& s, const surrogates& sur, const plan& p, bool weighted, int k0,
                   int c0, int c1, const bool* slid, worker& w, windowcount& wc);

// Running sums of the plan's cosines and sines and their products over the
// points k0 .. k0+len-1 into g (5 (len + 1)): g[5 i + q] is the sum of the
// first i points' cos, sin, cos^2, sin^2 and sin cos (q = 0 .. 4).
void geometry_sums(const plan& p, int k0, std::size_t len, lines& g);

// The amplitudes of the rectangular taper's tested windows k0 .. k1-1 by
// sliding sums (sliding.cpp), each handed to count_window.
void amps_sliding(const surrogates& sur, const plan& p, bool weighted, int k0, int k1,
                  worker& w, windowcount& wc);

// Whether the expansion serves the taper's windows (the raised cosine,
// the three-term cosine), for either fit.
bool expansion_serves(taper shape);

// The amplitudes of the tested windows k0 .. k1-1 of a taper that the
// expansion serves by its expansion (expansion.cpp), each handed to
// count_window.
void amps_expanded(const series& s, const surrogates& sur, const plan& p, bool weighted, int k0,
                   int k1, worker& w, windowcount& wc);

// Whether the shape's windows are served by sliding moments (moments.cpp):
// the parabolic and triangular tapers, for either fit.
bool moments_serve(taper shape);

// The parabolic or triangular taper's weights of the window tw[0 .. m-1]
// in double, normalised to add up to m, into u: the shape at the position
// x = (t - t0) m / span (span rounded to single precision as the sweep's),
// as the moments take it.
void poly_weights(const float* tw, int m, taper shape, double* u);

// The amplitudes of the parabolic or triangular taper's tested windows k0
// .. k1-1, for either fit, by sliding moments (moments.cpp), each handed to
// count_window.
void amps_moments(const series& s, const surrogates& sur, const plan& p, bool weighted, int k0,
                  int k1, worker& w, windowcount& wc);

} // namespace tolmarin
