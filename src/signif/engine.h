// The significance engine: for each period, every window's amplitude for
// the data and for K red-noise surrogates, each window's p-value and
// thresholds and the period's global thresholds.
//
// Both fits are linear in the values, so everything of a window that
// depends on its times alone (its points, taper weights, sines and cosines)
// is turned once into two weight vectors, the functionals that give the
// fit's cosine and sine coefficients as dot products with the values (the
// offset of tolmarin's fit follows from the two); each column (the data,
// then the surrogates) then costs two multiply-adds per point. With the
// rectangular taper the same coefficients follow from sums of the columns
// that slide from window to window, whatever the windows' length; with the
// raised cosine and the three-term cosine, for either fit, from sliding
// sums of an expansion in each window's rate (the three-term cosine's two
// rates; a few terms; a window beyond its reach takes the product), their
// weights taken in double; with the parabolic and triangular tapers and
// either fit, from sliding moments of the values times the powers of the
// time (the weights, polynomials in the time, in double). The data's own
// amplitudes are a
// column like the others, so data and surrogates are measured by the same
// arithmetic. Everything is worked in double. The windows and their tests
// (Nyquist, gap) are the sweep's (make_plan with the fit options, and
// fit_windows on that plan), so a window is tested exactly when the scan
// fits it.
//
// What comes out depends on the series, the settings, the seed and tau
// alone: not on the thread count, and not on the vector kernel, whose
// lanes hold columns and give the scalar code's bits (signif/kernels.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "analysis/sweep.h"
#include "series/series.h"

