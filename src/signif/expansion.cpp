// The raised-cosine taper's amplitudes for tolmarin's fit by an expansion
// in each window's rate whose sums slide along the series. Works in double.
//
// Its weights w = (1 - cos(2 pi rate (t - t0))) / 2 have a rate set by
// each window's own span, so the sums of v w, v w cos and v w sin that a
// and b need are taken from an expansion around the task's middle time c
// and a reference rate r0 (the middle of the windows' rates): with s = t -
// c, e^(2 pi i rate s) = e^(2 pi i r0 s) sum_k (i z)^k (s / h)^k / k!, z =
// 2 pi (rate - r0) h and h the task's half span. The sums of v q (s / h)^k
// / k! e^(2 pi i r0 s), q = 1, cos, sin, slide along the series as the
// rectangular taper's do (sliding.cpp says how far such sums drift and
// why), and each window's a and b are fixed combinations of them, its
// offset following from both. The terms run as far as the largest |z|
// needs for a remainder below 1e-16 of the sums (|s / h| <= 1, so the
// remainder after P terms is at most |z|^P / P!); a window whose z would
// need more than maxterms terms, or whose coefficients are not finite, is
// left to the product of its functionals. The times-only sums (of the
// weights and their products with the cosines and sines) come from the same
// expansion over a column of ones.
//
// Where the sums cancel: the weights' sum sw = (S1 - S cos) / 2 is a
// difference of two sums of the size of M, small only for a window of
// very few points (three points give weights 0, 1, 0); two points give
// weights that add up to zero, which the product reports as it is (an
// infinite scale) and a sum of terms would not, so such windows take the
// product. Term k's sums are at most M |v| / k! and its coefficient |z|^k,
// and |z| stays below 0.68 (where |z|^16 / 16! reaches 1e-16), so the
// terms add up to at most e^|z| < 2 times M |v| and their own roundings to
// about P ulp of that, beside the sliding sums' drift. Measured with the
// benchmark's accuracy sample (bench/signif_bench.cpp: 398 windows of the
// 25,000-point series, K = 1000): the largest relative difference from the
// product is 4.5e-14, and no p-value differs.
#include <algorithm>
#include <cmath>

#include "elem/dturn.h"
#include "signif/task.h"

