// Coherence and phase difference of two series: the windows, their
// functionals and products, the smoothing and the counts against the
// surrogates.
#include "coherence/coherence.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "analysis/fit.h"
#include "analysis/taper.h"
#include "elem/dturn.h"
#include "elem/elem.h"
#include "elem/logexp.h"
#include "signif/kernels.h"

namespace tolmarin {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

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

// The taper's weight at u = (t - tc) / (wfac P / 2), in [-1, 1]: each
// shape laid symmetrically over the window's whole width.
double taper_at(int iwin, double u)
{
    switch (iwin) {
    case 0:
        return 1.0;
    case 1:
        return 1.0 - u * u;
    case 2:
        return 0.5 * (1.0 + cos_halfturns(u));
    case 3:
        return 1.0 - std::fabs(u);
    default:
        return double(nut0) + double(nut1) * cos_halfturns(u) + double(nut2) * cos_turns(u);
    }
}

// The same from cu = cos(pi u), which the windows form from each point's
// cosine and sine of pi t / half and the cell's (an angle's difference),
// not by a cosine per point and cell.
double taper_from(int iwin, double u, double cu)
{
    switch (iwin) {
    case 2:
        return 0.5 * (1.0 + cu);
    case 4:
        return double(nut0) + double(nut1) * cu + double(nut2) * (2.0 * cu * cu - 1.0);
    default:
        return taper_at(iwin, u);
    }
}

// One series' window at one cell: its points first .. last, its tests and,
// when tested, its functionals.
struct crosswin {
    int first = 0, last = -1;
    skip why = skip::none;
    bool tested = false;
    std::vector<double> fa, fb;
};

// The sines and cosines of 2 pi t / P at every point of a series, and of
// pi t / half for the taper (half the window's width).
struct pointtrig {
    std::vector<double> c, s;
    std::vector<double> hc, hs;
};

// cos and sin of 2 pi v, by the fraction of a turn.
void sincos_turns(double v, double& sn, double& cs)
{
    double f = v - std::floor(v);
    if (!(f >= 0.0 && f < 1.0))
        f = 0.0;
    dsincos_turn(f, sn, cs);
}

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

// cos(pi (t_k - tc) / half) of point k from its angle's and the cell's.
inline double cos_from(const pointtrig& pt, std::size_t k, double ccell, double scell)
{
    return pt.hc[k] * ccell + pt.hs[k] * scell;
}

// tolmarin's fit as functionals: the taper (normalised to add up to the
// number of points) multiplied into the values less their mean, then an
// unweighted fit of offset, cosine and sine, a = sum g_i u_i (x_i - mean x):
// so the functional of point i is u_i g_i - (1 / m) sum_j u_j g_j.
void fit_tolmarin(const float* t, const pointtrig& pt, double tc, double half, int iwin,
                  double ccell, double scell, crosswin& w)
{
    const int m = w.last - w.first + 1;
    std::vector<double> u(static_cast<std::size_t>(m));
    double U = 0.0, C = 0.0, S = 0.0;
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        u[std::size_t(i)] =
            taper_from(iwin, (double(t[k]) - tc) / half, cos_from(pt, k, ccell, scell));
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
    w.tested = true;
}

// The window of s at tc, half-width half, with its tests and functionals.
void make_window(const series& s, const pointtrig& pt, double tc, double half, float period,
                 const crossconf& c, crosswin& w)
{
    const float* t = s.t.data();
    const int n = static_cast<int>(s.t.size());
    const double from = tc - half, to = tc + half;
    w.first = static_cast<int>(
        std::lower_bound(t, t + n, from, [](float a, double v) { return double(a) < v; }) - t);
    w.last = static_cast<int>(
                 std::upper_bound(t, t + n, to, [](double v, float a) { return v < double(a); }) -
                 t) -
             1;
    w.tested = false;
    w.fa.clear();
    w.fb.clear();
    const int m = w.last - w.first + 1;
    const double P = double(period);
    // The local Nyquist test as the sweep's: the mean spacing of the
    // window's points at most half a period (and three points for three
    // coefficients).
    if (m < 3 || (double(t[w.last]) - double(t[w.first])) / double(m - 1) > 0.5 * P) {
        w.why = skip::nyquist;
        return;
    }
    double step = 0.0;
    for (int i = w.first; i < w.last; ++i)
        step = std::max(step, double(t[i + 1]) - double(t[i]));
    if (step / P > c.fit.maxgap) {
        w.why = skip::gap;
        return;
    }
    w.why = skip::none;
    w.fa.resize(std::size_t(m));
    w.fb.resize(std::size_t(m));
    // The cell's cosine and sine of pi tc / half.
    double scell = 0.0, ccell = 1.0;
    if (c.iwin == 2 || c.iwin == 4)
        sincos_turns(tc / (2.0 * half), scell, ccell);
    if (!c.fit.weighted) {
        // The sampling test as the sweep takes it for tolmarin's fit: from
        // the fit's single-precision sums of the points' cosines and sines.
        if (c.fit.mincond > 0.0) {
            const std::size_t nm = static_cast<std::size_t>(m);
            std::vector<float> fc(nm), fs(nm), zero(nm, 0.0f);
            for (int i = 0; i < m; ++i) {
                fc[std::size_t(i)] = static_cast<float>(pt.c[std::size_t(w.first + i)]);
                fs[std::size_t(i)] = static_cast<float>(pt.s[std::size_t(w.first + i)]);
            }
            if (fit_conditioning(fitsums_of(fs.data(), fc.data(), zero.data(), 0.0f, m), m).q <
                c.fit.mincond) {
                w.why = skip::conditioning;
                return;
            }
        }
        fit_tolmarin(t, pt, tc, half, c.iwin, ccell, scell, w);
        return;
    }
    // Weighted least squares of c0 + a cos + b sin: the weighted means of
    // the cosine and sine removed, then the 2 x 2 system, its solution
    // linear in the values.
    // The weighted sums as the sweep's weighted fit forms them, for its
    // sampling test (wfit_conditioning).
    wfitsums ws;
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        const double u =
            taper_from(c.iwin, (double(t[k]) - tc) / half, cos_from(pt, k, ccell, scell));
        w.fa[std::size_t(i)] = u;  // the weight, for now
        const double uc = u * pt.c[k], us = u * pt.s[k];
        ws.W += u;
        ws.Wc += uc;
        ws.Ws += us;
        ws.Wcc += uc * pt.c[k];
        ws.Wss += us * pt.s[k];
        ws.Wsc += uc * pt.s[k];
    }
    // A window whose points fall on too few phases of the period: skipped
    // before its system is solved (q not a number passes, as in the sweep).
    if (wfit_conditioning(ws).q < c.fit.mincond) {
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
    for (int i = 0; i < m; ++i) {
        const std::size_t k = std::size_t(w.first + i);
        const double u = w.fa[std::size_t(i)];
        const double cc = pt.c[k] - cbar, ss = pt.s[k] - sbar;
        w.fa[std::size_t(i)] = u * (Sss * cc - Ssc * ss) / det;
        w.fb[std::size_t(i)] = u * (Scc * ss - Ssc * cc) / det;
    }
    w.tested = true;
}

// A cell's four sums: Re and Im of Z_A conj(Z_B), |Z_A|^2, |Z_B|^2, from
// the two windows' coefficients (Z = b + i a).
struct crossterms {
    double re = 0.0, im = 0.0, pa = 0.0, pb = 0.0;
};

// The product of a window's functionals with a block of columns, by the
// engine's kernel of the scan.
inline void product(const signifkernels& kt, const crosswin& w, const float* x, double* out)
{
    kt.product(w.fa.data(), w.fb.data(), w.last - w.first + 1, x, out);
}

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

// The r-th smallest of v[0 .. K-1] (r from 1), v reordered.
double rth_smallest(double* v, int K, int r)
{
    std::nth_element(v, v + (r - 1), v + K);
    return v[r - 1];
}

} // namespace

