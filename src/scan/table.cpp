// The table's rows of each range of windows, rendered where the engine runs
// them, and the writer that hands them to the table in grid order.
#include "scan/table.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "elem/trig.h"
#include "analysis/signal.h"
#include "periods/limits.h"
#include "shared/tsv.h"

namespace tolmarin {

namespace {

// The rows of windows k0 .. k1-1 of the period, written in place; the text
// keeps its size from one period to the next, so that it is filled only
// when it grows.
void render(const scanperiod& pd, int k0, int k1, rowrange& out, const sigmap* sig,
            const double* origin)
{
    const sigperiod* sp = sig ? &sig->per[static_cast<std::size_t>(pd.index)] : nullptr;
    // The significance was run on the same plan's windows; anything else is
    // a fault of the program, not of the input.
    if (sp && sp->p_value.size() != pd.w.size())
        throw std::logic_error("the significance of a period has other windows than its scan");
    const std::size_t nlev = sig ? sig->levels.size() : 0;
    const std::size_t room =
        tsvrow_room + (sig ? sigcols_room(nlev) + mapcols_room(nlev) : 0) + tsv_numroom + 1;
    std::string& text = out.text;
    const std::size_t want = static_cast<std::size_t>(k1 - k0) * (rowbytes + room - tsvrow_room);
    if (text.size() < want)
        text.resize(want);
    std::string periodtext;
    add_tsvnum(periodtext, pd.period);
    std::size_t n = 0;
    long long fitted = 0, big = 0;
    for (int k = k0; k < k1; ++k) {
        const window& o = pd.w[static_cast<std::size_t>(k)];
        tsvrow row{.time = o.tc, .amp = o.amp, .phase = o.phase, .harm = o.harm, .gap = o.gap,
                   .fitted = o.fitted, .why = o.why, .origin = origin};
        if (o.fitted) {
            // Counted as write_result counts the rows of a result file.
            const float theta = signal_theta(pd.filtfrq, o.tc, o.phase);
            row.signal = signal_at(theta, o.amp);
            big += o.beyond_limit || (std::isfinite(theta) && !trig_ok(theta));
            ++fitted;
        }
        // Room for 64 more of the longest rows when a row might not fit.
        if (text.size() - n < room)
            text.resize(text.size() + 64 * room);
        char* end = put_tsvrow(text.data() + n, periodtext, row);
        if (sp) {
            // The significance columns go before the line's end.
            const std::size_t at = static_cast<std::size_t>(k) * nlev;
            end = put_sigcols(end - 1, sp->p_value[static_cast<std::size_t>(k)],
                              sp->threshold.data() + at, sp->above.data() + at, nlev);
            end = put_mapcols(end, sp->above_map.data() + at, nlev);
            *end++ = '\n';
        }
        // The sampling test's q ends the line.
        end = put_condcol(end - 1, o.cond);
        *end++ = '\n';
        n = static_cast<std::size_t>(end - text.data());
    }
    out.used = n;
    out.fitted = fitted;
    out.limit_rows = big;
}

} // namespace

scantally run_scan(const series& s, const std::vector<float>& periods, const scanconf& conf,
                   sink& out, progress& bar, sigmap* sig, const double* origin)
{
    scantally tally;
    const int total = static_cast<int>(periods.size());
    std::vector<float> scratch;  // period_stats' working room
    scanhooks h;
    // The significance pass fitted every window for its tests: its windows
    // are the rows'.
    if (sig)
        h.windows = [sig](int i, std::vector<window>& w) { take_windows(*sig, std::size_t(i), w); };
    h.rows = [sig, origin](const scanperiod& pd, int k0, int k1, rowrange& range) {
        render(pd, k0, k1, range, sig, origin);
    };
    long long fitted = 0, big = 0;  // of the period being written
    h.write = [&](const scanperiod&, const rowrange& r) {
        put_block(out, std::string_view(r.text).substr(0, r.used));
        fitted += r.fitted;
        big += r.limit_rows;
    };
    h.emit = [&](const scanperiod& pd) {
        const long long nw = static_cast<long long>(pd.w.size());
        tally.rows += nw;
        tally.fitted += fitted;
        tally.skipped += nw - fitted;
        tally.limit_rows += big;
        tally.nowindow += nw == 0;
        ++tally.periods;
        tally.per.push_back(period_stats(pd.period, pd.w.data(), static_cast<int>(nw), scratch));
        for (const window& o : pd.w)
            if (o.fitted)
                add_amp(tally.hist, o.amp);
        tick(bar, pd.index + 1, total);
        fitted = big = 0;
    };
    run_periods(s, periods, conf, h);
    return tally;
}

} // namespace tolmarin
