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

// The sampling test of a fit: q = 2 min(d1, d2) / m, with d1 and d2 the
// orthogonalisation's stored values (fitsolve's, in single precision) and
// m the window's points, formed in double. Points spread evenly over the
// cycle give q near 1; points that fall on too few phases of it (two, as at
// the Nyquist period of even sampling) leave the cosine or the sine nearly
// dependent on the others and q near 0, and the fit's amplitude and phase
// are then at the mercy of rounding and noise. ill: 40 min(d1, d2) < m,
// exactly (40 times a float is exact in double), which is q < illcond
// exactly. A window whose sines or cosines hold a not-a-number (an argument
// of 823,000 radians or more) has q NaN and is not ill; a d2 that is not a
// number because d1 is 0 or nearly so (its reciprocal infinite) leaves
// min(d1, d2) = d1.
struct fitcond {
    double q = 0.0;
    bool ill = false;
};

// The limit of the test: tolmarin warns of fitted windows with q below it,
// and tolmarin-scan skips them by default.
constexpr double illcond = 0.05;

fitcond fit_conditioning(const fitsums& s, int m);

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

// fitwindow's sums of its m points, for fitsolve and fit_conditioning.
fitsums fitsums_of(const float* sn, const float* cs, const float* y, float mu, int m);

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

// The sampling test of the weighted fit, of the same form from its sums:
// the weights normalised to add up to m, d1 = the weighted cosine's centred
// sum of squares and d2 = the sine's once the cosine is taken out of it
// (the Gram-Schmidt steps of fitsolve), each as an absolute value, so that
// q = 2 min(d1, d2) / m = 2 min(Ccc, Css - Csc^2 / Ccc) / W in double;
// ill when q < illcond. Not-a-numbers as in fit_conditioning.
fitcond wfit_conditioning(const wfitsums& s);

// The weighted fit of one window of m points: weights u[i], values x[i]
// with the window's mean (as the sweep rounds it) removed in double, sines
// and cosines as in fitwindow.
void wfitwindow(const float* sn, const float* cs, const float* u, const float* x, float mean,
                int m, float& amplitude, float& phase, float& harm);

// wfitwindow's sums, for wfitsolve and wfit_conditioning.
wfitsums wfitsums_of(const float* sn, const float* cs, const float* u, const float* x,
                     float mean, int m);

} // namespace tolmarin
