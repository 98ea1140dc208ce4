// The sweep over the series: window rule, local Nyquist test, mean removal,
// taper and fit per accepted window, then the optional phase unwrapping.
// Reads the series; hands back the windows.
#include "analysis/sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/fit.h"
#include "analysis/lanes.h"
#include "analysis/taper.h"
#include "elem/trig.h"

namespace tolmarin {

namespace {

// True when the argument rule of the sine and cosine, not the argument
// itself, makes a not-a-number of theta's sine.
bool past_trig_limit(float theta)
{
    return std::isfinite(theta) && !trig_ok(theta);
}

// Float lanes of kernel k; 1 for the scalar code.
int lanes(kernel k)
{
    switch (k) {
    case kernel::sse2:
        return sse2_lanes;
    case kernel::avx2:
    case kernel::avx512: // the sweep's lanes stop at AVX2
        return avx2_lanes;
    default:
        return 1;
    }
}

// The local Nyquist test, then the gap test, and the centre and largest
// spacing of the window that starts at point first, into o; true when the
// window is to be fitted.
bool window_tests(const series& s, const plan& p, int first, window& o)
{
    const int last = p.last[first];
    const int nw = last - first + 1;
    const float* twk = s.t.data() + first;
    // The mean of the successive spacings is the span over nw - 1, but a
    // time that is not a number anywhere in the window makes it one.
    const float dtmean =
        p.nans[last + 1] != p.nans[first]
            ? std::numeric_limits<float>::quiet_NaN()
            : static_cast<float>((double(twk[nw - 1]) - double(twk[0])) / double(nw - 1));
    const float fnyq = static_cast<float>(0.5 / double(dtmean));
    o.tc = static_cast<float>(0.5 * (double(twk[0]) + double(twk[nw - 1])));
    o.step = p.maxstep[first];
    o.gap = static_cast<float>(double(o.step) * double(p.filtfrq));
    o.why = fnyq < p.filtfrq                ? skip::nyquist
            : double(o.gap) > p.opts.maxgap ? skip::gap
                                            : skip::none;
    o.fitted = o.why == skip::none;
    o.amp = o.phase = o.harm = 0.0f;
    o.beyond_limit = false;
    o.cond = std::numeric_limits<float>::quiet_NaN();
    o.ill = false;
    return o.fitted;
}

// The sampling test of the fitted window o: its measure kept, and the
// window skipped when the measure, in double, is below the plan's limit.
void settle(const plan& p, const fitcond& c, window& o)
{
    o.cond = static_cast<float>(c.q);
    o.ill = c.ill;
    if (c.q < p.opts.mincond) {
        o.fitted = false;
        o.why = skip::conditioning;
        o.amp = o.phase = o.harm = 0.0f;
        o.beyond_limit = false;
    }
}

// Whether a sine or cosine argument of the window reached the limit. Times
// increase, so the window's largest argument is at one of its ends.
bool window_past_trig_limit(const series& s, const plan& p, int first)
{
    return p.any_beyond_limit && (past_trig_limit(harmtheta(p.omega, s.t[first])) ||
                                  past_trig_limit(harmtheta(p.omega, s.t[p.last[first]])));
}

// The scalar window loop for the accepted window that starts at point
// first; xwk and wt hold at least its points.
void fit_scalar(const series& s, const plan& p, int first, window& o, float* xwk, float* wt)
{
    // The window's times and values are read in place: the series is never
    // changed, and xwk receives the values as they are changed.
    const int nw = p.last[first] - first + 1;
    const float* twk = s.t.data() + first;
    const float* xs = s.x.data() + first;
    double sum = 0.0;
    for (int i = 0; i < nw; ++i)
        sum += xs[i];
    const float mean = static_cast<float>(sum / double(nw));
    // Mean removal, the taper's normalisation and weighting, and the sum
    // that the fit's own mean removal needs, in one pass; each step is
    // rounded where the taper and the fit round it.
    const float g = taperscale(twk, nw, p.shape, wt);
    o.beyond_limit = window_past_trig_limit(s, p, first);
    if (p.opts.weighted) {
        for (int i = 0; i < nw; ++i)
            wt[i] = static_cast<float>(double(g) * double(wt[i]));
        const wfitsums ws = wfitsums_of(p.sn.data() + first, p.cs.data() + first, wt, xs, mean, nw);
        wfitsolve(ws, o.amp, o.phase, o.harm);
        settle(p, wfit_conditioning(ws), o);
        return;
    }
    double tsum = 0.0;
    for (int i = 0; i < nw; ++i) {
        const float v = static_cast<float>(double(xs[i]) - double(mean));
        const float u = static_cast<float>(double(g) * double(wt[i]));
        xwk[i] = static_cast<float>(double(v) * double(u));
        tsum += xwk[i];
    }
    const float mu = static_cast<float>(tsum / double(nw));
    const fitsums fs = fitsums_of(p.sn.data() + first, p.cs.data() + first, xwk, mu, nw);
    fitsolve(fs, nw, o.amp, o.phase, o.harm);
    settle(p, fit_conditioning(fs, nw), o);
}

// Working arrays of one fit_windows call, for its longest window, and for
// the lanes the values of the points from p0 on that every window holding
// them repeats: time and value widened to double, the sine and cosine
// widened and their products cs * cs, sn * sn and sn * cs, exact in double.
struct scratch {
    std::vector<float> xwk, wt;  // the scalar loop's
    std::vector<float> lwt, lxw; // the lanes', lanes x points
    int p0 = 0;
    std::vector<double> td, xd, snd, csd, cc, ss, sc;
};

// The lanes' values of the points p0 .. p1-1 into w.
void lanepoints(const series& s, const plan& p, int p0, int p1, scratch& w)
{
    const std::size_t m = static_cast<std::size_t>(p1 - p0);
    for (auto* v : {&w.td, &w.xd, &w.snd, &w.csd, &w.cc, &w.ss, &w.sc})
        v->resize(m);
    w.p0 = p0;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t k = static_cast<std::size_t>(p0) + i;
        const double sn = p.sn[k], cs = p.cs[k];
        w.td[i] = s.t[k];
        w.xd[i] = s.x[k];
        w.snd[i] = sn;
        w.csd[i] = cs;
        w.cc[i] = cs * cs;
        w.ss[i] = sn * sn;
        w.sc[i] = sn * cs;
    }
}

// The windows first .. first+nl-1 in the nl lanes of kernel kern, into
// o[0 .. nl-1]. A window with a point that is not finite or that the lanes
// do not take, and every window of a group whose longest window would read
// beyond the series, runs in the scalar code instead.
void fit_group(const series& s, const plan& p, kernel kern, int nl, int first, window* o,
               scratch& w)
{
    lanejob job;
    bool on[maxlanes];
    int lo = 0, hi = 0;
    for (int j = 0; j < nl; ++j) {
        const int k = first + j, last = p.last[k];
        job.nw[j] = last - k + 1;
        on[j] = window_tests(s, p, k, o[j]) && p.nonfinite[last + 1] == p.nonfinite[k] &&
                lanes_take(s.t.data() + k, job.nw[j]);
        if (on[j]) {
            lo = lo == 0 ? job.nw[j] : std::min(lo, job.nw[j]);
            hi = std::max(hi, job.nw[j]);
        }
    }
    // Lane j reads points first + j .. first + j + hi - 1.
    const bool inside = first + nl - 1 + hi - 1 <= npoints(s) - 1;
    if (hi > 0 && inside) {
        for (int j = 0; j < nl; ++j) {
            // A lane whose window is not fitted here works on points it may
            // read and adds no length to the group.
            if (!on[j])
                job.nw[j] = lo;
            job.sh[j] = taper_shape(s.t.data() + first + j, job.nw[j]);
        }
        job.t = s.t.data() + first;
        job.x = s.x.data() + first;
        job.sn = p.sn.data() + first;
        job.cs = p.cs.data() + first;
        const int at = first - w.p0;
        job.td = w.td.data() + at;
        job.xd = w.xd.data() + at;
        job.snd = w.snd.data() + at;
        job.csd = w.csd.data() + at;
        job.cc = w.cc.data() + at;
        job.ss = w.ss.data() + at;
        job.sc = w.sc.data() + at;
        job.kind = p.shape;
        job.weighted = p.opts.weighted;
        job.wt = w.lwt.data();
        job.xw = w.lxw.data();
        if (kern == kernel::avx2 || kern == kernel::avx512)
            lanes_avx2(job);
        else
            lanes_sse2(job);
        for (int j = 0; j < nl; ++j) {
            if (!on[j])
                continue;
            if (job.weighted) {
                wfitsolve(job.wout[j], o[j].amp, o[j].phase, o[j].harm);
            } else if (std::isnan(job.amp[j]) || std::isnan(job.a[j]) || std::isnan(job.b[j])) {
                // Which operand's not-a-number an operation passes on
                // depends on the order the compiler gave them, so a window
                // with one is solved by the scalar code.
                fitsolve(job.out[j], job.nw[j], o[j].amp, o[j].phase, o[j].harm);
            } else {
                o[j].amp = job.amp[j];
                o[j].phase = fitphase(job.a[j], job.b[j]);
                o[j].harm = job.harm[j];
            }
            o[j].beyond_limit = window_past_trig_limit(s, p, first + j);
            // The lanes' sums are the scalar loop's, so the test is the
            // scalar code's in every kernel.
            settle(p,
                   job.weighted ? wfit_conditioning(job.wout[j])
                                : fit_conditioning(job.out[j], job.nw[j]),
                   o[j]);
        }
    }
    for (int j = 0; j < nl; ++j) {
        if (o[j].fitted && !(on[j] && inside))
            fit_scalar(s, p, first + j, o[j], w.xwk.data(), w.wt.data());
    }
}

static_assert(fitgroup % sse2_lanes == 0 && fitgroup % avx2_lanes == 0);

// The largest spacing t(i+1) - t(i) of every window of p into p.maxstep.
// Windows start and close at points that never move back, so a queue of
// the spacings that may still be some later window's largest (decreasing
// from its head) finds them all in one pass. A spacing that is not a
// number makes the window's one (counted apart, as the queue cannot order
// it).
void largest_steps(const series& s, plan& p)
{
    const int nwin = nwindows(p);
    p.maxstep.assign(nwin, 0.0f);
    if (nwin == 0)
        return;
    const int nsteps = p.last[nwin - 1];
    std::vector<float> d(nsteps);
    std::vector<int> nanbefore(nsteps + 1, 0);
    for (int i = 0; i < nsteps; ++i) {
        d[i] = static_cast<float>(double(s.t[i + 1]) - double(s.t[i]));
        nanbefore[i + 1] = nanbefore[i] + (std::isnan(d[i]) ? 1 : 0);
        if (std::isnan(d[i]))
            d[i] = -std::numeric_limits<float>::infinity();
    }
    std::vector<int> queue(nsteps);
    int head = 0, tail = 0, next = 0;
    for (int k = 0; k < nwin; ++k) {
        // Window k's spacings are k .. last[k] - 1.
        for (; next < p.last[k]; ++next) {
            while (tail > head && d[queue[tail - 1]] <= d[next])
                --tail;
            queue[tail++] = next;
        }
        while (queue[head] < k)
            ++head;
        p.maxstep[k] = nanbefore[p.last[k]] != nanbefore[k]
                           ? std::numeric_limits<float>::quiet_NaN()
                           : d[queue[head]];
    }
}

// True when the point's time, value, sine or cosine is not finite.
bool not_finite_point(float t, float x, float sn, float cs)
{
    return !std::isfinite(t) || !std::isfinite(x) || !std::isfinite(sn) || !std::isfinite(cs);
}

} // namespace

