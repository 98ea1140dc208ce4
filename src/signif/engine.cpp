// The significance engine: surrogate columns, the functionals of each
// window, their product with the columns, and the counts and order
// statistics of each window and period. Works in double throughout.
#include "signif/engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/taper.h"
#include "elem/dturn.h"
#include "signif/product.h"
#include "signif/surrogate.h"

namespace tolmarin {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Windows per task of a period: few for the product, whose cost grows with
// the windows' length, many for the sliding sums, which start again with
// each task (the expansion's are set by the windows' length, start_job). Multiples of fitgroup, so that the sweep's own fit of each
// task's windows runs as the scan runs it.
constexpr int taskwindows = 4 * fitgroup;
constexpr int runningwindows = 32 * fitgroup;

// Windows of a task whose sliding sums move on together, block after block
// (amps_sliding).
constexpr int slidewindows = 4 * fitgroup;

// Periods planned or running at once in a scan: enough that threads start
// on the next period while the last tasks of one finish, few enough that
// their results stay small.
constexpr std::size_t periodsinflight = 3;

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

// The scalar product, the reference of the kernels: per column a chain of
// fused multiply-adds in the order of the points.
void product_scalar(const double* fa, const double* fb, int nw, const float* x, double* out)
{
    double acca[colblock] = {}, accb[colblock] = {};
    for (int i = 0; i < nw; ++i) {
        const float* xi = x + std::size_t(i) * colblock;
        for (int c = 0; c < colblock; ++c) {
            acca[c] = std::fma(fa[i], double(xi[c]), acca[c]);
            accb[c] = std::fma(fb[i], double(xi[c]), accb[c]);
        }
    }
    for (int c = 0; c < colblock; ++c) {
        out[c] = acca[c];
        out[colblock + c] = accb[c];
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
    std::vector<char> tested_here;
    lines geo, run;             // running sums of the cosines and sines, and
                                   // the sliding sums of every block
    lines amps;                 // the task's windows x columns
    std::vector<double> sorted; // one window's surrogate amplitudes
    std::vector<double> most;   // each column's largest amplitude so far
    std::vector<double> band[maxbands]; // the values in each level's band
    lines table, ones, coef, rate; // the expansion's (amps_expanded)
    std::vector<char> direct;   // windows the expansion leaves to the product
    int tested = 0;
    std::vector<double> most_norm, sums; // map_summaries' of the task, per column
    std::vector<window> win;
};

// The ranks of the levels for K values (threshold_rank), lowest first,
// each with its level's place in the list.
using rankorder = std::vector<std::pair<int, std::size_t>>;

rankorder rank_order(const std::vector<double>& levels, int K)
{
    rankorder rk;
    for (std::size_t l = 0; l < levels.size(); ++l)
        rk.emplace_back(threshold_rank(levels[l], K), l);
    std::sort(rk.begin(), rk.end());
    return rk;
}

// The thresholds of the ranks rk from the values v[0 .. n-1], which are
// reordered, into out (by level): the K - n values left out of v all lie
// below every value in it. Ranks are taken from the lowest up: once the
// values are split at one rank, the next higher rank lies among the values
// above it. Returns false, with nothing stored, when the values left out
// reach the lowest rank.
bool thresholds(std::vector<double>& v, int n, int K, const rankorder& rk, double* out)
{
    const int out_of_v = K - n;
    if (!rk.empty() && rk[0].first <= K && rk[0].first - out_of_v < 1)
        return false;
    int lo = 0;
    for (const auto& [r, l] : rk) {
        if (r > K) {
            out[l] = inf;
            continue;
        }
        // nth_element gives the value of rank r whatever order it leaves
        // the rest in.
        const int at = r - 1 - out_of_v;
        std::nth_element(v.begin() + lo, v.begin() + at, v.begin() + n);
        out[l] = v[std::size_t(at)];
        lo = at;
    }
    return true;
}

// The scalar reference of window_counts (product.h).
int counts_scalar(const double* a, int K, double d, double* most, int bands, const double* lo,
                  const double* hi, int* over, double** inband_values, int* inband)
{
    int above = 0;
    for (int q = 0; q < K; ++q) {
        above += a[q] >= d ? 1 : 0;
        most[q] = std::max(most[q], a[q]);
    }
    for (int b = 0; b < bands; ++b) {
        int n = 0, c = 0;
        double* v = inband_values[b];
        for (int q = 0; q < K; ++q) {
            c += a[q] > hi[b] ? 1 : 0;
            if (a[q] >= lo[b] && a[q] <= hi[b])
                v[n++] = a[q];
        }
        over[b] = c;
        inband[b] = n;
    }
    return above;
}

// The mean of the n values a[0 .. n-1], summed in eight running sums in a
// fixed order (so the same on every machine, and quick), in double.
double column_mean(const double* a, int n)
{
    double acc[8] = {};
    int q = 0;
    for (; q + 8 <= n; q += 8)
        for (int j = 0; j < 8; ++j)
            acc[j] = acc[j] + a[q + j];
    for (int j = 0; q < n; ++q, ++j)
        acc[j] = acc[j] + a[q];
    const double s =
        ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    return s / double(n);
}

// What the map-wide test and the mean amplitude's test keep of one tested
// window, from its amplitudes a[0 .. K] (the data's first) and their scale,
// the mean of all K + 1 (column_mean): the data's normalised amplitude
// a[0] / scale (returned; NaN when scale is not positive and finite), each
// surrogate's largest normalised amplitude so far (most_norm[1 .. K]) and
// each column's sum of amplitudes over the windows in order (sums[0 .. K]).
// Every amplitude is divided the same way, by one product with 1 / scale; the
// scale is the same function of every column, the data's among them, so
// that the data is treated exactly as each surrogate is.
double map_summaries(const double* __restrict a, int K, double scale,
                     double* __restrict most_norm, double* __restrict sums)
{
    // Element by element, with no sum across elements, so that the compiler
    // may use vectors here with the same bits.
    const bool scaled = scale > 0.0 && std::isfinite(scale);
    const double inv = scaled ? 1.0 / scale : 0.0;
    sums[0] = sums[0] + a[0];
    if (scaled) {
        for (int q = 1; q <= K; ++q) {
            sums[q] = sums[q] + a[q];
            const double r = a[q] * inv;
            most_norm[q] = most_norm[q] < r ? r : most_norm[q];
        }
        return a[0] * inv;
    }
    for (int q = 1; q <= K; ++q)
        sums[q] = sums[q] + a[q];
    return nan;
}

#include "signif/expand_body.h"

void expand_block(kernel kern, bool wide, const float* x, const double* T, int R,
                  const expandstep* steps, int nwin, double* st, double* out,
                  std::size_t stride)
{
#if defined(__x86_64__)
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2) && wide && wide_ok()) {
        expand_avx512(x, T, R, steps, nwin, st, out, stride);
        return;
    }
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2)) {
        expand_avx2(x, T, R, steps, nwin, st, out, stride);
        return;
    }