double median_spacing(const series& s)
{
    const std::size_t n = s.t.size();
    if (n < 2)
        return 0.0;
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        d[i] = double(s.t[i + 1]) - double(s.t[i]);
    const std::size_t mid = d.size() / 2;
    std::nth_element(d.begin(), d.begin() + std::ptrdiff_t(mid), d.end());
    if (d.size() % 2 == 1)
        return d[mid];
    const double hi = d[mid];
    const double lo = *std::max_element(d.begin(), d.begin() + std::ptrdiff_t(mid));
    return 0.5 * (lo + hi);
}

nogrid cross_grid(const series& a, const series& b, double dt, crossgrid& g)
{
    g = crossgrid{};
    if (a.t.size() < 2 || b.t.size() < 2)
        return nogrid::short_series;
    g.lo = std::max(double(a.t.front()), double(b.t.front()));
    g.hi = std::min(double(a.t.back()), double(b.t.back()));
    if (!(g.hi > g.lo))
        return nogrid::no_overlap;
    g.dt = dt > 0.0 ? dt : std::max(median_spacing(a), median_spacing(b));
    if (!(g.dt > 0.0))
        return nogrid::short_series;
    g.t0 = g.lo;
    // The last time within the overlap; a hair of rounding does not drop it.
    const double steps = std::floor((g.hi - g.lo) / g.dt * (1.0 + 1e-12));
    g.n = static_cast<int>(std::min(steps, 2e9)) + 1;
    return nogrid::none;
}

