// Each fit's coefficients of a window from the expansion's sums
// (expansion.cpp): the combination of the terms that gives the window's
// taper, then tolmarin's fit or the weighted fit from the taper's sums.
// Works in double.
//
// The taper's sums. A window's raw weight is u = c0 + sum_h c_h cos(2 pi h
// rate (t - t_k)), so its sum with any q (1, cos, sin, or for the moments
// cos^2, sin^2, sin cos) is c0 S_q + sum_h c_h C_hq, C_hq the sum of q cos(2
// pi h rate (t - t_k)), which the terms of rate h give (term_weights). For
// the raised cosine (c0 = 1/2, c1 = -1/2) these are the operations of
// (S_q - C_1q) / 2, bit for bit: a product by 1/2 is exact.
//
// The weighted fit. Its normal equations, with the offset taken out by
// centring on the weighted means mc = Su_cos / Su, ms = Su_sin / Su, are
// a Scc + b Ssc = Su_v_cos - mc Su_v and a Ssc + b Sss = Su_v_sin - ms Su_v,
// Scc = Su_cos^2 - Su mc^2 (Sss, Ssc likewise): so a and b are fixed
// combinations of the three data sums Su_v, Su_v_cos, Su_v_sin, each a
// fixed combination of the rows, and the taper's scale drops out (a, b do
// not change when u is multiplied by any constant). The data-independent
// sums come from the sums of the table and of the moments' table over a
// column of ones, which a task forms once per window, not per column.
//
// How far they may drift and what guards the cancellation. The times-only
// sums slide as the data's do: a task's n moves (about twice its windows
// plus a window's points) each add a row of magnitude below e^|z| < 2 (|s
// / h| <= 1, |z| < 0.68), so each sum is within about n ulp of M, as
// sliding.cpp argues for its sums, and the moments' sums alike. The
// differences that cancel are three. Su = c0 M + c1 C_1 (+ c2 C_2) is a
// difference of sums of the size of M that is about M / 2 (0.42 M for the
// three-term cosine) for every window of three or more points: two points
// take the product (expansion_reach). Scc = Su_cos^2 - Su mc^2 and det =
// Scc Sss - Ssc^2 cancel only when the window's phases sit in a small part
// of a cycle, which the sweep's tests rule out (a window spans wfac
// periods, two points a cycle on average, no gap beyond max_gap periods),
// so they stay of the size of Su / 2 and (Su / 2)^2. Su_v_cos - mc Su_v
// subtracts two sums of the size of M |v|, v a value less the block's
// first, so its loss is that of the product's own centring. Measured with
// the benchmark's accuracy sample (bench/signif_bench.cpp: the 25,000-point
// series, K = 1000, every 499th window of every 8th period, 398 windows,
// the data's amplitude and three thresholds): the largest relative
// difference from the product is 3.9e-14 for the raised cosine with the
// weighted fit, 4.7e-14 and 1.7e-13 for the three-term cosine with
// tolmarin's and the weighted fit, nearly four orders below the bound of
// 1e-9, and no p-value differs.
#include <cmath>

#include "elem/dturn.h"
#include "signif/expansion.h"