void make_plan(const series& s, float winwidth, float filtfrq, taper shape, plan& p,
               const fitopts& f)
{
    p.winwidth = winwidth;
    p.filtfrq = filtfrq;
    p.shape = shape;
    p.kern = best_kernel();
    p.opts = f;
    p.omega = harmomega(filtfrq);
    p.any_beyond_limit = false;
    p.last.clear();
    p.maxstep.clear();
    const int n = npoints(s);
    p.sn.assign(n, 0.0f);
    p.cs.assign(n, 0.0f);
    p.nans.assign(n + 1, 0);
    p.nonfinite.assign(n + 1, 0);
    if (n < 3)
        return;
    for (int i = 0; i < n; ++i) {
        float theta = harmtheta(p.omega, s.t[i]);
        const float sn = fsin(theta), cs = fcos(theta);
        p.sn[i] = sn;
        p.cs[i] = cs;
        p.any_beyond_limit = p.any_beyond_limit || past_trig_limit(theta);
        p.nans[i + 1] = p.nans[i] + (std::isnan(s.t[i]) ? 1 : 0);
        p.nonfinite[i + 1] = p.nonfinite[i] + (not_finite_point(s.t[i], s.x[i], sn, cs) ? 1 : 0);
    }

    closing_points(s, winwidth, p.last);
    largest_steps(s, p);
}

