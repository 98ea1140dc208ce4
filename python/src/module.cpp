// The compiled half of the Python module: the library's calls over numpy
// arrays. The package (tolmarin/__init__.py) converts every input to
// contiguous float32 once and checks it, so that pybind11 finds nothing to
// convert again here; this side hands every result back as arrays that own
// the vectors it was gathered in, without a copy.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tolmarin/tolmarin.h"

namespace py = pybind11;

namespace tolmarin {
namespace {

// Float32 in C order, as the package hands every array over. Given
// anything else, pybind11 makes a new array of this kind before the call
// where numpy casts it safely (int16 or strided arrays, lists of numbers)
// and refuses the rest with a TypeError (float64 or int64 arrays): the
// package's one conversion is what keeps a second from happening here.
using floats = py::array_t<float, py::array::c_style>;

// The vector moves into the array's owner: numpy frees it with the array.
template <class T>
py::array_t<T> give(std::vector<T>&& v)
{
    auto* held = new std::vector<T>(std::move(v));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

std::vector<float> to_vector(const floats& a, const char* what)
{
    if (a.ndim() != 1)
        throw py::value_error(std::string(what) + " must be one-dimensional");
    const float* p = a.data();
    return std::vector<float>(p, p + a.shape(0));
}

series to_series(const floats& t, const floats& x)
{
    series s;
    s.t = to_vector(t, "t");
    s.x = to_vector(x, "x");
    if (s.t.size() != s.x.size())
        throw py::value_error("t and x differ in length");
    return s;
}

taper taper_of(int shape)
{
    if (shape < 0 || shape > 4)
        throw py::value_error("taper must be 0 to 4");
    return static_cast<taper>(shape);
}

fit_method fit_of(int fit)
{
    if (fit != 0 && fit != 1)
        throw py::value_error("fit must be 0 (tolmarin) or 1 (weighted)");
    return static_cast<fit_method>(fit);
}

std::int8_t code_of(skip_reason why)
{
    return static_cast<std::int8_t>(why);
}

// One period's windows, as the columns of a result file (the fitted rows)
// and of Nyq_err.dat (the times of the skipped ones).
py::dict sweep_arrays(const floats& t, const floats& x, float period, float wfac, int shape,
                      bool unwrap, int fit, double max_gap, double min_conditioning)
{
    const series s = to_series(t, x);
    settings c;
    c.period = period;
    c.wfac = wfac;
    c.shape = taper_of(shape);
    c.unwrap = unwrap;
    c.fit = fit_of(fit);
    c.max_gap = max_gap;
    c.min_conditioning = min_conditioning;
    std::vector<float> time, amplitude, phase, signal, harmonic, gap, cond;
    std::vector<float> skipped_time, skipped_gap, skipped_cond;
    std::vector<std::int8_t> skipped_by;
    std::vector<std::uint8_t> limit;
    sweep_result r;
    {
        py::gil_scoped_release unlocked;
        r = sweep(s, c);
        for (const window_result& w : r.windows) {
            if (w.skipped == skip_reason::none) {
                time.push_back(w.time);
                amplitude.push_back(w.amplitude);
                phase.push_back(w.phase);
                signal.push_back(w.signal);
                harmonic.push_back(w.harmonic);
                gap.push_back(w.max_gap);
                limit.push_back(w.limit ? 1 : 0);
                cond.push_back(w.conditioning);
            } else {
                skipped_time.push_back(w.time);
                skipped_gap.push_back(w.max_gap);
                skipped_cond.push_back(w.conditioning);
                skipped_by.push_back(code_of(w.skipped));
            }
        }
    }
    py::dict d;
    d["period"] = r.period;
    d["time"] = give(std::move(time));
    d["amplitude"] = give(std::move(amplitude));
    d["phase"] = give(std::move(phase));
    d["signal"] = give(std::move(signal));
    d["harmonic"] = give(std::move(harmonic));
    d["max_gap"] = give(std::move(gap));
    d["limit"] = give(std::move(limit));
    d["skipped_time"] = give(std::move(skipped_time));
    d["skipped_max_gap"] = give(std::move(skipped_gap));
    d["skipped_by"] = give(std::move(skipped_by));
    d["conditioning"] = give(std::move(cond));
    d["skipped_conditioning"] = give(std::move(skipped_cond));
    d["warnings"] = sweep_warnings(s, c, r, {}, option_names::keyword);
    return d;
}

// The scan's rows as the library hands them over, one period after
// another in one vector, beside the two columns the records lack. Appending
// costs the scan nothing that shows: it runs on the thread that hands the
// periods over while the workers fit the next ones. The package reads the
// columns as strided views of the records, so no row is copied again.
struct table {
    std::vector<window_result> rows;
    std::vector<float> period;
    std::vector<std::uint8_t> fitted;
    std::vector<std::int64_t> windows;  // per period of the grid
    // With surrogates: per row, and per row and level (row-major), the
    // engine's doubles rounded once to float32 as the scan's table writes
    // them; per period and level, the global thresholds likewise.
    std::size_t levels = 0;
    std::vector<float> p_value;
    std::vector<float> threshold;
    std::vector<std::uint8_t> above_global;
    std::vector<float> global_threshold;
    // The map-wide test's flags per row and level, and per period and
    // level its thresholds and those of the mean amplitude; rounded as the
    // tables round them.
    std::vector<std::uint8_t> above_map;
    std::vector<float> map_threshold;
    std::vector<float> mean_threshold;
    double tau = 0.0;
    bool tau_estimated = false;
    std::vector<std::string> warnings;  // the test's, as in every period's result
    std::vector<period_counts> counts;  // per period, for the scan's warnings
};

void append_significance(table& tab, const sweep_result& r)
{
    const significance_result& g = r.significance;
    const std::size_t n = r.windows.size();
    const std::size_t nl = tab.levels;
    // A period without windows may carry no vectors at all: its cells are
    // those of untested windows.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t k = 0; k < n; ++k)
        tab.p_value.push_back(k < g.p_value.size() ? static_cast<float>(g.p_value[k]) : nan);
    for (std::size_t i = 0; i < n * nl; ++i) {
        tab.threshold.push_back(i < g.threshold.size() ? static_cast<float>(g.threshold[i]) : nan);
        tab.above_global.push_back(i < g.above_global.size() && g.above_global[i] ? 1 : 0);
    }
    for (std::size_t l = 0; l < nl; ++l)
        tab.global_threshold.push_back(
            l < g.global_threshold.size() ? static_cast<float>(g.global_threshold[l]) : nan);
    for (std::size_t i = 0; i < n * nl; ++i)
        tab.above_map.push_back(i < g.above_map.size() && g.above_map[i] ? 1 : 0);
    for (std::size_t l = 0; l < nl; ++l)
        tab.mean_threshold.push_back(
            l < g.mean_threshold.size() ? static_cast<float>(g.mean_threshold[l]) : nan);
    for (std::size_t l = 0; l < nl; ++l)
        tab.map_threshold.push_back(
            l < g.map_threshold.size() ? static_cast<float>(g.map_threshold[l]) : nan);
    if (g.surrogates > 0) {
        tab.tau = g.tau;
        tab.tau_estimated = g.tau_estimated;
        tab.warnings = g.warnings;
    }
}

void append(table& tab, const sweep_result& r)
{
    tab.rows.insert(tab.rows.end(), r.windows.begin(), r.windows.end());
    tab.period.insert(tab.period.end(), r.windows.size(), r.period);
    for (const window_result& w : r.windows)
        tab.fitted.push_back(w.skipped == skip_reason::none ? 1 : 0);
    tab.windows.push_back(static_cast<std::int64_t>(r.windows.size()));
    tab.counts.push_back({r.period, static_cast<long long>(r.windows.size()), r.fitted,
                          r.nyquist, r.gap, r.limit, r.conditioning});
    if (tab.levels > 0)
        append_significance(tab, r);
}

// A (rows, cols) float32 or uint8 array over a row-major vector.
template <class T>
py::array_t<T> give_matrix(std::vector<T>&& v, std::size_t cols)
{
    auto* held = new std::vector<T>(std::move(v));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    const auto c = static_cast<py::ssize_t>(cols);
    const auto rows = c > 0 ? static_cast<py::ssize_t>(held->size()) / c : 0;
    return py::array_t<T>({rows, c}, {c * static_cast<py::ssize_t>(sizeof(T)),
                                      static_cast<py::ssize_t>(sizeof(T))},
                          held->data(), owner);
}

// A level as the scan's table names its columns (threshold_0.95): the
// shortest text that reads back as the same double.
std::string level_text(double level)
{
    char buf[40];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, level).ptr);
}

// The numpy record type of window_result, field by field at its offsets.
py::dtype window_dtype()
{
    static_assert(sizeof(skip_reason) == sizeof(std::int32_t));
    py::list names, formats, offsets;
    auto field = [&](const char* name, const char* format, std::size_t at) {
        names.append(name);
        formats.append(format);
        offsets.append(at);
    };
    field("time", "<f4", offsetof(window_result, time));
    field("amplitude", "<f4", offsetof(window_result, amplitude));
    field("phase", "<f4", offsetof(window_result, phase));
    field("signal", "<f4", offsetof(window_result, signal));
    field("harmonic", "<f4", offsetof(window_result, harmonic));
    field("max_gap", "<f4", offsetof(window_result, max_gap));
    field("skipped", "<i4", offsetof(window_result, skipped));
    field("limit", "?", offsetof(window_result, limit));
    field("conditioning", "<f4", offsetof(window_result, conditioning));
    py::dict layout;
    layout["names"] = names;
    layout["formats"] = formats;
    layout["offsets"] = offsets;
    layout["itemsize"] = sizeof(window_result);
    return py::dtype::from_args(layout);
}

py::array give_rows(std::vector<window_result>&& v)
{
    auto* held = new std::vector<window_result>(std::move(v));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<window_result>*>(p); });
    return py::array(window_dtype(), {static_cast<py::ssize_t>(held->size())},
                     {static_cast<py::ssize_t>(sizeof(window_result))}, held->data(), owner);
}

