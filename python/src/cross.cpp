// The module's cross analysis of two series, each on its own times, as
// tolmarin-cross's tables hold it: one entry per cell and one per period,
// the doubles rounded once to float32 as the tables write them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "module.h"

namespace tolmarin::python {
namespace {

// NaN stays NaN through the cast, so a missing value gathered in double still reads as missing in
// the float32 column.
float f32(double v)
{
    return static_cast<float>(v);
}

// The cells of every period, one after another, column by column.
struct cross_cells {
    // Repeated for each cell of its period, so that this column is as long as time and a row can
    // be read without the periods' table.
    std::vector<float> period;
    std::vector<float> time;
    // float32 holds whole numbers exactly only up to 16777216: a time of 16777217 is 16777216 in
    // the time column and keeps its last unit here.
    std::vector<double> time64;  // the cells' times in double, for an origin added back
    std::vector<float> coherence, phase_diff, lag, phase_ci;
    std::vector<float> amplitude_a, phase_a;
    std::vector<std::int32_t> skipped_a;
    std::vector<float> amplitude_b, phase_b;
    std::vector<std::int32_t> skipped_b;
    // With surrogates: per cell, and per cell and level (row-major).
    std::vector<float> coherence_p, coherence_threshold;
};

// One entry per period.
struct cross_periods {
    // A period without cells still gets its entry, with cells at 0. The running sum of cells finds
    // a period's rows among the cell columns: with counts 4 and 3, the second period has rows 4 to
    // 6.
    std::vector<float> period;
    std::vector<std::int64_t> cells, tested;
    std::vector<float> mean_coherence, mean_phase_diff, mean_lag;
    // With surrogates: per period, and per period and level (row-major).
    std::vector<float> mean_coherence_p, mean_coherence_threshold;
};

// What a cross analysis gathers, and the shape of its significance.
struct cross_columns {
    cross_cells cells;
    cross_periods periods;
    bool tested = false;  // with surrogates
    // The row length of both threshold matrices, counted in entries of the settings' levels; it is
    // read only when tested is true.
    std::size_t levels = 0;
};

// Each call adds r.time.size() rows to every column, which keeps them aligned. That size alone
// bounds the loop, so r's other per-cell vectors must be at least as long, and r.threshold must
// hold levels entries per cell when tested.
void append_cells(cross_cells& to, const cross_period& r, bool tested, std::size_t levels)
{
    for (std::size_t i = 0; i < r.time.size(); ++i) {
        to.period.push_back(r.period);
        to.time.push_back(f32(r.time[i]));
        to.time64.push_back(r.time[i]);
        to.coherence.push_back(f32(r.coherence[i]));
        to.phase_diff.push_back(f32(r.phase_diff[i]));
        to.lag.push_back(f32(r.lag[i]));
        to.phase_ci.push_back(f32(r.phase_ci[i]));
        to.amplitude_a.push_back(f32(r.amplitude_a[i]));
        to.phase_a.push_back(f32(r.phase_a[i]));
        to.skipped_a.push_back(static_cast<std::int32_t>(r.skipped_a[i]));
        to.amplitude_b.push_back(f32(r.amplitude_b[i]));
        to.phase_b.push_back(f32(r.phase_b[i]));
        to.skipped_b.push_back(static_cast<std::int32_t>(r.skipped_b[i]));
        if (tested) {
            to.coherence_p.push_back(f32(r.coherence_p[i]));
            // Cell i's thresholds start at i * levels: with 2 levels, cell 3 takes entries 6 and
            // 7. Appending them in this order keeps the matrix row-major across periods too.
            for (std::size_t l = 0; l < levels; ++l)
                to.coherence_threshold.push_back(f32(r.threshold[i * levels + l]));
        }
    }
}

// Adds exactly one entry per call, so it has to be called once for each period, in step with
// append_cells, for the counts in cells to match the rows gathered there.
void append_period(cross_periods& to, const cross_period& r, bool tested, std::size_t levels)
{
    to.period.push_back(r.period);
    to.cells.push_back(static_cast<std::int64_t>(r.time.size()));
    to.tested.push_back(r.tested_cells);
    to.mean_coherence.push_back(f32(r.mean_coherence));
    to.mean_phase_diff.push_back(f32(r.mean_phase_diff));
    to.mean_lag.push_back(f32(r.mean_lag));
    if (tested) {
        to.mean_coherence_p.push_back(f32(r.mean_coherence_p));
        // A period with fewer mean thresholds than levels is filled up with NaN: with 3 levels and
        // an empty mean_threshold, three NaN go in. Without them the later periods' values would
        // slide into this row, since give_matrix finds the rows only by dividing the size by
        // levels.
        for (std::size_t l = 0; l < levels; ++l)
            to.mean_coherence_threshold.push_back(
                f32(l < r.mean_threshold.size() ? r.mean_threshold[l]
                                                : std::numeric_limits<double>::quiet_NaN()));
    }
}

// taper_of and fit_of raise a ValueError for a code they don't know; null_of and detrend_of don't,
// and take every code but 1 as ar1 and none.
cross_settings cross_settings_of(float wfac, int shape, int fit, double max_gap,
                                 double time_step, double smooth, int threads, int surrogates,
                                 std::uint32_t seed, double tau_a, double tau_b,
                                 const std::vector<double>& levels, double min_conditioning,
                                 int null, int detrend)
{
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
    c.null = null_of(null);
    c.detrend = detrend_of(detrend);
    return c;
}

// Empties per, whose vectors become the arrays' own storage. The two significance keys are there
// only when tested, so a caller has to look for them before reading.
py::dict periods_dict(cross_periods&& per, bool tested, std::size_t levels)
{
    py::dict d;
    d["period"] = give(std::move(per.period));
    d["cells"] = give(std::move(per.cells));
    d["tested"] = give(std::move(per.tested));
    d["mean_coherence"] = give(std::move(per.mean_coherence));
    d["mean_phase_diff"] = give(std::move(per.mean_phase_diff));
    d["mean_lag"] = give(std::move(per.mean_lag));
    if (tested) {
        d["mean_coherence_p"] = give(std::move(per.mean_coherence_p));
        d["mean_coherence_threshold"] =
            give_matrix(std::move(per.mean_coherence_threshold), levels);
    }
    return d;
}

// The package's dict: the cells' columns at its top, the periods' under
// "periods", the summary's figures beside them.
py::dict cross_dict(cross_columns&& cols, const cross_summary& sum, const cross_settings& c)
{
    // The vectors are moved out one by one below, so each may be given only once; tested and
    // levels are plain values and stay readable to the end. Building Python objects needs the
    // interpreter's lock, which the caller holds again by now.
    cross_cells& cells = cols.cells;
    py::dict d;
    d["period"] = give(std::move(cells.period));
    d["time"] = give(std::move(cells.time));
    d["time64"] = give(std::move(cells.time64));
    d["warnings"] = sum.warnings;
    d["coherence"] = give(std::move(cells.coherence));
    d["phase_diff"] = give(std::move(cells.phase_diff));
    d["lag"] = give(std::move(cells.lag));
    d["phase_ci"] = give(std::move(cells.phase_ci));
    d["amplitude_a"] = give(std::move(cells.amplitude_a));
    d["phase_a"] = give(std::move(cells.phase_a));
    d["skipped_a"] = give(std::move(cells.skipped_a));
    d["amplitude_b"] = give(std::move(cells.amplitude_b));
    d["phase_b"] = give(std::move(cells.phase_b));
    d["skipped_b"] = give(std::move(cells.skipped_b));
    if (cols.tested) {
        // The names follow the order of c.levels, which is also the column order of both threshold
        // matrices: levels 0.9 and 0.95 name columns 0 and 1.
        d["level_names"] = level_names(c.levels);
        d["coherence_p"] = give(std::move(cells.coherence_p));
        // One row per cell: 6 thresholds at 2 levels give an array of shape (3, 2).
        d["coherence_threshold"] = give_matrix(std::move(cells.coherence_threshold), cols.levels);
    }
    d["periods"] = periods_dict(std::move(cols.periods), cols.tested, cols.levels);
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

} // namespace

// It runs as the scan does: on a thread of its own without the
// interpreter's lock (run_unlocked), the calling thread answering signals
// every tenth of a second.
py::dict cross_arrays(const floats& ta, const floats& xa, const floats& tb, const floats& xb,
                      const floats& periods, float wfac, int shape, int fit, double max_gap,
                      double time_step, double smooth, int threads,
                      const std::function<void(double)>& progress, int surrogates,
                      std::uint32_t seed, double tau_a, double tau_b,
                      const std::vector<double>& levels, double min_conditioning, int null,
                      int detrend)
{
    // Inputs are copied into plain vectors and the settings checked while the lock is still held,
    // so a bad shape or code raises before any thread starts, and the run itself touches no numpy
    // array.
    const series a = to_series(ta, xa);
    const series b = to_series(tb, xb);
    const std::vector<float> grid = to_vector(periods, "periods");
    const cross_settings c =
        cross_settings_of(wfac, shape, fit, max_gap, time_step, smooth, threads, surrogates,
                          seed, tau_a, tau_b, levels, min_conditioning, null, detrend);
    cross_columns cols;
    // Set before the run, because on_period reads both at every call to decide which columns to
    // fill.
    cols.tested = surrogates > 0;
    cols.levels = levels.size();
    run_state st;
    cross_summary sum;
    // Rows land in the order of these calls. The appends take no lock of their own, so the calls
    // must not overlap. A cancelled run leaves by the exception before anything of this period is
    // added.
    auto on_period = [&](const cross_period& r) {
        st.stop_if_cancelled();
        append_cells(cols.cells, r, cols.tested, cols.levels);
        append_period(cols.periods, r, cols.tested, cols.levels);
    };
    // The lambdas hold references to this frame's locals and to progress; that works because
    // run_unlocked joins its thread before it returns or throws. After a signal, a failed progress
    // call or a library error it throws, so cross_dict only ever sees a finished run.
    run_unlocked(st, [&] { sum = cross(a, b, grid, c, on_period, progress_relay(st, progress)); });
    return cross_dict(std::move(cols), sum, c);
}

} // namespace tolmarin::python