#endif
    (void)kern;
    (void)wide;
    expand_body(x, T, R, steps, nwin, st, out, stride);
}

// The fraction of u in [0, 1), for the cosines and sines by the turn.
double turn_fraction(double u)
{
    const double f = u - std::floor(u);
    return f < 1.0 ? f : 0.0;
}

// The raised cosine's rate in turns per time unit of the window tw[0 ..
// m-1]: its weight at time t is (1 - cos(2 pi rate (t - tw[0]))) / 2, the
// taper's shape (position (t - tw[0]) M / span over M - 1 of a turn) in
// double.
double raised_rate(const float* tw, int m)
{
    const float span = static_cast<float>(double(tw[m - 1]) - double(tw[0]));
    return double(m) / ((double(m) - 1.0) * double(span));
}

// The amplitudes of every column in the tested windows k0 .. k1-1 by the
// product of each window's functionals with each block of columns. The
// product runs block by block over all the task's windows, so that a
// block's values, which neighbouring windows share, stay in cache.
void amps_product(const surrogates& sur, const signifconf& c, int k0, int k1, worker& w)
{
    const int cols = sur.blocks * colblock;
    const bool pairs = c.kern == kernel::avx2 && c.wide && wide_ok() && kernel_ok(kernel::avx2);
    double vals[2 * colblock], more[2 * colblock];
    for (int b = 0; b < sur.blocks; ++b) {
        for (int k = k0; k < k1; ++k) {
            const std::size_t j = std::size_t(k - k0);
            if (!w.tested_here[j])
                continue;
            const winfun& f = w.f[j];
            const int nw = static_cast<int>(f.fa.size());
            const float* x = sur.v.data() + (std::size_t(b) * sur.n + std::size_t(k)) * colblock;
            double* a = w.amps.data() + j * std::size_t(cols) + std::size_t(b) * colblock;
#if defined(__x86_64__)
            if (pairs && k + 1 < k1 && w.tested_here[j + 1]) {
                const winfun& g = w.f[j + 1];
                window_pair_avx512(f.fa.data(), f.fb.data(), nw, g.fa.data(), g.fb.data(),
                                   static_cast<int>(g.fa.size()), x, vals, more);
                block_amplitudes(c.kern, vals, vals + colblock, f.ca, f.cb, f.offset, a);
                block_amplitudes(c.kern, more, more + colblock, g.ca, g.cb, g.offset,
                                 a + std::size_t(cols));
                ++k;
                continue;
            }
#endif
            window_product(c.kern, f.fa.data(), f.fb.data(), nw, x, vals);
            block_amplitudes(c.kern, vals, vals + colblock, f.ca, f.cb, f.offset, a);
        }
    }
}

// Moves the sums st of one block (3 colblock: of v, v cos and v sin, for v
// a column's value less its value at x[0]) along the windows of a stretch
// and forms their amplitudes (slide_stretch in product.h says how).
void stretch_scalar(const float* x, const float* cs, const float* sn, const slidestep* steps,
                    int nwin, bool offset, double* st, double* out, std::size_t stride)
{
    auto move = [&](int i, bool away) {
        const double c = cs[i], sv = sn[i];
        const float* xi = x + std::size_t(i) * colblock;
        for (int col = 0; col < colblock; ++col) {
            const double v = double(xi[col]) - double(x[col]);
            if (away) {
                st[col] = st[col] - v;
                st[colblock + col] = st[colblock + col] - v * c;
                st[2 * colblock + col] = st[2 * colblock + col] - v * sv;
            } else {
                st[col] = st[col] + v;
                st[colblock + col] = st[colblock + col] + v * c;
                st[2 * colblock + col] = st[2 * colblock + col] + v * sv;
            }
        }
    };
    for (int h = 0; h < nwin; ++h) {
        const slidestep& z = steps[h];
        for (int i = z.from; i < z.to; ++i)
            move(i, false);
        if (z.leave >= 0)
            move(z.leave, true);
        if (!z.tested)
            continue;
        const double* e = z.cf;
        double* o = out + std::size_t(h) * stride;
        for (int col = 0; col < colblock; ++col) {
            const double sx = st[col];
            const double xc = st[colblock + col] - e[0] * sx;
            const double xs = st[2 * colblock + col] - e[1] * sx;
            const double av = e[2] * xc + e[3] * xs, bv = e[4] * xc + e[5] * xs;
            const double rr = std::sqrt(av * av + bv * bv);
            o[col] = offset ? std::fabs(-e[0] * av + -e[1] * bv) + rr : rr;
        }
    }
}

} // namespace

void slide_stretch(kernel kern, bool wide, const float* x, const float* cs, const float* sn,
                   const slidestep* steps, int nwin, bool offset, double* st, double* out,
                   std::size_t stride)
{
#if defined(__x86_64__)
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2) && wide && wide_ok()) {
        stretch_avx512(x, cs, sn, steps, nwin, offset, st, out, stride);
        return;
    }
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2)) {
        stretch_avx2(x, cs, sn, steps, nwin, offset, st, out, stride);
        return;
    }
#endif
    (void)kern;
    (void)wide;
    stretch_scalar(x, cs, sn, steps, nwin, offset, st, out, stride);
}

