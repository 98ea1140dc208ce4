// The functionals of each window and their product with the columns: the
// route of every taper and fit, and of the windows that the sliding forms
// leave to it. Works in double.
#include <cmath>

#include "analysis/taper.h"
#include "elem/dturn.h"
#include "signif/task.h"

namespace tolmarin {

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

// The product runs block by block over all the task's windows, so that a
// block's values, which neighbouring windows share, stay in cache. Where
// the kernels form two neighbouring windows at once, they do.
void amps_product(const surrogates& sur, const signifkernels& kt, int k0, int k1, worker& w)
{
    const int cols = sur.blocks * colblock;
    double vals[2 * colblock], more[2 * colblock];
    for (int b = 0; b < sur.blocks; ++b) {
        for (int k = k0; k < k1; ++k) {
            const std::size_t j = std::size_t(k - k0);
            if (!w.task_tested[j])
                continue;
            const winfun& f = w.f[j];
            const int nw = static_cast<int>(f.fa.size());
            const float* x = task_block(sur, w, b, k);
            double* a = w.amps.data() + j * std::size_t(cols) + std::size_t(b) * colblock;
            if (kt.product_pair && k + 1 < k1 && w.task_tested[j + 1]) {
                const winfun& g = w.f[j + 1];
                kt.product_pair(f.fa.data(), f.fb.data(), nw, g.fa.data(), g.fb.data(),
                                static_cast<int>(g.fa.size()), x, vals, more);
                kt.amplitudes(vals, vals + colblock, f.ca, f.cb, f.offset, a);
                kt.amplitudes(more, more + colblock, g.ca, g.cb, g.offset,
                              a + std::size_t(cols));
                ++k;
                continue;
            }
            kt.product(f.fa.data(), f.fb.data(), nw, x, vals);
            kt.amplitudes(vals, vals + colblock, f.ca, f.cb, f.offset, a);
        }
    }
}

void window_amps(const surrogates& sur, const worker& w, const signifkernels& kt, int k,
                 const winfun& f, double* row)
{
    double vals[2 * colblock];
    for (int b = 0; b < sur.blocks; ++b) {
        const float* x = task_block(sur, w, b, k);
        kt.product(f.fa.data(), f.fb.data(), static_cast<int>(f.fa.size()), x, vals);
        kt.amplitudes(vals, vals + colblock, f.ca, f.cb, f.offset,
                      row + std::size_t(b) * colblock);
    }
}

bool finite_functionals(const series& s, const plan& p, int k, bool weighted, winfun& f)
{
    window_functionals(s, p, k, weighted, f);
    bool finite = std::isfinite(f.ca) && std::isfinite(f.cb);
    for (std::size_t i = 0; i < f.fa.size(); ++i)
        finite = finite && std::isfinite(f.fa[i]) && std::isfinite(f.fb[i]);
    return finite;
}

namespace {

// The taper's normalised weights of the window tw[0 .. m-1] into u: the
// raised and the three-term cosine's in double, as their expansion takes
// them (amps_expanded), the parabola's and triangle's likewise, as their
// moments take them (amps_moments), the other shapes' rounded as the sweep
// rounds them.
void taper_weights(taper shape, const float* tw, int nw, double* u)
{
    const std::size_t m = static_cast<std::size_t>(nw);
    if (shape == taper::hann || shape == taper::three_term) {
        const double rate = raised_rate(tw, nw);
        double S = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            const double dt = double(tw[i]) - double(tw[0]);
            const double c1 = dcos_turn(turn_fraction(rate * dt));
            u[i] = shape == taper::hann
                       ? 0.5 * (1.0 - c1)
                       : double(nut0) - double(nut1) * c1 +
                             double(nut2) * dcos_turn(turn_fraction(2.0 * rate * dt));
            S += u[i];
        }
        const double g = double(nw) / S;
        for (std::size_t i = 0; i < m; ++i)
            u[i] = g * u[i];
    } else if (moments_serve(shape)) {
        poly_weights(tw, nw, shape, u);
    } else {
        std::vector<float> wt(m);
        const float g = taperscale(tw, nw, shape, wt.data());
        for (std::size_t i = 0; i < m; ++i)
            u[i] = static_cast<float>(double(g) * double(wt[i]));
    }
}

} // namespace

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
    // The taper's normalised weights, held in fb until fb is formed.
    std::vector<double>& u = f.fb;
    taper_weights(p.shape, tw, nw, u.data());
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

void count_stretch(const series& s, const surrogates& sur, const plan& p, bool weighted, int k0,
                   int c0, int c1, const bool* slid, worker& w, windowcount& wc)
{
    const int cols = sur.blocks * colblock;
    for (int k = c0; k < c1; ++k) {
        const std::size_t j = std::size_t(k - k0), hh = std::size_t(k - c0);
        double* row = w.amps.data() + hh * std::size_t(cols);
        if (w.task_tested[j] && w.direct[j]) {
            winfun& f = w.f[j];
            const bool finite = finite_functionals(s, p, k, weighted, f);
            w.task_tested[j] = finite ? 1 : 0;
            if (!finite)
                continue;
            window_amps(sur, w, *wc.kt, k, f, row);
            count_window(wc, k, row);
        } else if (slid[hh]) {
            count_window(wc, k, row);
        } else {
            w.task_tested[j] = 0;
        }
    }
}

} // namespace tolmarin
