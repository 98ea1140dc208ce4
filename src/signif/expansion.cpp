// The amplitudes of the raised cosine's and the three-term cosine's windows,
// for either fit, by an expansion in each window's rate whose sums slide
// along the series. Works in double.
//
// The raised cosine's weights (1 - cos(2 pi rate (t - t0))) / 2 and the
// three-term cosine's c0 - c1 cos(2 pi rate (t - t0)) + c2 cos(4 pi rate
// (t - t0)) have a rate set by each window's own span, so the sums of v u,
// v u cos and v u sin that a and b need are taken from an expansion around
// the task's middle time c and a reference rate r0 (the middle of the
// windows' rates): with s = t - c, e^(2 pi i h rate s) = e^(2 pi i h r0 s)
// sum_k (i h z)^k (s / h)^k / k!, z = 2 pi (rate - r0) h and h the task's
// half span, for each rate h rate of the taper (h = 1, and 2 for the
// three-term cosine). The sums of v q (s / h)^k / k! e^(2 pi i h r0 s), q =
// 1, cos, sin, slide along the series as the rectangular taper's do
// (sliding.cpp says how far such sums drift and why), and each window's a
// and b are fixed combinations of them (expansion_coefs.cpp, for each fit),
// its offset following from both. The terms run as far as the largest |h
// z| needs for a remainder below 1e-14 of the sums (|s / h| <= 1, so the
// remainder after P terms is at most |h z|^P / P!); a window whose h z
// would need more than maxterms terms for 1e-16, or whose coefficients are
// not finite, is left to the product of its functionals. The times-only sums
// (of the weights and their products with the cosines and sines, and for
// the weighted fit with their squares and product) come from the same
// expansion over a column of ones, once per window for all the columns.
//
// Where the sums cancel: the weights' sum (S1 - S cos) / 2 is a difference
// of two sums of the size of M, small only for a window of very few points
// (three points give the raised cosine's weights 0, 1, 0); two points give
// weights that add up to zero, which the product reports as it is (an
// infinite scale) and a sum of terms would not, so such windows take the
// product. Term k's sums are at most M |v| / k! and its coefficient |h
// z|^k, and |h z| stays below 0.68 (where |z|^16 / 16! reaches 1e-16), so
// the terms add up to at most e^|h z| < 2 times M |v| and their own
// roundings to about P ulp of that, beside the sliding sums' drift; the
// three-term cosine's coefficients (below 0.5) only shrink them. Measured
// with the benchmark's accuracy sample (bench/signif_bench.cpp: 398 windows
// of the 25,000-point series, K = 1000): the largest relative difference
// from the product is 4.7e-14 for the raised cosine with tolmarin's fit
// (expansion_coefs.cpp gives the other cases, at most 1.7e-13), and no
// p-value differs.
//
// Why 1e-14 and not less: the sums' own roundings (P ulp of sums below
// 2 M |v|) are already some 1e-15 of them, and the sample's largest
// differences are the same to two digits with a remainder of 1e-16 (about
// one more term a rate: 52 rows on average at the raised cosine where there
// are 47, 105 at the three-term cosine where there are 95); at 1e-13 the
// remainder shows (2e-13). The reach of the expansion, which windows take
// the product, stays that of 1e-16, so the bound on |h z| below holds.
#include <algorithm>
#include <cmath>

#include "analysis/taper.h"
#include "elem/dturn.h"
#include "signif/expansion.h"

