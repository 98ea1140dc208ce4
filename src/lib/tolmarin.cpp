// The library's sweep, scan and grids over the core: settings checked and
// turned into the core's, windows turned into the public records. The
// series reader and the time-axis check are the core's own (src/series).
#include <algorithm>
#include <charconv>
#include <limits>
#include <span>
#include <cmath>
#include <string>
#include <thread>

#include "analysis/fit.h"
#include "analysis/sweep.h"
#include "elem/trig.h"
#include "output/messages.h"
#include "analysis/signal.h"
#include "periods/engine.h"
#include "periods/grid.h"
#include "periods/limits.h"
#include "periods/work.h"
#include "periods/significance.h"
#include "series/detrend.h"
#include "series/series.h"
#include "signif/engine.h"
#include "tolmarin/tolmarin.h"

namespace tolmarin {

namespace {

// v as the shortest text that reads back as the same number.
std::string shown(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void check_series(const series& s)
{
    if (s.t.size() != s.x.size())
        throw error("the series has " + std::to_string(s.t.size()) + " times and " +
                    std::to_string(s.x.size()) + " values");
}

// The checks that sweep and scan share; period is checked by the caller.
void check_common(float wfac, taper shape, fit_method fit, double max_gap, double mincond)
{
    if (const std::string why = kernel_refusal(); !why.empty())
        throw error(why);
    if (!(wfac > 0.0f) || !std::isfinite(wfac))
        throw error("wfac " + shown(wfac) + " is not a positive finite number");
    // A caller may cast any number to the enumeration.
    const int number = static_cast<int>(shape);
    if (number < 0 || number > 4)
        throw error("the taper " + std::to_string(number) + " is not one of 0 to 4");
    if (fit != fit_method::tolmarin && fit != fit_method::weighted)
        throw error("the fit method " + std::to_string(static_cast<int>(fit)) + " is unknown");
    if (std::isnan(max_gap) || max_gap < 0.0)
        throw error("max_gap " + shown(max_gap) + " is not a number of periods");
    if (!(mincond >= 0.0 && mincond <= 1.0))
        throw error("min_conditioning " + shown(mincond) + " is not a number from 0 to 1");
}

// The header's limit of the sampling test is the sweep's.
static_assert(ill_conditioning == illcond);

fitopts fitopts_of(fit_method fit, double max_gap, double mincond)
{
    fitopts f;
    f.weighted = fit == fit_method::weighted;
    f.maxgap = max_gap;
    f.mincond = mincond;
    return f;
}

void check_period(float period)
{
    if (!(period > 0.0f) || !std::isfinite(period))
        throw error("the period " + shown(period) + " is not a positive finite number");
}

skip_reason reason(const window& o)
{
    if (o.fitted)
        return skip_reason::none;
    return o.why == skip::gap            ? skip_reason::gap
           : o.why == skip::conditioning ? skip_reason::conditioning
                                         : skip_reason::nyquist;
}

// The public record of a period's windows: values of skipped windows are
// NaN, and the signal is the one tolmarin's result file gives the row.
sweep_result result_of(float period, float filtfrq, const std::vector<window>& w)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    sweep_result r;
    r.period = period;
    r.windows.reserve(w.size());
    for (const window& o : w) {
        window_result x;
        x.time = o.tc;
        x.max_gap = o.gap;
        x.skipped = reason(o);
        x.conditioning = o.cond;
        if (o.fitted && o.step > period && r.wide_gaps++ == 0)
            r.first_wide_gap = o.tc;
        if (o.fitted) {
            const float theta = signal_theta(filtfrq, o.tc, o.phase);
            x.amplitude = o.amp;
            x.phase = o.phase;
            x.signal = signal_at(theta, o.amp);
            x.harmonic = o.harm;
            x.limit = o.beyond_limit || (std::isfinite(theta) && !trig_ok(theta));
            ++r.fitted;
            r.limit += x.limit;
            if (o.ill && r.ill++ == 0)
                r.first_ill = o.tc;
        } else {
            x.amplitude = x.phase = x.signal = x.harmonic = nan;
            ++(x.skipped == skip_reason::gap            ? r.gap
               : x.skipped == skip_reason::conditioning ? r.conditioning
                                                        : r.nyquist);
        }
        r.windows.push_back(x);
    }
    return r;
}

// The significance settings, checked; bad ones are an error.
significance_settings checked_significance(const significance_settings& g)
{
    if (g.surrogates < 0 || g.surrogates > maxsurrogates)
        throw error("the surrogates " + std::to_string(g.surrogates) + " are not 0 to " +
                    std::to_string(maxsurrogates));
    if (!std::isfinite(g.tau) || g.tau < 0.0)
        throw error("the persistence time tau must be positive (or 0: estimated)");
    if (g.surrogates > 0 && (g.levels.empty() || g.levels.size() > std::size_t(maxlevels)))
        throw error("the levels must be 1 to " + std::to_string(maxlevels));
    for (std::size_t i = 0; i < g.levels.size() && g.surrogates > 0; ++i)
        if (!(g.levels[i] > 0.0 && g.levels[i] < 1.0))
            throw error("the level " + std::to_string(g.levels[i]) + " is not between 0 and 1");
    if (g.null != null_kind::ar1 && g.null != null_kind::bootstrap)
        throw error("the null must be ar1 or bootstrap");
    return g;
}

// What a sweep_result says of its period's significance; the period's
// vectors are moved out of m.
significance_result result_of(sigmap& m, std::size_t i, option_names names)
{
    significance_result r;
    r.surrogates = m.surrogates;
    r.seed = m.seed;
    r.tau = m.tau;
    r.tau_estimated = m.estimated;
    r.levels = m.levels;
    sigperiod& p = m.per[i];
    r.p_value = std::move(p.p_value);
    r.threshold = std::move(p.threshold);
    r.above_global = std::move(p.above);
    r.global_threshold = std::move(p.global);
    r.above_map = std::move(p.above_map);
    r.map_threshold = std::move(p.map_threshold);
    r.mean_threshold = std::move(p.mean_threshold);
    p = sigperiod{};
    r.warnings =
        sig_warnings(m, names == option_names::keyword);
    r.tau_raw = m.estimated ? m.est.raw : 0.0;
    return r;
}

std::vector<float> grid_of(float min, float max, int count, bool linear)
{
    gridopts g;
    g.min = min;
    g.max = max;
    g.count = count;
    g.linear = linear;
    std::vector<float> p;
    std::string err;
    if (!make_grid(g, p, err))
        throw error(err);
    return p;
}

} // namespace

sweep_result sweep(const series& s, const settings& c)
{
    diagnostics d;
    return sweep(s, c, d);
}

sweep_result sweep(const series& s, const settings& c, diagnostics& d)
{
    check_series(s);
    check_period(c.period);
    check_common(c.wfac, c.shape, c.fit, c.max_gap, c.min_conditioning);
    const float filtfrq = filtfrq_of(c.period);
    const std::vector<window> w = sweep_windows(s, winwidth_of(c.period, c.wfac), filtfrq, c.shape,
                                                c.unwrap,
                                                fitopts_of(c.fit, c.max_gap, c.min_conditioning));
    // tolmarin's warning of the rows that the sampling cannot settle.
    sweep_result r = result_of(c.period, filtfrq, w);
    if (r.ill > 0)
        d.warnings.push_back(illcond_warning("", r.ill, r.first_ill));
    return r;
}

void scan(const series& given, const std::vector<float>& periods, const scan_settings& c,
          const std::function<void(const sweep_result&)>& on_period,
          const std::function<void(double)>& on_progress)
{
    check_series(given);
    if (c.detrend != detrend_method::none && c.detrend != detrend_method::linear)
        throw error("the detrending " + std::to_string(static_cast<int>(c.detrend)) +
                    " is unknown");
    // The detrended copy, or the series itself.
    series detrended;
    if (c.detrend == detrend_method::linear) {
        detrended = given;
        remove_line(detrended);
    }
    const series& s = c.detrend == detrend_method::linear ? detrended : given;
    for (float p : periods)
        check_period(p);
    check_common(c.wfac, c.shape, c.fit, c.max_gap, c.min_conditioning);
    if (c.threads < 0 || c.threads > maxthreads)
        throw error("the thread count " + std::to_string(c.threads) + " is not 0 to " +
                    std::to_string(maxthreads));
    scanconf conf;
    conf.win.wfac = c.wfac;
    conf.win.shape = c.shape;
    conf.unwrap = c.unwrap;
    conf.win.fit = fitopts_of(c.fit, c.max_gap, c.min_conditioning);
    const unsigned hw = std::thread::hardware_concurrency();
    conf.threads = c.threads > 0 ? c.threads : std::max(1, static_cast<int>(hw));
    const significance_settings so = checked_significance(c.significance);
    // The fraction done is the share of the work done by the model of both
    // passes that the program's progress bars use (periods/work.h).
    const progressshare share(periods, s, c.wfac, so.surrogates, conf.win.shape,
                              conf.win.fit.weighted, static_cast<bool>(on_progress));
    sigmap sig;
    if (so.surrogates > 0) {
        // Refused before anything is allocated when it cannot fit.
        const std::string why = memory_refusal(
            signif_bytes(s.t.size(), so.surrogates, periods.size(), conf.threads,
                         so.levels.size()),
            memory_limit(), so.surrogates, s.t.size());
        if (!why.empty())
            throw error(why);
        resolve_tau(s, so, conf.threads, sig);
        run_significance(s, periods, conf.win, conf.threads, so, sig.tau, sig.estimated, sig,
                         [&](std::size_t i) {
                             if (on_progress)
                                 on_progress(share.sig_done(i));
                         });
    }
    scanhooks h;
    // The significance pass fitted every window for its tests: its windows
    // are the periods', as the program's table takes them.
    if (so.surrogates > 0)
        h.windows = [&sig](int i, std::vector<window>& w) {
            take_windows(sig, static_cast<std::size_t>(i), w);
        };
    h.emit = [&](const scanperiod& pd) {
        if (on_period) {
            sweep_result r = result_of(pd.period, pd.filtfrq, pd.w);
            if (so.surrogates > 0)
                r.significance =
                    result_of(sig, static_cast<std::size_t>(pd.index), c.warning_names);
            on_period(r);
        }
        if (on_progress)
            on_progress(share.data_done(static_cast<std::size_t>(pd.index)));
    };
    run_periods(s, periods, conf, h);
}

std::vector<float> log_grid(float min, float max, int count)
{
    return grid_of(min, max, count, false);
}

std::vector<float> linear_grid(float min, float max, int count)
{
    return grid_of(min, max, count, true);
}

} // namespace tolmarin