// Thrown by the callbacks to stop a scan that is no longer wanted.
struct stop_scan {};

// The scan runs on a thread of its own, without the interpreter's lock.
// Signals are answered only on the interpreter's main thread, and the
// library calls back from its workers: so the calling thread waits for
// the scan and takes the lock every tenth of a second to let the
// interpreter run its signal handlers. When one raises (Ctrl-C), or the
// progress callback does, the next callback stops the scan and the
// exception is raised here.
py::dict scan_arrays(const floats& t, const floats& x, const floats& periods, float wfac,
                     int shape, bool unwrap, int fit, double max_gap, int threads,
                     const std::function<void(double)>& progress, int surrogates,
                     std::uint32_t seed, double tau, const std::vector<double>& levels,
                     double min_conditioning, int null, int detrend)
{
    const series s = to_series(t, x);
    const std::vector<float> grid = to_vector(periods, "periods");
    scan_settings c;
    c.wfac = wfac;
    c.shape = taper_of(shape);
    c.unwrap = unwrap;
    c.fit = fit_of(fit);
    c.max_gap = max_gap;
    c.threads = threads;
    c.min_conditioning = min_conditioning;
    c.significance.surrogates = surrogates;
    c.significance.seed = seed;
    c.significance.tau = tau;
    c.significance.levels = levels;
    c.significance.null = null == 1 ? null_kind::bootstrap : null_kind::ar1;
    c.detrend = detrend == 1 ? detrend_method::linear : detrend_method::none;
    c.warning_names = option_names::keyword;
    // Room for every row a scan of this size can have, up to 2^24 of them;
    // beyond, the vectors grow.
    table tab;
    const std::size_t room = std::min<std::size_t>(grid.size() * s.t.size(), std::size_t(1) << 24);
    tab.rows.reserve(room);
    tab.period.reserve(room);
    tab.fitted.reserve(room);
    if (surrogates > 0) {
        tab.levels = levels.size();
        tab.p_value.reserve(room);
    }
    std::atomic<bool> cancel{false};
    std::exception_ptr raised;   // by Python: a signal handler or progress
    std::exception_ptr failure;  // by the library
    auto on_period = [&](const sweep_result& r) {
        if (cancel)
            throw stop_scan{};
        append(tab, r);
    };
    auto on_progress = [&](double done) {
        if (cancel)
            throw stop_scan{};
        if (!progress)
            return;
        py::gil_scoped_acquire locked;
        try {
            progress(done);
        } catch (...) {
            raised = std::current_exception();
            cancel = true;
            throw stop_scan{};
        }
    };
    {
        py::gil_scoped_release unlocked;
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        std::thread runner([&] {
            try {
                scan(s, grid, c, on_period, on_progress);
            } catch (const stop_scan&) {
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> g(m);
            finished = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lk(m);
        while (!cv.wait_for(lk, std::chrono::milliseconds(100), [&] { return finished; })) {
            lk.unlock();
            {
                py::gil_scoped_acquire locked;
                if (!cancel && PyErr_CheckSignals() != 0) {
                    raised = std::make_exception_ptr(py::error_already_set());
                    cancel = true;
                }
            }
            lk.lock();
        }
        lk.unlock();
        runner.join();
    }
    if (raised)
        std::rethrow_exception(raised);
    if (failure)
        std::rethrow_exception(failure);
    py::dict d;
    // The test's warnings come first, as the program gives them before its
    // tables, then those of the periods.
    std::vector<std::string> said = std::move(tab.warnings);
    for (std::string& w : scan_warnings(s, c, tab.counts, {}, option_names::keyword))
        said.push_back(std::move(w));
    d["warnings"] = said;
    d["rows"] = give_rows(std::move(tab.rows));
    d["period"] = give(std::move(tab.period));
    d["fitted"] = give(std::move(tab.fitted));
    d["windows"] = give(std::move(tab.windows));
    if (surrogates > 0) {
        py::list names;
        for (double l : levels)
            names.append(level_text(l));
        d["level_names"] = names;
        d["p_value"] = give(std::move(tab.p_value));
        d["threshold"] = give_matrix(std::move(tab.threshold), tab.levels);
        d["above_global"] = give_matrix(std::move(tab.above_global), tab.levels);
        d["global_threshold"] = give_matrix(std::move(tab.global_threshold), tab.levels);
        d["above_map"] = give_matrix(std::move(tab.above_map), tab.levels);
        d["map_threshold"] = give_matrix(std::move(tab.map_threshold), tab.levels);
        d["mean_threshold"] = give_matrix(std::move(tab.mean_threshold), tab.levels);
        d["tau"] = tab.tau;
        d["tau_estimated"] = tab.tau_estimated;
    }
    return d;
}

// The cross analysis of two series, each on its own times, as
// tolmarin-cross's tables hold it: one entry per cell and one per period,
// the doubles rounded once to float32 as the tables write them. It runs
// as the scan does: on a thread of its own without the interpreter's lock,
// the calling thread answering signals every tenth of a second.
py::dict cross_arrays(const floats& ta, const floats& xa, const floats& tb, const floats& xb,
                      const floats& periods, float wfac, int shape, int fit, double max_gap,
                      double time_step, double smooth, int threads,
                      const std::function<void(double)>& progress, int surrogates,
                      std::uint32_t seed, double tau_a, double tau_b,
                      const std::vector<double>& levels, double min_conditioning, int null,
                      int detrend)
{
    const series a = to_series(ta, xa);
    const series b = to_series(tb, xb);
    const std::vector<float> grid = to_vector(periods, "periods");
    cross_settings c;
    c.wfac = wfac;
    c.shape = taper_of(shape);
    c.fit = fit_of(fit);
    c.max_gap = max_gap;
    c.time_step = time_step;
    c.smooth = smooth;
    c.threads = threads;
    c.surrogates = surrogates;
    c.seed = seed;
    c.tau_a = tau_a;
    c.tau_b = tau_b;
    c.levels = levels;
    c.min_conditioning = min_conditioning;
    c.null = null == 1 ? null_kind::bootstrap : null_kind::ar1;
    c.detrend = detrend == 1 ? detrend_method::linear : detrend_method::none;
    const std::size_t nl = levels.size();
    std::vector<double> time64;  // the cells' times in double, for an origin added back
    std::vector<float> period, time, coh, phase, lag, ci, amp_a, ph_a, amp_b, ph_b, p, th;
    std::vector<std::int32_t> skip_a, skip_b;
    std::vector<float> pperiod, pmean, pphase, plag, pp, pth;
    std::vector<std::int64_t> pcells, ptested;
    auto f32 = [](double v) { return static_cast<float>(v); };
    std::atomic<bool> cancel{false};
    std::exception_ptr raised, failure;
    cross_summary sum;
    auto on_period = [&](const cross_period& r) {
        if (cancel)
            throw stop_scan{};
        for (std::size_t i = 0; i < r.time.size(); ++i) {
            period.push_back(r.period);
            time.push_back(f32(r.time[i]));
            time64.push_back(r.time[i]);
            coh.push_back(f32(r.coherence[i]));
            phase.push_back(f32(r.phase_diff[i]));
            lag.push_back(f32(r.lag[i]));
            ci.push_back(f32(r.phase_ci[i]));
            amp_a.push_back(f32(r.amplitude_a[i]));
            ph_a.push_back(f32(r.phase_a[i]));
            skip_a.push_back(static_cast<std::int32_t>(r.skipped_a[i]));
            amp_b.push_back(f32(r.amplitude_b[i]));
            ph_b.push_back(f32(r.phase_b[i]));
            skip_b.push_back(static_cast<std::int32_t>(r.skipped_b[i]));
            if (surrogates > 0) {
                p.push_back(f32(r.coherence_p[i]));
                for (std::size_t l = 0; l < nl; ++l)
                    th.push_back(f32(r.threshold[i * nl + l]));
            }
        }
        pperiod.push_back(r.period);
        pcells.push_back(static_cast<std::int64_t>(r.time.size()));
        ptested.push_back(r.tested_cells);
        pmean.push_back(f32(r.mean_coherence));
        pphase.push_back(f32(r.mean_phase_diff));
        plag.push_back(f32(r.mean_lag));
        if (surrogates > 0) {
            pp.push_back(f32(r.mean_coherence_p));
            for (std::size_t l = 0; l < nl; ++l)
                pth.push_back(f32(l < r.mean_threshold.size()
                                      ? r.mean_threshold[l]
                                      : std::numeric_limits<double>::quiet_NaN()));
        }
    };
    auto on_progress = [&](double done) {
        if (cancel)
            throw stop_scan{};
        if (!progress)
            return;
        py::gil_scoped_acquire locked;
        try {
            progress(done);
        } catch (...) {
            raised = std::current_exception();
            cancel = true;
            throw stop_scan{};
        }
    };
    {
        py::gil_scoped_release unlocked;
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        std::thread runner([&] {
            try {
                sum = cross(a, b, grid, c, on_period, on_progress);
            } catch (const stop_scan&) {
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> g(m);
            finished = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lk(m);
        while (!cv.wait_for(lk, std::chrono::milliseconds(100), [&] { return finished; })) {
            lk.unlock();
            {
                py::gil_scoped_acquire locked;
                if (!cancel && PyErr_CheckSignals() != 0) {
                    raised = std::make_exception_ptr(py::error_already_set());
                    cancel = true;
                }
            }
            lk.lock();
        }
        lk.unlock();
        runner.join();
    }
    if (raised)
        std::rethrow_exception(raised);
    if (failure)
        std::rethrow_exception(failure);
    py::dict d;
    d["period"] = give(std::move(period));
    d["time"] = give(std::move(time));
    d["time64"] = give(std::move(time64));
    d["warnings"] = sum.warnings;
    d["coherence"] = give(std::move(coh));
    d["phase_diff"] = give(std::move(phase));
    d["lag"] = give(std::move(lag));
    d["phase_ci"] = give(std::move(ci));
    d["amplitude_a"] = give(std::move(amp_a));
    d["phase_a"] = give(std::move(ph_a));
    d["skipped_a"] = give(std::move(skip_a));
    d["amplitude_b"] = give(std::move(amp_b));
    d["phase_b"] = give(std::move(ph_b));
    d["skipped_b"] = give(std::move(skip_b));
    py::dict per;
    per["period"] = give(std::move(pperiod));
    per["cells"] = give(std::move(pcells));
    per["tested"] = give(std::move(ptested));
    per["mean_coherence"] = give(std::move(pmean));
    per["mean_phase_diff"] = give(std::move(pphase));
    per["mean_lag"] = give(std::move(plag));
    if (surrogates > 0) {
        py::list names;
        for (double l : levels)
            names.append(level_text(l));
        d["level_names"] = names;
        d["coherence_p"] = give(std::move(p));
        d["coherence_threshold"] = give_matrix(std::move(th), nl);
        per["mean_coherence_p"] = give(std::move(pp));
        per["mean_coherence_threshold"] = give_matrix(std::move(pth), nl);
    }
    d["periods"] = per;
    d["overlap"] = sum.overlap;
    d["overlap_start"] = sum.overlap_start;
    d["overlap_end"] = sum.overlap_end;
    d["time_step"] = sum.time_step;
    d["tau_a"] = sum.tau_a;
    d["tau_b"] = sum.tau_b;
    d["tau_a_estimated"] = sum.tau_a_estimated;
    d["tau_b_estimated"] = sum.tau_b_estimated;
    d["seed_a"] = sum.seed_a;
    d["seed_b"] = sum.seed_b;
    return d;
}

// The reader over text in memory: the series, the reader's warnings, and
// the time-axis check's findings. Nothing is printed.
py::dict parse_arrays(const std::string& text, bool drop_missing, const std::string& name)
{
    diagnostics d;
    series s;
    axis_result ax;
    {
        py::gil_scoped_release unlocked;
        s = parse_series(text, d, drop_missing, name);
        ax = check_axis(s);
    }
    py::dict r;
    r["warnings"] = d.warnings;
    r["descents"] = give(std::move(ax.descents));
    r["merged"] = give(std::move(ax.merged));
    r["t"] = give(std::move(s.t));
    r["x"] = give(std::move(s.x));
    return r;
}

// Times in double, less the origin when has_origin, rounded once to
// float32, and the warning when the rounding loses their spacings.
py::dict single_arrays(const py::array_t<double, py::array::c_style>& t, bool has_origin,
                       double origin)
{
    const std::vector<double> v(t.data(), t.data() + t.size());
    diagnostics d;
    std::vector<float> f = single_times(v, has_origin ? std::optional<double>(origin)
                                                      : std::nullopt,
                                        d, {}, option_names::keyword);
    py::dict r;
    r["t"] = give(std::move(f));
    r["warnings"] = d.warnings;
    return r;
}

// The time-axis check over arrays: the descents found, or the series with
// its runs of equal times merged.
py::dict check_arrays(const floats& t, const floats& x)
{
    series s = to_series(t, x);
    axis_result ax;
    {
        py::gil_scoped_release unlocked;
        ax = check_axis(s);
    }
    py::dict r;
    r["descents"] = give(std::move(ax.descents));
    r["merged"] = give(std::move(ax.merged));
    r["t"] = give(std::move(s.t));
    r["x"] = give(std::move(s.x));
    return r;
}

py::array_t<float> grid_array(float min, float max, int count, bool linear)
{
    return give(linear ? linear_grid(min, max, count) : log_grid(min, max, count));
}

// The defaults of settings and scan_settings, by the package's names
// (taper and fit as their codes; threads 0 and tau 0: every core, tau
// estimated).
py::dict defaults()
{
    const settings w;
    py::dict sweep_defaults;
    sweep_defaults["wfac"] = w.wfac;
    sweep_defaults["taper"] = static_cast<int>(w.shape);
    sweep_defaults["unwrap"] = w.unwrap;
    sweep_defaults["fit"] = static_cast<int>(w.fit);
    sweep_defaults["max_gap"] = w.max_gap;
    const scan_settings c;
    py::dict scan_defaults;
    scan_defaults["wfac"] = c.wfac;
    scan_defaults["taper"] = static_cast<int>(c.shape);
    scan_defaults["unwrap"] = c.unwrap;
    scan_defaults["fit"] = static_cast<int>(c.fit);
    scan_defaults["max_gap"] = c.max_gap;
    scan_defaults["threads"] = c.threads;
    scan_defaults["surrogates"] = c.significance.surrogates;
    scan_defaults["seed"] = c.significance.seed;
    scan_defaults["tau"] = c.significance.tau;
    scan_defaults["levels"] = c.significance.levels;
    py::dict d;
    d["sweep"] = sweep_defaults;
    d["scan"] = scan_defaults;
    return d;
}

} // namespace
} // namespace tolmarin

PYBIND11_MODULE(_tolmarin, m)
{
    using namespace tolmarin;
    m.doc() = "The compiled calls of tolmarin; use the package tolmarin, which checks and "
              "converts their arguments.";
    m.attr("version") = TOLMARIN_VERSION;
    // The header's limits and defaults, which the package checks and states.
    m.attr("max_periods") = max_periods;
    m.attr("max_threads") = max_threads;
    m.attr("max_surrogates") = max_surrogates;
    m.attr("max_levels") = max_levels;
    m.attr("defaults") = defaults();
    // The library's errors are bad input: a setting that gives no sweep or
    // no grid, or a series it cannot take.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const tolmarin::error& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    m.def("sweep", &sweep_arrays, py::arg("t"), py::arg("x"), py::arg("period"),
          py::arg("wfac"), py::arg("taper"), py::arg("unwrap"), py::arg("fit"),
          py::arg("max_gap"), py::arg("min_conditioning") = 0.0);
    m.def("scan", &scan_arrays, py::arg("t"), py::arg("x"), py::arg("periods"), py::arg("wfac"),
          py::arg("taper"), py::arg("unwrap"), py::arg("fit"), py::arg("max_gap"),
          py::arg("threads"), py::arg("progress"), py::arg("surrogates"), py::arg("seed"),
          py::arg("tau"), py::arg("levels"), py::arg("min_conditioning") = ill_conditioning,
          py::arg("null") = 0, py::arg("detrend") = 0);
    m.def("cross", &cross_arrays, py::arg("ta"), py::arg("xa"), py::arg("tb"), py::arg("xb"),
          py::arg("periods"), py::arg("wfac"), py::arg("taper"), py::arg("fit"),
          py::arg("max_gap"), py::arg("time_step"), py::arg("smooth"), py::arg("threads"),
          py::arg("progress"), py::arg("surrogates"), py::arg("seed"), py::arg("tau_a"),
          py::arg("tau_b"), py::arg("levels"), py::arg("min_conditioning"), py::arg("null"),
          py::arg("detrend"));
    m.def("parse", &parse_arrays, py::arg("text"), py::arg("drop_missing"), py::arg("name"));
    m.def("check_axis", &check_arrays, py::arg("t"), py::arg("x"));
    m.def("single_times", &single_arrays, py::arg("t"), py::arg("has_origin"),
          py::arg("origin"));
    m.def("grid", &grid_array, py::arg("min"), py::arg("max"), py::arg("count"),
          py::arg("linear"));
}
