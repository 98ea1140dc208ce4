// Harmonic fit in one window: seven running sums over the points, Gram-Schmidt
// orthogonalisation of (1, cos, sin) over the sample times, then amplitude
// and phase. Reads the window's sines, cosines and values.
// Symbols (Sc .. Ssy, r0, d1, e, d2, g1, g2, a, b, c0) are those of the method.
#include "analysis/fit.h"

#include <cmath>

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
    double n = double(static_cast<float>(m));
    double Sc = s.Sc, Ss = s.Ss;

    float r0 = froot(1.0 / n);
    double r0sq = double(r0) * double(r0);

    // The absolute values keep small negatives left by rounding away from
    // the square roots.
    float d1 = static_cast<float>(std::fabs(double(s.Scc) - Sc * Sc / n));
    float r1 = froot(1.0 / double(d1));
    double r1sq = double(r1) * double(r1);

    float e = static_cast<float>(double(s.Ssc) - r0sq * Ss * Sc);
    double esq = double(e) * double(e);

    float d2 = static_cast<float>(std::fabs((double(s.Sss) - Ss * Ss / n) - r1sq * esq));
    float r2 = froot(1.0 / double(d2));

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
    fitsums s;
    for (int i = 0; i < m; ++i)
        addpoint(s, sn[i], cs[i], static_cast<float>(double(y[i]) - double(mu)));
    fitsolve(s, m, amplitude, phase, harm);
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

void wfitwindow(const float* sn, const float* cs, const float* u, const float* x, float mean,
                int m, float& amplitude, float& phase, float& harm)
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
    wfitsolve(s, amplitude, phase, harm);
}

} // namespace tolmarin
