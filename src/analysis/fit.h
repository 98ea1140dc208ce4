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

} // namespace tolmarin