void closing_points(const series& s, float winwidth, std::vector<int>& last)
{
    last.clear();
    const int n = npoints(s);
    if (n < 3)
        return;
    const double width = winwidth;
    int close = 1;
    for (int first = 0;; ++first) {
        const double t0 = s.t[first];
        // Closing point: the first point at or beyond the width; a difference
        // or width that is not a number counts as inside the window. The
        // points before the previous window's closing point lie inside this
        // window too (its start is later), so the search resumes there.
        if (close < first + 1)
            close = first + 1;
        while (!(double(s.t[close]) - t0 >= width) && close < n - 1)
            ++close;
        // A window whose closing point would be the last point ends the sweep.
        if (close == n - 1)
            break;
        last.push_back(close);
    }
}

void fit_windows(const series& s, const plan& p, int k0, int k1, window* w)
{
    if (k1 <= k0)
        return;
    const kernel kern = kernel_ok(p.kern) ? p.kern : kernel::scalar;
    const int nl = lanes(kern);
    int most = 0, reach = 0;
    for (int k = k0; k < k1; ++k) {
        most = std::max(most, p.last[k] - k + 1);
        reach = std::max(reach, p.last[k]);
    }
    scratch sc;
    sc.xwk.resize(most);
    sc.wt.resize(most);
    if (nl > 1 && k1 - k0 >= nl) {
        sc.lwt.resize(static_cast<std::size_t>(nl) * most);
        sc.lxw.resize(static_cast<std::size_t>(nl) * most);
        // A group's lanes read no point beyond its last closing point plus
        // nl - 1 (fit_group).
        lanepoints(s, p, k0, std::min(npoints(s), reach + nl), sc);
    }
    int k = k0;
    for (; nl > 1 && k + nl <= k1; k += nl)
        fit_group(s, p, kern, nl, k, w + (k - k0), sc);
    for (; k < k1; ++k) {
        if (window_tests(s, p, k, w[k - k0]))
            fit_scalar(s, p, k, w[k - k0], sc.xwk.data(), sc.wt.data());
    }
}