namespace {

// The amplitudes of every column in the tested windows k0 .. k1-1 of a
// rectangular taper from sums that slide along the series, handed to
// count(k, a) window by window. Its weights are all 1 (the sweep's scale
// is M / M), so for either fit a and b follow from the window's sums of x,
// x cos and x sin and of the cosines and sines alone: with the centred sums
// Scc, Sss, Ssc of the cosines and sines and Xc = sum x cos - mean cos
// sum x (Xs likewise), a = (Sss Xc - Ssc Xs) / det and b = (Scc Xs - Ssc
// Xc) / det, det = Scc Sss - Ssc^2. From one window to the next each
// block's sums gain the points that come in and lose the one that leaves,
// so a window costs the same whatever its length, and the sums of all the
// blocks stay small enough to be near at hand while one window's
// amplitudes are formed and counted. The sums start again with each task,
// which bounds what the additions and subtractions lose, and each column
// is taken less its value at the task's first point, which leaves a and b
// as they are and the sums small whatever the series' mean.
template <class F>
void amps_sliding(const surrogates& sur, const plan& p, bool weighted, kernel kern, bool wide,
                  int k0, int k1, worker& w, F& count)
{
    const int cols = sur.blocks * colblock;
    const int reach = p.last[std::size_t(k1 - 1)];
    const std::size_t len = std::size_t(reach - k0 + 1);
    // Running sums of the plan's cosines and sines and their products.
    lines& g = w.geo;
    g.assign(5 * (len + 1), 0.0);
    for (std::size_t i = 0; i < len; ++i) {
        const double cs = p.cs[std::size_t(k0) + i], sn = p.sn[std::size_t(k0) + i];
        const double add[5] = {cs, sn, cs * cs, sn * sn, sn * cs};
        for (int q = 0; q < 5; ++q)
            g[5 * (i + 1) + q] = g[5 * i + q] + add[q];
    }
    const float* cs = p.cs.data() + k0;
    const float* sn = p.sn.data() + k0;
    lines& st = w.run;
    st.assign(3 * colblock * std::size_t(sur.blocks), 0.0);
    w.amps.resize(std::size_t(slidewindows) * std::size_t(cols));
    slidestep steps[slidewindows];
    int end = 0; // the points 0 .. end-1 from k0 on are in the sums
    // Stretches of windows, block after block, so that a block's values
    // are read in order and the stretch's amplitudes stay near at hand.
    for (int c0 = k0; c0 < k1; c0 += slidewindows) {
        const int c1 = std::min(k1, c0 + slidewindows);
        for (int k = c0; k < c1; ++k) {
            const std::size_t j = std::size_t(k - k0);
            slidestep& z = steps[k - c0];
            const int i0 = k - k0, i1 = p.last[std::size_t(k)] - k0 + 1;
            z.from = std::max(end, i0);
            z.to = i1;
            z.leave = k > k0 ? i0 - 1 : -1;
            end = std::max(end, i1);
            z.tested = false;
            if (!w.tested_here[j])
                continue;
            double d[5];
            for (int q = 0; q < 5; ++q)
                d[q] = g[5 * std::size_t(i1) + q] - g[5 * std::size_t(i0) + q];
            const double m = double(i1 - i0);
            const double mc = d[0] / m, ms = d[1] / m;
            const double Scc = d[2] - m * mc * mc, Sss = d[3] - m * ms * ms,
                         Ssc = d[4] - m * ms * mc;
            const double det = Scc * Sss - Ssc * Ssc;
            const double cf[6] = {mc, ms, Sss / det, -Ssc / det, -Ssc / det, Scc / det};
            bool finite = true;
            for (int q = 0; q < 6; ++q) {
                z.cf[q] = cf[q];
                finite = finite && std::isfinite(cf[q]);
            }
            w.tested_here[j] = finite ? 1 : 0;
            z.tested = finite;
        }
        for (int b = 0; b < sur.blocks; ++b) {
            const float* x = sur.v.data() + (std::size_t(b) * sur.n + std::size_t(k0)) * colblock;
            slide_stretch(kern, wide, x, cs, sn, steps, c1 - c0, !weighted,
                          st.data() + 3 * colblock * std::size_t(b),
                          w.amps.data() + std::size_t(b) * colblock, std::size_t(cols));
        }
        for (int k = c0; k < c1; ++k)
            if (w.tested_here[std::size_t(k - k0)])
                count(k, w.amps.data() + std::size_t(k - c0) * std::size_t(cols));
    }
}

// The raised-cosine taper's amplitudes of every column in the tested
// windows k0 .. k1-1 for tolmarin's fit, handed to count(k, a) window by
// window. Its weights w = (1 - cos(2 pi rate (t - t0))) / 2 have a rate
// set by each window's own span, so the sums of v w, v w cos and v w sin
// that a and b need are taken from an expansion around the task's middle
// time c and a reference rate r0 (the middle of the windows' rates):
// with s = t - c, e^(2 pi i rate s) = e^(2 pi i r0 s) sum_k (i z)^k
// (s / h)^k / k!, z = 2 pi (rate - r0) h and h the task's half span. The
// sums of v q (s / h)^k / k! e^(2 pi i r0 s), q = 1, cos, sin, slide along
// the series as the rectangular taper's do, and each window's a and b are
// fixed combinations of them, its offset following from both. The terms
// run as far as the largest |z| needs for a remainder below 1e-16 of the
// sums; a window whose z would need more than maxterms terms, or whose
// coefficients are not finite, is left to the product of its functionals.
// The times-only sums (of the weights and their products with the cosines
// and sines) come from the same expansion over a column of ones.
template <class F>
void amps_expanded(const series& s, const surrogates& sur, const plan& p, kernel kern,
                   bool wide, int k0, int k1, worker& w, F& count)
{
    constexpr int maxterms = 16;
    constexpr double twopi_d = 6.283185307179586;
    constexpr double remainder = 1e-16;
    const int cols = sur.blocks * colblock;
    const int nk = k1 - k0;
    const int reach = p.last[std::size_t(k1 - 1)];
    const int len = reach - k0 + 1;
    const double tlo = s.t[std::size_t(k0)], thi = s.t[std::size_t(reach)];
    const double cmid = 0.5 * (tlo + thi), h = 0.5 * (thi - tlo);
    w.rate.assign(std::size_t(nk), 0.0);
    w.direct.assign(std::size_t(nk), 0);
    double rmin = inf, rmax = -inf;
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        if (!w.tested_here[j])
            continue;
        const int m = p.last[std::size_t(k)] - k + 1;
        const double r = raised_rate(s.t.data() + k, m);
        w.rate[j] = r;
        // Two points have weights that add up to zero, which the product
        // reports as it is (an infinite scale) and a sum of terms would not.
        if (m < 3 || !(std::isfinite(r) && r > 0.0 && h > 0.0)) {
            w.direct[j] = 1;
            continue;
        }
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
    }
    const double r0 = 0.5 * (rmin + rmax);
    // |z|^n / n! for the n that bounds the remainder.
    auto tail = [](double z, int n) {
        double v = 1.0;
        for (int q = 1; q <= n; ++q)
            v = v * z / q;
        return v;
    };
    double zmax = 0.0;
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        if (!w.tested_here[j] || w.direct[j])
            continue;
        const double z = std::fabs(twopi_d * (w.rate[j] - r0) * h);
        if (tail(z, maxterms) > remainder)
            w.direct[j] = 1;
        else
            zmax = std::max(zmax, z);
    }
    int P = 1;
    while (P < maxterms && tail(zmax, P) > remainder)
        ++P;
    const int R = 3 + 6 * P;
    // Row i of the table: 1, cos, sin, then for each term k the real and
    // imaginary parts of (s / h)^k / k! e^(2 pi i r0 s) times 1, cos, sin.
    lines& T = w.table;
    T.assign(std::size_t(len) * std::size_t(R), 0.0);
    for (int i = 0; i < len; ++i) {
        const double sd = double(s.t[std::size_t(k0 + i)]) - cmid;
        const double sg = h > 0.0 ? sd / h : 0.0;
        double sp = 0.0, cp = 1.0;
        dsincos_turn(turn_fraction(r0 * sd), sp, cp);
        const double q[3] = {1.0, p.cs[std::size_t(k0 + i)], p.sn[std::size_t(k0 + i)]};
        double* row = T.data() + std::size_t(i) * std::size_t(R);
        double pk = 1.0;
        for (int a = 0; a < 3; ++a)
            row[a] = q[a];
        for (int k = 0; k < P; ++k) {
            if (k > 0)
                pk = pk * sg / k;
            for (int a = 0; a < 3; ++a) {
                row[3 + 6 * k + 2 * a] = pk * cp * q[a];
                row[3 + 6 * k + 2 * a + 1] = pk * sp * q[a];
            }
        }
    }
    // Running sums of the plan's cosines and sines and their products.
    lines& g = w.geo;
    g.assign(5 * std::size_t(len + 1), 0.0);
    for (int i = 0; i < len; ++i) {
        const double cs = p.cs[std::size_t(k0 + i)], sn = p.sn[std::size_t(k0 + i)];
        const double add[5] = {cs, sn, cs * cs, sn * sn, sn * cs};
        for (int q = 0; q < 5; ++q)
            g[5 * std::size_t(i + 1) + q] = g[5 * std::size_t(i) + q] + add[q];
    }
    lines& st = w.run;
    st.assign(std::size_t(R) * colblock * std::size_t(sur.blocks), 0.0);
    lines& ones = w.ones;
    ones.assign(std::size_t(R), 0.0);
    w.coef.assign(std::size_t(slidewindows) * 2 * std::size_t(R), 0.0);
    w.amps.resize(std::size_t(slidewindows) * std::size_t(cols));
    expandstep steps[slidewindows];
    int end = 0; // the points 0 .. end-1 from k0 on are in the sums
    for (int c0 = k0; c0 < k1; c0 += slidewindows) {
        const int c1 = std::min(k1, c0 + slidewindows);
        for (int k = c0; k < c1; ++k) {
            const std::size_t j = std::size_t(k - k0), hh = std::size_t(k - c0);
            expandstep& z = steps[hh];
            const int i0 = k - k0, i1 = p.last[std::size_t(k)] - k0 + 1;
            z.from = std::max(end, i0);
            z.to = i1;
            z.leave = k > k0 ? i0 - 1 : -1;
            end = std::max(end, i1);
            for (int i = z.from; i < z.to; ++i)
                for (int r = 0; r < R; ++r)
                    ones[std::size_t(r)] = ones[std::size_t(r)] + T[std::size_t(i) * R + r];
            if (z.leave >= 0)
                for (int r = 0; r < R; ++r)
                    ones[std::size_t(r)] =
                        ones[std::size_t(r)] - T[std::size_t(z.leave) * R + r];
            z.tested = false;
            if (!w.tested_here[j] || w.direct[j])
                continue;
            // The phase of the window's start and the combination of the
            // terms that gives the sums of v q cos(2 pi rate (t - t0)).
            const double zk = twopi_d * (w.rate[j] - r0) * h;
            double fi = 0.0, fr = 1.0;
            dsincos_turn(turn_fraction(-w.rate[j] * (double(s.t[std::size_t(k)]) - cmid)), fi,
                         fr);
            double gr[maxterms], gi[maxterms];
            double zp = 1.0;
            for (int k2 = 0; k2 < P; ++k2) {
                if (k2 > 0)
                    zp = zp * zk;
                const double ck = k2 % 4 == 0 ? 1.0 : k2 % 4 == 2 ? -1.0 : 0.0;
                const double sk = k2 % 4 == 1 ? 1.0 : k2 % 4 == 3 ? -1.0 : 0.0;
                gr[k2] = zp * (fr * ck - fi * sk);
                gi[k2] = -zp * (fr * sk + fi * ck);
            }
            auto cosum = [&](const double* S, int a) {
                double v = 0.0;
                for (int k2 = 0; k2 < P; ++k2)
                    v = v + gr[k2] * S[3 + 6 * k2 + 2 * a] + gi[k2] * S[3 + 6 * k2 + 2 * a + 1];
                return v;
            };
            const double M = double(i1 - i0);
            const double sw = 0.5 * (ones[0] - cosum(ones.data(), 0));
            const double gs = M / sw;
            const double half = 0.5 * gs;
            const double Su = half * (ones[0] - cosum(ones.data(), 0));
            const double Suc = half * (ones[1] - cosum(ones.data(), 1));
            const double Sus = half * (ones[2] - cosum(ones.data(), 2));
            double d[5];
            for (int q = 0; q < 5; ++q)
                d[q] = g[5 * std::size_t(i1) + q] - g[5 * std::size_t(i0) + q];
            const double mc = d[0] / M, ms = d[1] / M;
            const double Scc = d[2] - M * mc * mc, Sss = d[3] - M * ms * ms,
                         Ssc = d[4] - M * ms * mc;
            const double det = Scc * Sss - Ssc * Ssc;
            const double mA = (Sss * (Suc - mc * Su) - Ssc * (Sus - ms * Su)) / det / M;
            const double mB = (Scc * (Sus - ms * Su) - Ssc * (Suc - mc * Su)) / det / M;
            const double A[3] = {(-Sss * mc + Ssc * ms) / det, Sss / det, -Ssc / det};
            const double B[3] = {(-Scc * ms + Ssc * mc) / det, -Ssc / det, Scc / det};
            double* al = w.coef.data() + hh * 2 * std::size_t(R);
            double* be = al + R;
            bool finite = std::isfinite(mA) && std::isfinite(mB);
            for (int a = 0; a < 3; ++a) {
                al[a] = half * A[a];
                be[a] = half * B[a];
                for (int k2 = 0; k2 < P; ++k2) {
                    al[3 + 6 * k2 + 2 * a] = -half * A[a] * gr[k2];
                    al[3 + 6 * k2 + 2 * a + 1] = -half * A[a] * gi[k2];
                    be[3 + 6 * k2 + 2 * a] = -half * B[a] * gr[k2];
                    be[3 + 6 * k2 + 2 * a + 1] = -half * B[a] * gi[k2];
                }
            }
            al[0] = al[0] - mA;
            be[0] = be[0] - mB;
            for (int r = 0; r < 2 * R; ++r)
                finite = finite && std::isfinite(al[r]);
            if (!finite) {
                w.direct[j] = 1;
                continue;
            }
            z.tested = true;
            z.alpha = al;
            z.beta = be;
            z.ca = -mc;
            z.cb = -ms;
        }
        for (int b = 0; b < sur.blocks; ++b) {
            const float* x = sur.v.data() + (std::size_t(b) * sur.n + std::size_t(k0)) * colblock;
            expand_block(kern, wide, x, T.data(), R, steps, c1 - c0,
                         st.data() + std::size_t(R) * colblock * std::size_t(b),
                         w.amps.data() + std::size_t(b) * colblock, std::size_t(cols));
        }
        for (int k = c0; k < c1; ++k) {
            const std::size_t j = std::size_t(k - k0), hh = std::size_t(k - c0);
            double* row = w.amps.data() + hh * std::size_t(cols);
            if (w.tested_here[j] && w.direct[j]) {
                // The product of the window's own functionals.
                winfun& f = w.f[j];
                window_functionals(s, p, k, false, f);
                bool finite = std::isfinite(f.ca) && std::isfinite(f.cb);
                for (std::size_t i = 0; i < f.fa.size(); ++i)
                    finite = finite && std::isfinite(f.fa[i]) && std::isfinite(f.fb[i]);
                w.tested_here[j] = finite ? 1 : 0;
                if (!finite)
                    continue;
                double vals[2 * colblock];
                for (int b = 0; b < sur.blocks; ++b) {
                    const float* x =
                        sur.v.data() + (std::size_t(b) * sur.n + std::size_t(k)) * colblock;
                    window_product(kern, f.fa.data(), f.fb.data(),
                                   static_cast<int>(f.fa.size()), x, vals);
                    block_amplitudes(kern, vals, vals + colblock, f.ca, f.cb, f.offset,
                                     row + std::size_t(b) * colblock);
                }
                count(k, row);
            } else if (steps[hh].tested) {
                count(k, row);
            } else {
                w.tested_here[j] = 0;
            }
        }
    }
}

