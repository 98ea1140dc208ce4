// The compiled module's scan: the library's scan over numpy arrays, run
// without the interpreter's lock, its rows and significance handed back as
// arrays that own the vectors they were gathered in.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "arrays.h"

namespace tolmarin::pyside {

namespace {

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
    // The map-wide test's flags per row and level, its thresholds per
    // level (the grid's), and per period and level the thresholds of the
    // mean amplitude; rounded as the tables round them.
    std::vector<std::uint8_t> above_map;
    std::vector<float> map_threshold;
    std::vector<float> mean_threshold;
    double tau = 0.0;
    bool tau_estimated = false;
    std::vector<std::string> warnings;  // the test's, as in every period's result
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
    if (tab.map_threshold.empty() && g.map_threshold.size() == nl)
        for (double v : g.map_threshold)
            tab.map_threshold.push_back(static_cast<float>(v));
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
    if (tab.levels > 0)
        append_significance(tab, r);
}





// Thrown by the callbacks to stop a scan that is no longer wanted.
struct stop_scan {};

// The scan's settings from the module's arguments.
scan_settings scan_settings_of(float wfac, int shape, bool unwrap, int fit, double max_gap,
                               int threads, int surrogates, std::uint32_t seed, double tau,
                               const std::vector<double>& levels, double min_conditioning,
                               int null, int detrend)
{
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
    return c;
}

// The scan runs on a thread of its own, without the interpreter's lock.
// Signals are answered only on the interpreter's main thread, and the
// library calls back from its workers: so the calling thread waits for
// the scan and takes the lock every tenth of a second to let the
// interpreter run its signal handlers. When one raises (Ctrl-C), or the
// progress callback does, the next callback stops the scan and the
// exception is raised here.
void scan_unlocked(const series& s, const std::vector<float>& grid, const scan_settings& c,
                   const std::function<void(double)>& progress, table& tab)
{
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
}

// The significance's columns of the scan's result into d.
void give_significance(table& tab, const std::vector<double>& levels, py::dict& d)
{
    py::list names;
    for (double l : levels)
        names.append(level_text(l));
    d["level_names"] = names;
    d["p_value"] = give(std::move(tab.p_value));
    d["threshold"] = give_matrix(std::move(tab.threshold), tab.levels);
    d["above_global"] = give_matrix(std::move(tab.above_global), tab.levels);
    d["global_threshold"] = give_matrix(std::move(tab.global_threshold), tab.levels);
    d["above_map"] = give_matrix(std::move(tab.above_map), tab.levels);
    // A grid whose periods gave no windows hands no thresholds over.
    if (tab.map_threshold.size() != tab.levels)
        tab.map_threshold.assign(tab.levels, std::numeric_limits<float>::quiet_NaN());
    d["map_threshold"] = give(std::move(tab.map_threshold));
    d["mean_threshold"] = give_matrix(std::move(tab.mean_threshold), tab.levels);
    d["tau"] = tab.tau;
    d["tau_estimated"] = tab.tau_estimated;
    d["warnings"] = tab.warnings;
}

} // namespace

py::dict scan_arrays(const floats& t, const floats& x, const floats& periods, float wfac,
                     int shape, bool unwrap, int fit, double max_gap, int threads,
                     const std::function<void(double)>& progress, int surrogates,
                     std::uint32_t seed, double tau, const std::vector<double>& levels,
                     double min_conditioning, int null, int detrend)
{
    const series s = to_series(t, x);
    const std::vector<float> grid = to_vector(periods, "periods");
    const scan_settings c = scan_settings_of(wfac, shape, unwrap, fit, max_gap, threads,
                                             surrogates, seed, tau, levels, min_conditioning,
                                             null, detrend);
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
    scan_unlocked(s, grid, c, progress, tab);
    py::dict d;
    d["rows"] = give_rows(std::move(tab.rows));
    d["period"] = give(std::move(tab.period));
    d["fitted"] = give(std::move(tab.fitted));
    d["windows"] = give(std::move(tab.windows));
    if (surrogates > 0)
        give_significance(tab, levels, d);
    return d;
}


} // namespace tolmarin::pyside
