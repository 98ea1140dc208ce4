// Red-noise surrogates: a first-order autoregressive process on the
// series' own times, its persistence time tau, and its standard normal
// deviates from Philox. Everything here works in double; a surrogate's
// values are rounded once to single precision, as a series' values are, so
// a surrogate written out as a series file and read back is the very
// series the engine analysed.
#pragma once

#include <cstdint>
#include <vector>

#include "series/series.h"

namespace tolmarin {

// The standard normal deviate of surrogate k at point i under seed: the
// Philox block of counter (i / 2, 0, 0, 0) under key (seed, k) gives two
// 53-bit uniforms u1 in (0, 1] and u2 in [0, 1), and points i and i + 1
// (i even) take r cos(2 pi u2) and r sin(2 pi u2), r = sqrt(-2 ln u1) (Box
// and Muller). A fixed count of uniforms per deviate keeps every point's
// deviate independent of every other's; the transform needs only the
// logarithm, the square root and a cosine and sine of a fraction of a
// turn, which are the project's own (an inverse of the normal distribution
// function would need a long rational approximation; this needs one
// logarithm per two deviates).
double normal_deviate(std::uint32_t seed, std::uint32_t k, std::uint32_t i);

// The mean and the standard deviation (divisor n - 1) of the values of s,
// in double.
void moments(const series& s, double& mean, double& sd);

// The least-squares estimate of the persistence time on the series'
// times (Mudelsee 2002): with z the standardised values and the spacings
// d_i = t_i - t_{i-1} taken in units of their mean dbar, the a in (0, 1)
// that minimises sum_{i>=2} (z_i - a^(d_i) z_{i-1})^2, by golden-section
// search with a fixed number of steps (so that it is reproducible), and
// tau = -dbar / ln a. The estimator is biased low for short series (for
// even spacing and n points the autocorrelation a is low by about
// (1 + 3a) / n), which makes tau short and the red-noise null too white at
// long periods; it is not corrected. Returns 0 for fewer than three
// points, or when a comes out at the lower end (no persistence at all).
double estimate_tau(const series& s);

// The values of surrogate k (from 1; 0 is the data) into x[0 .. n-1]:
// x_1 = sd e_1 and x_i = rho_i x_{i-1} + sd sqrt(1 - rho_i^2) e_i with
// rho_i = exp(-(t_i - t_{i-1}) / tau), worked in double and each value
// rounded once to single precision; tau = 0 gives white noise.
void make_surrogate(const series& s, double sd, double tau, std::uint32_t seed,
                    std::uint32_t k, float* x);

// The process's coefficients on the series' times, the same for every
// surrogate: x_i = rho[i] x_{i-1} + scale[i] e_i (rho[0] = 0, scale[0] = sd).
struct ar1 {
    std::vector<double> rho, scale;
};

void make_ar1(const series& s, double sd, double tau, ar1& a);

// Surrogate k from the coefficients a: the same values as make_surrogate.
void make_surrogate(const ar1& a, std::uint32_t seed, std::uint32_t k, float* x);

} // namespace tolmarin
