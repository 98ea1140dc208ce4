// The compiled half of the Python module: the library's calls over numpy
// arrays. The package (tolmarin/__init__.py) converts every input to
// contiguous float32 once and checks it; this side takes float32 only, so
// that no second conversion can happen here, and hands every result back
// as arrays that own the library's vectors, without a copy.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <functional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "tolmarin/tolmarin.h"

namespace py = pybind11;

namespace tolmarin {
namespace {

// Exactly float32, C order: anything else is refused rather than converted.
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
                      bool unwrap, int fit, double max_gap)
{
    const series s = to_series(t, x);
    settings c;
    c.period = period;
    c.wfac = wfac;
    c.shape = taper_of(shape);
    c.unwrap = unwrap;
    c.fit = fit_of(fit);
    c.max_gap = max_gap;
    std::vector<float> time, amplitude, phase, signal, harmonic, gap;
    std::vector<float> skipped_time, skipped_gap;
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
            } else {
                skipped_time.push_back(w.time);
                skipped_gap.push_back(w.max_gap);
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
    return d;
}

// The columns of the scan's table.
struct table {
    std::vector<float> period, time, amplitude, phase, signal, harmonic, gap;
    std::vector<std::uint8_t> fitted;
    std::vector<std::int8_t> skipped_by;
    std::vector<std::int64_t> windows;  // per period of the grid
};

// Writes the windows of the periods held[k0 .. k1-1] into the table's rows
// from row.
void fill(const std::vector<sweep_result>& held, std::size_t k0, std::size_t k1,
          std::size_t row, table& tab)
{
    for (std::size_t k = k0; k < k1; ++k) {
        for (const window_result& w : held[k].windows) {
            tab.period[row] = held[k].period;
            tab.time[row] = w.time;
            tab.amplitude[row] = w.amplitude;
            tab.phase[row] = w.phase;
            tab.signal[row] = w.signal;
            tab.harmonic[row] = w.harmonic;
            tab.gap[row] = w.max_gap;
            tab.fitted[row] = w.skipped == skip_reason::none ? 1 : 0;
            tab.skipped_by[row] = code_of(w.skipped);
            ++row;
        }
    }
}

// The periods' windows as columns. Turning a million windows into nine
// columns costs a tenth of a scan's time on one thread, so the periods are
// shared out over threads, each writing rows of its own.
table columns_of(const std::vector<sweep_result>& held, int threads)
{
    table tab;
    std::vector<std::size_t> first(held.size() + 1, 0);
    for (std::size_t k = 0; k < held.size(); ++k) {
        first[k + 1] = first[k] + held[k].windows.size();
        tab.windows.push_back(static_cast<std::int64_t>(held[k].windows.size()));
    }
    const std::size_t n = first.back();
    for (auto* v : {&tab.period, &tab.time, &tab.amplitude, &tab.phase, &tab.signal,
                    &tab.harmonic, &tab.gap})
        v->resize(n);
    tab.fitted.resize(n);
    tab.skipped_by.resize(n);
    const std::size_t parts = std::min<std::size_t>(
        {held.size(), static_cast<std::size_t>(std::max(threads, 1)), n / 65536 + 1});
    std::vector<std::thread> pool;
    std::size_t k0 = 0;
    for (std::size_t j = 1; j <= parts; ++j) {
        // Parts of about equal rows: part j ends at the first period whose
        // rows reach j/parts of them.
        const std::size_t goal = n / parts * j + (j == parts ? n % parts : 0);
        std::size_t k1 = k0;
        while (k1 < held.size() && (first[k1 + 1] <= goal || j == parts))
            ++k1;
        if (j == parts)
            fill(held, k0, k1, first[k0], tab);
        else if (k1 > k0)
            pool.emplace_back(fill, std::cref(held), k0, k1, first[k0], std::ref(tab));
        k0 = k1;
    }
    for (std::thread& th : pool)
        th.join();
    return tab;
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
                     const std::function<void(double)>& progress)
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
    std::vector<sweep_result> held;
    held.reserve(grid.size());
    std::atomic<bool> cancel{false};
    std::exception_ptr raised;   // by Python: a signal handler or progress
    std::exception_ptr failure;  // by the library
    auto on_period = [&](const sweep_result& r) {
        if (cancel)
            throw stop_scan{};
        held.push_back(r);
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
    table tab;
    {
        py::gil_scoped_release unlocked;
        const unsigned hw = std::thread::hardware_concurrency();
        tab = columns_of(held, threads > 0 ? threads : static_cast<int>(hw));
        held = {};
    }
    py::dict d;
    d["period"] = give(std::move(tab.period));
    d["time"] = give(std::move(tab.time));
    d["amplitude"] = give(std::move(tab.amplitude));
    d["phase"] = give(std::move(tab.phase));
    d["signal"] = give(std::move(tab.signal));
    d["fitted"] = give(std::move(tab.fitted));
    d["harmonic"] = give(std::move(tab.harmonic));
    d["max_gap"] = give(std::move(tab.gap));
    d["skipped_by"] = give(std::move(tab.skipped_by));
    d["windows"] = give(std::move(tab.windows));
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

} // namespace
} // namespace tolmarin

PYBIND11_MODULE(_tolmarin, m)
{
    using namespace tolmarin;
    m.doc() = "The compiled calls of tolmarin; use the package tolmarin, which checks and "
              "converts their arguments.";
    m.attr("version") = TOLMARIN_VERSION;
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
          py::arg("max_gap"));
    m.def("scan", &scan_arrays, py::arg("t"), py::arg("x"), py::arg("periods"), py::arg("wfac"),
          py::arg("taper"), py::arg("unwrap"), py::arg("fit"), py::arg("max_gap"),
          py::arg("threads"), py::arg("progress"));
    m.def("parse", &parse_arrays, py::arg("text"), py::arg("drop_missing"), py::arg("name"));
    m.def("check_axis", &check_arrays, py::arg("t"), py::arg("x"));
    m.def("grid", &grid_array, py::arg("min"), py::arg("max"), py::arg("count"),
          py::arg("linear"));
}
