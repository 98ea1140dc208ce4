// What both halves of the compiled module share (module.cpp, scan.cpp):
// the arrays it takes and gives, and the conversions of the settings.
#pragma once

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tolmarin/tolmarin.h"

namespace tolmarin::pyside {

namespace py = pybind11;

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
inline std::string level_text(double level)
{
    char buf[40];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, level).ptr);
}

// The numpy record type of window_result, field by field at its offsets.
inline py::dtype window_dtype()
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

inline py::array give_rows(std::vector<window_result>&& v)
{
    auto* held = new std::vector<window_result>(std::move(v));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<window_result>*>(p); });
    return py::array(window_dtype(), {static_cast<py::ssize_t>(held->size())},
                     {static_cast<py::ssize_t>(sizeof(window_result))}, held->data(), owner);
}

// The scan over the arrays (scan.cpp).
py::dict scan_arrays(const floats& t, const floats& x, const floats& periods, float wfac,
                     int shape, bool unwrap, int fit, double max_gap, int threads,
                     const std::function<void(double)>& progress, int surrogates,
                     std::uint32_t seed, double tau, const std::vector<double>& levels,
                     double min_conditioning, int null, int detrend);

} // namespace tolmarin::pyside
