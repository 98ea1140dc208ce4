// Harmonic fit: least-squares offset, cosine and sine at one frequency over a
// window's own uneven times, reported as an amplitude and a phase in degrees
// of the form amplitude * sin(omega * t + phase), phase referred to t = 0.
#pragma once

// The angular frequency 6.2831855 * f (2 pi as a single-precision constant),
// rounded to single precision.
float harmomega(float f);

// The argument omega * t of one point, rounded to single precision.
float harmtheta(float omega, float t);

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