// Windows k0 .. k1-1 of the plan: the sweep's fit (for its tests), the
// amplitudes of every column, then each window's count and thresholds into
// out, and each column's largest amplitude into w.most.
void run_task(const series& s, const surrogates& sur, const plan& p, const signifconf& c,
              int k0, int k1, worker& w, periodsignif& out)
{
    const int K = sur.K;
    const int cols = sur.blocks * colblock;
    const int nk = k1 - k0;
    const std::size_t nl = c.levels.size();
    w.win.resize(std::size_t(nk));
    fit_windows(s, p, k0, k1, w.win.data());
    w.sorted.resize(std::size_t(K) + 1); // room for the last value stored, not kept
    // The rectangular taper's windows need only three sums of each
    // column, which sliding sums give whatever the window's length, and the
    // raised cosine's a few more (amps_expanded); a range with a point that
    // is not finite would carry it into every later sum, and takes the
    // product instead.
    const int reach = p.last[std::size_t(k1 - 1)];
    const bool finite_range =
        p.nonfinite[std::size_t(reach + 1)] == p.nonfinite[std::size_t(k0)];
    const bool running = p.iwin == 0 && finite_range;
    // The raised cosine's windows of tolmarin's fit by its expansion.
    const bool expanded = p.iwin == 2 && !c.fit.weighted && finite_range;
    w.f.resize(std::size_t(nk));
    w.tested_here.assign(std::size_t(nk), 0);
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        const window& o = w.win[j];
        out.win[std::size_t(k)] = o;
        out.amp[std::size_t(k)] = nan;
        out.p_value[std::size_t(k)] = nan;
        out.norm[std::size_t(k)] = nan;
        for (std::size_t l = 0; l < nl; ++l)
            out.threshold[std::size_t(k) * nl + l] = nan;
        if (!o.fitted)
            continue;
        if (running || expanded) {
            w.tested_here[j] = 1;
            continue;
        }
        winfun& f = w.f[j];
        window_functionals(s, p, k, c.fit.weighted, f);
        bool finite = std::isfinite(f.ca) && std::isfinite(f.cb);
        for (std::size_t i = 0; i < f.fa.size(); ++i)
            finite = finite && std::isfinite(f.fa[i]) && std::isfinite(f.fb[i]);
        w.tested_here[j] = finite ? 1 : 0;
    }
    const rankorder rk = rank_order(c.levels, K);
    // Each level's threshold is looked for in a narrow band around the
    // neighbouring window's, which holds it nearly always: one pass counts
    // the values above the band and gathers the few inside it, and a small
    // selection among those gives the exact order statistic. Where the band
    // misses, every value is searched, and the next window widens its band.
    // The route never changes what is found.
    const std::size_t nb = std::min(rk.size(), std::size_t(maxbands));
    double lo[maxbands] = {}, hi[maxbands] = {}, rel[maxbands];
    bool have[maxbands];
    int cnt[maxbands], inband[maxbands];
    for (std::size_t b = 0; b < nb; ++b) {
        rel[b] = 0.01;
        have[b] = false;
    }
    for (std::size_t b = 0; b < nb; ++b)
        w.band[b].resize(std::size_t(K) + 4);
    // Window k's count and thresholds from its amplitudes a (the data's
    // first), the windows in order.
    auto count = [&](int k, const double* a) {
        const double d = a[0];
        // The bands searched: those of the levels of finite rank that have
        // a neighbour's threshold to start from.
        int live = 0;
        double blo[maxbands], bhi[maxbands];
        double* bandv[maxbands];
        for (std::size_t b = 0; b < nb; ++b) {
            if (rk[b].first > K || !have[b])
                continue;
            blo[live] = lo[b];
            bhi[live] = hi[b];
            bandv[live] = w.band[b].data();
            ++live;
        }
        const int above = window_counts(c.kern, c.wide, a + 1, K, d, w.most.data() + 1, live,
                                        blo, bhi, cnt, bandv, inband);
        double* th = out.threshold.data() + std::size_t(k) * nl;
        bool all = rk.size() > nb;
        int q = 0;
        for (std::size_t b = 0; b < nb; ++b) {
            const auto [r, l] = rk[b];
            if (r > K) {
                th[l] = inf;
                continue;
            }
            bool found = false;
            if (have[b]) {
                // The r-th smallest is the m-th largest.
                const int m = K - r + 1;
                const int in = inband[q], over = cnt[q];
                if (over < m && m <= over + in) {
                    double* v = bandv[q];
                    const int at = in - (m - over);
                    std::nth_element(v, v + at, v + in);
                    th[l] = v[at];
                    found = true;
                    if (in > 64)
                        rel[b] *= 0.5;
                }
                ++q;
            }
            if (!found) {
                all = true;
                rel[b] = std::min(2.0 * rel[b], 0.25);
            }
        }
        if (all) {
            std::copy(a + 1, a + 1 + K, w.sorted.begin());
            thresholds(w.sorted, K, K, rk, th);
        }
        for (std::size_t b = 0; b < nb; ++b) {
            const double t = th[rk[b].second];
            have[b] = std::isfinite(t) && t > 0.0;
            lo[b] = t * (1.0 - rel[b]);
            hi[b] = t * (1.0 + rel[b]);
        }
        out.amp[std::size_t(k)] = d;
        out.p_value[std::size_t(k)] = double(1 + above) / double(K + 1);
        out.norm[std::size_t(k)] =
            map_summaries(a, K, column_mean(a, K + 1), w.most_norm.data(), w.sums.data());
        ++w.tested;
    };
    if (running) {
        amps_sliding(sur, p, c.fit.weighted, c.kern, c.wide, k0, k1, w, count);
        return;
    }
    if (expanded) {
        amps_expanded(s, sur, p, c.kern, c.wide, k0, k1, w, count);
        return;
    }
    w.amps.assign(std::size_t(nk) * std::size_t(cols), 0.0);
    amps_product(sur, c, k0, k1, w);
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        if (w.tested_here[j])
            count(k, w.amps.data() + j * std::size_t(cols));
    }
}

} // namespace