int smooth_halfcount(double smooth, float period, double dt)
{
    const double h = std::floor(smooth * double(period) * 0.5 / dt * (1.0 + 1e-12));
    return h > 0.0 ? static_cast<int>(std::min(h, 1e9)) : 0;
}

double phase_of(double y, double x)
{
    if (std::isnan(y) || std::isnan(x))
        return nan;
    const double ay = std::fabs(y);
    const double m = std::max(ay, std::fabs(x));
    if (m == 0.0)
        return 0.0;
    const float f = cratan2(static_cast<float>(ay / m), static_cast<float>(x / m));
    double d = std::min(180.0, double(f) * (180.0 / 3.14159265358979323846));
    if (y < 0.0 && d != 180.0)
        d = -d;
    return d == 0.0 ? 0.0 : d;
}

void make_neffs(int iwin, double width, double dt, int h, neffs& e)
{
    // The overlap correlation r(tau) of the taper, on a table of 1024 steps
    // of tau from 0 to the window's width (beyond it the windows share no
    // point), each by the midpoint rule on 1024 points; between the table's
    // points linearly.
    constexpr int tab = 1024, q = 1024;
    std::vector<double> w(q), r(tab + 1, 0.0);
    double ww = 0.0;
    for (int i = 0; i < q; ++i) {
        w[std::size_t(i)] = taper_at(iwin, -1.0 + (i + 0.5) * (2.0 / q));
        ww += w[std::size_t(i)] * w[std::size_t(i)];
    }
    for (int j = 0; j <= tab; ++j) {
        const int shift = j * q / tab;
        double s = 0.0;
        for (int i = 0; i + shift < q; ++i)
            s += w[std::size_t(i)] * w[std::size_t(i + shift)];
        r[std::size_t(j)] = ww > 0.0 ? s / ww : 0.0;
    }
    const int mmax = 2 * h;
    e.r2.assign(std::size_t(mmax) + 1, 0.0);
    e.s0.assign(std::size_t(mmax) + 1, 0.0);
    e.s1.assign(std::size_t(mmax) + 1, 0.0);
    for (int m = 0; m <= mmax; ++m) {
        const double x = double(m) * dt / width * tab;
        double rv = 0.0;
        if (x < tab) {
            const int j = static_cast<int>(x);
            const double f = x - j;
            rv = r[std::size_t(j)] * (1.0 - f) + r[std::size_t(j + 1)] * f;
        }
        const double r2 = rv * rv;
        e.r2[std::size_t(m)] = r2;
        if (m > 0) {
            e.s0[std::size_t(m)] = e.s0[std::size_t(m - 1)] + r2;
            e.s1[std::size_t(m)] = e.s1[std::size_t(m - 1)] + double(m) * r2;
        }
    }
}

double neff_of(const neffs& e, int nbox)
{
    if (nbox <= 1)
        return 1.0;
    const std::size_t k = std::min(std::size_t(nbox - 1), e.s0.size() - 1);
    const double sum = e.s0[k] - e.s1[k] / double(nbox);
    return double(nbox) / (1.0 + 2.0 * sum);
}

