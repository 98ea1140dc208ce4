// The module's scan: the library's scan over numpy arrays, its rows
// gathered as the library hands them over and given back as arrays that own
// the vectors they were gathered in, without a copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "module.h"

namespace tolmarin::python {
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

// An empty table with room for every row a scan of this size can have, up
// to 2^24 of them; beyond, the vectors grow. levels 0: no significance.
table empty_table(std::size_t periods, std::size_t points, std::size_t levels)
{
    table tab;
    const std::size_t room = std::min<std::size_t>(periods * points, std::size_t(1) << 24);
    tab.rows.reserve(room);
    tab.period.reserve(room);
    tab.fitted.reserve(room);
    if (levels > 0) {
        tab.levels = levels;
        tab.p_value.reserve(room);
    }
    return tab;
}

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
    c.significance.null = null_of(null);
    c.detrend = detrend_of(detrend);
    c.warning_names = option_names::keyword;
    return c;
}

// The gathered table as the package's dict: the warnings, the rows and
// their columns, and with surrogates the significance beside them.
py::dict scan_dict(table&& tab, const series& s, const scan_settings& c)
{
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
    if (c.significance.surrogates > 0) {
        d["level_names"] = level_names(c.significance.levels);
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

} // namespace

// The scan runs on a thread of its own without the interpreter's lock
// (run_unlocked), gathering each period's rows as the library hands them
// over; a run stopped by Ctrl-C or by the progress callback raises that.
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
    table tab = empty_table(grid.size(), s.t.size(), surrogates > 0 ? levels.size() : 0);
    run_state st;
    auto on_period = [&](const sweep_result& r) {
        st.stop_if_cancelled();
        append(tab, r);
    };
    run_unlocked(st, [&] { scan(s, grid, c, on_period, progress_relay(st, progress)); });
    return scan_dict(std::move(tab), s, c);
}

} // namespace tolmarin::python
