// Each series' window at a cell of the grid: the tapers by turns, the
// points' sines and cosines, the window's tests and its fit (tolmarin's or
// weighted) as functionals, linear in the values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/fit.h"
#include "analysis/taper.h"
#include "coherence/steps.h"
#include "elem/dturn.h"

namespace tolmarin::coherence_steps {

namespace {

// cos(pi v) for |v| <= 1 and cos(2 pi v) for |v| <= 1, by turns.
double cos_halfturns(double v)
{
    return dcos_turn(std::fabs(v) * 0.5);
}

double cos_turns(double v)
{
    double u = std::fabs(v);
    if (u >= 1.0)
        u -= 1.0;
    return dcos_turn(u);
}

} // namespace

double taper_at(taper shape, double u)
{
    switch (shape) {
    case taper::rect:
        return 1.0;
    case taper::parabolic:
        return 1.0 - u * u;
    case taper::hann:
        return 0.5 * (1.0 + cos_halfturns(u));
    case taper::triangle:
        return 1.0 - std::fabs(u);
    default:
        return double(nut0) + double(nut1) * cos_halfturns(u) + double(nut2) * cos_turns(u);
    }
}

namespace {

// The same from cu = cos(pi u), which the windows form from each point's
// cosine and sine of pi t / half and the cell's (an angle's difference),
// not by a cosine per point and cell.
double taper_from(taper shape, double u, double cu)
{
    switch (shape) {
    case taper::hann:
        return 0.5 * (1.0 + cu);
    case taper::three_term:
        return double(nut0) + double(nut1) * cu + double(nut2) * (2.0 * cu * cu - 1.0);
    default:
        return taper_at(shape, u);
    }
}

// cos and sin of 2 pi v, by the fraction of a turn.
void sincos_turns(double v, double& sn, double& cs)
{
    double f = v - std::floor(v);
    if (!(f >= 0.0 && f < 1.0))
        f = 0.0;
    dsincos_turn(f, sn, cs);
}

// cos(pi (t_k - tc) / half) of point k from its angle's and the cell's.
inline double cos_from(const pointtrig& pt, std::size_t k, double ccell, double scell)
{
    return pt.hc[k] * ccell + pt.hs[k] * scell;
}

// The fit's coefficients on the window's sums of u x, u x cos and u x sin
// (crosswin::ka, kb), f the taper's scale: a = f (Sss (Xuc - cbar Xu) -
// Ssc (Xus - sbar Xu)) / det, b = f (Scc (Xus - sbar Xu) - Ssc (Xuc - cbar
// Xu)) / det, as the functionals below are formed.
void set_slideform(double Scc, double Sss, double Ssc, double det, double cbar, double sbar,
                   double f, crosswin& w)
{
    w.ka[0] = f * (Ssc * sbar - Sss * cbar) / det;
    w.ka[1] = f * Sss / det;
    w.ka[2] = -f * Ssc / det;
    w.kb[0] = f * (Ssc * cbar - Scc * sbar) / det;
    w.kb[1] = -f * Ssc / det;
    w.kb[2] = f * Scc / det;
    w.ma = w.mb = 0.0;
}

// tolmarin's fit as functionals: the taper (normalised to add up to the
// number of points) multiplied into the values less their mean, then an
// unweighted fit of offset, cosine and sine, a = sum g_i u_i (x_i - mean x):
// so the functional of point i is u_i g_i - (1 / m) sum_j u_j g_j.
void fit_tolmarin(const float* t, const pointtrig& pt, double tc, double half, taper shape,
                  double ccell, double scell, crosswin& w)
{
    const int m = w.last - w.first + 1;
    std::vector<double> u(static_cast<std::size_t>(m));
    double U = 0.0, C = 0.0, S = 0.0;
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        u[std::size_t(i)] =
            taper_from(shape, (double(t[k]) - tc) / half, cos_from(pt, k, ccell, scell));
        U += u[std::size_t(i)];
        C += pt.c[k];
        S += pt.s[k];
    }
    const double cbar = C / m, sbar = S / m;
    double Scc = 0.0, Sss = 0.0, Ssc = 0.0;
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        const double cc = pt.c[k] - cbar, ss = pt.s[k] - sbar;
        Scc += cc * cc;
        Sss += ss * ss;
        Ssc += cc * ss;
    }
    const double det = Scc * Sss - Ssc * Ssc;
    if (!(det > 1e-12 * Scc * Sss) || !std::isfinite(det) || !(U > 0.0)) {
        w.why = skip::nyquist;
        return;
    }
    double ma = 0.0, mb = 0.0;
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        const double ui = u[std::size_t(i)] * double(m) / U;
        const double cc = pt.c[k] - cbar, ss = pt.s[k] - sbar;
        w.fa[std::size_t(i)] = ui * (Sss * cc - Ssc * ss) / det;
        w.fb[std::size_t(i)] = ui * (Scc * ss - Ssc * cc) / det;
        ma += w.fa[std::size_t(i)];
        mb += w.fb[std::size_t(i)];
    }
    ma /= m;
    mb /= m;
    for (int i = 0; i < m; ++i) {
        w.fa[std::size_t(i)] -= ma;
        w.fb[std::size_t(i)] -= mb;
    }
    set_slideform(Scc, Sss, Ssc, det, cbar, sbar, double(m) / U, w);
    w.ma = ma;
    w.mb = mb;
    w.tested = true;
}

