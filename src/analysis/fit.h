// Harmonic fit: least-squares offset, cosine and sine at one frequency over a
// window's own uneven times, reported as an amplitude and a phase in degrees
// of the form amplitude * sin(omega * t + phase), phase referred to t = 0.
#pragma once

namespace tolmarin {

// The angular frequency 6.2831855 * f (2 pi as a single-precision constant),
// rounded to single precision.
float harmomega(float f);

// The argument omega * t of one point, rounded to single precision.
float harmtheta(float omega, float t);

// The seven running sums of a window's points, each held in single
// precision after every addition: for point i with y = y[i] - mu,
// Sc += cs, Ss += sn, Scc += cs*cs, Sss += sn*sn, Ssc += sn*cs,
// Scy += cs*y, Ssy += sn*y, each addition made in double from the float
// sum and the exact double product and rounded once to single precision.
struct fitsums {
    float Sc = 0.0f;
    float Ss = 0.0f;
    float Scc = 0.0f;
    float Sss = 0.0f;
    float Ssc = 0.0f;
    float Scy = 0.0f;
    float Ssy = 0.0f;
};

// The rest of fitwindow once the sums of its m points are formed (the
// vector sweep forms them in lanes): orthogonalisation, coefficients,
// amplitude and phase, with the results described below.
void fitsolve(const fitsums& s, int m, float& amplitude, float& phase);

// The same, also giving harm = R = sqrt(a^2 + b^2), the amplitude of the
// cosine and sine without the offset's |c0|.
void fitsolve(const fitsums& s, int m, float& amplitude, float& phase, float& harm);

// fitsolve's last step, the phase in degrees from the coefficients of the
// cosine (a) and the sine (b), which the vector sweep solves for in lanes.
float fitphase(float a, float b);

// Fits the m >= 2 values of one window at frequency f from the sines and
// cosines of its points, sn[i] = fsin(theta) and cs[i] = fcos(theta) with
// theta = harmtheta(harmomega(f), t[i]), which a sweep forms once per point
// and reuses in every window that holds the point. mu is the mean of y that
// the caller has taken (the sum of y in double, divided by m, rounded to
// single precision): each point enters the sums as y[i] - mu rounded to
// single precision; y itself is not changed.
// No input is rejected: when d1 or d2 of the orthogonalisation comes out
// exactly 0 (the sampled cosine constant over the points, as for points
// whole periods apart), amplitude and phase are infinite or not-a-number,
// and they are not-a-number when a sine or cosine is one (an argument of
// 823,000 radians or more). Where such a dependence holds only up to
// rounding (any two points) the results are finite and meaningless. A
// cosine coefficient of zero with a negative sine coefficient gives +180;
// both zero give phase 0.
void fitwindow(const float* sn, const float* cs, const float* y, float mu, int m,
               float& amplitude, float& phase);

// The same, also giving harm as fitsolve does.
void fitwindow(const float* sn, const float* cs, const float* y, float mu, int m,
               float& amplitude, float& phase, float& harm);

// The weighted fit, worked in double throughout: least squares of
// c0 + a cos theta + b sin theta with weight u_i on point i, which recovers
// a sinusoid on any sampling and taper (tolmarin's fit above multiplies the
// taper into the values and so misreads it on uneven times). Its sums, for
// point i with y = x[i] - mean in double, c = cs[i], s = sn[i] and the
// products uc = u * c and us = u * s each rounded to double:
// W += u, Wc += uc, Ws += us, Wcc += uc*c, Wss += us*s, Wsc += uc*s,
// Wy += u*y, Wcy += uc*y, Wsy += us*y, in this order of points, which the
// vector sweep's lanes keep too.
struct wfitsums {
    double W = 0.0;
    double Wc = 0.0;
    double Ws = 0.0;
    double Wcc = 0.0;
    double Wss = 0.0;
    double Wsc = 0.0;
    double Wy = 0.0;
    double Wcy = 0.0;
    double Wsy = 0.0;
};

// Solves the weighted fit from its sums: the weighted means removed, then
// the 2 x 2 system of the cosine and sine. amplitude = harm = R rounded to
// single precision, phase = fitphase(float(a), float(b)). A system without
// a solution (weights adding up to 0, the cosine and sine dependent over the
// weighted points) gives infinite or not-a-number results, unguarded as in
// fitsolve.
void wfitsolve(const wfitsums& s, float& amplitude, float& phase, float& harm);

// The weighted fit of one window of m points: weights u[i], values x[i]
// with the window's mean (as the sweep rounds it) removed in double, sines
// and cosines as in fitwindow.
void wfitwindow(const float* sn, const float* cs, const float* u, const float* x, float mean,
                int m, float& amplitude, float& phase, float& harm);

} // namespace tolmarin
