// Harmonic fit in one window: seven running sums over the points, Gram-Schmidt
// orthogonalisation of (1, cos, sin) over the sample times, then amplitude
// and phase. Reads the window's sines, cosines and values.
// Symbols (Sc .. Ssy, r0, d1, e, d2, g1, g2, a, b, c0) are those of the method.
#include "analysis/fit.h"

#include <cmath>
#include <limits>

#include "elem/trig.h"
#include "elem/elem.h"

namespace tolmarin {

namespace {

// One unit in the last place below the float nearest 180/pi: the program's
// own constant, which turns the arc tangent of pi into exactly 180.
constexpr float degrees = 57.295776f;

// Adds one point to the sums; each product is exact in double and only the
// new sum is rounded.
void addpoint(fitsums& s, float sn, float cs, float y)
{
    s.Sc = static_cast<float>(double(s.Sc) + double(cs));
    s.Ss = static_cast<float>(double(s.Ss) + double(sn));
    s.Scc = static_cast<float>(double(s.Scc) + double(cs) * double(cs));
    s.Sss = static_cast<float>(double(s.Sss) + double(sn) * double(sn));
    s.Ssc = static_cast<float>(double(s.Ssc) + double(sn) * double(cs));
    s.Scy = static_cast<float>(double(s.Scy) + double(cs) * double(y));
    s.Ssy = static_cast<float>(double(s.Ssy) + double(sn) * double(y));
}

// The single-precision square root: its argument is rounded to single
// precision first.
float froot(double v)
{
    return std::sqrt(static_cast<float>(v));
}

// The orthogonalisation's steps that the fit and its sampling test share,
// each stored in single precision as fitsolve stores it.
struct ortho {
    double n, Sc, Ss;
    float r0;
    double r0sq;
    float d1, r1;
    double r1sq;
    float e;
    double esq;
    float d2;
};

ortho orthogonalise(const fitsums& s, int m)
{
    ortho o;
    o.n = double(static_cast<float>(m));
    o.Sc = s.Sc;
    o.Ss = s.Ss;

    o.r0 = froot(1.0 / o.n);
    o.r0sq = double(o.r0) * double(o.r0);

    // The absolute values keep small negatives left by rounding away from
    // the square roots.
    o.d1 = static_cast<float>(std::fabs(double(s.Scc) - o.Sc * o.Sc / o.n));
    o.r1 = froot(1.0 / double(o.d1));
    o.r1sq = double(o.r1) * double(o.r1);

    o.e = static_cast<float>(double(s.Ssc) - o.r0sq * o.Ss * o.Sc);
    o.esq = double(o.e) * double(o.e);

    o.d2 = static_cast<float>(std::fabs((double(s.Sss) - o.Ss * o.Ss / o.n) - o.r1sq * o.esq));
    return o;
}

// Whether a not-a-number among the sines' and cosines' sums makes the
// sampling test's measure one.
bool nan_sums(double c, double sn, double cc, double ss, double sc)
{
    return std::isnan(c) || std::isnan(sn) || std::isnan(cc) || std::isnan(ss) ||
           std::isnan(sc);
}

} // namespace

// Every named step is a stored single-precision value; inside a step the
// arithmetic is double. Zero d1 or d2 make the reciprocals infinite and the
// results infinite or NaN: there is deliberately no guard.
void fitsolve(const fitsums& s, int m, float& amplitude, float& phase)
{
    float harm;
    fitsolve(s, m, amplitude, phase, harm);
}

void fitsolve(const fitsums& s, int m, float& amplitude, float& phase, float& harm)
{
    const ortho o = orthogonalise(s, m);
    const double Sc = o.Sc, Ss = o.Ss, r0sq = o.r0sq, r1sq = o.r1sq;
    const float r1 = o.r1, e = o.e;
    float r2 = froot(1.0 / double(o.d2));

    float g1 = static_cast<float>(double(r1) * double(s.Scy));
    float g2 = static_cast<float>(double(r2) * double(s.Ssy)
                                  - double(r1) * double(r2) * double(g1) * double(e));
    float b = static_cast<float>(double(g2) * double(r2));
    float a = static_cast<float>(double(g1) * double(r1) - double(b) * r1sq * double(e));
    float c0 = static_cast<float>(-r0sq * (double(a) * Sc + double(b) * Ss));

    float r = froot(double(a) * double(a) + double(b) * double(b));
    amplitude = static_cast<float>(std::fabs(double(c0)) + double(r));
    harm = r;

    phase = fitphase(a, b);
}

fitcond fit_conditioning(const fitsums& s, int m)
{
    fitcond c;
    if (nan_sums(s.Sc, s.Ss, s.Scc, s.Sss, s.Ssc)) {
        c.q = std::numeric_limits<double>::quiet_NaN();
        return c;
    }
    const ortho o = orthogonalise(s, m);
    // A d2 that is not a number fails the comparison and leaves d1.
    const float lo = o.d2 < o.d1 ? o.d2 : o.d1;
    c.q = 2.0 * double(lo) / double(m);
    c.ill = 40.0 * double(lo) < double(m);
    return c;
}

float fitphase(float a, float b)
{
    if (a == 0.0f && b == 0.0f)
        return 0.0f;
    // A zero of either sign enters the arc tangent as +0, so a = -0 with
    // b < 0 gives +180, not -180.
    float ay = a == 0.0f ? 0.0f : a;
    float bx = b == 0.0f ? 0.0f : b;
    return static_cast<float>(double(cratan2(ay, bx)) * double(degrees));
}

float harmomega(float f)
{
    return static_cast<float>(double(twopi) * double(f));
}

float harmtheta(float omega, float t)
{
    return static_cast<float>(double(omega) * double(t));
}

void fitwindow(const float* sn, const float* cs, const float* y, float mu, int m,
               float& amplitude, float& phase)
{
    float harm;
    fitwindow(sn, cs, y, mu, m, amplitude, phase, harm);
}

void fitwindow(const float* sn, const float* cs, const float* y, float mu, int m,
               float& amplitude, float& phase, float& harm)
{
    fitsolve(fitsums_of(sn, cs, y, mu, m), m, amplitude, phase, harm);
}

fitsums fitsums_of(const float* sn, const float* cs, const float* y, float mu, int m)
{
    fitsums s;
    for (int i = 0; i < m; ++i)
        addpoint(s, sn[i], cs[i], static_cast<float>(double(y[i]) - double(mu)));
    return s;
}

void wfitsolve(const wfitsums& s, float& amplitude, float& phase, float& harm)
{
    // The weighted means of the cosine, sine and values; the centred sums
    // are the normal equations of a and b once c0 is eliminated.
    const double cm = s.Wc / s.W, sm = s.Ws / s.W, ym = s.Wy / s.W;
    const double Ccc = s.Wcc - s.Wc * cm;
    const double Css = s.Wss - s.Ws * sm;
    const double Csc = s.Wsc - s.Wc * sm;
    const double Ccy = s.Wcy - s.Wc * ym;
    const double Csy = s.Wsy - s.Ws * ym;
    const double det = Ccc * Css - Csc * Csc;
    const double a = (Ccy * Css - Csy * Csc) / det;
    const double b = (Csy * Ccc - Ccy * Csc) / det;
    const float r = static_cast<float>(std::sqrt(a * a + b * b));
    amplitude = r;
    harm = r;
    phase = fitphase(static_cast<float>(a), static_cast<float>(b));
}

fitcond wfit_conditioning(const wfitsums& s)
{
    fitcond c;
    if (nan_sums(s.Wc, s.Ws, s.Wcc, s.Wss, s.Wsc) || std::isnan(s.W)) {
        c.q = std::numeric_limits<double>::quiet_NaN();
        return c;
    }
    // The centred sums as wfitsolve forms them; with the weights scaled to
    // add up to m each d grows by m / W, so q = 2 min(d1, d2) / W.
    const double cm = s.Wc / s.W, sm = s.Ws / s.W;
    const double Ccc = s.Wcc - s.Wc * cm;
    const double Css = s.Wss - s.Ws * sm;
    const double Csc = s.Wsc - s.Wc * sm;
    const double d1 = std::fabs(Ccc);
    const double d2 = std::fabs(Css - Csc * Csc / Ccc);
    const double lo = d2 < d1 ? d2 : d1;
    c.q = 2.0 * lo / s.W;
    c.ill = c.q < illcond;
    return c;
}

void wfitwindow(const float* sn, const float* cs, const float* u, const float* x, float mean,
                int m, float& amplitude, float& phase, float& harm)
{
    wfitsolve(wfitsums_of(sn, cs, u, x, mean, m), amplitude, phase, harm);
}

wfitsums wfitsums_of(const float* sn, const float* cs, const float* u, const float* x,
                     float mean, int m)
{
    wfitsums s;
    for (int i = 0; i < m; ++i) {
        const double w = u[i], c = cs[i], sv = sn[i];
        const double y = double(x[i]) - double(mean);
        const double uc = w * c, us = w * sv;
        s.W += w;
        s.Wc += uc;
        s.Ws += us;
        s.Wcc += uc * c;
        s.Wss += us * sv;
        s.Wsc += uc * sv;
        s.Wy += w * y;
        s.Wcy += uc * y;
        s.Wsy += us * y;
    }
    return s;
}

} // namespace tolmarin