bool wide_ok()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

void order_thresholds(std::vector<double>& v, const std::vector<double>& levels,
                      std::vector<double>& out)
{
    const int K = static_cast<int>(v.size());
    out.assign(levels.size(), nan);
    for (double x : v)
        if (std::isnan(x) || x == -inf)
            return;
    if (K > 0)
        thresholds(v, K, K, rank_order(levels, K), out.data());
}

int threshold_rank(double level, int K)
{
    // A level such as 0.68 is not a binary fraction, and 0.68 * 75 comes out
    // 51.00000000000001 in double: the hair is not a rank. (0.8 * 60 and
    // 0.95 * 1000 happen to round to exactly 48 and 950.)
    const double r = std::ceil(level * double(K + 1) - 1e-9);
    return r > double(K) ? K + 1 : std::max(1, static_cast<int>(r));
}

void make_surrogates(const series& s, int K, std::uint32_t seed, double tau, int threads,
                     surrogates& out)
{
    nullmodel m;
    make_null(s, tau, null_model::ar1, m);
    make_surrogates(s, m, K, seed, threads, out);
}

void make_surrogates(const series& s, const nullmodel& m, int K, std::uint32_t seed,
                     int threads, surrogates& out)
{
    out.n = npoints(s);
    out.K = K;
    out.blocks = (K + 1 + colblock - 1) / colblock;
    out.seed = seed;
    out.tau = m.tau;
    out.sd = m.sd;
    const std::size_t n = std::size_t(npoints(s));
    // Every value is written below, the zeros of the last block's unused
    // columns too.
    out.v.clear();
    out.v.resize(std::size_t(out.blocks) * n * colblock);
    // A thread fills whole blocks, so that no two threads write the same
    // cache line. Each surrogate is made and rescaled in double, then
    // rounded once as it is stored.
    std::atomic<int> next{0};
    on_threads(std::max(1, threads), [&](int) {
        std::vector<double> x(n);
        for (int b = next++; b < out.blocks; b = next++) {
            float* block = out.v.data() + std::size_t(b) * n * colblock;
            for (int c = 0; c < colblock; ++c) {
                const int k = b * colblock + c;
                if (k > K)
                    std::fill(x.begin(), x.end(), 0.0);
                else if (k == 0)
                    std::copy(s.x.begin(), s.x.end(), x.begin());
                else
                    make_surrogate(m, seed, static_cast<std::uint32_t>(k), x.data());
                for (std::size_t i = 0; i < n; ++i)
                    block[i * colblock + std::size_t(c)] = static_cast<float>(x[i]);
            }
        }
    });
}