namespace tolmarin {

namespace {

constexpr double twopi_d = 6.283185307179586;
constexpr double remainder = 1e-14;
constexpr double reach_remainder = 1e-16;

// |z|^n / n! for the n that bounds the remainder.
double tail(double z, int n)
{
    double v = 1.0;
    for (int q = 1; q <= n; ++q)
        v = v * z / q;
    return v;
}

// The taper's cosines (expansion) for its shape: the raised cosine's one
// rate, the three-term cosine's two, each coefficient the double of the
// shape's own constant.
void taper_cosines(taper shape, expansion& e)
{
    if (shape == taper::three_term) {
        e.H = 2;
        e.c[0] = double(nut0);
        e.c[1] = -double(nut1);
        e.c[2] = double(nut2);
    } else {
        e.H = 1;
        e.c[0] = 0.5;
        e.c[1] = -0.5;
    }
}

// Each tested window's rate into w.rate, the windows beyond the
// expansion's reach marked in w.direct, and the terms that the others need:
// rate h's terms have h z for z, so the largest rate sets the reach.
expansion expansion_reach(const series& s, const plan& p, bool weighted, int k0, int k1,
                          worker& w)
{
    expansion e;
    taper_cosines(p.shape, e);
    e.weighted = weighted;
    const int nk = k1 - k0;
    const int reach = p.last[std::size_t(k1 - 1)];
    const double tlo = s.t[std::size_t(k0)], thi = s.t[std::size_t(reach)];
    e.cmid = 0.5 * (tlo + thi);
    e.h = 0.5 * (thi - tlo);
    w.rate.assign(std::size_t(nk), 0.0);
    w.direct.assign(std::size_t(nk), 0);
    double rmin = inf, rmax = -inf;
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        if (!w.task_tested[j])
            continue;
        const int m = p.last[std::size_t(k)] - k + 1;
        const double r = raised_rate(s.t.data() + k, m);
        w.rate[j] = r;
        // Two points have weights that add up to zero, which the product
        // reports as it is (an infinite scale) and a sum of terms would not.
        if (m < 3 || !(std::isfinite(r) && r > 0.0 && e.h > 0.0)) {
            w.direct[j] = 1;
            continue;
        }
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
    }
    e.r0 = 0.5 * (rmin + rmax);
    double zmax = 0.0;
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        if (!w.task_tested[j] || w.direct[j])
            continue;
        const double z = std::fabs(twopi_d * (w.rate[j] - e.r0) * e.h);
        if (tail(z * double(e.H), maxterms) > reach_remainder)
            w.direct[j] = 1;
        else
            zmax = std::max(zmax, z);
    }
    // Each rate as many terms as its own h z and its coefficient need, its
    // remainder against the constant's sums: the three-term cosine's
    // second rate (|c2| / c0 = 0.18, h z twice z) fewer than it would
    // otherwise, its first (|c1| / c0 = 1.17, h z = z) fewer still; the
    // raised cosine's comparisons are those of |z|^P / P! > 1e-14 (c0 =
    // |c1|).
    int rows = 0;
    for (int h = 1; h <= e.H; ++h) {
        int& P = e.P[h - 1];
        while (P < maxterms &&
               std::fabs(e.c[h]) * tail(zmax * double(h), P) > remainder * std::fabs(e.c[0]))
            ++P;
        e.first[h - 1] = rows;
        rows += P;
    }
    e.R = 3 + 6 * rows;
    return e;
}

// Row i of the table: q = 1, cos, sin (with moments cos^2, sin^2, sin
// cos), then for each rate h and term k the real and imaginary parts of (s
// / h)^k / k! e^(2 pi i h r0 s) times each q (term_row).
void expansion_table(const series& s, const plan& p, int k0, int len, const expansion& e,
                     bool moments, lines& T)
{
    const int R = e.R;
    T.assign(std::size_t(len) * std::size_t(R), 0.0);
    for (int i = 0; i < len; ++i) {
        const double sd = double(s.t[std::size_t(k0 + i)]) - e.cmid;
        const double sg = e.h > 0.0 ? sd / e.h : 0.0;
        const double cs = p.cs[std::size_t(k0 + i)], sn = p.sn[std::size_t(k0 + i)];
        const double q[3] = {moments ? cs * cs : 1.0, moments ? sn * sn : cs,
                             moments ? sn * cs : sn};
        double* row = T.data() + std::size_t(i) * std::size_t(R);
        for (int a = 0; a < 3; ++a)
            row[a] = q[a];
        for (int h = 1; h <= e.H; ++h) {
            double sp = 0.0, cp = 1.0;
            dsincos_turn(turn_fraction(double(h) * e.r0 * sd), sp, cp);
            double pk = 1.0;
            for (int k = 0; k < e.P[h - 1]; ++k) {
                if (k > 0)
                    pk = pk * sg / k;
                for (int a = 0; a < 3; ++a) {
                    row[term_row(e, h, k, a)] = pk * cp * q[a];
                    row[term_row(e, h, k, a) + 1] = pk * sp * q[a];
                }
            }
        }
    }
}

