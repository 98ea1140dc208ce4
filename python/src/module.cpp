// The compiled half of the Python module: the library's calls over numpy
// arrays, bound here with the small ones (sweep, parse, check_axis,
// single_times, grid); the scan and the cross analysis are in scan.cpp and
// cross.cpp, what they all share in module.h. The package
// (tolmarin/__init__.py) converts every input to contiguous float32 once and
// checks it, so that pybind11 finds nothing to convert again here; this side
// hands every result back as arrays that own the vectors it was gathered in,
// without a copy.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "module.h"

namespace tolmarin::python {
namespace {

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
} // namespace tolmarin::python

PYBIND11_MODULE(_tolmarin, m)
{
    using namespace tolmarin;
    using namespace tolmarin::python;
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