void window_functionals(const series& s, const plan& p, int k, bool weighted, winfun& f)
{
    const int first = k;
    const int nw = p.last[std::size_t(k)] - first + 1;
    const std::size_t m = static_cast<std::size_t>(nw);
    const float* tw = s.t.data() + first;
    const float* cs = p.cs.data() + first;
    const float* sn = p.sn.data() + first;
    f.fa.resize(m);
    f.fb.resize(m);
    // The taper's normalised weights, held in fb until fb is formed: the
    // raised cosine's in double, as its expansion takes them (amps_expanded),
    // the other shapes' rounded as the sweep rounds them.
    std::vector<double>& u = f.fb;
    if (p.iwin == 2) {
        const double rate = raised_rate(tw, nw);
        double S = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            const double turn = turn_fraction(rate * (double(tw[i]) - double(tw[0])));
            u[i] = 0.5 * (1.0 - dcos_turn(turn));
            S += u[i];
        }
        const double g = double(nw) / S;
        for (std::size_t i = 0; i < m; ++i)
            u[i] = g * u[i];
    } else {
        std::vector<float> wt(m);
        const float g = taperscale(tw, nw, p.iwin, wt.data());
        for (std::size_t i = 0; i < m; ++i)
            u[i] = static_cast<float>(double(g) * double(wt[i]));
    }
    // The weights of the fit: the taper's for the weighted fit, equal for
    // tolmarin's, whose taper goes into the values instead.
    double W = 0.0, mc = 0.0, ms = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const double q = weighted ? u[i] : 1.0;
        W += q;
        mc += q * double(cs[i]);
        ms += q * double(sn[i]);
    }
    mc /= W;
    ms /= W;
    // Cosine and sine centred on their weighted means, so that the offset
    // drops out of the normal equations of a and b.
    double Scc = 0.0, Sss = 0.0, Ssc = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const double q = weighted ? u[i] : 1.0;
        const double cc = double(cs[i]) - mc, ss = double(sn[i]) - ms;
        Scc += q * cc * cc;
        Sss += q * ss * ss;
        Ssc += q * ss * cc;
    }
    const double det = Scc * Sss - Ssc * Ssc;
    // a = sum ga_i y_i and b = sum gb_i y_i, with y the values for the
    // weighted fit (ga, gb carry the weights) and y_i = u_i (x_i - mean x)
    // for tolmarin's, whose functional of x is then u_i ga_i less its mean.
    double ma = 0.0, mb = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const double cc = double(cs[i]) - mc, ss = double(sn[i]) - ms;
        const double ga = (Sss * cc - Ssc * ss) / det, gb = (Scc * ss - Ssc * cc) / det;
        f.fa[i] = u[i] * ga;
        f.fb[i] = u[i] * gb;
        ma += f.fa[i];
        mb += f.fb[i];
    }
    f.offset = !weighted;
    f.ca = f.cb = 0.0;
    if (weighted)
        return;
    ma /= nw;
    mb /= nw;
    for (std::size_t i = 0; i < m; ++i) {
        f.fa[i] -= ma;
        f.fb[i] -= mb;
    }
    // Its offset is that of the tapered values with their own mean removed
    // again: c0 = -(a mean cos + b mean sin).
    f.ca = -mc;
    f.cb = -ms;
}

