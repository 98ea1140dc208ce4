// The program tolmarin-cross: options, grid, the two series read and
// checked as tolmarin-scan reads one, their surrogates, the cross analysis
// into temporary files beside the results, and the renames at the end (the
// programs' shared result files, shared/outfiles.h).
#include "cross/cross.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "coherence/coherence.h"
#include "cross/nulls.h"
#include "cross/options.h"
#include "cross/plot.h"
#include "cross/table.h"
#include "seriesfile/load.h"
#include "io/console.h"
#include "io/sink.h"
#include "output/messages.h"
#include "periods/grid.h"
#include "periods/limits.h"
#include "periods/significance.h"
#include "series/detrend.h"
#include "shared/shifttimes.h"
#include "shared/runmain.h"
#include "shared/optvalue.h"
#include "shared/outfiles.h"
#include "shared/progress.h"
#include "series/series.h"
#include "series/times.h"
#include "signif/engine.h"
#include "signif/surrogate.h"

namespace tolmarin {

namespace fs = std::filesystem;

namespace {

// Takes one cross analysis from its command line to a cell table, a period table and a plot
// script. stages runs the steps in order and hands over to write_files, which calls scan_rows for
// the cells; a tally of cells and periods comes back and decides the warnings. A run that can give
// no result throws crossend from whatever depth it has reached. The outputs are opened as
// temporaries and committed together after the last is finished, so an exception before that makes
// stages drop them. An empty grid is no failure: the files are still written, and a warning
// follows.
const char* const prog = "tolmarin-cross";

// Most evaluation times of one grid.
constexpr int maxcrosstimes = 10000000;

// Cells whose rows are rendered and written at once.
constexpr int rowcells = 8192;

// Thrown to end the run: the exit status and the message. The line is left empty where the step
// that failed was handed the console itself, as load_series and checkaxis are.
struct crossend {
    int status;
    std::string line;
};

// stages counts on this not returning: its error case has no break and would otherwise run on into
// the analysis.
[[noreturn]] void usage_end(const std::string& why)
{
    // prog is a plain char pointer, so it is made a string first for + to join text.
    throw crossend{1, std::string(prog) + ": " + why + " (see " + prog + " --help)"};
}

// For failures that the help text would not explain, so the message does not point to it.
[[noreturn]] void fail_end(const std::string& why)
{
    throw crossend{1, std::string(prog) + ": " + why};
}

// The count with its word: 1 gives "1 run", 0 and 2 give "0 runs" and "2 runs". The words may also
// be verbs, as "has" and "have" in the warnings.
std::string plural(long long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Six significant digits, for messages only: 1234567 becomes 1.23457e+06.
std::string num6(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// The series file into s as tolmarin-scan reads it: pairs that are not
// finite left out as missing values, the times read in double (less the
// origin), then checked and merged.
void read_checked(const std::string& name, const crossopts& o, console& con, series& s)
{
    // With an error code is_directory does not throw; a missing file gives false and is reported
    // by the fopen below with its reason.
    std::error_code ec;
    // Tested before the opening, since on Linux fopen can open a folder for reading and only the
    // reads then fail.
    if (fs::is_directory(name, ec))
        fail_end("cannot read the series file '" + name + "': it is a folder");
    // Opened only to learn from errno why it cannot be; load_series gets the name, not this
    // handle.
    if (std::FILE* f = std::fopen(name.c_str(), "rb"))
        std::fclose(f);
    else
        fail_end("cannot read the series file '" + name + "': " + std::strerror(errno));
    readopts ro;
    ro.drop_missing = true;
    std::vector<double> times;
    ro.times = &times;
    diagnostics d;
    if (!load_series(name, ro, maxseriesbytes, s, d, con))
        throw crossend{1, {}};
    if (d.missing > 0)
        warn(con, missing_warning(name, d, true));
    // Must come before checkaxis, which merges equal times. In single precision 2450000.0 and
    // 2450000.1 are the same number, but less an origin of 2450000 they are 0 and 0.1 and stay two
    // points.
    shift_times(name, o.origin, o.origintext, times, con, s);
    const axischeck ax = checkaxis(s, con);
    if (ax.descending)
        throw crossend{1, {}};
    if (ax.merged > 0)
        put_line(con.out, std::string(prog) + ": " + name + ": merged " +
                              plural(ax.merged, "run", "runs") +
                              " of equal times into one point each (their values averaged); " +
                              plural(npoints(s), "point remains", "points remain"));
    flush_out(con.out);
}

// --detrend linear: the series' least-squares line out of its values
// before anything else sees them, and said on stderr naming the file.
void detrend_series(const std::string& name, series& s, console& con)
{
    // Changes s in place, so it has to run before the grid, the surrogates and the fits.
    const trendline L = remove_line(s);
    if (!L.fitted) {
        put_line(con.out, std::string(prog) + ": " + name +
                              ": detrend: no line to remove (fewer than two distinct times)");
        return;
    }
    // to_chars ignores the locale and writes no closing null, so each text is built from its
    // buffer up to the returned pointer.
    char a[40], b[40], c[40];
    const auto ra = std::to_chars(a, a + sizeof a, L.intercept, std::chars_format::general, 6);
    const auto rb = std::to_chars(b, b + sizeof b, L.slope, std::chars_format::general, 6);
    // Nine digits here against six above, so that a large mean time keeps its small part:
    // 2450123.25 stays whole, where six digits would give 2.45012e+06.
    const auto rc = std::to_chars(c, c + sizeof c, L.tmean, std::chars_format::general, 9);
    put_line(con.out, std::string(prog) + ": " + name + ": detrend: removed the least-squares line " +
                          std::string(a, ra.ptr) + " + " + std::string(b, rb.ptr) + " (t - " +
                          std::string(c, rc.ptr) + ")");
}

struct outfiles {
    tmpout tsv, periods, plt;
};

// cells and tested add up over the periods, withcells and withtested count periods. The sums are
// long long because 100000 periods of 10000000 times would overflow an int.
struct tally {
    long long cells = 0, tested = 0;
    int withcells = 0, withtested = 0;
};

// The plot script's record: the tables' names, the settings, the grid.
crossplot plot_of(const crossopts& o, const std::vector<float>& periods, const crossgrid& g,
                  bool gridmade, const outfiles& f)
{
    crossplot pl;
    // The script names its tables without their folder: out/run.tsv becomes run.tsv.
    pl.tsv = fs::path(f.tsv.name).filename().string();
    pl.periodstsv = fs::path(f.periods.name).filename().string();
    pl.series_a = o.series_a;
    pl.series_b = o.series_b;
    pl.periods = periods;
    pl.logaxis = !o.grid.linear;
    pl.wfac = o.win.wfac;
    pl.shape = o.win.shape;
    pl.weighted = o.win.fit.weighted;
    // NaN stands for a --smooth not given, and the window width then takes its place.
    pl.smooth = std::isnan(o.smooth) ? double(o.win.wfac) : o.smooth;
    // Without a grid dt may not be set; 1 keeps the script's time step positive.
    pl.dt = g.dt > 0.0 ? g.dt : 1.0;
    pl.t0 = g.t0;
    pl.times = gridmade ? g.n : 0;
    pl.surrogates = o.sig.surrogates;
    pl.levels = o.sig.levels;
    pl.origin = o.origin.value_or(0.0);
    pl.timeunit = o.timeunit;
    pl.detrend = o.detrend;
    return pl;
}

// The cross analysis' settings from the command line.
crossconf conf_of(const crossopts& o)
{
    // Used for both the memory estimate and the scan, so the two see the same settings. smooth
    // passes on as given, NaN included.
    crossconf c;
    c.win = o.win;
    c.smooth = o.smooth;
    c.levels = o.sig.levels;
    c.threads = o.threads;
    return c;
}

// The run refused when its grid holds too many times, or when with
// surrogates it would not fit in the memory this process may have: the
// analysis' own and the plot script's record of every cell's time and
// p-value.
void refuse_unfit(const crossopts& o, const std::vector<float>& periods, const series& a,
                  const series& b, const crossgrid& g)
{
    if (g.n > maxcrosstimes)
        fail_end("the evaluation grid would hold " + std::to_string(g.n) + " times (the most is " +
                 std::to_string(maxcrosstimes) + "); give a larger --time-step");
    const int K = o.sig.surrogates;
    if (K == 0)
        return;
    // Four bytes for a cell's time and eight for its p-value: 100 periods of 10000 times take 12
    // MB. Reckoned in double, so the product cannot overflow an integer.
    const double plot = double(periods.size()) * double(g.n) * (4.0 + 8.0);
    const std::string why =
        memory_refusal(cross_bytes(a, b, K, periods, g, conf_of(o)) + plot, memory_limit(), K,
                       a.t.size() + b.t.size());
    if (!why.empty())
        fail_end(why);
}

// The cross analysis of every period on the grid: each period's rows into
// the table as it comes, its line into per, and with surrogates its cells'
// times and p-values into the plot script's record.
tally scan_rows(const crossopts& o, const std::vector<float>& periods, const series& a,
                const series& b, const crossgrid& g, console& con, outfiles& f,
                std::string& per, crossplot& pl)
{
    const bool signif = o.sig.surrogates > 0;
    const std::size_t nl = o.sig.levels.size();
    tally t;
    surrogates sa, sb;
    make_both(o, a, b, con, sa, sb);
    const crossconf c = conf_of(o);
    std::string rows;
    // The scan's bar on a terminal, its work reckoned on series A's windows.
    progress bar = make_progress(periods, a, o.win.wfac, stderr, isatty(2) == 1);
    const int total = static_cast<int>(periods.size());
    try {
        // The callback appends to rows, per and pl without a lock, and pl's times and p-values are
        // matched to its periods by position. It therefore has to be called for one period at a
        // time, in the order of periods.
        cross_scan(a, b, sa, sb, periods, g, c, [&](std::size_t i, const crossperiod& r) {
            tick(bar, static_cast<int>(i) + 1, total);
            // The rows a stretch of cells at a time, so that a period's
            // text is never held whole.
            for (int c0 = 0; c0 < r.n; c0 += rowcells) {
                rows.clear();
                // The end may pass the last cell: 10000 cells give 0 to 8192, then 8192 to 16384,
                // so add_cross_rows has to stop at r.n.
                add_cross_rows(rows, r, g, nl, signif, o.origin ? &*o.origin : nullptr, c0,
                               c0 + rowcells);
                put_block(f.tsv.s, rows);
            }
            add_cross_period(per, r, nl, signif);
            t.cells += r.n;
            t.tested += r.tested_cells;
            t.withcells += r.n > 0 ? 1 : 0;
            t.withtested += r.tested_cells > 0 ? 1 : 0;
            if (signif) {
                std::vector<float> times(std::size_t(r.n));
                // Each time comes from its index in double and is rounded once, so no error builds
                // up: t0 0, dt 0.5, first 3 and j 2 give 2.5. The origin is not added here; pl
                // carries it.
                for (int j = 0; j < r.n; ++j)
                    times[std::size_t(j)] =
                        static_cast<float>(g.t0 + double(r.first + j) * g.dt);
                pl.time.push_back(std::move(times));
                pl.p_value.push_back(r.p_value);
            }
        });
    } catch (...) {
        // The bar goes before the exception travels on, so that the error message does not land on
        // its line.
        clear_progress(bar);
        throw;
    }
    clear_progress(bar);
    return t;
}

tally write_files(const crossopts& o, const std::vector<float>& periods, const series& a,
                  const series& b, const crossgrid& g, bool gridmade, console& con,
                  outfiles& f, tmpnames& tn)
{
    const bool signif = o.sig.surrogates > 0;
    const std::size_t nl = o.sig.levels.size();
    put_block(f.tsv.s, cross_header(o.sig.levels, signif));
    std::string per = cross_periods_header(o.sig.levels, signif);
    crossplot pl = plot_of(o, periods, g, gridmade, f);
    tally t;
    if (gridmade) {
        t = scan_rows(o, periods, a, b, g, con, f, per, pl);
    } else {
        // Without a grid each period still gets its line, from a record with nothing but the
        // period set.
        for (float p : periods) {
            crossperiod r;
            r.period = p;
            add_cross_period(per, r, nl, signif);
        }
    }
    put_block(f.periods.s, per);
    // Known only after the scan, so the script is rendered last.
    pl.anycell = t.tested > 0;
    put_block(f.plt.s, cross_plot_script(pl));
    finish_tmp(f.tsv);
    finish_tmp(f.periods);
    finish_tmp(f.plt);
    std::printf("%s: %s in %s (%s tested), periods in %s, plot script %s\n", prog,
                plural(t.cells, "cell", "cells").c_str(), f.tsv.name.c_str(),
                std::to_string(t.tested).c_str(), f.periods.name.c_str(), f.plt.name.c_str());
    // Flushed before the commit: if the summary cannot be written, the throw leaves the results
    // uncommitted.
    if (std::fflush(stdout) != 0)
        throw iofail{"standard output", "cannot write", errno};
    commit_files(f.tsv, {&f.periods, &f.plt}, tn);
    return t;
}

// A value is the exit status after help or version; nullopt means the analysis ran, and leaves the
// status to run_map_program.
std::optional<int> stages(int argc, const char* const* argv, console& con, tmpnames& tn)
{
    crossopts o;
    // hardware_concurrency may return 0 when the number is unknown; one thread is then the
    // default.
    const unsigned hw = std::thread::hardware_concurrency();
    std::string err;
    switch (parse_cross(argc, argv, hw > 0 ? int(hw) : 1, o, err)) {
    case crossparsed::help:
        std::fputs(cross_help().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case crossparsed::version:
        std::printf("%s %s\n", prog, TOLMARIN_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case crossparsed::error:
        usage_end(err);
    case crossparsed::run:
        break;
    }
    std::vector<float> periods;
    if (!make_grid(o.grid, periods, err))
        usage_end(err);
    series a, b;
    read_checked(o.series_a, o, con, a);
    read_checked(o.series_b, o, con, b);
    if (o.detrend) {
        detrend_series(o.series_a, a, con);
        detrend_series(o.series_b, b, con);
        flush_out(con.out);
    }
    crossgrid g;
    const nogrid why = cross_grid(a, b, o.time_step, g);
    if (why == nogrid::none)
        refuse_unfit(o, periods, a, b, g);
    const std::string tsvname = o.name + ".tsv", pername = o.name + ".periods.tsv",
                      pltname = o.name + ".plt";
    std::error_code ec;
    // Looked at before the scan, so that a long run does not fail at its very end.
    for (const std::string& n : {tsvname, pername, pltname})
        if (fs::is_directory(n, ec))
            fail_end(n + ": cannot create: it is a folder");
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // files of mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    outfiles f;
    tally t;
    try {
        open_tmp(f.tsv, tn, tsvname, 0, 0666 & ~mask);
        open_tmp(f.periods, tn, pername, 1, 0666 & ~mask);
        open_tmp(f.plt, tn, pltname, 2, 0666 & ~mask);
        t = write_files(o, periods, a, b, g, why == nogrid::none, con, f, tn);
    } catch (...) {
        // Reached also when an open_tmp above has thrown, so drop_tmp has to accept an output that
        // was not opened.
        drop_tmp(f.plt, tn);
        drop_tmp(f.periods, tn);
        drop_tmp(f.tsv, tn);
        throw;
    }
    // front and back are undefined on an empty series, hence the test.
    auto span = [](const series& s) {
        return s.t.empty() ? std::string("no point")
                           : num6(s.t.front()) + " to " + num6(s.t.back());
    };
    // The files are already in place here. The first reason that holds is the one given, from the
    // widest to the narrowest.
    if (why == nogrid::short_series)
        warn(con, "warning: a series has fewer than two points (A: " +
                      plural(npoints(a), "point", "points") + ", B: " +
                      plural(npoints(b), "point", "points") + "): no cell");
    else if (why == nogrid::no_overlap)
        warn(con, "warning: the two series do not overlap in time (A: " + span(a) + ", B: " +
                      span(b) + "): no cell");
    else if (t.withcells == 0)
        warn(con, "warning: the overlap of the two series (" + num6(g.lo) + " to " +
                      num6(g.hi) + ", " + num6(g.hi - g.lo) +
                      " long) is shorter than one window (wfac times the period) at every"
                      " period: no cell");
    else if (t.withtested < int(periods.size()))
        warn(con, "warning: " +
                      plural(long(periods.size()) - t.withtested, "period has", "periods have") +
                      " no cell at which both windows pass their tests (" +
                      plural(long(periods.size()) - t.withcells, "has", "have") +
                      " no cell at all: the overlap is shorter than one window there)");
    return std::nullopt;
}

} // namespace

int cross_main(int argc, const char* const* argv, tmpnames& names)
{
    // names belongs to the caller and so outlives the run, with the temporaries recorded in it.
    return run_map_program<crossend>(prog, [&](console& con) {
        return stages(argc, argv, con, names);
    });
}

} // namespace tolmarin