// The points of s within half of tc: w.first .. w.last.
void window_points(const series& s, double tc, double half, crosswin& w)
{
    const float* t = s.t.data();
    const int n = static_cast<int>(s.t.size());
    const double from = tc - half, to = tc + half;
    w.first = static_cast<int>(
        std::lower_bound(t, t + n, from, [](float a, double v) { return double(a) < v; }) - t);
    w.last =
        static_cast<int>(
            std::upper_bound(t, t + n, to, [](double v, float a) { return v < double(a); }) - t) -
        1;
}

// The window's spacing tests; false, with the reason in w.why, when it is
// skipped.
bool spacing_passes(const float* t, float period, const crossconf& c, crosswin& w)
{
    const int m = w.last - w.first + 1;
    const double P = double(period);
    // The local Nyquist test as the sweep's: the mean spacing of the
    // window's points at most half a period (and three points for three
    // coefficients).
    if (m < 3 || (double(t[w.last]) - double(t[w.first])) / double(m - 1) > 0.5 * P) {
        w.why = skip::nyquist;
        return false;
    }
    double step = 0.0;
    for (int i = w.first; i < w.last; ++i)
        step = std::max(step, double(t[i + 1]) - double(t[i]));
    if (step / P > c.win.fit.maxgap) {
        w.why = skip::gap;
        return false;
    }
    return true;
}

// The sampling test as the sweep takes it for tolmarin's fit: from the
// fit's single-precision sums of the points' cosines and sines. True when it
// refuses the window.
bool sampling_refuses(const pointtrig& pt, const crosswin& w, double mincond)
{
    const int m = w.last - w.first + 1;
    const std::size_t nm = static_cast<std::size_t>(m);
    std::vector<float> fc(nm), fs(nm), zero(nm, 0.0f);
    for (int i = 0; i < m; ++i) {
        fc[std::size_t(i)] = static_cast<float>(pt.c[std::size_t(w.first + i)]);
        fs[std::size_t(i)] = static_cast<float>(pt.s[std::size_t(w.first + i)]);
    }
    return fit_conditioning(fitsums_of(fs.data(), fc.data(), zero.data(), 0.0f, m), m).q < mincond;
}