void window_product(kernel kern, const double* fa, const double* fb, int nw, const float* x,
                    double* out)
{
#if defined(__x86_64__)
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2)) {
        window_product_avx2(fa, fb, nw, x, out);
        return;
    }
#endif
    (void)kern;
    product_scalar(fa, fb, nw, x, out);
}

void block_amplitudes(kernel kern, const double* a, const double* b, double ca, double cb,
                      bool offset, double* out)
{
#if defined(__x86_64__)
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2)) {
        amplitudes_avx2(a, b, ca, cb, offset, out);
        return;
    }
#endif
    (void)kern;
    for (int c = 0; c < colblock; ++c) {
        const double r = std::sqrt(a[c] * a[c] + b[c] * b[c]);
        out[c] = offset ? std::fabs(ca * a[c] + cb * b[c]) + r : r;
    }
}

int window_counts(kernel kern, bool wide, const double* a, int K, double d, double* most,
                  int bands, const double* lo, const double* hi, int* over,
                  double** inband_values, int* inband)
{
#if defined(__x86_64__)
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2) && wide && wide_ok())
        return counts_avx512(a, K, d, most, bands, lo, hi, over, inband_values, inband);
    if (kern == kernel::avx2 && kernel_ok(kernel::avx2))
        return counts_avx2(a, K, d, most, bands, lo, hi, over, inband_values, inband);
#endif
    (void)kern;
    (void)wide;
    return counts_scalar(a, K, d, most, bands, lo, hi, over, inband_values, inband);
}

