// Coherence and phase difference of two unevenly spaced series, each on its
// own times, over a grid of periods and a grid of evaluation times shared by
// both: the stage of tolmarin-cross, tolmarin::cross and tolmarin.cross.
//
// At evaluation time tc and period P each series is fitted by weighted least
// squares (offset, cosine, sine; the taper's weights) over its own points t
// with |t - tc| <= wfac P / 2, the taper laid over the whole width from
// tc - wfac P / 2 to tc + wfac P / 2, so that it is centred on tc whatever
// the points. Each window has the local Nyquist test, the gap test and then
// the sweep's sampling test (fit_conditioning for tolmarin's fit, from
// single-precision sums of the points' cosines and sines;
// wfit_conditioning for the weighted fit, from its weighted sums), and is
// skipped when its conditioning is below win.fit.mincond. The fit is linear in the values: each window is turned once
// into the functionals of its cosine and sine coefficients, a = fa . x and
// b = fb . x: the data's coefficients are those products, and the red-noise
// surrogates' of the significance engine follow from sums that slide from
// cell to cell where the taper allows it exactly (sliding.cpp), else from
// the engine's window product, two multiply-adds a point. A window gives Z = b + i a, so that
// R sin(w t + phi) has Z = R e^(i phi) (phase referred to t = 0). The cross
// product Z_A conj(Z_B) and the powers |Z_A|^2, |Z_B|^2 are summed over the
// tested cells of the period whose times lie within S P / 2 of tc (a
// boxcar), and give the coherence |<Z_A conj Z_B>|^2 / (<|Z_A|^2> <|Z_B|^2>)
// and the phase difference arg <Z_A conj Z_B> = phi_A - phi_B.
//
// Swapping the two series gives the same coherence bits and exactly negated
// phase differences, by construction: every product is formed as a product
// of the same two numbers, every sum in the same order, the imaginary part
// as a difference whose operands trade places (x - y = -(y - x) in IEEE
// arithmetic), and the phase as an odd function of the imaginary part
// (phase_of). A difference of exactly 180 degrees stays 180.
//
// Everything here is worked in double; the surrogates' own window
// coefficients are held in single precision between the fit and the
// smoothing (the data's stay in double). What comes out depends on the
// series, the settings and the surrogates alone, not on the thread count or
// the kernel.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "analysis/sweep.h"
#include "series/series.h"
#include "signif/engine.h"