namespace {

// log Gamma(x) for x > 0 (Lanczos, g = 7, nine terms; below 1/2 by the
// recurrence Gamma(x) = Gamma(x + 1) / x).
double log_gamma(double x)
{
    if (x < 0.5)
        return log_gamma(x + 1.0) - dlog(x);
    static constexpr double p[] = {0.99999999999980993,  676.5203681218851,
                                   -1259.1392167224028,  771.32342877765313,
                                   -176.61502916214059,  12.507343278686905,
                                   -0.13857109526572012, 9.9843695780195716e-6,
                                   1.5056327351493116e-7};
    x -= 1.0;
    double a = p[0];
    for (int i = 1; i < 9; ++i)
        a += p[i] / (x + double(i));
    const double t = x + 7.5;
    return 0.91893853320467274178 + (x + 0.5) * dlog(t) - t + dlog(a);
}

// The continued fraction of the incomplete beta function (modified Lentz).
double beta_fraction(double a, double b, double x)
{
    constexpr double tiny = 1e-300;
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    d = std::fabs(d) < tiny ? tiny : d;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < 1e-15)
            break;
    }
    return h;
}

// The regularised incomplete beta function I_x(a, b).
double incomplete_beta(double a, double b, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double front = dexp(log_gamma(a + b) - log_gamma(a) - log_gamma(b) + a * dlog(x) +
                              b * dlog(1.0 - x));
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * beta_fraction(a, b, x) / a;
    return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

} // namespace

double t_quantile(double p, double nu)
{
    if (!(p > 0.5 && p < 1.0) || !(nu > 0.0))
        return nan;
    // P(T > t) = I_{nu / (nu + t^2)}(nu / 2, 1 / 2) / 2, by bisection in log t.
    double lo = -30.0, hi = 40.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double t = dexp(mid);
        const double tail = 0.5 * incomplete_beta(0.5 * nu, 0.5, nu / (nu + t * t));
        (tail > 1.0 - p ? lo : hi) = mid;
    }
    return dexp(0.5 * (lo + hi));
}

namespace {

// The half-width from nu - 2 and the quantile t of Student's t with nu - 2
// degrees of freedom.
double halfwidth_from(double coh, double nu2, double t)
{
    if (!(coh >= 0.0))
        return nan;
    // The estimate of coherence is biased high on few windows (about 1 / n
    // where there is none): its first-order correction (n coh - 1) / (n - 1),
    // n = nu / 2.
    if (nu2 > 0.0) {
        const double n = 0.5 * nu2 + 1.0;
        coh = (n * coh - 1.0) / (n - 1.0);
    }
    if (coh <= 0.0 || !(nu2 > 0.0))
        return 180.0;
    const double arg = t * std::sqrt(std::max(0.0, 1.0 - coh) / (nu2 * coh));
    // Beyond a quarter turn the interval bounds nothing.
    if (!(arg < 1.0))
        return 180.0;
    const double as = double(
        cratan2(static_cast<float>(arg), static_cast<float>(std::sqrt(1.0 - arg * arg))));
    return std::min(180.0, as * (180.0 / 3.14159265358979323846));
}

} // namespace

double phase_halfwidth(double coh, double neff, double level)
{
    if (!(neff > 0.0))
        return nan;
    const double nu2 = 2.0 * neff - 2.0;  // nu - 2, nu = 2 neff degrees of freedom
    return halfwidth_from(coh, nu2, nu2 > 0.0 ? t_quantile(0.5 * (1.0 + level), nu2) : nan);
}

