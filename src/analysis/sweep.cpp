// The sweep over the series: window rule, local Nyquist test, mean removal,
// taper and fit per accepted window, then the optional phase unwrapping.
// Reads the series; writes the rows, Nyq_err.dat lines and progress lines.
#include "analysis/sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/fit.h"
#include "analysis/taper.h"
#include "analysis/trig.h"
#include "output/messages.h"

namespace {

// True when the argument rule of the sine and cosine, not the argument
// itself, makes a not-a-number of theta's sine.
bool beyond(float theta)
{
    return std::isfinite(theta) && !trig_ok(theta);
}

} // namespace

void make_plan(const series& s, float winwidth, float filtfrq, int iwin, plan& p)
{
    p.winwidth = winwidth;
    p.filtfrq = filtfrq;
    p.iwin = iwin;
    p.omega = harmomega(filtfrq);
    p.anybig = false;
    p.last.clear();
    const int n = s.n;
    p.sn.assign(n, 0.0f);
    p.cs.assign(n, 0.0f);
    p.nans.assign(n + 1, 0);
    if (n < 3)
        return;
    for (int i = 0; i < n; ++i) {
        float theta = harmtheta(p.omega, s.t[i]);
        p.sn[i] = fsin(theta);
        p.cs[i] = fcos(theta);
        p.anybig = p.anybig || beyond(theta);
        p.nans[i + 1] = p.nans[i] + (std::isnan(s.t[i]) ? 1 : 0);
    }

    const double width = winwidth;
    int last = 1;
    for (int first = 0;; ++first) {
        const double t0 = s.t[first];
        // Closing point: the first point at or beyond the width; a difference
        // or width that is not a number counts as inside the window. The
        // points before the previous window's closing point lie inside this
        // window too (its start is later), so the search resumes there.
        if (last < first + 1)
            last = first + 1;
        while (!(double(s.t[last]) - t0 >= width) && last < n - 1)
            ++last;
        // A window whose closing point would be the last point ends the sweep.
        if (last == n - 1)
            break;
        p.last.push_back(last);
    }
}

void fit_windows(const series& s, const plan& p, int k0, int k1, window* w)
{
    if (k1 <= k0)
        return;
    // Working arrays for the largest window of the range.
    int most = 0;
    for (int k = k0; k < k1; ++k)
        most = std::max(most, p.last[k] - k + 1);
    std::vector<float> xwk(most), wt(most);

    for (int first = k0; first < k1; ++first) {
        window& o = w[first - k0];
        const int last = p.last[first];
        // The window's times and values are read in place: the series is
        // never changed, and xwk receives the values as they are changed.
        const int nw = last - first + 1;
        const float* twk = s.t.data() + first;
        const float* xs = s.x.data() + first;
        // The mean of the successive spacings is the span over nw - 1, but a
        // time that is not a number anywhere in the window makes it one.
        const float dtmean =
            p.nans[last + 1] != p.nans[first]
                ? std::numeric_limits<float>::quiet_NaN()
                : static_cast<float>((double(twk[nw - 1]) - double(twk[0])) / double(nw - 1));
        const float fnyq = static_cast<float>(0.5 / double(dtmean));
        o.tc = static_cast<float>(0.5 * (double(twk[0]) + double(twk[nw - 1])));
        o.fitted = !(fnyq < p.filtfrq);
        o.amp = o.phase = 0.0f;
        o.big = false;
        if (!o.fitted)
            continue;

        double sum = 0.0;
        for (int i = 0; i < nw; ++i)
            sum += xs[i];
        const float mean = static_cast<float>(sum / double(nw));
        // Mean removal, the taper's normalisation and weighting, and the sum
        // that the fit's own mean removal needs, in one pass; each step is
        // rounded where the taper and the fit round it.
        const float g = taperscale(twk, nw, p.iwin, wt.data());
        double tsum = 0.0;
        for (int i = 0; i < nw; ++i) {
            const float v = static_cast<float>(double(xs[i]) - double(mean));
            const float u = static_cast<float>(double(g) * double(wt[i]));
            xwk[i] = static_cast<float>(double(v) * double(u));
            tsum += xwk[i];
        }
        const float mu = static_cast<float>(tsum / double(nw));
        fitwindow(p.sn.data() + first, p.cs.data() + first, xwk.data(), mu, nw, o.amp, o.phase);
        // Times increase, so the window's largest argument is at one of its ends.
        o.big = p.anybig && (beyond(harmtheta(p.omega, twk[0])) ||
                             beyond(harmtheta(p.omega, twk[nw - 1])));
    }
}

void collect(const window* w, int n, bool unwrap, rows& r, sink& nyq, sink& out)
{
    r.nout = 0;
    r.nnyq = 0;
    for (int k = 0; k < n; ++k) {
        if (!w[k].fitted) {
            line_nyq(nyq, w[k].tc);
            ++r.nnyq;
            continue;
        }
        msg_progress(out, w[k].tc);
        r.tout[r.nout] = w[k].tc;
        r.amp[r.nout] = w[k].amp;
        r.phase[r.nout] = w[k].phase;
        r.big[r.nout] = w[k].big;
        ++r.nout;
    }
    if (unwrap)
        unwrap_phases(r.phase.data(), r.nout);
}

void sweep(const series& s, float winwidth, float filtfrq, rows& r, bool unwrap, int iwin,
           sink& nyq, sink& out)
{
    plan p;
    make_plan(s, winwidth, filtfrq, iwin, p);
    std::vector<window> w(nwindows(p));
    fit_windows(s, p, 0, nwindows(p), w.data());
    collect(w.data(), nwindows(p), unwrap, r, nyq, out);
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