namespace tolmarin {

// The evaluation times t0 + i dt, i = 0 .. n-1, over the two series'
// overlap [lo, hi].
struct crossgrid {
    double t0 = 0.0;
    double dt = 0.0;
    int n = 0;
    double lo = 0.0, hi = 0.0;  // the overlap
};

// The median spacing of neighbouring times of s (double); 0 with fewer than
// two points.
double median_spacing(const series& s);

// Why no evaluation grid could be made.
enum class nogrid { none, short_series, no_overlap };

// The grid over the overlap of a and b (strictly increasing times, two
// points each at least), at the step dt, or, when dt is not positive, at
// the larger of the two median spacings. nogrid::none when made.
nogrid cross_grid(const series& a, const series& b, double dt, crossgrid& g);

// The settings of a cross analysis. New settings are added as fields at the
// end, with defaults that keep today's behaviour.
struct crossconf {
    // win.fit.mincond: the sampling test's least conditioning (0 here, every
    // window kept; the program and the library take the scan's 0.05).
    windowing win{.fit = {.weighted = true, .maxgap = 1.0}};
    // The smoothing's box in periods: cells within smooth P / 2 of tc; NaN
    // takes wfac.
    double smooth = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> levels{0.95};  // each in (0, 1); phase_ci at the first
    int threads = 1;
    kernel kern = best_kernel();  // the engine's kernels (signif_kernels); tests may choose
                                  // another
    // Cells of a step: the surrogates' coefficients are kept for a step's
    // cells and their running sums for a box's reach, not for the period's, so
    // that their memory does not grow with the cells (rounded up to a
    // multiple of 128, so that the cells go in the same pairs whatever the
    // steps; the results do not depend on it).
    int step_cells = 1408;
    // The surrogates' windows by sums that slide from cell to cell where the
    // taper allows it (the rectangular, raised cosine, three-term cosine and
    // parabolic tapers); false takes the product of each window's
    // functionals for every taper (the tests compare the two).
    bool slide = true;
};

// The box's half-count: cells i with |i - j| <= h lie within smooth P / 2.
int smooth_halfcount(double smooth, float period, double dt);

// One period's cells: the grid's times first .. first + n - 1, those whose
// windows lie inside both series. Per cell (index c), level l at c * levels
// + l. Untested cells have NaN in every computed value.
struct crossperiod {
    float period = 0.0f;
    int first = 0;  // grid index of the first cell
    int n = 0;      // cells
    std::vector<unsigned char> tested;
    std::vector<double> coherence, phase, lag, phase_ci;
    std::vector<double> amp_a, phase_a, amp_b, phase_b;
    std::vector<skip> why_a, why_b;
    std::vector<int> box;  // tested cells in each cell's box
    // With surrogates (K > 0), else empty.
    std::vector<double> p_value, threshold;
    int tested_cells = 0;
    // Over the tested cells: the mean coherence, the circular mean of the
    // phase differences (the angle of the sum of the smoothed cross products
    // each scaled to unit length) and its lag; with surrogates the mean
    // coherence's p-value and thresholds per level. NaN without a tested
    // cell.
    double mean_coherence = std::numeric_limits<double>::quiet_NaN();
    double mean_phase = std::numeric_limits<double>::quiet_NaN();
    double mean_lag = std::numeric_limits<double>::quiet_NaN();
    double mean_p = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> mean_threshold;
};

// The angle of x + i y in degrees, in (-180, 180], odd in y: phase_of(-y, x)
// = -phase_of(y, x) whenever that is not -180, and 180 stays 180.
double phase_of(double y, double x);

// The effective number of independent windows among nbox consecutive tested
// cells dt apart, windows of width wfac P with the taper shape: nbox / (1 + 2
// sum_{m=1}^{nbox-1} (1 - m / nbox) r(m dt)^2), r the taper's overlap
// correlation, the equivalent number of Welch's overlapped segment
// averaging (Percival and Walden 1993).
struct neffs {
    std::vector<double> r2;   // r(m dt)^2, m = 0 .. 2h
    std::vector<double> s0, s1;  // prefix sums of r2[m] and m r2[m], m >= 1
};
void make_neffs(taper shape, double width, double dt, int h, neffs& e);
double neff_of(const neffs& e, int nbox);

// The half-width in degrees of the interval of level L of the phase
// difference at coherence coh from neff independent windows, nu = 2 neff
// degrees of freedom (Koopmans 1974): arcsin(t sqrt((1 - c) / ((nu - 2) c))),
// t the quantile (1 + L) / 2 of Student's t with nu - 2 degrees of freedom
// and c = (neff coh - 1) / (neff - 1) the coherence with its first-order
// bias removed; 180 (nothing bounded) when nu <= 2, c <= 0 or the sine
// reaches 1.
double phase_halfwidth(double coh, double neff, double level);

// The quantile of Student's t distribution with nu degrees of freedom (any
// positive real) at p in (1/2, 1).
double t_quantile(double p, double nu);

// The analysis of every period of periods: sa and sb hold the series' values
// (column 0) and their K surrogates (columns 1 .. K, K the same for both,
// 0 for none), made by make_surrogates. done(i, r) receives the result of
// periods[i], in order, r valid during the call only.
void cross_scan(const series& a, const series& b, const surrogates& sa, const surrogates& sb,
                const std::vector<float>& periods, const crossgrid& g, const crossconf& c,
                const std::function<void(std::size_t, const crossperiod&)>& done);

// The bytes that cross_scan holds at most, about, for the series a and b
// with K surrogates each (made by make_surrogates under budget), the
// periods, the grid and the settings: each series' columns (whole, or
// their checkpoints and the columns of the steps in flight), a period's
// record of its cells, and the work of three steps of cells in flight, which
// grows with the steps' cells, their boxes' reach and K, not with the cells
// of a period times K.
double cross_bytes(const series& a, const series& b, int K, const std::vector<float>& periods,
                   const crossgrid& g, const crossconf& c, std::size_t budget = columns_budget());

// A digest of a series' times and values, which orders the two series for
// their surrogates' seeds whatever the order they are given in.
std::uint64_t series_digest(const series& s);

// The seeds of the two series' surrogates under seed: the series with the
// lower digest (the first when equal) takes seed, the other seed + 2^31
// (mod 2^32), so that the two are independent streams of the generator and
// swapping the series swaps their surrogates with them.
void cross_seeds(const series& a, const series& b, std::uint32_t seed, std::uint32_t& seed_a,
                 std::uint32_t& seed_b);

} // namespace tolmarin
