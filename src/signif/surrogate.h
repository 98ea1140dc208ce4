// Red-noise surrogates: a first-order autoregressive process on the
// series' own times, its persistence time tau, and its innovations, standard
// normal deviates from Philox or the data's own innovations drawn again.
// Everything here works in double; each surrogate is made in double,
// rescaled so that its sample standard deviation is the data's, and only
// then rounded once to single precision, as a series' values are, so a
// surrogate written out as a series file and read back is the very series
// the engine analysed.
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
// long periods; correct_tau corrects it. Returns 0 for fewer than three
// points, or when a comes out at the lower end (no persistence at all).
double estimate_tau(const series& s);

// The persistence time as the significance takes it from the series.
struct tau_estimate {
    double raw = 0.0;      // the least-squares estimate (estimate_tau)
    double bound = 0.0;    // the record's span t_n - t_1: no tau beyond it
    bool bounded = false;  // raw reached the bound (a runaway: nearly a random walk)
    double tau = 0.0;      // corrected for the bias, at most bound
    int series = 0;        // the Monte Carlo series of the correction (0: none)
};

// Series up to this many points have the estimate corrected; beyond, the
// bias (1 + 3a) / n of a is below 0.0002 and the estimate is taken as it is.
constexpr int maxcorrected = 20000;

// The least-squares estimate bounded by the span and corrected for its bias
// on the series' own times: with a the autocorrelation per mean spacing,
// the a whose AR(1) series on these times give, on average, the data's
// estimate of a (the raw one, bounded), found by regula falsi over a fixed
// set of series (Monte Carlo, common deviates of their own Philox stream,
// independent of the surrogates' seed); 200 series up to 2,000 points,
// then fewer (at least 20), so that the cost grows no faster than the
// series. The series' estimates are made on threads threads and summed in
// a fixed order: the result does not depend on the thread count.
tau_estimate correct_tau(const series& s, int threads);

// The null hypothesis of the surrogates is the public header's null_kind:
// AR(1) with normal innovations, or the AR(1) recursion driven by the
// data's own standardised innovations drawn with replacement.

// The data's innovations under tau: e_i = (z_i - a_i z_(i-1)) / sqrt(1 -
// a_i^2) for i from 2, z the standardised values and a_i = exp(-(t_i -
// t_(i-1)) / tau) (a point whose a_i rounds to 1 gives none), centred and
// scaled to unit standard deviation. The first point has no predecessor and
// gives none (a surrogate's first value draws one of the others, a
// stationary start of unit variance).
std::vector<double> innovations(const series& s, double tau);

// The test of heavy tails in the innovations: their kurtosis b2 = m4 / m2^2
// against its mean 3 (n - 1) / (n + 1) and standard deviation
// sqrt(24 n (n - 2) (n - 3) / ((n + 1)^2 (n + 3) (n + 5))) under normal
// innovations, the standardised value x turned into a near-normal z by
// Anscombe and Glynn's (1983) cube root (the kurtosis test of D'Agostino,
// Belanger and D'Agostino 1990); heavy when z exceeds 3.09 (one-sided,
// level 0.001) and there are at least 20 innovations.
struct kurtosis_test {
    int n = 0;
    double b2 = 0.0, mean = 0.0, sd = 0.0, z = 0.0;
    bool heavy = false;
};
constexpr double heavy_z = 3.09;
kurtosis_test test_kurtosis(const std::vector<double>& e);

// The process's coefficients on the series' times, the same for every
// surrogate: x_i = rho[i] x_{i-1} + scale[i] e_i (rho[0] = 0, scale[0] = sd).
struct ar1 {
    std::vector<double> rho, scale;
};

void make_ar1(const series& s, double sd, double tau, ar1& a);

// The process itself, in double, from the coefficients a and the normal
// deviates of surrogate k under seed: x_1 = sd e_1 and x_i = rho_i x_{i-1}
// + sd sqrt(1 - rho_i^2) e_i, rho_i = exp(-(t_i - t_{i-1}) / tau); tau = 0
// gives white noise. Not rescaled.
void make_process(const ar1& a, std::uint32_t seed, std::uint32_t k, double* x);

// Everything a surrogate needs, the same for every surrogate: the process's
// coefficients (unit scale), the data's sample standard deviation to which
// each surrogate is rescaled, and for the bootstrap the data's innovations.
struct nullmodel {
    null_kind kind = null_kind::ar1;
    double tau = 0.0;
    ar1 a;
    double sd = 0.0;
    std::vector<double> pool;  // bootstrap: the data's innovations (innovations)
};

void make_null(const series& s, double tau, null_kind kind, nullmodel& m);

// The values of surrogate k (from 1; 0 is the data) into x[0 .. n-1], in
// double: the process of m.a driven by the normal deviates of surrogate k
// (ar1) or by the innovations m.pool[j_i], j_i drawn with replacement from
// the Philox block of counter (i / 2, 1, 0, 0) under key (seed, k) (j =
// floor(u N / 2^64) for a 64-bit word u and the pool's size N; points i and
// i + 1, i even, take the block's first and second 64-bit words), then
// multiplied by m.sd over its own sample standard deviation
// (divisor n - 1), so that it has the data's exactly, whatever its own
// draw; the amplitude over the standard deviation does not depend on the
// scale, so the test then holds its level for a tau given. A surrogate of
// one point is the process times m.sd; a bootstrap pool of fewer than two
// innovations, or without spread, leaves the normal deviates in its place.
void make_surrogate(const nullmodel& m, std::uint32_t seed, std::uint32_t k, double* x);

// Surrogate k made in two steps, as the engine makes its columns on demand:
// the process of make_surrogate before its rescaling into x[0 .. n-1], and
// the factor that rescales it (m.sd over its own standard deviation; m.sd
// for one point, 1 without spread), so that make_surrogate's values are
// the process times the factor.
void make_unscaled(const nullmodel& m, std::uint32_t seed, std::uint32_t k, double* x);
double rescale_factor(const nullmodel& m, const double* x);

// Points i0 .. i1-1 of surrogate k made again from a checkpoint: the
// process run from point from (even, at most i0) on, from its value state
// at point from - 1 (0 for from = 0), and its values times f rounded once
// into out[(i - i0) stride]: the very floats of make_surrogate.
void surrogate_stretch(const nullmodel& m, std::uint32_t seed, std::uint32_t k, int from,
                       double state, int i0, int i1, double f, float* out, std::size_t stride);

// The same rounded once to single precision: the values the engine tests.
void make_surrogate(const nullmodel& m, std::uint32_t seed, std::uint32_t k, float* x);

// The surrogates' columns made again where they are used, when the whole
// matrix would take more memory than the engine's budget: the null model,
// the data's values (column 0), each surrogate's rescaling factor, found
// from the whole surrogate in a first pass, and its process's value (double,
// exact) at the checkpoints, every `every` points, from which any stretch
// of points is made again with the stored floats' bits (surrogate_stretch).
struct lazycolumns {
    nullmodel m;
    std::uint32_t seed = 0;
    int every = 0;                // points between checkpoints (even)
    std::size_t checkpoints = 0;  // per surrogate
    std::vector<float> data;
    std::vector<double> factor;   // surrogate k's at k - 1
    std::vector<double> state;    // at (k - 1) checkpoints + q: its process at point q every - 1
};

// Surrogate k of the AR(1) null with normal innovations on the times of s,
// rescaled to the standard deviation sd, rounded once to single precision.
void make_surrogate(const series& s, double sd, double tau, std::uint32_t seed,
                    std::uint32_t k, float* x);

} // namespace tolmarin
