// The parabolic and triangular tapers' amplitudes, for either fit, by
// moments that slide along the series. Works in double.
//
// Both shapes are polynomials in a point's position x = (t - t0) M / span
// (span rounded to single precision as the sweep's): with u = (x - c) / h,
// c = M/2 - 0.5 and h = M/2 + 0.5, the parabola's raw weight is 1 - u^2
// and the triangle's 1 - |u|, that is 1 - u over the window plus 2 u over
// the part before its centre (u < 0). With tau = t - tref, u = alpha tau -
// beta is linear in tau, so every sum of a window that either fit needs,
// the taper times v, v cos and v sin, follows exactly from the moments of
// v tau^j, v tau^j cos and v tau^j sin (j = 0 .. 2 for the parabola, 0 .. 1
// over the window and over the part before its centre for the triangle),
// which slide from window to window as the rectangular taper's sums do
// (sliding.cpp). The times-only sums (the taper times 1, cos, sin and
// their products) follow from the same moments of the times, running sums
// over the task formed once per task, differenced once per window. The
// product of each window's functionals takes these shapes in double, as
// these sums have them (window_functionals, poly_weights).
//
// How far they may drift from the product, and what guards it. tref is the
// time of the middle point of the task's reach, and a task holds about two
// windows' lengths of windows (start_job), so its reach spans about three
// windows and |tau| stays within about 1.5 windows' spans: with alpha about
// 2 / span, |alpha tau| <= 3 and |beta| <= 4, so the terms of a weight's
// expansion in tau reach at most about 25 times the weight they add up to
// (at most 1) for the parabola (1 - beta^2, 2 alpha beta tau, alpha^2
// tau^2), 8 times for the triangle. That is the factor by which the
// moments' roundings grow in a and b beside the sliding sums' own drift
// (sliding.cpp: after n moves at most about n ulp of the largest partial
// sum; here n is about 5 M, M to fill the first window and two points in
// and out for each of the task's 2 M windows, for windows of M points).
// Each column is taken less its value at the task's first point (the
// kernels' less_first), which leaves a and b as they are (the fits drop
// any constant) and the moments of the size of the window's spread |v|.
// So a window's sums are off by at most about 25 x 5 M ulp of M |v|, which
// for a window of noise (its a of the size of |v| / sqrt(M)) is a relative
// 125 M^1.5 ulp: 4e-10 for M = 1000 (the capacity series' longest
// windows hold about 1,200 points: 6e-10), 1.2e-9 for M = 2000, if every
// rounding went the same way; they do not, and about sqrt(n) of them add
// up, 1e-11 for M = 2000. The sweep's tests keep the normal equations well
// posed (sliding.cpp says how); a window whose coefficients are not finite,
// or of fewer than three points, takes the product, as does a task with a
// point that is not finite (prepare_task). The moves themselves and a and
// b are fused multiply-adds in the kernels (kernel_moments.h), one rounding
// each.
//
// Measured (bench/signif_bench.cpp's accuracy sample: 25,000 points, 64
// periods 20 to 400, K = 1000, every 499th window of every 8th period, 398
// windows, each fit): the largest relative difference from the product of
// the data's amplitude and of the 0.9, 0.95 and 0.99 thresholds is 7.8e-13
// for the parabola (4.3e-13 with the weighted fit) and 2.9e-13 for the
// triangle (3.2e-13 with the weighted fit), 10^3 times below the bound of
// 1e-9, and no p-value differs.
#include <algorithm>
#include <cmath>

#include "signif/task.h"

