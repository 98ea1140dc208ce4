// The sweep over the series: window rule, local Nyquist test, mean removal,
// taper and fit per accepted window, then the optional phase unwrapping.
// Reads the series; writes the rows, Nyq_err.dat lines and progress lines.
#include "analysis/sweep.h"

#include <cmath>
#include <limits>
#include <vector>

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

void sweep(const series& s, float winwidth, float filtfrq, rows& r, bool unwrap, int iwin,
           sink& nyq, con& k)
{
    r.nnyq = 0;
    r.nout = 0;
    const int n = s.n;
    if (n < 3)
        return;

    // Working arrays, allocated once for the whole sweep. sn and cs hold the
    // sine and cosine of omega * t for every point: they do not depend on the
    // window, so each is computed once.
    std::vector<float> xwk(n), wt(n), sn(n), cs(n);
    // nans[i]: how many of the first i times are not numbers.
    std::vector<int> nans(n + 1, 0);
    const float omega = harmomega(filtfrq);
    bool anybig = false;
    for (int i = 0; i < n; ++i) {
        float theta = harmtheta(omega, s.t[i]);
        sn[i] = fsin(theta);
        cs[i] = fcos(theta);
        anybig = anybig || beyond(theta);
        nans[i + 1] = nans[i] + (std::isnan(s.t[i]) ? 1 : 0);
    }

    const double width = winwidth;
    int row = 0;
    int last = 1;
    for (int first = 0;; ++first) {
        ++row;
        const double t0 = s.t[first];
        // Closing point: the first point at or beyond the width; a difference
        // or width that is not a number counts as inside the window. The
        // points before the previous window's closing point lie inside this
        // window too (its start is later), so the search resumes there.
        if (last < first + 1)
            last = first + 1;
        while (!(double(s.t[last]) - t0 >= width) && last < n - 1)
            ++last;
        if (last == n - 1)
            break;

        // The window's times and values are read in place: the series is
        // never changed, and xwk receives the values as they are changed.
        const int nw = last - first + 1;
        const float* twk = s.t.data() + first;
        const float* xs = s.x.data() + first;
        // The mean of the successive spacings is the span over nw - 1, but a
        // time that is not a number anywhere in the window makes it one.
        const float dtmean =
            nans[last + 1] != nans[first]
                ? std::numeric_limits<float>::quiet_NaN()
                : static_cast<float>((double(twk[nw - 1]) - double(twk[0])) / double(nw - 1));
        const float fnyq = static_cast<float>(0.5 / double(dtmean));
        const float tc = static_cast<float>(0.5 * (double(twk[0]) + double(twk[nw - 1])));

        if (fnyq < filtfrq) {
            line_nyq(nyq, tc);
            --row;
            ++r.nnyq;
            continue;
        }

        r.tout[row - 1] = tc;
        msg_progress(k.out, tc);
        double sum = 0.0;
        for (int i = 0; i < nw; ++i)
            sum += xs[i];
        const float mean = static_cast<float>(sum / double(nw));
        // Mean removal, the taper's normalisation and weighting, and the sum
        // that the fit's own mean removal needs, in one pass; each step is
        // rounded where taper and harmfit round it.
        const float g = rawweights(twk, nw, iwin, wt.data());
        double tsum = 0.0;
        for (int i = 0; i < nw; ++i) {
            const float v = static_cast<float>(double(xs[i]) - double(mean));
            const float w = static_cast<float>(double(g) * double(wt[i]));
            xwk[i] = static_cast<float>(double(v) * double(w));
            tsum += xwk[i];
        }
        const float mu = static_cast<float>(tsum / double(nw));
        harmfit_mu(sn.data() + first, cs.data() + first, xwk.data(), mu, nw, r.amp[row - 1],
                   r.phase[row - 1]);
        // Times increase, so the window's largest argument is at one of its ends.
        r.big[row - 1] = anybig && (beyond(harmtheta(omega, twk[0])) ||
                                    beyond(harmtheta(omega, twk[nw - 1])));
    }
    r.nout = row - 1;
    if (unwrap)
        unwrap_phases(r.phase.data(), r.nout);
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
