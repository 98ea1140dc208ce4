// The phase interval of a cell's phase difference: Student's t quantile by
// the regularised incomplete beta function, and the half-width it gives.
#include <algorithm>
#include <cmath>

#include "coherence/steps.h"
#include "elem/elem.h"
#include "elem/logexp.h"

namespace tolmarin {

using coherence_steps::halfwidth_from;
using coherence_steps::nan;

namespace {

// log Gamma(x) for x > 0 (Lanczos, g = 7, nine terms; below 1/2 by the
// recurrence Gamma(x) = Gamma(x + 1) / x).
double log_gamma(double x)
{
    if (x < 0.5)
        return log_gamma(x + 1.0) - dlog(x);
    static constexpr double p[] = {
        0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
        771.32342877765313,   -176.61502916214059,   12.507343278686905,
        -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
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
    const double front =
        dexp(log_gamma(a + b) - log_gamma(a) - log_gamma(b) + a * dlog(x) + b * dlog(1.0 - x));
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

namespace coherence_steps {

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
    const double as =
        double(cratan2(static_cast<float>(arg), static_cast<float>(std::sqrt(1.0 - arg * arg))));
    return std::min(180.0, as * (180.0 / 3.14159265358979323846));
}

} // namespace coherence_steps

double phase_halfwidth(double coh, double neff, double level)
{
    if (!(neff > 0.0))
        return nan;
    const double nu2 = 2.0 * neff - 2.0; // nu - 2, nu = 2 neff degrees of freedom
    return halfwidth_from(coh, nu2, nu2 > 0.0 ? t_quantile(0.5 * (1.0 + level), nu2) : nan);
}

} // namespace tolmarin
