// The rectangular taper's amplitudes by sums that slide from window to
// window. Works in double.
//
// How far they may drift from the direct product, and why. The weights of
// the rectangular taper are all 1 (the sweep's scale is M / M), so for
// either fit a and b follow from the window's sums of v, v cos and v sin
// and of the cosines and sines alone: with the centred sums Scc, Sss, Ssc
// of the cosines and sines and Xc = sum v cos - mean cos sum v (Xs
// likewise), a = (Sss Xc - Ssc Xs) / det and b = (Scc Xs - Ssc Xc) / det,
// det = Scc Sss - Ssc^2. Each sum is a running total that gains the points
// coming in and loses the one leaving: after n moves its error is at most
// about n ulp of the largest partial sum it held, where the product's own
// error is about M ulp of its terms (M the window's points). Two things
// keep n and the partial sums small. The sums start again with each task
// (runningwindows = 256 windows, so n is about 2 x 256 + M moves), which
// bounds what the additions and subtractions lose; and each column is
// taken less its value at the task's first point (v = x - x[first]),
// which leaves a and b as they are (the centred sums drop any constant)
// and the partial sums of the order of the window's spread, whatever the
// series' mean.
//
// When the centred sums cancel. Xc = Sxc - mean cos Sx subtracts two sums
// of the size of M |v|, and det = Scc Sss - Ssc^2 two of the size of
// (M/2)^2: both cancel when a window's phases cover a small part of a
// cycle (the cosines and sines nearly constant, Scc and Sss near 0). The
// relative error of a and b then grows by the factor of the cancellation,
// M |v| / |Xc|, and that of the coefficients by (M/2)^2 / det. What guards
// it is the sweep's tests, which every window passes before the engine
// sees it: a window spans wfac periods (the window rule), holds on average
// two or more points per cycle (the Nyquist test) and no gap beyond
// max_gap periods (the gap test), so its phases go round the cycle and
// Scc, Sss stay of the size of M / 2. A window whose det or coefficients
// are not finite (its points all at one phase) is left untested, as the
// product would leave it, and a range of windows with a point that is not
// finite takes the product (it would carry into every later sum).
//
// Measured (bench/signif_bench.cpp's accuracy sample: 25,000 points, 64
// periods 20 to 400, K = 1000, every 499th window of every 8th period,
// 398 windows): the largest relative difference from the product of the
// data's amplitude and of the 0.9, 0.95 and 0.99 thresholds is 2e-14 for
// these sums (4.5e-14 for the raised cosine's expansion), 5 * 10^4 times
// below the bound of 1e-9 that the benchmark holds them to, and no p-value
// differs.
#include <algorithm>
#include <cmath>

#include "signif/task.h"

namespace tolmarin {

void geometry_sums(const plan& p, int k0, std::size_t len, lines& g)
{
    g.assign(5 * (len + 1), 0.0);
    for (std::size_t i = 0; i < len; ++i) {
        const double cs = p.cs[std::size_t(k0) + i], sn = p.sn[std::size_t(k0) + i];
        const double add[5] = {cs, sn, cs * cs, sn * sn, sn * cs};
        for (int q = 0; q < 5; ++q)
            g[5 * (i + 1) + q] = g[5 * i + q] + add[q];
    }
}

namespace {

// The step of window k of a stretch: the points that come in (from those
// in the sums, 0 .. end-1 from k0 on), the one that leaves, and when it is
// tested, its coefficients from the cosines' and sines' sums g. A window
// whose coefficients are not finite is no longer tested.
void slide_window(const plan& p, const lines& g, int k0, int k, int& end, worker& w, slidestep& z)
{
    const std::size_t j = std::size_t(k - k0);
    const int i0 = k - k0, i1 = p.last[std::size_t(k)] - k0 + 1;
    z.from = std::max(end, i0);
    z.to = i1;
    z.leave = k > k0 ? i0 - 1 : -1;
    end = std::max(end, i1);
    z.tested = false;
    if (!w.task_tested[j])
        return;
    double d[5];
    for (int q = 0; q < 5; ++q)
        d[q] = g[5 * std::size_t(i1) + q] - g[5 * std::size_t(i0) + q];
    const double m = double(i1 - i0);
    const double mc = d[0] / m, ms = d[1] / m;
    const double Scc = d[2] - m * mc * mc, Sss = d[3] - m * ms * ms, Ssc = d[4] - m * ms * mc;
    const double det = Scc * Sss - Ssc * Ssc;
    const double cf[6] = {mc, ms, Sss / det, -Ssc / det, -Ssc / det, Scc / det};
    bool finite = true;
    for (int q = 0; q < 6; ++q)
        finite = finite && std::isfinite(cf[q]);
    z.cf = slidecoef{cf[0], cf[1], cf[2], cf[3], cf[4], cf[5]};
    w.task_tested[j] = finite ? 1 : 0;
    z.tested = finite;
}

} // namespace

// From one window to the next each block's sums gain the points that come
// in and lose the one that leaves, so a window costs the same whatever its
// length, and the sums of all the blocks stay small enough to be near at
// hand while one window's amplitudes are formed and counted (run_stretches).
void amps_sliding(const surrogates& sur, const plan& p, bool weighted, int k0, int k1, worker& w,
                  windowcount& wc)
{
    const int cols = sur.blocks * colblock;
    const int reach = p.last[std::size_t(k1 - 1)];
    const std::size_t len = std::size_t(reach - k0 + 1);
    lines& g = w.trig_sums;
    geometry_sums(p, k0, len, g);
    const float* cs = p.cs.data() + k0;
    const float* sn = p.sn.data() + k0;
    lines& st = w.sliding_sums;
    st.assign(3 * colblock * std::size_t(sur.blocks), 0.0);
    w.amps.resize(std::size_t(slidewindows) * std::size_t(cols));
    run_stretches<slidestep>(
        sur, w, k0, k1,
        [&](int k, int, int& end, slidestep& z) { slide_window(p, g, k0, k, end, w, z); },
        [&](const float* x, int b, const slidestep* steps, int n) {
            wc.kt->slide(x, cs, sn, steps, n, !weighted, st.data() + 3 * colblock * std::size_t(b),
                         w.amps.data() + std::size_t(b) * colblock, std::size_t(cols));
        },
        [&](int c0, int c1, const slidestep*) {
            for (int k = c0; k < c1; ++k)
                if (w.task_tested[std::size_t(k - k0)])
                    count_window(wc, k, w.amps.data() + std::size_t(k - c0) * std::size_t(cols));
        });
}

} // namespace tolmarin