namespace tolmarin {

namespace {

constexpr double twopi_d = 6.283185307179586;

// The taper's sum with q (0 .. 2) from the sums S over the rows of a table,
// with its raw weights' coefficients times scale: scale (c0 S_q + sum_h
// c_h C_hq).
double taper_sum(const expansion& e, const termweights& g, const double* S, int q)
{
    double v = e.c[0] * S[q];
    for (int h = 1; h <= e.H; ++h) {
        double C = 0.0;
        for (int k2 = 0; k2 < e.P[h - 1]; ++k2) {
            const int r = term_row(e, h, k2, q);
            C = C + g.gr[h - 1][k2] * S[r] + g.gi[h - 1][k2] * S[r + 1];
        }
        v = v + e.c[h] * C;
    }
    return v;
}

// The taper's weights over the rows, for raw weights times scale, into
// gamma: the taper's sum with q of the values is sum gamma[r] st[r] over
// the rows r of q (taper_sum's terms, the same for every q), and a =
// sum_q A[q] of those sums (the kernels' expand). Each row's weight once
// where A[q] gamma[r] and B[q] gamma[r] were two.
void taper_gamma(const expansion& e, const termweights& g, double scale, double* gamma)
{
    for (int q = 0; q < 3; ++q) {
        gamma[q] = e.c[0] * scale;
        for (int h = 1; h <= e.H; ++h) {
            const double ch = e.c[h] * scale;
            for (int k2 = 0; k2 < e.P[h - 1]; ++k2) {
                const int r = term_row(e, h, k2, q);
                gamma[r] = ch * g.gr[h - 1][k2];
                gamma[r + 1] = ch * g.gi[h - 1][k2];
            }
        }
    }
}

// Whether the window's weights and its fit's combinations are all finite.
bool finite_coefs(const expansion& e, const double* gamma, const expandstep& z)
{
    bool finite = std::isfinite(z.mA) && std::isfinite(z.mB);
    for (int q = 0; q < 3; ++q)
        finite = finite && std::isfinite(z.A[q]) && std::isfinite(z.B[q]);
    for (int r = 0; r < e.R; ++r)
        finite = finite && std::isfinite(gamma[r]);
    return finite;
}

// Tolmarin's fit: the values' mean taken out, the taper's weights scaled to
// add up to M, and the cosines and sines centred on their plain means.
bool tolmarin_coefs(const expansion& e, const termweights& g, const double* ones, const double* d,
                    double M, double* gamma, expandstep& z)
{
    const double sw = taper_sum(e, g, ones, 0);
    const double gs = M / sw;
    const double Su = gs * sw;
    const double Suc = gs * taper_sum(e, g, ones, 1);
    const double Sus = gs * taper_sum(e, g, ones, 2);
    const double mc = d[0] / M, ms = d[1] / M;
    const double Scc = d[2] - M * mc * mc, Sss = d[3] - M * ms * ms, Ssc = d[4] - M * ms * mc;
    const double det = Scc * Sss - Ssc * Ssc;
    const double mA = (Sss * (Suc - mc * Su) - Ssc * (Sus - ms * Su)) / det / M;
    const double mB = (Scc * (Sus - ms * Su) - Ssc * (Suc - mc * Su)) / det / M;
    const double A[3] = {(-Sss * mc + Ssc * ms) / det, Sss / det, -Ssc / det};
    const double B[3] = {(-Scc * ms + Ssc * mc) / det, -Ssc / det, Scc / det};
    taper_gamma(e, g, gs, gamma);
    for (int q = 0; q < 3; ++q) {
        z.A[q] = A[q];
        z.B[q] = B[q];
    }
    z.mA = mA;
    z.mB = mB;
    z.ca = -mc;
    z.cb = -ms;
    z.offset = true;
    return finite_coefs(e, gamma, z);
}

// The weighted fit: the taper's raw weights as they are (their scale drops
// out), the cosines and sines centred on their weighted means.
bool weighted_coefs(const expansion& e, const termweights& g, const double* ones,
                    const double* moments, double* gamma, expandstep& z)
{
    const double W = taper_sum(e, g, ones, 0);
    const double mc = taper_sum(e, g, ones, 1) / W, ms = taper_sum(e, g, ones, 2) / W;
    const double Scc = taper_sum(e, g, moments, 0) - W * mc * mc;
    const double Sss = taper_sum(e, g, moments, 1) - W * ms * ms;
    const double Ssc = taper_sum(e, g, moments, 2) - W * ms * mc;
    const double det = Scc * Sss - Ssc * Ssc;
    const double A[3] = {(-Sss * mc + Ssc * ms) / det, Sss / det, -Ssc / det};
    const double B[3] = {(-Scc * ms + Ssc * mc) / det, -Ssc / det, Scc / det};
    taper_gamma(e, g, 1.0, gamma);
    for (int q = 0; q < 3; ++q) {
        z.A[q] = A[q];
        z.B[q] = B[q];
    }
    z.mA = z.mB = 0.0;
    z.ca = z.cb = 0.0;
    z.offset = false;
    return finite_coefs(e, gamma, z);
}

} // namespace

void term_weights(const series& s, const expansion& e, int k, double rate, termweights& g)
{
    for (int h = 1; h <= e.H; ++h) {
        const double rh = double(h) * rate;
        const double zk = twopi_d * (rh - double(h) * e.r0) * e.h;
        double fi = 0.0, fr = 1.0;
        dsincos_turn(turn_fraction(-rh * (double(s.t[std::size_t(k)]) - e.cmid)), fi, fr);
        double zp = 1.0;
        for (int k2 = 0; k2 < e.P[h - 1]; ++k2) {
            if (k2 > 0)
                zp = zp * zk;
            // (i z)^k2: i^k2 is 1, i, -1, -i.
            const double ck = k2 % 4 == 0 ? 1.0 : k2 % 4 == 2 ? -1.0 : 0.0;
            const double sk = k2 % 4 == 1 ? 1.0 : k2 % 4 == 3 ? -1.0 : 0.0;
            g.gr[h - 1][k2] = zp * (fr * ck - fi * sk);
            g.gi[h - 1][k2] = -zp * (fr * sk + fi * ck);
        }
    }
}

bool window_coefs(const expansion& e, const termweights& g, const double* ones,
                  const double* moments, const double* d, double M, double* gamma,
                  expandstep& z)
{
    if (e.weighted)
        return weighted_coefs(e, g, ones, moments, gamma, z);
    return tolmarin_coefs(e, g, ones, d, M, gamma, z);
}

} // namespace tolmarin