namespace tolmarin {

// Surrogates above this many are refused: 100,000 surrogates of a full
// series would take 10 GB stored (made on demand, 80 MB of checkpoints, but
// each period makes them all again).
constexpr int maxsurrogates = 100000;

// Columns are laid out in blocks of this many, point by point, so that a
// window reads each block's values as consecutive memory.
constexpr int colblock = 16;

// An allocator whose vectors leave new elements unset, so that the threads
// that fill the surrogates' columns are the first to touch their memory,
// with no pass of zeros on one thread before them.
template <class T>
struct unset_alloc : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = unset_alloc<U>;
    };
    unset_alloc() noexcept = default;
    template <class U>
    unset_alloc(const unset_alloc<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

// The data and its surrogates, ready for the engine. Column 0 is the data,
// columns 1 .. K the surrogates, the rest of the last block zeros; when the
// columns are stored, the value of column c at point i is
// v[((c / colblock) * n + i) * colblock + c % colblock]. Beyond the budget
// of make_surrogates, v stays empty and the columns a task reads are made
// again from made's checkpoints (make_columns), with the same values.
struct lazycolumns;
struct surrogates {
    int n = 0;
    int K = 0;
    int blocks = 0;
    std::uint32_t seed = 0;
    double tau = 0.0;  // the persistence time used
    double sd = 0.0;   // the series' standard deviation
    std::vector<float, unset_alloc<float>> v;
    std::shared_ptr<const lazycolumns> made;  // set when made on demand
    bool stored() const { return made == nullptr; }
};

// The largest matrix of columns kept whole, in bytes: 256 MiB, the
// capacity series' (25,000 points) with up to 2,600 surrogates. Beyond it
// the columns are made where they are used, which costs their generation
// again at each period but keeps the memory that of the work in flight.
constexpr std::size_t stored_columns_bytes = std::size_t(256) << 20;

// stored_columns_bytes, or the bytes TOLMARIN_COLUMN_BYTES gives (a whole
// number; tests set it low to force the columns made on demand).
std::size_t columns_budget();

// The bytes of the columns of n points and K surrogates as make_surrogates
// keeps them under the budget, for threads threads: the whole matrix, or the
// checkpoints, factors and data and, per thread, the larger of the first
// pass's surrogate in double and the columns made for its tasks
// (made_columns_bytes, unless one task's points need more).
double columns_bytes(std::size_t n, int K, int threads, std::size_t budget);

// The bytes of the columns that one thread makes for the tasks it takes in
// a row, at most (unless a single task's points need more).
constexpr double made_columns_bytes = 24.0 * 1024 * 1024;

// Points between the checkpoints of columns made on demand.
constexpr int checkpoint_every = 256;

// Makes the K surrogates of s under seed and the persistence time tau
// (make_surrogate, AR(1) with normal innovations), on the given number of
// threads.
void make_surrogates(const series& s, int K, std::uint32_t seed, double tau, int threads,
                     surrogates& out, std::size_t budget = columns_budget());

// The same under the null model m (make_null on s).
struct nullmodel;
void make_surrogates(const series& s, const nullmodel& m, int K, std::uint32_t seed,
                     int threads, surrogates& out, std::size_t budget = columns_budget());

// Columns made on demand: blocks b0 .. b0+nb-1 at points from .. to-1, the
// value of column c of block b at point i at v[((b - b0) len + i - from)
// colblock + c].
struct colrange {
    std::vector<float, unset_alloc<float>> v;
    int from = 0, len = 0, b0 = 0, nb = 0;
};

// Blocks b0 .. b0+nb-1 of sur at points from .. to-1 into r; nothing when
// sur is stored. The same in two steps, for threads that share r: r sized
// for them, then each block b filled.
void make_columns(const surrogates& sur, int b0, int nb, int from, int to, colrange& r);
void size_columns(const surrogates& sur, int b0, int nb, int from, int to, colrange& r);
void fill_columns(const surrogates& sur, int b, colrange& r);

// Block b's values from point i on (colblock a point), from the stored
// matrix or from r, which make_columns filled with that block and point.
inline const float* column_block(const surrogates& sur, const colrange& r, int b, int i)
{
    if (sur.stored())
        return sur.v.data() + (std::size_t(b) * std::size_t(sur.n) + std::size_t(i)) * colblock;
    return r.v.data() +
           (std::size_t(b - r.b0) * std::size_t(r.len) + std::size_t(i - r.from)) * colblock;
}

// The settings of the significance of a scan's periods.
struct signifconf {
    windowing win;
    std::vector<double> levels{0.95}; // each in (0, 1)
    int threads = 1;
    kernel kern = best_kernel();      // the kernels' instruction set (signif_kernels,
                                      // resolved once per scan); tests may choose another
};

// One period's results, one entry per window of the period's plan (in the
// order of the sweep's rows), thresholds window by window, level by level.
// A window is tested when the sweep fits it and its functionals are finite;
// an untested window has NaN in amp, p_value and every threshold.
struct periodsignif {
    std::vector<window> win;        // the sweep's own windows (fit_windows)
    std::vector<double> amp;        // the data's amplitude by the engine
    std::vector<double> p_value;    // (1 + #{surrogates >= data}) / (K + 1)
    std::vector<double> threshold;  // threshold[k * levels + l]
    std::vector<double> global;     // per level; NaN when no window is tested
    int tested = 0;                 // windows tested
    // The test of the period's mean amplitude. mean_amp: the data's mean
    // amplitude over the tested windows; mean_threshold: per level, the
    // rank of threshold_rank among the K surrogates' means over the same
    // windows (NaN when no window is tested).
    double mean_amp = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> mean_threshold;
    // Per surrogate (K): its largest amplitude over the period's tested
    // windows (-inf when none), whose ranks give the global thresholds, and
    // its mean amplitude over them (empty when none is tested), whose ranks
    // give mean_threshold; both for the map-wide test.
    std::vector<double> surrogate_max;
    std::vector<double> means;
};

// The thresholds of the ranks of levels (threshold_rank) among the K values
// v (reordered), into out (one per level; infinity where the rank exceeds
// K, NaN for all when v holds a value that is not a number or -inf, the mark
// of a surrogate that met no tested window).
void order_thresholds(std::vector<double>& v, const std::vector<double>& levels,
                      std::vector<double>& out);

// The order statistic that serves as the level-L threshold of K values:
// the r-th smallest, r = ceil(L (K + 1)) (L (K + 1) taken to within 1e-9,
// so that a product meant to be whole, such as 0.68 * 75, which is
// 51.00000000000001 in double, is not pushed up by one). A data
// amplitude above it has a p-value of at most 1 - L, and one at or below
// it a larger p-value. When r exceeds K no surrogate bounds the level, and
// the threshold is infinite. The same rank serves the global threshold,
// over the K surrogates' largest amplitudes of the period.
int threshold_rank(double level, int K);

// The significance of every period of periods for the series s and its
// surrogates sur (made from s), with the settings c, on c.threads threads:
// done(i, r) receives the results of periods[i], in the order of periods,
// one call at a time, as soon as that period and every one before it are
// done; r is valid only during the call. The work is cut into ranges of
// windows of each period, handed out earliest period first, and only a few
// periods are in flight at once, so every thread stays busy whatever the
// grid and the memory stays that of a few periods. When done throws, no
// further period is delivered and signif_scan throws it again once every
// thread has ended.
void signif_scan(const series& s, const surrogates& sur, const std::vector<float>& periods,
                 const signifconf& c,
                 const std::function<void(std::size_t, const periodsignif&)>& done);

// The significance of the one period filtper, into out.
void signif_period(const series& s, const surrogates& sur, float filtper,
                   const signifconf& c, periodsignif& out);

// The functionals of one window: its fit's cosine and sine coefficients
// as a = sum_i fa[i] x_i and b = sum_i fb[i] x_i over the window's points
// from its first on, and the offset of tolmarin's fit as c0 = ca a + cb b
// (its values have their mean removed, so the offset follows from a and b;
// both 0 for the weighted fit, whose amplitude leaves the offset out).
struct winfun {
    std::vector<double> fa, fb;
    double ca = 0.0, cb = 0.0;
    bool offset = false; // the amplitude holds |c0|
};

// The functionals of window k of plan p: for the default fit those of
// tolmarin's estimator (the taper multiplied into the mean-removed values,
// then an unweighted fit), for the weighted fit those of the weighted least
// squares. The raised cosine's weights are its shape in double, (1 -
// cos(2 pi x / (M - 1))) / 2 at the position x = (t - t0) M / span (the
// span rounded to single precision as the sweep's), normalised to add up to
// M; the parabola's and triangle's likewise their shapes in double, 1 -
// u^2 and 1 - |u| at u = (x - (M/2 - 0.5)) / (M/2 + 0.5); the other
// shapes' are the sweep's, rounded as it rounds them. Exposed for the
// tests.
void window_functionals(const series& s, const plan& p, int k, bool weighted, winfun& f);

// The amplitude from a and b: |c0| + sqrt(a^2 + b^2) for the default fit,
// sqrt(a^2 + b^2) for the weighted one.
inline double amplitude_of(const winfun& f, double a, double b)
{
    const double r = std::sqrt(a * a + b * b);
    return f.offset ? std::fabs(f.ca * a + f.cb * b) + r : r;
}

} // namespace tolmarin