// The times-only sums S (R rows) moved as window k's step z moves the
// data's: the points z.from .. z.to-1 of the table T come in, z.leave
// leaves.
void move_times(const lines& T, int R, const expandstep& z, lines& S)
{
    for (int i = z.from; i < z.to; ++i)
        for (int r = 0; r < R; ++r)
            S[std::size_t(r)] = S[std::size_t(r)] + T[std::size_t(i) * R + r];
    if (z.leave >= 0)
        for (int r = 0; r < R; ++r)
            S[std::size_t(r)] = S[std::size_t(r)] - T[std::size_t(z.leave) * R + r];
}

// The step of window k of the stretch from c0: the points that come in and
// the one that leaves (in the times-only sums too: ones, and for the
// weighted fit the moments'), and when it is tested and within reach, its
// coefficients (into w.coef). A window whose coefficients are not finite
// goes to the product.
void expand_window(const series& s, const plan& p, const expansion& e, int k0, int k, int c0,
                   int& end, worker& w, expandstep& z)
{
    const int R = e.R;
    const std::size_t j = std::size_t(k - k0), hh = std::size_t(k - c0);
    const int i0 = k - k0, i1 = p.last[std::size_t(k)] - k0 + 1;
    z.from = std::max(end, i0);
    z.to = i1;
    z.leave = k > k0 ? i0 - 1 : -1;
    end = std::max(end, i1);
    move_times(w.table, R, z, w.ones);
    if (e.weighted)
        move_times(w.moments_table, R, z, w.moments);
    z.tested = false;
    if (!w.task_tested[j] || w.direct[j])
        return;
    termweights g;
    term_weights(s, e, k, w.rate[j], g);
    double d[5];
    for (int q = 0; q < 5; ++q)
        d[q] = w.trig_sums[5 * std::size_t(i1) + q] - w.trig_sums[5 * std::size_t(i0) + q];
    double* gamma = w.coef.data() + hh * std::size_t(R);
    if (!window_coefs(e, g, w.ones.data(), w.moments.data(), d, double(i1 - i0), gamma, z)) {
        w.direct[j] = 1;
        return;
    }
    z.tested = true;
    z.gamma = gamma;
}


} // namespace

bool expansion_serves(taper shape)
{
    return shape == taper::hann || shape == taper::three_term;
}

void amps_expanded(const series& s, const surrogates& sur, const plan& p, bool weighted, int k0,
                   int k1, worker& w, windowcount& wc)
{
    const int cols = sur.blocks * colblock;
    const int len = p.last[std::size_t(k1 - 1)] - k0 + 1;
    const expansion e = expansion_reach(s, p, weighted, k0, k1, w);
    const int R = e.R;
    expansion_table(s, p, k0, len, e, false, w.table);
    if (weighted)
        expansion_table(s, p, k0, len, e, true, w.moments_table);
    w.moments.assign(std::size_t(R), 0.0);
    geometry_sums(p, k0, std::size_t(len), w.trig_sums);
    lines& st = w.sliding_sums;
    st.assign(std::size_t(R) * colblock * std::size_t(sur.blocks), 0.0);
    w.ones.assign(std::size_t(R), 0.0);
    w.coef.assign(std::size_t(slidewindows) * std::size_t(R), 0.0);
    w.amps.resize(std::size_t(slidewindows) * std::size_t(cols));
    run_stretches<expandstep>(
        sur, w, k0, k1,
        [&](int k, int c0, int& end, expandstep& z) {
            expand_window(s, p, e, k0, k, c0, end, w, z);
        },
        [&](const float* x, int b, const expandstep* steps, int n) {
            wc.kt->expand(x, w.table.data(), R, steps, n,
                          st.data() + std::size_t(R) * colblock * std::size_t(b),
                          w.amps.data() + std::size_t(b) * colblock, std::size_t(cols));
        },
        [&](int c0, int c1, const expandstep* steps) {
            bool slid[slidewindows];
            for (int k = c0; k < c1; ++k)
                slid[k - c0] = steps[k - c0].tested;
            count_stretch(s, sur, p, weighted, k0, c0, c1, slid, w, wc);
        });
}

} // namespace tolmarin