// Weighted least squares of c0 + a cos + b sin: the weighted means of
// the cosine and sine removed, then the 2 x 2 system, its solution
// linear in the values.
void fit_weighted(const signifkernels& kt, const float* t, const pointtrig& pt, double tc,
                  double half, const crossconf& c, double ccell, double scell, crosswin& w)
{
    const int m = w.last - w.first + 1;
    // The weighted sums as the sweep's weighted fit forms them, for its
    // sampling test (wfit_conditioning).
    // Summed in locals, which stay in registers, then stored once.
    wfitsums ws;
    double sW = ws.W, sWc = ws.Wc, sWs = ws.Ws, sWcc = ws.Wcc, sWss = ws.Wss, sWsc = ws.Wsc;
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        const double u =
            taper_from(c.win.shape, (double(t[k]) - tc) / half, cos_from(pt, k, ccell, scell));
        w.fa[std::size_t(i)] = u; // the weight, for now
        const double uc = u * pt.c[k], us = u * pt.s[k];
        sW += u;
        sWc += uc;
        sWs += us;
        sWcc += uc * pt.c[k];
        sWss += us * pt.s[k];
        sWsc += uc * pt.s[k];
    }
    ws.W = sW;
    ws.Wc = sWc;
    ws.Ws = sWs;
    ws.Wcc = sWcc;
    ws.Wss = sWss;
    ws.Wsc = sWsc;
    // A window whose points fall on too few phases of the period: skipped
    // before its system is solved (q not a number passes, as in the sweep).
    if (wfit_conditioning(ws).q < c.win.fit.mincond) {
        w.why = skip::conditioning;
        return;
    }
    const double W = ws.W, Wc = ws.Wc, Ws = ws.Ws;
    const double cbar = Wc / W, sbar = Ws / W;
    double Scc = 0.0, Sss = 0.0, Ssc = 0.0;
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        const double u = w.fa[std::size_t(i)];
        const double cc = pt.c[k] - cbar, ss = pt.s[k] - sbar;
        Scc += u * cc * cc;
        Sss += u * ss * ss;
        Ssc += u * cc * ss;
    }
    const double det = Scc * Sss - Ssc * Ssc;
    if (!(det > 1e-12 * Scc * Sss) || !std::isfinite(det)) {
        // The cosine and sine cannot be told apart over these points.
        w.why = skip::nyquist;
        return;
    }
    // fa = u (Sss cc - Ssc ss) / det, fb = u (Scc ss - Ssc cc) / det at each
    // point, cc and ss its cosine and sine less their means.
    const double k[6] = {cbar, sbar, Scc, Sss, Ssc, det};
    kt.cross_functionals(pt.c.data() + w.first, pt.s.data() + w.first, m, k, w.fa.data(),
                         w.fb.data());
    set_slideform(Scc, Sss, Ssc, det, cbar, sbar, 1.0, w);
    w.tested = true;
}

} // namespace

void make_trig(const series& s, float period, double half, pointtrig& p)
{
    const std::size_t n = s.t.size();
    p.c.resize(n);
    p.s.resize(n);
    p.hc.resize(n);
    p.hs.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        sincos_turns(double(s.t[i]) / double(period), p.s[i], p.c[i]);
        sincos_turns(double(s.t[i]) / (2.0 * half), p.hs[i], p.hc[i]);
    }
}

void make_window(const signifkernels& kt, const series& s, const pointtrig& pt, double tc,
                 double half, float period, const crossconf& c, crosswin& w)
{
    const float* t = s.t.data();
    window_points(s, tc, half, w);
    w.tested = false;
    w.fa.clear();
    w.fb.clear();
    if (!spacing_passes(t, period, c, w))
        return;
    const int m = w.last - w.first + 1;
    w.why = skip::none;
    w.fa.resize(std::size_t(m));
    w.fb.resize(std::size_t(m));
    // The cell's cosine and sine of pi tc / half.
    double scell = 0.0, ccell = 1.0;
    if (c.win.shape == taper::hann || c.win.shape == taper::three_term)
        sincos_turns(tc / (2.0 * half), scell, ccell);
    if (!c.win.fit.weighted) {
        if (c.win.fit.mincond > 0.0 && sampling_refuses(pt, w, c.win.fit.mincond)) {
            w.why = skip::conditioning;
            return;
        }
        fit_tolmarin(t, pt, tc, half, c.win.shape, ccell, scell, w);
        return;
    }
    fit_weighted(kt, t, pt, tc, half, c, ccell, scell, w);
}

} // namespace tolmarin::coherence_steps