namespace tolmarin {

namespace {

// Columns of the times' running sums: for each of 1, cos, sin, cos^2,
// sin^2 and sin cos (q), tau^j times it (j = 0 .. 2), at 3 q + j.
constexpr int timecols = 18;

// What one task's moments share.
struct polytask {
    double tref = 0.0;
    int J = 3;        // powers of tau: 0 .. J-1
    int R = 9;        // rows of the window (3 J), as many before the centre
    bool halves = false; // the triangle's part before the centre
};

// The window's polynomial: its raw weight at tau is sum_j pw[j] tau^j over
// the window plus sum_j ph[j] tau^j before the centre.
struct polyweight {
    double pw[3] = {}, ph[3] = {};
};

// Window k's position x of point i, as the product's weights take it.
double position(const float* t, int k, int i, double M, double span)
{
    return (double(t[i]) - double(t[k])) * M / span;
}

polyweight window_poly(const series& s, const polytask& e, int k, int m, double span)
{
    const double M = double(m), c = M / 2.0 - 0.5, h = M / 2.0 + 0.5;
    const double al = M / span / h;
    const double be = ((double(s.t[std::size_t(k)]) - e.tref) * M / span + c) / h;
    polyweight q;
    if (!e.halves) {
        q.pw[0] = 1.0 - be * be;
        q.pw[1] = 2.0 * al * be;
        q.pw[2] = -al * al;
    } else {
        q.pw[0] = 1.0 + be;
        q.pw[1] = -al;
        q.ph[0] = -2.0 * be;
        q.ph[1] = 2.0 * al;
    }
    return q;
}

// Row i of the table: tau^j v, tau^j v cos, tau^j v sin at q J + j (the
// column's v multiplies it in the kernels), and the times' running sums.
void moment_tables(const series& s, const plan& p, int k0, int len, const polytask& e, worker& w)
{
    w.table.assign(std::size_t(len) * std::size_t(e.R), 0.0);
    lines& g = w.trig_sums;
    g.assign(std::size_t(len + 1) * timecols, 0.0);
    for (int i = 0; i < len; ++i) {
        const double tau = double(s.t[std::size_t(k0 + i)]) - e.tref;
        const double cs = p.cs[std::size_t(k0 + i)], sn = p.sn[std::size_t(k0 + i)];
        const double q[6] = {1.0, cs, sn, cs * cs, sn * sn, sn * cs};
        const double pj[3] = {1.0, tau, tau * tau};
        double* row = w.table.data() + std::size_t(i) * std::size_t(e.R);
        for (int a = 0; a < 3; ++a)
            for (int j = 0; j < e.J; ++j)
                row[a * e.J + j] = pj[j] * q[a];
        const double* g0 = g.data() + std::size_t(i) * timecols;
        double* g1 = g.data() + std::size_t(i + 1) * timecols;
        for (int a = 0; a < 6; ++a)
            for (int j = 0; j < 3; ++j)
                g1[3 * a + j] = g0[3 * a + j] + pj[j] * q[a];
    }
}

// The first point of window k (relative i0 .. i1-1) at or after its centre,
// searched from the previous window's.
int centre_point(const series& s, int k0, int k, int i0, int i1, double span, int from)
{
    const double M = double(i1 - i0), c = M / 2.0 - 0.5;
    const float* t = s.t.data() + k0;
    const int kr = k - k0;
    int im = std::clamp(from, i0, i1);
    while (im < i1 && position(t, kr, im, M, span) < c)
        ++im;
    while (im > i0 && position(t, kr, im - 1, M, span) >= c)
        --im;
    return im;
}

// The combination of the times' sums from a to b (relative points) that
// the polynomial's coefficients c give for quantity q.
double poly_sum(const lines& g, int a, int b, const double* c, int q)
{
    double v = 0.0;
    for (int j = 0; j < 3; ++j)
        v = v + c[j] * (g[std::size_t(b) * timecols + 3 * q + j] -
                        g[std::size_t(a) * timecols + 3 * q + j]);
    return v;
}

// Window k's alpha and beta (R + R when in halves) and its offset's
// coefficients into z; false when they are not finite.
bool moment_coefs(const polytask& e, const lines& g, const polyweight& pw, int i0, int i1,
                  int im, bool weighted, double* al, double* be, movestep& z)
{
    const double M = double(i1 - i0);
    // The raw weights' sum of quantity q: over the window, and before the centre.
    auto W = [&](int q) { return poly_sum(g, i0, i1, pw.pw, q) + poly_sum(g, i0, im, pw.ph, q); };
    const double gs = M / W(0);
    auto unweighted = [&](int q) { return g[std::size_t(i1) * timecols + 3 * q] -
                                          g[std::size_t(i0) * timecols + 3 * q]; };
    auto sum = [&](int q) { return weighted ? gs * W(q) : unweighted(q); };
    const double mc = sum(1) / M, ms = sum(2) / M;
    const double Scc = sum(3) - M * mc * mc, Sss = sum(4) - M * ms * ms;
    const double Ssc = sum(5) - M * ms * mc;
    const double det = Scc * Sss - Ssc * Ssc;
    double mA = 0.0, mB = 0.0;
    if (!weighted) {
        const double Uc = gs * W(1) - mc * M, Us = gs * W(2) - ms * M;
        mA = (Sss * Uc - Ssc * Us) / det / M;
        mB = (Scc * Us - Ssc * Uc) / det / M;
    }
    const double A[3] = {(-Sss * mc + Ssc * ms) / det, Sss / det, -Ssc / det};
    const double B[3] = {(-Scc * ms + Ssc * mc) / det, -Ssc / det, Scc / det};
    bool finite = std::isfinite(mA) && std::isfinite(mB);
    const int sets = e.halves ? 2 : 1;
    for (int h = 0; h < sets; ++h) {
        const double* c = h == 0 ? pw.pw : pw.ph;
        for (int a = 0; a < 3; ++a)
            for (int j = 0; j < e.J; ++j) {
                al[h * e.R + a * e.J + j] = gs * c[j] * A[a];
                be[h * e.R + a * e.J + j] = gs * c[j] * B[a];
            }
    }
    al[0] = al[0] - mA;
    be[0] = be[0] - mB;
    for (int r = 0; r < sets * e.R; ++r)
        finite = finite && std::isfinite(al[r]) && std::isfinite(be[r]);
    z.ca = weighted ? 0.0 : -mc;
    z.cb = weighted ? 0.0 : -ms;
    return finite;
}

// The step of window k of the stretch from c0: the points that come in and
// the one that leaves, the part before its centre moved from the previous
// window's (ended at mid), and when it is tested, its coefficients (into
// w.coef). A window whose coefficients are not finite, or of fewer than
// three points, goes to the product.
void moment_window(const series& s, const plan& p, const polytask& e, bool weighted, int k0,
                   int k, int c0, int& end, int& mid, worker& w, momentstep& z)
{
    const std::size_t j = std::size_t(k - k0), hh = std::size_t(k - c0);
    const int i0 = k - k0, i1 = p.last[std::size_t(k)] - k0 + 1;
    const int m = i1 - i0;
    z.win.from = std::max(end, i0);
    z.win.to = i1;
    z.win.leave = k > k0 ? i0 - 1 : -1;
    end = std::max(end, i1);
    z.win.tested = false;
    const double span = static_cast<float>(double(s.t[std::size_t(p.last[std::size_t(k)])]) -
                                           double(s.t[std::size_t(k)]));
    const bool usable = m >= 3 && span > 0.0;
    if (e.halves) {
        // The part before the centre always holds the window's first
        // point, which leaves it with the window.
        const int from = std::max(mid, i0);
        z.hfrom = from;
        z.hto = usable ? centre_point(s, k0, k, i0, i1, span, from)
                       : std::min(i1, std::max(from, i0 + 1));
        mid = z.hto;
    }
    if (!w.task_tested[j])
        return;
    if (!usable) {
        w.direct[j] = 1;
        return;
    }
    const polyweight pw = window_poly(s, e, k, m, span);
    const int R2 = 2 * e.R;
    double* al = w.coef.data() + hh * 2 * std::size_t(R2);
    double* be = al + R2;
    if (!moment_coefs(e, w.trig_sums, pw, i0, i1, e.halves ? mid : i0, weighted, al, be, z.win)) {
        w.direct[j] = 1;
        return;
    }
    z.win.tested = true;
    z.win.alpha = al;
    z.win.beta = be;
}


} // namespace

bool moments_serve(taper shape)
{
    return shape == taper::parabolic || shape == taper::triangle;
}

void poly_weights(const float* tw, int m, taper shape, double* u)
{
    const double M = double(m), c = M / 2.0 - 0.5, h = M / 2.0 + 0.5;
    const double span = static_cast<float>(double(tw[m - 1]) - double(tw[0]));
    double S = 0.0;
    for (int i = 0; i < m; ++i) {
        const double d = (double(tw[i]) - double(tw[0])) * M / span - c;
        const double v = d / h;
        u[i] = shape == taper::parabolic ? 1.0 - v * v : 1.0 - std::fabs(v);
        S += u[i];
    }
    const double g = M / S;
    for (int i = 0; i < m; ++i)
        u[i] = g * u[i];
}

void amps_moments(const series& s, const surrogates& sur, const plan& p, bool weighted, int k0,
                  int k1, worker& w, windowcount& wc)
{
    const int cols = sur.blocks * colblock;
    const int reach = p.last[std::size_t(k1 - 1)];
    const int len = reach - k0 + 1;
    polytask e;
    e.tref = s.t[std::size_t(k0 + (reach - k0) / 2)];
    e.halves = p.shape == taper::triangle;
    e.J = e.halves ? 2 : 3;
    e.R = 3 * e.J;
    const int R = e.R, H = e.halves ? e.R : 0;
    moment_tables(s, p, k0, len, e, w);
    w.direct.assign(std::size_t(k1 - k0), 0);
    lines& st = w.sliding_sums;
    st.assign(std::size_t(R + H) * colblock * std::size_t(sur.blocks), 0.0);
    w.coef.assign(std::size_t(slidewindows) * 4 * std::size_t(R), 0.0);
    w.amps.resize(std::size_t(slidewindows) * std::size_t(cols));
    int mid = 0;
    run_stretches<momentstep>(
        sur, w, k0, k1,
        [&](int k, int c0, int& end, momentstep& z) {
            moment_window(s, p, e, weighted, k0, k, c0, end, mid, w, z);
        },
        [&](const float* x, int b, const momentstep* steps, int n) {
            wc.kt->moments(x, w.table.data(), R, H, steps, n,
                           st.data() + std::size_t(R + H) * colblock * std::size_t(b),
                           w.amps.data() + std::size_t(b) * colblock, std::size_t(cols));
        },
        [&](int c0, int c1, const momentstep* steps) {
            bool slid[slidewindows];
            for (int k = c0; k < c1; ++k)
                slid[k - c0] = steps[k - c0].win.tested;
            count_stretch(s, sur, p, weighted, k0, c0, c1, slid, w, wc);
        });
}

} // namespace tolmarin