namespace tolmarin {

namespace {

constexpr int maxterms = 16;
constexpr double twopi_d = 6.283185307179586;
constexpr double remainder = 1e-16;

// What the expansion of one task shares: its middle time and half span,
// the reference rate, the terms and the rows of the table.
struct expansion {
    double cmid = 0.0, h = 0.0, r0 = 0.0;
    int P = 1;
    int R = 9;
};

// |z|^n / n! for the n that bounds the remainder.
double tail(double z, int n)
{
    double v = 1.0;
    for (int q = 1; q <= n; ++q)
        v = v * z / q;
    return v;
}

// Each tested window's rate into w.rate, the windows beyond the
// expansion's reach marked in w.direct, and the terms that the others need.
expansion expansion_reach(const series& s, const plan& p, int k0, int k1, worker& w)
{
    expansion e;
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
        if (tail(z, maxterms) > remainder)
            w.direct[j] = 1;
        else
            zmax = std::max(zmax, z);
    }
    while (e.P < maxterms && tail(zmax, e.P) > remainder)
        ++e.P;
    e.R = 3 + 6 * e.P;
    return e;
}

// Row i of the table: 1, cos, sin, then for each term k the real and
// imaginary parts of (s / h)^k / k! e^(2 pi i r0 s) times 1, cos, sin.
void expansion_table(const series& s, const plan& p, int k0, int len, const expansion& e, lines& T)
{
    const int R = e.R;
    T.assign(std::size_t(len) * std::size_t(R), 0.0);
    for (int i = 0; i < len; ++i) {
        const double sd = double(s.t[std::size_t(k0 + i)]) - e.cmid;
        const double sg = e.h > 0.0 ? sd / e.h : 0.0;
        double sp = 0.0, cp = 1.0;
        dsincos_turn(turn_fraction(e.r0 * sd), sp, cp);
        const double q[3] = {1.0, p.cs[std::size_t(k0 + i)], p.sn[std::size_t(k0 + i)]};
        double* row = T.data() + std::size_t(i) * std::size_t(R);
        double pk = 1.0;
        for (int a = 0; a < 3; ++a)
            row[a] = q[a];
        for (int k = 0; k < e.P; ++k) {
            if (k > 0)
                pk = pk * sg / k;
            for (int a = 0; a < 3; ++a) {
                row[3 + 6 * k + 2 * a] = pk * cp * q[a];
                row[3 + 6 * k + 2 * a + 1] = pk * sp * q[a];
            }
        }
    }
}

// The combination gr + i gi of the terms that gives the sums of v q cos(2
// pi rate (t - t0)) for window k of rate rate: the phase of the window's
// start times (i z)^k2.
void term_weights(const series& s, const expansion& e, int k, double rate, double* gr, double* gi)
{
    const double zk = twopi_d * (rate - e.r0) * e.h;
    double fi = 0.0, fr = 1.0;
    dsincos_turn(turn_fraction(-rate * (double(s.t[std::size_t(k)]) - e.cmid)), fi, fr);
    double zp = 1.0;
    for (int k2 = 0; k2 < e.P; ++k2) {
        if (k2 > 0)
            zp = zp * zk;
        const double ck = k2 % 4 == 0 ? 1.0 : k2 % 4 == 2 ? -1.0 : 0.0;
        const double sk = k2 % 4 == 1 ? 1.0 : k2 % 4 == 3 ? -1.0 : 0.0;
        gr[k2] = zp * (fr * ck - fi * sk);
        gi[k2] = -zp * (fr * sk + fi * ck);
    }
}

// Window k's alpha and beta (al, be: R each) from the times-only sums ones
// and the cosines' and sines' sums d over its M points, and its offset's
// coefficients into z; false when they are not finite.
bool window_coefs(const expansion& e, const double* gr, const double* gi, const lines& ones,
                  const double* d, double M, double* al, double* be, expandstep& z)
{
    const int P = e.P, R = e.R;
    auto cosum = [&](const double* S, int a) {
        double v = 0.0;
        for (int k2 = 0; k2 < P; ++k2)
            v = v + gr[k2] * S[3 + 6 * k2 + 2 * a] + gi[k2] * S[3 + 6 * k2 + 2 * a + 1];
        return v;
    };
    const double sw = 0.5 * (ones[0] - cosum(ones.data(), 0));
    const double gs = M / sw;
    const double half = 0.5 * gs;
    const double Su = half * (ones[0] - cosum(ones.data(), 0));
    const double Suc = half * (ones[1] - cosum(ones.data(), 1));
    const double Sus = half * (ones[2] - cosum(ones.data(), 2));
    const double mc = d[0] / M, ms = d[1] / M;
    const double Scc = d[2] - M * mc * mc, Sss = d[3] - M * ms * ms, Ssc = d[4] - M * ms * mc;
    const double det = Scc * Sss - Ssc * Ssc;
    const double mA = (Sss * (Suc - mc * Su) - Ssc * (Sus - ms * Su)) / det / M;
    const double mB = (Scc * (Sus - ms * Su) - Ssc * (Suc - mc * Su)) / det / M;
    const double A[3] = {(-Sss * mc + Ssc * ms) / det, Sss / det, -Ssc / det};
    const double B[3] = {(-Scc * ms + Ssc * mc) / det, -Ssc / det, Scc / det};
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
    z.ca = -mc;
    z.cb = -ms;
    return finite;
}

// The step of window k of the stretch from c0: the points that come in and
// the one that leaves (in the times-only sums ones too), and when it is
// tested and within reach, its coefficients (into w.coef). A window whose
// coefficients are not finite goes to the product.
void expand_window(const series& s, const plan& p, const expansion& e, int k0, int k, int c0,
                   int& end, worker& w, expandstep& z)
{
    const int R = e.R;
    const lines& T = w.table;
    lines& ones = w.ones;
    const std::size_t j = std::size_t(k - k0), hh = std::size_t(k - c0);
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
            ones[std::size_t(r)] = ones[std::size_t(r)] - T[std::size_t(z.leave) * R + r];
    z.tested = false;
    if (!w.task_tested[j] || w.direct[j])
        return;
    double gr[maxterms], gi[maxterms];
    term_weights(s, e, k, w.rate[j], gr, gi);
    double d[5];
    for (int q = 0; q < 5; ++q)
        d[q] = w.trig_sums[5 * std::size_t(i1) + q] - w.trig_sums[5 * std::size_t(i0) + q];
    double* al = w.coef.data() + hh * 2 * std::size_t(R);
    double* be = al + R;
    if (!window_coefs(e, gr, gi, ones, d, double(i1 - i0), al, be, z)) {
        w.direct[j] = 1;
        return;
    }
    z.tested = true;
    z.alpha = al;
    z.beta = be;
}

// The stretch's windows c0 .. c1-1 counted in order: those the expansion
// left take the product of their own functionals.
void count_stretch(const series& s, const surrogates& sur, const plan& p, int k0, int c0, int c1,
                   const expandstep* steps, worker& w, windowcount& wc)
{
    const int cols = sur.blocks * colblock;
    for (int k = c0; k < c1; ++k) {
        const std::size_t j = std::size_t(k - k0), hh = std::size_t(k - c0);
        double* row = w.amps.data() + hh * std::size_t(cols);
        if (w.task_tested[j] && w.direct[j]) {
            winfun& f = w.f[j];
            const bool finite = finite_functionals(s, p, k, false, f);
            w.task_tested[j] = finite ? 1 : 0;
            if (!finite)
                continue;
            window_amps(sur, w, *wc.kt, k, f, row);
            count_window(wc, k, row);
        } else if (steps[hh].tested) {
            count_window(wc, k, row);
        } else {
            w.task_tested[j] = 0;
        }
    }
}

} // namespace

void amps_expanded(const series& s, const surrogates& sur, const plan& p, int k0, int k1, worker& w,
                   windowcount& wc)
{
    const int cols = sur.blocks * colblock;
    const int len = p.last[std::size_t(k1 - 1)] - k0 + 1;
    const expansion e = expansion_reach(s, p, k0, k1, w);
    const int R = e.R;
    expansion_table(s, p, k0, len, e, w.table);
    geometry_sums(p, k0, std::size_t(len), w.trig_sums);
    lines& st = w.sliding_sums;
    st.assign(std::size_t(R) * colblock * std::size_t(sur.blocks), 0.0);
    w.ones.assign(std::size_t(R), 0.0);
    w.coef.assign(std::size_t(slidewindows) * 2 * std::size_t(R), 0.0);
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
            count_stretch(s, sur, p, k0, c0, c1, steps, w, wc);
        });
}

} // namespace tolmarin
