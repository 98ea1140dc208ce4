// The rows, Nyq_err.dat lines and progress lines of tolmarin from the
// windows of a sweep.
#include "run/report.h"

#include "output/messages.h"

namespace tolmarin {

// Appends without clearing, so collect and sweep_rows reset r first. The four vectors grow
// together: one index means the same window in each, but not its index in w once a window was
// skipped.
void gather(const window* w, int n, rows& r, sink& nyq, sink& out)
{
    for (int k = 0; k < n; ++k) {
        if (!w[k].fitted) {
            line_nyq(nyq, w[k].tc);
            ++r.nnyq;
            continue;
        }
        msg_progress(out, w[k].tc);
        r.tout.push_back(w[k].tc);
        r.amp.push_back(w[k].amp);
        r.phase.push_back(w[k].phase);
        r.beyond_limit.push_back(w[k].beyond_limit);
    }
}

void collect(const window* w, int n, bool unwrap, rows& r, sink& nyq, sink& out)
{
    r = rows{};
    gather(w, n, r, nyq, out);
    if (unwrap)
        unwrap_phases(r.phase.data(), nrows(r));
}

std::vector<window> sweep_rows(const series& s, float winwidth, float filtfrq, rows& r,
                               bool unwrap, taper shape, sink& nyq, sink& out)
{
    // The unwrap flag goes into the sweep itself; unlike collect, nothing here calls unwrap_phases
    // afterwards.
    std::vector<window> w = sweep_windows(s, winwidth, filtfrq, shape, unwrap);
    r = rows{};
    gather(w.data(), static_cast<int>(w.size()), r, nyq, out);
    return w;
}

widegaps wide_gaps(const std::vector<window>& w, float filtper)
{
    widegaps g;
    for (const window& o : w) {
        // The comparison is strict: with filtper 41, a step of 41 is not counted and 41.5 is.
        if (o.fitted && o.step > filtper) {
            if (g.n == 0)
                g.first = o.tc;
            ++g.n;
        }
    }
    return g;
}

widegaps ill_windows(const std::vector<window>& w)
{
    widegaps g;
    for (const window& o : w) {
        if (o.fitted && o.ill) {
            // The count marks the first hit, since a centre time of 0 could be genuine.
            if (g.n == 0)
                g.first = o.tc;
            ++g.n;
        }
    }
    return g;
}

} // namespace tolmarin
