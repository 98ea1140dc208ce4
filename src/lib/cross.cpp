// The library's cross analysis over the core's coherence stage: settings
// and series checked, the two series' surrogates made, each period's cells
// turned into the public record.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <thread>

#include "analysis/sweep.h"
#include "coherence/coherence.h"
#include "output/messages.h"
#include "periods/limits.h"
#include "periods/significance.h"
#include "series/detrend.h"
#include "series/series.h"
#include "signif/engine.h"
#include "signif/surrogate.h"
#include "tolmarin/tolmarin.h"

namespace tolmarin {

namespace {

// The shortest text that reads back as the same double, for the error messages. The 32 bytes hold
// any double in this form, so the call's error code is not looked at. A float is widened before it
// is printed, so 0.1f shows as 0.10000000149011612.
std::string shown(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Most evaluation times of one grid, as tolmarin-cross takes them.
constexpr long long maxtimes = 10000000;

// Throws at the first problem found, naming the series by its letter. The sizes are compared
// before the loop, and an empty series passes both tests.
void check_cross_series(const series& s, const char* which)
{
    if (s.t.size() != s.x.size())
        throw error(std::string("series ") + which + " has " + std::to_string(s.t.size()) +
                    " times and " + std::to_string(s.x.size()) + " values");
    for (std::size_t i = 0; i < s.t.size(); ++i) {
        if (!std::isfinite(s.t[i]))
            throw error(std::string("series ") + which + ": the time at index " +
                        std::to_string(i) + " is not a finite number");
        // Equal neighbours fail as well as falling ones: the times 0, 1, 1 stop at index 2. Index
        // 0 has no time before it, hence the test of i.
        if (i > 0 && !(s.t[i] > s.t[i - 1]))
            throw error(std::string("series ") + which + ": the times do not increase at index " +
                        std::to_string(i) + " (check_axis merges equal times)");
    }
}

// Throws at the first setting out of range, before cross copies a series or builds a grid. Tests
// written as negations, such as !(p > 0), also refuse NaN, because a comparison with NaN is false.
void check_settings(const std::vector<float>& periods, const cross_settings& c)
{
    for (float p : periods)
        if (!(p > 0.0f) || !std::isfinite(p))
            throw error("the period " + shown(p) + " is not a positive finite number");
    if (!(c.wfac > 0.0f) || !std::isfinite(c.wfac))
        throw error("wfac " + shown(c.wfac) + " is not a positive finite number");
    // A caller may cast any number to the enumeration.
    const int number = static_cast<int>(c.shape);
    if (number < 0 || number > 4)
        throw error("the taper " + std::to_string(number) + " is not one of 0 to 4");
    if (c.fit != fit_method::tolmarin && c.fit != fit_method::weighted)
        throw error("the fit method " + std::to_string(static_cast<int>(c.fit)) + " is unknown");
    // NaN and negative numbers are refused, but infinity passes, so isfinite must not replace
    // isnan here.
    if (std::isnan(c.max_gap) || c.max_gap < 0.0)
        throw error("max_gap " + shown(c.max_gap) + " is not a number of periods");
    if (!std::isfinite(c.time_step) || c.time_step < 0.0)
        throw error("time_step " + shown(c.time_step) + " is not a positive number (or 0)");
    if (!std::isfinite(c.smooth) || c.smooth < 0.0)
        throw error("smooth " + shown(c.smooth) + " is not a positive number of periods (or 0)");
    // 0 is accepted and means that conf_of picks the count from the hardware.
    if (c.threads < 0 || c.threads > maxthreads)
        throw error("the thread count " + std::to_string(c.threads) + " is not 0 to " +
                    std::to_string(maxthreads));
    if (c.surrogates < 0 || c.surrogates > maxsurrogates)
        throw error("the surrogates " + std::to_string(c.surrogates) + " are not 0 to " +
                    std::to_string(maxsurrogates));
    for (double tau : {c.tau_a, c.tau_b})
        if (!std::isfinite(tau) || tau < 0.0)
            throw error("the persistence time tau must be positive (or 0: estimated)");
    if (!(c.min_conditioning >= 0.0 && c.min_conditioning <= 1.0))
        throw error("min_conditioning " + shown(c.min_conditioning) +
                    " is not a number from 0 to 1");
    if (c.null != null_kind::ar1 && c.null != null_kind::bootstrap)
        throw error("the null must be ar1 or bootstrap");
    if (c.detrend != detrend_method::none && c.detrend != detrend_method::linear)
        throw error("the detrending " + std::to_string(static_cast<int>(c.detrend)) +
                    " is not none or linear");
    // The levels are tested even with no surrogates asked for, unlike in scan, which then lets an
    // empty list pass.
    if (c.levels.empty() || c.levels.size() > std::size_t(maxlevels))
        throw error("the levels must be 1 to " + std::to_string(maxlevels));
    for (double l : c.levels)
        if (!(l > 0.0 && l < 1.0))
            throw error("the level " + shown(l) + " is not between 0 and 1");
}

// Whatever is not one of the three named reasons becomes none, so a reason added to skip needs its
// own branch here, or its cells would read as not skipped.
skip_reason reason_of(skip w)
{
    return w == skip::gap            ? skip_reason::gap
           : w == skip::nyquist      ? skip_reason::nyquist
           : w == skip::conditioning ? skip_reason::conditioning
                                     : skip_reason::none;
}

// No overlap: every period without a cell.
void no_overlap(const std::vector<float>& periods, const cross_settings& c,
                const std::function<void(const cross_period&)>& on_period,
                const std::function<void(double)>& on_progress)
{
    for (float p : periods) {
        cross_period r;
        r.period = p;
        // One NaN per level, so that a caller who indexes the thresholds by level finds an entry:
        // two levels give two NaNs. The other fields keep their defaults.
        if (c.surrogates > 0)
            r.mean_threshold.assign(c.levels.size(),
                                    std::numeric_limits<double>::quiet_NaN());
        if (on_period)
            on_period(r);
    }
    // Reported once after the loop, so even an empty list of periods ends at 1.
    if (on_progress)
        on_progress(1.0);
}

// The coherence stage's settings from the public ones.
crossconf conf_of(const cross_settings& c)
{
    crossconf conf;
    conf.win.wfac = c.wfac;
    conf.win.shape = c.shape;
    conf.win.fit.weighted = c.fit == fit_method::weighted;
    conf.win.fit.maxgap = c.max_gap;
    conf.win.fit.mincond = c.min_conditioning;
    // The public 0 means that no smoothing length is given; the core is told so by NaN, not by 0.
    conf.smooth = c.smooth > 0.0 ? c.smooth : std::numeric_limits<double>::quiet_NaN();
    conf.levels = c.levels;
    const unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is not known, and max then leaves one
    // thread.
    conf.threads = c.threads > 0 ? c.threads : std::max(1, static_cast<int>(hw));
    return conf;
}

// The surrogates of both series (with none asked for, the data alone), the
// seeds, persistence times and warnings into the summary.
void both_surrogates(const series& a, const series& b, const cross_settings& c, int threads,
                     cross_summary& sum, surrogates& sa, surrogates& sb)
{
    if (c.surrogates == 0) {
        // With a count of 0 the null model is left at its default, and neither cross_seeds nor
        // resolve_tau runs, so no persistence time or warning reaches the summary.
        make_surrogates(a, nullmodel{}, 0, sum.seed_a, threads, sa);
        make_surrogates(b, nullmodel{}, 0, sum.seed_b, threads, sb);
        return;
    }
    // Each series its own null, its tau resolved as the scan resolves
    // one, with the scan's warnings naming the series.
    cross_seeds(a, b, c.seed, sum.seed_a, sum.seed_b);
    const series* ss[2] = {&a, &b};
    const double given[2] = {c.tau_a, c.tau_b};
    // These are copies, so cross_seeds must have filled the summary's seeds before this line. The
    // taus and flags below are pointers instead, because the loop writes through them into the
    // summary.
    const std::uint32_t seeds[2] = {sum.seed_a, sum.seed_b};
    double* taus[2] = {&sum.tau_a, &sum.tau_b};
    bool* estimated[2] = {&sum.tau_a_estimated, &sum.tau_b_estimated};
    surrogates* out[2] = {&sa, &sb};
    for (int i = 0; i < 2; ++i) {
        significance_settings so;
        so.surrogates = c.surrogates;
        so.seed = seeds[i];
        so.tau = given[i];
        so.levels = c.levels;
        so.null = c.null;
        sigmap m;
        // Fills m with the persistence time to use and whether it was estimated. It has to come
        // before the warnings, which are drawn from m, and before the null model, which is built
        // on m.tau and not on the tau given, since that may be 0.
        resolve_tau(*ss[i], so, threads, m);
        *taus[i] = m.tau;
        *estimated[i] = m.estimated;
        m.surrogates = 0;  // the levels' warning is the pair's, said once below
        for (const std::string& w : sig_warnings(m))
            sum.warnings.push_back(
                series_warning(w, i == 0 ? "series A" : "series B", i == 0 ? "--tau-a" : "--tau-b"));
        nullmodel nm;
        make_null(*ss[i], m.tau, so.null, nm);
        make_surrogates(*ss[i], nm, c.surrogates, seeds[i], threads, *out[i]);
    }
    // A map that carries only the count and the levels, so that sig_warnings speaks of these once
    // for the pair and not once for each series.
    sigmap lv;
    lv.surrogates = c.surrogates;
    lv.levels = c.levels;
    for (std::string& w : sig_warnings(lv))
        sum.warnings.push_back(std::move(w));
}

// A period's cells as the public record.
cross_period public_period(const crossperiod& r, const crossgrid& g)
{
    // The core's record is const here, so its vectors are copied and the caller's record stays
    // valid after the callback returns.
    cross_period o;
    o.period = r.period;
    o.time.resize(std::size_t(r.n));
    // Each time is computed from the grid's start and not by adding steps up, so rounding does not
    // build up. With t0 = 10, dt = 0.5 and first = 4, the cells lie at 12, 12.5, 13 and so on.
    for (int i = 0; i < r.n; ++i)
        o.time[std::size_t(i)] = g.t0 + double(r.first + i) * g.dt;
    o.tested = r.tested;
    o.coherence = r.coherence;
    o.phase_diff = r.phase;
    o.lag = r.lag;
    o.phase_ci = r.phase_ci;
    o.amplitude_a = r.amp_a;
    o.phase_a = r.phase_a;
    o.amplitude_b = r.amp_b;
    o.phase_b = r.phase_b;
    o.skipped_a.resize(std::size_t(r.n));
    o.skipped_b.resize(std::size_t(r.n));
    for (std::size_t i = 0; i < std::size_t(r.n); ++i) {
        o.skipped_a[i] = reason_of(r.why_a[i]);
        o.skipped_b[i] = reason_of(r.why_b[i]);
    }
    o.coherence_p = r.p_value;
    o.threshold = r.threshold;
    o.tested_cells = r.tested_cells;
    o.mean_coherence = r.mean_coherence;
    o.mean_phase_diff = r.mean_phase;
    o.mean_lag = r.mean_lag;
    o.mean_coherence_p = r.mean_p;
    o.mean_threshold = r.mean_threshold;
    return o;
}

} // namespace

// Runs in a fixed order: checks, detrending, the common grid, the memory test, the surrogates,
// then the scan, whose callback turns each period into a public record. Bad input and work that is
// too large throw before any callback is called. Without a common grid the periods are still
// delivered, but without cells, and the summary returned is a default one.
cross_summary cross(const series& given_a, const series& given_b,
                    const std::vector<float>& periods, const cross_settings& c,
                    const std::function<void(const cross_period&)>& on_period,
                    const std::function<void(double)>& on_progress)
{
    check_cross_series(given_a, "A");
    check_cross_series(given_b, "B");
    check_settings(periods, c);
    // The detrended copies, or the series themselves.
    series da, db;
    // remove_line changes its argument, so it works on copies. It gets each whole series, before
    // the overlap is known, so points outside the overlap also shape the line.
    if (c.detrend == detrend_method::linear) {
        da = given_a;
        db = given_b;
        remove_line(da);
        remove_line(db);
    }
    const bool detrended = c.detrend == detrend_method::linear;
    // These refer to the local copies or to the caller's series, and both outlive the scan below.
    const series& a = detrended ? da : given_a;
    const series& b = detrended ? db : given_b;
    cross_summary sum;
    crossgrid g;
    if (cross_grid(a, b, c.time_step, g) != nogrid::none) {
        no_overlap(periods, c, on_period, on_progress);
        return sum;
    }
    // A grid of exactly maxtimes passes. The test stands before the surrogates are made, so a tiny
    // time_step is refused early.
    if (g.n > maxtimes)
        throw error("the evaluation grid would hold " + std::to_string(g.n) +
                    " times (the most is " + std::to_string(maxtimes) +
                    "); give a larger time_step");
    sum.overlap = true;
    sum.overlap_start = g.lo;
    sum.overlap_end = g.hi;
    sum.time_start = g.t0;
    sum.time_step = g.dt;
    sum.times = g.n;

    const crossconf conf = conf_of(c);
    if (c.surrogates > 0) {
        // Refused before anything is allocated when it cannot fit.
        const std::string why =
            memory_refusal(cross_bytes(a, b, c.surrogates, periods, g, conf), memory_limit(),
                           c.surrogates, a.t.size() + b.t.size());
        // An empty text means that the work fits.
        if (!why.empty())
            throw error(why);
    }
    // conf.threads is passed and not c.threads, which may still be 0.
    surrogates sa, sb;
    both_surrogates(a, b, c, conf.threads, sum, sa, sb);

    // The work of a period grows with its windows' points, and so with the
    // period: the fraction done is the share of the periods' sum.
    double all = 0.0, done = 0.0;
    // For the periods 10, 30 and 60 the sum is 100, so progress reads 0.1, 0.4 and 1 when they
    // finish in that order.
    for (float p : periods)
        all += double(p);
    // The callback changes sum and done without a lock, so it relies on cross_scan calling it for
    // one period at a time.
    cross_scan(a, b, sa, sb, periods, g, conf, [&](std::size_t, const crossperiod& r) {
        sum.cells += r.n;
        sum.tested_cells += r.tested_cells;
        // The counts above are added up in any case; the public record, with its copies, is built
        // only when someone receives it.
        if (on_period)
            on_period(public_period(r, g));
        done += double(r.period);
        if (on_progress)
            on_progress(all > 0.0 ? done / all : 1.0);
    });
    return sum;
}

} // namespace tolmarin
