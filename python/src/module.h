// What the compiled module's calls share (module.cpp binds them, scan.cpp
// and cross.cpp hold the two long ones): the arrays they take, the
// conversions to the library's records, the arrays they give back, and the
// run of a long call on a thread of its own while the interpreter answers
// signals. Internal to the module; the package (tolmarin/__init__.py)
// converts every input to contiguous float32 once and checks it, so that
// pybind11 finds nothing to convert again here.
#pragma once

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tolmarin/tolmarin.h"

namespace py = pybind11;

namespace tolmarin::python {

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

inline std::vector<float> to_vector(const floats& a, const char* what)
{
    if (a.ndim() != 1)
        throw py::value_error(std::string(what) + " must be one-dimensional");
    const float* p = a.data();
    return std::vector<float>(p, p + a.shape(0));
}

inline series to_series(const floats& t, const floats& x)
{
    series s;
    s.t = to_vector(t, "t");
    s.x = to_vector(x, "x");
    if (s.t.size() != s.x.size())
        throw py::value_error("t and x differ in length");
    return s;
}

inline taper taper_of(int shape)
{
    if (shape < 0 || shape > 4)
        throw py::value_error("taper must be 0 to 4");
    return static_cast<taper>(shape);
}

inline fit_method fit_of(int fit)
{
    if (fit != 0 && fit != 1)
        throw py::value_error("fit must be 0 (tolmarin) or 1 (weighted)");
    return static_cast<fit_method>(fit);
}

inline null_kind null_of(int null)
{
    return null == 1 ? null_kind::bootstrap : null_kind::ar1;
}

inline detrend_method detrend_of(int detrend)
{
    return detrend == 1 ? detrend_method::linear : detrend_method::none;
}

// A level as the scan's table names its columns (threshold_0.95): the
// shortest text that reads back as the same double.
inline std::string level_text(double level)
{
    char buf[40];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, level).ptr);
}

inline py::list level_names(const std::vector<double>& levels)
{
    py::list names;
    for (double l : levels)
        names.append(level_text(l));
    return names;
}

// Thrown by the callbacks to stop a run that is no longer wanted.
struct stop_scan {};

// What a run on a thread of its own shares with the thread that waits for
// it: whether it is still wanted, and what stopped it.
struct run_state {
    std::atomic<bool> cancel{false};
    std::exception_ptr raised;   // by Python: a signal handler or progress
    std::exception_ptr failure;  // by the library

    // Called first by every callback: a run no longer wanted stops there.
    void stop_if_cancelled() const
    {
        if (cancel)
            throw stop_scan{};
    }
};

// The library's progress callback, called from its workers: it takes the
// interpreter's lock only when there is a Python callback to call, and an
// exception from that stops the run and is raised by run_unlocked.
inline std::function<void(double)> progress_relay(run_state& st,
                                                  const std::function<void(double)>& progress)
{
    return [&st, &progress](double done) {
        st.stop_if_cancelled();
        if (!progress)
            return;
        py::gil_scoped_acquire locked;
        try {
            progress(done);
        } catch (...) {
            st.raised = std::current_exception();
            st.cancel = true;
            throw stop_scan{};
        }
    };
}

// Runs work (the library's call) on a thread of its own, without the
// interpreter's lock. Signals are answered only on the interpreter's main
// thread, and the library calls back from its workers: so the calling
// thread waits for the run and takes the lock every tenth of a second to
// let the interpreter run its signal handlers. When one raises (Ctrl-C),
// or the progress callback does, the next callback stops the run, and the
// exception is raised here once the lock is back; else what the library
// threw, if anything.
template <class Work>
void run_unlocked(run_state& st, Work&& work)
{
    {
        py::gil_scoped_release unlocked;
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        std::thread runner([&] {
            try {
                work();
            } catch (const stop_scan&) {
            } catch (...) {
                st.failure = std::current_exception();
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
                if (!st.cancel && PyErr_CheckSignals() != 0) {
                    st.raised = std::make_exception_ptr(py::error_already_set());
                    st.cancel = true;
                }
            }
            lk.lock();
        }
        lk.unlock();
        runner.join();
    }
    if (st.raised)
        std::rethrow_exception(st.raised);
    if (st.failure)
        std::rethrow_exception(st.failure);
}

// The two long calls, bound in module.cpp.
py::dict scan_arrays(const floats& t, const floats& x, const floats& periods, float wfac,
                     int shape, bool unwrap, int fit, double max_gap, int threads,
                     const std::function<void(double)>& progress, int surrogates,
                     std::uint32_t seed, double tau, const std::vector<double>& levels,
                     double min_conditioning, int null, int detrend);

py::dict cross_arrays(const floats& ta, const floats& xa, const floats& tb, const floats& xb,
                      const floats& periods, float wfac, int shape, int fit, double max_gap,
                      double time_step, double smooth, int threads,
                      const std::function<void(double)>& progress, int surrogates,
                      std::uint32_t seed, double tau_a, double tau_b,
                      const std::vector<double>& levels, double min_conditioning, int null,
                      int detrend);

} // namespace tolmarin::python