std::uint64_t series_digest(const series& s)
{
    // FNV-1a over the bits of every time and value.
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&](float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        for (int k = 0; k < 4; ++k) {
            h ^= (u >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    for (std::size_t i = 0; i < s.t.size(); ++i) {
        add(s.t[i]);
        add(i < s.x.size() ? s.x[i] : 0.0f);
    }
    return h;
}

void cross_seeds(const series& a, const series& b, std::uint32_t seed, std::uint32_t& seed_a,
                 std::uint32_t& seed_b)
{
    const std::uint32_t other = seed + 0x80000000u;
    const bool afirst = series_digest(a) <= series_digest(b);
    seed_a = afirst ? seed : other;
    seed_b = afirst ? other : seed;
}

namespace {

// Working memory of one period, reused from period to period.
struct periodwork {
    pointtrig ta, tb;
    // The data's coefficients per cell (aA, bA, aB, bB), in double.
    std::vector<double> zd;
    // The surrogates' per block, cell, column: aA, bA, aB, bB, in single
    // precision: index ((b * n + c) * colblock + col) * 4 + q.
    std::vector<float> zf;
    // The surrogates' coherence per cell and column (cell-major), and the
    // sum over the tested cells per column.
    std::vector<float> coh;
    std::vector<double> colmean;
};

void one_period(const series& a, const series& b, const surrogates& sa, const surrogates& sb,
                float period, const crossgrid& g, const crossconf& c, periodwork& pw,
                crossperiod& r)
{
    const int K = sa.K;
    const int blocks = K > 0 ? sa.blocks : 1;
    const int cols = blocks * colblock;
    const std::size_t nl = c.levels.size();
    const double half = double(c.wfac) * double(period) * 0.5;
    const double smooth = std::isnan(c.smooth) ? double(c.wfac) : c.smooth;
    const int threads = std::max(1, c.threads);

    r = crossperiod{};
    r.period = period;
    // The cells: the grid's times whose windows lie inside both series.
    int first = -1, n = 0;
    for (int i = 0; i < g.n; ++i) {
        const double tc = g.t0 + double(i) * g.dt;
        if (tc - half >= g.lo && tc + half <= g.hi) {
            if (first < 0)
                first = i;
            ++n;
        }
    }
    r.first = std::max(first, 0);
    r.n = n;
    const std::size_t N = std::size_t(n);
    r.tested.assign(N, 0);
    for (auto* v : {&r.coherence, &r.phase, &r.lag, &r.phase_ci, &r.amp_a, &r.phase_a,
                    &r.amp_b, &r.phase_b})
        v->assign(N, nan);
    r.why_a.assign(N, skip::none);
    r.why_b.assign(N, skip::none);
    r.box.assign(N, 0);
    if (K > 0) {
        r.p_value.assign(N, nan);
        r.threshold.assign(N * nl, nan);
        r.mean_threshold.assign(nl, nan);
    }
    if (n == 0)
        return;

    // The engine's kernels, chosen once; two windows at a time where its
    // vectors hold both windows' chains (AVX-512).
    const signifkernels& kt = signif_kernels(c.kern);
    const bool wide = kt.product_pair != nullptr;
    make_trig(a, period, half, pw.ta);
    make_trig(b, period, half, pw.tb);
    pw.zd.assign(N * 4, 0.0);
    if (K > 0)
        pw.zf.resize(std::size_t(blocks) * N * colblock * 4);

    // The windows of both series at every cell, and the products with
    // every column, cells handed out in chunks and taken two at a time, so
    // that the neighbouring windows of a series read their columns once.
    constexpr int chunk = 32;
    std::atomic<int> next{0};
    on_threads(threads, [&](int) {
        crosswin w[2][2];  // [cell of the two][series]
        std::vector<double> pad[2];
        double v[2][2][2 * colblock];
        const surrogates* sur[2] = {&sa, &sb};
        for (int c0 = next.fetch_add(chunk); c0 < n; c0 = next.fetch_add(chunk)) {
            for (int ci = c0; ci < std::min(n, c0 + chunk); ci += 2) {
                const int m = std::min(2, n - ci);
                int nblk[2] = {0, 0};
                for (int j = 0; j < m; ++j) {
                    const std::size_t cc = std::size_t(ci + j);
                    const double tc = g.t0 + double(r.first + ci + j) * g.dt;
                    make_window(a, pw.ta, tc, half, period, c, w[j][0]);
                    make_window(b, pw.tb, tc, half, period, c, w[j][1]);
                    r.why_a[cc] = w[j][0].why;
                    r.why_b[cc] = w[j][1].why;
                    const bool both = w[j][0].tested && w[j][1].tested;
                    r.tested[cc] = both ? 1 : 0;
                    nblk[j] = both && K > 0 ? blocks : 1;
                }
                for (int x = 0; x < 2; ++x) {
                    const surrogates& su = *sur[x];
                    crosswin& w0 = w[0][x];
                    crosswin* w1 = m == 2 ? &w[1][x] : nullptr;
                    // Two windows of one series as a pair: the second starts
                    // one point after the first once leading zeros (exact in
                    // the chain of multiply-adds) fill the difference.
                    const int d = w1 ? w1->first - w0.first : -1;
                    const bool pair = wide && w1 && w0.tested && w1->tested &&
                                      (d >= 1 || (d == 0 && w0.first >= 1)) && d <= 16;
                    const double *fa0 = w0.fa.data(), *fb0 = w0.fb.data();
                    const double *fa1 = nullptr, *fb1 = nullptr;
                    int nw0 = w0.last - w0.first + 1, nw1 = 0, from = w0.first;
                    if (pair) {
                        const int lead = d == 0 ? 1 : d - 1;
                        crosswin& p = d == 0 ? w0 : *w1;
                        const int np = p.last - p.first + 1;
                        for (int q = 0; q < 2; ++q) {
                            pad[q].assign(std::size_t(lead), 0.0);
                            const std::vector<double>& f = q == 0 ? p.fa : p.fb;
                            pad[q].insert(pad[q].end(), f.begin(), f.end());
                        }
                        if (d == 0) {
                            fa0 = pad[0].data();
                            fb0 = pad[1].data();
                            nw0 = np + 1;
                            from = w0.first - 1;
                            fa1 = w1->fa.data();
                            fb1 = w1->fb.data();
                            nw1 = w1->last - w1->first + 1;
                        } else {
                            fa1 = pad[0].data();
                            fb1 = pad[1].data();
                            nw1 = np + lead;
                        }
                    }
                    const int need0 = w0.tested ? nblk[0] : 0;
                    const int need1 = w1 && w1->tested ? nblk[1] : 0;
                    for (int blk = 0; blk < std::max(need0, need1); ++blk) {
                        const float* col = su.v.data() + std::size_t(blk) * std::size_t(su.n) *
                                                             colblock;
                        if (pair && blk < need0 && blk < need1) {
                            kt.product_pair(fa0, fb0, nw0, fa1, fb1, nw1,
                                            col + std::size_t(from) * colblock, v[0][x],
                                            v[1][x]);
                        } else {
                            if (blk < need0)
                                product(kt, w0,
                                        col + std::size_t(w0.first) * colblock, v[0][x]);
                            if (blk < need1)
                                product(kt, *w1,
                                        col + std::size_t(w1->first) * colblock, v[1][x]);
                        }
                        for (int j = 0; j < m; ++j) {
                            if (blk >= (j == 0 ? need0 : need1))
                                continue;
                            const std::size_t cc = std::size_t(ci + j);
                            const double* o = v[j][x];
                            if (blk == 0) {
                                pw.zd[cc * 4 + 2 * std::size_t(x)] = o[0];
                                pw.zd[cc * 4 + 2 * std::size_t(x) + 1] = o[colblock];
                                const double amp = std::sqrt(o[0] * o[0] +
                                                             o[colblock] * o[colblock]);
                                const double ph = phase_of(o[0], o[colblock]);
                                (x == 0 ? r.amp_a : r.amp_b)[cc] = amp;
                                (x == 0 ? r.phase_a : r.phase_b)[cc] = ph;
                            }
                            if (K > 0 && r.tested[cc]) {
                                float* z = pw.zf.data() +
                                           ((std::size_t(blk) * N + cc) * colblock) * 4 +
                                           2 * std::size_t(x);
                                for (int q = 0; q < colblock; ++q) {
                                    z[q * 4 + 0] = static_cast<float>(o[q]);
                                    z[q * 4 + 1] = static_cast<float>(o[colblock + q]);
                                }
                            }
                        }
                    }
                }
            }
        }
    });

    // The boxes: the tested cells within h of each cell.
    const int h = smooth_halfcount(smooth, period, g.dt);
    std::vector<int> cnt(N + 1, 0);
    for (std::size_t i = 0; i < N; ++i)
        cnt[i + 1] = cnt[i] + r.tested[i];
    auto lo_of = [&](int i) { return std::max(0, i - h); };
    auto hi_of = [&](int i) { return std::min(n - 1, i + h); };
    for (int i = 0; i < n; ++i)
        r.box[std::size_t(i)] = cnt[std::size_t(hi_of(i) + 1)] - cnt[std::size_t(lo_of(i))];
    neffs ne;
    make_neffs(c.iwin, 2.0 * half, g.dt, std::min(h, n), ne);

    // The data: each tested cell's box summed in the order of the cells,
    // whole runs of 64 cells by their sums (formed once, in order), so that
    // a wide box costs little more than a narrow one. Cells not tested hold
    // zeros.
    constexpr int run = 64;
    std::vector<crossterms> cell(N);
    for (std::size_t i = 0; i < N; ++i)
        if (r.tested[i])
            cell[i] = terms_of(pw.zd[i * 4], pw.zd[i * 4 + 1], pw.zd[i * 4 + 2], pw.zd[i * 4 + 3]);
    auto add = [](crossterms& s, const crossterms& t) {
        s.re += t.re;
        s.im += t.im;
        s.pa += t.pa;
        s.pb += t.pb;
    };
    std::vector<crossterms> runs((N + run - 1) / run);
    for (std::size_t i = 0; i < N; ++i)
        add(runs[i / run], cell[i]);
    std::vector<crossterms> sm(N);
    next = 0;
    on_threads(threads, [&](int) {
        for (int c0 = next.fetch_add(256); c0 < n; c0 = next.fetch_add(256))
            for (int i = c0; i < std::min(n, c0 + 256); ++i) {
                if (!r.tested[std::size_t(i)])
                    continue;
                crossterms s;
                int j = lo_of(i);
                const int last = hi_of(i);
                for (; j <= last && j % run != 0; ++j)
                    add(s, cell[std::size_t(j)]);
                for (; j + run - 1 <= last; j += run)
                    add(s, runs[std::size_t(j / run)]);
                for (; j <= last; ++j)
                    add(s, cell[std::size_t(j)]);
                sm[std::size_t(i)] = s;
            }
    });
    const double lead = c.levels.empty() ? 0.95 : c.levels[0];
    double sumcoh = 0.0, ure = 0.0, uim = 0.0;
    std::vector<double> tq;
    for (std::size_t i = 0; i < N; ++i) {
        if (!r.tested[i])
            continue;
        ++r.tested_cells;
        const crossterms& s = sm[i];
        const double coh = coherence_of(s);
        r.coherence[i] = coh;
        r.phase[i] = phase_of(s.im, s.re);
        r.lag[i] = r.phase[i] / 360.0 * double(period);
        // Student's quantile of each box's count, found once.
        const std::size_t nb = std::size_t(r.box[i]);
        if (tq.size() <= nb)
            tq.resize(nb + 1, -1.0);
        const double nu2 = 2.0 * neff_of(ne, r.box[i]) - 2.0;
        if (tq[nb] < 0.0)
            tq[nb] = nu2 > 0.0 ? t_quantile(0.5 * (1.0 + lead), nu2) : nan;
        r.phase_ci[i] = halfwidth_from(coh, nu2, tq[nb]);
        sumcoh += coh;
        const double m = std::sqrt(s.re * s.re + s.im * s.im);
        if (m > 0.0) {
            ure += s.re / m;
            uim += s.im / m;
        }
    }
    if (r.tested_cells > 0) {
        r.mean_coherence = sumcoh / double(r.tested_cells);
        r.mean_phase = phase_of(uim, ure);
        r.mean_lag = r.mean_phase / 360.0 * double(period);
    }
    if (K == 0 || r.tested_cells == 0)
        return;

    // The surrogates: per column, sums over the boxes by running sums in
    // the order of the cells, then each cell's coherence, blocks handed out
    // to the threads.
    pw.coh.resize(N * std::size_t(cols));
    pw.colmean.assign(std::size_t(cols), 0.0);
    next = 0;
    on_threads(threads, [&](int) {
        std::vector<double> pre((N + 1) * colblock * 4);
        for (int blk = next++; blk < blocks; blk = next++) {
            std::fill(pre.begin(), pre.begin() + colblock * 4, 0.0);
            for (std::size_t i = 0; i < N; ++i) {
                double* p0 = pre.data() + i * colblock * 4;
                double* p1 = p0 + colblock * 4;
                const float* z = pw.zf.data() + ((std::size_t(blk) * N + i) * colblock) * 4;
                for (int col = 0; col < colblock; ++col) {
                    crossterms t;
                    if (r.tested[i])
                        t = terms_of(z[col * 4], z[col * 4 + 1], z[col * 4 + 2], z[col * 4 + 3]);
                    p1[col * 4 + 0] = p0[col * 4 + 0] + t.re;
                    p1[col * 4 + 1] = p0[col * 4 + 1] + t.im;
                    p1[col * 4 + 2] = p0[col * 4 + 2] + t.pa;
                    p1[col * 4 + 3] = p0[col * 4 + 3] + t.pb;
                }
            }
            double mean[colblock] = {};
            for (int i = 0; i < n; ++i) {
                if (!r.tested[std::size_t(i)])
                    continue;
                const double* p0 = pre.data() + std::size_t(lo_of(i)) * colblock * 4;
                const double* p1 = pre.data() + std::size_t(hi_of(i) + 1) * colblock * 4;
                float* out = pw.coh.data() + std::size_t(i) * std::size_t(cols) +
                             std::size_t(blk) * colblock;
                for (int col = 0; col < colblock; ++col) {
                    crossterms s;
                    s.re = p1[col * 4 + 0] - p0[col * 4 + 0];
                    s.im = p1[col * 4 + 1] - p0[col * 4 + 1];
                    s.pa = p1[col * 4 + 2] - p0[col * 4 + 2];
                    s.pb = p1[col * 4 + 3] - p0[col * 4 + 3];
                    const double v = coherence_of(s);
                    out[col] = std::isnan(v) ? 0.0f : static_cast<float>(v);
                    mean[col] += v;
                }
            }
            for (int col = 0; col < colblock; ++col)
                pw.colmean[std::size_t(blk * colblock + col)] = mean[col];
        }
    });

    // Each tested cell's count and thresholds over its K surrogate pairs.
    std::vector<int> rank(nl);
    for (std::size_t l = 0; l < nl; ++l)
        rank[l] = threshold_rank(c.levels[l], K);
    next = 0;
    on_threads(threads, [&](int) {
        std::vector<double> v(static_cast<std::size_t>(K));
        for (int c0 = next.fetch_add(64); c0 < n; c0 = next.fetch_add(64))
            for (int i = c0; i < std::min(n, c0 + 64); ++i) {
                const std::size_t ii = std::size_t(i);
                if (!r.tested[ii])
                    continue;
                const float* s = pw.coh.data() + ii * std::size_t(cols) + 1;
                const double d = r.coherence[ii];
                int above = 0;
                for (int k = 0; k < K; ++k) {
                    v[std::size_t(k)] = double(s[k]);
                    above += double(s[k]) >= d ? 1 : 0;
                }
                r.p_value[ii] = double(1 + above) / double(K + 1);
                for (std::size_t l = 0; l < nl; ++l)
                    r.threshold[ii * nl + l] =
                        rank[l] > K ? inf : rth_smallest(v.data(), K, rank[l]);
            }
    });
    // The period's mean coherence against the surrogate pairs' means.
    std::vector<double> m(static_cast<std::size_t>(K));
    int above = 0;
    for (int k = 0; k < K; ++k) {
        m[std::size_t(k)] = pw.colmean[std::size_t(k + 1)] / double(r.tested_cells);
        above += m[std::size_t(k)] >= r.mean_coherence ? 1 : 0;
    }
    r.mean_p = double(1 + above) / double(K + 1);
    for (std::size_t l = 0; l < nl; ++l)
        r.mean_threshold[l] = rank[l] > K ? inf : rth_smallest(m.data(), K, rank[l]);
}

} // namespace

void cross_scan(const series& a, const series& b, const surrogates& sa, const surrogates& sb,
                const std::vector<float>& periods, const crossgrid& g, const crossconf& c,
                const std::function<void(std::size_t, const crossperiod&)>& done)
{
    periodwork pw;
    crossperiod r;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        one_period(a, b, sa, sb, periods[i], g, c, pw, r);
        done(i, r);
    }
}

} // namespace tolmarin
