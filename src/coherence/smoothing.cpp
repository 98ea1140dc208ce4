// The smoothing of the cross analysis: the boxes of cells a cell is
// smoothed over, their effective number of independent windows, the data's
// sums over each box, and each cell's coherence, phase difference and lag.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "coherence/steps.h"
#include "elem/elem.h"

namespace tolmarin {

using coherence_steps::nan;
using coherence_steps::taper_at;

// Half the smoothing width in whole cells, rounded down: smooth 1.5 at period 8 and dt 1 gives 6,
// so a box holds at most 13 cells.
int smooth_halfcount(double smooth, float period, double dt)
{
    // The factor lifts quotients that rounding left just under a whole number: 0.3 / 0.1 comes out
    // as 2.9999999999999996 and would floor to 2 instead of 3.
    const double h = std::floor(smooth * double(period) * 0.5 / dt * (1.0 + 1e-12));
    // A NaN or negative h fails the test and gives 0; the cap keeps the cast, and the 2 * h of
    // make_neffs, within int.
    return h > 0.0 ? static_cast<int>(std::min(h, 1e9)) : 0;
}

// The angle in degrees, above -180 and up to 180: found for |y|, so in the upper half plane, then
// given y's sign.
double phase_of(double y, double x)
{
    if (std::isnan(y) || std::isnan(x))
        return nan;
    const double ay = std::fabs(y);
    // Dividing by the larger magnitude makes one ratio 1 or -1, so narrowing to float can't
    // overflow or turn both to zero.
    const double m = std::max(ay, std::fabs(x));
    if (m == 0.0)
        return 0.0;
    const float f = cratan2(static_cast<float>(ay / m), static_cast<float>(x / m));
    double d = std::min(180.0, double(f) * (180.0 / 3.14159265358979323846));
    // A tiny negative y beside a negative x can round to 180, which stays positive so that -180
    // never appears.
    if (y < 0.0 && d != 180.0)
        d = -d;
    // Turns a negative zero into a plain one.
    return d == 0.0 ? 0.0 : d;
}

// Tabulates the squared correlation for lags 0 to 2h, the longest within a box, and its running
// sums, so that neff_of needs no loop.
void make_neffs(taper shape, double width, double dt, int h, neffs& e)
{
    // The overlap correlation r(tau) of the taper, on a table of 1024 steps
    // of tau from 0 to the window's width (beyond it the windows share no
    // point), each by the midpoint rule on 1024 points; between the table's
    // points linearly.
    constexpr int tab = 1024, q = 1024;
    std::vector<double> w(q), r(tab + 1, 0.0);
    double ww = 0.0;
    for (int i = 0; i < q; ++i) {
        w[std::size_t(i)] = taper_at(shape, -1.0 + (i + 0.5) * (2.0 / q));
        ww += w[std::size_t(i)] * w[std::size_t(i)];
    }
    for (int j = 0; j <= tab; ++j) {
        const int shift = j * q / tab;
        double s = 0.0;
        for (int i = 0; i + shift < q; ++i)
            s += w[std::size_t(i)] * w[std::size_t(i + shift)];
        r[std::size_t(j)] = ww > 0.0 ? s / ww : 0.0;
    }
    const int mmax = 2 * h;
    e.r2.assign(std::size_t(mmax) + 1, 0.0);
    e.s0.assign(std::size_t(mmax) + 1, 0.0);
    e.s1.assign(std::size_t(mmax) + 1, 0.0);
    for (int m = 0; m <= mmax; ++m) {
        const double x = double(m) * dt / width * tab;
        double rv = 0.0;
        // Below tab, j + 1 is still inside r. With dt 1 and width 8, lag 3 falls at x = 384 and
        // lag 8 at 1024, where the correlation is 0.
        if (x < tab) {
            const int j = static_cast<int>(x);
            const double f = x - j;
            rv = r[std::size_t(j)] * (1.0 - f) + r[std::size_t(j + 1)] * f;
        }
        const double r2 = rv * rv;
        e.r2[std::size_t(m)] = r2;
        if (m > 0) {
            e.s0[std::size_t(m)] = e.s0[std::size_t(m - 1)] + r2;
            e.s1[std::size_t(m)] = e.s1[std::size_t(m - 1)] + double(m) * r2;
        }
    }
}

// n / (1 + 2 sum (1 - m/n) r2(m)) over lags 1 to n - 1. For n = 3 with r2 of 0.5 and 0.2: s0 =
// 0.7, s1 = 0.9, sum = 0.4, giving 3 / 1.8 = 1.67.
double neff_of(const neffs& e, int nbox)
{
    if (nbox <= 1)
        return 1.0;
    const std::size_t k = std::min(std::size_t(nbox - 1), e.s0.size() - 1);
    const double sum = e.s0[k] - e.s1[k] / double(nbox);
    return double(nbox) / (1.0 + 2.0 * sum);
}

namespace coherence_steps {

namespace {

void add_terms(crossterms& s, const crossterms& t)
{
    s.re += t.re;
    s.im += t.im;
    s.pa += t.pa;
    s.pb += t.pb;
}

} // namespace

// Differences of a running count, so the cost doesn't grow with h. Tested 1, 0, 1, 1 with h = 1:
// cell 2 gets cnt[4] - cnt[1] = 3 - 1 = 2.
void box_counts(const boxrange& br, crossperiod& r)
{
    const std::size_t N = std::size_t(br.n);
    std::vector<int> cnt(N + 1, 0);
    for (std::size_t i = 0; i < N; ++i)
        cnt[i + 1] = cnt[i] + r.tested[i];
    for (int i = 0; i < br.n; ++i)
        r.box[std::size_t(i)] = cnt[std::size_t(br.hi(i) + 1)] - cnt[std::size_t(br.lo(i))];
}

void box_sums(const periodjob& job, const boxrange& br, int c0, int c1, boxscratch& bs)
{
    if (c0 >= c1)
        return;
    const crossperiod& r = job.r;
    const periodwork& pw = job.pw;
    constexpr int run = 64;
    // The terms of the cells the boxes reach, lo .. hi (cells not tested
    // hold zeros), and the sums of the runs of 64 that lie inside them,
    // each formed in the cells' order.
    const int lo = br.lo(c0), hi = br.hi(c1 - 1);
    bs.cell.assign(std::size_t(hi - lo + 1), crossterms{});
    for (int i = lo; i <= hi; ++i) {
        const std::size_t k = std::size_t(i);
        if (r.tested[k])
            bs.cell[std::size_t(i - lo)] =
                terms_of(pw.zd[k * 4], pw.zd[k * 4 + 1], pw.zd[k * 4 + 2], pw.zd[k * 4 + 3]);
    }
    // Only whole runs within lo .. hi: for 100 .. 300 these are runs 2 and 3, cells 128 to 255. A
    // range inside one run can leave r1 below r0.
    const int r0 = (lo + run - 1) / run, r1 = (hi + 1) / run;
    bs.runs.assign(std::size_t(std::max(0, r1 - r0)), crossterms{});
    for (int k = r0; k < r1; ++k)
        for (int i = k * run; i < (k + 1) * run; ++i)
            add_terms(bs.runs[std::size_t(k - r0)], bs.cell[std::size_t(i - lo)]);
    auto cell = [&](int j) { return bs.cell[std::size_t(j - lo)]; };
    for (int i = c0; i < c1; ++i) {
        if (!r.tested[std::size_t(i)])
            continue;
        crossterms s;
        // Single cells up to a multiple of 64, then whole runs, then the rest. Since the runs
        // start at absolute multiples, the grouping doesn't depend on c0.
        int j = br.lo(i);
        const int last = br.hi(i);
        for (; j <= last && j % run != 0; ++j)
            add_terms(s, cell(j));
        for (; j + run - 1 <= last; j += run)
            add_terms(s, bs.runs[std::size_t(j / run - r0)]);
        for (; j <= last; ++j)
            add_terms(s, cell(j));
        job.pw.sm[std::size_t(i)] = s;
    }
}

void smooth_data(const periodjob& job, const boxrange& br)
{
    const int n = br.n;
    std::atomic<int> next{0};
    on_threads(job.threads, [&](int) {
        boxscratch bs;
        // Each fetch_add claims a separate range, so no two threads write the same sums; the
        // scratch belongs to one thread.
        for (int c0 = next.fetch_add(256); c0 < n; c0 = next.fetch_add(256))
            box_sums(job, br, c0, std::min(n, c0 + 256), bs);
    });
}

// Needs r.box and pw.sm filled beforehand; untested cells keep the values they had.
void data_coherence(const periodjob& job, const neffs& ne)
{
    const std::vector<crossterms>& sm = job.pw.sm;
    crossperiod& r = job.r;
    const crossconf& c = job.c;
    const std::size_t N = std::size_t(r.n);
    const double lead = c.levels.empty() ? 0.95 : c.levels[0];
    double sumcoh = 0.0, ure = 0.0, uim = 0.0;
    std::vector<double> tq;
    for (std::size_t i = 0; i < N; ++i) {
        if (!r.tested[i])
            continue;
        ++r.tested_cells;
        const crossterms& s = sm[i];
        const double coh = coherence_of(s);
        r.coherence[i] = coh;
        r.phase[i] = phase_of(s.im, s.re);
        r.lag[i] = r.phase[i] / 360.0 * double(job.period);
        // Student's quantile of each box's count, found once.
        const std::size_t nb = std::size_t(r.box[i]);
        // -1 marks a quantile not yet found. A stored NaN fails the test below, so it isn't sought
        // again.
        if (tq.size() <= nb)
            tq.resize(nb + 1, -1.0);
        const double nu2 = 2.0 * neff_of(ne, r.box[i]) - 2.0;
        // Two-sided: level 0.95 asks for the 0.975 quantile. A box of one cell has nu2 = 0 and
        // gets NaN.
        if (tq[nb] < 0.0)
            tq[nb] = nu2 > 0.0 ? t_quantile(0.5 * (1.0 + lead), nu2) : nan;
        r.phase_ci[i] = halfwidth_from(coh, nu2, tq[nb]);
        sumcoh += coh;
        // Each cell adds a unit vector, so strong cells don't dominate and phases wrap properly:
        // 170 and -170 average to 180, not 0.
        const double m = std::sqrt(s.re * s.re + s.im * s.im);
        if (m > 0.0) {
            ure += s.re / m;
            uim += s.im / m;
        }
    }
    if (r.tested_cells > 0) {
        r.mean_coherence = sumcoh / double(r.tested_cells);
        r.mean_phase = phase_of(uim, ure);
        r.mean_lag = r.mean_phase / 360.0 * double(job.period);
    }
}

} // namespace coherence_steps

} // namespace tolmarin