namespace {

// One period of a scan in flight: its plan, its results as its tasks fill
// them, and what is left to do.
struct periodjob {
    plan p;
    periodsignif out;
    std::vector<double> most; // each surrogate's largest amplitude so far
    std::vector<double> most_norm; // and its largest normalised one (map_summaries)
    std::vector<double> sums;      // each column's sum over the tasks merged so far
    int merged = 0;                // tasks whose sums are in sums, in task order
    std::map<int, std::vector<double>> early; // sums of tasks done before their turn
    int per = taskwindows;    // windows per task
    int tasks = 0;            // tasks in all
    int handed = 0;           // tasks handed out
    int left = 0;             // tasks not yet finished
    bool planned = false;
    bool finished = false;
};

// The period's results once its plan is made: every window untested until
// its task says otherwise.
void start_job(const series& s, const surrogates& sur, float filtper, const signifconf& c,
               periodjob& j)
{
    make_plan(s, winwidth_of(filtper, c.wfac), filtfrq_of(filtper), c.iwin, j.p, c.fit);
    const int nwin = nwindows(j.p);
    const std::size_t nl = c.levels.size();
    j.out.win.assign(std::size_t(nwin), window{});
    j.out.amp.assign(std::size_t(nwin), nan);
    j.out.p_value.assign(std::size_t(nwin), nan);
    j.out.threshold.assign(std::size_t(nwin) * nl, nan);
    j.out.global.assign(nl, nan);
    j.out.tested = 0;
    j.most.assign(std::size_t(sur.K), -inf);
    j.out.norm.assign(std::size_t(nwin), nan);
    j.out.most_norm.assign(std::size_t(sur.K), -inf);
    j.out.mean_amp = nan;
    j.out.mean_threshold.assign(nl, nan);
    j.sums.assign(std::size_t(sur.K) + 1, 0.0);
    j.merged = 0;
    j.early.clear();
    j.per = c.iwin == 0 ? runningwindows : taskwindows;
    if (c.iwin == 2 && !c.fit.weighted && nwin > 0) {
        // The expansion's sums start again with each task, at the cost of
        // a window's points, and its terms grow with the task's span: tasks
        // of about the windows' length balance the two.
        const int mid = nwin / 2;
        const int len = j.p.last[std::size_t(mid)] - mid + 1;
        j.per = std::clamp((len + fitgroup - 1) / fitgroup * fitgroup, 8 * fitgroup,
                           32 * runningwindows);
    }
    j.tasks = (nwin + j.per - 1) / j.per;
    j.left = j.tasks;
}

// The period's mean amplitude and the thresholds of the surrogates' means
// over the same windows, from the sums merged in task order.
void finish_means(const surrogates& sur, const signifconf& c, periodjob& j)
{
    if (j.out.tested == 0)
        return;
    const double n = double(j.out.tested);
    j.out.mean_amp = j.sums[0] / n;
    std::vector<double> means(std::size_t(sur.K));
    for (int q = 1; q <= sur.K; ++q)
        means[std::size_t(q - 1)] = j.sums[std::size_t(q)] / n;
    j.out.means = means; // before order_thresholds reorders them
    order_thresholds(means, c.levels, j.out.mean_threshold);
}

// The period's global thresholds, once every task is done. A maximum does
// not depend on which thread saw which window.
void finish_job(const surrogates& sur, const signifconf& c, periodjob& j)
{
    j.out.most = j.most; // before thresholds reorders them
    if (j.out.tested > 0)
        thresholds(j.most, sur.K, sur.K, rank_order(c.levels, sur.K), j.out.global.data());
    finish_means(sur, c, j);
    j.finished = true;
}

// A task's sums and largest normalised amplitudes into its period's: the
// maxima at once (their order does not matter), the sums in task order, so
// that the means do not depend on which thread finished first. Tasks are
// handed out in order, so only a few wait for their turn.
void merge_summaries(const surrogates& sur, int task, const worker& w, periodjob& j)
{
    for (int q = 1; q <= sur.K; ++q)
        j.out.most_norm[std::size_t(q - 1)] =
            std::max(j.out.most_norm[std::size_t(q - 1)], w.most_norm[std::size_t(q)]);
    auto add = [&j](const std::vector<double>& v) {
        for (std::size_t q = 0; q < j.sums.size(); ++q)
            j.sums[q] = j.sums[q] + v[q];
        ++j.merged;
    };
    if (task != j.merged) {
        j.early.emplace(task, w.sums);
        return;
    }
    add(w.sums);
    for (auto it = j.early.find(j.merged); it != j.early.end(); it = j.early.find(j.merged)) {
        add(it->second);
        j.early.erase(it);
    }
}

} // namespace

void signif_scan(const series& s, const surrogates& sur, const std::vector<float>& periods,
                 const signifconf& c,
                 const std::function<void(std::size_t, const periodsignif&)>& done)
{
    const std::size_t n = periods.size();
    const int cols = sur.blocks * colblock;
    std::mutex m;
    std::condition_variable cv;
    std::map<std::size_t, std::unique_ptr<periodjob>> active;
    std::size_t nextplan = 0, delivered = 0;
    std::exception_ptr failed;
    // Hands each finished period, in order, to done; with m held.
    auto deliver = [&] {
        for (auto it = active.find(delivered); it != active.end() && it->second->finished;
             it = active.find(delivered)) {
            if (!failed) {
                try {
                    done(delivered, it->second->out);
                } catch (...) {
                    failed = std::current_exception();
                }
            }
            active.erase(it);
            ++delivered;
        }
        cv.notify_all();
    };
    on_threads(std::max(1, c.threads), [&](int) {
        worker w;
        std::unique_lock<std::mutex> lock(m);
        while (delivered < n && !failed) {
            // The earliest period with a task to hand out comes first.
            periodjob* job = nullptr;
            for (auto& [i, j] : active) {
                if (j->planned && j->handed < j->tasks) {
                    job = j.get();
                    break;
                }
            }
            if (job) {
                const int task = job->handed++;
                const int k0 = job->per * task;
                const int k1 = std::min(nwindows(job->p), k0 + job->per);
                lock.unlock();
                w.most.assign(std::size_t(cols), -inf);
                w.most_norm.assign(std::size_t(sur.K) + 1, -inf);
                w.sums.assign(std::size_t(sur.K) + 1, 0.0);
                w.tested = 0;
                run_task(s, sur, job->p, c, k0, k1, w, job->out);
                lock.lock();
                job->out.tested += w.tested;
                for (int q = 1; q <= sur.K; ++q)
                    job->most[std::size_t(q - 1)] =
                        std::max(job->most[std::size_t(q - 1)], w.most[std::size_t(q)]);
                merge_summaries(sur, task, w, *job);
                if (--job->left == 0) {
                    finish_job(sur, c, *job);
                    deliver();
                }
                continue;
            }
            // Else the next period's plan, while few periods are in flight.
            if (nextplan < n && nextplan < delivered + periodsinflight) {
                const std::size_t i = nextplan++;
                auto j = std::make_unique<periodjob>();
                periodjob* pj = j.get();
                active.emplace(i, std::move(j));
                lock.unlock();
                start_job(s, sur, periods[i], c, *pj);
                lock.lock();
                pj->planned = true;
                if (pj->tasks == 0) {
                    finish_job(sur, c, *pj);
                    deliver();
                }
                cv.notify_all();
                continue;
            }
            cv.wait(lock);
        }
    });
    if (failed)
        std::rethrow_exception(failed);
}

void signif_period(const series& s, const surrogates& sur, float filtper,
                   const signifconf& c, periodsignif& out)
{
    signif_scan(s, sur, {filtper}, c, [&out](std::size_t, const periodsignif& r) { out = r; });
}

} // namespace tolmarin