std::vector<window> sweep_windows(const series& s, float winwidth, float filtfrq, taper shape,
                                  bool unwrap, const fitopts& f)
{
    plan p;
    make_plan(s, winwidth, filtfrq, shape, p, f);
    const int nwin = nwindows(p);
    std::vector<window> w(static_cast<std::size_t>(nwin));
    for (int k = 0; k < nwin; k += fitblock)
        fit_windows(s, p, k, std::min(k + fitblock, nwin), w.data() + k);
    if (unwrap)
        unwrap_fitted(w);
    return w;
}

void unwrap_fitted(std::vector<window>& w)
{
    std::vector<float> ph;
    for (const window& o : w)
        if (o.fitted)
            ph.push_back(o.phase);
    unwrap_phases(ph.data(), static_cast<int>(ph.size()));
    std::size_t j = 0;
    for (window& o : w)
        if (o.fitted)
            o.phase = ph[j++];
}

void unwrap_phases(float* phase, int nout)
{
    float off = 0.0f;
    for (int i = 1; i < nout; ++i) {
        // The step between the uncorrected phases of rows i-1 and i.
        const float d =
            static_cast<float>(double(phase[i]) - (double(phase[i - 1]) - double(off)));
        if (std::fabs(d) > 180.0f)
            off = static_cast<float>(d < 0.0f ? double(off) + 360.0 : double(off) - 360.0);
        phase[i] = static_cast<float>(double(phase[i]) + double(off));
    }
}

} // namespace tolmarin
